/*
 * Checks that a JSON object keeps its keys in insertion order while lookup, erasing, copying,
 * moving and parsing all stay in step with that order. Many tests run on a small and on a wide
 * object, since the object starts hashing once it grows. The helpers at the top read the order by
 * iteration and check every key by lookup, so a fault in either view shows up. The last test
 * compares a long run of random edits with a plain list.
 */
#include "base/json.h"
#include "base/json_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tovrin;

namespace {

// Reads the keys by iteration alone, without any lookup, so its result shows the stored order.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// The numbers aren't padded, so key-10 sorts before key-2 as text. An object that sorted its keys
// would therefore fail the order checks once it has more than ten of them.
std::string keyName(int i)
{
    return "key-" + std::to_string(i);
}

/// Every key of `expected` is found with its value, and nothing else is there.
::testing::AssertionResult findsEveryKey(const Json &object, const std::vector<std::pair<std::string, int>> &expected)
{
    // Equal sizes, together with every expected key being found, rule out extra entries. This
    // needs the keys in the expected list to be distinct.
    if (object.size() != expected.size()) {
        return ::testing::AssertionFailure() << object.size() << " keys, expected " << expected.size();
    }
    for (const auto &[key, value] : expected) {
        // Asks through find, contains and count, because each must agree about the same key.
        const auto found = object.find(key);
        if (found == object.end() || *found != value || !object.contains(key) || object.count(key) != 1) {
            return ::testing::AssertionFailure() << "key " << key << " not found with " << value;
        }
    }
    if (object.contains("absent") || object.find("absent") != object.end()) {
        return ::testing::AssertionFailure() << "an absent key was found";
    }
    return ::testing::AssertionSuccess();
}

struct DuplicateCase {
    const char *text;
    const char *expected; // compact text, key order as read
};

} // namespace

// GoogleTest runs the cases below under the name Parse/JsonDuplicateKeys, apart from the plain
// test that shares the suite name.
class JsonDuplicateKeys : public ::testing::TestWithParam<DuplicateCase> { };

// The last value wins, at the place where the key first stood.
TEST_P(JsonDuplicateKeys, LastValueWinsAtTheFirstPlace)
{
    // Comparing compact text checks the order and the values in one step.
    EXPECT_EQ(toJsonText(parseJson(QByteArray(GetParam().text))).toStdString(), GetParam().expected);
}

