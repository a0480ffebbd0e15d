/*
 * Supplies the interface's vector icons as constant lists of shapes laid out about the centre (12,
 * 12), with y growing downwards. An accessor builds its glyph in a function-local static on the
 * first call, which C++ makes thread-safe, and returns the same object by reference afterwards, so
 * the address stays valid until static destruction at exit and callers own nothing. The role given
 * to a shape decides how GlyphPainter morphs it: bodies fill, lines thicken, details vanish and
 * are then cut out of the solid body. The gear and star outlines are computed during that first
 * call; other positions are written as literals.
 */
#include "ui/icons/glyphs.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tovrin::glyphs {

// The exact reflection of chevron() about x = 12: 8.75 and 15.25 change places. Edit the two
// together, or they stop matching as a pair.
const Glyph &backChevron()
{
    static const Glyph glyph{
        {GlyphPolyline{GlyphRole::line, false, {{15.25, 5.5, 0}, {8.75, 12, 0.4}, {15.25, 18.5, 0}}}}, true};
    return glyph;
}

// The head's middle vertex and the shaft's left end are both (5, 12), so moving the tip means
// changing both shapes.
const Glyph &backArrow()
{
    static const Glyph glyph{{
                                 GlyphPolyline{GlyphRole::line, false, {{5, 12, 0}, {19, 12, 0}}},
                                 GlyphPolyline{GlyphRole::line, false, {{11.5, 5.5, 0}, {5, 12, 0.4}, {11.5, 18.5, 0}}},
                             },
        true};
    return glyph;
}

const Glyph &information()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphCircle{GlyphRole::detail, true, 12, 7.5, 1.4},
        GlyphPolyline{GlyphRole::detail, false, {{12, 11.8}, {12, 16.7}}},
    }};
    return glyph;
}

const Glyph &network()
{
    // The three centres are named because the circles and the links share them: moving one point
    // moves its node and both links that end there. The values only matter on the first call, when
    // the static below is built.
    const QPointF a(12, 5.2);
    const QPointF b(5.2, 17.6);
    const QPointF c(18.8, 17.6);
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, a.x(), a.y(), 2.4},
        GlyphCircle{GlyphRole::body, false, b.x(), b.y(), 2.4},
        GlyphCircle{GlyphRole::body, false, c.x(), c.y(), 2.4},
        GlyphLink{GlyphRole::line, false, a, b},
        GlyphLink{GlyphRole::line, false, b, c},
        GlyphLink{GlyphRole::line, false, c, a},
    }};
    return glyph;
}

// The lids are two arcs of radius 10.08, joined at the corners by small arcs of radius 1.5. The
// upper one peaks near y = 5.8 and the lower one bottoms out near y = 18.2, which keeps the eye
// symmetric about y = 12.
const Glyph &eye()
{
    static const Glyph glyph{{
        GlyphPath(GlyphRole::body,
            QStringLiteral("M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 "
                           "12.68A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32Z")),
        GlyphCircle{GlyphRole::detail, false, 12, 12, 2.8},
    }};
    return glyph;
}

// Retraces the lid arcs of eye(), so a change to that outline has to be repeated here. The lids
// are open just to the upper right of the slash: from (7.08, 7.08) to (10.95, 5.86) above, and
// from (16.92, 16.92) to (19.71, 14.62) below. Each gap has one end on the diagonal that the slash
// follows. As all the shapes are lines, nothing here fills or is cut out.
const Glyph &eyeStruck()
{
    static const Glyph glyph{{
        GlyphPath(GlyphRole::line,
            QStringLiteral("M10.95 5.86A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 "
                           "12.68A10.08 10.08 0 0 1 19.71 14.62")),
        GlyphPath(GlyphRole::line,
            QStringLiteral("M16.92 16.92A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 "
                           "11.32A10.08 10.08 0 0 1 7.08 7.08")),
        GlyphArc{GlyphRole::line, false, 12, 12, 2.8, std::numbers::pi / 4, std::numbers::pi},
        GlyphPolyline{GlyphRole::line, false, {{4, 4}, {20, 20}}},
    }};
    return glyph;
}

// The lens is a line rather than a body, so it only thickens and stays open at full fill. The
// handle starts on the rim: 10.3 + 6.9 · cos 45° ≈ 15.18 on both axes.
const Glyph &magnifier()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::line, false, 10.3, 10.3, 6.9},
        GlyphPolyline{GlyphRole::line, false, {{15.18, 15.18}, {20.6, 20.6}}},
    }};
    return glyph;
}

