#pragma once

#include <QList>
#include <QString>

namespace tovrin {

/// @brief One run of a text: plain, or whole emoji sequences drawn in the
/// emoji font.
struct EmojiSpan {
    QString text;
    bool emoji = false;

    bool operator==(const EmojiSpan &) const = default;
};

namespace EmojiText {
/// The text cut into plain runs and emoji runs (keycaps, pictographs with
/// their presentation selector and skin tone, joiner sequences, flags and
/// tag sequences), in order, without empty runs.
[[nodiscard]] QList<EmojiSpan> spanOf(const QString &text);
} // namespace EmojiText

} // namespace tovrin
