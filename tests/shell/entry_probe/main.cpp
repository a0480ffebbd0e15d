// The host, run from a folder of its own so that the native bridge is found
// only where TOVRIN_BRIDGE_DIR points, with libApp from the build's folder.
// It reports what happens to the window in the file TOVRIN_PROBE_REPORT
// names: "visible" when it shows, then its geometry, the screen's usable
// area and the cursor; with TOVRIN_PROBE_SHOT it saves a picture of the
// shown window there, and with TOVRIN_PROBE_CLOSE it then closes the window
// as its close button would.
// With TOVRIN_PROBE_DRIVE it takes commands on its standard input, one per
// line, and answers each with one JSON line on its standard output:
// "texts" (the texts the page shows), "clipboard", "press <objectName>"
// (a click in the middle of that item, scrolled into view first; an error
// while it is outside the window), "type <objectName> <text>" (a click
// into that field, then the text as key presses), "shown <objectName>",
// "resize <width> <height>", "shot <file>" (a picture of the window),
// "trayMenu" (the labels of the tray menu's rows while it is open, none
// while it is closed), "closeTrayMenu", "key <key>" (a key pressed and
// released, "Escape" say), "focus" (the names of the item with the keys and
// of the items around it, innermost first) and "text <objectName>" (that
// item's text).

#include "host/host_main.h"
#include "host/tray/tray_menu.h"
#include "host/tray/tray_menu_item_view.h"
#include "host/tray/tray_plugin.h"

#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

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

void probeAnswer(const QJsonObject &answer)
{
    const QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

bool probeShowing(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at != nullptr; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0) {
            return false;
        }
    }
    return true;
}

void probeCollectTexts(const QQuickItem *item, QJsonArray &texts)
{
    if (!item->isVisible() || item->opacity() <= 0) {
        return;
    }
    const QByteArray type = item->metaObject()->className();
    if (type.contains("Text")) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty()) {
            texts.append(text);
        }
    }
    for (const QQuickItem *child : item->childItems()) {
        probeCollectTexts(child, texts);
    }
}

QQuickItem *probeFind(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name && probeShowing(item)) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = probeFind(child, name)) {
            return found;
        }
    }
    return nullptr;
}

/// The item's middle in the window, scrolled into view first as a person
/// would (the nearest list or page above it moves its content); empty while
/// it stays outside the window, say in a sheet still sliding in.
std::optional<QPoint> probeTarget(QQuickWindow &window, QQuickItem *item)
{
    const QRectF inWindow(QPointF(0, 0), QSizeF(window.width(), window.height()));
    const auto middle = [item] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
    if (!inWindow.contains(middle())) {
        for (QQuickItem *at = item->parentItem(); at != nullptr; at = at->parentItem()) {
            if (!at->inherits("QQuickFlickable")) {
                continue;
            }
            const qreal top = at->property("originY").toReal();
            const qreal bottom = top + std::max<qreal>(0, at->property("contentHeight").toReal() - at->height());
            const qreal offset = item->mapToItem(at, QPointF(0, item->height() / 2)).y() - at->height() / 2;
            at->setProperty("contentY", std::clamp(at->property("contentY").toReal() + offset, top, bottom));
            break;
        }
    }
    const QPointF point = middle();
    if (!inWindow.contains(point)) {
        return std::nullopt;
    }
    return point.toPoint();
}

tovrin::TrayMenu *probeTrayMenu()
{
    const tovrin::TrayPlugin *tray = tovrin::TrayPlugin::lastRegistered();
    return tray != nullptr ? tray->menu() : nullptr;
}

