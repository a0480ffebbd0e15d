#include "ui/text/emoji_text.h"

#include <QRegularExpression>

namespace tovrin {

namespace {

const QRegularExpression &emojiPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        // a black flag followed by tag characters and the cancel tag
        "\\x{1F3F4}[\\x{E0020}-\\x{E007E}]+\\x{E007F}"
        // keycaps
        "|[0-9#*]\\x{FE0F}?\\x{20E3}"
        // flags: two regional indicators
        "|\\p{Regional_Indicator}{2}"
        // pictographs with presentation selector and skin tone, joined by ZWJ
        "|\\p{Extended_Pictographic}\\x{FE0F}?\\p{Emoji_Modifier}?"
        "(?:\\x{200D}\\p{Extended_Pictographic}\\x{FE0F}?\\p{Emoji_Modifier}?)*"));
    return pattern;
}

} // namespace

QList<EmojiSpan> EmojiText::spanOf(const QString &text)
{
    QList<EmojiSpan> spans;
    qsizetype last = 0;
    auto it = emojiPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > last) {
            spans.append({text.mid(last, m.capturedStart() - last), false});
        }
        spans.append({m.captured(), true});
        last = m.capturedEnd();
    }
    if (last < text.size()) {
        spans.append({text.mid(last), false});
    }
    return spans;
}

} // namespace tovrin
