#include "common/async/run_after_frame.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace tovrin {

namespace {

/// Runs its callback once, on the first frame the window reports, then goes.
class FrameCallback : public QObject {
    Q_OBJECT

public:
    FrameCallback(std::function<void()> callback, QObject *parent)
        : QObject(parent)
        , callback_(std::move(callback))
    {
    }

public slots:
    void fire()
    {
        if (!callback_) {
            return;
        }
        auto callback = std::move(callback_);
        callback_ = nullptr;
        deleteLater();
        callback();
    }

private:
    std::function<void()> callback_;
};

// A shown window that reports its frames (a Qt Quick window), if there is one.
QWindow *framingWindow()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) {
        return nullptr;
    }
    for (auto *window : QGuiApplication::topLevelWindows()) {
        if (window->isExposed() && window->metaObject()->indexOfSignal("frameSwapped()") >= 0) {
            return window;
        }
    }
    return nullptr;
}

/// Runs `callback` after the framing window's next frame and gives that
/// window; without one, runs it from a zero-delay timer and gives none.
QWindow *runOnNextSwap(std::function<void()> callback)
{
    auto *window = framingWindow();
    if (window == nullptr) {
        QTimer::singleShot(0, [callback = std::move(callback)] { callback(); });
        return nullptr;
    }
    auto *receiver = new FrameCallback(std::move(callback), window);
    QObject::connect(window, SIGNAL(frameSwapped()), receiver, SLOT(fire()));
    return window;
}

} // namespace

void runAfterFrame(std::function<void()> callback)
{
    if (QWindow *window = runOnNextSwap(std::move(callback))) {
        QMetaObject::invokeMethod(window, "update", Qt::QueuedConnection);
    }
}

void runAfterNextFrame(std::function<void()> callback)
{
    (void)runOnNextSwap(std::move(callback));
}

} // namespace tovrin

#include "run_after_frame.moc"
