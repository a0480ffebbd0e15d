#include "tovrin/state/tovrin_qml.h"

#include "base/json.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QVariantList>

#include <optional>

namespace tovrin {

namespace {

template <typename T> QVariant optionalVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariant jsonVariant(const Json &json)
{
    return QJsonDocument::fromJson(toJsonText(Json::array({json})).toUtf8()).toVariant().toList().value(0);
}

template <typename T> QVariantList listVariant(const QList<T> &items)
{
    QVariantList list;
    for (const T &item : items) {
        list.append(toVariantMap(item));
    }
    return list;
}

template <typename T> QVariant optionalMap(const std::optional<T> &value)
{
    return value ? QVariant(toVariantMap(*value)) : QVariant();
}

} // namespace

QVariantMap toVariantMap(const UserInfo &user)
{
    return {{QStringLiteral("email"), user.email}, {QStringLiteral("createdAt"), optionalVariant(user.createdAt)}};
}

QVariantMap toVariantMap(const PlanItem &plan)
{
    QVariantList periods;
    for (const PlanPeriod &period : plan.availablePeriods()) {
        periods.append(QVariantMap{{QStringLiteral("label"), period.label}, {QStringLiteral("period"), period.period},
            {QStringLiteral("price"), QVariant::fromValue(period.price)}});
    }
    QVariant features;
    if (const auto list = plan.features()) {
        QVariantList entries;
        for (const PlanFeature &feature : *list) {
            entries.append(QVariantMap{
                {QStringLiteral("feature"), feature.feature}, {QStringLiteral("support"), feature.support}});
        }
        features = entries;
    }
    return {
        {QStringLiteral("id"), QVariant::fromValue(plan.id)},
        {QStringLiteral("name"), plan.name},
        {QStringLiteral("transferEnable"), QVariant::fromValue(plan.transferEnable)},
        {QStringLiteral("speedLimit"), optionalVariant(plan.speedLimit)},
        {QStringLiteral("deviceLimit"), optionalVariant(plan.deviceLimit)},
        {QStringLiteral("content"), optionalVariant(plan.content)},
        {QStringLiteral("monthPrice"), optionalVariant(plan.monthPrice)},
        {QStringLiteral("quarterPrice"), optionalVariant(plan.quarterPrice)},
        {QStringLiteral("halfYearPrice"), optionalVariant(plan.halfYearPrice)},
        {QStringLiteral("yearPrice"), optionalVariant(plan.yearPrice)},
        {QStringLiteral("twoYearPrice"), optionalVariant(plan.twoYearPrice)},
        {QStringLiteral("threeYearPrice"), optionalVariant(plan.threeYearPrice)},
        {QStringLiteral("onetimePrice"), optionalVariant(plan.onetimePrice)},
        {QStringLiteral("resetPrice"), optionalVariant(plan.resetPrice)},
        {QStringLiteral("availablePeriods"), periods},
        {QStringLiteral("lowestPrice"), optionalVariant(plan.lowestPrice())},
        {QStringLiteral("features"), features},
    };
}

QVariantMap toVariantMap(const SubscribeInfo &subscription)
{
    return {
        {QStringLiteral("planId"), optionalVariant(subscription.planId)},
        {QStringLiteral("token"), subscription.token},
        {QStringLiteral("expiredAt"), optionalVariant(subscription.expiredAt)},
        {QStringLiteral("u"), QVariant::fromValue(subscription.u)},
        {QStringLiteral("d"), QVariant::fromValue(subscription.d)},
        {QStringLiteral("transferEnable"), QVariant::fromValue(subscription.transferEnable)},
        {QStringLiteral("plan"), optionalMap(subscription.plan)},
        {QStringLiteral("subscribeUrl"), subscription.subscribeUrl},
        {QStringLiteral("usagePercent"), subscription.usagePercent()},
        {QStringLiteral("remainingTraffic"), QVariant::fromValue(subscription.remainingTraffic())},
        {QStringLiteral("isExpired"), subscription.isExpired(QDateTime::currentMSecsSinceEpoch())},
        {QStringLiteral("isLifetime"), subscription.isLifetime()},
    };
}

QVariantMap toVariantMap(const OrderItem &order)
{
    return {
        {QStringLiteral("id"), QVariant::fromValue(order.id)},
        {QStringLiteral("tradeNo"), order.tradeNo},
        {QStringLiteral("period"), order.period},
        {QStringLiteral("status"), QVariant::fromValue(order.status)},
        {QStringLiteral("totalAmount"), QVariant::fromValue(order.totalAmount)},
        {QStringLiteral("createdAt"), QVariant::fromValue(order.createdAt)},
        {QStringLiteral("plan"), optionalMap(order.plan)},
        {QStringLiteral("periodLabel"), order.periodLabel()},
        {QStringLiteral("statusText"), order.statusText()},
    };
}

QVariantMap toVariantMap(const PaymentMethod &method)
{
    return {
        {QStringLiteral("id"), QVariant::fromValue(method.id)},
        {QStringLiteral("name"), method.name},
        {QStringLiteral("payment"), method.payment},
        {QStringLiteral("icon"), optionalVariant(method.icon)},
        {QStringLiteral("handlingFeeFixed"), optionalVariant(method.handlingFeeFixed)},
        {QStringLiteral("handlingFeePercent"), optionalVariant(method.handlingFeePercent)},
    };
}

QVariantMap toVariantMap(const InviteData &invites)
{
    QVariantList codes;
    for (const InviteCodeItem &code : invites.codes) {
        codes.append(
            QVariantMap{{QStringLiteral("code"), code.code}, {QStringLiteral("pv"), QVariant::fromValue(code.pv)},
                {QStringLiteral("createdAt"), QVariant::fromValue(code.createdAt)}});
    }
    QVariantList stat;
    for (const std::int64_t value : invites.stat) {
        stat.append(QVariant::fromValue(value));
    }
    return {
        {QStringLiteral("codes"), codes},
        {QStringLiteral("stat"), stat},
        {QStringLiteral("registeredCount"), QVariant::fromValue(invites.registeredCount())},
        {QStringLiteral("totalCommission"), QVariant::fromValue(invites.totalCommission())},
        {QStringLiteral("pendingCommission"), QVariant::fromValue(invites.pendingCommission())},
        {QStringLiteral("commissionRate"), QVariant::fromValue(invites.commissionRate())},
        {QStringLiteral("availableCommission"), QVariant::fromValue(invites.availableCommission())},
    };
}

QVariantMap toVariantMap(const GuestConfig &guest)
{
    return {
        {QStringLiteral("tosUrl"), optionalVariant(guest.tosUrl)},
        {QStringLiteral("isEmailVerify"), guest.isEmailVerify},
        {QStringLiteral("isInviteForce"), guest.isInviteForce},
        {QStringLiteral("emailWhitelistSuffix"), guest.emailWhitelistSuffix},
        {QStringLiteral("appUrl"), optionalVariant(guest.appUrl)},
    };
}

QVariantMap toVariantMap(const NoticeItem &notice)
{
    return {{QStringLiteral("title"), notice.title}, {QStringLiteral("content"), notice.content}};
}

QVariantMap toVariantMap(const AppVersionInfo &version)
{
    return {{QStringLiteral("version"), version.version}, {QStringLiteral("downloadUrl"), version.downloadUrl}};
}

QVariantMap toVariantMap(const TovrinRemoteConfig &document)
{
    return {
        {QStringLiteral("version"), QVariant::fromValue(document.version)},
        {QStringLiteral("api"), document.api},
        {QStringLiteral("backupOss"), document.backupOss},
        {QStringLiteral("notice"), optionalVariant(document.notice)},
        {QStringLiteral("minVersion"), optionalVariant(document.minVersion)},
        {QStringLiteral("update"), document.update ? jsonVariant(*document.update) : QVariant()},
    };
}

std::pair<QString, bool> shownError(std::exception_ptr error)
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

void TovrinOperation::run(QCoro::Task<void> task)
{
    running_ = true;
    (void)follow(QPointer<TovrinOperation>(this), std::move(task));
}

QCoro::Task<> TovrinOperation::follow(QPointer<TovrinOperation> self, QCoro::Task<void> task)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    self->running_ = false;
    if (failure) {
        std::tie(self->errorText_, self->authError_) = shownError(failure);
    } else {
        self->done_ = true;
    }
    emit self->finished();
}

