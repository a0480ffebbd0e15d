/*
 * Checks that a write to a setting binding travels through its provider, the debounced save and
 * the preferences file, and what happens when one of those steps refuses it or fails. A test
 * writes a QVariant and looks at the binding at once, then calls savedDocument(), which waits for
 * the save and reads the file with a fresh Preferences. The last two tests put a folder where the
 * file belongs, so the save fails and the container returns to its last saved document.
 */
#include "settings_fixture.h"

#include "support/log_capture.h"
#include "views/settings_rows/setting_binding.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

class SettingBindingTest : public test::SettingsFixture {
protected:
    void SetUp() override
    {
        setUpWithSessionBus();
        // GTEST_SKIP returns from the helper alone, so SetUp must stop here itself before start()
        // reaches for the credential store.
        if (IsSkipped()) {
            return;
        }
        Config seed;
        // False lets a write of true count as a change, 7890 is the port a rollback has to bring
        // back, and two entries are enough to show order.
        seed.patchClashConfig.allowLan = false;
        seed.patchClashConfig.mixedPort = 7890;
        seed.networkProps.bypassDomain = {QStringLiteral("a"), QStringLiteral("b")};
        start(seed);
    }

    SettingBinding *allowLan()
    {
        return SettingBinding::field(*container, patchClashConfigProvider, &PatchClashConfig::allowLan, &owner);
    }

    QObject owner;
};

TEST_F(SettingBindingTest, AWriteReachesTheFileAndTheNextRunShowsIt)
{
    SettingBinding *binding = allowLan();
    EXPECT_EQ(binding->value(), QVariant(false));
    binding->write(true);
    EXPECT_EQ(binding->value(), QVariant(true));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->patchClashConfig.allowLan);
    EXPECT_EQ(saved->patchClashConfig.mixedPort, 7890);

    restart();
    EXPECT_EQ(allowLan()->value(), QVariant(true));
}

TEST_F(SettingBindingTest, OnlyItsOwnFieldNotifies)
{
    SettingBinding *binding = allowLan();
    QSignalSpy changes(binding, &SettingBinding::valueChanged);
    // This replaces the whole PatchClashConfig that the binding reads from, but allowLan is false
    // before and after, so the binding stays silent.
    container->notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.mixedPort = 7001;
        return patch;
    });
    EXPECT_EQ(changes.count(), 0);
    binding->write(true);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SettingBindingTest, AnEqualOrMisshapenValueWritesNothing)
{
    const QByteArray before = fileBytes();
    // fileBytes() gives an empty array when the file cannot be opened, and two empty arrays would
    // compare equal below.
    ASSERT_FALSE(before.isEmpty());
    SettingBinding *binding = allowLan();
    binding->write(false);
    // QVariant would convert this text to true, so the binding has to refuse it by type rather
    // than by converting.
    binding->write(QStringLiteral("yes"));
    binding->write(QVariant());
    (void)savedDocument();
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(SettingBindingTest, ListsAndMapsTravelInOrder)
{
    SettingBinding *domains
        = SettingBinding::field(*container, networkSettingProvider, &NetworkProps::bypassDomain, &owner);
    EXPECT_EQ(domains->value().toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    domains->write(QVariantList{QStringLiteral("b"), QStringLiteral("a")});
    SettingBinding *hosts
        = SettingBinding::field(*container, patchClashConfigProvider, &PatchClashConfig::hosts, &owner);
    // Each host is a list of key and value; z stands before a so that a container sorting by key
    // would be caught.
    hosts->write(QVariantList{QVariant(QStringList{QStringLiteral("z"), QStringLiteral("1")}),
        QVariant(QStringList{QStringLiteral("a"), QStringLiteral("2")})});
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->networkProps.bypassDomain, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    const QList<std::pair<QString, QString>> expected{
        {QStringLiteral("z"), QStringLiteral("1")}, {QStringLiteral("a"), QStringLiteral("2")}};
    EXPECT_EQ(saved->patchClashConfig.hosts, expected);
    EXPECT_EQ(hosts->value().toList().value(0).toStringList(), (QStringList{QStringLiteral("z"), QStringLiteral("1")}));
}

TEST_F(SettingBindingTest, NetworkToggleWritesThroughItsApplyFunction)
{
    SettingBinding *binding = networkToggle(
        *container, [](const NetworkProps &props) { return props.systemProxy; },
        [](const NetworkProps &props, const bool &value) {
            NetworkProps next = props;
            next.systemProxy = value;
            return next;
        },
        &owner);
    // The seed does not set systemProxy, so true is its default after a trip through the file.
    EXPECT_EQ(binding->value(), QVariant(true));
    binding->write(false);
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->networkProps.systemProxy);
}

// Every write fails while a folder takes the file's place, even for root.
TEST_F(SettingBindingTest, AFailedSaveRollsBackTellsOnceAndTheNextSaveWorks)
{
    test::LogCapture log;
    SettingBinding *binding = allowLan();
    ASSERT_TRUE(QFile::remove(preferencesPath()));
    ASSERT_TRUE(QDir().mkpath(preferencesPath()));

    QStringList heard;
    const ProviderSubscription listening
        = container->listen(configProvider, [&](const Config &config) { heard.append(config.toString()); });
    binding->write(true);
    EXPECT_EQ(binding->value(), QVariant(true));
    ASSERT_TRUE(test::spinUntil([&] { return binding->value() == QVariant(false); }, 10s));
    // Longer than the debounce, so that a save set off by the rollback itself would show up as a
    // further change, notice or log line.
    test::spinFor(1500ms);
    EXPECT_EQ(binding->value(), QVariant(false));
    EXPECT_EQ(heard.size(), 2) << "the change, then the rollback as one change";
    EXPECT_EQ(host->notices, QStringList{QStringLiteral("Failed to save the change; it has been rolled back")});
    EXPECT_EQ(log.lines().filter(QStringLiteral("Preferences save failed: ")).size(), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_FALSE(container->notifier(storeActionProvider).lastSaved()->patchClashConfig.allowLan);

    ASSERT_TRUE(QDir(preferencesPath()).removeRecursively());
    // The rollback left false, so this is a change again and starts a new save.
    binding->write(true);
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->patchClashConfig.allowLan);
    EXPECT_EQ(binding->value(), QVariant(true));
    EXPECT_EQ(host->notices.size(), 1);
}

TEST_F(SettingBindingTest, AnAwaitedSaveReportsTheFailure)
{
    ASSERT_TRUE(QFile::remove(preferencesPath()));
    ASSERT_TRUE(QDir().mkpath(preferencesPath()));
    container->notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.mixedPort = 7002;
        return patch;
    });
    EXPECT_FALSE(test::runTask(container->notifier(storeActionProvider).savePreferences()));
    // The rollback is already done when the awaited task ends, so 7002 is gone without further
    // waiting.
    EXPECT_EQ(container->read(patchClashConfigProvider).mixedPort, 7890);
    ASSERT_TRUE(QDir(preferencesPath()).removeRecursively());
    container->notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.mixedPort = 7003;
        return patch;
    });
    EXPECT_TRUE(test::runTask(container->notifier(storeActionProvider).savePreferences()));
}

} // namespace
