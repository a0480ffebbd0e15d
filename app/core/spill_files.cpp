#include "core/spill_files.h"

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
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tovrin {

namespace {

struct SpillRead {
    bool ok = false;
    Json value;
    QString error;
};

/// Reads the whole file without following a link at its name.
QByteArray readSpillFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("Unable to read spill file " + path.toStdString() + ": " + std::strerror(errno));
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw std::runtime_error("Spill file " + path.toStdString() + " is not a regular file");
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
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

void removeSpillFile(const QString &path)
{
    // unlink removes a link itself, never what it points to.
    ::unlink(QFile::encodeName(path).constData());
}

SpillRead readAndDelete(const QString &path, CoreMethod method)
{
    SpillRead outcome;
    try {
        Json value = decodeJsonStrict(readSpillFile(path));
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
    removeSpillFile(path);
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

bool isSpillFile(const QString &path, const QString &spillDirectory)
{
    if (!QFileInfo(path).isAbsolute()) {
        return false;
    }
    const QString normalised = QDir::cleanPath(path);
    const QString directory = QDir::cleanPath(spillDirectory);
    if (QFileInfo(normalised).path() != directory) {
        return false;
    }
    // The same place once links are resolved: the file's directory must be
    // the real "responses" directory of the real home.
    const QString realParent = QFileInfo(QFileInfo(normalised).path()).canonicalFilePath();
    const QString realHome = QFileInfo(QFileInfo(directory).path()).canonicalFilePath();
    return !realParent.isEmpty() && !realHome.isEmpty()
        && realParent == QDir(realHome).filePath(QFileInfo(directory).fileName());
}

QCoro::Task<CoreMethodResponse> resolveSpilledResponse(
    CoreMethodResponse response, CoreMethod method, QString spillDirectory)
{
    if (!response.file) {
        co_return response;
    }
    const QString path = *response.file;
    if (!isSpillFile(path, spillDirectory)) {
        co_return spillError(
            response, QStringLiteral("Core answered with a file outside its spill directory: ") + path);
    }
    // Held by pointer: awaiting a future copies its result, and a large
    // answer is not copied.
    QFuture<std::shared_ptr<SpillRead>> reading
        = QtConcurrent::run([path, method] { return std::make_shared<SpillRead>(readAndDelete(path, method)); });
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
    if (response.file && isSpillFile(*response.file, spillDirectory)) {
        doomed.append(*response.file);
    }
    if (response.result.is_string()) {
        const QString named = QString::fromStdString(response.result.get_ref<const std::string &>());
        if (isSpillFile(named, spillDirectory)) {
            doomed.append(named);
        }
    }
    if (!doomed.isEmpty()) {
        (void)QtConcurrent::run([doomed] {
            for (const QString &path : doomed) {
                removeSpillFile(path);
            }
        });
    }
}

} // namespace tovrin
