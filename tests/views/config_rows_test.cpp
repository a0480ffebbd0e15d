/*
 * Drives the settings rows through a real QML scene with clicks and key presses, and checks what
 * reaches the preferences. Each row is bound to one field of patchClashConfigProvider, so an edit
 * travels from the row through its binding into the container and from there to the saved
 * document. Tests read that document back, and several then rebuild the session with restartRows()
 * to see the stored value shown again. The view and the bindings' owner belong to one session and
 * are dropped, in that order, before another starts.
 */
#include "manual_animation_driver.h"
#include "menu_rows.h"
#include "settings_fixture.h"

#include "support/log_capture.h"

#include "ui/popup/common_popup_box.h"
#include "ui/popup/common_popup_menu.h"
#include "ui/popup/common_popup_route.h"
#include "views/settings_rows/config_rows.h"
#include "views/settings_rows/setting_binding.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// The root's binding properties are filled in by showRows(). `normalizer` and `allowEmpty` reach
// only textRow, and a test can change them on the root while the scene is running; secretRow
// accepts an empty text regardless.
const QByteArray kRowsScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views

Item {
    id: root
    property SettingBinding flag
    property SettingBinding mode
    property SettingBinding name
    property SettingBinding secret
    property var normalizer: null
    property bool allowEmpty: false
    Navigator {
        anchors.fill: parent
        initialPage: Component {
            Column {
                width: 400
                Section {
                    width: 400
                    ConfigToggleItem { objectName: "toggleRow"; title: "Allow LAN"; binding: root.flag }
                    ConfigOptionsItem {
                        objectName: "optionsRow"; title: "Mode"; binding: root.mode
                        options: [0, 1, 2]
                        textBuilder: option => ["Rule", "Global", "Direct"][option]
                    }
                    ConfigTextItem {
                        objectName: "textRow"; title: "Interface name"; binding: root.name
                        maxLength: 64; allowEmpty: root.allowEmpty; normalizer: root.normalizer
                    }
                    ConfigTextItem {
                        objectName: "secretRow"; title: "Secret"; binding: root.secret
                        maxLength: 64; obscure: true; allowEmpty: true
                    }
                }
            }
        }
    }
}
)";

class ConfigRowsTest : public test::SettingsFixture {
protected:
    void SetUp() override
    {
        setUpWithSessionBus();
        // A skip raised inside a called function ends only that function, so SetUp has to check
        // for it and return before it starts a session.
        if (IsSkipped()) {
            return;
        }
        // The known starting name: tests compare against "en0" to tell an untouched setting from a
        // written one.
        seed.patchClashConfig.interfaceName = QStringLiteral("en0");
        start(seed);
    }

    // Builds fresh bindings on the current container and shows the scene with them. Entries in
    // `extra` replace the defaults of the same name. The old view must be gone before a second
    // call, because assigning `owner` destroys the previous one.
    QQuickItem *showRows(const QVariantMap &extra = {})
    {
        owner = std::make_unique<QObject>();
        QVariantMap properties{
            {QStringLiteral("flag"),
                QVariant::fromValue(SettingBinding::field(
                    *container, patchClashConfigProvider, &PatchClashConfig::allowLan, owner.get()))},
            {QStringLiteral("mode"),
                QVariant::fromValue(
                    SettingBinding::field(*container, patchClashConfigProvider, &PatchClashConfig::mode, owner.get()))},
            {QStringLiteral("name"),
                QVariant::fromValue(SettingBinding::field(
                    *container, patchClashConfigProvider, &PatchClashConfig::interfaceName, owner.get()))},
            {QStringLiteral("secret"),
                QVariant::fromValue(SettingBinding::field(
                    *container, patchClashConfigProvider, &PatchClashConfig::secret, owner.get()))},
        };
        properties.insert(extra);
        QQuickItem *root = show(kRowsScene, properties);
        // secretRow is declared last in the scene, so its presence is the sign that the rows have
        // been built. A timeout is recorded as a failure, but the root is still returned.
        EXPECT_TRUE(test::waitFor([this] { return item(QStringLiteral("secretRow")) != nullptr; }));
        return root;
    }

