#pragma once

#include "ui/liquid_glass/liquid_glass_rim.h"
#include "ui/liquid_glass/liquid_glass_style.h"

#include <QColor>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace tovrin {

class PopupCardItem;
class PopupGlassPane;

/// The row a menu card grows out of, in the card's coordinates.
struct PopupSourceRow {
    double top = 0;
    double height = 0;

    bool operator==(const PopupSourceRow &) const = default;
};

/// The visible rectangle of a card of this size: the whole box, or, from
/// a source row, from the row (8 in from each side) to the whole box by
/// `grow` (not clamped).
[[nodiscard]] QRectF popupMenuCardRect(QSizeF box, const std::optional<PopupSourceRow> &row, double grow);
/// Its corner radius: 24, or from a source row 16 to 24 by `grow`.
[[nodiscard]] double popupMenuCardRadius(const std::optional<PopupSourceRow> &row, double grow);

/// @brief One level of a popup menu as a card: a rounded superellipse that
/// may grow out of the row that opened it, glass with a rim or a shadowed
/// fill, its content clipped to it and a dim laid over the content. It
/// only paints, clips and hit-tests: a point outside the visible rectangle
/// passes through to what lies below.
///
/// The content is clipped to the outline while the card is smaller than
/// its box, and drawn directly (with no picture of it) at any size.
class PopupMenuCard : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_CLASSINFO("DefaultProperty", "content")
    Q_PROPERTY(QQmlListProperty<QObject> content READ content CONSTANT)
    Q_PROPERTY(double grow READ grow WRITE setGrow NOTIFY cardChanged)
    Q_PROPERTY(bool hasSourceRow READ hasSourceRow NOTIFY cardChanged)
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY cardChanged)
    Q_PROPERTY(QColor dim READ dim WRITE setDim NOTIFY cardChanged)
    Q_PROPERTY(bool bare READ bare WRITE setBare NOTIFY cardChanged)
    Q_PROPERTY(QRectF visibleRect READ visibleRect NOTIFY cardChanged)
    Q_PROPERTY(double radius READ radius NOTIFY cardChanged)

public:
    explicit PopupMenuCard(QQuickItem *parent = nullptr);
    ~PopupMenuCard() override;
    PopupMenuCard(const PopupMenuCard &) = delete;
    PopupMenuCard &operator=(const PopupMenuCard &) = delete;

    [[nodiscard]] QQmlListProperty<QObject> content();
    /// The item the content lives in.
    [[nodiscard]] QQuickItem *holder() const;

    [[nodiscard]] double grow() const { return grow_; }
    void setGrow(double grow);
    [[nodiscard]] const std::optional<PopupSourceRow> &sourceRow() const { return sourceRow_; }
    [[nodiscard]] bool hasSourceRow() const { return sourceRow_.has_value(); }
    void setSourceRow(const std::optional<PopupSourceRow> &row);
    Q_INVOKABLE void setSourceRow(double top, double height) { setSourceRow(PopupSourceRow{top, height}); }
    Q_INVOKABLE void clearSourceRow() { setSourceRow(std::nullopt); }
    [[nodiscard]] const std::vector<BoxShadow> &shadows() const { return shadows_; }
    void setShadows(const std::vector<BoxShadow> &shadows);
    /// The shadows' strength (0 to 1), a factor on their alphas.
    [[nodiscard]] double shadowStrength() const { return shadowStrength_; }
    void setShadowStrength(double strength);
    [[nodiscard]] QColor fill() const { return fill_; }
    void setFill(const QColor &fill);
    [[nodiscard]] QColor dim() const { return dim_; }
    void setDim(const QColor &dim);
    [[nodiscard]] const std::optional<LiquidGlassStyle> &glass() const { return glass_; }
    void setGlass(const std::optional<LiquidGlassStyle> &glass);
    [[nodiscard]] const std::optional<LiquidGlassRim> &rim() const { return rim_; }
    void setRim(const std::optional<LiquidGlassRim> &rim);
    [[nodiscard]] bool bare() const { return bare_; }
    void setBare(bool bare);

    [[nodiscard]] QRectF visibleRect() const;
    [[nodiscard]] double radius() const;
    /// Whether the card composites (holds a layer): only while it draws glass.
    [[nodiscard]] bool composites() const { return glass_.has_value(); }
    /// Whether the content is clipped to the outline (the card is smaller
    /// than its box by more than half a pixel).
    [[nodiscard]] bool clipsContent() const;
    /// Whether the dim is drawn.
    [[nodiscard]] bool drawsDim() const { return dim_.alpha() > 0 && !visibleRect().isEmpty(); }
    /// What the card draws behind the content (for tests).
    [[nodiscard]] const PopupCardItem *painter() const { return painter_; }
    [[nodiscard]] const PopupCardItem *dimmer() const { return dimmer_; }
    [[nodiscard]] const PopupGlassPane *glassPane() const { return glassPane_; }

    [[nodiscard]] bool contains(const QPointF &point) const override;

signals:
    void cardChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    class Holder;
    void refresh();

    PopupGlassPane *glassPane_;
    Holder *holder_;
    PopupCardItem *painter_;
    PopupCardItem *dimmer_;
    double grow_ = 1;
    std::optional<PopupSourceRow> sourceRow_;
    std::vector<BoxShadow> shadows_;
    double shadowStrength_ = 1;
    QColor fill_ = Qt::transparent;
    QColor dim_ = Qt::transparent;
    std::optional<LiquidGlassStyle> glass_;
    std::optional<LiquidGlassRim> rim_;
    bool bare_ = false;
};

} // namespace tovrin
