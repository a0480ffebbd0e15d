// The host, run from a folder of its own so that the native bridge is found
// only where TOVRIN_BRIDGE_DIR points, with libApp from the build's folder.
// It reports what happens to the window in the file TOVRIN_PROBE_REPORT
// names: "visible" when it shows, then its geometry, the screen's usable
// area and the cursor; with TOVRIN_PROBE_SHOT it saves a picture of the
// shown window there, and with TOVRIN_PROBE_CLOSE it then closes the window
// as its close button would.

#include "host/host_main.h"

#include <QCursor>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace {

void probeReport(const QString &line)
{
    QFile report(qEnvironmentVariable("TOVRIN_PROBE_REPORT"));
    if (report.fileName().isEmpty() || !report.open(QIODevice::Append | QIODevice::Text)) {
        return;
    }
    report.write(line.toUtf8() + '\n');
}

QString probeRect(const QRect &rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

void probeShown(QQuickWindow &window)
{
    probeReport(QStringLiteral("geometry ") + probeRect(window.geometry()));
    probeReport(QStringLiteral("screen ") + probeRect(window.screen()->availableGeometry()));
    const QPoint cursor = QCursor::pos(window.screen());
    probeReport(QStringLiteral("cursor %1,%2").arg(cursor.x()).arg(cursor.y()));
    const QString shot = qEnvironmentVariable("TOVRIN_PROBE_SHOT");
    if (!shot.isEmpty()) {
        window.grabWindow().save(shot);
        probeReport(QStringLiteral("shot"));
    }
    if (qEnvironmentVariableIsSet("TOVRIN_PROBE_CLOSE")) {
        probeReport(QStringLiteral("close"));
        window.close();
    }
}

void probeWatch(QQuickWindow &window)
{
    QObject::connect(&window, &QWindow::visibleChanged, &window, [&window](bool visible) {
        if (!visible) {
            return;
        }
        probeReport(QStringLiteral("visible"));
        // Once the shown window has painted its page.
        auto done = std::make_shared<bool>(false);
        const auto once = [&window, done] {
            if (!*done) {
                *done = true;
                probeShown(window);
            }
        };
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [once] { QTimer::singleShot(0, once); },
            Qt::SingleShotConnection);
        QTimer::singleShot(5000, &window, once);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    tovrin::HostOptions options;
    options.appDirectory = QStringLiteral(TOVRIN_BIN_DIR);
    options.watchWindow = &probeWatch;
    return tovrin::runHost(argc, argv, options);
}
