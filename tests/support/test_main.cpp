#include "support/own_keychain_service.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    tovrin::test::useOwnKeychainService();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
