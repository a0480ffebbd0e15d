#pragma once

// The two tolerant readers under every reader of stored JSON. Stored JSON (the
// settings document, profile overrides, the database's JSON columns) must
// never stop the application from starting or a list from loading, so a
// damaged value is dropped or replaced, and the loss is logged in one line.

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrin {

namespace converter_detail {

/// Answers whether a candidate value would be accepted in its place.
using Acceptance = std::function<bool(const Json &)>;

/// How many trial decodes run on this thread right now. A reader nested in a
/// record's decoder must stay silent while an enclosing salvage probes.
int &probeDepth();

/// Logs through the log sink, unless a trial decode is running.
void logDiscarded(const QString &message);

/// Raises the probe depth around the step, also when it throws.
template <class Step> decltype(auto) probing(Step &&step)
{
    struct Guard {
        Guard() { ++probeDepth(); }
        ~Guard() { --probeDepth(); }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
    } guard;
    return std::forward<Step>(step)();
}

/// The value to keep (possibly repaired), or nullopt to drop it. Dropped
/// paths are appended to `discarded`.
std::optional<Json> salvage(const Json &value, const Acceptance &test, QStringList &discarded, const QString &path);
Json salvageEntries(const Json &map, const Acceptance &test, QStringList &discarded, const QString &path);
Json salvageItems(const Json &list, const Acceptance &test, QStringList &discarded, const QString &path);

QString firstErrorText(const std::exception_ptr &error);

template <class T, class F, class... Args>
using ResultOf = std::conditional_t<std::is_void_v<T>, std::decay_t<std::invoke_result_t<F, Args...>>, T>;

} // namespace converter_detail

/// Runs a record's decoder; when it throws, drops only the entries (at any
/// depth) that make it fail, logs their key paths in one line
/// ("Discarded damaged <what> values a.b, rules[2]: <error>") and decodes
/// what is left. Only that last decode can still throw.
///
/// T may be left out: it is then the decoder's result type.
/// `fromJson` takes `const Json &` (a map) and throws on data it rejects.
template <class T = void, class FromJson>
converter_detail::ResultOf<T, FromJson, const Json &> decodeSalvaging(
    const QString &what, const Json &json, FromJson &&fromJson)
{
    using namespace converter_detail;
    using Result = ResultOf<T, FromJson, const Json &>;
    std::exception_ptr firstError;
    try {
        return static_cast<Result>(std::invoke(fromJson, json));
    } catch (...) {
        firstError = std::current_exception();
    }

    const Acceptance accepts = [&fromJson](const Json &candidate) {
        if (!candidate.is_object()) {
            return false;
        }
        try {
            (void)std::invoke(fromJson, candidate);
            return true;
        } catch (...) {
            return false;
        }
    };
    QStringList discarded;
    // A document that is not a map at all keeps nothing: it is read as an
    // empty one.
    const Json salvaged = probing(
        [&] { return json.is_object() ? salvageEntries(json, accepts, discarded, QString()) : Json::object(); });
    logDiscarded(QStringLiteral("Discarded damaged %1 values %2: %3")
                     .arg(what, discarded.join(QStringLiteral(", ")), firstErrorText(firstError)));
    return probing([&]() -> Result { return static_cast<Result>(std::invoke(fromJson, salvaged)); });
}

/// Runs `decode`; when it throws anything, logs
/// "Discarded damaged <what> and restored defaults: <error>" and returns what
/// `fallback` returns (an error of `fallback` reaches the caller).
template <class T = void, class Decode, class Fallback>
converter_detail::ResultOf<T, Decode> decodeOrRestoreDefault(const QString &what, Decode &&decode, Fallback &&fallback)
{
    using namespace converter_detail;
    using Result = ResultOf<T, Decode>;
    try {
        return static_cast<Result>(std::invoke(decode));
    } catch (...) {
        logDiscarded(QStringLiteral("Discarded damaged %1 and restored defaults: %2")
                         .arg(what, firstErrorText(std::current_exception())));
    }
    return static_cast<Result>(std::invoke(fallback));
}

} // namespace tovrin
