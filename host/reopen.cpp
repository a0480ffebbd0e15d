#include "host/reopen.h"

#include "host/host_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

namespace {

constexpr qsizetype kMaxUrlBytes = 4096;
constexpr qsizetype kMaxUrls = 16;
// The activation and every link at their longest, with room for the quoting.
constexpr qsizetype kMaxRequestBytes = 2 * kMaxUrls * kMaxUrlBytes + 256;
constexpr int kHearingMs = 1000;

bool isOwnUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length)
        != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

bool isLink(const QString &text)
{
    if (text.toUtf8().size() > kMaxUrlBytes) {
        return false;
    }
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && url.scheme().size() > 1;
}

// The request: {"activate": true, "urls": [text, ...]}; nothing else is heard.
std::optional<QStringList> readRequest(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject request = document.object();
    if (request.value(QStringLiteral("activate")) != QJsonValue(true)
        || !request.value(QStringLiteral("urls")).isArray()) {
        return std::nullopt;
    }
    const QJsonArray list = request.value(QStringLiteral("urls")).toArray();
    if (list.size() > kMaxUrls) {
        return std::nullopt;
    }
    QStringList urls;
    for (const QJsonValue &item : list) {
        if (!item.isString() || !isLink(item.toString())) {
            return std::nullopt;
        }
        urls.append(item.toString());
    }
    return urls;
}

/// Whether `path` is a folder (not a link) of this user's.
bool isOwnFolder(const QString &path, struct stat &info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid();
}

/// Makes `path` (and the folders above it) and closes it to everyone else;
/// false when it is not a folder of this user's.
bool makeOwnerOnly(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return false;
    }
    QDir().mkpath(path);
    struct stat info { };
    if (!isOwnFolder(path, info)) {
        return false;
    }
    return (info.st_mode & 077) == 0 || ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

/// Whether a server accepts connections at `path`.
bool answers(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(kHearingMs);
    probe.abort();
    return connected;
}

} // namespace

ReopenServer::ReopenServer(QString socketPath, QObject *parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &ReopenServer::accept);
}

ReopenServer::~ReopenServer()
{
    // The socket file goes before the lock: a launch that takes the lock
    // next finds no socket of ours.
    server_.close();
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

bool ReopenServer::listen()
{
    if (socketPath_.isEmpty()) {
        return false;
    }
    if (lockFd_ < 0) {
        const QByteArray lockPath = QFile::encodeName(socketPath_ + QStringLiteral(".lock"));
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            hostLog(QStringLiteral("reopen socket failed: cannot open its lock: ")
                + QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Another launch owns the socket, or is about to listen on it.
            ::close(fd);
            hostLog(QStringLiteral("reopen socket is held by another launch"));
            return false;
        }
        lockFd_ = fd;
    }
    // Listening with access options renames the new socket over whatever is
    // at the path, so the path is looked at first: a socket that answers
    // belongs to a host that runs without the lock and stays; a file left by
    // a host that ended without closing it is taken over.
    if (answers(socketPath_)) {
        hostLog(QStringLiteral("reopen socket is held by another host"));
        return false;
    }
    QLocalServer::removeServer(socketPath_);
    if (server_.listen(socketPath_)) {
        return true;
    }
    hostLog(QStringLiteral("reopen socket failed: ") + server_.errorString());
    return false;
}

void ReopenServer::accept()
{
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        if (!isOwnUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // One hearing per connection: it ends at the peer's close, at the
        // deadline or past the size bound, whichever comes first, once.
        auto received = std::make_shared<QByteArray>();
        auto *deadline = new QTimer(socket);
        const auto finish = [this, socket, deadline, received](bool heard) {
            deadline->stop();
            socket->disconnect(this);
            if (heard) {
                if (const std::optional<QStringList> urls = readRequest(*received)) {
                    emit reopened(*urls);
                }
            }
            socket->abort();
            socket->deleteLater();
        };
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [finish] { finish(false); });
        connect(socket, &QLocalSocket::readyRead, this, [socket, received, finish] {
            received->append(socket->readAll());
            if (received->size() > kMaxRequestBytes) {
                finish(false);
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [socket, received, finish] {
            received->append(socket->readAll());
            finish(received->size() <= kMaxRequestBytes);
        });
        deadline->start(kHearingMs);
    }
}

DataLock::DataLock(QString path)
    : path_(std::move(path))
{
}

DataLock::~DataLock()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

DataLock::Outcome DataLock::take()
{
    if (fd_ >= 0) {
        return Outcome::taken;
    }
    makeOwnerOnly(QFileInfo(path_).path());
    // As the application opens it: it never holds anything.
    const int fd
        = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        hostLog(QStringLiteral("data lock cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return Outcome::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return Outcome::heldElsewhere;
        }
        hostLog(QStringLiteral("data lock cannot be taken: ") + QString::fromLocal8Bit(std::strerror(error)));
        return Outcome::unavailable;
    }
    fd_ = fd;
    return Outcome::taken;
}

LaunchClaim claimLaunch(DataLock &data, ReopenServer &reopen, const std::function<void()> &between)
{
    if (data.take() == DataLock::Outcome::heldElsewhere) {
        return LaunchClaim::end;
    }
    if (between) {
        between();
    }
    reopen.listen();
    return LaunchClaim::run;
}

QString dataLockPath()
{
    return dataFolder() + QStringLiteral("/TovrinVPN.lock");
}

QString reopenSocketFolder(const QString &runtimeDirectory, const QString &dataDirectory)
{
    struct stat runtime { };
    if (QDir::isAbsolutePath(runtimeDirectory) && isOwnFolder(runtimeDirectory, runtime)
        && (runtime.st_mode & 077) == 0) {
        return runtimeDirectory;
    }
    return makeOwnerOnly(dataDirectory) ? dataDirectory : QString();
}

QString reopenSocketPath()
{
    const QString folder = reopenSocketFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), dataFolder());
    if (folder.isEmpty()) {
        hostLog(QStringLiteral("reopen socket has no folder of this user's"));
        return {};
    }
    return folder + QStringLiteral("/tovrin-vpn.sock");
}

QStringList urlArguments(const QStringList &arguments)
{
    QStringList urls;
    for (const QString &argument : arguments) {
        if (isLink(argument) && urls.size() < kMaxUrls) {
            urls.append(argument);
        }
    }
    return urls;
}

bool sendReopen(const QString &socketPath, const QStringList &urls)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kHearingMs)) {
        return false;
    }
    QJsonObject request;
    request.insert(QStringLiteral("activate"), true);
    request.insert(QStringLiteral("urls"), QJsonArray::fromStringList(urls));
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    if (!socket.waitForBytesWritten(kHearingMs)) {
        return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kHearingMs);
    }
    return true;
}

} // namespace tovrin
