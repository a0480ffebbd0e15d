/*
 * Checks the calculations behind list rows, headers and sorting, without loading a QML scene:
 * numbers, keys or flags go in and the returned values are compared. The cases cover how a row's
 * place decides its corners and separator, how separator lines meet the device pixel grid and how
 * much padding a header keeps. The sorting part samples the entry and exit animations at chosen
 * times, goes through a table of handle keys and builds the button for sort mode. The tests share
 * no state and can run in any order.
 */
#include "ui/env/focus_moved_by_key.h"
#include "ui/icons/glyphs.h"
#include "ui/list/item_position.h"
#include "ui/list/list_kit.h"
#include "ui/list/list_row_separator.h"
#include "ui/sortable/sortable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tovrin;

TEST(ItemPositionTest, PositionsBySectionSizeAndTheirCorners)
{
    // The arguments are the row's index and the number of rows. A lone row is first and last at
    // once, so it gets its own value instead of start.
    EXPECT_EQ(ItemPositionExt::of(0, 1), ItemPosition::startAndEnd);
    EXPECT_EQ(ItemPositionExt::of(0, 3), ItemPosition::start);
    EXPECT_EQ(ItemPositionExt::of(1, 3), ItemPosition::middle);
    EXPECT_EQ(ItemPositionExt::of(2, 3), ItemPosition::end);
    EXPECT_EQ(ItemPositionExt::of(1, 2), ItemPosition::end);
    EXPECT_EQ(enumToString(ItemPosition::startAndEnd), "ItemPosition.startAndEnd");

    struct Case {
        std::optional<ItemPosition> position;
        double top;
        double bottom;
        bool separated;
    };
    // Start and middle draw a separator, the rows that close a section do not. A row without a
    // position has square corners but is still separated, so none is not the same as startAndEnd.
    const Case cases[] = {
        {ItemPosition::start, 24, 0, true},
        {ItemPosition::middle, 0, 0, true},
        {ItemPosition::end, 0, 24, false},
        {ItemPosition::startAndEnd, 24, 24, false},
        {std::nullopt, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position ? enumToString(*c.position).toStdString() : "none");
        EXPECT_EQ(ItemPositionExt::topRadius(c.position), c.top);
        EXPECT_EQ(ItemPositionExt::bottomRadius(c.position), c.bottom);
        EXPECT_EQ(ItemPositionExt::separated(c.position, false), c.separated);
        // The lifted proxy never draws a separator.
        EXPECT_FALSE(ItemPositionExt::separated(c.position, true));
    }
}

TEST(ListRowSeparatorTest, ThicknessInWholeDevicePixels)
{
    // The values fit rounding the ratio down and keeping it between 1 and 2: 2.5 gives 2, 3 is
    // held at 2, and 0.5 would give 0 but is raised to 1 so that the line does not vanish.
    const std::pair<double, int> cases[] = {{1, 1}, {1.5, 1}, {2, 2}, {2.5, 2}, {3, 2}, {0.5, 1}};
    for (const auto &[ratio, pixels] : cases) {
        EXPECT_EQ(ListRowSeparator::deviceThicknessOf(ratio), pixels) << ratio;
    }
}

// The overhang is the part of y × ratio beyond a whole device pixel: 100.25 × 2 = 200.5 gives 0.5,
// 100.5 × 2 = 201 gives 0, and 33.4 × 1.5 = 50.1 gives 0.1.
TEST(ListRowSeparatorTest, OverhangPastTheDevicePixelGrid)
{
    struct Case {
        double y;
        double ratio;
        double overhang;
    };
    const Case cases[] = {
        {100.25, 2, 0.5},
        {100, 2, 0},
        {100.5, 2, 0},
        {10.3, 1, 0.3},
        // Within 0.001 below a whole pixel: a tiny negative overhang, not almost 1.
        {99.9995, 1, -0.0005},
        {33.4, 1.5, 0.1},
    };
    for (const Case &c : cases) {
        const std::optional<double> overhang = ListRowSeparator::overhangOf(c.y, c.ratio);
        ASSERT_TRUE(overhang.has_value()) << c.y;
        // Compared with a tolerance because values such as 10.3 have no exact binary form, so the
        // remainder is slightly off 0.3.
        EXPECT_NEAR(*overhang, c.overhang, 1e-9) << c.y << " at " << c.ratio;
    }
    // A position that is infinite or not a number has no place on the grid, so the answer is empty
    // rather than a number a caller might draw with.
    EXPECT_FALSE(ListRowSeparator::overhangOf(std::numeric_limits<double>::infinity(), 2).has_value());
    EXPECT_FALSE(ListRowSeparator::overhangOf(std::nan(""), 1).has_value());
}

