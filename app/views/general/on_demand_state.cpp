/*
 * Holds what the excluded SSID page shows and does, with both the list and the page's selection
 * kept in the provider container, not in this object. Reads go to the container at each call, and
 * writes build a whole new list or set and store it through its notifier. The subscriptions made
 * in setContainer turn provider changes into the signals that make QML read again. Adding, editing
 * and authorising are coroutines that wait on dialogs or the system, so they hold a shared flag
 * telling them whether this object still exists when they resume.
 */
#include "views/general/on_demand_state.h"

#include "base/common_print.h"
#include "base/platform_exception.h"
#include "base/snowflake.h"
#include "common/dialogs/dialog.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/on_demand/location_permissions.h"
#include "state/provider_scope.h"

#include <QQmlEngine>

namespace tovrin {

QString onDemandAppName()
{
    return QStringLiteral("Tovrin VPN");
}

// An empty `editing` differs from any text, so while adding, each listed name is refused. While
// editing "Home" in [Home, Cafe], "Home" passes and "Cafe" gets the exists message.
std::optional<QString> validateSsid(
    const QString &text, const std::optional<QString> &editing, const QStringList &list, const AppLocalizations &l10n)
{
    const QString label = QStringLiteral("SSID");
    if (text.isEmpty()) {
        return l10n.emptyTip(label);
    }
    if (list.contains(text) && text != editing) {
        return l10n.existsTip(label);
    }
    return std::nullopt;
}

// With [A, B, A], `editing` A and `text` C, both A entries are skipped and the result is [B, C].
QStringList ssidsWithInput(const QStringList &list, const std::optional<QString> &editing, const QString &text)
{
    QStringList next;
    QSet<QString> seen;
    for (const QString &ssid : list) {
        if (!seen.contains(ssid) && ssid != editing) {
            next.append(ssid);
        }
        seen.insert(ssid);
    }
    // A text equal to an entry that stays keeps that entry's place and is not added twice.
    if (!next.contains(text)) {
        next.append(text);
    }
    return next;
}

OnDemandViewState::OnDemandViewState(QObject *parent)
    : QObject(parent)
    , selectionKey_(uniqueId())
{
}

// Coroutines still waiting hold their own copy of the flag, so they can read it after this object
// is gone.
OnDemandViewState::~OnDemandViewState()
{
    *alive_ = false;
}

void OnDemandViewState::componentComplete()
{
    // A container set from C++ before completion is kept; the engine's scope is looked up just
    // when there is none.
    if (container_ == nullptr) {
        if (const QQmlEngine *engine = qmlEngine(this)) {
            setContainer(ProviderScope::of(engine));
        }
    }
}

void OnDemandViewState::setContainer(ProviderContainer *container)
{
    container_ = container;
    // Closed before the null check, so a state whose container is taken away no longer listens to
    // the old one.
    ssidsWatch_.close();
    selectionWatch_.close();
    permissionWatch_.close();
    if (container_ == nullptr) {
        return;
    }
    ssidsWatch_ = container_->listen(excludeSSIDsProvider, [this](const QStringList &) { emit ssidsChanged(); });
    selectionWatch_
        = container_->listen(itemsProvider(selectionKey_), [this](const auto &) { emit selectionChanged(); });
    permissionWatch_ = container_->listen(
        locationPermissionsProvider, [this](const WifiSsidPermission &) { emit permissionChanged(); });
    // The values now come from another container, so bindings must read again even though no
    // provider has changed.
    emit ssidsChanged();
    emit selectionChanged();
    emit permissionChanged();
}

QStringList OnDemandViewState::ssids() const
{
    return container_ != nullptr ? container_->read(excludeSSIDsProvider) : QStringList();
}

QSet<QString> OnDemandViewState::selectionSet() const
{
    return container_ != nullptr ? container_->read(itemsProvider(selectionKey_)) : QSet<QString>();
}

// Walks the list, not the set, because a QSet has no order. Selected names that have left the list
// are skipped, and a name listed twice appears once.
QStringList OnDemandViewState::selection() const
{
    const QSet<QString> selected = selectionSet();
    QStringList out;
    for (const QString &ssid : ssids()) {
        if (selected.contains(ssid) && !out.contains(ssid)) {
            out.append(ssid);
        }
    }
    return out;
}

// Without a container the answer is `denied`, so `granted` is false.
WifiSsidPermission OnDemandViewState::permission() const
{
    return container_ != nullptr ? container_->read(locationPermissionsProvider) : WifiSsidPermission::denied;
}

void OnDemandViewState::storeSelection(const QSet<QString> &selection)
{
    if (container_ != nullptr) {
        container_->notifier(itemsProvider(selectionKey_)).setState(selection);
    }
}

void OnDemandViewState::updateSsids(const QStringList &next)
{
    if (container_ != nullptr) {
        // The callback ignores the current value: `next` replaces the whole list, so callers build
        // it from a fresh read.
        container_->notifier(excludeSSIDsProvider).update([&next](const QStringList &) { return next; });
    }
}

void OnDemandViewState::toggleSelected(const QString &ssid)
{
    QSet<QString> next = selectionSet();
    if (next.contains(ssid)) {
        next.remove(ssid);
    } else {
        next.insert(ssid);
    }
    storeSelection(next);
}

void OnDemandViewState::selectAll()
{
    const QStringList all = ssids();
    const QSet<QString> every(all.begin(), all.end());
    // Compared as sets, so order and duplicates in the list don't matter. With [A, B] listed,
    // selecting just A leads to both, and a second call leads to none.
    storeSelection(selectionSet() == every ? QSet<QString>() : every);
}

void OnDemandViewState::clearSelection()
{
    storeSelection({});
}

// Works from a copy of the selection, so the list can be changed first and the selection emptied
// afterwards. Duplicates of a selected name go too.
void OnDemandViewState::deleteSelected()
{
    const QSet<QString> selected = selectionSet();
    QStringList kept;
    for (const QString &ssid : ssids()) {
        if (!selected.contains(ssid)) {
            kept.append(ssid);
        }
    }
    updateSsids(kept);
    clearSelection();
}

void OnDemandViewState::reorder(int from, int to)
{
    QStringList next = ssids();
    const int count = static_cast<int>(next.size());
    // Both indices are positions in the current list, and `to` is where the entry ends up: moving
    // 0 to 2 turns [A, B, C] into [B, C, A].
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
        return;
    }
    next.move(from, to);
    updateSsids(next);
}

