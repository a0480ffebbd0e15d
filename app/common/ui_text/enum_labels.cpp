/*
 * Maps each reason for refusing a rule payload to its catalogue message; a value outside the
 * listed cases gives an empty string.
 */
#include "common/ui_text/enum_labels.h"

namespace tovrin {

QString RulePayloadErrorExt::getMessage(RulePayloadError error, const AppLocalizations &l10n)
{
    switch (error) {
    case RulePayloadError::network:
        return l10n.invalidNetworkContent();
    case RulePayloadError::numberRange:
        return l10n.invalidRangeContent();
    case RulePayloadError::dscpRange:
        return l10n.invalidDscpContent();
    }
    return {};
}

} // namespace tovrin
