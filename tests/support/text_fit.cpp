/*
 * Walks the item tree of a Qt Quick scene and gathers a readable line for each finding. One
 * recursion looks at texts and at where boxes stand sideways, carrying the page slide summed so
 * far; another looks for vertical scrollers without a bar. Both skip a hidden item together with
 * everything below it. Types and properties are looked up by name through the meta-object.
 */
#include "support/text_fit.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

namespace tovrin::test {
namespace {

// Opacity multiplies down the tree: 0.5 inside a parent of 0.5 shows at 0.25, so the item's own
// value does not tell whether it can be seen.
double fitOpacityOf(const QQuickItem *item)
{
    double opacity = 1;
    for (; item != nullptr; item = item->parentItem()) {
        opacity *= item->opacity();
    }
    return opacity;
}

// Whether an ancestor lets the item stand outside the window sideways: a
// clipping ancestor (checked itself) or a horizontal scroller.
bool fitHeldSideways(const QQuickItem *item)
{
    // Starts at the parent, so the item's own clipping does not excuse it. A flickable counts only
    // when its content is really wider than itself.
    for (const QQuickItem *up = item->parentItem(); up != nullptr; up = up->parentItem()) {
        if (up->clip()) {
            return true;
        }
        if (up->inherits("QQuickFlickable") && up->property("contentWidth").toDouble() > up->width() + 0.5) {
            return true;
        }
    }
    return false;
}

QString fitNameOf(const QQuickItem *item)
{
    const QString text = item->property("text").toString();
    QString name
        = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName();
    if (!text.isEmpty()) {
        name += QStringLiteral(" \"%1\"").arg(text);
    }
    return name;
}

// `slid`: how far page transitions have moved the item sideways (the sum
// over its ancestors named `pageSlide`). A page mid-slide stands partly
// outside the window by design; what counts is where it stands at rest.
void fitCollectFaults(QQuickItem *item, double windowWidth, double slid, QStringList &faults)
{
    if (!item->isVisible() || fitOpacityOf(item) <= 0.01) {
        return;
    }
    // A slide at scene x 300 under a parent at 0 adds 300, which is taken off the box again below.
    // `slid` is passed by value, so the shift reaches descendants but not siblings.
    if (item->objectName() == u"pageSlide" && item->parentItem() != nullptr) {
        slid += item->mapToScene(QPointF(0, 0)).x() - item->parentItem()->mapToScene(QPointF(0, 0)).x();
    }
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).translated(-slid, 0);
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
        // Without this property the QVariant is invalid and reads as false, so eliding has to be
        // allowed explicitly.
        const bool mayElide = item->property("ellipsisAllowed").toBool();
        if (item->property("truncated").toBool() && !mayElide) {
            faults << QStringLiteral("cut: %1").arg(fitNameOf(item));
        }
        const bool wraps = item->property("wrapMode").toInt() != 0;
        const bool elides = item->property("elide").toInt() != 0;
        if (!wraps && !elides && item->implicitWidth() > item->width() + 0.5) {
            faults << QStringLiteral("wider than its box (%1 > %2): %3")
                          .arg(item->implicitWidth())
                          .arg(item->width())
                          .arg(fitNameOf(item));
        }
    }
    // Half a pixel of rounding is tolerated: in a window 800 wide, a right edge at 800.4 passes
    // and one at 800.6 is reported.
    if (item->width() > 0 && item->height() > 0 && !fitHeldSideways(item)
        && (box.left() < -0.5 || box.right() > windowWidth + 0.5)) {
        faults << QStringLiteral("out of the window (%1 .. %2 of %3): %4")
                      .arg(box.left())
                      .arg(box.right())
                      .arg(windowWidth)
                      .arg(fitNameOf(item));
    }
    for (QQuickItem *child : item->childItems()) {
        fitCollectFaults(child, windowWidth, slid, faults);
    }
}

bool scrollsVertically(const QQuickItem *item)
{
    if (!item->inherits("QQuickFlickable")) {
        return false;
    }
    // List views have an orientation; a plain Flickable has none and is judged by its flick
    // direction below. Whatever is not plainly horizontal counts as vertical.
    const QVariant orientation = item->property("orientation");
    if (orientation.isValid() && orientation.toInt() == Qt::Horizontal) {
        return false;
    }
    // Flickable.HorizontalFlick.
    const QVariant direction = item->property("flickableDirection");
    return !(direction.isValid() && direction.toInt() == 1);
}

void collectUnbarred(QQuickItem *item, QStringList &found)
{
    // The item's own opacity is enough here, since a fully transparent parent has already ended
    // the walk.
    if (!item->isVisible() || item->opacity() <= 0) {
        return;
    }
    if (scrollsVertically(item)) {
        bool barred = false;
        // Only direct child items are searched; a bar deeper in the content does not count.
        for (const QQuickItem *child : item->childItems()) {
            barred = barred || child->objectName() == QLatin1String("scrollBar");
        }
        if (!barred) {
            found << (item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                   : item->objectName());
        }
    }
    for (QQuickItem *child : item->childItems()) {
        collectUnbarred(child, found);
    }
}

} // namespace

QStringList unbarredScrollers(QQuickItem *root)
{
    QStringList found;
    if (root != nullptr) {
        collectUnbarred(root, found);
    }
    return found;
}

QStringList textFitFaults(QQuickItem *root)
{
    QStringList faults;
    // Without a window there is no width to measure against, and the list stays empty.
    if (root != nullptr && root->window() != nullptr) {
        fitCollectFaults(root, root->window()->width(), 0, faults);
    }
    return faults;
}

QStringList textFitFaultsOfShot(const QImage &image)
{
    QStringList faults;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick == nullptr || !quick->isVisible()) {
            continue;
        }
        // A 400x300 window at ratio 2 grabs as 800x600; an image of the logical size is accepted
        // too. If several windows match, the faults of all of them are returned.
        const QSize grabbed = quick->size() * quick->devicePixelRatio();
        if (grabbed != image.size() && quick->size() != image.size()) {
            continue;
        }
        faults << textFitFaults(quick->contentItem());
    }
    return faults;
}

} // namespace tovrin::test
