/*
 * Checks the exact text writeYaml produces for a Json value, and that readYaml gives the value
 * back in cases where the text alone proves little. Named cases pair a value with the whole
 * expected text and run through one comparison, grouped by layout, block literals and escapes.
 * Keys have tables of their own, since a key may stand unquoted while the string values here are
 * quoted or written as literals. The closing tests cover records with a toJson method, the yaml
 * codec object, and keys too long for the ordinary form.
 */
#include "base/yaml.h"
#include "base/yaml_reader.h"
#include "base/yaml_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace tovrin;

namespace {

// yaml is the entire output including its last line feed. It is compared as a C string, which
// works because a zero byte appears there as an escape.
struct WriteCase {
    const char *name;
    Json value;
    const char *yaml;
};

// Prints the name alone, as some values hold control characters or bytes that are not valid UTF-8.
void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string written(const Json &value)
{
    return writeYaml(value).toStdString();
}

Json object(const std::string &key, Json value)
{
    Json map = Json::object();
    map[key] = std::move(value);
    return map;
}

} // namespace

class WriteYamlDocuments : public ::testing::TestWithParam<WriteCase> { };

TEST_P(WriteYamlDocuments, WritesTheExpectedText)
{
    EXPECT_EQ(written(GetParam().value), GetParam().yaml);
}

