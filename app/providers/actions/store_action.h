#pragma once

#include "models/config.h"
#include "providers/actions/action_alive.h"
#include "providers/actions/action_state.h"
#include "state/provider_container.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovrin {

class Preferences;

/// The preference store the settings are saved to; the process-wide one
/// unless a test seeds another.
extern const Provider<Preferences *> preferencesProvider;

/// @brief Saves the settings document.
///
/// A change the store refused must not stay on screen as if it were kept (it
/// would be gone at the next start): a failed save puts the nine sections
/// back, in one change, to the document last saved, or read at start when
/// none was saved yet, says so in a notice and logs
/// "Preferences save failed: " with the short error.
class StoreAction : public Notifier<ActionState> {
public:
    /// Takes the document as it stands as the one read at start, so the
    /// action must be made before the first change (listenConfigForSaving()
    /// does). A save still pending when the action leaves the container is
    /// dropped.
    ActionState build() override;

    /// Saves the document 600 ms after the last call; the document is read
    /// when the save runs, so a burst of changes is saved once, as it ended.
    void savePreferencesDebounce();
    /// Saves the current document at once; false when it could not be
    /// stored (the sections are then rolled back). A document equal to the
    /// one the store holds is not written again.
    QCoro::Task<bool> savePreferences();

    /// The document the store is known to hold: the last one saved, or,
    /// after a failed save, the one the sections went back to. None before
    /// the first save.
    [[nodiscard]] const std::optional<Config> &lastSaved() const { return documents_->stored; }

private:
    struct Documents {
        Config start;
        std::optional<Config> stored;
    };

    /// Puts every section back to the document last saved (or read at
    /// start); run while the container tells of the rollback ticket, so the
    /// sections change as one.
    void rollBack();

    /// Shared with a running save, which may outlive the action.
    std::shared_ptr<Documents> documents_ = std::make_shared<Documents>();
    ActionAlive alive_;
};

extern const NotifierProvider<StoreAction> storeActionProvider;

} // namespace tovrin
