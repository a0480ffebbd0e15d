#include "models/references.h"

#include <QRegularExpression>

namespace tovrin {

namespace {

// The whitespace of the pattern language the stored texts were written for
// (spelled out, so that no engine's own idea of "\s" decides), and RULE-SET in
// any ASCII letter case without Unicode case folding.
#define TOVRIN_WS                                                                                                      \
    "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"
#define TOVRIN_RULE_SET "[Rr][Uu][Ll][Ee]-[Ss][Ee][Tt]"

// "(RULE-SET,<name>" followed by "," or ")": a RULE-SET part of a nested rule
// list. Group 2 is the name.
const QRegularExpression &nestedRuleSet()
{
    static const QRegularExpression pattern(QStringLiteral(
        "(\\(" TOVRIN_WS "*" TOVRIN_RULE_SET TOVRIN_WS "*," TOVRIN_WS "*)([^,()]+?)(" TOVRIN_WS "*[,)])"));
    return pattern;
}

// "RULE-SET,<name>" at the very start, followed by "," or the end: the
// provider of a rule line. Group 2 is the name.
const QRegularExpression &leadingRuleSet()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(" TOVRIN_WS "*" TOVRIN_RULE_SET TOVRIN_WS "*," TOVRIN_WS "*)([^,]+?)(" TOVRIN_WS "*(?:,|\\z))"));
    return pattern;
}

#undef TOVRIN_WS
#undef TOVRIN_RULE_SET

constexpr qsizetype matcherPrefixLength = 9; // "rule-set:"

// One match rebuilt with its name (group 2) renamed.
QString renamedRuleText(const QRegularExpressionMatch &match, const RenameMap &renames)
{
    const QString name = match.captured(2);
    return match.captured(1) + renames.value(name, name) + match.captured(3);
}

// Every match of the pattern in the text rebuilt; the rest left as it was.
QString renamedAllMatches(const QString &text, const QRegularExpression &pattern, const RenameMap &renames)
{
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart(0) - last);
        out += renamedRuleText(match, renames);
        last = match.capturedEnd(0);
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

std::optional<std::pair<qsizetype, qsizetype>> ruleSetRange(const QString &text, bool policyKey)
{
    // Lower-casing only the prefix is enough: no other character lower-cases
    // into one of its ASCII letters.
    if (text.left(matcherPrefixLength).toLower() != u"rule-set:") {
        return std::nullopt;
    }
    const qsizetype start = matcherPrefixLength;
    if (policyKey && text.indexOf(u',', start) < 0) {
        return std::pair{start, text.size()};
    }
    const qsizetype colon = text.indexOf(u':', start);
    return std::pair{start, colon < 0 ? text.size() : colon};
}

QStringList ruleSetsIn(const QString &text, bool policyKey)
{
    const auto range = ruleSetRange(text, policyKey);
    if (!range) {
        return {};
    }
    return text.mid(range->first, range->second - range->first).split(u',');
}

QString renamedRuleSetsIn(const QString &text, const RenameMap &renames, bool policyKey)
{
    const auto range = ruleSetRange(text, policyKey);
    if (!range) {
        return text;
    }
    QStringList names = text.mid(range->first, range->second - range->first).split(u',');
    for (QString &name : names) {
        name = renames.value(name, name);
    }
    return text.left(range->first) + names.join(u',') + text.mid(range->second);
}

QString renamedFakeIpFilterEntry(const QString &entry, const RenameMap &renames)
{
    QString renamed = renamedRuleSetsIn(entry, renames);
    const QRegularExpressionMatch leading = leadingRuleSet().match(renamed);
    if (leading.hasMatch()) {
        renamed = renamedRuleText(leading, renames) + renamed.mid(leading.capturedEnd(0));
    }
    return renamedAllMatches(renamed, nestedRuleSet(), renames);
}

QStringList RuleReferences::ruleSets(const Rule &rule)
{
    if (rule.ruleAction == RuleAction::RULE_SET) {
        return rule.ruleProvider ? QStringList{*rule.ruleProvider} : QStringList{};
    }
    if (!RuleActionExt::nestsRules(rule.ruleAction)) {
        return {};
    }
    QStringList names;
    auto it = nestedRuleSet().globalMatch(rule.content.value_or(QString()));
    while (it.hasNext()) {
        names.append(it.next().captured(2));
    }
    return names;
}

Rule RuleReferences::renamedRuleSets(const Rule &rule, const RenameMap &renames)
{
    if (rule.ruleAction == RuleAction::RULE_SET) {
        Rule renamed = rule;
        if (rule.ruleProvider) {
            renamed.ruleProvider = renames.value(*rule.ruleProvider, *rule.ruleProvider);
        }
        return renamed;
    }
    if (RuleActionExt::nestsRules(rule.ruleAction) && rule.content) {
        Rule renamed = rule;
        renamed.content = renamedAllMatches(*rule.content, nestedRuleSet(), renames);
        return renamed;
    }
    return rule;
}

} // namespace tovrin
