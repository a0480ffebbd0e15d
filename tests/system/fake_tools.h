#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tovrin::test {

/// @brief Recording fakes of system tools: programs first on PATH (or alone
/// on it), and programs at absolute places under a tool root. Every call
/// appends one line to a journal: the program's name and its arguments,
/// joined by "|". A fake's body is shell text run after the record, with
/// the call's arguments in "$@".
class FakeTools {
public:
    enum class Path { first, alone };

    explicit FakeTools(Path path = Path::first)
        : oldPath_(qgetenv("PATH"))
    {
        QDir(dir_.path()).mkpath(QStringLiteral("bin"));
        QDir(dir_.path()).mkpath(QStringLiteral("root"));
        const QByteArray bin = QDir(dir_.path()).filePath(QStringLiteral("bin")).toUtf8();
        qputenv("PATH", path == Path::alone ? bin : bin + ':' + oldPath_);
    }
    ~FakeTools() { qputenv("PATH", oldPath_); }
    FakeTools(const FakeTools &) = delete;
    FakeTools &operator=(const FakeTools &) = delete;

    /// A fake found on PATH by its bare name.
    void add(const QString &name, const QString &body = {}) { write(binDir() + QLatin1Char('/') + name, body); }

    /// A fake at an absolute place, under root().
    void addAt(const QString &absolutePath, const QString &body = {})
    {
        const QString path = root() + absolutePath;
        QDir().mkpath(QFileInfo(path).path());
        write(path, body);
    }

    [[nodiscard]] QString root() const { return QDir(dir_.path()).filePath(QStringLiteral("root")); }
    [[nodiscard]] QString binDir() const { return QDir(dir_.path()).filePath(QStringLiteral("bin")); }
    [[nodiscard]] QString journalPath() const { return QDir(dir_.path()).filePath(QStringLiteral("journal")); }

    /// Every call so far, in order.
    [[nodiscard]] QStringList calls() const
    {
        QFile file(journalPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clearCalls() const { QFile::remove(journalPath()); }

private:
    void write(const QString &path, const QString &body) const
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QString script
            = QStringLiteral("#!/bin/sh\n"
                             "{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; "
                             "printf '\\n'; } >> '%1'\n")
                  .arg(journalPath())
            + body + QLatin1Char('\n');
        file.write(script.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir dir_;
    QByteArray oldPath_;
};

} // namespace tovrin::test
