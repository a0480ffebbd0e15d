/*
 * Renders list QML in a window and checks it in two ways: through properties read from items found
 * by object name, and through single pixels of a grabbed image. Many pixel checks come in pairs,
 * one just inside an edge and one just outside, so a shift of one pixel fails. Input goes in as
 * mouse events sent straight to the window, and a new grab then shows the state they led to. The
 * ListRowSeparatorScaled tests do their work only in a child process, which
 * GrabsAtDevicePixelRatios starts once for each scale factor and judges by its exit code and its
 * printed output.
 */
#include "qml_scene.h"
#include "support/run_task.h"

#include "ui/list/list_row_separator.h"
#include "ui/theme/theme_controller.h"

#include <QMouseEvent>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// Read from the current theme at each call rather than kept as a constant, so the pixel checks
// follow whatever theme the rows were drawn with.
QColor lineColour()
{
    return ThemeController::instance().theme().colorScheme.outlineVariant();
}

// Takes window coordinates and scales them by the ratio the image itself carries, then cuts off
// the fraction: at ratio 1, y 55 is pixel row 55, the last row of a 56-high item. An image that
// does not carry its ratio has to be read in device pixels instead, as the scaled tests do.
QColor pixelAt(const QImage &image, double x, double y)
{
    const double dpr = image.devicePixelRatio();
    return image.pixelColor(int(x * dpr), int(y * dpr));
}

// Delivers the event synchronously, so its handlers have run by the time this returns. Drawing has
// not caught up yet: grab again before looking at pixels.
void sendMouse(QQuickView &view, QEvent::Type type, QPointF at)
{
    // The buttons argument is the state after the event, so a release reports none held, while the
    // button that caused the event is still the left one.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The event goes to the window itself, so the local and the scene position are the same point;
    // only the global one needs mapping.
    QMouseEvent event(type, at, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

// Three rows of 56 fill y 0 to 168 of the 200-high window. The blue root shows wherever a rounded
// corner leaves the card open, which lets a corner pixel be told from the row's fill.
const QByteArray threeRows = R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "blue"
    Section {
        objectName: "section"
        width: 300
        DecorationListItem { objectName: "r0"; title: "One"; tapAction: () => {} }
        DecorationListItem { objectName: "r1"; title: "Two"; tapAction: () => {} }
        DecorationListItem { objectName: "r2"; title: "Three"; tapAction: () => {} }
    }
}
)";

// Mirroring is set on the root and inherited, so the rows get it without setting it themselves.
// Only the first row has a leading view, 24 wide, which moves its title's edge and with it the end
// of the line below.
const QByteArray rightToLeftRows = R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "white"
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    Section {
        width: 300
        DecorationListItem { objectName: "r0"; title: "One"; leading: Rectangle { implicitWidth: 24; implicitHeight: 24; color: "red" } }
        DecorationListItem { title: "Two" }
    }
}
)";

} // namespace

