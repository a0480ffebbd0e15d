/*
 * Covers a theme switch with a picture of the old look that fades away. The controller's
 * aboutToChange signal runs capture, which grabs the window, crops the frame to this item, hands
 * it to the overlay child and starts the animation. Animation steps go through setProgress, which
 * makes the overlay repaint at snapshotOpacity, and the animation's end runs drop. A non-null
 * snapshot_ is what counts as fading, so it is set and cleared together with the overlay's
 * picture.
 */
#include "ui/theme_cross_fade/theme_cross_fade.h"

#include "ui/env/motion.h"
#include "ui/theme/theme_controller.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QVariantAnimation>

#include <cmath>
#include <limits>
#include <memory>

namespace tovrin {

namespace {

// One source shared by all fades; while it is empty, capture asks the platform instead.
ThemeCrossFade::StateSource &stateSource()
{
    static ThemeCrossFade::StateSource source;
    return source;
}

} // namespace

/// The old picture, drawn over the content at the fade's opacity.
class ThemeCrossFadeOverlay : public QQuickItem {
public:
    explicit ThemeCrossFadeOverlay(ThemeCrossFade *fade)
        : QQuickItem(fade)
        , fade_(fade)
    {
        setFlag(ItemHasContents, true);
        // Z orders siblings only, so this keeps the overlay above the other children of the fade
        // item.
        setZ(std::numeric_limits<float>::max());
    }

    void setPicture(const QImage &image)
    {
        image_ = image;
        imageChanged_ = true;
        update();
    }

protected:
    // Runs while the scene graph synchronises, with the GUI thread blocked, which is why it may
    // read fade_ and image_ without a lock.
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override
    {
        const double opacity = fade_->snapshotOpacity();
        if (image_.isNull() || opacity <= 0) {
            // Deleting the root also deletes its image node, and that node owns its texture, so
            // nothing of the old picture stays in the scene graph.
            delete oldNode;
            imageChanged_ = true;
            return nullptr;
        }
        auto *root = static_cast<QSGOpacityNode *>(oldNode);
        if (!root) {
            root = new QSGOpacityNode;
            auto *image = window()->createImageNode();
            image->setOwnsTexture(true);
            image->setFiltering(QSGTexture::Linear);
            image->setTexture(window()->createTextureFromImage(image_));
            image->setRect(QRectF(0, 0, width(), height()));
            root->appendChildNode(image);
            imageChanged_ = false;
        } else if (imageChanged_) {
            // A new picture during a fade reuses the nodes; the cast relies on the image node
            // being the root's only child.
            auto *image = static_cast<QSGImageNode *>(root->firstChild());
            image->setTexture(window()->createTextureFromImage(image_));
            image->setRect(QRectF(0, 0, width(), height()));
            imageChanged_ = false;
        }
        root->setOpacity(opacity);
        return root;
    }

private:
    ThemeCrossFade *fade_;
    QImage image_;
    bool imageChanged_ = true;
};

ThemeCrossFade::ThemeCrossFade(QQuickItem *parent)
    : QQuickItem(parent)
{
    overlay_ = new ThemeCrossFadeOverlay(this);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(duration_);
    connect(animation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setProgress(value.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, &ThemeCrossFade::drop);
    // Direct: the old frame must be pictured before the new theme reaches
    // any binding.
    connect(&ThemeController::instance(), &ThemeController::aboutToChange, this, &ThemeCrossFade::capture,
        Qt::DirectConnection);
}

ThemeCrossFade::~ThemeCrossFade() = default;

void ThemeCrossFade::setDuration(int milliseconds)
{
    if (milliseconds == duration_)
        return;
    duration_ = milliseconds;
    // The animation gets at least 1 ms, while duration() still reports the value as it was set.
    animation_->setDuration(std::max(1, milliseconds));
    emit durationChanged();
}

double ThemeCrossFade::snapshotOpacity() const
{
    // The picture fits only the size it was taken at, so at another size it is hidden rather than
    // stretched. Otherwise progress 0.25 gives opacity 0.75.
    if (snapshot_.isNull() || snapshotSize_ != size())
        return 0;
    return std::max(0.0, 1 - progress_);
}

void ThemeCrossFade::capture()
{
    if (Motion::instance().reducedMotion())
        return;
    const Qt::ApplicationState state = stateSource() ? stateSource()() : QGuiApplication::applicationState();
    if (state != Qt::ApplicationActive)
        return;
    QQuickWindow *win = window();
    if (!win || !isVisible() || width() <= 0 || height() <= 0)
        return;
    // Renders the frame as it stands, with the old theme (and a fade that
    // is still running), and keeps the part this item covers.
    const QImage frame = win->grabWindow();
    if (frame.isNull())
        return;
    const double dpr = frame.devicePixelRatio();
    const QRectF scene = mapRectToScene(QRectF(0, 0, width(), height()));
    // The grabbed frame is in device pixels and the item in logical ones: at a ratio of 1.5, x 10
    // and width 100 become 15 and 150.
    const QRect pixels(int(std::round(scene.x() * dpr)), int(std::round(scene.y() * dpr)),
        int(std::round(scene.width() * dpr)), int(std::round(scene.height() * dpr)));
    QImage picture = frame.copy(pixels);
    if (picture.isNull())
        return;
    picture.setDevicePixelRatio(dpr);
    // Must be read before snapshot_ is replaced, since fading() looks at it. A theme change in
    // mid-fade restarts the fade without announcing fadingChanged again.
    const bool wasFading = fading();
    snapshot_ = picture;
    snapshotSize_ = size();
    overlay_->setPicture(snapshot_);
    animation_->stop();
    animation_->setDuration(std::max(1, duration_));
    // Progress still stands where the last fade left it; at 1 the new picture would be invisible.
    setProgress(0);
    animation_->start();
    if (!wasFading)
        emit fadingChanged();
}

void ThemeCrossFade::setApplicationStateSource(StateSource source)
{
    stateSource() = std::move(source);
}

void ThemeCrossFade::drop()
{
    if (snapshot_.isNull())
        return;
    snapshot_ = QImage();
    snapshotSize_ = QSizeF();
    overlay_->setPicture(QImage());
    // Sent last, so that listeners already read fading() as false.
    emit fadingChanged();
}

void ThemeCrossFade::seek(double progress)
{
    if (!fading())
        return;
    // The animation stays paused, so its finished signal does not come and the picture is kept,
    // even at progress 1 where it is no longer drawn.
    animation_->pause();
    setProgress(std::clamp(progress, 0.0, 1.0));
}

void ThemeCrossFade::setProgress(double progress)
{
    progress_ = progress;
    overlay_->update();
}

void ThemeCrossFade::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    overlay_->setSize(newGeometry.size());
    overlay_->update();
}

} // namespace tovrin
