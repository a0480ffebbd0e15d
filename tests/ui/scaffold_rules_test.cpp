/*
 * Checks the layout rules behind a scaffold's bar and sheets: which actions stay in the bar and
 * which fold into a menu, how a sheet places its search and close controls, which slots a row
 * emits, and how sizes and scroll offsets are worked out. Most tests hold a table of inputs with
 * expected results and run one rule function over it, with SCOPED_TRACE or a streamed value naming
 * the row that failed. Small helpers build buttons and menu entries from plain strings and turn
 * results back into lists of strings, so a table row can be compared by name. The tests share no
 * state, so they can run in any order.
 */
#include "ui/icons/glyphs.h"
#include "ui/scaffold/scaffold_rules.h"

#include <QSizeF>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// The handler does nothing but is not null. That matters because a null handler marks an action as
// disabled, which the folding tests tell apart from a live one.
VoidCallback scaffoldRuleAction()
{
    return std::make_shared<const std::function<void()>>([] {});
}

// The tooltip serves as the button's identity: tooltipsOf and labelsOf read it back after folding.
// The glyph is the same for every button made here, so it cannot tell two of them apart.
IconButtonData named(const char *tooltip, bool loading = false, bool selected = false)
{
    return IconButtonData(glyphs::sort(), scaffoldRuleAction(), QString::fromLatin1(tooltip), loading, selected);
}

// A button without a tooltip still adds an empty string, so a missing name shows up as a wrong
// entry instead of shortening the list.
QStringList tooltipsOf(const QList<IconButtonData> &actions)
{
    QStringList list;
    for (const IconButtonData &action : actions) {
        list << action.tooltip().value_or(QString());
    }
    return list;
}

QStringList labelsOf(const QList<CommonPopupMenuItem> &items)
{
    QStringList list;
    for (const CommonPopupMenuItem &item : items) {
        list << item.label;
    }
    return list;
}

// The temporary byte array from toLatin1 lives until the end of the statement, and named copies
// the text into a QString before then. Names in the tables have to stay within Latin-1 to survive
// the round trip.
QList<IconButtonData> actionsNamed(const QStringList &names)
{
    QList<IconButtonData> list;
    for (const QString &name : names) {
        list << named(name.toLatin1().constData());
    }
    return list;
}

CommonPopupMenuItem entry(const char *label)
{
    CommonPopupMenuItem item;
    item.label = QString::fromLatin1(label);
    item.onPressed = [] {};
    return item;
}

} // namespace

