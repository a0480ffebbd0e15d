/*
 * Turns the slot numbers that QML passes into ramp sizes, line heights, weights and fonts, and
 * splits text into emoji runs. Slot numbers go through appTextStyleOf first, so a bad one draws as
 * body.
 */
#include "ui/typography/typography.h"

#include "ui/font/app_font.h"
#include "ui/text/emoji_text.h"

#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace tovrin {

AppTextStyle appTextStyleOf(int slot)
{
    // caption2 counts as the last slot here: a slot added after it would read as body until this
    // bound moves.
    if (slot < 0 || slot > static_cast<int>(AppTextStyle::caption2)) {
        return AppTextStyle::body;
    }
    return static_cast<AppTextStyle>(slot);
}

double Typography::size(int slot)
{
    return AppTextStyleExt::size(appTextStyleOf(slot));
}

int Typography::pixelSize(int slot, double textScale)
{
    // Rounds after scaling, so a size of 17 at scale 1.1 gives 18.7 and then 19. The floor of 1 is
    // there because QFont takes no pixel size of zero or less.
    return std::max(1, static_cast<int>(std::lround(AppTextStyleExt::size(appTextStyleOf(slot)) * textScale)));
}

double Typography::leading(int slot)
{
    return AppTextStyleExt::leading(appTextStyleOf(slot));
}

int Typography::weight(int slot, bool emphasized)
{
    return drawnFontWeight(AppTextStyleExt::weight(appTextStyleOf(slot), emphasized));
}

QFont fontOf(AppTextStyle slot, double textScale, bool emphasized)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(Typography::pixelSize(static_cast<int>(slot), textScale));
    font.setWeight(static_cast<QFont::Weight>(drawnFontWeight(AppTextStyleExt::weight(slot, emphasized))));
    return font;
}

QVariantList EmojiRuns::of(const QString &text)
{
    QVariantList out;
    for (const EmojiSpan &span : EmojiText::spanOf(text)) {
        out.append(QVariantMap{{QStringLiteral("text"), span.text}, {QStringLiteral("emoji"), span.emoji}});
    }
    return out;
}

} // namespace tovrin
