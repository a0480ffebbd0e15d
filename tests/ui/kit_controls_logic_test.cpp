/*
 * Checks the rules behind small controls by calling them with plain values, with no window or QML
 * scene. Several tests walk a table of cases, and in some of them a trace names the row that
 * fails. The pointer test instead steps one tracker through a sequence, so its lines depend on
 * those before them. The input tests compare formatter lists by value, then run text through them.
 */
#include "ui/button/tonal_button_theme.h"
#include "ui/card/compact_metrics.h"
#include "ui/input/input_formatters.h"
#include "ui/metrics/text_scale_metrics.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(TonalButtonTheme, SizesGlassAndOverlayPerState)
{
    struct SizeCase {
        TonalButtonSize size;
        double extent, icon;
        const char *text;
    };
    // The spinner has no column of its own: it must match the icon, 24 for the bar and 20 for the
    // other two.
    for (const SizeCase &c : {SizeCase{TonalButtonSize::bar, 44, 24, "TonalButtonSize.bar"},
             SizeCase{TonalButtonSize::section, 36, 20, "TonalButtonSize.section"},
             SizeCase{TonalButtonSize::compact, 32, 20, "TonalButtonSize.compact"}}) {
        EXPECT_EQ(TonalButtonSizeExt::extentOf(c.size), c.extent);
        EXPECT_EQ(TonalButtonSizeExt::iconSizeOf(c.size), c.icon);
        EXPECT_EQ(TonalButtonSizeExt::spinnerSizeOf(c.size), c.icon);
        EXPECT_EQ(enumToString(c.size), c.text);
    }

    struct GlassCase {
        bool nested, glass, onGlass;
    };
    // All four combinations: a nested button stays off the glass even when glass is asked for.
    for (const GlassCase &c : {GlassCase{false, false, false}, GlassCase{false, true, true},
             GlassCase{true, false, false}, GlassCase{true, true, false}}) {
        EXPECT_EQ(TonalButtonTheme::glassOf(c.nested, c.glass), c.onGlass) << c.nested << c.glass;
    }

    const QColor onSurface(20, 30, 40);
    const auto faded = [&onSurface](double alpha) {
        QColor color = onSurface;
        color.setAlphaF(static_cast<float>(alpha));
        return color;
    };
    const StateProperty<QColor> withBase = TonalButtonTheme::overlayOf(onSurface);
    const StateProperty<QColor> withoutBase = TonalButtonTheme::overlayOf(std::nullopt);
    struct OverlayCase {
        InteractionStates states;
        std::optional<QColor> withBase, withoutBase;
    };
    // Focus wins over press, and press over hover, but without a base colour focus has nothing to
    // give, so focused and pressed falls through to transparent. An absent value means no answer,
    // which is not the same as a transparent one.
    const OverlayCase cases[] = {
        {0, std::nullopt, std::nullopt},
        {StateHovered, faded(0.08), std::nullopt},
        {StatePressed, QColor(Qt::transparent), QColor(Qt::transparent)},
        {StatePressed | StateHovered, QColor(Qt::transparent), QColor(Qt::transparent)},
        {StateFocused, faded(0.1), std::nullopt},
        {StateFocused | StatePressed, faded(0.1), QColor(Qt::transparent)},
        {StateFocused | StateHovered, faded(0.1), std::nullopt},
    };
    for (const OverlayCase &c : cases) {
        SCOPED_TRACE(int(c.states));
        EXPECT_EQ(withBase.resolve(c.states), c.withBase);
        EXPECT_EQ(withoutBase.resolve(c.states), c.withoutBase);
    }
}

TEST(TonalButtonGroup, OnlyAPrimaryPressTakesTheGlowAndOnlyItsReleaseFreesIt)
{
    PressedPointer pointer;
    EXPECT_FALSE(pointer.down(1, 2)); // secondary button alone
    EXPECT_FALSE(pointer.pressed());
    EXPECT_TRUE(pointer.down(1, 1));
    // While pointer 1 holds, another pointer is refused and its release changes nothing.
    EXPECT_FALSE(pointer.down(2, 1)); // a second finger
    EXPECT_FALSE(pointer.up(2));
    EXPECT_TRUE(pointer.pressed());
    EXPECT_EQ(pointer.pointer(), 1);
    EXPECT_TRUE(pointer.up(1));
    EXPECT_FALSE(pointer.pressed());
    EXPECT_FALSE(pointer.up(1));
    // The buttons are a mask: 1 | 2 contains the primary button, so the press counts.
    EXPECT_TRUE(pointer.down(3, 1 | 2));
}

