/*
 * Draws the line under a list row on whole device pixels and keeps it there as the row moves.
 * State setters recompute the highlight, and a flip repaints this row and the one above, whose
 * line depends on it. Painting records the overhang it corrected for; after a quiet frame interval
 * a check compares that record with the row's present place and requests a repaint once the place
 * has settled. Rows join the process-wide watch list on entering a window and must leave it before
 * they die, since it holds raw pointers.
 */
#include "ui/list/list_row_separator.h"

#include "ui/env/focus_moved_by_key.h"

#include <QHash>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <list>

namespace tovrin {

namespace {

constexpr int neighbourSearchLimit = 32;

/// Runs the realignment check once its window has been quiet for one frame
/// interval after the last swapped frame.
class QuietFrameWatcher : public QObject {
public:
    explicit QuietFrameWatcher(QQuickWindow *window)
        : QObject(window)
    {
        timer_.setSingleShot(true);
        const double rate = window->screen() != nullptr ? window->screen()->refreshRate() : 60.0;
        // At 60 Hz the interval is 16.67 ms rounded up to 17. The lower bound of 1 keeps a
        // reported rate of 0 from dividing by zero.
        timer_.setInterval(static_cast<int>(std::ceil(1000.0 / std::max(rate, 1.0))));
        // Frames are swapped on the render thread; the timer lives here.
        connect(window, &QQuickWindow::frameSwapped, this, [this] { timer_.start(); });
        connect(&timer_, &QTimer::timeout, this, [] { PixelRealignment::check(); });
    }

