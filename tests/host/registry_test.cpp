/*
 * Registers the host's plugins on one end of an in-process messenger link and checks what the
 * application's end hears. The fixture listens on the window and app_links channels, so calls from
 * the host are recorded for comparison. One test checks the registration order and that the window
 * stays hidden; the other sends quit events and a reopen through the delegate, before and after
 * the plugins exist.
 */
#include "channel/binary_messenger.h"
#include "host/app_delegate.h"
#include "host/main_host_window.h"
#include "host/plugin_registry.h"
#include "host/window/window_plugin.h"
#include "support/channel_peer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QVariantMap>

namespace tovrin {
namespace {

using test::ChannelPeer;

QVariantMap event(const char *name)
{
    return {{QStringLiteral("name"), QString::fromLatin1(name)}};
}

class HostRegistry : public ::testing::Test {
protected:
    HostRegistry()
    {
        app.listen(QStringLiteral("window"));
        app.listen(QStringLiteral("app_links"));
    }

    // The link comes first because the peer is built from its application side and must be
    // destroyed before it.
    MessengerLink link;
    ChannelPeer app{link.applicationSide()};
    MainHostWindow window;
};

TEST_F(HostRegistry, RegistersTheFifteenPluginsInOrderWindowLast)
{
    PluginRegistry registry(link.hostSide(), &window);
    RegisterGeneratedPlugins(registry);
    // List equality compares positions too, so moving a plugin fails this as surely as losing one.
    EXPECT_EQ(registry.keys(),
        (QStringList{QStringLiteral("AppLinksPlugin"), QStringLiteral("ConnectivityPlugin"),
            QStringLiteral("DeviceInfoPlugin"), QStringLiteral("AccentColorPlugin"), QStringLiteral("FilePickerPlugin"),
            QStringLiteral("FileSelectorPlugin"), QStringLiteral("BarcodeScannerPlugin"),
            QStringLiteral("PackageInfoPlugin"), QStringLiteral("ScreenPlugin"), QStringLiteral("PreferencesPlugin"),
            QStringLiteral("SqlitePlugin"), QStringLiteral("TrayPlugin"), QStringLiteral("UrlLauncherPlugin"),
            QStringLiteral("WifiSsidPlugin"), QStringLiteral("WindowPlugin")}));
    ASSERT_NE(WindowPlugin::instance(), nullptr);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.hiddenAtLaunchConfigured());
}

// Every quit request is refused and forwarded; a reopen activates and then
// passes the links on, in order.
TEST_F(HostRegistry, QuitRequestsAndReopensAreForwardedNeverCarriedOut)
{
    AppDelegate delegate(link.hostSide());
    // sendEvent delivers at once and takes no ownership, so one event on the stack serves for both
    // quit requests.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    ChannelPeer::settle();
    EXPECT_TRUE(app.calls(QStringLiteral("window")).isEmpty()) << "nothing is sent before the window plugin exists";

    PluginRegistry registry(link.hostSide(), &window);
    RegisterGeneratedPlugins(registry);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    delegate.handleReopen({QStringLiteral("tovrin://a"), QStringLiteral("tovrin://b")});
    // Four is two window events plus two links. The calls are then compared channel by channel, so
    // the order between the two channels is not checked here.
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return app.received().size() == 4; }));
    EXPECT_EQ(app.calls(QStringLiteral("window")),
        (QList<MethodCall>{
            {QStringLiteral("onEvent"), event("should-terminate")}, {QStringLiteral("onEvent"), event("activate")}}));
    EXPECT_EQ(app.calls(QStringLiteral("app_links")),
        (QList<MethodCall>{
            {QStringLiteral("onAppLink"), QVariantMap{{QStringLiteral("url"), QStringLiteral("tovrin://a")}}},
            {QStringLiteral("onAppLink"), QVariantMap{{QStringLiteral("url"), QStringLiteral("tovrin://b")}}}}));
}

} // namespace
} // namespace tovrin
