/*
 * Pins down the type scale, the font fallback lists, the weight correction for Han text, emoji
 * splitting and the list styles. Many of the tests are tables of inputs with exact expected
 * values. Two work with the fonts present on the machine: one counts drawn ink, the other watches
 * which font files stay mapped into the process.
 */
#include "ui/font/app_font.h"
#include "ui/text/emoji_text.h"
#include "ui/typography/app_text_style.h"
#include "ui/typography/typography.h"

#include <QFile>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace tovrin;

namespace {

// The two base styles differ only in family, which lets a test see which one a result was built
// from. The red colour should survive into derived styles, while the 0.5 letter spacing should be
// reset to 0.
ThemeData themeWithFamilies()
{
    ThemeData theme;
    TextStyle body;
    body.fontFamily = QStringLiteral("Body");
    body.color = QColor(Qt::red);
    body.letterSpacing = 0.5;
    TextStyle title = body;
    title.fontFamily = QStringLiteral("Title");
    theme.textTheme.bodyLarge = body;
    theme.textTheme.titleLarge = title;
    return theme;
}

// The font files mapped into this process.
QSet<QString> mappedFontFiles()
{
    // This listing exists on Linux. Where it can't be opened the set is empty, and comparisons
    // built on it then find no difference.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QSet<QString> files;
    if (!maps.open(QIODevice::ReadOnly)) {
        return files;
    }
    // The path is the last field of a mapping line, hence the anchor at the end. A file is often
    // mapped in several segments, which the set reduces to one entry.
    static const QRegularExpression font(
        QStringLiteral("\\s(/\\S+\\.(ttf|ttc|otf|otc))$"), QRegularExpression::CaseInsensitiveOption);
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch match = font.match(QString::fromUtf8(line));
        if (match.hasMatch()) {
            files.insert(match.captured(1));
        }
    }
    return files;
}

} // namespace

TEST(AppTextStyle, Ramp)
{
    struct Case {
        AppTextStyle slot;
        // Height is a multiple of the font size, written as a fraction whose denominator often
        // differs from the size beside it: body is 15 with 22/17.
        double size, height;
        int weight, emphasized;
    };
    const Case cases[] = {
        {AppTextStyle::display, 36, 44.0 / 40, 400, 700},
        {AppTextStyle::largeTitle, 30, 41.0 / 34, 400, 700},
        {AppTextStyle::title1, 24, 34.0 / 28, 400, 700},
        {AppTextStyle::pageTitle, 20, 30.0 / 24, 600, 700},
        {AppTextStyle::title2, 20, 28.0 / 22, 400, 700},
        {AppTextStyle::title3, 17, 25.0 / 20, 400, 600},
        {AppTextStyle::headline, 16, 22.0 / 17, 600, 600},
        {AppTextStyle::body, 15, 22.0 / 17, 400, 600},
        {AppTextStyle::callout, 14.5, 21.0 / 16, 400, 600},
        {AppTextStyle::subheadline, 14, 20.0 / 15, 400, 600},
        {AppTextStyle::footnote, 12.5, 18.0 / 13, 400, 600},
        {AppTextStyle::caption1, 12, 16.0 / 12, 400, 600},
        {AppTextStyle::caption2, 11, 13.0 / 11, 400, 600},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AppTextStyleExt::size(c.slot), c.size) << enumToString(c.slot).toStdString();
        EXPECT_DOUBLE_EQ(AppTextStyleExt::height(c.slot), c.height);
        EXPECT_EQ(AppTextStyleExt::weight(c.slot, false), c.weight);
        EXPECT_EQ(AppTextStyleExt::weight(c.slot, true), c.emphasized);
    }
    // Leading is size times height: 15 × 22/17 is about 19.41.
    EXPECT_NEAR(AppTextStyleExt::leading(AppTextStyle::body), 19.41, 0.01);
    EXPECT_EQ(enumToString(AppTextStyle::body), "AppTextStyle.body");
}

