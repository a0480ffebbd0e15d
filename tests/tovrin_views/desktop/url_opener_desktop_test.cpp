// The payment page's road to the desktop: on a real X display (xcb), a
// confirmed link is handed to the desktop's `xdg-open`; here a recording
// one, first on PATH, that opens it.

#include "common/dialogs/dialog.h"
#include "l10n/app_localizations.h"
#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

/// Confirms every message at once.
class ConfirmingDesktopHost : public DialogHost {
public:
    QObject rootElement;
    QStringList asked;

    DialogContext rootNavigatorContext() const override { return const_cast<QObject *>(&rootElement); }
    DialogContext primaryFocus() const override { return nullptr; }
    std::optional<DialogRoute> routeOf(DialogContext) const override { return std::nullopt; }
    QCoro::Task<std::optional<QVariant>> showFloatingDialog(DialogContent content, DialogContext, bool) override
    {
        if (const auto *message = std::get_if<CommonDialogContent>(&content)) {
            asked.append(message->message);
        }
        co_return QVariant(true);
    }
    void showNotifier(DialogContext, const QString &, MessageLevel, const std::optional<NotifierAction> &) override { }
};

TEST(UrlOpenerDesktop, AConfirmedLinkReachesTheDesktopOpener)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString record = bin.filePath(QStringLiteral("opened.txt"));
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1.part'\nmv '%1.part' '%1'\n").arg(record).toUtf8());
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
    // Qt asks a desktop environment's own tools first when it knows one.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("KDE_FULL_SESSION");
    qunsetenv("GNOME_DESKTOP_SESSION_ID");
    qunsetenv("DEFAULT_BROWSER");
    qunsetenv("BROWSER");

    AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    auto host = std::make_shared<ConfirmingDesktopHost>();
    dialogs.setHost(host);
    dialogs.setUrlOpener({});
    const QString link = QStringLiteral("http://127.0.0.1:9/pay/2026121400001");
    EXPECT_EQ(test::runTask(dialogs.openUrl(link)), LinkOpening::opened);
    EXPECT_EQ(host->asked, QStringList{link}) << "asked first";
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(record); }, 20s)) << "xdg-open never ran";
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()).trimmed(), link);
    dialogs.setHost(nullptr);
}

} // namespace
} // namespace tovrin
