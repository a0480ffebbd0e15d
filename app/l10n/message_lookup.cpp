/*
 * Stores one language's entries in a vector indexed by message id and turns an entry into final
 * text, leaving plural choice and argument insertion to intl.
 */
#include "l10n/message_lookup.h"

namespace tovrin {

MessageLookup::MessageLookup(QString localeName)
    : localeName_(std::move(localeName))
    , entries_(kMessageCount)
{
}

void MessageLookup::set(MessageId id, Entry entry)
{
    // Replaces an earlier entry; at() throws std::out_of_range for an id outside the catalogue.
    entries_.at(static_cast<std::size_t>(id)) = std::move(entry);
}

bool MessageLookup::contains(MessageId id) const
{
    return entries_.at(static_cast<std::size_t>(id)).has_value();
}

std::optional<QString> MessageLookup::evaluate(MessageId id, const intl::MessageArgs &args) const
{
    const auto &entry = entries_.at(static_cast<std::size_t>(id));
    if (!entry) {
        return std::nullopt;
    }
    const MessageInfo &messageInfo = messageInfoOf(id);
    if (entry->selectsPlural) {
        // A missing count is treated as 0. The form is chosen first, so placeholders are filled
        // only in the text that is shown.
        const QString form = intl::plural(args.count.value_or(0), entry->one, entry->text);
        return intl::insertPlaceholders(form, messageInfo, args.texts);
    }
    if (messageInfo.arity == 0) {
        return entry->text;
    }
    return intl::insertPlaceholders(entry->text, messageInfo, args.texts);
}

} // namespace tovrin