// ---------------------------------------------------------------------------

namespace {

template <typename N, typename Convert>
ProviderValue *valueOf(
    ProviderContainer &container, const NotifierProvider<N> &provider, Convert convert, QObject *owner)
{
    return ProviderValue::create(
        container, provider,
        [convert](const typename N::State &state) { return QVariant(asyncStateMap(state, convert)); }, owner);
}

template <typename T> QVariant optionalMapOf(const std::optional<T> &value)
{
    return value ? QVariant(toVariantMap(*value)) : QVariant();
}

} // namespace

TovrinQml::TovrinQml(ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , container_(container)
{
}

ProviderValue *TovrinQml::remoteConfig(QObject *owner)
{
    return valueOf(
        container_, tovrinRemoteConfigProvider, [](const auto &value) { return optionalMapOf(value); }, owner);
}

ProviderValue *TovrinQml::auth(QObject *owner)
{
    return valueOf(
        container_, tovrinAuthProvider, [](const auto &value) { return optionalMapOf(value); }, owner);
}

ProviderValue *TovrinQml::subscribe(QObject *owner)
{
    return valueOf(
        container_, tovrinSubscribeProvider, [](const auto &value) { return optionalMapOf(value); }, owner);
}

ProviderValue *TovrinQml::appUpdate(QObject *owner)
{
    return valueOf(
        container_, tovrinAppUpdateProvider, [](const auto &value) { return optionalMapOf(value); }, owner);
}

ProviderValue *TovrinQml::guestConfig(QObject *owner)
{
    return valueOf(
        container_, tovrinGuestConfigProvider, [](const GuestConfig &value) { return QVariant(toVariantMap(value)); },
        owner);
}

ProviderValue *TovrinQml::notices(QObject *owner)
{
    return valueOf(
        container_, tovrinNoticesProvider, [](const auto &value) { return QVariant(listVariant(value)); }, owner);
}

ProviderValue *TovrinQml::plans(QObject *owner)
{
    return valueOf(
        container_, tovrinPlansProvider, [](const auto &value) { return QVariant(listVariant(value)); }, owner);
}

ProviderValue *TovrinQml::paymentMethods(QObject *owner)
{
    return valueOf(
        container_, tovrinPaymentMethodsProvider, [](const auto &value) { return QVariant(listVariant(value)); },
        owner);
}

ProviderValue *TovrinQml::orders(QObject *owner)
{
    return valueOf(
        container_, tovrinOrdersProvider, [](const auto &value) { return QVariant(listVariant(value)); }, owner);
}

ProviderValue *TovrinQml::invite(QObject *owner)
{
    return valueOf(
        container_, tovrinInviteProvider, [](const InviteData &value) { return QVariant(toVariantMap(value)); }, owner);
}

TovrinOperation *TovrinQml::started(QCoro::Task<void> task)
{
    // No parent: the screen that asked owns it (QML collects it).
    auto *operation = new TovrinOperation();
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
    if (const ProviderBase *provider = providers.value(name)) {
        container_.invalidate(*provider);
    }
}

} // namespace tovrin
