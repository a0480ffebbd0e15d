/*
 * Tests the state behind a selection sheet without any QML: sections go in, a query filters them,
 * and picked items pass from offered to leaving to gone. The checks read it from two sides, the
 * matching sections, which keep an item while it leaves, and the shown sections, which drop it as
 * soon as it is picked. The result of a pick tells whether nothing is left to offer, and signal
 * spies compare that with the reported picks and close requests.
 */
#include "views/form/selection_sheet_state.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// The key doubles as the value and the label is its upper-case form, so the query "a1" finds the
// label "A1" only if case is ignored.
SelectionItem sheetItem(const QString &key, std::optional<QString> subtitle = std::nullopt)
{
    return {key, key, key.toUpper(), std::move(subtitle)};
}

// Keys are numbered from zero within each section: (2, 1) gives a0, a1 and b0. A count of zero
// still leaves a titled section, with no items in it.
QList<SelectionSection> sheetSectionsOf(int first, int second)
{
    SelectionSection a{QStringLiteral("A"), {}};
    SelectionSection b{QStringLiteral("B"), {}};
    for (int i = 0; i < first; ++i) {
        a.items.append(sheetItem(QStringLiteral("a%1").arg(i)));
    }
    for (int i = 0; i < second; ++i) {
        b.items.append(sheetItem(QStringLiteral("b%1").arg(i)));
    }
    return {a, b};
}

QStringList sheetKeysOf(const QList<SelectionSection> &sections)
{
    QStringList keys;
    for (const SelectionSection &section : sections) {
        for (const SelectionItem &item : section.items) {
            keys.append(item.key);
        }
    }
    return keys;
}

TEST(SelectionSheetStateTest, SearchFieldFromTenItemsAndWhileAQueryIsTyped)
{
    struct Case {
        int first;
        int second;
        bool offered;
    };
    // The limit counts items over both sections: 5 + 4 stays at nine and offers no field, 6 + 4
    // reaches ten and does.
    const Case cases[] = {{9, 0, false}, {5, 4, false}, {10, 0, true}, {6, 4, true}, {0, 0, false}};
    for (const Case &c : cases) {
        SelectionSheetState state;
        state.setSections(sheetSectionsOf(c.first, c.second));
        EXPECT_EQ(state.searchOffered(), c.offered) << c.first << "+" << c.second;
    }

    SelectionSheetState state;
    state.setSections(sheetSectionsOf(6, 4));
    state.setQuery(QStringLiteral("a1"));
    EXPECT_EQ(sheetKeysOf(state.matchingSections()), QStringList{QStringLiteral("a1")});
    EXPECT_TRUE(state.searchOffered());

    // Three items alone would not offer the field. The query does, even though it matches nothing,
    // so typed text never loses the field it can be cleared in.
    SelectionSheetState few;
    few.setSections(sheetSectionsOf(2, 1));
    few.setQuery(QStringLiteral("zzz"));
    EXPECT_TRUE(few.searchOffered());
}

TEST(SelectionSheetStateTest, AQueryMatchesLabelOrSubtitleAndClearingBringsBackWhatIsNotPicked)
{
    SelectionSheetState state;
    state.setSections(
        {{QStringLiteral("A"),
             {sheetItem(QStringLiteral("x"), QStringLiteral("only here")), sheetItem(QStringLiteral("y"))}},
            {std::nullopt, {sheetItem(QStringLiteral("z"))}}});
    // The label "X" does not contain this text, so the hit comes from the subtitle, stored in
    // lower case.
    state.setQuery(QStringLiteral("ONLY here"));
    EXPECT_EQ(sheetKeysOf(state.matchingSections()), QStringList{QStringLiteral("x")});
    EXPECT_FALSE(state.showsEmpty());

    state.setQuery(QStringLiteral("nothing"));
    EXPECT_TRUE(state.matchingSections().isEmpty());
    EXPECT_TRUE(state.showsEmpty());
    EXPECT_TRUE(state.shownSections().isEmpty());

    state.setQuery(QString());
    EXPECT_FALSE(state.showsEmpty());
    EXPECT_TRUE(state.select(QStringLiteral("y")) == false);
    // Plays the part of the view reporting that y's leave has ended. After select alone, y would
    // still be among the matching keys.
    state.handleLeft(QStringLiteral("y"));
    state.setQuery(QStringLiteral("nothing"));
    state.setQuery(QString());
    EXPECT_EQ(sheetKeysOf(state.matchingSections()), (QStringList{QStringLiteral("x"), QStringLiteral("z")}));
    // An untitled section keeps its items without a header.
    ASSERT_EQ(state.matchingSections().size(), 2);
    EXPECT_EQ(state.matchingSections().at(1).title, std::nullopt);
}

