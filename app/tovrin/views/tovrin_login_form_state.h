#pragma once

#include "tovrin/views/tovrin_form_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace tovrin {

/// @brief The state of the sign-in form `TovrinLoginForm`: the two fields,
/// whether the password is hidden, the running sign-in and the banner's
/// message. The e-mail starts as the last signed-in one.
class TovrinLoginFormState : public tovrin::TovrinFormState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    /// As typed: never trimmed, never logged.
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY obscureChanged)

public:
    explicit TovrinLoginFormState(QObject *parent = nullptr);

    void attach(ProviderContainer &container) override;

    [[nodiscard]] const QString &email() const { return email_; }
    void setEmail(const QString &text);
    [[nodiscard]] const QString &password() const { return password_; }
    void setPassword(const QString &text);
    [[nodiscard]] bool obscure() const { return obscure_; }
    void setObscure(bool value);

    /// `_handleLogin`: checks the fields (a message goes to the banner and
    /// nothing is sent), then signs in with the trimmed e-mail and the
    /// password as typed. Ignored while one runs.
    Q_INVOKABLE void login();

Q_SIGNALS:
    void emailChanged();
    void passwordChanged();
    void obscureChanged();

private:
    QString email_;
    QString password_;
    bool obscure_ = true;
};

} // namespace tovrin
