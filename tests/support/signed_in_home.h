#pragma once

// Runs of the real host signed in, in a home of the run's own (see
// child_process.h): the settings stored in the host's data folder, read and
// changed as a user's earlier run would have left them; the sign-in as the
// stand-in service's seeded account through the host's probe
// (tests/shell/entry_probe), which leaves the profile in the database and the
// credential in the session's keyring; and an HTTP CONNECT through a
// connected core's mixed port.

#include "support/child_process.h"
#include "support/probe_driver.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace tovrin::test {

/// The host's data folder in a home of `environmentInHome`.
inline QString hostDataDir(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("data/Tovrin/TovrinVPN"));
}

/// The stored settings' document (preferences.ini's "config"); empty when none.
inline QJsonObject storedConfig(const QString &dataDir)
{
    QSettings store(QDir(dataDir).filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
    return QJsonDocument::fromJson(store.value(QStringLiteral("config")).toString().toUtf8()).object();
}

/// Changes the stored settings' document with `change(QJsonObject &)`, for a
/// host started after; false when it could not be written.
template <typename Change> bool changeStoredConfig(const QString &dataDir, Change change)
{
    if (!QDir().mkpath(dataDir)) {
        return false;
    }
    QJsonObject config = storedConfig(dataDir);
    change(config);
    QSettings store(QDir(dataDir).filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
    store.setValue(QStringLiteral("config"), QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)));
    store.sync();
    return store.status() == QSettings::NoError;
}

/// Moves the core's mixed port to `port`: a run's listener must not meet
/// another's on 7890.
inline bool storeMixedPort(const QString &dataDir, int port)
{
    return changeStoredConfig(dataDir, [port](QJsonObject &config) {
        QJsonObject patch = config.value(QStringLiteral("patchClashConfig")).toObject();
        patch.insert(QStringLiteral("mixed-port"), port);
        config.insert(QStringLiteral("patchClashConfig"), patch);
    });
}

/// Signs in through the probe's window as the stand-in service's seeded
/// account with a plan, then waits (gathering the host's log) until the
/// managed profile is the stored current one.
inline ::testing::AssertionResult probeSignIn(QProcess &host, QString &log, const QString &dataDir)
{
    if (!probeAwaitShown(host, QStringLiteral("loginEmail"))) {
        return ::testing::AssertionFailure() << "no sign-in form\n" << host.readAllStandardError().toStdString();
    }
    ::testing::AssertionResult step = probeType(host, QStringLiteral("loginEmail"), QStringLiteral("demo@tovrin.test"));
    if (step) {
        step = probeType(host, QStringLiteral("loginPassword"), QStringLiteral("tovrin-demo"));
    }
    if (step) {
        step = probePress(host, QStringLiteral("loginButton"));
    }
    if (!step) {
        return step;
    }
    const auto current = [&] { return storedConfig(dataDir).value(QStringLiteral("currentProfileId")).isDouble(); };
    if (!waitWhileRunning(host, log, current)) {
        return ::testing::AssertionFailure() << "the managed profile never became current\n" << log.toStdString();
    }
    return ::testing::AssertionSuccess();
}

/// The status line a core's mixed port answers to an HTTP CONNECT to
/// `origin`'s host and port, or why there was none.
inline QString connectThroughMixedPort(int mixedPort, const QString &origin)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(mixedPort));
    if (!socket.waitForConnected(5000)) {
        return QStringLiteral("no listener: ") + socket.errorString();
    }
    const QString authority = QUrl(origin).authority();
    socket.write(QStringLiteral("CONNECT %1 HTTP/1.1\r\nHost: %1\r\n\r\n").arg(authority).toUtf8());
    QByteArray answer;
    QDeadlineTimer deadline(10000);
    while (!answer.contains("\r\n") && !deadline.hasExpired() && socket.waitForReadyRead(200)) {
        answer += socket.readAll();
    }
    return QString::fromUtf8(answer.left(answer.indexOf("\r\n")));
}

} // namespace tovrin::test
