#pragma once

// Colours of in-app messages by level, and the success and warning tones
// they use.

#include "enum/enum.h"

#include <QColor>

#include <optional>

namespace tovrin {

namespace ColorSchemeExtension {
/// Tone 40 (light) or 80 (dark) of the tonal palette of #4CAF50.
[[nodiscard]] QColor success(bool dark);
/// Tone 40 (light) or 80 (dark) of the tonal palette of #FF9800.
[[nodiscard]] QColor warning(bool dark);
} // namespace ColorSchemeExtension

/// The roles of the current colour scheme that message colours read. Unset
/// optional roles fall back as the toolkit does: error container to error,
/// on-error container to on-error, on-surface variant to on-surface. The two
/// surfaces are the kit's card and block tiers of this scheme.
struct MessageColorScheme {
    bool dark = false;
    QColor cardSurface;
    QColor blockSurface;
    QColor onSurface;
    std::optional<QColor> onSurfaceVariant;
    QColor error;
    std::optional<QColor> errorContainer;
    QColor onError;
    std::optional<QColor> onErrorContainer;
};

namespace MessageLevelExt {
[[nodiscard]] QColor containerColor(MessageLevel level, const MessageColorScheme &scheme);
[[nodiscard]] QColor contentColor(MessageLevel level, const MessageColorScheme &scheme);
[[nodiscard]] QColor iconColor(MessageLevel level, const MessageColorScheme &scheme);
} // namespace MessageLevelExt

} // namespace tovrin
