/*
 * Hashes and prints navigation destinations, singly or as the ordered list, going by address for
 * icons and page builders.
 */
#include "models/navigation_item.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

std::size_t NavigationItem::hash() const
{
    // Equality compares glyph and builder as pointers, so the hash takes their addresses too; two
    // builders made from the same function still count as different.
    std::size_t seed = std::hash<const void *>{}(glyph);
    hashMix(seed, hashValue(label));
    hashMix(seed, std::hash<const void *>{}(builder.get()));
    hashMix(seed, hashFields(path, modes));
    return seed;
}

QString NavigationItem::toString() const
{
    QStringList modeTexts;
    for (NavigationItemMode mode : modes) {
        modeTexts.append(fieldText(mode));
    }
    // Base 16 without padding: address 4096 prints as Glyph(0x1000).
    const QString glyphText
        = glyph ? QStringLiteral("Glyph(0x%1)").arg(reinterpret_cast<quintptr>(glyph), 0, 16) : QStringLiteral("null");
    // For the builder only its presence is shown, since a function has no text form.
    return RecordText("NavigationItem")
        .field("glyph", glyphText)
        .field("label", label)
        .field("builder", builder ? QStringLiteral("Closure") : QStringLiteral("null"))
        .field("path", path.value_or(QStringLiteral("null")))
        .field("modes", modeTexts)
        .str();
}

std::size_t NavigationItemsState::hash() const
{
    return hashFields(value);
}

QString NavigationItemsState::toString() const
{
    QStringList texts;
    for (const NavigationItem &item : value) {
        texts.append(item.toString());
    }
    return RecordText("NavigationItemsState").field("value", texts).str();
}

} // namespace tovrin
