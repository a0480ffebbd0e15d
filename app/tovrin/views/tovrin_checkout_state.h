#pragma once

#include "state/provider_container.h"
#include "state/provider_value.h"
#include "tovrin/tovrin_models.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <cstdint>
#include <optional>

namespace tovrin {

/// The months a price key pays for ("month_price" 1 ... "three_year_price"
/// 36); none for the one-time price, the traffic reset and unknown keys.
[[nodiscard]] std::optional<int> periodMonthsOf(const QString &priceKey);

/// The entry that carries the "Best value" tag: among the entries of more
/// than one month, the lowest price per month, the earlier entry on a tie;
/// none without such an entry.
[[nodiscard]] std::optional<qsizetype> bestValueOf(const QList<PlanPeriod> &periods);

/// The periods with the traffic reset appended once, only for the plan the
/// subscription holds; the reset is never offered for another plan.
[[nodiscard]] QList<PlanPeriod> withResetEntry(
    QList<PlanPeriod> periods, const PlanItem &plan, const std::optional<SubscribeInfo> &subscription);

/// What an order costs, in minor units.
struct CheckoutAmounts {
    std::int64_t price = 0;
    std::int64_t discount = 0;
    std::int64_t fee = 0;
    std::int64_t toPay = 0;

    bool operator==(const CheckoutAmounts &) const = default;
};

/// The price of the period (0 without one), the coupon's discount on it and
/// the method's fee on what is left after the discount.
[[nodiscard]] CheckoutAmounts checkoutAmounts(const std::optional<PlanPeriod> &period,
    const std::optional<CouponInfo> &coupon, const std::optional<PaymentMethod> &method);

/// The payment method tile's line: "Fee 1%", "Fee ¥1.00", "Fee 3% + ¥1.00",
/// or empty for a method without a fee.
[[nodiscard]] QString paymentMethodFeeText(const PaymentMethod &method);

/// The line under the coupon field once a coupon is applied.
[[nodiscard]] QString couponAppliedText(const CouponInfo &coupon, std::int64_t discount);

/// @brief The state of the checkout page `TovrinCheckoutPage` for one plan:
/// the billing periods and the chosen one, the coupon, the payment method,
/// the amounts, and placing the order after an unpaid one is settled.
///
/// Amounts stay 64-bit integers in minor units here; QML reads them as
/// numbers (exact far beyond any price).
class TovrinCheckoutPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    /// The planItem the page sells.
    Q_PROPERTY(QVariant plan READ plan WRITE setPlan NOTIFY planChanged)
    /// The page, for its notices, dialogs and the pages it opens.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    /// `_periods` as planPeriod values.
    Q_PROPERTY(QVariantList periods READ periods NOTIFY periodsChanged)
    /// The index of `_period` in `periods`, -1 for none.
    Q_PROPERTY(int periodIndex READ periodIndex NOTIFY amountsChanged)
    /// The index of the best-value entry, -1 for none.
    Q_PROPERTY(int bestValueIndex READ bestValueIndex NOTIFY periodsChanged)
    /// The watched payment methods (its `value` an asyncValue).
    Q_PROPERTY(tovrin::ProviderValue *methodsValue READ methodsValue NOTIFY methodsChanged)
    /// The loaded methods as paymentMethod values.
    Q_PROPERTY(QVariantList methods READ methods NOTIFY methodsChanged)
    /// The id of `_method`, undefined without one.
    Q_PROPERTY(QVariant methodId READ methodId NOTIFY amountsChanged)
    Q_PROPERTY(bool couponApplied READ couponApplied NOTIFY amountsChanged)
    /// The line under the coupon field: the hint, or what the coupon takes off.
    Q_PROPERTY(QString couponLine READ couponLine NOTIFY amountsChanged)
    Q_PROPERTY(double price READ priceValue NOTIFY amountsChanged)
    Q_PROPERTY(double discount READ discountValue NOTIFY amountsChanged)
    Q_PROPERTY(double fee READ feeValue NOTIFY amountsChanged)
    Q_PROPERTY(double toPay READ toPayValue NOTIFY amountsChanged)
    Q_PROPERTY(bool checkingCoupon READ checkingCoupon NOTIFY checkingCouponChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)

public:
    explicit TovrinCheckoutPageState(QObject *parent = nullptr);
    ~TovrinCheckoutPageState() override;

    void attach(ProviderContainer &container);

    [[nodiscard]] QVariant plan() const;
    void setPlan(const QVariant &plan);
    [[nodiscard]] QQuickItem *view() const { return view_; }
    void setView(QQuickItem *view);