    static void ensure(QQuickWindow *window)
    {
        if (window == nullptr) {
            return;
        }
        const QObjectList &children = window->children();
        // The class has no Q_OBJECT macro, so dynamic_cast is what finds an existing watcher. A
        // window gets at most one from here and owns it as its parent.
        const bool present = std::any_of(children.cbegin(), children.cend(),
            [](const QObject *child) { return dynamic_cast<const QuietFrameWatcher *>(child) != nullptr; });
        if (!present) {
            new QuietFrameWatcher(window);
        }
    }

private:
    QTimer timer_;
};

/// The watched rows in the order they were watched; lives for the process.
struct WatchedRows {
    std::list<ListRowSeparator *> order;
    // List iterators stay valid while other rows come and go, so a row can be removed without
    // searching the list.
    QHash<ListRowSeparator *, std::list<ListRowSeparator *>::iterator> index;
};

WatchedRows &watchedRows()
{
    static WatchedRows rows;
    return rows;
}

// Differences below a hundredth of a device pixel count as no movement.
bool overhangDiffers(double a, double b)
{
    return std::abs(a - b) >= 0.01;
}

/// The sibling drawn just after (or before) an item among its visible
/// siblings. Columns keep their children in visual order, lists of
/// delegates do not: look at the neighbour in the child list first and scan
/// by place only when it is not the next one down.
QQuickItem *siblingOf(const QQuickItem *item, bool next)
{
    const QList<QQuickItem *> siblings = item->parentItem()->childItems();
    const qsizetype at = siblings.indexOf(const_cast<QQuickItem *>(item));
    const double y = item->y();
    const qsizetype step = next ? 1 : -1;
    for (qsizetype i = at + step; i >= 0 && i < siblings.size(); i += step) {
        QQuickItem *candidate = siblings.at(i);
        if (!candidate->isVisible()) {
            continue;
        }
        // The list neighbour is accepted only if no visible sibling lies between. With y values 0,
        // 80, 40 in child order, the search down from 0 rejects 80 and the scan below finds 40.
        // Siblings at the same y are never chosen.
        if (next ? candidate->y() > y : candidate->y() < y) {
            const bool closest = std::none_of(siblings.cbegin(), siblings.cend(), [&](const QQuickItem *other) {
                return other != item && other->isVisible()
                    && (next ? other->y() > y && other->y() < candidate->y()
                             : other->y() < y && other->y() > candidate->y());
            });
            if (closest) {
                return candidate;
            }
        }
        break;
    }
    QQuickItem *best = nullptr;
    for (QQuickItem *candidate : siblings) {
        if (candidate == item || !candidate->isVisible()) {
            continue;
        }
        const double cy = candidate->y();
        if (next ? cy > y && (best == nullptr || cy < best->y()) : cy < y && (best == nullptr || cy > best->y())) {
            best = candidate;
        }
    }
    return best;
}

} // namespace

ListRowSeparator::ListRowSeparator(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

ListRowSeparator::~ListRowSeparator()
{
    // Qt takes the children off this item after this destructor has run;
    // the title marker must not reach back into what is left of it.
    if (start_) {
        start_->forgetSeparator();
    }
    if (watched_) {
        PixelRealignment::unwatch(this);
    }
}

// A ratio of 1 gives 0.75, rounded to 1; 2 gives 1.5, rounded to 2; 3 gives 2.25, rounded to 2.
int ListRowSeparator::deviceThicknessOf(double devicePixelRatio)
{
    // std::round takes halves away from zero.
    return std::max(1, static_cast<int>(std::round(devicePixelRatio * 0.75)));
}

std::optional<double> ListRowSeparator::overhangOf(double windowY, double devicePixelRatio)
{
    const double p = windowY * devicePixelRatio;
    if (!std::isfinite(p)) {
        return std::nullopt;
    }
    // At y 10.3 and ratio 2, p is 20.6 and the overhang 0.6. The added 0.001 makes a p of 20.9995
    // count as 21, giving about -0.0005.
    return p - std::floor(p + 0.001);
}

void ListRowSeparator::setSeparated(bool separated)
{
    if (separated == separated_) {
        return;
    }
    separated_ = separated;
    update();
    emit changed();
}

void ListRowSeparator::setEmphasized(bool emphasized)
{
    if (emphasized == emphasized_) {
        return;
    }
    emphasized_ = emphasized;
    updateHighlighted();
    emit changed();
}

void ListRowSeparator::setPressed(bool pressed)
{
    if (pressed == pressed_) {
        return;
    }
    pressed_ = pressed;
    // Repaints only if the combined highlight flips: pressing a row that is already emphasized
    // leaves the drawing as it is.
    updateHighlighted();
    emit changed();
}

void ListRowSeparator::setFocused(bool focused)
{
    if (focused == focused_) {
        return;
    }
    focused_ = focused;
    updateHighlighted();
    emit changed();
}

void ListRowSeparator::setColor(const QColor &color)
{
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
    emit changed();
}

void ListRowSeparator::setRightToLeft(bool rightToLeft)
{
    if (rightToLeft == rightToLeft_) {
        return;
    }
    rightToLeft_ = rightToLeft;
    update();
    emit changed();
}

bool ListRowSeparator::resolveHighlighted() const
{
    // Hover alone, and focus left by a pointer, do not highlight.
    return emphasized_ || pressed_ || (focused_ && FocusMovedByKey::instance().moved());
}

void ListRowSeparator::updateHighlighted()
{
    const bool next = resolveHighlighted();
    if (next == highlighted_) {
        return;
    }
    highlighted_ = next;
    update();
    repaintPrevious();
    emit highlightedChanged();
}

void ListRowSeparator::repaintPrevious() const
{
    if (ListRowSeparator *previous = neighbour(false)) {
        previous->update();
    }
}

ListRowSeparator *ListRowSeparator::neighbour(bool next) const
{
    const QQuickItem *node = this;
    // A separator alone inside a delegate climbs to that delegate, which is the item that has
    // siblings. Leaving by break also guarantees that node has a parent, which siblingOf
    // dereferences.
    for (int up = 0; up <= neighbourSearchLimit; ++up) {
        const QQuickItem *parent = node->parentItem();
        if (parent == nullptr) {
            return nullptr;
        }
        if (parent->childItems().size() > 1) {
            break;
        }
        if (up == neighbourSearchLimit) {
            return nullptr;
        }
        node = parent;
    }
    QQuickItem *current = siblingOf(node, next);
    for (int down = 0; current != nullptr && down <= neighbourSearchLimit; ++down) {
        // The type is tested before the child count, so a separator may hold several children
        // while a wrapper around it must hold exactly one.
        if (auto *separator = qobject_cast<ListRowSeparator *>(current)) {
            return separator;
        }
        const QList<QQuickItem *> children = current->childItems();
        if (children.size() != 1) {
            return nullptr;
        }
        current = children.first();
    }
    return nullptr;
}

double ListRowSeparator::devicePixelRatio() const
{
    return window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
}

std::optional<double> ListRowSeparator::pixelOverhang() const
{
    if (window() == nullptr) {
        return std::nullopt;
    }
    return overhangOf(mapToScene(QPointF(0, height())).y(), devicePixelRatio());
}

bool ListRowSeparator::realign()
{
    if (!paintedOverhang_) {
        return false;
    }
    const std::optional<double> now = pixelOverhang();
    if (!now) {
        return false;
    }
    if (!overhangDiffers(*now, *paintedOverhang_)) {
        pendingOverhang_.reset();
        return false;
    }
    if (pendingOverhang_ && !overhangDiffers(*now, *pendingOverhang_)) {
        // At rest at its new place.
        if (repaintRequested_) {
            return false;
        }
        // Stays set until updatePaintNode runs, so a paint that is still outstanding is not
        // requested again.
        repaintRequested_ = true;
        update();
        return true;
    }
    pendingOverhang_ = now;
    // True makes check() ask for a frame, and the swap of that frame restarts the quiet timer for
    // the next look.
    return true;
}

// With the threaded render loop Qt calls this on the render thread while the GUI thread is
// blocked, which is why it may read other items here.
QSGNode *ListRowSeparator::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData * /*data*/)
{
    ++paintCount_;
    // Cleared before the early return, so realign() skips a row whose line is hidden.
    paintedOverhang_.reset();
    repaintRequested_ = false;
    const ListRowSeparator *next = separated_ && !highlighted_ ? neighbour(true) : nullptr;
    if (!separated_ || highlighted_ || (next != nullptr && next->highlighted()) || window() == nullptr) {
        delete oldNode;
        return nullptr;
    }
    const double dpr = devicePixelRatio();
    // In logical units: at ratio 1.5 the line is 1 device pixel, or about 0.67.
    const double thickness = deviceThicknessOf(dpr) / dpr;
    std::optional<QRectF> marker;
    if (start_ && start_->window() == window()) {
        marker = start_->mapRectToItem(this, QRectF(0, 0, start_->width(), start_->height()));
    }
    double left = 0;
    double right = width();
    // Mirrored: the indent moves to the left, and the line ends at the title's right edge. Without
    // a marker it runs to the row's own edge.
    if (rightToLeft_) {
        left = endIndent;
        right = marker ? marker->right() : width();
    } else {
        left = marker ? marker->left() : 0;
        right = width() - endIndent;
    }
    const double overhang = pixelOverhang().value_or(0);
    paintedOverhang_ = overhang;
    // Moves the line up to the device pixel boundary: height 48 with overhang 0.5 at ratio 2 gives
    // 47.75.
    const double bottom = height() - overhang / dpr;

    auto *node = static_cast<QSGRectangleNode *>(oldNode);
    if (node == nullptr) {
        node = window()->createRectangleNode();
    }
    // A row too narrow for the indent gets width 0 rather than a negative one.
    node->setRect(QRectF(left, bottom - thickness, std::max(0.0, right - left), thickness));
    node->setColor(color_);
    return node;
}

void ListRowSeparator::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange) {
        if (value.window != nullptr) {
            focusConnection_ = connect(&FocusMovedByKey::instance(), &FocusMovedByKey::movedChanged, this,
                &ListRowSeparator::updateHighlighted);
            // Key focus may have changed while the row was in no window and not connected.
            updateHighlighted();
            if (!watched_) {
                watched_ = true;
                PixelRealignment::watch(this);
            }
            QuietFrameWatcher::ensure(value.window);
        } else {
            disconnect(focusConnection_);
            if (watched_) {
                watched_ = false;
                PixelRealignment::unwatch(this);
            }
        }
    } else if (change == ItemDevicePixelRatioHasChanged) {
        update();
    }
    QQuickItem::itemChange(change, value);
}

