/*
 * Tests what lies behind the rule form, the preset sheet and the look of a rule in the list. A
 * `RuleFormState` takes a type word, content and target, reports the first issue it finds, and
 * hands out a `Rule` once there is none. Much is checked by way of the text line of a rule:
 * `Rule::parse` reads it and `rawValue` writes it, and the two have to agree. Messages and labels
 * are compared in English, so that locale is loaded before any of them is read.
 */
#include "views/rules/added_rules_state.h"
#include "views/rules/rule_form_state.h"
#include "views/rules/rule_preset.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

class RuleFormStateTest : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt}); }
};

// The id 41 and the order "a5" are marks: a test finds them again after submitting to see that
// editing kept the rule's identity and place.
Rule ruleFromLine(const QString &line)
{
    Rule rule = Rule::parse(line, 41);
    rule.order = QStringLiteral("a5");
    return rule;
}

struct PayloadCase {
    const char *type;
    const char *content;
    const char *message; // empty: no issue
};

// What is valid depends on the type. Ports take numbers and ranges, DSCP ends at 63, and NETWORK
// accepts upper case. A comma is refused in plain types because it separates the fields of a rule
// line, yet logical and regular expression types may contain it. The default target is left in
// place, so each issue must belong to the content.
TEST_F(RuleFormStateTest, PayloadTableThroughTheForm)
{
    const QString range = QStringLiteral("Enter numbers or ranges such as 80 or 8000-9000, separated by /");
    const QString comma = QStringLiteral("Content cannot contain a comma");
    const std::vector<PayloadCase> cases{
        {"DST-PORT", "80/443", ""},
        {"DST-PORT", "8000-9000", ""},
        {"DST-PORT", "[80],[443]", ""},
        {"DST-PORT", "1-2-3", "range"},
        {"DST-PORT", "abc", "range"},
        {"DST-PORT", "*", "range"},
        {"DST-PORT", "-1", "range"},
        {"SRC-PORT", "x", "range"},
        {"UID", "1000", ""},
        {"DSCP", "63", ""},
        {"DSCP", "64", "A DSCP mark cannot exceed 63"},
        {"NETWORK", "UDP", ""},
        {"NETWORK", "icmp", "Only tcp or udp is supported"},
        {"DOMAIN", "a.com,b.com", "comma"},
        {"DOMAIN-SUFFIX", "a.com", ""},
        {"GEOSITE", "cn,", "comma"},
        {"IP-CIDR", "10.0.0.0/8,", "comma"},
        {"AND", "((NETWORK,UDP),(DST-PORT,443))", ""},
        {"NOT", "((DOMAIN,a.com))", ""},
        {"DOMAIN-REGEX", "^a{1,3}\\.com$", ""},
        {"PROCESS-NAME-REGEX", "(?i)a,b", ""},
        {"DOMAIN", "", "Content cannot be empty"},
    };
    for (const PayloadCase &c : cases) {
        RuleFormState form;
        form.setActionWord(QString::fromLatin1(c.type));
        form.setContent(QString::fromUtf8(c.content));
        QString expected = QString::fromUtf8(c.message);
        // "range" and "comma" are short keys for the two long messages above; another text is the
        // expected message itself, and an empty one means no issue.
        if (expected == u"range") {
            expected = range;
        } else if (expected == u"comma") {
            expected = comma;
        }
        const std::optional<RuleFormIssue> issue = form.issue();
        EXPECT_EQ(issue ? issue->message : QString(), expected) << c.type << " " << c.content;
        if (issue) {
            EXPECT_EQ(issue->field, RuleField::content) << c.type << " " << c.content;
        }
    }
}

