#include "ui/liquid_glass/liquid_glass_host.h"

#include "base/common_print.h"
#include "ui/liquid_glass/glass_program.h"
#include "ui/liquid_glass/liquid_glass.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <set>

namespace tovrin {

namespace {

bool isInternalCapture(const QQuickItem *item)
{
    return item->property("_tovrinGlassCapture").toBool();
}

// The nearest ancestor below the host that composites its children off
// screen (a layer): Qt Quick's only offscreen compositing.
bool drawsOffscreen(const QQuickItem *item)
{
    auto *layer = item->property("layer").value<QObject *>();
    return layer != nullptr && layer->property("enabled").toBool();
}

bool loggedSelfCapture = false;

// The capture generation of a window's frame, shared by its hosts. A pane
// draws its capture only while its stamp is the latest generation, so each
// host advancing it would leave the panes of the hosts before it in frost.
// Made by the window's first host before it connects its own pass, so its
// frame start runs before every pass.
class GlassFrame : public QObject {
public:
    explicit GlassFrame(QQuickWindow *window)
        : QObject(window)
    {
        setObjectName(QStringLiteral("_tovrinGlassFrame"));
        connect(window, &QQuickWindow::afterAnimating, this, [this] { generation_ = -1; });
    }

    static GlassFrame *of(QQuickWindow *window)
    {
        // Found by name: the class has no meta-object of its own to cast by.
        if (auto *frame = window->findChild<QObject *>(QStringLiteral("_tovrinGlassFrame"), Qt::FindDirectChildrenOnly))
            return static_cast<GlassFrame *>(frame);
        return new GlassFrame(window);
    }

    /// The frame's generation, advanced by its first pass (and again after
    /// a host let go of its panes, which advances it too).
    int generation()
    {
        if (generation_ != liquidGlassCaptureGeneration())
            generation_ = advanceLiquidGlassCaptureGeneration();
        return generation_;
    }

private:
    int generation_ = -1;
};

} // namespace

LiquidGlassHost::LiquidGlassHost(QQuickItem *parent)
    : QQuickItem(parent)
{
}

LiquidGlassHost::~LiquidGlassHost()
{
    disconnect(frameConnection_);
    // Panes that outlive the host frost from the next frame on.
    release();
}

void LiquidGlassHost::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (!active)
        release();
    else if (window_)
        window_->update();
    emit activeChanged();
}

QQuickItem *LiquidGlassHost::content() const
{
    if (content_)
        return content_;
    for (QQuickItem *child : childItems()) {
        if (!isInternalCapture(child))
            return child;
    }
    return nullptr;
}

void LiquidGlassHost::setContent(QQuickItem *content)
{
    if (content == content_)
        return;
    content_ = content;
    emit contentChanged();
}

void LiquidGlassHost::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    disconnect(frameConnection_);
    window_ = value.window;
    // Before the sync: the panes' nodes read what the pass handed them.
    if (window_) {
        GlassFrame::of(window_);
        frameConnection_ = connect(window_, &QQuickWindow::afterAnimating, this, &LiquidGlassHost::runPass);
    }
}

std::vector<LiquidGlass *> LiquidGlassHost::gather() const
{
    std::vector<LiquidGlass *> panes;
    // Depth first in paint order: children by z, stable.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        const QList<QQuickItem *> items = item->childItems();
        std::vector<QQuickItem *> children(items.begin(), items.end());
        std::stable_sort(
            children.begin(), children.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
        for (QQuickItem *child : children) {
            if (!child->isVisible() || isInternalCapture(child) || qobject_cast<LiquidGlassHost *>(child))
                continue;
            if (auto *pane = qobject_cast<LiquidGlass *>(child))
                panes.push_back(pane);
            walk(child);
        }
    };
    walk(const_cast<LiquidGlassHost *>(this));
    return panes;
}

QQuickItem *LiquidGlassHost::captureItem(QPointer<QQuickItem> &slot)
{
    if (slot)
        return slot;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine);
    component.setData("import QtQuick\nShaderEffectSource { live: true; recursive: false; hideSource: false }", QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item)
        return nullptr;
    item->setProperty("_tovrinGlassCapture", true);
    item->setParent(this);
    item->setParentItem(this);
    // Kept under the content and invisible, yet synchronised every frame,
    // so its texture follows the backdrop.
    item->setZ(-1);
    item->setSize(QSizeF(1, 1));
    item->setOpacity(0);
    slot = item;
    return item;
}

void LiquidGlassHost::aim(QQuickItem *capture, const QRectF &hostRect, QSize pixels)
{
    QQuickItem *backdrop = content();
    if (capture->property("sourceItem").value<QQuickItem *>() != backdrop)
        capture->setProperty("sourceItem", QVariant::fromValue(backdrop));
    const QRectF rect = mapRectToItem(backdrop, hostRect);
    if (capture->property("sourceRect").toRectF() != rect)
        capture->setProperty("sourceRect", rect);
    if (capture->property("textureSize").toSize() != pixels)
        capture->setProperty("textureSize", pixels);
}

