/*
 * Keeps the start-at-login setting as a desktop entry in the user's autostart folder, with that
 * file as the only state. The channel handler passes a query to isEnabled, which reads the file
 * again, and a change to setEnabled, which replaces or removes it. Writing and checking both build
 * the Exec value with execValue, so a change to its escaping makes entries written earlier read as
 * disabled.
 */
#include "host/launch_at_startup.h"

#include "channel/method_channel.h"
#include "host/host_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

namespace {

// Reads errno, so call it before any other call that could change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Reads the entry only when it is a regular file, without following a link.
std::optional<QByteArray> readRegularFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting when a FIFO
    // has the entry's name.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info { };
    QByteArray text;
    // Checks the open descriptor, not the path, so the file tested is the one read. Entries over
    // 65536 bytes count as unreadable.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= 64 * 1024) {
        QFile file;
        // A QFile opened on a descriptor does not own it by default, so the descriptor is closed
        // separately below.
        if (file.open(fd, QIODevice::ReadOnly)) {
            text = file.readAll();
            file.close();
        }
        ::close(fd);
        return text;
    }
    ::close(fd);
    return std::nullopt;
}

// The keys of the [Desktop Entry] group, values as written.
QHash<QString, QString> entryKeys(const QByteArray &text)
{
    QHash<QString, QString> keys;
    bool inEntry = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Another group header switches collecting off again, so an Exec key in an action
            // group cannot replace the main one.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // An index of -1 means no equals sign and 0 means an empty key; both lines are skipped.
        if (!inEntry || line.startsWith(QLatin1Char('#')) || equals <= 0) {
            continue;
        }
        // Splits at the first equals sign: "Exec=/a --b=c" gives the value "/a --b=c". A repeated
        // key keeps its last value.
        keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// Returns none on success and otherwise the reason. The text goes to a temporary file in the same
// folder, since rename is atomic only within one file system; a reader sees the old entry or the
// whole new one.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &text)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create ") + folder;
    }
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.tovrin-vpn.desktop.XXXXXX"));
    // mkstemp writes the chosen name over the X's, so temporary holds the real path from here on.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return QStringLiteral("cannot write in ") + folder + QStringLiteral(": ") + systemError();
    }
    const auto fail = [&](const QString &what) -> std::optional<QString> {
        // The reason is built before close and unlink, which may overwrite errno.
        const QString reason = what + QStringLiteral(": ") + systemError();
        ::close(fd);
        ::unlink(temporary.constData());
        return reason;
    };
    qsizetype written = 0;
    // write may take fewer bytes than asked, so the loop goes on from the count reached; an
    // interrupted call is repeated.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, static_cast<size_t>(text.size() - written));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(QStringLiteral("write failed"));
        }
        written += n;
    }
    // mkstemp creates the file with mode 0600; this gives the entry ordinary read permissions.
    if (::fchmod(fd, 0644) != 0) {
        return fail(QStringLiteral("chmod failed"));
    }
    // Flushes the data before the rename, so that a crash does not leave the final name on an
    // empty file.
    if (::fsync(fd) != 0) {
        return fail(QStringLiteral("sync failed"));
    }
    ::close(fd);
    // rename replaces whatever is at the path, a link included, without following it.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QStringLiteral("rename failed: ") + systemError();
        ::unlink(temporary.constData());
        return reason;
    }
    return std::nullopt;
}

} // namespace

LaunchAtStartup::LaunchAtStartup(QString executablePath, QString configHome)
    : executablePath_(std::move(executablePath))
    , configHome_(std::move(configHome))
{
}

