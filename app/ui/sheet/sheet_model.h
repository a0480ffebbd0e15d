#pragma once

// The snap sheet's state: which detent it rests on or springs to, where a
// drag holds it, how a drag below the lower detent slides the whole route
// out, and how tall its content is, learnt while the viewport lays it out.

#include "ui/navigator/animation_controller.h"
#include "ui/scroll/sheet_scroll.h"
#include "ui/sheet/sheet_physics.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief What a sheet's model needs of the route that shows it: the
/// route's presentation (0 gone, 1 fully shown; reverse while it closes),
/// setting it directly while a drag slides the sheet out, springing it back
/// to 1, and closing it. Velocities are in presentation units per second.
class SheetRoute {
public:
    virtual ~SheetRoute() = default;
    [[nodiscard]] virtual AnimationValue *presentation() const = 0;
    virtual void drag(double value) = 0;
    virtual void restore(double velocity) = 0;
    virtual void close(double velocity) = 0;
};

/// @brief One shown sheet's detents, spring, drags and the negotiation of
/// its content's height with the viewport. Every change of the visible
/// height emits `changed`, and the viewport lays itself out again.
class SheetModel : public tovrin::SheetScrollModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a snap sheet makes its model")
    Q_PROPERTY(double height READ height NOTIFY changed)
    Q_PROPERTY(double minHeight READ minHeight NOTIFY changed)
    Q_PROPERTY(double lift READ lift NOTIFY liftChanged)

public:
    /// The route must outlive the model (it owns it).
    explicit SheetModel(SheetRoute *route, QObject *parent = nullptr);
    ~SheetModel() override;

    // Read by the viewport and the content at each layout, in this order:
    // beginLayout, content layout (pendingMeasure, measured, contentHeight),
    // releaseLimit, fitContent, endLayout.
    /// Records the viewport height and keyboard inset; returns the height
    /// limit to lay the content out at.
    double beginLayout(double viewHeight, double keyboardInset);
    /// Whether the content, shorter than it was allowed, must be laid out
    /// again at the sheet's target height.
    bool releaseLimit();
    /// Learns the content's natural height from its last layout; whether
    /// the detents moved.
    bool fitContent();
    void endLayout();
    /// The content took `took` when offered `offered` (a pending measure).
    void measured(double took, double offered);
    [[nodiscard]] std::optional<double> pendingMeasure() const { return pendingMeasure_; }
    /// Clears and returns the pending measure.
    std::optional<double> takePendingMeasure();
    [[nodiscard]] double layoutLimit() const { return layoutLimit_; }
    [[nodiscard]] double targetHeight() const { return targetHeight_; }
    [[nodiscard]] double contentHeight() const { return contentHeight_; }
    void setContentHeight(double height) { contentHeight_ = height; }
    [[nodiscard]] QQuickItem *content() const { return content_; }
    void setContent(QQuickItem *content) { content_ = content; }
    [[nodiscard]] double contentLimit() const { return geometry_.contentLimit; }
    [[nodiscard]] const sheet::SheetGeometry &geometry() const { return geometry_; }

    /// The visible height, above the keyboard.
    [[nodiscard]] double height() const;
    /// The lower detent's height.
    [[nodiscard]] double minHeight() const;
    [[nodiscard]] sheet::Stops stops() const { return geometry_.stops(); }
    [[nodiscard]] const sheet::Activity &activity() const { return activity_; }

    double dragBy(double delta) override;
    void dragEnd(double velocity) override;
    void settleTowards(double direction) override;
    /// Holds a running spring where it is (the route starts to close).
    void stop();
    [[nodiscard]] bool isOpen() const override;
    [[nodiscard]] bool open() const override { return open_; }
    [[nodiscard]] bool settling() const override { return settling_; }
    /// How far content that hangs below the sheet is lifted while a drag
    /// slides the sheet out, so it stays where it was.
    [[nodiscard]] double lift() const { return lift_; }
    /// A drag has moved the route's presentation (kept for the sheet's life).
    [[nodiscard]] bool routeDragged() const { return routeDragged_; }

    /// One frame of the spring at this frame time stamp (microseconds on
    /// the ticker's clock); the ticker calls it.
    void tick(std::int64_t frameUs);
    /// Stops the spring and every deferred update; the model is inert after.
    void dispose();
    [[nodiscard]] bool disposed() const { return disposed_; }

signals:
    void changed();
    void liftChanged();

private:
    class Ticker;

    void settleTo(int index, double velocity);
    void rest(int index);
    void hold(bool dragging);
    void stopTicker();
    void notifyChanged();
    void closeAt(double velocity, double b);
    bool refit(double limit);
    void keepSettlingFrom(double oldHeight);
    void measureBeforeMoving();
    void syncOpen();
    void syncLift();
    void setSettling(bool settling);
    void setOpen(bool open);
    [[nodiscard]] double routeValue() const;
    [[nodiscard]] bool routeClosing() const;

    SheetRoute *route_;
    QPointer<AnimationValue> presentation_;
    Ticker *ticker_ = nullptr;
    std::optional<std::int64_t> lastTick_;
    bool disposed_ = false;
    bool openSyncPending_ = false;
    bool routeDragged_ = false;
    bool inLayout_ = false;
    bool settling_ = false;
    bool open_ = false;
    double lift_ = 0;
    sheet::SheetGeometry geometry_;
    double measuredTall_ = 0;
    std::optional<double> pendingMeasure_;
    double targetHeight_ = 0;
    double layoutLimit_ = 0;
    double contentHeight_ = 0;
    QPointer<QQuickItem> content_;
    sheet::Activity activity_ = sheet::Resting{0};
};

} // namespace tovrin