    [[nodiscard]] const QList<PlanPeriod> &periodList() const { return periods_; }
    [[nodiscard]] QVariantList periods() const;
    [[nodiscard]] int periodIndex() const { return period_; }
    [[nodiscard]] int bestValueIndex() const;
    [[nodiscard]] ProviderValue *methodsValue() const { return methodsValue_; }
    [[nodiscard]] QVariantList methods() const;
    [[nodiscard]] QVariant methodId() const;
    [[nodiscard]] bool couponApplied() const { return coupon_.has_value(); }
    [[nodiscard]] QString couponLine() const;
    [[nodiscard]] double priceValue() const { return static_cast<double>(amounts().price); }
    [[nodiscard]] double discountValue() const { return static_cast<double>(amounts().discount); }
    [[nodiscard]] double feeValue() const { return static_cast<double>(amounts().fee); }
    [[nodiscard]] double toPayValue() const { return static_cast<double>(amounts().toPay); }
    [[nodiscard]] bool checkingCoupon() const { return checkingCoupon_; }
    [[nodiscard]] bool submitting() const { return submitting_; }

    /// `_period`, none before the plan is set or for a plan with no period.
    [[nodiscard]] std::optional<PlanPeriod> period() const;
    /// `_method`: the tapped one, else the first loaded one.
    [[nodiscard]] std::optional<PaymentMethod> method() const;
    [[nodiscard]] const std::optional<CouponInfo> &coupon() const { return coupon_; }
    [[nodiscard]] CheckoutAmounts amounts() const;

    /// A tap on a period tile; an applied coupon stays and is counted anew.
    Q_INVOKABLE void selectPeriod(int index);
    /// A tap on a payment method tile.
    Q_INVOKABLE void chooseMethod(qint64 id);
    /// The field's text; an edit drops the applied coupon, so the next order
    /// carries no code, whatever the field holds then.
    Q_INVOKABLE void editCoupon(const QString &text);
    /// `_checkCoupon`: checks the trimmed field text against the plan.
    Q_INVOKABLE void checkCoupon();
    /// `_submit`: settles an unpaid order, places this one and pays for it;
    /// the page closes once it is paid.
    Q_INVOKABLE void submit();
    /// The months of a price key, 0 for none.
    Q_INVOKABLE static int monthsOf(const QString &priceKey);
    /// The label of a price key in the language loaded now ("Traffic
    /// reset"); an entry keeps the label of the language it was made in.
    Q_INVOKABLE static QString labelOf(const QString &priceKey);
    /// `paymentMethodFeeText` of a paymentMethod.
    Q_INVOKABLE static QString feeTextOf(const QVariant &method);

    /// `_settlePendingOrder`: whether to go on and place the new order. With
    /// an unpaid order the user either goes on paying it (the orders page;
    /// no new order) or has it cancelled. A refused cancel is shown and
    /// places nothing, so an unpaid order never gets a second one beside it.
    QCoro::Task<bool> settlePendingOrder();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void planChanged();
    void viewChanged();
    void periodsChanged();
    void methodsChanged();
    void amountsChanged();
    void checkingCouponChanged();
    void submittingChanged();

private:
    static QCoro::Task<> runCheckCoupon(QPointer<TovrinCheckoutPageState> self, QCoro::Task<CouponInfo> check);
    static QCoro::Task<> runSubmit(QPointer<TovrinCheckoutPageState> self);
    static QCoro::Task<bool> runSettle(QPointer<TovrinCheckoutPageState> self, ProviderContainer *container);
    void offerReset(const std::optional<SubscribeInfo> &subscription);
    void takeMethods();
    void setCheckingCoupon(bool value);
    void setSubmitting(bool value);

    ProviderContainer *container_ = nullptr;
    ProviderSubscription subscribeWatch_;
    QPointer<ProviderValue> methodsValue_;
    QPointer<QQuickItem> view_;
    std::optional<PlanItem> plan_;
    QList<PlanPeriod> periods_;
    int period_ = -1;
    std::optional<SubscribeInfo> subscription_;
    QList<PaymentMethod> methods_;
    std::optional<PaymentMethod> chosenMethod_;
    std::optional<CouponInfo> coupon_;
    /// The notice of the last failed coupon check, taken back when a newer
    /// check answers: it would otherwise stand beside the newer outcome.
    QString couponNotice_;
    QString couponText_;
    bool checkingCoupon_ = false;
    bool submitting_ = false;
};

} // namespace tovrin