TEST(AppTextStyle, OfAndCustom)
{
    const ThemeData theme = themeWithFamilies();
    const TextStyle body = AppTextStyleExt::of(AppTextStyle::body, theme);
    EXPECT_EQ(body.fontSize, 15);
    EXPECT_EQ(body.fontWeight, 400);
    EXPECT_EQ(body.letterSpacing, 0.0);
    EXPECT_EQ(body.fontFamily, QStringLiteral("Body"));
    EXPECT_EQ(body.color, QColor(Qt::red));
    // The third argument asks for the emphasized weight, which for body raises 400 to 600.
    EXPECT_EQ(AppTextStyleExt::of(AppTextStyle::body, theme, true).fontWeight, 600);
    const TextStyle callout = AppTextStyleExt::of(AppTextStyle::callout, theme);
    EXPECT_EQ(callout.fontSize, 14.5);
    EXPECT_DOUBLE_EQ(*callout.height, 21.0 / 16);
    EXPECT_EQ(callout.fontFamily, QStringLiteral("Body"));

    // The size decides the base family: 16.9 still takes Body, while 17 below takes Title. The
    // line height of 20 is stored as a ratio, 20/16.9 or about 1.18.
    const TextStyle small = AppTextStyleExt::custom(theme, 16.9, 20, 700);
    EXPECT_EQ(small.fontFamily, QStringLiteral("Body"));
    EXPECT_DOUBLE_EQ(*small.height, 20 / 16.9);
    EXPECT_EQ(small.fontWeight, 700);
    EXPECT_EQ(AppTextStyleExt::custom(theme, 17, 20, 700).fontFamily, QStringLiteral("Title"));
    EXPECT_EQ(TextStyleExtension::toJetBrainsMono(body).fontFamily, QStringLiteral("JetBrainsMono"));
}

TEST(AppTextStyle, WithAppTypography)
{
    const ThemeData theme = AppTypographyThemeExt::withAppTypography(themeWithFamilies());
    const TextTheme &t = theme.textTheme;
    struct Case {
        // Points into the theme built above, so that theme has to stay alive while the table is in
        // use.
        const TextStyle *style;
        double size;
        int weight;
    };
    const Case cases[] = {
        {&t.displayLarge, 30, 400},
        {&t.headlineLarge, 30, 400},
        {&t.headlineMedium, 24, 400},
        {&t.headlineSmall, 20, 400},
        {&t.titleLarge, 17, 400},
        {&t.titleMedium, 16, 600},
        {&t.titleSmall, 14, 600},
        {&t.bodyLarge, 15, 400},
        {&t.bodyMedium, 14, 400},
        {&t.bodySmall, 12.5, 400},
        {&t.labelLarge, 14, 600},
        {&t.labelMedium, 12, 600},
        {&t.labelSmall, 11, 600},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.style->fontSize, c.size);
        EXPECT_EQ(c.style->fontWeight, c.weight);
        EXPECT_EQ(c.style->letterSpacing, 0.0);
    }
    EXPECT_EQ(t.labelLarge, t.titleSmall);
    EXPECT_EQ(t.bodyLarge.fontFamily, QStringLiteral("Body"));
    EXPECT_EQ(t.bodyLarge.color, QColor(Qt::red));
    // The starting theme fills in only textTheme, so this size shows that the ramp is applied to
    // primaryTextTheme as well.
    EXPECT_EQ(theme.primaryTextTheme.bodyLarge.fontSize, 15);
}