TEST(ListHeaderTest, CaptionRowPaddingGivesBackTheButtonRowsExtra)
{
    // d = (36 − 16) / 2 = 10.
    const QMarginsF standard = listHeaderEffectivePadding(QMarginsF(16, 24, 16, 8), 16);
    // Top is 24 − 10 = 14. Bottom would be 8 − 10 = −2 and is raised to the minimum of 6. The
    // sides stay as they are.
    EXPECT_EQ(standard, QMarginsF(16, 14, 16, 6));
    // An explicit bottom of 0 still keeps 6 below the caption row; a small
    // top does not go negative.
    EXPECT_EQ(listHeaderEffectivePadding(QMarginsF(8, 4, 8, 0), 16), QMarginsF(8, 0, 8, 6));
    // With a 20 high caption d is (36 − 20) / 2 = 8, so 40 and 30 become 32 and 22; neither limit
    // applies.
    EXPECT_EQ(listHeaderEffectivePadding(QMarginsF(16, 40, 16, 30), 20), QMarginsF(16, 32, 16, 22));
}

TEST(SortableProgressTest, EntryRunOver650Ms)
{
    // Turns milliseconds into the 0 to 1 progress the functions take: 130 ms is 0.2 and 325 ms is
    // 0.5.
    const auto at = [](double ms) { return ms / 650.0; };
    // The trailing view is gone by 130 ms.
    EXPECT_GT(SortableProgress::trailingScale(true, at(120)), 0);
    EXPECT_EQ(SortableProgress::trailingScale(true, at(130)), 0);
    EXPECT_EQ(SortableProgress::trailingScale(true, 0), 1);
    // The slot has the handle's width by 325 ms.
    EXPECT_LT(SortableProgress::widthProgress(true, at(300)), 1);
    EXPECT_EQ(SortableProgress::widthProgress(true, at(325)), 1);
    // The handle overshoots by about a fifth of its width near 196 ms.
    double peak = 0;
    double peakMs = 0;
    // The peak is searched for millisecond by millisecond, since it lies inside the run and its
    // height and time are only known roughly.
    for (int ms = 0; ms <= 650; ++ms) {
        const double p = SortableProgress::handleProgress(true, at(ms));
        if (p > peak) {
            peak = p;
            peakMs = ms;
        }
    }
    EXPECT_NEAR(peak, 1.2, 0.05);
    EXPECT_NEAR(peakMs, 196, 15);
    EXPECT_EQ(SortableProgress::handleProgress(true, 0), 0);
    // Allows for the last few bits of rounding at the end of the curve, while the start must be
    // exactly 0.
    EXPECT_DOUBLE_EQ(SortableProgress::handleProgress(true, 1), 1);
}

TEST(SortableProgressTest, ExitRunOver420Ms)
{
    // v falls from 1 to 0; at ms the value is 1 − ms / 420.
    const auto at = [](double ms) { return 1 - ms / 420.0; };
    // The first argument is now false, which selects the exit curves; they are not the entry
    // curves run backwards. The slot, for instance, keeps its full width at 80 ms (v ≈ 0.81) and
    // has none at 340 ms (v ≈ 0.19).
    EXPECT_EQ(SortableProgress::handleProgress(false, at(0)), 1);
    EXPECT_GT(SortableProgress::handleProgress(false, at(150)), 0);
    EXPECT_EQ(SortableProgress::handleProgress(false, at(189.5)), 0);
    EXPECT_EQ(SortableProgress::widthProgress(false, at(80)), 1);
    EXPECT_LT(SortableProgress::widthProgress(false, at(90)), 1);
    EXPECT_GT(SortableProgress::widthProgress(false, at(330)), 0);
    EXPECT_EQ(SortableProgress::widthProgress(false, at(340)), 0);
    // At 168 ms v is 1 − 0.4 = 0.6, and the trailing view is still at 0; it has begun to grow by
    // 175 ms.
    EXPECT_EQ(SortableProgress::trailingScale(false, at(168)), 0);
    EXPECT_GT(SortableProgress::trailingScale(false, at(175)), 0);
    // easeOutBack overshoots before it settles on 1.
    double peak = 0;
    for (int ms = 168; ms <= 420; ++ms) {
        peak = std::max(peak, SortableProgress::trailingScale(false, at(ms)));
    }
    EXPECT_GT(peak, 1.05);
    EXPECT_EQ(SortableProgress::trailingScale(false, at(420)), 1);
}

