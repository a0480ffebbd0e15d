/*
 * Tests the world map item by rendering it in a real window and comparing pixels, the viewport and
 * the marker with expected values. Each test builds a MapScene, which creates the item from inline
 * QML, then spins the event loop until the map data has loaded or, in the missing asset case,
 * failed. Only then does a test set a highlight code and step the fixture's driver to move the
 * zoom along. Pixel checks grab a fresh frame and compare it with colours derived from the shared
 * ThemeController, so the scheme must be set before expected colours are worked out.
 */
#include "support/screenshot.h"
#include "tovrin/views/world_map/tovrin_world_map.h"
#include "tovrin/views/world_map/world_map_provider.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/manual_animation_driver.h"
#include "ui/theme/theme_controller.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickView>

#include <gtest/gtest.h>

#include <memory>

// Refers to the statically linked plugin by name so that the linker keeps it; the import of
// Tovrin.WorldMap in the scene's QML depends on its registration.
Q_IMPORT_QML_PLUGIN(Tovrin_WorldMapPlugin)

namespace tovrin {
namespace {

const QColor seed(0x3b, 0x6e, 0xd8);
const QColor lightSea(0xFFD0D0D0);
const QColor lightLand(0xFFE3E3E3);

// The land and sea are filled antialiased and scaled once a frame, so a
// pixel read inside a shape can take a level or two from an edge's coverage
// rounding and from the scaling's filter.
constexpr int kMapColourLevels = 3;

// Compares channel by channel and ignores alpha. With the default tolerance a land channel of 227
// accepts 224 to 230, well clear of the sea's 208, so the two can't be mistaken for each other.
bool near(QColor a, QColor b, int tolerance = kMapColourLevels)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string text(QColor c)
{
    return c.name().toStdString();
}

// The primary colour at 22 % over the sea, as the highlight shows.
QColor highlightOver(QColor sea)
{
    // Read at each call, so the result follows the scheme set at that moment. For example, a sea
    // channel of 208 under a primary channel of 100 gives 162.24 + 22 = 184.24, rounded to 184.
    const QColor primary = ThemeController::instance().theme().colorScheme.primary();
    const auto mix = [](int below, int above) { return qRound(below * 0.78 + above * 0.22); };
    return QColor(mix(sea.red(), primary.red()), mix(sea.green(), primary.green()), mix(sea.blue(), primary.blue()));
}

// A 1280 by 800 window holding the map and a 20 by 30 marker.
class MapScene {
public:
    explicit MapScene(const QString &source = {})
    {
        view_.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(view_.engine());
        component.setData(QByteArrayLiteral("import QtQuick\nimport Tovrin.WorldMap\n"
                                            "TovrinWorldMap {\n"
                                            "  width: 1280; height: 800\n"
                                            "  marker: Rectangle { objectName: \"marker\"; width: 20; height: 30;"
                                            " color: \"red\" }\n"
                                            "}\n"),
            QUrl(QStringLiteral("qrc:/test/MapScene.qml")));
        // Creation is split in two so that the source is already set when completeCreate()
        // finishes the item; a plain create() would complete it with no source assigned.
        QObject *object = component.beginCreate(view_.engine()->rootContext());
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        map_ = qobject_cast<TovrinWorldMap *>(object);
        map_->setSource(source);
        component.completeCreate();
        view_.resize(1280, 800);
        view_.setContent(component.url(), &component, object);
        view_.show();
    }

    [[nodiscard]] TovrinWorldMap &map() { return *map_; }
    [[nodiscard]] QQuickItem &marker() { return *map_->marker(); }

