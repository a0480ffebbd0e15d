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
#include <unordered_map>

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
        if (GlassFrame *frame = existing(window))
            return frame;
        return new GlassFrame(window);
    }

    static GlassFrame *existing(QQuickWindow *window)
    {
        // Found by name: the class has no meta-object of its own to cast by.
        return static_cast<GlassFrame *>(
            window->findChild<QObject *>(QStringLiteral("_tovrinGlassFrame"), Qt::FindDirectChildrenOnly));
    }

    /// The frame's generation, advanced by its first pass (and again after
    /// a host let go of its panes, which advances it too).
    int generation()
    {
        if (generation_ != liquidGlassCaptureGeneration())
            generation_ = advanceLiquidGlassCaptureGeneration();
        return generation_;
    }

    void join(LiquidGlassHost *host) { hosts_.emplace_back(host); }
    void leave(LiquidGlassHost *host)
    {
        std::erase_if(hosts_, [host](const QPointer<LiquidGlassHost> &h) { return h.isNull() || h == host; });
    }
    [[nodiscard]] const std::vector<QPointer<LiquidGlassHost>> &hosts() const { return hosts_; }

private:
    int generation_ = -1;
    std::vector<QPointer<LiquidGlassHost>> hosts_;
};

bool insideHost(const QQuickItem *item)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (qobject_cast<const LiquidGlassHost *>(up))
            return true;
    }
    return false;
}

// Whether a paints before b, neither containing the other: the children
// where their ancestor chains part compared by z, then by order.
bool paintsBefore(const QQuickItem *a, const QQuickItem *b)
{
    std::vector<const QQuickItem *> upA;
    std::vector<const QQuickItem *> upB;
    for (const QQuickItem *i = a; i; i = i->parentItem())
        upA.push_back(i);
    for (const QQuickItem *i = b; i; i = i->parentItem())
        upB.push_back(i);
    auto ia = upA.rbegin();
    auto ib = upB.rbegin();
    while (ia != upA.rend() && ib != upB.rend() && *ia == *ib) {
        ++ia;
        ++ib;
    }
    if (ia == upA.rend() || ib == upB.rend() || ia == upA.rbegin())
        return ia == upA.rend() && ib != upB.rend();
    if ((*ia)->z() != (*ib)->z())
        return (*ia)->z() < (*ib)->z();
    const QList<QQuickItem *> siblings = (*ia)->parentItem()->childItems();
    return siblings.indexOf(const_cast<QQuickItem *>(*ia)) < siblings.indexOf(const_cast<QQuickItem *>(*ib));
}

