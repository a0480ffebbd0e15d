#pragma once

// The kit's form sheet: on a wide view, a form shown as a card in the
// middle of the window over a scrim, with the alert's motion.

#include "ui/dialog/alert_route.h"
#include "ui/navigator/base_navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/navigator/route.h"
#include "ui/sheet/snap_sheet_route.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QString>

namespace tovrin {

class OutlineClip;
class ShapeBox;
class ViewMetrics;

/// @brief Places the form's card: inside the safe area, 40 from the left,
/// top and right, 40 plus the keyboard above the bottom, centred, at most
/// 440 × 720 and as wide as that allows. The card is as high as its
/// content (all the room for content that fills, as `SheetContent.fills`
/// says). What the content sees has no keyboard and no safe area.
class FormSheetFrame : public QQuickItem {
    Q_OBJECT

public:
    static constexpr double margin = 40;
    static constexpr double maxWidth = 440;
    static constexpr double maxHeight = 720;

    explicit FormSheetFrame(QQuickItem *parent = nullptr);

    /// The card (clipped to its outline), where the content's scopes go.
    [[nodiscard]] OutlineClip *card() const { return card_; }
    /// The metrics the content sees.
    [[nodiscard]] ViewMetrics *contentMetrics() const { return metrics_; }
    void setContent(QQuickItem *content);
    /// The card's size limit now.
    [[nodiscard]] QSizeF limit() const;
    void place();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void paint();

    OutlineClip *card_;
    ShapeBox *fill_;
    ViewMetrics *metrics_;
    QPointer<QQuickItem> content_;
};

/// @brief The form sheet's popup route: the alert's motion (404 ms each
/// way, scaling from 1.2 and fading in, the scrim on the same spring) over
/// the page below, which follows it as its cover. A tap on the scrim asks
/// the navigator to pop the route if it may.
class FormSheetRoute : public tovrin::Route, public AlertMotionRouteMixin, public SheetCoverRouteMixin {
    Q_OBJECT

public:
    FormSheetRoute(PageSpec builder, QColor barrierColor, QString barrierLabel, QObject *parent = nullptr);
    ~FormSheetRoute() override;
    FormSheetRoute(const FormSheetRoute &) = delete;
    FormSheetRoute &operator=(const FormSheetRoute &) = delete;

    [[nodiscard]] QColor barrierColor() const { return barrierColor_; }
    [[nodiscard]] QString barrierLabel() const { return barrierLabel_; }
    [[nodiscard]] SheetDismissScope *dismissHandler() const { return dismissScope_; }
    [[nodiscard]] ModalBarrier *barrier() const { return barrier_; }
    [[nodiscard]] AlertTransition *transition() const { return transition_; }
    [[nodiscard]] FormSheetFrame *frame() const { return frame_; }
    /// The content the builder made.
    [[nodiscard]] QQuickItem *content() const { return content_; }

    [[nodiscard]] bool opaque() const override { return false; }
    void didChangePrevious(Route *previous) override;
    void dispose() override;

protected:
    AnimationController *createAnimationController() override;
    void buildContent(QQuickItem *layer) override;

private:
    PageSpec builder_;
    QColor barrierColor_;
    QString barrierLabel_;
    QPointer<ModalBarrier> barrier_;
    QPointer<AlertTransition> transition_;
    QPointer<FormSheetFrame> frame_;
    QPointer<SheetDismissScope> dismissScope_;
    QPointer<QQuickItem> content_;
};

} // namespace tovrin
