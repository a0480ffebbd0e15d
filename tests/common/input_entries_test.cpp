#include "common/ui_text/input_entries.h"
#include "common/ui_text/text_input_limits.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace tovrin {
void PrintTo(const InputIssue &issue, std::ostream *out)
{
    *out << issue.toString().toStdString();
}
void PrintTo(const InputEntry &entry, std::ostream *out)
{
    *out << entry.key.toStdString() << "=" << entry.value.toStdString();
}
} // namespace tovrin

namespace {

struct ListCase {
    const char *name;
    QString text;
    ListInputOptions options;
    QStringList values;
    int existingCount = 0;
    QList<InputIssue> issues;
};

void PrintTo(const ListCase &c, std::ostream *out)
{
    *out << c.name;
}

} // namespace

class ParseListInputTest : public ::testing::TestWithParam<ListCase> { };

TEST_P(ParseListInputTest, Parses)
{
    const ListCase &c = GetParam();
    const auto parsed = parseListInput(c.text, c.options);
    EXPECT_EQ(parsed.values, c.values);
    EXPECT_EQ(parsed.existingCount, c.existingCount);
    EXPECT_EQ(parsed.issues, c.issues);
    EXPECT_EQ(parsed.isValid(), c.issues.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Lists, ParseListInputTest,
    ::testing::Values(ListCase{"commas", "alpha,beta，gamma", {}, {"alpha", "beta", "gamma"}},
        ListCase{"yamlLines", "- alpha\n- beta,\r\n  - 'gamma'  ", {}, {"alpha", "beta", "gamma"}},
        ListCase{"linesAndBlanks", "alpha\n\n , ,\nbeta", {}, {"alpha", "beta"}},
        ListCase{"ruleLineWhole", "DOMAIN-KEYWORD,ads,DIRECT", {}, {"DOMAIN-KEYWORD,ads,DIRECT"}},
        ListCase{"ruleLineAnyCase", "domain-keyword,ads,DIRECT", {}, {"domain-keyword,ads,DIRECT"}},
        ListCase{"quotedRuleLine", "- \"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve\",", {},
            {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"}},
        ListCase{"notARuleType", "alpha,beta", {}, {"alpha", "beta"}},
        ListCase{"quotes", "\"alpha\", 'beta' ,\" gamma \"", {}, {"alpha", "beta", "gamma"}},
        ListCase{"loneQuote", "\"", {}, {"\""}}, ListCase{"mismatchedQuotes", "\"alpha'", {}, {"\"alpha'"}},
        ListCase{"maxLength", "abcde\nabcdef", {.maxLength = 5}, {"abcde"}, 0,
            {{2, "abcdef", InputIssueKind::valueTooLong}}},
        ListCase{"isValid", "1,x\n2", {.isValid = [](const QString &v) { return v.toInt() > 0; }}, {"1", "2"}, 0,
            {{1, "x", InputIssueKind::invalidValue}}},
        ListCase{"duplicatesOnce", "a,b\na", {}, {"a", "b"}},
        ListCase{"existingCountedOnce", "a,b,a\nb", {.existing = {"a"}}, {"b"}, 1},
        ListCase{"issuesInOrder", "bad1\nok\nbad2", {.isValid = [](const QString &v) { return v == "ok"; }}, {"ok"}, 0,
            {{1, "bad1", InputIssueKind::invalidValue}, {3, "bad2", InputIssueKind::invalidValue}}}));

namespace {

struct MapCase {
    const char *name;
    QString text;
    QList<InputEntry> values;
    QList<InputIssue> issues;
};

void PrintTo(const MapCase &c, std::ostream *out)
{
    *out << c.name;
}

} // namespace

class ParseMapInputTest : public ::testing::TestWithParam<MapCase> { };

TEST_P(ParseMapInputTest, Parses)
{
    const MapCase &c = GetParam();
    const auto parsed = parseMapInput(c.text);
    EXPECT_EQ(parsed.values, c.values);
    EXPECT_EQ(parsed.issues, c.issues);
}

INSTANTIATE_TEST_SUITE_P(Maps, ParseMapInputTest,
    ::testing::Values(MapCase{"colonSpace", "key: value", {{"key", "value"}}},
        MapCase{"spacedEquals", "key = value", {{"key", "value"}}}, MapCase{"equals", "key=value", {{"key", "value"}}},
        MapCase{"space", "key value", {{"key", "value"}}},
        MapCase{"quotedYamlLine", "- \"key\": \"value\",", {{"key", "value"}}},
        MapCase{"valueKeepsInnerSpaces", "key  a b  c ", {{"key", "a b  c"}}},
        MapCase{"colonWithoutSpace", "key:value", {}, {{1, "key:value", InputIssueKind::missingValue}}},
        MapCase{"noSeparator", "\nkey", {}, {{2, "key", InputIssueKind::missingValue}}},
        MapCase{"emptyValue", "key =", {}, {{1, "key =", InputIssueKind::missingValue}}},
        MapCase{"firstKeyWins", "a 1\na 2\nb=3", {{"a", "1"}, {"b", "3"}}},
        MapCase{"blankLinesSkipped", "\n  \na b", {{"a", "b"}}},
        // A bare marker is trimmed before it is recognised, so it stays.
        MapCase{"bareMarker", "- \na b", {{"a", "b"}}, {{1, "-", InputIssueKind::missingValue}}}));

TEST(ParseMapInput, LengthLimits)
{
    const QString key512(512, 'k');
    const QString key513(513, 'k');
    const QString value2048(2048, 'v');
    const QString value2049(2049, 'v');
    const auto parsed = parseMapInput(key512 + " " + value2048 + "\n" + key513 + " v\nk " + value2049);
    EXPECT_EQ(parsed.values, (QList<InputEntry>{{key512, value2048}}));
    EXPECT_EQ(parsed.issues,
        (QList<InputIssue>{{2, key513, InputIssueKind::keyTooLong}, {3, value2049, InputIssueKind::valueTooLong}}));
}

TEST(ParseMapInput, ExistingKeysCountedOnce)
{
    const auto parsed = parseMapInput("a 1\na 2\nb 3", {"a"});
    EXPECT_EQ(parsed.values, (QList<InputEntry>{{"b", "3"}}));
    EXPECT_EQ(parsed.existingCount, 1);
}

TEST(InputIssue, TextForm)
{
    EXPECT_EQ((InputIssue{3, "abc", InputIssueKind::valueTooLong}).toString(),
        QStringLiteral("InputIssue(line: 3, raw: abc, kind: valueTooLong)"));
}

TEST(TextInputLimits, CapsTextWithoutSplittingSurrogates)
{
    const auto formatters = TextInputLimits::limit(3);
    ASSERT_EQ(formatters.size(), 1);
    EXPECT_EQ(formatters[0].format("abcdef"), QStringLiteral("abc"));
    EXPECT_EQ(formatters[0].format("ab"), QStringLiteral("ab"));
    EXPECT_EQ(formatters[0].format(QStringLiteral("ab\U0001F600")), QStringLiteral("ab"));
    EXPECT_EQ(TextInputLimits::key, 512);
    EXPECT_EQ(TextInputLimits::value, 2048);
}
