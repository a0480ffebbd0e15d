#pragma once

// @brief One field of a settings section for a QML row: its current value,
// and a write that changes only that field.

#include "models/network_props.h"
#include "models/patch_clash_config.h"
#include "providers/config.h"
#include "state/provider_container.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrin {

/// Writes one value into its settings section.
template <typename V> using SettingWriter = std::function<void(ProviderContainer &, const V &)>;

/// How a field's value travels to QML and back: enumerations as their
/// number, an ordered text map as a list of [key, value] pairs, everything
/// else as itself. A QML value of the wrong shape reads as none.
template <typename V> struct SettingVariant {
    static QVariant to(const V &value)
    {
        if constexpr (std::is_enum_v<V>) {
            return QVariant::fromValue(static_cast<int>(value));
        } else {
            return QVariant::fromValue(value);
        }
    }
    static std::optional<V> from(const QVariant &value)
    {
        if constexpr (std::is_enum_v<V>) {
            bool ok = false;
            const int number = value.toInt(&ok);
            return ok ? std::optional<V>(static_cast<V>(number)) : std::nullopt;
        } else if constexpr (std::is_same_v<V, bool>) {
            return value.typeId() == QMetaType::Bool ? std::optional<V>(value.toBool()) : std::nullopt;
        } else if constexpr (std::is_same_v<V, QString>) {
            return value.canConvert<QString>() && value.isValid() ? std::optional<V>(value.toString()) : std::nullopt;
        } else if constexpr (std::is_same_v<V, QStringList>) {
            return value.canConvert<QStringList>() ? std::optional<V>(value.toStringList()) : std::nullopt;
        } else {
            return value.canConvert<V>() ? std::optional<V>(value.value<V>()) : std::nullopt;
        }
    }
};

template <> struct SettingVariant<QList<std::pair<QString, QString>>> {
    static QVariant to(const QList<std::pair<QString, QString>> &map);
    static std::optional<QList<std::pair<QString, QString>>> from(const QVariant &value);
};

/// @brief A settings field a row shows and writes. `value` follows one
/// selection of a settings provider, so a change to another field of the
/// same section notifies nobody; `write(value)` hands the value to the
/// field's writer, which updates the section's notifier with a copy in
/// which that field changed (an equal copy changes nothing).
///
/// Made by a page's C++ state; the container must outlive it.
class SettingBinding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a settings page's state")
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)

public:
    /// Over a selection of a settings provider, with its writer.
    template <typename P, typename V>
    static SettingBinding *create(ProviderContainer &container, const ProviderSelection<P, V> &selection,
        SettingWriter<V> writer, QObject *parent = nullptr)
    {
        auto *binding = new SettingBinding(parent);
        ProviderContainer *const target = &container;
        binding->write_ = [target, writer = std::move(writer)](const QVariant &value) {
            const std::optional<V> typed = SettingVariant<V>::from(value);
            if (typed) {
                writer(*target, *typed);
            }
        };
        ListenOptions options;
        options.fireImmediately = true;
        binding->subscription_ = container.listen(
            selection, [binding](const V &next) { binding->setValue(SettingVariant<V>::to(next)); }, options);
        return binding;
    }

    /// One member of a section's record, written through the section's own
    /// notifier.
    template <typename N, typename Member>
    static SettingBinding *field(
        ProviderContainer &container, const NotifierProvider<N> &provider, Member member, QObject *parent = nullptr)
    {
        using State = typename N::State;
        using V = std::remove_cvref_t<decltype(std::declval<const State &>().*member)>;
        SettingWriter<V> writer = [provider, member](ProviderContainer &target, const V &value) {
            target.notifier(provider).update([member, &value](State state) {
                state.*member = value;
                return state;
            });
        };
        return create(container, provider.select([member](const State &state) -> V { return state.*member; }),
            std::move(writer), parent);
    }

    [[nodiscard]] QVariant value() const { return value_; }
    /// Hands the value to the field's writer; a value of the wrong shape is
    /// dropped.
    Q_INVOKABLE void write(const QVariant &value);

signals:
    void valueChanged();

private:
    explicit SettingBinding(QObject *parent)
        : QObject(parent)
    {
    }
    void setValue(QVariant value);

    QVariant value_;
    std::function<void(const QVariant &)> write_;
    ProviderSubscription subscription_;
};

/// A writer into the network section: `apply(current, value)` gives the new
/// section.
template <typename V>
[[nodiscard]] SettingWriter<V> networkWriter(std::function<NetworkProps(const NetworkProps &, const V &)> apply)
{
    return [apply = std::move(apply)](ProviderContainer &container, const V &value) {
        container.notifier(networkSettingProvider).update([&apply, &value](const NetworkProps &current) {
            return apply(current, value);
        });
    };
}

/// The same over the app-wide patch; every row of the network page that
/// writes the patch goes through it, whatever field it changes.
template <typename V>
[[nodiscard]] SettingWriter<V> tunWriter(std::function<PatchClashConfig(const PatchClashConfig &, const V &)> apply)
{
    return [apply = std::move(apply)](ProviderContainer &container, const V &value) {
        container.notifier(patchClashConfigProvider).update([&apply, &value](const PatchClashConfig &current) {
            return apply(current, value);
        });
    };
}

/// A switch's binding over the flag `select` picks from the network section,
/// written through networkWriter(apply).
[[nodiscard]] SettingBinding *networkToggle(ProviderContainer &container,
    std::function<bool(const NetworkProps &)> select,
    std::function<NetworkProps(const NetworkProps &, const bool &)> apply, QObject *parent = nullptr);

} // namespace tovrin
