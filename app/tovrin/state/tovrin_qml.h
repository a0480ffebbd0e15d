#pragma once

#include "state/provider_value.h"
#include "tovrin/state/tovrin_state.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <exception>

namespace tovrin {

// --- records as the screens read them: every field, and every getter that
// takes no argument, under its own name ---

[[nodiscard]] QVariantMap toVariantMap(const UserInfo &user);
[[nodiscard]] QVariantMap toVariantMap(const PlanItem &plan);
[[nodiscard]] QVariantMap toVariantMap(const SubscribeInfo &subscription);
[[nodiscard]] QVariantMap toVariantMap(const OrderItem &order);
[[nodiscard]] QVariantMap toVariantMap(const PaymentMethod &method);
[[nodiscard]] QVariantMap toVariantMap(const InviteData &invites);
[[nodiscard]] QVariantMap toVariantMap(const GuestConfig &guest);
[[nodiscard]] QVariantMap toVariantMap(const NoticeItem &notice);
[[nodiscard]] QVariantMap toVariantMap(const AppVersionInfo &version);
[[nodiscard]] QVariantMap toVariantMap(const TovrinRemoteConfig &document);

/// An asynchronous state as a map: "status" ("loading", "data" or "error"),
/// "value" (the value loaded, kept while reloading or after a failure; null
/// for none), "error" (the failure's text) and "authError" (whether the
/// failure was a refused sign-in).
template <typename T, typename Convert> QVariantMap asyncStateMap(const AsyncValue<T> &state, Convert convert);

/// The failure's text as the screens show it, and whether it was a refused
/// sign-in.
[[nodiscard]] std::pair<QString, bool> shownError(std::exception_ptr error);

/// @brief One running operation of the service state, for a screen: it
/// ends done, or with the failure's text and whether it was a refused
/// sign-in.
class TovrinOperation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY finished)
    Q_PROPERTY(bool done READ done NOTIFY finished)
    Q_PROPERTY(QString errorText READ errorText NOTIFY finished)
    Q_PROPERTY(bool authError READ authError NOTIFY finished)

public:
    explicit TovrinOperation(QObject *parent = nullptr);

    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] bool done() const { return done_; }
    [[nodiscard]] const QString &errorText() const { return errorText_; }
    [[nodiscard]] bool authError() const { return authError_; }

    /// Runs the task; the object reports its end and stays until its owner
    /// drops it.
    void run(QCoro::Task<void> task);

signals:
    void finished();

private:
    static QCoro::Task<> follow(QPointer<TovrinOperation> self, QCoro::Task<void> task);

    bool running_ = false;
    bool done_ = false;
    QString errorText_;
    bool authError_ = false;
};

/// @brief The service state for the screens: watchable values and the
/// operations, over the application's container.
class TovrinQml : public QObject {
    Q_OBJECT

public:
    explicit TovrinQml(ProviderContainer &container, QObject *parent = nullptr);

    // Each value follows its provider for as long as the returned object
    // lives (an unwatched lookup loads again when watched again).
    Q_INVOKABLE tovrin::ProviderValue *remoteConfig(QObject *owner);
    Q_INVOKABLE tovrin::ProviderValue *auth(QObject *owner);
    Q_INVOKABLE tovrin::ProviderValue *subscribe(QObject *owner);
    Q_INVOKABLE tovrin::ProviderValue *appUpdate(QObject *owner);
    Q_INVOKABLE tovrin::ProviderValue *guestConfig(QObject *owner);
    Q_INVOKABLE tovrin::ProviderValue *notices(QObject *owner);
    Q_INVOKABLE tovrin::ProviderValue *plans(QObject *owner);
    Q_INVOKABLE tovrin::ProviderValue *paymentMethods(QObject *owner);
    Q_INVOKABLE tovrin::ProviderValue *orders(QObject *owner);
    Q_INVOKABLE tovrin::ProviderValue *invite(QObject *owner);

    Q_INVOKABLE tovrin::TovrinOperation *login(const QString &email, const QString &password);
    Q_INVOKABLE tovrin::TovrinOperation *registerAccount(
        const QString &email, const QString &emailCode, const QString &inviteCode, const QString &password);
    Q_INVOKABLE tovrin::TovrinOperation *refreshUser();
    Q_INVOKABLE tovrin::TovrinOperation *logout(bool keepProfile = false);
    Q_INVOKABLE tovrin::TovrinOperation *syncSubscription();
    Q_INVOKABLE tovrin::TovrinOperation *refreshInfo();
    Q_INVOKABLE tovrin::TovrinOperation *removeProfile();
    Q_INVOKABLE tovrin::TovrinOperation *refreshRoute();

    /// Loads again: "auth", "subscribe", "orders", "invite" (what the
    /// screens invalidate) or any other value's name above.
    Q_INVOKABLE void invalidate(const QString &name);

private:
    TovrinOperation *started(QCoro::Task<void> task);

    ProviderContainer &container_;
};

template <typename T, typename Convert> QVariantMap asyncStateMap(const AsyncValue<T> &state, Convert convert)
{
    QVariantMap map;
    map.insert(QStringLiteral("status"),
        state.isLoading()      ? QStringLiteral("loading")
            : state.hasError() ? QStringLiteral("error")
                               : QStringLiteral("data"));
    map.insert(QStringLiteral("value"), state.hasValue() ? convert(*state.value()) : QVariant());
    const auto [text, auth] = state.hasError() ? shownError(state.errorPointer()) : std::pair<QString, bool>();
    map.insert(QStringLiteral("error"), text);
    map.insert(QStringLiteral("authError"), auth);
    return map;
}

} // namespace tovrin
