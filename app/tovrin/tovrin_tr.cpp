/*
 * Chooses between two ready texts by the current locale's name: "zh_CN" takes the first.
 */
#include "tovrin/tovrin_tr.h"

#include "l10n/intl.h"

namespace tovrin {

QString trLocaleName()
{
    return intl::defaultLocale().value_or(QStringLiteral("en_US"));
}

QString tr(const QString &zh, const QString &en)
{
    return trLocaleName().startsWith(u"zh") ? zh : en;
}

} // namespace tovrin
