/*
 * Keeps the single tray pointer of the process, which the provider reads and which is null until
 * installed, and makes title updates do nothing by default.
 */
#include "providers/seams/app_tray.h"

namespace tovrin {

QCoro::Task<void> AppTray::updateTitle(bool, Traffic)
{
    co_return;
}

namespace {

AppTray *&installed()
{
    static AppTray *tray = nullptr;
    return tray;
}

} // namespace

AppTray *installedAppTray()
{
    return installed();
}

void installAppTray(AppTray *tray)
{
    installed() = tray;
}

const Provider<AppTray *> appTrayProvider(QStringLiteral("appTrayProvider"), [](Ref &) { return installedAppTray(); });

} // namespace tovrin
