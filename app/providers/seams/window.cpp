/*
 * Holds one process-wide window pointer, not owned, and do-nothing bodies for the optional window
 * calls. Install the window before windowProvider is first read: its build reads the pointer once
 * and watches nothing.
 */
#include "providers/seams/window.h"

namespace tovrin {

QCoro::Task<void> Window::init(int, WindowProps)
{
    co_return;
}

QCoro::Task<void> Window::show()
{
    co_return;
}

QCoro::Task<bool> Window::setBlur(Brightness)
{
    co_return false;
}

QCoro::Task<void> Window::showInitFailure(std::function<void()>)
{
    co_return;
}

namespace {

Window *&installed()
{
    static Window *window = nullptr;
    return window;
}

} // namespace

Window *installedWindow()
{
    return installed();
}

void installWindow(Window *window)
{
    installed() = window;
}

const Provider<Window *> windowProvider(QStringLiteral("windowProvider"), [](Ref &) { return installedWindow(); });

} // namespace tovrin
