/*
 * Supplies the status cards' colours, glyphs, motion curves and swipe rule. Colours are computed
 * from the current theme on each read, and a theme change is passed on as colorsChanged so that
 * bindings read them again. The curves and the swipe rule keep no state: their results depend on
 * the arguments alone.
 */
#include "manager/status/status_card_style.h"

#include "common/ui_text/message_level_colors.h"
#include "enum/enum.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/icons/glyph.h"
#include "ui/icons/glyph_icon.h"
#include "ui/motion/curves.h"
#include "ui/theme/theme_controller.h"

#include <cmath>

namespace tovrin {

namespace {

// The colour lists are built in this order and indexed by MessageLevel, so it must match the
// enum's values, as must the order in glyphs().
constexpr MessageLevel levels[]
    = {MessageLevel::info, MessageLevel::success, MessageLevel::warning, MessageLevel::error};

template <typename F> QList<QColor> perLevel(F color)
{
    const MessageColorScheme scheme = messageColorSchemeOf(ThemeController::instance().schemeFor(false));
    QList<QColor> colors;
    for (const MessageLevel level : levels) {
        colors.append(color(level, scheme));
    }
    return colors;
}

} // namespace

namespace statusGlyphs {

const Glyph &success()
{
    // Static because glyphs() hands out the address, which has to stay valid after the call.
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphPolyline{GlyphRole::detail, false, {{7.59, 12.3}, {10.49, 15.2}, {16.41, 8.79}}},
    }};
    return glyph;
}

const Glyph &warning()
{
    static const Glyph glyph{{
        GlyphPolyline{GlyphRole::body, false, {{12, 1.6, 3}, {21.9, 20.3, 2.5}, {2.1, 20.3, 2.5}}, true},
        GlyphPolyline{GlyphRole::detail, false, {{12, 9}, {12, 12.1}}},
        GlyphCircle{GlyphRole::detail, true, 12, 16.2, 1.4},
    }};
    return glyph;
}

const Glyph &error()
{
    static const Glyph glyph{{
        GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphPolyline{GlyphRole::detail, false, {{12, 7.3}, {12, 12.2}}},
        GlyphCircle{GlyphRole::detail, true, 12, 16.5, 1.4},
    }};
    return glyph;
}

} // namespace statusGlyphs

StatusCardStyle::StatusCardStyle(QObject *parent)
    : QObject(parent)
{
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, &StatusCardStyle::colorsChanged);
}

QList<QColor> StatusCardStyle::containerColors() const
{
    return perLevel(&MessageLevelExt::containerColor);
}

QList<QColor> StatusCardStyle::contentColors() const
{
    return perLevel(&MessageLevelExt::contentColor);
}

QList<QColor> StatusCardStyle::iconColors() const
{
    return perLevel(&MessageLevelExt::iconColor);
}

QVariantList StatusCardStyle::glyphs() const
{
    return {QVariant(), QVariant::fromValue(&statusGlyphs::success()), QVariant::fromValue(&statusGlyphs::warning()),
        QVariant::fromValue(&statusGlyphs::error())};
}

// In reverse t falls from 1 to 0, so the range up to 0.6 is the later part of the exit. As opacity
// uses the range from 1 down to 0.5, an unswiped card fades first and then collapses.
double StatusCardStyle::size(double t, bool reversing, bool swiped) const
{
    using namespace motionCurves;
    if (!reversing) {
        return emphasizedDecelerate(interval(t, 0, 0.8));
    }
    return emphasizedAccelerate(swiped ? interval(t, 0, 1) : interval(t, 0, 0.6));
}

double StatusCardStyle::opacity(double t, bool reversing) const
{
    using namespace motionCurves;
    return reversing ? easeIn(interval(t, 0.5, 1)) : easeOut(interval(t, 0, 0.5));
}

double StatusCardStyle::settle(double t, bool reversing, bool swiped) const
{
    using namespace motionCurves;
    if (swiped) {
        return 1;
    }
    return reversing ? easeInCubic(interval(t, 0.4, 1)) : emphasizedDecelerate(interval(t, 0, 1));
}

bool StatusCardStyle::swipeDismisses(double offset, double width, double velocity) const
{
    // With no width the share below would be 0, and a card that hasn't moved would count as
    // dismissed.
    if (width <= 0) {
        return false;
    }
    // For a width of 400 the limit is 140: an offset of 150 dismisses at rest. An offset of 100
    // needs a fling, so a velocity of 800 dismisses, while -800, back towards the start, doesn't.
    const bool fling = std::abs(velocity) >= flingVelocity && offset != 0 && (velocity > 0) == (offset > 0);
    return fling || std::abs(offset) >= dismissShare * width;
}

} // namespace tovrin
