#pragma once

// @brief The override editor's machinery: an override set is one section
// of the core configuration (the model M, such as `Dns`) with the keys K
// the user selected in it, both stored in the app-wide patch. Only the
// selected keys reach a profile; a key that is not selected leaves the
// profile's own value in force.
//
// Layers: the binding to the stored set (`OverrideModel`, `OverrideTarget`,
// `PatchOverrideTarget`), the description of a set (`OverrideSpec`), and the
// value fields that build one row per key (`ValueOverrideField` and its
// kinds). The views over them are in `override_editor_state.h` and QML.

#include "l10n/app_localizations.h"
#include "models/override_key.h"
#include "models/patch_clash_config.h"
#include "providers/config.h"
#include "state/provider_container.h"
#include "views/overrides/override_checks.h"
#include "views/overrides/override_row.h"
#include "views/settings_rows/setting_binding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrin {

using PatchSelectionSource = NotifierProvider<PatchClashConfigNotifier>;
/// A text in a given catalogue: a row's title, a key's explanation.
using L10nText = std::function<QString(const AppLocalizations &)>;

/// @brief The selected keys and the section model, always read and written
/// together. The model holds a value for every key, selected or not.
template <OverrideKey K, typename M> struct OverrideState {
    OverrideKeySet<K> keys;
    M model;

    bool operator==(const OverrideState &) const = default;
};

/// @brief What a value field needs from the place its model is stored: a
/// watched value of the model, and a writer that changes only the model.
template <typename M> class OverrideModel {
public:
    using ModelChange = std::function<M(const M &)>;

    virtual ~OverrideModel() = default;

    [[nodiscard]] virtual std::function<M(const PatchClashConfig &)> modelReader() const = 0;
    [[nodiscard]] virtual std::function<void(ProviderContainer &, const ModelChange &)> modelUpdater() const = 0;

    /// A selection of the patch that gives `getter` of the model: a row
    /// watching it hears only of changes to its own value.
    template <typename V> [[nodiscard]] auto selectModel(std::function<V(const M &)> getter) const
    {
        return patchClashConfigProvider.select([read = modelReader(), getter = std::move(getter)](
                                                   const PatchClashConfig &patch) -> V { return getter(read(patch)); });
    }

    /// A writer of one value into the model through `setter`; the selected
    /// keys stay as they are.
    template <typename V>
    [[nodiscard]] SettingWriter<V> modelWriter(std::function<M(const M &, const V &)> setter) const
    {
        return [update = modelUpdater(), setter = std::move(setter)](ProviderContainer &container, const V &value) {
            update(container, [&setter, &value](const M &model) { return setter(model, value); });
        };
    }
};

/// @brief The binding of an override set to its stored state: select,
/// read and update of the whole state, on top of how the state is read
/// from and written into the patch.
template <OverrideKey K, typename M> class OverrideTarget : public OverrideModel<M> {
public:
    using State = OverrideState<K, M>;
    using Change = std::function<State(const State &)>;
    using Reader = std::function<State(const PatchClashConfig &)>;
    using Writer = std::function<PatchClashConfig(const PatchClashConfig &, const State &)>;

    [[nodiscard]] virtual Reader stateReader() const = 0;
    [[nodiscard]] virtual Writer stateWriter() const = 0;
    /// The text that explains the set, below its list and in its empty state.
    [[nodiscard]] virtual QString description(const AppLocalizations &l10n) const = 0;

    /// A selection of the patch through the state and then `selector`.
    template <typename F> [[nodiscard]] auto select(F selector) const
    {
        return patchClashConfigProvider.select([read = stateReader(), selector = std::move(selector)](
                                                   const PatchClashConfig &patch) { return selector(read(patch)); });
    }

    /// The current state, read once.
    [[nodiscard]] State read(ProviderContainer &container) const
    {
        return stateReader()(container.read(patchClashConfigProvider));
    }

    /// One read-modify-write of the patch; an equal patch changes nothing.
    void update(ProviderContainer &container, const Change &change) const
    {
        container.notifier(patchClashConfigProvider)
            .update([read = stateReader(), write = stateWriter(), &change](
                        const PatchClashConfig &patch) { return write(patch, change(read(patch))); });
    }

    [[nodiscard]] std::function<M(const PatchClashConfig &)> modelReader() const override
    {
        return [read = stateReader()](const PatchClashConfig &patch) { return read(patch).model; };
    }

    [[nodiscard]] std::function<void(ProviderContainer &, const typename OverrideModel<M>::ModelChange &)>
    modelUpdater() const override
    {
        return [read = stateReader(), write = stateWriter()](
                   ProviderContainer &container, const typename OverrideModel<M>::ModelChange &change) {
            container.notifier(patchClashConfigProvider).update([&](const PatchClashConfig &patch) {
                State state = read(patch);
                state.model = change(state.model);
                return write(patch, state);
            });
        };
    }
};

