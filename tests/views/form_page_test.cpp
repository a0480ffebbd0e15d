/*
 * Tests the form page, its rows, its error banner and the compact button theme on small inline QML
 * scenes. On its own page the form confirms through a check mark in the bar; inside the kit's form
 * sheet it shows a foot row with Cancel and a confirm button instead. The sheet tests share one
 * scene and must let the opening motion end before they click, while the banner test steps the
 * animation clock by hand. Other tests measure geometry or pixels, and the last ones take
 * screenshots of sample forms and of the entry dialog.
 */
#include "manual_animation_driver.h"
#include "opener_scene.h"
#include "page_shots.h"
#include "qml_scene.h"

#include <QQuickItem>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

class FormPageTest : public ::testing::Test {
protected:
    void SetUp() override { test::loadPageShotLocale(QStringLiteral("en")); }

    // Takes the scene as an argument because each test of this class builds its own. Gives null
    // when nothing has that name, which some tests rely on to show that a part is absent.
    static QQuickItem *itemIn(QmlScene &scene, const char *name)
    {
        return test::findItem(scene.view().contentItem(), QString::fromLatin1(name));
    }
};

TEST_F(FormPageTest, ConfirmIsTheBarsCheckMarkReadingSaveWithoutALabelAndNeedsAnAction)
{
    // `countSubmit` holds a JavaScript function that the page does not use yet. C++ can read it as
    // a property and assign it to `submitAction` later, which moves the button from disabled to
    // enabled within one scene.
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
FormPage {
    property int submits: 0
    readonly property var countSubmit: () => submits++
    title: "T"
}
)",
        QSize(400, 300));
    ASSERT_TRUE(scene.ok());
    QQuickItem *page = scene.root();
    EXPECT_FALSE(page->property("inFormSheet").toBool());
    EXPECT_EQ(itemIn(scene, "scaffoldFootRow"), nullptr) << "a page has no foot row";
    QQuickItem *confirm = itemIn(scene, "scaffoldAction0");
    ASSERT_NE(confirm, nullptr);
    // Reads the map anew on each call, since the entry changes when the label is set further down.
    const auto entry = [&] { return confirm->property("entry").toMap(); };
    EXPECT_EQ(entry().value(QStringLiteral("tooltip")).toString(), u"Save");
    EXPECT_EQ(confirm->property("Accessible.name").toString(), QString()) << "the entry names it, not the item";
    EXPECT_EQ(entry().value(QStringLiteral("glyph")), page->property("confirmAction").toMap().value("glyph"));
    EXPECT_FALSE(confirm->isEnabled()) << "no submit action";

    page->setProperty("submitLabel", QStringLiteral("Add"));
    page->setProperty("submitAction", page->property("countSubmit"));
    EXPECT_EQ(entry().value(QStringLiteral("tooltip")).toString(), u"Add");
    ASSERT_TRUE(confirm->isEnabled());
    // The button's position is mapped to the scene for the click, so the layout has to be up to
    // date first.
    ASSERT_TRUE(test::waitForFrames(scene.view(), 2));
    QTest::mouseClick(&scene.view(), Qt::LeftButton, {},
        confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint());
    EXPECT_EQ(page->property("submits").toInt(), 1);
}

// The form as the settings screens show it: through the kit's form sheet,
// on a view wide enough for one.
const QByteArray kFormSheetScene = test::openerScene(R"(
    property var result: "pending"
    property int submits: 0
    property string label
    property bool withAction: true
    function open() {
        result = "pending"
        Sheets.showFormSheet(root.opener, form, answer => {
            if (root !== null)
                root.result = answer === undefined ? "none" : answer
        })
    }
    Component {
        id: form
        FormPage {
            objectName: "sheetForm"
            title: "Name"
            submitLabel: root.label
            submitAction: root.withAction ? () => root.submits++ : null
            Section {
                width: parent.width
                FormRow {
                    title: "Name"
                    valueControl: FormRowTextField { objectName: "nameField"; autofocus: true }
                }
            }
        }
    }
)");

