/*
 * Tests alert routes on a navigator, then the dialog host that opens messages and input forms
 * through them. Each test shows an alert, moves a manual animation clock to the moment of
 * interest, and reads the route's transition, barrier and content. Results come back through a
 * completion callback or an awaited coroutine. The theme, the localizations and the dialog host
 * are shared by the process, so the fixtures set them up and put them back. Where a test shows
 * several alerts in turn, each is popped and run to the end of its closing animation before the
 * next one opens.
 */
#include "alert_scenes.h"
#include "manual_animation_driver.h"
#include "navigator_scenes.h"
#include "qml_scene.h"

#include "common/dialogs/dialog.h"
#include "common/dialogs/status_message_sink.h"
#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/dialog/alert_route.h"
#include "ui/dialog/kit_dialog_host.h"
#include "ui/input/input_dialog.h"
#include "ui/motion/spring_curve.h"
#include "ui/navigator/navigator.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"

#include <QMouseEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

const QColor alertSeed(0x3b, 0x6e, 0xd8);

// A root navigator over a page with a button, and the alert content the
// tests show: a box that reads its surface and closes with a value.
const QByteArray alertScene = test::phoneNavigatorScene(R"(
Rectangle {
    color: Theme.colors.surface
    AppText { x: 24; y: 24; text: UiLocalizations.search }
    MouseArea { anchors.fill: parent; onClicked: root.pageClicks++ }
}
)",
    R"(
    property int pageClicks: 0
    Component {
        id: box
        Rectangle {
            objectName: "alertBox"
            signal done(var result)
            readonly property int level: SurfaceScope.level
            implicitWidth: 200
            implicitHeight: 120
            color: Theme.colors.surfaceContainer
        }
    }
    function boxComponent() { return box; }
)");

class AlertRouteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The theme comes before the scene, so the scene's colour bindings start out in the light
        // scheme.
        ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, alertSeed));
        scene = std::make_unique<QmlScene>(alertScene, QSize(400, 600));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // scene without checking it.
        ASSERT_TRUE(scene->ok());
    }
    void TearDown() override
    {
        // Some tests leave the theme dark; the controller is a singleton, so light is put back for
        // whatever runs next.
        ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, alertSeed));
    }

    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    [[nodiscard]] QQmlComponent *box() const
    {
        // A QML function without a declared return type returns a QVariant, so the component is
        // unwrapped from one.
        QVariant component;
        QMetaObject::invokeMethod(scene->root(), "boxComponent", Q_RETURN_ARG(QVariant, component));
        return qvariant_cast<QQmlComponent *>(component);
    }

    /// Shows the box as an alert and records its result.
    AlertRoute *show(bool dismissible = true)
    {
        // The QPointer turns null if the scene deletes the component, so the builder cannot be
        // left holding a dangling pointer.
        QPointer<QQmlComponent> component = box();
        const RouteResult result = showFloatingDialog(
            nav(), [component](QQuickItem *parent) { return buildAlertContent(component, {}, parent); }, dismissible);
        // Each closed alert adds one entry. One closed without a value adds an invalid QVariant,
        // so the list's length also tells how many alerts have completed.
        result.whenComplete([this](const QVariant &value) { results.append(value); });
        // The new alert is the top route now. The cast gives null if something else is on top,
        // which is why the first test asserts on the returned pointer.
        return qobject_cast<AlertRoute *>(nav()->currentRoute());
    }

    void click(QPointF at) { QTest::mouseClick(&scene->view(), Qt::LeftButton, Qt::NoModifier, at.toPoint()); }

    std::unique_ptr<QmlScene> scene;
    QVariantList results;
};

