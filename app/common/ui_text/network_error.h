#pragma once

// @brief The one sentence for a failed download or a failed network request
// of the core.

#include "l10n/app_localizations.h"

#include <QString>

#include <exception>
#include <optional>

namespace tovrin {

/// The network message of the failure: a download's HttpFailure or a core
/// request failure (CoreMethodException "request_error" or
/// "request_bad_response"); none for any other failure.
[[nodiscard]] std::optional<QString> networkErrorMessage(const std::exception &error, const AppLocalizations &l10n);
[[nodiscard]] std::optional<QString> networkErrorMessage(const std::exception_ptr &error, const AppLocalizations &l10n);

} // namespace tovrin
