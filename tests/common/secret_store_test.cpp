#include "common/settings/memory_secret_store.h"
#include "common/settings/secret_store.h"

#include "support/run_task.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::runTask;

// The same behaviour is asked of the in-memory fake and of the platform store,
// so that tests written against the fake hold for the real thing.
template <typename Store> void checkRoundTrip(Store &store)
{
    const QString entry = QStringLiteral("controller-secret");
    EXPECT_EQ(runTask(store.read(entry)), std::nullopt);

    runTask(store.write(entry, QStringLiteral("s3cr\u00e9t: with spaces")));
    EXPECT_EQ(runTask(store.read(entry)), QStringLiteral("s3cr\u00e9t: with spaces"));

    runTask(store.write(entry, QStringLiteral("second")));
    EXPECT_EQ(runTask(store.read(entry)), QStringLiteral("second"));

    runTask(store.remove(entry));
    EXPECT_EQ(runTask(store.read(entry)), std::nullopt);
    // Removing what is not there is no failure.
    runTask(store.remove(entry));
}

TEST(MemorySecretStore, WritesReadsAndRemoves)
{
    MemorySecretStore store;
    checkRoundTrip(store);
}

TEST(MemorySecretStore, RefusesEveryOperationWhenToldTo)
{
    MemorySecretStore store;
    runTask(store.write(QStringLiteral("a"), QStringLiteral("1")));
    store.setRefusing(true);
    EXPECT_THROW(runTask(store.read(QStringLiteral("a"))), SecretStoreError);
    EXPECT_THROW(runTask(store.write(QStringLiteral("a"), QStringLiteral("2"))), SecretStoreError);
    EXPECT_THROW(runTask(store.remove(QStringLiteral("a"))), SecretStoreError);
    EXPECT_EQ(store.entries().value(QStringLiteral("a")), QStringLiteral("1"));
}

/// The real store runs in the CI command, which starts a private D-Bus session
/// with an unlocked gnome-keyring. Outside it (a plain ctest on a machine
/// without a session bus) there is nothing to talk to.
bool realKeychainExpected()
{
    return !qEnvironmentVariableIsEmpty("TOVRIN_TEST_HOME") || !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

QString uniqueService()
{
    return QStringLiteral("tovrin-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(QtKeychainSecretStore, RoundTripsThroughThePlatformStore)
{
    if (!realKeychainExpected()) {
        GTEST_SKIP() << "no session bus: run through scripts/test";
    }
    QtKeychainSecretStore store(uniqueService());
    checkRoundTrip(store);
}

TEST(QtKeychainSecretStore, KeepsServicesApart)
{
    if (!realKeychainExpected()) {
        GTEST_SKIP() << "no session bus: run through scripts/test";
    }
    QtKeychainSecretStore first(uniqueService());
    QtKeychainSecretStore second(uniqueService());
    runTask(first.write(QStringLiteral("password"), QStringLiteral("one")));
    EXPECT_EQ(runTask(second.read(QStringLiteral("password"))), std::nullopt);
    runTask(first.remove(QStringLiteral("password")));
}

} // namespace
} // namespace tovrin
