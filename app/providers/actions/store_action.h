#pragma once

#include "providers/actions/action_state.h"
#include "state/provider_container.h"

#include <QCoroTask>

namespace tovrin {

class Preferences;

/// The preference store the settings are saved to; the process-wide one
/// unless a test seeds another.
extern const Provider<Preferences *> preferencesProvider;

/// @brief Saves the settings document.
class StoreAction : public Notifier<ActionState> {
public:
    /// A save still pending when the action leaves the container is dropped.
    ActionState build() override;

    /// Saves the document 600 ms after the last call; the document is read
    /// when the save runs, so a burst of changes is saved once, as it ended.
    void savePreferencesDebounce();
    /// Saves the current document at once.
    QCoro::Task<bool> savePreferences();
};

extern const NotifierProvider<StoreAction> storeActionProvider;

} // namespace tovrin
