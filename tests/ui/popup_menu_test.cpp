/*
 * Tests the popup menu in two parts. The table tests call the pure layout functions: a path of
 * opening steps is resolved into a stack of levels, and each level's widths, scale, shadow and
 * dimming are computed for a given unfold value. The fixture tests show a real menu, mostly in a
 * popup route, drive it with mouse, touch, keys and carried presses, and read the held row, the
 * level count and a log its actions write to. Open the menu and let it settle before asking for a
 * row's position; after that the test driver decides how far each animation gets.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"
#include "shot_looks.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/elastic/elastic_press.h"
#include "ui/env/kit_environment.h"
#include "ui/navigator/navigator.h"
#include "ui/popup/common_popup_menu.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_card_node.h"
#include "ui/popup/popup_layout.h"
#include "ui/popup/popup_menu_levels.h"
#include "ui/theme/theme_controller.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// ---- Levels -------------------------------------------------------------------

QList<CommonPopupMenuItem> menuLevelsTree()
{
    // In this tree the entry at index 1 has children on both the root and the second level, and
    // the entries beside it have none. A step with index 1 is therefore good twice in a row, and
    // one with index 0 can open nothing.
    CommonPopupMenuItem leaf{QStringLiteral("leaf"), nullptr, [] {}, false, false, {}};
    CommonPopupMenuItem inner{QStringLiteral("inner"), nullptr, {}, false, false, {leaf, leaf}};
    CommonPopupMenuItem outer{QStringLiteral("outer"), nullptr, {}, false, false, {leaf, inner}};
    return {leaf, outer, leaf};
}

TEST(PopupMenuLevelsTable, WidthsTopsAndStaleSteps)
{
    const QList<CommonPopupMenuItem> root = menuLevelsTree();
    const PopupMenuLookInputs inputs;
    struct Case {
        const char *name;
        // The steps that lead down from the root. Each gives the index of the opened entry, the
        // top and height of its row, and the width of the card it was opened from.
        std::vector<PopupMenuStep> steps;
        int levels;
        // The top level's offset, 8 px above the row that opened it and not less than 0: a row at
        // 60 gives 52, one at 112 gives 104, one at 5 gives 0.
        double top;
        // The top level's width limits at the start and once settled.
        double startMin;
        double startMax;
        double settledMin;
        double settledMax;
    };
    // A level starts as wide as the card it came from, but at least 160, and settles at no less
    // than 1.12 times that. From 200 the limits become 224 and 280. From 260 the minimum of 291.2
    // has passed 280, so the maximum rises with it. From 120 the start is 160 and the settled
    // minimum 179.2.
    const Case cases[] = {
        {"the root alone", {}, 1, 0, 160, 280, 160, 280},
        {"from a 200-wide card", {{1, 60, 44, 200}}, 2, 52, 200, 200, 224, 280},
        {"from a 260-wide card", {{1, 60, 44, 260}}, 2, 52, 260, 260, 291.2, 291.2},
        {"a narrow row starts at the parent's minimum", {{1, 60, 44, 120}}, 2, 52, 160, 160, 179.2, 280},
        {"a row with its top under 8", {{1, 5, 44, 200}}, 2, 0, 200, 200, 224, 280},
        {"two levels deep", {{1, 60, 44, 200}, {1, 112, 44, 224}}, 3, 104, 224, 224, 250.88, 280},
        {"a step past the entries ends the stack", {{7, 60, 44, 200}}, 1, 0, 160, 280, 160, 280},
        {"a step on an entry without children", {{0, 60, 44, 200}}, 1, 0, 160, 280, 160, 280},
        {"a stale step above a good one", {{1, 60, 44, 200}, {0, 112, 44, 224}}, 2, 52, 200, 200, 224, 280},
    };
    for (const Case &c : cases) {
        // A step that cannot be followed ends the stack there, and later ones are not looked at.
        // The steps {1, ...}, {0, ...} thus give two levels: the root and the one opened by the
        // good step.
        const std::vector<PopupMenuLevel> levels = resolvePopupMenuLevels(root, c.steps);
        // Fatal, because the checks below index the stack by the expected count.
        ASSERT_EQ(int(levels.size()), c.levels) << c.name;
        const int top = c.levels - 1;
        EXPECT_EQ(levels.back().top, c.top) << c.name;
        // Unfold 0 is the moment the level appears, and 1 is its settled state.
        const PopupMenuLevelLook start = presentPopupMenuLevel(levels, top, 0, inputs);
        const PopupMenuLevelLook settled = presentPopupMenuLevel(levels, top, 1, inputs);
        EXPECT_NEAR(start.minWidth, c.startMin, 1e-9) << c.name;
        EXPECT_NEAR(start.maxWidth, c.startMax, 1e-9) << c.name;
        EXPECT_NEAR(settled.minWidth, c.settledMin, 1e-9) << c.name;
        EXPECT_NEAR(settled.maxWidth, c.settledMax, 1e-9) << c.name;
    }
    const PopupMenuLevelLook rootLook = presentPopupMenuLevel(resolvePopupMenuLevels(root, {}), 0, 1, inputs);
    // The content's own width is clamped to the limits: 90 is raised to 160, 200 is kept and 500
    // is cut to 280.
    EXPECT_EQ(popupMenuLevelWidth(90, rootLook), 160);
    EXPECT_EQ(popupMenuLevelWidth(200, rootLook), 200);
    EXPECT_EQ(popupMenuLevelWidth(500, rootLook), 280);
}

TEST(PopupMenuLevelsTable, ALevelsLookThroughTheUnfold)
{
    const QList<CommonPopupMenuItem> root = menuLevelsTree();
    // Three levels, so the table can look at the top one, the one just beneath it and the root,
    // which lies under two.
    const std::vector<PopupMenuLevel> levels = resolvePopupMenuLevels(root, {{1, 60, 44, 200}, {1, 112, 44, 224}});
    const PopupMenuLookInputs inputs;
    struct Case {
        int level;
        double unfold;
        double g;
        double c;
        double scale;
        double shadow;
        double dimAlpha;
        double grow;
        bool sourceRow;
    };
    // Levels lying above shrink and darken a card, the top one counting by its unfold. For the
    // root at unfold 0.5 that makes 1.5 levels: scale 1 - 0.05 * 1.5 = 0.925, dim 0.2 * 1.5 = 0.3,
    // shadow 1 - 1.5 / 3 = 0.5. The top level's own shadow follows the unfold and stops at 1,
    // while its growth may overshoot, as the 1.08 case shows.
    const Case cases[] = {
        {2, 0, 0, 0, 1, 0, 0, 0, true},
        {2, 0.15, 0.5, 0, 1, 0.15, 0, 0.15, true},
        {2, 1.08, 1, 0, 1, 1, 0, 1.08, true},
        {1, 0.5, 1, 0.5, 0.975, 1 - 0.5 / 3, 0.1, 1, false},
        {0, 0.5, 1, 1.5, 0.925, 0.5, 0.3, 1, false},
        {0, 1, 1, 2, 0.9, 1.0 / 3, 0.4, 1, false},
    };
    for (const Case &c : cases) {
        const PopupMenuLevelLook look = presentPopupMenuLevel(levels, c.level, c.unfold, inputs);
        EXPECT_NEAR(look.g, c.g, 1e-9) << c.level << " " << c.unfold;
        EXPECT_NEAR(look.c, c.c, 1e-9) << c.level << " " << c.unfold;
        EXPECT_NEAR(look.scale, c.scale, 1e-9) << c.level << " " << c.unfold;
        EXPECT_NEAR(look.shadowStrength, c.shadow, 1e-9) << c.level << " " << c.unfold;
        // A wider tolerance than for the other values, since a colour stores its alpha in whole
        // steps and returns it slightly rounded.
        EXPECT_NEAR(look.dim.alphaF(), c.dimAlpha, 0.005) << c.level << " " << c.unfold;
        EXPECT_NEAR(look.grow, c.grow, 1e-9) << c.level << " " << c.unfold;
        EXPECT_EQ(look.sourceRow.has_value(), c.sourceRow) << c.level << " " << c.unfold;
    }
    EXPECT_EQ(presentPopupMenuLevel(levels, 2, 0.15, inputs).shadows, popupCardShadows(inputs.scheme))
        << "at full strength: the card draws them at the look's strength";
    const PopupMenuLevelLook top = presentPopupMenuLevel(levels, 2, 0.5, inputs);
    // Relative to the card: the opening row is at 112 and the card at 104, so it lies 8 px down.
    EXPECT_EQ(*top.sourceRow, (PopupSourceRow{8, 44})) << "the card starts over the opening row";
    // Also relative to the level: the row opened from it is at 112 and its own top at 52, which
    // gives 60.
    EXPECT_EQ(presentPopupMenuLevel(levels, 1, 1, inputs).scaleOriginY, 60) << "scaled about the opened row";
    EXPECT_EQ(presentPopupMenuLevel(levels, 2, 1, inputs).scaleOriginY, 0);
    // The height limit is set for the root alone; the top level checked next has none.
    EXPECT_EQ(presentPopupMenuLevel(levels, 0, 1, inputs).maxHeight, popupMenuRootMaxHeight(1));
    EXPECT_FALSE(top.maxHeight.has_value());
    // The glass fades in over the first 35 % of the unfold.
    PopupMenuLookInputs glass = inputs;
    // Glass is off in the default inputs, so this copy turns it on and the plain inputs can still
    // show its absence.
    glass.glass = true;
    const LiquidGlassStyle menu = LiquidGlassStyle::menu(inputs.scheme);
    EXPECT_EQ(*presentPopupMenuLevel(levels, 2, 0.35, glass).glass, menu);
    EXPECT_EQ(*presentPopupMenuLevel(levels, 2, 0, glass).glass, menu.scale(0));
    EXPECT_NE(*presentPopupMenuLevel(levels, 2, 0.2, glass).glass, menu);
    EXPECT_EQ(*presentPopupMenuLevel(levels, 1, 0.2, glass).glass, menu) << "buried levels keep theirs";
    EXPECT_FALSE(presentPopupMenuLevel(levels, 2, 0.5, inputs).glass.has_value());
    // A span maps its own stretch of the unfold onto 0 to 1: (0.225 - 0.05) / (0.4 - 0.05) = 0.5.
    // Past its end it stays at 1, so an overshooting unfold does no harm.
    EXPECT_NEAR(PopupSpan({0.05, 0.4}).transform(0.225), 0.5, 1e-12);
    EXPECT_EQ(PopupSpan({0.05, 0.4}).transform(1.2), 1);
}

// A row is 24 px plus 56/3 for its text, and just the text part grows with the text scale. The
// limit is seven and a half rows plus 16: 7.5 * 42.67 + 16 = 336 at scale 1, and 7.5 * 50.13 + 16
// = 392 at scale 1.4.
TEST(PopupMenuLevelsTable, RowExtentAndHeightLimit)
{
    EXPECT_EQ(popupMenuRowExtent(1), 24 + 18.666666666666664);
    EXPECT_NEAR(popupMenuRootMaxHeight(1), 7.5 * (24 + 56.0 / 3) + 16, 1e-9);
    EXPECT_NEAR(popupMenuRootMaxHeight(1.4), 7.5 * (24 + 56.0 / 3 * 1.4) + 16, 1e-9);
}

// ---- The menu in a popup -----------------------------------------------------------

const QByteArray popupMenuScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property string log: ""
    property bool pageMenu: false
    function ran(name) { log = log + name + ";" }
    function mainItems() {
        return [
            {label: UiLocalizations.search, glyph: Glyphs.magnifier, onPressed: () => root.ran("search")},
            {label: UiLocalizations.sort, isSelected: true, onPressed: () => root.ran("sort")},
            {label: UiLocalizations.reset},
            {label: UiLocalizations.more, children: [
                {label: UiLocalizations.close, onPressed: () => root.ran("close")},
                {label: UiLocalizations.back, children: [
                    {label: UiLocalizations.submit, onPressed: () => root.ran("submit")}
                ]},
                {label: UiLocalizations.cancel, onPressed: () => root.ran("cancel")}
            ]},
            {label: UiLocalizations.clearSearch, destructive: true, onPressed: () => root.ran("clear")}
        ]
    }
    function longItems() {
        const out = []
        for (let i = 0; i < 20; ++i)
            out.push({label: UiLocalizations.sort + " " + i, isSelected: i === 10, onPressed: () => root.ran("row" + i)})
        return out
    }
    Navigator {
        objectName: "nav"
        anchors.fill: parent
        initialPage: Component {
            Rectangle {
                color: Theme.colors.surface
                CommonPopupMenu {
                    objectName: "pageMenu"
                    visible: root.pageMenu
                    x: 20; y: 400
                    width: implicitWidth; height: implicitHeight
                    items: root.pageMenu ? root.mainItems() : []
                }
            }
        }
    }
    Component {
        id: menuComponent
        CommonPopupMenu {}
    }
    function menuComponentOf() { return menuComponent }
    function fill(menu, kind) { menu.items = kind === "longItems" ? longItems() : mainItems() }
}
)";

// Opens menus without a popup box, by pushing the popup route itself, so the menu's behaviour is
// tested apart from the press that would normally open it. One test uses the menu placed in the
// page instead.
class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(popupMenuScene, QSize(400, 800));
        ASSERT_TRUE(scene->ok());
    }
    // The environment is shared by the whole process, so a text scale set by one test would
    // otherwise change the row heights in the next.
    void TearDown() override { KitEnvironment::instance().setTextScale(TextScale{}); }

    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }

    // Shows a popup whose content is a menu filled by the named QML function, and returns once its
    // animation controller is unmuted. The opening has not been advanced at that point; tests that
    // need the final layout use openSettled().
    CommonPopupRoute *open(const char *kind = "mainItems", CommonPopupRoute::Options options = {})
    {
        QVariant component;
        // A component's id can't be looked up from C++, so a QML function hands it over.
        QMetaObject::invokeMethod(scene->root(), "menuComponentOf", Q_RETURN_ARG(QVariant, component));
        auto *c = qvariant_cast<QQmlComponent *>(component);
        QQuickItem *root = scene->root();
        const QString which = QString::fromLatin1(kind);
        // Everything is captured by value, so the route may call the builder after this function
        // has returned.
        auto builder = [c, root, which](QQuickItem *parent) -> QQuickItem * {
            // Creation is split in two so that the menu gets its parent and its items before it is
            // completed, and doesn't start out as an empty menu.
            QObject *object = c->beginCreate(c->creationContext());
            auto *item = qobject_cast<QQuickItem *>(object);
            // Keeps the QML engine's garbage collector away from the item. Its life then depends
            // on the object parent set next; the parent item after that places it in the scene.
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            item->setParent(parent);
            item->setParentItem(parent);
            QMetaObject::invokeMethod(
                root, "fill", Q_ARG(QVariant, QVariant::fromValue<QObject *>(item)), Q_ARG(QVariant, which));
            c->completeCreate();
            return item;
        };
        // The anchor is a fixed rectangle, as no real button stands there.
        route = showPopup(nav(),
            new CommonPopupRoute([] { return std::optional(QRectF(200, 100, 160, 44)); }, QStringLiteral("Dismiss"),
                builder, PopupPlacement::overAnchorEnd, options));
        // The wait comes before any advancing, so that the time a test gives to the driver goes to
        // a running animation.
        EXPECT_TRUE(test::waitFor([this] { return !route->controller()->muted(); }, 10000));
        return route;
    }
    /// Opens and lets the opening settle.
    void openSettled(const char *kind = "mainItems", CommonPopupRoute::Options options = {})
    {
        open(kind, std::move(options));
        driver.advanceBy(800);
    }
    [[nodiscard]] CommonPopupMenuState *state() const
    {
        return route->content()->property("menuState").value<CommonPopupMenuState *>();
    }
    /// The row of a level with this index (-1: the header).
    [[nodiscard]] QQuickItem *row(int level, int index) const
    {
        // Null for a level that isn't there, so a test can ask for a row before checking the level
        // count.
        PopupMenuCard *card = state()->cardOf(level);
        return card != nullptr ? findRow(card, index) : nullptr;
    }
    // Searches depth first and stops at the first row with the index. It doesn't look inside a
    // row, so a row with another index ends that branch at once.
    static QQuickItem *findRow(QQuickItem *item, int index)
    {
        if (const MenuRowAttached *meta = MenuRow::of(item)) {
            return meta->index() == index ? item : nullptr;
        }
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findRow(child, index)) {
                return found;
            }
        }
        return nullptr;
    }
    [[nodiscard]] static QPoint centreOf(const QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(&scene->view(), button, {}, at);
    }
    void move(QPoint at) { QTest::mouseMove(&scene->view(), at); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(&scene->view(), button, {}, at);
    }
    void tap(QPoint at) { QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, at); }
    [[nodiscard]] QString log() const { return scene->root()->property("log").toString(); }

    ManualAnimationDriver driver;
    std::unique_ptr<QmlScene> scene;
    // Guarded, because the navigator deletes a closed route later on. Tests read it right after
    // closing, before that can happen.
    QPointer<CommonPopupRoute> route;
};

TEST_F(PopupMenuTest, TheRootIsWithinItsWidthLimitsAndTheCheckedRowIsRevealed)
{
    openSettled();
    PopupMenuCard *card = state()->cardOf(0);
    ASSERT_NE(card, nullptr);
    EXPECT_GE(card->width(), 160);
    EXPECT_LE(card->width(), 280);
    const double extent = popupMenuRowExtent(1);
    EXPECT_NEAR(row(0, 1)->height(), extent, 1e-6);
    EXPECT_EQ(row(0, 0)->height(), 44) << "its glyph is taller than a line";
    // One row of 44 px, four of 42.67 px and 16 px around them: about 230.7 px, below the limit of
    // 336, so the card doesn't scroll.
    EXPECT_NEAR(card->height(), 44 + 4 * extent + 16, 1e-6) << "five rows fit";
    // The morph must end at the card's exact size, or the outline and the content would part.
    EXPECT_EQ(route->morph()->size(), QSizeF(card->width(), card->height()));
}

TEST_F(PopupMenuTest, ManyRowsScrollInsideTheHeightLimitThatFollowsTheTextScale)
{
    for (const double scale : {1.0, 1.4}) {
        // Set before opening, so that the menu is laid out with the new scale from the start.
        KitEnvironment::instance().setTextScale(TextScale{scale != 1.0, scale});
        openSettled("longItems");
        PopupMenuCard *card = state()->cardOf(0);
        // Twenty rows come to more than 850 px even at scale 1, so the card stops at the limit and
        // the rest has to scroll.
        EXPECT_NEAR(card->height(), popupMenuRootMaxHeight(scale), 1e-6) << scale;
        QQuickItem *view = state()->scrollViewOf(0);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->property("interactive").toBool()) << scale;
        // The checked row, far down, opens with three rows above it.
        QQuickItem *checked = row(0, 10);
        // Measured against the view rather than the content, so the scroll position is part of the
        // result. Three rows above means 128 px at scale 1 and 150.4 px at 1.4.
        const double shown = checked->mapToItem(view, QPointF(0, 0)).y();
        EXPECT_NEAR(shown, 3 * popupMenuRowExtent(scale), 0.5) << scale;
        // Closes this popup and lets its route go, so the next scale starts from the page alone.
        nav()->pop();
        driver.advanceBy(300);
        QCoreApplication::processEvents();
    }
}

TEST_F(PopupMenuTest, PressSlideAndReleaseRunsTheRowUnderTheReleaseOnce)
{
    openSettled();
    press(centreOf(row(0, 0)));
    EXPECT_EQ(state()->heldIndex(), 0);
    move(centreOf(row(0, 1)) + QPoint(0, -4));
    move(centreOf(row(0, 1)));
    EXPECT_EQ(state()->heldIndex(), 1);
    release(centreOf(row(0, 1)));
    // The action has run as soon as the release is handled. This popup has no source picture; with
    // one, the action waits for the morph back, as a later test shows.
    EXPECT_EQ(log(), QStringLiteral("sort;"));
    EXPECT_FALSE(route->isCurrent()) << "chosen: the popup closes";
    // Runs the closing to its end to show that it doesn't trigger the action a second time.
    driver.advanceBy(300);
    EXPECT_EQ(log(), QStringLiteral("sort;"));
}

TEST_F(PopupMenuTest, ATouchSlidesAndReleasesLikeTheMouse)
{
    openSettled();
    QPointingDevice *touch = QTest::createTouchDevice();
    // Touch events are queued (and their moves merged): each step is
    // waited for.
    const auto step = [this, touch](const std::function<void(QTest::QTouchEventSequence &)> &make) {
        QTest::QTouchEventSequence sequence = QTest::touchEvent(&scene->view(), touch);
        make(sequence);
        sequence.commit();
        QCoreApplication::processEvents();
    };
    // Starts on the last row and ends on the first, so the row chosen must come from the release
    // and not from the press.
    step([&](QTest::QTouchEventSequence &s) { s.press(0, centreOf(row(0, 4)), &scene->view()); });
    EXPECT_TRUE(test::waitFor([this] { return state()->heldIndex() == 4; }));
    step([&](QTest::QTouchEventSequence &s) { s.move(0, centreOf(row(0, 0)) + QPoint(0, 6), &scene->view()); });
    step([&](QTest::QTouchEventSequence &s) { s.move(0, centreOf(row(0, 0)), &scene->view()); });
    EXPECT_TRUE(test::waitFor([this] { return state()->heldIndex() == 0; }));
    step([&](QTest::QTouchEventSequence &s) { s.release(0, centreOf(row(0, 0)), &scene->view()); });
    // The release is queued as well, so the log is waited for rather than read at once.
    EXPECT_TRUE(test::waitFor([this] { return !log().isEmpty(); }));
    EXPECT_EQ(log(), QStringLiteral("search;"));
    EXPECT_FALSE(route->isCurrent());
}

// A carried press began outside the menu and is passed on through the route, so no mouse event
// reaches the window here. The menu must follow it as it would its own press.
TEST_F(PopupMenuTest, TheCarriedPressSlidesAndReleasesAndSwellsTheMenu)
{
    openSettled();
    CarriedPress *carried = route->carriedPress();
    // The menu attaches its handlers to the route's object; without them the slides below would go
    // nowhere.
    ASSERT_TRUE(carried->hasHandlers());
    auto *press = qobject_cast<ElasticPress *>(test::findItem(route->content(), QStringLiteral("menuPress")));
    ASSERT_NE(press, nullptr);
    // Carried positions are in screen coordinates, so the row's centre is mapped out of the window
    // first.
    const auto global = [this](QQuickItem *item) { return QPointF(scene->view().mapToGlobal(centreOf(item))); };
    carried->slide(global(row(0, 1)));
    EXPECT_TRUE(state()->carriedPressing()) << "the platter is gone: the press swells the menu";
    EXPECT_EQ(state()->heldIndex(), 1);
    driver.advanceBy(100);
    EXPECT_GT(press->lift(), 0);
    // A cancel ends the press without a choice: the highlight goes, and the popup stays usable for
    // the second slide.
    carried->cancel();
    EXPECT_FALSE(state()->carriedPressing());
    EXPECT_EQ(state()->heldIndex(), CommonPopupMenuState::noneHeld);
    carried->slide(global(row(0, 1)));
    carried->slide(global(row(0, 4)));
    carried->release(global(row(0, 4)));
    EXPECT_EQ(log(), QStringLiteral("clear;"));
    EXPECT_FALSE(route->isCurrent());
}

TEST_F(PopupMenuTest, KeysActivateTheFocusedRow)
{
    openSettled();
    // Focus is given directly, so the test covers what the key does on a focused row, not how the
    // focus got there.
    row(0, 0)->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row(0, 0)->hasActiveFocus());
    QTest::keyClick(&scene->view(), Qt::Key_Space);
    EXPECT_EQ(log(), QStringLiteral("search;"));
}

TEST_F(PopupMenuTest, DisabledRowsAndEmptySpaceClearTheHighlightAndChooseNothing)
{
    openSettled();
    struct Case {
        const char *name;
        QPoint to;
    };
    const QPoint outside(40, 700);
    // Row 2 is disabled because its entry has neither an action nor children. The outside point
    // lies far below the menu, which hangs near the top of the window.
    const Case cases[] = {{"a disabled row", centreOf(row(0, 2))}, {"empty space", outside}};
    for (const Case &c : cases) {
        press(centreOf(row(0, 0)));
        EXPECT_EQ(state()->heldIndex(), 0) << c.name;
        move(c.to);
        EXPECT_EQ(state()->heldIndex(), CommonPopupMenuState::noneHeld) << c.name;
        release(c.to);
        EXPECT_EQ(log(), QString()) << c.name;
        // Even a release outside the menu keeps the popup open when its press began on a row, so
        // the second case can go on with the same popup.
        EXPECT_TRUE(route->isCurrent()) << c.name;
    }
    // A press that starts on the disabled row is followed: it slides to a row.
    press(centreOf(row(0, 2)));
    // Nothing is highlighted yet, but the press is tracked all the same, which the slide to row 4
    // proves.
    EXPECT_EQ(state()->heldIndex(), CommonPopupMenuState::noneHeld);
    move(centreOf(row(0, 4)));
    EXPECT_EQ(state()->heldIndex(), 4);
    release(centreOf(row(0, 4)));
    EXPECT_EQ(log(), QStringLiteral("clear;"));
}

TEST_F(PopupMenuTest, SecondaryAndMultiButtonPressesAreNotTracked)
{
    openSettled();
    const QPoint at = centreOf(row(0, 0));
    press(at, Qt::RightButton);
    EXPECT_EQ(state()->heldIndex(), CommonPopupMenuState::noneHeld);
    // The left button alone would start tracking. With the right one still held it must not, and
    // the releases that follow choose nothing.
    press(at, Qt::LeftButton);
    EXPECT_EQ(state()->heldIndex(), CommonPopupMenuState::noneHeld) << "left with right still down";
    release(at, Qt::LeftButton);
    release(at, Qt::RightButton);
    EXPECT_EQ(log(), QString());
    EXPECT_TRUE(route->isCurrent());
}

TEST_F(PopupMenuTest, HoldingOpensASubMenuAndHoldingItsHeaderFoldsIt)
{
    openSettled();
    const QPoint more = centreOf(row(0, 3));
    press(more);
    // The two advances bracket the hold time: one level at 380 ms, two at 420 ms.
    driver.advanceBy(380);
    EXPECT_EQ(state()->levelCount(), 1) << "not yet";
    driver.advanceBy(40);
    ASSERT_EQ(state()->levelCount(), 2);
    // The new card is laid over the row that opened it, so the pointer, which hasn't moved, is now
    // on the header.
    EXPECT_EQ(state()->heldIndex(), -1) << "the header is highlighted";
    // Holding on for another second must not fold the level again: one hold makes one step.
    driver.advanceBy(1000);
    release(more);
    EXPECT_EQ(log(), QString()) << "the release after a hold runs nothing";
    auto *area = qobject_cast<PopupMenuGestureArea *>(test::findItem(route->content(), QStringLiteral("menuArea")));
    ASSERT_NE(area, nullptr);
    // The area has let go of the press too, so the next one starts afresh.
    EXPECT_FALSE(area->tracking());
    EXPECT_EQ(state()->levelCount(), 2);
    // Holding the header folds it, and the opening entry is highlighted.
    const QPoint header = centreOf(row(1, -1));
    press(header);
    driver.advanceBy(420);
    EXPECT_TRUE(state()->folding());
    // During the fold the header is still there under the pointer and keeps the highlight; it
    // passes to the opening row when the level is gone.
    EXPECT_EQ(state()->heldIndex(), -1);
    driver.advanceBy(1000);
    EXPECT_EQ(state()->levelCount(), 1);
    EXPECT_EQ(state()->heldIndex(), 3);
    // The pointer is now over the row that would open the sub menu, yet the release after the hold
    // does nothing.
    release(header);
    EXPECT_EQ(log(), QString());
    EXPECT_TRUE(route->isCurrent());
}

TEST_F(PopupMenuTest, NoRowIsMadeWhileASubMenuUnfoldsOrFolds)
{
    openSettled();
    // The count covers rows made anywhere so far, so only differences between two readings mean
    // something.
    const int before = MenuRowAttached::made();
    tap(centreOf(row(0, 3)));
    ASSERT_EQ(state()->levelCount(), 2);
    const int made = MenuRowAttached::made();
    EXPECT_EQ(made - before, 4) << "the header and three rows, once, when the level opens";
    double peak = 0;
    // Advances in 10 ms steps and looks after each one, since a row made and dropped halfway would
    // not show in the level count at the end.
    for (int ms = 0; ms < 1000; ms += 10) {
        driver.advanceBy(10);
        peak = std::max(peak, state()->unfold()->value());
        EXPECT_EQ(MenuRowAttached::made(), made) << ms;
    }
    EXPECT_GT(peak, 1) << "the unfold overshoots";
    // Exactly 1, not just close to it: the spring is snapped to its target when it comes to rest.
    EXPECT_EQ(state()->unfold()->value(), 1);
    // The same rule as in the table test, with the real card's width. The width isn't affected by
    // the scale of a buried card, so it can be read now. The upper limit is raised to the lower
    // one where needed, because std::clamp requires them in order.
    const double start = std::max(160.0, state()->cardOf(0)->width());
    EXPECT_NEAR(state()->cardOf(1)->width(),
        std::clamp(state()->cardOf(1)->implicitWidth(), 1.12 * start, std::max(1.12 * start, 280.0)), 1e-9)
        << "settled between its limits";
    tap(centreOf(row(1, -1)));
    for (int ms = 0; ms < 1000; ms += 10) {
        driver.advanceBy(10);
        EXPECT_EQ(MenuRowAttached::made(), made) << ms;
    }
    EXPECT_EQ(state()->levelCount(), 1);
}

// A shadow fades in and out through the card's strength, not its colour:
// an unfold makes each shadow image once per radius the card passes, and
// the next unfold (a new card) draws them all from the window's textures.
TEST_F(PopupMenuTest, AnUnfoldMakesEachShadowImageOncePerRadius)
{
    openSettled();
    const auto unfoldAndFold = [this] {
        tap(centreOf(row(0, 3)));
        for (int ms = 0; ms < 1000; ms += 20) {
            // A frame is grabbed after each step because shadow images are made when the card is
            // drawn; advancing alone would leave the counters still.
            driver.advanceBy(20);
            (void)scene->grab();
        }
        EXPECT_EQ(state()->cardOf(1)->painter()->state().shadowStrength, 1);
        tap(centreOf(row(1, -1)));
        for (int ms = 0; ms < 1000; ms += 20) {
            driver.advanceBy(20);
            (void)scene->grab();
        }
        EXPECT_EQ(state()->levelCount(), 1);
    };
    const int before = popupShadowRasterisations();
    unfoldAndFold();
    const int first = popupShadowRasterisations() - before;
    EXPECT_LE(first, 12) << "radii 16 to 24, and a little past as the spring overshoots";
    // Read after the first round, when the window holds a texture for each radius passed. The
    // second round must then add neither images nor uploads.
    const int uploads = popupShadowUploads();
    unfoldAndFold();
    EXPECT_EQ(popupShadowRasterisations() - before, first);
    EXPECT_EQ(popupShadowUploads(), uploads) << "the new level's card uploads none its window holds";
}

TEST_F(PopupMenuTest, TappingABuriedLevelFoldsOnlyTheTopSubMenu)
{
    openSettled();
    tap(centreOf(row(0, 3)));
    driver.advanceBy(1000);
    // Entry 1 of the sub menu has a child of its own, so this opens a third level.
    tap(centreOf(row(1, 1)));
    driver.advanceBy(1000);
    ASSERT_EQ(state()->levelCount(), 3);
    EXPECT_LT(state()->cardOf(0)->scale(), 1) << "buried levels shrink";
    // The row under this tap has an action, but on a buried level the tap serves only to fold. One
    // level goes, not both, and the log stays empty.
    tap(centreOf(row(0, 0)));
    driver.advanceBy(1000);
    EXPECT_EQ(state()->levelCount(), 2);
    EXPECT_EQ(log(), QString());
    EXPECT_TRUE(route->isCurrent());
}

TEST_F(PopupMenuTest, BackFoldsASubMenuThenClosesThePopup)
{
    openSettled();
    tap(centreOf(row(0, 3)));
    driver.advanceBy(1000);
    // maybePop() lets the route answer first, and with a sub menu open it folds that instead of
    // closing.
    nav()->maybePop();
    EXPECT_TRUE(route->isCurrent());
    EXPECT_TRUE(state()->folding());
    driver.advanceBy(1000);
    EXPECT_EQ(state()->levelCount(), 1);
    nav()->maybePop();
    EXPECT_FALSE(route->isCurrent());
}

TEST_F(PopupMenuTest, AHeaderTapWhileFoldingReopensFromWhereItIsWithItsVelocity)
{
    openSettled();
    tap(centreOf(row(0, 3)));
    driver.advanceBy(1000);
    // Kept as a point, because the card moves while folding and the second tap has to land in the
    // same place.
    const QPoint header = centreOf(row(1, -1));
    tap(header);
    // Short enough for the fold to be under way, with speed, but not finished.
    driver.advanceBy(80);
    ASSERT_TRUE(state()->folding());
    // The first value is the unfold at the moment of the second tap, the level all later ones are
    // compared with.
    std::vector<double> values{state()->unfold()->value()};
    tap(header);
    EXPECT_FALSE(state()->folding());
    for (int ms = 0; ms < 800; ms += 10) {
        driver.advanceBy(10);
        values.push_back(state()->unfold()->value());
    }
    ASSERT_GT(values.size(), 6u);
    // The next five steps, 50 ms in all, must dip below the starting value: the spring is turned
    // round with the speed it had, not stopped and started again.
    EXPECT_LT(*std::min_element(values.begin() + 1, values.begin() + 6), values[0])
        << "the fold's velocity carries on first";
    // The other side of the same rule: the value may change direction but not leap. 0.12 is the
    // most it may move in a 10 ms step.
    for (std::size_t i = 1; i < values.size(); ++i) {
        EXPECT_LT(std::abs(values[i] - values[i - 1]), 0.12) << "no jump at frame " << i;
    }
    EXPECT_EQ(values.back(), 1);
    EXPECT_EQ(state()->levelCount(), 2);
}

TEST_F(PopupMenuTest, ChoosingPopsThenRunsTheCallbackAfterTheMorphWithAPicture)
{
    CommonPopupRoute::Options options;
    auto picture = std::make_unique<PopupSourceImage>();
    // The size of the anchor rectangle, standing in for the picture of a button.
    QImage image(160, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    picture->setImage(image);
    // Passed as a plain pointer from get(), so this test still owns the picture.
    options.sourceImage = picture.get();
    openSettled("mainItems", options);
    tap(centreOf(row(0, 0)));
    EXPECT_FALSE(route->isCurrent());
    EXPECT_EQ(log(), QString()) << "not before the morph back";
    // The same 320 ms as the popup box needs for its morph back, after which the action may run.
    driver.advanceBy(320);
    EXPECT_EQ(log(), QStringLiteral("search;"));
    driver.advanceBy(100);
    EXPECT_EQ(log(), QStringLiteral("search;"));
}

TEST_F(PopupMenuTest, AMenuInAPageRunsTheCallbackAndThePageStays)
{
    // The page's menu is hidden and has no items until this is set; the binding then fills it.
    scene->root()->setProperty("pageMenu", true);
    auto *menu = qobject_cast<QQuickItem *>(test::findItem(scene->root(), QStringLiteral("pageMenu")));
    ASSERT_NE(menu, nullptr);
    auto *menuState = menu->property("menuState").value<CommonPopupMenuState *>();
    // The card appears some time after the items do, so it is waited for before a row is looked
    // up.
    ASSERT_TRUE(test::waitFor([menuState] { return menuState->cardOf(0) != nullptr; }));
    (void)scene->grab();
    // Searches the card directly, since row() goes through the popup route and none is open here.
    QQuickItem *first = findRow(menuState->cardOf(0), 0);
    ASSERT_NE(first, nullptr);
    tap(centreOf(first));
    EXPECT_EQ(log(), QStringLiteral("search;"));
    // No popup was opened, so a choice must run its action without popping anything: the page
    // below would be the next to go.
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_TRUE(nav()->currentRoute()->isFirst());
}

TEST_F(PopupMenuTest, Screenshots)
{
    test::forEachShotLook([&](const QString &suffix) {
        openSettled();
        test::saveScreenshot(QStringLiteral("popup/menu-checked-destructive-") + suffix, scene->grab());
        tap(centreOf(row(0, 3)));
        // Caught 90 ms into the unfold, then again when it has settled.
        driver.advanceBy(90);
        test::saveScreenshot(QStringLiteral("popup/menu-unfolding-") + suffix, scene->grab());
        driver.advanceBy(1000);
        test::saveScreenshot(QStringLiteral("popup/menu-sub-menu-") + suffix, scene->grab());
        // pop() rather than maybePop(), which would just fold the open sub menu and leave the
        // popup there for the next look.
        nav()->pop();
        driver.advanceBy(300);
        QCoreApplication::processEvents();
    });
}

} // namespace
