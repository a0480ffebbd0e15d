#pragma once

#include "state/keyed_list_model.h"
#include "state/provider_value.h"
#include "state/qml_async_value.h"
#include "tovrin/state/tovrin_qml_records.h"
#include "tovrin/state/tovrin_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <exception>
#include <utility>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// How a failure of the service state reads on screen: its text, and
/// whether it was a refused sign-in.
[[nodiscard]] QmlAsyncValue::ShownError shownError(std::exception_ptr error);

/// An asynchronous state of the service as QML reads it, the value (when
/// there is one) turned into its value type by `convert`.
template <typename T, typename Convert>
[[nodiscard]] QmlAsyncValue qmlAsyncValue(const AsyncValue<T> &state, Convert convert)
{
    return QmlAsyncValue::from(state, std::move(convert), &shownError);
}

/// @brief One running operation of the service state, for a screen: it
/// ends done, or with the failure's text and whether it was a refused
/// sign-in.
class TovrinOperation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Started by TovrinService")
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

/// @brief The service state for the screens, the QML singleton
/// TovrinService: watchable values and lists, and the operations, over the
/// container of the engine's scope.
///
/// Each value is a ProviderValue whose `value` is an asyncValue holding the
/// record's value type (undefined for none; a lookup of a list holds a list
/// of them). Each list is a KeyedListModel of the loaded rows.
class TovrinQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TovrinService)
    QML_SINGLETON

public:
    explicit TovrinQml(ProviderContainer &container, QObject *parent = nullptr);
    /// The singleton of an engine, over the container of its ProviderScope.
    static TovrinQml *create(QQmlEngine *qmlEngine, QJSEngine *engine);

    // Each value and list follows its provider for as long as the returned
    // object lives (an unwatched lookup loads again when watched again).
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

    // Keyed by id (orders by trade number); rows of the loaded value, kept
    // while a reload runs or after it failed.
    Q_INVOKABLE tovrin::KeyedListModelBase *planList(QObject *owner);
    Q_INVOKABLE tovrin::KeyedListModelBase *paymentMethodList(QObject *owner);
    Q_INVOKABLE tovrin::KeyedListModelBase *orderList(QObject *owner);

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

} // namespace tovrin