TEST_F(RuleFormStateTest, AcceptedContentKeepsItsRuleThroughTheWrittenLine)
{
    // Whatever passes the form reads back from its own line as the same rule.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"DST-PORT", "[80],[443]"},
        {"DSCP", "1,2"},
        {"DOMAIN", "a.com"},
        {"AND", "((NETWORK,UDP),(DST-PORT,443))"},
        {"PROCESS-NAME-REGEX", "(?i)a,b"},
    };
    for (const auto &[type, content] : cases) {
        RuleFormState form;
        form.setActionWord(QString::fromLatin1(type));
        form.setContent(QString::fromUtf8(content));
        form.setTarget(QStringLiteral("REJECT"));
        const std::optional<Rule> rule = form.submitRule();
        ASSERT_TRUE(rule.has_value()) << type;
        // Parsing with the same id leaves the line as the only source of the type, content and
        // target compared below.
        const Rule back = Rule::parse(rule->rawValue(), rule->id);
        EXPECT_EQ(back.ruleAction, rule->ruleAction) << type;
        EXPECT_EQ(back.content, rule->content) << type;
        EXPECT_EQ(back.ruleTarget, QStringLiteral("REJECT")) << type;
    }
    RuleFormState ports;
    ports.setActionWord(QStringLiteral("DST-PORT"));
    ports.setContent(QStringLiteral("[80],[443]"));
    // The comma between ports becomes a slash. Written unchanged, the line would carry [443] in
    // the place of the target.
    EXPECT_EQ(ports.submitRule()->content, QStringLiteral("[80]/[443]"));
}

// A new form is silent although its content is empty. The failed submit turns the messages on, and
// from then on they follow each edit without another submit. The error flags mark the field the
// current issue belongs to, so only one is set at a time here.
TEST_F(RuleFormStateTest, IssuesShowOnlyAfterTheFirstFailedSubmitAndFollowEdits)
{
    RuleFormState form;
    EXPECT_EQ(form.issueText(), QString());
    EXPECT_FALSE(form.contentError());
    EXPECT_FALSE(form.submit().isValid());
    EXPECT_EQ(form.issueText(), QStringLiteral("Content cannot be empty"));
    EXPECT_TRUE(form.contentError());
    EXPECT_FALSE(form.targetError());
    form.setContent(QStringLiteral("a.com,b"));
    EXPECT_EQ(form.issueText(), QStringLiteral("Content cannot contain a comma"));
    form.setContent(QStringLiteral("a.com"));
    EXPECT_EQ(form.issueText(), QString());
    form.setTarget(QString());
    EXPECT_EQ(form.issueText(), QStringLiteral("Split strategy cannot be empty"));
    EXPECT_TRUE(form.targetError());
    EXPECT_FALSE(form.contentError());
}

// Line breaks are removed, not replaced by a space: "a.com\r\nb\nc" becomes "a.combc".
// `setContent` returns the text it kept, so a caller can see what was dropped; of 1100 characters
// 1024 remain.
TEST_F(RuleFormStateTest, ContentLosesLineBreaksAndStopsAtItsLimit)
{
    RuleFormState form;
    EXPECT_EQ(form.setContent(QStringLiteral("a.com\r\nb\nc")), QStringLiteral("a.combc"));
    EXPECT_EQ(form.content(), QStringLiteral("a.combc"));
    EXPECT_EQ(form.setContent(QString(1100, u'x')).size(), 1024);
}

