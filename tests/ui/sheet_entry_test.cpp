/*
 * Opens pages through openSheetEntry and through a list row, and checks which route the navigator
 * pushes, how the page reads its presentation and where a form sheet's card lies. One QML scene
 * supplies a view scope, view metrics, a navigator and two page components. The fixture loads it
 * afresh and sets the mobile flag by hand; the tests then move a manual clock on, so route
 * transitions run without real waiting. Pages are found again by object name under the current
 * route's layer, so a page must be on the navigator before it can be read.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/dialog/alert_route.h"
#include "ui/env/kit_environment.h"
#include "ui/env/kit_overlays.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/shape/outline_clip.h"
#include "ui/sheet/form_sheet_route.h"
#include "ui/sheet/sheet_entry.h"
#include "ui/sheet/side_sheet_route.h"
#include "ui/sheet/snap_sheet_route.h"
#include "ui/view/sheet_provider.h"
#include "ui/view/view_metrics.h"
#include "ui/view/view_scope.h"

#include <QQmlComponent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// The two components differ in where their height comes from: content brings an implicit 200,
// filling takes what the sheet offers. Both copy the sheet type and the bottom inset into
// properties, so a test can see what those values are at the place where the page was put.
const QByteArray sheetEntryScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property alias scope: scope
    property alias content: content
    property alias filling: filling
    property var results: []
    ViewScope {
        id: scope
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        ViewMetrics {
            objectName: "metrics"
            anchors.fill: parent
            Navigator {
                objectName: "nav"
                anchors.fill: parent
                initialPage: Component {
                    Item {
                        objectName: "first"
                        ListItem {
                            objectName: "nextRow"
                            width: parent.width
                            kind: ListItem.Next
                            title: UiLocalizations.sort
                            page: content
                        }
                    }
                }
            }
        }
    }
    Component {
        id: content
        Rectangle {
            objectName: "shown"
            property var sheetType: SheetProvider.type
            property real keyboard: ViewMetrics.viewInsetsBottom
            implicitHeight: 200
            color: "transparent"
        }
    }
    Component {
        id: filling
        Rectangle {
            objectName: "shown"
            property var sheetType: SheetProvider.type
            property real keyboard: ViewMetrics.viewInsetsBottom
            SheetContent.fills: true
            color: "transparent"
        }
    }
}
)";

bool sheetEntryNear(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-3 && std::abs(a.y() - b.y()) < 1e-3;
}

class SheetEntryTest : public ::testing::Test {
protected:
    // KitOverlays is one instance for the whole process, so an implementation left by an earlier
    // test would otherwise carry over.
    void SetUp() override { KitOverlays::instance().setImplementation(nullptr); }

    // Can be called again within a test: the new scene replaces the old one, so item and route
    // pointers taken before are stale. The flag comes from the argument, not the width, which lets
    // a 1200 wide view count as mobile.
    void open(QSize size, bool mobile)
    {
        scene = std::make_unique<QmlScene>(sheetEntryScene, size);
        ASSERT_TRUE(scene->ok());
        scope()->setIsMobile(mobile);
    }
    [[nodiscard]] ViewScope *scope() const { return qvariant_cast<ViewScope *>(scene->root()->property("scope")); }
    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    [[nodiscard]] QQuickItem *first() const { return test::findItem(scene->root(), QStringLiteral("first")); }
    [[nodiscard]] PageSpec page(const char *name = "content") const
    {
        return PageSpec{qvariant_cast<QQmlComponent *>(scene->root()->property(name)), {}};
    }
    /// What the current route shows, and how it reads its presentation.
    [[nodiscard]] QVariant shownType() const
    {
        QQuickItem *layer = nav()->currentRoute()->layer();
        QQuickItem *shown = layer != nullptr ? test::findItem(layer, QStringLiteral("shown")) : nullptr;
        // With no layer or no page it answers a string, so a comparison with a type number fails
        // with a readable value instead of dereferencing null.
        return shown != nullptr ? shown->property("sheetType") : QVariant(QStringLiteral("nothing shown"));
    }

    // Declared before the scene, so it is destroyed after it and outlives the animations the scene
    // still holds.
    ManualAnimationDriver driver;
    std::unique_ptr<QmlScene> scene;
};

TEST_F(SheetEntryTest, EachEntryPointChoosesByTheViewWhenItIsCalled)
{
    struct Case {
        const char *name;
        bool mobile;
        SheetEntry entry;
        bool fullPage;
        const QMetaObject *route;
        SheetType type;
    };
    // The same showExtend call gives three routes: a page on mobile, a side sheet on desktop, and
    // a desktop page once fullPage is set.
    const Case cases[] = {
        {"mobile sheet", true, SheetEntry::showSheet, false, &SnapSheetRoute::staticMetaObject, SheetType::bottomSheet},
        {"mobile form", true, SheetEntry::showFormSheet, false, &SnapSheetRoute::staticMetaObject,
            SheetType::bottomSheet},
        {"mobile extend", true, SheetEntry::showExtend, false, &CommonRoute::staticMetaObject, SheetType::page},
        {"desktop sheet", false, SheetEntry::showSheet, false, &ModalSideSheetRoute::staticMetaObject,
            SheetType::sideSheet},
        {"desktop form", false, SheetEntry::showFormSheet, false, &FormSheetRoute::staticMetaObject,
            SheetType::formSheet},
        {"desktop extend", false, SheetEntry::showExtend, false, &ModalSideSheetRoute::staticMetaObject,
            SheetType::sideSheet},
        {"desktop full page", false, SheetEntry::showExtend, true, &CommonDesktopRoute::staticMetaObject,
            SheetType::page},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open({1200, 800}, c.mobile);
        // The placeholder tells a callback that never ran from one that delivered a value.
        QVariant result = QStringLiteral("pending");
        openSheetEntry(c.entry, first(), page(), ExtendProps{c.fullPage}).whenComplete([&](const QVariant &value) {
            result = value;
        });
        driver.advanceBy(800);
        ASSERT_EQ(nav()->depth(), 2);
        // Comparing meta-objects asks for the exact class; a cast would also accept a subclass.
        EXPECT_EQ(nav()->currentRoute()->metaObject(), c.route);
        EXPECT_EQ(shownType(), QVariant(static_cast<int>(c.type)));
        // A view resized across the layout's edge leaves it as it is.
        scope()->setIsMobile(!c.mobile);
        driver.advanceBy(800);
        EXPECT_EQ(nav()->currentRoute()->metaObject(), c.route);
        EXPECT_EQ(shownType(), QVariant(static_cast<int>(c.type)));
        nav()->pop(QStringLiteral("done"));
        driver.advanceBy(800);
        EXPECT_EQ(result, QVariant(QStringLiteral("done")));
        EXPECT_EQ(nav()->depth(), 1);
    }
}

TEST_F(SheetEntryTest, NextRowsOpenASideSheetOnDesktopAndAPageOnMobile)
{
    for (const bool mobile : {false, true}) {
        SCOPED_TRACE(mobile);
        open({1200, 800}, mobile);
        // The kit's environment is process-wide and separate from the scope's flag, so both are
        // set alike here and this one is put back to false at the end.
        KitEnvironment::instance().setMobileView(mobile);
        (void)scene->grab();
        QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, QPoint(300, 28));
        driver.advanceBy(800);
        ASSERT_EQ(nav()->depth(), 2);
        EXPECT_EQ(nav()->currentRoute()->metaObject(),
            mobile ? &CommonRoute::staticMetaObject : &ModalSideSheetRoute::staticMetaObject);
        // The page closes itself through the kit's overlays.
        QQuickItem *shown = test::findItem(nav()->currentRoute()->layer(), QStringLiteral("shown"));
        QMetaObject::invokeMethod(KitOverlays::instance().of(shown), "close",
            Q_ARG(QVariant, QVariant::fromValue(shown)), Q_ARG(QVariant, QVariant()));
        driver.advanceBy(800);
        EXPECT_EQ(nav()->depth(), 1);
    }
    KitEnvironment::instance().setMobileView(false);
}

TEST_F(SheetEntryTest, AFormSheetKeepsItsMarginsAndClearOfTheKeyboard)
{
    open({600, 500}, false);
    openSheetEntry(SheetEntry::showFormSheet, first(), page("filling"));
    driver.advanceBy(600);
    auto *route = qobject_cast<FormSheetRoute *>(nav()->currentRoute());
    ASSERT_NE(route, nullptr);
    OutlineClip *card = route->frame()->card();
    // 80 stays free at either side and 40 above and below: 600 − 160 = 440 and 500 − 80 = 420.
    EXPECT_EQ(card->size(), QSizeF(440, 420));
    EXPECT_TRUE(sheetEntryNear(card->mapToScene(QPointF(0, 0)), QPointF(80, 40)));
    EXPECT_EQ(card->radius(), AppRadius::all(34));

    auto *metrics = qobject_cast<ViewMetrics *>(scene->root()->findChild<QObject *>(QStringLiteral("metrics")));
    ViewMetricsData keyboard;
    keyboard.viewInsets.setBottom(200);
    metrics->setMetrics(keyboard);
    QCoreApplication::processEvents();
    // The keyboard's 200 comes off the height alone, 420 − 200 = 220. The page then reads an inset
    // of 0, since the sheet has already made room and a page that padded itself again would lose
    // the 200 twice.
    EXPECT_EQ(card->size(), QSizeF(440, 220));
    QQuickItem *shown = test::findItem(route->layer(), QStringLiteral("shown"));
    EXPECT_EQ(shown->property("keyboard").toDouble(), 0);
    EXPECT_EQ(shown->height(), 220);

    // Content that has a height of its own keeps it.
    metrics->setMetrics({});
    nav()->pop();
    driver.advanceBy(600);
    openSheetEntry(SheetEntry::showFormSheet, first(), page());
    driver.advanceBy(600);
    // A new route was pushed, so the pointer must be fetched again. Its card is 200 high and
    // centred, which puts the top at (500 − 200) / 2 = 150.
    route = qobject_cast<FormSheetRoute *>(nav()->currentRoute());
    EXPECT_EQ(route->frame()->card()->size(), QSizeF(440, 200));
    EXPECT_TRUE(sheetEntryNear(route->frame()->card()->mapToScene(QPointF(0, 0)), QPointF(80, 150)));
}

TEST_F(SheetEntryTest, AFormSheetScalesInWithTheAlertMotion)
{
    open({600, 500}, false);
    openSheetEntry(SheetEntry::showFormSheet, first(), page("filling"));
    auto *route = qobject_cast<FormSheetRoute *>(nav()->currentRoute());
    ASSERT_NE(route, nullptr);
    // Read before the clock moves: the content starts enlarged to 1.2 and the scrim fully
    // transparent.
    EXPECT_NEAR(route->transition()->contentScale(), 1.2, 1e-9);
    EXPECT_EQ(route->barrier()->color().alpha(), 0);
    // The controller's clock starts at its first frame.
    driver.advanceBy(10);
    driver.advanceBy(200);
    EXPECT_GT(route->transition()->contentScale(), 1.0);
    EXPECT_LT(route->transition()->contentScale(), 1.2);
    EXPECT_GT(route->barrier()->color().alpha(), 0);
    // 400 after the first frame the motion is still running, and 10 later it is complete, which
    // pins its length between the two.
    driver.advanceBy(200);
    EXPECT_EQ(route->animation()->status(), AnimationStatus::forward);
    driver.advanceBy(10);
    EXPECT_EQ(route->animation()->status(), AnimationStatus::completed);
    EXPECT_NEAR(route->transition()->contentScale(), 1.0, 1e-6);
    EXPECT_TRUE(test::near(route->barrier()->color(), route->barrierColor(), 1));

    // A tap on the scrim asks the form's guards first.
    int asked = 0;
    // The first function refuses the pop, the second counts the attempts. (20, 20) lies outside
    // the card, whose corner is at (80, 40), so the click reaches the scrim.
    const int guard = route->addPopGuard({[] { return false; }, [&](bool, const QVariant &) { ++asked; }});
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(nav()->isPresent(route));
    route->removePopGuard(guard);
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, QPoint(20, 20));
    // No time has passed since the tap: the route stops being present when it is popped, not when
    // its exit motion ends.
    EXPECT_FALSE(nav()->isPresent(route));
}

} // namespace
