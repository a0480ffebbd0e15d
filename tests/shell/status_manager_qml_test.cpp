/*
 * Drives the status cards in a real QML window and checks them against their model. Messages go
 * into `StatusManagerState`, the view builds a card for each shown entry, and simulated mouse
 * input travels back from the cards to the model. The model's timers are fired by hand, while
 * animations run in real time except where a test installs a `ManualAnimationDriver`.
 * `StatusCardStyle` is also tested alone, as plain arithmetic, and a last fixture saves
 * screenshots of the column in its layouts, languages and brightnesses.
 */
#include "l10n/app_localizations.h"
#include "manager/status/status_card_style.h"
#include "manager/status/status_manager_state.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/theme/theme_controller.h"

#include "support/hand_fired_timers.h"
#include "support/screenshot.h"
#include "ui/manual_animation_driver.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// The suite imports its static QML modules once (window_header_test.cpp):
// unity batches put its files into one translation unit.

namespace tovrin {
namespace {

using Timers = test::HandFiredTimers<OneShotTimers>;

// Checks the condition before looking at the clock, so it is tested at least once. Waiting through
// `qWait` keeps the event loop running, without which neither animations nor model changes would
// reach the cards.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

// Searches depth first through visual children, which is where items created by a view or repeater
// are found. A null item gives null, so lookups can be nested without a check in between.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item == nullptr || item->objectName() == name) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Gathers matches in the same depth-first order and keeps looking below a match. Unlike
// `findItem`, it needs a root that is not null.
QList<QQuickItem *> findItems(QQuickItem *item, const QString &name)
{
    QList<QQuickItem *> found;
    if (item->objectName() == name) {
        found << item;
    }
    for (QQuickItem *child : item->childItems()) {
        found << findItems(child, name);
    }
    return found;
}

/// The card column over an empty window, on a model whose timers fire only
/// when the test says so.
class StatusQmlTest : public ::testing::Test {
protected:
    explicit StatusQmlTest(QSize size = {640, 420})
        : timers_(std::make_shared<Timers>())
        , state_(timers_)
    {
        view_.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        // Has to come before `setSource`, because initial properties are applied while the root
        // object is being created.
        view_.setInitialProperties({{QStringLiteral("messages"), QVariant::fromValue(&state_)}});
        view_.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Manager/StatusManager.qml")));
        EXPECT_EQ(view_.status(), QQuickView::Ready) << QTest::toString(view_.errors().value(0).toString());
        view_.resize(size);
        view_.show();
        // Mouse input and window grabs need a window that is actually on screen, so each test
        // begins after it has been exposed.
        EXPECT_TRUE(waitFor([this] { return view_.isExposed(); }));
    }

    [[nodiscard]] QList<QQuickItem *> cards() const
    {
        return findItems(view_.rootObject(), QStringLiteral("messageCard"));
    }

    /// Waits until the only card has played its entrance, and answers it.
    QQuickItem *shownCard()
    {
        EXPECT_TRUE(waitFor([this] { return cards().size() == 1; }));
        QQuickItem *card = cards().value(0);
        // The entrance progress belongs to the item two visual levels above the card, and 1 means
        // that it has finished. A change in the QML nesting has to be followed here and in
        // `settle`.
        EXPECT_TRUE(waitFor([card] { return card->parentItem()->parentItem()->property("progress").toDouble() == 1; }));
        return card;
    }

    /// Drags the card sideways by `distance` in `steps` moves of `stepMs`
    /// each, then rests `restMs` and releases.
    void drag(QQuickItem *card, double distance, int steps, int stepMs, int restMs)
    {
        const QPointF start = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        QTest::mousePress(&view_, Qt::LeftButton, {}, start.toPoint());
        for (int i = 1; i <= steps; ++i) {
            // Positions are computed from the start, so rounding does not add up: a distance of 40
            // in 5 steps gives 8, 16, 24, 32 and 40. At 10 ms a step that is 40 pixels in 50 ms,
            // or 800 pixels per second.
            QTest::mouseMove(&view_, (start + QPointF(distance * i / steps, 0)).toPoint(), stepMs);
        }
        // A rest makes the release slow, so the offset decides what happens. With 0 there is no
        // pause, and the speed of the moves still counts.
        if (restMs > 0) {
            QTest::qWait(restMs);
        }
        QTest::mouseRelease(&view_, Qt::LeftButton, {}, (start + QPointF(distance, 0)).toPoint(), restMs);
    }

