#include "common/dialogs/desktop_url_opener.h"

#include "l10n/app_localizations.h"

#include <QCoroProcess>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <memory>

namespace tovrin {
namespace {

// A reason long enough to say what went wrong, short enough for a notice.
constexpr qsizetype kMaxReasonLength = 200;

UrlOpenResult desktopOpenerVerdict(const QUrl &url)
{
    if (QDesktopServices::openUrl(url)) {
        return UrlOpenResult{true, {}};
    }
    return UrlOpenResult{false, currentAppLocalizations().noLinkOpener()};
}

/// The last line the opener wrote to its error output, which is where
/// xdg-open and the tools it calls say why ("no method available ...").
QString lastWords(const QByteArray &errorOutput)
{
    const QStringList lines = QString::fromLocal8Bit(errorOutput).split(u'\n', Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString words = line->simplified();
        if (!words.isEmpty()) {
            return words.size() > kMaxReasonLength ? words.left(kMaxReasonLength - 1) + QChar(0x2026) : words;
        }
    }
    return {};
}

} // namespace

QCoro::Task<UrlOpenResult> openUrlOnDesktop(QUrl url)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        co_return desktopOpenerVerdict(url);
    }
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    const bool started = co_await qCoro(*process).start();
    if (!started) {
        co_return UrlOpenResult{false, process->errorString()};
    }
    const bool ended = co_await qCoro(*process).waitForFinished(kUrlOpenerVerdictTime);
    if (!ended) {
        // It is showing the link and may run as long as the browser: leave
        // it be (ending it could end the browser), drain what it says, and
        // let it go when it ends. At exit it is left running.
        QProcess *running = process.release();
        QObject::connect(
            running, &QProcess::readyReadStandardError, running, [running] { (void)running->readAllStandardError(); });
        QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
        co_return UrlOpenResult{true, {}};
    }
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0) {
        co_return UrlOpenResult{true, {}};
    }
    QString reason = lastWords(process->readAllStandardError());
    if (reason.isEmpty()) {
        const QString name = QStringLiteral("xdg-open");
        reason = process->exitStatus() == QProcess::NormalExit
            ? currentAppLocalizations().linkOpenerExitCode(name, process->exitCode())
            : currentAppLocalizations().linkOpenerCrashed(name);
    }
    co_return UrlOpenResult{false, reason};
#else
    co_return desktopOpenerVerdict(url);
#endif
}

} // namespace tovrin