    void restartRows()
    {
        // The rows use bindings made with `owner` and the container, so the view goes first, then
        // the owner, and only then is the session restarted. Item pointers obtained earlier are
        // dangling afterwards, and callers look the items up again.
        view.reset();
        owner.reset();
        restart();
        showRows();
    }

    /// Opens the row's dialog and gives its field the keys.
    QQuickItem *openDialog(const QString &row)
    {
        click(item(row));
        QQuickItem *field = nullptr;
        // Each poll looks the field up afresh, so `field` ends as the last lookup's result. It is
        // null when no dialog appeared, which is why callers assert on the return value before
        // typing.
        EXPECT_TRUE(test::waitFor([&] {
            field = item(QStringLiteral("inputField"));
            return field != nullptr && field->isVisible();
        })) << row.toStdString();
        if (field != nullptr) {
            test::waitForFrames(*view, 2);
            field->forceActiveFocus();
        }
        return field;
    }
    // Closing takes time, so tests wait here before they open another dialog; otherwise the lookup
    // by name could still find the field of the one going away.
    void waitDialogClosed()
    {
        EXPECT_TRUE(test::waitFor([this] { return item(QStringLiteral("inputField")) == nullptr; }, 5000));
    }

    Config seed;
    std::unique_ptr<QObject> owner;
};

TEST_F(ConfigRowsTest, ASwitchFlippedInTheRowIsSavedAndShownByTheNextRun)
{
    showRows();
    QQuickItem *toggle = item(QStringLiteral("toggleSwitch"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->property("checked").toBool());
    click(toggle);
    EXPECT_TRUE(toggle->property("checked").toBool());
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->patchClashConfig.allowLan);

    // The switch now has to get its state from what was stored, as the earlier view and its items
    // no longer exist.
    restartRows();
    ASSERT_NE(item(QStringLiteral("toggleSwitch")), nullptr);
    EXPECT_TRUE(item(QStringLiteral("toggleSwitch"))->property("checked").toBool());
}

TEST_F(ConfigRowsTest, AChoicePickedFromTheRowsMenuIsSaved)
{
    // Popup animations advance only by the driver's steps, so the test states how much animation
    // time passes instead of waiting for it.
    test::ManualAnimationDriver driver;
    showRows();
    auto *box = qobject_cast<CommonPopupBoxState *>(item(QStringLiteral("optionsBox")));
    ASSERT_NE(box, nullptr);
    QQuickItem *button = item(QStringLiteral("optionsButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("valueText").toString(), QStringLiteral("Rule"));
    // A tap on the row opens the menu and leaves it open.
    QQuickItem *row = item(QStringLiteral("optionsRow"));
    ASSERT_NE(row, nullptr);
    // The click lands 40 units in from the row's left edge at half its height, mapped to the scene
    // because mouseClick() takes window coordinates.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
    ASSERT_TRUE(box->isOpen());
    // The popup's clock starts on the first frame drawn after it opened.
    ASSERT_TRUE(test::waitForFrames(*view, 1));
    driver.advanceBy(800);
    auto *menu = box->route()->content()->property("menuState").value<CommonPopupMenuState *>();
    ASSERT_NE(menu, nullptr);
    // Index 1 is the second option: textBuilder turns 1 into "Global", and the saved mode is
    // expected to be Mode::global.
    QQuickItem *global = test::findMenuRow(menu->cardOf(0), 1);
    ASSERT_NE(global, nullptr);
    click(global);
    driver.advanceBy(400);
    // Delivers events still queued after the last animation step before the result is read.
    QCoreApplication::processEvents();
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patchClashConfig.mode, Mode::global);
    EXPECT_EQ(button->property("valueText").toString(), QStringLiteral("Global"));

    restartRows();
    EXPECT_EQ(item(QStringLiteral("optionsButton"))->property("valueText").toString(), QStringLiteral("Global"));
}

TEST_F(ConfigRowsTest, ATextConfirmedInTheDialogIsSavedAndShownByTheNextRun)
{
    showRows();
    QQuickItem *field = openDialog(QStringLiteral("textRow"));
    ASSERT_NE(field, nullptr);
    // The field opens with the current name, so selecting it all makes the typed text replace
    // "en0" rather than be inserted into it.
    QMetaObject::invokeMethod(field, "selectAll");
    type(QStringLiteral("utun3"));
    key(Qt::Key_Return);
    waitDialogClosed();
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patchClashConfig.interfaceName, QStringLiteral("utun3"));

    restartRows();
    auto *state = item(QStringLiteral("textRow"))->property("textState").value<ConfigTextState *>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->subtitle(), QVariant(QStringLiteral("utun3")));
}

