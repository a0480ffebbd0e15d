#pragma once

// @brief The DNS override set: the app-wide patch's `dns` with its
// `dnsOverrideKeys`, and the title, group, explanation and value field of
// every `DnsOverrideKey`.

#include "l10n/app_localizations.h"
#include "models/dns.h"
#include "views/overrides/override_editor.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tovrin {

using DnsOverrideState = OverrideState<DnsOverrideKey, Dns>;

/// The key's title.
[[nodiscard]] QString label(DnsOverrideKey key, const AppLocalizations &l10n);
/// The title of the key's group: "Options", "Fake-IP", "Nameserver" or
/// "Fallback filter".
[[nodiscard]] QString section(DnsOverrideKey key, const AppLocalizations &l10n);
/// The key's explanation; four keys have one.
[[nodiscard]] std::optional<L10nText> description(DnsOverrideKey key);

/// The override state of a patch.
[[nodiscard]] DnsOverrideState patchDns(const PatchClashConfig &patch);
/// The patch holding `state`; every other field stays.
[[nodiscard]] PatchClashConfig setPatchDns(const PatchClashConfig &patch, const DnsOverrideState &state);
[[nodiscard]] QString patchDnsDescription(const AppLocalizations &l10n);

/// The text of a DNS mode as the mode row offers it ("fake-ip").
[[nodiscard]] QString enhancedModeValue(DnsMode mode);

/// @brief A policy map (pattern to servers), edited in the map editor with
/// keys of up to 512 and values of up to 2048 characters. A map with the
/// same entries as the stored one, in whatever order, writes nothing.
class PolicyField final : public ValueOverrideField<Dns, PolicyMap> {
public:
    using ValueOverrideField::ValueOverrideField;

    static constexpr int keyMaxLength = 512;
    static constexpr int valueMaxLength = 2048;

    [[nodiscard]] OverrideRow *build(
        ProviderContainer &container, const OverrideModel<Dns> &model, L10nText title, QObject *parent) const override;
};

/// Whether two policy maps hold the same keys with the same values.
[[nodiscard]] bool samePolicyEntries(const PolicyMap &a, const PolicyMap &b);

/// @brief The DNS page's override set: ten offered keys, every one of the 31 keys
/// described and editable.
class DnsOverrideSpec final : public OverrideSpec<DnsOverrideKey, Dns> {
public:
    [[nodiscard]] const OverrideTarget<DnsOverrideKey, Dns> &target() const override;
    [[nodiscard]] const QList<DnsOverrideKey> &offeredKeys() const override;
    [[nodiscard]] const Dns &defaults() const override;
    [[nodiscard]] std::shared_ptr<const OverrideField<Dns>> fieldOf(DnsOverrideKey key) const override;
    [[nodiscard]] QString labelOf(DnsOverrideKey key, const AppLocalizations &l10n) const override;
    [[nodiscard]] QString sectionOf(DnsOverrideKey key, const AppLocalizations &l10n) const override;
    [[nodiscard]] std::optional<L10nText> descriptionOf(DnsOverrideKey key) const override;
};

/// The one DNS override set.
[[nodiscard]] const DnsOverrideSpec &dnsOverrideSpec();

} // namespace tovrin
