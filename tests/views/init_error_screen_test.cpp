/*
 * Drives the start-up error page through a real QML scene and checks its buttons, confirmation
 * question, snack bar, clipboard text and layout. The page's clear and exit actions are coroutines
 * that count their start and then wait on one shared gate, so a test can look at the page while an
 * action is still running. A behaviour test builds a state, shows it, presses buttons by object
 * name, opens the gate if something waits there, and polls until the state settles. The last test
 * only takes page shots.
 */
#include "page_shots.h"
#include "qml_scene.h"

#include "views/init_error/init_error_screen_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <QCoroSignal>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// Holds an action open until the test lets it go.
class InitErrorGate : public QObject {
    Q_OBJECT
public:
    // Counts starts of the clear and the exit together: 1 means the clear began, 2 that the exit
    // followed it.
    int entered = 0;
    // The signal isn't remembered: it resumes only actions already waiting, so opening before an
    // action has started leaves that action stuck.
    void open() { emit opened(); }
signals:
    void opened();
};

// The state starts as null, which keeps the Loader inactive; setting the property is what creates
// the page, so its bindings never see a null state on creation.
const QByteArray kInitErrorScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
Item {
    id: root
    property InitErrorScreenState state: null
    // As the start-up shows it: under a navigator of its own.
    Loader {
        anchors.fill: parent
        active: root.state !== null
        sourceComponent: Component { InitErrorHost { objectName: "screen"; state: root.state } }
    }
}
)";

class InitErrorScreenTest : public ::testing::Test {
protected:
    // The tests compare English texts, so the locale is loaded before a scene is built.
    void SetUp() override { test::loadPageShotLocale(QStringLiteral("en")); }

    // A scene over a state whose actions wait at the gate; `clearFails`
    // makes the clear throw once let go, and the exit always comes back.
    std::unique_ptr<QmlScene> show(InitErrorScreenState *state, QSize size = {900, 640})
    {
        auto scene = std::make_unique<QmlScene>(kInitErrorScene, size);
        EXPECT_TRUE(scene->ok());
        // The state lives on the test's stack, so the QML engine must never delete it. Tests
        // declare it before the scene, so that the scene goes first.
        QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
        scene->root()->setProperty("state", QVariant::fromValue(state));
        EXPECT_TRUE(test::waitForFrames(scene->view(), 1));
        return scene;
    }

    InitErrorScreenState::Action gated(bool fails)
    {
        // The body reads `fails` from the closure after it resumes, so the Action must outlive the
        // running coroutine.
        return [this, fails]() -> QCoro::Task<void> {
            ++gate.entered;
            co_await qCoro(&gate, &InitErrorGate::opened);
            if (fails) {
                throw std::runtime_error("disk is read-only");
            }
        };
    }

    static QQuickItem *in(QmlScene &scene, const char *name)
    {
        return test::findItem(scene.view().contentItem(), QString::fromLatin1(name));
    }
    // Dereferences the lookup unchecked, so the name must exist. isEnabled() also turns false when
    // a parent item is disabled.
    static bool enabled(QmlScene &scene, const char *name) { return in(scene, name)->isEnabled(); }

    // Presses Clear data and answers the question: true, false or dismissed (undefined).
    static void clearAndAnswer(QmlScene &scene, const char *answer)
    {
        // Emits the signal directly, without a mouse event, so neither the button's position nor
        // its enabled state matters here.
        QMetaObject::invokeMethod(in(scene, "clearDataButton"), "clicked");
        ASSERT_TRUE(test::waitFor([&] { return in(scene, "confirmConfirm") != nullptr; }));
        if (QByteArray(answer) == "dismiss") {
            QTest::keyClick(&scene.view(), Qt::Key_Escape);
        } else {
            QMetaObject::invokeMethod(in(scene, answer), "clicked");
        }
        // Waits for the question to go, so that a second call can't find the old one and answer
        // that.
        ASSERT_TRUE(test::waitFor([&] { return in(scene, "confirmConfirm") == nullptr; }));
    }

    InitErrorGate gate;
};

TEST_F(InitErrorScreenTest, CopyStaysWhileAClearOrAnExitRuns)
{
    InitErrorScreenState state(QStringLiteral("boom"), QString(), gated(false), gated(false));
    auto scene = show(&state);
    clearAndAnswer(*scene, "confirmConfirm");
    ASSERT_EQ(gate.entered, 1);
    EXPECT_TRUE(state.busy());
    EXPECT_FALSE(enabled(*scene, "clearDataButton"));
    EXPECT_FALSE(enabled(*scene, "exitButton"));
    EXPECT_TRUE(enabled(*scene, "copyButton"));
    gate.open(); // the clear is done: the exit runs, and waits
    // The count rises just before the exit starts to wait, so at 2 the next open() is sure to
    // reach it.
    ASSERT_TRUE(test::waitFor([&] { return gate.entered == 2; }));
    EXPECT_TRUE(state.busy());
    EXPECT_TRUE(enabled(*scene, "copyButton"));
    // An exit that comes back leaves the page usable.
    gate.open();
    ASSERT_TRUE(test::waitFor([&] { return !state.busy(); }));
    EXPECT_TRUE(enabled(*scene, "clearDataButton"));
    EXPECT_TRUE(enabled(*scene, "exitButton"));
}

