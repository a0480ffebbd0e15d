/*
 * Provides a minimal colour scheme that carries only a brightness, the builder that makes it and
 * the provider that hands out that builder by default.
 */
#include "providers/seams/color_scheme_builder.h"

namespace tovrin {

namespace {

class PlainColorScheme final : public BuiltColorScheme {
public:
    explicit PlainColorScheme(Brightness brightness)
        : brightness_(brightness)
    {
    }
    Brightness brightness() const override { return brightness_; }
    std::optional<QColor> surfaceContainer() const override { return std::nullopt; }
    QColor surface() const override { return brightness_ == Brightness::dark ? QColor(Qt::black) : QColor(Qt::white); }

private:
    Brightness brightness_;
};

} // namespace

// Seed and style are ignored. Each call allocates a new scheme, so handles from two calls differ
// even for the same brightness.
ColorSchemeHandle PlainColorSchemeBuilder::seededColorScheme(Brightness brightness, const QColor &, ColorStyle)
{
    return std::make_shared<const PlainColorScheme>(brightness);
}

// Returning the same handle keeps it equal to the one passed in.
ColorSchemeHandle PlainColorSchemeBuilder::toPureBlack(const ColorSchemeHandle &scheme, bool)
{
    // Its dark surface is black already.
    return scheme;
}

const Provider<std::shared_ptr<ColorSchemeBuilder>> colorSchemeBuilderProvider(
    QStringLiteral("colorSchemeBuilderProvider"),
    [](Ref &) -> std::shared_ptr<ColorSchemeBuilder> { return std::make_shared<PlainColorSchemeBuilder>(); });

} // namespace tovrin
