#pragma once

#include <QUuid>
#include <QtGlobal>

namespace tovrin::test {

/// Gives this test program a credential-store service of its own, unless it
/// was started with one (a child of a test keeps its parent's). The programs
/// of a run share one session keyring: under the application's own service a
/// program that signs in would write the entry another program just cleared,
/// and a program that clears the data would wipe another's sign-in. The
/// children a test starts inherit the name through the environment.
inline void useOwnKeychainService()
{
    if (qEnvironmentVariableIsEmpty("TOVRIN_KEYCHAIN_SERVICE")) {
        qputenv("TOVRIN_KEYCHAIN_SERVICE",
            QByteArrayLiteral("TovrinVPN-test-") + QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    }
}

} // namespace tovrin::test
