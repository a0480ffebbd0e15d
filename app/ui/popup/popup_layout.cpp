/*
 * Computes a popup's resting position and the geometry, timing and shadows of its morph. Placement
 * fits the popup inside the margins and stores its top-right corner in the optional pin, which
 * answers later calls until the placing or layout size changes. For the morph, spring curves turn
 * progress into a frame, and the card's rectangle and radius follow from that frame and the
 * anchor. The content is then scaled onto that card. Apart from the pin, the only state kept here
 * is the spring curves, each built on first use.
 */
#include "ui/popup/popup_layout.h"

#include "ui/color/color_scheme.h"
#include "ui/motion/curves.h"

#include <algorithm>

namespace tovrin {

namespace {

constexpr double popupMargin = 16;
// overAnchorEnd lifts the popup this far above the anchor's top, and a
// context menu keeps this far from the row it avoids.
constexpr double popupGap = 8;

// t is not clamped, so a spring value past 1 carries the result beyond b: 100 to 200 at 1.1 gives
// 210.
double popupLerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

std::optional<QPointF> PopupPin::topRightFor(const PopupPlacing &placing, QSizeF layoutSize) const
{
    // Both comparisons must match; a resized window drops the kept corner even if the anchor
    // stayed put.
    if (placing_ && *placing_ == placing && size_ == layoutSize) {
        return topRight_;
    }
    return std::nullopt;
}

void PopupPin::hold(const PopupPlacing &placing, QSizeF layoutSize, QPointF topRight)
{
    placing_ = placing;
    size_ = layoutSize;
    topRight_ = topRight;
}

QMarginsF PopupLayoutDelegate::margins() const
{
    return placing.insets + QMarginsF(popupMargin, popupMargin, popupMargin, popupMargin);
}

QSizeF PopupLayoutDelegate::maxSize(QSizeF layoutSize) const
{
    const QMarginsF m = margins();
    return {std::max(0.0, layoutSize.width() - m.left() - m.right()),
        std::max(0.0, layoutSize.height() - m.top() - m.bottom())};
}

QPointF PopupLayoutDelegate::place(QSizeF layoutSize, QSizeF popupSize) const
{
    const QMarginsF m = margins();
    const double w = popupSize.width();
    const double h = popupSize.height();
    const double bigH = layoutSize.height();
    const QRectF &anchor = placing.anchor;
    if (pin != nullptr) {
        if (const std::optional<QPointF> corner = pin->topRightFor(placing, layoutSize)) {
            // Only the width is subtracted, so a resized popup grows leftwards and downwards. The
            // clamps below are not applied again.
            return {corner->x() - w, corner->y()};
        }
    }
    double x = 0;
    double y = 0;
    double minY = m.top();
    // With no insets and an anchor top at 10, y is 2 and minY drops from 16 to 2, so the clamp
    // keeps the 8 px lift.
    if (placing.placement == PopupPlacement::overAnchorEnd) {
        x = anchor.right() - w;
        y = anchor.top() - popupGap;
        // The margin gives way, down to the bare inset, to an anchor that
        // itself lies higher.
        minY = std::max(placing.insets.top(), std::min(m.top(), y));
    } else {
        // The lowest top edge that still fits: layout height 800, bottom margin 16 and popup
        // height 200 give 584.
        const double maxY = bigH - m.bottom() - h;
        const std::optional<QRectF> &avoid = placing.avoid;
        // First fit wins: above the avoided rectangle, below it, below the anchor, above the
        // anchor. If none fits, the clamp settles it.
        if (avoid && avoid->top() - popupGap - h >= m.top()) {
            y = avoid->top() - popupGap - h;
        } else if (avoid && avoid->bottom() + popupGap <= maxY) {
            y = avoid->bottom() + popupGap;
        } else if (anchor.bottom() <= maxY) {
            y = anchor.bottom();
        } else if (anchor.top() - h >= m.top()) {
            y = anchor.top() - h;
        } else {
            y = anchor.bottom();
        }
        x = anchor.left();
    }
    // std::clamp needs its upper bound no smaller than the lower; the inner max ensures that, and
    // an oversized popup lands on the left margin.
    x = std::clamp(x, m.left(), std::max(m.left(), layoutSize.width() - m.right() - w));
    y = std::clamp(y, minY, std::max(minY, bigH - m.bottom() - h));
    if (pin != nullptr) {
        // Stored after clamping, so the pin holds the corner actually used.
        pin->hold(placing, layoutSize, {x + w, y});
    }
    return {x, y};
}

bool popupPlatter(AnimationStatus status, double content, bool unfolded, bool hasImage, bool platter)
{
    if (status != AnimationStatus::reverse) {
        return !unfolded && status != AnimationStatus::completed && content < 1;
    }
    // Without an image, closing keeps the platter as it was, so the card neither appears nor
    // vanishes midway.
    return hasImage ? true : platter;
}

// Size follows grow while the centre follows moveX and moveY, so each can run on its own spring.
// All at 0 give the anchor, all at 1 the box.
QRectF popupCardRect(const QRectF &anchor, QSizeF box, const PopupFrame &frame)
{
    const QPointF boxCentre(box.width() / 2, box.height() / 2);
    const double w = std::max(0.0, popupLerp(anchor.width(), box.width(), frame.grow));
    const double h = std::max(0.0, popupLerp(anchor.height(), box.height(), frame.grow));
    const double cx = popupLerp(anchor.center().x(), boxCentre.x(), frame.moveX);
    const double cy = popupLerp(anchor.center().y(), boxCentre.y(), frame.moveY);
    return {cx - w / 2, cy - h / 2, w, h};
}

double popupCardRadius(const QRectF &anchor, double grow)
{
    return std::max(0.0, popupLerp(std::min(anchor.width(), anchor.height()) / 2, 24, grow));
}

// A 200 by 100 box on a 100 by 80 card scales by 0.8 to cover, overflowing sideways, or by 0.5 to
// contain.
PopupContentTransform popupContentTransform(QSizeF box, const QRectF &card, bool contain)
{
    // An empty box would divide by zero below.
    if (box.isEmpty()) {
        return {1, card.topLeft()};
    }
    const double sx = card.width() / box.width();
    const double sy = card.height() / box.height();
    const double s = contain ? std::min(sx, sy) : std::max(sx, sy);
    const QPointF origin = card.center() - QPointF(box.width() * s / 2, box.height() * s / 2);
    return {s, origin};
}

double popupClosingProgress(double value, double startValue)
{
    // Closing that began at 0 has nowhere left to go, so it counts as finished. Otherwise, from
    // 0.8, a value of 0.2 gives 0.75.
    if (startValue <= 0) {
        return 1;
    }
    return std::clamp(1 - value / startValue, 0.0, 1.0);
}

namespace popupMotion {

const SpringCurve &grow()
{
    static const SpringCurve curve(SpringDescription::withDurationAndBounce(0.5, 0.3), openSeconds);
    return curve;
}

const SpringCurve &moveX()
{
    static const SpringCurve curve(SpringDescription::withDurationAndBounce(0.52, 0.2), openSeconds);
    return curve;
}

const SpringCurve &moveY()
{
    static const SpringCurve curve(SpringDescription::withDurationAndBounce(0.34, 0.12), openSeconds);
    return curve;
}

const SpringCurve &returnX()
{
    static const SpringCurve curve(SpringDescription::withDurationAndBounce(0.22, 0), dismissSeconds);
    return curve;
}

const SpringCurve &returnY()
{
    static const SpringCurve curve(SpringDescription::withDurationAndBounce(0.29, 0), dismissSeconds);
    return curve;
}

const SpringCurve &returnGrow()
{
    static const SpringCurve curve(SpringDescription::withDurationAndBounce(0.26, 0), dismissSeconds);
    return curve;
}

double content(double t)
{
    return motionCurves::easeOutCubic(motionCurves::interval(t, 0.04, 0.45));
}

SpringDescription unfoldSpring()
{
    return SpringDescription::withDurationAndBounce(0.42, 0.15);
}

SpringDescription foldSpring()
{
    return SpringDescription::withDurationAndBounce(0.34, 0);
}

PopupFrame openingFrame(double t, bool platter)
{
    return {grow().transform(t), moveX().transform(t), moveY().transform(t), platter, content(t)};
}

// Scaling the kept values, rather than starting from 1, lets an interrupted opening close without
// a jump. Content is gone by half the progress.
PopupFrame returningFrame(const PopupFrame &kept, double p)
{
    return {kept.grow * (1 - returnGrow().transform(p)), kept.moveX * (1 - returnX().transform(p)),
        kept.moveY * (1 - returnY().transform(p)), true,
        kept.content * (1 - motionCurves::easeOut(motionCurves::interval(p, 0, 0.5)))};
}

} // namespace popupMotion

std::vector<BoxShadow> popupCardShadows(const ColorScheme &scheme, double strength)
{
    const double b = strength * (scheme.isDark() ? 3 : 1);
    const QColor base = scheme.raw(ColorRole::shadow).value_or(QColor(Qt::black)).toRgb();
    auto at = [&base](double alpha) {
        QColor c = base;
        // Replaces any alpha the scheme's shadow colour had. At strength 1 a dark scheme gives
        // 0.15 and 0.12; the clamp bounds larger strengths.
        c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
        return c;
    };
    return {BoxShadow{at(0.05 * b), QPointF(0, 2), 10, 0}, BoxShadow{at(0.04 * b), QPointF(0, 4), 30, 0}};
}

} // namespace tovrin
