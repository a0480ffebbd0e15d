#pragma once

// The kit's modal bottom sheet: a popup route whose page rests on one of
// two detents, follows the finger, springs, slides out to dismiss and, under
// another snap sheet, shrinks back like a card.

#include "ui/navigator/base_navigator.h"
#include "ui/navigator/route.h"
#include "ui/scroll/sheet_scroll.h"
#include "ui/sheet/sheet_model.h"
#include "ui/sheet/sheet_physics.h"
#include "ui/sheet/sheet_viewport.h"

#include <QColor>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tovrin {

/// @brief What lies under a popup: it tints the page below along with the
/// route's presentation (from the colour at alpha 0 to the colour, linearly
/// or along `curve`) and dismisses the route on a tap. A fully transparent
/// one tints nothing.
class SheetBarrier : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)

public:
    using Curve = std::function<double(double)>;

    SheetBarrier(
        QColor color, AnimationValue *presentation, std::function<void()> onTap, QQuickItem *parent, Curve curve = {});

    /// The tint now.
    [[nodiscard]] QColor color() const;
    /// A transparent colour (or an offstage route) gives a plain barrier.
    [[nodiscard]] bool plain() const { return plain_; }
    void setPlain(bool plain);
    /// How much of the right edge an opaque panel hides: the tint is not
    /// painted there, since none of it would show. Taps are unchanged.
    [[nodiscard]] double hiddenRight() const { return hiddenRight_; }
    void setHiddenRight(double width);

signals:
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;

private:
    QColor color_;
    QPointer<AnimationValue> presentation_;
    std::function<void()> onTap_;
    Curve curve_;
    bool plain_ = false;
    double hiddenRight_ = 0;
};

/// @brief The slot for a sheet's asynchronous dismiss check, shown to its
/// content; nothing in the application fills or reads it.
class SheetDismissScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJSValue handler READ handler WRITE setHandler NOTIFY handlerChanged)

public:
    using QQuickItem::QQuickItem;
    [[nodiscard]] QJSValue handler() const { return handler_; }
    void setHandler(const QJSValue &handler);
    /// The nearest scope above the item, or null.
    [[nodiscard]] static SheetDismissScope *of(const QQuickItem *item);

signals:
    void handlerChanged();

private:
    QJSValue handler_;
};

/// @brief The snap sheet's popup route. Its presentation runs on a spring
/// (critically damped from rest when it opens; a close starts with the
/// velocity of the fling that closed it), and its model drives it while a
/// drag slides the sheet out.
class SnapSheetRoute : public tovrin::Route, public SheetCoverRouteMixin, public SheetRoute {
    Q_OBJECT
    Q_PROPERTY(QColor barrierColor READ barrierColor CONSTANT)
    Q_PROPERTY(QString barrierLabel READ barrierLabel CONSTANT)
    /// The snap sheet pushed over this one, or null.
    Q_PROPERTY(tovrin::Route *covering READ covering NOTIFY coveringChanged)

public:
    /// The presentation spring arrives within a thousandth of the way.
    static constexpr sheet::Tolerance presentationTolerance{0.001, 0.001, 0.02};

    /// `builder` makes the content, with `scrollController` set when it has
    /// such a property.
    SnapSheetRoute(QString barrierLabel, PageSpec builder, QColor barrierColor, QObject *parent = nullptr);
    ~SnapSheetRoute() override;

    [[nodiscard]] QColor barrierColor() const { return barrierColor_; }
    [[nodiscard]] QString barrierLabel() const { return barrierLabel_; }
    [[nodiscard]] Route *covering() const { return covering_; }
    /// The velocity the next close starts with (presentation units per
    /// second); set by a fling that closes the sheet until the next frame.
    [[nodiscard]] double closeVelocity() const { return closeVelocity_; }
    [[nodiscard]] SheetDismissScope *dismissHandler() const { return dismissScope_; }

    [[nodiscard]] SheetModel *model() const { return model_.get(); }
    [[nodiscard]] SheetViewport *viewport() const { return viewport_; }
    [[nodiscard]] SheetScrollScope *scrollScope() const { return scrollScope_; }
    [[nodiscard]] SheetBarrier *barrier() const { return barrier_; }
    /// The content the builder made.
    [[nodiscard]] QQuickItem *content() const { return content_; }

    /// The spring the presentation runs on: opening from rest, closing with
    /// the close velocity (which it uses up).
    [[nodiscard]] std::unique_ptr<sheet::SheetSpring> createSimulation(bool forward);

    // What the model asks of the route.
    [[nodiscard]] AnimationValue *presentation() const override { return animation(); }
    void drag(double value) override;
    void restore(double velocity) override;
    void close(double velocity) override;
    /// Asks the navigator to pop the sheet if its guards allow.
    void dismiss();

    [[nodiscard]] bool opaque() const override { return false; }
    void didPush() override;
    bool didPop(const QVariant &result) override;
    void didChangePrevious(Route *previous) override;
    void didChangeNext(Route *next) override;
    void dispose() override;

signals:
    void coveringChanged();

protected:
    AnimationController *createAnimationController() override;
    void buildContent(QQuickItem *layer) override;

private:
    [[nodiscard]] std::unique_ptr<sheet::SheetSpring> presentationSpring(double target, double velocity) const;

    QString barrierLabel_;
    PageSpec builder_;
    QColor barrierColor_;
    QPointer<Route> covering_;
    double closeVelocity_ = 0;
    std::unique_ptr<SheetModel> model_;
    QPointer<SheetBarrier> barrier_;
    QPointer<SheetViewport> viewport_;
    QPointer<SheetScrollScope> scrollScope_;
    QPointer<SheetDismissScope> dismissScope_;
    QPointer<QQuickItem> content_;
};

} // namespace tovrin
