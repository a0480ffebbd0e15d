/*
 * Passes a configuration as JSON text through a replaceable script evaluator and parses the answer
 * back, accepting nothing but a JSON object.
 */
#include "common/config/javascript.h"

#include "base/common_print.h"
#include "base/message_exception.h"

#include <stdexcept>

namespace tovrin {

ScriptEvaluator &scriptEvaluator()
{
    static ScriptEvaluator evaluator = [](QString, QString) -> QCoro::Task<QString> {
        throw std::logic_error("the script engine is not initialised");
        // Never reached, but it makes the lambda a coroutine, so the throw is stored in the task
        // and surfaces at the co_await.
        co_return QString();
    };
    return evaluator;
}

QCoro::Task<Json> handleEvaluate(QString script, Json config)
{
    // A missing key and an explicit null both become {}, so the script can index the providers
    // without a check.
    if (!config.contains("proxy-providers") || config["proxy-providers"].is_null()) {
        config["proxy-providers"] = Json::object();
    }
    const QString configText = toJsonText(config);
    QString answer;
    QString failure;
    bool failed = false;
    try {
        // Copied, so that an evaluator swapped meanwhile cannot vanish under us.
        const ScriptEvaluator evaluate = scriptEvaluator();
        answer = co_await evaluate(std::move(script), configText);
    } catch (...) {
        failed = true;
        failure = errorText(std::current_exception());
    }
    if (failed) {
        throw MessageException(failure);
    }
    // Parsed outside the try block, so an exception from parseJson reaches the caller unconverted.
    Json result = parseJson(answer);
    if (!result.is_object()) {
        throw MessageException(QStringLiteral("script did not return a configuration object"));
    }
    co_return result;
}

} // namespace tovrin
