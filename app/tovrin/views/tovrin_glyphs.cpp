/*
 * Defines the service screens' glyphs as lists of shapes and hands them to QML. A function in
 * tovrinGlyphs builds its glyph on the first call and returns the same static object from then on;
 * the TovrinGlyphsQml getters wrap that object's address in a QVariant. The coordinates lie
 * between 0 and 24, with 12 as the middle.
 */
#include "tovrin/views/tovrin_glyphs.h"

#include "ui/icons/glyph_icon.h"
#include "ui/icons/glyphs.h"

namespace tovrin {

namespace tovrinGlyphs {

// The outline is mirrored about x = 12: its sides at 4.6 and 19.4 are both 7.4 away. Moving a
// point on one side means moving its twin.
const Glyph &shield()
{
    static const Glyph glyph{{
        GlyphPath(GlyphRole::body,
            QStringLiteral("M12 2.9L19.4 5.7V11.3C19.4 15.9 16.3 19.6 12 21.1C7.7 19.6 4.6 15.9 4.6 11.3V5.7Z")),
        GlyphPolyline{GlyphRole::detail, false, {{8.6, 11.9, 0}, {11, 14.3, 0.3}, {15.4, 9.9, 0}}},
    }};
    return glyph;
}

// The stroke ends at y = 12.4 and the dot, centred on 16.3 with radius 1.4, begins at 14.9, which
// leaves a gap of 2.5 between them.
const Glyph &errorSign()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphPolyline{GlyphRole::detail, false, {{12, 7.3}, {12, 12.4}}},
        GlyphCircle{GlyphRole::detail, true, 12, 16.3, 1.4},
    }};
    return glyph;
}

// The oval runs from y = 3.2 to 20.8, which is 12 minus and plus the ring's radius of 8.8, so it
// touches the ring. The two lines end close to the ring as well, so a new radius means new numbers
// for all of them.
const Glyph &globe()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphOval{GlyphRole::detail, false, 8.4, 3.2, 15.6, 20.8},
        GlyphPolyline{GlyphRole::detail, false, {{3.6, 9.2}, {20.4, 9.2}}},
        GlyphPolyline{GlyphRole::detail, false, {{3.6, 14.8}, {20.4, 14.8}}},
    }};
    return glyph;
}

// Arc, needle and hub share the centre 12, 13.6 and have to be moved together.
const Glyph &gauge()
{
    // The dial's upper arc, its needle leaning right, and the hub.
    static const Glyph glyph{{
        GlyphArc{GlyphRole::line, false, 12, 13.6, 8.6, 2.618, 4.189},
        GlyphPolyline{GlyphRole::line, false, {{12, 13.6}, {16, 9.2}}},
        GlyphCircle{GlyphRole::body, true, 12, 13.6, 1.8},
    }};
    return glyph;
}

// The last three points are roughly the first three turned half a circle about the middle: 13.4,
// 2.8 becomes 10.4, 21.2.
const Glyph &bolt()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false,
            {{13.4, 2.8, 0.4}, {5.4, 13.4, 0.4}, {11.4, 13.4, 0}, {10.4, 21.2, 0.4}, {18.6, 10.4, 0.4},
                {12.6, 10.4, 0}},
            true},
    }};
    return glyph;
}

const Glyph &plus()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::line, false, {{12, 5}, {12, 19}}},
        GlyphPolyline{GlyphRole::line, false, {{5, 12}, {19, 12}}},
    }};
    return glyph;
}

// Both sheets are 11 units wide: the front one spans 8.6 to 19.6, the one behind 4.4 to 15.4. The
// rear line stops at 5.4, short of the front sheet.
const Glyph &copy()
{
    // The sheet in front, and the corner of the one behind it.
    static const Glyph glyph{{
        GlyphBox{GlyphRole::body, false, 8.6, 8.6, 19.6, 19.6, 2.6},
        GlyphPolyline{GlyphRole::detail, false,
            {{15.4, 5.4, 0}, {15.4, 4.4, 0}, {4.4, 4.4, 2.2}, {4.4, 15.4, 0}, {5.4, 15.4, 0}}},
    }};
    return glyph;
}

// Outer tips and inner corners alternate, mirrored about x = 12, as with 14.6 and 9.4.
const Glyph &star()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false,
            {{12, 3, 0.6}, {14.6, 8.9, 0.4}, {21, 9.5, 0.6}, {16.2, 13.8, 0.4}, {17.6, 20.1, 0.6}, {12, 16.8, 0.4},
                {6.4, 20.1, 0.6}, {7.8, 13.8, 0.4}, {3, 9.5, 0.6}, {9.4, 8.9, 0.4}},
            true},
    }};
    return glyph;
}

const Glyph &person()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 8, 4},
        GlyphPolyline{
            GlyphRole::body, false, {{4.6, 20.4, 0}, {4.6, 18.6, 4.4}, {19.4, 18.6, 4.4}, {19.4, 20.4, 0}}, true},
    }};
    return glyph;
}

// The head's tip lies at 19.6, just past the shaft's end at 19.4.
const Glyph &arrowDown()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::line, false, {{12, 4}, {12, 19.4}}},
        GlyphPolyline{GlyphRole::line, false, {{6, 13.6}, {12, 19.6}, {18, 13.6}}},
    }};
    return glyph;
}

// This is arrowDown() flipped, with y replaced by 24 - y: the tip at 19.6 becomes 4.4.
const Glyph &arrowUp()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::line, false, {{12, 20}, {12, 4.6}}},
        GlyphPolyline{GlyphRole::line, false, {{6, 10.4}, {12, 4.4}, {18, 10.4}}},
    }};
    return glyph;
}

} // namespace tovrinGlyphs

// The variant carries a pointer to the static glyph, not a copy, and that address does not change
// between calls. This is why the property can be CONSTANT; the getters below work the same way.
QVariant TovrinGlyphsQml::shield()
{
    return QVariant::fromValue(&tovrinGlyphs::shield());
}

QVariant TovrinGlyphsQml::errorSign()
{
    return QVariant::fromValue(&tovrinGlyphs::errorSign());
}

QVariant TovrinGlyphsQml::globe()
{
    return QVariant::fromValue(&tovrinGlyphs::globe());
}

QVariant TovrinGlyphsQml::gauge()
{
    return QVariant::fromValue(&tovrinGlyphs::gauge());
}

QVariant TovrinGlyphsQml::bolt()
{
    return QVariant::fromValue(&tovrinGlyphs::bolt());
}

QVariant TovrinGlyphsQml::plus()
{
    return QVariant::fromValue(&tovrinGlyphs::plus());
}

QVariant TovrinGlyphsQml::copy()
{
    return QVariant::fromValue(&tovrinGlyphs::copy());
}

QVariant TovrinGlyphsQml::star()
{
    return QVariant::fromValue(&tovrinGlyphs::star());
}

QVariant TovrinGlyphsQml::person()
{
    return QVariant::fromValue(&tovrinGlyphs::person());
}

QVariant TovrinGlyphsQml::arrowDown()
{
    return QVariant::fromValue(&tovrinGlyphs::arrowDown());
}

QVariant TovrinGlyphsQml::arrowUp()
{
    return QVariant::fromValue(&tovrinGlyphs::arrowUp());
}

// Unlike the getters above, this one and check() take their glyph from the general glyphs
// namespace. They rely on the returned reference outliving the variant.
QVariant TovrinGlyphsQml::magnifier()
{
    return QVariant::fromValue(&glyphs::magnifier());
}

QVariant TovrinGlyphsQml::check()
{
    return QVariant::fromValue(&glyphs::check());
}

} // namespace tovrin
