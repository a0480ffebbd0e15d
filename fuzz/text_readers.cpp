#include "entries.h"

#include "base/cidr.h"
#include "base/indexing.h"
#include "models/rule.h"
#include "models/subscription_info.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin::fuzz {

// Never fails; a complete rule (payload and target) reads back as itself.
// An incomplete one need not: its line has no place for the missing field.
void ruleLine(std::string_view input)
{
    const Rule rule = Rule::parse(textOf(input), 1);
    (void)rule.payloadError();
    (void)rule.searchFields();
    (void)rule.toJson();
    const auto filled = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    const bool complete = filled(rule.ruleAction == RuleAction::SUB_RULE ? rule.subRule : rule.ruleTarget)
        && (rule.ruleAction == RuleAction::MATCH
            || filled(rule.ruleAction == RuleAction::RULE_SET ? rule.ruleProvider : rule.content));
    if (!complete) {
        return;
    }
    const Rule again = Rule::parse(rule.rawValue(), 1);
    if (again.rawValue() != rule.rawValue()) {
        fail("a rule line reads back differently", (rule.rawValue() + u'\n' + again.rawValue()).toStdString());
    }
}

void subscriptionHeader(std::string_view input)
{
    const SubscriptionInfo info = SubscriptionInfo::formHString(textOf(input));
    if (SubscriptionInfo::fromJson(info.toJson()) != info) {
        fail("subscription information reads back differently", info.toString().toStdString());
    }
}

// Lines before an empty line are the included blocks, after it the excluded.
void cidrText(std::string_view input)
{
    const QStringList lines = textOf(input).split(u'\n');
    QStringList include;
    QStringList exclude;
    bool second = false;
    for (const QString &line : lines) {
        if (line.isEmpty()) {
            second = true;
            continue;
        }
        (void)isCidr(line);
        (second ? exclude : include).append(line);
    }
    for (const QString &block : subtractCidrs(include, exclude)) {
        if (!isCidr(block)) {
            fail("subtraction gave a block that is no CIDR", block.toStdString());
        }
    }
}

// Two keys, one a line; "-" stands for none. A key made between them must sort
// between them.
void orderKeys(std::string_view input)
{
    const QStringList lines = textOf(input).split(u'\n');
    const auto key = [&](int index) -> std::optional<QString> {
        if (index >= lines.size() || lines[index] == u"-") {
            return std::nullopt;
        }
        return lines[index];
    };
    const std::optional<QString> a = key(0);
    const std::optional<QString> b = key(1);
    QString made;
    try {
        made = indexing.generateKeyBetween(a, b);
    } catch (const OrderKeyError &) {
        return;
    }
    if ((a && !(*a < made)) || (b && !(made < *b))) {
        fail("a key made between two keys sorts outside them",
            (a.value_or(QStringLiteral("-")) + u' ' + made + u' ' + b.value_or(QStringLiteral("-"))).toStdString());
    }
    try {
        (void)indexing.generateNKeysBetween(a, 3);
    } catch (const OrderKeyError &) {
    }
}

} // namespace tovrin::fuzz
