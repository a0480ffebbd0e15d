/*
 * Checks the arithmetic of a sheet with two detents and the model that applies it. The first tests
 * call the pure functions: viewport, keyboard and content heights give two stops, a release
 * velocity gives a launch, and a spring carries the offset to zero. The model tests then feed
 * drags, wheel steps, ticks and layout passes to a SheetModel over a fake route that records what
 * it is asked to do. In an 800 high viewport the stops are 450 and 720 while the content is
 * unknown, and many expected numbers start from those two.
 */
#include "fake_sheet_route.h"
#include "manual_animation_driver.h"

#include "ui/sheet/sheet_model.h"
#include "ui/sheet/sheet_physics.h"

#include <QCoreApplication>
#include <QList>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tovrin;
using namespace tovrin::sheet;

namespace {

/// A model laid out once in an 800 high viewport, its content unknown.
struct Sheet {
    test::TestSheet sheet;
    SheetModel &model = *sheet.model();
    test::FakeSheetRoute &route = sheet.route;
};

// Null unless the model is settling. The pointer looks into the model's own activity, so a later
// drag, tick or layout may invalidate it.
const Settling *settlingOf(const SheetModel &model)
{
    return std::get_if<Settling>(&model.activity());
}

TEST(SheetPhysics, SmoothMaximum)
{
    struct Case {
        double x, w, expected;
    };
    // Between −w and w the expected values follow (x + w)² / 4w: x = 1 over w = 2 gives 9/8.
    // Outside that range it is the plain maximum of x and 0, and w = 0 has to avoid the division.
    const Case cases[] = {
        {5, 2, 5},
        {2, 2, 2},
        {-2, 2, 0},
        {-5, 2, 0},
        {0, 2, 0.5},
        {1, 2, 9.0 / 8},
        {3, 0, 3},
        {-3, 0, 0},
        {0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(smax(c.x, c.w), c.expected) << c.x << " over " << c.w;
    }
}

TEST(SheetPhysics, TheStopsFollowTheContentAndTheKeyboard)
{
    struct Case {
        const char *name;
        double content, keyboard;
        double lower, upper, top;
    };
    // Without a keyboard the top is 0.9 × 800 = 720; it reaches 786 at keyboard 132 along 786 −
    // (132 − k)² / 264. The lower stop for 300 of content follows 450 + (k − 75)² / 300 − k
    // between 75 and 225, so k = 150 gives 450 + 18.75 − 150 = 318.75. Content caps the upper
    // stop, though not below the lower one.
    const Case cases[] = {
        {"endless content", infinity, 0, 450, 720, 720},
        {"content 600", 600, 0, 450, 600, 720},
        {"content 300", 300, 0, 450, 450, 720},
        // The keyboard first covers the empty 150 below 300 of content: the
        // sheet's top edge (stop + keyboard) stays at 450 up to 75...
        {"content 300, keyboard 25", 300, 25, 425, 425, 786 - 107.0 * 107 / 264},
        {"content 300, keyboard 75", 300, 75, 375, 375, 786 - 57.0 * 57 / 264},
        // ...then lifts it on a quadratic blend...
        {"content 300, keyboard 100", 300, 100, 450 + 25.0 * 25 / 300 - 100, 450 + 25.0 * 25 / 300 - 100,
            786 - 32.0 * 32 / 264},
        {"content 300, keyboard 150", 300, 150, 318.75, 318.75, 786},
        {"content 300, keyboard 200", 300, 200, 450 + 125.0 * 125 / 300 - 200, 450 + 125.0 * 125 / 300 - 200, 786},
        // ...and from 225 on shows exactly the content above the keyboard.
        {"content 300, keyboard 225", 300, 225, 300, 300, 786},
        {"content 300, keyboard 400", 300, 400, 300, 300, 786},
        {"endless content, keyboard 300", infinity, 300, 450, 486, 786},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SheetGeometry geometry{800, c.keyboard, c.content};
        const Stops stops = geometry.stops();
        EXPECT_NEAR(stops[0], c.lower, 1e-9);
        EXPECT_NEAR(stops[1], c.upper, 1e-9);
        EXPECT_NEAR(geometry.top(), c.top, 1e-9);
    }
    EXPECT_EQ(SheetGeometry({800, 0}).tallestRoom(), 720);
    EXPECT_EQ(SheetGeometry({800, 300}).tallestRoom(), 486);
    // Too short for the margin: the top is 0.9 of what is left.
    EXPECT_EQ(SheetGeometry({10, 0}).top(), 0);
    EXPECT_EQ(SheetGeometry({std::nan(""), 0}).stops().size(), 2U);
}

TEST(SheetPhysics, ALaunchKeepsOnlyAFlingTowardsTheTarget)
{
    // The speed scale for 270 of travel, the distance from 450 to 720; with omega near 18.26 it is
    // about 4930. A settle's damping falls from 1 to 0.8 as the velocity goes from 0 to 0.3 of
    // this, so 0.15 × s gives 0.9.
    const double s = omega * 270;
    struct Case {
        const char *name;
        bool settle;
        double toward, velocity;
        Launch expected;
    };
    const Case cases[] = {
        {"a settle keeps its own velocity, bouncier", true, 270, 3000, {0.8, 3000}},
        {"a slow settle stays nearly critical", true, 270, 0.15 * s, {0.9, 0.15 * s}},
        {"a fast settle starts at 0.75 ω·distance", true, 270, 6000, {0.8, 0.75 * s}},
        {"downwards too", true, -270, -6000, {0.8, -0.75 * s}},
        {"away from the target starts from rest", true, 270, -3000, {1, 0}},
        {"no distance, no velocity", true, 0, 3000, {1, 0}},
        {"the route's presentation is critical, capped at ω·distance", false, 0.5, 20, {1, omega * 0.5}},
        {"and keeps a slower fling", false, -1, -5, {1, -5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Launch l = launch(c.settle, c.toward, c.velocity);
        EXPECT_NEAR(l.damping, c.expected.damping, 1e-12);
        EXPECT_NEAR(l.velocity, c.expected.velocity, 1e-9);
    }
    // The cases above are written in terms of omega; this literal also catches a change to omega
    // itself.
    EXPECT_NEAR(launch(true, 270, 6000).velocity, 3697.1, 0.05);
}

TEST(SheetPhysics, TheSpringSolvesItsMotion)
{
    struct Case {
        double damping, x0, v0;
    };
    const Case cases[] = {{1, -270, 3000}, {0.8, -270, 3000}, {1, 100, 0}, {0.9, 0.3, -400}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.damping);
        const SheetSpring spring(10, c.damping, c.x0, c.v0, settleTolerance);
        EXPECT_NEAR(spring.offset(0), c.x0, 1e-9);
        EXPECT_NEAR(spring.dx(0), c.v0, 1e-9);
        EXPECT_NEAR(spring.x(0), 10 + c.x0, 1e-9);
        // dx is the derivative of the offset, and the offset obeys
        // x'' + 2ζω x' + ω² x = 0.
        for (const double t : {0.01, 0.05, 0.2}) {
            // Central differences check the formulas without repeating them. The last bound grows
            // with the acceleration because the numeric error does.
            const double h = 1e-5;
            EXPECT_NEAR(spring.dx(t), (spring.offset(t + h) - spring.offset(t - h)) / (2 * h), 1e-3);
            const double acceleration = (spring.dx(t + h) - spring.dx(t - h)) / (2 * h);
            EXPECT_NEAR(acceleration + 2 * c.damping * omega * spring.dx(t) + omega * omega * spring.offset(t), 0,
                1e-2 * (1 + std::abs(acceleration)));
        }
        EXPECT_TRUE(spring.isDone(5));
        // By 5 seconds even damping 0.8 has shrunk the offset by about e^−73, far below what a
        // double near 10 can resolve, so exact equality holds.
        EXPECT_EQ(spring.x(5), 10);
    }
    // Both thresholds are strict.
    EXPECT_FALSE(SheetSpring(0, 1, 0.5, 0, settleTolerance).isDone(0));
    EXPECT_FALSE(SheetSpring(0, 1, 0, 10, settleTolerance).isDone(0));
    EXPECT_TRUE(SheetSpring(0, 1, 0.49, 9.9, settleTolerance).isDone(0));
}

TEST(SheetPhysics, TheActivitiesGiveTheHeight)
{
    const Stops stops{450, 720};
    struct Case {
        Activity activity;
        double height;
        bool open;
    };
    // Held heights are clamped to the stops, 800 to 720 and 300 to 450. A settling sheet stands at
    // its target stop plus the offset, 720 − 200 = 520, and counts as open by its target, not its
    // height. A hold within rounding of 720 is open too.
    const Case cases[] = {
        {Resting{0}, 450, false},
        {Resting{1}, 720, true},
        {Holding{600, true}, 600, false},
        {Holding{800, true}, 720, true},
        {Holding{300, false}, 450, false},
        {Holding{720 - 1e-11, false}, 720 - 1e-11, true},
        {Settling{1, -200, 100, 1}, 520, true},
        {Settling{0, 30, 0, 1}, 480, false},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(heightIn(c.activity, stops), c.height);
        EXPECT_EQ(isOpenIn(c.activity, stops), c.open);
    }
}

TEST(SheetModel, AReleaseSettlesOnTheDetentNearestItsProjection)
{
    struct Case {
        const char *name;
        double height, velocity;
        int index;
        double startVelocity, damping;
    };
    // A release at 1400 projects to 450 + 138.6 = 588.6 and goes up; 1300 gives 578.7 and goes to
    // the lower detent. From 600 at −100 the projection is 590.1, still nearer 720, but the
    // velocity points away from that target and is dropped.
    const Case cases[] = {
        // 450 + 3000 × 0.099 = 747: nearer 720.
        {"flung up", 450, 3000, 1, 3000, 0.8},
        {"flung up hard, capped", 450, 6000, 1, 0.75 * omega * 270, 0.8},
        // Half-way is 585: short of it, the lower detent; past it, the upper.
        {"projected short of half-way", 450, 1300, 0, 0, 1},
        {"projected past half-way", 450, 1400, 1, 1400, 1 - 0.2 * (1400 / (omega * 270) / 0.3)},
        {"released slowly above half-way", 600, 0, 1, 0, 1},
        {"flung away from the nearer detent", 600, -100, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet;
        sheet.model.dragBy(c.height - 450);
        sheet.model.dragEnd(c.velocity);
        const Settling *settling = settlingOf(sheet.model);
        ASSERT_NE(settling, nullptr);
        EXPECT_EQ(settling->index, c.index);
        EXPECT_NEAR(settling->velocity, c.startVelocity, 1e-9);
        EXPECT_NEAR(settling->damping, c.damping, 1e-9);
        EXPECT_DOUBLE_EQ(sheet.model.height(), c.height);
        EXPECT_TRUE(sheet.model.settling());
        EXPECT_TRUE(sheet.route.closes.isEmpty());
    }
}

TEST(SheetModel, NearADetentAndSlowItRestsAtOnce)
{
    struct Case {
        double below, velocity;
        bool rests;
    };
    // Resting at once needs less than 0.5 of distance and a speed under 10, the limits at which
    // the spring also counts as done; a speed of exactly 10 still settles.
    const Case cases[] = {{0.4, 5, true}, {0.4, -9.9, true}, {0.4, 10, false}, {0.6, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.below);
        Sheet sheet;
        sheet.model.dragBy(270 - c.below);
        sheet.model.dragEnd(c.velocity);
        EXPECT_EQ(std::holds_alternative<Resting>(sheet.model.activity()), c.rests);
        EXPECT_EQ(sheet.model.settling(), !c.rests);
    }
}

TEST(SheetModel, BelowTheLowerDetentADragSlidesTheRouteOut)
{
    Sheet sheet;
    EXPECT_EQ(sheet.model.dragBy(-100), -100);
    // The route's presentation is a share of the lower detent, so 100 out leaves 1 − 100/450,
    // about 0.78, while the sheet's own height stays 450.
    EXPECT_DOUBLE_EQ(sheet.route.presentation_.value(), 1 - 100.0 / 450);
    EXPECT_DOUBLE_EQ(sheet.model.height(), 450);
    EXPECT_TRUE(sheet.model.routeDragged());
    // Content hanging below is lifted by what the sheet slid out.
    EXPECT_NEAR(sheet.model.lift(), 100, 1e-9);
    // Up again: the route first, then the sheet.
    EXPECT_EQ(sheet.model.dragBy(150), 150);
    EXPECT_DOUBLE_EQ(sheet.route.presentation_.value(), 1);
    EXPECT_DOUBLE_EQ(sheet.model.height(), 500);
    EXPECT_DOUBLE_EQ(sheet.model.lift(), 0);
    // Above the upper detent the rest is left over for the list.
    EXPECT_EQ(sheet.model.dragBy(300), 220);

    // Let go partly out, nearer the lower detent: it rests there and the
    // route springs back with the velocity over b.
    Sheet out;
    out.model.dragBy(-100);
    out.model.dragEnd(-500); // 350 − 49.5: nearer 450 than 0
    EXPECT_EQ(out.model.activity(), Activity(Resting{0}));
    EXPECT_EQ(out.route.restores, QList<double>{-500.0 / 450});
    EXPECT_TRUE(out.route.closes.isEmpty());
}

TEST(SheetModel, HalfWayOutWithoutVelocityItCloses)
{
    Sheet sheet;
    // 225 is exactly half of 450, as near to gone as to the lower detent; the tie goes to closing.
    sheet.model.dragBy(-225);
    ASSERT_DOUBLE_EQ(sheet.route.presentation_.value(), 0.5);
    sheet.model.dragEnd(0);
    EXPECT_EQ(sheet.route.closes, QList<double>{0});
    EXPECT_TRUE(sheet.route.restores.isEmpty());
    EXPECT_EQ(sheet.model.activity(), Activity(Resting{0}));

    // Flung down from the upper detent: it settles to the lower one as the
    // route closes with the velocity over b.
    Sheet open;
    open.model.dragBy(270);
    // The projection is 720 − 9000 × 0.099 = −171, nearest to closed. The route gets −9000 / 450 =
    // −20, in presentations rather than heights per second.
    open.model.dragEnd(-9000);
    EXPECT_EQ(open.route.closes, QList<double>{-9000.0 / 450});
    ASSERT_NE(settlingOf(open.model), nullptr);
    EXPECT_EQ(settlingOf(open.model)->index, 0);
}

TEST(SheetModel, WhileTheRouteClosesADragChangesNothing)
{
    Sheet sheet;
    sheet.route.presentation_.set(0.8, AnimationStatus::reverse);
    // The whole distance is reported as used, so nothing is left over for a list, though neither
    // the sheet nor the route moves.
    EXPECT_EQ(sheet.model.dragBy(50), 50);
    EXPECT_EQ(sheet.model.dragBy(-50), -50);
    EXPECT_EQ(sheet.model.activity(), Activity(Resting{0}));
    EXPECT_TRUE(sheet.route.drags.isEmpty());
}

TEST(SheetModel, TheWheelMovesOneDetentAtATime)
{
    Sheet sheet;
    sheet.model.settleTowards(1);
    ASSERT_NE(settlingOf(sheet.model), nullptr);
    EXPECT_EQ(settlingOf(sheet.model)->index, 1);
    // Already on its way there: nothing new.
    const Activity before = sheet.model.activity();
    sheet.model.settleTowards(1);
    EXPECT_EQ(sheet.model.activity(), before);
    // Back down before it moved: it is already there.
    sheet.model.settleTowards(-1);
    EXPECT_EQ(sheet.model.activity(), Activity(Resting{0}));
    // At rest on the lower detent, down goes nowhere (index 0 already).
    Sheet low;
    low.model.settleTowards(-1);
    EXPECT_EQ(low.model.activity(), Activity(Resting{0}));
}

TEST(SheetModel, TheSpringsPathDoesNotDependOnTheFrameRate)
{
    Sheet fine;
    Sheet coarse;
    for (Sheet *sheet : {&fine, &coarse}) {
        sheet->model.dragBy(0);
        sheet->model.dragEnd(3000);
    }
    int compared = 0;
    for (std::int64_t ms = 10; ms <= 600; ms += 10) {
        // Ticks are in microseconds since the settling began: the coarse model gets its first one
        // at 30 ms, the fine one at 10 ms, and their heights still have to agree.
        fine.model.tick(ms * 1000);
        if (ms % 30 != 0) {
            continue;
        }
        coarse.model.tick(ms * 1000);
        // A model that comes to rest takes the stop's height, from up to half a unit away, and may
        // do so on a different frame, so the comparison ends there.
        if (!fine.model.settling() || !coarse.model.settling()) {
            break;
        }
        EXPECT_NEAR(fine.model.height(), coarse.model.height(), 1e-9) << ms;
        ++compared;
    }
    // Keeps the test from passing with hardly a comparison made.
    EXPECT_GT(compared, 5);
    // It overshoots (damping 0.8) and comes to rest on the upper detent.
    for (std::int64_t ms = 610; ms < 3000 && fine.model.settling(); ms += 10) {
        fine.model.tick(ms * 1000);
    }
    EXPECT_EQ(fine.model.activity(), Activity(Resting{1}));
}

TEST(SheetModel, TheTickerRunsOnTheAnimationClock)
{
    // Here the model's own ticker moves the sheet, with no call to tick by hand. The driver is
    // declared first so that it outlives the sheet.
    test::ManualAnimationDriver driver;
    Sheet sheet;
    QList<bool> settling;
    QObject::connect(&sheet.model, &SheetModel::settlingChanged, [&] { settling.append(sheet.model.settling()); });
    double highest = 0;
    QObject::connect(&sheet.model, &SheetModel::changed, [&] { highest = std::max(highest, sheet.model.height()); });
    sheet.model.settleTowards(1);
    driver.advanceBy(100);
    EXPECT_GT(sheet.model.height(), 450);
    driver.advanceBy(2000);
    EXPECT_EQ(sheet.model.activity(), Activity(Resting{1}));
    // One signal when it starts and one when it rests, none for the frames between.
    EXPECT_EQ(settling, (QList<bool>{true, false}));
    // Critically damped from rest: it never passes the detent.
    EXPECT_LE(highest, 720);
}

TEST(SheetModel, LearningTheContentsHeightMidSettleKeepsTheHeight)
{
    Sheet sheet;
    sheet.model.dragBy(0);
    sheet.model.dragEnd(3000);
    // Settling with the content unknown asks for it to be measured at the
    // tallest room before the sheet moves there.
    EXPECT_EQ(sheet.model.pendingMeasure(), std::optional<double>(720));
    sheet.model.tick(30000);
    const double shown = sheet.model.height();
    ASSERT_GT(shown, 450);

    // One layout as the viewport runs it, with 600 of content.
    const double content = 600;
    // The order matters: take the pending measure, report it, then give the height at the layout
    // limit, and give it again if releaseLimit lifts that limit.
    sheet.model.beginLayout(800, 0);
    const auto measure = sheet.model.takePendingMeasure();
    ASSERT_TRUE(measure);
    sheet.model.measured(std::min(content, *measure), *measure);
    EXPECT_NEAR(sheet.model.height(), shown, 1e-9);
    sheet.model.setContentHeight(std::min(content, sheet.model.layoutLimit()));
    if (sheet.model.releaseLimit()) {
        sheet.model.setContentHeight(std::min(content, sheet.model.layoutLimit()));
    }
    EXPECT_FALSE(sheet.model.fitContent());
    sheet.model.endLayout();
    // The upper stop has moved from 720 to 600 under a running spring, so the offset has to be
    // restated against 600 or the sheet would jump by 120.
    EXPECT_NEAR(sheet.model.height(), shown, 1e-9);
    EXPECT_EQ(sheet.model.stops()[1], 600);
    ASSERT_NE(settlingOf(sheet.model), nullptr);
    EXPECT_EQ(settlingOf(sheet.model)->index, 1);
    for (std::int64_t ms = 40; ms < 3000 && sheet.model.settling(); ms += 10) {
        sheet.model.tick(ms * 1000);
    }
    EXPECT_EQ(sheet.model.height(), 600);
}

TEST(SheetModel, TheLayoutLearnsAShortContentsHeight)
{
    test::FakeSheetRoute route;
    SheetModel model(&route);
    struct Pass {
        double offered; // what beginLayout returns
        double took; // the content's height at that limit
        bool released;
        bool refit;
        double lower, upper;
    };
    // 300 of content: laid out at the lower detent, it is short; both
    // detents become 450, and it keeps its 450 of room when open.
    const Pass passes[] = {
        {450, 300, false, true, 450, 450},
        {450, 300, false, false, 450, 450},
    };
    // The first pass offers 450 and gets 300 back, which shows that the content ends there: the
    // upper stop drops from 720 to 450 and fitContent asks for another pass. The second pass
    // changes nothing, so it answers false.
    for (const Pass &p : passes) {
        EXPECT_EQ(model.beginLayout(800, 0), p.offered);
        model.setContentHeight(p.took);
        EXPECT_EQ(model.releaseLimit(), p.released);
        EXPECT_EQ(model.fitContent(), p.refit);
        model.endLayout();
        EXPECT_EQ(model.stops(), (Stops{p.lower, p.upper}));
    }
    EXPECT_EQ(model.contentLimit(), 300);

    // An endless list fills whatever it is given: a drag asks for one
    // measure at the tallest room, once.
    SheetModel endless(&route);
    EXPECT_EQ(endless.beginLayout(800, 0), 450);
    endless.setContentHeight(450);
    EXPECT_FALSE(endless.fitContent());
    endless.endLayout();
    EXPECT_FALSE(endless.pendingMeasure());
    endless.dragBy(10);
    EXPECT_EQ(endless.pendingMeasure(), std::optional<double>(720));
    EXPECT_EQ(endless.beginLayout(800, 0), 460);
    // The content fills the 720 as well, so it counts as endless and a later drag has no reason to
    // measure again.
    endless.measured(*endless.takePendingMeasure(), 720);
    endless.setContentHeight(460);
    EXPECT_FALSE(endless.fitContent());
    endless.endLayout();
    endless.dragEnd(0);
    endless.dragBy(10);
    EXPECT_FALSE(endless.pendingMeasure());
    EXPECT_TRUE(std::isinf(endless.contentLimit()));
}

TEST(SheetModel, OpenChangedDuringALayoutIsSeenAfterTheFrame)
{
    struct Case {
        bool inLayout;
        bool disposed;
        bool openAtOnce;
        bool openAfterFrame;
    };
    // isOpen() changes at once, since it follows the target. open() and its signal wait while a
    // layout is running, until the event loop runs after it, and disposing the model before then
    // drops them.
    const Case cases[] = {
        {false, false, true, true},
        {true, false, false, true},
        {true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.inLayout << c.disposed);
        Sheet sheet;
        int seen = 0;
        QObject::connect(&sheet.model, &SheetModel::openChanged, [&] { ++seen; });
        if (c.inLayout) {
            sheet.model.beginLayout(800, 0);
        }
        sheet.model.settleTowards(1);
        EXPECT_TRUE(sheet.model.isOpen());
        EXPECT_EQ(sheet.model.open(), c.openAtOnce);
        if (c.inLayout) {
            sheet.model.endLayout();
            EXPECT_FALSE(sheet.model.open());
        }
        if (c.disposed) {
            sheet.model.dispose();
        }
        // Delivers the deferred change. The count below covers the immediate case too: still one
        // signal, with no second one from here.
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet.model.open(), c.openAfterFrame);
        EXPECT_EQ(seen, c.openAfterFrame ? 1 : 0);
    }
}

} // namespace
