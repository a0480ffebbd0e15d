#pragma once

// The looks a kit screenshot is taken in: each language and brightness.

#include "l10n/app_localizations.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/theme/theme_controller.h"

#include <QColor>
#include <QString>

#include <functional>

namespace tovrin::test {

/// Runs `shoot` in English and Simplified Chinese, each light and dark (the
/// kit's theme grown from one seed), with the look's name for the file:
/// "light.en", "dark.en", "light.zh_CN", "dark.zh_CN". Light English again
/// afterwards.
inline void forEachShotLook(const std::function<void(const QString &look)> &shoot)
{
    const QColor seed(0x3b, 0x6e, 0xd8);
    for (const char *locale : {"en", "zh_CN"}) {
        loadStartupLocalizations(QString::fromLatin1(locale));
        for (const bool dark : {false, true}) {
            ThemeController::instance().setColorScheme(
                seededColorScheme(dark ? Brightness::dark : Brightness::light, seed));
            shoot((dark ? QStringLiteral("dark.") : QStringLiteral("light.")) + QString::fromLatin1(locale));
        }
    }
    ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, seed));
    loadStartupLocalizations(QStringLiteral("en"));
}

} // namespace tovrin::test