const Glyph &cross()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::line, false, {{6, 6}, {18, 18}}},
        GlyphPolyline{GlyphRole::line, false, {{18, 6}, {6, 18}}},
    }};
    return glyph;
}

// The lines lose 5 units of length at each step (16, 11, 6) from a common left edge, which is why
// this glyph has a direction and sortHandle() has none.
const Glyph &sort()
{
    static const Glyph glyph{{
                                 GlyphPolyline{GlyphRole::line, false, {{4, 7, 0}, {20, 7, 0}}},
                                 GlyphPolyline{GlyphRole::line, false, {{4, 12, 0}, {15, 12, 0}}},
                                 GlyphPolyline{GlyphRole::line, false, {{4, 17, 0}, {10, 17, 0}}},
                             },
        true};
    return glyph;
}

const Glyph &sortHandle()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::line, false, {{4, 7, 0}, {20, 7, 0}}},
        GlyphPolyline{GlyphRole::line, false, {{4, 12, 0}, {20, 12, 0}}},
        GlyphPolyline{GlyphRole::line, false, {{4, 17, 0}, {20, 17, 0}}},
    }};
    return glyph;
}

const Glyph &chevron()
{
    static const Glyph glyph{
        {GlyphPolyline{GlyphRole::line, false, {{8.75, 5.5, 0}, {15.25, 12.0, 0.4}, {8.75, 18.5, 0}}}}, true};
    return glyph;
}

// The two halves mirror each other about y = 12 (5 and 19, 9.5 and 14.5), so a change to one needs
// its counterpart.
const Glyph &upDown()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::line, false, {{7.5, 9.5, 0}, {12.0, 5.0, 0.4}, {16.5, 9.5, 0}}},
        GlyphPolyline{GlyphRole::line, false, {{7.5, 14.5, 0}, {12.0, 19.0, 0.4}, {16.5, 14.5, 0}}},
    }};
    return glyph;
}

const Glyph &check()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::line, false, {{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}}},
    }};
    return glyph;
}

// Shares its circle and horizontal bar with removeCircle(), so the pair differs only by the
// vertical bar. The bars are details, so they reappear as cuts in the solid disc.
const Glyph &addCircle()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphPolyline{GlyphRole::detail, false, {{12, 8}, {12, 16}}},
        GlyphPolyline{GlyphRole::detail, false, {{8, 12}, {16, 12}}},
    }};
    return glyph;
}

const Glyph &removeCircle()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphPolyline{GlyphRole::detail, false, {{8, 12}, {16, 12}}},
    }};
    return glyph;
}

const Glyph &shortLines()
{
    static const Glyph glyph{{
                                 GlyphPolyline{GlyphRole::line, false, {{4, 9.5, 0}, {20, 9.5, 0}}},
                                 GlyphPolyline{GlyphRole::line, false, {{4, 14.5, 0}, {13, 14.5, 0}}},
                             },
        true};
    return glyph;
}

// The third line stops at x = 11 to leave room for the plus, whose arms reach 3.5 units from
// (17.5, 17) and so begin at x = 14. The plus tops out at 13.5, two units below the second line.
const Glyph &listAdd()
{
    static const Glyph glyph{{
                                 GlyphPolyline{GlyphRole::line, false, {{4, 6.5, 0}, {17, 6.5, 0}}},
                                 GlyphPolyline{GlyphRole::line, false, {{4, 11.5, 0}, {17, 11.5, 0}}},
                                 GlyphPolyline{GlyphRole::line, false, {{4, 16.5, 0}, {11, 16.5, 0}}},
                                 GlyphPolyline{GlyphRole::line, false, {{17.5, 13.5, 0}, {17.5, 20.5, 0}}},
                                 GlyphPolyline{GlyphRole::line, false, {{14, 17, 0}, {21, 17, 0}}},
                             },
        true};
    return glyph;
}

const Glyph &warning()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false, {{12, 3.6, 1.6}, {21.2, 19.6, 1.6}, {2.8, 19.6, 1.6}}, true},
        GlyphPolyline{GlyphRole::detail, false, {{12, 9.2}, {12, 13.6}}},
        GlyphCircle{GlyphRole::detail, true, 12, 16.6, 1.1},
    }};
    return glyph;
}

const Glyph &broom()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::line, false, {{19.5, 3.5}, {13.2, 9.8}}},
        GlyphPolyline{
            GlyphRole::body, false, {{10.2, 8.6, 0.8}, {15.4, 13.8, 0.8}, {11.2, 20.5, 0.6}, {3.5, 12.8, 0.6}}, true},
        GlyphPolyline{GlyphRole::detail, false, {{7.6, 17}, {10.4, 14.2}}},
    }};
    return glyph;
}

