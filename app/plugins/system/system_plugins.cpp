/*
 * Creates the system services of the process and connects them to the places the rest of the
 * program reads them from. PlatformSystem is built on the first call only, while everything that
 * needs a messenger is set up on each call that brings one, so a first call with null can be
 * followed by another with the messenger.
 */
#include "plugins/system/system_plugins.h"

#include "channel/method_channel.h"
#include "common/system/home_dir_access.h"
#include "common/system/link_manager.h"
#include "plugins/system/auto_launch.h"
#include "plugins/system/platform_system.h"

#include <QUrl>

#include <memory>

namespace tovrin {

void installSystemPlugins(BinaryMessenger *messenger)
{
    // They live for the rest of the process, as the seams they fill.
    static std::unique_ptr<PlatformSystem> system;
    static std::unique_ptr<AutoLaunch> launch;
    if (!system) {
        system = std::make_unique<PlatformSystem>();
        installSystem(system.get());
        setHomeDirAccessGrant(
            [target = system.get()](QString path) { return target->grantHomeDirAccess(std::move(path)); });
    }
    if (messenger == nullptr) {
        return;
    }
    // A repeated call destroys the previous AutoLaunch here, so the shared pointer must be set
    // again right after.
    launch = std::make_unique<AutoLaunch>(*messenger);
    setAutoLaunch(launch.get());
    MethodChannel(*messenger, QString::fromLatin1(kAppLinksChannel))
        .setMethodCallHandler([](const MethodCall &call, const MethodReply &reply) {
            if (call.method != QStringLiteral("onAppLink")) {
                reply.notImplemented();
                return;
            }
            // A missing url gives an empty, invalid link, and "page/one" has no scheme; both are
            // dropped, yet the host still gets a success reply.
            const QUrl link(call.arguments.toMap().value(QStringLiteral("url")).toString(), QUrl::StrictMode);
            if (link.isValid() && !link.scheme().isEmpty()) {
                AppLinkStream::platform().push(link);
            }
            reply.success();
        });
}

} // namespace tovrin
