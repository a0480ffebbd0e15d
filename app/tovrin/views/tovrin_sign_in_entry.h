#pragma once

#include "state/provider_container.h"

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// The sign-in sheet: true once signed in, none when dismissed.
[[nodiscard]] QCoro::Task<std::optional<bool>> openLoginSheet(QQuickItem *context);
/// The registration sheet: true once registered (and signed in), none when
/// dismissed.
[[nodiscard]] QCoro::Task<std::optional<bool>> openRegisterSheet(QQuickItem *context);
/// Pushes the password-reset page on the nearest navigator.
void pushForgetPasswordPage(QQuickItem *context);
/// The route dialog; completes when it closes. "Auto select" closes it,
/// chooses the fastest route again and then, while `context` is shown,
/// says it did, or shows why it failed.
QCoro::Task<void> showApiSelector(QQuickItem *context, ProviderContainer &ref);

/// @brief The sign-in entry points for QML, the singleton TovrinSignIn:
/// `openLoginSheet(context, done)`, `openRegisterSheet(context, done)`
/// (`done(result)` with true, or undefined when dismissed),
/// `openForgetPassword(context)` and `showApiSelector(context, done)`.
class TovrinSignInQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TovrinSignIn)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static void openLoginSheet(QQuickItem *context, const QJSValue &done = {});
    Q_INVOKABLE static void openRegisterSheet(QQuickItem *context, const QJSValue &done = {});
    Q_INVOKABLE static void openForgetPassword(QQuickItem *context);
    Q_INVOKABLE static void showApiSelector(QQuickItem *context, const QJSValue &done = {});
};

} // namespace tovrin