// The back sheet is an open line that ends at (5, 16.5) and (15.5, 5), short of the front sheet's
// edges at x = 8.5 and y = 8.5, so the two outlines never cross. Moving the front sheet means
// checking both ends.
const Glyph &copy()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false, {{8.5, 8.5, 2}, {19.5, 8.5, 2}, {19.5, 20.5, 2}, {8.5, 20.5, 2}}, true},
        GlyphPolyline{
            GlyphRole::line, false, {{5, 16.5, 0}, {4.5, 16.5, 0}, {4.5, 3.5, 1.5}, {15.5, 3.5, 1.5}, {15.5, 5, 0}}},
    }};
    return glyph;
}

const Glyph &more()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::line, true, 12, 5.5, 1.4},
        GlyphCircle{GlyphRole::line, true, 12, 12, 1.4},
        GlyphCircle{GlyphRole::line, true, 12, 18.5, 1.4},
    }};
    return glyph;
}

const Glyph &list()
{
    static const Glyph glyph{{
                                 GlyphCircle{GlyphRole::body, true, 5.5, 6.5, 1.4},
                                 GlyphCircle{GlyphRole::body, true, 5.5, 12, 1.4},
                                 GlyphCircle{GlyphRole::body, true, 5.5, 17.5, 1.4},
                                 GlyphPolyline{GlyphRole::line, false, {{9.5, 6.5}, {19.5, 6.5}}},
                                 GlyphPolyline{GlyphRole::line, false, {{9.5, 12}, {19.5, 12}}},
                                 GlyphPolyline{GlyphRole::line, false, {{9.5, 17.5}, {19.5, 17.5}}},
                             },
        true};
    return glyph;
}

// The bolt maps onto itself under a half turn about (12, 12): (13.5, 3) pairs with (10.5, 21), and
// (6, 13.5) with (18, 10.5). The slash is a line, so it thickens instead of being cut out.
const Glyph &presetBlockQuic()
{
    static const Glyph glyph{{
        GlyphPolyline{
            GlyphRole::body, false, {{13.5, 3}, {6, 13.5}, {11.5, 13.5}, {10.5, 21}, {18, 10.5}, {12.5, 10.5}}, true},
        GlyphPolyline{GlyphRole::line, false, {{4, 4}, {20, 20}}},
    }};
    return glyph;
}

// The arrows are half turns of each other about (12, 12), and their tips stop at x = 9 and x = 15,
// three units either side of the barrier.
const Glyph &presetBlockStun()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::line, false, {{12, 3.5}, {12, 20.5}}},
        GlyphPolyline{GlyphRole::line, false, {{3.5, 8.5}, {9, 8.5}}},
        GlyphPolyline{GlyphRole::line, false, {{6.5, 6}, {9, 8.5}, {6.5, 11}}},
        GlyphPolyline{GlyphRole::line, false, {{20.5, 15.5}, {15, 15.5}}},
        GlyphPolyline{GlyphRole::line, false, {{17.5, 13}, {15, 15.5}, {17.5, 18}}},
    }};
    return glyph;
}

// The shackle's arc starts at π and sweeps π over the top, from (8, 8.5) to (16, 8.5). The two
// short legs carry it down to the box's top edge at y = 10.5, so the arc, legs and box must move
// together.
const Glyph &presetBlockDot()
{
    static const Glyph glyph{{
        GlyphBox{GlyphRole::body, false, 5, 10.5, 19, 20.5, 2.5},
        GlyphArc{GlyphRole::line, false, 12, 8.5, 4, std::numbers::pi, std::numbers::pi},
        GlyphPolyline{GlyphRole::line, false, {{8, 8.5}, {8, 10.5}}},
        GlyphPolyline{GlyphRole::line, false, {{16, 8.5}, {16, 10.5}}},
        GlyphPolyline{GlyphRole::line, false, {{3.5, 3.5}, {20.5, 20.5}}},
    }};
    return glyph;
}

