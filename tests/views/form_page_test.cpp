#include "manual_animation_driver.h"
#include "page_shots.h"
#include "qml_scene.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

class FormPageTest : public ::testing::Test {
protected:
    void SetUp() override { test::loadPageShotLocale(QStringLiteral("en")); }

    static QQuickItem *itemIn(QmlScene &scene, const char *name)
    {
        return test::findItem(scene.view().contentItem(), QString::fromLatin1(name));
    }
};

TEST_F(FormPageTest, ConfirmReadsSaveWithoutALabelAndNeedsAnAction)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
Item {
    property alias page: page
    property alias sheetPage: sheetPage
    FormPage { id: page; width: 400; height: 300; title: "T" }
    SheetProvider {
        y: 300; width: 400; height: 300
        type: SheetType.FormSheet
        FormPage { id: sheetPage; anchors.fill: parent; title: "T"; submitAction: () => {} }
    }
}
)",
        QSize(400, 600));
    ASSERT_TRUE(scene.ok());
    auto *page = scene.root()->property("page").value<QQuickItem *>();
    auto *sheetPage = scene.root()->property("sheetPage").value<QQuickItem *>();
    QQuickItem *confirm = test::findItem(page, QStringLiteral("formConfirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(page->property("confirmAction").toMap().value(QStringLiteral("tooltip")).toString(), u"Save");
    EXPECT_EQ(confirm->property("Accessible.name"), QVariant()) << "read through the entry, not the item";
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(test::findItem(page, QStringLiteral("formFoot"))->isVisible());

    // In a form sheet: no bar button, the foot row's Cancel and "Save".
    EXPECT_FALSE(test::findItem(sheetPage, QStringLiteral("formConfirm"))->isVisible());
    QQuickItem *submit = test::findItem(sheetPage, QStringLiteral("formSubmit"));
    ASSERT_NE(submit, nullptr);
    EXPECT_TRUE(submit->isVisible());
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(submit->property("text").toString(), u"Save");
    EXPECT_EQ(test::findItem(sheetPage, QStringLiteral("formCancel"))->property("text").toString(), u"Cancel");

    page->setProperty("submitLabel", QStringLiteral("Add"));
    page->setProperty("submitAction", sheetPage->property("submitAction"));
    EXPECT_EQ(page->property("confirmAction").toMap().value(QStringLiteral("tooltip")).toString(), u"Add");
    EXPECT_TRUE(confirm->isEnabled());
}

TEST_F(FormPageTest, BannerShrinksOverItsTimeAndLeavesNoGap)
{
    test::ManualAnimationDriver driver;
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
FormPage {
    title: "T"
    issueText: "Something is wrong"
    Section { width: parent.width; objectName: "first"; DecorationListItem { title: "Row" } }
}
)",
        QSize(400, 400));
    ASSERT_TRUE(scene.ok());
    driver.advanceBy(400);
    QQuickItem *banner = itemIn(scene, "errorBanner");
    QQuickItem *first = itemIn(scene, "first");
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(first, nullptr);
    const double open = banner->height();
    ASSERT_GT(open, 20);
    ASSERT_TRUE(test::waitForFrames(scene.view(), 2));
    const double firstOpen = first->mapToScene({0, 0}).y();

    scene.root()->setProperty("issueText", QString());
    driver.advanceBy(150);
    EXPECT_GT(banner->height(), 0);
    EXPECT_LT(banner->height(), open);
    driver.advanceBy(160);
    EXPECT_EQ(banner->height(), 0);
    EXPECT_FALSE(banner->isVisible());
    ASSERT_TRUE(test::waitForFrames(scene.view(), 2));
    // The first section moves up by the banner and the gap below it: nothing is left above it.
    EXPECT_DOUBLE_EQ(first->mapToScene({0, 0}).y(), itemIn(scene, "formBody")->mapToScene({0, 0}).y());
    EXPECT_LT(first->mapToScene({0, 0}).y(), firstOpen - open);
}

TEST_F(FormPageTest, RowPaintsTheErrorFlagAndShiftsItsFieldToTheLineEnd)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
Column {
    width: 400
    readonly property color errorContainer: Theme.colors.errorContainer
    readonly property color raised: probe.SurfaceScope.raisedColor
    Item { id: probe; width: 1; height: 1 }
    Section { width: 400; FormRow { objectName: "plain"; width: 400; title: "A" } }
    Section { width: 400; FormRow { objectName: "flagged"; width: 400; title: "B"; error: true } }
    Section {
        width: 400
        FormRow { width: 400; title: "C"; valueControl: FormRowTextField { objectName: "ltrField"; text: "1" } }
    }
    Section {
        width: 400
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        FormRow { width: 400; title: "D"; valueControl: FormRowTextField { objectName: "rtlField"; text: "1" } }
    }
}
)",
        QSize(400, 400));
    ASSERT_TRUE(scene.ok());
    const QImage image = scene.grab();
    const auto colourAt = [&](const char *name) {
        QQuickItem *row = itemIn(scene, name);
        const QPointF at = row->mapToScene({row->width() - 6, row->height() / 2});
        return image.pixelColor(at.toPoint());
    };
    const QColor errorContainer = scene.root()->property("errorContainer").value<QColor>();
    const QColor raised = scene.root()->property("raised").value<QColor>();
    EXPECT_TRUE(test::near(colourAt("flagged"), errorContainer)) << colourAt("flagged").name().toStdString();
    EXPECT_TRUE(test::near(colourAt("plain"), raised)) << colourAt("plain").name().toStdString();

    for (const auto &[name, shift] : {std::pair{"ltrField", 3.0}, std::pair{"rtlField", -3.0}}) {
        QQuickItem *field = itemIn(scene, name);
        ASSERT_NE(field, nullptr);
        EXPECT_DOUBLE_EQ(field->mapToItem(field->parentItem(), QPointF(0, 0)).x() - field->x(), shift) << name;
    }
}

