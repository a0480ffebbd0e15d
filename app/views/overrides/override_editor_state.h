#pragma once

// @brief An override page as QML sees it: the two flags the page watches,
// the groups of shown keys the list watches, a row per key, the add
// sheet's snapshot, and adding and removing keys.

#include "l10n/app_localizations.h"
#include "state/provider_container.h"
#include "views/overrides/override_editor.h"
#include "views/overrides/override_row.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <utility>

namespace tovrin {

/// @brief One override set seen by the page without its types: keys travel
/// as their position in their enumeration.
class OverrideEditorBackend {
public:
    /// canAdd: an offered key is not selected; isEmpty: no offered key is.
    using FlagsListener = std::function<void(bool canAdd, bool isEmpty)>;
    using KeysListener = std::function<void(const QList<int> &shown)>;

    virtual ~OverrideEditorBackend() = default;

    [[nodiscard]] virtual ProviderSubscription listenFlags(
        ProviderContainer &container, FlagsListener listener) const = 0;
    /// The selected offered keys, in the offered order.
    [[nodiscard]] virtual ProviderSubscription listenShownKeys(
        ProviderContainer &container, KeysListener listener) const = 0;
    /// The groups of `shown`: [{key, title, footer, entries: [{key, id}]}].
    [[nodiscard]] virtual QVariantList sections(const QList<int> &shown, const AppLocalizations &l10n) const = 0;
    /// The add sheet's sections over the keys not selected now.
    [[nodiscard]] virtual QVariantList addSheetSections(
        ProviderContainer &container, const AppLocalizations &l10n) const = 0;
    [[nodiscard]] virtual QString description(const AppLocalizations &l10n) const = 0;
    [[nodiscard]] virtual QString title(const AppLocalizations &l10n) const = 0;
    [[nodiscard]] virtual OverrideRow *row(ProviderContainer &container, int key, QObject *parent) const = 0;
    virtual void add(ProviderContainer &container, int key) const = 0;
    virtual void remove(ProviderContainer &container, int key) const = 0;
};

/// @brief The backend of one override set.
template <OverrideKey K, typename M> class OverrideSetEditorBackend final : public OverrideEditorBackend {
public:
    OverrideSetEditorBackend(const OverrideSpec<K, M> &overrides, L10nText title)
        : overrides_(overrides)
        , title_(std::move(title))
    {
    }

    [[nodiscard]] QString title(const AppLocalizations &l10n) const override { return title_(l10n); }

    [[nodiscard]] ProviderSubscription listenFlags(ProviderContainer &container, FlagsListener listener) const override
    {
        const OverrideSpec<K, M> *overrides = &overrides_;
        ListenOptions options;
        options.fireImmediately = true;
        return container.listen(
            overrides_.target().select([overrides](const OverrideState<K, M> &state) {
                return std::pair<bool, bool>(
                    !overrides->availableKeys(state.keys).isEmpty(), overrides->shownKeys(state.keys).isEmpty());
            }),
            [listener = std::move(listener)](
                const std::pair<bool, bool> &flags) { listener(flags.first, flags.second); },
            options);
    }

    [[nodiscard]] ProviderSubscription listenShownKeys(
        ProviderContainer &container, KeysListener listener) const override
    {
        const OverrideSpec<K, M> *overrides = &overrides_;
        ListenOptions options;
        options.fireImmediately = true;
        return container.listen(
            overrides_.target().select([overrides](const OverrideState<K, M> &state) {
                QList<int> shown;
                for (K key : overrides->shownKeys(state.keys)) {
                    shown.append(enumIndex(key));
                }
                return shown;
            }),
            [listener = std::move(listener)](const QList<int> &shown) { listener(shown); }, options);
    }

    [[nodiscard]] QVariantList sections(const QList<int> &shown, const AppLocalizations &l10n) const override
    {
        QList<K> keys;
        for (int index : shown) {
            keys.append(keyAt(index));
        }
        QVariantList out;
        for (const auto &[title, group] : overrides_.sectionsOf(l10n, keys)) {
            QVariantList entries;
            for (K key : group) {
                entries.append(
                    QVariantMap{{QStringLiteral("key"), toWord(key)}, {QStringLiteral("id"), enumIndex(key)}});
            }
            const std::optional<QString> footer = overrides_.footerOf(group, l10n);
            out.append(QVariantMap{
                {QStringLiteral("key"), title},
                {QStringLiteral("title"), title},
                {QStringLiteral("footer"), footer.value_or(QString())},
                {QStringLiteral("entries"), entries},
            });
        }
        return out;
    }

    [[nodiscard]] QVariantList addSheetSections(
        ProviderContainer &container, const AppLocalizations &l10n) const override
    {
        const OverrideState<K, M> snapshot = overrides_.target().read(container);
        QVariantList out;
        for (const auto &[title, group] : overrides_.sectionsOf(l10n, overrides_.availableKeys(snapshot.keys))) {
            QVariantList items;
            for (K key : group) {
                const std::optional<L10nText> description = overrides_.descriptionOf(key);
                items.append(QVariantMap{
                    {QStringLiteral("key"), toWord(key)},
                    {QStringLiteral("value"), enumIndex(key)},
                    {QStringLiteral("label"), overrides_.labelOf(key, l10n)},
                    {QStringLiteral("subtitle"), description ? QVariant((*description)(l10n)) : QVariant()},
                });
            }
            out.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("items"), items}});
        }
        return out;
    }

    [[nodiscard]] QString description(const AppLocalizations &l10n) const override
    {
        return overrides_.target().description(l10n);
    }

    [[nodiscard]] OverrideRow *row(ProviderContainer &container, int key, QObject *parent) const override
    {
        if (!isKey(key)) {
            return nullptr;
        }
        const K typed = keyAt(key);
        const OverrideSpec<K, M> *overrides = &overrides_;
        return overrides_.fieldOf(typed)->build(
            container, overrides_.target(),
            [overrides, typed](const AppLocalizations &l10n) { return overrides->labelOf(typed, l10n); }, parent);
    }

    void add(ProviderContainer &container, int key) const override
    {
        if (!isKey(key)) {
            return;
        }
        const K typed = keyAt(key);
        overrides_.target().update(
            container, [this, typed](const OverrideState<K, M> &state) { return overrides_.withKey(state, typed); });
    }

    void remove(ProviderContainer &container, int key) const override
    {
        if (!isKey(key)) {
            return;
        }
        const K typed = keyAt(key);
        overrides_.target().update(container,
            [this, typed](const OverrideState<K, M> &state) { return overrides_.withoutKeys(state, {typed}); });
    }

