#pragma once

// @brief `_RuleFormState`: the fields of the rule form, the first issue of
// its input, and the rule it closes with.

#include "enum/enum.h"
#include "models/rule.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class AppLocalizations;

/// `_RuleField`: where an issue of the rule form sits.
enum class RuleField { content, target };

struct RuleFormIssue {
    RuleField field = RuleField::content;
    QString message;
    bool operator==(const RuleFormIssue &) const = default;
};

/// `_issue`: the first of an empty content, a payload the type refuses, a
/// comma that would split the rule's line, and an empty target.
[[nodiscard]] std::optional<RuleFormIssue> ruleFormIssue(
    RuleAction action, const QString &content, const QString &target, const AppLocalizations &l10n);

/// The content as the rule keeps it. The number lists of the port types read
/// "," as "/"; written with "," the core would take the second number for
/// the target, so they are kept with "/", which means the same to it.
[[nodiscard]] QString storedRuleContent(RuleAction action, const QString &content);

/// The choices of the target row: `current` first when it is none of the
/// built-in targets, then those, then "MATCH".
[[nodiscard]] QStringList ruleTargetChoices(const QString &current);

class RuleFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// The rule to edit (a Rule value); undefined to add.
    Q_PROPERTY(QVariant rule READ rule WRITE setRule NOTIFY changed)
    Q_PROPERTY(bool adding READ adding NOTIFY changed)
    Q_PROPERTY(QString formTitle READ formTitle NOTIFY changed)
    /// The core words of the offered types, in enum order.
    Q_PROPERTY(QStringList actionChoices READ actionChoices NOTIFY changed)
    Q_PROPERTY(QString actionWord READ actionWord NOTIFY changed)
    Q_PROPERTY(QStringList targetChoices READ targetChoices NOTIFY changed)
    Q_PROPERTY(QString ruleTarget READ ruleTarget NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(bool noResolve READ noResolve WRITE setNoResolve NOTIFY changed)
    Q_PROPERTY(bool src READ src WRITE setSrc NOTIFY changed)
    /// The chosen type takes "no-resolve" and "src".
    Q_PROPERTY(bool hasParams READ hasParams NOTIFY changed)
    Q_PROPERTY(bool showIssues READ showIssues NOTIFY changed)
    Q_PROPERTY(QString issueText READ issueText NOTIFY changed)
    Q_PROPERTY(bool contentError READ contentError NOTIFY changed)
    Q_PROPERTY(bool targetError READ targetError NOTIFY changed)
    Q_PROPERTY(int contentMaxLength READ contentMaxLength CONSTANT)

public:
    static constexpr int kContentMaxLength = 1024;

    explicit RuleFormState(QObject *parent = nullptr);

    [[nodiscard]] QVariant rule() const;
    void setRule(const QVariant &rule);
    /// For C++ users: starts the form over this rule, or empty to add.
    void start(const std::optional<Rule> &rule);

    [[nodiscard]] bool adding() const { return !rule_.has_value(); }
    [[nodiscard]] QString formTitle() const;
    [[nodiscard]] QStringList actionChoices() const;
    [[nodiscard]] RuleAction ruleAction() const { return ruleAction_; }
    [[nodiscard]] QString actionWord() const;
    [[nodiscard]] QStringList targetChoices() const { return ruleTargetChoices(ruleTarget_); }
    [[nodiscard]] QString ruleTarget() const { return ruleTarget_; }
    [[nodiscard]] QString content() const { return content_; }
    [[nodiscard]] bool noResolve() const { return noResolve_; }
    void setNoResolve(bool on);
    [[nodiscard]] bool src() const { return src_; }
    void setSrc(bool on);
    [[nodiscard]] bool hasParams() const { return RuleActionExt::hasParams(ruleAction_); }
    [[nodiscard]] bool showIssues() const { return showIssues_; }
    [[nodiscard]] QString issueText() const;
    [[nodiscard]] bool contentError() const;
    [[nodiscard]] bool targetError() const;
    [[nodiscard]] int contentMaxLength() const { return kContentMaxLength; }

    [[nodiscard]] std::optional<RuleFormIssue> issue() const;

    /// The core word of a type ("DOMAIN-SUFFIX").
    Q_INVOKABLE void setActionWord(const QString &word);
    Q_INVOKABLE void setTarget(const QString &target);
    /// Line breaks never reach the content (a pasted line loses them); the
    /// text kept is given back, for the field to show.
    Q_INVOKABLE QString setContent(const QString &text);
    /// How a target choice is shown: "MATCH" as the catalogue's MATCH-TARGET.
    Q_INVOKABLE QString targetLabel(const QString &target) const;

    /// `_handleSubmit`: the finished rule (a Rule value), or undefined when
    /// there is an issue (the issues are shown from then on).
    Q_INVOKABLE QVariant submit();
    /// As submit, for C++ users.
    [[nodiscard]] std::optional<Rule> submitRule();

signals:
    void changed();

private:
    std::optional<Rule> rule_;
    RuleAction ruleAction_ = RuleAction::DOMAIN;
    QString ruleTarget_;
    QString content_;
    bool noResolve_ = false;
    bool src_ = false;
    bool showIssues_ = false;
};

} // namespace tovrin