TEST_F(FormPageTest, TabWalksFieldsAndRowsInOrderAndSpacePressesAnEntryButton)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
FormPage {
    id: page
    title: "T"
    property int taps: 0
    property int presses: 0
    Section {
        width: parent.width
        FormRow { title: "One"; valueControl: FormRowTextField { objectName: "one"; textInputAction: "next" } }
        FormRow { title: "Two"; valueControl: FormRowTextField { objectName: "two" } }
        FormRow { title: "Three"; valueControl: FormRowTextField { objectName: "three" } }
        FormRow {
            objectName: "tapRow"
            title: "Four"
            tapAction: () => page.taps++
            leading: EntryButton { objectName: "entry"; pressAction: () => page.presses++ }
        }
    }
}
)",
        QSize(400, 500));
    ASSERT_TRUE(scene.ok());
    QQuickView &view = scene.view();
    QQuickItem *one = itemIn(scene, "one");
    ASSERT_NE(one, nullptr);
    one->forceActiveFocus();
    QQuickItem *tapCard = test::findItem(itemIn(scene, "tapRow"), QStringLiteral("rowCard"));
    QQuickItem *entry = test::findItem(itemIn(scene, "entry"), QStringLiteral("entryButton"));
    const QList<QQuickItem *> order{one, itemIn(scene, "two"), itemIn(scene, "three"), tapCard, entry};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(&view, Qt::Key_Tab);
        EXPECT_TRUE(order.at(i)->hasActiveFocus()) << "forward step " << i;
    }
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(order.at(i)->hasActiveFocus()) << "back step " << i;
    }
    // Return in a "next" field moves on.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(order.at(1)->hasActiveFocus());

    tapCard->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(scene.root()->property("taps").toInt(), 2);
    entry->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(scene.root()->property("presses").toInt(), 1);
}

const QByteArray kSampleFormPage = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
import Tovrin.L10n
FormPage {
    title: L10n.mixedPort
    issueText: L10n.portTip(L10n.mixedPort)
    submitAction: () => {}
    Section {
        width: parent.width
        FormRow {
            title: L10n.mixedPort
            error: true
            valueControl: FormRowTextField { text: "80"; digitsOnly: true; maxLength: 5 }
        }
        FormRow {
            title: L10n.socksPort
            leading: EntryButton { pressAction: () => {} }
            valueControl: FormRowTextField { text: "7891"; digitsOnly: true }
        }
        FormRow {
            title: L10n.redirPort
            leading: EntryButton { add: false; pressAction: () => {} }
            valueControl: FormRowTextField { hintText: L10n.port }
        }
    }
}
)";

TEST_F(FormPageTest, SamplePageShots)
{
    test::takePageShots(QStringLiteral("form_page-banner"), kSampleFormPage);
}

const QByteArray kEntryDialogShotScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
import Tovrin.L10n
Item {
    id: root
    property Item opener: null
    function open(batch) {
        ListEntryDialogs.show(root.opener, {items: ["a.test", "b.test"], maxLength: 12, batchLabel: L10n.value,
                                            validator: value => value.indexOf("!") >= 0 ? L10n.emptyTip(L10n.key) : null},
                              () => {})
    }
    // The dialog is the kit's alert: a navigator is above its opener, as on every screen.
    ViewScope {
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        Navigator {
            anchors.fill: parent
            initialPage: Component { Item { Component.onCompleted: root.opener = this } }
        }
    }
}
)";

TEST_F(FormPageTest, EntryDialogShots)
{
    const auto openSingle = [](QmlScene &scene) {
        QMetaObject::invokeMethod(scene.root(), "open", Q_ARG(QVariant, false));
        ASSERT_TRUE(test::waitFor([&] { return itemIn(scene, "valueField") != nullptr; }));
        ASSERT_TRUE(test::waitFor([&] { return itemIn(scene, "valueField")->hasActiveFocus(); }));
        QTest::keyClick(&scene.view(), 'c');
    };
    test::takePageShots(QStringLiteral("entry_dialog-single"), kEntryDialogShotScene, openSingle);
    test::takePageShots(QStringLiteral("entry_dialog-batch_issues"), kEntryDialogShotScene, [&](QmlScene &scene) {
        openSingle(scene);
        QMetaObject::invokeMethod(itemIn(scene, "batchToggle"), "clicked");
        ASSERT_TRUE(test::waitFor([&] { return itemIn(scene, "batchField")->hasActiveFocus(); }));
        itemIn(scene, "batchField")
            ->setProperty("text", QStringLiteral("c\na.test\nwrong!\nmuch-too-long.test\nd.test\nx!\ny!"));
    });
}

} // namespace