// Adds a scene that shows the form in a sheet and can be opened more than once; each opening sets
// the result back to "pending" while the count of submits runs on.
class FormSheetTest : public FormPageTest {
protected:
    /// Opens the form and waits until its field has the keys.
    QQuickItem *open(const QString &label = {}, bool withAction = true)
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // the form.
        EXPECT_TRUE(scene.ok());
        // Label and action are set before the sheet opens, so the form is created with them.
        scene.root()->setProperty("label", label);
        scene.root()->setProperty("withAction", withAction);
        QMetaObject::invokeMethod(scene.root(), "open");
        EXPECT_TRUE(test::waitFor([this] { return item("nameField") != nullptr; }));
        EXPECT_TRUE(test::waitFor([this] { return item("nameField")->hasActiveFocus(); }));
        // The alert's motion ends before anything is clicked: the card has
        // grown back to its own size (it rises from 1.2) and stands still
        // from one frame to the next. Two equal frames alone are not enough:
        // the first frames can come before the motion's first step, and a
        // click there lands beside the button, on the barrier.
        QRectF last;
        EXPECT_TRUE(test::waitFor([&] {
            QQuickItem *card = item("formSheet");
            if (card == nullptr) {
                return false;
            }
            // The rectangle in scene coordinates includes the card's scale, while card->width()
            // does not. At scale 1.2 a card 500 wide measures 600 here, so the two agree once the
            // motion has reached scale 1.
            const QRectF now = card->mapRectToScene(card->boundingRect());
            const bool still = now == last && qFuzzyCompare(now.width(), card->width());
            last = now;
            // Waits a frame within the condition, so that the next round compares with a later
            // frame and not with the same one.
            test::waitForFrames(scene.view(), 1);
            return still;
        }));
        return item("sheetForm");
    }
    [[nodiscard]] QQuickItem *item(const char *name)
    {
        return test::findItem(scene.view().contentItem(), QString::fromLatin1(name));
    }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseClick(&scene.view(), Qt::LeftButton, {},
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void awaitClosed()
    {
        // The form leaves the item tree only after the sheet has closed, so a test may open the
        // sheet again after this.
        EXPECT_TRUE(test::waitFor([this] { return item("sheetForm") == nullptr; }, 5000));
    }
    [[nodiscard]] QVariant result() const { return scene.root()->property("result"); }
    [[nodiscard]] int submits() const { return scene.root()->property("submits").toInt(); }

    // The height matters too: the foot row test works out from 640 how tall a sheet could be.
    QmlScene scene{kFormSheetScene, QSize(900, 640)};
};

TEST_F(FormSheetTest, FootRowOffersCancelAndTheLabelAndRunsTheSubmitAction)
{
    QQuickItem *form = open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->property("inFormSheet").toBool());
    EXPECT_EQ(item("scaffoldFootCancel")->property("text").toString(), u"Cancel");
    EXPECT_EQ(item("scaffoldFootConfirm")->property("text").toString(), u"Save") << "no label: Save";
    EXPECT_EQ(item("scaffoldAction0"), nullptr) << "no check mark in a form sheet's bar";

    click("scaffoldFootConfirm");
    EXPECT_EQ(submits(), 1);
    EXPECT_EQ(result(), QVariant(QStringLiteral("pending"))) << "the action decides when the form closes";

    // The sheet is as tall as the short form, not the tallest it may be.
    QQuickItem *card = item("formSheet");
    // The card follows the form's implicit height. The limit below it is 640 less 40 at the top
    // and at the bottom, which is 560.
    EXPECT_DOUBLE_EQ(card->height(), form->implicitHeight());
    EXPECT_LT(card->height(), 640 - 2 * 40);

    click("scaffoldFootCancel");
    awaitClosed();
    EXPECT_EQ(result(), QVariant(QStringLiteral("none")));
    // The count is still that of the one confirmation, so Cancel did not run the submit action.
    EXPECT_EQ(submits(), 1);
}

