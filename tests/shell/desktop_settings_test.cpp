/*
 * Checks that text scale and reduced motion are read from the desktop portal and followed while
 * running. Values put into the portal before the settings object exists are its first read; later
 * ones arrive through the change signal, so each check waits for the loop. The last test carries
 * the values on into the theme and the process-wide motion switch, which it has to restore.
 */
#include "manager/desktop_settings.h"
#include "manager/theme_manager.h"
#include "providers/config.h"
#include "providers/seams/global_state.h"
#include "providers/state/theme.h"
#include "support/channel_peer.h"
#include "support/desktop_portal_stand_in.h"
#include "ui/env/motion.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::ChannelPeer;
using test::DesktopPortalStandIn;

const QString kGnome = QString::fromLatin1(DesktopSettings::gnomeInterface);
const QString kKde = QString::fromLatin1(DesktopSettings::kdeGlobals);

// The desktop's settings through a stand-in portal on a private bus, read at
// start and followed through its change signal.
class DesktopSettingsTest : public ::testing::Test {
protected:
    // Qt keeps named bus connections for the whole process; without this the next test would get
    // the old connection under that name instead of one to its own portal.
    ~DesktopSettingsTest() override { QDBusConnection::disconnectFromBus(QStringLiteral("desktop-settings")); }

    [[nodiscard]] QDBusConnection client() const
    {
        return QDBusConnection::connectToBus(portal.address(), QStringLiteral("desktop-settings"));
    }

    DesktopPortalStandIn portal;
};

TEST_F(DesktopSettingsTest, TheTextScaleAndReducedMotionFollowTheDesktopLive)
{
    portal.settings.insert({kGnome, QStringLiteral("text-scaling-factor")}, 1.25);
    portal.settings.insert({kGnome, QStringLiteral("enable-animations")}, true);
    DesktopSettings settings(client());
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return settings.textScale() == 1.25; }));
    EXPECT_FALSE(settings.reducedMotion());

    // Recording starts after the first read, so the lists hold live changes alone and 1.25 is not
    // among them.
    QList<double> scales;
    QList<bool> motions;
    QObject::connect(&settings, &DesktopSettings::textScaleChanged, [&](double factor) { scales.append(factor); });
    QObject::connect(&settings, &DesktopSettings::reducedMotionChanged, [&](bool reduced) { motions.append(reduced); });
    portal.change(kGnome, QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return settings.reducedMotion(); }));
    portal.change(kGnome, QStringLiteral("text-scaling-factor"), 1.5);
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return settings.textScale() == 1.5; }));
    // KDE's animation speed of 0 is no animation, whatever GNOME's says.
    portal.change(kGnome, QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return !settings.reducedMotion(); }));
    // KDE's factor arrives as text, unlike GNOME's boolean.
    portal.change(kKde, QStringLiteral("AnimationDurationFactor"), QStringLiteral("0"));
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return settings.reducedMotion(); }));
    // A value of the wrong kind or another key is no known value.
    portal.change(kGnome, QStringLiteral("text-scaling-factor"), QStringLiteral("big"));
    portal.change(kGnome, QStringLiteral("cursor-size"), 48);
    // A value of the wrong kind puts the scale back to the default 1.0; it does not keep the last
    // good 1.5.
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return settings.textScale() == 1.0; }));
    EXPECT_EQ(scales, (QList<double>{1.5, 1.0}));
    // GNOME off, GNOME on, then KDE's 0: three changes, one signal for each.
    EXPECT_EQ(motions, (QList<bool>{true, false, true}));
}

TEST_F(DesktopSettingsTest, UnknownValuesReadAsTheDefaults)
{
    DesktopSettings settings(client());
    // Nothing is expected to change, so there is no condition to wait for.
    ChannelPeer::settle();
    EXPECT_EQ(settings.textScale(), 1.0);
    EXPECT_FALSE(settings.reducedMotion());
    // A name no connection was opened under gives an unconnected bus, and the settings still have
    // to read as defaults.
    DesktopSettings unconnected{QDBusConnection(QStringLiteral("none"))};
    EXPECT_EQ(unconnected.textScale(), 1.0);
}

TEST_F(DesktopSettingsTest, TheThemesTextScaleAndTheKitsMotionFollow)
{
    portal.settings.insert({kGnome, QStringLiteral("text-scaling-factor")}, 1.2);
    DesktopSettings settings(client());
    GlobalState global;
    ProviderContainer container{{globalStateProvider.overrideWithBuild(&global)}};
    ThemeManager theme(container);
    followDesktopTextScale(theme, settings);
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return theme.textScale() == 1.2; }));
    // The desktop's factor is clamped as any.
    portal.change(kGnome, QStringLiteral("text-scaling-factor"), 2.0);
    // 2.0 from the desktop ends up as 1.4, the upper limit.
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return theme.textScale() == 1.4; }));
    // The user's own scale, when on, wins.
    container.notifier(themeSettingProvider).update([](ThemeProps props) {
        props.textScale = TextScale{true, 1.1};
        return props;
    });
    // Read without a wait: the user's setting is in the container and does not cross the bus.
    EXPECT_DOUBLE_EQ(theme.textScale(), 1.1);

    // The variable outranks the desktop, so the rest cannot be observed; the text scale is already
    // checked by now.
    if (Motion::setFromEnvironment()) {
        GTEST_SKIP() << "TOVRIN_REDUCED_MOTION decides motion in this run";
    }
    // Later tests share this instance, so its state is kept to be put back.
    const bool before = Motion::instance().reducedMotion();
    followDesktopMotion(settings);
    EXPECT_FALSE(Motion::instance().reducedMotion());
    portal.change(kGnome, QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return Motion::instance().reducedMotion(); }));
    // Reduced motion turns a duration of 300 into 0, so animations end at once.
    EXPECT_EQ(Motion::instance().duration(300), 0);
    // Cut before restoring, so a late change from this desktop cannot overwrite the restored
    // value.
    QObject::disconnect(&settings, nullptr, &Motion::instance(), nullptr);
    Motion::instance().setReducedMotion(before);
}

} // namespace
} // namespace tovrin
