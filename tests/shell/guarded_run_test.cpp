/*
 * Runs guarded tasks against a real provider container and checks where their failures end up and
 * how long a loading indicator stays on. A failure reported as a notification passes through the
 * recording dialog host into the status manager state, which a QML view draws as a card, while a
 * failure reported as a dialog leaves only its title in the host. Time for the loading indicators
 * is a plain counter moved by hand, and their timers fire only when a test fires them.
 */
#include "base/message_exception.h"
#include "common/dialogs/dialog.h"
#include "l10n/app_localizations.h"
#include "manager/status/status_manager_state.h"
#include "providers/app.h"
#include "providers/seams/global_state.h"

#include "support/hand_fired_timers.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <variant>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Timers = test::HandFiredTimers<OneShotTimers>;

QCoro::Task<int> failingTask()
{
    throw MessageException(QStringLiteral("boom"));
    // Not reached, but the co_return makes this a coroutine, so the exception is kept in the task
    // and comes out where it is awaited.
    co_return 0;
}

// Counts the item itself and everything below it, hidden items included; the item must not be
// null.
int countItems(const QQuickItem *item, const QString &name)
{
    int count = item->objectName() == name ? 1 : 0;
    for (const QQuickItem *child : item->childItems()) {
        count += countItems(child, name);
    }
    return count;
}

/// The kit's side of the dialog layer as far as guarded runs reach it:
/// notifications go on to the status manager, dialogs are recorded.
class CardHost : public DialogHost {
public:
    explicit CardHost(StatusMessageSink &sink)
        : sink_(sink)
    {
    }

    QStringList dialogTitles;

    DialogContext rootNavigatorContext() const override { return const_cast<QObject *>(&rootElement_); }
    DialogContext primaryFocus() const override { return nullptr; }
    std::optional<DialogRoute> routeOf(DialogContext) const override { return std::nullopt; }
    QCoro::Task<std::optional<QVariant>> showFloatingDialog(DialogContent content, DialogContext, bool) override
    {
        if (const auto *dialog = std::get_if<CommonDialogContent>(&content)) {
            dialogTitles.append(dialog->title);
        }
        // Finishes at once with no answer, so a run that awaits the dialog is not held up.
        co_return std::nullopt;
    }
    void showNotifier(
        DialogContext, const QString &text, MessageLevel level, const std::optional<NotifierAction> &action) override
    {
        std::optional<MessageActionState> state;
        if (action) {
            state = MessageActionState{action->first, action->second};
        }
        sink_.message(text, std::move(state), level);
    }

private:
    // Not owned: the sink must outlive this host.
    StatusMessageSink &sink_;
    QObject rootElement_;
};

/// A global state on its own container, failing into the card column on
/// screen, with the loading indicators on a clock and timers of the test.
class GuardedRunTest : public ::testing::Test {
protected:
    GuardedRunTest()
    {
        dialogs.setHost(host_);
        global_.container = &container_;
        view_.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        // Initial properties are applied while the root object is created, so they must be set
        // before the source is.
        view_.setInitialProperties({{QStringLiteral("messages"), QVariant::fromValue(&state_)}});
        view_.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Manager/StatusManager.qml")));
        EXPECT_EQ(view_.status(), QQuickView::Ready);
        view_.resize(640, 420);
        view_.show();
    }
    // The dialog layer outlives the fixture, so it must let go of a host whose sink is the
    // fixture's own state_.
    ~GuardedRunTest() override { dialogs.setHost(nullptr); }
    GuardedRunTest(const GuardedRunTest &) = delete;
    GuardedRunTest &operator=(const GuardedRunTest &) = delete;

    [[nodiscard]] int cardsOnScreen() const { return countItems(view_.rootObject(), QStringLiteral("messageCard")); }

    std::shared_ptr<std::int64_t> nowMs_ = std::make_shared<std::int64_t>(0);
    std::shared_ptr<Timers> loadingTimers_ = std::make_shared<Timers>();
    // The clock lambda copies nowMs_ and the override copies loadingTimers_, so both must be
    // declared above. The clock reports nowMs_ times 1000: 100 reads as 100000.
    ProviderContainer container_{{loadingTimingProvider.overrideWithBuild(
        std::make_shared<const LoadingTiming>(LoadingTiming{[now = nowMs_] { return *now * 1000; }, loadingTimers_}))}};
    StatusManagerState state_{std::make_shared<Timers>()};
    std::shared_ptr<CardHost> host_ = std::make_shared<CardHost>(state_);
    GlobalState global_;
    // Declared last, so it is destroyed first, while the state_ its page points to still exists.
    QQuickView view_;
};

TEST_F(GuardedRunTest, AFailingSafeRunWithoutATitleLogsTheShortErrorAndShowsOneErrorCard)
{
    test::LogCapture log;
    EXPECT_FALSE(test::runTask(global_.safeRun<int>(&failingTask)).has_value());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[APP] boom")));
    ASSERT_EQ(state_.entries().size(), 1);
    EXPECT_EQ(state_.entries().front().message.text, QStringLiteral("boom"));
    EXPECT_EQ(state_.entries().front().message.level, MessageLevel::error);
    QElapsedTimer waited;
    waited.start();
    // The entry is in the state already, but its card appears only once the view has handled
    // events.
    while (cardsOnScreen() != 1 && waited.elapsed() < 3000) {
        QTest::qWait(5);
    }
    EXPECT_EQ(cardsOnScreen(), 1);
    EXPECT_TRUE(host_->dialogTitles.isEmpty());
}

TEST_F(GuardedRunTest, AFailingLoadingRunWithoutSilenceShowsADialogTitledTip)
{
    loadStartupLocalizations(QStringLiteral("en"));
    EXPECT_FALSE(test::runTask(global_.loadingRun<int>(&failingTask, std::nullopt)).has_value());
    EXPECT_EQ(host_->dialogTitles, QStringList{QStringLiteral("Tip")});
    EXPECT_TRUE(state_.entries().isEmpty());
}

TEST_F(GuardedRunTest, AHundredMillisecondTaskKeepsItsIndicatorForOneSecond)
{
    std::optional<bool> onDuring;
    const std::optional<int> result = test::runTask(global_.loadingRun<int>(
        [this, &onDuring]() -> QCoro::Task<int> {
            onDuring = container_.read(loadingProvider(LoadingTag::proxies));
            *nowMs_ += 100;
            co_return 7;
        },
        LoadingTag::proxies));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(onDuring, true);
    EXPECT_TRUE(container_.read(loadingProvider(LoadingTag::proxies)));
    ASSERT_EQ(loadingTimers_->pending(), 1);
    // The task moved the clock by 100 ms, so 1000 - 100 = 900 ms of the indicator's second remain.
    EXPECT_EQ(loadingTimers_->started.back().delay, 900ms);
    loadingTimers_->started.back().fire();
    EXPECT_FALSE(container_.read(loadingProvider(LoadingTag::proxies)));
}

} // namespace
} // namespace tovrin
