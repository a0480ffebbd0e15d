/*
 * Runs GoogleTest cases under a QApplication, offscreen unless QT_QPA_PLATFORM is already set.
 */
#include "support/drain_between_tests.h"
#include "support/own_keychain_service.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    tovrin::test::useOwnKeychainService();
    // QApplication picks its platform plugin while it is constructed, so this has to come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    tovrin::test::drainBetweenTests();
    return RUN_ALL_TESTS();
}
