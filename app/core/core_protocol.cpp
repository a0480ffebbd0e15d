/*
 * Converts calls, errors and responses of the core protocol to and from JSON, and picks a log
 * level for failed calls. Optional members are left out when written, and on reading a missing key
 * and a null mean the same. A response can be read by copy or by move; the copying form delegates
 * to the moving one, so the rules are kept in one place.
 */
#include "core/core_protocol.h"

#include "base/json_read.h"
#include "core/desktop_core_transport.h"
#include "core/records/core_method_exception.h"

namespace tovrin {

namespace {

// Missing and null both give no value; anything else goes through jr::toString, which reports the
// key if it is not text.
std::optional<QString> optionalText(const Json &json, std::string_view key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return std::nullopt;
    }
    return jr::toString(*it, key);
}

} // namespace

Json CoreMethodCall::toJson() const
{
    Json out = Json::object();
    if (id) {
        out["id"] = *id;
    }
    out["method"] = toWord(method);
    out["arguments"] = arguments;
    return out;
}

// Without "arguments" the member stays a JSON null, the same value toJson writes for a call that
// has none.
CoreMethodCall CoreMethodCall::fromJson(const Json &json)
{
    jr::object(json);
    CoreMethodCall call;
    call.id = optionalText(json, "id");
    call.method = fromWordStrict<CoreMethod>(jr::toString(jr::required(json, "method"), "method"));
    if (const auto it = json.find("arguments"); it != json.end()) {
        call.arguments = *it;
    }
    return call;
}

Json CoreMethodError::toJson() const
{
    return Json{{"code", code}, {"message", message}, {"details", details}};
}

Json CoreMethodResponse::toJson() const
{
    Json out = Json::object();
    if (id) {
        out["id"] = *id;
    }
    out["result"] = result;
    if (error) {
        out["error"] = error->toJson();
    }
    if (file) {
        out["file"] = *file;
    }
    return out;
}

CoreMethodResponse CoreMethodResponse::fromJson(const Json &json)
{
    Json copy = json;
    return fromJson(std::move(copy));
}

// Only the result is moved out, because it can be large; id, error and file are copied. An "error"
// that is not an object, such as null, counts as no error.
CoreMethodResponse CoreMethodResponse::fromJson(Json &&json)
{
    jr::object(json);
    CoreMethodResponse response;
    response.id = optionalText(json, "id");
    if (const auto it = json.find("result"); it != json.end()) {
        response.result = std::move(*it);
    }
    if (const auto it = json.find("error"); it != json.end() && it->is_object()) {
        CoreMethodError error;
        error.code = jr::toString(jr::required(*it, "code"), "code");
        error.message = jr::toString(jr::required(*it, "message"), "message");
        if (const auto details = it->find("details"); details != it->end()) {
            error.details = *details;
        }
        response.error = std::move(error);
    }
    response.file = optionalText(json, "file");
    return response;
}

// Rethrows to find the type, so the pointer must hold an exception; a null one is undefined
// behaviour.
LogLevel coreFailureLogLevel(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError &) {
        return LogLevel::debug;
    } catch (const CoreMethodException &exception) {
        return exception.isCoreUnavailable() ? LogLevel::debug : LogLevel::warning;
    } catch (...) {
        return LogLevel::warning;
    }
}

} // namespace tovrin
