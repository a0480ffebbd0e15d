/*
 * Drives one override page: it picks the backend of the chosen set, subscribes to the patch
 * through it, and turns what arrives into properties and change signals. Selected keys come in as
 * enumeration indexes, are cached, and become grouped sections. Edits go out through the backend
 * to the patch and come back by the same listeners. Nothing is subscribed until a container and a
 * backend are both present, which in QML is at component completion at the earliest.
 */
#include "views/overrides/override_editor_state.h"

#include "l10n/locale_notifier.h"
#include "state/provider_scope.h"
#include "views/overrides/dns_override.h"
#include "views/overrides/tun_override.h"

#include <QQmlEngine>

namespace tovrin {

std::shared_ptr<const OverrideEditorBackend> overrideSetBackend(OverrideEditorState::OverrideSet set)
{
    switch (set) {
    case OverrideEditorState::DnsSet:
        // The page's title is the section's name in both languages.
        return std::make_shared<OverrideSetEditorBackend<DnsOverrideKey, Dns>>(
            dnsOverrideSpec(), [](const AppLocalizations &) { return QStringLiteral("DNS"); });
    case OverrideEditorState::TunSet:
        return std::make_shared<OverrideSetEditorBackend<TunOverrideKey, ProfileTun>>(
            appTunOverrideSpec(), [](const AppLocalizations &l10n) { return l10n.tun(); });
    }
    return nullptr;
}

OverrideEditorState::OverrideEditorState(QObject *parent)
    : QObject(parent)
{
    // Section titles and footers are built in the current language, so they are regrouped from the
    // cached keys; the flags do not depend on it.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, [this] {
        updateSections();
        emit descriptionChanged();
    });
}

OverrideEditorState::OverrideEditorState(
    ProviderContainer &container, std::shared_ptr<const OverrideEditorBackend> backend, QObject *parent)
    : OverrideEditorState(parent)
{
    container_ = &container;
    backend_ = std::move(backend);
    // No QML engine completes an object made this way, so it counts as complete at once and a
    // later change of set takes effect.
    completed_ = true;
    start();
}

void OverrideEditorState::setOverrideSet(OverrideSet set)
{
    if (set_ == set) {
        return;
    }
    set_ = set;
    emit overrideSetChanged();
    // Before completion only the value is kept, so a set assigned in QML is subscribed once, by
    // `componentComplete`.
    if (completed_ && container_ != nullptr) {
        backend_ = overrideSetBackend(set_);
        start();
    }
}

void OverrideEditorState::componentComplete()
{
    completed_ = true;
    if (container_ == nullptr) {
        if (QQmlEngine *engine = qmlEngine(this)) {
            container_ = ProviderScope::of(engine);
        }
    }
    if (backend_ == nullptr) {
        backend_ = overrideSetBackend(set_);
    }
    start();
}

void OverrideEditorState::start()
{
    flagsSubscription_ = {};
    keysSubscription_ = {};
    if (container_ == nullptr || backend_ == nullptr) {
        return;
    }
    // The listener also fires during this call. With nothing selected and keys on offer it gets
    // (true, true): `canAdd_` turns from false to true, and `flagsChanged` is emitted once.
    flagsSubscription_ = backend_->listenFlags(*container_, [this](bool canAdd, bool isEmpty) {
        if (canAdd_ != canAdd || isEmpty_ != isEmpty) {
            canAdd_ = canAdd;
            isEmpty_ = isEmpty;
            emit flagsChanged();
        }
    });
    keysSubscription_ = backend_->listenShownKeys(*container_, [this](const QList<int> &shown) {
        shown_ = shown;
        updateSections();
    });
    // The title and the description come from the backend, which may have just been replaced.
    emit descriptionChanged();
}

void OverrideEditorState::updateSections()
{
    if (backend_ == nullptr) {
        return;
    }
    QVariantList next = backend_->sections(shown_, currentAppLocalizations());
    if (next != sections_) {
        sections_ = std::move(next);
        emit sectionsChanged();
    }
}

QString OverrideEditorState::description() const
{
    return backend_ ? backend_->description(currentAppLocalizations()) : QString();
}

QString OverrideEditorState::title() const
{
    return backend_ ? backend_->title(currentAppLocalizations()) : QString();
}

QString OverrideEditorState::emptyTitle() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    return l10n.nullTip(l10n.overrideEntries());
}

QString OverrideEditorState::addLabel() const
{
    return currentAppLocalizations().addOverrideEntry();
}

OverrideRow *OverrideEditorState::row(int key, QObject *owner)
{
    if (container_ == nullptr || backend_ == nullptr) {
        return nullptr;
    }
    OverrideRow *made = backend_->row(*container_, key, owner != nullptr ? owner : this);
    if (made != nullptr) {
        // The row's parent alone deletes it; the JavaScript collector must not.
        QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    }
    return made;
}

void OverrideEditorState::add(int key)
{
    if (container_ != nullptr && backend_ != nullptr) {
        backend_->add(*container_, key);
    }
}

void OverrideEditorState::remove(int key)
{
    if (container_ != nullptr && backend_ != nullptr) {
        backend_->remove(*container_, key);
    }
}

QVariantList OverrideEditorState::addSheetSections() const
{
    if (container_ == nullptr || backend_ == nullptr) {
        return {};
    }
    // A single read, not a subscription: the result does not follow later changes.
    return backend_->addSheetSections(*container_, currentAppLocalizations());
}

} // namespace tovrin
