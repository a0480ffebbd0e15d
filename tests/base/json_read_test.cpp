/*
 * Checks how numbers and JSON values become C++ values. The first tests cover the bare casts,
 * which truncate towards zero and clamp to the target type; the next ones cover the jr readers,
 * which apply the same rule to JSON fields but throw JsonTypeError with the path when the type
 * doesn't fit. The last test covers what the parser itself refuses.
 */
#include "base/json_read.h"
#include "base/number_cast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace tovrin;

namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

} // namespace

TEST(TruncateSaturating, HoldsEveryDoubleInsideTheRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Each value is cast to three types, as each has its own limits: -2.9 is -2 as a signed number
    // but 0 as a port. The literal 9223372036854775807.0 has no exact double and becomes 2^63, one
    // past the largest int64, so it must clamp; -2^63 is exact and fits. A plain cast of an
    // out-of-range value would be undefined behaviour. Not-a-number gives 0.
    const struct {
        double value;
        std::int64_t asInt64;
        int asInt;
        std::uint16_t asPort;
    } cases[] = {
        {0.0, 0, 0, 0},
        {-0.9, 0, 0, 0},
        {2.9, 2, 2, 2},
        {-2.9, -2, -2, 0},
        {65535.5, 65535, 65535, 65535},
        {65536.0, 65536, 65536, 65535},
        {1e19, kMax, std::numeric_limits<int>::max(), 65535},
        {-1e19, kMin, std::numeric_limits<int>::min(), 0},
        {9223372036854775807.0, kMax, std::numeric_limits<int>::max(), 65535},
        {-9223372036854775808.0, kMin, std::numeric_limits<int>::min(), 0},
        {inf, kMax, std::numeric_limits<int>::max(), 65535},
        {-inf, kMin, std::numeric_limits<int>::min(), 0},
        {std::nan(""), 0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(truncateSaturating<std::int64_t>(c.value), c.asInt64) << c.value;
        EXPECT_EQ(truncateSaturating<int>(c.value), c.asInt) << c.value;
        EXPECT_EQ(truncateSaturating<std::uint16_t>(c.value), c.asPort) << c.value;
    }
    // An unsigned value above the signed range must clamp; a plain conversion would turn this one
    // into -1.
    EXPECT_EQ(saturatingInt64(18446744073709551615ULL), kMax);
    EXPECT_EQ(saturatingInt64(7), 7);
}

TEST(JsonRead, IntegerFieldsTruncateAndSaturate)
{
    // The whole numbers and the fractional ones take different forms once parsed, and all must end
    // in the same clamping. The third from last is the largest unsigned 64-bit number.
    const struct {
        const char *json;
        std::int64_t expected;
    } cases[] = {
        {R"({"n": 7})", 7},
        {R"({"n": -7.9})", -7},
        {R"({"n": 1e19})", kMax},
        {R"({"n": -1e19})", kMin},
        {R"({"n": 18446744073709551615})", kMax},
        {R"({"n": 9223372036854775807})", kMax},
        {R"({"n": -9223372036854775808})", kMin},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(jr::intOr(parseJson(QByteArray(c.json)), "n", 0), c.expected) << c.json;
    }
}

TEST(JsonRead, NonFiniteNumbersAreNoIntegers)
{
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // Stricter than the bare cast, which turns these into 0 and the limit: a field holding
        // such a number is reported as an error.
        EXPECT_THROW((void)jr::toInt(Json(value), "n"), JsonTypeError) << value;
    }
}

TEST(JsonRead, ErrorTextsNameThePathTheExpectedAndTheFoundType)
{
    // The whole text is compared, so wording and path are both fixed. List positions count from 0,
    // and within puts its path in front of the inner one: proxies[3] and port become
    // proxies[3].port. Without a path the text starts at the word expected.
    const struct {
        const char *name;
        std::function<void()> read;
        const char *message;
    } cases[] = {
        {"integer",
            [] {
                (void)jr::intOr(Json{{"port", "80"}}, "port", 0);
            },
            R"("port": expected an integer, found a text)"},
        {"infinity", [] { (void)jr::toInt(Json(INFINITY), "port"); },
            R"("port": expected an integer, found an infinite number)"},
        {"boolean",
            [] {
                (void)jr::boolOr(Json{{"on", 1.5}}, "on", false);
            },
            R"("on": expected a boolean, found a fractional number)"},
        {"list item", [] { (void)jr::stringListOr(parseJson(QByteArray(R"({"l": ["a", {}]})")), "l"); },
            R"("l[1]": expected a text, found a map)"},
        {"map value", [] { (void)jr::toStringPairs(parseJson(QByteArray(R"({"a": null})")), "m"); },
            R"("m.a": expected a text, found null)"},
        {"required", [] { (void)jr::required(Json::object(), "id"); }, R"("id": a value is required, found none)"},
        {"nested",
            [] { jr::within(jr::itemPath("proxies", 3), [] {
                     (void)jr::intOr(Json{{"port", true}}, "port", 0);
                 }); },
            R"("proxies[3].port": expected an integer, found a boolean)"},
        {"nested list item", [] { jr::within("a", [] { (void)jr::toStringList(Json::array({1}), "b"); }); },
            R"("a.b[0]": expected a text, found an integer)"},
        {"no path", [] { (void)jr::toString(Json::array()); }, "expected a text, found a list"},
    };
    for (const auto &c : cases) {
        try {
            c.read();
            // Reached only when the reader accepted the value; without it a missing error would
            // pass unnoticed.
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const JsonTypeError &error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
}

TEST(ParseJson, NumbersPastTheDoubleRangeAreParseErrors)
{
    // These are well-formed JSON but would overflow to infinity. They must be refused at the top
    // level and inside lists and maps, with either sign and either case of the exponent letter.
    for (const char *text : {"1e999", "[-1e999]", R"({"a": 1E400})"}) {
        EXPECT_THROW((void)parseJson(QByteArray(text)), Json::parse_error) << text;
    }
}