void ListRowSeparator::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
    // A highlighted row that has moved may now sit under a different row, whose line has to go.
    if (highlighted_) {
        repaintPrevious();
    }
}

void ListRowSeparator::linkStart(ListRowSeparatorStart *start)
{
    start_ = start;
    update();
}

void ListRowSeparator::unlinkStart(const ListRowSeparatorStart *start)
{
    // A marker already replaced by a newer one must not clear the newer link.
    if (start_ == start) {
        start_ = nullptr;
        update();
    }
}

ListRowSeparatorStart::ListRowSeparatorStart(QQuickItem *parent)
    : QQuickItem(parent)
{
}

ListRowSeparatorStart::~ListRowSeparatorStart()
{
    if (separator_) {
        separator_->unlinkStart(this);
    }
}

void ListRowSeparatorStart::relink()
{
    ListRowSeparator *found = nullptr;
    for (QQuickItem *node = parentItem(); node != nullptr; node = node->parentItem()) {
        if (auto *separator = qobject_cast<ListRowSeparator *>(node)) {
            found = separator;
            break;
        }
    }
    if (found == separator_) {
        return;
    }
    // The old link goes before the new one is made, so a marker that moved to another row no
    // longer shapes the line of the first.
    if (separator_) {
        separator_->unlinkStart(this);
    }
    separator_ = found;
    if (separator_) {
        separator_->linkStart(this);
    }
}