// Checks the three places a row can take among several, then reads the same facts from the
// picture: where lines are drawn, how far they reach and which corners are round.
TEST(SectionQml, PositionsCornersAndSeparators)
{
    QmlScene scene(threeRows, {300, 200});
    ASSERT_TRUE(scene.ok());
    const QImage image = scene.grab();
    const int positions[] = {0, 1, 2}; // start, middle, end
    for (int i = 0; i < 3; ++i) {
        QQuickItem *row = test::findItem(scene.root(), QStringLiteral("r%1").arg(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->property("position").toInt(), positions[i]);
        // The last row has no neighbour below to be parted from, so only rows 0 and 1 are
        // separated.
        EXPECT_EQ(row->property("separated").toBool(), i < 2);
    }
    const QQuickItem *r0 = test::findItem(scene.root(), "r0");
    const double h = r0->height();
    // An ASSERT, because the pixel positions below build on this height, and other tests in these
    // suites write it out as 55, 56, 111 and 112.
    ASSERT_EQ(h, 56);
    // Lines under the first two rows only, from under the title to 14
    // before the end.
    EXPECT_TRUE(test::near(pixelAt(image, 100, h - 1), lineColour()));
    // The line lies inside its row, on the last pixel row: y 55 for the first and 111 for the
    // second. At 167, the bottom of the third, there must be none.
    EXPECT_TRUE(test::near(pixelAt(image, 100, 2 * h - 1), lineColour()));
    EXPECT_FALSE(test::near(pixelAt(image, 100, 3 * h - 1), lineColour()));
    // With the next three checks this fixes the extent to the pixel: columns 16 to 285 carry the
    // line, 15 and 286 do not.
    EXPECT_TRUE(test::near(pixelAt(image, 16, h - 1), lineColour()));
    EXPECT_FALSE(test::near(pixelAt(image, 15, h - 1), lineColour()));
    EXPECT_TRUE(test::near(pixelAt(image, 300 - 15, h - 1), lineColour()));
    EXPECT_FALSE(test::near(pixelAt(image, 300 - 14, h - 1), lineColour()));
    // Rounded top of the first card, square joints between rows.
    const QColor fill = pixelAt(image, 150, h / 2);
    // Pixel (1, 1) falls outside the rounded corner, so it must not have the fill. The same column
    // at y 57, just inside the second row, must have it, since inner rows are square. At y 167 the
    // last row's bottom corner is round again.
    EXPECT_FALSE(test::near(pixelAt(image, 1, 1), fill));
    EXPECT_TRUE(test::near(pixelAt(image, 1, h + 1), fill));
    EXPECT_FALSE(test::near(pixelAt(image, 1, 3 * h - 1), fill));
}

// Covers the cases at the edge of the position rule: a row that is both first and last, a section
// with no rows, and a row with no section around it.
TEST(SectionQml, SingleRowAndEmptySections)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    width: 300
    Section { objectName: "single"; width: 300; title: "Alone"; footer: "Note"; DecorationListItem { objectName: "only"; title: "Only" } }
    Section { objectName: "empty"; width: 300; title: "Nothing"; footer: "Never" }
}
)",
        {300, 300});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    QQuickItem *only = test::findItem(scene.root(), "only");
    EXPECT_EQ(only->property("position").toInt(), 3); // startAndEnd
    EXPECT_FALSE(only->property("separated").toBool());
    auto *empty = qobject_cast<QQuickItem *>(scene.find("empty"));
    // A title and a footer are not enough to give a section height; without rows it collapses to
    // nothing.
    EXPECT_EQ(empty->height(), 0);
    auto *single = qobject_cast<QQuickItem *>(scene.find("single"));
    EXPECT_TRUE(test::findItem(single, "sectionHeader")->isVisible());
    EXPECT_TRUE(test::findItem(single, "sectionFooter")->isVisible());
    // The header and the footer together must add more than 36 to the row's own height, so neither
    // can be visible and yet take no room.
    EXPECT_GT(single->height(), only->height() + 36);
    // Outside a section a row is square and separated.
    QmlScene loose(R"(
import QtQuick
import Tovrin.Ui
DecorationListItem { title: "Loose"; width: 300 }
)");
    ASSERT_TRUE(loose.ok());
    // -1 stands apart from the four places 0 to 3 that a section hands out, so a row can tell that
    // it has no section.
    EXPECT_EQ(loose.root()->property("position").toInt(), -1);
    EXPECT_TRUE(loose.root()->property("separated").toBool());
}

// The line above the middle row is drawn by the first row, at y 55, so a press on the middle row
// has to change its neighbour too. Its own line is at y 111.
TEST(SectionQml, PressingTheMiddleRowHidesBothOfItsLines)
{
    QmlScene scene(threeRows, {300, 200});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    QQuickView &view = scene.view();
    // The middle row spans y 56 to 112, and 56 + 28 is its centre. The button stays down until the
    // release below, so the grab in between shows the pressed state.
    sendMouse(view, QEvent::MouseButtonPress, QPointF(150, 56 + 28));
    QImage image = scene.grab();
    EXPECT_TRUE(test::findItem(scene.root(), "r1")->property("highlighted").toBool());
    EXPECT_FALSE(test::near(pixelAt(image, 100, 55), lineColour()));
    EXPECT_FALSE(test::near(pixelAt(image, 100, 111), lineColour()));
    sendMouse(view, QEvent::MouseButtonRelease, QPointF(150, 56 + 28));
    // Both lines must come back after the release, which shows that the press hid them only for
    // its own duration.
    image = scene.grab();
    EXPECT_TRUE(test::near(pixelAt(image, 100, 55), lineColour()));
    EXPECT_TRUE(test::near(pixelAt(image, 100, 111), lineColour()));
}

