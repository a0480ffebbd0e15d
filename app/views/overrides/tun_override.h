#pragma once

// @brief The TUN override set: the app-wide patch's `tunOverride` with its
// `tunOverrideKeys`, the seven keys the TUN section offers, and the label,
// explanation and value field of every `TunOverrideKey`.

#include "l10n/app_localizations.h"
#include "models/tun.h"
#include "views/overrides/override_editor.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tovrin {

using TunOverrideState = OverrideState<TunOverrideKey, ProfileTun>;

/// The key's title.
[[nodiscard]] QString label(TunOverrideKey key, const AppLocalizations &l10n);
/// The key's explanation; the route lists, MTU and GSO have none.
[[nodiscard]] std::optional<L10nText> description(TunOverrideKey key);

/// Whether the TUN section offers the key. The keys it does not offer still
/// apply when a stored patch selects them.
[[nodiscard]] bool isRead(TunOverrideKey key);
/// The offered keys in enumeration order.
[[nodiscard]] const QList<TunOverrideKey> &tunOverrideKeys();

/// The override state of a patch.
[[nodiscard]] TunOverrideState patchTun(const PatchClashConfig &patch);
/// The patch holding `state`; every other field stays.
[[nodiscard]] PatchClashConfig setPatchTun(const PatchClashConfig &patch, const TunOverrideState &state);
[[nodiscard]] QString patchTunDescription(const AppLocalizations &l10n);

/// The number of characters of an entry of a list of integers up to `max`:
/// its decimal digits.
[[nodiscard]] int numbersEntryLength(std::int64_t max);

/// @brief A list of integers edited as texts in the list editor: each
/// integer shown in decimal, entries as long as the maximum's digits, each
/// entry checked, and the list written only when every entry passes.
class NumbersOverrideField final : public ValueOverrideField<ProfileTun, QList<std::int64_t>> {
public:
    NumbersOverrideField(Getter getter, Setter setter, L10nText title, std::int64_t max, std::int64_t min);

    [[nodiscard]] OverrideRow *build(ProviderContainer &container, const OverrideModel<ProfileTun> &model,
        L10nText title, QObject *parent) const override;

    /// The entry check, named by the key's label.
    [[nodiscard]] std::optional<QString> check(const QString &entry) const;

    L10nText title;
    std::int64_t max;
    std::int64_t min;
    int maxLength;
};

/// The field of a list of integers between `min` and `max`.
[[nodiscard]] std::shared_ptr<const NumbersOverrideField> numbersField(NumbersOverrideField::Getter getter,
    NumbersOverrideField::Setter setter, L10nText title, std::int64_t max, std::int64_t min);

/// @brief The TUN section's override set: seven offered keys, every one of
/// the 15 keys described and editable, all under one "Options" group.
class TunOverrideSpec final : public OverrideSpec<TunOverrideKey, ProfileTun> {
public:
    [[nodiscard]] const OverrideTarget<TunOverrideKey, ProfileTun> &target() const override;
    [[nodiscard]] const QList<TunOverrideKey> &offeredKeys() const override;
    [[nodiscard]] const ProfileTun &defaults() const override;
    [[nodiscard]] std::shared_ptr<const OverrideField<ProfileTun>> fieldOf(TunOverrideKey key) const override;
    [[nodiscard]] QString labelOf(TunOverrideKey key, const AppLocalizations &l10n) const override;
    [[nodiscard]] QString sectionOf(TunOverrideKey key, const AppLocalizations &l10n) const override;
    [[nodiscard]] std::optional<L10nText> descriptionOf(TunOverrideKey key) const override;
};

/// The one TUN override set.
[[nodiscard]] const TunOverrideSpec &appTunOverrideSpec();

} // namespace tovrin
