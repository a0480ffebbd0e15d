#pragma once

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

/// What start-up does to recover from a damaged start. Only `none` is used.
enum class BootRecovery { none };

/// "none".
[[nodiscard]] QString toName(BootRecovery recovery);
/// "BootRecovery.none".
[[nodiscard]] QString toString(BootRecovery recovery);

/// @brief The start-up decision: which recovery to run, if any.
struct BootDecision {
    BootRecovery recovery = BootRecovery::none;
    int failures = 0;
    std::optional<std::int64_t> profile;
    bool confirmed = false;
    std::optional<int> exit;

    bool operator==(const BootDecision &) const = default;

    /// "BootDecision(none, failures: 0, profile: null, confirmed: false, exit: -)".
    [[nodiscard]] QString toString() const;
};

/// @brief The start-up decision point for recovering from a damaged start.
/// This application never needs a recovery: the decision is constant and
/// closing does nothing.
class BootGuard {
public:
    /// The global `bootGuard`.
    static BootGuard &instance();

    /// The decision for a start with the current profile (not looked at).
    [[nodiscard]] BootDecision evaluate(std::optional<std::int64_t> currentProfileId) const;
    /// Completes at once.
    QCoro::Task<void> close();
};

/// The global `bootGuard`.
inline BootGuard &bootGuard()
{
    return BootGuard::instance();
}

} // namespace tovrin
