#pragma once

// Renders a QML snippet in a window and grabs its pixels. Under the
// offscreen platform Qt Quick draws with its software backend.

#include "support/item_lookup.h"

#include <QColor>
#include <QImage>
#include <QQuickView>

#include <functional>
#include <memory>

namespace tovrin::test {

class QmlScene {
public:
    /// Loads the snippet (imports included) at this size; fails the test on
    /// a QML error.
    QmlScene(const QByteArray &qml, QSize size = {200, 120});

    [[nodiscard]] QQuickItem *root() const;
    /// The object with this objectName, or null.
    [[nodiscard]] QObject *find(const QString &objectName) const;
    [[nodiscard]] QQuickView &view() { return *view_; }
    /// Renders a frame and returns it (device pixels).
    [[nodiscard]] QImage grab();
    [[nodiscard]] bool ok() const { return ok_; }

private:
    std::unique_ptr<QQuickView> view_;
    bool ok_ = false;
};

/// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 2000);

/// Runs the event loop until the window has drawn `count` more frames;
/// false when that takes longer than the time given (a loaded machine
/// draws slowly).
bool waitForFrames(QQuickWindow &window, int count = 1, int timeoutMs = 10000);

/// How many levels a channel may be off where a colour is read rather than
/// an edge: a fill or a blend is rounded once per pass (premultiplying, the
/// painter's 8-bit blend, llvmpipe's float-to-unorm), and the last of these
/// differs by a level between a painted and a GPU-drawn scene.
inline constexpr int kColourRounding = 2;

/// Whether two colours differ by at most `tolerance` in every channel.
[[nodiscard]] bool near(QColor a, QColor b, int tolerance = kColourRounding);

} // namespace tovrin::test
