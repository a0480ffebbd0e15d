/*
 * Brings quit requests from Qt, the session manager and two signals together in
 * handleShouldTerminate, which hands them to the window plugin. Signals take a longer way: the
 * handler writes a byte to a socket pair, the notifier wakes the event loop, and readSignals makes
 * the call there. Links travel separately, over a method channel.
 */
#include "host/app_delegate.h"

#include "channel/method_channel.h"
#include "host/window/window_plugin.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QVariantMap>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovrin {

namespace {

// The self-pipe: a signal handler may only write a byte; the event loop
// reads it. One per process, as the handlers are.
std::array<int, 2> signalPipe = {-1, -1};

void onQuitSignal(int)
{
    // The interrupted code may be about to test errno, which write can change, so it is put back
    // afterwards.
    const int saved = errno;
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool installQuitSignals()
{
    // The pair is made once and kept for a later delegate. Both ends are non-blocking, so a full
    // buffer cannot hang the handler and an empty one ends the read loop.
    if (signalPipe[0] < 0
        && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe.data()) != 0) {
        return false;
    }
    struct sigaction action { };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGHUP, &action, nullptr) == 0;
}

} // namespace

AppDelegate::AppDelegate(BinaryMessenger &messenger, QObject *parent)
    : QObject(parent)
    , messenger_(&messenger)
{
    QCoreApplication::instance()->installEventFilter(this);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The direct connection runs the slot while the signal is being emitted, which is when the
        // session manager needs its answer.
        connect(gui, &QGuiApplication::commitDataRequest, this, &AppDelegate::commitDataRequest, Qt::DirectConnection);
    }
    if (installQuitSignals()) {
        signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        connect(signalNotifier_.get(), &QSocketNotifier::activated, this, &AppDelegate::readSignals);
    }
}

AppDelegate::~AppDelegate()
{
    // The application object may already be gone when the delegate is destroyed.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

void AppDelegate::handleShouldTerminate()
{
    if (WindowPlugin *plugin = WindowPlugin::instance()) {
        plugin->handleShouldTerminate();
    }
}

void AppDelegate::handleReopen(const QStringList &urls)
{
    if (WindowPlugin *plugin = WindowPlugin::instance()) {
        plugin->handleReopen();
    }
    passLinks(urls);
}

void AppDelegate::passLinks(const QStringList &urls)
{
    const MethodChannel links(*messenger_, QStringLiteral("app_links"));
    for (const QString &url : urls) {
        links.call(QStringLiteral("onAppLink"), QVariantMap{{QStringLiteral("url"), url}});
    }
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Every quit request reaches the application object as this event; the
    // answer is always "cancel". The application ends the process itself.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        // Returning true keeps the event from the application's own handler, which would quit;
        // ignoring it marks the request as refused.
        event->ignore();
        handleShouldTerminate();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::commitDataRequest(QSessionManager &manager)
{
    handleShouldTerminate();
    // The shutdown can be cancelled only where interaction is granted; release then gives that
    // grant back.
    if (manager.allowsInteraction()) {
        manager.cancel();
        manager.release();
    }
}

void AppDelegate::readSignals()
{
    char bytes[64];
    bool any = false;
    // Empties the socket, or the notifier would fire again at once. Three signals waiting together
    // become one request.
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        any = true;
    }
    if (any) {
        handleShouldTerminate();
    }
}

} // namespace tovrin
