/*
 * Runs back navigation, the held keyboard inset and the key-driven focus flag in live QML scenes.
 * The back tests push pages over a first page and call maybePop: an open layer takes the call
 * first, then the page's popHandler is asked, and only then does the page leave. The root
 * properties exits, asked and answer carry counts and the guard's reply between scene and test.
 * The focus tests send events to the view and read one shared flag, so each step starts from the
 * state the previous step left.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/env/focus_moved_by_key.h"
#include "ui/navigator/back_scopes.h"
#include "ui/navigator/base_navigator.h"
#include "ui/navigator/keyboard_inset_hold.h"
#include "ui/navigator/navigator.h"
#include "ui/view/view_metrics.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// A navigator over injected view metrics; pages come from `pages`.
const QByteArray backScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property int exits: 0
    property int asked: 0
    property var answer: true
    property bool layerOpen: false
    property var pendingResolve: null
    ViewScope {
        anchors.fill: parent
        isMobile: true
        ViewMetrics {
            objectName: "metrics"
            anchors.fill: parent
            Navigator {
                objectName: "nav"
                anchors.fill: parent
                initialPage: Component { Rectangle { objectName: "first"; color: "white" } }
            }
        }
    }
    Component {
        id: layered
        Rectangle {
            objectName: "layered"
            property bool guarded: false
            CommonPopScope {
                anchors.fill: parent
                popHandler: parent.guarded ? function() { root.asked++; return root.answer; } : undefined
                Loader {
                    active: root.layerOpen
                    sourceComponent: BackLayerScope {
                        onExit: { root.exits++; root.layerOpen = false; }
                    }
                }
            }
        }
    }
    Component {
        id: promised
        Rectangle {
            CommonPopScope {
                anchors.fill: parent
                popHandler: function() {
                    root.asked++;
                    return new Promise(function(resolve) { root.pendingResolve = resolve; });
                }
            }
        }
    }
    Component {
        id: field
        Rectangle {
            objectName: "fieldPage"
            property real inset: ViewMetrics.viewInsetsBottom
            TextInput { objectName: "input"; width: 100; height: 30 }
        }
    }
    function page(name) { return name === "promised" ? promised : name === "field" ? field : layered; }
}
)";

// A route over a page that leaves it visible, as a sheet does.
class OverlayRoute : public Route {
public:
    [[nodiscard]] bool opaque() const override { return false; }

protected:
    // Nothing is built, because the route only has to lie on top for the page below to count as
    // covered.
    void buildContent(QQuickItem *) override { }
};

// Loads a new scene for each test, so the root's counters start at 0. The results field counts the
// result callbacks of pushed pages.
class BackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(backScene, QSize(400, 800));
        ASSERT_TRUE(scene->ok());
    }
    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    [[nodiscard]] int prop(const char *name) const { return scene->root()->property(name).toInt(); }
    // Pushes a page and returns once its entry has been played. The scene's page() function maps
    // the name to a Component, and any name it does not know gives the layered page. The caller
    // creates the driver beforehand, since the entry is advanced through it by hand.
    PageRoute *push(const char *name, ManualAnimationDriver &driver, const QVariantMap &properties = {})
    {
        QVariant component;
        // An untyped QML function takes and returns QVariant, so both the name and the result have
        // to be passed as one.
        QMetaObject::invokeMethod(
            scene->root(), "page", Q_RETURN_ARG(QVariant, component), Q_ARG(QVariant, QString::fromLatin1(name)));
        auto *first = scene->root()->findChild<QQuickItem *>(QStringLiteral("first"));
        BaseNavigator::push(first, PageSpec{qvariant_cast<QQmlComponent *>(component), properties},
            [this](const QVariant &) { ++results; });
        auto *route = qobject_cast<PageRoute *>(nav()->currentRoute());
        // The wait comes before the advance, so that the 500 is not spent while the controller is
        // still muted.
        EXPECT_TRUE(test::waitFor([route] { return !route->controller()->muted(); }, 10000));
        driver.advanceBy(500);
        return route;
    }
    /// Opens the page's layer and waits for its entry, which comes after a frame.
    void openLayer(Route *route)
    {
        // This activates the Loader in the page, which creates the BackLayerScope.
        scene->root()->setProperty("layerOpen", true);
        EXPECT_TRUE(test::waitFor([route] { return route->localHistoryCount() == 1; }, 10000));
    }

    std::unique_ptr<QmlScene> scene;
    int results = 0;
};

TEST_F(BackTest, SearchLayerClosesFirstThenThePageLeaves)
{
    ManualAnimationDriver driver;
    PageRoute *route = push("layered", driver);
    openLayer(route);
    ASSERT_EQ(route->localHistoryCount(), 1);
    // The first back is used up by the layer: onExit raises exits to 1 and resets layerOpen, and
    // the route stays. The second back finds no layer and removes the page, so exits is still 1 at
    // the end.
    nav()->maybePop();
    EXPECT_EQ(prop("exits"), 1);
    EXPECT_FALSE(scene->root()->property("layerOpen").toBool());
    EXPECT_TRUE(nav()->isPresent(route));
    nav()->maybePop();
    EXPECT_FALSE(nav()->isPresent(route));
    EXPECT_EQ(prop("exits"), 1);
}

TEST_F(BackTest, LayerClosedByItsOwnControlDoesNotExitTwice)
{
    ManualAnimationDriver driver;
    PageRoute *route = push("layered", driver);
    openLayer(route);
    // This unloads the scope from the scene's side, not through back. Its history entry has to go
    // with it, or the next back would be spent on a layer that is no longer there, and onExit must
    // not run.
    scene->root()->setProperty("layerOpen", false);
    QCoreApplication::processEvents();
    // Plain processEvents does not deliver deferred deletes outside a running event loop, so they
    // are sent explicitly before the entry count is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(route->localHistoryCount(), 0);
    EXPECT_EQ(prop("exits"), 0);
}

TEST_F(BackTest, LayerOpenedAndClosedInOneFrameRegistersNothing)
{
    ManualAnimationDriver driver;
    PageRoute *route = push("layered", driver);
    scene->root()->setProperty("layerOpen", true);
    // Both changes fall before the next frame, and an entry is only registered after one. By then
    // the scope is closed and must not add an entry.
    scene->root()->setProperty("layerOpen", false);
    // Waiting for two frames gives a late registration time to show up, so the zero below means
    // something.
    ASSERT_TRUE(test::waitForFrames(scene->view(), 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(route->localHistoryCount(), 0);
}

TEST_F(BackTest, GuardAnswers)
{
    ManualAnimationDriver driver;
    // With a layer open, back closes it and onPop is not asked.
    PageRoute *route = push("layered", driver, {{QStringLiteral("guarded"), true}});
    openLayer(route);
    EXPECT_TRUE(nav()->maybePop()) << "the layer went";
    EXPECT_EQ(prop("exits"), 1);
    EXPECT_EQ(prop("asked"), 0);
    EXPECT_FALSE(route->canDragBack()) << "a guarded page cannot be dragged back";
    // False keeps the page; true pops it.
    scene->root()->setProperty("answer", false);
    EXPECT_FALSE(nav()->maybePop());
    // The count is 1 and not 2 because the first back went to the layer without asking the
    // handler.
    EXPECT_EQ(prop("asked"), 1);
    EXPECT_TRUE(nav()->isPresent(route));
    scene->root()->setProperty("answer", true);
    EXPECT_TRUE(nav()->maybePop());
    EXPECT_EQ(prop("asked"), 2);
    EXPECT_FALSE(nav()->isPresent(route));
    // Neither closing the layer nor the refused back delivers a result; only the final pop does.
    EXPECT_EQ(results, 1);
}

// The handler returns a promise that is still open, so maybePop has to answer false at once. The
// page is then removed and the promise resolved with true, which must not pop the page that has
// become current.
TEST_F(BackTest, PageRemovedWhileTheAnswerIsPendingPopsNothing)
{
    ManualAnimationDriver driver;
    PageRoute *below = push("layered", driver);
    PageRoute *route = push("promised", driver);
    EXPECT_FALSE(nav()->maybePop()) << "the answer is still to come";
    EXPECT_EQ(prop("asked"), 1);
    nav()->removeRoute(route);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QJSValue resolve = scene->root()->property("pendingResolve").value<QJSValue>();
    ASSERT_TRUE(resolve.isCallable());
    // True is the answer that would pop the page if it were still there, so it is the one that
    // could wrongly hit the page below.
    resolve.call({true});
    // Promise reactions run later and not inside resolve, so events must be processed before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(nav()->isPresent(below));
    EXPECT_EQ(nav()->currentRoute(), below);
}

TEST_F(BackTest, WithoutGuardBackPopsAsUsual)
{
    ManualAnimationDriver driver;
    PageRoute *route = push("layered", driver);
    // With guarded left false the popHandler is undefined, and the page can be popped or dragged
    // without a question.
    EXPECT_EQ(route->popDisposition(), PopDisposition::pop);
    EXPECT_TRUE(route->canDragBack());
    EXPECT_TRUE(nav()->maybePop());
    EXPECT_FALSE(nav()->isPresent(route));
    EXPECT_EQ(prop("asked"), 0);
    EXPECT_FALSE(nav()->maybePop()) << "the first page bubbles";
    // Asking through the root access gives the same refusal, and the depth stays 1: the first page
    // is never popped.
    EXPECT_FALSE(RootNavigatorAccess(nav()).maybePop());
    EXPECT_EQ(nav()->depth(), 1);
}

// A covered page holds the lowest inset seen since it was covered. It opens at 150; under the
// overlay 300 leaves it at 150, 100 lowers it to 100, and a second 300 leaves it at 100. Taking
// the focus ends the hold, and the page reads 300.
TEST_F(BackTest, CoveredPageHoldsItsKeyboardInset)
{
    ManualAnimationDriver driver;
    auto *metrics = scene->root()->findChild<ViewMetrics *>(QStringLiteral("metrics"));
    const auto keyboard = [&](double height) {
        // QMarginsF takes left, top, right, bottom, so only the bottom inset changes.
        metrics->setViewInsets(QMarginsF(0, 0, 0, height));
        QCoreApplication::processEvents();
    };
    // Focus moves only in the active window.
    scene->view().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene->view()));
    keyboard(150);
    PageRoute *covered = push("field", driver);
    QObject *fieldPage = covered->page();
    EXPECT_EQ(fieldPage->property("inset").toDouble(), 150);
    nav()->push(new OverlayRoute);
    keyboard(300);
    EXPECT_EQ(fieldPage->property("inset").toDouble(), 150) << "a rising keyboard is not passed down";
    keyboard(100);
    EXPECT_EQ(fieldPage->property("inset").toDouble(), 100) << "a falling one is";
    keyboard(300);
    EXPECT_EQ(fieldPage->property("inset").toDouble(), 100);
    auto *input = fieldPage->findChild<QQuickItem *>(QStringLiteral("input"));
    input->forceActiveFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(input->hasActiveFocus());
    EXPECT_EQ(fieldPage->property("inset").toDouble(), 300) << "given the focus, it follows at once";
}

// The first adapter is declared with enabled false yet still counts as attached. The moved
// property mirrors the flag, which shows that QML bindings are notified too. The input and the
// list give the arrow keys two different focus targets.
const QByteArray focusScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    property bool moved: FocusMovedByKey.moved
    RemoteFocusAdapter { objectName: "first"; enabled: false }
    RemoteFocusAdapter { objectName: "second" }
    TextInput { objectName: "input"; width: 100; height: 30 }
    ListView { objectName: "list"; y: 40; width: 100; height: 100; model: 3; delegate: Text { text: index } }
}
)";

TEST(FocusMovedByKey, KeysSetItPointersClearIt)
{
    QmlScene scene(focusScene);
    ASSERT_TRUE(scene.ok());
    QQuickView &view = scene.view();
    // Focus moves only in the active window.
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    FocusMovedByKey &flag = FocusMovedByKey::instance();
    EXPECT_EQ(flag.attachCount(), 2);
    // sendEvent delivers before it returns, so the flag can be read straight after each key.
    const auto key = [&](int k, Qt::KeyboardModifiers mods = Qt::NoModifier, QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent event(type, k, mods);
        QCoreApplication::sendEvent(&view, &event);
    };
    // The press alone clears the flag, so no release is sent.
    const auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), view.mapToGlobal(QPointF(5, 5)),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
    };
    key(Qt::Key_Tab);
    EXPECT_TRUE(flag.moved());
    EXPECT_TRUE(scene.root()->property("moved").toBool());
    click();
    EXPECT_FALSE(flag.moved());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(flag.moved());
    click();
    key(Qt::Key_Tab, Qt::NoModifier, QEvent::KeyRelease);
    EXPECT_FALSE(flag.moved()) << "key-up does nothing";

    auto *input = scene.root()->findChild<QQuickItem *>(QStringLiteral("input"));
    input->forceActiveFocus();
    key(Qt::Key_Left);
    key(Qt::Key_Down);
    EXPECT_FALSE(flag.moved()) << "arrows move the caret in a text input";
    auto *list = scene.root()->findChild<QQuickItem *>(QStringLiteral("list"));
    // The same Down key that did nothing in the text input sets the flag here: the focused item
    // decides, not the key alone.
    list->forceActiveFocus();
    key(Qt::Key_Down);
    EXPECT_TRUE(flag.moved());
    click();
    key(Qt::Key_Return);
    EXPECT_TRUE(flag.moved()) << "Enter is a remote select key";

    delete scene.root()->findChild<QObject *>(QStringLiteral("first"));
    EXPECT_EQ(flag.attachCount(), 1);
    click();
    key(Qt::Key_Tab);
    EXPECT_TRUE(flag.moved()) << "one adapter keeps it running";
    // The Tab above left the flag set, so the false below shows that detaching the last adapter
    // also clears it.
    delete scene.root()->findChild<QObject *>(QStringLiteral("second"));
    EXPECT_EQ(flag.attachCount(), 0);
    EXPECT_FALSE(flag.moved());
    key(Qt::Key_Tab);
    EXPECT_FALSE(flag.moved()) << "none left: it does not run";
}

TEST(FocusMovedByKey, RemoteFlagIsFalseWithoutAnAdapter)
{
    // Without a parent there is no adapter above the item, so the lookup answers false. Once it is
    // parented to the adapter, it takes that adapter's remote flag.
    QQuickItem item;
    EXPECT_FALSE(RemoteFocusAdapter::isEnabledOf(&item));
    RemoteFocusAdapter adapter;
    adapter.setRemoteEnabled(true);
    item.setParentItem(&adapter);
    EXPECT_TRUE(RemoteFocusAdapter::isEnabledOf(&item));
    EXPECT_TRUE(adapter.isEnabled()) << "the remote flag is not the item's input switch";
    // The adapter is declared later and therefore destroyed first, so the item is detached while
    // both are alive.
    item.setParentItem(nullptr);
}

TEST(ControlSingleActivator, MatchesCtrlAndTheKeyAlone)
{
    struct Case {
        const char *name;
        QEvent::Type type;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        bool matches;
    };
    // Ctrl has to be the only modifier held. An auto-repeated press still matches, but a release
    // does not.
    const Case cases[] = {
        {"Ctrl+F", QEvent::KeyPress, Qt::ControlModifier, false, true},
        {"repeat", QEvent::KeyPress, Qt::ControlModifier, true, true},
        {"Ctrl+Shift+F", QEvent::KeyPress, Qt::ControlModifier | Qt::ShiftModifier, false, false},
        {"Ctrl+Alt+F", QEvent::KeyPress, Qt::ControlModifier | Qt::AltModifier, false, false},
        {"F", QEvent::KeyPress, Qt::NoModifier, false, false},
        {"key-up", QEvent::KeyRelease, Qt::ControlModifier, false, false},
    };
    const SingleActivator activator = controlSingleActivator(Qt::Key_F);
    for (const Case &c : cases) {
        const QKeyEvent event(c.type, Qt::Key_F, c.modifiers, QString(), c.repeat);
        EXPECT_EQ(activator.matches(event), c.matches) << c.name;
    }
    EXPECT_FALSE(activator.matches(QKeyEvent(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier)));
}

} // namespace
