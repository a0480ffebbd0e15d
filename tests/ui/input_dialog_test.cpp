/*
 * Tests text input from the plain dialog object up to QML views driven by synthetic events, then
 * other controls of the same kit. Content becomes an InputDialog, a script or a view edits and
 * closes it, and a host's task returns the answer, where an empty optional means none was given.
 * The QML dialog tests depend on order: load the scene, set its dlg property so that the Loader
 * builds the view, and only then look up items. Events are sent synchronously, so checks can
 * follow them directly without waiting.
 */
#include "qml_scene.h"

#include "common/dialogs/dialog_host.h"
#include "support/run_task.h"
#include "ui/input/input_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// Without a reset value the optional stays empty, which is different from a reset value that is an
// empty string. The fixed title is what the host test later expects to have been shown.
InputDialogContent contentOf(const QString &value, std::optional<QString> resetValue = std::nullopt)
{
    InputDialogContent content;
    content.title = QStringLiteral("Name");
    content.value = value;
    content.resetValue = std::move(resetValue);
    return content;
}

// Sends the press and release to the view at the item's centre in scene coordinates, so the
// window's own hit testing picks the receiver. The item must not be null, and it must be laid out
// and uncovered at that point to get the click.
void clickItem(QQuickView &view, QQuickItem *item)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = view.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    // The second button argument is the state after the event, so a release reports no button
    // held.
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
}

// The whole string travels as the text of one key event with key code 0, so even a
// multi-code-point emoji arrives in one press. The view passes keys to the item with active focus,
// so the target must be focused first.
void typeText(QQuickView &view, const QString &text)
{
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&view, &key);
    QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&view, &up);
}

// Shows every input dialog through the controller and answers with what a
// scripted user leaves in it.
class TypingHost : public DialogHost {
public:
    // Must be set before a dialog is shown, since calling an empty std::function throws.
    std::function<void(InputDialog &)> user;
    QList<QString> titles;

    DialogContext rootNavigatorContext() const override { return nullptr; }
    DialogContext primaryFocus() const override { return nullptr; }
    std::optional<DialogRoute> routeOf(DialogContext) const override { return std::nullopt; }
    QCoro::Task<std::optional<QVariant>> showFloatingDialog(DialogContent content, DialogContext, bool) override
    {
        // Only input dialog content is accepted; std::get throws for any other alternative.
        InputDialog dialog(std::get<InputDialogContent>(std::move(content)));
        titles.append(dialog.title());
        // The script runs to completion inside the coroutine, which never suspends here, so the
        // local dialog stays alive for it and the result is read only after the user is done.
        user(dialog);
        co_return dialog.routeResult();
    }
    void showNotifier(DialogContext, const QString &, MessageLevel, const std::optional<NotifierAction> &) override { }
};

// Shows each input dialog as the kit's dialog view in a window of its own;
// a scripted user works the view with keys and clicks, and the host answers
// with what the view closed with (none when it never closed: dismissed).
class ViewHost : public DialogHost {
public:
    std::function<void(QmlScene &)> user;

    DialogContext rootNavigatorContext() const override { return nullptr; }
    DialogContext primaryFocus() const override { return nullptr; }
    std::optional<DialogRoute> routeOf(DialogContext) const override { return std::nullopt; }
    QCoro::Task<std::optional<QVariant>> showFloatingDialog(DialogContent content, DialogContext, bool) override
    {
        // Declared before the scene so that it is destroyed after it; the view in the scene holds
        // a pointer to this dialog.
        InputDialog dialog(std::get<InputDialogContent>(std::move(content)));
        // The Loader stays inactive while dlg is null, so the route is never built without a
        // dialog. The handler stores the value before it raises closed, so a raised flag means the
        // result is in place.
        QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    property InputDialog dlg: null
    property bool closed: false
    property var result
    Loader {
        width: 320
        active: parent.dlg !== null
        sourceComponent: Component {
            InputDialogRoute { dialog: dlg; onDone: (value) => { result = value; closed = true } }
        }
    }
}
)",
            {360, 260});
        std::optional<QVariant> answer;
        // If the scene fails to load, the script is not run and the answer stays empty.
        if (scene.ok()) {
            // Setting dlg activates the Loader, so this has to come before the script, which looks
            // for items inside the view.
            scene.root()->setProperty("dlg", QVariant::fromValue(static_cast<QObject *>(&dialog)));
            user(scene);
            if (scene.root()->property("closed").toBool()) {
                const QVariant result = scene.root()->property("result");
                // A view that closes with undefined leaves an invalid variant, which counts as no
                // answer, just like one that never closed. An empty string is valid and is
                // returned as an answer.
                if (result.isValid()) {
                    answer = result;
                }
            }
        }
        co_return answer;
    }
    void showNotifier(DialogContext, const QString &, MessageLevel, const std::optional<NotifierAction> &) override { }
};

