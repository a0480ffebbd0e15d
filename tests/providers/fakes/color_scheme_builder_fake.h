#pragma once

#include "providers/seams/color_scheme_builder.h"

#include <QList>

#include <memory>

namespace tovrin::test {

/// A scheme that remembers what it was built from.
struct FakeColorScheme final : BuiltColorScheme {
    Brightness brightnessValue = Brightness::light;
    QColor seed;
    ColorStyle style = ColorStyle::vivid;
    bool pureBlack = false;
    std::optional<QColor> surfaceContainerValue;
    QColor surfaceValue;

    Brightness brightness() const override { return brightnessValue; }
    std::optional<QColor> surfaceContainer() const override { return surfaceContainerValue; }
    QColor surface() const override { return surfaceValue; }
};

/// Builds FakeColorSchemes and counts the builds. The surface is the seed;
/// the surface container is the seed made lighter, or none when
/// `withoutSurfaceContainer` is set.
class CountingColorSchemeBuilder final : public ColorSchemeBuilder {
public:
    int builds = 0;
    bool withoutSurfaceContainer = false;

    ColorSchemeHandle seededColorScheme(Brightness brightness, const QColor &seed, ColorStyle style) override
    {
        ++builds;
        auto scheme = std::make_shared<FakeColorScheme>();
        scheme->brightnessValue = brightness;
        scheme->seed = seed;
        scheme->style = style;
        scheme->surfaceValue = seed;
        if (!withoutSurfaceContainer) {
            scheme->surfaceContainerValue = seed.lighter();
        }
        return scheme;
    }

    ColorSchemeHandle toPureBlack(const ColorSchemeHandle &scheme, bool pureBlack) override
    {
        if (!pureBlack || scheme->brightness() != Brightness::dark) {
            return scheme;
        }
        auto black = std::make_shared<FakeColorScheme>(static_cast<const FakeColorScheme &>(*scheme));
        black->pureBlack = true;
        black->surfaceValue = Qt::black;
        return black;
    }
};

inline const FakeColorScheme &fakeScheme(const ColorSchemeHandle &handle)
{
    return static_cast<const FakeColorScheme &>(*handle);
}

} // namespace tovrin::test