    // Spins the event loop in slices of up to 20 ms, since loading needs events delivered. Gives
    // up after 10 seconds and returns false, so callers assert on the result before they use
    // labels or pixels.
    bool waitForData()
    {
        QDeadlineTimer deadline(10000);
        while (!map_->hasData() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return map_->hasData();
    }

    QImage grab()
    {
        // Delivers pending events first, so that changes queued by the last step reach the frame.
        QCoreApplication::processEvents();
        return view_.grabWindow();
    }

    // The colour just below a unit point (the marker stands above it).
    QColor colourAt(QPointF unitPoint)
    {
        // Item coordinates serve as window pixels because the view keeps its root object at the
        // window's size. The 3 extra pixels step clear of the marker's foot, which rests on the
        // point itself. Every call renders a new frame.
        const QPointF at = map_->toItem(unitPoint);
        return grab().pixelColor(qRound(at.x()), qRound(at.y()) + 3);
    }

    // Dereferences both the data and the lookup, so call it only after waitForData() has succeeded
    // and with a code the data holds.
    QPointF labelOf(const char *code) const { return *worldMapProvider().data()->labelOf(QString::fromLatin1(code)); }

private:
    QQuickView view_;
    TovrinWorldMap *map_ = nullptr;
};

void expectViewport(const MapViewport &actual, const MapViewport &expected, const char *what)
{
    EXPECT_NEAR(actual.center.x(), expected.center.x(), 1e-6) << what;
    EXPECT_NEAR(actual.center.y(), expected.center.y(), 1e-6) << what;
    EXPECT_NEAR(actual.zoom, expected.zoom, 1e-6) << what;
}

class WorldMapView : public ::testing::Test {
protected:
    // The controller is shared by all tests and the screenshot test leaves it dark, so each test
    // starts by setting the light scheme again.
    void SetUp() override { ThemeController::instance().setColorScheme(seededColorScheme(Brightness::light, seed)); }