// The mirrored counterpart of the extent check: the 14 gap is now on the left, and the line stops
// at the title's edge on the right.
TEST(SectionQml, RightToLeftLineRunsFrom14ToTheTitlesEnd)
{
    QmlScene scene(rightToLeftRows, {300, 200});
    ASSERT_TRUE(scene.ok());
    const QImage image = scene.grab();
    EXPECT_TRUE(test::findItem(scene.root(), "r0")->property("rightToLeft").toBool());
    // The title ends where the leading view and its gap begin: 300 − 16 − 24 − 16.
    const double titleEnd = test::findItem(scene.root(), "titleStart")
                                ->mapToScene(QPointF(test::findItem(scene.root(), "titleStart")->width(), 0))
                                .x();
    // Measured from the laid-out item, so a change in padding fails here first and explains the
    // pixel checks that follow. Column 243 is then the last with the line and 244 the first
    // without.
    EXPECT_EQ(titleEnd, 244);
    EXPECT_TRUE(test::near(pixelAt(image, 14, 55), lineColour()));
    EXPECT_FALSE(test::near(pixelAt(image, 13, 55), lineColour()));
    EXPECT_TRUE(test::near(pixelAt(image, 243, 55), lineColour()));
    EXPECT_FALSE(test::near(pixelAt(image, 244, 55), lineColour()));
}

namespace {

/// The rows of a section from top to bottom: each title with its position
/// (0 start, 1 middle, 2 end, 3 startAndEnd) and "_" when it draws a line.
QString rowsOf(QQuickItem *section)
{
    QList<QQuickItem *> rows;
    // A std::function, since the lambda has to call itself by name. It keeps visiting the children
    // of a matching or hidden item; isVisible() also counts hidden ancestors, so rows under a
    // hidden parent are left out.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->objectName() == QStringLiteral("row") && item->isVisible()) {
            rows.append(item);
        }
        for (QQuickItem *child : item->childItems()) {
            walk(child);
        }
    };
    walk(section);
    // The order of child items need not be the order on screen, for instance when a Repeater
    // inserts an item later, so the rows are sorted by their top edge in the scene.
    std::sort(rows.begin(), rows.end(), [](const QQuickItem *a, const QQuickItem *b) {
        return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    QString out;
    // Holds the bottom of the row before. The first row is not compared with it, because out is
    // still empty then. Later ones must start within 0.01 of it, or "!gap" joins the text and the
    // comparison with the expected string fails.
    double bottom = 0;
    for (const QQuickItem *row : rows) {
        const double top = row->mapToScene(QPointF(0, 0)).y();
        // Rows follow one another with no gap and no overlap.
        out += QStringLiteral("%1%2%3%4 ")
                   .arg(row->property("title").toString())
                   .arg(row->property("position").toInt())
                   .arg(row->property("separated").toBool() ? "_" : "")
                   .arg(out.isEmpty() || std::abs(top - bottom) < 0.01 ? "" : "!gap");
        bottom = top + row->height();
    }
    // Every entry ends in a space; trimming drops the last one. A lone row titled "x1" thus reads
    // "x13": title x1, position 3, no line.
    return out.trimmed();
}

} // namespace

