/*
 * Checks the reset form, sends the new password to the service and turns the answer into a banner
 * message or a success signal. submit() handles what can be refused at once; finishReset() awaits
 * the call and tells apart an exception, a no and a yes. The form stays busy from the call until
 * that result is handled.
 */
#include "tovrin/views/tovrin_forget_password_page_state.h"

#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"

#include <exception>
#include <utility>

namespace tovrin {

TovrinForgetPasswordPageState::TovrinForgetPasswordPageState(QObject *parent)
    : TovrinAccountFormState(parent)
{
}

std::optional<QString> TovrinForgetPasswordPageState::checkCodeEmail(const QString &email) const
{
    return validateEmail(email);
}

QString TovrinForgetPasswordPageState::codeSentText() const
{
    return TovrinTexts::codeSent();
}

void TovrinForgetPasswordPageState::submit()
{
    TovrinApi *api = client().api;
    if (busy() || api == nullptr) {
        return;
    }
    if (const auto message = validateReset(form_)) {
        setErrorMessage(*message);
        return;
    }
    setBusy(true);
    // Clears the message of an earlier attempt. The e-mail and the code are sent trimmed, the
    // password exactly as typed.
    setErrorMessage({});
    (void)finishReset(this, api->forgetPassword(form_.email.trimmed(), form_.emailCode.trimmed(), form_.password));
}

QCoro::Task<> TovrinForgetPasswordPageState::finishReset(
    QPointer<TovrinForgetPasswordPageState> self, QCoro::Task<bool> reset)
{
    bool done = false;
    std::exception_ptr failure;
    try {
        done = co_await std::move(reset);
    } catch (...) {
        // Kept for later, so that the form's existence is checked before the failure is shown on
        // it.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        self->setErrorMessage(TovrinKit::errorText(failure));
    } else if (!done) {
        // The service said no: the password is unchanged, so the page
        // stays with what was typed.
        self->setErrorMessage(TovrinTexts::passwordResetFailed());
    } else {
        TovrinKit::showSuccess(self->noticeView(), TovrinTexts::passwordResetDone());
        Q_EMIT self->succeeded();
    }
    // A slot of succeeded() may have destroyed the form, so the pointer is tested again.
    if (self) {
        self->setBusy(false);
    }
}

} // namespace tovrin