TEST_F(FormSheetTest, TheLabelNamesTheConfirmationAndNoActionDisablesIt)
{
    open(QStringLiteral("Add"));
    EXPECT_EQ(item("scaffoldFootConfirm")->property("text").toString(), u"Add");
    EXPECT_TRUE(item("scaffoldFootConfirm")->isEnabled());
    click("scaffoldFootCancel");
    awaitClosed();

    // A second opening in the same scene, now without an action. The empty label also shows that
    // "Add" from the first opening does not stick.
    open({}, false);
    EXPECT_EQ(item("scaffoldFootConfirm")->property("text").toString(), u"Save");
    EXPECT_FALSE(item("scaffoldFootConfirm")->isEnabled());
    // A click on the disabled button must neither run an action nor close the form, so the count
    // stays 0 and Cancel is still there to be clicked.
    click("scaffoldFootConfirm");
    EXPECT_EQ(submits(), 0);
    click("scaffoldFootCancel");
    awaitClosed();
    EXPECT_EQ(result(), QVariant(QStringLiteral("none")));
}

TEST_F(FormSheetTest, KeysReachTheFootRowAndEscapeDismissesWithNoValue)
{
    open();
    // Tab leaves the field for Cancel, then the confirmation; Return presses it.
    QTest::keyClick(&scene.view(), Qt::Key_Tab);
    EXPECT_TRUE(item("scaffoldFootCancel")->hasActiveFocus());
    QTest::keyClick(&scene.view(), Qt::Key_Tab);
    ASSERT_TRUE(item("scaffoldFootConfirm")->hasActiveFocus());
    QTest::keyClick(&scene.view(), Qt::Key_Return);
    EXPECT_EQ(submits(), 1);
    // Focus is on the confirm button, so one step back lands on Cancel, which Space then presses.
    QTest::keyClick(&scene.view(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(item("scaffoldFootCancel")->hasActiveFocus());
    QTest::keyClick(&scene.view(), Qt::Key_Space);
    awaitClosed();
    EXPECT_EQ(result(), QVariant(QStringLiteral("none")));

    open();
    // Changes the text first, so that Escape is tried on a form with unsaved input.
    QTest::keyClick(&scene.view(), Qt::Key_A);
    QTest::keyClick(&scene.view(), Qt::Key_Escape);
    awaitClosed();
    EXPECT_EQ(result(), QVariant(QStringLiteral("none")));
    // Still the one submit from the first opening: Escape added none.
    EXPECT_EQ(submits(), 1);
}

TEST_F(FormPageTest, BannerShrinksOverItsTimeAndLeavesNoGap)
{
    // Made before the scene, so that the scene's animations run on this clock from their start and
    // time passes only through advanceBy().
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
    // Lets the banner grow to its full height before anything is measured.
    driver.advanceBy(400);
    QQuickItem *banner = itemIn(scene, "errorBanner");
    QQuickItem *first = itemIn(scene, "first");
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(first, nullptr);
    const double open = banner->height();
    // A lower bound on the open height, without which the later checks for a smaller one would say
    // little.
    ASSERT_GT(open, 20);
    ASSERT_TRUE(test::waitForFrames(scene.view(), 2));
    const double firstOpen = first->mapToScene({0, 0}).y();

    scene.root()->setProperty("issueText", QString());
    // After 150 the banner must be partly closed; after 160 more, 310 in all, it must be gone.
    // Together the checks show that it shrinks over time and does not jump.
    driver.advanceBy(150);
    EXPECT_GT(banner->height(), 0);
    EXPECT_LT(banner->height(), open);
    driver.advanceBy(160);
    EXPECT_EQ(banner->height(), 0);
    EXPECT_FALSE(banner->isVisible());
    ASSERT_TRUE(test::waitForFrames(scene.view(), 2));
    // The first section moves up by the banner and the gap below it: nothing is left above it.
    EXPECT_DOUBLE_EQ(first->mapToScene({0, 0}).y(), itemIn(scene, "formColumn")->mapToScene({0, 0}).y());
    // The section rose by more than the banner's own height, since the gap went as well.
    EXPECT_LT(first->mapToScene({0, 0}).y(), firstOpen - open);
}

TEST_F(FormPageTest, RowPaintsTheErrorFlagAndShiftsItsFieldToTheLineEnd)
{
    // `probe` lies outside the sections and is there to read the raised surface colour, against
    // which the plain row is compared. Theme supplies the error colour in the same way, so no
    // colour value is written into the test.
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
        // Samples 6 from the right edge at half height, a spot where these two rows have neither a
        // title nor a value control, so it shows the row's background.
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
        // The item's x leaves out its transforms and mapToItem() takes them in, so the difference
        // is the shift alone: 3 to the right, or 3 to the left when the layout is mirrored.
        EXPECT_DOUBLE_EQ(field->mapToItem(field->parentItem(), QPointF(0, 0)).x() - field->x(), shift) << name;
    }
}

// A long title beside a value control wraps within half the row less the
// gap, cut after two lines; without a control it takes the whole row.
TEST_F(FormPageTest, LongTitleWrapsInHalfTheRowBesideAValueControl)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
Column {
    width: 400
    readonly property string longTitle: "A title far too long for half a row, which goes on and on and on and on and on and on, and then on and on some more until no row of any width could hold it in two lines"
    Section {
        width: 400
        FormRow {
            objectName: "withValue"; width: 400; title: longTitle
            valueControl: FormRowTextField { text: "1" }
        }
    }
    Section { width: 400; FormRow { objectName: "alone"; width: 400; title: longTitle } }
}
)",
        QSize(400, 400));
    ASSERT_TRUE(scene.ok());
    ASSERT_TRUE(test::waitForFrames(scene.view(), 2));
    // Both rows have the same title and width and differ in the value control alone, so the
    // control explains any difference in the title's width.
    for (const auto &[name, half] : {std::pair{"withValue", true}, std::pair{"alone", false}}) {
        QQuickItem *row = itemIn(scene, name);
        ASSERT_NE(row, nullptr) << name;
        QQuickItem *content = test::findItem(row, QStringLiteral("formRowContent"));
        QQuickItem *title = test::findItem(row, QStringLiteral("formRowTitle"));
        QQuickItem *text = test::findItem(title, QStringLiteral("tooltipLabelText"));
        const double w = content->width();
        // Guards against a row that was not laid out, whose widths near zero could satisfy the
        // comparison below.
        ASSERT_GT(w, 200) << name;
        // 16 is the gap between title and value. For a content width of 368 the title gets (368 -
        // 16) / 2 = 176 beside a control and all 368 without one.
        EXPECT_DOUBLE_EQ(title->width(), half ? (w - 16) / 2 : w) << name;
        // Two lines and a cut text hold for both rows, as the title is too long even for the full
        // width.
        EXPECT_EQ(text->property("lineCount").toInt(), 2) << name;
        EXPECT_TRUE(text->property("truncated").toBool()) << name;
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
    // Focus sits on the card inside the row, and likewise on the inner button of the entry button,
    // so these parts are looked up and not their outer items.
    QQuickItem *tapCard = test::findItem(itemIn(scene, "tapRow"), QStringLiteral("rowCard"));
    QQuickItem *entry = test::findItem(itemIn(scene, "entry"), QStringLiteral("entryButton"));
    // The expected order of Tab stops. The tappable row comes before the button inside it,
    // although that button is drawn at the row's leading side.
    const QList<QQuickItem *> order{one, itemIn(scene, "two"), itemIn(scene, "three"), tapCard, entry};
    // The first field has focus already, so five stops take four presses.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(&view, Qt::Key_Tab);
        EXPECT_TRUE(order.at(i)->hasActiveFocus()) << "forward step " << i;
    }
    // Starts at the last stop but one, because the walk forward ended on the last, and finishes on
    // the first field. The Return check after the loop relies on that.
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
    // Space and Return each count as one tap on the row.
    EXPECT_EQ(scene.root()->property("taps").toInt(), 2);
    entry->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(scene.root()->property("presses").toInt(), 1);
}

