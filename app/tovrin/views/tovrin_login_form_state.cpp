/*
 * Holds what the user types into the sign-in form and sends it. Attaching fills in the email from
 * the config, if there is one; signing in checks the input locally before any request starts.
 */
#include "tovrin/views/tovrin_login_form_state.h"

#include "tovrin/views/tovrin_kit.h"
#include "tovrin/views/tovrin_sign_in_checks.h"

#include <exception>
#include <utility>

namespace tovrin {

TovrinLoginFormState::TovrinLoginFormState(QObject *parent)
    : TovrinFormState(parent)
{
}

void TovrinLoginFormState::attach(ProviderContainer &container)
{
    TovrinFormState::attach(container);
    if (const TovrinConfig *config = client().config) {
        setEmail(config->userEmail());
    }
}

void TovrinLoginFormState::setEmail(const QString &text)
{
    if (email_ != text) {
        email_ = text;
        Q_EMIT emailChanged();
    }
}

void TovrinLoginFormState::setPassword(const QString &text)
{
    if (password_ != text) {
        password_ = text;
        Q_EMIT passwordChanged();
    }
}

void TovrinLoginFormState::setObscure(bool value)
{
    if (obscure_ != value) {
        obscure_ = value;
        Q_EMIT obscureChanged();
    }
}

void TovrinLoginFormState::login()
{
    // The busy flag keeps a second tap from starting another request.
    if (busy() || container() == nullptr) {
        return;
    }
    // Only the email is trimmed; blanks in the password are part of it and go unchanged to the
    // check and the request.
    const QString email = email_.trimmed();
    if (const auto message = validateLogin(email, password_)) {
        setErrorMessage(*message);
        return;
    }
    setBusy(true);
    // Clears the message of an earlier attempt.
    setErrorMessage({});
    (void)finishRequest(this, container()->notifier(tovrinAuthProvider).login(email, password_));
}

} // namespace tovrin
