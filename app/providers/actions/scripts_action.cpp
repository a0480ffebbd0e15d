/*
 * Downloads a script again and, once it is stored, has the profile that runs it applied again.
 * updateScript does the download under an updating key and passes the result to putScript, which
 * stores it before asking for the apply.
 */
#include "providers/actions/scripts_action.h"

#include "common/net/request.h"
#include "common/net/resource_files.h"
#include "database/record_lists.h"
#include "providers/actions/profile_apply.h"
#include "providers/actions/updating_action.h"
#include "providers/app_path.h"

#include <exception>

namespace tovrin {

const NotifierProvider<ScriptsAction> scriptsActionProvider(QStringLiteral("scriptsActionProvider"));

QCoro::Task<void> ScriptsAction::updateScript(Script script)
{
    const Script given = script;
    const auto alive = alive_.flag();
    UpdatingKeys *keys = &ref().notifier(updatingKeysProvider);
    const QString key = given.updatingKey();
    const int token = keys->start(key);
    AppPath *paths = ref().read(appPathProvider);
    // The failure is held until the key has been stopped, then passed on at the end.
    std::exception_ptr error;
    try {
        QCoro::Task<Script> updating = ScriptExt::update(given, request(), *paths);
        const Script updated = co_await std::move(updating);
        ActionAlive::require(alive);
        putScript(updated);
    } catch (...) {
        error = std::current_exception();
    }
    // The key holder belongs to the providers, so it is left alone once they are gone.
    if (*alive) {
        keys->stop(key, token);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

void ScriptsAction::putScript(const Script &script)
{
    ref().notifier(scriptsProvider).put(script);
    applyIfInUse(script.id);
}

void ScriptsAction::applyIfInUse(std::int64_t scriptId)
{
    ProviderContainer &container = ref().container();
    const std::optional<Profile> current = currentProfileOf(container);
    // All three must hold: a profile that still names this script but extends another way is not
    // applied again.
    if (!current || current->extendType != ExtendType::script || current->scriptId != scriptId) {
        return;
    }
    ref().read(applyProfileRequestProvider)(container, false);
}

} // namespace tovrin
