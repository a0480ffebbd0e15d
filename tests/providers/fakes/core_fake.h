#pragma once

#include "core/core_handler_interface.h"
#include "core/core_protocol.h"
#include "core/records/core_method_exception.h"
#include "providers/fakes/gate.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

namespace tovrin::test {

/// @brief A core facade that records the methods it is asked, by name, and
/// answers from a table: `answers` per method (true for a listener command
/// and a zero traffic sample by default), none when the method is in
/// `unanswered`, an error when it is in `failing`. A method with a closed
/// gate waits there first.
class FakeCore : public CoreHandlerInterface {
public:
    QStringList sent;
    /// The arguments of each method's last request.
    QHash<CoreMethod, Json> arguments;
    QHash<CoreMethod, Json> answers;
    QSet<CoreMethod> unanswered;
    QSet<CoreMethod> failing;
    QHash<CoreMethod, Gate> gates;
    QStringList *journal = nullptr;

    /// How many requests of the method were sent.
    [[nodiscard]] int count(CoreMethod method) const { return static_cast<int>(sent.count(enumName(method))); }

    QCoro::Task<std::optional<Json>> invokeMethod(
        CoreMethod method, std::optional<Json> args, std::optional<std::chrono::milliseconds>, JsonKind) override
    {
        sent.append(enumName(method));
        arguments.insert(method, args.value_or(Json()));
        if (journal != nullptr) {
            journal->append(QStringLiteral("core.") + enumName(method));
        }
        if (gates.contains(method)) {
            const Gate gate = gates.value(method);
            co_await gate.pass();
        }
        if (failing.contains(method)) {
            throw CoreMethodException(QStringLiteral("transport_disconnected"), QStringLiteral("core gone"));
        }
        if (unanswered.contains(method)) {
            co_return std::nullopt;
        }
        if (answers.contains(method)) {
            co_return answers.value(method);
        }
        switch (method) {
        case CoreMethod::startListener:
        case CoreMethod::stopListener:
            co_return Json(true);
        case CoreMethod::getTraffic:
        case CoreMethod::getTotalTraffic:
            co_return Json::object({{"up", 0}, {"down", 0}});
        default:
            co_return Json("");
        }
    }
};

} // namespace tovrin::test
