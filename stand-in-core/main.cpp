// TovrinCore, our stand-in for the proxy core: started with the socket path
// as its only argument. Diagnostics go to standard error.

#include "stand_in_core.h"
#include "switches.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

extern char **environ;

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

/// Whether this process runs with more rights than the account that started
/// it (the authorised copy with its file capabilities): the kernel then sets
/// AT_SECURE, and glibc already ignores LD_PRELOAD, LD_LIBRARY_PATH and the
/// like. Qt does not ignore its own variables.
bool runsRaised()
{
    return ::getauxval(AT_SECURE) != 0;
}

/// Keeps only the locale and the time zone of whatever environment the
/// caller gave, and a PATH of the system's own folders: plugin, import and
/// library paths (QT_PLUGIN_PATH, QML_IMPORT_PATH, ...) and every other
/// variable a library reads are gone before Qt starts.
void keepOnlyPlainEnvironment()
{
    std::vector<std::string> names;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        std::string name = variable.substr(0, variable.find('='));
        const bool kept = name == "LANG" || name == "LANGUAGE" || name == "TZ" || name.rfind("LC_", 0) == 0;
        if (!kept) {
            names.push_back(std::move(name));
        }
    }
    for (const std::string &name : names) {
        ::unsetenv(name.c_str());
    }
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
}

} // namespace

int main(int argc, char **argv)
{
    // Whoever starts the authorised copy chooses its environment: running
    // raised, the core loads plugins only from Qt's own folder.
    const bool raised = runsRaised();
    if (raised) {
        keepOnlyPlainEnvironment();
    }
    QCoreApplication app(argc, argv);
    if (raised) {
        QCoreApplication::setLibraryPaths({QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: TovrinCore <socket path>\n");
        return 2;
    }
    QString problems;
    const auto switches
        = tovrin::standin::Switches::parse(QString::fromLocal8Bit(qgetenv("TOVRIN_STAND_IN")), problems);
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "TovrinCore: %s", qPrintable(problems));
        return 2;
    }
    if (!switches.logRequests.isEmpty()) {
        QFile log(switches.logRequests);
        if (log.open(QIODevice::Append)) {
            log.write(QStringLiteral("argv: %1 %2\n")
                          .arg(QString::fromLocal8Bit(argv[0]), QString::fromLocal8Bit(argv[1]))
                          .toUtf8());
        }
    }

    if (switches.ignoreSigterm) {
        std::signal(SIGTERM, SIG_IGN);
    } else {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::perror("TovrinCore: pipe");
            return 1;
        }
        struct sigaction action { };
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
    }
    QSocketNotifier *terminate = nullptr;
    if (signalPipe[0] >= 0) {
        terminate = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(terminate, &QSocketNotifier::activated, &app, [] {
            std::fprintf(stderr, "TovrinCore: terminated\n");
            QCoreApplication::exit(0);
        });
    }
    if (switches.crashAfterMs >= 0) {
        QTimer::singleShot(switches.crashAfterMs, [] {
            std::fprintf(stderr, "TovrinCore: crashing as asked\n");
            std::_Exit(3);
        });
    }

    tovrin::standin::StandInCore core(QString::fromLocal8Bit(argv[1]), switches);
    if (!switches.neverConnect) {
        core.start();
    }
    return app.exec();
}
