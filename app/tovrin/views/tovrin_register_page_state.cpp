/*
 * Adds registration to the shared account form. attach() starts loading the service's settings in
 * the background, and what arrives decides how checkCodeEmail() and submit() validate the fields;
 * until then both work with defaults. submit() sends nothing unless validation passes, then hands
 * the running request to the base form's finishRequest().
 */
#include "tovrin/views/tovrin_register_page_state.h"

#include "common/dialogs/dialog.h"
#include "state/provider_future.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"

#include <exception>
#include <utility>

namespace tovrin {

namespace {

// The link opener asks before it opens; a link that is no web address
// ends as an error notice.
QCoro::Task<> registerPageOpenLink(QString link)
{
    // openTerms() drops this task, so a failure has to become a notice here; no caller would
    // receive it.
    try {
        auto open = dialogs.openUrl(std::move(link));
        co_await std::move(open);
    } catch (...) {
        dialogs.showNotifier(TovrinKit::errorText(std::current_exception()), MessageLevel::error);
    }
}

} // namespace

TovrinRegisterPageState::TovrinRegisterPageState(QObject *parent)
    : TovrinAccountFormState(parent)
{
}

void TovrinRegisterPageState::attach(ProviderContainer &container)
{
    TovrinAccountFormState::attach(container);
    (void)loadGuestConfig(this, &container);
}

QString TovrinRegisterPageState::tosUrl() const
{
    return guestConfig_ ? guestConfig_->tosUrl.value_or(QString()) : QString();
}

QCoro::Task<> TovrinRegisterPageState::loadGuestConfig(
    QPointer<TovrinRegisterPageState> self, ProviderContainer *container)
{
    std::optional<GuestConfig> loaded;
    // The exception is kept until after the try block, so a single check of `self` covers success
    // and failure. The page may be destroyed during either wait, which is why `self` is tested
    // after each one before it is used.
    std::exception_ptr failure;
    try {
        // A route must be known before the settings can be asked for.
        auto remote = futureOf(*container, tovrinRemoteConfigProvider);
        co_await std::move(remote);
        if (!self) {
            co_return;
        }
        TovrinApi *api = self->client().api;
        auto request = api->getGuestConfig();
        loaded = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        self->setErrorMessage(TovrinKit::errorText(failure));
        co_return;
    }
    self->guestConfig_ = std::move(loaded);
    Q_EMIT self->guestConfigChanged();
}

std::optional<QString> TovrinRegisterPageState::checkCodeEmail(const QString &email) const
{
    return validateRegistrationEmail(email, guestConfig_ ? guestConfig_->emailWhitelistSuffix : QStringList());
}

QString TovrinRegisterPageState::codeSentText() const
{
    return TovrinTexts::codeSentCheck();
}

void TovrinRegisterPageState::submit()
{
    if (busy() || container() == nullptr) {
        return;
    }
    // Missing settings are replaced by a default GuestConfig, so registering is not held up by a
    // load that is still running or has failed.
    if (const auto message = validateRegistration(form_, guestConfig_.value_or(GuestConfig{}))) {
        setErrorMessage(*message);
        return;
    }
    // Busy is set before the request starts, so a second submit returns at the guard above. The
    // email, code and invite code are sent trimmed, the password exactly as typed.
    setBusy(true);
    setErrorMessage({});
    (void)finishRequest(this,
        container()
            ->notifier(tovrinAuthProvider)
            .registerAccount(
                form_.email.trimmed(), form_.emailCode.trimmed(), form_.inviteCode.trimmed(), form_.password));
}

void TovrinRegisterPageState::openTerms()
{
    const QString url = tosUrl();
    if (url.isEmpty()) {
        return;
    }
    (void)registerPageOpenLink(url);
}

} // namespace tovrin
