#pragma once

// A loopback port for a server under test that cannot listen on port 0 and
// report the port it got (a core or server started with its port in its
// configuration). Test programs run side by side, so such a server never
// listens on a fixed port that another program may hold at the same moment.

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tovrin::test {

/// A loopback port free at the moment of asking, and kept from every other
/// test program until this one ends. It is drawn below the kernel's
/// ephemeral range (32768 on), from which any connection opened or port-0
/// server started on the machine between this probe and the server's bind
/// may take it; and a lock held for the program's life on
/// `<temp>/tovrin-test-ports/<port>` keeps other test programs, which draw
/// from the same range, off it. Each call gives a different port.
inline quint16 freeLoopbackPort()
{
    constexpr int kLowest = 20000;
    constexpr int kFirstEphemeral = 32768;
    const QString locks = QDir::temp().filePath(QStringLiteral("tovrin-test-ports"));
    QDir().mkpath(locks);
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const int candidate
            = kLowest + static_cast<int>(QRandomGenerator::global()->bounded(kFirstEphemeral - kLowest));
        const QByteArray lockPath = QFile::encodeName(QDir(locks).filePath(QString::number(candidate)));
        const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock < 0) {
            continue;
        }
        // The lock is ours until this program ends (its descriptor is never
        // closed), so a second call in this program finds it taken too.
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            continue;
        }
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, static_cast<quint16>(candidate))) {
            return static_cast<quint16>(candidate);
        }
        ::close(lock);
    }
    return 0;
}

} // namespace tovrin::test
