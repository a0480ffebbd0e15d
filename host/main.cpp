// The host: creates the application and the hidden main window, loads libApp
// from its own directory and hands the window to the entry point.

#include "channel/binary_messenger.h"
#include "entry/app_entry.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TovrinVPN"));
    QApplication::setOrganizationName(QStringLiteral("Tovrin"));
    QApplication::setQuitOnLastWindowClosed(true);

    // Made first so that it outlives the window and everything the
    // application hangs on it.
    tovrin::MessengerLink link;

    // The window stays hidden until the application says its scene is ready.
    QQuickWindow window;
    window.resize(960, 640);
    window.setMinimumSize(QSize(380, 520));

    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("App")));
    if (!library.load()) {
        std::fprintf(stderr, "[HOST] load libApp failed: %s\n", qPrintable(library.errorString()));
        return 70;
    }
    auto entry = reinterpret_cast<TovrinAppMainFn>(library.resolve(kTovrinAppEntryName));
    if (entry == nullptr) {
        std::fprintf(stderr, "[HOST] libApp has no entry point %s\n", kTovrinAppEntryName);
        return 70;
    }
    if (const int code = entry(&window, &link.applicationSide()); code != 0) {
        return code;
    }
    return app.exec();
}
