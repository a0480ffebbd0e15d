/*
 * Checks how status messages become cards, queue up, time out and leave, using timers that the
 * tests fire by hand so that no real time passes. Texts go in through send() or message(), and the
 * results are read back from the model's entries (the cards, newest first, hidden ones included),
 * its waiting queue and the timers it started. The fixture and the model share one timer set,
 * which is how a test can fire the timer of a given card. A card leaves in two steps, first hidden
 * and then removed, so shown() and entries() can differ.
 */
#include "manager/status/status_manager_state.h"

#include "support/hand_fired_timers.h"
#include "support/log_capture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Timers = test::HandFiredTimers<OneShotTimers>;

/// The model under a virtual clock: nothing fires until the test says so.
class StatusTest : public ::testing::Test {
protected:
    StatusTest()
        : timers_(std::make_shared<Timers>())
        , state_(timers_)
    {
    }

    // Sends a text without an action, so the level alone decides the duration: 3s for info and
    // success, 5s for a warning, 6s for an error.
    void send(const QString &text, MessageLevel level = MessageLevel::info)
    {
        state_.message(text, std::nullopt, level);
    }

    /// The shown cards' texts, newest first.
    [[nodiscard]] QStringList shown() const
    {
        QStringList texts;
        for (const MessageEntry &entry : state_.entries()) {
            if (entry.visible) {
                texts << entry.message.text;
            }
        }
        return texts;
    }
    // The queued texts, oldest first; a new arrival goes to the end.
    [[nodiscard]] QStringList waitingTexts() const
    {
        QStringList texts;
        for (const CommonMessage &message : state_.waiting()) {
            texts << message.text;
        }
        return texts;
    }

    /// The delays of the live timers.
    [[nodiscard]] QList<std::chrono::milliseconds> liveDelays() const
    {
        QList<std::chrono::milliseconds> delays;
        for (const Timers::Started &timer : timers_->started) {
            // The list also keeps timers that were stopped or are done; an expired handle marks
            // those.
            if (!timer.handle.expired()) {
                delays << timer.delay;
            }
        }
        return delays;
    }

    /// Lets the clock run until no timer is left: each live timer fires,
    /// then the handles released after their calls go.
    void runClock()
    {
        // The cap of 100 rounds keeps a timer that restarts itself forever from hanging the test.
        for (int round = 0; round < 100 && timers_->pending() > 0; ++round) {
            // A fired timer can start another, which is appended to the list. Walking by index
            // with a fresh size() reaches it in the same round, where an iterator could be
            // invalidated.
            for (qsizetype i = 0; i < timers_->started.size(); ++i) {
                if (!timers_->started.at(i).handle.expired()) {
                    // Copied out first, since a timer started during the call can reallocate the
                    // list that holds the stored callback.
                    const auto fire = timers_->started.at(i).fire;
                    fire();
                }
            }
            // Handles given up during a call are released through posted events; until those are
            // delivered, pending() would still count them.
            QCoreApplication::sendPostedEvents();
        }
    }

    // Must stay declared before state_: fields are built in this order, and the model receives
    // this pointer in its constructor.
    std::shared_ptr<Timers> timers_;
    StatusManagerState state_;
};

// A repeat keeps the card and its id and replaces its timer, so three sends start three timers but
// leave one pending.
TEST_F(StatusTest, TheSameInfoThreeTimesIsOneCardWhoseTimerRestarts)
{
    send(QStringLiteral("Saved"));
    const QString id = state_.entries().at(0).message.id;
    send(QStringLiteral("Saved"));
    send(QStringLiteral("Saved"));
    ASSERT_EQ(state_.entries().size(), 1);
    EXPECT_EQ(state_.entries().at(0).message.id, id);
    EXPECT_EQ(timers_->started.size(), 3);
    EXPECT_EQ(timers_->pending(), 1);
    EXPECT_TRUE(timers_->started.at(0).handle.expired());
    // A different level is a different message.
    send(QStringLiteral("Saved"), MessageLevel::warning);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Saved"), QStringLiteral("Saved")}));
}

