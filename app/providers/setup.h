#pragma once

#include "core/records/update_params.h"
#include "models/patch_clash_config.h"
#include "models/profile.h"
#include "models/setup_state.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

/// @brief The state every setup starts from: which profile is current, what
/// a setup of a profile needs from the database and the settings, which
/// settings changes need a new setup and which go live to a running core,
/// and whether the application is running or paused on this Wi-Fi.
///
/// The TUN authorisation state (`authorizedTunEnableProvider`) lives with the
/// runtime state in providers/app.h.

namespace tovrin {

/// The settings that only a new setup can bring to the core: the two network
/// switches the configuration is built with and the patch's setup-only part.
struct SetupPatch {
    bool appendSystemDns = false;
    bool bypassPrivateRoute = true;
    PatchClashConfig patchConfig;

    bool operator==(const SetupPatch &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

/// Label to id of every profile that is not custom, in list order.
using ProfileProviders = QList<std::pair<QString, std::int64_t>>;

/// The profile the settings name as current, or none.
extern const Provider<std::optional<Profile>> currentProfileProvider;

/// The profile with the given id (none for no id or an unknown one); a
/// member prints as "profileProvider(<id>)".
extern const ProviderFamily<std::optional<std::int64_t>, std::optional<Profile>> profileProvider;

/// For each profile that is not custom: its trimmed label (or its trimmed
/// default label when the label is blank) to its id; of two profiles with
/// one label the later one's id is kept, at the earlier one's place.
extern const Provider<ProfileProviders> profileProvidersProvider;

/// @brief Loads what a setup of one profile needs. Rebuilt when the profile,
/// the overrides it takes from the patch or the profile list change.
class SetupStateNotifier : public AsyncNotifier<SetupState> {
public:
    explicit SetupStateNotifier(std::optional<std::int64_t> profileId)
        : profileId_(profileId)
    {
    }

    QCoro::Task<SetupState> build() override;

private:
    std::optional<std::int64_t> profileId_;
};

/// The setup inputs of a profile (or of none); a member prints as
/// "setupStateProvider(<id>)". Await a member with readSetupState.
extern const NotifierProviderFamily<std::optional<std::int64_t>, SetupStateNotifier> setupStateProvider;

/// The loaded setup state of the profile: the member's value when it has
/// one, else the value its build gives.
[[nodiscard]] QCoro::Task<SetupState> readSetupState(
    ProviderContainer &container, std::optional<std::int64_t> profileId);

/// What a change needs a new setup for.
extern const Provider<SetupPatch> setupPatchProvider;

/// What a running core takes live: the patch's live part, the inbound
/// credentials and whether certificates go unchecked.
extern const Provider<UpdateParams> updateParamsProvider;

/// True while the proxy runs (a run time is counting).
extern const Provider<bool> isStartProvider;

/// True on a Wi-Fi the user excluded; an unknown Wi-Fi name matches nothing.
extern const Provider<bool> suspendProvider;

/// The text of a profile id argument: the number, or "null" for none.
[[nodiscard]] QString profileIdText(const std::optional<std::int64_t> &id);

} // namespace tovrin

template <> struct std::hash<tovrin::SetupPatch> {
    size_t operator()(const tovrin::SetupPatch &value) const noexcept { return value.hash(); }
};
