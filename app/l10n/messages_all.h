#pragma once

// @brief Registration of the two built-in language tables, English ("en")
// and Simplified Chinese ("zh_CN").

#include <QHash>
#include <QString>

#include <functional>

namespace tovrin {

class MessageLookup;

/// The English table, built on first use and kept for the process.
[[nodiscard]] const MessageLookup &messagesEn();
/// The Chinese table, built on first use and kept for the process.
[[nodiscard]] const MessageLookup &messagesZhCN();

/// Locale name to loader. Both tables are part of the program, so the
/// loaders have nothing to do.
[[nodiscard]] const QHash<QString, std::function<void()>> &deferredLibraries();

/// Registers the table that matches the locale name and answers true, or
/// answers false when no table matches (nothing is registered then).
bool initializeMessages(const QString &localeName);

/// The table whose locale name matches (see intl::verifiedLocale), or none.
[[nodiscard]] const MessageLookup *findGeneratedMessagesFor(const QString &localeName);

/// "en" gives the English table, "zh_CN" the Chinese one, anything else none.
[[nodiscard]] const MessageLookup *findExact(const QString &localeName);

/// Whether findExact finds a table; false also when looking it up fails.
[[nodiscard]] bool messagesExistFor(const QString &localeName);

} // namespace tovrin
