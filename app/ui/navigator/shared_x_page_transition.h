#pragma once

#include "ui/navigator/animation_controller.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>

#include <optional>

namespace tovrin {

class PageRoute;

/// The object name of every item a page transition or a drag-back moves
/// sideways: what stands outside the window only because a page is sliding
/// can be told from a page laid out too wide.
inline constexpr QLatin1StringView pageSlideName("pageSlide");

/// The shared-axis page transition's curves and the dual-transition rule,
/// as pure functions of t in 0..1.
namespace SharedXPage {

/// The emphasized ease-in-out: two cubics through (0.166666, 0.4).
[[nodiscard]] double slideCurve(double t);
/// 0.15..0.55 on ease-out-cubic.
[[nodiscard]] double fadeIn(double t);
/// 1 to 0, linear over 0..0.3.
[[nodiscard]] double fadeOut(double t);
/// A curve that hands visibility over at 0.2 instead of cross-fading: with
/// `holdsAfter`, 1 from the threshold on and the inner curve before it;
/// without, 0 before the threshold and the inner curve from it.
[[nodiscard]] double handOver(double (*inner)(double), double threshold, bool holdsAfter, double t);
/// The entering page: 0 until 0.2, then about a third, eased to 1 at 0.55.
[[nodiscard]] double takeOver(double t);
/// The leaving page: 1 down to a third just before 0.2, then 0.
[[nodiscard]] double handBack(double t);

/// The status a dual transition acts on: a rest is taken as it is; a run
/// that turns round mid-flight keeps the builder that was running.
[[nodiscard]] AnimationStatus effectiveStatus(std::optional<AnimationStatus> last, AnimationStatus current);
/// What the forward builder sees: the animation's value while it runs
/// forward or rests dismissed, else 1 (always complete).
[[nodiscard]] double forwardValue(AnimationStatus effective, double value);
/// What the reverse builder sees: the reversed value while it runs in
/// reverse or rests completed, else 0 (always dismissed).
[[nodiscard]] double reverseValue(AnimationStatus effective, double value);
/// Whether the builder's animation runs (a constant one does not).
[[nodiscard]] bool forwardRuns(AnimationStatus effective, AnimationStatus current);
[[nodiscard]] bool reverseRuns(AnimationStatus effective, AnimationStatus current);

} // namespace SharedXPage

/// @brief A rectangle of one colour over the whole item; nothing while the
/// colour is transparent.
class ColorBox : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit ColorBox(QQuickItem *parent = nullptr);
    [[nodiscard]] QColor color() const { return color_; }
    void setColor(const QColor &color);

signals:
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QColor color_ = Qt::transparent;
};

/// @brief Fades its content without an off-screen buffer: at opacity o it
/// draws the fill (only when `opaque`), then the content, then a veil of
/// the fill colour at alpha × (1 − o). At 0 nothing is drawn and the
/// content is out of the accessibility tree; at 1 the content alone.
class PageFade : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(double fade READ fade NOTIFY fadeChanged)

public:
    explicit PageFade(QQuickItem *parent = nullptr);

    [[nodiscard]] double fade() const { return fade_; }
    void set(double fade, const QColor &fill, bool opaque);
    /// Where the content goes.
    [[nodiscard]] QQuickItem *content() const { return content_; }
    [[nodiscard]] bool painted() const { return isVisible(); }
    [[nodiscard]] double veilAlpha() const { return veil_->color().alphaF(); }
    [[nodiscard]] bool fillDrawn() const { return fill_->color().alpha() > 0; }

signals:
    void fadeChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    ColorBox *fill_;
    QQuickItem *content_;
    ColorBox *veil_;
    double fade_ = 1;
};

/// @brief The mobile page transition: the new page slides in from a
/// quarter of the width on the right while the page below slides a quarter
/// to the left, with visibility handed over at 20 % instead of a
/// cross-fade; pages are veiled in the page colour rather than made
/// transparent. While a page is dragged back it stands on a transparent box
/// and only the drag moves it; the page below goes linear while the
/// navigator reports a user gesture.
class SharedXPageTransition : public QQuickItem {
    Q_OBJECT

public:
    SharedXPageTransition(PageRoute *route, QQuickItem *parent);

    /// Where the page goes.
    [[nodiscard]] QQuickItem *content() const { return background_; }
    void setPreviousSettled(bool settled);
    [[nodiscard]] bool previousSettled() const { return previousSettled_; }

    // What each stage shows, for tests.
    [[nodiscard]] PageFade *enterFade() const { return enterFade_; }
    [[nodiscard]] PageFade *leaveFade() const { return leaveFade_; }
    [[nodiscard]] PageFade *returnFade() const { return returnFade_; }
    [[nodiscard]] PageFade *coverFade() const { return coverFade_; }
    [[nodiscard]] ColorBox *enterBackdrop() const { return enterBackdrop_; }
    [[nodiscard]] ColorBox *leaveBackdrop() const { return leaveBackdrop_; }
    [[nodiscard]] ColorBox *background() const { return background_; }

    /// Places and fades every stage for the route's animations now.
    void place();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QPointer<PageRoute> route_;
    ColorBox *enterBackdrop_;
    QQuickItem *enterSlide_;
    PageFade *enterFade_;
    ColorBox *leaveBackdrop_;
    QQuickItem *leaveSlide_;
    PageFade *leaveFade_;
    QQuickItem *leaveBlock_;
    ColorBox *secondaryBox_;
    QQuickItem *returnSlide_;
    PageFade *returnFade_;
    QQuickItem *coverSlide_;
    PageFade *coverFade_;
    ColorBox *background_;
    std::optional<AnimationStatus> outer_;
    std::optional<AnimationStatus> inner_;
    bool previousSettled_ = false;
};

} // namespace tovrin
