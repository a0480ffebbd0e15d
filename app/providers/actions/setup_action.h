#pragma once

#include "common/config/config_builder.h"
#include "core/core_controller.h"
#include "core/records/setup_params.h"
#include "models/network_props.h"
#include "models/patch_clash_config.h"
#include "models/profile.h"
#include "models/setup_state.h"
#include "providers/actions/action_state.h"
#include "providers/actions/serial_task_scheduler.h"
#include "providers/actions/setup_action_running.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

namespace tovrin {

/// How one setup run ended.
enum class SetupTaskResult {
    completed,
    failed,
    /// A fresh TUN authorisation needs a core restart before the core can
    /// open the device; the restart applies again.
    handoffToCoreRestart,
};

/// @brief One configuration build: the text for the core, its digest and
/// counts, and for a profile the core reads itself, the base the text is
/// laid over.
struct SetupBuild {
    /// Present when the text is an overlay on a profile file the core reads.
    std::optional<SetupBase> base;
    ConfigCounts counts;
    QString md5;
    QString yaml;
    bool operator==(const SetupBuild &) const = default;
};

/// @brief What the core's running configuration was made from; compared by
/// value to tell whether an input changed since.
struct AppliedInputs {
    SetupState state;
    PatchClashConfig patch;
    NetworkProps network;
    /// The parameters without selections and base: only the test URL and
    /// the certificate switch take part.
    SetupParams params;
    bool operator==(const AppliedInputs &) const = default;
};

/// @brief The providers the setup hands to the configuration build.
struct InjectedProviders {
    /// Proxy provider name to the core's definition (a map).
    Json proxies = Json::object();
    /// Rule provider label to the core's definition.
    Json rules = Json::object();
    bool operator==(const InjectedProviders &) const = default;
};

/// @brief Turns the current profile and the settings into the core's running
/// configuration, one apply at a time, and pushes the settings a running
/// core takes live; its running side (listener, run time) is the base
/// class. Kept for the whole run.
class SetupAction : public SetupActionRunning {
public:
    using PreloadInvoke = CoreController::PreloadInvoke;

    SetupAction();
    ~SetupAction() override;

    /// Cancels the pending debounced calls when the action leaves the container.
    ActionState build() override;

    /// One setup run on the setup queue: true unless it failed. With
    /// `preloadInvoke` (run beside the core's setup) a failed apply is
    /// raised to the caller after the indicator has ended.
    QCoro::Task<bool> applyProfile(bool force = false, PreloadInvoke preloadInvoke = {}, bool silence = false) override;
    /// applyProfile after 600 ms of quiet, silent; a forced request stays
    /// forced until the apply fires, whatever follows it.
    void applyProfileDebounce(bool force = false) override;
    /// A forced apply after a profile switch; true before start-up has
    /// finished. Never raises: a failure is logged and answers false.
    QCoro::Task<bool> fullSetup();
    /// Pushes the live settings to the running core; never raises (failures
    /// are shown).
    QCoro::Task<void> updateConfig();
    void updateConfigDebounce();
    void changeMode(Mode mode);
    /// Asks for the TUN authorisation when TUN is on and the question is
    /// open: false when the core must be restarted first.
    QCoro::Task<bool> requestAdmin(bool tunEnabled);
    QCoro::Task<AuthorizeCode> authorizeCore();
    /// Makes the first profile current when the current id names none.
    std::optional<Profile> recoverMissingProfile();

    /// The build of one setup state with the effective patch.
    QCoro::Task<SetupBuild> getProfile(PatchClashConfig patch, SetupState state);
    /// The proxy and rule providers the groups and rules (and a custom
    /// profile's overrides) name; rule providers are prepared one by one.
    QCoro::Task<InjectedProviders> resolveInjectedProviders(
        SetupState state, QList<ProxyGroup> groups, QList<Rule> rules);

    /// The stored patch as the core gets it: TUN only once authorised, the
    /// external controller closed without a secret (both off in safe mode).
    [[nodiscard]] PatchClashConfig effectivePatchConfig(const PatchClashConfig &stored) const;
    /// The parameters of a setup from the live settings, without a base.
    [[nodiscard]] SetupParams setupParams() const;
    /// The parameters as the applied inputs hold them: no selections, no base.
    [[nodiscard]] SetupParams appliedParams() const;

    /// Drops a pending debounced apply and its force (the run stopped).
    void cancelPendingApply() override;
    /// Whether the configuration the core accepted last was built from the
    /// current inputs; false when none was accepted or the inputs cannot be
    /// read.
    QCoro::Task<bool> inputsApplied() override;

    [[nodiscard]] const std::optional<AppliedInputs> &appliedInputs() const { return appliedInputs_; }
    [[nodiscard]] bool pendingForce() const { return pendingForce_; }
    [[nodiscard]] SerialTaskScheduler &setupScheduler() { return *setupScheduler_; }

private:
    QCoro::Task<SetupTaskResult> runSetup(bool force, PreloadInvoke preloadInvoke, bool silence);
    QCoro::Task<bool> restartCoreAfterAuthorization();
    QCoro::Task<void> refresh();
    QCoro::Task<bool> fireDebouncedApply();

    std::unique_ptr<SerialTaskScheduler> setupScheduler_;
    std::optional<AppliedInputs> appliedInputs_;
    bool pendingForce_ = false;
};

extern const NotifierProvider<SetupAction> setupActionProvider;

} // namespace tovrin
