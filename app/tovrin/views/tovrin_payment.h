#pragma once

#include "common/async/one_shot_timers.h"
#include "common/dialogs/dialog.h"
#include "state/provider_container.h"
#include "tovrin/tovrin_models.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

/// @brief Paying for an order: the checkout with a payment method, the link
/// opened or the payment details copied, the wait while the service has not
/// seen the money, and the refreshes once it has.

namespace tovrin {

/// The timers of the payment poll (tests fire them by hand).
extern const Provider<std::shared_ptr<OneShotTimers>> paymentPollTimersProvider;

/// How often the wait dialog asks the service about the order.
inline constexpr std::chrono::milliseconds kPaymentPollInterval{3000};

/// Where the dialogs of a payment come from.
extern const QUrl kPaymentWaitDialogSource;
extern const QUrl kPaymentMethodDialogSource;

/// How the payment poll reads an order status.
enum class OrderPollOutcome { waiting, paid, cancelled };
[[nodiscard]] OrderPollOutcome orderPollOutcome(std::int64_t status);

/// The colour of an order's status chip; none for the secondary text colour.
[[nodiscard]] std::optional<QColor> orderStatusColor(std::int64_t status);

/// Whether checkout data is a payment page to open rather than details to copy.
[[nodiscard]] bool isPaymentLink(const QString &paymentData);

/// `payOrder`: checks the order out with the method, opens the payment page
/// or copies the payment details, waits in a modal dialog until the service
/// sees the order paid, then refreshes the orders, the user and the
/// subscription. True once the order is paid, also when refreshing the
/// user failed afterwards (that failure is shown on its own, and paying
/// again must not be offered); false when it was not paid. Notices go out
/// only while `view` is shown.
QCoro::Task<bool> payOrder(QPointer<QObject> view, ProviderContainer &container, PaymentMethod method, QString tradeNo);

/// `pickPaymentMethod`: asks which method to pay with; none when cancelled.
QCoro::Task<std::optional<PaymentMethod>> pickPaymentMethod(QPointer<QObject> view, QList<PaymentMethod> methods);

/// @brief The state of the payment wait dialog: the poll of the order's
/// status every 3 s and the manual check, never more than one request at a
/// time. It ends the dialog (`finished`) when the order is paid (true) or
/// cancelled (false).
class PaymentWaitDialogState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString tradeNo READ tradeNo WRITE setTradeNo NOTIFY tradeNoChanged)
    Q_PROPERTY(QString paymentData READ paymentData WRITE setPaymentData NOTIFY paymentDataChanged)
    Q_PROPERTY(bool isLink READ isLink NOTIFY paymentDataChanged)
    /// Whether the desktop opened the payment page, at first and on each
    /// "Reopen" the user went on with: the text never claims a page that
    /// did not open.
    Q_PROPERTY(bool linkOpened READ linkOpened WRITE setLinkOpened NOTIFY linkOpenedChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    /// The dialog, for its notices.
    Q_PROPERTY(QObject *view READ view WRITE setView NOTIFY viewChanged)

public:
    explicit PaymentWaitDialogState(QObject *parent = nullptr);
    ~PaymentWaitDialogState() override;

    /// Follows `container` and arms the poll (QML passes the engine's on completion).
    void attach(ProviderContainer &container);

    [[nodiscard]] const QString &tradeNo() const { return tradeNo_; }
    void setTradeNo(const QString &tradeNo);
    [[nodiscard]] const QString &paymentData() const { return paymentData_; }
    void setPaymentData(const QString &data);
    [[nodiscard]] bool isLink() const { return isPaymentLink(paymentData_); }
    [[nodiscard]] bool checking() const { return checking_; }
    [[nodiscard]] bool linkOpened() const { return linkOpened_; }
    void setLinkOpened(bool opened);
    [[nodiscard]] QObject *view() const { return view_; }
    void setView(QObject *view);

    /// `_check`: asks the service about the order unless a question is
    /// already out. Only a manual check reports a pending order or a failure.
    Q_INVOKABLE void check(bool manual);
    /// Asks again before opening the payment page; what the desktop made
    /// of it becomes `linkOpened`.
    Q_INVOKABLE void reopen();
    /// The user gave up waiting: the dialog ends unpaid.
    Q_INVOKABLE void back();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void tradeNoChanged();
    void paymentDataChanged();
    void checkingChanged();
    void linkOpenedChanged();
    void viewChanged();
    /// The dialog's result: whether the order is paid.
    void finished(bool paid);

private:
    static QCoro::Task<> runCheck(QPointer<PaymentWaitDialogState> self, QCoro::Task<std::int64_t> ask, bool manual);
    static QCoro::Task<> runReopen(QPointer<PaymentWaitDialogState> self, QCoro::Task<LinkOpening> opening);
    void arm();
    void finish(bool paid);
    void setChecking(bool value);

    ProviderContainer *container_ = nullptr;
    std::shared_ptr<OneShotTimers> timers_;
    std::shared_ptr<void> tick_;
    QString tradeNo_;
    QString paymentData_;
    QPointer<QObject> view_;
    bool checking_ = false;
    bool linkOpened_ = true;
    bool closed_ = false;
};

/// Opens the payment page after the user confirms. A text that is no web
/// address shows its error and counts as not opened, failing nothing else.
QCoro::Task<LinkOpening> openPaymentLink(QPointer<QObject> view, QString url);

} // namespace tovrin
