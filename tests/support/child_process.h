#pragma once

// The child processes a test starts: an environment that keeps them in a home
// of their own, whether a process they leave behind is still alive, whether a
// child has set its signals up, waiting on a child while gathering its log,
// and the desktop proxy mode a child left in that home.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace tovrin::test {

/// The test's environment with HOME and the XDG data, config, cache and
/// runtime folders moved into `home`, so that a child writes nowhere else.
/// The runtime folder holds the host's single-instance socket: shared, a
/// host started by one test would hand over to another test's (or a
/// person's) running host and exit.
inline QProcessEnvironment environmentInHome(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    const QString runtime = home + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return environment;
}

/// Whether the process exists and is not a zombie: a core left behind by a
/// process under test shows as alive, one that ended and was reaped or waits
/// to be reaped does not.
inline bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "<pid> (<comm>) <state> ...": the name may itself hold parentheses.
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

/// Whether the process has set `signal` up as the /proc status line `mask`
/// says ("SigCgt" for a handler, "SigIgn" for ignored). A test waits for it
/// before signalling a freshly started child: on a loaded machine a fixed
/// wait can end before the child has set its signals up.
inline bool signalSetUp(qint64 pid, const char *mask, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray prefix = QByteArray(mask) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            bool ok = false;
            const qulonglong bits = line.mid(prefix.size()).trimmed().toULongLong(&ok, 16);
            return ok && (bits & (1ULL << (signal - 1))) != 0;
        }
    }
    return false;
}

/// Waits until `condition` holds, gathering the child's standard error into
/// `log`; false at the deadline or once the child has ended.
template <typename Condition>
bool waitWhileRunning(QProcess &child, QString &log, Condition condition, int milliseconds = 120000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired() || child.state() == QProcess::NotRunning) {
            return false;
        }
        child.waitForReadyRead(100);
        log += QString::fromUtf8(child.readAllStandardError());
    }
    return true;
}

/// The desktop's proxy mode as GLib's keyfile backend holds it in `home`
/// (with the XDG folders of `environmentInHome`); "" when never written.
inline QString desktopProxyMode(const QString &home)
{
    QFile file(QDir(home).filePath(QStringLiteral("config/glib-2.0/settings/keyfile")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Sections start at a line "[name]"; values may hold brackets too.
    QString section;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
        } else if (section == u"system/proxy" && line.startsWith(QStringLiteral("mode="))) {
            return line.mid(5).remove(u'\'');
        }
    }
    return {};
}

} // namespace tovrin::test
