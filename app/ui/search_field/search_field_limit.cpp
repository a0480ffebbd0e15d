/*
 * Caps search text by passing it, in order, through each formatter that TextInputLimits supplies
 * for the search limit.
 */
#include "ui/search_field/search_field_limit.h"

#include "common/ui_text/text_input_limits.h"

namespace tovrin {

QString SearchFieldLimit::format(const QString &text)
{
    QString kept = text;
    for (const LengthLimitingFormatter &formatter : TextInputLimits::limit(searchMaxLength)) {
        kept = formatter.format(kept);
    }
    return kept;
}

} // namespace tovrin