    std::shared_ptr<Timers> timers_;
    StatusManagerState state_;
    // Declared after the model, so the view and its QML items are destroyed before the state they
    // are bound to.
    QQuickView view_;
};

TEST_F(StatusQmlTest, ASwipeOfFortyPercentDismissesAndTwentyPercentSlowlySnapsBack)
{
    state_.message(QStringLiteral("Profile updated"), std::nullopt, MessageLevel::success);
    QQuickItem *card = shownCard();
    const double width = card->width();
    // The drags are fractions of this width, so a card that has not been laid out would make them
    // meaningless.
    ASSERT_GT(width, 100);

    // A fifth of the width is under the 35 percent limit, and the slow moves with a rest
    // afterwards keep it from being a fling. On a card 400 wide that is 80 pixels in 400 ms, about
    // 200 pixels per second.
    drag(card, -0.2 * width, 10, 40, 120);
    QQuickItem *swipe = findItem(card, QStringLiteral("messageSwipe"));
    ASSERT_TRUE(waitFor([swipe] { return swipe->property("offset").toDouble() == 0; }));
    ASSERT_EQ(state_.entries().size(), 1);
    EXPECT_TRUE(state_.entries().front().visible);
    EXPECT_FALSE(state_.dragged().has_value());
    // The drag stopped the card's timer, so it must be running again or the card would never time
    // out.
    EXPECT_TRUE(state_.hasTimer(state_.entries().front().message.id));

    // Forty percent is over the limit, so distance alone dismisses the card, this time towards the
    // other side.
    drag(card, 0.4 * width, 20, 40, 120);
    EXPECT_TRUE(waitFor([this] { return state_.entries().isEmpty(); }));
}

TEST_F(StatusQmlTest, HoldingACardStopsEveryTimerUntilItIsReleased)
{
    state_.message(QStringLiteral("First"), std::nullopt, MessageLevel::info);
    state_.message(QStringLiteral("Second"), std::nullopt, MessageLevel::warning);
    ASSERT_TRUE(waitFor([this] { return cards().size() == 2; }));
    QQuickItem *card = cards().front();
    // Gives the entrances time to play, so the position worked out below is where the card stays.
    QTest::qWait(500);
    const QPointF start = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
    QTest::mousePress(&view_, Qt::LeftButton, {}, start.toPoint());
    // In steps, as a hand moves: a loaded machine may deliver the press late.
    for (int dx = 5; dx <= 30; dx += 5) {
        QTest::mouseMove(&view_, (start + QPointF(dx, 0)).toPoint(), 20);
    }
    ASSERT_TRUE(waitFor([this] { return state_.dragged().has_value(); }));
    // Holding one card pauses the timers of both, not just its own.
    EXPECT_EQ(timers_->pending(), 0);
    QTest::qWait(120);
    QTest::mouseRelease(&view_, Qt::LeftButton, {}, (start + QPointF(30, 0)).toPoint(), 120);
    EXPECT_FALSE(state_.dragged().has_value());
    // Releasing starts both again. The drag of 30 pixels ended with a rest, so neither card was
    // dismissed.
    EXPECT_EQ(timers_->pending(), 2);
}

TEST_F(StatusQmlTest, AShortFlingDismisses)
{
    state_.message(QStringLiteral("Profile updated"), std::nullopt, MessageLevel::info);
    QQuickItem *card = shownCard();
    // 40 pixels at 800 pixels per second, released at once.
    drag(card, 40, 5, 10, 0);
    // The speed has to be what dismisses it: on a card 400 wide, 40 pixels is 10 percent, well
    // short of 35.
    EXPECT_TRUE(waitFor([this] { return state_.entries().isEmpty(); }));
}

TEST_F(StatusQmlTest, TheActionButtonCancelsThenActs)
{
    bool cardGoneWhenActing = false;
    state_.message(QStringLiteral("Start failed"),
        MessageActionState{QStringLiteral("Retry"),
            [this, &cardGoneWhenActing] {
                // Recorded inside the action, since the order is what matters. The entry may still
                // be in the model while its exit plays, so being invisible counts as gone.
                cardGoneWhenActing = state_.entries().isEmpty() || !state_.entries().front().visible;
            }},
        MessageLevel::error);
    QQuickItem *card = shownCard();
    // If the card has no action item, the inner search gives null and so does the outer one, and
    // the check below reports it.
    QQuickItem *button = findItem(findItem(card, QStringLiteral("messageAction")), QStringLiteral("tonalButton"));
    ASSERT_NE(button, nullptr);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(&view_, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_TRUE(cardGoneWhenActing);
    EXPECT_TRUE(waitFor([this] { return state_.entries().isEmpty(); }));
}

// A card whose time is up plays its exit, then leaves the model: nothing
// is left behind to hold a place in the column, whether its entrance had
// played, was playing, or had not begun.
TEST_F(StatusQmlTest, ACardWhoseTimeIsUpLeavesTheModelOnceItsExitHasPlayed)
{
    test::ManualAnimationDriver driver;
    // Advances in whole frames of 16 ms and rounds up: 600 takes 38 frames, or 608 ms, 160 takes
    // exactly 10, and 0 plays none.
    const auto play = [&driver](int ms) {
        for (int played = 0; played < ms; played += 16) {
            driver.advanceBy(16);
        }
    };
    // The entrance has finished, is part way, or has not begun when the time runs out.
    for (const int entranceMs : {600, 160, 0}) {
        state_.message(QStringLiteral("The app exited unexpectedly (%1)").arg(entranceMs),
            MessageActionState{QStringLiteral("Start"), [] {}}, MessageLevel::info);
        play(entranceMs);
        ASSERT_EQ(state_.rowCount(), 1) << entranceMs;
        ASSERT_EQ(timers_->pending(), 1) << entranceMs;
        // The newest timer belongs to the message just added; those before it were started for
        // earlier rounds.
        timers_->started.back().fire();
        // Running out of time starts the exit but does not remove the row. The entry turns
        // invisible first and leaves the model when the animation ends.
        ASSERT_EQ(state_.rowCount(), 1) << entranceMs;
        EXPECT_FALSE(state_.entries().front().visible) << entranceMs;
        // Plays one frame at a time and stops as soon as the row is gone. The 600 ms limit makes
        // an exit that never ends a failure, not an endless loop.
        for (int ms = 0; ms < 600 && state_.rowCount() > 0; ms += 16) {
            play(16);
        }
        EXPECT_EQ(state_.rowCount(), 0) << entranceMs;
        // The model is already empty, but the visual item may go a little later, so this waits on
        // the event loop.
        EXPECT_TRUE(waitFor([this] { return cards().isEmpty(); })) << entranceMs;
    }
}

TEST_F(StatusQmlTest, AnActionStandsBesideATextThatFitsAndBelowOneThatWouldBeCut)
{
    const struct {
        QString text;
        bool below;
    } cases[] = {
        {QStringLiteral("Start failed"), false},
        {QStringLiteral("The app exited unexpectedly while it was starting up last time. Automatic setup was "
                        "skipped for this launch; you can start it manually to retry."),
            true},
    };
    for (const auto &c : cases) {
        state_.message(c.text, MessageActionState{QStringLiteral("Start"), [] {}}, MessageLevel::info);
        QQuickItem *card = shownCard();
        ASSERT_NE(card, nullptr);
        QQuickItem *text = findItem(card, QStringLiteral("messageText"));
        QQuickItem *action = findItem(card, QStringLiteral("messageAction"));
        // Both boxes are mapped to the scene because the text and the action may have different
        // parents, which would make their own coordinates incomparable.
        const QRectF textBox = text->mapRectToScene(text->boundingRect());
        const QRectF actionBox = action->mapRectToScene(action->boundingRect());
        EXPECT_FALSE(text->property("truncated").toBool()) << c.text.toStdString();
        // The two comparisons must disagree: an action below starts at or under the text's bottom
        // edge and not to its right, and one beside it does the opposite.
        EXPECT_EQ(actionBox.top() >= textBox.bottom(), c.below) << c.text.toStdString();
        EXPECT_EQ(actionBox.left() >= textBox.right(), !c.below) << c.text.toStdString();
        EXPECT_LE(actionBox.bottom(), card->mapRectToScene(card->boundingRect()).bottom());
        const QString id = state_.entries().front().message.id;
        state_.cancelMessage(id);
        // Empties the model at once, because `shownCard` in the next round expects exactly one
        // card.
        state_.removeMessage(id);
        ASSERT_TRUE(waitFor([this] { return cards().isEmpty(); }));
    }
}

TEST(StatusCardStyle, SwipeDecisions)
{
    const StatusCardStyle style;
    struct Case {
        double offset;
        double width;
        double velocity;
        bool dismisses;
    };
    // Both limits are inclusive: 140 of 400 is exactly 0.35 and dismisses, while 139 is 0.3475 and
    // does not. A speed of 700 is enough for a fling and 699 is not, and its sign must match that
    // of the offset. A width of 0 gives no fraction to compare and never dismisses.
    const Case cases[] = {
        {140, 400, 0, true}, // 35 %
        {-139, 400, 0, false}, // just below 35 %
        {40, 400, 800, true}, // a fling in the displaced direction
        {40, 400, -800, false}, // a fling back
        {40, 400, 699, false}, // too slow
        {-40, 400, -700, true}, // to the other side
        {400, 0, 900, false}, // no width
    };
    for (const Case &c : cases) {
        EXPECT_EQ(style.swipeDismisses(c.offset, c.width, c.velocity), c.dismisses) << c.offset << " " << c.velocity;
    }
}

TEST(StatusCardStyle, TransitionCurvesStartAndEndWhereTheCardIs)
{
    const StatusCardStyle style;
    EXPECT_EQ(style.size(0, false, false), 0);
    // The card has its full height before the entrance is over, at 0.8 of the run.
    EXPECT_EQ(style.size(0.8, false, false), 1);
    EXPECT_EQ(style.opacity(0.5, false), 1);
    EXPECT_EQ(style.settle(1, false, false), 1);
    // The exit fades first, then folds: full height until 60 % is left.
    EXPECT_EQ(style.size(0.6, true, false), 1);
    EXPECT_LT(style.size(0.59, true, false), 1);
    // On the way out the progress counts down from 1, so 0.5 is half way through the exit, and the
    // card is already fully transparent there.
    EXPECT_EQ(style.opacity(0.5, true), 0);
    EXPECT_EQ(style.settle(0.4, true, false), 0);
    // A swiped card leaves sideways, unscaled, folding over the whole run.
    EXPECT_EQ(style.settle(0.2, true, true), 1);
    EXPECT_LT(style.size(0.9, true, true), 1);
}

/// The desktop column with four cards, and the mobile one with two, in both
/// languages and both brightnesses.
class StatusScreenshotTest : public StatusQmlTest {
protected:
    StatusScreenshotTest()
        : StatusQmlTest({560, 460})
    {
    }
    // The controller is shared by the whole process, so the light scheme is set again for later
    // tests. Doing it in the destructor covers a test that stops early at a failed ASSERT.
    ~StatusScreenshotTest() override
    {
        ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, QColor::fromRgba(0xFF3A7BD5)));
    }

