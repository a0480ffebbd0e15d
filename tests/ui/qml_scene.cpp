/*
 * Shows a QML snippet in its own QQuickView and runs the event loop on the calling thread until a
 * condition holds, so a test can act, wait and then read pixels. The constructor creates the root
 * object and hands it to the view; grab() uses waitFor() to let the window become exposed and the
 * root take the view's size before it reads the image. A snippet that fails to load leaves no
 * root, so check ok() first.
 */
#include "qml_scene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

namespace tovrin::test {

QmlScene::QmlScene(const QByteArray &qml, QSize size)
    : view_(std::make_unique<QQuickView>())
{
    view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view_->engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Scene.qml")));
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return;
    }
    QObject *object = component.create();
    if (object == nullptr) {
        ADD_FAILURE() << component.errorString().toStdString();
        return;
    }
    view_->resize(size);
    view_->setContent(component.url(), &component, object);
    view_->show();
    ok_ = true;
}

QQuickItem *QmlScene::root() const
{
    return view_->rootObject();
}

QObject *QmlScene::find(const QString &objectName) const
{
    QQuickItem *r = root();
    if (r == nullptr) {
        return nullptr;
    }
    return r->objectName() == objectName ? r : r->findChild<QObject *>(objectName);
}

QImage QmlScene::grab()
{
    // A real window system maps and sizes the window asynchronously.
    waitFor([this] { return view_->isExposed(); });
    // A wait that times out is not reported: after 2000 ms the grab goes ahead with what is there.
    waitFor([this] { return root() == nullptr || root()->size() == QSizeF(view_->size()); });
    QCoreApplication::processEvents();
    return view_->grabWindow();
}

bool waitForFrames(QQuickWindow &window, int count, int timeoutMs)
{
    int frames = 0;
    const QMetaObject::Connection counting
        = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
    window.update();
    const bool drawn = waitFor(
        [&] {
            // One update() schedules one frame, so each poll asks again until `count` is reached.
            if (frames < count) {
                window.update();
            }
            return frames >= count;
        },
        timeoutMs);
    // The slot refers to the local `frames`, so it must be gone before this function returns.
    QObject::disconnect(counting);
    return drawn;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace tovrin::test
