/*
 * Takes an order from checkout to a confirmed payment. payOrder() asks the service for a checkout,
 * opens the link or copies the payment details, and then waits on a dialog; only a true result
 * from it leads to the success notice and the refresh of orders, user and subscription. Behind
 * that dialog, PaymentWaitDialogState asks for the order's status on a repeating timer until it is
 * paid, cancelled or the user goes back, and reports the end once through finished(). Views and
 * dialog states can disappear during any wait, so the coroutines hold them as QPointers and test
 * them afterwards.
 */
#include "tovrin/views/tovrin_payment.h"

#include "base/common_print.h"
#include "common/dialogs/dialog.h"
#include "state/provider_scope.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <utility>

namespace tovrin {

const Provider<std::shared_ptr<OneShotTimers>> paymentPollTimersProvider(
    QStringLiteral("paymentPollTimersProvider"), [](Ref &) { return qtOneShotTimers(); });

const QUrl kPaymentWaitDialogSource(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/PaymentWaitDialog.qml"));
const QUrl kPaymentMethodDialogSource(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/PaymentMethodDialog.qml"));

OrderPollOutcome orderPollOutcome(std::int64_t status)
{
    // 1, 3 and 4 end the wait as paid and 2 as cancelled. Any other number, 0 and unknown ones
    // included, keeps the polling going.
    switch (status) {
    case 1:
    case 3:
    case 4:
        return OrderPollOutcome::paid;
    case 2:
        return OrderPollOutcome::cancelled;
    default:
        return OrderPollOutcome::waiting;
    }
}

std::optional<QColor> orderStatusColor(std::int64_t status)
{
    switch (status) {
    case 0:
        return QColor::fromRgba(0xFFF8C645);
    case 1:
    case 3:
        return QColor::fromRgba(0xFF34C759);
    // 2 and 4 have no colour here, although 4 counts as paid in orderPollOutcome(); the caller
    // chooses the fallback.
    default:
        return std::nullopt;
    }
}

bool isPaymentLink(const QString &paymentData)
{
    // Only the first four letters count, and case matters: text starting with "https" is a link,
    // text starting with "HTTP" is handled as details to copy.
    return paymentData.startsWith(QStringLiteral("http"));
}

QCoro::Task<LinkOpening> openPaymentLink(QPointer<QObject> view, QString url)
{
    // A failure must end here, shown, and never reach the event loop.
    try {
        auto open = dialogs.openUrl(url);
        co_return co_await open;
    } catch (...) {
        TovrinKit::showError(view, std::current_exception());
    }
    co_return LinkOpening::failed;
}

namespace {

/// Refreshes what a paid order changes. The order is paid whatever fails
/// here: a failed user refresh is shown, and the subscription sync's
/// failure is only logged, as its own retries catch up.
QCoro::Task<> paymentRefreshAfterPaid(QPointer<QObject> view, ProviderContainer &container)
{
    // Comes first so that the order list reloads whatever the two requests below do.
    container.invalidate(tovrinOrdersProvider);
    // Each request has its own try block, so a failed user refresh does not keep the subscription
    // from syncing.
    try {
        auto refresh = container.notifier(tovrinAuthProvider).refreshUser();
        co_await refresh;
    } catch (...) {
        TovrinKit::showError(view, std::current_exception());
    }
    try {
        auto sync = container.notifier(tovrinSubscribeProvider).syncSubscription();
        co_await sync;
    } catch (...) {
        commonPrint.log(QStringLiteral("Subscription sync after a payment failed: ")
            + TovrinKit::errorText(std::current_exception()));
    }
}

} // namespace

// Gives true only when the order counts as paid. A failed checkout, a declined link, a vanished
// view and a wait that ended without payment all give false.
QCoro::Task<bool> payOrder(QPointer<QObject> view, ProviderContainer &container, PaymentMethod method, QString tradeNo)
{
    ProviderContainer *const scope = &container;
    const std::int64_t methodId = method.id;
    const QString trade = tradeNo;
    CheckoutResult checkout;
    try {
        TovrinApi *api = scope->read(tovrinClientProvider).api;
        auto ask = api->checkoutOrder(methodId, trade);
        checkout = co_await ask;
    } catch (...) {
        TovrinKit::showError(view, std::current_exception());
        co_return false;
    }
    if (!TovrinKit::mounted(view)) {
        co_return false;
    }
    // A type of -1 skips both link and wait and is treated as paid at once.
    if (checkout.type != -1) {
        const QString data = checkout.data;
        const bool link = isPaymentLink(data);
        // Empty data is neither a link nor worth copying: the clipboard keeps its content and the
        // wait dialog opens directly.
        if (!link && !data.isEmpty()) {
            QGuiApplication::clipboard()->setText(data);
            TovrinKit::showSuccess(view, TovrinTexts::paymentDetailsCopied());
        }
        if (!TovrinKit::mounted(view)) {
            co_return false;
        }
        // One dialog at a time: the link's confirmation first, then the
        // wait. A declined link leaves nothing to wait for: the order stays
        // unpaid and is offered again at the next order. A link the desktop
        // could not open still gets the wait, which says so and offers
        // "Reopen".
        bool opened = false;
        if (link) {
            auto opening = openPaymentLink(view, data);
            const LinkOpening outcome = co_await opening;
            if (outcome == LinkOpening::declined || !TovrinKit::mounted(view)) {
                co_return false;
            }
            opened = outcome == LinkOpening::opened;
        }
        ComponentDialogContent content;
        content.source = kPaymentWaitDialogSource;
        content.properties = {{QStringLiteral("tradeNo"), trade}, {QStringLiteral("paymentData"), data},
            {QStringLiteral("linkOpened"), opened}};
        auto waiting = dialogs.showCommonDialog(std::move(content), nullptr, false);
        const std::optional<QVariant> result = co_await waiting;
        // The type is checked because toBool() would also convert other values, such as the text
        // "true"; only a real boolean true counts as paid.
        if (!result || result->typeId() != QMetaType::Bool || !result->toBool()) {
            co_return false;
        }
    }
    TovrinKit::showSuccess(view, TovrinTexts::paymentReceived());
    auto refreshes = paymentRefreshAfterPaid(view, *scope);
    // Awaited so the caller stays busy until the refreshes are over. Their failures are handled
    // inside and cannot turn a paid order into a false result.
    co_await refreshes;
    co_return true;
}

QCoro::Task<std::optional<PaymentMethod>> pickPaymentMethod(QPointer<QObject> view, QList<PaymentMethod> methods)
{
    // The dialog receives only the names and answers with an index, so the same list has to be
    // kept until the answer is there.
    const QList<PaymentMethod> offered = methods;
    QVariantList names;
    for (const PaymentMethod &method : offered) {
        names.append(method.name);
    }
    ComponentDialogContent content;
    content.source = kPaymentMethodDialogSource;
    content.properties = {{QStringLiteral("names"), names}};
    auto asking = dialogs.showCommonDialog(std::move(content));
    const std::optional<QVariant> result = co_await asking;
    if (!result || !TovrinKit::mounted(view)) {
        co_return std::nullopt;
    }
    bool ok = false;
    const int index = result->toInt(&ok);
    // With three methods 0 to 2 are accepted; -1, 3 or an answer that is no number picks nothing.
    if (!ok || index < 0 || index >= offered.size()) {
        co_return std::nullopt;
    }
    co_return offered.at(index);
}

// ---------------------------------------------------------------------------

PaymentWaitDialogState::PaymentWaitDialogState(QObject *parent)
    : QObject(parent)
{
}

PaymentWaitDialogState::~PaymentWaitDialogState() = default;

void PaymentWaitDialogState::componentComplete()
{
    // attach() has already run and started the timer; a second call would start another chain of
    // ticks.
    if (container_ != nullptr) {
        return;
    }
    ProviderContainer *container = ProviderScope::of(qmlEngine(this));
    if (container == nullptr) {
        commonPrint.log(QStringLiteral("PaymentWaitDialog: no provider scope on its engine"));
        return;
    }
    attach(*container);
}

void PaymentWaitDialogState::attach(ProviderContainer &container)
{
    container_ = &container;
    // Must be set before arm(), which does nothing without timers. The first check comes one
    // interval later, not at once.
    timers_ = container.read(paymentPollTimersProvider);
    arm();
}

void PaymentWaitDialogState::setTradeNo(const QString &tradeNo)
{
    if (tradeNo == tradeNo_) {
        return;
    }
    tradeNo_ = tradeNo;
    emit tradeNoChanged();
}

void PaymentWaitDialogState::setPaymentData(const QString &data)
{
    if (data == paymentData_) {
        return;
    }
    paymentData_ = data;
    emit paymentDataChanged();
}

void PaymentWaitDialogState::setLinkOpened(bool opened)
{
    if (opened == linkOpened_) {
        return;
    }
    linkOpened_ = opened;
    emit linkOpenedChanged();
}

void PaymentWaitDialogState::setView(QObject *view)
{
    if (view == view_) {
        return;
    }
    view_ = view;
    emit viewChanged();
}

void PaymentWaitDialogState::arm()
{
    // Ends the chain: each tick arms the next, and once the dialog is closed no new one starts.
    if (closed_ || !timers_) {
        return;
    }
    // Re-armed before each check runs, so the ticks keep their pace
    // whatever a check costs; a tick during a check is skipped by it.
    tick_ = timers_->start(kPaymentPollInterval, [this] {
        arm();
        check(false);
    });
}

void PaymentWaitDialogState::check(bool manual)
{
    // Allows one request at a time, whether it came from the timer or from the user. `manual` only
    // decides if an unpaid order or a failure is shown.
    if (checking_ || closed_ || container_ == nullptr) {
        return;
    }
    // Set before the request starts, because a check that finishes immediately clears the flag
    // again within this call.
    setChecking(true);
    TovrinApi *api = container_->read(tovrinClientProvider).api;
    (void)runCheck(QPointer<PaymentWaitDialogState>(this), api->checkOrder(tradeNo_), manual);
}

QCoro::Task<> PaymentWaitDialogState::runCheck(
    QPointer<PaymentWaitDialogState> self, QCoro::Task<std::int64_t> ask, bool manual)
{
    // After the try block exactly one of these two is set. The failure is kept for later because
    // showing it needs `self`, which has to be tested first.
    std::optional<std::int64_t> status;
    std::exception_ptr failure;
    try {
        status = co_await std::move(ask);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // An answer that arrives after closing is ignored, even a paid one; only the flag is cleared.
    if (self->closed_ || !TovrinKit::mounted(self->view_)) {
        self->setChecking(false);
        co_return;
    }
    if (failure) {
        // A failed timer check stays silent, as the next tick asks again; a notice on each tick
        // would pile up while the connection is down.
        if (manual) {
            TovrinKit::showError(self->view_, failure);
        }
        self->setChecking(false);
        co_return;
    }
    switch (orderPollOutcome(*status)) {
    case OrderPollOutcome::paid:
        // Cleared before finish(), whose signal runs connected slots directly and may lead to this
        // object's deletion; nothing touches `self` after it.
        self->setChecking(false);
        self->finish(true);
        break;
    case OrderPollOutcome::cancelled:
        // Shown for timer checks as well, since the dialog is about to close and the user needs
        // the reason.
        TovrinKit::showError(self->view_, TovrinTexts::orderCancelled());
        self->setChecking(false);
        self->finish(false);
        break;
    case OrderPollOutcome::waiting:
        if (manual) {
            TovrinKit::showError(self->view_, TovrinTexts::paymentNotReceived());
        }
        self->setChecking(false);
        break;
    }
}

void PaymentWaitDialogState::reopen()
{
    // Payment details that are not a link were copied at checkout, so there is nothing to open
    // again.
    if (closed_ || !isLink()) {
        return;
    }
    (void)runReopen(QPointer<PaymentWaitDialogState>(this), openPaymentLink(view_, paymentData_));
}

QCoro::Task<> PaymentWaitDialogState::runReopen(QPointer<PaymentWaitDialogState> self, QCoro::Task<LinkOpening> opening)
{
    // Polling goes on during this wait, so the dialog may have closed by the time the outcome is
    // known.
    const LinkOpening outcome = co_await std::move(opening);
    // Declined, the page is as it was; the failure itself has its notice.
    if (self && outcome != LinkOpening::declined) {
        self->setLinkOpened(outcome == LinkOpening::opened);
    }
}

void PaymentWaitDialogState::back()
{
    // Ends only the waiting; the order itself is not cancelled.
    finish(false);
}

void PaymentWaitDialogState::finish(bool paid)
{
    if (closed_) {
        return;
    }
    // Set before the signal, so a slot that calls back() or a late check cannot emit finished() a
    // second time.
    closed_ = true;
    // Lets go of the pending tick, so no further check is started.
    tick_.reset();
    emit finished(paid);
}

void PaymentWaitDialogState::setChecking(bool value)
{
    if (checking_ == value) {
        return;
    }
    checking_ = value;
    emit checkingChanged();
}

} // namespace tovrin