// The arc starts at -π/4, which is (16.95, 7.05), the corner vertex of the arrowhead. Its sweep of
// 3π/2 ends at (7.05, 7.05), leaving a quarter turn open at the top. A new radius or start angle
// needs a new arrowhead.
const Glyph &presetBlockLoopback()
{
    static const Glyph glyph{{
        GlyphArc{GlyphRole::line, false, 12, 12, 7, -std::numbers::pi / 4, 3 * std::numbers::pi / 2},
        GlyphPolyline{GlyphRole::line, false, {{16.95, 3.5}, {16.95, 7.05}, {13.4, 7.05}}},
        GlyphPolyline{GlyphRole::line, false, {{9, 12}, {15, 12}}},
    }};
    return glyph;
}

const Glyph &presetLanDirect()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false, {{4, 11}, {12, 4, 1}, {20, 11}, {20, 20, 1.5}, {4, 20, 1.5}}, true},
        GlyphPolyline{GlyphRole::detail, false, {{10, 20}, {10, 15}, {14, 15}, {14, 20}}},
    }};
    return glyph;
}

// Squares of side 7 with gaps of 2, centred on (12, 12).
const Glyph &presetSystemServicesDirect()
{
    static const Glyph glyph{{
        GlyphBox{GlyphRole::body, false, 4, 4, 11, 11, 2},
        GlyphBox{GlyphRole::body, false, 13, 4, 20, 11, 2},
        GlyphBox{GlyphRole::body, false, 4, 13, 11, 20, 2},
        GlyphBox{GlyphRole::body, false, 13, 13, 20, 20, 2},
    }};
    return glyph;
}

const Glyph &presetBittorrentDirect()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::line, false, {{12, 3.5}, {12, 14}}},
        GlyphPolyline{GlyphRole::line, false, {{7.5, 9.5}, {12, 14}, {16.5, 9.5}}},
        GlyphPolyline{GlyphRole::line, false, {{4, 14}, {4, 20, 1.5}, {20, 20, 1.5}, {20, 14}}},
    }};
    return glyph;
}

// The bin is left open at the top, where the lid line at y = 7 runs across its ends and overhangs
// them by 2 units on each side. The handle also starts and ends on that line.
const Glyph &trash()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false, {{6, 7}, {7.2, 20, 1.5}, {16.8, 20, 1.5}, {18, 7}}},
        GlyphPolyline{GlyphRole::line, false, {{4, 7}, {20, 7}}},
        GlyphPolyline{GlyphRole::line, false, {{9, 7}, {9.6, 4, 0.8}, {14.4, 4, 0.8}, {15, 7}}},
        GlyphPolyline{GlyphRole::detail, false, {{10, 10.5}, {10, 16.5}}},
        GlyphPolyline{GlyphRole::detail, false, {{14, 10.5}, {14, 16.5}}},
    }};
    return glyph;
}

const Glyph &selectAll()
{
    static const Glyph glyph{{
        GlyphBox{GlyphRole::body, false, 4, 4, 20, 20, 3.5},
        GlyphPolyline{GlyphRole::detail, false, {{8, 12.3}, {10.9, 15.2}, {16.2, 9.4}}},
    }};
    return glyph;
}

// The arc starts at the top, (12, 4.5), where the arrowhead has its tip, and sweeps 300° clockwise
// to about (5.5, 8.25). The head points left, against the sweep, so the loop reads as turning
// back.
const Glyph &resetArrow()
{
    static const Glyph glyph{{
        GlyphArc{GlyphRole::line, false, 12, 12, 7.5, -std::numbers::pi / 2, 5 * std::numbers::pi / 3},
        GlyphPolyline{GlyphRole::line, false, {{14.6, 1.9}, {12, 4.5}, {14.6, 7.1}}},
    }};
    return glyph;
}

const Glyph &gear()
{
    // Eight teeth around a rim: each tooth is four vertices, its flanks
    // slightly narrower at the tip.
    static const Glyph glyph = [] {
        // Collects 32 vertices, four per tooth, in one pass round the centre.
        QList<GlyphVertex> rim;
        constexpr int teeth = 8;
        constexpr double outer = 9.6;
        constexpr double inner = 7.2;
        const double step = 2 * std::numbers::pi / teeth;
        for (int i = 0; i < teeth; ++i) {
            // Starting at -π/2 puts the first tooth at the top, since y grows downwards.
            const double mid = i * step - std::numbers::pi / 2;
            // The offsets must stay in ascending order, or the closed outline would cross itself.
            for (const auto &[offset, radius] :
                {std::pair{-0.30, inner}, std::pair{-0.17, outer}, std::pair{0.17, outer}, std::pair{0.30, inner}}) {
                // A step is 45°, so the root vertices lie 0.30 · 45 · 1.6 = 21.6° from the tooth's
                // middle and the tip vertices 12.24°. The next tooth begins at 45 - 21.6 = 23.4°,
                // leaving a valley of 1.8°. An offset times 1.6 has to stay below 0.5, or
                // neighbouring teeth overlap.
                const double angle = mid + offset * step * 1.6;
                rim.append({12 + radius * std::cos(angle), 12 + radius * std::sin(angle), 0.4});
            }
        }
        return Glyph{{
            GlyphPolyline{GlyphRole::body, false, rim, true},
            GlyphCircle{GlyphRole::detail, false, 12, 12, 3},
        }};
    }();
    return glyph;
}