/// @brief The one concrete target: an override set of the app-wide patch,
/// given as its read, its write and its description.
template <OverrideKey K, typename M> class PatchOverrideTarget final : public OverrideTarget<K, M> {
public:
    using typename OverrideTarget<K, M>::Reader;
    using typename OverrideTarget<K, M>::Writer;

    PatchOverrideTarget(Reader read, Writer write, L10nText description)
        : read_(std::move(read))
        , write_(std::move(write))
        , description_(std::move(description))
    {
    }

    [[nodiscard]] Reader stateReader() const override { return read_; }
    [[nodiscard]] Writer stateWriter() const override { return write_; }
    [[nodiscard]] QString description(const AppLocalizations &l10n) const override { return description_(l10n); }

private:
    Reader read_;
    Writer write_;
    L10nText description_;
};

/// @brief The base of the value fields of a model M: the row a key is
/// edited with, and the reset of its value.
template <typename M> class OverrideField {
public:
    virtual ~OverrideField() = default;

    /// The model with this key's value replaced by its value in `defaults`.
    [[nodiscard]] virtual M reset(const M &model, const M &defaults) const = 0;

    /// The row of this field's kind over `model`, titled by `title`, owned
    /// by `parent`. Its value follows the model; its writes go through it.
    [[nodiscard]] virtual OverrideRow *build(
        ProviderContainer &container, const OverrideModel<M> &model, L10nText title, QObject *parent) const = 0;
};

/// @brief A field over one value V of the model.
template <typename M, typename V> class ValueOverrideField : public OverrideField<M> {
public:
    using Getter = std::function<V(const M &)>;
    using Setter = std::function<M(const M &, const V &)>;

    ValueOverrideField(Getter getter, Setter setter)
        : getter(std::move(getter))
        , setter(std::move(setter))
    {
    }

    [[nodiscard]] M reset(const M &model, const M &defaults) const override { return setter(model, getter(defaults)); }

    Getter getter;
    Setter setter;

protected:
    /// A binding that shows the getter's value and writes through the
    /// setter.
    [[nodiscard]] SettingBinding *bind(
        ProviderContainer &container, const OverrideModel<M> &model, QObject *parent) const
    {
        return SettingBinding::create(
            container, model.template selectModel<V>(getter), model.template modelWriter<V>(setter), parent);
    }
};

/// A switch.
template <typename M> class ToggleOverrideField final : public ValueOverrideField<M, bool> {
public:
    using ValueOverrideField<M, bool>::ValueOverrideField;

    [[nodiscard]] OverrideRow *build(
        ProviderContainer &container, const OverrideModel<M> &model, L10nText title, QObject *parent) const override
    {
        auto *row = new OverrideRow(OverrideRow::Toggle, std::move(title), parent);
        row->setBinding(this->bind(container, model, row));
        return row;
    }
};

/// A text edited in an input dialog, trimmed; the empty text always passes.
template <typename M> class TextOverrideField final : public ValueOverrideField<M, QString> {
public:
    TextOverrideField(typename ValueOverrideField<M, QString>::Getter getter,
        typename ValueOverrideField<M, QString>::Setter setter, int maxLength,
        OverrideTextValidator validator = nullptr)
        : ValueOverrideField<M, QString>(std::move(getter), std::move(setter))
        , maxLength(maxLength)
        , validator(std::move(validator))
    {
    }

    [[nodiscard]] OverrideRow *build(
        ProviderContainer &container, const OverrideModel<M> &model, L10nText title, QObject *parent) const override
    {
        auto *row = new OverrideRow(OverrideRow::Text, std::move(title), parent);
        row->setMaxLength(maxLength);
        row->setAllowEmpty(true);
        const OverrideTextValidator check = validator;
        row->setValidator(check);
        // A refused entry is never written, whoever hands it over.
        const SettingWriter<QString> write = model.template modelWriter<QString>(this->setter);
        SettingWriter<QString> checked = [write, check](ProviderContainer &target, const QString &value) {
            const QString trimmed = value.trimmed();
            if (trimmed.isEmpty() || !check || !check(trimmed, currentAppLocalizations())) {
                write(target, trimmed);
            }
        };
        row->setBinding(
            SettingBinding::create(container, model.template selectModel<QString>(this->getter), checked, row));
        return row;
    }

    int maxLength;
    OverrideTextValidator validator;
};

