// Stands in for libApp in the host's process tests: prints one line for each
// thing that reaches the application's end of the channels.

#include "channel/method_channel.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

namespace {

void print(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    // Standard output to a pipe is fully buffered, so without the flush a line could stay here
    // until the process ends.
    std::fflush(stdout);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int tovrinAppMain(
    QQuickWindow *window, tovrin::BinaryMessenger *messenger)
{
    using namespace tovrin;
    print(QStringLiteral("loaded"));
    print(QStringLiteral("version ") + QCoreApplication::applicationVersion());
    // The MethodChannel is a temporary that ends with this statement, so the handler must not
    // depend on it.
    MethodChannel(*messenger, QStringLiteral("window"))
        .setMethodCallHandler([](const MethodCall &call, const MethodReply &reply) {
            print(QStringLiteral("event: ") + call.arguments.toMap().value(QStringLiteral("name")).toString());
            reply.success();
        });
    MethodChannel(*messenger, QStringLiteral("app_links"))
        .setMethodCallHandler([](const MethodCall &call, const MethodReply &reply) {
            print(QStringLiteral("link: ") + call.arguments.toMap().value(QStringLiteral("url")).toString());
            reply.success();
        });
    // The zero timer fires once the event loop turns, after this function has returned, so the
    // line gives the window's state after start-up. With window as its context, the callback is
    // dropped if the window goes first.
    QTimer::singleShot(
        0, window, [window] { print(window->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden")); });
    return 0;
}