// Each item a Repeater makes is a row of its own, with its own place among
// the section's other rows, and the places follow the Repeater's model.
TEST(SectionQml, ARepeaterGivesEachItemItsOwnRow)
{
    // The root's change() maps a step name to one edit of a model, so the test can drive both
    // lists from C++. The names model starts with b, c and d between the fixed rows a and e; none
    // starts empty.
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    width: 300
    function change(step) {
        switch (step) {
        case "drop c": names.remove(1); break
        case "z first": names.insert(0, {name: "z"}); break
        case "clear": names.clear(); break
        case "x1": none.append({name: "1"}); break
        case "x2": none.append({name: "2"}); break
        }
    }
    ListModel { id: names; ListElement { name: "b" } ListElement { name: "c" } ListElement { name: "d" } }
    ListModel { id: none }
    Section {
        objectName: "mixed"
        width: 300
        DecorationListItem { objectName: "row"; title: "a" }
        Repeater {
            model: names
            DecorationListItem { objectName: "row"; title: model.name }
        }
        DecorationListItem { objectName: "row"; title: "e" }
    }
    Section {
        objectName: "repeated"
        width: 300
        title: "Caption"
        Repeater {
            objectName: "alone"
            model: none
            DecorationListItem { objectName: "row"; title: "x" + model.name }
        }
    }
}
)",
        {300, 600});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    auto *mixed = qobject_cast<QQuickItem *>(scene.find("mixed"));
    EXPECT_EQ(rowsOf(mixed), "a0_ b1_ c1_ d1_ e2");
    // The two fixed rows and the three repeated ones count alike; the Repeater itself is not a
    // row.
    EXPECT_EQ(mixed->property("rowCount").toInt(), 5);
    // Without a title or footer the rows alone make up the height, 280 here, so the Repeater item
    // adds no space of its own.
    EXPECT_EQ(mixed->height(), 5 * 56);

    // A section of nothing but an empty Repeater shows nothing.
    auto *repeated = qobject_cast<QQuickItem *>(scene.find("repeated"));
    EXPECT_EQ(repeated->height(), 0);
    EXPECT_FALSE(test::findItem(repeated, "sectionHeader")->isVisible());

    // The steps are not independent: each starts from the models the one before left. After "drop
    // c" the names are b and d, "z first" makes them z, b, d, and "clear" leaves only the fixed
    // rows. With "x2" the row x1 changes from position 3 to 0 and gains a line, though its own
    // data did not change.
    const struct {
        const char *change;
        const char *step;
        QQuickItem *section;
        QString rows;
    } steps[] = {
        {"one repeated row in the middle goes", "drop c", mixed, "a0_ b1_ d1_ e2"},
        {"one comes in at the front of the Repeater", "z first", mixed, "a0_ z1_ b1_ d1_ e2"},
        {"all repeated rows go", "clear", mixed, "a0_ e2"},
        {"the lone Repeater gets one item", "x1", repeated, "x13"},
        {"and a second", "x2", repeated, "x10_ x22"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.change);
        // The argument is wrapped in a QVariant because an untyped parameter of a QML function is
        // exposed to C++ as one.
        QMetaObject::invokeMethod(scene.root(), "change", Q_ARG(QVariant, QString::fromLatin1(step.step)));
        // Polls, as the section may settle only after further turns of the event loop. It is an
        // ASSERT because a later step would start from the wrong rows. On failure the rows
        // actually found are printed.
        ASSERT_TRUE(test::waitFor([&] { return rowsOf(step.section) == step.rows; }))
            << rowsOf(step.section).toStdString();
    }
    // This header was hidden while the model was empty, so the section must bring it back once
    // rows arrive.
    EXPECT_TRUE(test::findItem(repeated, "sectionHeader")->isVisible());
    EXPECT_EQ(repeated->property("rowCount").toInt(), 2);
}