TEST_F(AlertRouteTest, OpensFromLargeAndClearToTheScrimOfTheMode)
{
    for (const bool dark : {false, true}) {
        ThemeController::instance().setColorScheme(
            seededColorScheme(dark ? Brightness::dark : Brightness::light, alertSeed));
        // Created before the alert is shown, so that the opening runs on this clock and stands
        // still until advanceBy().
        ManualAnimationDriver driver;
        AlertRoute *route = show();
        ASSERT_NE(route, nullptr);
        EXPECT_FALSE(route->opaque());
        // Read before the clock moves: the content starts a fifth too large, and both the content
        // and the scrim start fully transparent.
        EXPECT_EQ(route->transition()->contentScale(), 1.2);
        EXPECT_EQ(route->transition()->fade(), 0);
        EXPECT_EQ(route->barrier()->color().alpha(), 0);
        // The level the box reads from its surroundings depends on the mode: card in light, block
        // in dark.
        EXPECT_EQ(route->content()->property("level").toInt(), int(dark ? SurfaceLevel::block : SurfaceLevel::card))
            << "surfaces inside the alert rise above it";
        // The clock starts at the first frame: 404 ms from there.
        driver.advanceBy(AlertMotionRouteMixin::durationMs + 10);
        EXPECT_EQ(route->transition()->contentScale(), 1.0);
        EXPECT_EQ(route->transition()->fade(), 1.0);
        const QColor scrim = route->barrier()->color();
        EXPECT_EQ(scrim, ColorSchemeExtension::alertScrim(ThemeController::instance().theme().colorScheme));
        // The tolerance leaves room for an alpha rounded to 8 bits: 0.48 * 255 = 122.4, and 122 /
        // 255 is about 0.478.
        EXPECT_NEAR(scrim.alphaF(), dark ? 0.48 : 0.2, 0.003);
        // Centred in the view at its own size.
        const QRectF box = route->content()->mapRectToScene(route->content()->boundingRect());
        // In the 400 by 600 scene the 200 by 120 box starts at (400 - 200) / 2 = 100 and (600 -
        // 120) / 2 = 240.
        EXPECT_EQ(box, QRectF(100, 240, 200, 120));
        nav()->pop();
        // The popped route stays until its closing animation is over; then queued events are
        // delivered, and a depth of 1 means only the page is left.
        driver.advanceBy(AlertMotionRouteMixin::durationMs + 20);
        QCoreApplication::processEvents();
        EXPECT_EQ(nav()->depth(), 1);
    }
}

TEST_F(AlertRouteTest, TheCloseMirrorsTheOpenWithTheScaleHeld)
{
    ManualAnimationDriver driver;
    AlertRoute *route = show();
    std::vector<double> opening;
    // Samples before each step, so the first value is the one at 0 ms. The closing loop uses the
    // same times, which lets the two lists be compared index by index.
    for (int ms = 0; ms < AlertMotionRouteMixin::durationMs; ms += 40) {
        opening.push_back(route->transition()->fade());
        driver.advanceBy(40);
    }
    ASSERT_EQ(route->transition()->fade(), 1);
    nav()->pop(QStringLiteral("kept"));
    std::vector<double> closing;
    for (int ms = 0; ms < AlertMotionRouteMixin::durationMs; ms += 40) {
        // The first sample is taken right after the pop, before the clock moves, so it should
        // still be 1, the mirror of the opening's 0.
        closing.push_back(route->transition()->fade());
        EXPECT_EQ(route->transition()->contentScale(), 1.0) << "a closing alert only fades";
        driver.advanceBy(40);
    }
    ASSERT_EQ(opening.size(), closing.size());
    for (std::size_t i = 0; i < opening.size(); ++i) {
        // The fade out at a given time is one minus the fade in at that same time: where the
        // opening had reached 0.3, the closing stands at 0.7.
        EXPECT_NEAR(closing[i], 1 - opening[i], 1e-9) << "at " << i * 40 << " ms";
    }
    // The list holds a single entry, so the result was delivered once, with the value given to
    // pop().
    EXPECT_EQ(results, QVariantList{QStringLiteral("kept")});
}

