/*
 * Runs GoogleTest cases under a QCoreApplication, choosing the keychain service and the draining
 * between tests before any runs.
 */
#include "support/drain_between_tests.h"
#include "support/own_keychain_service.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    tovrin::test::useOwnKeychainService();
    QCoreApplication app(argc, argv);
    tovrin::test::drainBetweenTests();
    return RUN_ALL_TESTS();
}