// The later value replaces the earlier one whole: in the last case old is gone, not merged with
// new. The rule also holds inside nested objects and lists, and a null wins like any other value.
INSTANTIATE_TEST_SUITE_P(Parse, JsonDuplicateKeys,
    ::testing::Values(DuplicateCase{R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        DuplicateCase{R"({"a":1,"a":2,"a":3})", R"({"a":3})"},
        DuplicateCase{R"({"x":{"p":1,"q":2,"p":{"r":0}},"y":[{"k":1,"k":null}]})",
            R"({"x":{"p":{"r":0},"q":2},"y":[{"k":null}]})"},
        DuplicateCase{R"({"a":{"old":1},"b":0,"a":{"new":2}})", R"({"a":{"new":2},"b":0})"}));

TEST(JsonDuplicateKeys, HoldsInAWideObject)
{
    std::string text = "{";
    for (int i = 0; i < 200; ++i) {
        text += "\"" + keyName(i) + "\":" + std::to_string(i) + ",";
    }
    // Every entry above ends in a comma, so the two repeated keys can follow directly. The text
    // then has 202 members but only 200 different keys.
    text += "\"" + keyName(7) + "\":-7,\"" + keyName(150) + "\":-150}";
    const Json read = parseJson(QByteArray::fromStdString(text));
    ASSERT_EQ(read.size(), 200u);
    EXPECT_EQ(read.at(keyName(7)), -7);
    EXPECT_EQ(read.at(keyName(150)), -150);
    const auto keys = keysOf(read);
    // The repeated keys stood at the end of the text, yet they must stay at their first positions,
    // and key-199 stays last.
    EXPECT_EQ(keys[7], keyName(7));
    EXPECT_EQ(keys[150], keyName(150));
    EXPECT_EQ(keys.back(), keyName(199));
}

namespace {

struct OrderCase {
    const char *name;
    int keys; // keys 0..keys-1 are set in this order
    std::vector<int> erased; // then these are erased
    std::vector<int> reinserted; // then these are set again, in this order
};

// GoogleTest finds this through the namespace of OrderCase, so it has to stay next to the struct.
// Failures then show the case name instead of raw bytes.
void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace

class JsonObjectOrder : public ::testing::TestWithParam<OrderCase> { };

// Insertion order is the iteration order; an erased key leaves the others in
// place, and setting it again puts it at the end.
TEST_P(JsonObjectOrder, IteratesInInsertionOrderAndFindsEveryKey)
{
    const OrderCase &c = GetParam();
    Json object = Json::object();
    for (int i = 0; i < c.keys; ++i) {
        object[keyName(i)] = i;
    }
    for (const int i : c.erased) {
        // The count returned is 1 for a key that was present, so an erase that silently missed
        // would fail here.
        EXPECT_EQ(object.erase(keyName(i)), 1u) << keyName(i);
    }
    for (const int i : c.reinserted) {
        // The offset keeps new values apart from old ones: no case sets more than 1000 keys at
        // first, so a value of 1000 or more can only come from this loop.
        object[keyName(i)] = 1000 + i;
    }

    // The expected order is the surviving keys in their first order, then the reinserted ones in
    // list order. Erasing 1 and 3 from six keys and setting 3 and 1 again gives 0, 2, 4, 5, 3, 1.
    // A reinserted key must have been erased before or be new, otherwise it would be listed twice.
    std::vector<std::pair<std::string, int>> expected;
    for (int i = 0; i < c.keys; ++i) {
        if (std::find(c.erased.begin(), c.erased.end(), i) == c.erased.end()) {
            expected.emplace_back(keyName(i), i);
        }
    }
    for (const int i : c.reinserted) {
        expected.emplace_back(keyName(i), 1000 + i);
    }
    std::vector<std::string> expectedKeys;
    for (const auto &entry : expected) {
        expectedKeys.push_back(entry.first);
    }

    EXPECT_EQ(keysOf(object), expectedKeys);
    EXPECT_TRUE(findsEveryKey(object, expected));
    for (const int i : c.erased) {
        if (std::find(c.reinserted.begin(), c.reinserted.end(), i) == c.reinserted.end()) {
            EXPECT_FALSE(object.contains(keyName(i))) << keyName(i);
            // Erasing a key a second time must do nothing and return 0.
            EXPECT_EQ(object.erase(keyName(i)), 0u) << keyName(i);
        }
    }

    // A copy and a moved-to object keep the order and still find every key.
    const Json copy = object;
    // The copy is made before the move below, which leaves the source object unfit for further
    // checks.
    EXPECT_EQ(keysOf(copy), expectedKeys);
    EXPECT_TRUE(findsEveryKey(copy, expected));
    Json moved = std::move(object);
    EXPECT_EQ(keysOf(moved), expectedKeys);
    EXPECT_TRUE(findsEveryKey(moved, expected));
    // And the text form and reading it back too.
    const Json reread = parseJson(toJsonText(moved));
    // Writing and parsing must keep the order too, so the text form can be stored and read back.
    EXPECT_EQ(keysOf(reread), expectedKeys);
    EXPECT_TRUE(findsEveryKey(reread, expected));
}

// The wide cases have 1000 keys. One case goes from 40 keys down to 2 and back to 5; another
// erases 3 of 30 and then adds 30, ending at 57, so growth happens after gaps were closed. The
// last argument names the tests; GoogleTest wants such names unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Objects, JsonObjectOrder,
    ::testing::Values(OrderCase{"empty", 0, {}, {}}, OrderCase{"one", 1, {}, {}}, OrderCase{"few", 5, {}, {}},
        OrderCase{"few_erase_first", 5, {0}, {}}, OrderCase{"few_erase_last", 5, {4}, {}},
        OrderCase{"few_erase_all", 3, {1, 0, 2}, {}}, OrderCase{"few_erase_and_reinsert", 6, {1, 3}, {3, 1}},
        OrderCase{"few_erase_all_and_reinsert", 3, {0, 1, 2}, {2, 0}}, OrderCase{"wide", 1000, {}, {}},
        OrderCase{"wide_erase_first_and_last", 1000, {0, 999}, {}},
        OrderCase{"wide_erase_and_reinsert", 1000, {10, 500, 11, 998, 0}, {500, 0, 10}},
        OrderCase{"wide_down_to_few", 40,
            {39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2},
            {20, 39, 5}},
        OrderCase{"grows_past_small_after_erasing", 30, {3, 4, 5},
            {4, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120,
                121, 122, 123, 124, 125, 126, 127, 128}}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.name); });

