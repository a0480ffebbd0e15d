#pragma once

#include "enum/enum.h"
#include "models/theme_props.h"
#include "providers/seams/color_scheme_builder.h"
#include "state/provider_container.h"

#include <QColor>

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>

/// @brief The colour scheme grown from the seed colour (with its cache), the
/// effective brightness and the window-blur request.

namespace tovrin {

/// @brief The system's colours, set once at start-up: the accent colour and
/// the seeds of the system palette for dark and light schemes.
struct DynamicColorState {
    QColor accentColor = QColor::fromRgba(0xFF1F5EFF);
    std::optional<QColor> darkSeed;
    std::optional<QColor> lightSeed;

    bool operator==(const DynamicColorState &) const = default;
};

class DynamicColor : public Notifier<DynamicColorState> {
public:
    DynamicColorState build() override { return {}; }
    void set(DynamicColorState state) { setState(std::move(state)); }
};

extern const NotifierProvider<DynamicColor> dynamicColorProvider;

/// Everything a built scheme depends on.
struct ColorSchemeKey {
    /// 32-bit ARGB.
    std::uint32_t seed = 0;
    Brightness brightness = Brightness::light;
    ColorStyle style = ColorStyle::vivid;
    bool pureBlack = false;

    bool operator==(const ColorSchemeKey &) const = default;
};

/// @brief Built schemes by key, least recently used first; holds at most
/// `capacity` schemes. Since a key fixes every input, a held scheme never
/// goes stale.
class ColorSchemeCache {
public:
    static constexpr std::size_t capacity = 64;

    /// The scheme of the key, moved to the newest end; or none.
    [[nodiscard]] std::optional<ColorSchemeHandle> take(const ColorSchemeKey &key);
    /// Stores the scheme as the newest, dropping the oldest beyond capacity.
    void put(const ColorSchemeKey &key, ColorSchemeHandle scheme);
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool contains(const ColorSchemeKey &key) const;
    void clear() { entries_.clear(); }

private:
    std::list<std::pair<ColorSchemeKey, ColorSchemeHandle>> entries_;
};

/// The process-wide cache of `genColorSchemeProvider`; never cleared by the
/// application (tests clear it).
[[nodiscard]] ColorSchemeCache &colorSchemes();

/// The argument of `genColorSchemeProvider`: the brightness, and the
/// pure-black flag when the caller sets it (else the theme's).
struct GenColorSchemeKey {
    Brightness brightness = Brightness::light;
    std::optional<bool> pureBlack;

    bool operator==(const GenColorSchemeKey &) const = default;
    [[nodiscard]] std::size_t hash() const;
    /// "(Brightness.dark, null)".
    [[nodiscard]] QString toString() const;
};

/// The scheme of the brightness, seeded by the theme's primary colour, else
/// the system seed of that brightness, else the system accent colour.
extern const ProviderFamily<GenColorSchemeKey, ColorSchemeHandle> genColorSchemeProvider;

/// The theme's brightness; the system's while the theme mode is system.
extern const Provider<Brightness> currentBrightnessProvider;

struct WindowBlurRequest {
    Brightness brightness = Brightness::light;
    /// Blur is never asked for.
    bool enabled = false;
    /// The scheme's surface-container colour, or its surface colour.
    QColor tint;

    bool operator==(const WindowBlurRequest &) const = default;
};

extern const Provider<WindowBlurRequest> windowBlurRequestProvider;

} // namespace tovrin
