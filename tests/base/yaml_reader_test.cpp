/*
 * Pins down how readYaml turns YAML text into a Json tree, which texts it refuses, and that
 * writeYaml's output reads back unchanged. Tables of cases drive most tests: each scalar case is
 * put behind a key, read, and judged by sameTree, which also looks at value types and key order.
 * Rejected texts must raise YamlError with the expected wording, and the same line in its message
 * and its accessor. Round trips go read, write, read, so a mistake in either the reader or the
 * writer can show up there.
 */
#include "base/yaml_reader.h"
#include "base/yaml_writer.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <ostream>
#include <string>

using namespace tovrin;

namespace {

/// Equal values of equal types with keys in the same order. Json's own ==
/// takes 1 and 1.0 as equal, which is exactly what must not pass here.
::testing::AssertionResult sameTree(const Json &a, const Json &b, const std::string &path = "$")
{
    // Integers compare as one kind: JSON text reads positive ones as unsigned.
    const auto kind = [](const Json &v) { return v.is_number_unsigned() ? Json::value_t::number_integer : v.type(); };
    if (kind(a) != kind(b)) {
        return ::testing::AssertionFailure()
            << path << ": " << a.type_name() << " " << a.dump() << " vs " << b.type_name() << " " << b.dump();
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return ::testing::AssertionFailure() << path << ": " << a.size() << " keys vs " << b.size();
        }
        // The sizes match by now, so ib cannot run past its end while only ia is tested. Walking
        // both in step makes key order count: {a, b} against {b, a} fails at the first key.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) {
                return ::testing::AssertionFailure() << path << ": key " << ia.key() << " vs " << ib.key();
            }
            if (auto result = sameTree(ia.value(), ib.value(), path + "." + ia.key()); !result) {
                return result;
            }
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return ::testing::AssertionFailure() << path << ": " << a.size() << " items vs " << b.size();
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (auto result = sameTree(a[i], b[i], path + "[" + std::to_string(i) + "]"); !result) {
                return result;
            }
        }
        return ::testing::AssertionSuccess();
    }
    // NaN is unequal even to itself, so without this step two trees that both hold .nan would
    // never match. b is a float here too, since the kinds agreed.
    if (a.is_number_float() && std::isnan(a.get<double>()) && std::isnan(b.get<double>())) {
        return ::testing::AssertionSuccess();
    }
    if (a != b) {
        return ::testing::AssertionFailure() << path << ": " << a.dump() << " vs " << b.dump();
    }
    return ::testing::AssertionSuccess();
}

// yaml is the text that follows "v: " in the test, and expected fixes the type as well as the
// value: 2.0 would not pass for 2.
struct ScalarCase {
    const char *yaml;
    Json expected;
};

void PrintTo(const ScalarCase &c, std::ostream *os)
{
    *os << c.yaml;
}

} // namespace

class ReadYamlScalars : public ::testing::TestWithParam<ScalarCase> { };

TEST_P(ReadYamlScalars, TypesScalarsByTheCoreSchema)
{
    // The text stands as a mapping value, so an empty case is a key without a value and reads as
    // null, and the lines of a block scalar need the indent they carry in the table.
    const Json read = readYaml(std::string("v: ") + GetParam().yaml + "\n");
    EXPECT_TRUE(sameTree(read.at("v"), GetParam().expected));
}

// Whatever does not match a typed form whole stays text, as 0x, 0o8 and 1_000 do. A leading zero
// is still decimal (017 is 17), while 0o17 is octal, 8 + 7 = 15. Integers go to 64-bit signed,
// then unsigned from 9223372036854775808, then to a double: 99999999999999999999 becomes 1e20.
INSTANTIATE_TEST_SUITE_P(Plain, ReadYamlScalars,
    ::testing::Values(ScalarCase{"", nullptr}, ScalarCase{"~", nullptr}, ScalarCase{"null", nullptr},
        ScalarCase{"NULL", nullptr}, ScalarCase{"nULL", "nULL"}, ScalarCase{"true", true}, ScalarCase{"True", true},
        ScalarCase{"FALSE", false}, ScalarCase{"yes", "yes"}, ScalarCase{"on", "on"}, ScalarCase{"7890", 7890},
        ScalarCase{"+12", 12}, ScalarCase{"-3", -3}, ScalarCase{"017", 17}, ScalarCase{"0x1F", 31},
        ScalarCase{"0o17", 15}, ScalarCase{"0x", "0x"}, ScalarCase{"0o8", "0o8"},
        ScalarCase{"9223372036854775807", INT64_MAX}, ScalarCase{"-9223372036854775808", INT64_MIN},
        ScalarCase{"9223372036854775808", 9223372036854775808ull}, ScalarCase{"99999999999999999999", 1e20},
        ScalarCase{"1.5", 1.5}, ScalarCase{"2.0", 2.0}, ScalarCase{"1e3", 1000.0}, ScalarCase{"-.5", -0.5},
        ScalarCase{"5.", 5.0}, ScalarCase{"1e+21", 1e21}, ScalarCase{".inf", INFINITY}, ScalarCase{"-.Inf", -INFINITY},
        ScalarCase{".nan", NAN}, ScalarCase{"1.2.3", "1.2.3"}, ScalarCase{"1_000", "1_000"}, ScalarCase{"e3", "e3"},
        ScalarCase{"a b", "a b"}, ScalarCase{"1a", "1a"}, ScalarCase{"+.google.com", "+.google.com"},
        ScalarCase{"DOMAIN,a.com,DIRECT", "DOMAIN,a.com,DIRECT"}));