TEST(JsonObject, EditsThroughEveryEntryPoint)
{
    // The same edits run at both widths. A width must be at least 5, because keys 1 to 3 are
    // erased and key 4 is expected after them.
    for (const int width : {8, 300}) {
        Json object = Json::object();
        for (int i = 0; i < width; ++i) {
            object.emplace(keyName(i), i);
        }
        // emplace and insert of a present key change nothing.
        EXPECT_FALSE(object.emplace(keyName(0), -1).second);
        object.insert(object.begin(), object.begin()); // empty range
        EXPECT_EQ(object.at(keyName(0)), 0);

        // erase by iterator returns the next entry; a range erase keeps the rest in order.
        auto next = object.erase(object.find(keyName(1)));
        EXPECT_EQ(next.key(), keyName(2));
        // Both iterators are found before anything is erased. The end is two entries on and not
        // included, so key-2 and key-3 go and key-4 is returned.
        next = object.erase(object.find(keyName(2)), std::next(object.find(keyName(2)), 2));
        EXPECT_EQ(next.key(), keyName(4));
        EXPECT_FALSE(object.contains(keyName(2)));
        EXPECT_FALSE(object.contains(keyName(3)));
        // Three earlier entries are gone, so the last key has moved up three places and lookup
        // must still find it there.
        EXPECT_EQ(object.at(keyName(width - 1)), width - 1);

        // update adds new keys at the end and overwrites present ones in place.
        object.update(Json{{"added", true}, {keyName(0), "zero"}});
        // Overwriting a value may not move its key, so key-0 is still in front.
        EXPECT_EQ(keysOf(object).front(), keyName(0));
        EXPECT_EQ(object.at(keyName(0)), "zero");
        EXPECT_EQ(keysOf(object).back(), "added");

        // insert of a range from another object skips keys already present.
        const Json more = {{keyName(0), "ignored"}, {"more", 1}};
        // Unlike update, this leaves key-0 at its present value and only appends the missing key.
        object.insert(more.begin(), more.end());
        EXPECT_EQ(object.at(keyName(0)), "zero");
        EXPECT_EQ(keysOf(object).back(), "more");

        // Values are writable through iterators and items().
        for (auto &[key, value] : object.items()) {
            if (key == "more") {
                value = 2;
            }
        }
        object.begin().value() = "first";
        EXPECT_EQ(object.at("more"), 2);
        EXPECT_EQ(object.at(keyName(0)), "first");

        EXPECT_THROW((void)object.at("absent"), Json::out_of_range);
        // The const form of at is a separate overload, so both are checked. Neither may create the
        // missing key.
        EXPECT_THROW((void)std::as_const(object).at("absent"), Json::out_of_range);

        object.clear();
        EXPECT_TRUE(object.empty());
        EXPECT_FALSE(object.contains(keyName(5)));
        // After clear the value is still an object, so it can be filled again, and no old key may
        // reappear in the lookup or the order.
        object["again"] = 1;
        EXPECT_EQ(keysOf(object), std::vector<std::string>{"again"});
    }
}