// The rows add up to a budget of three slots. The leading control, reserved slots, primary and
// confirmation each use some of it, and so does the menu button once anything folds or menu items
// exist. Four actions therefore keep two: 3 - 1 for the menu button = 2, and c and d fold.
TEST(ScaffoldFold, KeepsWhatFitsAndFoldsTheRestIntoTheMenu)
{
    struct Case {
        const char *name;
        bool leading;
        QStringList items;
        // Slots already spoken for by other controls. With two reserved, the menu button takes the
        // third, so both a and b fold.
        int reserved;
        std::optional<const char *> primary;
        // A confirmation is kept last in the bar and does not fold, even when three reserved slots
        // have already used up the budget.
        std::optional<const char *> confirmation;
        QStringList menuItems;
        QStringList kept;
        // Folded actions come first here, followed by the page's own menu items, as in c and then
        // m.
        QStringList menu;
    };
    const Case cases[] = {
        {"three actions", false, {"a", "b", "c"}, 0, {}, {}, {}, {"a", "b", "c"}, {}},
        {"four actions", false, {"a", "b", "c", "d"}, 0, {}, {}, {}, {"a", "b"}, {"c", "d"}},
        {"no actions", false, {}, 0, {}, {}, {}, {}, {}},
        {"search with two", true, {"a", "b"}, 0, {}, {}, {}, {"a", "b"}, {}},
        {"search with three", true, {"a", "b", "c"}, 0, {}, {}, {}, {"a"}, {"b", "c"}},
        {"confirmation with three", false, {"a", "b", "c"}, 0, {}, "ok", {}, {"a", "ok"}, {"b", "c"}},
        {"confirmation alone", false, {}, 0, {}, "ok", {}, {"ok"}, {}},
        {"menu items alone", false, {}, 0, {}, {}, {"m1", "m2"}, {}, {"m1", "m2"}},
        {"two actions and menu items", false, {"a", "b"}, 0, {}, {}, {"m"}, {"a", "b"}, {"m"}},
        {"three actions and menu items", false, {"a", "b", "c"}, 0, {}, {}, {"m"}, {"a", "b"}, {"c", "m"}},
        {"primary first", false, {"a", "b"}, 0, "p", {}, {}, {"p", "a", "b"}, {}},
        {"primary with three", false, {"a", "b", "c"}, 0, "p", {}, {}, {"p", "a"}, {"b", "c"}},
        {"sort toggle with three", false, {"sort", "a", "b", "c"}, 0, {}, {}, {}, {"sort", "a"}, {"b", "c"}},
        {"two reserved", false, {"a", "b"}, 2, {}, {}, {}, {}, {"a", "b"}},
        {"three reserved and a confirmation", false, {"a"}, 3, {}, "ok", {}, {"ok"}, {"a"}},
        {"searching with selection slots", true, {"s1", "s2"}, 1, {}, {}, {}, {}, {"s1", "s2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<CommonPopupMenuItem> menuItems;
        for (const QString &label : c.menuItems) {
            menuItems << entry(label.toLatin1().constData());
        }
        // Wrapping the value in an explicit optional lets the conditional settle on one type for
        // both arms, as a bare IconButtonData and nullopt share none.
        const auto fold = foldBarActions(c.leading, actionsNamed(c.items), c.reserved,
            c.primary ? std::optional<IconButtonData>(named(*c.primary)) : std::nullopt,
            c.confirmation ? std::optional<IconButtonData>(named(*c.confirmation)) : std::nullopt, menuItems);
        EXPECT_EQ(tooltipsOf(fold.kept), c.kept);
        EXPECT_EQ(labelsOf(fold.menu), c.menu);
    }
}

// Five actions exceed the three slots, so a and b stay and the other three become menu entries 0
// to 2 in their original order.
TEST(ScaffoldFold, AFoldedActionBecomesAMenuEntryWithoutItsHandlerWhileLoading)
{
    const IconButtonData plain = named("plain", false, true);
    const IconButtonData loading = named("loading", true);
    const IconButtonData disabled(glyphs::copy(), nullptr, QStringLiteral("disabled"));
    const auto fold = foldBarActions(false, {named("a"), named("b"), plain, loading, disabled}, 0);
    // An assertion rather than an expectation, because the lines below index the menu and would
    // read past its end if it were shorter.
    ASSERT_EQ(fold.menu.size(), 3);
    EXPECT_EQ(fold.menu[0].label, "plain");
    // Glyphs are compared by address, so the entry has to point at the shared glyph object and not
    // at a copy.
    EXPECT_EQ(fold.menu[0].glyph, &glyphs::sort());
    EXPECT_TRUE(fold.menu[0].isSelected);
    EXPECT_TRUE(fold.menu[0].isEnabled());
    EXPECT_FALSE(fold.menu[0].destructive);
    EXPECT_TRUE(fold.menu[0].children.isEmpty());
    // This action does have a handler; loading alone is what disables its entry. The next action
    // is disabled for the other reason, a null handler.
    EXPECT_FALSE(fold.menu[1].isEnabled());
    EXPECT_FALSE(fold.menu[1].isSelected);
    EXPECT_FALSE(fold.menu[2].isEnabled());
    EXPECT_EQ(fold.menu[2].glyph, &glyphs::copy());
}

TEST(ScaffoldFold, TheMenuEntryRunsTheActionsOwnHandler)
{
    int runs = 0;
    const IconButtonData counted(
        glyphs::sort(), std::make_shared<const std::function<void()>>([&runs] { ++runs; }), QStringLiteral("counted"));
    // The leading control and one reserved slot leave a single slot, which the menu button takes.
    // Both actions fold, which puts the counted one at index 1.
    const auto fold = foldBarActions(true, {named("a"), counted}, 1);
    ASSERT_EQ(fold.menu.size(), 2);
    fold.menu[1].onPressed();
    EXPECT_EQ(runs, 1);
}

// SheetPop's first flag puts the close button on the trailing side and its second moves the
// closing controls to a row at the foot. With neither set, close leads the bar. No SheetPop at all
// means the scaffold is shown as a page.
TEST(ScaffoldSheetForm, PresentationFollowsTheSheetTypeAndWhatThePageOffers)
{
    struct Case {
        const char *name;
        std::optional<SheetType> type;
        ScaffoldOffer offer;
        SheetForm form;
    };
    const ScaffoldOffer nothing{};
    const ScaffoldOffer actions{.actions = 2};
    // Carries an ordinary action too, so its row shows that a primary outweighs the rule that
    // actions push close to the leading side.
    const ScaffoldOffer primary{.primary = true, .actions = 1};
    const ScaffoldOffer confirmation{.confirmation = true};
    const ScaffoldOffer confirmationAndSearch{.confirmation = true, .searchState = true};
    const ScaffoldOffer search{.searchState = true};
    // Search is docked on bottom and form sheets but not on side sheets. That is why search alone
    // leaves close trailing on a bottom sheet, yet moves it to the lead on a side sheet, where it
    // sits in the bar. Docked search also keeps a form sheet's confirmation out of the foot row.
    const Case cases[] = {
        {"a page", std::nullopt, actions, {false, false, false, std::nullopt}},
        {"shown as a page", SheetType::page, actions, {false, false, false, std::nullopt}},
        {"snap sheet without actions: close trails", SheetType::bottomSheet, nothing,
            {true, true, false, SheetPop{true, false}}},
        {"snap sheet with actions: close leads", SheetType::bottomSheet, actions,
            {true, true, false, SheetPop{false, false}}},
        {"snap sheet with a primary: close pairs with it", SheetType::bottomSheet, primary,
            {true, true, false, SheetPop{true, false}}},
        {"snap sheet with search docks it", SheetType::bottomSheet, search, {true, true, true, SheetPop{true, false}}},
        {"form sheet's confirmation goes to the foot", SheetType::formSheet, confirmation,
            {true, false, false, SheetPop{false, true}}},
        {"form sheet with search keeps the confirmation in the bar", SheetType::formSheet, confirmationAndSearch,
            {true, false, true, SheetPop{false, false}}},
        {"side sheet's confirmation stays in the bar", SheetType::sideSheet, confirmation,
            {false, false, false, SheetPop{false, false}}},
        {"side sheet's search counts as a bar action", SheetType::sideSheet, search,
            {false, false, false, SheetPop{false, false}}},
        {"side sheet without anything", SheetType::sideSheet, nothing, {false, false, false, SheetPop{true, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SheetForm form = SheetForm::of(c.type, c.offer);
        EXPECT_EQ(form.compact, c.form.compact);
        EXPECT_EQ(form.showsDragHandle, c.form.showsDragHandle);
        EXPECT_EQ(form.dockedSearch, c.form.dockedSearch);
        EXPECT_EQ(form.pop, c.form.pop);
    }
}

// Search alone does not count, so the leading close that a side sheet shows for its search cannot
// come from hasActions by itself.
TEST(ScaffoldSheetForm, AnyOfferCountsAsHavingActions)
{
    struct Case {
        const char *name;
        ScaffoldOffer offer;
        bool has;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"search alone", {.searchState = true}, false},
        {"sortable", {.sortable = true}, true},
        {"primary", {.primary = true}, true},
        {"confirmation", {.confirmation = true}, true},
        {"actions", {.actions = 1}, true},
        {"menu items", {.menuItems = 1}, true},
        {"extra actions", {.extraActions = 1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.offer.hasActions(), c.has);
    }
}

// A slot pairs a kind with the index of the first item it shows. The first two icons share one
// group at index 0, so a third icon follows as a single slot with index 2; selection actions are
// split in the same way.
TEST(ScaffoldRow, EmitsGroupsIconsSelectionExtrasOverflowAndCloseInOrder)
{
    using K = BarSlot::Kind;
    struct Case {
        const char *name;
        BarRow row;
        // Qt's keyword macros define slots as nothing, so a field with that bare name would break
        // wherever they are enabled.
        QList<BarSlot> slotsEmitted;
    };
    // In the row with everything set, the primary and the trailing close come out as one
    // primaryClose slot, with no separate close after it.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one icon", {.icons = 1}, {{K::icon, 0}}},
        {"two icons group", {.icons = 2}, {{K::iconGroup, 0}}},
        {"three icons", {.icons = 3}, {{K::iconGroup, 0}, {K::icon, 2}}},
        {"selection of three", {.selectionActions = 3}, {{K::selectionGroup, 0}, {K::selection, 2}}},
        {"everything", {2, 2, 1, true, true, true},
            {{K::iconGroup, 0}, {K::selectionGroup, 0}, {K::extra, 0}, {K::overflow, 0}, {K::primaryClose, 0}}},
        {"trailing close alone", {.trailingClose = true}, {{K::close, 0}}},
        {"overflow after an icon", {.icons = 1, .overflow = true}, {{K::icon, 0}, {K::overflow, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(barSlots(c.row), c.slotsEmitted);
    }
}

// Matches the grouping in barSlots: from two actions on, the count is one less than the number of
// actions, so five take four slots.
TEST(ScaffoldRow, SelectionTakesOneSlotForItsGroupAndOneForEachAfter)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 4}};
    for (const auto &[actions, taken] : cases) {
        EXPECT_EQ(selectionSlots(actions), taken) << actions;
    }
}

// Searching is decided first, even on a sheet whose close trails. A sheet's own rule then outranks
// canGoBack, so the sheet with actions shows close although it could go back.
TEST(ScaffoldBar, LeadingControlAndTitleStyle)
{
    struct Case {
        const char *name;
        bool searching;
        std::optional<SheetPop> pop;
        bool canGoBack;
        LeadingKind kind;
    };
    const Case cases[] = {
        {"searching", true, SheetPop{true, false}, false, LeadingKind::searchBack},
        {"page that can go back", false, std::nullopt, true, LeadingKind::back},
        {"first page", false, std::nullopt, false, LeadingKind::none},
        {"sheet with actions", false, SheetPop{false, false}, true, LeadingKind::close},
        {"sheet with trailing close", false, SheetPop{true, false}, false, LeadingKind::none},
        {"form sheet with foot row", false, SheetPop{false, true}, false, LeadingKind::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(leadingKindOf(c.searching, c.pop, c.canGoBack), c.kind);
    }
    // A true first argument is enough by itself. The second line is the other way to a headline,
    // and each of the three false lines after it flips exactly one of its arguments.
    EXPECT_TRUE(isHeadlineTitle(true, true, true, false, false));
    EXPECT_TRUE(isHeadlineTitle(false, false, false, true, true));
    EXPECT_FALSE(isHeadlineTitle(false, false, true, true, true));
    EXPECT_FALSE(isHeadlineTitle(false, false, false, false, true));
    EXPECT_FALSE(isHeadlineTitle(false, true, false, true, true));
    EXPECT_TRUE(isCompactBar(true, std::nullopt));
    EXPECT_TRUE(isCompactBar(false, SheetType::sideSheet));
    EXPECT_FALSE(isCompactBar(false, SheetType::page));
    EXPECT_FALSE(isCompactBar(false, std::nullopt));
}

TEST(ScaffoldBar, LeadingWidthIsTheBarButtonWithTheEdgeInsetEitherSide)
{
    EXPECT_EQ(appBarLeadingWidth(true), 44 + 2 * 16);
    EXPECT_EQ(appBarLeadingWidth(false), 44 + 2 * 20);
    EXPECT_EQ(appBarHeight(true), 48);
    EXPECT_EQ(appBarHeight(false), 72);
}

// The clearance is the larger of the padding and the controls' width, not their sum: 90 against 78
// gives 90. If a condition fails or either dimension is zero, only the padding remains.
TEST(ScaffoldBar, WindowControlsTakeRoomOnlyOnAPageThatFillsTheWindow)
{
    struct Case {
        const char *name;
        double padding;
        QSizeF controls;
        bool opaque;
        bool first;
        bool root;
        double left;
    };
    const Case cases[] = {
        {"pushed opaque root page", 0, {78, 32}, true, false, true, 78},
        {"first page", 0, {78, 32}, true, true, true, 0},
        {"translucent route", 0, {78, 32}, false, false, true, 0},
        {"nested navigator", 0, {78, 32}, true, false, false, 0},
        {"no controls", 0, {0, 0}, true, false, true, 0},
        {"no height", 0, {78, 0}, true, false, true, 0},
        {"wider padding wins", 90, {78, 32}, true, false, true, 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            windowControlsClearance(c.padding, c.controls.width(), c.controls.height(), c.opaque, c.first, c.root),
            c.left);
    }
}

// For the half hidden row, the bar ends at 84 and the focus starts at 60, so the overlap is 24 and
// the position moves from 300 to 276. The clamped row would reach 20 - 74 = -54 and stops at the
// lower extent, 0. An empty result means that no scrolling is needed.
TEST(ScaffoldBar, FocusRevealJumpsByTheOverlapWithinTheExtents)
{
    struct Case {
        const char *name;
        double focusTop;
        double scrollTop;
        double position;
        std::optional<double> moved;
    };
    // A bar of 84 at the frame's top, 0.
    const Case cases[] = {
        {"clear of the bar", 100, 0, 300, std::nullopt},
        {"just at its edge", 84, 0, 300, std::nullopt},
        {"half hidden", 60, 0, 300, 276},
        {"clamped at the start", 10, 0, 20, 0},
        {"scrollable below the bar", 60, 90, 300, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(focusRevealPosition(0, 84, c.focusTop, c.scrollTop, c.position, 0, 1000), c.moved);
    }
    // With the last argument false the same overlap of 24 is added instead of subtracted, as for a
    // list that scrolls in the opposite direction.
    EXPECT_EQ(focusRevealPosition(0, 84, 60, 0, 300, 0, 1000, false), 324);
}
