/*
 * Works the selection sheet as a user would, in a live QML scene: clicks and key presses go in,
 * and the checks read the item tree, the sheet's state object and the picks the page recorded. The
 * fixture builds a scene, hands it the sections and waits for the sheet before a test acts on it.
 * Animation time moves through a manual driver, so a test can look at a row halfway through its
 * leave. Tests that open more than one sheet drop the earlier scene in between.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "support/printers.h"
#include "ui/animated_entries/animated_entries.h"
#include "ui/env/motion.h"
#include "ui/scroll/sheet_scroll.h"
#include "views/form/selection_sheet_state.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tovrin;

namespace {

// A page that opens a selection sheet over `sections` and records the
// picks.
const QByteArray kSelectionScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views

Item {
    id: root
    property var sections: []
    property var picked: []
    // A phone-sized view: the sheet is a snap sheet, else a side sheet.
    property bool mobile: false
    ViewScope {
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        isMobile: root.mobile
    Navigator {
        anchors.fill: parent
        initialPage: Component {
            Item {
                id: opener
                objectName: "opener"
                function open() {
                    Sheets.showSheet(opener, sheet)
                }
                Component {
                    id: sheet
                    SelectionSheet {
                        title: "Pick"
                        sections: root.sections
                        selectAction: value => root.picked = root.picked.concat([value])
                    }
                }
            }
        }
    }
    }
}
)";

// An empty subtitle is sent as a null QVariant, which the sheet's state reads as no subtitle at
// all. The label is the key in upper case, so key and label differ on screen.
QVariantMap sheetEntry(const QString &key, const QString &subtitle = {})
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("value"), key}, {QStringLiteral("label"), key.toUpper()},
        {QStringLiteral("subtitle"), subtitle.isEmpty() ? QVariant() : QVariant(subtitle)}};
}

// Each pair is a title with its keys: {"A", {"x", "y"}} becomes one map titled A with two entries
// labelled X and Y, neither with a subtitle.
QVariantList sheetSections(const QList<std::pair<QString, QStringList>> &groups)
{
    QVariantList out;
    for (const auto &[title, keys] : groups) {
        QVariantList items;
        for (const QString &key : keys) {
            items.append(sheetEntry(key));
        }
        out.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("items"), items}});
    }
    return out;
}

// Counts from zero: ("a", 3) gives a0, a1 and a2.
QStringList numberedKeys(const QString &prefix, int count)
{
    QStringList keys;
    for (int i = 0; i < count; ++i) {
        keys.append(prefix + QString::number(i));
    }
    return keys;
}

// A test calls open before the other helpers, since they reach through the scene it creates.
// Helpers that look inside the sheet also need it to be still there, so a test reads the state
// before it lets a close run to its end.
class SelectionSheetTest : public ::testing::Test {
protected:
    // Motion is one object shared by the whole process, so a test that turns animations off would
    // change the tests after it. The setting is therefore put back on both sides of each test.
    void SetUp() override { Motion::instance().setReducedMotion(false); }
    void TearDown() override
    {
        // The scene goes first, so that no live sheet reacts to the motion setting changing below.
        scene.reset();
        Motion::instance().setReducedMotion(false);
    }

    // The page reads both properties through bindings, so they are set before the sheet is opened
    // and it starts with the right form and rows. The first settle gives the navigator time to
    // create its initial page, which holds the opener. A failed ASSERT leaves only this helper;
    // the calling test carries on.
    void open(const QVariantList &sections, bool mobile = false)
    {
        scene = std::make_unique<test::QmlScene>(kSelectionScene, QSize(480, 800));
        ASSERT_TRUE(scene->ok());
        scene->root()->setProperty("mobile", mobile);
        scene->root()->setProperty("sections", sections);
        settle();
        QQuickItem *opener = find("opener");
        ASSERT_NE(opener, nullptr);
        QMetaObject::invokeMethod(opener, "open");
        ASSERT_TRUE(test::waitFor([this] { return sheet() != nullptr; }));
        settle();
    }

    // Moves the driver on by 1000 in one step, then runs the queued events and waits for a frame,
    // so that items added or removed by finished animations are in place before a check reads
    // them.
    void settle()
    {
        driver.advanceBy(1000);
        QCoreApplication::processEvents();
        test::waitForFrames(scene->view(), 1);
    }

    [[nodiscard]] QQuickItem *find(const char *name) const
    {
        return test::findItem(scene->view().contentItem(), QString::fromLatin1(name));
    }
    [[nodiscard]] QQuickItem *sheet() const { return find("selectionSheet"); }
    [[nodiscard]] QQuickItem *entry(const QString &key) const
    {
        return test::findItem(scene->view().contentItem(), QStringLiteral("selectionItem_") + key);
    }
    // Reads through the sheet item without a null check, so it may be called only while the sheet
    // exists.
    [[nodiscard]] SelectionSheetState *state() const
    {
        return sheet()->property("sheetState").value<SelectionSheetState *>();
    }
    [[nodiscard]] QStringList picked() const { return scene->root()->property("picked").toStringList(); }
    // A field that was never created and one that is merely hidden both count as not shown.
    [[nodiscard]] bool searchShown() const
    {
        QQuickItem *field = find("selectionSearch");
        return field != nullptr && field->isVisible();
    }
    /// The keys the sheet's rows show, leaving ones included, in order.
    [[nodiscard]] QStringList shownKeys() const
    {
        // Rows sit in two nested lists. The outer one has a key for each section, such as
        // "title:A", and that section's item holds a "sectionEntries" list whose keys are the row
        // keys. If the outer list is absent or hidden, the result is empty.
        auto *sections = qobject_cast<AnimatedEntries *>(find("selectionSections"));
        QStringList keys;
        if (sections == nullptr || !sections->isVisible()) {
            return keys;
        }
        for (const QString &section : sections->displayedKeys()) {
            auto *items = qobject_cast<AnimatedEntries *>(
                test::findItem(sections->itemOf(section), QStringLiteral("sectionEntries")));
            keys.append(items->displayedKeys());
        }
        return keys;
    }

    // Sends a real click to the middle of the row, with the point mapped to the scene because the
    // window expects it there. The row has to lie inside the window, as nothing scrolls to it
    // first.
    void tap(const QString &key)
    {
        QQuickItem *row = entry(key);
        ASSERT_NE(row, nullptr) << key.toStdString();
        QTest::mouseClick(&scene->view(), Qt::LeftButton, {},
            row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    }
    // The keys go to the window rather than to an item, so the text lands wherever the focus is
    // and adds to what is already there. Each character passes through toLatin1, which limits this
    // to Latin-1 text.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            QTest::keyClick(&scene->view(), c.toLatin1());
        }
        QCoreApplication::processEvents();
    }

    // Declared before the scene, so it exists when open builds one and is destroyed after it.
    test::ManualAnimationDriver driver;
    std::unique_ptr<test::QmlScene> scene;
};

TEST_F(SelectionSheetTest, NineItemsShowNoSearchFieldTenDoAndItStaysWhileAQueryNarrows)
{
    open(sheetSections({{QStringLiteral("A"), numberedKeys(QStringLiteral("a"), 5)},
        {QStringLiteral("B"), numberedKeys(QStringLiteral("b"), 4)}}));
    EXPECT_FALSE(searchShown());
    EXPECT_EQ(shownKeys().size(), 9);
    // Without this, the assignment in open would build the second scene while the first was still
    // alive.
    scene.reset();

    open(sheetSections({{QStringLiteral("A"), numberedKeys(QStringLiteral("a"), 6)},
        {QStringLiteral("B"), numberedKeys(QStringLiteral("b"), 4)}}));
    EXPECT_TRUE(searchShown());
    // Typing goes to the search field.
    type(QStringLiteral("b1"));
    settle();
    // Of the ten labels only B1 contains the query. The field has to stay although a single row is
    // left.
    EXPECT_EQ(state()->query(), QStringLiteral("b1"));
    EXPECT_EQ(shownKeys(), QStringList{QStringLiteral("b1")});
    EXPECT_TRUE(searchShown());
}

TEST_F(SelectionSheetTest, TheLastPickClosesTheSheetAtOnce)
{
    open(sheetSections({{QStringLiteral("A"), {QStringLiteral("only")}}}));
    tap(QStringLiteral("only"));
    EXPECT_EQ(picked(), QStringList{QStringLiteral("only")});
    // Closing before any leave animation has run.
    EXPECT_FALSE(state()->isLeaving(QStringLiteral("only")));
    // The pick was reported before any animation time passed; only now does the sheet get the time
    // to close and be removed.
    settle();
    EXPECT_TRUE(test::waitFor([this] { return sheet() == nullptr; }));
}

TEST_F(SelectionSheetTest, WithAnimationsOffAPickedItemGoesAtOnce)
{
    Motion::instance().setReducedMotion(true);
    open(sheetSections({{QStringLiteral("A"), {QStringLiteral("x"), QStringLiteral("y")}}}));
    tap(QStringLiteral("x"));
    // The driver is not advanced after the tap, so the item has to go without waiting for
    // animation time.
    EXPECT_TRUE(test::waitFor([&] { return state()->isGone(QStringLiteral("x")); }));
    EXPECT_EQ(shownKeys(), QStringList{QStringLiteral("y")});
}

TEST_F(SelectionSheetTest, TwoQuickPicksBothReportAndCloseWhenNothingIsLeft)
{
    open(sheetSections({{QStringLiteral("A"), {QStringLiteral("x")}}, {QStringLiteral("B"), {QStringLiteral("y")}}}));
    tap(QStringLiteral("x"));
    // The second pick comes while the first is still leaving.
    driver.advanceBy(100);
    // x is still on its way out but already counts as taken, which makes y the last item although
    // the two are in different sections.
    tap(QStringLiteral("y"));
    EXPECT_EQ(picked(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    settle();
    EXPECT_TRUE(test::waitFor([this] { return sheet() == nullptr; }));
}

TEST_F(SelectionSheetTest, AHeaderLeavesWithItsLastItemWhileOtherSectionsStay)
{
    open(sheetSections({{QStringLiteral("A"), {QStringLiteral("x")}},
        {QStringLiteral("B"), {QStringLiteral("y"), QStringLiteral("z")}}}));
    auto *sections = qobject_cast<AnimatedEntries *>(find("selectionSections"));
    ASSERT_NE(sections, nullptr);
    ASSERT_EQ(sections->displayedKeys(), (QStringList{QStringLiteral("title:A"), QStringLiteral("title:B")}));
    QQuickItem *sectionB = sections->itemOf(QStringLiteral("title:B"));
    // Measured before the pick, to show at the end that B has moved up into the room A left.
    const qreal bTop = sectionB->mapToScene(QPointF(0, 0)).y();
    tap(QStringLiteral("x"));
    // Section A leaves as a whole: header and row together.
    EXPECT_TRUE(sections->isLeaving(QStringLiteral("title:A")));
    EXPECT_FALSE(sections->isLeaving(QStringLiteral("title:B")));
    QQuickItem *leavingA = sections->transitionOf(QStringLiteral("title:A"));
    // The driver has not moved since the click, so this is the height before any shrinking. After
    // a step of 150 the section must be lower yet still marked as leaving, which catches it in
    // mid-animation.
    const qreal fullHeight = leavingA->height();
    driver.advanceBy(150);
    EXPECT_TRUE(leavingA->property("isLeaving").toBool());
    EXPECT_LT(leavingA->height(), fullHeight);
    settle();
    EXPECT_TRUE(test::waitFor([&] { return state()->isGone(QStringLiteral("x")); }));
    // The first settle ends the leave; this one lets the lists catch up once the state has marked
    // x as gone.
    settle();
    EXPECT_EQ(sections->displayedKeys(), QStringList{QStringLiteral("title:B")});
    EXPECT_EQ(shownKeys(), (QStringList{QStringLiteral("y"), QStringLiteral("z")}));
    EXPECT_LT(sectionB->mapToScene(QPointF(0, 0)).y(), bTop);
    EXPECT_NE(sheet(), nullptr);
}

TEST_F(SelectionSheetTest, ASubtitleMatchKeepsAnItemAndClearingANoMatchRestoresWhatIsNotPicked)
{
    QVariantList sections = sheetSections({{QStringLiteral("A"), numberedKeys(QStringLiteral("a"), 10)}});
    // A QVariant hands out copies, so the changed entry is put back level by level: the items into
    // their section, then the section into the list. Without those steps a3 would reach the sheet
    // with no subtitle.
    QVariantMap first = sections[0].toMap();
    QVariantList items = first.value(QStringLiteral("items")).toList();
    items[3] = sheetEntry(QStringLiteral("a3"), QStringLiteral("Resolves over TLS"));
    first.insert(QStringLiteral("items"), items);
    sections[0] = first;
    open(sections);
    tap(QStringLiteral("a0"));
    settle();
    EXPECT_TRUE(test::waitFor([&] { return state()->isGone(QStringLiteral("a0")); }));

    // Nine items are left now that a0 has gone, yet the typing still reaches the search field. The
    // text occurs in "Resolves over TLS" and in no label, so a3 is found by its subtitle alone.
    type(QStringLiteral("tls"));
    settle();
    EXPECT_EQ(shownKeys(), QStringList{QStringLiteral("a3")});

    // Typing adds to the field, so the query is now "tlszz" and matches nothing.
    type(QStringLiteral("zz"));
    settle();
    EXPECT_TRUE(find("selectionEmpty")->isVisible());
    EXPECT_TRUE(shownKeys().isEmpty());

    QQuickItem *field = find("selectionSearch");
    QMetaObject::invokeMethod(field, "handleClear");
    settle();
    EXPECT_FALSE(find("selectionEmpty")->isVisible());
    // Clearing brings back a1 to a9; a0 was picked and stays out.
    QStringList rest = numberedKeys(QStringLiteral("a"), 10);
    rest.removeFirst();
    EXPECT_EQ(shownKeys(), rest);
}

// On a phone-sized view the sheet is a snap sheet and its list scrolls
// through the sheet's controller, so a drag moves the sheet before the list;
// in a side sheet the list scrolls on its own.
TEST_F(SelectionSheetTest, TheListTakesItsScrollControllerFromTheSheetAroundIt)
{
    for (const bool mobile : {true, false}) {
        SCOPED_TRACE(mobile ? "snap sheet" : "side sheet");
        open(sheetSections({{QStringLiteral("A"), numberedKeys(QStringLiteral("a"), 30)}}), mobile);
        QQuickItem *list = find("selectionList");
        ASSERT_NE(list, nullptr);
        auto *controller = qobject_cast<ScrollController *>(list->property("controller").value<QObject *>());
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->view(), list);
        // One line covers both forms: the cast has to succeed in the snap sheet and to fail in the
        // side sheet.
        EXPECT_EQ(qobject_cast<SheetScrollController *>(controller) != nullptr, mobile);
        // Inside a snap sheet the sheet drives the list's drags.
        EXPECT_EQ(list->property("interactive").toBool(), !mobile);
        EXPECT_EQ(controller->offset(), 0);
        scene.reset();
    }
}

// A label is one line cut with an ellipsis, a second line at most two; the
// mouse resting on a cut label shows all of it.
TEST_F(SelectionSheetTest, ALongLabelIsCutOnOneLineAndShownWholeOnHover)
{
    const QString label = QStringLiteral("Proxy server nameserver policy for every domain the user has ever typed");
    QVariantMap longItem = sheetEntry(QStringLiteral("long"),
        QStringLiteral("A second line long enough to need more than two lines in a sheet this narrow, and then "
                       "a few words more so that it is cut"));
    longItem.insert(QStringLiteral("label"), label);
    open({QVariantMap{{QStringLiteral("title"), QStringLiteral("A")},
        {QStringLiteral("items"), QVariantList{longItem, sheetEntry(QStringLiteral("short"))}}}});
    QQuickItem *row = entry(QStringLiteral("long"));
    ASSERT_NE(row, nullptr);
    QQuickItem *title = test::findItem(row, QStringLiteral("selectionLabel"));
    QQuickItem *subtitle = test::findItem(row, QStringLiteral("selectionSubtitle"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(subtitle, nullptr);
    QQuickItem *titleText = test::findItem(title, QStringLiteral("tooltipLabelText"));
    QQuickItem *subtitleText = test::findItem(subtitle, QStringLiteral("tooltipLabelText"));
    // Being cut and the line count are checked together: the label is held to one line and the
    // subtitle to two, with text left over in both. The short row beside them shows that a label
    // that fits is not marked as cut.
    EXPECT_TRUE(title->property("cut").toBool());
    EXPECT_EQ(titleText->property("lineCount").toInt(), 1);
    EXPECT_TRUE(subtitle->property("cut").toBool());
    EXPECT_EQ(subtitleText->property("lineCount").toInt(), 2);
    QQuickItem *shortTitle = test::findItem(entry(QStringLiteral("short")), QStringLiteral("selectionLabel"));
    ASSERT_NE(shortTitle, nullptr);
    EXPECT_FALSE(shortTitle->property("cut").toBool());

    auto *tip = title->findChild<QObject *>(QStringLiteral("rowTooltip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(tip->property("visible").toBool());
    // Moving the pointer over the label is enough, with no click. The tip has to carry the whole
    // text, not the shortened one on the row.
    QTest::mouseMove(&scene->view(), title->mapToScene(QPointF(20, title->height() / 2)).toPoint());
    settle();
    EXPECT_TRUE(tip->property("visible").toBool());
    EXPECT_EQ(tip->property("text").toString(), label);
}

} // namespace