LaunchAtStartup LaunchAtStartup::forThisProcess()
{
    return {QCoreApplication::applicationFilePath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
}

QString LaunchAtStartup::entryPath() const
{
    return configHome_ + QStringLiteral("/autostart/tovrin-vpn.desktop");
}

// Escapes in two passes whose order matters, as the second doubles the backslashes added by the
// first. The path /opt/a$b becomes "/opt/a\$b" with its quotes, then "/opt/a\\$b" in the file. One
// backslash in the path ends up as four, and a percent sign as two.
QString LaunchAtStartup::execValue(const QString &executablePath)
{
    // Inside the quotes of a command line argument these four are escaped
    // with a backslash; '%' starts a field code and is doubled.
    QString argument;
    for (const QChar c : executablePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            argument += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            argument += QLatin1Char('%');
        }
        argument += c;
    }
    const QString quoted = QLatin1Char('"') + argument + QLatin1Char('"');
    // Then the value's own escapes, as for every string value of the file.
    QString value;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\')) {
            value += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\n')) {
            value += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\t')) {
            value += QStringLiteral("\\t");
        } else if (c == QLatin1Char('\r')) {
            value += QStringLiteral("\\r");
        } else {
            value += c;
        }
    }
    return value;
}

QByteArray LaunchAtStartup::desktopEntry(const QString &executablePath)
{
    // arg does not scan the text it inserts, so a path containing "%1" comes through intact.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tovrin VPN\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(executablePath))
        .toUtf8();
}

bool LaunchAtStartup::isEnabled() const
{
    const std::optional<QByteArray> text = readRegularFile(entryPath());
    if (!text) {
        return false;
    }
    const QHash<QString, QString> keys = entryKeys(*text);
    // Hidden=true means the entry is to be treated as absent. A missing key gives an empty string,
    // which does not match.
    if (keys.value(QStringLiteral("Hidden")).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    const QString exec = keys.value(QStringLiteral("Exec"));
    const QString expected = execValue(executablePath_);
    // Further arguments after the executable are accepted, but only behind a space. An entry for a
    // copy of the program at another path counts as disabled.
    return exec == expected || exec.startsWith(expected + QLatin1Char(' '));
}

std::optional<QString> LaunchAtStartup::setEnabled(bool enabled) const
{
    if (enabled) {
        return writeAtomically(entryPath(), desktopEntry(executablePath_));
    }
    // An entry that is already absent counts as success, so disabling twice is fine. For a link,
    // unlink removes the link and not its target.
    if (::unlink(QFile::encodeName(entryPath()).constData()) != 0 && errno != ENOENT) {
        return QStringLiteral("cannot remove ") + entryPath() + QStringLiteral(": ") + systemError();
    }
    return std::nullopt;
}

void openStartAtLoginChannel(BinaryMessenger &messenger, const LaunchAtStartup &launch)
{
    // The handler holds launch by reference, so that object must outlive it; runHost keeps it as a
    // local until the event loop has ended.
    MethodChannel(messenger, QString::fromLatin1(kLaunchAtStartupChannel))
        .setMethodCallHandler([&launch](const MethodCall &call, const MethodReply &reply) {
            if (call.method == QStringLiteral("launchAtStartupIsEnabled")) {
                reply.success(launch.isEnabled());
                return;
            }
            if (call.method != QStringLiteral("launchAtStartupSetEnabled")) {
                reply.notImplemented();
                return;
            }
            if (call.arguments.typeId() != QMetaType::QVariantMap) {
                reply.success();
                return;
            }
            const QVariant value = call.arguments.toMap().value(QStringLiteral("setEnabledValue"));
            // A missing key gives an invalid QVariant and is refused here, as is the string
            // "true"; no conversion to bool is tried.
            if (value.typeId() != QMetaType::Bool) {
                reply.error(QStringLiteral("bad_args"), QStringLiteral("launchAtStartupSetEnabled: setEnabledValue"));
                return;
            }
            // The service's own failure is not an error on the channel: the
            // next query tells the real state. It is logged, not lost.
            if (const std::optional<QString> failure = launch.setEnabled(value.toBool())) {
                hostLog(QStringLiteral("start at login could not be changed: ") + *failure);
            }
            reply.success();
        });
}

} // namespace tovrin