// The first Chinese, Japanese or Korean locale in the list picks the Han family. English before
// zh_Hant_HK is passed over and gives TC, Japanese before zh_CN gives JP, and a list with none of
// them, even an empty one, gives SC.
TEST(AppFont, HanFamiliesByLocale)
{
    struct Case {
        QList<QLocale> locales;
        QString macOS;
        QString linuxFirst;
    };
    const Case cases[] = {
        {{QLocale(QStringLiteral("en_US")), QLocale(QStringLiteral("zh_Hant_HK"))}, "PingFang TC", "Noto Sans CJK TC"},
        {{QLocale(QStringLiteral("zh_TW"))}, "PingFang TC", "Noto Sans CJK TC"},
        {{QLocale(QStringLiteral("zh_CN"))}, "PingFang SC", "Noto Sans CJK SC"},
        {{QLocale(QStringLiteral("zh"))}, "PingFang SC", "Noto Sans CJK SC"},
        {{QLocale(QStringLiteral("ja_JP")), QLocale(QStringLiteral("zh_CN"))}, "Hiragino Sans", "Noto Sans CJK JP"},
        {{QLocale(QStringLiteral("ko_KR"))}, "Apple SD Gothic Neo", "Noto Sans CJK KR"},
        {{QLocale(QStringLiteral("fr_FR"))}, "PingFang SC", "Noto Sans CJK SC"},
        {{}, "PingFang SC", "Noto Sans CJK SC"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(appFontFamilyFallback(std::nullopt, c.locales, FontPlatform::macOS), QStringList{c.macOS});
        const QStringList linux = appFontFamilyFallback(std::nullopt, c.locales, FontPlatform::linux);
        // On Linux the four general fallbacks come first, so the Han family chosen by locale sits
        // at index 4. value(4) yields an empty string on a shorter list, which fails the
        // comparison without an out-of-range access.
        EXPECT_EQ(linux.mid(0, 4), platformBodyFont(FontPlatform::linux).fallback);
        EXPECT_EQ(linux.value(4), c.linuxFirst);
    }
    // Four general fallbacks and four more entries from the Han family onward make eight.
    EXPECT_EQ(appFontFamilyFallback(std::nullopt, {QLocale(QStringLiteral("zh_CN"))}, FontPlatform::linux).size(), 8);
}

// With a user font chosen, the platform's own interface family leads the fallbacks, ahead of the
// Han ones. The empty locale list gives PingFang SC on macOS, as in the test above.
TEST(AppFont, UserFontPutsThePlatformFamilyFirst)
{
    const QStringList mac = appFontFamilyFallback(QStringLiteral("Inter"), {}, FontPlatform::macOS);
    EXPECT_EQ(mac, (QStringList{".AppleSystemUIFont", "PingFang SC"}));
    const QStringList linux = appFontFamilyFallback(QStringLiteral("Inter"), {}, FontPlatform::linux);
    EXPECT_EQ(linux.first(), "Ubuntu");
    const QStringList windows
        = appFontFamilyFallback(QStringLiteral("Inter"), {QLocale(QStringLiteral("ja_JP"))}, FontPlatform::windows);
    EXPECT_EQ(windows, (QStringList{"Segoe UI", "Yu Gothic UI", "Meiryo UI"}));
}

// Weights of 600 and 650 become 700 when the heaviest Han face is lighter than the weight asked
// for. A face of 600 or more, or no known face, leaves 600 alone; 500 and below, like 700 and
// above, pass through unchanged.
TEST(AppFont, SemiboldIsRaisedToBoldWhereHanWouldDrawLighter)
{
    struct Case {
        int weight;
        std::optional<int> hanHeaviestFace;
        int drawn;
    };
    const Case cases[] = {
        {600, 400, 700},
        {650, 500, 700},
        {600, 600, 600},
        {600, 900, 600},
        {600, std::nullopt, 600},
        {400, 400, 400},
        {500, 400, 500},
        {700, 400, 700},
        {800, 400, 800},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(drawnFontWeight(c.weight, c.hanHeaviestFace), c.drawn) << c.weight;
    }
}

// Whatever faces the system's Han family has, Chinese in a slot's semibold
// draws heavier than in its regular weight, as Latin does.
TEST(AppFont, ChineseInASemiboldSlotDrawsHeavier)
{
    const QString text = QStringLiteral("\u641C\u7D22");
    // Measures how dark the drawn text is: a white pixel adds 0, a black one 255, and antialiased
    // edges something in between. The drawing is grey on white, so the red channel is enough.
    const auto inkOf = [&](const QFont &font) {
        QImage image(160, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(8, 34, text);
        // Painting has to be finished before the image's pixels are read.
        painter.end();
        qint64 ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ink += 255 - qRed(image.pixel(x, y));
            }
        }
        return ink;
    };
    const QFont regular = fontOf(AppTextStyle::body);
    // Laying the text out reveals which font Qt really picks after fallback. If that font lacks
    // the first character there is nothing meaningful to weigh, so the test is skipped.
    QTextLayout layout(text, regular);
    layout.beginLayout();
    (void)layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty() || !runs.first().rawFont().supportsCharacter(text.at(0))) {
        GTEST_SKIP() << "no family draws Han here";
    }
    const QFont semibold = fontOf(AppTextStyle::body, 1.0, true);
    EXPECT_EQ(AppTextStyleExt::weight(AppTextStyle::body, true), 600);
    // The 20 per cent margin keeps small rendering differences from passing as a heavier face:
    // regular ink of 10000 requires more than 12000.
    EXPECT_GT(double(inkOf(semibold)), 1.2 * double(inkOf(regular)))
        << runs.first().rawFont().familyName().toStdString() << " at " << semibold.weight();
}

