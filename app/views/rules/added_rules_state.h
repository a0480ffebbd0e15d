#pragma once

// @brief `_AddedRulesViewState`: the global rules the page shows (those that
// match the search, in stored order), the page's selection, and the page's
// writes through the rule list.

#include "common/ui_text/search.h"
#include "models/rule.h"
#include "state/keyed_list_model.h"
#include "state/provider_container.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

namespace tovrin {

/// The colour of a rule's target on its row.
enum class RuleTone { success, warning, tertiary, error };

struct RuleItemLook {
    RuleTone tone = RuleTone::error;
    /// A global rule that cannot work: shown in the error look with an info button.
    bool invalid = false;
    bool operator==(const RuleItemLook &) const = default;
};

/// `_checkInvalid`.
[[nodiscard]] RuleItemLook checkInvalid(const Rule &rule);

/// `_visibleRules`: the rules whose search text holds every term, in order;
/// each rule's text is taken from the cache (by id) once made.
[[nodiscard]] QList<Rule> visibleRules(
    const QList<Rule> &rules, const SearchQuery &query, SearchTextCache<std::int64_t> &texts);

/// One row of the rule list, for QML.
struct RuleRow {
    Q_GADGET
    Q_PROPERTY(QString ruleKey MEMBER ruleKey)
    /// The type's enum name ("DOMAIN_SUFFIX").
    Q_PROPERTY(QString typeName MEMBER typeName)
    /// The content; the provider's name of a RULE_SET; empty for MATCH.
    Q_PROPERTY(QString payload MEMBER payload)
    /// The target (a SUB_RULE's sub-rule), unchanged.
    Q_PROPERTY(QString target MEMBER target)
    /// The target is "MATCH" in any case: shown as MATCH-TARGET.
    Q_PROPERTY(bool matchTarget MEMBER matchTarget)
    /// A RuleTone.
    Q_PROPERTY(int tone MEMBER tone)
    Q_PROPERTY(bool invalid MEMBER invalid)
    Q_PROPERTY(bool selected MEMBER selected)

public:
    QString ruleKey;
    QString typeName;
    QString payload;
    QString target;
    bool matchTarget = false;
    int tone = 0;
    bool invalid = false;
    bool selected = false;
    bool operator==(const RuleRow &) const = default;
};

class AddedRulesState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The visible rules as rows that move rather than reset.
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY rulesChanged)
    Q_PROPERTY(int count READ count NOTIFY rulesChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY rulesChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionKey READ selectionKey CONSTANT)

public:
    explicit AddedRulesState(QObject *parent = nullptr);
    ~AddedRulesState() override;

    void classBegin() override;
    void componentComplete() override;
    /// For C++ users: the container holding the rules and the selection.
    void setContainer(ProviderContainer *container);

    [[nodiscard]] KeyedListModelBase *model() const { return model_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] int count() const { return static_cast<int>(visible_.size()); }
    [[nodiscard]] int totalCount() const { return static_cast<int>(rules_.size()); }
    [[nodiscard]] bool searching() const { return query_.isNotEmpty(); }
    [[nodiscard]] bool selecting() const { return !selectionSet().isEmpty(); }
    [[nodiscard]] int selectionCount() const { return static_cast<int>(selectionSet().size()); }
    [[nodiscard]] QString selectionKey() const { return selectionKey_; }
    [[nodiscard]] const QList<Rule> &visible() const { return visible_; }
    [[nodiscard]] QSet<QString> selectionSet() const;

    /// `_handleSearch`.
    Q_INVOKABLE void search(const QString &text);
    /// `_handleSelected`.
    Q_INVOKABLE void toggleSelected(const QString &ruleKey);
    Q_INVOKABLE bool isSelected(const QString &ruleKey) const { return selectionSet().contains(ruleKey); }
    /// `_handleSelectAll`: the visible rules, or none when they are all selected.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    /// Back: with a selection it is cleared and the page stays (false).
    Q_INVOKABLE bool back();
    /// `_handleDelete`: asks, then deletes.
    Q_INVOKABLE void askDelete();
    /// Deletes the selected rules that are visible; the hidden ones stay selected.
    Q_INVOKABLE void deleteSelected();
    /// Moves a rule (indexes into the stored list, as shown while not
    /// searching). False when the move could not be kept: the row stays.
    Q_INVOKABLE bool reorder(int oldIndex, int newIndex);
    /// The rule of a row (a Rule value), undefined when it is gone.
    Q_INVOKABLE QVariant ruleOf(const QString &ruleKey) const;
    /// Stores a rule from the form (a Rule value): new ones go first.
    Q_INVOKABLE void put(const QVariant &rule);
    /// Stores the rules of the presets (Rule values) before all others.
    Q_INVOKABLE void putAll(const QVariantList &rules);
    /// The info button: why the rule cannot work as a global rule.
    Q_INVOKABLE void showInvalidInfo(const QString &ruleKey);
    /// The text of that dialog.
    Q_INVOKABLE QString invalidInfo(const QString &ruleKey) const;

signals:
    void rulesChanged();
    void queryChanged();
    void selectionChanged();

private:
    void takeRules(const QList<Rule> &rules);
    void refresh();
    void storeSelection(const QSet<QString> &selection);

    QString selectionKey_;
    SearchQuery query_;
    SearchTextCache<std::int64_t> texts_;
    QList<Rule> rules_;
    QList<Rule> visible_;
    bool loading_ = true;
    KeyedListModel<RuleRow> *model_;
    ProviderContainer *container_ = nullptr;
    ProviderSubscription rulesWatch_;
    ProviderSubscription selectionWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovrin
