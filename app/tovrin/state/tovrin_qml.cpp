/*
 * Connects the service's providers to QML in two directions. For reading, a provider's state
 * passes through a converter into a ProviderValue or a keyed list model that belongs to the given
 * owner. For acting, a notifier's coroutine is handed to a new TovrinOperation, which waits for it
 * and publishes the result through its properties and one signal. Both sides work on the same
 * container, so what an operation changes in a provider reaches the screens through their values
 * and not through the operation. Failures on either path become text in shownError().
 */
#include "tovrin/state/tovrin_qml.h"

#include "base/common_print.h"
#include "state/provider_list.h"
#include "state/provider_scope.h"

#include <QHash>
#include <QPointer>

#include <vector>

namespace tovrin {

// Rethrows the stored exception to sort it by type, so the error must not be null. The handlers
// are tried from top to bottom, and the sign-in refusal comes first because it alone sets the
// flag. The last handler takes anything else and gives an empty text, so nothing escapes to the
// caller.
QmlAsyncValue::ShownError shownError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TovrinAuthException &auth) {
        return {auth.message(), true};
    } catch (const MessageException &message) {
        return {message.message(), false};
    } catch (const std::exception &other) {
        return {QString::fromUtf8(other.what()), false};
    } catch (...) {
        return {QString(), false};
    }
}

// ---------------------------------------------------------------------------

TovrinOperation::TovrinOperation(QObject *parent)
    : QObject(parent)
{
}

// Meant for one task per object: done and the error text are not reset here. A task that has
// already ended is followed to its end inside this call, so finished() may be emitted before the
// caller has the object; the properties hold the result then.
void TovrinOperation::run(QCoro::Task<void> task)
{
    // Set before follow(), which may already clear it again before it returns.
    running_ = true;
    (void)follow(QPointer<TovrinOperation>(this), std::move(task));
}

// Static and given a QPointer, since the screen may drop the operation while the task is
// suspended. The coroutine owns the task, so the work goes on to its end without the object; only
// the report is left out.
QCoro::Task<> TovrinOperation::follow(QPointer<TovrinOperation> self, QCoro::Task<void> task)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        // Kept for after the handler, so that success and failure share the check of self below.
        failure = std::current_exception();
    }
    // From here on self may be null; no member may be touched before this check.
    if (!self) {
        co_return;
    }
    self->running_ = false;
    if (failure) {
        QmlAsyncValue::ShownError shown = shownError(failure);
        self->errorText_ = std::move(shown.text);
        self->authError_ = shown.authError;
    } else {
        self->done_ = true;
    }
    // Comes last because all four properties notify through this signal: a binding that reads them
    // now must find the final values. Nothing follows it, as a handler may drop the object.
    emit self->finished();
}

// ---------------------------------------------------------------------------

namespace {

// Needs a provider whose state is an AsyncValue. The converter sees only the value inside; loading
// and failure are handled by qmlAsyncValue().
template <typename N, typename Convert>
ProviderValue *valueOf(
    ProviderContainer &container, const NotifierProvider<N> &provider, Convert convert, QObject *owner)
{
    return ProviderValue::create(
        container, provider,
        [convert](const typename N::State &state) { return QVariant::fromValue(qmlAsyncValue(state, convert)); },
        owner);
}

/// A record, or undefined for none, as its value type Q.
template <typename Q> auto optionalRecord()
{
    // Takes a state value that may be empty, such as an optional; a missing record becomes an
    // invalid QVariant, which QML reads as undefined.
    return [](const auto &record) { return record ? QVariant::fromValue(Q(*record)) : QVariant(); };
}

template <typename Q> auto record()
{
    // For states whose loaded value is the record itself, so there is no empty case to test.
    return [](const auto &record) { return QVariant::fromValue(Q(record)); };
}

template <typename Q> auto recordList()
{
    return [](const auto &records) { return QVariant(valueList<Q>(records)); };
}

/// The rows of an asynchronous list: the loaded ones, none before the first load.
template <typename Q> auto loadedRows()
{
    return [](const auto &state) {
        std::vector<Q> rows;
        // Asks for a value and not for success, so rows stay for as long as the state still
        // carries one.
        if (state.hasValue()) {
            rows.reserve(static_cast<std::size_t>(state.value()->size()));
            for (const auto &item : *state.value()) {
                // Built in place, since the constructors of the value types are explicit.
                rows.emplace_back(item);
            }
        }
        return rows;
    };
}

} // namespace