/// A list of texts edited in the list editor, `maxLength` characters an
/// item; `itemValidator` checks each item.
template <typename M> class ListOverrideField final : public ValueOverrideField<M, QStringList> {
public:
    ListOverrideField(typename ValueOverrideField<M, QStringList>::Getter getter,
        typename ValueOverrideField<M, QStringList>::Setter setter, int maxLength,
        OverrideTextValidator itemValidator = nullptr)
        : ValueOverrideField<M, QStringList>(std::move(getter), std::move(setter))
        , maxLength(maxLength)
        , itemValidator(std::move(itemValidator))
    {
    }

    [[nodiscard]] OverrideRow *build(
        ProviderContainer &container, const OverrideModel<M> &model, L10nText title, QObject *parent) const override
    {
        auto *row = new OverrideRow(OverrideRow::List, std::move(title), parent);
        row->setMaxLength(maxLength);
        row->setValidator(itemValidator);
        const OverrideTextValidator check = itemValidator;
        const SettingWriter<QStringList> write = model.template modelWriter<QStringList>(this->setter);
        SettingWriter<QStringList> checked = [write, check](ProviderContainer &target, const QStringList &items) {
            if (check) {
                for (const QString &item : items) {
                    if (check(item, currentAppLocalizations())) {
                        return;
                    }
                }
            }
            write(target, items);
        };
        row->setBinding(
            SettingBinding::create(container, model.template selectModel<QStringList>(this->getter), checked, row));
        return row;
    }

    int maxLength;
    OverrideTextValidator itemValidator;
};

/// An integer edited as text: decimal, or "0x" and hexadecimal digits.
template <typename M> class NumberOverrideField final : public ValueOverrideField<M, std::int64_t> {
public:
    static constexpr std::int64_t defaultMax = std::numeric_limits<std::int32_t>::max();

    NumberOverrideField(typename ValueOverrideField<M, std::int64_t>::Getter getter,
        typename ValueOverrideField<M, std::int64_t>::Setter setter, std::int64_t min = 0,
        std::int64_t max = defaultMax, int maxLength = 10)
        : ValueOverrideField<M, std::int64_t>(std::move(getter), std::move(setter))
        , min(min)
        , max(max)
        , maxLength(maxLength)
    {
    }

    [[nodiscard]] OverrideRow *build(
        ProviderContainer &container, const OverrideModel<M> &model, L10nText title, QObject *parent) const override
    {
        auto *row = new OverrideRow(OverrideRow::Number, title, parent);
        row->setMaxLength(maxLength);
        const std::int64_t low = min;
        const std::int64_t high = max;
        row->setValidator([title, low, high](const QString &entry, const AppLocalizations &) {
            return validateOverrideNumber(entry, title, low, high);
        });
        // The row shows and edits the decimal text; only an entry that
        // passes the check is converted and written.
        const SettingWriter<std::int64_t> write = model.template modelWriter<std::int64_t>(this->setter);
        SettingWriter<QString> convert = [write, title, low, high](ProviderContainer &target, const QString &entry) {
            if (validateOverrideNumber(entry, title, low, high)) {
                return;
            }
            write(target, *parseOverrideNumber(entry));
        };
        auto getter = this->getter;
        row->setBinding(SettingBinding::create(container,
            model.template selectModel<QString>([getter](const M &value) { return QString::number(getter(value)); }),
            convert, row));
        return row;
    }

    std::int64_t min;
    std::int64_t max;
    int maxLength;
};

/// An enumeration's member name ("lru", "blacklist"); any other value's
/// text form.
template <typename V> [[nodiscard]] QString overrideNameOf(const V &value)
{
    if constexpr (SharedEnum<V>) {
        return enumName(value);
    } else {
        return QVariant::fromValue(value).toString();
    }
}

