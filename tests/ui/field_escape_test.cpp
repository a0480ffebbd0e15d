#include "qml_scene.h"
#include "routes_at_rest.h"

#include "ui/input/field_escape.h"
#include "ui/input/input_dialog.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// The kit's own fields on the first page of a root navigator, a form sheet
// with a search field, and input dialogs, plain and secret. The page's and
// the sheet's own Escape handlers count what the fields pass on: in the
// application that is the window's back request.
const QByteArray fieldEscapeScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property int passedOn: 0
    property var reports: []
    property InputDialog dialog: null
    property var dialogResult: "open"
    ViewScope {
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        Navigator {
            objectName: "nav"
            isRoot: true
            anchors.fill: parent
            initialPage: Component {
                Rectangle {
                    objectName: "page"
                    color: Theme.colors.surface
                    Keys.onEscapePressed: root.passedOn++
                    Column {
                        x: 20
                        y: 20
                        spacing: 12
                        SearchField {
                            objectName: "search"
                            width: 300
                            onChanged: text => root.reports.push(text)
                        }
                        SecretTextField {
                            objectName: "secret"
                            width: 300
                        }
                    }
                }
            }
        }
    }
    Component {
        id: sheetPage
        Rectangle {
            objectName: "sheetPage"
            implicitHeight: 200
            Keys.onEscapePressed: root.passedOn++
            SearchField {
                objectName: "sheetSearch"
                width: 300
            }
        }
    }
    Component {
        id: inputRoute
        InputDialogRoute {}
    }
    function openMenu(anchor) {
        PopupMenus.showOver(anchor, [{"label": "One", "onPressed": () => {}}])
    }
    function openSheet(context) {
        Sheets.showFormSheet(context, sheetPage)
    }
    function openDialog(context, obscure) {
        root.dialogResult = "open"
        root.dialog = InputDialogs.create({"title": "Name", "value": "", "obscure": obscure})
        FloatingDialogs.show(context, inputRoute, {"dialog": root.dialog}, true, result => root.dialogResult = result)
    }
}
)";

class FieldEscapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(fieldEscapeScene, QSize(420, 640));
        ASSERT_TRUE(scene->ok());
    }

    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        return qobject_cast<QQuickItem *>(scene->find(QString::fromLatin1(name)));
    }
    [[nodiscard]] int passedOn() const { return scene->root()->property("passedOn").toInt(); }
    [[nodiscard]] static QString textOf(const QQuickItem *field) { return field->property("text").toString(); }
    void escape() { QTest::keyClick(&scene->view(), Qt::Key_Escape); }
    /// Types into the focused field, key by key.
    void typeKeys(const char *text)
    {
        for (const char *c = text; *c != '\0'; ++c) {
            QTest::keyClick(&scene->view(), *c);
        }
    }
    void type(QQuickItem *field, const char *text)
    {
        field->forceActiveFocus(Qt::MouseFocusReason);
        typeKeys(text);
    }
    [[nodiscard]] bool atRest() const { return test::routesAtRest(scene->root()); }

    std::unique_ptr<QmlScene> scene;
};

// On a page, the first Escape is the field's: the search field empties
// itself and keeps the keys, the next one (or the first in any other
// field) hands the keys to the page. Only an Escape with no field focused
// passes on.
TEST_F(FieldEscapeTest, OnAPageEachKitFieldTakesEscapeBeforeItPassesOn)
{
    const struct {
        const char *field;
        const char *typed;
        const char *kept;
        int escapesTaken;
    } cases[] = {
        {"search", "tok", "", 2},
        {"secret", "hunter2", "hunter2", 1},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.field);
        QQuickItem *field = item(row.field);
        ASSERT_NE(field, nullptr);
        type(field, row.typed);
        ASSERT_EQ(textOf(field), QString::fromLatin1(row.typed));
        const int before = passedOn();
        for (int i = 1; i < row.escapesTaken; ++i) {
            escape();
            EXPECT_TRUE(field->hasActiveFocus()) << "a search that holds text keeps the keys while it clears";
        }
        escape();
        EXPECT_EQ(textOf(field), QString::fromLatin1(row.kept));
        EXPECT_FALSE(field->hasActiveFocus());
        EXPECT_TRUE(item("page")->hasActiveFocus()) << "the page has the keys";
        EXPECT_EQ(passedOn(), before) << "the field's Escapes went no further";
        escape();
        EXPECT_EQ(passedOn(), before + 1);
    }
    // The cleared search told its owner, as its clear button does.
    const QVariantList reports = scene->root()->property("reports").toList();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().toString(), QString());
}

// A sheet's field passes Escape on to what closes the sheet, text and
// keys as they were.
TEST_F(FieldEscapeTest, InASheetTheFieldPassesEscapeOn)
{
    QMetaObject::invokeMethod(scene->root(), "openSheet", Q_ARG(QVariant, QVariant::fromValue(item("page"))));
    ASSERT_TRUE(test::waitFor([this] { return item("sheetSearch") != nullptr && atRest(); }, 10000));
    QQuickItem *field = item("sheetSearch");
    EXPECT_FALSE(FieldEscape::onPageInFront(field));
    EXPECT_FALSE(FieldEscape::onPageInFront(item("search"))) << "the page under the sheet is not in front";
    type(field, "tok");
    escape();
    EXPECT_EQ(passedOn(), 1);
    EXPECT_EQ(textOf(field), u"tok");
    EXPECT_TRUE(field->hasActiveFocus());
}

// An open menu takes Escape before the page's field: the search keeps its
// text and the page stays out of it.
TEST_F(FieldEscapeTest, AnOpenMenuComesBeforeThePagesField)
{
    QQuickItem *field = item("search");
    ASSERT_NE(field, nullptr);
    type(field, "tok");
    QMetaObject::invokeMethod(scene->root(), "openMenu", Q_ARG(QVariant, QVariant::fromValue(field)));
    ASSERT_TRUE(test::waitFor([&] { return !FieldEscape::onPageInFront(field) && atRest(); }, 10000));
    escape();
    EXPECT_EQ(textOf(field), u"tok");
}

// An input dialog, plain or secret, is cancelled by one Escape from its
// field: it closes with nothing.
TEST_F(FieldEscapeTest, OneEscapeInAnInputDialogsFieldCancelsIt)
{
    for (const bool obscure : {false, true}) {
        SCOPED_TRACE(obscure ? "secret" : "plain");
        QMetaObject::invokeMethod(
            scene->root(), "openDialog", Q_ARG(QVariant, QVariant::fromValue(item("page"))), Q_ARG(QVariant, obscure));
        const char *name = obscure ? "secretField" : "inputField";
        ASSERT_TRUE(test::waitFor([&] { return item(name) != nullptr && item(name)->hasActiveFocus(); }, 10000));
        typeKeys("typed");
        auto *dialog = scene->root()->property("dialog").value<InputDialog *>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->text(), u"typed");
        escape();
        EXPECT_TRUE(dialog->closed());
        EXPECT_EQ(dialog->result(), std::nullopt);
        ASSERT_TRUE(
            test::waitFor([this] { return atRest() && !scene->root()->property("dialogResult").isValid(); }, 10000));
        EXPECT_EQ(passedOn(), 0);
    }
}

} // namespace
