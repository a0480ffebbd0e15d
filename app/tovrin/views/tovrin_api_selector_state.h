#pragma once

#include "tovrin/views/tovrin_form_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

namespace tovrin {

/// The host of a route candidate, or the candidate itself when it does not
/// read as an address with a host.
[[nodiscard]] QString routeHostOf(const QString &candidate);
/// Whether the candidate is the active route, both sides as the active
/// route is stored: trimmed, one trailing "/" removed.
[[nodiscard]] bool isActiveRoute(const QString &candidate, const QString &activeApi);

/// @brief The state of the route dialog's content: the remote
/// configuration's routes in their order, which one is active, and the
/// choice of one.
class TovrinApiSelectorState : public tovrin::TovrinFormState {
    Q_OBJECT
    QML_ELEMENT
    /// One map per route: "number" (from 1), "host", "active".
    Q_PROPERTY(QVariantList routes READ routes NOTIFY routesChanged)

public:
    explicit TovrinApiSelectorState(QObject *parent = nullptr);

    void attach(ProviderContainer &container) override;

    [[nodiscard]] const QVariantList &routes() const { return routes_; }
    /// Stores the route as the active one, then reports `chosen`; no
    /// request is made.
    Q_INVOKABLE void select(int index);

Q_SIGNALS:
    void routesChanged();
    void chosen();

private:
    static QCoro::Task<> finishSelect(QPointer<TovrinApiSelectorState> self, QCoro::Task<void> store);

    QStringList candidates_;
    QVariantList routes_;
};

} // namespace tovrin
