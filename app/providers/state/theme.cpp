/*
 * Derives the colour scheme, the effective brightness and the window tint from the theme settings
 * and the system's colours. The window request first resolves the brightness and then asks for the
 * scheme of that brightness, which resolves its seed and pure-black flag and looks in the shared
 * cache before building anything. The cache is one list kept in order of use, so both a hit and a
 * store change its order.
 */
#include "providers/state/theme.h"

#include "enum/enum_table.h"
#include "models/record_hash.h"
#include "providers/app.h"
#include "providers/config.h"

#include <algorithm>
#include <tuple>

namespace tovrin {

const NotifierProvider<DynamicColor> dynamicColorProvider(QStringLiteral("dynamicColorProvider"));

std::optional<ColorSchemeHandle> ColorSchemeCache::take(const ColorSchemeKey &key)
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [&key](const auto &entry) { return entry.first == key; });
    if (it == entries_.end()) {
        return std::nullopt;
    }
    // Splicing relinks the node without copying it, so `it` stays valid and the entry found is now
    // the last one, also when it was last before.
    entries_.splice(entries_.end(), entries_, it);
    return entries_.back().second;
}

void ColorSchemeCache::put(const ColorSchemeKey &key, ColorSchemeHandle scheme)
{
    // An equal key is erased first, so a key occurs at most once and a replaced scheme also
    // becomes the newest.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&key](const auto &entry) { return entry.first == key; });
    if (it != entries_.end()) {
        entries_.erase(it);
    }
    entries_.emplace_back(key, std::move(scheme));
    // With 64 schemes held, a new key makes 65 and one pop from the front drops the least recently
    // used.
    while (entries_.size() > capacity) {
        entries_.pop_front();
    }
}

bool ColorSchemeCache::contains(const ColorSchemeKey &key) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&key](const auto &entry) { return entry.first == key; });
}

ColorSchemeCache &colorSchemes()
{
    static ColorSchemeCache cache;
    return cache;
}

std::size_t GenColorSchemeKey::hash() const
{
    return hashFields(static_cast<int>(brightness), pureBlack);
}

QString GenColorSchemeKey::toString() const
{
    const QString flag
        = pureBlack ? (*pureBlack ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
    return QLatin1Char('(') + enumToString(brightness) + QStringLiteral(", ") + flag + QLatin1Char(')');
}

namespace {

QString genColorSchemeKeyText(const GenColorSchemeKey &key)
{
    return key.toString();
}

} // namespace

const ProviderFamily<GenColorSchemeKey, ColorSchemeHandle> genColorSchemeProvider(
    QStringLiteral("genColorSchemeProvider"),
    [](Ref &ref, const GenColorSchemeKey &key) {
        // Selecting just these three fields keeps other theme changes, such as the mode, from
        // rebuilding the scheme.
        const auto [style, primaryColor, themePureBlack] = ref.watch(themeSettingProvider.select(
            [](const ThemeProps &props) { return std::tuple(props.colorStyle, props.primaryColor, props.pureBlack); }));
        const DynamicColorState system = ref.watch(dynamicColorProvider);
        QColor seed;
        if (primaryColor) {
            seed = QColor::fromRgba(static_cast<QRgb>(static_cast<std::uint32_t>(*primaryColor)));
        } else {
            seed = (key.brightness == Brightness::dark ? system.darkSeed : system.lightSeed)
                       .value_or(system.accentColor);
        }
        // The caller's flag wins even when it is false; only an unset one falls back to the theme.
        const bool pureBlack = key.pureBlack.value_or(themePureBlack);
        // The key holds resolved inputs, so an unset flag and an explicit one of the same value
        // share an entry.
        const ColorSchemeKey cacheKey{seed.rgba(), key.brightness, style, pureBlack};
        ColorSchemeCache &cache = colorSchemes();
        std::optional<ColorSchemeHandle> scheme = cache.take(cacheKey);
        if (!scheme) {
            // The scheme is stored after the pure-black step, so a hit needs neither step again.
            auto builder = ref.watch(colorSchemeBuilderProvider);
            scheme = builder->toPureBlack(builder->seededColorScheme(key.brightness, seed, style), pureBlack);
            cache.put(cacheKey, *scheme);
        }
        return *scheme;
    },
    ProviderLifetime::autoDispose, FamilyPrint::appended, &genColorSchemeKeyText);

const Provider<Brightness> currentBrightnessProvider(
    QStringLiteral("currentBrightnessProvider"),
    [](Ref &ref) {
        // A fixed mode returns before the system brightness is watched, so system changes rebuild
        // this only in system mode.
        switch (ref.watch(themeSettingProvider.select([](const ThemeProps &props) { return props.themeMode; }))) {
        case ThemeMode::light:
            return Brightness::light;
        case ThemeMode::dark:
            return Brightness::dark;
        case ThemeMode::system:
            break;
        }
        return ref.watch(systemBrightnessProvider);
    },
    ProviderLifetime::autoDispose);

const Provider<WindowBlurRequest> windowBlurRequestProvider(
    QStringLiteral("windowBlurRequestProvider"),
    [](Ref &ref) {
        const Brightness brightness = ref.watch(currentBrightnessProvider);
        const ColorSchemeHandle scheme = ref.watch(genColorSchemeProvider(GenColorSchemeKey{brightness, std::nullopt}));
        return WindowBlurRequest{brightness, false, scheme->surfaceContainer().value_or(scheme->surface())};
    },
    ProviderLifetime::autoDispose);

} // namespace tovrin
