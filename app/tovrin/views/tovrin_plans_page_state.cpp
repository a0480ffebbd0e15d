/*
 * Turns a watched plan list into the plans that can be bought and the one that is selected.
 * Attaching a container and changing `watching` both lead to follow(), which starts or drops the
 * watcher. While it runs, each value it delivers passes through setPlans(), which rebuilds the
 * shown list and signals QML. Only the tapped id is stored: selectedPlan() works out the plan from
 * the shown list on each read.
 */
#include "tovrin/views/tovrin_plans_page_state.h"

#include "state/qml_async_value.h"
#include "tovrin/state/tovrin_qml.h"
#include "tovrin/state/tovrin_qml_records.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_orders_state.h"

#include <QStringList>

namespace tovrin {

QList<PlanItem> shownPlansOf(const QList<PlanItem> &plans)
{
    QList<PlanItem> shown;
    for (const PlanItem &plan : plans) {
        if (!plan.availablePeriods().isEmpty()) {
            shown.append(plan);
        }
    }
    return shown;
}

std::optional<PlanItem> selectedPlanOf(const QList<PlanItem> &shown, std::optional<std::int64_t> selectedPlanId)
{
    // With shown ids 3 and 5, a chosen 5 returns plan 5, while a chosen 7 matches nothing and
    // falls through to plan 3.
    if (selectedPlanId) {
        for (const PlanItem &plan : shown) {
            if (plan.id == *selectedPlanId) {
                return plan;
            }
        }
    }
    if (shown.isEmpty()) {
        return std::nullopt;
    }
    return shown.first();
}

QString planSummary(const PlanItem &plan)
{
    QStringList parts{QString::number(plan.transferEnable) + TovrinTexts::gbData()};
    // value_or(0) treats a missing limit like a limit of 0, so the dereference below runs only on
    // a value that is set.
    if (plan.deviceLimit.value_or(0) > 0) {
        parts.append(QString::number(*plan.deviceLimit) + TovrinTexts::devicesUnit());
    }
    if (plan.speedLimit.value_or(0) > 0) {
        parts.append(QString::number(*plan.speedLimit) + TovrinTexts::mbpsUnit());
    }
    return parts.join(TovrinTexts::summaryJoiner());
}

TovrinPlansPageState::TovrinPlansPageState(QObject *parent)
    : QObject(parent)
{
}

void TovrinPlansPageState::componentComplete()
{
    if (container_ == nullptr) {
        if (ProviderContainer *container = qmlContainerOf(this, "TovrinPlansPage")) {
            attach(*container);
        }
    }
}

void TovrinPlansPageState::attach(ProviderContainer &container)
{
    container_ = &container;
    follow();
}

void TovrinPlansPageState::setWatching(bool watching)
{
    if (watching == watching_) {
        return;
    }
    watching_ = watching;
    follow();
}

void TovrinPlansPageState::follow()
{
    const bool wanted = watching_ && container_ != nullptr;
    // plansValue_ itself records whether a watch runs, so a call that changes nothing returns
    // before a second watcher is made or a signal sent.
    if (wanted == (plansValue_ != nullptr)) {
        return;
    }
    if (wanted) {
        plansValue_ = TovrinQml(*container_).plans(this);
        const auto take = [this]() { setPlans(plansValue_->value().value<QmlAsyncValue>().value); };
        connect(plansValue_, &ProviderValue::valueChanged, this, take);
        // The connection reports later changes only, so the value already there is taken once by
        // hand.
        take();
    } else {
        // Dropping the watcher lets the lookup go.
        delete plansValue_.data();
    }
    // By now deleting the object has cleared the QPointer, so QML reads plansValue as null after a
    // stop.
    emit watchingChanged();
}

void TovrinPlansPageState::setPlans(const QVariant &plans)
{
    QList<PlanItem> records;
    for (const QVariant &plan : plans.toList()) {
        records.append(plan.value<QmlPlanItem>().record);
    }
    plans_ = plans;
    shown_ = shownPlansOf(records);
    emit plansChanged();
    // The selection depends on the shown list as well as on the id, so the selected plan can
    // change here while the id stays the same.
    emit selectionChanged();
}

QVariant TovrinPlansPageState::shownPlans() const
{
    return valueList<QmlPlanItem>(shown_);
}

QVariant TovrinPlansPageState::selectedPlanId() const
{
    return optionalValue(selectedPlanId_);
}

void TovrinPlansPageState::setSelectedPlanId(const QVariant &id)
{
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    // Undefined, null or a value that does not convert to an integer clears the choice: the text
    // "12" selects id 12, "abc" selects none.
    const std::optional<std::int64_t> next
        = id.isValid() && !id.isNull() && ok ? std::optional<std::int64_t>(value) : std::nullopt;
    if (next == selectedPlanId_) {
        return;
    }
    selectedPlanId_ = next;
    emit selectionChanged();
}

QVariant TovrinPlansPageState::selectedPlan() const
{
    const std::optional<PlanItem> plan = selectedPlanOf(shown_, selectedPlanId_);
    return plan ? QVariant::fromValue(QmlPlanItem(*plan)) : QVariant();
}

QString TovrinPlansPageState::summaryOf(const QVariant &plan)
{
    return planSummary(plan.value<QmlPlanItem>().record);
}

} // namespace tovrin
