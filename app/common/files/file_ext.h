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

/// Creates the file and its missing parents when needed, then writes the
/// UTF-8 text, truncating; the file ends up owner-only, also when it was
/// there before. Returns the path.
QCoro::Task<QString> safeWriteAsString(QString path, QString text);
/// The same with bytes.
QCoro::Task<QString> safeWriteAsBytes(QString path, QByteArray bytes);

/// Copies the file at from over to, creating to and its parents when needed.
/// When from does not exist it is created empty and nothing is copied.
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