// Four cards fit, so w5 waits until w1 times out and then enters at the front.
TEST_F(StatusTest, FiveWarningsShowFourAndTheFifthFollowsTheOldest)
{
    for (int i = 1; i <= 5; ++i) {
        send(QStringLiteral("w%1").arg(i), MessageLevel::warning);
    }
    EXPECT_EQ(
        shown(), (QStringList{QStringLiteral("w4"), QStringLiteral("w3"), QStringLiteral("w2"), QStringLiteral("w1")}));
    EXPECT_EQ(waitingTexts(), QStringList{QStringLiteral("w5")});
    // The first timer started belongs to w1, the first text sent. Firing it hides w1 without
    // taking it off the list.
    EXPECT_EQ(timers_->started.at(0).delay, 5s);
    timers_->started.at(0).fire();
    EXPECT_EQ(
        shown(), (QStringList{QStringLiteral("w5"), QStringLiteral("w4"), QStringLiteral("w3"), QStringLiteral("w2")}));
    // The hidden card stays until its exit has played.
    EXPECT_EQ(state_.entries().size(), 5);
    // The list is newest first, so last() is the hidden w1; the other four entries are the shown
    // cards.
    state_.removeMessage(state_.entries().last().message.id);
    EXPECT_EQ(state_.entries().size(), 4);
}

// A withdrawn message leaves the screen (or the queue) and makes room for
// the next; one of another level or text stays.
TEST_F(StatusTest, AWithdrawnMessageLeavesAndTheNextFollows)
{
    for (int i = 1; i <= 4; ++i) {
        send(QStringLiteral("w%1").arg(i), MessageLevel::warning);
    }
    // The error takes the place of w1, the oldest card, so w5 finds four cards shown and has to
    // wait.
    send(QStringLiteral("Invalid coupon"), MessageLevel::error);
    send(QStringLiteral("w5"), MessageLevel::warning);
    EXPECT_EQ(shown(),
        (QStringList{
            QStringLiteral("Invalid coupon"), QStringLiteral("w4"), QStringLiteral("w3"), QStringLiteral("w2")}));
    // Neither call matches: the first has the wrong level, the second a text that was not sent.
    state_.withdraw(QStringLiteral("Invalid coupon"), MessageLevel::warning);
    state_.withdraw(QStringLiteral("w9"), MessageLevel::warning);
    EXPECT_EQ(shown().size(), 4) << "another level or text stays";
    state_.withdraw(QStringLiteral("Invalid coupon"), MessageLevel::error);
    EXPECT_EQ(
        shown(), (QStringList{QStringLiteral("w5"), QStringLiteral("w4"), QStringLiteral("w3"), QStringLiteral("w2")}));
    EXPECT_TRUE(waitingTexts().isEmpty());
    // Four cards are shown again, so w6 lands in the queue and is withdrawn from there.
    send(QStringLiteral("w6"), MessageLevel::warning);
    state_.withdraw(QStringLiteral("w6"), MessageLevel::warning);
    EXPECT_TRUE(waitingTexts().isEmpty()) << "a waiting one is dropped";
}

// e0 is older than i1, yet i1 goes, because errors are passed over. The displaced card is not put
// back in the queue.
TEST_F(StatusTest, AnErrorDisplacesTheOldestNonErrorButNeverAnError)
{
    send(QStringLiteral("e0"), MessageLevel::error);
    for (int i = 1; i <= 3; ++i) {
        send(QStringLiteral("i%1").arg(i));
    }
    send(QStringLiteral("boom"), MessageLevel::error);
    EXPECT_EQ(shown(),
        (QStringList{QStringLiteral("boom"), QStringLiteral("i3"), QStringLiteral("i2"), QStringLiteral("e0")}));
    EXPECT_TRUE(state_.waiting().isEmpty());

    // A second model starts empty but shares the timers. With four errors shown there is nothing
    // to displace, so e5 waits.
    StatusManagerState errors(timers_);
    for (int i = 1; i <= 5; ++i) {
        errors.message(QStringLiteral("e%1").arg(i), std::nullopt, MessageLevel::error);
    }
    EXPECT_EQ(errors.entries().size(), 4);
    ASSERT_EQ(errors.waiting().size(), 1);
    EXPECT_EQ(errors.waiting().at(0).text, QStringLiteral("e5"));
}