// Hosts the bare dialog view rather than the route, so nothing here listens for closing; tests
// read the outcome from the InputDialog they own.
const char *const dialogScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    property InputDialog dlg: null
    Loader {
        objectName: "loader"
        width: 320
        active: parent.dlg !== null
        sourceComponent: Component { InputDialogView { dialog: dlg } }
    }
}
)";

} // namespace

TEST(InputDialog, SecondaryActionFollowsTheTextLive)
{
    struct Case {
        const char *name;
        std::optional<QString> resetValue;
        QString typed;
        bool showsReset;
    };
    // Every case starts from "abc". The last one leaves that text as it is but has the reset value
    // "x", and Reset still shows: the comparison is with the reset value, not with the starting
    // text.
    const Case cases[] = {
        {"no reset value", std::nullopt, QStringLiteral("other"), false},
        {"unchanged", QStringLiteral("abc"), QStringLiteral("abc"), false},
        {"changed", QStringLiteral("abc"), QStringLiteral("abcd"), true},
        {"differs from the start value", QStringLiteral("x"), QStringLiteral("abc"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InputDialog dialog(contentOf(QStringLiteral("abc"), c.resetValue));
        dialog.edit(c.typed);
        EXPECT_EQ(dialog.showsReset(), c.showsReset);
    }
}

TEST(InputDialog, ResultsOfSubmitResetAndCancel)
{
    {
        // Surrounding spaces belong to the answer; submitting does not trim them.
        InputDialog dialog(contentOf(QStringLiteral("  spaced  ")));
        EXPECT_TRUE(dialog.submit());
        EXPECT_EQ(dialog.routeResult(), QVariant(QStringLiteral("  spaced  ")));
    }
    {
        // An empty text is a real answer: the optional holds an empty string, unlike the empty
        // optional that cancelling gives.
        InputDialog dialog(contentOf(QString()));
        EXPECT_TRUE(dialog.submit());
        ASSERT_TRUE(dialog.result().has_value());
        EXPECT_EQ(*dialog.result(), QString());
        EXPECT_FALSE(dialog.submit()); // closed once
    }
    {
        // After the edit the text "1" differs from the reset value, so the secondary action closes
        // with "7890" and drops what was typed.
        InputDialog dialog(contentOf(QStringLiteral("7890"), QStringLiteral("7890")));
        dialog.edit(QStringLiteral("1"));
        dialog.secondary();
        EXPECT_EQ(dialog.result(), QStringLiteral("7890"));
    }
    {
        // Here the text equals the reset value, so the same action cancels: the dialog closes
        // without a result.
        InputDialog dialog(contentOf(QStringLiteral("a"), QStringLiteral("a")));
        dialog.secondary();
        EXPECT_TRUE(dialog.closed());
        EXPECT_EQ(dialog.routeResult(), std::nullopt);
    }
}

TEST(InputDialog, ValidatesOnInteractionAndKeepsInvalidTextOpen)
{
    InputDialogContent content = contentOf(QString());
    // Returns a message for bad text and an empty optional for good text. Because of the trim,
    // text made only of spaces is refused too.
    content.validator = [](const QString &text) -> std::optional<QString> {
        return text.trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("Empty")) : std::nullopt;
    };
    InputDialog dialog(content);
    EXPECT_EQ(dialog.errorText(), QString()); // before any edit
    // A refused submit brings up the error even though nothing has been edited, and leaves the
    // dialog open for another try.
    EXPECT_FALSE(dialog.submit());
    EXPECT_FALSE(dialog.closed());
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Empty"));
    dialog.edit(QStringLiteral("ok"));
    // The edit alone clears the error, before any new submit.
    EXPECT_EQ(dialog.errorText(), QString());
    EXPECT_TRUE(dialog.submit());
}

TEST(InputDialog, KeyboardAndLimit)
{
    InputDialogContent content = contentOf(QString());
    // Without a keyboard type in the content, the dialog asks for the URL keyboard.
    EXPECT_EQ(InputDialog(content).inputMethodHints(), int(Qt::ImhUrlCharactersOnly));
    content.keyboardType = Qt::ImhDigitsOnly;
    EXPECT_EQ(InputDialog(content).inputMethodHints(), int(Qt::ImhDigitsOnly));
    content.isSecret = true;
    // Tests single bits rather than the whole value, so other hints may be set beside them.
    EXPECT_TRUE(InputDialog(content).inputMethodHints() & Qt::ImhSensitiveData);
    EXPECT_TRUE(InputDialog(content).inputMethodHints() & Qt::ImhNoPredictiveText);

    InputDialogContent limited = contentOf(QString());
    limited.maxLength = 3;
    InputDialog dialog(limited);
    // edit returns the text the dialog keeps. Starting from an empty field, text that is too long
    // is cut to the limit.
    EXPECT_EQ(dialog.edit(QStringLiteral("abcdef")), QStringLiteral("abc"));
    // The field already holds three characters, so the insertion is dropped whole. Cutting "abXc"
    // to length would give "abX" and lose the user's "c".
    EXPECT_EQ(dialog.edit(QStringLiteral("abXc")), QStringLiteral("abc")); // refused past a full field
}

TEST(InputDialog, AHostShowsTheContentAndGetsTheTypedTextBack)
{
    TypingHost host;
    host.user = [](InputDialog &dialog) {
        dialog.edit(QStringLiteral("home-wifi"));
        dialog.submit();
    };
    InputDialogContent content = contentOf(QString());
    content.suffixText = QStringLiteral("ms");
    const auto result = tovrin::test::runTask(host.showFloatingDialog(content, nullptr, true));
    EXPECT_EQ(result, QVariant(QStringLiteral("home-wifi")));
    // Checked before the next dialog is shown, which would append its title to the same list.
    EXPECT_EQ(host.titles, QList<QString>{QStringLiteral("Name")});

    host.user = [](InputDialog &dialog) { dialog.cancel(); };
    EXPECT_EQ(tovrin::test::runTask(host.showFloatingDialog(content, nullptr, true)), std::nullopt);
}

TEST(InputDialogQml, TypingSwitchesCancelAndResetAndSubmitGivesTheText)
{
    InputDialog dialog(contentOf(QStringLiteral("ab"), QStringLiteral("ab")));
    QmlScene scene(dialogScene, {360, 260});
    ASSERT_TRUE(scene.ok());
    scene.root()->setProperty("dlg", QVariant::fromValue(static_cast<QObject *>(&dialog)));
    // The lookup works only now that dlg is set; before that the Loader has created no field.
    auto *field = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("inputField")));
    auto *secondary = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("inputSecondary")));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("ab"));
    EXPECT_FALSE(dialog.showsReset());
    field->forceActiveFocus();
    // Puts the cursor after "ab", so the typed letter is appended; at position 0 the text would
    // become "cab".
    field->setProperty("cursorPosition", 2);
    typeText(scene.view(), QStringLiteral("c"));
    EXPECT_EQ(dialog.text(), QStringLiteral("abc"));
    EXPECT_TRUE(dialog.showsReset());
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene.view(), &back);
    EXPECT_EQ(dialog.text(), QStringLiteral("ab"));
    // Deleting the letter brings the text back to the reset value, so the button turns from Reset
    // to Cancel again.
    EXPECT_FALSE(dialog.showsReset());
    clickItem(scene.view(), qobject_cast<QQuickItem *>(scene.find(QStringLiteral("inputSubmit"))));
    EXPECT_EQ(dialog.result(), QStringLiteral("ab"));
}

