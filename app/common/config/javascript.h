#pragma once

#include "base/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tovrin {

/// @brief Runs a user script over a configuration: the script's text and the
/// configuration as JSON text in, the configuration the script made as JSON
/// text out. A script error fails the task.
using ScriptEvaluator = std::function<QCoro::Task<QString>(QString script, QString config)>;

/// The evaluator handleEvaluate() uses. The native bridge installs its own at
/// start; until then every evaluation fails with a state error.
ScriptEvaluator &scriptEvaluator();

/// The configuration the script makes of `config`. Any failure of the
/// evaluation becomes a MessageException with the error's text; an answer
/// that is JSON but not an object fails with MessageException
/// "script did not return a configuration object".
[[nodiscard]] QCoro::Task<Json> handleEvaluate(QString script, Json config);

} // namespace tovrin