TEST_F(RuleFormStateTest, StartsFromTheRuleOrTheFirstChoices)
{
    RuleFormState adding;
    EXPECT_TRUE(adding.adding());
    EXPECT_EQ(adding.formTitle(), QStringLiteral("Add rule"));
    EXPECT_EQ(adding.actionWord(), QStringLiteral("DOMAIN"));
    EXPECT_EQ(adding.ruleTarget(), QStringLiteral("DIRECT"));
    // MATCH is missing from these types but present among the targets below, where its label reads
    // MATCH-TARGET to tell the two apart.
    EXPECT_EQ(adding.actionChoices().size(), 34);
    EXPECT_EQ(adding.actionChoices().at(1), QStringLiteral("DOMAIN-SUFFIX"));
    EXPECT_FALSE(adding.actionChoices().contains(QStringLiteral("MATCH")));
    EXPECT_EQ(adding.targetChoices(),
        (QStringList{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "GLOBAL", "MATCH"}));
    EXPECT_EQ(adding.targetLabel(QStringLiteral("MATCH")), QStringLiteral("MATCH-TARGET"));
    EXPECT_EQ(adding.targetLabel(QStringLiteral("DIRECT")), QStringLiteral("DIRECT"));

    RuleFormState editing;
    editing.start(ruleFromLine(QStringLiteral("IP-CIDR,10.0.0.0/8,Proxy Group,src,no-resolve")));
    EXPECT_EQ(editing.formTitle(), QStringLiteral("Edit rule"));
    EXPECT_EQ(editing.actionWord(), QStringLiteral("IP-CIDR"));
    EXPECT_EQ(editing.content(), QStringLiteral("10.0.0.0/8"));
    EXPECT_TRUE(editing.noResolve());
    EXPECT_TRUE(editing.src());
    EXPECT_TRUE(editing.hasParams());
    // A group's name is the first choice and stays chosen.
    EXPECT_EQ(editing.targetChoices().first(), QStringLiteral("Proxy Group"));
    // The eight built-in targets and the group's name, which is not one of them.
    EXPECT_EQ(editing.targetChoices().size(), 9);
    EXPECT_EQ(editing.ruleTarget(), QStringLiteral("Proxy Group"));
    EXPECT_EQ(editing.submitRule()->ruleTarget, QStringLiteral("Proxy Group"));
}

// Submitting changes only what the form edits; id, order and sub-rule come from the base. A form
// started without a base gives a new id that is not zero and differs from one form to the next.
TEST_F(RuleFormStateTest, SubmitKeepsTheBaseAndADroppedParameterStaysInTheRule)
{
    Rule base = ruleFromLine(QStringLiteral("IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"));
    base.profileId = std::nullopt;
    base.subRule = QStringLiteral("kept");
    RuleFormState form;
    form.start(base);
    ASSERT_TRUE(form.noResolve());
    form.setActionWord(QStringLiteral("DOMAIN"));
    EXPECT_FALSE(form.hasParams());
    form.setContent(QStringLiteral("a.com"));
    const std::optional<Rule> done = form.submitRule();
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->id, 41);
    EXPECT_EQ(done->order, QStringLiteral("a5"));
    EXPECT_EQ(done->subRule, QStringLiteral("kept"));
    EXPECT_EQ(done->profileId, std::nullopt);
    // The flag survives the change to DOMAIN, a type without parameters, but the written line
    // leaves it out. The rule and its line therefore differ on purpose.
    EXPECT_TRUE(done->noResolve);
    EXPECT_EQ(done->rawValue(), QStringLiteral("DOMAIN,a.com,DIRECT"));

    RuleFormState adding;
    adding.setContent(QStringLiteral(" b.com"));
    adding.setTarget(QStringLiteral("MATCH"));
    const std::optional<Rule> added = adding.submitRule();
    ASSERT_TRUE(added.has_value());
    EXPECT_NE(added->id, 0);
    EXPECT_EQ(added->order, std::nullopt);
    EXPECT_EQ(added->profileId, std::nullopt);
    // The leading space passes the check and is not trimmed.
    EXPECT_EQ(added->content, QStringLiteral(" b.com")) << "kept as typed";
    EXPECT_FALSE(added->noResolve);
    RuleFormState again;
    again.setContent(QStringLiteral("c.com"));
    EXPECT_NE(again.submitRule()->id, added->id);
}