TEST(InputDialogQml, AHostShowsTheContentThroughTheDialogViewAndGetsTheTypedTextBack)
{
    ViewHost host;
    InputDialogContent content = contentOf(QStringLiteral("80"), QStringLiteral("80"));
    content.suffixText = QStringLiteral("ms");
    QString shownSuffix;
    // Looked up anew in every script, because each shown dialog gets a scene of its own.
    const auto field
        = [](QmlScene &scene) { return qobject_cast<QQuickItem *>(scene.find(QStringLiteral("inputField"))); };
    host.user = [&](QmlScene &scene) {
        QQuickItem *input = field(scene);
        // A failed ASSERT returns only from this lambda; the host then goes on and reports
        // whatever state the view is in.
        ASSERT_NE(input, nullptr);
        // The text is copied out here because the scene is gone once the task has finished.
        shownSuffix = test::findItem(input, QStringLiteral("inputSuffix"))->property("text").toString();
        input->forceActiveFocus();
        input->setProperty("cursorPosition", 2);
        // With the cursor after "80", the extra digit makes "800", which differs from the reset
        // value and so shows that the typed text comes back.
        typeText(scene.view(), QStringLiteral("0"));
        clickItem(scene.view(), qobject_cast<QQuickItem *>(scene.find(QStringLiteral("inputSubmit"))));
    };
    EXPECT_EQ(tovrin::test::runTask(host.showFloatingDialog(content, nullptr, true)), QVariant(QStringLiteral("800")));
    EXPECT_EQ(shownSuffix, QStringLiteral("ms"));

    // Typing turns Cancel into Reset, which answers the reset value.
    host.user = [&](QmlScene &scene) {
        // The cursor position does not matter here: with a 5 anywhere, the text differs from "80"
        // and the button becomes Reset.
        field(scene)->forceActiveFocus();
        typeText(scene.view(), QStringLiteral("5"));
        clickItem(scene.view(), qobject_cast<QQuickItem *>(scene.find(QStringLiteral("inputSecondary"))));
    };
    EXPECT_EQ(tovrin::test::runTask(host.showFloatingDialog(content, nullptr, true)), QVariant(QStringLiteral("80")));

    // Cancel, and a dialog dismissed without an answer, give none.
    host.user = [&](QmlScene &scene) {
        // Nothing was typed, so the text still equals the reset value and the same button acts as
        // Cancel.
        clickItem(scene.view(), qobject_cast<QQuickItem *>(scene.find(QStringLiteral("inputSecondary"))));
    };
    EXPECT_EQ(tovrin::test::runTask(host.showFloatingDialog(content, nullptr, true)), std::nullopt);
    // Leaves the view open, so closed stays false and the host answers with nothing.
    host.user = [](QmlScene &) {};
    EXPECT_EQ(tovrin::test::runTask(host.showFloatingDialog(content, nullptr, true)), std::nullopt);
}