// Filled buttons under the compact theme: 8 at the sides instead of 14 and a
// least side of 36 instead of the bar's 44, also for a button made later
// deep inside it; a theme nested in it changes only what it sets.
TEST_F(FormPageTest, CompactFilledButtonThemeNarrowsThePaddingAndTheLeastSide)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
Item {
    readonly property color primary: Theme.colors.primary
    property bool later: false
    Rectangle { anchors.fill: parent; color: "white" }
    Row {
        x: 10; y: 10
        spacing: 20
        FilledButton { objectName: "plain"; label: "Connect"; pressAction: () => {} }
        CommonMinFilledButtonTheme {
            Column {
                spacing: 30
                FilledButton { objectName: "compact"; label: "Connect"; pressAction: () => {} }
                Loader {
                    active: later
                    sourceComponent: Item {
                        implicitWidth: late.implicitWidth
                        implicitHeight: late.implicitHeight
                        FilledButton { id: late; objectName: "late"; label: "Connect"; pressAction: () => {} }
                    }
                }
                FilledButtonTheme {
                    width: childrenRect.width
                    height: childrenRect.height
                    horizontalPadding: 20
                    FilledButton { objectName: "merged"; label: "Connect"; pressAction: () => {} }
                }
            }
        }
    }
}
)",
        QSize(400, 260));
    ASSERT_TRUE(scene.ok());
    // Turned on after the scene is complete, so the button in the Loader is created late and has
    // to find the theme through its parents.
    scene.root()->setProperty("later", true);
    ASSERT_TRUE(test::waitFor([&] { return itemIn(scene, "late") != nullptr; }));
    QQuickItem *plain = itemIn(scene, "plain");
    // All four buttons carry the same label, so the plain one's content width serves for each.
    const double content = plain->property("implicitContentWidth").toDouble();
    // Were the label narrower than 44, the least side would set the width and hide the effect of
    // the padding.
    ASSERT_GT(content, 44) << "the label is wider than the least side";

    struct Case {
        const char *name;
        double padding;
        double side;
    };
    // "merged" sits in a theme that sets the padding alone: it gets 20 from there and keeps the
    // least side of 36 from the compact theme around it.
    for (const Case &c : {Case{"plain", 14, 44}, Case{"compact", 8, 36}, Case{"late", 8, 36}, Case{"merged", 20, 36}}) {
        QQuickItem *button = itemIn(scene, c.name);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->property("leftPadding").toDouble(), c.padding) << c.name;
        EXPECT_EQ(button->property("rightPadding").toDouble(), c.padding) << c.name;
        EXPECT_EQ(button->property("topPadding").toDouble(), 0) << c.name;
        // With a content width of 60 this expects 88 for plain, 76 for compact and late, and 100
        // for merged.
        EXPECT_EQ(button->width(), content + 2 * c.padding) << c.name;
        EXPECT_EQ(button->height(), c.side) << c.name;
    }

    // Drawn: the pill spans the button's height, no more (from its first to
    // its last primary pixel down the middle; the label lies between), so
    // the compact one is 8 shorter.
    const QImage image = scene.grab();
    const double dpr = image.devicePixelRatio();
    const QColor primary = scene.root()->property("primary").value<QColor>();
    // Goes down the button's middle from 28 above the centre to 28 below. A button 44 high reaches
    // 22 each way, so the scan passes both ends by about 6.
    const auto pillHeight = [&](QQuickItem *button) {
        const QPointF centre = button->mapToScene({button->width() / 2, button->height() / 2});
        std::optional<int> first;
        int last = 0;
        for (int i = -28; i <= 28; ++i) {
            const QPointF at = centre + QPointF(0, i);
            // The grabbed image is in device pixels, so the scene position is scaled by the pixel
            // ratio before the lookup.
            if (test::near(image.pixelColor((at * dpr).toPoint()), primary, 24)) {
                first = first.value_or(i);
                last = i;
            }
        }
        // Both ends count, so first -22 and last 21 give 44. Label pixels in between do not
        // matter, and no match at all gives 0.
        return first ? last - *first + 1 : 0;
    };
    const int plainHeight = pillHeight(plain);
    const int compactHeight = pillHeight(itemIn(scene, "compact"));
    // The tolerance of 2 leaves room for blended pixels at the pill's edges.
    EXPECT_NEAR(plainHeight, 44, 2);
    EXPECT_NEAR(compactHeight, 36, 2);
}