// Depth first in paint order (children by z, stable), not into hosts: their
// panes are theirs.
void gatherPanes(QQuickItem *item, std::vector<LiquidGlass *> &panes)
{
    const QList<QQuickItem *> items = item->childItems();
    std::vector<QQuickItem *> children(items.begin(), items.end());
    std::stable_sort(
        children.begin(), children.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (QQuickItem *child : children) {
        if (!child->isVisible() || isInternalCapture(child) || qobject_cast<LiquidGlassHost *>(child))
            continue;
        if (auto *pane = qobject_cast<LiquidGlass *>(child))
            panes.push_back(pane);
        gatherPanes(child, panes);
    }
}

// Which capturing panes lie inside each pane's backdrop (`sees`), and which
// panes give up their capture so that none depends on itself (`frost`). A
// capture renders its backdrop with every pane inside it, and each of those
// first brings its own capture up to date; a pane inside its own backdrop
// through other panes would take its own last picture, again each frame.
// In each such cycle the earliest pane in paint order frosts: the later ones
// see its frost, it sees none of them. A null backdrop captures nothing.
struct NestedCaptures {
    std::vector<std::vector<size_t>> sees;
    std::vector<bool> frost;
};

NestedCaptures nestedCaptures(const std::vector<LiquidGlass *> &panes, const std::vector<QQuickItem *> &backdrops)
{
    const size_t n = panes.size();
    NestedCaptures nested{std::vector<std::vector<size_t>>(n), std::vector<bool>(n, false)};
    std::vector<std::vector<size_t>> &sees = nested.sees;
    std::vector<bool> &frost = nested.frost;
    if (n < 2)
        return nested;
    std::unordered_map<const QQuickItem *, std::vector<size_t>> capturing;
    for (size_t i = 0; i < n; ++i) {
        if (backdrops[i])
            capturing[backdrops[i]].push_back(i);
    }
    bool any = false;
    for (size_t j = 0; j < n; ++j) {
        if (!backdrops[j])
            continue;
        for (const QQuickItem *up = panes[j]; up; up = up->parentItem()) {
            const auto found = capturing.find(up);
            if (found == capturing.end())
                continue;
            for (size_t i : found->second) {
                if (i != j) {
                    sees[i].push_back(j);
                    any = true;
                }
            }
        }
    }
    if (!any)
        return nested;
    std::vector<size_t> stack;
    std::vector<bool> visited(n);
    for (size_t i = 0; i < n; ++i) {
        std::fill(visited.begin(), visited.end(), false);
        stack.assign(sees[i].begin(), sees[i].end());
        while (!stack.empty() && !frost[i]) {
            const size_t k = stack.back();
            stack.pop_back();
            if (frost[k] || visited[k])
                continue;
            visited[k] = true;
            if (k == i)
                frost[i] = true;
            else
                stack.insert(stack.end(), sees[k].begin(), sees[k].end());
        }
    }
    return nested;
}

} // namespace

LiquidGlassHost::LiquidGlassHost(QQuickItem *parent)
    : QQuickItem(parent)
{
}

LiquidGlassHostAttached::LiquidGlassHostAttached(QObject *attachee)
    : QObject(attachee)
{
}

void LiquidGlassHostAttached::setBackdrop(QQuickItem *backdrop)
{
    if (backdrop == backdrop_)
        return;
    backdrop_ = backdrop;
    if (auto *item = qobject_cast<QQuickItem *>(parent()); item && item->window())
        item->window()->update();
    emit backdropChanged();
}

LiquidGlassHostAttached *LiquidGlassHost::qmlAttachedProperties(QObject *object)
{
    return new LiquidGlassHostAttached(object);
}

LiquidGlassHost::~LiquidGlassHost()
{
    disconnect(frameConnection_);
    if (GlassFrame *frame = window_ ? GlassFrame::existing(window_) : nullptr)
        frame->leave(this);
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
    if (GlassFrame *frame = window_ ? GlassFrame::existing(window_) : nullptr)
        frame->leave(this);
    window_ = value.window;
    // Before the sync: the panes' nodes read what the pass handed them.
    if (window_) {
        GlassFrame::of(window_)->join(this);
        frameConnection_ = connect(window_, &QQuickWindow::afterAnimating, this, &LiquidGlassHost::runPass);
    }
}

std::vector<LiquidGlass *> LiquidGlassHost::gather() const
{
    std::vector<LiquidGlass *> panes;
    gatherPanes(const_cast<LiquidGlassHost *>(this), panes);
    // Panes outside every host (popups in the window's overlay) paint above
    // the host's own.
    if (window_ && overlayHostOf(window_) == this)
        gatherPanes(window_->contentItem(), panes);
    return panes;
}

LiquidGlassHost *LiquidGlassHost::overlayHostOf(QQuickWindow *window)
{
    GlassFrame *frame = window ? GlassFrame::existing(window) : nullptr;
    if (!frame)
        return nullptr;
    LiquidGlassHost *outermost = nullptr;
    for (const QPointer<LiquidGlassHost> &host : frame->hosts()) {
        if (!host || !host->active() || host->window() != window || insideHost(host))
            continue;
        if (!outermost || paintsBefore(host, outermost))
            outermost = host;
    }
    return outermost;
}

