#pragma once

// Where an anchored popup goes, and the arithmetic of its motion: the
// placement with its pin, the platter rule, the card of a frame and the
// content's transform. Pure functions, so the route and the morph only
// apply them.

#include "enum/enum_table.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/motion/spring_curve.h"
#include "ui/navigator/animation_controller.h"

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tovrin {

class ColorScheme;

/// Where a popup sits against its anchor: over it with the right edges
/// lined up and the top 8 above (popup boxes, overflow menus), or at a
/// point, below it or flipped above it (context menus).
enum class PopupPlacement { overAnchorEnd, belowPoint };

template <> struct EnumInfo<PopupPlacement> {
    using E = PopupPlacement;
    static constexpr std::string_view typeName = "PopupPlacement";
    static constexpr std::array table{
        TOVRIN_MEMBER(overAnchorEnd),
        TOVRIN_MEMBER(belowPoint),
    };
};
static_assert(enumTableInOrder<PopupPlacement>());

/// What a placement depends on; two placements that agree on all of it
/// place alike.
struct PopupPlacing {
    QRectF anchor;
    /// The safe area plus what a keyboard covers.
    QMarginsF insets;
    PopupPlacement placement = PopupPlacement::overAnchorEnd;
    /// A rectangle the popup keeps clear of (`belowPoint` only).
    std::optional<QRectF> avoid;

    bool operator==(const PopupPlacing &) const = default;
};

/// @brief Where the popup was last placed: a popup that changes its own
/// size keeps its top-right corner until what it is placed by changes.
class PopupPin {
public:
    /// The kept corner, when the placing and the layout size are the kept ones.
    [[nodiscard]] std::optional<QPointF> topRightFor(const PopupPlacing &placing, QSizeF layoutSize) const;
    void hold(const PopupPlacing &placing, QSizeF layoutSize, QPointF topRight);
    [[nodiscard]] bool isHeld() const { return placing_.has_value(); }

private:
    std::optional<PopupPlacing> placing_;
    QSizeF size_;
    QPointF topRight_;
};

/// @brief Places the popup inside the layout, 16 clear of the insets.
struct PopupLayoutDelegate {
    PopupPlacing placing;
    PopupPin *pin = nullptr;

    /// The margins M: the insets plus 16 on every side.
    [[nodiscard]] QMarginsF margins() const;
    /// The largest size the popup may take in a layout of this size.
    [[nodiscard]] QSizeF maxSize(QSizeF layoutSize) const;
    /// The popup's top-left corner; renews the pin when it placed afresh.
    [[nodiscard]] QPointF place(QSizeF layoutSize, QSizeF popupSize) const;
    [[nodiscard]] bool placesLike(const PopupLayoutDelegate &other) const { return placing == other.placing; }
    [[nodiscard]] bool shouldRelayout(const PopupLayoutDelegate &old) const
    {
        return !placesLike(old) || pin != old.pin;
    }
};

/// The platter rule: whether the route draws the card under the content,
/// given the route animation's status, the content's fade-in, the unfolded
/// flag, whether a source picture is given and the platter until now.
[[nodiscard]] bool popupPlatter(AnimationStatus status, double content, bool unfolded, bool hasImage, bool platter);

/// One frame of the morph.
struct PopupFrame {
    double grow = 1;
    double moveX = 1;
    double moveY = 1;
    bool platter = true;
    double content = 1;

    bool operator==(const PopupFrame &) const = default;
};

/// The card of a frame in the box's coordinates (the anchor given in them).
[[nodiscard]] QRectF popupCardRect(const QRectF &anchor, QSizeF box, const PopupFrame &frame);
/// Its corner radius: from half the anchor's shorter side to 24.
[[nodiscard]] double popupCardRadius(const QRectF &anchor, double grow);

/// @brief How the content, laid out at the box's size, is drawn onto a
/// card: scaled about its centre and centred on the card.
struct PopupContentTransform {
    double scale = 1;
    /// Where the content's top-left corner goes (box coordinates).
    QPointF origin;
    [[nodiscard]] QRectF map(QSizeF box) const { return {origin, box * scale}; }
};
/// Cover (the larger scale) or, with `contain`, the smaller one.
[[nodiscard]] PopupContentTransform popupContentTransform(QSizeF box, const QRectF &card, bool contain);

/// The closing progress from the route value and the value closing began at.
[[nodiscard]] double popupClosingProgress(double value, double startValue);

/// The morph's motion: springs sampled over the opening or the closing.
namespace popupMotion {
inline constexpr double openSeconds = 0.75;
inline constexpr double dismissSeconds = 0.3;
inline constexpr int openMs = 750;
inline constexpr int dismissMs = 200;
inline constexpr int morphBackMs = 300;
[[nodiscard]] const SpringCurve &grow();
[[nodiscard]] const SpringCurve &moveX();
[[nodiscard]] const SpringCurve &moveY();
[[nodiscard]] const SpringCurve &returnX();
[[nodiscard]] const SpringCurve &returnY();
[[nodiscard]] const SpringCurve &returnGrow();
/// The content fades in over 4 % to 45 % of the opening, easing out.
[[nodiscard]] double content(double t);
/// The sub-menu's unfold and fold springs (driven by the menu itself).
[[nodiscard]] SpringDescription unfoldSpring();
[[nodiscard]] SpringDescription foldSpring();

/// The opening frame at route value t (platter given).
[[nodiscard]] PopupFrame openingFrame(double t, bool platter);
/// The frame while morphing back at progress p from the kept frame.
[[nodiscard]] PopupFrame returningFrame(const PopupFrame &kept, double p);
} // namespace popupMotion

/// The card's shadows without glass: two soft ones, three times as strong
/// in a dark scheme.
[[nodiscard]] std::vector<BoxShadow> popupCardShadows(const ColorScheme &scheme, double strength = 1);

} // namespace tovrin
