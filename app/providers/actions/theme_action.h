#pragma once

#include "providers/actions/action_state.h"
#include "state/provider_container.h"

#include <QSizeF>

#include <memory>

namespace tovrin {

/// @brief Copies the platform brightness and the view size into the runtime
/// state after the next frame.
class ThemeAction : public Notifier<ActionState> {
public:
    ~ThemeAction() override;
    ActionState build() override { return {}; }

    /// After the next frame (asking for one), `systemBrightnessProvider`
    /// takes the platform's brightness.
    void updateBrightness();
    /// After the next frame, without asking for one, `viewSizeProvider`
    /// takes the size; of several calls before a frame the last wins.
    void updateViewSize(QSizeF size);

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const NotifierProvider<ThemeAction> themeActionProvider;

} // namespace tovrin