// The queue holds eight. Beyond that a waiting non-error is dropped first, even the one just sent;
// with only errors waiting, the oldest is dropped.
TEST_F(StatusTest, AFullQueueOfErrorsDropsTheOneNonErrorEvenWhenNewest)
{
    // These fill the four places on screen, so that e1 to e8 all go to the queue.
    for (int i = 1; i <= 4; ++i) {
        send(QStringLiteral("shown%1").arg(i), MessageLevel::error);
    }
    for (int i = 1; i <= 8; ++i) {
        send(QStringLiteral("e%1").arg(i), MessageLevel::error);
    }
    send(QStringLiteral("newest info"));
    EXPECT_EQ(state_.waiting().size(), 8);
    EXPECT_FALSE(waitingTexts().contains(QStringLiteral("newest info")));
    // With only errors waiting, the oldest goes.
    send(QStringLiteral("e9"), MessageLevel::error);
    // e1 made room for e9, which leaves e2 to e9, eight again.
    EXPECT_EQ(waitingTexts().first(), QStringLiteral("e2"));
    EXPECT_EQ(waitingTexts().last(), QStringLiteral("e9"));
}

// While a card is held no timer runs and no new card enters. Letting go shows what waited and
// gives the cards their full time again, not the rest of it.
TEST_F(StatusTest, HoldingACardFreezesAllAndReleasingRestartsFullDurations)
{
    send(QStringLiteral("a"), MessageLevel::warning);
    send(QStringLiteral("b"));
    // Entry 0 is the newest card, b; holding it must stop the timer of a as well.
    const QString held = state_.entries().at(0).message.id;
    state_.setDragging(held, true);
    EXPECT_EQ(timers_->pending(), 0);
    // Only two of the four places are taken, so c waits because of the hold and not for lack of
    // room.
    send(QStringLiteral("c"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(timers_->pending(), 0);
    state_.setDragging(held, false);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    auto delays = liveDelays();
    // Sorted because the order of the restarts does not matter here: b and c give 3s each, a gives
    // 5s.
    std::sort(delays.begin(), delays.end());
    EXPECT_EQ(delays, (QList<std::chrono::milliseconds>{3s, 3s, 5s}));
}

// An action lifts the duration to six seconds where the level gives less: info goes from 3s to 6s,
// while an error has 6s either way.
TEST_F(StatusTest, AnActionGivesAtLeastSixSecondsAndAnEmptyTextNothing)
{
    const struct {
        MessageLevel level;
        bool action;
        std::chrono::milliseconds want;
    } cases[] = {
        {MessageLevel::info, false, 3s},
        {MessageLevel::success, false, 3s},
        {MessageLevel::warning, false, 5s},
        {MessageLevel::error, false, 6s},
        {MessageLevel::info, true, 6s},
        {MessageLevel::warning, true, 6s},
        {MessageLevel::error, true, 6s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(StatusManagerState::resolveDuration(c.level, c.action), c.want);
    }
    int pressed = 0;
    test::LogCapture log;
    // An empty text makes neither a card nor a log line, even when it carries an action.
    state_.message(
        QString(), MessageActionState{QStringLiteral("Undo"), [&pressed] { ++pressed; }}, MessageLevel::info);
    EXPECT_TRUE(state_.entries().isEmpty());
    EXPECT_TRUE(log.entries().isEmpty());
    state_.message(QStringLiteral("Deleted"), MessageActionState{QStringLiteral("Undo"), [&pressed] { ++pressed; }},
        MessageLevel::info);
    EXPECT_EQ(log.entries(), QStringList{QStringLiteral("[APP] message: Deleted")});
    EXPECT_EQ(timers_->started.last().delay, 6s);
    // Triggering runs the callback and hides the card. A count of exactly 1 also shows that the
    // action of the empty message did not run.
    state_.triggerAction(state_.entries().at(0).message.id);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(shown().isEmpty());
}

// No view plays the exits (a hidden window draws no frame): a card that timed
// out or was dismissed still leaves the list after its exit's grace; when the
// view reports the exit first, the grace ends with it.
TEST_F(StatusTest, AHiddenCardLeavesTheListEvenWhenNoViewPlaysItsExit)
{
    send(QStringLiteral("timed out"));
    send(QStringLiteral("swiped"), MessageLevel::warning);
    send(QStringLiteral("removed by the view"), MessageLevel::error);
    const QString swiped = state_.entries().at(1).message.id;
    const QString byView = state_.entries().at(0).message.id;
    // This card is hidden but nobody reports its exit, so its removal stays scheduled. For the
    // other one removeMessage() plays the view's part and ends the grace early.
    state_.cancelMessage(swiped, true);
    EXPECT_TRUE(state_.hasRemoval(swiped));
    state_.hideMessage(byView);
    state_.removeMessage(byView);
    EXPECT_FALSE(state_.hasRemoval(byView));
    ASSERT_EQ(state_.entries().size(), 2);

    const auto removalDelays = [this] {
        return std::count_if(timers_->started.begin(), timers_->started.end(), [](const Timers::Started &timer) {
            return !timer.handle.expired() && timer.delay == StatusManagerState::removalGrace;
        });
    };
    EXPECT_EQ(removalDelays(), 1);
    // The card still visible needs two timers in turn, one to hide it and one to remove it; the
    // swiped one needs only the second.
    runClock();
    EXPECT_TRUE(state_.entries().isEmpty());
    EXPECT_EQ(timers_->pending(), 0);
    EXPECT_EQ(state_.rowCount(), 0);
}

// A core lost again and again, each time with its card: the list never holds
// more than the cards still live.
TEST_F(StatusTest, ManyLostCoresLeaveNoCardBehind)
{
    // The number in the text cycles through 0, 1 and 2, so neighbouring restarts differ and make
    // two cards instead of restarting one. The clock runs after every second restart: the pairs
    // are 0 and 1, 2 and 0, 1 and 2, then the same again.
    for (int restart = 0; restart < 200; ++restart) {
        send(QStringLiteral("TovrinCore was killed by SIGKILL (%1)").arg(restart % 3), MessageLevel::error);
        if (restart % 2 == 1) {
            runClock();
            EXPECT_TRUE(state_.entries().isEmpty()) << restart;
        }
        ASSERT_LE(state_.entries().size(), 2) << restart;
    }
    // A card swiped away by hand goes too.
    send(QStringLiteral("TovrinCore was killed by SIGKILL"), MessageLevel::error);
    // The last round, 199, was odd and emptied the list, so entry 0 is the card just sent.
    state_.cancelMessage(state_.entries().at(0).message.id, true);
    runClock();
    EXPECT_TRUE(state_.entries().isEmpty());
}

// The mobile layout has two places, so m3 waits. Leaving it raises the limit and lets m3 in at
// once, with no timer fired.
TEST_F(StatusTest, TheMobileLayoutShowsTwo)
{
    state_.setMobileLayout(true);
    for (int i = 1; i <= 3; ++i) {
        send(QStringLiteral("m%1").arg(i));
    }
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("m2"), QStringLiteral("m1")}));
    state_.setMobileLayout(false);
    EXPECT_EQ(shown().size(), 3);
}

} // namespace
} // namespace tovrin
