/*
 * Pins down a boot guard whose decision, with or without a profile id, equals a default-built
 * BootDecision, and checks the text forms of its types.
 */
#include "common/system/boot_guard.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(BootGuard, DecisionIsAlwaysNoRecovery)
{
    const BootDecision expected{};
    // The id 42 does not show up in the decision: its text still says profile: null.
    for (const std::optional<std::int64_t> profile : {std::optional<std::int64_t>(), std::optional<std::int64_t>(42)}) {
        const BootDecision decision = bootGuard().evaluate(profile);
        EXPECT_EQ(decision, expected);
        EXPECT_EQ(decision.toString(),
            QStringLiteral("BootDecision(none, failures: 0, profile: null, confirmed: false, exit: -)"));
    }
    test::runTask(bootGuard().close());
}

TEST(BootGuard, TextForms)
{
    EXPECT_EQ(toString(BootRecovery::none), QStringLiteral("BootRecovery.none"));
    BootDecision decision;
    // Set values replace the placeholders for unset ones, which print as null for the profile and
    // a dash for the exit.
    decision.profile = 7;
    decision.exit = 3;
    decision.confirmed = true;
    EXPECT_EQ(
        decision.toString(), QStringLiteral("BootDecision(none, failures: 0, profile: 7, confirmed: true, exit: 3)"));
}

} // namespace
} // namespace tovrin