// Quotes and block styles make text of their content, null and true included. A !! tag outranks
// the quotes, so !!int "12" is the number 12, and an unknown tag such as !custom leaves plain 12
// as text.
INSTANTIATE_TEST_SUITE_P(QuotedAndTagged, ReadYamlScalars,
    ::testing::Values(ScalarCase{"\"1\"", "1"}, ScalarCase{"'true'", "true"}, ScalarCase{"\"\"", ""},
        ScalarCase{"'null'", "null"}, ScalarCase{"\"a\\tb\\u00e9\"", "a\tb\xC3\xA9"},
        ScalarCase{"|-\n  a\n  b", "a\nb"}, ScalarCase{">-\n  a\n  b", "a b"}, ScalarCase{"!!str 12", "12"},
        ScalarCase{"!!int \"12\"", 12}, ScalarCase{"!!float 1", 1.0}, ScalarCase{"!!null ''", nullptr},
        ScalarCase{"!!bool \"true\"", true}, ScalarCase{"!custom 12", "12"}));

TEST(ReadYaml, KeepsKeyOrderAndReadsKeysAsText)
{
    // 1 and true would be a number and a boolean as values; as keys they must come out as the
    // texts "1" and "true", in the order written rather than sorted.
    const Json read = readYaml(std::string("b: 1\na: 2\n1: x\ntrue: y\n\"q\": z\n"));
    std::vector<std::string> keys;
    for (auto it = read.begin(); it != read.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "1", "true", "q"}));
}

TEST(ReadYaml, ResolvesAnchorsAliasesAndMergeKeys)
{
    // A map's own keys beat merged ones wherever << stands, and among several merged maps the
    // earlier one wins: udp stays true from *base though the second map says false. An overridden
    // key keeps the place the merge gave it, so port comes before udp in p.
    const Json read = readYaml(std::string(R"(base: &base {type: ss, port: 1, udp: true}
names: &names [a, b]
p:
  <<: *base
  port: 2
  name: x
groups:
  - {name: g, proxies: *names}
q:
  type: vmess
  <<: [*base, {cipher: auto, udp: false}]
)"));
    EXPECT_TRUE(sameTree(read.at("p"), Json::parse(R"({"type":"ss","port":2,"udp":true,"name":"x"})")));
    EXPECT_TRUE(sameTree(read.at("groups")[0].at("proxies"), Json::parse(R"(["a","b"])")));
    EXPECT_TRUE(sameTree(read.at("q"), Json::parse(R"({"type":"vmess","port":1,"udp":true,"cipher":"auto"})")));
}

TEST(ReadYaml, EmptyTextIsNullAndOnlyTheFirstDocumentCounts)
{
    EXPECT_TRUE(readYaml(std::string()).is_null());
    EXPECT_TRUE(readYaml(std::string("# only a comment\n")).is_null());
    EXPECT_TRUE(sameTree(readYaml(std::string("---\na: 1\n---\nb: 2\n")), Json::parse(R"({"a":1})")));
    // Well-formed later documents are parsed to the end and ignored, whatever
    // they hold (an alias of an anchor they lack, a duplicate key).
    EXPECT_TRUE(
        sameTree(readYaml(std::string("a: 1\n...\n---\n[x, *y]\n---\nb: 1\nb: 2\n")), Json::parse(R"({"a":1})")));
    EXPECT_TRUE(sameTree(readYaml(std::string("- a\n---\n")), Json::parse(R"(["a"])")));
}

TEST(ReadYaml, ReadsAByteOrderMarkAndQByteArray)
{
    // The literal is split because a hex escape takes every hex digit after it: joined, \xBF would
    // swallow the a of the key.
    EXPECT_TRUE(sameTree(readYaml(QByteArray("\xEF\xBB\xBF"
                                             "a: 1\n")),
        Json::parse(R"({"a":1})")));
}

TEST(ReadYaml, ReadsATenMegabyteScalar)
{
    const std::string big(10 * 1024 * 1024, 'x');
    const Json read = readYaml("k: " + big + "\n");
    EXPECT_EQ(read.at("k").get_ref<const std::string &>().size(), big.size());
}

// A document of thousands of values, anchors used far from where they were
// set, reads whole and in order.
TEST(ReadYaml, ReadsALongDocumentWhole)
{
    std::string text = "base: &b {type: ss, port: 1}\nitems:\n";
    Json items = Json::array();
    for (int i = 0; i < 2000; ++i) {
        const std::string n = std::to_string(i);
        // The merge comes last in each item, so type and port follow the item's own keys, which is
        // the order sameTree expects. Both the quoted q and the !!str t must stay text while n
        // becomes a number.
        text += "  - {name: n" + n + ", n: " + n + ", q: '" + n + "', t: !!str " + n + ", <<: *b}\n";
        items.push_back(Json::object({{"name", "n" + n}, {"n", i}, {"q", n}, {"t", n}, {"type", "ss"}, {"port", 1}}));
    }
    text += "last: *b\n";
    const Json read = readYaml(text);
    EXPECT_TRUE(sameTree(read.at("items"), items));
    EXPECT_TRUE(sameTree(read.at("last"), Json::parse(R"({"type":"ss","port":1})")));
}

// name becomes part of the test's name, so it must be unique in the table and hold just letters,
// digits and underscores. line counts from 1 and is where the reader notices the fault, which for
// a cut-off text can be the line after its last words.
struct BadCase {
    const char *name;
    std::string yaml;
    const char *problem;
    int line;
};

void PrintTo(const BadCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string aliasBomb()
{
    std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    for (char level = 'b'; level <= 'k'; ++level) {
        const char previous = static_cast<char>(level - 1);
        text += std::string(1, level) + ": &" + level + " [";
        for (int i = 0; i < 10; ++i) {
            text += std::string(i ? ", *" : "*") + previous;
        }
        text += "]\n";
    }
    return text;
}

/// "k0: 0" to "k<count - 1>: <count - 1>", one per line, then `tail`.
std::string manyKeysThen(int count, const std::string &tail)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    }
    return text + tail;
}

