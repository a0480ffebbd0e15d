/*
 * Turns an invite code into a registration link, copies that link and asks the service for new
 * codes. The link's base is gathered from the container at each call, so it follows the settings
 * held at that moment. A new code is requested in a coroutine that may outlive the page;
 * generating_ bars a second request meanwhile. Before a container is attached, no code can be
 * requested and a link is just the bare code.
 */
#include "tovrin/views/tovrin_invite_state.h"

#include "tovrin/state/tovrin_state.h"
#include "tovrin/tovrin_tr.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"
#include "tovrin/views/tovrin_orders_state.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovrin {

QString inviteLink(const QString &code, const std::optional<QString> &siteAddress, const QString &apiBase)
{
    QString base = siteAddress ? siteAddress->trimmed() : QString();
    // A site address of blanks alone counts as missing, so the API base takes its place.
    if (base.isEmpty()) {
        base = apiBase;
    }
    // The suffix brings its own slash: base "HOST/" and code "AB" give "HOST/#/register?code=AB".
    // A base of "/" becomes empty here, so the check for an empty base has to come after this
    // step.
    if (base.endsWith(u'/')) {
        base.chop(1);
    }
    if (base.isEmpty()) {
        return code;
    }
    return base + QStringLiteral("/#/register?code=") + code;
}

QString inviteCodeSubtitle(std::int64_t visits, std::int64_t createdAt)
{
    // A creation time of 0 or less shows as "-" in place of the day.
    const QString date = TovrinKit::formatDate(createdAt);
    if (trLocaleName().startsWith(QStringLiteral("zh"))) {
        return QStringLiteral("访问 %1 次  ·  %2").arg(visits).arg(date);
    }
    return QStringLiteral("%1 visits  ·  %2").arg(visits).arg(date);
}

TovrinInvitePageState::TovrinInvitePageState(QObject *parent)
    : QObject(parent)
{
}

TovrinInvitePageState::~TovrinInvitePageState() = default;

void TovrinInvitePageState::componentComplete()
{
    // A container attached before QML completes the object is kept.
    if (container_ == nullptr) {
        if (ProviderContainer *container = qmlContainerOf(this, "TovrinInvitePage")) {
            attach(*container);
        }
    }
}

void TovrinInvitePageState::attach(ProviderContainer &container)
{
    container_ = &container;
}

void TovrinInvitePageState::setView(QObject *view)
{
    if (view == view_) {
        return;
    }
    view_ = view;
    emit viewChanged();
}

QString TovrinInvitePageState::subtitle(qint64 visits, qint64 createdAt)
{
    return inviteCodeSubtitle(visits, createdAt);
}

QString TovrinInvitePageState::linkOf(const QString &code) const
{
    if (container_ == nullptr) {
        return inviteLink(code, std::nullopt, QString());
    }
    std::optional<QString> site;
    // Reads the guest settings only where their provider already exists, so asking for a link
    // never creates it.
    if (container_->exists(tovrinGuestConfigProvider)) {
        const AsyncValue<GuestConfig> guest = container_->read(tovrinGuestConfigProvider);
        // Only a settled value counts: during a reload or after an error the link uses the API
        // base, even if an older value is still held.
        if (guest.hasValue() && !guest.hasError() && !guest.isLoading()) {
            site = guest.value()->appUrl;
        }
    }
    const TovrinConfig *config = container_->read(tovrinClientProvider).config;
    return inviteLink(code, site, config != nullptr ? config->activeApi() : QString());
}

void TovrinInvitePageState::copyLink(const QString &code)
{
    const QString link = linkOf(code);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(link);
    // The notice only once the clipboard really holds the link (a desktop
    // without a clipboard owner refuses it).
    if (clipboard->text() == link) {
        TovrinKit::showSuccess(view_, TovrinTexts::inviteLinkCopied());
    }
}

void TovrinInvitePageState::generate()
{
    if (generating_ || container_ == nullptr) {
        return;
    }
    // Set before the coroutine starts, because a QCoro task runs at once up to its first
    // suspension. Set afterwards, a request that finished without suspending would leave the flag
    // true for good.
    setGenerating(true);
    (void)runGenerate(QPointer<TovrinInvitePageState>(this), container_);
}

// Static, with a QPointer in place of `this`, because the page can be destroyed during the await.
// The container is a plain pointer and must outlive the request.
QCoro::Task<> TovrinInvitePageState::runGenerate(QPointer<TovrinInvitePageState> self, ProviderContainer *container)
{
    QPointer<QObject> view = self ? self->view_ : nullptr;
    TovrinApi *api = container->read(tovrinClientProvider).api;
    // A refused code (a false answer) is no new code: it must not read as
    // one, and the list stays as it is.
    auto guarded = TovrinKit::runGuarded(
        view, [api]() { return api->saveInvite(); }, TovrinTexts::inviteCodeCreated(), TovrinTexts::inviteCodeFailed());
    const bool made = co_await guarded;
    // Runs even when the page is gone, so a later visit does not show the list without the new
    // code.
    if (made) {
        container->invalidate(tovrinInviteProvider);
    }
    if (self) {
        self->setGenerating(false);
    }
}

void TovrinInvitePageState::setGenerating(bool value)
{
    if (generating_ == value) {
        return;
    }
    generating_ = value;
    emit generatingChanged();
}

} // namespace tovrin