// Drives PixelRealignment::check() by hand, one grab and one check per step, to show that rows are
// not repainted while they move and are repainted once when they rest.
TEST(ListRowSeparatorQml, RealignsOnceAfterAScrollStopsOffTheGrid)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Flickable {
    objectName: "flick"
    contentHeight: 1000
    Column {
        width: 200
        Repeater {
            model: 12
            ListRowSeparator {
                objectName: "row" + index
                width: 200; height: 50; color: "black"
                Rectangle { z: -1; anchors.fill: parent; color: "white" }
            }
        }
    }
}
)",
        {200, 300});
    ASSERT_TRUE(scene.ok());
    // The window runs a check of its own one frame interval after each frame;
    // a slow machine lets it run between the steps below, and a row then
    // counts as resting sooner than they say. This test runs every check.
    for (QObject *child : scene.view().children()) {
        if (child->metaObject() == &QObject::staticMetaObject) {
            QObject::disconnect(&scene.view(), &QQuickWindow::frameSwapped, child, nullptr);
        }
    }
    // Gives a check that was already under way time to run out before the paint counts are taken.
    test::spinFor(std::chrono::milliseconds(50));
    (void)scene.grab();
    QList<ListRowSeparator *> rows;
    for (int i = 0; i < 12; ++i) {
        rows.append(qobject_cast<ListRowSeparator *>(test::findItem(scene.root(), QStringLiteral("row%1").arg(i))));
    }
    ASSERT_EQ(rows.size(), 12);
    // One check before the baseline is read, so that the first scroll step is not also the first
    // check of these rows.
    PixelRealignment::check();
    const auto counts = [&] {
        QList<int> out;
        for (const ListRowSeparator *row : rows) {
            out.append(row->paintCount());
        }
        return out;
    };
    // Counts are compared with this baseline and not with fixed numbers, since how often a row was
    // painted while the scene came up does not matter here.
    const QList<int> before = counts();

    // While the list scrolls, every check finds the rows still moving.
    QObject *flick = scene.find("flick");
    // Each offset differs from the one before, so each check sees movement and returns true
    // without a repaint. The last value, 1.45, stays set and is the resting place for the checks
    // after the loop.
    for (double y : {0.3, 0.7, 1.2, 1.45}) {
        flick->setProperty("contentY", y);
        (void)scene.grab();
        EXPECT_TRUE(PixelRealignment::check());
        EXPECT_EQ(counts(), before) << y;
    }
    // Once it rests off the grid, each row is repainted exactly once.
    EXPECT_TRUE(PixelRealignment::check());
    (void)scene.grab();
    // One more paint than the baseline for each of the 12 rows, including those below the 300-high
    // window, which shows only the first few.
    QList<int> after = before;
    for (int &n : after) {
        ++n;
    }
    EXPECT_EQ(counts(), after);
    // False means that nothing is left to realign. The second round, after another grab, guards
    // against the repaint itself being taken for a new movement, which would repaint without end.
    EXPECT_FALSE(PixelRealignment::check());
    (void)scene.grab();
    EXPECT_FALSE(PixelRealignment::check());
    EXPECT_EQ(counts(), after);
    // The repaint put the line back on the grid: its bottom edge at a whole pixel.
    const QImage image = scene.grab();
    const double rowBottom = 50 - 1.45; // the first row's bottom in the window
    // The row's bottom is at 48.55, cut to 48, so the line has to fill pixel row 47 and leave row
    // 46 white. A line left off the grid would be spread over two rows and match neither colour.
    EXPECT_TRUE(test::near(image.pixelColor(100, int(rowBottom) - 1), QColor(Qt::black)));
    EXPECT_TRUE(test::near(image.pixelColor(100, int(rowBottom) - 2), QColor(Qt::white)));
}

// The counterpart to the test above: it never calls check(), so a repaint can come only from what
// the window runs after its frames.
TEST(ListRowSeparatorQml, QuietWindowRunsTheCheckItself)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Flickable {
    objectName: "flick"
    contentHeight: 1000
    ListRowSeparator {
        objectName: "row"
        width: 200; height: 50; color: "black"
        Rectangle { z: -1; anchors.fill: parent; color: "white" }
    }
}
)",
        {200, 300});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    const auto *row = qobject_cast<ListRowSeparator *>(scene.find("row"));
    const int before = row->paintCount();
    scene.find("flick")->setProperty("contentY", 0.6);
    // Asks for a frame, as the window's check follows from one. After that nothing else moves,
    // which is the state in which the row must be found resting.
    scene.view().update();
    EXPECT_TRUE(test::waitFor([&] { return row->paintCount() > before; }, 5000));
}