// Brings the form's visual variants into one picture: the banner, a flagged row, both looks of the
// entry button, and an empty field with its hint.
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

// The sample form as the settings screens show it on a wide view: in the
// kit's form sheet, with the foot row.
const QByteArray kSampleFormSheetScene = test::openerScene(R"(
    function open() {
        Sheets.showFormSheet(root.opener, form, () => {})
    }
    Component {
        id: form
        FormPage {
            objectName: "sampleForm"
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
                    valueControl: FormRowTextField { text: "7891"; digitsOnly: true }
                }
            }
        }
    }
)",
    "import Tovrin.L10n\n");

TEST_F(FormPageTest, SampleFormSheetShots)
{
    // The sheet is not open when the scene loads, so the callback opens it before the picture is
    // taken. Finding the confirm button shows that the form is in a sheet, as a plain page has no
    // foot row.
    test::takePageShots(QStringLiteral("form_page-sheet"), kSampleFormSheetScene, [](QmlScene &scene) {
        QMetaObject::invokeMethod(scene.root(), "open");
        ASSERT_TRUE(test::waitFor([&] { return itemIn(scene, "scaffoldFootConfirm") != nullptr; }));
        // The alert's motion and the banner's growth end first.
        QTest::qWait(600);
    });
}

// The limit of 12 characters and the validator against "!" are there so that the batch shot can
// show both kinds of failure.
const QByteArray kEntryDialogShotScene = test::openerScene(R"(
    function open(batch) {
        ListEntryDialogs.show(root.opener, {items: ["a.test", "b.test"], maxLength: 12, batchLabel: L10n.value,
                                            validator: value => value.indexOf("!") >= 0 ? L10n.emptyTip(L10n.key) : null},
                              () => {})
    }
)",
    "import Tovrin.L10n\n");

