#pragma once

// The kit's scroll bar: a thin pill over a vertical Flickable that fades
// when scrolling stops, thickens and darkens under the pointer, keeps clear
// of a floating app bar, hides in a snap sheet that is not fully open and,
// on touch platforms, scrubs slowly as the finger moves away from it.

#include "ui/navigator/animation_controller.h"
#include "ui/scroll/velocity_tracker.h"

#include <QMarginsF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace tovrin {

class SheetScrollController;
class ShapeBox;

/// @brief The thin bar over one vertical Flickable (its parent item unless
/// set). The thumb drag scrolls the view directly and never flings it.
class CommonScrollBar : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    /// Keep the thumb shown even when idle.
    Q_PROPERTY(bool thumbVisibility READ thumbVisibility WRITE setThumbVisibility NOTIFY thumbVisibilityChanged)
    /// The insets of the bar's track.
    Q_PROPERTY(QMarginsF insets READ insets WRITE setInsets NOTIFY insetsChanged)
    /// Scrubbing at a reduced rate is for touch platforms only.
    Q_PROPERTY(bool touchPlatform READ touchPlatform WRITE setTouchPlatform NOTIFY touchPlatformChanged)
    /// Suppresses the ambient scroll behaviour's bar for this view.
    Q_PROPERTY(bool ownBar READ ownBar WRITE setOwnBar NOTIFY ownBarChanged)
    Q_PROPERTY(double thickness READ thickness NOTIFY thumbChanged)
    Q_PROPERTY(QColor thumbColor READ thumbColor NOTIFY thumbChanged)
    Q_PROPERTY(QRectF thumbRect READ thumbRect NOTIFY thumbChanged)
    /// The fade after scrolling stops (1 shown, 0 faded).
    Q_PROPERTY(double shown READ shown NOTIFY thumbChanged)
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)

public:
    static constexpr double minThumbLength = 48;
    static constexpr double crossMargin = 2;
    static constexpr double idleThickness = 6;
    static constexpr double emphasisGrowth = 4;
    static constexpr int emphasisMs = 120;
    static constexpr int fadeMs = 250;
    static constexpr int timeToFadeMs = 1200;

    explicit CommonScrollBar(QQuickItem *parent = nullptr);
    ~CommonScrollBar() override;

    [[nodiscard]] QQuickItem *flickable() const { return flickable_; }
    void setFlickable(QQuickItem *flickable);
    [[nodiscard]] bool thumbVisibility() const { return thumbVisibility_; }
    void setThumbVisibility(bool visible);
    [[nodiscard]] QMarginsF insets() const { return insets_; }
    void setInsets(QMarginsF insets);
    [[nodiscard]] bool touchPlatform() const { return touchPlatform_; }
    void setTouchPlatform(bool touch);
    [[nodiscard]] bool ownBar() const { return ownBar_; }
    void setOwnBar(bool own);

    /// Told the scrub rate (1 at a thumb drag's start, then each new rate),
    /// and none when the drag ends.
    void setScrubListener(std::function<void(std::optional<double>)> listener) { scrubListener_ = std::move(listener); }

    [[nodiscard]] double thickness() const;
    [[nodiscard]] QColor thumbColor() const;
    [[nodiscard]] QRectF thumbRect() const;
    [[nodiscard]] double shown() const { return shown_; }
    [[nodiscard]] bool hovered() const { return hovered_; }
    [[nodiscard]] bool dragging() const { return dragStart_.has_value(); }
    /// The track's top and bottom, in the bar's coordinates.
    [[nodiscard]] double trackTop() const;
    [[nodiscard]] double trackBottom() const;
    /// How much of the view's presence in a sheet is left (1 outside one).
    [[nodiscard]] double presence() const;

    /// The rate a thumb drag scrolls at, `cross` pixels to the side of where
    /// it began: 1, then halved for each 48 px on touch platforms.
    [[nodiscard]] static double scrubRateFor(double cross, bool touchPlatform);

    // The thumb drag, in the bar's coordinates, with the events' time
    // stamps in milliseconds (the hit strip calls them).
    void pressThumb(QPointF position, quint64 time = 0);
    void moveThumb(QPointF position, quint64 time = 0);
    /// Lets go: the view flings on with the thumb's speed, unless the drag
    /// ended scrubbing at a reduced rate.
    void releaseThumb(quint64 time = 0);
    /// Ends a drag that lost its pointer, without a fling.
    void cancelThumb();
    void setHovered(bool hovered);
    /// Whether the point lies on the bar's strip along the edge.
    [[nodiscard]] bool overBar(QPointF position) const;

signals:
    void flickableChanged();
    void thumbVisibilityChanged();
    void insetsChanged();
    void touchPlatformChanged();
    void ownBarChanged();
    void thumbChanged();
    void hoveredChanged();
    void draggingChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private slots:
    void scrolled();
    void updateThumb();

private:
    class Strip;

    void syncEmphasis();
    void endDrag();
    void watchSheet();
    void syncSheet();
    void beginScrub();
    void endScrub();
    [[nodiscard]] SheetScrollController *sheetController() const;
    [[nodiscard]] double viewValue(const char *name) const;

    QPointer<QQuickItem> flickable_;
    std::vector<QMetaObject::Connection> connections_;
    bool thumbVisibility_ = false;
    QMarginsF insets_;
    bool touchPlatform_ = false;
    bool ownBar_ = false;
    std::function<void(std::optional<double>)> scrubListener_;

    AnimationController emphasis_;
    AnimationController presence_;
    QVariantAnimation *fade_ = nullptr;
    double shown_ = 0;
    bool hovered_ = false;

    QPointer<QObject> watchedSheet_;
    QMetaObject::Connection sheetConnection_;
    bool sheetHides_ = false;
    QPointer<SheetScrollController> scrubbed_;

    std::optional<QPointF> dragStart_;
    std::optional<QPointF> dragLast_;
    std::optional<QPointF> dragEffective_;
    double dragStartContentY_ = 0;
    double scrubRate_ = 1;
    VelocityTracker thumbVelocity_;

    Strip *strip_ = nullptr;
    ShapeBox *thumb_ = nullptr;
};

} // namespace tovrin