private:
    [[nodiscard]] static bool isKey(int index) { return index >= 0 && index < enumCount<K>(); }
    [[nodiscard]] static K keyAt(int index) { return enumValues<K>().at(index); }

    const OverrideSpec<K, M> &overrides_;
    L10nText title_;
};

class OverrideEditorState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(OverrideSet overrideSet READ overrideSet WRITE setOverrideSet NOTIFY overrideSetChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY flagsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY flagsChanged)
    /// The groups of shown keys: [{key, title, footer, entries: [{key, id}]}].
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)
    /// The page's title.
    Q_PROPERTY(QString title READ title NOTIFY descriptionChanged)
    /// The empty state's title ("No Override entries yet").
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY descriptionChanged)
    /// The add action's tooltip, the empty state's button and the add
    /// sheet's title.
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY descriptionChanged)

public:
    enum OverrideSet { DnsSet, TunSet };
    Q_ENUM(OverrideSet)

    explicit OverrideEditorState(QObject *parent = nullptr);
    /// Over a container and a backend, for C++ owners and tests.
    OverrideEditorState(
        ProviderContainer &container, std::shared_ptr<const OverrideEditorBackend> backend, QObject *parent = nullptr);

    [[nodiscard]] OverrideSet overrideSet() const { return set_; }
    void setOverrideSet(OverrideSet set);
    [[nodiscard]] bool canAdd() const { return canAdd_; }
    [[nodiscard]] bool isEmpty() const { return isEmpty_; }
    [[nodiscard]] QVariantList sections() const { return sections_; }
    [[nodiscard]] QString description() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString addLabel() const;

    /// The row of one key, owned by `owner`; null for no key.
    Q_INVOKABLE tovrin::OverrideRow *row(int key, QObject *owner);
    /// Appends the key with its default value.
    Q_INVOKABLE void add(int key);
    /// Drops the key and puts its value back to the default.
    Q_INVOKABLE void remove(int key);
    /// The add sheet's sections over the keys not selected now, in the
    /// sheet's selection format.
    Q_INVOKABLE QVariantList addSheetSections() const;

    void classBegin() override { }
    void componentComplete() override;

signals:
    void overrideSetChanged();
    void flagsChanged();
    void sectionsChanged();
    void descriptionChanged();

private:
    void start();
    void updateSections();

    OverrideSet set_ = DnsSet;
    ProviderContainer *container_ = nullptr;
    std::shared_ptr<const OverrideEditorBackend> backend_;
    ProviderSubscription flagsSubscription_;
    ProviderSubscription keysSubscription_;
    QList<int> shown_;
    bool canAdd_ = false;
    bool isEmpty_ = true;
    QVariantList sections_;
    bool completed_ = false;
};

/// The backend of one of the sets the pages offer.
[[nodiscard]] std::shared_ptr<const OverrideEditorBackend> overrideSetBackend(OverrideEditorState::OverrideSet set);

} // namespace tovrin
