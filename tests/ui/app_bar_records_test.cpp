/*
 * Checks the app bar records as values: equality, hash, text form and copying. Each test builds a
 * base record, makes variants from it and compares the results. Callbacks are shared handles
 * compared by identity, so a test that needs equal records must reuse one handle. Optional fields
 * have three cases in copyWith: left out, given a value, or given as explicitly absent.
 */
#include "ui/icons/glyphs.h"
#include "ui/models/app_bar_records.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace tovrin;

namespace {

// Allocates a new handle on each call, so two live results differ although both lambdas do
// nothing.
VoidCallback makeAction()
{
    return std::make_shared<const std::function<void()>>([] {});
}

} // namespace

TEST(IconButtonData, EqualityAndHashFollowTheCallbackHandleAndEveryField)
{
    const VoidCallback action = makeAction();
    const IconButtonData base(glyphs::eye(), action, QStringLiteral("Show"), false, true);
    struct Case {
        const char *name;
        IconButtonData other;
        bool equal;
    };
    // Each row after the first changes one argument, so a failing row points to the field that
    // equality overlooks. An absent selection and a false one must both differ from the true in
    // base.
    const Case cases[] = {
        {"same fields", IconButtonData(glyphs::eye(), action, QStringLiteral("Show"), false, true), true},
        {"fresh callback", IconButtonData(glyphs::eye(), makeAction(), QStringLiteral("Show"), false, true), false},
        {"other glyph", IconButtonData(glyphs::eyeStruck(), action, QStringLiteral("Show"), false, true), false},
        {"other tooltip", IconButtonData(glyphs::eye(), action, QStringLiteral("Hide"), false, true), false},
        {"no tooltip", IconButtonData(glyphs::eye(), action, std::nullopt, false, true), false},
        {"loading", IconButtonData(glyphs::eye(), action, QStringLiteral("Show"), true, true), false},
        {"selection absent", IconButtonData(glyphs::eye(), action, QStringLiteral("Show"), false), false},
        {"not selected", IconButtonData(glyphs::eye(), action, QStringLiteral("Show"), false, false), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base == c.other, c.equal);
        // Hashes are compared for equal records only, since unequal ones may legally collide.
        if (c.equal) {
            EXPECT_EQ(base.hash(), c.other.hash());
        }
    }
    // The lookup uses a separately built record, so it succeeds only if hash and equality both go
    // by the fields.
    std::unordered_set<IconButtonData> set;
    set.insert(base);
    EXPECT_TRUE(set.contains(IconButtonData(glyphs::eye(), action, QStringLiteral("Show"), false, true)));
}

TEST(IconButtonData, TextFormWritesAbsentFieldsAsNull)
{
    const IconButtonData bare(glyphs::eye());
    EXPECT_EQ(bare.toString(),
        "IconButtonData(glyph: Glyph(shapes: 2, mirror: false), onPressed: null, tooltip: null, "
        "isLoading: false, isSelected: null)");
    // An absent selection reads as false here, while the text form still tells it apart as null.
    EXPECT_FALSE(bare.selected());
    EXPECT_FALSE(bare.enabled());
    const IconButtonData full(glyphs::eye(), makeAction(), QStringLiteral("Show"), true, true);
    EXPECT_EQ(full.toString(),
        "IconButtonData(glyph: Glyph(shapes: 2, mirror: false), onPressed: Closure, tooltip: Show, "
        "isLoading: true, isSelected: true)");
    // A running action does not react.
    EXPECT_FALSE(full.enabled());
}

TEST(IconButtonData, CopyTellsAnOmittedFieldFromAnExplicitAbsentOne)
{
    const VoidCallback action = makeAction();
    const IconButtonData base(glyphs::eye(), action, QStringLiteral("Show"), false, true);
    EXPECT_EQ(base.copyWith(), base);

    // An empty {} keeps the callback. The tooltip's CopyField is engaged but holds nullopt, and
    // that clears it.
    const IconButtonData noTooltip = base.copyWith(nullptr, {}, CopyField<QString>(std::in_place, std::nullopt));
    EXPECT_EQ(noTooltip.tooltip(), std::nullopt);
    EXPECT_EQ(noTooltip.onPressed(), action);
    EXPECT_EQ(noTooltip.isSelected(), true);

    const IconButtonData cleared = base.copyWith(&glyphs::eyeStruck(),
        CopyField<VoidCallback>(std::in_place, std::nullopt), {}, true, CopyField<bool>(std::in_place, std::nullopt));
    // Addresses are compared: the record must refer to the shared glyph, not to a copy.
    EXPECT_EQ(&cleared.glyph(), &glyphs::eyeStruck());
    EXPECT_EQ(cleared.onPressed(), nullptr);
    EXPECT_EQ(cleared.tooltip(), QStringLiteral("Show"));
    EXPECT_TRUE(cleared.isLoading());
    EXPECT_EQ(cleared.isSelected(), std::nullopt);
}

TEST(AppBarState, RecordsCompareHashPrintAndCopyBySearchState)
{
    const SearchCallback onSearch
        = std::make_shared<const std::function<void(const QString &)>>([](const QString &) {});
    const AppBarSearchState idle(onSearch);
    // QString() is a present but empty query, so the result must differ from idle, whose query is
    // absent.
    const AppBarSearchState entered = idle.copyWith({}, CopyField<QString>(std::in_place, QString()));
    EXPECT_NE(idle, entered);
    EXPECT_EQ(entered.query(), QString());
    EXPECT_EQ(entered.copyWith({}, CopyField<QString>(std::in_place, std::nullopt)), idle);
    EXPECT_EQ(idle.toString(), "AppBarSearchState(onSearch: Closure, query: null)");
    EXPECT_EQ(entered.copyWith({}, CopyField<QString>(std::in_place, QStringLiteral("hk"))).toString(),
        "AppBarSearchState(onSearch: Closure, query: hk)");

    const AppBarState none;
    const AppBarState searching(entered);
    EXPECT_EQ(none.toString(), "AppBarState(searchState: null)");
    EXPECT_EQ(searching.toString(), "AppBarState(searchState: AppBarSearchState(onSearch: Closure, query: ))");
    // The nested record is rebuilt around the same onSearch handle, so equality has to reach
    // through both levels.
    EXPECT_EQ(searching, AppBarState(AppBarSearchState(onSearch, QString())));
    EXPECT_EQ(searching.hash(), AppBarState(AppBarSearchState(onSearch, QString())).hash());
    EXPECT_NE(searching, none);
    EXPECT_EQ(searching.copyWith(CopyField<AppBarSearchState>(std::in_place, std::nullopt)), none);
    EXPECT_EQ(searching.copyWith(), searching);
}
