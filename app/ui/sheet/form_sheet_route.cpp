/*
 * Shows a page as a centred card above a barrier. FormSheetRoute builds the layers from the
 * barrier up to the page and hands the page to FormSheetFrame, which sizes the card from the
 * surrounding view metrics and the page's implicit height. The frame places the card again when
 * the metrics, its own size, the content or the content's implicit height change, and gives the
 * content metrics with the used space taken out.
 */
#include "ui/sheet/form_sheet_route.h"

#include "ui/navigator/navigator.h"
#include "ui/shape/outline_clip.h"
#include "ui/shape/shape_box.h"
#include "ui/sheet/sheet_viewport.h"
#include "ui/sheet/snap_sheet_route.h"
#include "ui/surface/surface_level.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"
#include "ui/view/sheet_provider.h"
#include "ui/view/view_metrics.h"

#include <QQmlEngine>

#include <algorithm>

namespace tovrin {

namespace {

/// What the form's content sees: the safe area is used up, and there is no
/// keyboard, since the card itself keeps clear of it.
ViewMetricsData formSheetContentMetrics(ViewMetricsData data)
{
    // Copied before padding is cleared, because the subtraction below still needs it.
    const QMarginsF used = data.padding;
    data.padding = {};
    // What padding did not use up remains, but not below 0. At the bottom the keyboard counts as
    // used too: viewPadding 34, padding 0 and an inset of 300 give 0.
    data.viewPadding = QMarginsF(std::max(data.viewPadding.left() - used.left(), 0.0),
        std::max(data.viewPadding.top() - used.top(), 0.0), std::max(data.viewPadding.right() - used.right(), 0.0),
        std::max(data.viewPadding.bottom() - used.bottom() - data.viewInsets.bottom(), 0.0));
    // Cleared only now, since the bottom viewPadding above is worked out from it.
    data.viewInsets.setBottom(0);
    return data;
}

/// The theme's dialog outline, else radius 28 all round.
AppRadius formSheetRadius()
{
    const std::optional<AppShape> &shape = ThemeController::instance().theme().dialogTheme.shape;
    return shape ? shape->radius : AppRadius::all(28);
}

bool formSheetContentFills(QQuickItem *content)
{
    // Passing false looks the attached object up without creating one, so content that never used
    // it gives null.
    auto *attached = qobject_cast<SheetContentAttached *>(qmlAttachedPropertiesObject<SheetContent>(content, false));
    // Content without an implicit height counts as filling; otherwise the card would shrink to
    // nothing.
    return (attached != nullptr && attached->fills()) || content->implicitHeight() <= 0;
}

} // namespace

FormSheetFrame::FormSheetFrame(QQuickItem *parent)
    : QQuickItem(parent)
    , card_(new OutlineClip(this))
    , fill_(new ShapeBox(card_))
    , metrics_(new ViewMetrics(card_))
{
    card_->setObjectName(QStringLiteral("formSheet"));
    fillParent(fill_);
    fillParent(metrics_);
    // Passing true creates the attached object if there is none, so there is something to connect
    // to.
    auto *outer = qobject_cast<ViewMetricsAttached *>(qmlAttachedPropertiesObject<ViewMetrics>(this, true));
    connect(outer, &ViewMetricsAttached::changed, this, &FormSheetFrame::place);
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, &FormSheetFrame::paint);
    // The signals above report later changes only, so the first colours and position are set here.
    paint();
    place();
}

void FormSheetFrame::paint()
{
    const AppRadius radius = formSheetRadius();
    card_->setRadius(radius);
    fill_->setTopRadius(radius.topLeft);
    fill_->setBottomRadius(radius.bottomLeft);
    fill_->setColor(SurfaceLevelExt::colorOf(
        SurfaceLevel::page, ThemeController::instance().schemeFor(ElevatedSurfaceTheme::isIn(this))));
}

void FormSheetFrame::setContent(QQuickItem *content)
{
    // The old content would otherwise go on resizing the card whenever its implicit height
    // changed.
    if (content_ != nullptr) {
        disconnect(content_, nullptr, this, nullptr);
    }
    content_ = content;
    if (content_ != nullptr) {
        connect(content_, &QQuickItem::implicitHeightChanged, this, &FormSheetFrame::place);
    }
    place();
}