class ReadYamlRejects : public ::testing::TestWithParam<BadCase> { };

TEST_P(ReadYamlRejects, WithAClearErrorAndItsPosition)
{
    const BadCase &c = GetParam();
    try {
        (void)readYaml(c.yaml);
        FAIL() << "read without error";
    } catch (const YamlError &error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        EXPECT_EQ(error.line(), c.line) << message;
        EXPECT_NE(message.find("line " + std::to_string(c.line) + ", column "), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Malformed, ReadYamlRejects,
    ::testing::Values(BadCase{"truncated_flow", "a: [1, 2\n", "did not find expected", 2},
        BadCase{"truncated_quote", "a: \"abc\n", "unexpected end of stream", 2},
        BadCase{"bad_indent", "a:\n  b: 1\n c: 2\n", "did not find expected key", 3},
        BadCase{"tab_indent", "a:\n\tb: 1\n", "cannot start any token", 2},
        BadCase{"alias_bomb", aliasBomb(), "aliases expand the document too far", 6},
        BadCase{"invalid_utf8", "a: 1\nb: \xFF\n", "invalid leading UTF-8 octet", 2},
        BadCase{"unknown_alias", "a: *nowhere\n", "unknown anchor \"nowhere\"", 1},
        BadCase{"duplicate_key", "a: 1\nb: 2\na: 3\n",
            "duplicate mapping key \"a\" at line 3, column 1; first at line 1", 3},
        BadCase{"duplicate_nested_key", "g:\n  - name: x\n    type: select\n\n    name: y\n",
            "duplicate mapping key \"name\" at line 5, column 5; first at line 2", 5},
        BadCase{"duplicate_key_after_merge_override", "b: &b {k: 1}\nm:\n  <<: *b\n  k: 2\n  k: 3\n",
            "duplicate mapping key \"k\" at line 5, column 3; first at line 4", 5},
        // A fault of the tree comes before a broken text after it, however far
        // into the text either stands.
        BadCase{"duplicate_key_then_broken_text", "a: 1\na: 2\nb: [1\n", "duplicate mapping key \"a\" at line 2", 2},
        BadCase{"duplicate_key_far_in_then_broken_text", manyKeysThen(1000, "k500: x\nz: [1\n"),
            "duplicate mapping key \"k500\" at line 1001, column 1; first at line 501", 1001},
        BadCase{"broken_text_far_in", manyKeysThen(1000, "z: [1\n"), "did not find expected", 1002},
        // Text after the first node that no document may hold: LibYAML ends the
        // document before it looks there, so it must be read on to the end.
        BadCase{"list_then_key", "  - a\nb: 1\n", "did not find expected <document start>", 2},
        BadCase{"map_then_key", "  a: 1\nb: 2\n", "did not find expected <document start>", 2},
        BadCase{"quoted_then_key", "\"q\"\nb: 1\n", "did not find expected <document start>", 2},
        BadCase{"flow_list_then_key", "[1, 2]\nb: 1\n", "did not find expected <document start>", 2},
        BadCase{"second_document_broken", "a: 1\n---\nb: [1\n", "did not find expected", 4},
        BadCase{"complex_key", "? [a]\n: 1\n", "cannot be a mapping key", 1},
        BadCase{"bad_merge", "a:\n  <<: 1\n", "\"<<\" needs a mapping", 2},
        BadCase{"bad_tagged_int", "a: !!int x\n", "cannot read \"x\" as !!int", 1},
        BadCase{"too_deep", std::string(600, '[') + std::string(600, ']') + "\n", "nest deeper than", 1},
        BadCase{
            "ten_megabyte_unterminated", "a: '" + std::string(10 * 1024 * 1024, 'y'), "unexpected end of stream", 1}),
    [](const auto &info) { return std::string(info.param.name); });

// A rules file whose list is indented, followed at column 0 by its providers
// section: read as the list alone, the providers would vanish without a word.
TEST(ReadYaml, RejectsAKeyAtColumnZeroAfterAnIndentedList)
{
    QFile file(QStringLiteral(TOVRIN_TEST_DATA "/fixtures/indented_rules_then_providers.yaml"));
    // Without this stop an unopened file would give empty text, which reads as null, and the
    // failure would wrongly point at the reader.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    try {
        (void)readYaml(text);
        FAIL() << "read without error";
    } catch (const YamlError &error) {
        EXPECT_EQ(error.line(), 5) << error.what();
        EXPECT_EQ(error.column(), 1) << error.what();
        EXPECT_NE(std::string(error.what()).find("at line 5, column 1"), std::string::npos) << error.what();
    }
}

// Reading, writing and reading again gives the same tree: every value keeps
// its type and every key its place.
class YamlRoundTrip : public ::testing::TestWithParam<const char *> { };

TEST_P(YamlRoundTrip, KeepsTypesAndKeyOrder)
{
    const Json first = readYaml(std::string(GetParam()));
    // Json holds values rather than spellings, so text need not match the source: 0x10 is just 16
    // by now and an alias is a full copy of its map.
    const QByteArray text = writeYaml(first);
    const Json second = readYaml(text);
    EXPECT_TRUE(sameTree(first, second)) << text.toStdString();
    // A second writing must give the same bytes. This also catches what sameTree lets pass, such
    // as -0.0 read back as 0.0, which compare as equal.
    EXPECT_EQ(writeYaml(second), text);
}

INSTANTIATE_TEST_SUITE_P(Documents, YamlRoundTrip,
    ::testing::Values("port: 7890\nmode: rule\nratio: 2.0\nbig: 1e+21\ntiny: 1e-7\nhex: 0x10\nnothing: ~\nflag: yes\n",
        "\"1a\": a\n\"true\": b\n\"-x\": c\n\"a: b\": d\n\"\": e\n~: f\n.inf: g\n\"+.a\": h\n",
        "text: |\n  line one\n\n  line three\nkeep: |-\n  a\n  b\nfolded: >\n  a\n  b\n",
        "s: \"\\t\\N\\x01\\ufeff\\0\\e\\\\\\\"\"\nu: \"\\u00a0\xE6\x97\xA5\xF0\x9F\x98\x80\"\n",
        "nums: [1, -1, 1.0, -0.0, .inf, -.inf, .nan, 9223372036854775808]\nstrs: ['1', '1.0', 'null', '']\n",
        "a: {}\nb: []\nc: [[], {}, [[1]], [{x: [2]}]]\n",
        "proxies:\n  - {name: a, type: ss, server: 1.2.3.4, port: 443, udp: true}\n  - name: \"b\"\n    "
        "plugin-opts: {mode: websocket, headers: {Host: x}}\n",
        "rules:\n  - DOMAIN-SUFFIX,google.com,PROXY\n  - 'MATCH,DIRECT'\nz: last\ny: before-last\n",
        "a: &x {k: v}\nb: *x\nc:\n  <<: *x\n  k: w\n", "crlf: \"a\\r\\nb\"\ntrail: \"a\\n\\n\"\nlead: \" a\\nb\"\n",
        "- - 1\n  - - 2\n- x\n", "just text\n", "\"k\\tey\": 1\n\"line\\nkey\": 2\n"));
