#pragma once

#include <QQuickWindow>

namespace tovrin {

/// @brief The host's one main window, which holds the application's view.
///
/// It is made hidden and the host never shows it: the application alone
/// decides when it appears. A Qt window is not ordered in at creation, so
/// it is hidden at launch from the start.
class MainHostWindow : public QQuickWindow {
public:
    MainHostWindow();

    /// Always true: the window is hidden from its creation on.
    [[nodiscard]] bool hiddenAtLaunchConfigured() const { return true; }
};

} // namespace tovrin
