/*
 * Reads and changes the start-at-login state over one method channel. updateStatus compares the
 * answer of isEnable with the wanted state and sends a change only when they differ. The rest of
 * the program reaches the object through a single pointer, stored by setAutoLaunch and returned by
 * autoLaunch.
 */
#include "plugins/system/auto_launch.h"

#include "base/common_print.h"

#include <QVariantMap>

namespace tovrin {

namespace {

AutoLaunch *&installed()
{
    // The reference returned is to the pointer itself, so setter and getter share one slot; the
    // slot does not own the object.
    static AutoLaunch *instance = nullptr;
    return instance;
}

QVariantMap enabledValue(bool value)
{
    return {{QStringLiteral("setEnabledValue"), value}};
}

} // namespace

AutoLaunch::AutoLaunch(BinaryMessenger &messenger)
    : channel_(messenger, QString::fromLatin1(kLaunchAtStartupChannel))
{
}

QCoro::Task<bool> AutoLaunch::isEnable() const
{
    const QVariant answer = co_await channel_.invokeMethod(QStringLiteral("launchAtStartupIsEnabled"));
    // An answer without a value converts to false and so counts as not enabled.
    co_return answer.toBool();
}

QCoro::Task<bool> AutoLaunch::enable() const
{
    co_await channel_.invokeMethod(QStringLiteral("launchAtStartupSetEnabled"), enabledValue(true));
    co_return true;
}

QCoro::Task<bool> AutoLaunch::disable() const
{
    co_await channel_.invokeMethod(QStringLiteral("launchAtStartupSetEnabled"), enabledValue(false));
    co_return true;
}

QCoro::Task<void> AutoLaunch::updateStatus(bool desired) const
{
    bool enabled = false;
    try {
        enabled = co_await isEnable();
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("start at login status failed: ") + compactError(error));
        co_return;
    }
    if (enabled == desired) {
        co_return;
    }
    channel_.call(QStringLiteral("launchAtStartupSetEnabled"), enabledValue(desired), [](const MethodResult &result) {
        if (!result.isSuccess()) {
            commonPrint.log(QStringLiteral("start at login could not be changed: ") + result.code + QStringLiteral(" ")
                + result.message);
        }
    });
}

AutoLaunch *autoLaunch()
{
    return installed();
}

void setAutoLaunch(AutoLaunch *instance)
{
    installed() = instance;
}

} // namespace tovrin
