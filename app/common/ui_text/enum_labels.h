#pragma once

// Enumeration texts that come from the message catalogue.

#include "enum/enum.h"
#include "l10n/app_localizations.h"

namespace tovrin::RulePayloadErrorExt {

/// The message that tells the user why a rule's payload was refused.
[[nodiscard]] QString getMessage(RulePayloadError error, const AppLocalizations &l10n);

} // namespace tovrin::RulePayloadErrorExt