// A QCoro task starts at once and runs on without its handle, so dropping the result here doesn't
// end the dialog.
void OnDemandViewState::add()
{
    (void)addOrEdit(std::nullopt);
}

void OnDemandViewState::edit(const QString &ssid)
{
    (void)addOrEdit(ssid);
}

void OnDemandViewState::authorize()
{
    (void)handleAuthorize();
}

QCoro::Task<> OnDemandViewState::addOrEdit(std::optional<QString> ssid)
{
    // Copied before the first wait: afterwards `this` may be gone, and reading `alive_` through it
    // would be invalid.
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> editing = ssid;
    const QStringList list = ssids();
    const AppLocalizations &l10n = currentAppLocalizations();
    InputDialogContent content;
    content.title = editing ? l10n.editSsid() : l10n.addSsid();
    content.value = editing.value_or(QString());
    content.maxLength = kSsidMaxLength;
    // Captures copies and not `this`, so the dialog can call it whatever happens to the page. The
    // localizations are fetched at each check.
    content.validator
        = [list, editing](const QString &text) { return validateSsid(text, editing, list, currentAppLocalizations()); };
    auto asking = dialogs.showCommonDialog(std::move(content));
    const std::optional<QVariant> result = co_await asking;
    // The flag is tested first, as nothing below may touch members once it is false. A missing,
    // invalid or null result changes nothing.
    if (!*alive || !result || !result->isValid() || result->isNull()) {
        co_return;
    }
    const QString text = result->toString();
    // Stops an unchanged edit, which would otherwise move the SSID to the end of the list.
    if (text == editing) {
        co_return;
    }
    // Reads the list again, since it may have changed while the dialog was open.
    updateSsids(ssidsWithInput(ssids(), editing, text));
}

// A granted permission needs nothing, and a permanently denied one goes straight to the guide
// without a request. Otherwise the system is asked, and a refusal leads to the guide or to a
// message, depending on its kind.
QCoro::Task<> OnDemandViewState::handleAuthorize()
{
    if (container_ == nullptr) {
        co_return;
    }
    const std::shared_ptr<bool> alive = alive_;
    const WifiSsidPermission current = permission();
    if (current == WifiSsidPermission::granted) {
        co_return;
    }
    if (current == WifiSsidPermission::permanentlyDenied) {
        auto guide = showGuide();
        co_await guide;
        co_return;
    }
    std::optional<WifiSsidPermission> answer;
    try {
        auto request = container_->notifier(locationPermissionsProvider).request();
        answer = co_await request;
    } catch (const PlatformException &error) {
        commonPrint.log(QStringLiteral("requestPermission error ") + error.toString());
        co_return;
    }
    // showGuide is a member, so the flag must be checked before going on.
    if (!answer || !*alive) {
        co_return;
    }
    if (*answer == WifiSsidPermission::permanentlyDenied) {
        auto guide = showGuide();
        co_await guide;
    } else if (*answer == WifiSsidPermission::denied) {
        const AppLocalizations &l10n = currentAppLocalizations();
        MessageOptions options;
        options.title = l10n.locationPermissionRequired();
        options.confirmText = l10n.go();
        auto telling = dialogs.showMessage(l10n.locationPermissionDeniedMessage(), std::move(options));
        co_await telling;
    }
}

// Touches no member after its wait, so it needs no check of the flag.
QCoro::Task<> OnDemandViewState::showGuide()
{
    const AppLocalizations &l10n = currentAppLocalizations();
    MessageOptions options;
    options.title = l10n.locationPermissionRequired();
    options.cancelable = false;
    options.dismissible = false;
    auto showing = dialogs.showMessage(l10n.locationPermissionGuide(onDemandAppName()), std::move(options));
    co_await showing;
}

} // namespace tovrin