void ListRowSeparatorStart::itemChange(ItemChange change, const ItemChangeData &value)
{
    // Only on the way in: while a tree is taken down, the items above may
    // be half destroyed.
    if (change == ItemParentHasChanged || (change == ItemSceneChange && value.window != nullptr)) {
        // A marker whose own parent stays the same still gets here when a tree above it is put
        // into a window.
        relink();
    }
    QQuickItem::itemChange(change, value);
}

void ListRowSeparatorStart::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The line follows the title's place.
    if (separator_) {
        separator_->update();
    }
}

void PixelRealignment::watch(ListRowSeparator *row)
{
    WatchedRows &rows = watchedRows();
    // A repeated row would leave a list entry that unwatch could no longer reach.
    if (rows.index.contains(row)) {
        return;
    }
    rows.index.insert(row, rows.order.insert(rows.order.end(), row));
}

void PixelRealignment::unwatch(ListRowSeparator *row)
{
    WatchedRows &rows = watchedRows();
    const auto it = rows.index.constFind(row);
    if (it == rows.index.cend()) {
        return;
    }
    // The list entry goes first, because the iterator to it is read from the hash entry.
    rows.order.erase(*it);
    rows.index.erase(it);
}

bool PixelRealignment::check()
{
    WatchedRows &rows = watchedRows();
    if (rows.order.empty()) {
        return false;
    }
    // A set, so several rows of one window lead to a single update call. The loop covers the rows
    // of all windows, whichever window's timer fired.
    QSet<QQuickWindow *> wanting;
    for (ListRowSeparator *row : rows.order) {
        if (row->realign()) {
            wanting.insert(row->window());
        }
    }
    for (QQuickWindow *window : std::as_const(wanting)) {
        if (window != nullptr) {
            window->update();
        }
    }
    return !wanting.isEmpty();
}

qsizetype PixelRealignment::watchedCount()
{
    return watchedRows().order.size();
}

} // namespace tovrin