TEST_F(FormPageTest, EntryDialogShots)
{
    // Shared by both shots: waits for the focused field and types one valid character, so the
    // single shot shows a filled field.
    const auto openSingle = [](QmlScene &scene) {
        QMetaObject::invokeMethod(scene.root(), "open", Q_ARG(QVariant, false));
        ASSERT_TRUE(test::waitFor([&] { return itemIn(scene, "valueField") != nullptr; }));
        ASSERT_TRUE(test::waitFor([&] { return itemIn(scene, "valueField")->hasActiveFocus(); }));
        QTest::keyClick(&scene.view(), 'c');
    };
    test::takePageShots(QStringLiteral("entry_dialog-single"), kEntryDialogShotScene, openSingle);
    test::takePageShots(QStringLiteral("entry_dialog-batch_issues"), kEntryDialogShotScene, [&](QmlScene &scene) {
        // The dialog opens in single mode, so the batch shot goes through the same steps first and
        // then switches.
        openSingle(scene);
        QMetaObject::invokeMethod(itemIn(scene, "batchToggle"), "clicked");
        ASSERT_TRUE(test::waitFor([&] { return itemIn(scene, "batchField")->hasActiveFocus(); }));
        // Replaces the copied "c" with seven lines: c and d.test can be added, a.test exists
        // already, "much-too-long.test" has 18 characters against a limit of 12, and the three
        // lines with "!" fail the validator.
        itemIn(scene, "batchField")
            ->setProperty("text", QStringLiteral("c\na.test\nwrong!\nmuch-too-long.test\nd.test\nx!\ny!"));
    });
}

} // namespace
