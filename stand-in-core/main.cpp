// TovrinCore, our stand-in for the proxy core: started with the socket path
// as its only argument. Diagnostics go to standard error.

#include "stand_in_core.h"
#include "switches.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
