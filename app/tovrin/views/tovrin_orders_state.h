#pragma once

#include "state/provider_container.h"
#include "tovrin/state/tovrin_qml.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <cstdint>

namespace tovrin {

/// @brief The state of one order card of the orders page: paying for the
/// order or cancelling it, `busy` for the whole of either, the dialogs they
/// open included.
class OrderCardState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString tradeNo READ tradeNo WRITE setTradeNo NOTIFY tradeNoChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// The card, for its notices and dialogs.
    Q_PROPERTY(QObject *view READ view WRITE setView NOTIFY viewChanged)

public:
    explicit OrderCardState(QObject *parent = nullptr);
    ~OrderCardState() override;

    void attach(ProviderContainer &container);

    [[nodiscard]] const QString &tradeNo() const { return tradeNo_; }
    void setTradeNo(const QString &tradeNo);
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] QObject *view() const { return view_; }
    void setView(QObject *view);

    /// `_pay`: one method is used at once, several are offered to pick from.
    Q_INVOKABLE void pay();
    /// `_cancel`: after a confirmation, asks the service to cancel; the
    /// list reloads only when it did.
    Q_INVOKABLE void cancel();

    /// The status chip's colour; transparent stands for the secondary text colour.
    Q_INVOKABLE static QColor statusTint(qint64 status);
    /// `OrderItem.statusText` and `OrderItem.periodLabel` in the language
    /// loaded now (a bound card reads them again after a change of language).
    Q_INVOKABLE static QString statusText(qint64 status);
    Q_INVOKABLE static QString periodLabel(const QString &period);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void tradeNoChanged();
    void busyChanged();
    void viewChanged();

private:
    static QCoro::Task<> runPay(QPointer<OrderCardState> self, ProviderContainer *container, QString tradeNo);
    static QCoro::Task<> runCancel(QPointer<OrderCardState> self, ProviderContainer *container, QString tradeNo);
    void setBusy(bool value);

    ProviderContainer *container_ = nullptr;
    QString tradeNo_;
    QPointer<QObject> view_;
    bool busy_ = false;
};

/// @brief What the orders and invitation pages do besides showing their
/// value: pull-to-refresh, which reloads the value and ends once it has
/// arrived.
class TovrinListPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    explicit TovrinListPageState(QObject *parent = nullptr);

    void attach(ProviderContainer &container);
    [[nodiscard]] ProviderContainer *container() const { return container_; }

    /// Reloads "orders", "plans" or "invite"; the operation ends when the new value
    /// (or its failure) has arrived.
    Q_INVOKABLE tovrin::TovrinOperation *reload(const QString &name);

    void classBegin() override { }
    void componentComplete() override;

private:
    ProviderContainer *container_ = nullptr;
};

/// The container of the engine a QML-made object lives in; null (logged
/// under `what`) when the engine has none.
[[nodiscard]] ProviderContainer *qmlContainerOf(QObject *object, const char *what);

} // namespace tovrin
