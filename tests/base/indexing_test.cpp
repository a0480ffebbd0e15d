/*
 * Checks order keys: strings whose plain comparison gives the position, so an item can go between
 * two neighbours while their keys stay as they are. A key is an integer part, whose head letter
 * fixes how many digits follow, and an optional fraction; the digits run 0-9, A-Z, a-z, in
 * ascending character order. Bad keys and bad ranges throw OrderKeyError.
 */
#include "base/indexing.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// A null pointer becomes an absent key, which means an open end; an empty text stays a key and is
// judged as one.
std::optional<QString> key(const char *text)
{
    return text ? std::optional(QString::fromLatin1(text)) : std::nullopt;
}

// Fails if the call returns normally or the text differs. An exception of another type isn't
// caught here and fails the test through GoogleTest.
void expectError(const std::function<void()> &call, const char *message)
{
    try {
        call();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const OrderKeyError &error) {
        EXPECT_STREQ(error.what(), message);
    }
}

} // namespace

TEST(Indexing, KeyBetween)
{
    struct Case {
        const char *a;
        const char *b;
        const char *want;
    };
    // With 62 digits, V has the value 31, the middle, so a0 and a1 give a0V; between a0 and a0V,
    // 15.5 rounds up to 16, which is G. An open end steps the integer instead: az is full, so b00
    // follows with one digit more. The last two rows sit at the ends of the integers, where only
    // the fraction can still grow.
    const Case cases[] = {
        {nullptr, nullptr, "a0"},
        {nullptr, "a0", "Zz"},
        {"a0", nullptr, "a1"},
        {"a0", "a1", "a0V"},
        {"a0", "a0V", "a0G"},
        {"Zz", "a0", "ZzV"},
        {"az", nullptr, "b00"},
        {"Zz", nullptr, "a0"},
        {"a0V", "a1", "a0l"},
        {nullptr, "a0V", "a0"},
        {"a1", "a2", "a1V"},
        {"a0G", "a0V", "a0O"},
        {"a0z", "a1", "a0zV"},
        {"a0", "a0G", "a08"},
        {"a0", "a01", "a00V"},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzz", nullptr, "zzzzzzzzzzzzzzzzzzzzzzzzzzzV"},
        {nullptr, "A000000000000000000000000001", "A000000000000000000000000000V"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(indexing.generateKeyBetween(key(c.a), key(c.b)), c.want)
            << (c.a ? c.a : "null") << ", " << (c.b ? c.b : "null");
    }
}

TEST(Indexing, KeyBetweenIsStrictlyBetween)
{
    QString low = QStringLiteral("a0");
    QString high = QStringLiteral("a1");
    for (int i = 0; i < 200; ++i) {
        // Even rounds lower the upper bound and odd rounds raise the lower one, so the gap shrinks
        // every time and the keys must lengthen. The checks stop at the first error, as later
        // rounds build on this key.
        const QString mid = indexing.generateKeyBetween(low, high);
        ASSERT_LT(low, mid);
        ASSERT_LT(mid, high);
        (i % 2 ? low : high) = mid;
    }
}

TEST(Indexing, Failures)
{
    expectError([] { (void)indexing.generateKeyBetween(key("a1"), key("a1")); },
        "Second order key must be greater than the first: a1, a1");
    expectError([] { (void)indexing.generateKeyBetween(key("a2"), key("a1")); },
        "Second order key must be greater than the first: a2, a1");
    // Head a takes one digit, so the rest is the fraction 0. A fraction ending in zero is refused
    // because no key would fit between a1 and a10.
    expectError([] { (void)indexing.generateKeyBetween(key("a10"), std::nullopt); }, "Invalid order key: a10");
    expectError([] { (void)indexing.generateKeyBetween(key("1a"), std::nullopt); }, "Invalid order key head: 1");
    expectError([] { (void)indexing.generateKeyBetween(std::nullopt, key("b0")); }, "Invalid order key: b0");
    // The smallest integer on its own is no valid key: nothing could ever be placed before it.
    expectError([] { (void)indexing.generateKeyBetween(key("A00000000000000000000000000"), std::nullopt); },
        "Invalid order key: A00000000000000000000000000");
    expectError([] { (void)indexing.generateKeyBetween(key("a0!"), std::nullopt); }, "Invalid order key: a0!");
    expectError([] { (void)indexing.generateKeyBetween(key(""), std::nullopt); }, "Invalid order key head: \u0000");
    expectError(
        [] { (void)indexing.incrementInteger(QStringLiteral("a00")); }, "Invalid integer part of order key: a00");
    expectError([] { (void)indexing.midpoint(QStringLiteral("10"), std::nullopt); },
        "Trailing zeros are not allowed: 10, null");
    expectError([] { (void)indexing.midpoint(QStringLiteral("V"), QStringLiteral("1")); },
        "Second order key must be greater than the first: V, 1");
}

TEST(Indexing, IntegerEnds)
{
    EXPECT_EQ(indexing.incrementInteger(QStringLiteral("Zz")), QStringLiteral("a0"));
    // Heads below a run the other way: Z has one digit and Y two, so a higher integer under a
    // capital head gets shorter.
    EXPECT_EQ(indexing.incrementInteger(QStringLiteral("Yzz")), QStringLiteral("Z0"));
    // Running out of integers is reported as an empty result, not as an error.
    EXPECT_EQ(indexing.incrementInteger(QString(u'z') + QString(26, u'z')), std::nullopt);
    EXPECT_EQ(indexing.decrementInteger(QStringLiteral("a0")), QStringLiteral("Zz"));
    EXPECT_EQ(indexing.decrementInteger(QStringLiteral("b00")), QStringLiteral("az"));
    EXPECT_EQ(indexing.decrementInteger(QStringLiteral("Z0")), QStringLiteral("Yzz"));
    EXPECT_EQ(indexing.decrementInteger(QStringLiteral("A") + QString(26, u'0')), std::nullopt);
}

TEST(Indexing, NKeys)
{
    EXPECT_EQ(indexing.generateNKeys(5), (QList<QString>{"a0", "a1", "a2", "a3", "a4"}));
    // The single key passed is the end that the new keys come before, and they are still returned
    // in ascending order.
    EXPECT_EQ(indexing.generateNKeysBetween(QStringLiteral("a0"), 3), (QList<QString>{"Zx", "Zy", "Zz"}));
    EXPECT_EQ(indexing.generateNKeysBetween(QStringLiteral("a0"), 1), (QList<QString>{"Zz"}));
    EXPECT_TRUE(indexing.generateNKeys(0).isEmpty());
    EXPECT_TRUE(indexing.generateNKeys(-3).isEmpty());
    // Enough keys to cross two changes of length: 62 with one digit, then 3844 with two, so index
    // 3905 is the last of size 3.
    const QList<QString> many = indexing.generateNKeys(4000);
    EXPECT_EQ(many[9], "a9");
    EXPECT_EQ(many[10], "aA");
    EXPECT_EQ(many[62], "b00");
    EXPECT_EQ(many[3905].size(), 3);
    for (qsizetype i = 1; i < many.size(); ++i) {
        ASSERT_LT(many[i - 1], many[i]);
    }
}
