/*
 * Checks the three texts a batch input derives from a parse result: the issue list, the error and
 * the preview. The fixture supplies an input labelled "Hosts" and builds parse results by hand, so
 * the parse callback is set but the tests never feed text through it. Each expected string is
 * compared whole, with nullopt standing for nothing to show.
 */
#include "views/form/batch_input.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

class BatchInputTest : public ::testing::Test {
protected:
    // The expected strings are English, so the locale is loaded before a test asks for
    // currentAppLocalizations().
    void SetUp() override { AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt}); }

    static BatchInput<QString> hostsInput()
    {
        BatchInput<QString> input;
        input.label = QStringLiteral("Hosts");
        input.tip = QStringLiteral("One per line");
        input.parse = [](const QString &text) { return parseListInput(text); };
        input.issueMessage = [](const InputIssue &issue) { return QStringLiteral("bad ") + issue.raw; };
        return input;
    }

    static ParsedInput<QString> withIssues(int count, int accepted = 0)
    {
        ParsedInput<QString> parsed;
        for (int i = 0; i < accepted; ++i) {
            parsed.values << QStringLiteral("v%1").arg(i);
        }
        for (int i = 1; i <= count; ++i) {
            parsed.issues << InputIssue{i * 2, QStringLiteral("x%1").arg(i), InputIssueKind::invalidValue};
        }
        return parsed;
    }
};

TEST_F(BatchInputTest, IssuesListTheFirstThreeLinesInOrder)
{
    const BatchInput<QString> input = hostsInput();
    const AppLocalizations &l10n = currentAppLocalizations();
    struct Case {
        std::optional<ParsedInput<QString>> parsed;
        std::optional<QString> issues;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {withIssues(0, 2), std::nullopt},
        {withIssues(1), QStringLiteral("Line 2: bad x1")},
        {withIssues(5), QStringLiteral("Line 2: bad x1\nLine 4: bad x2\nLine 6: bad x3")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(input.issuesOf(l10n, c.parsed), c.issues);
    }
}

TEST_F(BatchInputTest, ErrorIsTheIssuesElseEmptyWhenRequired)
{
    const BatchInput<QString> input = hostsInput();
    const AppLocalizations &l10n = currentAppLocalizations();
    struct Case {
        std::optional<ParsedInput<QString>> parsed;
        bool required;
        std::optional<QString> error;
    };
    const QString empty = QStringLiteral("Hosts cannot be empty");
    // With `required` set, a missing parse and a parse without values give the same message; one
    // accepted value is enough to clear it.
    const Case cases[] = {
        {std::nullopt, true, empty},
        {std::nullopt, false, std::nullopt},
        {withIssues(0, 0), true, empty},
        {withIssues(0, 1), true, std::nullopt},
        // Issues win over the empty message.
        {withIssues(1, 0), true, QStringLiteral("Line 2: bad x1")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(input.errorOf(l10n, c.parsed, c.required), c.error);
    }
}

TEST_F(BatchInputTest, PreviewNeedsAParseAndAText)
{
    const BatchInput<QString> input = hostsInput();
    const AppLocalizations &l10n = currentAppLocalizations();
    ParsedInput<QString> parsed = withIssues(0, 2);
    // Set apart from the two values, so the preview must take 2 from the values and 3 from this
    // count.
    parsed.existingCount = 3;
    EXPECT_EQ(input.previewOf(l10n, QStringLiteral("a,b"), parsed), QStringLiteral("2 to add, 3 skipped as existing"));
    // The parse still holds two values here, so it is the blank text alone that suppresses the
    // preview.
    EXPECT_EQ(input.previewOf(l10n, QStringLiteral("  "), parsed), std::nullopt);
    EXPECT_EQ(input.previewOf(l10n, QStringLiteral("a"), std::nullopt), std::nullopt);
}

} // namespace
