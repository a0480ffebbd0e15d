#pragma once

// The kit's modal side sheet: on a wide view, a full-height panel that
// slides in from the right edge over a scrim, and leaves by a scrim tap, the
// back action or a drag back towards the edge.

#include "ui/navigator/base_navigator.h"
#include "ui/navigator/drag_back_route.h"
#include "ui/navigator/page_route.h"
#include "ui/navigator/route.h"
#include "ui/navigator/route_result.h"
#include "ui/sheet/snap_sheet_route.h"

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QString>

#include <functional>

namespace tovrin {

/// The panel's width in a view `viewWidth` wide: 40 % of it, at least 360
/// and at most 560 (the panel itself is never wider than the view).
[[nodiscard]] double sideSheetWidthFor(double viewWidth);

/// @brief Places the panel (its one child) against its right edge: as wide
/// as the panel width allows within its own width, its full height, at
/// x = width − panel width × value. It reports the panel's size whenever
/// that changes.
class SideSheetLayout : public QQuickItem {
    Q_OBJECT

public:
    using SizeListener = std::function<void(QSizeF)>;

    explicit SideSheetLayout(QQuickItem *parent = nullptr);

    [[nodiscard]] QQuickItem *child() const { return child_; }
    void setChild(QQuickItem *child);
    /// 0 hidden, 1 shown.
    [[nodiscard]] double value() const { return value_; }
    void setValue(double value);
    [[nodiscard]] double panelWidth() const { return panelWidth_; }
    void setPanelWidth(double width);
    void setOnChildSizeChanged(SizeListener listener);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void relayout();

    QPointer<QQuickItem> child_;
    double value_ = 0;
    double panelWidth_ = 0;
    QSizeF reported_;
    SizeListener onChildSizeChanged_;
};

/// @brief The panel: its content on the page surface colour, with square
/// corners. It takes every press its content leaves, so none reaches the
/// barrier below.
class SideSheet : public QQuickItem {
    Q_OBJECT

public:
    explicit SideSheet(QQuickItem *parent = nullptr);

    [[nodiscard]] QColor color() const { return color_; }
    void setColor(const QColor &color);

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void mousePressEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;

private:
    QColor color_ = Qt::transparent;
};

/// @brief The side sheet's popup route: 300 ms in on the standard
/// decelerate curve, 200 ms out, linear while a drag back runs. The route
/// below follows it as its cover.
class ModalSideSheetRoute : public tovrin::Route, public DragBackRouteMixin, public SheetCoverRouteMixin {
    Q_OBJECT
    Q_PROPERTY(bool dragBack READ dragBack NOTIFY dragBackChanged)

public:
    static constexpr int forwardMs = 300;
    static constexpr int reverseMs = 200;

    ModalSideSheetRoute(PageSpec builder, QColor barrierColor, QString barrierLabel, QObject *parent = nullptr);
    ~ModalSideSheetRoute() override;
    ModalSideSheetRoute(const ModalSideSheetRoute &) = delete;
    ModalSideSheetRoute &operator=(const ModalSideSheetRoute &) = delete;

    /// What the content is made inside (a scope it must see), made under
    /// the given parent; the route fills it.
    void setPageWrapper(std::function<QQuickItem *(QQuickItem *parent)> wrapper) { wrapper_ = std::move(wrapper); }

    [[nodiscard]] QColor barrierColor() const { return barrierColor_; }
    [[nodiscard]] QString barrierLabel() const { return barrierLabel_; }
    /// The part of the view the barrier's accessible area leaves out (the
    /// panel, on the right).
    [[nodiscard]] QMarginsF barrierSemanticsClip() const { return semanticsClip_; }
    /// False when the insets are the ones already held.
    bool didChangeBarrierSemanticsClip(const QMarginsF &insets);

    [[nodiscard]] SheetBarrier *barrier() const { return barrier_; }
    [[nodiscard]] SideSheetLayout *layout() const { return layout_; }
    [[nodiscard]] SideSheet *panel() const { return panel_; }
    /// The content the builder made.
    [[nodiscard]] QQuickItem *content() const { return content_; }
    /// The panel's value now: the animation through the decelerate curve,
    /// or linear while a drag back runs.
    [[nodiscard]] double panelValue() const;

    [[nodiscard]] bool opaque() const override { return false; }
    void didPush() override;
    void didChangePrevious(Route *previous) override;
    void dispose() override;

signals:
    void dragBackChanged();
    void barrierSemanticsClipChanged();

protected:
    AnimationController *createAnimationController() override;
    void buildContent(QQuickItem *layer) override;
    void onDragBackChanged() override { emit dragBackChanged(); }

private:
    void place();
    void hideScrimUnderPanel();

    PageSpec builder_;
    QColor barrierColor_;
    QString barrierLabel_;
    std::function<QQuickItem *(QQuickItem *parent)> wrapper_;
    QMarginsF semanticsClip_;
    QPointer<SheetBarrier> barrier_;
    QPointer<QQuickItem> barrierNode_;
    QPointer<SideSheetLayout> layout_;
    QPointer<SideSheet> panel_;
    QPointer<QQuickItem> content_;
};

/// Pushes a side sheet of `builder` on the sheet navigator of `context`,
/// with the kit's close label on its barrier. Its result completes with
/// the pop's (null when there is no navigator).
RouteResult showModalSideSheet(QQuickItem *context, PageSpec builder, QColor barrierColor,
    std::function<QQuickItem *(QQuickItem *parent)> wrapper = {});

} // namespace tovrin
