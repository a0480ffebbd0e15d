#pragma once

// The kit's side of the state layer's colour-scheme builder: schemes grown
// by seededColorScheme travel through the state layer as opaque handles, and
// the kit reads its full scheme back from them.

#include "providers/seams/color_scheme_builder.h"
#include "ui/color/color_scheme.h"

namespace tovrin {

/// A kit scheme behind the state layer's handle.
class KitColorScheme final : public BuiltColorScheme {
public:
    explicit KitColorScheme(ColorScheme scheme)
        : scheme_(std::move(scheme))
    {
    }
    [[nodiscard]] const ColorScheme &scheme() const { return scheme_; }

    Brightness brightness() const override { return scheme_.brightness; }
    std::optional<QColor> surfaceContainer() const override { return scheme_.raw(ColorRole::surfaceContainer); }
    QColor surface() const override { return scheme_.surface(); }

private:
    ColorScheme scheme_;
};

/// Builds with the kit's seededColorScheme and toPureBlack. The shell installs
/// it over `colorSchemeBuilderProvider` when it makes the container.
class KitColorSchemeBuilder final : public ColorSchemeBuilder {
public:
    ColorSchemeHandle seededColorScheme(Brightness brightness, const QColor &seed, ColorStyle style) override;
    /// The same handle when the scheme does not change (light, or no pure black).
    ColorSchemeHandle toPureBlack(const ColorSchemeHandle &scheme, bool pureBlack) override;
};

/// The kit scheme behind a handle that this builder made.
[[nodiscard]] const ColorScheme &kitColorScheme(const ColorSchemeHandle &handle);

} // namespace tovrin
