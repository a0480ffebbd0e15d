/*
 * Keeps the choices of a checkout page and turns them into amounts and an order. The plan supplies
 * the periods, the watched subscription may add a traffic reset, and the coupon and payment method
 * feed the amounts, which are computed anew on every read, so a change to any input must emit
 * amountsChanged. Submitting first settles an unpaid order, then saves the new one, pays for it
 * and closes the page. The coroutines hold the state through a QPointer and test it after waiting,
 * because the page can go away meanwhile.
 */
#include "tovrin/views/tovrin_checkout_state.h"

#include "common/dialogs/dialog.h"
#include "state/qml_async_value.h"
#include "tovrin/state/tovrin_qml.h"
#include "tovrin/state/tovrin_qml_records.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"
#include "tovrin/views/tovrin_orders_state.h"
#include "tovrin/views/tovrin_payment.h"
#include "ui/navigator/base_navigator.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/route.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqml.h>

#include <exception>
#include <utility>

namespace tovrin {

std::optional<int> periodMonthsOf(const QString &priceKey)
{
    static const QList<std::pair<QString, int>> months{
        {QStringLiteral("month_price"), 1},
        {QStringLiteral("quarter_price"), 3},
        {QStringLiteral("half_year_price"), 6},
        {QStringLiteral("year_price"), 12},
        {QStringLiteral("two_year_price"), 24},
        {QStringLiteral("three_year_price"), 36},
    };
    for (const auto &[key, count] : months) {
        if (key == priceKey) {
            return count;
        }
    }
    return std::nullopt;
}

std::optional<qsizetype> bestValueOf(const QList<PlanPeriod> &periods)
{
    std::optional<qsizetype> best;
    double bestPerMonth = 0;
    for (qsizetype i = 0; i < periods.size(); ++i) {
        const std::optional<int> months = periodMonthsOf(periods[i].period);
        // One-month entries, and keys without a month count, take no part in the comparison.
        if (!months || *months <= 1) {
            continue;
        }
        // With 2700 for three months and 9600 for twelve, the monthly prices are 900 and 800, so
        // the twelve-month entry wins.
        const double perMonth = static_cast<double>(periods[i].price) / *months;
        // Strictly lower: on a tie the earlier entry keeps the tag.
        if (!best || perMonth < bestPerMonth) {
            best = i;
            bestPerMonth = perMonth;
        }
    }
    return best;
}

QList<PlanPeriod> withResetEntry(
    QList<PlanPeriod> periods, const PlanItem &plan, const std::optional<SubscribeInfo> &subscription)
{
    const QString resetKey = QStringLiteral("reset_price");
    if (!plan.resetPrice || !subscription || subscription->planId != plan.id) {
        return periods;
    }
    // An entry already in the list is kept as it is, so repeated calls add nothing.
    for (const PlanPeriod &entry : periods) {
        if (entry.period == resetKey) {
            return periods;
        }
    }
    // Appending at the end keeps the indexes of the existing entries, and so the chosen period,
    // valid.
    periods.append(PlanPeriod{PlanItem::periodLabelOf(resetKey).value_or(resetKey), resetKey, *plan.resetPrice});
    return periods;
}

CheckoutAmounts checkoutAmounts(const std::optional<PlanPeriod> &period, const std::optional<CouponInfo> &coupon,
    const std::optional<PaymentMethod> &method)
{
    CheckoutAmounts amounts;
    amounts.price = period ? period->price : 0;
    amounts.discount = coupon ? coupon->discountOf(amounts.price) : 0;
    amounts.fee = method ? method->handlingFee(amounts.price - amounts.discount) : 0;
    // With a price of 10000, a discount of 2000 and a fee of 80 on the remaining 8000, the amount
    // to pay is 8080.
    amounts.toPay = amounts.price + amounts.fee - amounts.discount;
    return amounts;
}

QString paymentMethodFeeText(const PaymentMethod &method)
{
    QStringList parts;
    // A missing percentage and a zero one are treated alike and add no part; the fixed fee below
    // follows the same rule.
    if (method.handlingFeePercent.value_or(0) > 0) {
        parts.append(QString::number(*method.handlingFeePercent) + QLatin1Char('%'));
    }
    if (method.handlingFeeFixed.value_or(0) > 0) {
        parts.append(TovrinKit::formatMoney(*method.handlingFeeFixed));
    }
    if (parts.isEmpty()) {
        return {};
    }
    return TovrinTexts::feeLabel() + QLatin1Char(' ') + parts.join(QStringLiteral(" + "));
}

QString couponAppliedText(const CouponInfo &coupon, std::int64_t discount)
{
    return TovrinTexts::couponAppliedOpen() + coupon.name + TovrinTexts::couponAppliedMiddle()
        + TovrinKit::formatMoney(discount) + TovrinTexts::couponAppliedClose();
}

namespace {

const QUrl kCheckoutOrdersPage(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinOrdersPage.qml"));

// One component per engine, kept by the engine.
QQmlComponent *checkoutOrdersComponent(QQuickItem *context)
{
    QQmlEngine *engine = context != nullptr ? qmlEngine(context) : nullptr;
    if (engine == nullptr) {
        return nullptr;
    }
    const QString key = QStringLiteral("tovrinCheckout:orders");
    // The object name is the lookup key, and the search covers the engine's direct children, which
    // is where the component below is parented.
    if (auto *kept = engine->findChild<QQmlComponent *>(key, Qt::FindDirectChildrenOnly)) {
        return kept;
    }
    auto *component = new QQmlComponent(engine, kCheckoutOrdersPage, engine);
    component->setObjectName(key);
    if (component->isError()) {
        qWarning("TovrinCheckoutPage: %s", qPrintable(component->errorString()));
    }
    return component;
}

// Closes the page whether or not something still lies above it (a dialog
// on its way out).
void closeCheckoutPage(QQuickItem *page)
{
    Route *route = Navigator::routeOf(page);
    Navigator *navigator = route != nullptr ? route->navigator() : nullptr;
    // A page that has already left the navigator needs no closing.
    if (navigator == nullptr || !navigator->isPresent(route)) {
        return;
    }
    // Popping takes off the top route, which would be the dialog if one still lies above, so a
    // covered page is removed by its own route instead.
    if (route->isCurrent()) {
        navigator->pop();
    } else {
        navigator->removeRoute(route);
    }
}

} // namespace

TovrinCheckoutPageState::TovrinCheckoutPageState(QObject *parent)
    : QObject(parent)
{
}

TovrinCheckoutPageState::~TovrinCheckoutPageState() = default;

void TovrinCheckoutPageState::componentComplete()
{
    // A container attached beforehand is kept; otherwise it is looked up once QML has finished
    // creating the object.
    if (container_ == nullptr) {
        if (ProviderContainer *container = qmlContainerOf(this, "TovrinCheckoutPage")) {
            attach(*container);
        }
    }
}

void TovrinCheckoutPageState::attach(ProviderContainer &container)
{
    container_ = &container;
    methodsValue_ = TovrinQml(container).paymentMethods(this);
    connect(methodsValue_, &ProviderValue::valueChanged, this, &TovrinCheckoutPageState::takeMethods);
    // The signal reports later changes, so the methods that are already loaded are read here by
    // hand.
    takeMethods();
    ListenOptions options;
    // Delivers the present subscription at once, so one that loaded before this page still offers
    // the reset.
    options.fireImmediately = true;
    subscribeWatch_ = container.listen(
        tovrinSubscribeProvider,
        [this](const AsyncValue<std::optional<SubscribeInfo>> &state) {
            // A state without a value leaves the last known subscription in place.
            if (state.hasValue()) {
                offerReset(*state.value());
            }
        },
        std::move(options));
}

QVariant TovrinCheckoutPageState::plan() const
{
    return plan_ ? QVariant::fromValue(QmlPlanItem(*plan_)) : QVariant();
}

void TovrinCheckoutPageState::setPlan(const QVariant &plan)
{
    if (!plan.canConvert<QmlPlanItem>() || !plan.isValid()) {
        return;
    }
    const PlanItem record = plan.value<QmlPlanItem>().record;
    // Setting an equal plan again must not throw the user back to the first period.
    if (plan_ == record) {
        return;
    }
    plan_ = record;
    periods_ = record.availablePeriods();
    // The first period is preselected; -1 makes period() return none, which in turn stops submit.
    period_ = periods_.isEmpty() ? -1 : 0;
    emit planChanged();
    emit periodsChanged();
    // The subscription may have arrived before the plan, so the remembered one is applied to the
    // fresh period list.
    offerReset(subscription_);
    emit amountsChanged();
}

void TovrinCheckoutPageState::offerReset(const std::optional<SubscribeInfo> &subscription)
{
    // Stored even without a plan, because setPlan hands it back in later.
    subscription_ = subscription;
    if (!plan_) {
        return;
    }
    QList<PlanPeriod> next = withResetEntry(periods_, *plan_, subscription);
    // withResetEntry either appends one entry or returns the list unchanged, so an equal size
    // means there is nothing to announce.
    if (next.size() == periods_.size()) {
        return;
    }
    periods_ = std::move(next);
    emit periodsChanged();
}

void TovrinCheckoutPageState::setView(QQuickItem *view)
{
    if (view == view_) {
        return;
    }
    view_ = view;
    emit viewChanged();
}

QVariantList TovrinCheckoutPageState::periods() const
{
    return valueList<QmlPlanPeriod>(periods_);
}

int TovrinCheckoutPageState::bestValueIndex() const
{
    const std::optional<qsizetype> best = bestValueOf(periods_);
    return best ? static_cast<int>(*best) : -1;
}

void TovrinCheckoutPageState::takeMethods()
{
    QList<PaymentMethod> records;
    if (methodsValue_ != nullptr) {
        // Without a loaded value the conversion gives an empty list, which clears the methods.
        const QmlAsyncValue state = methodsValue_->value().value<QmlAsyncValue>();
        for (const QVariant &method : state.value.toList()) {
            records.append(method.value<QmlPaymentMethod>().record);
        }
    }
    methods_ = records;
    emit methodsChanged();
    // The first method is the default, so a new list can change the fee even though nobody tapped
    // anything.
    emit amountsChanged();
}

QVariantList TovrinCheckoutPageState::methods() const
{
    return valueList<QmlPaymentMethod>(methods_);
}

std::optional<PlanPeriod> TovrinCheckoutPageState::period() const
{
    if (period_ < 0 || period_ >= periods_.size()) {
        return std::nullopt;
    }
    return periods_.at(period_);
}

std::optional<PaymentMethod> TovrinCheckoutPageState::method() const
{
    // The tapped method is held as a copy and stays chosen when methods_ is reloaded.
    if (chosenMethod_) {
        return chosenMethod_;
    }
    if (methods_.isEmpty()) {
        return std::nullopt;
    }
    return methods_.first();
}

QVariant TovrinCheckoutPageState::methodId() const
{
    const std::optional<PaymentMethod> current = method();
    return current ? QVariant::fromValue(static_cast<qint64>(current->id)) : QVariant();
}

CheckoutAmounts TovrinCheckoutPageState::amounts() const
{
    return checkoutAmounts(period(), coupon_, method());
}

QString TovrinCheckoutPageState::couponLine() const
{
    return coupon_ ? couponAppliedText(*coupon_, amounts().discount) : TovrinTexts::couponHint();
}

void TovrinCheckoutPageState::selectPeriod(int index)
{
    if (index < 0 || index >= periods_.size() || index == period_) {
        return;
    }
    period_ = index;
    // periodIndex also notifies through this signal, so it covers the selection as well as the
    // prices.
    emit amountsChanged();
}

void TovrinCheckoutPageState::chooseMethod(qint64 id)
{
    // An id that is not in the list leaves the current choice alone.
    for (const PaymentMethod &method : methods_) {
        if (method.id == id) {
            chosenMethod_ = method;
            emit amountsChanged();
            return;
        }
    }
}

void TovrinCheckoutPageState::editCoupon(const QString &text)
{
    if (text == couponText_) {
        return;
    }
    couponText_ = text;
    if (coupon_) {
        coupon_.reset();
        emit amountsChanged();
    }
}

int TovrinCheckoutPageState::monthsOf(const QString &priceKey)
{
    return periodMonthsOf(priceKey).value_or(0);
}

QString TovrinCheckoutPageState::labelOf(const QString &priceKey)
{
    return PlanItem::periodLabelOf(priceKey).value_or(priceKey);
}

QString TovrinCheckoutPageState::feeTextOf(const QVariant &method)
{
    return paymentMethodFeeText(method.value<QmlPaymentMethod>().record);
}

void TovrinCheckoutPageState::checkCoupon()
{
    const QString code = couponText_.trimmed();
    // One check runs at a time; a tap during a running check is ignored.
    if (code.isEmpty() || checkingCoupon_ || container_ == nullptr || !plan_) {
        return;
    }
    setCheckingCoupon(true);
    TovrinApi *api = container_->read(tovrinClientProvider).api;
    (void)runCheckCoupon(QPointer<TovrinCheckoutPageState>(this), api->checkCoupon(code, plan_->id));
}

QCoro::Task<> TovrinCheckoutPageState::runCheckCoupon(
    QPointer<TovrinCheckoutPageState> self, QCoro::Task<CouponInfo> check)
{
    std::optional<CouponInfo> coupon;
    std::exception_ptr failure;
    try {
        coupon = co_await std::move(check);
    } catch (...) {
        // The failure is kept rather than handled here, so both outcomes go through the same steps
        // below.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (TovrinKit::mounted(self->view_.data())) {
        // After a failed check this is empty, so an earlier coupon is dropped too.
        self->coupon_ = coupon;
        emit self->amountsChanged();
        if (!self->couponNotice_.isEmpty()) {
            // The exchange empties the field while passing on the old text, so the same notice is
            // not withdrawn twice.
            dialogs.withdrawNotifier(std::exchange(self->couponNotice_, QString()), MessageLevel::error);
        }
        if (failure) {
            self->couponNotice_ = TovrinKit::errorText(failure);
            TovrinKit::showError(self->view_, failure);
        }
    }
    // Reached after success and failure, mounted or not; a flag left set would block later checks.
    self->setCheckingCoupon(false);
}

void TovrinCheckoutPageState::submit()
{
    if (submitting_ || container_ == nullptr || !plan_ || !period()) {
        return;
    }
    const CheckoutAmounts due = amounts();
    // An order with nothing left to pay needs no method: a price of 1000 with a discount of 1000
    // passes.
    if (!method() && due.price - due.discount > 0) {
        TovrinKit::showError(view_, TovrinTexts::chooseMethod());
        return;
    }
    // The flag goes up before the coroutine starts, so a second tap cannot place a second order.
    setSubmitting(true);
    (void)runSubmit(QPointer<TovrinCheckoutPageState>(this));
}

QCoro::Task<> TovrinCheckoutPageState::runSubmit(QPointer<TovrinCheckoutPageState> self)
{
    // The choices are copied before the first wait, so edits made while a dialog is open do not
    // alter this order. Reading plan_ and period() unchecked relies on the tests in submit.
    ProviderContainer *const container = self->container_;
    const QPointer<QQuickItem> page = self->view_;
    const QPointer<QObject> view = page.data();
    const std::int64_t planId = self->plan_->id;
    const QString periodKey = self->period()->period;
    const std::optional<QString> couponCode
        = self->coupon_ ? std::optional<QString>(self->coupon_->code) : std::nullopt;
    // An order with nothing to pay may come without a method; payOrder then receives a default
    // one.
    const PaymentMethod method = self->method().value_or(PaymentMethod{});
    try {
        auto settling = runSettle(self, container);
        const bool goOn = co_await settling;
        if (goOn) {
            TovrinApi *api = container->read(tovrinClientProvider).api;
            auto saving = api->saveOrder(planId, periodKey, couponCode);
            const QString tradeNo = co_await saving;
            // The order exists from here on, so the orders list is refreshed even if the page is
            // gone.
            container->invalidate(tovrinOrdersProvider);
            if (self && TovrinKit::mounted(view)) {
                auto paying = payOrder(view, *container, method, tradeNo);
                const bool paid = co_await paying;
                // An unpaid result leaves the page open.
                if (paid && self && TovrinKit::mounted(view)) {
                    closeCheckoutPage(page);
                }
            }
        }
    } catch (...) {
        // Failures of settling, saving and paying all end up here, and the flag below is still
        // reset.
        TovrinKit::showError(view, std::current_exception());
    }
    if (self) {
        self->setSubmitting(false);
    }
}

QCoro::Task<bool> TovrinCheckoutPageState::settlePendingOrder()
{
    if (container_ == nullptr) {
        co_return false;
    }
    auto settling = runSettle(QPointer<TovrinCheckoutPageState>(this), container_);
    co_return co_await settling;
}

QCoro::Task<bool> TovrinCheckoutPageState::runSettle(
    QPointer<TovrinCheckoutPageState> self, ProviderContainer *container)
{
    // The page is taken before the first wait, so it can be tested later without going through
    // self.
    const QPointer<QQuickItem> page = self ? self->view_ : nullptr;
    const QPointer<QObject> view = page.data();
    TovrinApi *api = container->read(tovrinClientProvider).api;
    auto fetching = api->getOrders();
    const QList<OrderItem> orders = co_await fetching;
    std::optional<OrderItem> pending;
    for (const OrderItem &order : orders) {
        // Status 0 is treated as unpaid, and the first such order in the list is the one settled.
        if (order.status == 0) {
            pending = order;
            break;
        }
    }
    if (!pending) {
        co_return true;
    }
    if (!self || !TovrinKit::mounted(view)) {
        co_return false;
    }
    MessageOptions options;
    options.title = TovrinTexts::notice();
    options.confirmText = TovrinTexts::continueAction();
    options.cancelText = TovrinTexts::cancelOrder();
    auto asking = dialogs.showMessage(TovrinTexts::unpaidOrderAsk(), options);
    const std::optional<bool> answer = co_await asking;
    // No answer counts as neither choice: the old order stays and no new one is placed.
    if (!answer || !self || !TovrinKit::mounted(view)) {
        co_return false;
    }
    if (*answer) {
        // Going on paying the unpaid order is done on the orders page; the
        // checkout waits there and places nothing.
        if (QQmlComponent *ordersPage = checkoutOrdersComponent(page)) {
            // Waits until the orders page is left.
            auto visiting = BaseNavigator::push(page, PageSpec{ordersPage, {}});
            (void)co_await visiting;
        }
        co_return false;
    }
    auto cancelling = api->cancelOrder(pending->tradeNo);
    const bool cancelled = co_await cancelling;
    // Refreshed after a refusal too, so the list is read again whatever the answer was.
    container->invalidate(tovrinOrdersProvider);
    if (!cancelled) {
        // The unpaid order still stands: a second order beside it is what
        // the settlement is there to prevent.
        TovrinKit::showError(view, TovrinTexts::unpaidCancelFailed());
        co_return false;
    }
    if (self && TovrinKit::mounted(view)) {
        TovrinKit::showSuccess(view, TovrinTexts::unpaidCancelled());
    }
    co_return true;
}

void TovrinCheckoutPageState::setCheckingCoupon(bool value)
{
    // Setting the same value again sends no signal.
    if (checkingCoupon_ == value) {
        return;
    }
    checkingCoupon_ = value;
    emit checkingCouponChanged();
}

void TovrinCheckoutPageState::setSubmitting(bool value)
{
    if (submitting_ == value) {
        return;
    }
    submitting_ = value;
    emit submittingChanged();
}

} // namespace tovrin
