#pragma once

#include "models/script.h"
#include "providers/actions/action_alive.h"
#include "providers/actions/action_state.h"
#include "state/provider_container.h"

#include <QCoroTask>

#include <cstdint>

namespace tovrin {

/// @brief Downloads configuration scripts again and stores them.
class ScriptsAction : public Notifier<ActionState> {
public:
    ActionState build() override { return {}; }

    /// Under the script's updating key: downloads its URL into its file,
    /// stamps it with the time, and stores it (`putScript`). The key stops
    /// whatever happens; a failure then passes on, and the stored script
    /// keeps its old text and time.
    QCoro::Task<void> updateScript(Script script);
    /// Stores the script and re-applies the current profile (debounced, not
    /// forced) when that profile runs this script.
    void putScript(const Script &script);

private:
    void applyIfInUse(std::int64_t scriptId);

    ActionAlive alive_;
};

/// Kept for the whole run.
extern const NotifierProvider<ScriptsAction> scriptsActionProvider;

} // namespace tovrin
