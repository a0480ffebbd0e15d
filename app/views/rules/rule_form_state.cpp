/*
 * Holds the editable copy of one rule behind a form, checks it and turns it back into a rule.
 * start() fills every field from a given rule or from defaults; the setters then change one field
 * each and emit the single changed() signal that the notifying properties share. Issues are not
 * stored: each read works them out again from the current fields, and they stay hidden until a
 * submit has failed. submitRule() hands out a rule only when issue() finds nothing.
 */
#include "views/rules/rule_form_state.h"

#include "base/snowflake.h"
#include "common/ui_text/enum_labels.h"
#include "l10n/app_localizations.h"

namespace tovrin {

namespace {

const QString kMatchTarget = QStringLiteral("MATCH");

// Types whose content may list numbers with commas. ruleFormIssue() lets a comma through for them
// because storedRuleContent() rewrites it, so both must use this same set; otherwise a comma could
// pass the check and be stored as it is.
bool isRangeType(RuleAction action)
{
    switch (action) {
    case RuleAction::DST_PORT:
    case RuleAction::SRC_PORT:
    case RuleAction::IN_PORT:
    case RuleAction::UID:
    case RuleAction::DSCP:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<RuleFormIssue> ruleFormIssue(
    RuleAction action, const QString &content, const QString &target, const AppLocalizations &l10n)
{
    if (content.isEmpty()) {
        return RuleFormIssue{RuleField::content, l10n.emptyTip(l10n.content())};
    }
    // payloadError() belongs to Rule, so a throwaway rule carries the type and the content as
    // typed, with commas not yet turned into "/".
    Rule probe;
    probe.ruleAction = action;
    probe.content = content;
    if (const std::optional<RulePayloadError> error = probe.payloadError()) {
        return RuleFormIssue{RuleField::content, RulePayloadErrorExt::getMessage(*error, l10n)};
    }
    // Only the types whose payload may hold commas read the line from its
    // end; in every other line a comma ends the payload, and "DOMAIN,a,b,DIRECT"
    // would come back with the target "b". A number list is kept with "/".
    if (!RuleActionExt::hasCommaPayload(action) && !isRangeType(action) && content.contains(u',')) {
        return RuleFormIssue{RuleField::content, l10n.invalidCommaContent()};
    }
    if (target.isEmpty()) {
        return RuleFormIssue{RuleField::target, l10n.splitStrategyNotEmpty()};
    }
    return std::nullopt;
}

QString storedRuleContent(RuleAction action, const QString &content)
{
    if (!isRangeType(action)) {
        return content;
    }
    // For DST_PORT, "80,443" is stored as "80/443".
    QString stored = content;
    stored.replace(u',', u'/');
    return stored;
}

QStringList ruleTargetChoices(const QString &current)
{
    QStringList choices;
    // Without this entry a rule with a custom target would show a choice list lacking its own
    // target. "MATCH" is excluded here because it is appended below and would otherwise appear
    // twice.
    if (!ruleTargetNames().contains(current) && current != kMatchTarget) {
        choices.append(current);
    }
    choices.append(ruleTargetNames());
    choices.append(kMatchTarget);
    return choices;
}

RuleFormState::RuleFormState(QObject *parent)
    : QObject(parent)
{
    // Takes the same path as a later reset, so the type and target defaults are set in one place.
    start(std::nullopt);
}

QVariant RuleFormState::rule() const
{
    return rule_ ? QVariant::fromValue(*rule_) : QVariant();
}

void RuleFormState::setRule(const QVariant &rule)
{
    // canConvert() alone would also accept a value of another type that has a conversion to Rule;
    // the metatype test demands an exact Rule. Everything else, undefined included, starts an
    // empty form for adding.
    if (rule.canConvert<Rule>() && rule.metaType() == QMetaType::fromType<Rule>()) {
        start(rule.value<Rule>());
    } else {
        start(std::nullopt);
    }
}

void RuleFormState::start(const std::optional<Rule> &rule)
{
    rule_ = rule;
    // first() needs a list with at least one entry, here and for the target names below. The
    // target falls back to the first built-in one both when adding and when the stored rule has
    // none.
    ruleAction_ = rule ? rule->ruleAction : addedRuleActions().first();
    ruleTarget_ = rule && rule->ruleTarget ? *rule->ruleTarget : ruleTargetNames().first();
    content_ = rule ? rule->content.value_or(QString()) : QString();
    noResolve_ = rule && rule->noResolve;
    src_ = rule && rule->src;
    // The form object can be reused, so issues shown for the previous rule must not carry over.
    showIssues_ = false;
    emit changed();
}

QString RuleFormState::formTitle() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    return adding() ? l10n.addRule() : l10n.editRule();
}

QStringList RuleFormState::actionChoices() const
{
    QStringList words;
    const QList<RuleAction> actions = addedRuleActions();
    // A stored rule of a type the form does not offer keeps its type.
    if (!actions.contains(ruleAction_)) {
        words.append(toCoreWord(ruleAction_));
    }
    for (const RuleAction action : actions) {
        words.append(toCoreWord(action));
    }
    return words;
}

QString RuleFormState::actionWord() const
{
    return toCoreWord(ruleAction_);
}

void RuleFormState::setActionWord(const QString &word)
{
    const std::optional<RuleAction> action = fromCoreWord<RuleAction>(word);
    // An unknown word is ignored. The content survives a change of type, so text that was fine
    // before may now be an issue; changed() makes bindings ask again.
    if (action && *action != ruleAction_) {
        ruleAction_ = *action;
        emit changed();
    }
}

void RuleFormState::setTarget(const QString &target)
{
    if (target != ruleTarget_) {
        ruleTarget_ = target;
        emit changed();
    }
}

QString RuleFormState::setContent(const QString &text)
{
    QString kept = text;
    // Breaks are removed before the cut, so they do not use up any of the 1024 UTF-16 units kept.
    kept.remove(u'\r').remove(u'\n').remove(QChar::LineSeparator).remove(QChar::ParagraphSeparator);
    kept.truncate(kContentMaxLength);
    if (kept != content_) {
        content_ = kept;
        emit changed();
    }
    // Returned even when nothing changed: pasting a line break after "a.com" cleans to the same
    // "a.com", no signal is emitted, and only this value tells the field to drop the break.
    return kept;
}

void RuleFormState::setNoResolve(bool on)
{
    if (on != noResolve_) {
        noResolve_ = on;
        emit changed();
    }
}

void RuleFormState::setSrc(bool on)
{
    if (on != src_) {
        src_ = on;
        emit changed();
    }
}

QString RuleFormState::targetLabel(const QString &target) const
{
    return target == kMatchTarget ? currentAppLocalizations().matchTarget() : target;
}

std::optional<RuleFormIssue> RuleFormState::issue() const
{
    return ruleFormIssue(ruleAction_, content_, ruleTarget_, currentAppLocalizations());
}

QString RuleFormState::issueText() const
{
    if (!showIssues_) {
        return {};
    }
    const std::optional<RuleFormIssue> found = issue();
    return found ? found->message : QString();
}

bool RuleFormState::contentError() const
{
    if (!showIssues_) {
        return false;
    }
    // Only the first issue is known, so contentError() and targetError() are never both true; an
    // empty target is marked once the content passes.
    const std::optional<RuleFormIssue> found = issue();
    return found && found->field == RuleField::content;
}

bool RuleFormState::targetError() const
{
    if (!showIssues_) {
        return false;
    }
    const std::optional<RuleFormIssue> found = issue();
    return found && found->field == RuleField::target;
}

std::optional<Rule> RuleFormState::submitRule()
{
    if (issue()) {
        // Later failures need no signal here, since the setters already emit changed() when a
        // field, and with it the issue, changes.
        if (!showIssues_) {
            showIssues_ = true;
            emit changed();
        }
        return std::nullopt;
    }
    Rule next;
    // Editing starts from a copy of the given rule, which keeps its id and whatever else the form
    // does not set. A new rule needs an id of its own.
    if (rule_) {
        next = *rule_;
    } else {
        next.id = Snowflake::instance().id();
    }
    next.ruleAction = ruleAction_;
    // The rewrite happens only on the way out; content_ keeps the commas the user typed.
    next.content = storedRuleContent(ruleAction_, content_);
    next.ruleTarget = ruleTarget_;
    next.noResolve = noResolve_;
    next.src = src_;
    return next;
}

QVariant RuleFormState::submit()
{
    const std::optional<Rule> done = submitRule();
    return done ? QVariant::fromValue(*done) : QVariant();
}

} // namespace tovrin
