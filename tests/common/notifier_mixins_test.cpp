#include "common/async/notifier_mixins.h"
#include "common/async/run_after_frame.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

struct Settings {
    bool autoLaunch = false;
    QString testUrl = QStringLiteral("https://example.test/generate_204");
    bool operator==(const Settings &) const = default;
};

class SettingsNotifier : public AutoDisposeNotifierMixin<Settings> {
public:
    Settings build() override { return {}; }
};

class Scripts : public AsyncNotifierMixin<QString> {
public:
    QCoro::Task<QList<QString>> build() override { co_return QList<QString>{}; }
};

const NotifierProvider<SettingsNotifier> settingsProvider(QStringLiteral("settingsProvider"));
const AsyncNotifierProvider<Scripts> scriptsProvider(QStringLiteral("scriptsProvider"));

} // namespace

TEST(NotifierMixins, AnUpdateToAnEqualRecordNotifiesNobody)
{
    ProviderContainer container;
    int changes = 0;
    auto subscription = container.listen(settingsProvider, [&](const Settings &) { ++changes; });
    container.notifier(settingsProvider).update([](Settings settings) { return settings; });
    EXPECT_EQ(changes, 0);
    container.notifier(settingsProvider).update([](Settings settings) {
        settings.autoLaunch = true;
        return settings;
    });
    EXPECT_EQ(changes, 1);
}

TEST(NotifierMixins, SettingTheValueStoresALoadedList)
{
    ProviderContainer container;
    container.notifier(scriptsProvider).setValue({QStringLiteral("one")});
    const auto state = container.read(scriptsProvider);
    EXPECT_FALSE(state.isLoading());
    EXPECT_EQ(state.requireValue(), QList<QString>{QStringLiteral("one")});
}

TEST(RunAfterFrame, WithoutAWindowRunsFromTheEventLoop)
{
    bool ran = false;
    runAfterFrame([&] { ran = true; });
    EXPECT_FALSE(ran);
    test::spinFor(5ms);
    EXPECT_TRUE(ran);
}
