/*
 * Checks that changes to settings sections end up as one saved document in the preferences, and
 * that saves are skipped or merged when they should be. A container is seeded from a Config,
 * listenConfigForSaving watches it, the tests change sections through their notifiers, and the
 * stored map is read back through the same Preferences object. Saving is delayed, so the tests
 * spin the event loop before they look.
 */
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "providers/actions/store_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

/// A container seeded with a settings document, saving to a preferences
/// file of its own.
class SettingsSavingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The lambda's capture calls dir.filePath() while this member is initialised, so dir has to be
    // declared above it.
    Preferences preferences{[path = dir.filePath("preferences.ini")]() { return Preferences::openIniFile(path); },
        std::make_shared<MemorySecretStore>()};
    // Holds a profile id and a network name so that the saved document can be compared in full,
    // not just in the part a test changed.
    Config start = [] {
        Config config;
        config.currentProfileId = 1;
        config.excludeSSIDs = {QStringLiteral("Home")};
        return config;
    }();
    std::unique_ptr<ProviderContainer> container;
    ProviderSubscription saving;

    // The preferences join the config seeds so that the listener saves to this test's own file.
    void SetUp() override
    {
        std::vector<BuildOverride> seeds = buildConfigOverrides(start);
        seeds.push_back(preferencesProvider.overrideWithBuild(&preferences));
        container = std::make_unique<ProviderContainer>(seeds);
        saving = listenConfigForSaving(*container);
    }

    // The subscription is closed while its container still exists; the container follows, ahead of
    // the preferences it points to.
    void TearDown() override
    {
        saving.close();
        container.reset();
    }

    // Answers none until a first save has happened, which is how the tests tell "not saved" from
    // "saved with defaults".
    std::optional<Config> stored()
    {
        const std::optional<Json> map = test::runTask(preferences.getConfigMap());
        if (!map) {
            return std::nullopt;
        }
        return Config::fromJson(*map);
    }
};

// Both updates hand back equal values, the second as a newly built list, so the comparison has to
// go by content and not by identity.
TEST_F(SettingsSavingTest, AnEqualUpdateCausesNoSave)
{
    container->notifier(appSettingProvider).update([](AppSettingProps props) { return props; });
    container->notifier(excludeSSIDsProvider).update([](const QStringList &) { return QStringList{"Home"}; });
    // An absent save can be shown only by waiting, so this leaves time for a delayed one to
    // arrive.
    test::spinFor(900ms);
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SettingsSavingTest, TwoQuickChangesGiveOneSaveOfTheLatestDocument)
{
    container->notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.mixedPort = 7001;
        return patch;
    });
    container->notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.mixedPort = 7002;
        return patch;
    });
    // The first change's save would be due by now; the second pushed it on.
    test::spinFor(400ms);
    EXPECT_EQ(stored(), std::nullopt);
    // Ten seconds is the upper limit; the wait ends as soon as a document is there.
    ASSERT_TRUE(test::spinUntil([&] { return stored().has_value(); }, 10s));
    EXPECT_EQ(stored()->patchClashConfig.mixedPort, 7002);
    EXPECT_EQ(*stored(), container->read(configProvider));
}

// Differs from an equal update: two real changes occur, so a save takes place even though flipping
// the switch twice leads back to the start document.
TEST_F(SettingsSavingTest, AChangeAndItsReverseSaveTheStartDocument)
{
    container->notifier(networkSettingProvider).update([](NetworkProps props) {
        props.systemProxy = !props.systemProxy;
        return props;
    });
    container->notifier(networkSettingProvider).update([](NetworkProps props) {
        props.systemProxy = !props.systemProxy;
        return props;
    });
    ASSERT_TRUE(test::spinUntil([&] { return stored().has_value(); }, 10s));
    EXPECT_EQ(*stored(), start);
}

// The profile id has a provider of its own, yet changing it writes the complete document,
// including the excluded network that was not touched.
TEST_F(SettingsSavingTest, ChangingOnlyTheProfileSavesTheWholeDocument)
{
    container->notifier(currentProfileIdProvider).set(9);
    ASSERT_TRUE(test::spinUntil([&] { return stored().has_value(); }, 10s));
    Config expected = start;
    expected.currentProfileId = 9;
    EXPECT_EQ(*stored(), expected);
}

TEST_F(SettingsSavingTest, TheWindowGeometryIsStoredUnderItsOwnKey)
{
    container->notifier(windowSettingProvider).update([](WindowProps props) {
        props.width = 1024;
        props.height = 700;
        return props;
    });
    ASSERT_TRUE(test::spinUntil([&] { return stored().has_value(); }, 10s));
    // Reads the raw map, since a Config read back from it would not reveal the key the geometry is
    // kept under.
    const Json map = *test::runTask(preferences.getConfigMap());
    ASSERT_TRUE(map.contains("tovrinCompactWindowGeometry")) << map.dump();
    EXPECT_EQ(WindowProps::fromJson(map.at("tovrinCompactWindowGeometry")).width, 1024);
}

// Every write rewrites and syncs the file on the main thread: the file taken
// away after the first write shows which calls wrote it again.
TEST(PreferencesText, AnUnchangedTextIsNotWrittenAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    Preferences preferences([path] { return Preferences::openIniFile(path); }, std::make_shared<MemorySecretStore>());
    ASSERT_TRUE(test::runTask(preferences.setText(QStringLiteral("api"), QStringLiteral("https://a.test"))));
    ASSERT_TRUE(QFile::remove(path));

    // Answers true without writing: the file removed above does not come back. A different text
    // for the same key does bring it back.
    EXPECT_TRUE(test::runTask(preferences.setText(QStringLiteral("api"), QStringLiteral("https://a.test"))));
    EXPECT_FALSE(QFile::exists(path));

    EXPECT_TRUE(test::runTask(preferences.setText(QStringLiteral("api"), QStringLiteral("https://b.test"))));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(test::runTask(preferences.getText(QStringLiteral("api"))),
        std::optional<QString>(QStringLiteral("https://b.test")));
}

TEST(SettingsListener, KeepsAChangeMadeWhileNoScreenWatchesItsSection)
{
    Config seed;
    // Set explicitly, so that a true read back later can only come from the change and not from a
    // default.
    seed.appSettingProps.autoLaunch = false;
    QTemporaryDir dir;
    Preferences preferences([path = dir.filePath("p.ini")]() { return Preferences::openIniFile(path); },
        std::make_shared<MemorySecretStore>());
    // Turns the flag on without keeping a subscription, then spins briefly so that a section
    // nobody listens to can be disposed of before it is read again.
    const auto change = [](ProviderContainer &container) {
        container.notifier(appSettingProvider).update([](AppSettingProps props) {
            props.autoLaunch = true;
            return props;
        });
        test::spinFor(20ms);
        return container.read(appSettingProvider).autoLaunch;
    };
    std::vector<BuildOverride> seeds = buildConfigOverrides(seed);
    seeds.push_back(preferencesProvider.overrideWithBuild(&preferences));
    {
        ProviderContainer container(seeds);
        // Declared after the container, so it ends before the container does. While it lives it
        // listens to the sections, and the change survives the spin.
        const ProviderSubscription listening = listenConfigForSaving(container);
        EXPECT_TRUE(change(container));
    }
    {
        ProviderContainer container(seeds);
        EXPECT_FALSE(change(container)) << "without the listener the section starts again from its seed";
    }
}

} // namespace
