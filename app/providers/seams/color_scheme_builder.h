#pragma once

#include "enum/enum.h"
#include "models/theme_props.h"
#include "state/provider_container.h"

#include <QColor>

#include <memory>
#include <optional>

/// @brief The colour-scheme builder of the UI kit as the state layer sees it.
///
/// The kit sits above this layer, so its scheme type is not visible here:
/// the state layer holds a built scheme as an opaque handle and reads only
/// the two colours it needs. The kit's implementation of the builder hands
/// out its own subclass and reads its full scheme back from the handle.

namespace tovrin {

/// A built colour scheme. Schemes never change once built.
class BuiltColorScheme {
public:
    virtual ~BuiltColorScheme() = default;
    [[nodiscard]] virtual Brightness brightness() const = 0;
    /// The surface-container colour; none when the scheme has none.
    [[nodiscard]] virtual std::optional<QColor> surfaceContainer() const = 0;
    [[nodiscard]] virtual QColor surface() const = 0;
};

/// Two handles are equal when they hold the very same scheme.
using ColorSchemeHandle = std::shared_ptr<const BuiltColorScheme>;

class ColorSchemeBuilder {
public:
    virtual ~ColorSchemeBuilder() = default;
    /// The scheme of the brightness grown from the seed.
    [[nodiscard]] virtual ColorSchemeHandle seededColorScheme(
        Brightness brightness, const QColor &seed, ColorStyle style)
        = 0;
    /// The scheme unchanged unless the flag is set and the scheme is dark;
    /// then the dark scheme with black surfaces.
    [[nodiscard]] virtual ColorSchemeHandle toPureBlack(const ColorSchemeHandle &scheme, bool pureBlack) = 0;
};

/// @brief Used until the kit installs its builder: a flat scheme whose
/// surface is white (light) or black (dark), with no surface container.
class PlainColorSchemeBuilder final : public ColorSchemeBuilder {
public:
    ColorSchemeHandle seededColorScheme(Brightness brightness, const QColor &seed, ColorStyle style) override;
    ColorSchemeHandle toPureBlack(const ColorSchemeHandle &scheme, bool pureBlack) override;
};

/// The builder in use; the kit's theme set-up replaces it with a build
/// override.
extern const Provider<std::shared_ptr<ColorSchemeBuilder>> colorSchemeBuilderProvider;

} // namespace tovrin