TEST_F(ConfigRowsTest, TheCurrentTextOrADismissedDialogWritesNothing)
{
    showRows();
    const QByteArray before = fileBytes();
    // Two empty reads would also compare equal, so the file must have content for the comparison
    // at the end to mean anything.
    ASSERT_FALSE(before.isEmpty());
    ASSERT_NE(openDialog(QStringLiteral("textRow")), nullptr);
    // Confirms the text as it stands, "en0"; the second dialog below changes the text but is left
    // through its secondary button.
    key(Qt::Key_Return);
    waitDialogClosed();
    ASSERT_NE(openDialog(QStringLiteral("textRow")), nullptr);
    type(QStringLiteral("x"));
    click(item(QStringLiteral("inputSecondary")));
    waitDialogClosed();
    (void)savedDocument();
    EXPECT_EQ(fileBytes(), before);
    // The container is checked as well, since a change held only in memory would not show in the
    // file.
    EXPECT_EQ(container->read(patchClashConfigProvider).interfaceName, QStringLiteral("en0"));
}

TEST_F(ConfigRowsTest, AnEntryThatNormalisesToEmptyIsRefusedWithTheTitle)
{
    showRows();
    // The row's normaliser trims; an entry of blanks is then empty.
    QQmlEngine *engine = view->engine();
    // Evaluates the arrow function in the view's own engine, so the root's `var` property holds a
    // callable JavaScript value that the binding passes on to textRow.
    view->rootObject()->setProperty(
        "normalizer", QVariant::fromValue(engine->evaluate(QStringLiteral("(t => t.trim())"))));
    QQuickItem *field = openDialog(QStringLiteral("textRow"));
    ASSERT_NE(field, nullptr);
    QMetaObject::invokeMethod(field, "selectAll");
    type(QStringLiteral("   "));
    QQuickItem *error = item(QStringLiteral("inputError"));
    ASSERT_NE(error, nullptr);
    // The message is already there while typing, before Return is pressed.
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("Interface name cannot be empty"));
    key(Qt::Key_Return);
    // Nothing observable marks a refusal, so the test allows a fixed 100 ms in which a dialog that
    // accepted the entry could start to close.
    QTest::qWait(100);
    EXPECT_NE(item(QStringLiteral("inputField")), nullptr) << "the dialog stays open";
    click(item(QStringLiteral("inputSecondary")));
    waitDialogClosed();

    auto *state = item(QStringLiteral("textRow"))->property("textState").value<ConfigTextState *>();
    ASSERT_NE(state, nullptr);
    // check() normalises first: two blanks trim to an empty text, which is an error until empty
    // texts are allowed and then yields nullopt.
    EXPECT_EQ(state->check(QStringLiteral("  ")), QStringLiteral("Interface name cannot be empty"));
    state->setAllowEmpty(true);
    EXPECT_EQ(state->check(QStringLiteral("  ")), std::nullopt);
    // Only a present, different value is written: " en0 " is the stored one.
    state->submit(QStringLiteral(" en0 "));
    EXPECT_EQ(container->read(patchClashConfigProvider).interfaceName, QStringLiteral("en0"));
    // The normalised form is what gets stored: " en1 " differs from "en0" once trimmed and is
    // written as "en1".
    state->submit(QStringLiteral(" en1 "));
    EXPECT_EQ(container->read(patchClashConfigProvider).interfaceName, QStringLiteral("en1"));
}

