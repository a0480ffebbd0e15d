/*
 * Holds the added rules as a searchable, selectable list and feeds them as rows to a keyed model.
 * Two watches drive it, one on the global rules and one on a selection kept in a provider under
 * this object's own key; both, like a new search, end in refresh(), which filters the rules and
 * rebuilds the rows. Edits take the opposite way: they go to the rules notifier, and rules_
 * changes only when the watch reports a new list. Nothing is watched until a container is set,
 * either directly or from the QML engine on completion.
 */
#include "views/rules/added_rules_state.h"

#include "base/common_print.h"
#include "base/indexing.h"
#include "base/snowflake.h"
#include "common/dialogs/dialog.h"
#include "database/rule_lists.h"
#include "l10n/app_localizations.h"
#include "providers/app.h"
#include "state/provider_scope.h"

#include <QPointer>
#include <QQmlEngine>
#include <QStringMatcher>

#include <vector>

#include <QCoroTask>

namespace tovrin {

namespace {

// Rows and the selection identify a rule by this text form of its id, so both must go through
// here.
QString keyOf(const Rule &rule)
{
    return QString::number(rule.id);
}

QString payloadOf(const Rule &rule)
{
    if (rule.ruleAction == RuleAction::RULE_SET) {
        return rule.ruleProvider.value_or(QString());
    }
    if (rule.ruleAction == RuleAction::MATCH) {
        return {};
    }
    return rule.content.value_or(QString());
}

QString targetOf(const Rule &rule)
{
    return (rule.ruleAction == RuleAction::SUB_RULE ? rule.subRule : rule.ruleTarget).value_or(QString());
}

// The arguments are taken by value because the coroutine is suspended while the dialog is open,
// long after the caller has returned.
QCoro::Task<> askThenDelete(std::shared_ptr<bool> alive, QPointer<AddedRulesState> state)
{
    const AppLocalizations &l10n = currentAppLocalizations();
    MessageOptions options;
    options.title = l10n.tip();
    options.confirmText = l10n.delete_();
    options.destructive = true;
    auto asking = dialogs.showMessage(l10n.deleteMultipTip(l10n.rule()), std::move(options));
    const std::optional<bool> answer = co_await asking;
    // The state may be destroyed while the dialog waits, hence the test of both flag and pointer.
    // An empty answer does not equal true, so it deletes nothing.
    if (answer == true && *alive && state) {
        state->deleteSelected();
    }
}

QCoro::Task<> showInfo(QString text)
{
    auto showing = dialogs.showMessage(std::move(text));
    co_await showing;
}

} // namespace

// Judges a rule by its target's name alone, ignoring case, so "direct" counts as DIRECT. A missing
// target becomes an empty string and ends up as invalid.
RuleItemLook checkInvalid(const Rule &rule)
{
    if (rule.ruleAction == RuleAction::SUB_RULE) {
        return {RuleTone::error, true};
    }
    const QString target = rule.ruleTarget.value_or(QString()).toUpper();
    if (target == u"DIRECT" || target == u"COMPATIBLE") {
        return {RuleTone::success, false};
    }
    if (target == u"REJECT" || target == u"REJECT-DROP") {
        return {RuleTone::warning, false};
    }
    if (target == u"PASS" || target == u"PASS-RULE" || target == u"GLOBAL" || target == u"MATCH") {
        return {RuleTone::tertiary, false};
    }
    // A proxy group's name: the added rules reach every profile, and no
    // group is in all of them.
    return {RuleTone::error, true};
}

QList<Rule> visibleRules(const QList<Rule> &rules, const SearchQuery &query, SearchTextCache<std::int64_t> &texts)
{
    // Without a search the list comes back whole and no search texts are built.
    if (!query.isNotEmpty()) {
        return rules;
    }
    // One matcher per term for the whole list: every keystroke scans every
    // rule's text, and a prepared matcher skips through it.
    std::vector<QStringMatcher> matchers;
    for (const QString &term : query.terms()) {
        // QStringMatcher compares case-sensitively by default, so the terms and the cached texts
        // must already agree in case.
        matchers.emplace_back(term);
    }
    QList<Rule> matching;
    for (const Rule &rule : rules) {
        const QString &text = texts.textFor(rule.id, [&rule] {
            QList<std::optional<QString>> fields;
            for (const QString &field : rule.searchFields()) {
                fields.append(field);
            }
            return SearchQuery::textOf(fields);
        });
        // All terms must occur, in any order: for the terms "lan" and "direct", a text holding
        // only "lan" is dropped at the second matcher.
        bool all = true;
        for (const QStringMatcher &matcher : matchers) {
            if (matcher.indexIn(text) < 0) {
                all = false;
                break;
            }
        }
        if (all) {
            matching.append(rule);
        }
    }
    return matching;
}

// The unique key gives each instance a selection of its own in the shared provider family.
AddedRulesState::AddedRulesState(QObject *parent)
    : QObject(parent)
    , selectionKey_(uniqueId())
    , model_(new KeyedListModel<RuleRow>([](const RuleRow &row) { return row.ruleKey; }, this))
{
}

// askThenDelete shares this flag and can outlive the object; clearing it tells a dialog answered
// later to leave the state alone.
AddedRulesState::~AddedRulesState()
{
    *alive_ = false;
}

void AddedRulesState::classBegin()
{
}

void AddedRulesState::componentComplete()
{
    // A container that was set earlier wins over the engine's scope.
    if (container_ == nullptr) {
        if (const QQmlEngine *engine = qmlEngine(this)) {
            setContainer(ProviderScope::of(engine));
        }
    }
}

void AddedRulesState::setContainer(ProviderContainer *container)
{
    if (container_ == container) {
        return;
    }
    // The old watches are closed before the switch, so the previous container can no longer
    // trigger a refresh here.
    rulesWatch_.close();
    selectionWatch_.close();
    container_ = container;
    if (container_ == nullptr) {
        return;
    }
    selectionWatch_ = container_->listen(itemsProvider(selectionKey_), [this](const auto &) {
        refresh();
        emit selectionChanged();
    });
    ListenOptions options;
    // Delivers the current value at once; otherwise the rows would stay empty until the rules next
    // changed.
    options.fireImmediately = true;
    rulesWatch_ = container_->listen(
        globalRulesProvider,
        [this](const AsyncValue<QList<Rule>> &next) {
            // A reload that still carries the previous value does not count as loading. The flag
            // is set before takeRules, so handlers of rulesChanged see it up to date.
            loading_ = next.isLoading() && !next.hasValue();
            takeRules(next.value().value_or(QList<Rule>()));
        },
        options);
}

void AddedRulesState::takeRules(const QList<Rule> &rules)
{
    // Texts are cached by id: a rule changed in place gets a new one.
    QHash<std::int64_t, qsizetype> before;
    before.reserve(rules_.size());
    for (qsizetype i = 0; i < rules_.size(); ++i) {
        before.insert(rules_[i].id, i);
    }
    // Ids found again are erased from the map, leaving only the removed ones. With old ids 1, 2, 3
    // and new ids 1 and a changed 3, the text of 3 is dropped here and that of 2 in the loop
    // below.
    for (const Rule &rule : rules) {
        const auto found = before.constFind(rule.id);
        if (found != before.constEnd()) {
            if (rules_[*found] != rule) {
                texts_.remove(rule.id);
            }
            before.erase(found);
        }
    }
    for (auto gone = before.constBegin(); gone != before.constEnd(); ++gone) {
        texts_.remove(gone.key());
    }
    // Must follow the comparison above, which needs the old list.
    rules_ = rules;
    refresh();
}

void AddedRulesState::refresh()
{
    visible_ = visibleRules(rules_, query_, texts_);
    const QSet<QString> selected = selectionSet();
    std::vector<RuleRow> rows;
    rows.reserve(static_cast<std::size_t>(visible_.size()));
    for (const Rule &rule : visible_) {
        const RuleItemLook look = checkInvalid(rule);
        const QString key = keyOf(rule);
        const QString target = targetOf(rule);
        // The fifth value marks a target of MATCH in any letter case; a sub-rule's target is the
        // name of a sub-rule, so it is left out.
        rows.push_back(RuleRow{key, enumName(rule.ruleAction), payloadOf(rule), target,
            rule.ruleAction != RuleAction::SUB_RULE && target.compare(u"MATCH", Qt::CaseInsensitive) == 0,
            static_cast<int>(look.tone), look.invalid, selected.contains(key)});
    }
    model_->setRows(std::move(rows));
    emit rulesChanged();
}

QSet<QString> AddedRulesState::selectionSet() const
{
    if (container_ == nullptr) {
        return {};
    }
    return container_->read(itemsProvider(selectionKey_));
}

// Emits nothing itself: the selection watch reacts to the new state with a refresh and
// selectionChanged.
void AddedRulesState::storeSelection(const QSet<QString> &selection)
{
    if (container_ != nullptr) {
        container_->notifier(itemsProvider(selectionKey_)).setState(selection);
    }
}

void AddedRulesState::search(const QString &text)
{
    SearchQuery next(text);
    if (next == query_) {
        return;
    }
    query_ = std::move(next);
    refresh();
    emit queryChanged();
}

void AddedRulesState::toggleSelected(const QString &ruleKey)
{
    QSet<QString> next = selectionSet();
    // remove() reports whether the key was there, so one call both tests and deselects.
    if (!next.remove(ruleKey)) {
        next.insert(ruleKey);
    }
    storeSelection(next);
}

void AddedRulesState::selectAll()
{
    QSet<QString> shown;
    for (const Rule &rule : visible_) {
        shown.insert(keyOf(rule));
    }
    const QSet<QString> selected = selectionSet();
    // Works as a toggle on the visible rows. With 1 and 2 visible, a selection of 1 becomes 1 and
    // 2, while 1, 2 and 5 is cleared entirely, hidden 5 included.
    storeSelection(selected.contains(shown) ? QSet<QString>() : shown);
}

void AddedRulesState::clearSelection()
{
    storeSelection({});
}

// False means the step back was used up by ending the selection; true lets the caller leave.
bool AddedRulesState::back()
{
    if (selecting()) {
        clearSelection();
        return false;
    }
    return true;
}

void AddedRulesState::askDelete()
{
    (void)askThenDelete(alive_, QPointer<AddedRulesState>(this));
}

void AddedRulesState::deleteSelected()
{
    if (container_ == nullptr) {
        return;
    }
    QSet<QString> selected = selectionSet();
    QSet<std::int64_t> ids;
    for (const Rule &rule : visible_) {
        // Only visible rules are deleted. With 1, 2 and 5 selected and 5 hidden by the search, 1
        // and 2 go and 5 remains as the stored selection.
        if (selected.remove(keyOf(rule))) {
            ids.insert(rule.id);
        }
    }
    if (ids.isEmpty()) {
        return;
    }
    container_->notifier(globalRulesProvider).delAll(ids);
    storeSelection(selected);
}

bool AddedRulesState::reorder(int oldIndex, int newIndex)
{
    // Indexes refer to the full list, and rows line up with it only while no search filters them.
    if (container_ == nullptr || searching() || oldIndex == newIndex || oldIndex < 0 || newIndex < 0
        || oldIndex >= rules_.size() || newIndex >= rules_.size()) {
        return false;
    }
    try {
        container_->notifier(globalRulesProvider).order(oldIndex, newIndex);
    } catch (const OrderKeyError &error) {
        // The list has not changed: the row goes back where it was.
        CommonPrint::instance().log(QStringLiteral("Rule move refused: ") + QString::fromUtf8(error.what()));
        refresh();
        return false;
    }
    return true;
}

QVariant AddedRulesState::ruleOf(const QString &ruleKey) const
{
    for (const Rule &rule : rules_) {
        if (keyOf(rule) == ruleKey) {
            return QVariant::fromValue(rule);
        }
    }
    return {};
}

void AddedRulesState::put(const QVariant &rule)
{
    // The type must be exactly Rule; other values are ignored, not converted.
    if (container_ == nullptr || rule.metaType() != QMetaType::fromType<Rule>()) {
        return;
    }
    container_->notifier(globalRulesProvider).put(rule.value<Rule>());
}

void AddedRulesState::putAll(const QVariantList &rules)
{
    if (container_ == nullptr) {
        return;
    }
    QList<Rule> list;
    for (const QVariant &rule : rules) {
        // Entries of another type are skipped and the rest still go through.
        if (rule.metaType() == QMetaType::fromType<Rule>()) {
            list.append(rule.value<Rule>());
        }
    }
    container_->notifier(globalRulesProvider).putAll(list);
}

// Builds the text for whichever rule has the key without consulting checkInvalid; an unknown key
// gives an empty string, which showInvalidInfo takes as nothing to show.
QString AddedRulesState::invalidInfo(const QString &ruleKey) const
{
    const QVariant found = ruleOf(ruleKey);
    if (!found.isValid()) {
        return {};
    }
    const Rule rule = found.value<Rule>();
    const AppLocalizations &l10n = currentAppLocalizations();
    if (rule.ruleAction == RuleAction::SUB_RULE) {
        return l10n.invalidSubRule(rule.subRule.value_or(QString()));
    }
    return l10n.invalidPolicy(rule.ruleTarget.value_or(QString()));
}

void AddedRulesState::showInvalidInfo(const QString &ruleKey)
{
    const QString text = invalidInfo(ruleKey);
    if (!text.isEmpty()) {
        (void)showInfo(text);
    }
}

} // namespace tovrin
