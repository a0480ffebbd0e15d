#include "qml_scene.h"

#include "ui/popup/popup_menu_card.h"
#include "ui/shape/superellipse.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using tovrin::test::QmlScene;

namespace {

// A menu card without shadows on white, at rest and grown part of the way
// out of a row (a rectangle and radius between pixels).
const QByteArray popupCardFillScene = R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "#ffffff"
    PopupMenuCard {
        objectName: "card"
        x: 20; y: 20; width: 200; height: 160
        fill: "#3050a0"
    }
}
)";

// The card's outline painted as the software renderer and the card's
// first version painted it: antialiased, on white.
QImage popupCardFillReference(QSize size, double dpr, const QRectF &rect, double radius, const QColor &fill)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpr, dpr);
    painter.fillPath(tovrin::superellipse::path(rect, tovrin::AppRadius::all(radius)), fill);
    return image;
}

// How far a pixel of the GPU's feathered edge may be from the painter's
// antialiased one: the two cover an edge pixel by different rules (a ramp
// across the feather against the exact area), so an edge pixel may differ
// by up to a fifth of full scale while any shift of the outline by a pixel
// or more differs by far more.
constexpr int kPopupEdgeLevels = 48;

// The largest difference of any channel between the two images, and how
// many pixels differ by more than kPopupEdgeLevels.
struct PopupFillDifference {
    int largest = 0;
    int visible = 0;
};

PopupFillDifference popupFillDifference(const QImage &a, const QImage &b)
{
    PopupFillDifference out;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int d = std::max(
                {std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
            out.largest = std::max(out.largest, d);
            out.visible += d > kPopupEdgeLevels ? 1 : 0;
        }
    }
    return out;
}

} // namespace

// On the GPU the card's fill is geometry with a feathered edge: it covers
// the same outline as the painter's antialiased fill, the inside exactly
// and the edge within a fraction of a pixel, whole or grown part way.
TEST(PopupCardFillGpu, TheFillCoversThePaintersOutline)
{
    QmlScene scene(popupCardFillScene, QSize(240, 200));
    ASSERT_TRUE(scene.ok());
    auto *card = qobject_cast<tovrin::PopupMenuCard *>(scene.find(QStringLiteral("card")));
    ASSERT_NE(card, nullptr);
    const QColor fill(0x30, 0x50, 0xa0);
    for (const double grow : {1.0, 0.37}) {
        SCOPED_TRACE(grow);
        if (grow < 1) {
            card->setSourceRow(tovrin::PopupSourceRow{60.5, 44});
        }
        card->setGrow(grow);
        const QImage shot = scene.grab();
        const double dpr = shot.devicePixelRatio();
        const QRectF rect = card->visibleRect().translated(20, 20);
        const QImage reference = popupCardFillReference(shot.size(), dpr, rect, card->radius(), fill);
        const PopupFillDifference difference = popupFillDifference(shot, reference);
        EXPECT_EQ(difference.visible, 0) << "largest difference " << difference.largest;
        const QPointF middle = rect.center() * dpr;
        EXPECT_TRUE(tovrin::test::near(shot.pixelColor(middle.toPoint()), fill));
        EXPECT_TRUE(tovrin::test::near(
            shot.pixelColor(int(rect.left() * dpr) + 1, int(rect.top() * dpr) + 1), QColor(Qt::white)))
            << "the corner stays outside";
    }
}