TEST(SortHandleKeysTest, KeyTable)
{
    using E = SortHandleEffect;
    struct Case {
        int key;
        bool press;
        bool repeat;
        bool lifted;
        SortHandleKeyResult result;
    };
    // Space repeated while held does nothing, so a long press cannot lift and drop in turn,
    // whereas repeated Up or Down goes on moving. Arrows and Escape have an effect only while
    // lifted. The flag beside the effect can be true without one, as for Left and Right while
    // lifted, but stays false for Tab.
    const Case cases[] = {
        {Qt::Key_Space, true, false, false, {E::toggleLift, true}},
        {Qt::Key_Space, true, false, true, {E::toggleLift, true}},
        {Qt::Key_Return, true, false, false, {E::toggleLift, true}},
        {Qt::Key_Enter, true, false, true, {E::toggleLift, true}},
        {Qt::Key_Select, true, false, false, {E::toggleLift, true}},
        {Qt::Key_Space, true, true, true, {E::none, true}},
        {Qt::Key_Space, false, false, true, {E::none, true}},
        {Qt::Key_Down, true, false, false, {E::none, false}},
        {Qt::Key_Escape, true, false, false, {E::none, false}},
        {Qt::Key_Down, false, false, true, {E::none, false}},
        {Qt::Key_Escape, true, false, true, {E::drop, true}},
        {Qt::Key_Escape, true, true, true, {E::drop, true}},
        {Qt::Key_Up, true, false, true, {E::moveUp, true}},
        {Qt::Key_Down, true, false, true, {E::moveDown, true}},
        {Qt::Key_Down, true, true, true, {E::moveDown, true}},
        {Qt::Key_Left, true, false, true, {E::none, true}},
        {Qt::Key_Right, true, true, true, {E::none, true}},
        {Qt::Key_Tab, true, false, true, {E::none, false}},
        {Qt::Key_A, true, false, true, {E::none, false}},
    };
    for (const Case &c : cases) {
        // The key is printed in hex because Qt's codes for keys such as Escape are large numbers
        // that are easier to look up that way.
        EXPECT_EQ(sortHandleKey(c.key, c.press, c.repeat, c.lifted), c.result)
            << std::hex << c.key << " press " << c.press << " repeat " << c.repeat << " lifted " << c.lifted;
    }
}

TEST(SortModeActionTest, SortGlyphTooltipAndSelection)
{
    int presses = 0;
    const VoidCallback onPressed = std::make_shared<const std::function<void()>>([&] { ++presses; });
    const IconButtonData off = sortModeAction(onPressed, false);
    const IconButtonData on = sortModeAction(onPressed, true);
    // Compares addresses: the action must refer to the shared sort glyph itself and not to a copy
    // of it.
    EXPECT_EQ(&off.glyph(), &glyphs::sort());
    EXPECT_TRUE(glyphs::sort().mirror);
    EXPECT_FALSE(glyphs::sortHandle().mirror);
    EXPECT_FALSE(off.isLoading());
    EXPECT_FALSE(off.selected());
    EXPECT_TRUE(on.selected());
    EXPECT_FALSE(off.tooltip().value_or(QString()).isEmpty());
    // Both actions hold the same callback pointer, so this shows equality for a shared callback
    // only, not for two separate ones that do the same.
    EXPECT_EQ(off, sortModeAction(onPressed, false));
    EXPECT_NE(off, on);
    (*on.onPressed())();
    EXPECT_EQ(presses, 1);
}
