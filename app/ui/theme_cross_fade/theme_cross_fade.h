#pragma once

// Turns a change of the application theme into a short cross-fade: just
// before the new theme takes over, the window's current (old) frame is
// rendered and cropped to this item, and that picture is laid over the
// content and faded out while the content shows the new theme.

#include <QImage>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QVariantAnimation;

namespace tovrin {

class ThemeCrossFadeOverlay;

/// @brief Cross-fades the content below it on every theme change: 200 ms,
/// linear, none while motion is reduced or the application is not active.
/// A size change hides the old picture for the rest of the fade.
class ThemeCrossFade : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool fading READ fading NOTIFY fadingChanged)

public:
    explicit ThemeCrossFade(QQuickItem *parent = nullptr);
    ~ThemeCrossFade() override;

    [[nodiscard]] int duration() const { return duration_; }
    void setDuration(int milliseconds);
    /// Whether an old picture is held (a fade is running).
    [[nodiscard]] bool fading() const { return !snapshot_.isNull(); }
    /// The fade's progress, 0 (only the old look) to 1 (only the new).
    [[nodiscard]] double progress() const { return progress_; }
    /// The opacity of the old picture now: 1 − progress, or 0 when it is
    /// not drawn (no picture, or taken at another size).
    [[nodiscard]] double snapshotOpacity() const;
    /// Holds the running fade at this progress (for tests and previews).
    void seek(double progress);

    /// Where the application's state is read (the platform's by default;
    /// tests stand in for it, as the offscreen platform reports none).
    using StateSource = std::function<Qt::ApplicationState()>;
    static void setApplicationStateSource(StateSource source);

signals:
    void durationChanged();
    void fadingChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void capture();
    void drop();
    void setProgress(double progress);

    int duration_ = 200;
    double progress_ = 1;
    QImage snapshot_;
    QSizeF snapshotSize_;
    QVariantAnimation *animation_ = nullptr;
    ThemeCrossFadeOverlay *overlay_ = nullptr;
};

} // namespace tovrin