TEST(InputDialogQml, TheFieldTakesTheKeysAsSoonAsTheDialogShows)
{
    InputDialog dialog(contentOf(QStringLiteral("ab")));
    QmlScene scene(dialogScene, {360, 260});
    ASSERT_TRUE(scene.ok());
    scene.root()->setProperty("dlg", QVariant::fromValue(static_cast<QObject *>(&dialog)));
    auto *field = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("inputField")));
    ASSERT_NE(field, nullptr);
    // No focus call comes before this, so the view itself must have focused the field.
    EXPECT_TRUE(field->hasActiveFocus());
    // Typed without a click: a keyboard user reaches the text at once.
    typeText(scene.view(), QStringLiteral("c"));
    // The letter lands at the end, so the cursor also has to start after the existing text.
    EXPECT_EQ(dialog.text(), QStringLiteral("abc"));
}

TEST(InputDialogQml, SubmitOnAnEmptyFieldGivesTheEmptyText)
{
    InputDialog dialog(contentOf(QString()));
    QmlScene scene(dialogScene, {360, 260});
    ASSERT_TRUE(scene.ok());
    scene.root()->setProperty("dlg", QVariant::fromValue(static_cast<QObject *>(&dialog)));
    clickItem(scene.view(), qobject_cast<QQuickItem *>(scene.find(QStringLiteral("inputSubmit"))));
    ASSERT_TRUE(dialog.result().has_value());
    EXPECT_TRUE(dialog.result()->isEmpty());
}