QQuickItem *LiquidGlassHost::backdropOf(const LiquidGlass *pane) const
{
    for (const QQuickItem *item = pane; item && item != this; item = item->parentItem()) {
        const auto *declared
            = qobject_cast<LiquidGlassHostAttached *>(qmlAttachedPropertiesObject<LiquidGlassHost>(item, false));
        if (declared && declared->backdrop())
            return declared->backdrop();
    }
    return content();
}

void LiquidGlassHost::logSelfCapture()
{
    if (loggedSelfCapture_)
        return;
    loggedSelfCapture_ = true;
    commonPrint.log(QStringLiteral("A glass pane lies inside its own backdrop; it draws nothing"));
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

void LiquidGlassHost::aim(QQuickItem *capture, QQuickItem *backdrop, const QRectF &hostRect, QSize pixels)
{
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
    // Each pane's backdrop: null where the pane lies inside it (it is
    // stamped and draws nothing); panes breaking a cycle of captures, or
    // whose backdrop is in no window of theirs, are left to their frost.
    std::vector<QQuickItem *> backdrops(panes.size());
    std::vector<bool> elsewhere(panes.size());
    for (size_t i = 0; i < panes.size(); ++i) {
        QQuickItem *backdrop = backdropOf(panes[i]);
        if (backdrop && backdrop->window() != window_)
            elsewhere[i] = true;
        else if (backdrop && backdrop != panes[i] && !backdrop->isAncestorOf(panes[i]))
            backdrops[i] = backdrop;
    }
    const NestedCaptures nested = nestedCaptures(panes, backdrops);
    const bool shaderBlurs
        = QSGRendererInterface::isApiRhiBased(window_->rendererInterface()->graphicsApi()) && !GlassProgram::failed();

    std::set<LiquidGlass *> seen;
    for (size_t i = 0; i < panes.size(); ++i) {
        LiquidGlass *pane = panes[i];
        QQuickItem *backdrop = backdrops[i];
        if (elsewhere[i] || nested.frost[i])
            continue;
        seen.insert(pane);
        known_[pane] = pane;
        Captures &captures = captures_[pane];
        LiquidGlassPane &state = pane->pane();
        if (!backdrop) {
            logSelfCapture();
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
        aim(nearCapture, backdrop, nearSample.source, nearSample.pixelSize);
        QQuickItem *farCapture = nullptr;
        if (farSample) {
            farSample->slot = QRect(QPoint(0, 0), farSample->pixelSize);
            farCapture = captureItem(captures.farSource);
            if (farCapture)
                aim(farCapture, backdrop, farSample->source, farSample->pixelSize);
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
        if (previous)
            capture.below = previous->below;
        const bool changed = !previous || previous->image != capture.image || previous->farImage != capture.farImage
            || previous->values != capture.values || previous->blend != capture.blend
            || !(previous->style == capture.style) || state.stamp() != generation - 1;
        state.captureFrom(generation, std::move(capture));
        if (changed)
            pane->update();
    }
    // The captures of the lower panes inside each backdrop, for the pane
    // to bring up to date before its own.
    for (size_t i = 0; i < panes.size(); ++i) {
        if (elsewhere[i] || nested.frost[i] || !panes[i]->pane().capture())
            continue;
        std::vector<QPointer<QQuickItem>> below;
        for (size_t j : nested.sees[i]) {
            if (!nested.frost[j] && panes[j]->pane().capture())
                below.emplace_back(panes[j]->pane().capture()->image);
        }
        if (panes[i]->pane().captureBelow(std::move(below)))
            panes[i]->update();
    }
    // Panes that left: their captures go.
    for (auto it = captures_.begin(); it != captures_.end();) {
        if (seen.count(it->first) == 0) {
            delete it->second.nearSource.data();
            delete it->second.farSource.data();
            // Its node must not keep sampling the capture just deleted, unless
            // another host of the window has handed it one in this frame.
            if (QPointer<LiquidGlass> alive = known_[it->first]) {
                if (alive->pane().stamp() != generation)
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