TEST(SelectionSheetStateTest, APickedItemLeavesThenGoes)
{
    SelectionSheetState state;
    state.setSections(sheetSectionsOf(2, 1));
    QSignalSpy picks(&state, &SelectionSheetState::selected);
    QSignalSpy closes(&state, &SelectionSheetState::closeRequested);

    // False because a1 and b0 are still on offer, so the sheet has to stay open.
    EXPECT_FALSE(state.select(QStringLiteral("a0")));
    EXPECT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.at(0).at(0), QVariant(QStringLiteral("a0")));
    EXPECT_TRUE(state.isLeaving(QStringLiteral("a0")));
    // Still matching while it leaves, but no longer shown.
    EXPECT_EQ(sheetKeysOf(state.matchingSections()).size(), 3);
    EXPECT_EQ(state.shownSections().at(0).toMap().value(QStringLiteral("items")).toList().size(), 1);
    // Picking it again reports nothing.
    EXPECT_FALSE(state.select(QStringLiteral("a0")));
    EXPECT_EQ(picks.count(), 1);

    // Nothing calls handleLeft here, yet the item goes: the state ends a leave by itself when no
    // view reports it. The 2000 ms are an upper limit, not a fixed wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.isGone(QStringLiteral("a0")); }, 2000));
    EXPECT_FALSE(state.isLeaving(QStringLiteral("a0")));
    EXPECT_EQ(sheetKeysOf(state.matchingSections()), (QStringList{QStringLiteral("a1"), QStringLiteral("b0")}));
    EXPECT_EQ(closes.count(), 0);
}

TEST(SelectionSheetStateTest, ALastPickClosesAtOnceAndTwoQuickPicksBothReport)
{
    SelectionSheetState only;
    only.setSections(sheetSectionsOf(1, 0));
    QSignalSpy onlyCloses(&only, &SelectionSheetState::closeRequested);
    EXPECT_TRUE(only.select(QStringLiteral("a0")));
    EXPECT_EQ(onlyCloses.count(), 1);

    SelectionSheetState two;
    two.setSections(sheetSectionsOf(1, 1));
    QSignalSpy picks(&two, &SelectionSheetState::selected);
    QSignalSpy closes(&two, &SelectionSheetState::closeRequested);
    EXPECT_FALSE(two.select(QStringLiteral("a0")));
    // The first still leaving counts as taken.
    EXPECT_TRUE(two.select(QStringLiteral("b0")));
    EXPECT_EQ(picks.count(), 2);
    EXPECT_EQ(closes.count(), 1);
    // A leave that ends after the close changes nothing.
    two.handleLeft(QStringLiteral("a0"));
    EXPECT_FALSE(two.isGone(QStringLiteral("a0")));
}

TEST(SelectionSheetStateTest, ASectionGoesFromTheShownListWithItsLastItem)
{
    SelectionSheetState state;
    state.setSections(sheetSectionsOf(1, 2));
    ASSERT_EQ(state.shownSections().size(), 2);
    // a0 is the only item of A, so the whole section drops out on the pick itself, before the
    // leave has ended.
    state.select(QStringLiteral("a0"));
    const QVariantList shown = state.shownSections();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).toMap().value(QStringLiteral("title")), QStringLiteral("B"));
    EXPECT_EQ(shown.at(0).toMap().value(QStringLiteral("items")).toList().size(), 2);
}

TEST(SelectionSheetStateTest, SectionsFromQmlReadMissingTextsAsNone)
{
    SelectionSheetState state;
    // A null title and a null subtitle have to arrive as nullopt, not as empty texts, while the
    // value 3 stays a number.
    state.setSectionsVariant({QVariantMap{{QStringLiteral("title"), QString()},
        {QStringLiteral("items"),
            QVariantList{QVariantMap{{QStringLiteral("key"), QStringLiteral("k")}, {QStringLiteral("value"), 3},
                {QStringLiteral("label"), QStringLiteral("K")}, {QStringLiteral("subtitle"), QVariant()}}}}}});
    ASSERT_EQ(state.sections().size(), 1);
    EXPECT_EQ(state.sections().at(0).title, std::nullopt);
    EXPECT_EQ(
        state.sections().at(0).items.at(0), (SelectionItem{QStringLiteral("k"), 3, QStringLiteral("K"), std::nullopt}));
}

} // namespace
