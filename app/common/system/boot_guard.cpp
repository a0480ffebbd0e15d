/*
 * Supplies a constant start-up decision and its text forms: evaluate() ignores the profile and
 * returns a default BootDecision, and close() finishes without waiting for anything.
 */
#include "common/system/boot_guard.h"

namespace tovrin {

QString toName(BootRecovery recovery)
{
    switch (recovery) {
    case BootRecovery::none:
        // Breaks out to the shared return, so a value outside the enumerators also gives "none".
        break;
    }
    return QStringLiteral("none");
}

QString toString(BootRecovery recovery)
{
    return QStringLiteral("BootRecovery.") + toName(recovery);
}

QString BootDecision::toString() const
{
    // Each arg() fills the lowest-numbered marker still left, so the calls must stay in the order
    // %1 to %5.
    return QStringLiteral("BootDecision(%1, failures: %2, profile: %3, confirmed: %4, exit: %5)")
        .arg(toName(recovery))
        .arg(failures)
        .arg(profile ? QString::number(*profile) : QStringLiteral("null"))
        .arg(confirmed ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(exit ? QString::number(*exit) : QStringLiteral("-"));
}

BootGuard &BootGuard::instance()
{
    static BootGuard guard;
    return guard;
}

BootDecision BootGuard::evaluate(std::optional<std::int64_t> /*currentProfileId*/) const
{
    return BootDecision{};
}

QCoro::Task<void> BootGuard::close()
{
    co_return;
}

} // namespace tovrin
