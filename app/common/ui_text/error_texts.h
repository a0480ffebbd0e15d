#pragma once

// @brief Any failure as the one sentence the user sees, in the current language.

#include "l10n/app_localizations.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tovrin {

/// Gives the operating-system error code of a failed core launch, or none.
/// The core bridge installs it (it knows its own failure types); without one
/// no launch counts as blocked.
using LaunchOsErrorResolver = std::function<std::optional<int>(const std::exception_ptr &)>;
void setLaunchOsErrorResolver(LaunchOsErrorResolver resolver);

/// The message for a core launch that an application-control policy refused
/// (OS error 225, 577 or 1260), or none.
[[nodiscard]] std::optional<QString> coreLaunchBlockedMessage(
    const std::exception_ptr &error, const AppLocalizations &l10n);

/// The first that applies: the network message; the blocked launch; the
/// age-key prompt; the core's rule-set complaints; the core's own message;
/// the error's own text (a MessageException shows its message unchanged).
[[nodiscard]] QString userFacingErrorMessage(const std::exception_ptr &error, const AppLocalizations &l10n);

/// "Timeout" for a delay of -1, "Failed" for anything else.
[[nodiscard]] QString delayFailureText(int delay, const AppLocalizations &l10n);

} // namespace tovrin