// Children go two columns in, and a list's first entry shares the line of its dash, so [[1,2],[3]]
// starts with "- - 1" and the 2 gets its dash under the second one. Doubles keep a mark of their
// type: 2.0 is not shortened to 2, which would read back as an integer.
INSTANTIATE_TEST_SUITE_P(Layout, WriteYamlDocuments,
    ::testing::Values(
        WriteCase{"plain_scalars",
            Json::parse(R"({"port":7890,"allow-lan":true,"secret":null,"ratio":2.0,"big":1e21,"small":1e-7,"neg":-3})"),
            "port: 7890\nallow-lan: true\nsecret: null\nratio: 2.0\nbig: 1e+21\nsmall: 1e-7\nneg: -3\n"},
        WriteCase{"every_string_quoted", Json::parse(R"({"mode":"rule","empty":""})"), "mode: \"rule\"\nempty: \"\"\n"},
        WriteCase{"empty_containers_as_values", Json::parse(R"({"a":{},"b":[]})"), "a: {}\nb: []\n"},
        WriteCase{"empty_top_level_map", Json::object(), "{}\n"},
        WriteCase{"empty_top_level_list", Json::array(), "[]\n"},
        WriteCase{"top_level_scalars", Json::parse(R"(["x"])")[0], "\"x\"\n"},
        WriteCase{"top_level_null", Json(nullptr), "null\n"},
        WriteCase{"list_under_key", Json::parse(R"({"dns":{"nameserver":["a","b"]}})"),
            "dns:\n  nameserver:\n    - \"a\"\n    - \"b\"\n"},
        WriteCase{"list_of_maps", Json::parse(R"({"proxies":[{"name":"a","port":1},{"name":"b"}]})"),
            "proxies:\n  - name: \"a\"\n    port: 1\n  - name: \"b\"\n"},
        WriteCase{"list_of_lists_top_level", Json::parse("[[1,2],[3]]"), "- - 1\n  - 2\n- - 3\n"},
        WriteCase{"list_of_lists_under_key", Json::parse(R"({"k":[[1,[2,3]],[]]})"),
            "k:\n  - - 1\n    - - 2\n      - 3\n  - []\n"},
        WriteCase{"map_in_list_in_map", Json::parse(R"({"g":[{"p":["x"],"q":{"r":1}}]})"),
            "g:\n  - p:\n      - \"x\"\n    q:\n      r: 1\n"},
        WriteCase{"special_floats",
            Json::array({std::nan(""), std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity(), 0.1, -0.5}),
            "- .nan\n- .inf\n- -.inf\n- 0.1\n- -0.5\n"},
        WriteCase{"integer_extremes",
            Json::array({std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()}),
            "- -9223372036854775808\n- 18446744073709551615\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Text with a line feed inside becomes a literal: |- when it ends without one, | when it ends with
// exactly one. Two final line feeds, a leading blank or line feed, or a carriage return force
// quotes instead. In nested_deeper the second line gets four spaces of indent plus its own two.
INSTANTIATE_TEST_SUITE_P(Literals, WriteYamlDocuments,
    ::testing::Values(WriteCase{"two_lines", object("k", "a\nb"), "k: |-\n  a\n  b\n"},
        WriteCase{"final_line_feed_kept", object("k", "a\nb\n"), "k: |\n  a\n  b\n"},
        WriteCase{"two_final_line_feeds_quoted", object("k", "a\nb\n\n"), "k: \"a\\nb\\n\\n\"\n"},
        WriteCase{"leading_space_quoted", object("k", " a\nb"), "k: \" a\\nb\"\n"},
        WriteCase{"leading_tab_quoted", object("k", "\ta\nb"), "k: \"\\ta\\nb\"\n"},
        WriteCase{"leading_line_feed_quoted", object("k", "\na"), "k: \"\\na\"\n"},
        WriteCase{"carriage_return_quoted", object("k", "a\r\nb"), "k: \"a\\r\\nb\"\n"},
        WriteCase{"empty_line_without_indent", object("k", "a\n\nb"), "k: |-\n  a\n\n  b\n"},
        WriteCase{"in_a_list", Json::array({"a\nb"}), "- |-\n  a\n  b\n"},
        WriteCase{"nested_deeper", object("x", object("k", "a\n  b")), "x:\n  k: |-\n    a\n      b\n"},
        WriteCase{"top_level", Json("a\nb"), "|-\n  a\n  b\n"},
        WriteCase{"tab_inside_lines_allowed", object("k", "a\tb\nc"), "k: |-\n  a\tb\n  c\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Invalid bytes are replaced rather than refused: a lone surrogate's three bytes give one U+FFFD,
// while \xFF and the cut-off \xC3 give one each. named_controls states its length of 7 because its
// first byte is zero and would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(Escapes, WriteYamlDocuments,
    ::testing::Values(WriteCase{"tab", Json("a\tb"), "\"a\\tb\"\n"},
        WriteCase{"next_line", Json("a\xC2\x85"), "\"a\\N\"\n"},
        WriteCase{"no_break_space_and_cjk_copied", Json("\xC2\xA0\xE6\x97\xA5\xE6\x9C\xAC"),
            "\"\xC2\xA0\xE6\x97\xA5\xE6\x9C\xAC\"\n"},
        WriteCase{"control_x01", Json("\x01"), "\"\\x01\"\n"},
        WriteCase{"byte_order_mark", Json("\xEF\xBB\xBFx"), "\"\\ufeffx\"\n"},
        WriteCase{"quote_and_backslash", Json("say \"hi\" \\o/"), "\"say \\\"hi\\\" \\\\o/\"\n"},
        WriteCase{
            "named_controls", Json(std::string("\x00\x07\x08\x0B\x0C\x0D\x1B", 7)), "\"\\0\\a\\b\\v\\f\\r\\e\"\n"},
        WriteCase{"delete_and_c1", Json("\x7F\xC2\x9F"), "\"\\x7f\\x9f\"\n"},
        WriteCase{"line_and_paragraph_separators", Json("\xE2\x80\xA8\xE2\x80\xA9"), "\"\\L\\P\"\n"},
        WriteCase{"non_characters", Json("\xEF\xBF\xBE\xEF\xBF\xBF"), "\"\\ufffe\\uffff\"\n"},
        WriteCase{"emoji_copied", Json("\xF0\x9F\x98\x80"), "\"\xF0\x9F\x98\x80\"\n"},
        WriteCase{"lone_surrogate_replaced", Json("a\xED\xA0\x80z"), "\"a\xEF\xBF\xBDz\"\n"},
        WriteCase{"invalid_utf8_replaced", Json("\xFF\xC3"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// written is the key alone; the test adds ": 1" and the line feed.
struct KeyCase {
    const char *key;
    const char *written;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << '"' << c.key << '"';
}

class WriteYamlKeys : public ::testing::TestWithParam<KeyCase> { };

TEST_P(WriteYamlKeys, QuotesKeysThatWouldNotReadBackAsText)
{
    EXPECT_EQ(written(object(GetParam().key, 1)), std::string(GetParam().written) + ": 1\n");
}

// Quoting goes further than the reader needs: on and 1a would be read as text unquoted, yet are
// quoted too. A colon matters at the end or before a space, and # after a space, which is why a:b
// and a#b are in the plain table below. Unquoted, << would mean a merge, and --- or ... a document
// boundary.
INSTANTIATE_TEST_SUITE_P(Quoted, WriteYamlKeys,
    ::testing::Values(KeyCase{"1a", "\"1a\""}, KeyCase{"-1", "\"-1\""}, KeyCase{"+.5", "\"+.5\""},
        KeyCase{".5x", "\".5x\""}, KeyCase{"true", "\"true\""}, KeyCase{"null", "\"null\""}, KeyCase{"on", "\"on\""},
        KeyCase{"~", "\"~\""}, KeyCase{"Y", "\"Y\""}, KeyCase{"=", "\"=\""}, KeyCase{"-x", "\"-x\""},
        KeyCase{"*x", "\"*x\""}, KeyCase{"a:", "\"a:\""}, KeyCase{"a: b", "\"a: b\""}, KeyCase{"a #b", "\"a #b\""},
        KeyCase{"", "\"\""}, KeyCase{".inf", "\".inf\""}, KeyCase{"-.Inf", "\"-.Inf\""}, KeyCase{".NaN", "\".NaN\""},
        KeyCase{" x", "\" x\""}, KeyCase{"x ", "\"x \""}, KeyCase{"a\tb", "\"a\\tb\""}, KeyCase{"a\nb", "\"a\\nb\""},
        KeyCase{"x\xC2\xA0", "\"x\xC2\xA0\""}, KeyCase{"@x", "\"@x\""}, KeyCase{"`x", "\"`x\""},
        KeyCase{"a\x01", "\"a\\x01\""}, KeyCase{"<<", "\"<<\""}, KeyCase{"... x", "\"... x\""},
        KeyCase{"...", "\"...\""}, KeyCase{"--- x", "\"--- x\""}));

INSTANTIATE_TEST_SUITE_P(Plain, WriteYamlKeys,
    ::testing::Values(KeyCase{"+.a", "+.a"}, KeyCase{"a:b", "a:b"}, KeyCase{"mode", "mode"}, KeyCase{"a#b", "a#b"},
        KeyCase{"nameserver-policy", "nameserver-policy"}, KeyCase{"geosite:cn", "geosite:cn"},
        KeyCase{"+.google.com", "+.google.com"}, KeyCase{"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        KeyCase{"yes-no", "yes-no"}, KeyCase{"a b", "a b"}));

namespace {

struct Port {
    int value = 0;
    // Each inner pair starts with a string, so the braces build a map rather than a list.
    [[nodiscard]] Json toJson() const { return Json{{"port", value}, {"tags", Json::array()}}; }
};

} // namespace

TEST(WriteYaml, WritesARecordAsItsJsonForm)
{
    EXPECT_EQ(writeYaml(Port{7}).toStdString(), "port: 7\ntags: []\n");
}

TEST(WriteYaml, YamlEncodesLikeTheWriter)
{
    const Json value = Json::parse(R"({"a":[1,{"b":"c"}]})");
    EXPECT_EQ(yaml.encode(value), writeYaml(value));
}

// Keys that once wrote text which read back as another tree (a merge, the end
// of the document) or not at all (a key past the reader's length limit).
TEST(WriteYaml, KeysReadBackAsTheSameTree)
{
    const std::string longKey(1500, 'k');
    // Long in written form as well as in characters: each of the 600 line feeds takes two
    // characters as an escape, so 1200 become 1800 before the quotes.
    const std::string longQuoted = std::string(600, 'a') + std::string(600, '\n');
    const Json cases[] = {
        Json::parse(R"({"<<": {"a": 1}})"),
        Json::parse(R"({"first": 1, "... x": 2, "last": 3})"),
        Json::parse(R"({"first": 1, "--- x": 2, "last": 3})"),
        object(longKey, 1),
        object(longKey, Json::parse(R"({"a": [1, "two"]})")),
        object(longKey, "line one\nline two\n"),
        object(longQuoted, Json::array({1})),
        Json::array({object(longKey, Json::array({object(longKey, 2)}))}),
    };
    for (const Json &value : cases) {
        const QByteArray text = writeYaml(value);
        EXPECT_EQ(readYaml(text), value) << text.left(200).toStdString();
    }
}

TEST(WriteYaml, WritesALongKeyInTheExplicitForm)
{
    const std::string longKey(1001, 'k');
    EXPECT_EQ(written(object(longKey, 1)), "? " + longKey + "\n: 1\n");
    // The colon has to line up with the question mark, so inside a list, where the dash takes two
    // columns, it is indented by two.
    EXPECT_EQ(written(Json::array({object(longKey, 1)})), "- ? " + longKey + "\n  : 1\n");
}

TEST(WriteYaml, ADocumentOfMegabytesWithLongKeysReadsBack)
{
    // Enough long keys that the text passes several blocks of the writer, so
    // some key turns explicit after its start was already written earlier.
    Json map = Json::object();
    for (int i = 0; i < 900; ++i) {
        // The leading number keeps keys distinct; with at least 1000 letters after it each key has
        // 1001 characters or more, the length that took the explicit form in the test above.
        map[std::to_string(i) + std::string(1000 + i % 7, 'k')] = Json::array({i, "v"});
    }
    const QByteArray text = writeYaml(map);
    EXPECT_EQ(readYaml(text), map);
    // All 900 keys are explicit, but the first opens the text and has no line feed before it,
    // hence 899.
    EXPECT_EQ(text.count("\n? "), 899);
}