void LiquidGlassHost::runPass()
{
    if (!active_ || !window_)
        return;
    const std::vector<LiquidGlass *> panes = gather();
    const int generation = GlassFrame::of(window_)->generation();
    const double r = window_->effectiveDevicePixelRatio();
    const LiquidGlassQuality quality = LiquidGlassScope::qualityOf(this);
    const QRectF bounds(0, 0, width(), height());
    QQuickItem *backdrop = content();
    const bool shaderBlurs
        = QSGRendererInterface::isApiRhiBased(window_->rendererInterface()->graphicsApi()) && !GlassProgram::failed();

    std::set<LiquidGlass *> seen;
    for (LiquidGlass *pane : panes) {
        seen.insert(pane);
        known_[pane] = pane;
        Captures &captures = captures_[pane];
        LiquidGlassPane &state = pane->pane();
        if (!backdrop || backdrop == pane || backdrop->isAncestorOf(pane)) {
            if (!loggedSelfCapture) {
                loggedSelfCapture = true;
                commonPrint.log(QStringLiteral("A glass pane lies inside its own backdrop; it draws nothing"));
            }
            state.stampWithoutCapture(generation);
            pane->update();
            continue;
        }
        // The surface: the nearest ancestor below the host drawn off screen.
        GlassSample nearSample;
        nearSample.style = styleForQuality(pane->style(), quality);
        nearSample.rect = QRectF(0, 0, pane->width(), pane->height());
        nearSample.transform = pane->itemTransform(this, nullptr);
        for (QQuickItem *up = pane->parentItem(); up && up != this; up = up->parentItem()) {
            if (drawsOffscreen(up)) {
                nearSample.surface = 1;
                break;
            }
        }
        if (!placeGlassSample(nearSample, bounds, r, captures.placement)) {
            state.stampWithoutCapture(generation);
            pane->update();
            continue;
        }
        std::optional<GlassSample> farSample;
        if (nearSample.style.farMix > 0) {
            GlassSample far = nearSample;
            far.far = true;
            std::optional<GlassPlacement> unused;
            if (placeGlassSample(far, bounds, r, unused))
                farSample = far;
        }
        // The glass shader blurs with a few taps over a coarser capture;
        // without it (software backend, failed program) the capture is
        // shown as it is, so it keeps the placement's resolution.
        if (shaderBlurs) {
            reduceGlassSample(nearSample, glassCaptureReduction(nearSample.effectiveBlur), bounds);
            if (farSample)
                reduceGlassSample(*farSample, glassCaptureReduction(farSample->effectiveBlur), bounds);
        }
        // Each sample has a texture of its own: its slot is the whole texture.
        nearSample.slot = QRect(QPoint(0, 0), nearSample.pixelSize);
        QQuickItem *nearCapture = captureItem(captures.nearSource);
        if (!nearCapture) {
            state.stampWithoutCapture(generation);
            continue;
        }
        aim(nearCapture, nearSample.source, nearSample.pixelSize);
        QQuickItem *farCapture = nullptr;
        if (farSample) {
            farSample->slot = QRect(QPoint(0, 0), farSample->pixelSize);
            farCapture = captureItem(captures.farSource);
            if (farCapture)
                aim(farCapture, farSample->source, farSample->pixelSize);
            else
                farSample.reset();
        } else if (captures.farSource) {
            delete captures.farSource.data();
        }
        LiquidGlassPane::Capture capture;
        capture.image = nearCapture;
        capture.farImage = farCapture;
        capture.imagePixels = nearSample.pixelSize;
        capture.values = glassPublishValues(nearSample, farSample ? &*farSample : nullptr, r);
        capture.blend = nearSample.surface == 0 ? LiquidGlassPane::Blend::sourceOver : LiquidGlassPane::Blend::source;
        capture.style = nearSample.style;
        // The node is touched only when what it shows changed: a pane whose
        // capture is the same keeps drawing its live texture.
        const auto &previous = state.capture();
        const bool changed = !previous || previous->image != capture.image || previous->farImage != capture.farImage
            || previous->values != capture.values || previous->blend != capture.blend
            || !(previous->style == capture.style) || state.stamp() != generation - 1;
        state.captureFrom(generation, std::move(capture));
        if (changed)
            pane->update();
    }
    // Panes that left: their captures go.
    for (auto it = captures_.begin(); it != captures_.end();) {
        if (seen.count(it->first) == 0) {
            delete it->second.nearSource.data();
            delete it->second.farSource.data();
            // Its node must not keep sampling the capture just deleted.
            if (QPointer<LiquidGlass> alive = known_[it->first]) {
                alive->pane().dropCaptured();
                alive->update();
            }
            known_.erase(it->first);
            it = captures_.erase(it);
        } else {
            ++it;
        }
    }
}

void LiquidGlassHost::release()
{
    advanceLiquidGlassCaptureGeneration();
    for (auto &[pane, captures] : captures_) {
        delete captures.nearSource.data();
        delete captures.farSource.data();
        if (QPointer<LiquidGlass> alive = known_[pane])
            alive->update();
    }
    captures_.clear();
    known_.clear();
}

} // namespace tovrin
