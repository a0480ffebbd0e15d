#pragma once

#include "tovrin/views/world_map/map_viewport.h"
#include "tovrin/views/world_map/world_map_painter.h"

#include <QPointer>
#include <QQuickItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class WorldMapProvider;

/// @brief The world as flat country shapes, one country highlighted by its
/// two-letter code, zoomed onto it smoothly, with a marker view standing on
/// it (its bottom centre on the country's marker point).
///
/// Painted with QPainter into an image that becomes the item's texture, so
/// it draws on the software renderer too; the image is let go once the
/// texture holds it (a window-wide picture otherwise kept beside the
/// texture for the whole run). Colours follow the theme (sea, land and
/// border by its brightness; the highlight is its primary colour at 22 %).
class TovrinWorldMap : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    /// The country to highlight ("JP"); empty for none.
    Q_PROPERTY(QString highlightCode READ highlightCode WRITE setHighlightCode NOTIFY highlightCodeChanged)
    /// The view placed on the highlighted country; the map positions it and
    /// hides it while there is no marker point.
    Q_PROPERTY(QQuickItem *marker READ marker WRITE setMarker NOTIFY markerChanged)
    /// The asset; empty for the application's own.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)

public:
    static constexpr int zoomDurationMs = 900;

    explicit TovrinWorldMap(QQuickItem *parent = nullptr);

    [[nodiscard]] QString highlightCode() const { return highlightCode_; }
    void setHighlightCode(const QString &code);
    [[nodiscard]] QQuickItem *marker() const { return marker_; }
    void setMarker(QQuickItem *marker);
    [[nodiscard]] QString source() const { return source_; }
    void setSource(const QString &source);

    /// The viewport shown now.
    [[nodiscard]] MapViewport viewport() const { return painter_.viewport; }
    /// Whether the data has arrived (false while loading and after a failure).
    [[nodiscard]] bool hasData() const;
    /// Where a unit point lands in the item now.
    [[nodiscard]] QPointF toItem(QPointF unitPoint) const;

    /// Paints the frame the item shows into `painter`, the item's size in
    /// its coordinates.
    void paint(QPainter *painter);

signals:
    void highlightCodeChanged();
    void markerChanged();
    void sourceChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    void startLoading();
    void followTheme();
    /// Moves towards the target of the current code (at once the first time).
    void retarget();
    void show(const MapViewport &viewport);
    void takeData(std::shared_ptr<const WorldMapData> data);
    /// Takes the next painter; repaints when its rule says the frame differs.
    void repaintWith(WorldMapPainter next);
    void placeMarker();
    [[nodiscard]] std::optional<QPointF> targetPoint() const;

    QString highlightCode_;
    QPointer<QQuickItem> marker_;
    QString source_;
    QPointer<WorldMapProvider> provider_;
    WorldMapPainter painter_;
    QColor sea_;
    std::optional<MapViewport> target_;
    QVariantAnimation zoom_;
    MapViewportTween tween_;
};

} // namespace tovrin