TEST_F(InitErrorScreenTest, CopyPutsBothHeadingsEvenWithoutATrace)
{
    // With no trace the expected text ends right after the second heading's line break.
    for (const QString &trace : {QString(), QStringLiteral("#0 main\n#1 start")}) {
        InitErrorScreenState state(QStringLiteral("database is damaged"), trace, gated(false), gated(false));
        auto scene = show(&state);
        QMetaObject::invokeMethod(in(*scene, "copyButton"), "clicked");
        ASSERT_NE(in(*scene, "snackBar"), nullptr);
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QStringLiteral("=== ERROR ===\ndatabase is damaged\n\n=== STACK TRACE ===\n") + trace);
        EXPECT_TRUE(in(*scene, "snackBar")->isVisible());
        EXPECT_EQ(in(*scene, "snackText")->property("text").toString(), u"Copied successfully");
        // A timer is no visual item, so it is looked up among the root's object children.
        QObject *timer = scene->root()->findChild<QObject *>(QStringLiteral("snackTimer"));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->property("interval").toInt(), 4000);
    }
}

TEST_F(InitErrorScreenTest, CancelOrDismissChangesNothing)
{
    InitErrorScreenState state(QStringLiteral("boom"), QString(), gated(false), gated(false));
    auto scene = show(&state);
    clearAndAnswer(*scene, "confirmCancel");
    clearAndAnswer(*scene, "dismiss");
    // Zero starts means neither answer reached the clear or the exit, so the gate needs no
    // opening.
    EXPECT_EQ(gate.entered, 0);
    EXPECT_FALSE(state.busy());
    for (const char *name : {"clearDataButton", "copyButton", "exitButton"}) {
        EXPECT_TRUE(enabled(*scene, name)) << name;
    }
}

TEST_F(InitErrorScreenTest, AFailedClearGivesTheButtonsBackAndSaysWhy)
{
    InitErrorScreenState state(QStringLiteral("boom"), QString(), gated(true), gated(false));
    auto scene = show(&state);
    clearAndAnswer(*scene, "confirmConfirm");
    // One opening is enough: the clear resumes, throws, and the state must drop busy without
    // starting the exit.
    gate.open();
    ASSERT_TRUE(test::waitFor([&] { return !state.busy(); }));
    EXPECT_EQ(gate.entered, 1) << "no exit after a failed clear";
    EXPECT_TRUE(enabled(*scene, "clearDataButton"));
    EXPECT_TRUE(enabled(*scene, "exitButton"));
    EXPECT_EQ(in(*scene, "snackText")->property("text").toString(), u"Couldn't clear the data: disk is read-only");
}

TEST_F(InitErrorScreenTest, NarrowWindowWrapsTheButtonsEndAligned)
{
    InitErrorScreenState state(QStringLiteral("boom"), QString(), gated(false), gated(false));
    auto scene = show(&state, {360, 640});
    QQuickItem *bar = in(*scene, "initErrorButtons");
    QList<QRectF> boxes;
    for (const char *name : {"clearButtonPress", "copyButtonPress", "exitButtonPress"}) {
        QQuickItem *button = in(*scene, name);
        // Positions are relative to the parent item, so comparing them with the bar's width holds
        // only while the buttons sit directly in the bar's coordinates.
        boxes << QRectF(button->x(), button->y(), button->implicitWidth(), button->implicitHeight());
    }
    EXPECT_GT(boxes.last().y(), boxes.first().y()) << "more than one line";
    // Each line ends at the bar's end; the buttons keep their order and gaps.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        // A line ends at the last button or where the next one sits lower. With two buttons above
        // one, index 0 checks the gap of 8, while 1 and 2 check the right edge.
        const bool lastOfLine = i + 1 == boxes.size() || boxes.at(i + 1).y() > boxes.at(i).y();
        if (lastOfLine) {
            EXPECT_DOUBLE_EQ(boxes.at(i).right(), bar->width()) << i;
        } else {
            EXPECT_DOUBLE_EQ(boxes.at(i + 1).left() - boxes.at(i).right(), 8) << i;
        }
    }
}

TEST_F(InitErrorScreenTest, Shots)
{
    InitErrorScreenState state(QStringLiteral("SqliteException: file is not a database (database.sqlite)"),
        QStringLiteral("#0 Database::open\n#1 Bootstrap::init\n#2 appMain"), gated(false), gated(false));
    // Captures the state by reference and serves both sets of shots, so the state has to outlive
    // both calls.
    const auto withState = [&](QmlScene &scene) {
        QQmlEngine::setObjectOwnership(&state, QQmlEngine::CppOwnership);
        scene.root()->setProperty("state", QVariant::fromValue(&state));
    };
    test::takePageShots(QStringLiteral("init_error"), kInitErrorScene, withState);
    test::takePageShots(QStringLiteral("init_error-narrow"), kInitErrorScene, withState, QSize(360, 640));
}

} // namespace

#include "init_error_screen_test.moc"
