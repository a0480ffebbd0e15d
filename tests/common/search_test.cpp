/*
 * Checks a text search: a query is cut into lower-case terms, an item matches when each term
 * occurs somewhere in its fields, and a filter returns the matching items in their given order.
 * The filter takes a function that lists an item's fields. Its cached form also takes a key
 * function and a cache that outlives the call, so a later call with the same ids depends on what
 * an earlier one stored.
 */
#include "common/ui_text/search.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

struct Item {
    int id = 0;
    QString name;
    std::optional<QString> note;
};

QList<std::optional<QString>> fieldsOf(const Item &item)
{
    return {item.name, item.note};
}

QList<int> ids(const QList<Item> &items)
{
    QList<int> result;
    for (const Item &item : items) {
        result.append(item.id);
    }
    return result;
}

} // namespace

TEST(SearchQuery, LowerCasesAndSplitsTerms)
{
    EXPECT_EQ(SearchQuery("  Hong   KONG ").terms(), (QStringList{"hong", "kong"}));
    EXPECT_FALSE(SearchQuery(" \t ").isNotEmpty());
    EXPECT_TRUE(SearchQuery("a").isNotEmpty());
}

TEST(SearchQuery, EveryTermMustOccur)
{
    const SearchQuery query("  Hong KONG ");
    EXPECT_TRUE(query.matches({QStringLiteral("Hong Kong 01")}));
    EXPECT_FALSE(query.matches({QStringLiteral("Hong 01")}));
    // Terms may come from different fields: "hong" is in the first, "kong" in the third, and the
    // absent field between them does no harm.
    EXPECT_TRUE(query.matches({QStringLiteral("Hong 01"), std::nullopt, QStringLiteral("kong")}));
    EXPECT_TRUE(SearchQuery().matches({}));
    EXPECT_EQ(SearchQuery::textOf({QStringLiteral("A"), std::nullopt, QStringLiteral("B")}), QStringLiteral("a\nb"));
}

TEST(WhereMatches, EmptyQueryReturnsEveryItem)
{
    const QList<Item> items{{1, "a", {}}, {2, "b", {}}};
    EXPECT_EQ(ids(whereMatches(items, SearchQuery(""), fieldsOf)), (QList<int>{1, 2}));
}

TEST(WhereMatches, KeepsOrderAndUsesCache)
{
    const QList<Item> items{
        {1, "Hong Kong 01", {}}, {2, "Tokyo", QStringLiteral("hong kong relay")}, {3, "Hong 01", {}}};
    SearchTextCache<int> cache;
    const auto idOf = [](const Item &item) { return item.id; };
    EXPECT_EQ(ids(whereMatches(items, SearchQuery("hong kong"), fieldsOf, cache, idOf)), (QList<int>{1, 2}));
    EXPECT_EQ(cache.size(), 3);
    // Further typing reads the cached texts, not the fields.
    const QList<Item> renamed{{1, "changed", {}}, {2, "changed", {}}, {3, "changed", {}}};
    EXPECT_EQ(ids(whereMatches(renamed, SearchQuery("hong 01"), fieldsOf, cache, idOf)), (QList<int>{1, 3}));
    cache.clear();
    // With the cache emptied, the texts are built again from the fields, and "changed" does not
    // contain "hong".
    EXPECT_TRUE(whereMatches(renamed, SearchQuery("hong"), fieldsOf, cache, idOf).isEmpty());
}
