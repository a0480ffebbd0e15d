#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tovrin::test {

/// @brief A throw-away home directory for one test.
/// Sets HOME and the XDG directories to folders inside it while it lives, so
/// nothing a test writes reaches the real user's files.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    [[nodiscard]] QString path() const { return dir_.path(); }
    /// Path of a file or folder inside the home.
    [[nodiscard]] QString filePath(const QString &relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldData_;
    QByteArray oldConfig_;
    QByteArray oldCache_;
};

} // namespace tovrin::test