TEST(JsonObject, ComparesInOrderWhileTheUnorderedHelpersDoNot)
{
    for (const int width : {3, 200}) {
        Json forward = Json::object();
        Json backward = Json::object();
        for (int i = 0; i < width; ++i) {
            forward[keyName(i)] = Json{{"n", i}, {"m", "x"}};
            // Walks the keys from the last to the first and swaps the inner members as well. With
            // width 3 the order is 2, 1, 0, yet each key holds the same content as in the other
            // object.
            backward[keyName(width - 1 - i)] = Json{{"m", "x"}, {"n", width - 1 - i}};
        }
        EXPECT_NE(forward, backward);
        // Objects that aren't equal must be ordered one way or the other, even when only the order
        // of their keys differs.
        EXPECT_TRUE(forward < backward || backward < forward);
        EXPECT_TRUE(jsonEqualUnordered(forward, backward));
        // Values that count as equal without order must also hash alike, or a hash table using
        // these helpers would miss them.
        EXPECT_EQ(jsonHashUnordered(forward), jsonHashUnordered(backward));

        Json same = forward;
        EXPECT_EQ(same, forward);
        EXPECT_FALSE(same < forward);
        // One nested number is enough to make both kinds of comparison fail.
        same[keyName(0)]["n"] = -1;
        EXPECT_NE(same, forward);
        EXPECT_FALSE(jsonEqualUnordered(same, backward));

        Json fewer = forward;
        fewer.erase(keyName(width - 1));
        EXPECT_NE(fewer, forward);
        // All the remaining keys match, so only the missing one can tell the two apart: a subset
        // may not count as equal.
        EXPECT_FALSE(jsonEqualUnordered(fewer, backward));
    }
}

// A long run of sets, erases and lookups on one object, growing well past the
// point where it starts hashing and shrinking back, checked step by step
// against a plain list of entries.
TEST(JsonObject, AgreesWithAPlainListThroughManyEdits)
{
    // A fixed seed makes every run the same, so a failing step can be repeated. The generator's
    // sequence is set by the C++ standard, while that of the library's distributions is not, which
    // fits the plain remainders below.
    std::mt19937 random(20240501);
    Json object = Json::object();
    std::vector<std::pair<std::string, int>> expected;
    // A linear search over the list, slow but simple enough to serve as the measure for the
    // object's own lookup.
    const auto indexOf = [&](const std::string &key) {
        return std::find_if(expected.begin(), expected.end(), [&](const auto &entry) { return entry.first == key; });
    };
    for (int step = 0; step < 20'000; ++step) {
        // The key range widens, then narrows, so the object grows and shrinks.
        const int range = step < 10'000 ? 40 + step / 10 : 40 + (20'000 - step) / 10;
        // The range is 40 at the start, 1040 at step 10,000 and 40 again at the end.
        const std::string key = keyName(static_cast<int>(random() % static_cast<unsigned>(range)));
        // Of ten actions six set a key, three erase one and one only looks it up, so on a wide
        // range the object tends to grow.
        const unsigned action = random() % 10;
        // The position is taken before the edit. It stays valid while the object changes, since
        // the list itself is changed only afterwards.
        const auto at = indexOf(key);
        if (action < 6) {
            // Setting a present key keeps its place and a new key goes to the end; the list is
            // updated by the same rule.
            object[key] = step;
            if (at == expected.end()) {
                expected.emplace_back(key, step);
            } else {
                at->second = step;
            }
        } else if (action < 9) {
            ASSERT_EQ(object.erase(key), at == expected.end() ? 0u : 1u) << "step " << step;
            if (at != expected.end()) {
                expected.erase(at);
            }
        } else {
            const auto found = object.find(key);
            ASSERT_EQ(found == object.end(), at == expected.end()) << "step " << step;
        }
        // The full comparison searches for every key, so it runs only every 500 steps and after
        // the last one. The checks inside the actions catch a wrong erase or lookup in between.
        if (step % 500 == 0 || step == 19'999) {
            ASSERT_TRUE(findsEveryKey(object, expected)) << "step " << step;
            std::vector<std::string> keys;
            for (const auto &entry : expected) {
                keys.push_back(entry.first);
            }
            ASSERT_EQ(keysOf(object), keys) << "step " << step;
        }
    }
}
