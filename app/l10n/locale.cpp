/*
 * Converts between locale names as text and the three-part Locale value. Two readers exist because
 * their inputs differ: fromLanguageTag takes the system's tags and skips empty parts, while
 * getLocaleForString splits strictly and keeps them. toString leaves empty codes out, so both
 * kinds of result print cleanly.
 */
#include "l10n/locale.h"

#include <QLocale>
#include <QRegularExpression>

namespace tovrin {

QString Locale::toString() const
{
    QString text = languageCode;
    if (scriptCode && !scriptCode->isEmpty()) {
        // Each code brings its own separator, so a missing or empty script leaves no double
        // underscore: "zh", no script and "CN" give "zh_CN".
        text += QLatin1Char('_') + *scriptCode;
    }
    if (countryCode && !countryCode->isEmpty()) {
        text += QLatin1Char('_') + *countryCode;
    }
    return text;
}

Locale Locale::fromLanguageTag(const QString &tag)
{
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    const QStringList parts = tag.split(separators, Qt::SkipEmptyParts);
    Locale locale;
    if (parts.isEmpty()) {
        return locale;
    }
    locale.languageCode = parts.at(0);
    // Index of the next unread part; it moves on only when a script is taken. "zh-Hans-CN" reads
    // Hans at 1 and CN at 2, while "en-US" reads US at 1.
    qsizetype next = 1;
    if (next < parts.size() && parts.at(next).size() == 4) {
        locale.scriptCode = parts.at(next);
        ++next;
    }
    if (next < parts.size()) {
        locale.countryCode = parts.at(next);
    }
    return locale;
}

QList<Locale> systemPreferredLocales()
{
    QList<Locale> locales;
    for (const QString &tag : QLocale::system().uiLanguages()) {
        Locale locale = Locale::fromLanguageTag(tag);
        // A tag made only of separators, or an empty one, yields no language and is dropped.
        if (!locale.languageCode.isEmpty()) {
            locales.append(std::move(locale));
        }
    }
    if (locales.isEmpty()) {
        locales.append(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
    }
    return locales;
}

std::optional<Locale> getLocaleForString(const std::optional<QString> &text)
{
    // An empty setting names no language, like an absent one.
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    // Empty parts count here: "en_" splits in two and gives a region that is present but empty,
    // which compares unequal to plain "en" though both print as "en".
    const QStringList parts = text->split(QLatin1Char('_'));
    switch (parts.size()) {
    case 1:
        return Locale{parts.at(0), std::nullopt, std::nullopt};
    case 2:
        return Locale{parts.at(0), std::nullopt, parts.at(1)};
    case 3:
        return Locale{parts.at(0), parts.at(1), parts.at(2)};
    default:
        return std::nullopt;
    }
}

} // namespace tovrin