TEST_F(AlertRouteTest, APopMidOpeningGoesBackWithoutAJump)
{
    ManualAnimationDriver driver;
    AlertRoute *route = show();
    // 60 ms is well inside the opening; the two assertions below make sure the scale is on its way
    // and not at either end.
    driver.advanceBy(60);
    const double scale = route->transition()->contentScale();
    const double fade = route->transition()->fade();
    ASSERT_GT(scale, 1.0);
    ASSERT_LT(scale, 1.2);
    nav()->pop();
    // The pop alone must not change what is on screen: the scale freezes where it was, and the
    // fade turns round from its present value instead of starting from 1.
    EXPECT_EQ(route->transition()->contentScale(), scale);
    EXPECT_EQ(route->transition()->fade(), fade) << "the same curve back, from the point reached";
    driver.advanceBy(20);
    EXPECT_EQ(route->transition()->contentScale(), scale);
    EXPECT_LT(route->transition()->fade(), fade);
    // The lower bound catches a jump: 20 ms may take away some of the fade, but less than 0.2.
    EXPECT_GT(route->transition()->fade(), fade - 0.2);
}

TEST_F(AlertRouteTest, TheScrimDismissesOnlyWhenAllowed)
{
    struct Case {
        bool dismissible;
        QVariant popped;
        QVariantList expected;
    };
    // The first alert ignores the scrim and closes through its own signal with a value. The second
    // is closed by the tap, which gives one result that is an invalid QVariant.
    const Case cases[] = {
        {false, QStringLiteral("value"), {QStringLiteral("value")}},
        {true, {}, {QVariant()}},
    };
    for (const Case &c : cases) {
        // The fixture collects results across rounds, so the first round's value would otherwise
        // be counted in the second.
        results.clear();
        ManualAnimationDriver driver;
        AlertRoute *route = show(c.dismissible);
        driver.advanceBy(AlertMotionRouteMixin::durationMs);
        // The barrier carries a label exactly when a tap on it can dismiss the alert.
        EXPECT_EQ(route->barrier()->label().isEmpty(), !c.dismissible);
        // This point lies outside the centred box, which starts at (100, 240), but over the page's
        // full-size MouseArea, so a click that got through would raise pageClicks.
        click({20, 20});
        if (!c.dismissible) {
            EXPECT_TRUE(results.isEmpty()) << "a tap outside does nothing";
            EXPECT_EQ(nav()->currentRoute(), route);
            // Invoking a signal emits it, so this closes the alert the way its own content would.
            QMetaObject::invokeMethod(route->content(), "done", Q_ARG(QVariant, c.popped));
        }
        // Checked before the clock moves on: the result arrives when the alert is closed, not when
        // its closing animation ends.
        EXPECT_EQ(results, c.expected);
        EXPECT_EQ(scene->root()->property("pageClicks").toInt(), 0) << "the page below is never reached";
        driver.advanceBy(AlertMotionRouteMixin::durationMs + 20);
        QCoreApplication::processEvents();
    }
}

// The real host: messages and input forms in the scene's root navigator.
class DialogHostTest : public AlertRouteTest {
protected:
    void SetUp() override
    {
        // The base comes first because it builds the scene with the navigator that the dialogs
        // open in.
        AlertRouteTest::SetUp();
        loadStartupLocalizations(QStringLiteral("en"));
        dialogs.setHost(std::make_shared<KitDialogHost>());
    }
    void TearDown() override
    {
        // The host is shared by the process, so it is taken away before the scene goes with the
        // fixture.
        dialogs.setHost(nullptr);
        AlertRouteTest::TearDown();
    }
    [[nodiscard]] QQuickItem *find(const char *name) const
    {
        return test::findItem(scene->root(), QString::fromLatin1(name));
    }
};

