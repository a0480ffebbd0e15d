/*
 * Chooses the container, content and icon colours of a message from its level and the scheme
 * passed in. Errors use the error roles throughout, while the other levels share neutral surfaces
 * and text and differ only in their icon.
 */
#include "common/ui_text/message_level_colors.h"

#include "base/hct.h"

namespace tovrin {

namespace {

QColor tone(std::uint32_t seed, bool dark)
{
    return QColor::fromRgba(hct::paletteTone(seed, dark ? 80.0 : 40.0));
}

QColor onSurfaceVariant(const MessageColorScheme &scheme)
{
    // Falls back only when the role is unset; a colour that is set is used as it is.
    return scheme.onSurfaceVariant.value_or(scheme.onSurface);
}

QColor onErrorContainer(const MessageColorScheme &scheme)
{
    return scheme.onErrorContainer.value_or(scheme.onError);
}

} // namespace

QColor ColorSchemeExtension::success(bool dark)
{
    // Both tones are computed on the first call, whichever is asked for, and then kept, so
    // switching between light and dark costs nothing.
    static const QColor light = tone(0xFF4CAF50u, false);
    static const QColor darkTone = tone(0xFF4CAF50u, true);
    return dark ? darkTone : light;
}

QColor ColorSchemeExtension::warning(bool dark)
{
    static const QColor light = tone(0xFFFF9800u, false);
    static const QColor darkTone = tone(0xFFFF9800u, true);
    return dark ? darkTone : light;
}

QColor MessageLevelExt::containerColor(MessageLevel level, const MessageColorScheme &scheme)
{
    if (level == MessageLevel::error) {
        return scheme.errorContainer.value_or(scheme.error);
    }
    return scheme.dark ? scheme.blockSurface : scheme.cardSurface;
}

QColor MessageLevelExt::contentColor(MessageLevel level, const MessageColorScheme &scheme)
{
    return level == MessageLevel::error ? onErrorContainer(scheme) : onSurfaceVariant(scheme);
}

QColor MessageLevelExt::iconColor(MessageLevel level, const MessageColorScheme &scheme)
{
    switch (level) {
    case MessageLevel::info:
        return onSurfaceVariant(scheme);
    case MessageLevel::success:
        return ColorSchemeExtension::success(scheme.dark);
    case MessageLevel::warning:
        return ColorSchemeExtension::warning(scheme.dark);
    case MessageLevel::error:
        return onErrorContainer(scheme);
    }
    // Reached only by a value outside the enumeration, which then looks like info.
    return onSurfaceVariant(scheme);
}

} // namespace tovrin
