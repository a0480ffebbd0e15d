/*
 * Sets the window's title, initial size and minimum size; showing it is left to others.
 */
#include "host/main_host_window.h"

namespace tovrin {

MainHostWindow::MainHostWindow()
{
    setTitle(QStringLiteral("Tovrin VPN"));
    resize(960, 640);
    setMinimumSize(QSize(380, 520));
}

} // namespace tovrin
