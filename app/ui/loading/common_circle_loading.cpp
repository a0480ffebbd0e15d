/*
 * Draws a turning ring and runs its animation only while the ring can be seen. The looping
 * animation writes turns_ and asks for a repaint, and paint hands that value to paintCometRing
 * with the resolved size and colour. Size, colour, scope and theme changes meet in
 * appearanceChanged, whose handler renews the implicit size and repaints. Scene, item and window
 * visibility changes meet in followShown, which starts, pauses or resumes the animation.
 */
#include "ui/loading/common_circle_loading.h"

#include "ui/icons/glyph_icon.h"
#include "ui/scope/scope_tracker.h"
#include "ui/theme/theme_controller.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPen>
#include <QQuickWindow>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovrin {

namespace {

QColor withAlphaF(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

bool isIconThemeItem(const QQuickItem *item)
{
    return qobject_cast<const IconTheme *>(item) != nullptr;
}

} // namespace

CometRingGeometry cometRingGeometry(double side)
{
    // Side 24 gives a stroke of 2 and a radius of (20 - 2) / 2 = 9. Below side 18 the floor of 1.5
    // takes over, and the radius reaches 0 at side 1.8.
    const double w = std::max(side / 12.0, 1.5);
    return {w, std::max(0.0, (side * 5.0 / 6.0 - w) / 2.0)};
}

void paintCometRing(QPainter &painter, const QSizeF &size, double turns, const QColor &color)
{
    const double s = std::min(size.width(), size.height());
    const CometRingGeometry g = cometRingGeometry(s);
    if (g.radius <= 0) {
        return;
    }
    const double w = g.stroke;
    const double r = g.radius;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlphaF(color, 0.12), w));
    painter.drawEllipse(QPointF(0, 0), r, r);

    // Turning the painter carries gradient, arc and head together, so everything below is laid out
    // as at turn 0.
    painter.rotate(turns * 360.0);
    // The comet's shading grows clockwise; QConicalGradient runs the other
    // way, so a stop at s sits at 1 - s.
    QConicalGradient gradient(QPointF(0, 0), 0.0);
    // The head, at 0.72 of a turn, falls on stop 1 - 0.72 = 0.28 with the full colour. Stop 0.64
    // is the middle of the tail, which ends clear at 1.0.
    gradient.setStops({{0.0, withAlphaF(color, 0.0)}, {0.28, withAlphaF(color, 0.0)}, {0.28, color},
        {0.64, withAlphaF(color, 0.30)}, {1.0, withAlphaF(color, 0.0)}});
    QPen comet(QBrush(gradient), w);
    // A flat cap ends the arc exactly at its angles; the round front is the dot drawn below.
    comet.setCapStyle(Qt::FlatCap);
    painter.setPen(comet);
    const QRectF box(-r, -r, 2 * r, 2 * r);
    // Arc angles count in sixteenths of a degree and a negative span runs clockwise: 0.72 * 360 *
    // 16 = 4147.2, rounded to 4147.
    painter.drawArc(box, 0, -static_cast<int>(std::lround(0.72 * 360.0 * 16.0)));

    // The y axis points down, so a growing angle moves clockwise and the dot lands on the arc's
    // leading end.
    const double head = 0.72 * 2.0 * std::numbers::pi;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(r * std::cos(head), r * std::sin(head)), w / 2.0, w / 2.0);
    painter.restore();
}

CommonCircleLoading::CommonCircleLoading(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    themeTracker_ = new ScopeTracker(this, isIconThemeItem, this);
    connect(themeTracker_, &ScopeTracker::scopeChanged, this, &CommonCircleLoading::appearanceChanged);
    connect(
        &ThemeController::instance(), &ThemeController::themeChanged, this, &CommonCircleLoading::appearanceChanged);
    connect(this, &CommonCircleLoading::appearanceChanged, this, [this] {
        setImplicitSize(size(), size());
        update();
    });
    // The handler above runs only on a change, so the first size is set here. size() reads
    // themeTracker_, which must exist by now.
    setImplicitSize(size(), size());
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    spin_->setDuration(1000);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        turns_ = value.toDouble();
        emit turnsChanged();
        update();
    });
    // A parent already in a window brings the item there during base construction, before this
    // class's itemChange can be reached, so the state is checked once here.
    followShown(window());
}

bool CommonCircleLoading::isSpinning() const
{
    return spin_->state() == QAbstractAnimation::Running;
}

void CommonCircleLoading::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        // Without this, every window the item has passed through would go on calling followShown.
        QObject::disconnect(windowShown_);
        if (data.window != nullptr) {
            windowShown_ = connect(data.window, &QWindow::visibleChanged, this, [this] { followShown(window()); });
        }
        // The window is null when the item leaves its scene, which pauses the spin.
        followShown(data.window);
    } else if (change == ItemVisibleHasChanged) {
        followShown(window());
    }
}

// Each step of the ring repaints it, and a repaint asks the window for a
// frame even when the ring is hidden: a spinner kept under a hidden button,
// or in a window hidden to the tray, would keep Qt's animation clock and the
// window's render loop awake for as long as it exists.
void CommonCircleLoading::followShown(const QQuickWindow *in)
{
    // isVisible() is the effective visibility, so a hidden ancestor counts as hidden too.
    const bool shown = isVisible() && in != nullptr && in->isVisible();
    // Pausing instead of stopping keeps the angle, so the ring goes on from where it stood. When
    // the state already fits, no branch is taken and repeated calls do nothing.
    if (shown && spin_->state() == QAbstractAnimation::Paused) {
        spin_->resume();
    } else if (shown && spin_->state() == QAbstractAnimation::Stopped) {
        spin_->start();
    } else if (!shown && spin_->state() == QAbstractAnimation::Running) {
        spin_->pause();
    }
}

double CommonCircleLoading::size() const
{
    if (size_) {
        return *size_;
    }
    // A missing scope casts to null and gives 24, as does a theme with no size set.
    const auto *theme = qobject_cast<IconTheme *>(themeTracker_->scope());
    return theme != nullptr ? theme->sizeIfSet().value_or(24.0) : 24.0;
}

void CommonCircleLoading::setSize(double size)
{
    size_ = size;
    emit appearanceChanged();
}

void CommonCircleLoading::resetSize()
{
    size_.reset();
    emit appearanceChanged();
}

QColor CommonCircleLoading::color() const
{
    return color_.value_or(ThemeController::instance().theme().colorScheme.primary());
}

void CommonCircleLoading::setColor(const QColor &color)
{
    color_ = color;
    emit appearanceChanged();
}

void CommonCircleLoading::resetColor()
{
    color_.reset();
    emit appearanceChanged();
}

void CommonCircleLoading::paint(QPainter *painter)
{
    const double side = size();
    painter->save();
    // The item may be laid out larger or smaller than size(); the ring keeps its size and stays
    // centred, with a negative offset in a smaller item.
    painter->translate((width() - side) / 2.0, (height() - side) / 2.0);
    paintCometRing(*painter, QSizeF(side, side), turns_, color());
    painter->restore();
}

} // namespace tovrin