    void fill(const AppLocalizations &l10n)
    {
        state_.message(l10n.copySuccess(), std::nullopt, MessageLevel::success);
        state_.message(l10n.changeProxyFailedTip(), std::nullopt, MessageLevel::warning);
        state_.message(l10n.databaseWriteFailedTip(), std::nullopt, MessageLevel::error);
        // The one message with a button, so each picture of the full column includes a card with
        // an action.
        state_.message(l10n.launchInterruptedTip(), MessageActionState{l10n.start(), [] {}}, MessageLevel::info);
    }

    void settle(int count)
    {
        // The number of cards can be lower than the number of messages, so the caller says how
        // many to expect.
        ASSERT_TRUE(waitFor([this, count] { return cards().size() == count; }));
        for (QQuickItem *card : cards()) {
            ASSERT_TRUE(
                waitFor([card] { return card->parentItem()->parentItem()->property("progress").toDouble() == 1; }));
        }
        QTest::qWait(250);
    }
};

TEST_F(StatusScreenshotTest, CardsInBothLayoutsLanguagesAndBrightnesses)
{
    const struct {
        const char *locale;
        Locale value;
    } locales[] = {
        {"en", Locale{QStringLiteral("en"), std::nullopt, std::nullopt}},
        {"zh_CN", Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}},
    };
    for (const auto &locale : locales) {
        const AppLocalizations l10n = AppLocalizations::load(locale.value);
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            // Makes names such as `status/cards-dark.zh_CN.mobile`; the light pictures carry no
            // suffix.
            const QString suffix = brightness == Brightness::dark ? QStringLiteral("-dark") : QString();
            const ColorScheme scheme = seededColorScheme(brightness, QColor::fromRgba(0xFF3A7BD5));
            // Set before the messages are added, so the cards are created in the colours of the
            // picture being taken.
            ThemeController::instance().setColorScheme(scheme);
            // The page the column stands over.
            view_.setColor(scheme.surface());
            for (const bool mobile : {false, true}) {
                // Clears what the previous picture left, taking the first entry each time because
                // the list shrinks with each removal.
                while (!state_.entries().isEmpty()) {
                    state_.cancelMessage(state_.entries().front().message.id);
                    state_.removeMessage(state_.entries().front().message.id);
                }
                ASSERT_TRUE(waitFor([this] { return cards().isEmpty(); }));
                // Switched while the column is empty, so no card has to move from one layout to
                // the other before the grab.
                state_.setMobileLayout(mobile);
                view_.resize(mobile ? QSize(390, 460) : QSize(560, 460));
                fill(l10n);
                // `fill` sends four messages in both layouts; the mobile column shows two of them
                // at a time.
                settle(mobile ? 2 : 4);
                const QString name = QStringLiteral("status/cards%1.%2.%3")
                                         .arg(suffix, QString::fromLatin1(locale.locale),
                                             mobile ? QStringLiteral("mobile") : QStringLiteral("desktop"));
                test::saveScreenshot(name, view_.grabWindow());
            }
        }
    }
}

} // namespace
} // namespace tovrin
