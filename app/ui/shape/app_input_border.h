#pragma once

#include "ui/shape/superellipse.h"

#include <QBrush>
#include <QColor>
#include <QMarginsF>

#include <optional>
#include <variant>

class QPainter;

namespace tovrin {

enum class BorderStyle { none, solid };

/// @brief One stroked side: colour, width, style and where the stroke
/// falls relative to the outline (-1 inside, 0 centred, 1 outside).
struct BorderSide {
    QColor color = QColor(Qt::black);
    double width = 1.0;
    BorderStyle style = BorderStyle::solid;
    double strokeAlign = -1.0;

    bool operator==(const BorderSide &) const = default;

    /// Width times t (not below 0); none at t <= 0.
    [[nodiscard]] BorderSide scale(double t) const;
    [[nodiscard]] static BorderSide lerp(const BorderSide &a, const BorderSide &b, double t);
};

/// Strokes the superellipse of these radii over rect with the side (the
/// side's stroke alignment decides where the stroke falls).
void paintSuperellipseSide(QPainter &painter, const QRectF &rect, const AppRadius &radius, const BorderSide &side);

class NoInputBorder;
class AppInputBorder;
/// A field border: the kit's outline, or the one that draws nothing.
using InputBorder = std::variant<AppInputBorder, const NoInputBorder *>;

/// @brief The kit's text-field outline: a superellipse whose top edge opens
/// a gap where the floating label sits.
class AppInputBorder {
public:
    BorderSide borderSide;
    AppRadius borderRadius = AppRadius::all(16);
    /// Space kept on each side of the label's gap.
    double gapMargin = 4.0;

    bool operator==(const AppInputBorder &) const = default;

    /// The instance the theme installs: black, 1 wide, inside; radius 16; gap margin 4.
    [[nodiscard]] static AppInputBorder standard() { return {}; }

    /// The decorator treats it as outlined: the label floats into the gap.
    [[nodiscard]] static constexpr bool isOutline() { return true; }
    [[nodiscard]] QMarginsF dimensions() const;
    void paint(QPainter &painter, const QRectF &rect, std::optional<double> gapStart = std::nullopt,
        double gapExtent = 0.0, double gapPercentage = 0.0, Qt::LayoutDirection direction = Qt::LeftToRight) const;
    void paintInterior(QPainter &painter, const QRectF &rect, const QBrush &brush) const;
    [[nodiscard]] QPainterPath getOuterPath(const QRectF &rect) const;
    [[nodiscard]] AppInputBorder scale(double t) const;
    /// The gap margin is always kept.
    [[nodiscard]] AppInputBorder copyWith(
        std::optional<BorderSide> side = std::nullopt, std::optional<AppRadius> radius = std::nullopt) const;
    /// From another border to this one; none when the other is of another kind.
    [[nodiscard]] std::optional<AppInputBorder> lerpFrom(const std::optional<InputBorder> &other, double t) const;
    /// From this border to another; none when the other is of another kind.
    [[nodiscard]] std::optional<AppInputBorder> lerpTo(const std::optional<InputBorder> &other, double t) const;
};

/// @brief A field border that draws nothing and adds no inset. One constant
/// instance exists; it equals only itself.
class NoInputBorder {
public:
    [[nodiscard]] static const NoInputBorder &instance();

    NoInputBorder(const NoInputBorder &) = delete;
    NoInputBorder &operator=(const NoInputBorder &) = delete;

    [[nodiscard]] static constexpr bool isOutline() { return false; }
    [[nodiscard]] QMarginsF dimensions() const { return {}; }
    void paint(QPainter &, const QRectF &) const { }
    [[nodiscard]] const NoInputBorder &scale(double) const { return *this; }
    [[nodiscard]] const NoInputBorder &copyWith() const { return *this; }

private:
    NoInputBorder() = default;
};

} // namespace tovrin