TEST_F(DialogHostTest, AMessageReturnsTheChosenAction)
{
    struct Case {
        const char *action;
        std::optional<bool> expected;
    };
    // The second button answers true and the first false; a null action stands for a tap outside,
    // which gives no answer.
    const Case cases[] = {{"dialogAction1", true}, {"dialogAction0", false}, {nullptr, std::nullopt}};
    for (const Case &c : cases) {
        ManualAnimationDriver driver;
        // The outer optional tells whether the coroutine has finished, the inner one holds the
        // answer. With a single optional, a dismissed message would look the same as one still
        // open.
        std::optional<std::optional<bool>> answer;
        // The lambda is kept in a variable because its captures live in the lambda object, which
        // has to outlast the suspended coroutine.
        auto run = [&]() -> QCoro::Task<> { answer = co_await dialogs.showMessage(QStringLiteral("Sure?")); };
        // A QCoro task runs at once up to its first suspension, so the message has been requested
        // before the clock moves.
        auto task = run();
        driver.advanceBy(AlertMotionRouteMixin::durationMs);
        QQuickItem *message = find("dialogMessage");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->property("text").toString(), QStringLiteral("Sure?"));
        if (c.action != nullptr) {
            QQuickItem *button = find(c.action);
            ASSERT_NE(button, nullptr);
            click(button->mapToScene(button->boundingRect().center()));
        } else {
            click({10, 10});
        }
        // The coroutine may resume only through the event loop, so the answer is waited for rather
        // than read straight after the click.
        EXPECT_TRUE(test::waitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.expected) << (c.action != nullptr ? c.action : "outside");
        // Lets the closed message leave the scene; find() goes by name and could otherwise pick
        // the old one in the next round.
        driver.advanceBy(AlertMotionRouteMixin::durationMs + 20);
        QCoreApplication::processEvents();
    }
}

TEST_F(DialogHostTest, ALinkInAMessageIsShownAsTextNeverAsMarkup)
{
    ManualAnimationDriver driver;
    MessageOptions options;
    // The URL holds tags and an ampersand, so a message that put it into rich text unescaped would
    // lose characters or turn bold.
    options.emphasis = QStringLiteral("https://a.example/<b>x</b>&y=1");
    options.trailing = QStringLiteral("?");
    (void)dialogs.showMessage(QStringLiteral("Add <i>this</i> from "), options);
    driver.advanceBy(AlertMotionRouteMixin::durationMs);
    QQuickItem *message = find("dialogMessage");
    ASSERT_NE(message, nullptr);
    QString shown;
    // getText() returns the characters as displayed, without formatting. The text property of a
    // rich text item would return its markup instead.
    QMetaObject::invokeMethod(message, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
        Q_ARG(int, message->property("length").toInt()));
    // The main text, the emphasis and the trailing piece are joined in that order, with every tag
    // still visible as typed.
    EXPECT_EQ(shown, QStringLiteral("Add <i>this</i> from https://a.example/<b>x</b>&y=1?"));
    nav()->pop();
    driver.advanceBy(AlertMotionRouteMixin::durationMs + 20);
    QCoreApplication::processEvents();
}

TEST_F(DialogHostTest, AnInputDialogReturnsTheEnteredText)
{
    ManualAnimationDriver driver;
    // As with messages, the outer optional marks the end of the coroutine and the inner one is
    // empty if the dialog gives no value.
    std::optional<std::optional<QVariant>> answer;
    InputDialogContent input;
    input.title = QStringLiteral("Name");
    input.value = QStringLiteral("old");
    auto run = [&]() -> QCoro::Task<> { answer = co_await dialogs.showCommonDialog(input); };
    auto task = run();
    driver.advanceBy(AlertMotionRouteMixin::durationMs);
    QQuickItem *field = find("inputField");
    ASSERT_NE(field, nullptr);
    // The focus has to be inside the alert before context() is read, since the check is about
    // dialogs opened from there.
    field->forceActiveFocus();
    EXPECT_EQ(dialogs.context(), nav()) << "dialogs from a focused alert open on its navigator";
    auto *route = qobject_cast<AlertRoute *>(nav()->currentRoute());
    ASSERT_NE(route, nullptr);
    auto *dialog = qvariant_cast<InputDialog *>(route->content()->property("dialog"));
    ASSERT_NE(dialog, nullptr);
    // The edit goes through the dialog object rather than key presses. The text differs from the
    // initial "old", so the result cannot be the unchanged value.
    EXPECT_EQ(dialog->edit(QStringLiteral("older")), QStringLiteral("older"));
    QQuickItem *submit = find("inputSubmit");
    ASSERT_NE(submit, nullptr);
    click(submit->mapToScene(submit->boundingRect().center()));
    EXPECT_TRUE(test::waitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, QStringLiteral("older"));
}