// Shows how a header splits its actions: one stands alone, two share a group, and of three the
// first two form the group while the last stands alone.
TEST(ListHeaderQml, OneTwoAndThreeActions)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    width: 300
    ListHeader { objectName: "none"; width: 300; title: "Caption" }
    ListHeader { objectName: "one"; width: 300; title: "Caption"; actions: [{glyph: Glyphs.cross, onPressed: () => {}}] }
    ListHeader { objectName: "two"; width: 300; title: "Caption"; actions: [{glyph: Glyphs.cross, onPressed: () => {}}, {glyph: Glyphs.check}] }
    ListHeader { objectName: "three"; width: 300; title: "Caption"; actions: [Sortable.sortModeAction(() => {}, true), {glyph: Glyphs.check}, {glyph: Glyphs.eye, isLoading: true, onPressed: () => {}}] }
}
)",
        {300, 400});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    // What to expect for one header: whether the shared group is visible, and how many actions
    // stand outside it.
    struct Case {
        const char *name;
        bool group;
        int singles;
    };
    const Case cases[] = {{"none", false, 0}, {"one", false, 1}, {"two", true, 0}, {"three", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *header = qobject_cast<QQuickItem *>(scene.find(c.name));
        EXPECT_EQ(test::findItem(header, "headerGroup")->isVisible(), c.group);
        int singles = 0;
        // Looks at the direct children only, so an action inside the group is not counted as a
        // single one.
        for (QQuickItem *child : test::findItem(header, "headerActions")->childItems()) {
            singles += child->objectName() == "headerSingle" ? 1 : 0;
        }
        EXPECT_EQ(singles, c.singles);
        // The caption keeps its place with or without actions.
        EXPECT_EQ(header->height(), qobject_cast<QQuickItem *>(scene.find("none"))->height());
    }
    // A loading action shows a spinner instead of its glyph, and no action.
    auto *three = qobject_cast<QQuickItem *>(scene.find("three"));
    EXPECT_TRUE(test::findItem(test::findItem(three, "headerSingle"), "actionSpinner")->isVisible());
    EXPECT_FALSE(test::findItem(test::findItem(three, "headerSingle"), "actionGlyph")->isVisible());
    // The selected sort action is filled.
    EXPECT_EQ(test::findItem(test::findItem(three, "headerGroup"), "actionFill")->property("color").value<QColor>(),
        ThemeController::instance().theme().colorScheme.primary());
}

// Follows one list through its two modes. With nothing selected a tap on a row opens it; once
// anything is selected the same tap toggles the row instead.
TEST(SelectionListQml, OpensOnTapThenTogglesOnceAnythingIsSelected)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property var selected: []
    property var opened: []
    function toggle(v) {
        selected = selected.indexOf(v) >= 0 ? selected.filter(x => x !== v) : selected.concat([v])
    }
    Section {
        width: 300
        SelectedDecorationListItem {
            title: "a"
            isSelected: root.selected.indexOf("a") >= 0
            selectionActive: root.selected.length > 0
            pressAction: () => { root.opened = root.opened.concat(["a"]) }
            selectAction: () => root.toggle("a")
        }
        SelectedDecorationListItem {
            title: "b"
            isSelected: root.selected.indexOf("b") >= 0
            selectionActive: root.selected.length > 0
            pressAction: () => { root.opened = root.opened.concat(["b"]) }
            selectAction: () => root.toggle("b")
        }
    }
}
)",
        {300, 200});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    QQuickView &view = scene.view();
    // Press and release at the same point, with no movement between them that could be taken for a
    // drag.
    const auto tap = [&](QPointF p) {
        sendMouse(view, QEvent::MouseButtonPress, p);
        sendMouse(view, QEvent::MouseButtonRelease, p);
    };
    // The centre of the first row, well away from the check box at the right end. Nothing is
    // selected yet, so the row opens.
    tap(QPointF(100, 28));
    EXPECT_EQ(scene.root()->property("opened").toStringList(), QStringList{"a"});
    // The check box selects.
    tap(QPointF(300 - 20, 56 + 28));
    EXPECT_EQ(scene.root()->property("selected").toStringList(), QStringList{"b"});
    // Now a tap anywhere on a row toggles it.
    tap(QPointF(100, 28));
    // The second tap on the same spot adds to the selection. The order is that of selecting, since
    // toggle() appends, hence b before a.
    EXPECT_EQ(scene.root()->property("selected").toStringList(), QStringList({"b", "a"}));
    // Row b is already selected, so this tap takes it out and leaves a.
    tap(QPointF(100, 56 + 28));
    EXPECT_EQ(scene.root()->property("selected").toStringList(), QStringList{"a"});
    // Still only the entry from the first tap: none of the later ones opened a row as well as
    // selecting it.
    EXPECT_EQ(scene.root()->property("opened").toStringList(), QStringList{"a"});
}