    // Built before the test body and destroyed after it, so it outlives every scene a test
    // creates.
    test::ManualAnimationDriver driver;
};

TEST_F(WorldMapView, DefaultViewHighlightsNothingAndHidesTheMarker)
{
    MapScene scene;
    ASSERT_TRUE(scene.waitForData());
    expectViewport(scene.map().viewport(), MapViewport::defaultView(), "default");
    EXPECT_FALSE(scene.marker().isVisible());
    EXPECT_TRUE(near(scene.colourAt(scene.labelOf("JP")), lightLand)) << text(scene.colourAt(scene.labelOf("JP")));
    EXPECT_TRUE(near(scene.grab().pixelColor(5, 795), lightSea)); // the South Pacific
}

TEST_F(WorldMapView, ZoomsOntoTheHighlightAndStandsTheMarkerOnIt)
{
    MapScene scene;
    ASSERT_TRUE(scene.waitForData());
    const QPointF japan = scene.labelOf("JP");
    scene.map().setHighlightCode(QStringLiteral("JP"));
    // Half of the 900 a full zoom takes here, so the zoom must lie strictly between its two ends.
    driver.advanceBy(450);
    EXPECT_GT(scene.map().viewport().zoom, 1.0);
    EXPECT_LT(scene.map().viewport().zoom, MapViewport::countryZoom);
    driver.advanceBy(450);
    expectViewport(scene.map().viewport(), {japan, MapViewport::countryZoom}, "JP");
    const QColor shown = scene.colourAt(japan);
    // The expected mix is over the sea, not the land: a highlighted country shows no land colour
    // beneath its tint.
    EXPECT_TRUE(near(shown, highlightOver(lightSea))) << text(shown) << " vs " << text(highlightOver(lightSea));
    // The marker's bottom centre on the point, which is the box's middle.
    ASSERT_TRUE(scene.marker().isVisible());
    // A marker at (630, 370) has its foot at (630 + 10, 370 + 30) = (640, 400), the middle of the
    // 1280 by 800 window.
    const QPointF foot = scene.marker().position() + QPointF(scene.marker().width() / 2, scene.marker().height());
    EXPECT_NEAR(foot.x(), 640.0, 1e-6);
    EXPECT_NEAR(foot.y(), 400.0, 1e-6);
}

TEST_F(WorldMapView, EachZoomStartsFromTheViewShown)
{
    MapScene scene;
    ASSERT_TRUE(scene.waitForData());
    const MapViewport japan{scene.labelOf("JP"), MapViewport::countryZoom};
    const MapViewport states{scene.labelOf("US"), MapViewport::countryZoom};
    scene.map().setHighlightCode(QStringLiteral("JP"));
    driver.advanceBy(900);
    expectViewport(scene.map().viewport(), japan, "JP");

    // Half-way (the cubic's middle is half the way) from Japan to the States,
    // then back to the default view from there.
    scene.map().setHighlightCode(QStringLiteral("US"));
    driver.advanceBy(450);
    const MapViewport between = MapViewport::lerp(japan, states, 0.5);
    expectViewport(scene.map().viewport(), between, "JP to US, half-way");
    // An empty code clears the highlight. The marker must vanish at once, before the driver
    // advances, while the view still has its way back to travel.
    scene.map().setHighlightCode({});
    EXPECT_FALSE(scene.marker().isVisible());
    driver.advanceBy(450);
    // The start is the half-way view, not Japan or the States: a zoom that restarted from either
    // end would miss this value.
    expectViewport(
        scene.map().viewport(), MapViewport::lerp(between, MapViewport::defaultView(), 0.5), "then to none, half-way");
    driver.advanceBy(450);
    expectViewport(scene.map().viewport(), MapViewport::defaultView(), "none");

    // A code the data lacks is the default view too.
    scene.map().setHighlightCode(QStringLiteral("ZZ"));
    driver.advanceBy(900);
    expectViewport(scene.map().viewport(), MapViewport::defaultView(), "unknown code");
    EXPECT_FALSE(scene.marker().isVisible());
}

TEST_F(WorldMapView, HolesStayOpen)
{
    MapScene scene;
    ASSERT_TRUE(scene.waitForData());
    // Lesotho lies wholly inside South Africa, so its label point falls in a hole of the
    // highlighted shape. Filling that hole would tint the point instead of leaving it land
    // coloured.
    scene.map().setHighlightCode(QStringLiteral("ZA"));
    driver.advanceBy(900);
    const QColor lesotho = scene.colourAt(scene.labelOf("LS"));
    EXPECT_TRUE(near(lesotho, lightLand)) << text(lesotho);
    const QColor southAfrica = scene.colourAt(scene.labelOf("ZA"));
    EXPECT_TRUE(near(southAfrica, highlightOver(lightSea))) << text(southAfrica);
}

TEST_F(WorldMapView, WithoutItsAssetShowsOnlyTheSea)
{
    MapScene scene(QStringLiteral("/nonexistent/tovrin_world.json"));
    QDeadlineTimer deadline(5000);
    // Polls the provider for the same path the scene was given, and processes events so that the
    // failure can arrive. The 5 second deadline keeps the test from hanging.
    while (WorldMapProvider::of(QStringLiteral("/nonexistent/tovrin_world.json")).status()
            != WorldMapProvider::Status::failed
        && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Setting a code with no data behind it must neither show the marker nor paint anything over
    // the sea.
    scene.map().setHighlightCode(QStringLiteral("JP"));
    driver.advanceBy(900);
    EXPECT_FALSE(scene.map().hasData());
    EXPECT_FALSE(scene.marker().isVisible());
    const QImage image = scene.grab();
    // Samples two opposite corners, the centre and a point off it, all from one grabbed frame.
    for (const QPoint p : {QPoint(10, 10), QPoint(640, 400), QPoint(900, 300), QPoint(1270, 790)}) {
        EXPECT_TRUE(near(image.pixelColor(p), lightSea)) << p.x() << "," << p.y();
    }
}

TEST_F(WorldMapView, Screenshots)
{
    MapScene scene;
    ASSERT_TRUE(scene.waitForData());
    for (const bool dark : {false, true}) {
        // Changes the scheme under a living scene, so the map has to pick up new colours without
        // being rebuilt.
        ThemeController::instance().setColorScheme(
            seededColorScheme(dark ? Brightness::dark : Brightness::light, seed));
        const QString brightness = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The empty code comes first, so the dark round begins by zooming back out from Japan;
        // advancing by 900 lets each view settle before the grab.
        for (const char *code : {"", "JP"}) {
            scene.map().setHighlightCode(QString::fromLatin1(code));
            driver.advanceBy(900);
            const QImage image = scene.grab();
            const QString state = *code ? QStringLiteral("jp-") : QString();
            // The map has no text: both locales show the same picture.
            for (const char *locale : {"en", "zh_CN"}) {
                // The dark picture of Japan is named service/world-map-jp-dark.en.desktop; without
                // a highlight the state part is empty, as in service/world-map-light.en.desktop.
                test::saveScreenshot(QStringLiteral("service/world-map-%1%2.%3.desktop")
                                         .arg(state, brightness, QString::fromLatin1(locale)),
                    image);
            }
        }
    }
    const QColor darkSea(0xFF161618);
    // Relies on the loop ending with dark, so the scheme is still dark here. The view is still
    // zoomed on Japan, and the bottom left corner must be sea there too.
    EXPECT_TRUE(near(scene.grab().pixelColor(5, 795), darkSea));
}

} // namespace
} // namespace tovrin
