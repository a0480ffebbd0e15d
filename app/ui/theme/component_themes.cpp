/*
 * Completes one button style from another, field by field. A field that is set is kept whole: its
 * rules are not mixed with the other style's, even for states in which it resolves to nothing.
 */
#include "ui/theme/component_themes.h"

namespace tovrin {

ButtonStyle ButtonStyle::merge(const ButtonStyle &other) const
{
    ButtonStyle out = *this;
    if (!out.shape) {
        out.shape = other.shape;
    }
    if (!out.side) {
        out.side = other.side;
    }
    if (!out.backgroundColor) {
        out.backgroundColor = other.backgroundColor;
    }
    if (!out.foregroundColor) {
        out.foregroundColor = other.foregroundColor;
    }
    if (!out.overlayColor) {
        out.overlayColor = other.overlayColor;
    }
    if (!out.backgroundBuilder) {
        out.backgroundBuilder = other.backgroundBuilder;
    }
    return out;
}

} // namespace tovrin
