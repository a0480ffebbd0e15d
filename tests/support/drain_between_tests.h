#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace tovrin::test {

/// @brief Runs what a test left posted (a completion, a deferred delete)
/// once its fixture has gone, before the next test starts.
///
/// Work a test leaves in the event queue would otherwise run inside the next
/// test's first turn of the event loop, or never when the test ran alone or
/// last, leaving its coroutine frames behind: each test then depends on its
/// neighbours. gtest tells listeners of a test's end after its fixture is
/// destroyed.
class DrainBetweenTests : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        // A drained callback may post again (a resumed task awaiting a
        // completed completer), so a few rounds.
        for (int round = 0; round < 10; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
};

/// Installs DrainBetweenTests; call once the application object exists.
inline void drainBetweenTests()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainBetweenTests);
}

} // namespace tovrin::test
