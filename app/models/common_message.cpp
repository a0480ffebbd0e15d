/*
 * Gives notifications and editor fields their hash and text forms; functions count by identity in
 * the hash and show only as "Closure" in the text.
 */
#include "models/common_message.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

std::size_t CommonMessage::hash() const
{
    std::size_t seed = hashFields(id, text, level, static_cast<std::int64_t>(duration.count()));
    if (actionState) {
        hashMix(seed, hashValue(actionState->label));
        // Hashes the address, because operator== compares the pointers and not what the functions
        // do.
        hashMix(seed, std::hash<const void *>{}(actionState->action.get()));
    }
    return seed;
}

QString CommonMessage::toString() const
{
    const QString action
        = actionState ? QStringLiteral("(%1, Closure)").arg(actionState->label) : QStringLiteral("null");
    return RecordText("CommonMessage")
        .field("id", id)
        .field("text", text)
        .field("level", level)
        .field("duration", QString::number(duration.count()))
        .field("actionState", action)
        .str();
}

std::size_t Field::hash() const
{
    std::size_t seed = hashFields(label, value);
    // An empty validator is hashed as a null pointer, so two fields without one still hash alike
    // when their texts match.
    hashMix(seed, std::hash<const void *>{}(validator.get()));
    return seed;
}

QString Field::toString() const
{
    return RecordText("Field")
        .field("label", label)
        .field("value", value)
        .field("validator", validator ? QStringLiteral("Closure") : QStringLiteral("null"))
        .str();
}

} // namespace tovrin