// The family that draws Chinese is found by laying a character out, which
// opens that family's file (several MB for a CJK font); an English window
// never draws Han, so the file must not stay mapped after the answer, and
// the answer is the one a layout in the caller's thread gives.
TEST(AppFont, HanHeaviestFaceLeavesNoFontFileMapped)
{
    const struct {
        const char *name;
        QStringList families;
    } cases[] = {
        {"Chinese", appFontFamilyFallback(std::nullopt, {QLocale(QStringLiteral("zh_CN"))}, FontPlatform::linux)},
        {"Japanese", appFontFamilyFallback(std::nullopt, {QLocale(QStringLiteral("ja_JP"))}, FontPlatform::linux)},
        {"a chosen family", appFontFamilyFallback(QStringLiteral("Inter"), {}, FontPlatform::linux)},
    };
    for (const auto &c : cases) {
        QFont font = QGuiApplication::font();
        // The application's own family stays in front and the fallbacks follow it, so Han
        // characters reach the listed families only if that first one lacks them.
        font.setFamilies(QStringList{font.family()} + c.families);
        // Taken anew for each case, so files already mapped by the application or by an earlier
        // case are not counted against this one.
        const QSet<QString> before = mappedFontFiles();
        const std::optional<int> found = hanHeaviestFace(font);
        const QSet<QString> left = mappedFontFiles() - before;
        EXPECT_TRUE(left.isEmpty()) << c.name << ": "
                                    << QStringList(left.cbegin(), left.cend()).join(u' ').toStdString();
        // Must come after the second snapshot: this variant lays the text out in the calling
        // thread and may itself leave the font file mapped.
        EXPECT_EQ(found, hanHeaviestFaceInThisThread(font)) << c.name;
    }
}

// Each emoji forms a span of its own even when two are adjacent, while ordinary text stays in one
// run with its spaces. Several code points can make one emoji: a pair of regional indicators,
// people linked by zero-width joiners, or a base with a skin tone.
TEST(EmojiText, Spans)
{
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"); // regional indicators C N
    const QString family
        = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // with a skin tone
    // Starts with an ordinary digit, which becomes an emoji only through the code points after it;
    // the digits in "plain text 123" remain text.
    const QString keycap = QString::fromUtf8("1\xEF\xB8\x8F\xE2\x83\xA3");
    struct Case {
        QString text;
        QList<EmojiSpan> spans;
    };
    const Case cases[] = {
        {"Hello " + flag + " world", {{"Hello ", false}, {flag, true}, {" world", false}}},
        {flag + family, {{flag, true}, {family, true}}},
        {thumb + keycap, {{thumb, true}, {keycap, true}}},
        {"plain text 123", {{"plain text 123", false}}},
        {"", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EmojiText::spanOf(c.text), c.spans) << c.text.toStdString();
    }
}

TEST(AppTextStyle, ListStyles)
{
    ThemeData theme = themeWithFamilies();
    // The base style is red, so finding this colour in the results shows that list styles take
    // theirs from the scheme and not from the text theme.
    theme.colorScheme = theme.colorScheme.with(ColorRole::onSurface, QColor(1, 2, 3));
    EXPECT_EQ(listTitleStyle(theme).fontSize, 15);
    EXPECT_EQ(listTitleStyle(theme).color, QColor(1, 2, 3));
    // onSurfaceVariant is unset: onSurface stands in.
    EXPECT_EQ(listSubtitleStyle(theme).color, QColor(1, 2, 3));
    EXPECT_EQ(listSubtitleStyle(theme).fontSize, 14);
    // Set only after the subtitle check above, which depends on the role still being unset.
    theme.colorScheme = theme.colorScheme.with(ColorRole::onSurfaceVariant, QColor(4, 5, 6));
    EXPECT_EQ(listCaptionStyle(theme).fontSize, 12.5);
    EXPECT_EQ(listCaptionStyle(theme).color, QColor(4, 5, 6));
}
