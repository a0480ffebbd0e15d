#pragma once

// The desktop's own link opener for the service screens' tests: a real
// `xdg-open` script first on the search path, as on a machine where the
// desktop cannot open a link (no browser: "no method available"), or, once
// told to, as on one where it can.

#include "common/dialogs/dialog.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace tovrin::test {

/// @brief Puts a recording `xdg-open` first on PATH, and the dialogs on the
/// desktop's opener, for as long as it lives.
class DesktopLinkOpener {
public:
    DesktopLinkOpener()
        : path_(qgetenv("PATH"))
    {
        EXPECT_TRUE(bin_.isValid());
        setRefusing(true);
        qputenv("PATH", QFile::encodeName(bin_.path()) + ':' + path_);
        dialogs.setUrlOpener({});
    }
    ~DesktopLinkOpener() { qputenv("PATH", path_); }
    DesktopLinkOpener(const DesktopLinkOpener &) = delete;
    DesktopLinkOpener &operator=(const DesktopLinkOpener &) = delete;

    /// Refusing, it says why on its error output and ends with status 1, as
    /// xdg-open does where no method is available; otherwise it ends with 0.
    void setRefusing(bool refusing)
    {
        // A script is replaced by renaming a new one over it, never edited
        // while it may run.
        const QString script = bin_.filePath(QStringLiteral("xdg-open"));
        const QString next = script + QStringLiteral(".next");
        QFile file(next);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray body = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(recordPath()) + "'\n";
        body += refusing ? "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 1\n" : "exit 0\n";
        file.write(body);
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        ASSERT_EQ(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(script).constData()), 0);
    }

    /// The links it was handed, in order.
    [[nodiscard]] QStringList handed() const
    {
        QFile record(recordPath());
        if (!record.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    /// The notice of a link it refused.
    [[nodiscard]] static QString refusalNotice(const QString &link)
    {
        return QStringLiteral("The link did not open: xdg-open: no method available for opening '%1'").arg(link);
    }

private:
    [[nodiscard]] QString recordPath() const { return bin_.filePath(QStringLiteral("handed.txt")); }

    QTemporaryDir bin_;
    QByteArray path_;
};

} // namespace tovrin::test
