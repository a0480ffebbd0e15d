/*
 * Opens the list entry dialog from a small scene and drives it with key events, in single and in
 * batch mode. Each test calls open() with the list's present entries, types, and then reads the
 * scene's `result`, which stays "pending" until the dialog answers. Waiting for `result` to change
 * is how a test knows that the dialog has closed with an answer; a short pause followed by
 * "pending" shows that a submit was refused.
 */
#include "opener_scene.h"
#include "qml_scene.h"

#include "l10n/app_localizations.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

// The suite's own QML module, imported once for all its files (the kit's is
// imported by the scene helper).
Q_IMPORT_QML_PLUGIN(Tovrin_ViewsPlugin)

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// An answer of undefined is stored as "none", which keeps a dismissed dialog apart from one still
// open. The check for null covers an answer that arrives while the scene is being taken down.
const QByteArray kEntryDialogScene = test::openerScene(R"(
    property var result: "pending"
    function open(options) {
        result = "pending"
        ListEntryDialogs.show(root.opener, options, answer => {
            if (root !== null)
                root.result = answer === undefined ? "none" : answer
        })
    }
)");

class EntryDialogWindowTest : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt}); }

    // Opens the dialog over `items`, adding (no old value) or editing one.
    void open(const QStringList &items, const QVariant &oldValue = {})
    {
        ASSERT_TRUE(scene.ok());
        QVariantMap options{{QStringLiteral("items"), items}, {QStringLiteral("maxLength"), 64},
            {QStringLiteral("batchLabel"), QStringLiteral("Hosts")}};
        // The key is left out when adding. Its presence is what turns the dialog into an editing
        // one, with another title and no batch toggle.
        if (oldValue.isValid()) {
            options.insert(QStringLiteral("oldValue"), oldValue);
        }
        QMetaObject::invokeMethod(scene.root(), "open", Q_ARG(QVariant, options));
        ASSERT_TRUE(test::waitFor([this] { return item("valueField") != nullptr; }));
        // The tests type straight after open(), so the field must have the focus by then.
        ASSERT_TRUE(test::waitFor([this] { return item("valueField")->hasActiveFocus(); }));
    }

    [[nodiscard]] QQuickItem *item(const char *name)
    {
        // The search starts at the window's content item, so it reaches the dialog as well as the
        // scene under it.
        return test::findItem(scene.view().contentItem(), QString::fromLatin1(name));
    }
    [[nodiscard]] QVariant result() const { return scene.root()->property("result"); }
    void type(const QString &text)
    {
        // Sends one key click per character, with a newline as Return. Characters have to be
        // Latin-1, since toLatin1() gives 0 for others.
        for (const QChar c : text) {
            if (c == u'\n') {
                QTest::keyClick(&scene.view(), Qt::Key_Return);
            } else {
                QTest::keyClick(&scene.view(), c.toLatin1());
            }
        }
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&scene.view(), key, modifiers);
    }
    void toggleBatch()
    {
        QQuickItem *toggle = item("batchToggle");
        ASSERT_NE(toggle, nullptr);
        // Emits the toggle's signal by name, which needs no pointer position and no finished
        // layout.
        QMetaObject::invokeMethod(toggle, "clicked");
    }

    // Built together with the fixture, so before SetUp() loads the locale. The texts the tests
    // compare come from a dialog opened after that.
    QmlScene scene{kEntryDialogScene, QSize(600, 500)};
};

TEST_F(EntryDialogWindowTest, BatchOffersTwoValuesAndCtrlReturnConfirms)
{
    open({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    toggleBatch();
    ASSERT_TRUE(test::waitFor([this] { return item("batchField")->hasActiveFocus(); }));
    // A comma separates values just as a line break does, and the blank after it is trimmed: "a,
    // b" gives a and b.
    type(QStringLiteral("a, b"));
    EXPECT_EQ(item("batchAssist")->property("text").toString(), QStringLiteral("2 to add, 0 skipped as existing"));
    EXPECT_TRUE(item("entryConfirm")->isEnabled());
    // In the batch field a plain Return starts a new line, so confirming takes Ctrl as well.
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([this] { return result() != QStringLiteral("pending"); }));
    EXPECT_EQ(result().toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(EntryDialogWindowTest, OnlyExistingValuesKeepConfirmDisabled)
{
    open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    toggleBatch();
    ASSERT_TRUE(test::waitFor([this] { return item("batchField")->hasActiveFocus(); }));
    type(QStringLiteral("a\nb\nc"));
    EXPECT_EQ(item("batchAssist")->property("text").toString(), QStringLiteral("0 to add, 3 skipped as existing"));
    EXPECT_FALSE(item("entryConfirm")->isEnabled());
    // The shortcut must respect the disabled button. As no event marks a refused submit, the test
    // pauses and then looks for an unchanged result.
    key(Qt::Key_Return, Qt::ControlModifier);
    QTest::qWait(50);
    EXPECT_EQ(result(), QStringLiteral("pending"));
}

TEST_F(EntryDialogWindowTest, ToggleCopiesTheTrimmedTextOnlyIntoAnEmptyBatch)
{
    open({QStringLiteral("a")});
    type(QStringLiteral("  x  "));
    toggleBatch();
    ASSERT_TRUE(test::waitFor([this] { return item("batchField")->hasActiveFocus(); }));
    EXPECT_EQ(item("batchField")->property("text").toString(), QStringLiteral("x"));
    QMetaObject::invokeMethod(item("batchField"), "selectAll");
    // Replaces the copied "x", so that the two modes now hold different texts.
    type(QStringLiteral("y"));
    toggleBatch();
    ASSERT_TRUE(test::waitFor([this] { return item("valueField")->hasActiveFocus(); }));
    // The single field keeps its blanks: trimming applied to the copy, not to the source.
    EXPECT_EQ(item("valueField")->property("text").toString(), QStringLiteral("  x  "));
    toggleBatch();
    // The batch already holds "y", so the second switch must not copy "x" over it.
    EXPECT_EQ(item("batchField")->property("text").toString(), QStringLiteral("y"));
}

TEST_F(EntryDialogWindowTest, EditingHasNoToggle)
{
    open({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("b"));
    EXPECT_FALSE(item("batchToggle")->isVisible());
    EXPECT_EQ(item("dialogTitle")->property("text").toString(), QStringLiteral("Edit"));
    // Unchanged, the edited value passes although the list holds it.
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([this] { return result() != QStringLiteral("pending"); }));
    EXPECT_EQ(result().toStringList(), QStringList{QStringLiteral("b")});
}

TEST_F(EntryDialogWindowTest, EscapeGivesNone)
{
    open({QStringLiteral("a")});
    type(QStringLiteral("q"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([this] { return result() != QStringLiteral("pending"); }));
    EXPECT_EQ(result(), QStringLiteral("none"));
}

TEST_F(EntryDialogWindowTest, ReturnSubmitsOnlyAValidText)
{
    open({QStringLiteral("a")});
    // "a" is in the list already, so Return has to show the error and leave the dialog open.
    type(QStringLiteral("a"));
    key(Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(result(), QStringLiteral("pending"));
    EXPECT_EQ(item("valueError")->property("text").toString(), QStringLiteral("Value already exists"));
    key(Qt::Key_Backspace);
    // The surrounding blanks and the quotes are both stripped, so the answer is the bare word.
    type(QStringLiteral(" \"new\" "));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([this] { return result() != QStringLiteral("pending"); }));
    EXPECT_EQ(result().toStringList(), QStringList{QStringLiteral("new")});
}

} // namespace
