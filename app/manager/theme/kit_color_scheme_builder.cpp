/*
 * Wraps the kit's colour schemes in the state layer's handles and unwraps them again.
 */
#include "manager/theme/kit_color_scheme_builder.h"

#include "ui/color/seeded_color_scheme.h"

#include <stdexcept>

namespace tovrin {

ColorSchemeHandle KitColorSchemeBuilder::seededColorScheme(Brightness brightness, const QColor &seed, ColorStyle style)
{
    return std::make_shared<const KitColorScheme>(tovrin::seededColorScheme(brightness, seed, style));
}

ColorSchemeHandle KitColorSchemeBuilder::toPureBlack(const ColorSchemeHandle &scheme, bool pureBlack)
{
    // Returning the same handle matters because themes compare schemes by identity; a fresh copy
    // would force a rebuild.
    if (!pureBlack || scheme->brightness() != Brightness::dark) {
        return scheme;
    }
    return std::make_shared<const KitColorScheme>(ColorSchemeExtension::toPureBlack(kitColorScheme(scheme), true));
}

const ColorScheme &kitColorScheme(const ColorSchemeHandle &handle)
{
    // A null handle also ends in the throw below. The returned reference is valid only while the
    // handle's object lives.
    const auto *kit = dynamic_cast<const KitColorScheme *>(handle.get());
    if (kit == nullptr) {
        throw std::logic_error("colour scheme not built by the kit's builder");
    }
    return kit->scheme();
}

} // namespace tovrin
