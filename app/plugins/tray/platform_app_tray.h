#pragma once

#include "plugins/tray/tray.h"
#include "providers/seams/app_tray.h"
#include "providers/state/tray.h"

#include <optional>

namespace tovrin {

/// The delay beside a proxy: its milliseconds above 0, "Timeout" for -1,
/// "Failed" for 0 and any other failure.
[[nodiscard]] QString trayDelayText(std::int64_t delay);

/// @brief The status-bar item of this application: its icon, tooltip and
/// sixteen-row menu built from the tray state, and the traffic title.
class PlatformAppTray : public AppTray {
public:
    static constexpr auto iconFolder = "assets/images/tray/macos";

    explicit PlatformAppTray(Tray &tray);

    QCoro::Task<void> update(ProviderContainer *container, Traffic traffic, TrayState state) override;
    QCoro::Task<void> updateTitle(bool show, Traffic traffic) override;
    QCoro::Task<void> shutdown() override;

    /// The icon's asset: only safe mode changes it.
    [[nodiscard]] static QString getTrayIcon(bool running, bool safeMode, bool tunEnable);
    /// The whole description; the rows call the actions of `container`.
    [[nodiscard]] static TrayDescription buildDescription(ProviderContainer *container, const TrayState &state);

    [[nodiscard]] bool shutDown() const { return shutDown_; }

private:
    Tray *tray_;
    bool shutDown_ = false;
};

} // namespace tovrin