TEST(TextScaleMetrics, PaddingsShrinkWithSmallTextButNeverGrow)
{
    struct Case {
        double scale, damped, left, top, right, bottom, compactIcon;
    };
    // The damped scale goes half the way from 1, so 1.4 gives 1.2. Icons follow it both ways, 20 *
    // 1.2 = 24, while paddings use min(damped, 1): 0.8 gives 16 * 0.9 = 14.4 and 1.4 leaves 16.
    const Case cases[] = {
        {0.8, 0.9, 14.4, 21.6, 14.4, 7.2, 18},
        {1.0, 1.0, 16, 24, 16, 8, 20},
        {1.3, 1.15, 16, 24, 16, 8, 23},
        {1.4, 1.2, 16, 24, 16, 8, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_DOUBLE_EQ(TextScaleMetrics::adaptiveScaleOf(c.scale), c.damped);
        const QMarginsF header = TextScaleMetrics::listHeaderPaddingOf(c.scale);
        EXPECT_DOUBLE_EQ(header.left(), c.left);
        EXPECT_DOUBLE_EQ(header.top(), c.top);
        EXPECT_DOUBLE_EQ(header.right(), c.right);
        EXPECT_DOUBLE_EQ(header.bottom(), c.bottom);
        EXPECT_DOUBLE_EQ(TextScaleMetrics::baseInfoEdgeInsetsOf(c.scale).top(), c.left);
        EXPECT_DOUBLE_EQ(TextScaleMetrics::mAp(10, c.scale), 10 * std::min(c.damped, 1.0));
        EXPECT_DOUBLE_EQ(CommonMinIconButtonTheme::iconSizeOf(c.scale), c.compactIcon);
    }
    // The chip keeps its fixed geometry whatever the text scale.
    EXPECT_EQ(CommonChipMetrics::insets(), QMarginsF(8, 3, 6, 3));
    EXPECT_EQ(CommonChipMetrics::crossSize, 14);
    EXPECT_EQ(CommonMinIconButtonTheme::paddingOf(), QMarginsF(4, 0, 4, 0));
}

TEST(InputFormatting, LimitedAppendsOneGraphemeLimiter)
{
    EXPECT_EQ(InputFormatting::limited(std::nullopt, std::nullopt), std::nullopt);
    const InputFormatters single{SingleLineFormatter{}};
    EXPECT_EQ(InputFormatting::limited(single, std::nullopt), single);
    EXPECT_EQ(InputFormatting::limited(std::nullopt, 32), (InputFormatters{GraphemeLimitingFormatter{32}}));
    // The limiter goes last, so it counts what the earlier formatters leave.
    EXPECT_EQ(InputFormatting::limited(single, 256),
        (InputFormatters{SingleLineFormatter{}, GraphemeLimitingFormatter{256}}));
}

// A cut has to fall between graphemes. The code-unit formatter near the end differs: its limit of
// 4 keeps 3 units of the family, as the fourth would split a surrogate pair.
TEST(InputFormatting, GraphemeLimitCountsWhatTheUserSees)
{
    const QString family = QString::fromUtf8("👨‍👩‍👧"); // one grapheme, eight code units
    // Qt 6.4 splits a flag that follows a joined sequence, so the flag stands
    // only after a toned thumb here.
    const QString thumb = QString::fromUtf8("👍🏽");
    const QString flag = QString::fromUtf8("🇨🇳");
    QString emojis;
    // Twenty families and twenty thumb-flag pairs make 60 graphemes, well over the limit of 32.
    for (int i = 0; i < 40; ++i) {
        emojis += (i % 2 == 0) ? family : thumb + flag;
    }
    struct Case {
        QString text;
        int max;
        int graphemes;
    };
    // An e with its combining accent is one grapheme, so a limit of 2 keeps three code units
    // there.
    const Case cases[] = {
        {emojis, 32, 32},
        {emojis.left(family.size() + thumb.size() + flag.size()), 32, 3},
        {QStringLiteral("e\u0301tag"), 2, 2},
        {QStringLiteral("abc"), 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.size());
        const QString kept = GraphemeLimitingFormatter{c.max}.format(c.text);
        EXPECT_EQ(InputFormatting::graphemeCount(kept), c.graphemes);
        EXPECT_TRUE(c.text.startsWith(kept));
    }
    // The code-unit cap of the search field stays as it was.
    EXPECT_EQ(LengthLimitingFormatter{4}.format(family).size(), 3);
    // The line break becomes a space first, then three graphemes of "a bcd" are kept.
    EXPECT_EQ(InputFormatting::apply(
                  InputFormatting::limited(InputFormatters{SingleLineFormatter{}}, 3), QStringLiteral("a\nbcd")),
        QStringLiteral("a b"));
}
