#pragma once

// @brief Labels of the tray's hot-key action and of the language choices.

#include "l10n/locale.h"

#include <QString>

namespace tovrin {

/// The label of a hot-key action. The one action there is tests all delays.
[[nodiscard]] QString hotActionLabel();

/// "English" for en, "Simplified Chinese" for zh_CN (in the current
/// language), otherwise the locale's text form.
[[nodiscard]] QString localeLabel(const Locale &locale);

} // namespace tovrin