TEST(InputDialogQml, TypingPastTheGraphemeLimitIsRefused)
{
    InputDialogContent content = contentOf(QString());
    content.maxLength = 32;
    InputDialog dialog(content);
    QmlScene scene(dialogScene, {360, 260});
    ASSERT_TRUE(scene.ok());
    scene.root()->setProperty("dlg", QVariant::fromValue(static_cast<QObject *>(&dialog)));
    auto *field = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("inputField")));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    // This family is one visible character made of three emoji and two joiners, 8 UTF-16 units in
    // all. Thirty-two of them take 256 units, so a limit counted by QString length would already
    // stop after four.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    // One press more than the limit, so the last one has to be refused.
    for (int i = 0; i < 33; ++i) {
        typeText(scene.view(), family);
    }
    EXPECT_EQ(dialog.text(), family.repeated(32));
    // The field is checked as well as the dialog, so it cannot go on showing a character that the
    // dialog refused.
    EXPECT_EQ(field->property("text").toString(), family.repeated(32));
}

TEST(SecretTextFieldQml, OnePressOfTheEyeShowsTheText)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item { SecretTextField { objectName: "secret"; width: 300; text: "hunter2" } }
)",
        {320, 80});
    ASSERT_TRUE(scene.ok());
    QObject *field = scene.find(QStringLiteral("secret"));
    QObject *glyph = scene.find(QStringLiteral("secretEyeGlyph"));
    auto *eye = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("secretEye")));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(field->property("echoMode").toInt(), 2); // TextInput.Password
    // Remembered before the click, since the test asks only that the icon changes, not which one
    // is shown.
    const QVariant eyeGlyph = glyph->property("glyph");
    clickItem(scene.view(), eye);
    EXPECT_EQ(field->property("echoMode").toInt(), 0); // TextInput.Normal
    EXPECT_NE(glyph->property("glyph"), eyeGlyph);
    EXPECT_EQ(field->property("displayText").toString(), QStringLiteral("hunter2"));
}

TEST(SearchFieldQml, PasteKeeps128AndClearingReportsEmpty)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    property var reports: []
    SearchField { objectName: "search"; width: 300; onChanged: (text) => reports.push(text) }
}
)",
        {320, 80});
    ASSERT_TRUE(scene.ok());
    auto *field = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("search")));
    auto *clear = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("searchClear")));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());
    field->forceActiveFocus();
    // Replaces the content of the application's clipboard; 200 characters exceed the 128 that the
    // field keeps.
    QGuiApplication::clipboard()->setText(QString(200, QLatin1Char('x')));
    // Calls the field's paste by name, so the test does not depend on a platform's key shortcut.
    QMetaObject::invokeMethod(field, "paste");
    EXPECT_EQ(field->property("text").toString(), QString(128, QLatin1Char('x')));
    EXPECT_TRUE(clear->isVisible());
    clickItem(scene.view(), clear);
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_FALSE(clear->isVisible());
    // Only the last report is compared, so the number of change signals is left open; clearing
    // must be reported through the same handler as typing.
    const QVariantList reports = scene.root()->property("reports").toList();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().toString(), QString());
}

