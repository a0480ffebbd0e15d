#pragma once

#include "common/system/boot_guard.h"
#include "manager/app_start.h"
#include "models/config.h"
#include "models/profile.h"
#include "providers/state/theme.h"
#include "state/provider_container.h"

#include <QColor>
#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

namespace tovrin {

/// @brief What start-up reaches outside itself. The defaults are the
/// process's own stores and platform; tests replace single entries.
struct BootstrapServices {
    /// Takes the single-instance lock of the data directory.
    std::function<QCoro::Task<bool>()> acquireLock;
    /// Ends the process at once with the code (the log flushed first).
    std::function<void(int code)> endProcess;
    /// Brings stored data up to date and gives the settings document.
    std::function<QCoro::Task<Config>()> migrate;
    /// Stores the settings document; false when it was not written.
    std::function<QCoro::Task<bool>(Config)> saveConfig;
    /// Every stored profile in its stored order.
    std::function<QCoro::Task<QList<Profile>>()> queryProfiles;
    /// Stores each profile's position in the list as its order.
    std::function<void(ProviderContainer &, const QList<Profile> &)> reorderProfiles;
    /// The desktop's accent colour, or none; may throw.
    std::function<QCoro::Task<std::optional<QColor>>()> accentColor;
    /// The system's core palette (tones by index), or none; may throw.
    std::function<QCoro::Task<std::optional<QList<quint32>>>()> corePalette;
    /// Overrides the run's container is made with after the state's and
    /// the document's (the shell's seams).
    std::function<std::vector<BuildOverride>()> seams;

    /// The process's own services.
    [[nodiscard]] static BootstrapServices platform();
};

/// @brief The synchronous half of start-up: everything before the first
/// frame, from the single-instance lock to the sized, still hidden window.
class Bootstrap {
public:
    /// The accent colour when the desktop names none.
    static constexpr QRgb defaultAccentColor = 0xFF1F5EFF;
    /// The colour library's common tonal palette size.
    static constexpr int tonalPaletteSize = 13;

    explicit Bootstrap(BootstrapServices services = BootstrapServices::platform());

    /// The global `bootstrap`, made on first use.
    static Bootstrap &instance();

    /// The boot decision of this run: none, 0 failures, not confirmed until
    /// the data is read.
    [[nodiscard]] const BootDecision &bootDecision() const { return bootDecision_; }
    /// What start-up reaches; the entry adds the shell's seams before init.
    [[nodiscard]] BootstrapServices &services() { return services_; }

    /// Sets the build environment and the process-wide handles, asks for the
    /// system's colours and then reads the data; answers the run's container.
    QCoro::Task<ProviderContainer *> init(int osMajorVersion);
    /// `_initData`: the single-instance claim, package information,
    /// migration, boot decision, controller secret, container, colours,
    /// profile order, locale and window, in this order.
    QCoro::Task<ProviderContainer *> initData(int osMajorVersion, DynamicColorState colors);
    /// Returns only once this process owns the data directory; a second
    /// instance logs its line and ends with 0.
    QCoro::Task<void> claimDataDirectory();
    /// The accent colour (else the default) and the palette's seeds.
    QCoro::Task<DynamicColorState> initDynamicColor();

    /// The start after the first frame (`_initApp`), the first time only;
    /// marks the run attached once it is done.
    QCoro::Task<void> attach(AppStartActions actions);

private:
    BootstrapServices services_;
    BootDecision bootDecision_;
    bool attachStarted_ = false;
};

/// The global `bootstrap`.
inline Bootstrap &bootstrap()
{
    return Bootstrap::instance();
}

/// The settings document with a controller secret consistent with its
/// switch; `changed` tells whether it had to change (and so be saved).
[[nodiscard]] Config withConsistentControllerSecret(const Config &config, bool *changed);

/// The tone's 32-bit ARGB value as a colour.
[[nodiscard]] QColor toneColor(quint32 argb);

} // namespace tovrin
