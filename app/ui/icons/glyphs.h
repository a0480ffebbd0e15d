#pragma once

// Glyphs the kit itself shows. Each is one constant; views hold them by
// address.

#include "ui/icons/glyph.h"

namespace tovrin::glyphs {

[[nodiscard]] const Glyph &backChevron();
[[nodiscard]] const Glyph &information();
[[nodiscard]] const Glyph &network();
[[nodiscard]] const Glyph &eye();
[[nodiscard]] const Glyph &eyeStruck();
[[nodiscard]] const Glyph &magnifier();
[[nodiscard]] const Glyph &cross();

} // namespace tovrin::glyphs
