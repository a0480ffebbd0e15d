#pragma once

// @brief The message-formatting service under the catalogue: locale names,
// the registry of language tables, message lookup and plural selection.
//
// Process-wide state, used from the UI thread only: the current locale name,
// the registry (uninitialised until the first table is registered) and a
// one-entry cache of the last table looked up.

#include "l10n/message_catalogue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovrin {

class MessageLookup;

namespace intl {

/// The language part, "_", and the rest, a short region upper-cased:
/// "zh-cn" gives "zh_CN"; "zh_Hans_CN" stays as it is.
[[nodiscard]] QString canonicalizedLocale(const QString &name);

using LocaleTest = std::function<bool(const QString &name)>;

/// The first known name among: the name; its canonical form; its language
/// and region without the script; its language; the legacy alias of the name
/// or of its language (iw/he, in/id, no/nb, tl/fil); "fallback". None when
/// no candidate is known.
[[nodiscard]] std::optional<QString> verifiedLocale(const QString &name, const LocaleTest &isKnown);

/// The current locale name; none until the first load.
[[nodiscard]] std::optional<QString> defaultLocale();
void setDefaultLocale(const QString &name);

/// Whether the registry has been installed (the first successful registration).
[[nodiscard]] bool isInitialized();
/// Installs an empty registry when none is installed yet.
void initializeRegistry();

using MessageFinder = std::function<const MessageLookup *(const QString &canonicalName)>;

/// Registers the table the finder gives under the name and its canonical
/// form; does nothing when the name is registered already.
void addLocale(const QString &name, const MessageFinder &finder);

/// Whether a table is registered under exactly this name.
[[nodiscard]] bool isRegistered(const QString &name);

/// The arguments of one lookup: their texts in parameter order, and for a
/// plural message the count.
struct MessageArgs {
    QStringList texts;
    std::optional<qint64> count;
};

/// The text of the key in the current table, or none when the registry is
/// uninitialised, no table matches the current locale name or the table has
/// no entry for the key.
[[nodiscard]] std::optional<QString> lookupMessage(MessageId id, const MessageArgs &args);

/// The current table's text, else the English default with the arguments in.
[[nodiscard]] QString message(MessageId id, const MessageArgs &args);

enum class PluralCase { zero, one, two, few, many, other };

/// The plural case of an integer count under the rules of the locale's
/// language (English, Chinese, else a default rule).
[[nodiscard]] PluralCase pluralCase(qint64 count, const QString &localeName);

/// The text for one when the count is 1 or the current locale's rule says
/// one (and there is such a text), else the text for other.
[[nodiscard]] QString plural(qint64 count, const std::optional<QString> &one, const QString &other);

/// Replaces each {param} of the text with the argument of that parameter.
[[nodiscard]] QString insertPlaceholders(QStringView text, const MessageInfo &messageInfo, const QStringList &args);

/// Back to the state at process start: no current locale name, no registry.
/// For tests only.
void resetForTests();

} // namespace intl
} // namespace tovrin