TEST_F(DialogHostTest, NotificationsReachTheStatusScopeAboveTheRoot)
{
    struct Sink : QObject, StatusMessageSink {
        QStringList texts;
        void message(const QString &text, std::optional<MessageActionState>, MessageLevel) override
        {
            texts.append(text);
        }
    };
    // There is no scope above the navigator yet, so this text is dropped and not kept for later:
    // the sink ends up with the second one alone.
    dialogs.showNotifier(QStringLiteral("dropped"));
    Sink sink;
    auto *scope = new StatusMessageScope(scene->root());
    scope->setSinkObject(&sink);
    // The scope has to be an ancestor of the navigator to be found, so the navigator is moved
    // under it before the second notification.
    nav()->setParentItem(scope);
    dialogs.showNotifier(QStringLiteral("shown"));
    EXPECT_EQ(sink.texts, QStringList{QStringLiteral("shown")});
}

TEST_F(DialogHostTest, Screenshots)
{
    // Compiled once with the scene's own engine and reused by reference for each form shot; it
    // outlives the shots because they run inside this test.
    QQmlComponent form(scene->view().engine());
    form.setData(test::formDialogWithToggle, QUrl(QStringLiteral("qrc:/test/FormDialog.qml")));
    ASSERT_TRUE(form.isReady()) << form.errorString().toStdString();
    struct Shot {
        const char *name;
        std::function<void()> show;
    };
    // Each entry is a function, so its texts are read when the shot is taken, in the locale loaded
    // by then, and not when the table is built.
    const Shot shots[] = {
        {"message", [] { (void)dialogs.showMessage(AppLocalizations::current().resetTip()); }},
        {"confirm-destructive",
            [] {
                MessageOptions options;
                options.destructive = true;
                (void)dialogs.showMessage(
                    AppLocalizations::current().deleteTip(AppLocalizations::current().rule()), options);
            }},
        {"add-profile-link",
            [] {
                // As the deep links ask: the URL underlined in the primary colour.
                const AppLocalizations &l10n = AppLocalizations::current();
                const QString url = QStringLiteral("https://sub.example.com/link?token=abc");
                // Splitting the translated sentence at the URL gives the words before and after
                // it, in whatever order the language puts them. value(1) gives an empty string if
                // there is no second piece.
                const QStringList pieces = l10n.createProfileFromUrlTip(url).split(url);
                MessageOptions options;
                options.title = l10n.addProfile();
                options.emphasis = url;
                options.trailing = pieces.value(1);
                (void)dialogs.showMessage(pieces.first(), options);
            }},
        {"form-toggle",
            [this, &form] {
                const AppLocalizations &l10n = AppLocalizations::current();
                const QVariantMap properties{
                    {QStringLiteral("title"), l10n.batchAdd()}, {QStringLiteral("hint"), l10n.batchListInputTip()}};
                (void)showFloatingDialog(nav(),
                    [&form, properties](QQuickItem *parent) { return buildAlertContent(&form, properties, parent); });
            }},
    };
    // Two locales, two modes and four dialogs make 16 images, named like dialog/message-light.en.
    for (const char *locale : {"en", "zh_CN"}) {
        loadStartupLocalizations(QString::fromLatin1(locale));
        for (const bool dark : {false, true}) {
            ThemeController::instance().setColorScheme(
                seededColorScheme(dark ? Brightness::dark : Brightness::light, alertSeed));
            for (const Shot &shot : shots) {
                ManualAnimationDriver driver;
                shot.show();
                // The opening is run to its end, so the image shows the alert at full size and
                // opacity.
                driver.advanceBy(AlertMotionRouteMixin::durationMs);
                test::saveScreenshot(
                    QStringLiteral("dialog/%1-%2.%3")
                        .arg(QString::fromLatin1(shot.name), dark ? QStringLiteral("dark") : QStringLiteral("light"),
                            QString::fromLatin1(locale)),
                    scene->grab());
                nav()->pop();
                // The closing alert has to be gone before the next shot, or it would still be
                // fading in that image.
                driver.advanceBy(AlertMotionRouteMixin::durationMs + 20);
                QCoreApplication::processEvents();
            }
        }
    }
    // The loop ends in Chinese; English is loaded again for later tests, while TearDown() takes
    // care of the dark theme.
    loadStartupLocalizations(QStringLiteral("en"));
}

} // namespace