TEST(CommonCardQml, RingOnlyAfterKeyFocusAndPassiveCardsKeepTheirColours)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    property int presses: 0
    // The root's adapter keeps the keyboard-focus flag running.
    RemoteFocusAdapter { enabled: false }
    CommonCard { objectName: "plain"; x: 10; y: 10; width: 80; height: 40; pressAction: () => presses++ }
    CommonCard { objectName: "danger"; x: 100; y: 10; width: 80; height: 40; destructive: true; pressAction: () => presses++ }
    CommonCard { objectName: "passive"; x: 10; y: 60; width: 80; height: 40; passive: true; pressAction: () => presses++ }
    CommonCard { objectName: "idle"; x: 100; y: 60; width: 80; height: 40 }
}
)",
        {200, 120});
    ASSERT_TRUE(scene.ok());
    auto *plain = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("plain")));
    auto *danger = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("danger")));
    auto *passive = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("passive")));
    auto *idle = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("idle")));
    ASSERT_TRUE(plain && danger && passive && idle);

    // A click gives the card focus but must not show the ring, which is kept for focus reached by
    // key.
    clickItem(scene.view(), plain);
    EXPECT_EQ(scene.root()->property("presses").toInt(), 1);
    EXPECT_TRUE(plain->hasActiveFocus());
    EXPECT_FALSE(plain->property("showsRing").toBool());

    // Tab moves from the clicked card to the next one, so this focus change comes from the
    // keyboard.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene.view(), &tab);
    ASSERT_TRUE(danger->hasActiveFocus());
    EXPECT_TRUE(danger->property("showsRing").toBool());
    auto *background = qvariant_cast<QQuickItem *>(danger->property("background"));
    ASSERT_NE(background, nullptr);
    // The card's outline draws the ring inside itself.
    EXPECT_EQ(background->property("borderWidth").toInt(), 2);
    EXPECT_EQ(background->property("borderColor").value<QColor>(), danger->property("ringColor").value<QColor>());
    // The destructive card uses a ring colour of its own.
    EXPECT_NE(danger->property("ringColor"), plain->property("ringColor"));

    clickItem(scene.view(), passive);
    // The count stays at 1: the passive card ignores the click although it has a press action. It
    // still looks like a normal card, whereas the card without an action has a different content
    // colour.
    EXPECT_EQ(scene.root()->property("presses").toInt(), 1);
    EXPECT_EQ(passive->property("contentColor"), plain->property("contentColor"));
    EXPECT_EQ(passive->property("fillColor"), plain->property("fillColor"));
    EXPECT_NE(idle->property("contentColor"), plain->property("contentColor"));
}

TEST(TonalButtonGroupQml, SecondaryPressAndSecondFingerLeaveTheGlowAlone)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    TonalButtonGroup {
        objectName: "group"
        glass: true
        Rectangle { width: 44; height: 44 }
        Rectangle { width: 44; height: 44 }
    }
}
)",
        {120, 60});
    ASSERT_TRUE(scene.ok());
    auto *group = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("group")));
    ASSERT_NE(group, nullptr);
    QQuickView &view = scene.view();
    const QPointF at(20, 20);
    QMouseEvent right(
        QEvent::MouseButtonPress, at, at, view.mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &right);
    EXPECT_FALSE(group->property("glowing").toBool());
    QMouseEvent rightUp(
        QEvent::MouseButtonRelease, at, at, view.mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &rightUp);

    // Static, so the device outlives the scene and its window, which may still refer to it after
    // touches were delivered.
    static QPointingDevice touchScreen(QStringLiteral("test touch"), 4242, QInputDevice::DeviceType::TouchScreen,
        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    const auto touch = [&](QEvent::Type type, QList<QEventPoint> points) {
        QTouchEvent event(type, &touchScreen, Qt::NoModifier, points);
        // Touches go straight to the group item, bypassing the window's hit testing, so the
        // buttons inside it take no part.
        QCoreApplication::sendEvent(group, &event);
    };
    touch(QEvent::TouchBegin, {QEventPoint(1, QEventPoint::Pressed, at, at)});
    EXPECT_TRUE(group->property("glowing").toBool());
    // Finger 2 lands and lifts while finger 1 stays down. The glow belongs to the first finger, so
    // it must survive that release and end only when finger 1 lifts.
    touch(QEvent::TouchUpdate,
        {QEventPoint(1, QEventPoint::Stationary, at, at), QEventPoint(2, QEventPoint::Pressed, at, at)});
    touch(QEvent::TouchUpdate,
        {QEventPoint(1, QEventPoint::Stationary, at, at), QEventPoint(2, QEventPoint::Released, at, at)});
    EXPECT_TRUE(group->property("glowing").toBool());
    touch(QEvent::TouchEnd, {QEventPoint(1, QEventPoint::Released, at, at)});
    EXPECT_FALSE(group->property("glowing").toBool());
}
