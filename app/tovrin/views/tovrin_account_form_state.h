#pragma once

#include "tovrin/views/tovrin_email_code_field_state.h"
#include "tovrin/views/tovrin_form_state.h"
#include "tovrin/views/tovrin_sign_in_checks.h"

#include <QCoroTask>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace tovrin {

/// @brief The fields the registration and the password reset share: the
/// e-mail, its code and the password twice, and the sending of a code.
class TovrinAccountFormState : public tovrin::TovrinFormState, public TovrinCodeSender {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString emailCode READ emailCode WRITE setEmailCode NOTIFY fieldsChanged)
    /// The passwords as typed: never trimmed, never logged.
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY fieldsChanged)

public:
    explicit TovrinAccountFormState(QObject *parent = nullptr);

    [[nodiscard]] const QString &email() const { return form_.email; }
    void setEmail(const QString &text) { setField(form_.email, text); }
    [[nodiscard]] const QString &emailCode() const { return form_.emailCode; }
    void setEmailCode(const QString &text) { setField(form_.emailCode, text); }
    [[nodiscard]] const QString &password() const { return form_.password; }
    void setPassword(const QString &text) { setField(form_.password, text); }
    [[nodiscard]] const QString &confirmation() const { return form_.confirmation; }
    void setConfirmation(const QString &text) { setField(form_.confirmation, text); }

    /// `_sendEmailCode`: the e-mail's message goes to the banner (false, and
    /// nothing sent); otherwise the request with its success or refusal
    /// notice (a false answer is a refusal).
    QCoro::Task<bool> sendEmailCode() override;

Q_SIGNALS:
    void fieldsChanged();

protected:
    /// The e-mail check of a code send.
    [[nodiscard]] virtual std::optional<QString> checkCodeEmail(const QString &email) const = 0;
    /// The notice after a code went out.
    [[nodiscard]] virtual QString codeSentText() const = 0;

    void setField(QString &field, const QString &text);

    TovrinAccountForm form_;
};

} // namespace tovrin
