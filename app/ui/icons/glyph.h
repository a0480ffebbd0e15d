#pragma once

// The kit's icons: small vector drawings on a 24 × 24 grid, made of a few
// simple shapes with a role each, so that a painter can morph them from an
// outline (fill 0) to a solid look (fill 1).

#include "enum/enum_table.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace tovrin {

enum class GlyphRole {
    /// An outline the fill grows into from its edge.
    body,
    /// A stroke whose width grows with the fill.
    line,
    /// Inner marks: shrink away by half fill, cut out of the solid body at full.
    detail,
};
template <> struct EnumInfo<GlyphRole> {
    using E = GlyphRole;
    static constexpr std::string_view typeName = "GlyphRole";
    static constexpr std::array table{
        TOVRIN_MEMBER(body),
        TOVRIN_MEMBER(line),
        TOVRIN_MEMBER(detail),
    };
};
static_assert(enumTableInOrder<GlyphRole>());

/// A polyline vertex; `corner` is how far along each adjacent edge its
/// rounding starts (0: sharp).
struct GlyphVertex {
    double x = 0;
    double y = 0;
    double corner = 0;

    bool operator==(const GlyphVertex &) const = default;
    [[nodiscard]] QPointF offset() const { return {x, y}; }
};

struct GlyphPolyline {
    GlyphRole role = GlyphRole::line;
    bool filled = false;
    QList<GlyphVertex> vertices;
    bool closed = false;
    [[nodiscard]] QPainterPath path() const;
};

struct GlyphCircle {
    GlyphRole role = GlyphRole::body;
    bool filled = false;
    double cx = 12;
    double cy = 12;
    double radius = 8.8;
    [[nodiscard]] QPainterPath path() const;
};

struct GlyphOval {
    GlyphRole role = GlyphRole::body;
    bool filled = false;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    [[nodiscard]] QPainterPath path() const;
};

/// An arc; angles in radians, clockwise positive, 0 pointing right.
struct GlyphArc {
    GlyphRole role = GlyphRole::line;
    bool filled = false;
    double cx = 12;
    double cy = 12;
    double radius = 0;
    double startAngle = 0;
    double sweepAngle = 0;
    [[nodiscard]] QPainterPath path() const;
};

/// A segment between two node centres, kept off the node outlines: shortened
/// by 4.2 at each end (node radius 2.4 plus 1.8).
struct GlyphLink {
    GlyphRole role = GlyphRole::line;
    bool filled = false;
    QPointF start;
    QPointF end;
    double nodeRadius = 2.4;
    [[nodiscard]] QPainterPath path() const;
};

/// A rounded-superellipse rectangle.
struct GlyphBox {
    GlyphRole role = GlyphRole::body;
    bool filled = false;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double radius = 0;
    [[nodiscard]] QPainterPath path() const;
};

/// SVG path data, parsed once per object on first use (copies share it).
class GlyphPath {
public:
    GlyphPath(GlyphRole role, QString data, bool filled = false);

    GlyphRole role;
    bool filled;
    [[nodiscard]] const QString &data() const { return data_; }
    [[nodiscard]] QPainterPath path() const;

    /// How many times any GlyphPath parsed its data (for tests).
    [[nodiscard]] static int parseCount();

private:
    QString data_;
    std::shared_ptr<std::optional<QPainterPath>> parsed_;
};

using GlyphShape = std::variant<GlyphPolyline, GlyphCircle, GlyphOval, GlyphArc, GlyphLink, GlyphBox, GlyphPath>;

[[nodiscard]] GlyphRole roleOf(const GlyphShape &shape);
[[nodiscard]] bool isFilled(const GlyphShape &shape);
[[nodiscard]] QPainterPath pathOf(const GlyphShape &shape);

/// @brief A glyph: its shapes in drawing order, and whether it mirrors in
/// right-to-left text (arrows, chevrons, left-aligned line lists).
struct Glyph {
    QList<GlyphShape> shapes;
    bool mirror = false;
};

/// The SVG path-data grammar (M L H V C S Q T A Z, absolute and relative,
/// implicit repeats, packed arc flags) as a path of moves, lines, cubics and
/// closes. As SVG renders it, bad data ends the path where it starts; the
/// error then names the position.
[[nodiscard]] QPainterPath parseSvgPathData(const QString &data, QString *error = nullptr);

} // namespace tovrin
