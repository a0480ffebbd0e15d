/*
 * Holds decodeJsonStrict() to the behaviour of Json::parse(), both in the values it builds and in
 * the input it refuses. Fixed cases and randomly damaged text go through both decoders, and
 * decodingOutcome() turns each result into a string that can be compared. The other tests pin down
 * key order, duplicate keys, number kinds, deep nesting and large objects directly.
 */
#include "core/json_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

using namespace tovrin;

namespace {

TEST(JsonDecoderTest, DecodesLikeTheLibraryParser)
{
    for (const char *text : {R"({"a":1,"b":[true,null,2.5,"x"],"c":{"d":{},"e":[]}})", "[]", "\"s\"", "12", "-3.0",
             R"([{"k":"v"},[[1]],{}])", "18446744073709551615", "{\"u\":\"\\u00e9\\ud83d\\ude00\"}"}) {
        EXPECT_EQ(decodeJsonStrict(QByteArray(text)), Json::parse(text)) << text;
    }
}

/// Both decoders' outcome: the value with every number's kind spelled out,
/// or "error".
std::string decodingOutcome(const std::function<Json()> &decode)
{
    // The type tag separates numbers that compare equal, such as 1 and 1.0. Members are written in
    // iteration order, so a different key order shows as well. The function captures itself by
    // reference in order to recurse, which makes it unfit for very deep values.
    std::function<std::string(const Json &)> typed = [&typed](const Json &value) -> std::string {
        std::string out = std::to_string(static_cast<int>(value.type())) + ":";
        if (value.is_object()) {
            for (auto it = value.begin(); it != value.end(); ++it) {
                out += it.key() + "=" + typed(it.value()) + ";";
            }
            return out;
        }
        if (value.is_array()) {
            for (const Json &item : value) {
                out += typed(item) + ";";
            }
            return out;
        }
        return out + value.dump();
    };
    try {
        return typed(decode());
    } catch (const Json::parse_error &) {
        return "error";
    } catch (const Json::out_of_range &) {
        // The library reports a number beyond the range of a double, such as 1e999, this way. Both
        // kinds of failure give the same outcome, so the decoders need to agree only that the text
        // is refused; an exception of another type still fails the test.
        return "error";
    }
}

TEST(JsonDecoderTest, AcceptsAndRejectsExactlyWhatTheLibraryParserDoes)
{
    // The long integers sit at the edges of the 64-bit types: 18446744073709551615 is the largest
    // unsigned value and one more no longer fits, just as -9223372036854775808 is the smallest
    // signed one. Strings with a NUL byte are given an explicit length, since a plain literal
    // would end at the NUL.
    const std::string cases[] = {// numbers and their kinds
        "0", "-0", "-0.0", "1E5", "1e-5", "-1.5e300", "1e-999", "123456789012345678", "1234567890123456789",
        "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
        "99999999999999999999999", "[1.0e+2,-3]", "01", "-", "0.", ".5", "1e", "1e+", "+1", "[-]", "1e999", "-1e999",
        // literals, white space and structure
        "null", "true", "false", "tru", "nulll", " [ 1 , 2 ] ", "\n\r\t{}", "[true false]", R"({"a":1 "b":2})",
        R"({"a":1,})", "[,1]", "}", "//c\n1", R"({"":0})", R"({"a":{"b":{"c":[1,{"d":null}]}}})",
        R"({"a":1,"a":{"x":[]},"b":2,"a":3})",
        // strings: escapes, surrogates, UTF-8
        R"("\ud83d\ude00")", R"("\ud83d")", R"("\ude00")", R"("\ud83d\u0041")", R"("\u00E9\/")", R"("\x")", R"("\u12")",
        "\"a\tb\"", R"(["\u0000"])", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xf0\x9f\x98\x80\"", "\"\xc0\x80\"",
        "\"\xe0\x80\x80\"", "\"\xf4\x8f\xbf\xbf\"", "\"\xe2\x82\"", "\"\x80\"",
        // a byte-order mark, and a NUL byte, which the library takes for the end
        "\xEF\xBB\xBF[1]", "\xEF\xBB[1]", std::string("[1] \0xx", 7), std::string("\0", 1), std::string("[1,\0]", 5),
        std::string("\"a\0b\"", 5)};
    for (const std::string &text : cases) {
        EXPECT_EQ(decodingOutcome([&] { return decodeJsonStrict(text.data(), text.size()); }), decodingOutcome([&] {
            return Json::parse(text);
        })) << text;
    }
}

TEST(JsonDecoderTest, MangledAnswersDecodeAsTheLibraryParserDecodesThem)
{
    const std::string answer = R"({"id":"12","result":{"proxies":{"a":{"name":"a","udp":true,)"
                               R"("history":[{"delay":12,"t":1.5}]},"b":[1,-2,{"x":"\u00e9\ud83d\ude00 \u00e9"}]},)"
                               R"("all":["a","b"],"a":null,"n":-0.25e1}})";
    // The fixed seed gives the same sequence of edits on every run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        std::string text = answer;
        // One, two or three edits per round. The answer is far longer than three bytes, so erasing
        // never empties the text and the modulo below never divides by zero.
        for (int edit = 0; edit < 1 + round % 3; ++edit) {
            const std::size_t at = random() % text.size();
            // Drawn from all 256 values, so edits also produce NUL bytes and broken UTF-8.
            const auto byte = static_cast<char>(random() % 256);
            switch (random() % 3) {
            case 0:
                text.erase(at, 1);
                break;
            case 1:
                text.insert(at, 1, byte);
                break;
            default:
                text[at] = byte;
            }
        }
        ASSERT_EQ(decodingOutcome([&] { return decodeJsonStrict(text.data(), text.size()); }), decodingOutcome([&] {
            return Json::parse(text);
        })) << text;
    }
}