/// One of a fixed list of values, offered in a popup.
template <typename M, typename V> class OptionsOverrideField final : public ValueOverrideField<M, V> {
public:
    OptionsOverrideField(typename ValueOverrideField<M, V>::Getter getter,
        typename ValueOverrideField<M, V>::Setter setter, QList<V> choices,
        std::function<QString(const V &)> nameOf = overrideNameOf<V>)
        : ValueOverrideField<M, V>(std::move(getter), std::move(setter))
        , choices(std::move(choices))
        , nameOf(std::move(nameOf))
    {
    }

    [[nodiscard]] OverrideRow *build(
        ProviderContainer &container, const OverrideModel<M> &model, L10nText title, QObject *parent) const override
    {
        auto *row = new OverrideRow(OverrideRow::Options, std::move(title), parent);
        QVariantList options;
        QStringList names;
        for (const V &choice : choices) {
            options.append(SettingVariant<V>::to(choice));
            names.append(nameOf(choice));
        }
        row->setOptions(options, names);
        // Only an offered value is written.
        const SettingWriter<V> write = model.template modelWriter<V>(this->setter);
        SettingWriter<V> offered = [write, choices = choices](ProviderContainer &target, const V &value) {
            if (choices.contains(value)) {
                write(target, value);
            }
        };
        row->setBinding(SettingBinding::create(container, model.template selectModel<V>(this->getter), offered, row));
        return row;
    }

    QList<V> choices;
    std::function<QString(const V &)> nameOf;
};

/// @brief The description of one override set: which keys it offers, and
/// how each is labelled, grouped, explained, reset and edited.
template <OverrideKey K, typename M> class OverrideSpec {
public:
    using State = OverrideState<K, M>;
    /// A group of keys under its title.
    using Section = std::pair<QString, QList<K>>;

    virtual ~OverrideSpec() = default;

    [[nodiscard]] virtual const OverrideTarget<K, M> &target() const = 0;
    /// The keys the user may add, in display order.
    [[nodiscard]] virtual const QList<K> &offeredKeys() const = 0;
    /// The values a key takes when it is added or removed.
    [[nodiscard]] virtual const M &defaults() const = 0;
    [[nodiscard]] virtual std::shared_ptr<const OverrideField<M>> fieldOf(K key) const = 0;
    [[nodiscard]] virtual QString labelOf(K key, const AppLocalizations &l10n) const = 0;
    [[nodiscard]] virtual QString sectionOf(K key, const AppLocalizations &l10n) const = 0;
    [[nodiscard]] virtual std::optional<L10nText> descriptionOf(K key) const = 0;

    /// The keys grouped by `sectionOf`: groups in the order their title is
    /// first met, keys in their input order within a group.
    [[nodiscard]] QList<Section> sectionsOf(const AppLocalizations &l10n, const QList<K> &keys) const
    {
        QList<Section> sections;
        for (K key : keys) {
            const QString title = sectionOf(key, l10n);
            auto found = std::find_if(
                sections.begin(), sections.end(), [&title](const Section &section) { return section.first == title; });
            if (found == sections.end()) {
                sections.append({title, {key}});
            } else {
                found->second.append(key);
            }
        }
        return sections;
    }

    /// The explanations of the keys that have one, one per line; none when
    /// no key has one.
    [[nodiscard]] std::optional<QString> footerOf(const QList<K> &keys, const AppLocalizations &l10n) const
    {
        QStringList lines;
        for (K key : keys) {
            if (const std::optional<L10nText> description = descriptionOf(key)) {
                lines.append((*description)(l10n));
            }
        }
        if (lines.isEmpty()) {
            return std::nullopt;
        }
        return lines.join(u'\n');
    }

    /// The state without `removed`, each removed key's value back at its
    /// default, so that the stored section keeps no edited value of a key
    /// that is not selected.
    [[nodiscard]] State withoutKeys(const State &state, const QList<K> &removed) const
    {
        State next = state;
        for (K key : removed) {
            next.model = fieldOf(key)->reset(next.model, defaults());
            next.keys.remove(key);
        }
        return next;
    }

    /// The state with `key` appended to the selected keys, its value at its
    /// default whatever the model held.
    [[nodiscard]] State withKey(const State &state, K key) const
    {
        State next = state;
        next.model = fieldOf(key)->reset(next.model, defaults());
        next.keys.insert(key);
        return next;
    }

    /// The offered keys that are selected, in the offered order.
    [[nodiscard]] QList<K> shownKeys(const OverrideKeySet<K> &selected) const
    {
        QList<K> shown;
        for (K key : offeredKeys()) {
            if (selected.contains(key)) {
                shown.append(key);
            }
        }
        return shown;
    }

    /// The offered keys that are not selected, in the offered order.
    [[nodiscard]] QList<K> availableKeys(const OverrideKeySet<K> &selected) const
    {
        QList<K> available;
        for (K key : offeredKeys()) {
            if (!selected.contains(key)) {
                available.append(key);
            }
        }
        return available;
    }
};

} // namespace tovrin