// The same kind of label in both states: one wide enough for its text, and one of width 40 whose
// text is too long even for two lines.
TEST(TooltipLabelQml, OffersTheWholeTextOnlyWhenCut)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    TooltipLabel { objectName: "fits"; width: 200; text: "Short" }
    TooltipLabel { objectName: "cut"; width: 40; text: "A rather long text that cannot fit in two lines" }
}
)");
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    EXPECT_FALSE(scene.find("fits")->property("cut").toBool());
    EXPECT_TRUE(scene.find("cut")->property("cut").toBool());
}

namespace {

// QT_SCALE_FACTOR is read once, when the application starts: grabs at other
// device pixel ratios run in a child copy of this program.
constexpr const char *scaledChildVariable = "TOVRIN_SEPARATOR_SCALE_CHILD";

// Runs only the scaled tests of this same program under the given factor and waits for them.
// Returns true when the child ended normally with exit code 0; output receives all it printed,
// whatever the result.
bool runScaledChild(const QString &factor, QString *output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
    env.insert(QString::fromLatin1(scaledChildVariable), QStringLiteral("1"));
    // A sharded parent would pass its shard on. The child would then leave out the tests of other
    // shards, yet still end with success.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(env);
    // The test framework's messages and the printed device rows arrive in one stream, so a single
    // read has both the expected text and the reason for a failure.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter also keeps the child from running GrabsAtDevicePixelRatios, which would start
    // further children.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ListRowSeparatorScaled.*")});
    // Two minutes at most. A child killed for taking longer is waited for, so that the QProcess is
    // not destroyed while it runs, and counts as failed because its exit is not a normal one.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
    }
    *output = QString::fromLocal8Bit(child.readAll());
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace

// Places rows a quarter pixel off the grid and finds the line in device pixels. The red fill
// behind it makes a line that is too thick or set too high visible.
TEST(ListRowSeparatorScaled, LineSitsOnTheDeviceGrid)
{
    // In an ordinary run the variable is unset and the test steps aside, since that process has
    // its own fixed ratio.
    if (qEnvironmentVariableIsEmpty(scaledChildVariable)) {
        GTEST_SKIP() << "runs in the child started by ListRowSeparatorQml.GrabsAtDevicePixelRatios";
    }
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "white"
    ListRowSeparator {
        objectName: "row"
        y: 0.25; width: 200; height: 100; color: "black"
        Rectangle { z: -1; anchors.fill: parent; color: "red" }
    }
    ListRowSeparator {
        y: 100.25; width: 200; height: 50; color: "black"
        Rectangle { z: -1; anchors.fill: parent; color: "red" }
    }
}
)",
        {200, 200});
    ASSERT_TRUE(scene.ok());
    const QImage image = scene.grab();
    // The software backend's grab is in device pixels but does not say so.
    const double dpr = scene.view().effectiveDevicePixelRatio();
    // Fails if the scale factor did not take effect; at ratio 1 the checks below would say nothing
    // about scaling.
    ASSERT_GT(dpr, 1);
    ASSERT_EQ(image.width(), int(200 * dpr));
    // The row's bottom at window y 100.25 passes a whole device pixel by
    // some part of one; the line's bottom sits on that whole pixel.
    const int bottom = int(std::floor(100.25 * dpr + 0.001));
    // The expected thickness comes from the separator's own rule, so this test checks where the
    // line sits and not how thick it should be. Going by the rows the parent expects, it is 1 at
    // ratio 1.5 and 2 at ratios 2 and 3.
    const int k = ListRowSeparator::deviceThicknessOf(dpr);
    const int x = int(100 * dpr);
    for (int y = bottom - k; y < bottom; ++y) {
        EXPECT_TRUE(test::near(image.pixelColor(x, y), Qt::black)) << "device row " << y << " at " << dpr;
    }
    // The device row just above the line must show pure fill, so the line has neither an extra row
    // nor a blurred upper edge.
    EXPECT_TRUE(test::near(image.pixelColor(x, bottom - k - 1), Qt::red)) << "device row " << bottom - k - 1;
    // The parent searches the output for this text, so its wording has to stay in step with the
    // cases in GrabsAtDevicePixelRatios.
    std::printf("ratio %.2f: line on device rows %d..%d\n", dpr, bottom - k, bottom - 1);
}

