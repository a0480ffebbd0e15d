/*
 * Converts rule lines such as "TYPE,payload,target,params" to records and back, and checks
 * payloads. The action decides where a value lives: a RULE_SET keeps its payload in ruleProvider,
 * a SUB_RULE keeps its target in subRule, and a MATCH has no payload. Reading, writing and
 * checking each apply this mapping themselves, so a change to it has to reach all of them. New ids
 * come from the shared snowflake object and order keys from the shared indexing object.
 */
#include "models/rule.h"

#include "base/indexing.h"
#include "base/snowflake.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

// A text made only of spaces is not blank here.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->isEmpty();
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Whitespace at both ends goes, a byte-order mark included: lines pasted
// from a file may start with one.
QString trimmedField(const QString &field)
{
    // QChar::isSpace does not count U+FEFF, hence the second test.
    const auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    qsizetype start = 0;
    qsizetype end = field.size();
    while (start < end && blank(field[start])) {
        ++start;
    }
    while (end > start && blank(field[end - 1])) {
        --end;
    }
    return field.mid(start, end - start);
}

// An optional sign and decimal digits, nothing else, within 64 bits.
std::optional<std::int64_t> parseInteger(const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    // Catches an empty text and a lone sign.
    if (i == text.size()) {
        return std::nullopt;
    }
    // toLongLong would ignore whitespace at the ends, so the characters are checked here first.
    // After that, ok is false only for a number beyond 64 bits, such as 9223372036854775808.
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text[k] < u'0' || text[k] > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// The numbers of a list such as "80/443,8000-9000" (both ends of a range
// kept, in the order read), or none when the text is not such a list. The
// core takes at most 28 entries.
std::optional<QList<std::int64_t>> parseRanges(const QString &text)
{
    constexpr qsizetype maxParts = 28;
    if (text == u"*") {
        return std::nullopt;
    }
    QString unified = text;
    unified.replace(u',', u'/');
    const QStringList parts = unified.split(u'/');
    // Empty parts count towards the limit although they are skipped below: "80,,443" has three
    // parts and gives two numbers.
    if (parts.size() > maxParts) {
        return std::nullopt;
    }
    QList<std::int64_t> numbers;
    for (const QString &rawPart : parts) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty()) {
            continue;
        }
        const QStringList pieces = part.split(u'-');
        // "8000-9000" makes two pieces, while "1-2-3" makes three and is refused. "-5" splits into
        // an empty piece and "5", and the empty one fails in parseInteger.
        if (pieces.size() > 2) {
            return std::nullopt;
        }
        for (QString piece : pieces) {
            // Brackets and inner spaces are dropped, so "[8000 - 9000]" reads as 8000 and 9000.
            piece.remove(u'[').remove(u']').remove(u' ');
            const std::optional<std::int64_t> number = parseInteger(piece);
            if (!number || *number < 0) {
                return std::nullopt;
            }
            numbers.append(*number);
        }
    }
    if (numbers.isEmpty()) {
        return std::nullopt;
    }
    return numbers;
}

} // namespace

size_t Rule::hash() const
{
    return hashFields(id, profileId, ruleAction, content, ruleTarget, ruleProvider, subRule, noResolve, src, order);
}

QString Rule::toString() const
{
    return RecordText("Rule")
        .field("id", id)
        .field("profileId", profileId)
        .field("ruleAction", ruleAction)
        .field("content", content)
        .field("ruleTarget", ruleTarget)
        .field("ruleProvider", ruleProvider)
        .field("subRule", subRule)
        .field("noResolve", noResolve)
        .field("src", src)
        .field("order", order)
        .str();
}

