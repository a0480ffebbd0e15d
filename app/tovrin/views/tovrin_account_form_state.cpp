/*
 * Keeps the typed fields of an account form and sends the e-mail code for it. Field writes pass
 * through one setter that signals real changes only. A send checks the trimmed address through a
 * hook of the derived form, clears the banner and then hands the request to the guarded runner,
 * which is given the texts for success and failure. Everything needed from the form is gathered
 * before the request is awaited.
 */
#include "tovrin/views/tovrin_account_form_state.h"

#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"

#include <utility>

namespace tovrin {

namespace {

// Takes the address by value so that the coroutine's own frame holds it for the whole request. As
// a free function it also depends on no lambda object, whose captures would end with the lambda.
// The `api` pointer is not owned and has to outlive the request.
QCoro::Task<bool> accountFormSendCode(TovrinApi *api, QString email)
{
    co_return co_await api->sendEmailVerify(email);
}

} // namespace

TovrinAccountFormState::TovrinAccountFormState(QObject *parent)
    : TovrinFormState(parent)
{
}

// `field` must be a member of `form_`, as the header's setters pass it. All fields share one
// change signal, so a write to one makes bindings on the others read again.
void TovrinAccountFormState::setField(QString &field, const QString &text)
{
    // Writing back an equal text emits nothing, which keeps a two-way binding with an input from
    // looping.
    if (field != text) {
        field = text;
        Q_EMIT fieldsChanged();
    }
}

// The steps run from local checks to the request, and each early exit answers false before
// anything is sent.
QCoro::Task<bool> TovrinAccountFormState::sendEmailCode()
{
    // Only this local copy is trimmed; `form_.email` keeps what was typed, so the input does not
    // change under the user.
    const QString email = form_.email.trimmed();
    // The derived form decides what counts as a valid address here; an empty optional means it has
    // no objection.
    if (const auto message = checkCodeEmail(email)) {
        setErrorMessage(*message);
        co_return false;
    }
    TovrinApi *api = client().api;
    // Leaves before the banner is cleared, so a message already shown there stays.
    if (api == nullptr) {
        co_return false;
    }
    // Clears the message of an earlier failed check, which no longer applies once the address has
    // passed.
    setErrorMessage({});
    // Nothing of `this` is touched once the request runs: the page may go.
    auto guarded = TovrinKit::runGuarded(
        noticeView(), [api, email] { return accountFormSendCode(api, email); }, codeSentText(),
        TovrinTexts::codeSendFailed());
    // Awaits a local task and returns its answer, so no member is read after the suspension. The
    // virtual `codeSentText()` was already called while the arguments were built, when the object
    // still existed.
    co_return co_await std::move(guarded);
}

} // namespace tovrin
