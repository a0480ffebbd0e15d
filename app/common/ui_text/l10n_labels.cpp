/*
 * Reads the current catalogue on each call, so labels follow a language change; a locale without
 * its own text shows its identifier.
 */
#include "common/ui_text/l10n_labels.h"

#include "l10n/app_localizations.h"

namespace tovrin {

QString hotActionLabel()
{
    return currentAppLocalizations().actionDelayTest();
}

QString localeLabel(const Locale &locale)
{
    const QString text = locale.toString();
    if (text == QStringLiteral("en")) {
        return currentAppLocalizations().en();
    }
    if (text == QStringLiteral("zh_CN")) {
        return currentAppLocalizations().zhCN();
    }
    return text;
}

} // namespace tovrin