QSizeF FormSheetFrame::limit() const
{
    const ViewMetricsData data = ViewMetrics::of(this);
    const QRectF room = QRectF(QPointF(0, 0), size())
                            .marginsRemoved(data.padding)
                            .marginsRemoved(QMarginsF(margin, margin, margin, margin + data.viewInsets.bottom()));
    // Padding, margins and keyboard can exceed a small frame; the clamp then gives 0 instead of a
    // negative size.
    return {std::clamp(room.width(), 0.0, maxWidth), std::clamp(room.height(), 0.0, maxHeight)};
}

void FormSheetFrame::place()
{
    const ViewMetricsData data = ViewMetrics::of(this);
    const QRectF room = QRectF(QPointF(0, 0), size())
                            .marginsRemoved(data.padding)
                            .marginsRemoved(QMarginsF(margin, margin, margin, margin + data.viewInsets.bottom()));
    const QSizeF most = limit();
    // With a limit of 500, content 300 high gets a card of 300 and content 800 high one of 500;
    // missing or filling content takes the full 500.
    const double h = content_ == nullptr || formSheetContentFills(content_)
        ? most.height()
        : std::min(content_->implicitHeight(), most.height());
    card_->setSize({most.width(), h});
    // Centred in the room left over, not in the whole frame: a keyboard 300 high moves a card of
    // unchanged height up by 150.
    card_->setPosition({room.x() + (room.width() - most.width()) / 2, room.y() + (room.height() - h) / 2});
    metrics_->setMetrics(formSheetContentMetrics(data));
}

void FormSheetFrame::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The card is placed in the frame's own coordinates, so a mere move of the frame needs no new
    // layout.
    if (newGeometry.size() != oldGeometry.size()) {
        place();
    }
}

FormSheetRoute::FormSheetRoute(PageSpec builder, QColor barrierColor, QString barrierLabel, QObject *parent)
    : Route(parent)
    , builder_(std::move(builder))
    , barrierColor_(barrierColor)
    , barrierLabel_(std::move(barrierLabel))
{
}

FormSheetRoute::~FormSheetRoute() = default;

AnimationController *FormSheetRoute::createAnimationController()
{
    return createAlertController(this);
}

void FormSheetRoute::didChangePrevious(Route *previous)
{
    Route::didChangePrevious(previous);
    coverPrevious(this, previous);
}

void FormSheetRoute::dispose()
{
    // The scope is null if the route is disposed before buildContent() ran. Its handler is emptied
    // before the base class disposes, so a late dismissal no longer reaches it.
    if (dismissScope_ != nullptr) {
        dismissScope_->setHandler({});
    }
    Route::dispose();
    uncover(this);
}

void FormSheetRoute::buildContent(QQuickItem *layer)
{
    barrier_ = buildAlertScrim(this, layer, barrierColor_, true, barrierLabel_);
    barrier_->setObjectName(QStringLiteral("formSheetBarrier"));
    // A tap asks, as the back action does: the form's guards may keep it.
    disconnect(barrier_, &ModalBarrier::dismissRequested, this, nullptr);
    // Must follow the disconnect, which drops every connection from this signal to the route and
    // would remove this one too. A tap does nothing while the route is not current or has no
    // navigator.
    connect(barrier_, &ModalBarrier::dismissRequested, this, [this] {
        if (navigator() != nullptr && isCurrent()) {
            navigator()->maybePop();
        }
    });
    transition_ = buildAlertTransition(this, layer);
    // Has to exist before the frame: the frame's constructor paints at once, and its colour
    // depends on whether it sits in an ElevatedSurfaceTheme.
    auto *elevated = new ElevatedSurfaceTheme(transition_->content());
    fillParent(elevated);
    frame_ = new FormSheetFrame(elevated);
    fillParent(frame_);
    markRouteNode(frame_->card());

    // Placed under the card's metrics item, so the page built inside it sits below the reduced
    // metrics and the provider alike.
    auto *provider = new SheetProvider(frame_->contentMetrics());
    provider->setType(static_cast<int>(SheetType::formSheet));
    fillParent(provider);
    dismissScope_ = new SheetDismissScope(provider);
    fillParent(dismissScope_);
    content_ = buildPage(builder_, dismissScope_);
    // Until this call the frame has no content and gives the card its full height; now it is
    // placed again for the page.
    frame_->setContent(content_);
}

} // namespace tovrin
