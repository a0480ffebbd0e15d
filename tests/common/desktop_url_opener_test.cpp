#include "common/dialogs/desktop_url_opener.h"

#include "l10n/app_localizations.h"
#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tovrin;
using tovrin::test::runTask;

namespace {

// What the desktop's opener says decides the verdict: a real `xdg-open`
// script, first on the search path, ends as each case tells it to.
TEST(DesktopUrlOpener, TheOpenersExitStatusAndLastWordsAreTheVerdict)
{
    AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    struct Case {
        const char *script;
        UrlOpenResult expected;
    };
    // An exit status of 0 means opened, with no reason. Otherwise the reason is the last non-blank
    // line of the error output with its spaces collapsed, so `  last   words ` becomes `last
    // words`; a silent failure is described by its exit code or as a crash.
    const Case cases[] = {
        {"exit 0", {true, {}}},
        {"echo \"xdg-open: no method available for opening '$1'\" >&2; exit 1",
            {false, QStringLiteral("xdg-open: no method available for opening 'https://example.com/pay?id=1'")}},
        {"printf 'first\\n  last   words \\n\\n' >&2; exit 4", {false, QStringLiteral("last words")}},
        {"exit 3", {false, QStringLiteral("xdg-open ended with exit code 3")}},
        {"kill -9 $$", {false, QStringLiteral("xdg-open crashed")}},
    };
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    for (const Case &c : cases) {
        const QString script = bin.filePath(QStringLiteral("xdg-open"));
        QFile file(script + QStringLiteral(".next"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("#!/bin/sh\n") + c.script + '\n');
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // `std::rename` replaces the previous case's script in one step, which `QFile::rename`
        // would refuse to do.
        ASSERT_EQ(
            std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(script).constData()), 0);
        const UrlOpenResult result = runTask(openUrlOnDesktop(QUrl(QStringLiteral("https://example.com/pay?id=1"))));
        EXPECT_EQ(result.opened, c.expected.opened) << c.script;
        EXPECT_EQ(result.reason, c.expected.reason) << c.script;
    }
    qputenv("PATH", path);
}

} // namespace