TovrinQml::TovrinQml(ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , container_(container)
{
}

// The engine leads to its scope and so to the container, which the new object keeps by reference
// and which must therefore outlive it. Without a container the QML singleton is null and one line
// is logged.
TovrinQml *TovrinQml::create(QQmlEngine *, QJSEngine *engine)
{
    ProviderContainer *container = ProviderScope::of(engine);
    if (container == nullptr) {
        commonPrint.log(QStringLiteral("TovrinService: the engine has no provider container"));
        return nullptr;
    }
    return new TovrinQml(*container);
}

ProviderValue *TovrinQml::remoteConfig(QObject *owner)
{
    return valueOf(container_, tovrinRemoteConfigProvider, optionalRecord<QmlTovrinRemoteConfig>(), owner);
}

ProviderValue *TovrinQml::auth(QObject *owner)
{
    return valueOf(container_, tovrinAuthProvider, optionalRecord<QmlUserInfo>(), owner);
}

ProviderValue *TovrinQml::subscribe(QObject *owner)
{
    return valueOf(container_, tovrinSubscribeProvider, optionalRecord<QmlSubscribeInfo>(), owner);
}

ProviderValue *TovrinQml::appUpdate(QObject *owner)
{
    return valueOf(container_, tovrinAppUpdateProvider, optionalRecord<QmlAppVersionInfo>(), owner);
}

ProviderValue *TovrinQml::guestConfig(QObject *owner)
{
    return valueOf(container_, tovrinGuestConfigProvider, record<QmlGuestConfig>(), owner);
}

ProviderValue *TovrinQml::notices(QObject *owner)
{
    return valueOf(container_, tovrinNoticesProvider, recordList<QmlNoticeItem>(), owner);
}

ProviderValue *TovrinQml::plans(QObject *owner)
{
    return valueOf(container_, tovrinPlansProvider, recordList<QmlPlanItem>(), owner);
}

ProviderValue *TovrinQml::paymentMethods(QObject *owner)
{
    return valueOf(container_, tovrinPaymentMethodsProvider, recordList<QmlPaymentMethod>(), owner);
}

ProviderValue *TovrinQml::orders(QObject *owner)
{
    return valueOf(container_, tovrinOrdersProvider, recordList<QmlOrderItem>(), owner);
}

ProviderValue *TovrinQml::invite(QObject *owner)
{
    return valueOf(container_, tovrinInviteProvider, record<QmlInviteData>(), owner);
}

KeyedListModelBase *TovrinQml::planList(QObject *owner)
{
    return providerList<QmlPlanItem>(
        container_, tovrinPlansProvider, [](const QmlPlanItem &plan) { return plan.record.id; },
        loadedRows<QmlPlanItem>(), owner);
}

KeyedListModelBase *TovrinQml::paymentMethodList(QObject *owner)
{
    return providerList<QmlPaymentMethod>(
        container_, tovrinPaymentMethodsProvider, [](const QmlPaymentMethod &method) { return method.record.id; },
        loadedRows<QmlPaymentMethod>(), owner);
}

KeyedListModelBase *TovrinQml::orderList(QObject *owner)
{
    // Keyed by the trade number and not by the id, unlike the plans and payment methods.
    return providerList<QmlOrderItem>(
        container_, tovrinOrdersProvider, [](const QmlOrderItem &order) { return order.record.tradeNo; },
        loadedRows<QmlOrderItem>(), owner);
}

TovrinOperation *TovrinQml::started(QCoro::Task<void> task)
{
    // No parent: the screen that asked owns it (QML collects it).
    auto *operation = new TovrinOperation();
    // Started before it is returned, so QML gets an object that is already running or already
    // ended.
    operation->run(std::move(task));
    return operation;
}

TovrinOperation *TovrinQml::login(const QString &email, const QString &password)
{
    return started(container_.notifier(tovrinAuthProvider).login(email, password));
}

TovrinOperation *TovrinQml::registerAccount(
    const QString &email, const QString &emailCode, const QString &inviteCode, const QString &password)
{
    return started(container_.notifier(tovrinAuthProvider).registerAccount(email, emailCode, inviteCode, password));
}

TovrinOperation *TovrinQml::refreshUser()
{
    return started(container_.notifier(tovrinAuthProvider).refreshUser());
}

TovrinOperation *TovrinQml::logout(bool keepProfile)
{
    return started(container_.notifier(tovrinAuthProvider).logout(keepProfile));
}

TovrinOperation *TovrinQml::syncSubscription()
{
    return started(container_.notifier(tovrinSubscribeProvider).syncSubscription());
}

TovrinOperation *TovrinQml::refreshInfo()
{
    return started(container_.notifier(tovrinSubscribeProvider).refreshInfo());
}

TovrinOperation *TovrinQml::removeProfile()
{
    return started(container_.notifier(tovrinSubscribeProvider).removeProfile());
}

TovrinOperation *TovrinQml::refreshRoute()
{
    return started(container_.notifier(tovrinRemoteConfigProvider).refresh());
}

// Maps the names QML uses to providers; a new provider must be added here by hand to be
// reloadable. A value and a list over the same provider reload together: "orders" renews both
// orders() and orderList().
void TovrinQml::invalidate(const QString &name)
{
    const QHash<QString, const ProviderBase *> providers{
        {QStringLiteral("remoteConfig"), &tovrinRemoteConfigProvider},
        {QStringLiteral("auth"), &tovrinAuthProvider},
        {QStringLiteral("subscribe"), &tovrinSubscribeProvider},
        {QStringLiteral("appUpdate"), &tovrinAppUpdateProvider},
        {QStringLiteral("guestConfig"), &tovrinGuestConfigProvider},
        {QStringLiteral("notices"), &tovrinNoticesProvider},
        {QStringLiteral("plans"), &tovrinPlansProvider},
        {QStringLiteral("paymentMethods"), &tovrinPaymentMethodsProvider},
        {QStringLiteral("orders"), &tovrinOrdersProvider},
        {QStringLiteral("invite"), &tovrinInviteProvider},
    };
    // value() gives a null pointer for an unknown name, so a misspelt one does nothing and is not
    // logged.
    if (const ProviderBase *provider = providers.value(name)) {
        container_.invalidate(*provider);
    }
}

} // namespace tovrin