const Glyph &language()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false,
            {{3.5, 4, 3}, {20.5, 4, 3}, {20.5, 16.5, 3}, {12.5, 16.5, 0}, {7.5, 20.5, 0}, {7.5, 16.5, 0},
                {3.5, 16.5, 3}},
            true},
        GlyphPolyline{GlyphRole::detail, false, {{8.6, 13.6}, {12, 6.6}, {15.4, 13.6}}},
        GlyphPolyline{GlyphRole::detail, false, {{9.9, 11}, {14.1, 11}}},
    }};
    return glyph;
}

// The detail line runs straight across the shaft from edge to edge: x + y is 19.5 along one long
// side and 28.5 along the other, matching (12.8, 6.7) and (17.3, 11.2).
const Glyph &pencil()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false, {{14.9, 4.6}, {19.4, 9.1}, {9.3, 19.2}, {4.5, 19.5}, {4.8, 14.7}}, true},
        GlyphPolyline{GlyphRole::detail, false, {{12.8, 6.7}, {17.3, 11.2}}},
    }};
    return glyph;
}

// The keyhole's slot starts at y = 11, inside the circle that reaches down to 11.8, so the two
// details join without a gap.
const Glyph &shieldKeyhole()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false,
            {{12, 2.9, 1.2}, {19.6, 5.5, 1.4}, {19.6, 12.5, 2.4}, {12, 21.1, 1.2}, {4.4, 12.5, 2.4}, {4.4, 5.5, 1.4}},
            true},
        GlyphCircle{GlyphRole::detail, true, 12, 10.2, 1.6},
        GlyphPolyline{GlyphRole::detail, false, {{12, 11}, {12, 14.6}}},
    }};
    return glyph;
}

// The oval and the equator end exactly on the circle, at 12 ± 8.8, that is 3.2 and 20.8. A new
// radius has to be carried into both.
const Glyph &globe()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphOval{GlyphRole::detail, false, 8.2, 3.2, 15.8, 20.8},
        GlyphPolyline{GlyphRole::detail, false, {{3.2, 12}, {20.8, 12}}},
    }};
    return glyph;
}

namespace {

// A regular five-pointed star about (12, 12.8) with its top point at
// (12, 3.2): the inner vertices sit where the lines between the outer points
// cross, so every edge runs straight from one point to the next but one.
QList<GlyphVertex> starOutline()
{
    constexpr double cx = 12;
    constexpr double cy = 12.8;
    constexpr double outer = 9.6;
    // cos 72° / cos 36°: the inner radius of a regular star.
    const double inner = outer * std::cos(2 * std::numbers::pi / 5) / std::cos(std::numbers::pi / 5);
    QList<GlyphVertex> vertices;
    for (int i = 0; i < 10; ++i) {
        // Steps of 36° from the top, alternating outer and inner vertices. Vertex 1 comes to about
        // (14.16, 9.83) and vertex 2 to (21.13, 9.83): the equal heights show the straight edge.
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const bool point = i % 2 == 0;
        const double radius = point ? outer : inner;
        vertices.append({cx + radius * std::cos(angle), cy + radius * std::sin(angle), point ? 0.9 : 0.5});
    }
    return vertices;
}

} // namespace

const Glyph &star()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false, starOutline(), true},
    }};
    return glyph;
}

// The shoulders' arc is symmetric about the vertical, -π/2 ± 0.9697, and peaks at y = 15.6. Its
// ends, near (6.23, 18.64) and (17.77, 18.64), lie 8.8 from (12, 12), on the surrounding circle.
// The two angles therefore depend on both radii and on the arc's centre, and must be recomputed if
// one of these changes.
const Glyph &personCircle()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphCircle{GlyphRole::detail, false, 12, 9.4, 2.8},
        GlyphArc{GlyphRole::detail, false, 12, 22.6, 7, -2.5406, 1.9393},
    }};
    return glyph;
}

} // namespace tovrin::glyphs
