#pragma once

// @brief The message catalogue: one getter per key, answering in the current
// language, and the loading of a language.

#include "l10n/locale.h"
#include "l10n/message_catalogue.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QObject;

namespace tovrin {

/// The catalogue. It holds nothing: every instance answers in the language
/// of the current locale name, so an instance kept from an older load still
/// follows later changes of language.
class AppLocalizations {
public:
    /// Parameter kinds of the getters: an integer is inserted in decimal
    /// digits, a text unchanged, a value in its text form.
    using Int = qint64;
    using Text = const QString &;
    using Value = const QVariant &;

    /// Registers the locale's table (when one matches), makes the locale's
    /// name current and returns the new current instance. Synchronous: the
    /// texts can be used as soon as it returns.
    static AppLocalizations load(const Locale &locale);

    /// The instance of the latest load. Throws std::logic_error before any load.
    [[nodiscard]] static const AppLocalizations &current();
    [[nodiscard]] static bool hasCurrent();

    /// The catalogue of the localisation scope that holds the object (the
    /// QML engine it belongs to), or none.
    [[nodiscard]] static std::optional<AppLocalizations> maybeOf(const QObject *context);
    /// As maybeOf; throws std::logic_error where no scope holds the catalogue.
    [[nodiscard]] static AppLocalizations of(const QObject *context);

    /// The current locale name ("en", "zh_CN", "zh_Hans_CN"), or an empty
    /// text before the first load.
    [[nodiscard]] static QString currentLocaleName();

    /// Back to the state at process start (no load yet). For tests only.
    static void resetForTests();

    /// The text of any key with its arguments in parameter order (integers
    /// are read from the variants of Int parameters).
    [[nodiscard]] QString text(MessageId id, const QVariantList &args = {}) const;

#define TOVRIN_MESSAGE(id, en, zh) [[nodiscard]] QString id() const;
#define TOVRIN_MESSAGE_1(id, k1, p1, en, zh) [[nodiscard]] QString id(k1 p1) const;
#define TOVRIN_MESSAGE_2(id, k1, p1, k2, p2, en, zh) [[nodiscard]] QString id(k1 p1, k2 p2) const;
#define TOVRIN_MESSAGE_3(id, k1, p1, k2, p2, k3, p3, en, zh) [[nodiscard]] QString id(k1 p1, k2 p2, k3 p3) const;
#define TOVRIN_PLURAL(id, p1, enOne, enOther, zh) [[nodiscard]] QString id(Int p1) const;
#include "l10n/message_table.inc"
};

/// The localisation delegate of the UI: English and Chinese, whatever the
/// script or region.
class AppLocalizationDelegate {
public:
    [[nodiscard]] static QList<Locale> supportedLocales();
    [[nodiscard]] bool isSupported(const Locale &locale) const;
    AppLocalizations load(const Locale &locale) const;
    [[nodiscard]] bool shouldReload(const AppLocalizationDelegate &old) const;
};

/// The locale the UI shows for a requested locale (none: follow the system's
/// preferred locales): the first one whose language a supported locale has
/// gives that supported locale; with no match at all, English.
[[nodiscard]] Locale resolveSupportedLocale(const std::optional<Locale> &requested, const QList<Locale> &preferred);

/// The start-up load, before any view exists: the language setting when it
/// names a locale, else the system's first preferred locale.
AppLocalizations loadStartupLocalizations(
    const std::optional<QString> &languageSetting, const QList<Locale> &preferred = systemPreferredLocales());

/// The catalogue for code without a view. Throws std::logic_error when no
/// locale has been loaded yet.
[[nodiscard]] const AppLocalizations &currentAppLocalizations();

} // namespace tovrin