// The highlight rule and the right-to-left extent, read in device pixels.
TEST(ListRowSeparatorScaled, PressedRowAndRightToLeftOnTheDeviceGrid)
{
    if (qEnvironmentVariableIsEmpty(scaledChildVariable)) {
        GTEST_SKIP() << "runs in the child started by ListRowSeparatorQml.GrabsAtDevicePixelRatios";
    }
    QmlScene scene(threeRows, {300, 200});
    ASSERT_TRUE(scene.ok());
    const double dpr = scene.view().effectiveDevicePixelRatio();
    ASSERT_GT(dpr, 1);
    // Mixes units on purpose: x is in window coordinates and is scaled here, while the row is
    // already a device row.
    const auto device = [&](const QImage &image, double x, double deviceRow) {
        return image.pixelColor(int(x * dpr), int(deviceRow));
    };
    // The last device row above each row's bottom edge (56 and 112).
    const double line0 = std::ceil(56 * dpr) - 1;
    // At ratio 1.5 the two edges fall on 84 and 168, so the lines are looked for on device rows 83
    // and 167.
    const double line1 = std::ceil(112 * dpr) - 1;
    QImage image = scene.grab();
    EXPECT_TRUE(test::near(device(image, 100, line0), lineColour()));
    EXPECT_TRUE(test::near(device(image, 100, line1), lineColour()));
    sendMouse(scene.view(), QEvent::MouseButtonPress, QPointF(150, 56 + 28));
    image = scene.grab();
    EXPECT_FALSE(test::near(device(image, 100, line0), lineColour()));
    EXPECT_FALSE(test::near(device(image, 100, line1), lineColour()));
    sendMouse(scene.view(), QEvent::MouseButtonRelease, QPointF(150, 56 + 28));
    image = scene.grab();
    EXPECT_TRUE(test::near(device(image, 100, line0), lineColour()));

    // Right to left: from 14 to the title's right edge at 244.
    QmlScene mirrored(rightToLeftRows, {300, 200});
    ASSERT_TRUE(mirrored.ok());
    image = mirrored.grab();
    // The first mirrored row is also 56 high, so its line is on the same device row as before.
    const int row = int(line0);
    // At ratio 1.5, 14 becomes device column 21 and 244 becomes 366: the line must cover 21 to
    // 365, with 20 and 366 clear.
    EXPECT_TRUE(test::near(image.pixelColor(int(14 * dpr), row), lineColour()));
    EXPECT_FALSE(test::near(image.pixelColor(int(14 * dpr) - 1, row), lineColour()));
    EXPECT_TRUE(test::near(image.pixelColor(int(244 * dpr) - 1, row), lineColour()));
    EXPECT_FALSE(test::near(image.pixelColor(int(244 * dpr), row), lineColour()));
}

TEST(ListRowSeparatorQml, GrabsAtDevicePixelRatios)
{
    // 2: a row bottom at 100.25 puts its 2-pixel line on device rows 198
    // and 199, with the row's fill on 197.
    const std::pair<const char *, const char *> cases[] = {
        {"1.5", "line on device rows 149..149"},
        {"2", "line on device rows 198..199"},
        {"3", "line on device rows 298..299"},
    };
    // Both checks are needed. A child whose tests were all skipped would exit with 0 as well, and
    // only the printed rows prove that the line was measured. Neither check is fatal, so one bad
    // ratio does not hide the others.
    for (const auto &[factor, expected] : cases) {
        QString output;
        EXPECT_TRUE(runScaledChild(QString::fromLatin1(factor), &output)) << factor << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String(expected))) << factor << "\n" << output.toStdString();
    }
}
