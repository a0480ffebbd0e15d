#include "core/spill_files.h"

#include "base/worker_pool.h"
#include "core/json_decoder.h"
#include "models/tracker_info.h"

#include <QFile>

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace tovrin {

namespace {

struct SpillRead {
    bool ok = false;
    Json value;
    QString error;
};

/// @brief A descriptor of the real spill directory, closed on destruction.
/// Files are opened and removed relative to it, so no link on a path the
/// core wrote is followed: the home is opened by its resolved path and
/// "responses" beneath it without following a link.
class SpillDirectory {
public:
    explicit SpillDirectory(const QString &spillDirectory)
    {
        const QString directory = QDir::cleanPath(spillDirectory);
        const QString realHome = QFileInfo(QFileInfo(directory).path()).canonicalFilePath();
        if (realHome.isEmpty()) {
            error_ = ENOENT;
            return;
        }
        const int home = ::open(QFile::encodeName(realHome).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home < 0) {
            error_ = errno;
            return;
        }
        fd_ = ::openat(home, QFile::encodeName(QFileInfo(directory).fileName()).constData(),
            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        error_ = fd_ < 0 ? errno : 0;
        ::close(home);
    }
    SpillDirectory(const SpillDirectory &) = delete;
    SpillDirectory &operator=(const SpillDirectory &) = delete;
    ~SpillDirectory()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

/// The largest answer the core may send in one frame; a spill file holds
/// one answer, so anything larger was not written by the core.
constexpr qint64 kMaxSpillFileSize = 64 * 1024 * 1024;

/// Reads the whole file `name` of the spill directory without following a
/// link at its name; `path` is what the core named, for messages. Opening
/// does not block, so a FIFO planted under the name cannot hold a worker.
QByteArray readSpillFile(const SpillDirectory &directory, const QString &name, const QString &path)
{
    int fd = -1;
    int openError = directory.error();
    if (directory.fd() >= 0) {
        fd = ::openat(
            directory.fd(), QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        openError = errno;
    }
    if (fd < 0) {
        throw std::runtime_error("Unable to read spill file " + path.toStdString() + ": " + std::strerror(openError));
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        throw std::runtime_error("Spill file " + path.toStdString() + " is not a regular file of this user");
    }
    const auto tooLarge = [&path] {
        return std::runtime_error(
            "Spill file " + path.toStdString() + " is larger than " + std::to_string(kMaxSpillFileSize) + " bytes");
    };
    if (info.st_size > kMaxSpillFileSize) {
        ::close(fd);
        throw tooLarge();
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            throw std::runtime_error("Unable to read spill file " + path.toStdString() + ": " + std::strerror(code));
        }
        if (n == 0) {
            break;
        }
        // The file may grow after its size was checked.
        if (bytes.size() + n > kMaxSpillFileSize) {
            ::close(fd);
            throw tooLarge();
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

void removeSpillFile(const SpillDirectory &directory, const QString &name)
{
    // unlinkat removes a link itself, never what it points to.
    if (directory.fd() >= 0) {
        ::unlinkat(directory.fd(), QFile::encodeName(name).constData(), 0);
    }
}

SpillRead readAndDelete(const QString &spillDirectory, const QString &name, const QString &path, CoreMethod method)
{
    const SpillDirectory directory(spillDirectory);
    SpillRead outcome;
    try {
        Json value = decodeJsonStrict(readSpillFile(directory, name, path));
        if (!value.is_object()) {
            throw std::runtime_error("Spill file does not hold a JSON object");
        }
        const auto present = [&value](const char *key) {
            const auto it = value.find(key);
            return it != value.end() && !it->is_null();
        };
        if (method == CoreMethod::getConnections && !present("error") && !present("file")) {
            Json list = Json::array();
            for (const TrackerInfo &info : trackerInfosOf(value.contains("result") ? value["result"] : Json())) {
                list.push_back(info.toJson());
            }
            value["result"] = std::move(list);
        }
        outcome.ok = true;
        outcome.value = std::move(value);
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    removeSpillFile(directory, name);
    return outcome;
}

CoreMethodResponse spillError(const CoreMethodResponse &response, const QString &message)
{
    CoreMethodResponse failed;
    failed.id = response.id;
    failed.error = CoreMethodError{QStringLiteral("spill_error"), message, Json()};
    return failed;
}

} // namespace

QString spillDirectoryOf(const QString &homeDir)
{
    return QDir(homeDir).filePath(QStringLiteral("responses"));
}

std::optional<QString> spillFileName(const QString &path, const QString &spillDirectory)
{
    if (!QFileInfo(path).isAbsolute()) {
        return std::nullopt;
    }
    const QFileInfo normalised(QDir::cleanPath(path));
    const QString directory = QDir::cleanPath(spillDirectory);
    const QString name = normalised.fileName();
    if (normalised.path() != directory || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    // The same place once links are resolved: the file's directory must be
    // the real "responses" directory of the real home.
    const QString realParent = QFileInfo(directory).canonicalFilePath();
    const QString realHome = QFileInfo(QFileInfo(directory).path()).canonicalFilePath();
    if (realParent.isEmpty() || realHome.isEmpty()
        || realParent != QDir(realHome).filePath(QFileInfo(directory).fileName())) {
        return std::nullopt;
    }
    return name;
}

QCoro::Task<CoreMethodResponse> resolveSpilledResponse(
    CoreMethodResponse response, CoreMethod method, QString spillDirectory)
{
    if (!response.file) {
        co_return response;
    }
    const QString path = *response.file;
    const std::optional<QString> name = spillFileName(path, spillDirectory);
    if (!name) {
        co_return spillError(
            response, QStringLiteral("Core answered with a file outside its spill directory: ") + path);
    }
    // Held by pointer: awaiting a future copies its result, and a large
    // answer is not copied.
    // Locals, not the coroutine's parameter, go into the lambda.
    const QString directory = spillDirectory;
    QFuture<std::shared_ptr<SpillRead>> reading
        = QtConcurrent::run(&workerPool(), [directory, name = *name, path, method] {
              return std::make_shared<SpillRead>(readAndDelete(directory, name, path, method));
          });
    const std::shared_ptr<SpillRead> outcome = co_await reading;
    if (!outcome->ok) {
        co_return spillError(response, outcome->error);
    }
    try {
        co_return CoreMethodResponse::fromJson(std::move(outcome->value));
    } catch (const std::exception &error) {
        co_return spillError(response, QString::fromUtf8(error.what()));
    }
}

void discardSpilledResponse(const CoreMethodResponse &response, const QString &spillDirectory)
{
    QStringList doomed;
    if (response.file) {
        if (auto name = spillFileName(*response.file, spillDirectory)) {
            doomed.append(*name);
        }
    }
    if (response.result.is_string()) {
        const QString named = QString::fromStdString(response.result.get_ref<const std::string &>());
        if (auto name = spillFileName(named, spillDirectory)) {
            doomed.append(*name);
        }
    }
    if (!doomed.isEmpty()) {
        (void)QtConcurrent::run(&workerPool(), [spillDirectory, doomed] {
            const SpillDirectory directory(spillDirectory);
            for (const QString &name : doomed) {
                removeSpillFile(directory, name);
            }
        });
    }
}

} // namespace tovrin
