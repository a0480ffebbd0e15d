/*
 * Carries out what the order cards and list pages ask for from QML: paying, cancelling and
 * reloading. Each object takes its provider container from the engine when QML completes it,
 * unless attach() supplied one before. pay() and cancel() share the busy flag, so one excludes the
 * other, and each starts a coroutine that clears the flag when it ends. These coroutines outlive
 * the call that started them, so they hold the card only as a QPointer and test it after waiting.
 */
#include "tovrin/views/tovrin_orders_state.h"

#include "base/common_print.h"
#include "common/dialogs/dialog.h"
#include "state/provider_future.h"
#include "state/provider_scope.h"
#include "tovrin/state/tovrin_qml.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"
#include "tovrin/views/tovrin_payment.h"

#include <QQmlEngine>

#include <exception>
#include <utility>

namespace tovrin {

ProviderContainer *qmlContainerOf(QObject *object, const char *what)
{
    ProviderContainer *container = ProviderScope::of(qmlEngine(object));
    if (container == nullptr) {
        commonPrint.log(QString::fromLatin1(what) + QStringLiteral(": no provider scope on its engine"));
    }
    return container;
}

OrderCardState::OrderCardState(QObject *parent)
    : QObject(parent)
{
}

OrderCardState::~OrderCardState() = default;

void OrderCardState::componentComplete()
{
    // A container attached beforehand is kept, and the engine is not asked.
    if (container_ == nullptr) {
        if (ProviderContainer *container = qmlContainerOf(this, "OrderCard")) {
            attach(*container);
        }
    }
}

void OrderCardState::attach(ProviderContainer &container)
{
    container_ = &container;
}

void OrderCardState::setTradeNo(const QString &tradeNo)
{
    if (tradeNo == tradeNo_) {
        return;
    }
    tradeNo_ = tradeNo;
    emit tradeNoChanged();
}

void OrderCardState::setView(QObject *view)
{
    if (view == view_) {
        return;
    }
    view_ = view;
    emit viewChanged();
}

QColor OrderCardState::statusTint(qint64 status)
{
    // A status without a colour of its own, such as 2, comes out transparent, which the card reads
    // as its cue for the default text colour.
    return orderStatusColor(status).value_or(QColor(Qt::transparent));
}

QString OrderCardState::statusText(qint64 status)
{
    // A blank order carrying just this field is enough to reuse the wording of OrderItem.
    OrderItem order;
    order.status = status;
    return order.statusText();
}

QString OrderCardState::periodLabel(const QString &period)
{
    OrderItem order;
    order.period = period;
    return order.periodLabel();
}

void OrderCardState::pay()
{
    if (busy_ || container_ == nullptr) {
        return;
    }
    // Set before the coroutine starts: it runs at once up to its first real wait and may even
    // finish there, and its closing setBusy(false) must come last.
    setBusy(true);
    (void)runPay(QPointer<OrderCardState>(this), container_, tradeNo_);
}

// Static, so that no `this` is used after a wait. The container is a plain pointer and has to
// outlive the whole run.
QCoro::Task<> OrderCardState::runPay(QPointer<OrderCardState> self, ProviderContainer *container, QString tradeNo)
{
    const QString trade = tradeNo;
    // Taken out of the card now, so an error can still be directed at the view after the card
    // itself has gone.
    QPointer<QObject> view = self ? self->view_ : nullptr;
    try {
        // Read once: the card does not follow later changes of the list.
        auto loading = futureOf(*container, tovrinPaymentMethodsProvider);
        const QList<PaymentMethod> methods = co_await loading;
        // The card went away while the methods loaded; there is no busy flag left to clear.
        if (!self) {
            co_return;
        }
        std::optional<PaymentMethod> chosen;
        if (methods.isEmpty()) {
            TovrinKit::showError(view, TovrinTexts::noPaymentMethods());
        } else if (methods.size() == 1) {
            chosen = methods.first();
        } else {
            auto picking = pickPaymentMethod(view, methods);
            // Stays empty when the dialog is dismissed, and then nothing is paid.
            chosen = co_await picking;
        }
        // Picking may have taken a while, so the card is tested again. The result of payOrder is
        // dropped because it shows its own notices and refreshes the list itself.
        if (chosen && self) {
            auto paying = payOrder(view, *container, *chosen, trade);
            (void)co_await paying;
        }
    } catch (...) {
        TovrinKit::showError(view, std::current_exception());
    }
    // Reached after success, dismissal and failure alike; the catch above keeps an exception from
    // leaving the card busy.
    if (self) {
        self->setBusy(false);
    }
}

void OrderCardState::cancel()
{
    if (busy_ || container_ == nullptr) {
        return;
    }
    setBusy(true);
    (void)runCancel(QPointer<OrderCardState>(this), container_, tradeNo_);
}

QCoro::Task<> OrderCardState::runCancel(QPointer<OrderCardState> self, ProviderContainer *container, QString tradeNo)
{
    const QString trade = tradeNo;
    QPointer<QObject> view = self ? self->view_ : nullptr;
    MessageOptions options;
    options.title = TovrinTexts::cancelOrder();
    options.destructive = true;
    // Remains empty if the dialog fails, which the test below treats like a no, so the flow still
    // reaches setBusy(false).
    std::optional<bool> answer;
    try {
        auto asking = dialogs.showMessage(TovrinTexts::cancelThisOrder(), options);
        answer = co_await asking;
    } catch (...) {
        TovrinKit::showError(view, std::current_exception());
    }
    if (answer == true && self && TovrinKit::mounted(view)) {
        // Both this pointer and the trade number are copied into the request, which therefore does
        // not need the card any more.
        TovrinApi *api = container->read(tovrinClientProvider).api;
        // A refusal (a false answer) is no cancellation: it must not read
        // as one, and the list stays as it is.
        auto guarded = TovrinKit::runGuarded(
            view, [api, trade]() { return api->cancelOrder(trade); }, TovrinTexts::orderCancelled(),
            TovrinTexts::cancelOrderFailed());
        if (co_await guarded) {
            // Goes through the container and not the card, so the list reloads even if the card
            // vanished during the request.
            container->invalidate(tovrinOrdersProvider);
        }
    }
    if (self) {
        self->setBusy(false);
    }
}

void OrderCardState::setBusy(bool value)
{
    if (busy_ == value) {
        return;
    }
    busy_ = value;
    emit busyChanged();
}

// ---------------------------------------------------------------------------

namespace {

// Invalidates first and only then asks for the future, so the wait is for the new load and not for
// the value already there. A failed load ends the wait normally too.
template <typename N>
QCoro::Task<void> listPageReloadOf(ProviderContainer *container, const NotifierProvider<N> &provider)
{
    container->invalidate(provider);
    auto settled = futureOf(*container, provider);
    try {
        (void)co_await settled;
    } catch (...) {
        // The page shows the failure through the value itself.
    }
}

} // namespace

TovrinListPageState::TovrinListPageState(QObject *parent)
    : QObject(parent)
{
}

void TovrinListPageState::componentComplete()
{
    if (container_ == nullptr) {
        if (ProviderContainer *container = qmlContainerOf(this, "TovrinListPage")) {
            attach(*container);
        }
    }
}

void TovrinListPageState::attach(ProviderContainer &container)
{
    container_ = &container;
}

TovrinOperation *TovrinListPageState::reload(const QString &name)
{
    // Has no parent, so when QML calls reload() the engine takes ownership of the returned object.
    auto *operation = new TovrinOperation();
    if (container_ == nullptr) {
        // Without a container an empty task still runs, so the caller gets an operation that ends
        // and the refresh indicator is not left waiting.
        operation->run([]() -> QCoro::Task<void> { co_return; }());
    } else if (name == u"orders") {
        operation->run(listPageReloadOf(container_, tovrinOrdersProvider));
    } else if (name == u"plans") {
        operation->run(listPageReloadOf(container_, tovrinPlansProvider));
    } else {
        // Every name other than the two above ends up here, not just "invite".
        operation->run(listPageReloadOf(container_, tovrinInviteProvider));
    }
    return operation;
}

} // namespace tovrin
