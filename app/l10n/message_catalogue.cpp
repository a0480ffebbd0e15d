/*
 * Translates between message ids and key names, both ways from the compile-time table.
 */
#include "l10n/message_catalogue.h"

#include <QHash>

namespace tovrin {

QString messageKey(MessageId id)
{
    const std::string_view key = messageInfoOf(id).key;
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

std::optional<MessageId> messageIdOf(QStringView key)
{
    // Built once, on the first call. The names come from messageKey, so "delete" is found without
    // the underscore its identifier carries.
    static const QHash<QString, MessageId> byKey = [] {
        QHash<QString, MessageId> map;
        for (std::size_t i = 0; i < kMessageCount; ++i) {
            const auto id = static_cast<MessageId>(i);
            map.insert(messageKey(id), id);
        }
        return map;
    }();
    const auto found = byKey.constFind(key.toString());
    if (found == byKey.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace tovrin
