/*
 * Exercises popups at two levels: plain functions for placement, motion, shadow images and fill
 * geometry, and live QML scenes for the menu card, the elastic press and the popup route. The
 * plain tests feed fixed numbers and compare results, many of them from tables whose name or value
 * is printed on failure. The route tests share one path: a ManualAnimationDriver is created first,
 * open() pushes a route onto the scene's Navigator, started() waits until its controller is
 * running, and advanceBy() then steps time by exact milliseconds. What a route shows is read from
 * its PopupMorph, and clicks are counted by properties on the scene's root.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"
#include "shot_looks.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/elastic/elastic_press.h"
#include "ui/navigator/navigator.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_card_node.h"
#include "ui/popup/popup_layout.h"
#include "ui/popup/popup_menu_card.h"
#include "ui/popup/popup_morph.h"
#include "ui/shape/superellipse.h"
#include "ui/theme/theme_controller.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSGGeometry>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// ---- Placement ------------------------------------------------------------

struct PopupPlaceCase {
    // One row of the placement table. An empty avoid means that there is no row to keep clear of,
    // and a zero-sized anchor stands for a bare point such as a right click.
    const char *name;
    PopupPlacement placement;
    QRectF anchor;
    std::optional<QRectF> avoid;
    QSizeF popup;
    QPointF expected;
};

// The numbers follow from a gap of 8 and a side margin of 16. Over an anchor ending at x 360 a
// popup 180 wide starts at 360 - 180 = 180, and its top is 300 - 8 = 292. With a row to avoid at
// 380, a popup 200 high goes to 380 - 8 - 200 = 172; with the row at 130 to 178 that would be
// negative, so it goes to 178 + 8 = 186 instead.
TEST(PopupPlacementTable, PlacesAgainstTheAnchorWithinTheMargins)
{
    const QSizeF layout(400, 800);
    // The top inset of 20 is the floor for overAnchorEnd: an anchor at 24 would give 24 - 8 = 16
    // and is raised to 20, while one at 30 gives 22 and stays, although that is less than 16 below
    // the inset.
    const QMarginsF insets(0, 20, 0, 10);
    const PopupPlaceCase cases[] = {
        {"over the anchor's end, 8 above its top", PopupPlacement::overAnchorEnd, {200, 300, 160, 44}, {}, {180, 200},
            {180, 292}},
        {"an anchor near the top: clamped only to the bare inset", PopupPlacement::overAnchorEnd, {200, 24, 160, 44},
            {}, {180, 200}, {180, 20}},
        {"an anchor higher than the margin keeps its own height", PopupPlacement::overAnchorEnd, {200, 30, 160, 44}, {},
            {180, 200}, {180, 22}},
        {"above the avoided row with 8 clear", PopupPlacement::belowPoint, {100, 400, 0, 0}, QRectF(0, 380, 400, 48),
            {160, 200}, {100, 172}},
        {"no room above: 8 below the row", PopupPlacement::belowPoint, {100, 150, 0, 0}, QRectF(0, 130, 400, 48),
            {160, 200}, {100, 186}},
        {"room neither side: at the point, below it", PopupPlacement::belowPoint, {100, 300, 0, 0},
            QRectF(0, 100, 400, 500), {160, 200}, {100, 300}},
        {"room neither side, low point: above it", PopupPlacement::belowPoint, {100, 700, 0, 0},
            QRectF(0, 100, 400, 620), {160, 200}, {100, 500}},
        {"a right click below the point", PopupPlacement::belowPoint, {100, 300, 0, 0}, {}, {160, 200}, {100, 300}},
        {"a right click near the bottom flips above", PopupPlacement::belowPoint, {100, 700, 0, 0}, {}, {160, 200},
            {100, 500}},
        {"near the right edge it ends 16 inside", PopupPlacement::belowPoint, {350, 300, 0, 0}, {}, {160, 200},
            {224, 300}},
        {"wider than the space: at the left margin", PopupPlacement::belowPoint, {350, 300, 0, 0}, {}, {500, 200},
            {16, 300}},
    };
    for (const PopupPlaceCase &c : cases) {
        // A fresh pin for each row, since a held pin carries the corner of an earlier placement
        // into the next call.
        PopupPin pin;
        const PopupLayoutDelegate delegate{PopupPlacing{c.anchor, insets, c.placement, c.avoid}, &pin};
        EXPECT_EQ(delegate.place(layout, c.popup), c.expected) << c.name;
        // place() has a side effect: it fills the pin through the pointer given to the delegate,
        // which is what later calls rely on.
        EXPECT_TRUE(pin.isHeld()) << c.name;
    }
}

// The pin holds the top right corner, so a popup that grows from 180 to 260 wide keeps its right
// edge at 360 and moves its left edge from 180 to 100.
TEST(PopupPlacementTable, WideningKeepsTheTopRightCornerUntilTheLayoutChanges)
{
    // Shared by both delegates and by the calls below, so each expectation depends on the ones
    // before it; reordering them changes what the pin holds.
    PopupPin pin;
    const PopupLayoutDelegate delegate{PopupPlacing{{200, 300, 160, 44}, {}, PopupPlacement::overAnchorEnd, {}}, &pin};
    EXPECT_EQ(delegate.place({400, 800}, {180, 200}), QPointF(180, 292));
    EXPECT_EQ(delegate.place({400, 800}, {260, 300}), QPointF(100, 292)) << "grows to the left and down";
    EXPECT_EQ(delegate.place({500, 800}, {260, 300}), QPointF(100, 292)) << "a resize places it again";
    // In a layout 300 wide the right edge may reach 300 - 16 = 284 at most, so the left edge is
    // 284 - 260 = 24 and the held corner at 360 no longer applies.
    EXPECT_EQ(delegate.place({300, 800}, {260, 300}), QPointF(24, 292)) << "placed again, clamped";
    // The margin of 16 is taken off both sides in each direction: 400 - 32 = 368 and 800 - 32 =
    // 768.
    EXPECT_EQ(delegate.maxSize({400, 800}), QSizeF(368, 768));
    // Only the anchor's top differs from the first delegate, 320 instead of 300, and that is
    // enough to ask for a new layout; a delegate compared with itself asks for none.
    const PopupLayoutDelegate moved{PopupPlacing{{200, 320, 160, 44}, {}, PopupPlacement::overAnchorEnd, {}}, &pin};
    EXPECT_TRUE(moved.shouldRelayout(delegate));
    EXPECT_FALSE(delegate.shouldRelayout(delegate));
}

// While opening, the card is drawn until the content is whole or an unfold is announced, and
// completion ends it even at a content of 0.5. While closing with whole content, the picture
// decides: the two reverse rows at 1.0 differ only in image and give opposite answers.
TEST(PopupPlatterRule, DrawsTheCardOnlyWhileTheContentFadesIn)
{
    struct Case {
        AnimationStatus status;
        double content;
        bool unfolded;
        bool image;
        // The platter's previous answer, passed back in. The last row closes at a content of 0.2
        // with the card already on, and the card stays on.
        bool before;
        bool expected;
    };
    const Case cases[] = {
        {AnimationStatus::forward, 0.5, false, false, true, true},
        {AnimationStatus::forward, 1.0, false, false, true, false},
        {AnimationStatus::forward, 0.5, true, false, true, false},
        {AnimationStatus::completed, 0.5, false, false, true, false},
        {AnimationStatus::dismissed, 0.0, false, false, false, true},
        {AnimationStatus::reverse, 1.0, false, true, false, true},
        {AnimationStatus::reverse, 1.0, false, false, false, false},
        {AnimationStatus::reverse, 0.2, false, false, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(popupPlatter(c.status, c.content, c.unfolded, c.image, c.before), c.expected)
            << static_cast<int>(c.status) << " " << c.content << " " << c.unfolded << " " << c.image;
    }
}

// Content is nothing at 0.04 and exactly 1 from 0.45 on. The grow curve rises above 1 on the way
// but ends at exactly 1, so a settled popup has its true size.
TEST(PopupMotion, TheContentIsWholeAt45PercentAndTheSpringsOvershoot)
{
    EXPECT_EQ(popupMotion::content(0.04), 0);
    EXPECT_LT(popupMotion::content(0.44), 1);
    EXPECT_EQ(popupMotion::content(0.45), 1);
    double peak = 0;
    for (int i = 0; i <= 100; ++i) {
        // Sampled at 101 points because the overshoot lies somewhere between the ends; checking
        // the end value alone would miss it.
        peak = std::max(peak, popupMotion::grow().transform(i / 100.0));
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_EQ(popupMotion::grow().transform(1), 1);
    // A frame caught in the middle of opening is the start of the way back: at 0 the return has
    // the same grow, so an interrupted opening doesn't jump, and at 1 the grow has reached 0.
    const PopupFrame kept = popupMotion::openingFrame(0.3, true);
    EXPECT_EQ(popupMotion::returningFrame(kept, 0).grow, kept.grow);
    EXPECT_NEAR(popupMotion::returningFrame(kept, 1).grow, 0, 1e-9);
    EXPECT_EQ(popupMotion::returningFrame(kept, 0.5).content, 0);
}

// At frame zero the card is exactly the anchor, with a radius of half its height (20 / 2 = 10). At
// frame one it is the whole box at the origin, with a radius of 24.
TEST(PopupMotion, CardAndContentTransform)
{
    const QRectF anchor(100, 50, 40, 20);
    const QSizeF box(200, 100);
    EXPECT_EQ(popupCardRect(anchor, box, {0, 0, 0, true, 0}), anchor);
    EXPECT_EQ(popupCardRect(anchor, box, {1, 1, 1, true, 1}), QRectF(0, 0, 200, 100));
    EXPECT_EQ(popupCardRadius(anchor, 0), 10);
    EXPECT_EQ(popupCardRadius(anchor, 1), 24);
    // Covering takes the larger ratio of 100 / 200 and 25 / 100, so 0.5. The content is then 50
    // high in a card of 25 and is centred, which puts its top at (25 - 50) / 2 = -12.5.
    // Containing, below, takes the smaller ratio, 0.25.
    const PopupContentTransform cover = popupContentTransform(box, QRectF(0, 0, 100, 25), false);
    EXPECT_EQ(cover.scale, 0.5);
    EXPECT_EQ(cover.origin, QPointF(0, -12.5));
    const PopupContentTransform contain = popupContentTransform(box, QRectF(0, 0, 100, 25), true);
    EXPECT_EQ(contain.scale, 0.25);
    // Progress is measured from where the closing began: falling from 0.5 to 0.25 is half of the
    // way. A closing that begins at 0 has no distance to cover and counts as finished, which also
    // avoids a division by zero.
    EXPECT_EQ(popupClosingProgress(0.25, 0.5), 0.5);
    EXPECT_EQ(popupClosingProgress(0.25, 0), 1);
}

// ---- Menu card --------------------------------------------------------------

TEST(PopupMenuCardGeometry, GrowsFromTheRowToTheBox)
{
    const QSizeF box(200, 300);
    const PopupSourceRow row{100, 44};
    EXPECT_EQ(popupMenuCardRect(box, row, 0), QRectF(8, 100, 184, 44));
    EXPECT_EQ(popupMenuCardRadius(row, 0), 16);
    EXPECT_EQ(popupMenuCardRect(box, row, 1), QRectF(0, 0, 200, 300));
    EXPECT_EQ(popupMenuCardRadius(row, 1), 24);
    // Past 1 the rectangle is extrapolated, not clamped. The top moves from 100 to 0 as grow goes
    // to 1, so at 1.05 it is 100 x (1 - 1.05) = -5, and the other edges pass the box as well.
    const QRectF over = popupMenuCardRect(box, row, 1.05);
    EXPECT_LT(over.left(), 0);
    EXPECT_LT(over.top(), 0);
    EXPECT_GT(over.right(), 200);
    EXPECT_GT(over.bottom(), 300);
    EXPECT_GT(popupMenuCardRadius(row, 1.05), 24);
    // Without a source row there is nothing to grow from, so grow has no effect, below, between or
    // above the ends.
    for (const double grow : {0.0, 0.5, 1.2}) {
        EXPECT_EQ(popupMenuCardRect(box, std::nullopt, grow), QRectF(0, 0, 200, 300));
        EXPECT_EQ(popupMenuCardRadius(std::nullopt, grow), 24);
    }
}

// Two counters tell who took a tap: inside belongs to the card's content, below to the page behind
// it. The content fills the card with one even colour, so a difference between two of its pixels
// can only come from what is drawn over it.
const QByteArray popupMenuCardScene = R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "white"
    property int below: 0
    property int inside: 0
    TapHandler { onTapped: parent.below++ }
    PopupMenuCard {
        objectName: "card"
        x: 20; y: 20; width: 200; height: 300
        fill: "#3050a0"
        Rectangle {
            anchors.fill: parent
            color: "#e0c040"
            TapHandler { onTapped: root.inside++ }
        }
    }
    id: root
}
)";

// Loads the card scene afresh for each test. The card pointer is owned by the scene and is valid
// only as long as the scene is.
class PopupMenuCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(popupMenuCardScene, QSize(240, 340));
        ASSERT_TRUE(scene->ok());
        card = qobject_cast<PopupMenuCard *>(scene->find(QStringLiteral("card")));
        // A failed ASSERT in SetUp keeps the test body from running, so the bodies can use card
        // without a check.
        ASSERT_NE(card, nullptr);
    }
    std::unique_ptr<QmlScene> scene;
    PopupMenuCard *card = nullptr;
};

TEST_F(PopupMenuCardTest, ATapOutsideTheVisibleRectangleMissesTheContent)
{
    // The card starts at y 20, so the row at 100 to 144 covers scene y 120 to 164. The click at 40
    // is within the card's full box but above the row, and the one at 140 is inside it.
    card->setSourceRow(PopupSourceRow{100, 44});
    card->setGrow(0);
    (void)scene->grab();
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, QPoint(120, 40));
    EXPECT_EQ(scene->root()->property("inside").toInt(), 0);
    EXPECT_EQ(scene->root()->property("below").toInt(), 1) << "the card is transparent to the pointer there";
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, QPoint(120, 140));
    EXPECT_EQ(scene->root()->property("inside").toInt(), 1);
    EXPECT_TRUE(card->clipsContent());
    card->setGrow(1);
    EXPECT_FALSE(card->clipsContent()) << "at full size the content is drawn directly";
    // The row starts 100 down: a grow of g leaves the card 100 (1 - g) short
    // at the top. Within half a pixel of its box, or past it, the outline
    // passes outside everything the content draws.
    const struct {
        double grow;
        bool clips;
    } cases[] = {{0.5, true}, {0.99, true}, {0.998, false}, {1.05, false}};
    // In numbers, 0.99 leaves the top 1 pixel short and still clips, while 0.998 leaves 0.2 pixel,
    // under the half pixel allowed, and doesn't.
    for (const auto &c : cases) {
        card->setGrow(c.grow);
        EXPECT_EQ(card->clipsContent(), c.clips) << c.grow;
    }
}

TEST_F(PopupMenuCardTest, ADimOfAlphaZeroDrawsNothingAndAnyOtherDarkensEvenly)
{
    // Alpha alone decides whether a dim is drawn; its colour is black in both calls.
    card->setDim(QColor(0, 0, 0, 0));
    EXPECT_FALSE(card->drawsDim());
    const QImage plain = scene->grab();
    card->setDim(QColor(0, 0, 0, 64));
    EXPECT_TRUE(card->drawsDim());
    const QImage dimmed = scene->grab();
    const QColor a = plain.pixelColor(120, 170);
    const QColor b = dimmed.pixelColor(120, 170);
    EXPECT_LT(b.lightness(), a.lightness());
    // The first sample is the card's centre and this one lies 20 in from its left edge, so a dim
    // that faded towards the side would show as a difference.
    const QColor c = dimmed.pixelColor(40, 170);
    EXPECT_TRUE(test::near(b, c)) << "even over the whole outline";
}

TEST_F(PopupMenuCardTest, SettersCompareAndGlassWithBareDrawsOnlyTheContent)
{
    // The repaint count is compared before and after, because the state looks the same whether or
    // not a setter repainted. The fill equals the one in the scene, and the other two values are
    // those the card already has.
    const int before = card->painter()->repaints();
    card->setFill(QColor("#3050a0"));
    card->setGrow(1);
    card->setShadows({});
    EXPECT_EQ(card->painter()->repaints(), before) << "unchanged values repaint nothing";
    card->setShadows(popupCardShadows(ThemeController::instance().theme().colorScheme));
    card->setGlass(LiquidGlassStyle::menu(ThemeController::instance().theme().colorScheme));
    card->setRim(LiquidGlassRim{0.25, 0.15, 0.09, 0.16});
    EXPECT_TRUE(card->composites());
    EXPECT_FALSE(card->painter()->state().shadows.empty());
    EXPECT_TRUE(card->glassPane()->isVisible());
    // Bare overrides the glass, shadows and rim set above without clearing them first. Compositing
    // ends only when the glass itself is taken away, below.
    card->setBare(true);
    EXPECT_FALSE(card->glassPane()->isVisible());
    EXPECT_TRUE(card->painter()->state().shadows.empty());
    EXPECT_FALSE(card->painter()->state().picture.has_value()) << "no glass, shadows or rim line";
    card->setGlass(std::nullopt);
    EXPECT_FALSE(card->composites());
}

// ---- Elastic press bounds ---------------------------------------------------

const QByteArray popupPressScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 400; height: 400
    Item {
        x: 10; y: 10; width: 100; height: 40
        Rectangle { objectName: "plain"; x: 5; y: 5; width: 20; height: 10 }
    }
    ElasticPress {
        objectName: "outer"
        x: 100; y: 100; width: 200; height: 200
        Item {
            x: 20; y: 20; width: 160; height: 160
            Rectangle { objectName: "one"; x: 10; y: 10; width: 40; height: 20 }
            ElasticPress {
                objectName: "inner"
                x: 60; y: 60; width: 80; height: 80
                Rectangle { objectName: "two"; x: 10; y: 10; width: 40; height: 20 }
            }
        }
    }
}
)";

// Compares paintBoundsOf with a mapping worked out by Qt for an item under no press, under one,
// and under two nested ones. The result is the item's own rectangle as the presses around it
// deform it, without the plain offsets of its ancestors.
TEST(PopupElasticPress, PaintBoundsThroughNoOneAndTwoPresses)
{
    QmlScene scene(popupPressScene, QSize(400, 400));
    ASSERT_TRUE(scene.ok());
    auto *outer = qobject_cast<ElasticPress *>(scene.find(QStringLiteral("outer")));
    auto *inner = qobject_cast<ElasticPress *>(scene.find(QStringLiteral("inner")));
    auto *plain = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("plain")));
    auto *one = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("one")));
    auto *two = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("two")));
    ASSERT_TRUE(outer && inner && plain && one && two);
    // The nearest press around the item wins: two sits in both presses and finds the inner one.
    EXPECT_EQ(ElasticPress::maybeOf(two), inner);
    EXPECT_EQ(ElasticPress::maybeOf(one), outer);
    EXPECT_EQ(ElasticPress::maybeOf(plain), nullptr);
    // At rest every transform is the identity.
    EXPECT_EQ(ElasticPress::paintBoundsOf(one), QRectF(0, 0, 40, 20));
    // The outer press is pulled sideways and the inner one down, so each leaves its mark on a
    // different axis. That is why two ends up with a greater top than one.
    outer->pressTransform()->set(QRectF(0, 0, 200, 200), 0, QPointF(8, 0), 16);
    inner->pressTransform()->set(QRectF(0, 0, 80, 80), 0, QPointF(0, 4), 16);
    struct Case {
        const char *name;
        QQuickItem *item;
    };
    const Case cases[] = {{"no press", plain}, {"one press", one}, {"two nested presses", two}};
    for (const Case &c : cases) {
        const QRectF bounds = ElasticPress::paintBoundsOf(c.item);
        // The press transforms are the items' own: the scene mapping
        // includes them; the plain one (positions only) is taken back off.
        QRectF expected = c.item->mapRectToScene(QRectF(0, 0, c.item->width(), c.item->height()));
        QPointF plainOrigin;
        // Adds up positions to the item below the topmost one, which has no parent to be placed
        // in. For two this is 10 + 60 + 20 + 100 = 190 on each axis, and for plain 5 + 10 = 15.
        for (const QQuickItem *n = c.item; n->parentItem() != nullptr; n = n->parentItem()) {
            plainOrigin += n->position();
        }
        expected.translate(-plainOrigin);
        EXPECT_NEAR(bounds.left(), expected.left(), 1e-3) << c.name;
        EXPECT_NEAR(bounds.top(), expected.top(), 1e-3) << c.name;
        EXPECT_NEAR(bounds.width(), expected.width(), 1e-3) << c.name;
        EXPECT_NEAR(bounds.height(), expected.height(), 1e-3) << c.name;
    }
    // An item outside both presses keeps its exact rectangle even while others are pulled.
    EXPECT_EQ(ElasticPress::paintBoundsOf(plain), QRectF(0, 0, 20, 10));
    EXPECT_NE(ElasticPress::paintBoundsOf(one), QRectF(0, 0, 40, 20)) << "the press deforms it";
    EXPECT_GT(ElasticPress::paintBoundsOf(two).top(), ElasticPress::paintBoundsOf(one).top())
        << "the inner pull adds to the outer one";
}

// ---- The route ---------------------------------------------------------------

const QByteArray popupRouteScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property int clicks: 0
    property int popupTaps: 0
    property bool glass: false
    LiquidGlassScope {
    anchors.fill: parent
    mode: root.glass ? 2 : 0
    Navigator {
        objectName: "nav"
        anchors.fill: parent
        initialPage: Component {
            Rectangle {
                color: Theme.colors.surface
                ListView {
                    anchors.fill: parent
                    model: 40
                    delegate: AppText { width: ListView.view.width; height: 40; text: UiLocalizations.sort + " " + index }
                }
                Rectangle {
                    objectName: "below"
                    x: 20; y: 600; width: 100; height: 60
                    color: Theme.colors.primary
                    TapHandler { onTapped: root.clicks++ }
                }
            }
        }
    }
    }
    Component {
        id: popupContent
        Rectangle {
            objectName: "popupContent"
            implicitWidth: 220
            implicitHeight: 200
            color: SurfaceScope.color
            radius: 24
            Column {
                x: 20; y: 20; spacing: 16
                AppText { text: UiLocalizations.search }
                AppText { text: UiLocalizations.sort }
                AppText { text: UiLocalizations.close }
            }
            TapHandler { onTapped: root.popupTaps++ }
        }
    }
    function contentComponent() { return popupContent; }
}
)";

// Gives each test its own navigator scene of 400 x 800. The page's clickable rectangle covers x 20
// to 120 and y 600 to 660, clear of a popup opened with the default anchor, so a click at (60,
// 630) is outside the popup and over the page.
class PopupRouteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(popupRouteScene, QSize(400, 800));
        ASSERT_TRUE(scene->ok());
    }

    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }

    // Pushes a popup of 220 x 200 and returns the route, which the navigator then runs. The
    // content comes from the scene's component, fetched through a QML function because an id can't
    // be reached from C++.
    CommonPopupRoute *open(CommonPopupRoute::Options options = {}, QRectF anchor = {200, 300, 160, 44},
        PopupPlacement placement = PopupPlacement::overAnchorEnd)
    {
        QVariant component;
        QMetaObject::invokeMethod(scene->root(), "contentComponent", Q_RETURN_ARG(QVariant, component));
        auto *c = qvariant_cast<QQmlComponent *>(component);
        auto builder = [c](QQuickItem *parent) -> QQuickItem * {
            // Creation is split so that the item gets its parent before it is completed; bindings
            // that depend on its place in the tree then find it there when completion runs.
            QObject *object = c->beginCreate(c->creationContext());
            auto *item = qobject_cast<QQuickItem *>(object);
            // Keeps the QML garbage collector from deleting the item; the QObject parent set next
            // deletes it instead.
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            item->setParent(parent);
            item->setParentItem(parent);
            c->completeCreate();
            return item;
        };
        // The anchor is asked for through a callback, so a test can make it vanish later by
        // setting anchorGone. The lambda captures the fixture, which therefore has to outlive its
        // use by the route.
        auto *route = new CommonPopupRoute([this, anchor] { return anchorGone ? std::nullopt : std::optional(anchor); },
            QStringLiteral("Dismiss"), builder, placement, std::move(options));
        return showPopup(nav(), route);
    }
    /// Waits for the entry's first frame (its clock starts at the second).
    void started(CommonPopupRoute *route)
    {
        // Tests call this before their first advanceBy(), so that the milliseconds they count
        // belong to an entry that is already running. The wait itself is in real time, up to 10
        // seconds.
        EXPECT_TRUE(test::waitFor([route] { return !route->controller()->muted(); }, 10000));
    }
    void clickAt(QPoint point) { QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, point); }
    [[nodiscard]] int clicks() const { return scene->root()->property("clicks").toInt(); }

    std::unique_ptr<QmlScene> scene;
    bool anchorGone = false;
};

// Steps through the opening in 10 ms frames. Of 750 ms, 45 percent is 337.5 ms, so the content
// turns whole around the 34th step, and 80 steps carry the animation past its end.
TEST_F(PopupRouteTest, OpensWholeAndSharpAt45PercentAndSettlesBy750)
{
    ManualAnimationDriver driver;
    CommonPopupRoute *route = open();
    ASSERT_NE(route, nullptr);
    PopupMorph *morph = route->morph();
    // The anchor ends at 200 + 160 = 360, so x is 360 - 220 = 140, and y is 300 - 8 = 292.
    EXPECT_EQ(morph->position(), QPointF(140, 292)) << "right edges lined up, 8 above the anchor";
    EXPECT_EQ(morph->size(), QSizeF(220, 200));
    started(route);
    double peakGrow = 0;
    double peakX = 0;
    double peakY = 0;
    bool sawLayer = false;
    bool cardAfterWhole = false;
    bool wasWhole = false;
    for (int ms = 0; ms < 800; ms += 10) {
        driver.advanceBy(10);
        const double t = route->animation()->value();
        // There is no frame once the popup has settled, so the remaining steps have nothing to
        // measure.
        if (!morph->frame()) {
            continue;
        }
        peakGrow = std::max(peakGrow, morph->frame()->grow);
        peakX = std::max(peakX, morph->frame()->moveX);
        peakY = std::max(peakY, morph->frame()->moveY);
        // The range stops at 0.44, short of the 0.45 tested below, and starts after 0.05, where
        // the content has begun to show; the steps between are left unchecked.
        if (t < 0.44 && t > 0.05) {
            sawLayer = sawLayer || morph->layered();
            EXPECT_TRUE(morph->drawsCard()) << t;
            EXPECT_GT(morph->contentSigma(), 0) << t;
        }
        if (t >= 0.45) {
            // Checked on the first step at or past 0.45, to show that opacity, blur and layer all
            // change together there and don't lag a frame behind.
            if (!wasWhole) {
                EXPECT_EQ(morph->contentOpacity(), 1) << t;
                EXPECT_EQ(morph->contentSigma(), 0) << t;
                EXPECT_FALSE(morph->layered()) << t;
                wasWhole = true;
            }
            cardAfterWhole = cardAfterWhole || morph->drawsCard();
        }
    }
    EXPECT_TRUE(sawLayer) << "the content fades in from its picture, clipped";
    EXPECT_TRUE(wasWhole);
    EXPECT_FALSE(cardAfterWhole) << "no card is drawn once the content is whole";
    // Size and both directions of movement are tracked apart, as each has to overshoot.
    EXPECT_GT(peakGrow, 1);
    EXPECT_GT(peakX, 1);
    EXPECT_GT(peakY, 1);
    EXPECT_EQ(route->animation()->status(), AnimationStatus::completed);
    EXPECT_FALSE(morph->frame().has_value());
    EXPECT_FALSE(route->platter());
}

TEST_F(PopupRouteTest, AnUnfoldWhileOpeningTurnsTheCardOffAtOnce)
{
    ManualAnimationDriver driver;
    CommonPopupRoute *route = open();
    started(route);
    // 100 of 750 ms is about 0.13, well before the content is whole, so the card is still on and
    // the unfold is what turns it off. No time is advanced afterwards: the change has to show at
    // once.
    driver.advanceBy(100);
    ASSERT_TRUE(route->morph()->drawsCard());
    PopupScope *scope = PopupScope::maybeOf(route->content());
    ASSERT_NE(scope, nullptr);
    scope->notifyUnfold();
    EXPECT_FALSE(route->platter());
    EXPECT_FALSE(route->morph()->drawsCard());
    EXPECT_FALSE(route->morph()->layered());
}

// With no picture to morph into, the popup only fades and shrinks, over 200 ms, and nothing holds
// the picked action back.
TEST_F(PopupRouteTest, ClosingWithoutAPictureRunsThePickedActionAtOnce)
{
    ManualAnimationDriver driver;
    CommonPopupRoute *route = open();
    started(route);
    driver.advanceBy(800);
    int runs = 0;
    // The pop comes first: runPicked() is called on a route that is already closing.
    nav()->pop();
    route->runPicked([&runs] { ++runs; });
    EXPECT_EQ(runs, 1);
    driver.advanceBy(100);
    EXPECT_LT(route->morph()->closingFade(), 1) << "it fades while shrinking";
    EXPECT_GT(route->morph()->closingFade(), 0);
    // Brings the total to 210 ms, just past the end; the count checked afterwards shows that the
    // end doesn't run the action again.
    driver.advanceBy(110);
    EXPECT_EQ(route->animation()->status(), AnimationStatus::dismissed) << "200 ms";
    EXPECT_EQ(runs, 1);
}

// With a picture the action waits for the end of the morph. It hasn't run at 150 + 140 = 290 ms
// and has run at 320 ms, together with the dismissed status.
TEST_F(PopupRouteTest, ClosingWithAPictureRunsThePickedActionAfterTheMorphOnce)
{
    ManualAnimationDriver driver;
    CommonPopupRoute::Options options;
    auto picture = std::make_unique<PopupSourceImage>();
    QImage image(160, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    picture->setImage(image);
    // Options holds a plain pointer, so the unique_ptr in the test has to keep the picture alive
    // while the route uses it.
    options.sourceImage = picture.get();
    CommonPopupRoute *route = open(options);
    started(route);
    driver.advanceBy(800);
    int runs = 0;
    nav()->pop();
    route->runPicked([&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(route->platter());
    driver.advanceBy(150);
    EXPECT_TRUE(route->morph()->drawsCard()) << "the card morphs back onto the anchor";
    EXPECT_EQ(runs, 0);
    driver.advanceBy(140);
    EXPECT_EQ(runs, 0);
    driver.advanceBy(30);
    EXPECT_EQ(route->animation()->status(), AnimationStatus::dismissed);
    EXPECT_EQ(runs, 1);
    // Extra time and a pass of the event loop give a second, late run the chance to show up.
    driver.advanceBy(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

// A source image that is named but has no pixels yet keeps the whole popup undrawn, although its
// animation is already moving. Setting the pixels makes it appear without another animation step.
TEST_F(PopupRouteTest, AnAwaitedPictureDrawsNothing)
{
    ManualAnimationDriver driver;
    CommonPopupRoute::Options options;
    auto picture = std::make_unique<PopupSourceImage>();
    options.sourceImage = picture.get();
    CommonPopupRoute *route = open(options);
    started(route);
    driver.advanceBy(50);
    EXPECT_FALSE(route->morph()->drawsAnything());
    QImage image(160, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    picture->setImage(image);
    EXPECT_TRUE(route->morph()->drawsAnything());
    EXPECT_TRUE(route->morph()->drawsCard());
}

// A modal popup has a dismiss layer that takes the tap, so the popup closes and the page's counter
// stays at 0.
TEST_F(PopupRouteTest, ATapOutsideAModalPopupClosesItAndNothingWhileClosing)
{
    ManualAnimationDriver driver;
    CommonPopupRoute *route = open();
    started(route);
    driver.advanceBy(800);
    clickAt({60, 630});
    EXPECT_FALSE(route->isCurrent());
    EXPECT_EQ(clicks(), 0) << "the dismiss layer takes the tap";
    EXPECT_EQ(nav()->depth(), 1);
    // A second popup, and a tap while the first is still closing.
    QPointer<CommonPopupRoute> second = open();
    started(second);
    driver.advanceBy(800);
    // No time is advanced between the pop and the tap, so the closing has only just begun. A depth
    // still at 1 shows that the tap didn't pop the page as well.
    nav()->pop();
    clickAt({60, 630});
    EXPECT_EQ(clicks(), 0);
    EXPECT_EQ(nav()->depth(), 1) << "the closing popup ignores the tap";
    driver.advanceBy(300);
}

// Without a dismiss layer the same press does two things: it closes the popup and reaches the
// page's rectangle, whose counter goes to 1.
TEST_F(PopupRouteTest, APressOutsideANonModalPopupClosesItAndStillClicksBelow)
{
    ManualAnimationDriver driver;
    CommonPopupRoute::Options options;
    options.modal = false;
    CommonPopupRoute *route = open(options);
    started(route);
    driver.advanceBy(800);
    EXPECT_EQ(route->dismissLayer(), nullptr);
    clickAt({60, 630});
    EXPECT_FALSE(route->isCurrent());
    EXPECT_EQ(clicks(), 1);
}

// In the smaller window the popup would end at 400 + 200 = 600, below 500, so it flips to 400 -
// 200 = 200. Its left edge moves to 300 - 16 - 220 = 64.
TEST_F(PopupRouteTest, AResizePlacesItAgainAndAGoneAnchorKeepsTheLast)
{
    ManualAnimationDriver driver;
    CommonPopupRoute *route = open({}, {100, 400, 0, 0}, PopupPlacement::belowPoint);
    started(route);
    driver.advanceBy(800);
    EXPECT_EQ(route->morph()->position(), QPointF(100, 400));
    anchorGone = true;
    scene->view().resize(300, 500);
    // The resize reaches the scene through the event loop, so the test waits for the root's new
    // height before it renders and reads positions.
    EXPECT_TRUE(test::waitFor([this] { return scene->root()->height() == 500; }));
    (void)scene->grab();
    (void)scene->grab();
    EXPECT_EQ(route->anchor(), QRectF(100, 400, 0, 0));
    EXPECT_EQ(route->morph()->position(), QPointF(64, 200)) << "flipped above, pushed 16 inside";
}

TEST_F(PopupRouteTest, ShadowImagesAreRasterisedOncePerRadius)
{
    ManualAnimationDriver driver;
    CommonPopupRoute *route = open();
    started(route);
    // The counter is shared by the whole process, so only its growth from here on says anything
    // about this popup.
    const int before = popupShadowRasterisations();
    std::set<int> radii;
    for (int ms = 0; ms < 400; ms += 10) {
        driver.advanceBy(10);
        if (route->morph()->drawsCard()) {
            // Radii are rounded to whole pixels as the images are, so two frames at 11.6 and 12.3
            // count as one radius, 12.
            radii.insert(int(std::lround(route->morph()->cardRadius())));
        }
        (void)scene->grab();
    }
    // Both shadows of a radius come from one image.
    EXPECT_GE(radii.size(), 2U);
    // An upper bound and not an equality, as an image made earlier for the same radius is used
    // again and adds nothing. The check for at least two radii keeps the bound from passing on a
    // card that never changed.
    EXPECT_LE(popupShadowRasterisations() - before, int(radii.size()));
}

// One image holds all of a card's shadows: its edges are clear (a slice
// smoothed at the edge reads nothing), and the offset shadow shows below
// the square.
TEST(PopupShadowImage, HoldsAllTheShadowsInOneImageWithClearEdges)
{
    const std::vector<BoxShadow> shadows{
        BoxShadow{Qt::black, QPointF(0, 2), 10, 0}, BoxShadow{QColor(0, 0, 0, 200), QPointF(0, 4), 30, 0}};
    for (const double dpr : {1.0, 1.5, 2.0}) {
        for (const double radius : {4.0, 11.6, 24.0}) {
            SCOPED_TRACE(QStringLiteral("dpr %1 radius %2").arg(dpr).arg(radius).toStdString());
            const int before = popupShadowRasterisations();
            const PopupShadowImage &image = popupShadowImage(shadows, radius, dpr);
            // Compares addresses: 11.6 and 11.9 both round to 12 and must give the very same
            // image, not an equal copy.
            EXPECT_EQ(&popupShadowImage(shadows, radius + 0.3, dpr), &image) << "the radius is rounded";
            EXPECT_LE(popupShadowRasterisations() - before, 1);
            const PopupShadowCell &cell = image.cell;
            // The square is at least twice the wide shadow's reach, so the middle of a side is out
            // of reach of the corners; a large radius takes over when it is greater.
            EXPECT_EQ(cell.side, 2 * std::max(std::round(radius), popupShadowReach(shadows[1], 1)) + 2);
            EXPECT_EQ(cell.alpha, 1) << "drawn at the strongest shadow's alpha";
            EXPECT_EQ(cell.pixels, image.image.width());
            const int last = image.image.width() - 1;
            // One pixel below the square, where the shadow is offset to.
            const int below = int((cell.margin + cell.side + 1) * dpr);
            bool shaded = false;
            for (int i = 0; i <= last; ++i) {
                EXPECT_EQ(qAlpha(image.image.pixel(0, i)), 0);
                EXPECT_EQ(qAlpha(image.image.pixel(last, i)), 0);
                EXPECT_EQ(qAlpha(image.image.pixel(i, 0)), 0);
                EXPECT_EQ(qAlpha(image.image.pixel(i, last)), 0);
                shaded = shaded || qAlpha(image.image.pixel(i, below)) > 0;
            }
            EXPECT_TRUE(shaded) << "the shadow shows below the square";
        }
    }
}

// A card's straight edges cast the same shadow whatever its corners: the
// edge slice of a square card (radius 0) and of a round one read the same
// ramp as a long straight edge blurred on its own, out to the shadow's reach.
TEST(PopupShadowImage, AnEdgeCastsTheSameShadowAtEveryRadius)
{
    const std::vector<BoxShadow> shadows{BoxShadow{Qt::black, QPointF(0, 0), 20, 0}};
    const double sigma = shadows[0].sigma();
    for (const double radius : {0.0, 2.0, 8.0, 24.0, 60.0}) {
        SCOPED_TRACE(radius);
        const PopupShadowImage &image = popupShadowImage(shadows, radius, 1);
        const PopupShadowCell &cell = image.cell;
        const int middle = int(cell.pixels / 2);
        // The ramp is sampled from right beside the edge out to two sigmas, where little of the
        // shadow is left.
        for (const double d : {1.0, sigma / 2, sigma, 2 * sigma}) {
            // Above the square's top edge, in the column the edge slices take.
            const int y = int(std::lround(cell.margin - d));
            // A straight edge under a Gaussian blur falls off as half of erfc(x / (sigma x sqrt
            // 2)). The half pixel is taken off because a pixel is sampled at its centre: the first
            // row above the edge lies 0.5 from it, not 1. The tolerance of 0.04 is about 10 of 255
            // levels.
            const double expected = 0.5 * std::erfc((std::lround(d) - 0.5) / (sigma * std::sqrt(2.0)));
            EXPECT_NEAR(qAlpha(image.image.pixel(middle, y)) / 255.0, expected, 0.04) << d;
        }
    }
}

// A faint shadow's image stops where the shadow, drawn at its alpha, no
// longer changes a pixel: against the same shadow made at full alpha (and
// so reaching furthest), what the cut leaves out and what it keeps differ
// by under a level once drawn.
TEST(PopupShadowImage, AFaintShadowIsCutWhereItStopsShowing)
{
    for (const double alpha : {0.04, 0.15, 0.5}) {
        SCOPED_TRACE(alpha);
        const auto at = [](double a) {
            QColor c(Qt::black);
            c.setAlphaF(float(a));
            return c;
        };
        const std::vector<BoxShadow> faint{BoxShadow{at(alpha), QPointF(0, 4), 30, 0}};
        const std::vector<BoxShadow> full{BoxShadow{at(1), QPointF(0, 4), 30, 0}};
        const PopupShadowImage &cut = popupShadowImage(faint, 24, 1);
        const PopupShadowImage &whole = popupShadowImage(full, 24, 1);
        // Alpha may be rounded to a step of 1 / 255, which is off by up to 0.00196, so 0.002 is
        // just wide enough.
        EXPECT_NEAR(cut.cell.alpha, alpha, 0.002);
        EXPECT_LT(cut.cell.margin, whole.cell.margin);
        EXPECT_LE(whole.cell.margin, std::ceil(3 * full[0].sigma() + 4) + 1);
        // Each square starts at its own margin, so moving by the difference of the margins lays
        // one top left corner on the other.
        const int shift = int(whole.cell.margin - cut.cell.margin);
        int worst = 0;
        for (int y = 0; y < whole.image.height(); ++y) {
            for (int x = 0; x < whole.image.width(); ++x) {
                const int cx = x - shift;
                const int cy = y - shift;
                const bool inside = cx >= 0 && cy >= 0 && cx < cut.image.width() && cy < cut.image.height();
                // Pixels beyond the smaller image count as 0, so that the part cut away is
                // measured too and not skipped.
                const int kept = inside ? qAlpha(cut.image.pixel(cx, cy)) : 0;
                // The difference is scaled as it would be when drawn: 6 levels at an alpha of 0.15
                // come to 0.9, which rounds to 1 and still passes.
                const double drawn = std::abs(qAlpha(whole.image.pixel(x, y)) - kept) * alpha;
                worst = std::max(worst, int(std::lround(drawn)));
            }
        }
        EXPECT_LE(worst, 1) << "levels apart once drawn at the shadow's alpha";
    }
    // The 5 is the vertical offset of 4 plus 1; the blur of 30 adds nothing when alpha is 0.
    EXPECT_EQ(popupShadowReach(BoxShadow{QColor(0, 0, 0, 0), QPointF(0, 4), 30, 0}, 0), 5)
        << "an invisible shadow reaches only past its offset";
}

// An opaque fill's inside is drawn apart, without blending, so that what
// lies under it is never shaded; a translucent fill is one blended draw.
TEST(PopupFillGeometry, AnOpaqueInsideGoesApartATranslucentOneJoinsTheEdge)
{
    const QPainterPath outline = superellipse::path(QRectF(0, 0, 200, 240), AppRadius::all(24));
    // The size of the outline's polygon, from which the counts below follow. Filling n points
    // takes n - 2 triangles, and a band between two rings takes n quads of two triangles each.
    // With n = 100 an opaque fill has 294 inside and 600 edge indices, a translucent one 0 and
    // 894.
    const int n = int(popupOutlinePolygon(outline).size());
    for (const int alpha : {255, 128}) {
        SCOPED_TRACE(alpha);
        QSGGeometry inside(QSGGeometry::defaultAttributes_Point2D(), 0, 0);
        QSGGeometry edge(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0);
        popupFillGeometry(inside, edge, outline, QColor(40, 80, 160, alpha), 1);
        const bool opaque = alpha == 255;
        EXPECT_EQ(inside.vertexCount(), opaque ? n : 0);
        EXPECT_EQ(inside.indexCount(), opaque ? 3 * (n - 2) : 0);
        EXPECT_EQ(edge.vertexCount(), 2 * n);
        EXPECT_EQ(edge.indexCount(), 6 * n + (opaque ? 0 : 3 * (n - 2)));
        for (const QSGGeometry *g : {&inside, &edge}) {
            const quint16 *index = g->indexDataAsUShort();
            for (int i = 0; i < g->indexCount(); ++i) {
                // An index past the vertices would make the GPU read beyond the buffer, so the
                // first one found ends the test.
                ASSERT_LT(index[i], g->vertexCount());
            }
        }
        // A new colour of the same kind keeps the triangles.
        const QSGGeometry::ColoredPoint2D before = edge.vertexDataAsColoredPoint2D()[2];
        popupRecolourFill(edge, QColor(200, 0, 0, alpha));
        const QSGGeometry::ColoredPoint2D *v = edge.vertexDataAsColoredPoint2D();
        EXPECT_EQ(v[2].x, before.x);
        EXPECT_EQ(v[2].y, before.y);
        // Vertex colours are premultiplied: a red of 200 at alpha 128 is stored as 100.
        EXPECT_EQ(v[2].r, qRed(qPremultiply(QColor(200, 0, 0, alpha).rgba())));
        EXPECT_EQ(v[2].a, alpha);
        EXPECT_EQ(v[3].a, 0) << "the outer ring stays clear";
    }
}

// Saves pictures for each look and compares none of them. The route is opened twice per look,
// first without glass and then with it.
TEST_F(PopupRouteTest, Screenshots)
{
    ManualAnimationDriver driver;
    test::forEachShotLook([&](const QString &suffix) {
        CommonPopupRoute *route = open();
        started(route);
        // 225 of 750 ms is 30 percent, which gives the picture its name; the 600 ms added later
        // pass the end, so the second picture shows the settled popup.
        driver.advanceBy(225);
        test::saveScreenshot(QStringLiteral("popup/route-opening-30-") + suffix, scene->grab());
        driver.advanceBy(600);
        test::saveScreenshot(QStringLiteral("popup/route-open-") + suffix, scene->grab());
        nav()->pop();
        // Longer than the 200 ms closing, so the old popup has gone before the next one opens and
        // can't appear in its picture.
        driver.advanceBy(300);
        QCoreApplication::processEvents();
        // With glass (frost alone here: no host captures offscreen). The GPU
        // suite shoots the whole glass under its own name.
        scene->root()->setProperty("glass", true);
        route = open();
        started(route);
        driver.advanceBy(225);
        EXPECT_TRUE(route->morph()->glassPane()->isVisible());
        test::saveScreenshot(QStringLiteral("popup/route-frost-opening-30-") + suffix, scene->grab());
        nav()->pop();
        driver.advanceBy(300);
        QCoreApplication::processEvents();
        // The scene is used again for the next look, which has to start without glass.
        scene->root()->setProperty("glass", false);
    });
}

} // namespace
