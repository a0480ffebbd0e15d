/*
 * Shows the kit's controls together on one gallery page and checks them through item properties
 * and through pixels of the grabbed window. KitGallery::show hands the fixed values of
 * galleryProperties to the page, and each test calls it first, since items and pixels can be read
 * only from a loaded page. Clicks go in as mouse events on the window and are read back from
 * counters on the page's root. Theme colours and pixels are read after a look has been applied and
 * has settled, so that both belong to the same look.
 */
#include "service_screen_bench.h"
#include "state/qml_async_value.h"
#include "tovrin/tovrin_models.h"
#include "tovrin/views/tovrin_gradient_pill.h"
#include "tovrin/views/tovrin_kit.h"
#include "ui/theme/switch_colors.h"
#include "ui/theme/theme_controller.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovrin {
namespace {

using test::ScreenLook;
using test::ScreenSize;
using test::ScreenWindow;

const QUrl kGallery(QStringLiteral("qrc:/tovrin_views_test/KitGallery.qml"));

// The value and the error are stored whatever the status is. That is how the gallery gets a
// loading or failed state that still carries older data.
QmlAsyncValue galleryValue(QmlAsyncValue::Status status, QVariant value, QString error = {})
{
    QmlAsyncValue shown;
    shown.status = status;
    shown.value = std::move(value);
    shown.error = std::move(error);
    return shown;
}

// The four node names cover the ways a country is found: a flag, a place name, a two-letter
// prefix, and no name at all. The period label is translated once, when this runs, so it does not
// follow a later change of language by itself.
QVariantMap galleryProperties()
{
    return {
        {QStringLiteral("loadingValue"), QVariant::fromValue(galleryValue(QmlAsyncValue::Loading, {}))},
        {QStringLiteral("staleLoadingValue"), QVariant::fromValue(galleryValue(QmlAsyncValue::Loading, 2048))},
        {QStringLiteral("staleErrorValue"),
            QVariant::fromValue(
                galleryValue(QmlAsyncValue::Error, 2048, QStringLiteral("TovrinApiException: Request failed (502)")))},
        {QStringLiteral("dataValue"), QVariant::fromValue(galleryValue(QmlAsyncValue::Data, 1126))},
        {QStringLiteral("periodLabel"), PlanItem::periodLabelOf(QStringLiteral("month_price")).value_or(QString())},
        {QStringLiteral("nodeNames"),
            QVariantList{QStringLiteral("🇯🇵 Tokyo 01"), QStringLiteral("Hong Kong 02"), QStringLiteral("DE Frankfurt"),
                QVariant()}},
    };
}

/// The gallery in one look, its items found by name.
class KitGallery : public ::testing::Test {
protected:
    // Lets 300 ms pass after loading, so that pixels are not read from a half-drawn page. The root
    // is returned for the caller to assert on.
    QQuickItem *show(const ScreenLook &look = {ScreenSize::desktop})
    {
        QQuickItem *root = window.show(kGallery, look, galleryProperties());
        window.settle(300);
        return root;
    }
    // A missing item is reported by name, but the test carries on and gets null, so a caller that
    // goes on to use the pointer has to check it.
    QQuickItem *item(const char *name)
    {
        QQuickItem *found = window.find(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    /// The window's pixel at a point of the item.
    QColor pixelOf(const char *name, QPointF at)
    {
        // The point is in the item's own coordinates. It is rounded to a whole scene pixel, so 0.3
        // from an edge that lies on a whole pixel reads the outermost line of the item. That scene
        // point indexes the grabbed image directly, which holds while one scene unit is one image
        // pixel.
        QQuickItem *target = item(name);
        if (target == nullptr) {
            return {};
        }
        const QPoint scene = target->mapToScene(at).toPoint();
        return window.grab().pixelColor(scene);
    }

    ScreenWindow window;
};

// A gallery pixel is read off a whole window: rounded cards, shadows and
// translucent layers composited over it, each rounding its blend, so the
// colour lands a few levels from the token it shows.
constexpr int kGalleryColourLevels = 6;

// Compares channel by channel, limit included, and ignores alpha: with 6, a red of 100 is near 106
// but not 107. A larger tolerance loosens a check that expects a match and tightens one that
// expects a difference, which is why the negative checks below use 40 and 60.
bool galleryNear(const QColor &a, const QColor &b, int tolerance = kGalleryColourLevels)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(KitGallery, AsyncShowsTheSpinnerWhileLoadingEvenOverOlderDataAndTheBannerOnAnError)
{
    ASSERT_NE(show(), nullptr);
    struct Case {
        const char *name;
        bool spinner;
        bool error;
        bool data;
    };
    // Exactly one part shows in each state. Older data is hidden behind the spinner as well as
    // behind the error, so the stale cases expect no loaded text.
    for (const Case c : {Case{"asyncLoading", true, false, false}, Case{"asyncStaleLoading", true, false, false},
             Case{"asyncStaleError", false, true, false}, Case{"asyncData", false, false, true}}) {
        QQuickItem *async = item(c.name);
        ASSERT_NE(async, nullptr);
        // A part that was not created and one that is hidden both count as not shown. The search
        // stays inside this one sample, because the others have parts of the same names.
        const auto shown = [async](const char *part) {
            QQuickItem *found = test::ScreenWindow::findIn(async, QString::fromLatin1(part));
            return found != nullptr && found->isVisible();
        };
        EXPECT_EQ(shown("asyncSpinner"), c.spinner) << c.name;
        EXPECT_EQ(shown("asyncError"), c.error) << c.name;
        EXPECT_EQ(shown("asyncLoadedText"), c.data) << c.name;
    }
    // The banner shows the error with "Exception: " cut out, which joins the words on either side
    // of it.
    QQuickItem *banner = test::ScreenWindow::findIn(item("asyncStaleError"), QStringLiteral("errorBannerText"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->property("text").toString(), QStringLiteral("TovrinApiRequest failed (502)"));
    // 1126 bytes divided by 1024 is 1.0996, which shows as 1.1KB.
    QQuickItem *loaded = test::ScreenWindow::findIn(item("asyncData"), QStringLiteral("asyncLoadedText"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->property("text").toString(), QStringLiteral("1.1KB"));

    // "Retry" runs the retry action.
    QQuickItem *retry = test::ScreenWindow::findIn(item("asyncStaleError"), QStringLiteral("asyncRetry"));
    ASSERT_NE(retry, nullptr);
    // The click needs window coordinates, so the point, halfway across the control and 10 below
    // its top, is mapped to the scene first.
    QTest::mouseClick(&window.view(), Qt::LeftButton, {}, retry->mapToScene(QPointF(retry->width() / 2, 10)).toPoint());
    EXPECT_EQ(window.root()->property("retries").toInt(), 1);
}

TEST_F(KitGallery, ButtonsPressOnlyWithAnActionAndNotBusy)
{
    ASSERT_NE(show(), nullptr);
    // Returns the page's running total of presses, not the result of this one click. The order of
    // the calls below matters: the first proves that a click is counted, and the next two must
    // leave the total at 1.
    const auto click = [this](const char *name) {
        QQuickItem *button = item(name);
        QTest::mouseClick(&window.view(), Qt::LeftButton, {},
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        window.settle(20);
        return window.root()->property("presses").toInt();
    };
    EXPECT_EQ(click("primaryButton"), 1);
    EXPECT_EQ(click("busyButton"), 1) << "a busy button ignores the click";
    EXPECT_EQ(click("plainButton"), 1);

    // The busy button keeps its gradient and shows the spinner in place of
    // its label; the plain one is the kit's disabled button, no gradient.
    EXPECT_TRUE(test::ScreenWindow::findIn(item("busyButton"), QStringLiteral("primarySpinner"))->isVisible());
    const QColor start = QColor::fromRgba(TovrinGradientPill::startColor);
    const QColor end = QColor::fromRgba(TovrinGradientPill::endColor);
    QQuickItem *busy = item("busyButton");
    // The samples lie half a height in from each end, inside the rounded caps and away from the
    // spinner. The gradient has already moved a little from its end colours there, hence the wider
    // tolerance of 24.
    EXPECT_TRUE(galleryNear(pixelOf("busyButton", QPointF(busy->height() / 2, busy->height() / 2)), start, 24));
    EXPECT_TRUE(
        galleryNear(pixelOf("busyButton", QPointF(busy->width() - busy->height() / 2, busy->height() / 2)), end, 24));
    QQuickItem *plain = item("plainButton");
    // The same two points as on the busy button. To pass, each must differ from both gradient
    // colours by more than 40 in at least one channel.
    for (const QPointF at : {QPointF(plain->height() / 2, plain->height() / 2),
             QPointF(plain->width() - plain->height() / 2, plain->height() / 2)}) {
        const QColor seen = pixelOf("plainButton", at);
        EXPECT_FALSE(galleryNear(seen, start, 40) || galleryNear(seen, end, 40)) << seen.name().toStdString();
    }
    EXPECT_FALSE(test::ScreenWindow::findIn(plain, QStringLiteral("filledGradient"))->isVisible());
}

TEST_F(KitGallery, RadioCardAndLogoLooks)
{
    ASSERT_NE(show(), nullptr);
    // Taken after show(), so these are the colours of the look the gallery was drawn in.
    const ThemeColors &colors = *ThemeController::instance().colors();
    // Selected: primary fill around the check; not selected: an outline
    // ring around an empty middle.
    EXPECT_TRUE(galleryNear(pixelOf("selectedRadio", QPointF(4, 11)), colors.primary()));
    // The ring is thin and its edge is blended with what lies behind it, so it gets a tolerance of
    // 24. The middle is then compared with a pixel of the plain card, which shows that nothing is
    // painted there.
    EXPECT_TRUE(galleryNear(pixelOf("emptyRadio", QPointF(0.3, 11)), colors.outline(), 24))
        << pixelOf("emptyRadio", QPointF(0.3, 11)).name().toStdString() << colors.outline().name().toStdString();
    EXPECT_TRUE(galleryNear(pixelOf("emptyRadio", QPointF(11, 11)), pixelOf("plainCard", QPointF(4, 40))));

    // A selected card's border lies inside its outline; an unselected one has none.
    QQuickItem *selected = item("selectedCard");
    EXPECT_TRUE(galleryNear(pixelOf("selectedCard", QPointF(selected->width() / 2, 0.3)), colors.primary(), 24))
        << pixelOf("selectedCard", QPointF(selected->width() / 2, 0.3)).name().toStdString();
    EXPECT_FALSE(galleryNear(pixelOf("plainCard", QPointF(selected->width() / 2, 0.3)), colors.primary(), 60));

    // The missing image gives way to the shield glyph in primary.
    EXPECT_TRUE(test::ScreenWindow::findIn(item("missingLogo"), QStringLiteral("logoFallback"))->isVisible());
    EXPECT_FALSE(test::ScreenWindow::findIn(item("logo"), QStringLiteral("logoFallback"))->isVisible());
    EXPECT_TRUE(galleryNear(pixelOf("missingLogo", QPointF(24, 17)), colors.primary(), 20))
        << pixelOf("missingLogo", QPointF(24, 17)).name().toStdString();
    EXPECT_TRUE(galleryNear(pixelOf("logo", QPointF(24, 10)), QColor::fromRgba(TovrinGradientPill::startColor), 40));

    // The price box stands on the well colour of its card.
    QQuickItem *price = item("priceBox");
    // No tolerance here: the box must be exactly the well colour, so a translucent layer over it
    // would fail the test. The colour is asked for with the item itself, as it belongs to where
    // the box stands.
    EXPECT_EQ(pixelOf("priceBox", QPointF(4, price->height() / 2)), TovrinKit::tovrinWellColor(price));
    EXPECT_EQ(test::ScreenWindow::findIn(price, QStringLiteral("priceText"))->property("text").toString(),
        QStringLiteral("¥19.99"));
}

// The OFF pill stands on the well colour of the look in force, whichever
// look it was made in, and its word reads on it at 3:1 or more.
TEST_F(KitGallery, TheOffPillFollowsTheLookAndItsWordReadsOnIt)
{
    // Of the four pairs, the two that change brightness after the page was made are the ones that
    // catch a colour fixed at creation; the other two are the plain cases.
    for (const Brightness made : {Brightness::light, Brightness::dark}) {
        for (const Brightness shown : {Brightness::light, Brightness::dark}) {
            const std::string where = std::string(made == Brightness::dark ? "made dark" : "made light")
                + (shown == Brightness::dark ? ", shown dark" : ", shown light");
            ASSERT_NE(show({ScreenSize::desktop, QStringLiteral("en"), made}), nullptr) << where;
            window.apply({ScreenSize::desktop, QStringLiteral("en"), shown});
            window.settle(100);
            QQuickItem *pill = item("statePillOff");
            ASSERT_NE(pill, nullptr);
            QQuickItem *word = test::ScreenWindow::findIn(pill, QStringLiteral("statePillText"));
            ASSERT_NE(word, nullptr);
            EXPECT_EQ(word->property("text").toString(), QStringLiteral("OFF"));
            // Three below the top edge is above the word, so this pixel is the fill alone. The
            // contrast is then measured against this drawn colour, not against the value the theme
            // gives.
            const QColor fill = pixelOf("statePillOff", QPointF(pill->width() / 2, 3));
            EXPECT_TRUE(galleryNear(fill, TovrinKit::tovrinWellColor(pill)))
                << where << ": " << fill.name().toStdString() << " for "
                << TovrinKit::tovrinWellColor(pill).name().toStdString();
            EXPECT_GE(contrastRatio(word->property("color").value<QColor>(), fill), 3.0)
                << where << ": " << word->property("color").value<QColor>().name().toStdString() << " on "
                << fill.name().toStdString();
            // The ON pill has one fixed colour in both brightnesses, so it is compared exactly in
            // all four pairs.
            EXPECT_EQ(pixelOf("statePillOn", QPointF(item("statePillOn")->width() / 2, 3)), QColor(0x34, 0xC7, 0x59))
                << where;
        }
    }
}

// A node's badge: its code in the badge colour over 14 % of it, or the
// globe without a country.
TEST_F(KitGallery, CountryBadges)
{
    ASSERT_NE(show(), nullptr);
    const QColor primary = ThemeController::instance().colors()->primary();
    // An empty code stands for a node without a country: the globe shows in place of the code, and
    // the tint is the theme's primary.
    const struct {
        const char *name;
        const char *code;
        QColor tint;
    } badges[] = {
        {"badge0", "JP", QColor::fromRgba(0xFF1F5EFF)},
        {"badge1", "HK", QColor::fromRgba(0xFF1F5EFF)},
        {"badge2", "DE", QColor::fromRgba(0xFFE64980)},
        {"badge3", "", primary},
    };
    for (const auto &badge : badges) {
        QQuickItem *view = item(badge.name);
        ASSERT_NE(view, nullptr);
        QQuickItem *code = test::ScreenWindow::findIn(view, QStringLiteral("badgeCode"));
        // The first character of an empty C string is its terminator, so this is true just for
        // badges that have a code.
        EXPECT_EQ(code->isVisible(), *badge.code != 0) << badge.name;
        EXPECT_EQ(code->property("text").toString(), QString::fromLatin1(badge.code)) << badge.name;
        EXPECT_EQ(test::ScreenWindow::findIn(view, QStringLiteral("badgeGlobe"))->isVisible(), *badge.code == 0);
        EXPECT_EQ(code->property("color").value<QColor>(), badge.tint) << badge.name;
        // The fill: the tint at 14 % over the card.
        const QColor under = pixelOf("galleryFlick", QPointF(4, 4));
        const QColor fill = pixelOf(badge.name, QPointF(18, 3));
        // For example, a tint channel of 31 over a base of 255 gives 4.34 + 219.3 = 223.64,
        // rounded to 224.
        const auto blend = [](int tint, int base) { return qRound(tint * 0.14 + base * 0.86); };
        EXPECT_TRUE(galleryNear(fill,
            QColor(blend(badge.tint.red(), under.red()), blend(badge.tint.green(), under.green()),
                blend(badge.tint.blue(), under.blue())),
            8))
            << badge.name << " " << fill.name().toStdString();
    }
}

// Every control in both languages, sizes and brightnesses: nothing cut,
// nothing wider than its box, nothing out of the window; the screenshots.
TEST_F(KitGallery, Screenshots)
{
    ASSERT_NE(show(), nullptr);
    for (const ScreenLook &look : test::everyScreenLook()) {
        window.apply(look);
        // The label is a finished string, not a binding to the language, so it is translated again
        // for each look. This has to follow apply(), which changes the language.
        window.root()->setProperty(
            "periodLabel", PlanItem::periodLabelOf(QStringLiteral("month_price")).value_or(QString()));
        window.settle(250);
        const std::string where = look.locale.toStdString() + (look.size == ScreenSize::mobile ? " mobile" : " desktop")
            + (look.brightness == Brightness::dark ? " dark" : " light");
        EXPECT_EQ(test::textFitFaults(window.root()), QStringList()) << where;
        // The plain button follows the brightness: its label is faded onSurface.
        QQuickItem *plain = test::ScreenWindow::findIn(item("plainButton"), QStringLiteral("filledPlainButton"));
        // The fade is in the alpha alone. rgb() leaves alpha out, so the label must match
        // onSurface exactly in the other three channels.
        const QColor content = plain->property("content").value<QColor>();
        EXPECT_EQ(content.rgb(), ThemeController::instance().colors()->onSurface().rgb()) << where;
        QQuickItem *flick = item("galleryFlick");
        flick->setProperty("contentY", 0);
        window.settle(50);
        window.screenshot(QStringLiteral("gallery"));
        // The furthest the page can scroll: content 900 high in a view of 600 ends at 300. At zero
        // or below everything fits, and a second picture would repeat the first.
        const double end = flick->property("contentHeight").toDouble() - flick->height();
        if (end > 0) {
            flick->setProperty("contentY", end);
            window.settle(50);
            window.screenshot(QStringLiteral("gallery"), QStringLiteral("end"));
            // Back to the top for the next look, whose text check runs before the scroll position
            // is set again.
            flick->setProperty("contentY", 0);
        }
    }
}

} // namespace
} // namespace tovrin
