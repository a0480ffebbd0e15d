#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tovrin {

class AppPath;

/// @brief A failed step of a file operation: the operation, the path and the
/// operating system's reason.
class FileSystemError : public std::runtime_error {
public:
    FileSystemError(const QString &operation, const QString &path, int osError);

    [[nodiscard]] const QString &operation() const { return operation_; }
    [[nodiscard]] const QString &path() const { return path_; }
    /// The errno value, 0 when the failure has no system code.
    [[nodiscard]] int osError() const { return osError_; }

private:
    QString operation_;
    QString path_;
    int osError_ = 0;
};

/// Test seams of writeAsStringAtomically.
struct AtomicWriteOptions {
    /// Renames from to to; answers 0 or -1 with errno set (rename(2) semantics).
    std::function<int(const QByteArray &from, const QByteArray &to)> rename;
    std::chrono::milliseconds retryDelay{50};
    int attempts = 10;
};

/// Replaces the file's whole content with the UTF-8 text so that no reader
/// ever sees a partial file: writes "<path>.<pid>.tmp" (owner-only), flushes
/// it to disk and renames it over the path, retrying a refused rename.
/// On failure the temporary file is removed and the path keeps its content.
/// Two atomic writes of the same path must not run at once.
QCoro::Task<void> writeAsStringAtomically(QString path, QString text, AtomicWriteOptions options = {});

/// Creates the folder and its missing parents, each new one owner-only
/// (0700) whatever the umask; folders that exist keep their mode. Throws
/// FileSystemError.
void makePrivateDirectories(const QString &dir);

/// Replaces the file's whole content in one step: the bytes go to a new
/// temporary file beside it (owner-only, flushed to disk), which is renamed
/// over the path. A symbolic link at the path is replaced, never followed;
/// missing parents are made with makePrivateDirectories(). On failure the
/// path keeps what it had and no temporary file stays. Synchronous, for
/// background work.
void writeBytesAtomically(const QString &path, const QByteArray &bytes);

/// writeBytesAtomically() of the UTF-8 text. Returns the path.
QCoro::Task<QString> safeWriteAsString(QString path, QString text);
/// The same with bytes.
QCoro::Task<QString> safeWriteAsBytes(QString path, QByteArray bytes);

/// Copies the file at from over to as writeBytesAtomically() writes: to is
/// replaced in one step and ends up owner-only, whatever was there (also
/// across file systems). When from does not exist it is created empty and
/// nothing is copied.
QCoro::Task<void> safeCopy(QString from, QString to);

/// Deletes the file or directory at path when something is there; a directory
/// with content needs recursive. A symbolic link is removed, never followed.
QCoro::Task<void> safeDelete(QString path, bool recursive = false);

/// The file's text decoded as UTF-8 (malformed input fails), or no value when
/// no file exists at the path. Reads on a worker thread.
QCoro::Task<std::optional<QString>> readTextFileTask(QString path);

/// Whether the file starts with the ASCII-armour line of the age encryption
/// format. A missing file fails with FileSystemError.
QCoro::Task<bool> isAgeEncrypted(QString path);

/// Creates a new, empty file owner-only and exclusively (it must not exist,
/// symbolic links are not followed) with its parents, so nobody else can have
/// a hand in it. Throws FileSystemError.
void createExclusiveFile(const QString &path);

/// Writes the bytes to a fresh temporary file (`AppPath.tempFilePath`), made
/// exclusively and owner-only, flushed to disk, and returns its path. The
/// caller deletes it.
QCoro::Task<QString> writeExclusiveTempFile(AppPath &paths, QByteArray bytes);

/// The armour line that starts an age-encrypted file.
inline constexpr char kAgeArmorBegin[] = "-----BEGIN AGE ENCRYPTED FILE-----";

} // namespace tovrin
