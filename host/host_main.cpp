#include "host/host_main.h"

#include "channel/binary_messenger.h"
#include "entry/app_entry.h"
#include "host/app_delegate.h"
#include "host/host_log.h"
#include "host/launch_at_startup.h"
#include "host/main_host_window.h"
#include "host/plugin_registry.h"
#include "host/reopen.h"

#include "tovrin_version.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

#include <optional>

#include <unistd.h>

namespace tovrin {

std::optional<qint64> millisSinceProcessStart()
{
    // The start time is field 22 of /proc/self/stat, in clock ticks since
    // boot; the command name before it may hold spaces, so count from its ')'.
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    // Field 3 (the state) is the first after the name: 22 is at 19.
    const long ticks = sysconf(_SC_CLK_TCK);
    bool startRead = false;
    bool uptimeRead = false;
    const double start = fields.value(19).toDouble(&startRead);
    const double now = uptime.readAll().split(' ').value(0).toDouble(&uptimeRead);
    if (end < 0 || !startRead || !uptimeRead || ticks <= 0) {
        return std::nullopt;
    }
    return static_cast<qint64>((now - start / static_cast<double>(ticks)) * 1000.0);
}

int runHost(int argc, char *argv[], const HostOptions &options)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TovrinVPN"));
    QApplication::setOrganizationName(QStringLiteral("Tovrin"));
    QApplication::setApplicationVersion(QStringLiteral(TOVRIN_VERSION));
    // Closing the window hides it; only the application ends the process.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList urls = urlArguments(QApplication::arguments().mid(1));
    const QString socketPath = reopenSocketPath();
    if (sendReopen(socketPath, urls)) {
        return 0;
    }
    // The data first, then the socket: a launch that loses the data to
    // another ends without having touched the socket, and the one that runs
    // keeps it. The application finds the data lock held by its own process.
    DataLock data(dataLockPath());
    ReopenServer reopen(socketPath);
    if (claimLaunch(data, reopen) == LaunchClaim::end) {
        hostLog(QStringLiteral("another instance owns the data directory, exiting"));
        return 0;
    }

    // Made before the window so that it outlives everything the application
    // hangs on the window.
    MessengerLink link;
    MainHostWindow window;
    const LaunchAtStartup launch = LaunchAtStartup::forThisProcess();
    openStartAtLoginChannel(link.hostSide(), launch);
    PluginRegistry registry(link.hostSide(), &window);
    RegisterGeneratedPlugins(registry);
    hostLog(QStringLiteral("plugins: ") + registry.keys().join(QStringLiteral(", ")));

    AppDelegate delegate(link.hostSide());
    QObject::connect(&reopen, &ReopenServer::reopened, &delegate,
        [&delegate](const QStringList &links) { delegate.handleReopen(links); });

    if (options.watchWindow) {
        options.watchWindow(window);
    }
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [] {
            if (const std::optional<qint64> elapsed = millisSinceProcessStart()) {
                hostLog(QStringLiteral("first frame after %1 ms").arg(*elapsed));
            }
        },
        Qt::SingleShotConnection);
    const QString appDirectory
        = options.appDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : options.appDirectory;
    QLibrary library(QDir(appDirectory).filePath(QStringLiteral("App")));
    if (!library.load()) {
        hostLog(QStringLiteral("load libApp failed: ") + library.errorString());
        return 70;
    }
    auto entry = reinterpret_cast<TovrinAppMainFn>(library.resolve(kTovrinAppEntryName));
    if (entry == nullptr) {
        hostLog(QStringLiteral("libApp has no entry point ") + QString::fromLatin1(kTovrinAppEntryName));
        return 70;
    }
    if (const int code = entry(&window, &link.applicationSide()); code != 0) {
        return code;
    }
    // The first launch's own links arrive once the application listens.
    delegate.passLinks(urls);
    return QApplication::exec();
}

} // namespace tovrin