// Gives a rule for whatever line it gets and reports no errors; payloadError can check the result
// afterwards. A type word that is not recognized is read as DOMAIN.
Rule Rule::parse(const QString &line, std::optional<std::int64_t> id)
{
    Rule rule;
    rule.id = snowflake.buildId(id);

    QStringList fields = line.split(u',');
    for (QString &field : fields) {
        field = trimmedField(field);
    }
    // split returns at least one field even for an empty line, so first() has an element to
    // return.
    const QString typeWord = fields.first().toUpper();
    // An empty line, or one that starts with a comma, becomes a DOMAIN rule to DIRECT without
    // content; any further fields are dropped.
    if (typeWord.isEmpty()) {
        rule.ruleAction = RuleAction::DOMAIN;
        rule.ruleTarget = QStringLiteral("DIRECT");
        return rule;
    }
    const RuleAction action = fromCoreWord<RuleAction>(typeWord).value_or(RuleAction::DOMAIN);
    rule.ruleAction = action;
    const QStringList rest = fields.mid(1);

    std::optional<QString> payload;
    std::optional<QString> target;
    QStringList params;
    if (action == RuleAction::MATCH) {
        if (!rest.isEmpty()) {
            target = rest.first();
        }
    } else if (RuleActionExt::hasCommaPayload(action)) {
        // A nested rule list or a regular expression may hold commas, so only
        // the last field can be the target.
        if (!rest.isEmpty()) {
            target = rest.last();
        }
        // The pieces between the type and the target are joined again: "((NETWORK,udp),(UID,5)),P"
        // was split at each comma and gives back "((NETWORK,udp),(UID,5))" with target P. A single
        // field is taken as the target and leaves the payload unset.
        if (rest.size() >= 2) {
            payload = rest.mid(0, rest.size() - 1).join(u',');
        }
    } else {
        if (!rest.isEmpty()) {
            payload = rest.at(0);
        }
        if (rest.size() >= 2) {
            target = rest.at(1);
        }
        // Empty when there are fewer than three fields. Only this branch fills params, so src and
        // noResolve stay false for the other kinds of rule.
        params = rest.mid(2);
    }
    // An empty field becomes unset: "DOMAIN,,P" has no content but keeps P as its target.
    payload = payload ? nonEmpty(*payload) : std::nullopt;
    target = target ? nonEmpty(*target) : std::nullopt;

    if (action == RuleAction::RULE_SET) {
        rule.ruleProvider = payload;
    } else {
        rule.content = payload;
    }
    if (action == RuleAction::SUB_RULE) {
        rule.subRule = target;
    } else {
        rule.ruleTarget = target;
    }
    rule.src = params.contains(QStringLiteral("src"));
    rule.noResolve = params.contains(QStringLiteral("no-resolve"));
    return rule;
}

// The counterpart of parse. A blank payload or target is left out together with its comma, and src
// is written before no-resolve whatever order the line had.
QString Rule::rawValue() const
{
    std::optional<QString> payload;
    if (ruleAction == RuleAction::RULE_SET) {
        payload = ruleProvider;
    } else if (ruleAction != RuleAction::MATCH) {
        payload = content;
    }
    const std::optional<QString> &target = ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget;

    QStringList fields{toCoreWord(ruleAction)};
    if (!isBlank(payload)) {
        fields.append(*payload);
    }
    if (!isBlank(target)) {
        fields.append(*target);
    }
    // A flag set on an action without parameters stays in the record but is not written.
    if (RuleActionExt::hasParams(ruleAction)) {
        if (src) {
            fields.append(QStringLiteral("src"));
        }
        if (noResolve) {
            fields.append(QStringLiteral("no-resolve"));
        }
    }
    return fields.join(u',');
}

// No error also covers a blank payload and the actions that have no check here, so an empty result
// does not prove that the core accepts the rule.
std::optional<RulePayloadError> Rule::payloadError() const
{
    std::optional<QString> raw;
    if (ruleAction == RuleAction::RULE_SET) {
        raw = ruleProvider;
    } else if (ruleAction != RuleAction::MATCH) {
        raw = content;
    }
    const QString payload = raw.value_or(QString()).trimmed();
    if (payload.isEmpty()) {
        return std::nullopt;
    }
    switch (ruleAction) {
    case RuleAction::DST_PORT:
    case RuleAction::SRC_PORT:
    case RuleAction::IN_PORT:
    case RuleAction::UID:
        if (!parseRanges(payload)) {
            return RulePayloadError::numberRange;
        }
        return std::nullopt;
    case RuleAction::NETWORK: {
        const QString network = payload.toLower();
        if (network != u"tcp" && network != u"udp") {
            return RulePayloadError::network;
        }
        return std::nullopt;
    }
    case RuleAction::DSCP: {
        const auto numbers = parseRanges(payload);
        if (!numbers) {
            return RulePayloadError::numberRange;
        }
        for (const std::int64_t number : *numbers) {
            // parseRanges keeps both ends of a range, so testing each number covers ranges too:
            // "10-70" gives 10 and 70, and 70 is refused. A DSCP value has six bits, 0 to 63.
            if (number >= 64) {
                return RulePayloadError::dscpRange;
            }
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A rule that already has an order is returned unchanged. Otherwise the copy gets a key with no
// lower bound and firstKey as the upper one, which places it ahead of the rule holding firstKey.
Rule Rule::autoOrder(const std::optional<QString> &firstKey) const
{
    if (!isBlank(order)) {
        return *this;
    }
    Rule placed = *this;
    placed.order = indexing.generateKeyBetween(std::nullopt, firstKey);
    return placed;
}

QStringList Rule::searchFields() const
{
    return {enumName(ruleAction), rawValue()};
}

// The action is written by its enum name, not by the core word that rawValue uses. The profileId
// is not among the keys, although hash and toString include it.
Json Rule::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["ruleAction"] = enumName(ruleAction);
    json["content"] = content;
    json["ruleTarget"] = ruleTarget;
    json["ruleProvider"] = ruleProvider;
    json["subRule"] = subRule;
    json["noResolve"] = noResolve;
    json["src"] = src;
    json["order"] = order;
    return json;
}

} // namespace tovrin
