#include "base/fixed_list.h"
#include "base/list_ext.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <numeric>

using namespace tovrin;

TEST(ListExt, CopyAndPut)
{
    const QList<int> list{1, 2, 3, 2};
    EXPECT_EQ(ListExt::copyAndPut(list, 9, [](int v) { return v == 2; }), (QList<int>{1, 9, 3, 2}));
    EXPECT_EQ(ListExt::copyAndPut(list, 9, [](int v) { return v == 7; }), (QList<int>{9, 1, 2, 3, 2}));
    EXPECT_EQ(list, (QList<int>{1, 2, 3, 2}));
}

TEST(ListExt, CopyAndReorder)
{
    const QList<int> list{0, 1, 2, 3};
    EXPECT_EQ(ListExt::copyAndReorder(list, 0, 3), (QList<int>{1, 2, 3, 0}));
    EXPECT_EQ(ListExt::copyAndReorder(list, 3, 0), (QList<int>{3, 0, 1, 2}));
    EXPECT_EQ(ListExt::copyAndReorder(list, 1, 2), (QList<int>{0, 2, 1, 3}));
    EXPECT_THROW((void)ListExt::copyAndReorder(list, 4, 0), std::out_of_range);
    EXPECT_THROW((void)ListExt::copyAndReorder(list, 0, 4), std::out_of_range);
}

TEST(SetExt, AddOrRemove)
{
    QSet<int> set{1};
    SetExt::addOrRemove(set, 1);
    EXPECT_TRUE(set.isEmpty());
    SetExt::addOrRemove(set, 2);
    EXPECT_EQ(set, QSet<int>{2});
}

TEST(IterableExt, Chunks)
{
    QList<int> items(1801);
    std::iota(items.begin(), items.end(), 0);
    const auto chunks = IterableExt::chunks(items, 900);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].size(), 900);
    EXPECT_EQ(chunks[1].size(), 900);
    EXPECT_EQ(chunks[2], QList<int>{1800});
    EXPECT_EQ(chunks[1].front(), 900);
    EXPECT_TRUE(IterableExt::chunks(QList<int>{}, 900).isEmpty());
    EXPECT_THROW((void)IterableExt::chunks(items, 0), std::invalid_argument);
}

TEST(IterableExt, Separated)
{
    EXPECT_EQ(IterableExt::separated(QStringList{"a", "b", "c"}, QStringLiteral("s")),
        (QList<QString>{"a", "s", "b", "s", "c"}));
    EXPECT_EQ(IterableExt::separated(QStringList{"a"}, QStringLiteral("s")), QList<QString>{"a"});
    EXPECT_TRUE(IterableExt::separated(QStringList{}, QStringLiteral("s")).isEmpty());
}

namespace {
QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i < to; ++i) {
        out.append(i);
    }
    return out;
}
} // namespace

TEST(FixedList, KeepsTheNewestThirty)
{
    const FixedList<int> list(range(0, 35));
    EXPECT_EQ(list.list(), range(5, 35));
    EXPECT_EQ(list[0], 5);
    EXPECT_EQ(list.version(), 0);
}

TEST(FixedList, AppendDropsTheOldestAndMakesAnUnequalObject)
{
    FixedList<int> list(range(0, 30));
    const QList<int> before = list.list();
    const FixedList<int> next = list.append(30);
    EXPECT_FALSE(next == list);
    EXPECT_EQ(next.version(), 1);
    EXPECT_EQ(next.list(), range(1, 31));
    // The old object shares the items and sees the change, its view refreshed.
    EXPECT_EQ(list.list(), range(1, 31));
    EXPECT_EQ(before, range(0, 30));
}

TEST(FixedList, EqualityIsIdentityAndVersion)
{
    const FixedList<int> a(QList<int>{1, 2});
    const FixedList<int> copy = a;
    const FixedList<int> same(QList<int>{1, 2});
    EXPECT_TRUE(copy == a);
    EXPECT_EQ(std::hash<FixedList<int>>{}(copy), std::hash<FixedList<int>>{}(a));
    EXPECT_FALSE(same == a);
    const FixedList<int> detached = a.copyWith();
    EXPECT_FALSE(detached == a);
    EXPECT_EQ(detached.list(), a.list());
}

TEST(FixedList, AddAndClearChangeInPlace)
{
    FixedList<int> list;
    list.add(1);
    list.add(2);
    EXPECT_EQ(list.list(), (QList<int>{1, 2}));
    list.clear();
    EXPECT_TRUE(list.list().isEmpty());
    EXPECT_EQ(list.version(), 0);
}