// Pins the number of lines of each preset and requires every line to survive parsing and writing
// unchanged, since rules are stored and compared by that text.
TEST(RulePresets, LinesInOrderAndRulesInPresetOrder)
{
    EXPECT_EQ(RulePresetExt::lines(RulePreset::blockQuic),
        QStringList{QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP")});
    const std::vector<std::pair<RulePreset, int>> counts{{RulePreset::blockQuic, 1}, {RulePreset::blockStun, 1},
        {RulePreset::blockDot, 2}, {RulePreset::blockLoopback, 4}, {RulePreset::lanDirect, 2},
        {RulePreset::systemServicesDirect, 2}, {RulePreset::bittorrentDirect, 3}};
    for (const auto &[preset, count] : counts) {
        EXPECT_EQ(RulePresetExt::lines(preset).size(), count) << int(preset);
        for (const QString &line : RulePresetExt::lines(preset)) {
            // Every line reads back as itself.
            EXPECT_EQ(Rule::parse(line).rawValue(), line);
        }
    }
    EXPECT_EQ(RulePresetExt::lines(RulePreset::bittorrentDirect).last(),
        QStringLiteral("PROCESS-NAME-REGEX,(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)"
                       "(\\.exe)?$,DIRECT"));

    // STUN is passed first but QUIC comes out first: the result follows the order of the presets,
    // not that of the argument.
    const QList<Rule> rules = presetRules({RulePreset::blockStun, RulePreset::blockQuic});
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0].rawValue(), QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP"));
    EXPECT_EQ(rules[1].rawValue(), QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP"));
    EXPECT_NE(rules[0].id, rules[1].id);
}

TEST(RulePresets, SheetConfirmsOnlyWhileSomethingIsTicked)
{
    // A plain TEST does not run the fixture's `SetUp`, so the locale for the label check is loaded
    // here.
    AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
    RulePresetSheetState sheet;
    EXPECT_FALSE(sheet.hasChosen());
    ASSERT_EQ(sheet.presets().size(), 7);
    EXPECT_EQ(
        sheet.presets().at(6).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("BitTorrent direct"));
    sheet.toggle(1);
    EXPECT_TRUE(sheet.hasChosen());
    EXPECT_TRUE(sheet.presets().at(1).toMap().value(QStringLiteral("chosen")).toBool());
    sheet.toggle(1);
    EXPECT_FALSE(sheet.hasChosen());
    // Ticked in reverse, 6 before 0, yet the rules come in preset order: one from the first preset
    // and three from the last, 1 + 3 = 4.
    sheet.toggle(6);
    sheet.toggle(0);
    const QVariantList rules = sheet.confirmedRules();
    ASSERT_EQ(rules.size(), 4);
    EXPECT_EQ(rules.first().value<Rule>().ruleAction, RuleAction::AND);
    EXPECT_EQ(rules.last().value<Rule>().ruleAction, RuleAction::PROCESS_NAME_REGEX);
}

// The target alone decides the tone of a valid rule, and its case does not matter ("compatible",
// "Match"). `checkInvalid` receives nothing but the rule, so a name such as "Proxy" that is no
// built-in target counts as invalid, as does a missing target. A SUB-RULE line is invalid even
// with DIRECT, which a DOMAIN line accepts.
TEST(RuleItemLooks, TargetColoursAndInvalidRules)
{
    const std::vector<std::tuple<const char *, RuleTone, bool>> cases{
        {"DOMAIN,a,DIRECT", RuleTone::success, false},
        {"DOMAIN,a,compatible", RuleTone::success, false},
        {"DOMAIN,a,REJECT", RuleTone::warning, false},
        {"DOMAIN,a,REJECT-DROP", RuleTone::warning, false},
        {"DOMAIN,a,PASS", RuleTone::tertiary, false},
        {"DOMAIN,a,PASS-RULE", RuleTone::tertiary, false},
        {"DOMAIN,a,GLOBAL", RuleTone::tertiary, false},
        {"DOMAIN,a,Match", RuleTone::tertiary, false},
        {"DOMAIN,a,Proxy", RuleTone::error, true},
        {"DOMAIN,a", RuleTone::error, true},
        {"SUB-RULE,(NETWORK,tcp),DIRECT", RuleTone::error, true},
    };
    for (const auto &[line, tone, invalid] : cases) {
        EXPECT_EQ(checkInvalid(Rule::parse(QString::fromLatin1(line))), (RuleItemLook{tone, invalid})) << line;
    }
}

} // namespace
