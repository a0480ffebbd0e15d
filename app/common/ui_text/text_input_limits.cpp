/*
 * Cuts text to a cap in UTF-16 units; a negative cap means no limit.
 */
#include "common/ui_text/text_input_limits.h"

namespace tovrin {

QString LengthLimitingFormatter::format(const QString &text) const
{
    if (maxLength < 0 || text.size() <= maxLength) {
        return text;
    }
    qsizetype keep = maxLength;
    // With a cap of 3, "ab" plus a two-unit emoji becomes "ab".
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    return text.left(keep);
}

QList<LengthLimitingFormatter> TextInputLimits::limit(int n)
{
    return {LengthLimitingFormatter{n}};
}

} // namespace tovrin
