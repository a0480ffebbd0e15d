#pragma once

#include "state/provider_container.h"
#include "state/provider_value.h"
#include "tovrin/tovrin_models.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <cstdint>
#include <optional>

namespace tovrin {

/// The plans the store offers: those sold for at least one period, in the
/// service's order. A plan with only a traffic-reset price is not for sale.
[[nodiscard]] QList<PlanItem> shownPlansOf(const QList<PlanItem> &plans);

/// The shown plan with the chosen id, else the first shown plan, else none:
/// a reload that drops the chosen plan falls back to the first.
[[nodiscard]] std::optional<PlanItem> selectedPlanOf(
    const QList<PlanItem> &shown, std::optional<std::int64_t> selectedPlanId);

/// The plan's card line: "100 GB data · 3 devices · 300 Mbps", the devices
/// and the speed only when above 0, in the language loaded now.
[[nodiscard]] QString planSummary(const PlanItem &plan);

/// @brief The state of the plans page `TovrinPlansPage`: the plan list it
/// watches while `watching` (a signed-out user has none to ask for), the
/// plans it shows out of it, and which one is selected.
class TovrinPlansPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool watching READ watching WRITE setWatching NOTIFY watchingChanged)
    /// The watched plan list (its `value` an asyncValue), null while not watching.
    Q_PROPERTY(tovrin::ProviderValue *plansValue READ plansValue NOTIFY watchingChanged)
    /// The loaded plan list (a list of planItem), or undefined before it loads.
    Q_PROPERTY(QVariant plans READ plans WRITE setPlans NOTIFY plansChanged)
    Q_PROPERTY(QVariant shownPlans READ shownPlans NOTIFY plansChanged)
    /// `_selectedPlanId`: the id the user tapped; undefined until then.
    Q_PROPERTY(QVariant selectedPlanId READ selectedPlanId WRITE setSelectedPlanId NOTIFY selectionChanged)
    /// The selected planItem, undefined while no plan is shown.
    Q_PROPERTY(QVariant selectedPlan READ selectedPlan NOTIFY selectionChanged)

public:
    explicit TovrinPlansPageState(QObject *parent = nullptr);

    void attach(ProviderContainer &container);
    [[nodiscard]] bool watching() const { return watching_; }
    void setWatching(bool watching);
    [[nodiscard]] ProviderValue *plansValue() const { return plansValue_; }

    [[nodiscard]] const QVariant &plans() const { return plans_; }
    void setPlans(const QVariant &plans);
    [[nodiscard]] QVariant shownPlans() const;
    [[nodiscard]] QVariant selectedPlanId() const;
    void setSelectedPlanId(const QVariant &id);
    [[nodiscard]] QVariant selectedPlan() const;

    /// `planSummary` of a planItem.
    Q_INVOKABLE static QString summaryOf(const QVariant &plan);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void watchingChanged();
    void plansChanged();
    void selectionChanged();

private:
    void follow();

    ProviderContainer *container_ = nullptr;
    bool watching_ = false;
    QPointer<ProviderValue> plansValue_;
    QVariant plans_;
    QList<PlanItem> shown_;
    std::optional<std::int64_t> selectedPlanId_;
};

} // namespace tovrin