TEST_F(ConfigRowsTest, AnObscuredRowShowsEightBulletsAndNeverTheSecret)
{
    // One character and forty must both appear as these same eight bullets, so the mask gives away
    // nothing about the secret's length.
    const QString bullets(8, QChar(0x2022));
    struct Case {
        QString secret;
        QString shown;
    };
    // The empty one first: a save that never read the stored secret leaves it
    // in the credential store.
    for (const Case &c : {Case{QString(), QString()}, Case{QStringLiteral("Z"), bullets},
             Case{QString(40, QLatin1Char('q')), bullets}}) {
        // Each case needs its own session, so the previous view and owner are released before
        // start() runs with the changed seed.
        view.reset();
        owner.reset();
        seed.patchClashConfig.secret = c.secret;
        start(seed);
        showRows();
        QQuickItem *row = item(QStringLiteral("secretRow"));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(test::waitForFrames(*view));
        const QStringList texts = textsBelow(row);
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(texts.filter(QChar(0x2022)).isEmpty());
        } else {
            EXPECT_TRUE(texts.contains(c.shown)) << c.secret.size();
            // Compares the number of texts holding any bullet with the number holding eight in a
            // row; a shorter mask elsewhere in the row would make them differ.
            EXPECT_EQ(texts.filter(QChar(0x2022)).size(), texts.filter(bullets).size()) << "only the fixed mask";
        }
        // Every string contains the empty string, so the search makes sense only for a real
        // secret. It covers the whole window, and neither "Z" nor a run of forty "q" occurs in the
        // scene's own titles and options.
        if (!c.secret.isEmpty()) {
            for (const QString &text : textsBelow(view->contentItem())) {
                EXPECT_FALSE(text.contains(c.secret)) << text.toStdString();
            }
        }
    }
}

TEST_F(ConfigRowsTest, AFlippedSwitchReturnsWhenTheSaveFailsAndTheNextChangeIsSaved)
{
    test::LogCapture log;
    showRows();
    QQuickItem *toggle = item(QStringLiteral("toggleSwitch"));
    ASSERT_NE(toggle, nullptr);
    // Puts a directory where the preferences file belongs, so writing the file fails. The file has
    // to go first, as mkpath() cannot create a directory over it.
    ASSERT_TRUE(QFile::remove(preferencesPath()));
    ASSERT_TRUE(QDir().mkpath(preferencesPath()));
    click(toggle);
    // The switch shows the new value at once and goes back only when the save has failed, so both
    // states are checked in turn.
    EXPECT_TRUE(toggle->property("checked").toBool());
    ASSERT_TRUE(test::waitFor([&] { return !toggle->property("checked").toBool(); }, 10000));
    // Keeps events running after the rollback: a switch that flipped again, a second notice or
    // another logged failure would break the checks that follow.
    test::spinFor(1500ms);
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_EQ(host->notices, QStringList{QStringLiteral("Failed to save the change; it has been rolled back")});
    EXPECT_EQ(log.lines().filter(QStringLiteral("Preferences save failed: ")).size(), 1);

    // Frees the path so that the next save can create the file again. The rollback left the switch
    // off, so this click turns it on and `allowLan` must be saved as true.
    ASSERT_TRUE(QDir(preferencesPath()).removeRecursively());
    click(toggle);
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->patchClashConfig.allowLan);
    EXPECT_TRUE(toggle->property("checked").toBool());
}

} // namespace