void probeCommand(QQuickWindow &window, const QString &command)
{
    if (command == u"texts") {
        QJsonArray texts;
        probeCollectTexts(window.contentItem(), texts);
        probeAnswer({{QStringLiteral("texts"), texts}});
    } else if (command == u"clipboard") {
        probeAnswer({{QStringLiteral("clipboard"), QGuiApplication::clipboard()->text()}});
    } else if (command.startsWith(QStringLiteral("press "))) {
        const QString name = command.mid(6);
        QQuickItem *item = probeFind(window.contentItem(), name);
        if (item == nullptr) {
            probeAnswer({{QStringLiteral("error"), QStringLiteral("no item ") + name}});
            return;
        }
        const std::optional<QPoint> target = probeTarget(window, item);
        if (!target) {
            probeAnswer({{QStringLiteral("error"), name + QStringLiteral(" is outside the window")}});
            return;
        }
        QTest::mouseClick(&window, Qt::LeftButton, {}, *target);
        probeAnswer({{QStringLiteral("pressed"), name}});
    } else if (command.startsWith(QStringLiteral("type "))) {
        const qsizetype gap = command.indexOf(u' ', 5);
        const QString name = command.mid(5, gap < 0 ? -1 : gap - 5);
        QQuickItem *item = probeFind(window.contentItem(), name);
        if (item == nullptr || gap < 0) {
            probeAnswer({{QStringLiteral("error"), QStringLiteral("no item ") + name}});
            return;
        }
        const std::optional<QPoint> target = probeTarget(window, item);
        if (!target) {
            probeAnswer({{QStringLiteral("error"), name + QStringLiteral(" is outside the window")}});
            return;
        }
        QTest::mouseClick(&window, Qt::LeftButton, {}, *target);
        for (const QChar c : command.mid(gap + 1)) {
            QTest::keyClick(&window, c.toLatin1());
        }
        probeAnswer({{QStringLiteral("typed"), name}});
    } else if (command.startsWith(QStringLiteral("key "))) {
        // A key pressed and released on the keyboard, to the window.
        const QKeySequence sequence = QKeySequence::fromString(command.mid(4));
        if (sequence.isEmpty()) {
            probeAnswer({{QStringLiteral("error"), QStringLiteral("no key ") + command.mid(4)}});
            return;
        }
        QTest::keyClick(&window, sequence[0].key(), sequence[0].keyboardModifiers());
        probeAnswer({{QStringLiteral("keyed"), command.mid(4)}});
    } else if (command == u"focus") {
        QJsonArray names;
        for (const QQuickItem *at = window.activeFocusItem(); at != nullptr; at = at->parentItem()) {
            if (!at->objectName().isEmpty()) {
                names.append(at->objectName());
            }
        }
        probeAnswer({{QStringLiteral("focus"), names}});
    } else if (command.startsWith(QStringLiteral("text "))) {
        const QQuickItem *item = probeFind(window.contentItem(), command.mid(5));
        if (item == nullptr) {
            probeAnswer({{QStringLiteral("error"), QStringLiteral("no item ") + command.mid(5)}});
            return;
        }
        probeAnswer({{QStringLiteral("text"), item->property("text").toString()}});
    } else if (command.startsWith(QStringLiteral("shown "))) {
        probeAnswer({{QStringLiteral("shown"), probeFind(window.contentItem(), command.mid(6)) != nullptr}});
    } else if (command.startsWith(QStringLiteral("resize "))) {
        const QStringList size = command.mid(7).split(u' ');
        window.resize(size.value(0).toInt(), size.value(1).toInt());
        probeAnswer({{QStringLiteral("resized"), probeRect(window.geometry())}});
    } else if (command.startsWith(QStringLiteral("shot "))) {
        probeAnswer({{QStringLiteral("shot"), window.grabWindow().save(command.mid(5))}});
    } else if (command == u"trayMenu") {
        QJsonArray rows;
        if (const tovrin::TrayMenu *menu = probeTrayMenu(); menu != nullptr && menu->isVisible()) {
            for (const tovrin::TrayMenuItemView *row : menu->rows()) {
                rows.append(row->content().label);
            }
        }
        probeAnswer({{QStringLiteral("trayMenu"), rows}});
    } else if (command == u"closeTrayMenu") {
        tovrin::TrayMenu *menu = probeTrayMenu();
        if (menu != nullptr) {
            menu->closeAll();
        }
        probeAnswer({{QStringLiteral("closed"), menu != nullptr}});
    } else {
        probeAnswer({{QStringLiteral("error"), QStringLiteral("unknown command ") + command}});
    }
}

void probeDrive(QQuickWindow &window)
{
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input, &QSocketNotifier::activated, &window, [&window, input, pending] {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input->setEnabled(false);
            return;
        }
        pending->append(buffer, static_cast<qsizetype>(got));
        qsizetype end = 0;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString command = QString::fromUtf8(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            if (!command.isEmpty()) {
                probeCommand(window, command);
            }
        }
    });
}

void probeWatch(QQuickWindow &window)
{
    if (qEnvironmentVariableIsSet("TOVRIN_PROBE_DRIVE")) {
        probeDrive(window);
    }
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