TEST(JsonDecoderTest, DeepNestingNeitherOverflowsNorPasses)
{
    // A decoder that called itself once per level could run out of stack here. Only the outer type
    // is checked, because decodingOutcome() is itself recursive.
    const std::string closed = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_TRUE(decodeJsonStrict(closed.data(), closed.size()).is_array());
    const std::string open(200000, '{');
    EXPECT_THROW((void)decodeJsonStrict(open.data(), open.size()), Json::parse_error);
}

TEST(JsonDecoderTest, KeepsKeyOrderAndIntegers)
{
    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold; a detour
    // through a double would give 9007199254740992.
    const Json value = decodeJsonStrict(QByteArray(R"({"z":1,"a":2,"m":9007199254740993})"));
    std::string keys;
    for (auto it = value.begin(); it != value.end(); ++it) {
        keys += it.key();
    }
    // Sorted keys would read "amz".
    EXPECT_EQ(keys, "zam");
    EXPECT_EQ(value["m"].get<std::int64_t>(), 9007199254740993);
    EXPECT_TRUE(decodeJsonStrict(QByteArray("2.0")).is_number_float());
}

TEST(JsonDecoderTest, ADuplicateKeyKeepsItsFirstPlaceAndLastValue)
{
    const Json small = decodeJsonStrict(QByteArray(R"({"a":1,"b":2,"a":3})"));
    EXPECT_EQ(small.dump(), R"({"a":3,"b":2})");
    std::string wide = "{";
    for (int i = 0; i < 100; ++i) {
        wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    // The text now has 102 members but only 100 different keys. The repeats replace a number with
    // an object at k5 and with a string at k99, so a late value may differ in kind from the one it
    // replaces.
    wide += R"("k5":{"x":1},"k99":"last"})";
    const Json value = decodeJsonStrict(QByteArray::fromStdString(wide));
    EXPECT_EQ(value.size(), 100u);
    EXPECT_EQ(value["k5"], Json::parse(R"({"x":1})"));
    EXPECT_EQ(value["k99"], "last");
    EXPECT_EQ(value.begin().key(), "k0");
}

TEST(JsonDecoderTest, BadInputFailsWithTheParsersError)
{
    // The byte \xff never occurs in UTF-8, and \xc3 needs a continuation byte, which \x28 is not.
    // The last text is a complete value with something after it.
    for (const char *text : {"", "{", "[1,]", "{\"a\" 1}", "nul", "{\"a\":\"\xff\"}", "\"\xc3\x28\"", "[1] x"}) {
        EXPECT_THROW((void)decodeJsonStrict(QByteArray(text)), Json::parse_error) << text;
    }
}

TEST(JsonDecoderTest, AWideObjectDecodesWhole)
{
    std::string text = "{\"proxies\":{";
    // Every key is different, so the count below shows a lost or merged member.
    for (int i = 0; i < 24000; ++i) {
        text += (i ? "," : "") + std::string("\"p") + std::to_string(i) + "\":{\"name\":\"p" + std::to_string(i)
            + "\",\"type\":\"Shadowsocks\",\"history\":[]}";
    }
    text += "}}";
    const Json value = decodeJsonStrict(QByteArray::fromStdString(text));
    ASSERT_EQ(value["proxies"].size(), 24000u);
    EXPECT_EQ(value["proxies"]["p23999"]["name"], "p23999");
}

} // namespace
