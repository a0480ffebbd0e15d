#include "ui/liquid_glass/liquid_glass_host.h"

#include "base/common_print.h"
#include "ui/liquid_glass/glass_program.h"
#include "ui/liquid_glass/liquid_glass.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVector2D>
#include <QVector4D>

#include <algorithm>
#include <array>
#include <cmath>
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

// Depth first in paint order (children by z, stable), not into active hosts:
// their panes are theirs. A host's own walk goes through inactive hosts, whose
// panes belong to the nearest active host above them; the walk for panes
// outside every host does not (no glass there).
void gatherPanes(QQuickItem *item, std::vector<LiquidGlass *> &panes, bool throughInactiveHosts)
{
    const QList<QQuickItem *> items = item->childItems();
    std::vector<QQuickItem *> children(items.begin(), items.end());
    std::stable_sort(
        children.begin(), children.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (QQuickItem *child : children) {
        if (!child->isVisible() || isInternalCapture(child))
            continue;
        if (const auto *host = qobject_cast<LiquidGlassHost *>(child);
            host && (host->active() || !throughInactiveHosts))
            continue;
        if (auto *pane = qobject_cast<LiquidGlass *>(child))
            panes.push_back(pane);
        gatherPanes(child, panes, throughInactiveHosts);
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
    gatherPanes(const_cast<LiquidGlassHost *>(this), panes, true);
    // Panes outside every host (popups in the window's overlay) paint above
    // the host's own.
    if (window_ && overlayHostOf(window_) == this)
        gatherPanes(window_->contentItem(), panes, false);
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

namespace {

const char *const captureQml = "import QtQuick\nShaderEffectSource { live: true; recursive: false; hideSource: false }";

// An atlas's horizontal blur pass: a texture of a container (the atlas's
// size) of steps, one per sample at its slot. Hidden and reading other
// hidden textures, it never updates by itself: the panes' nodes bring the
// captures and then the atlas up to date.
const char *const atlasQml = R"(import QtQuick
Item {
    id: atlas
    property size pixels: Qt.size(1, 1)
    readonly property Item steps: stepItems
    readonly property Item texture: atlasTexture
    Item { id: stepItems; width: atlas.pixels.width; height: atlas.pixels.height }
    ShaderEffectSource { id: atlasTexture; width: 1; height: 1; live: true; recursive: false
        hideSource: true; sourceItem: stepItems; textureSize: atlas.pixels }
}
)";

// One sample's step of the pass, drawn at its slot of the atlas.
const char *const stepQml = R"(import QtQuick
ShaderEffect {
    property variant source
    property vector2d origin
    property vector2d span
    property vector2d texels
    property vector4d box
    property real sigma
    blending: false
}
)";

// A pane on the host itself blends its glass over what lies below it; one
// inside an offscreen layer replaces the layer's pixels there.
LiquidGlassPane::Blend blendOf(const GlassSample &nearSample)
{
    return nearSample.surface == 0 ? LiquidGlassPane::Blend::sourceOver : LiquidGlassPane::Blend::source;
}

void setIfChanged(QObject *object, const char *name, const QVariant &value)
{
    if (object->property(name) != value)
        object->setProperty(name, value);
}

QQuickItem *itemProperty(const QQuickItem *item, const char *name)
{
    return item ? item->property(name).value<QQuickItem *>() : nullptr;
}

} // namespace

QQuickItem *LiquidGlassHost::internalItem(const char *qml, QQuickItem *parent)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine);
    component.setData(qml, QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item)
        return nullptr;
    item->setProperty("_tovrinGlassCapture", true);
    item->setParent(parent);
    item->setParentItem(parent);
    return item;
}

QQuickItem *LiquidGlassHost::captureItem(QPointer<QQuickItem> &slot)
{
    if (slot)
        return slot;
    QQuickItem *item = internalItem(captureQml, this);
    if (!item)
        return nullptr;
    // Kept under the content and invisible, yet synchronised every frame,
    // so its texture follows the backdrop.
    item->setZ(-1);
    item->setSize(QSizeF(1, 1));
    item->setOpacity(0);
    slot = item;
    return item;
}

LiquidGlassHost::AtlasBlur &LiquidGlassHost::atlasBlur(std::size_t index)
{
    if (atlases_.size() <= index)
        atlases_.resize(index + 1);
    AtlasBlur &atlas = atlases_[index];
    if (!atlas.root) {
        atlas = AtlasBlur{};
        if (QQuickItem *root = internalItem(atlasQml, this)) {
            root->setZ(-1);
            root->setOpacity(0);
            atlas.root = root;
        }
    }
    return atlas;
}

void LiquidGlassHost::dropAtlases(std::size_t keep)
{
    if (atlasSizes_.size() > keep)
        atlasSizes_.resize(keep);
    for (std::size_t i = keep; i < atlases_.size(); ++i)
        delete atlases_[i].root.data();
    if (atlases_.size() > keep)
        atlases_.resize(keep);
}

void LiquidGlassHost::aim(QQuickItem *capture, QQuickItem *backdrop, const QRectF &hostRect, QSize pixels)
{
    setIfChanged(capture, "sourceItem", QVariant::fromValue(backdrop));
    setIfChanged(capture, "sourceRect", mapRectToItem(backdrop, hostRect));
    setIfChanged(capture, "textureSize", pixels);
}

void LiquidGlassHost::handOver(LiquidGlass *pane, int generation, LiquidGlassPane::Capture capture)
{
    // The node is touched only when what it shows changed: a pane whose
    // capture is the same keeps drawing its live texture. The lower panes'
    // captures are set after the pass (captureBelow).
    LiquidGlassPane &state = pane->pane();
    const auto &previous = state.capture();
    if (previous)
        capture.below = previous->below;
    const bool changed = !previous || !(*previous == capture) || state.stamp() != generation - 1;
    state.captureFrom(generation, std::move(capture));
    if (changed)
        pane->update();
}

void LiquidGlassHost::publishBlurred(int generation, double r, std::vector<GlassSample> &samples,
    const std::vector<SampleRead> &reads, const std::vector<BlurredPane> &blurred)
{
    // Levels are the near samples'; a far sample goes with its pane.
    std::vector<GlassSample> nearSamples;
    nearSamples.reserve(blurred.size());
    for (const BlurredPane &entry : blurred)
        nearSamples.push_back(samples[entry.nearSample]);
    assignGlassLevels(nearSamples);
    for (std::size_t i = 0; i < blurred.size(); ++i) {
        samples[blurred[i].nearSample].level = nearSamples[i].level;
        if (blurred[i].farSample)
            samples[*blurred[i].farSample].level = nearSamples[i].level;
    }
    const std::vector<GlassAtlas> atlases = planGlassAtlases(samples);
    atlasSizes_.clear();
    for (const GlassAtlas &atlas : atlases)
        atlasSizes_.push_back(atlas.size);

    // Each atlas: one horizontal pass over its samples' captures.
    std::vector<QQuickItem *> textures(atlases.size(), nullptr);
    for (std::size_t a = 0; a < atlases.size(); ++a) {
        AtlasBlur &atlas = atlasBlur(a);
        if (!atlas.root)
            continue;
        setIfChanged(atlas.root, "pixels", QSizeF(atlases[a].size));
        textures[a] = itemProperty(atlas.root, "texture");
        QQuickItem *container = itemProperty(atlas.root, "steps");
        const std::vector<std::size_t> &members = atlases[a].samples;
        for (std::size_t k = atlas.steps.size(); k > members.size(); --k)
            delete atlas.steps[k - 1].data();
        atlas.steps.resize(members.size());
        for (std::size_t k = 0; k < members.size(); ++k) {
            if (!atlas.steps[k])
                atlas.steps[k] = internalItem(stepQml, container);
            QQuickItem *step = atlas.steps[k];
            if (!step)
                continue;
            const GlassSample &sample = samples[members[k]];
            const SampleRead &read = reads[members[k]];
            const GlassBlurStep numbers = glassBlurStep(read.texels, read.pixels);
            step->setPosition(sample.slot.topLeft());
            step->setSize(sample.slot.size());
            setIfChanged(step, "source", QVariant::fromValue<QObject *>(read.capture));
            setIfChanged(step, "origin", QVector2D(numbers.origin[0], numbers.origin[1]));
            setIfChanged(step, "span", QVector2D(numbers.span[0], numbers.span[1]));
            setIfChanged(step, "texels", QVector2D(numbers.texels[0], numbers.texels[1]));
            setIfChanged(step, "box", QVector4D(numbers.box[0], numbers.box[1], numbers.box[2], numbers.box[3]));
            const double sigma = glassAcrossSigma(sample.effectiveBlur, sample.widen);
            setIfChanged(step, "sigma", sigma);
            setIfChanged(step, "fragmentShader",
                glassBlurPairs(sigma) > 1 ? QUrl(QStringLiteral("qrc:/tovrin/shaders/glass_blur_wide.frag.qsb"))
                                          : QUrl(QStringLiteral("qrc:/tovrin/shaders/glass_blur.frag.qsb")));
        }
    }
    dropAtlases(atlases.size());

    for (const BlurredPane &entry : blurred) {
        const GlassSample &nearSample = samples[entry.nearSample];
        const GlassSample *farSample = entry.farSample ? &samples[*entry.farSample] : nullptr;
        const SampleRead &nearRead = reads[entry.nearSample];
        LiquidGlassPane::Capture capture;
        capture.direct = nearSample.direct;
        capture.image = nearSample.direct ? nearRead.capture : textures[std::size_t(nearSample.atlas)];
        capture.farImage = farSample ? textures[std::size_t(farSample->atlas)] : nullptr;
        // What the pane's node brings up to date before its atlases: their
        // captures.
        for (const GlassSample *sample : {&nearSample, farSample}) {
            if (!sample || sample->direct || (sample == farSample && farSample->atlas == nearSample.atlas))
                continue;
            for (std::size_t member : atlases[std::size_t(sample->atlas)].samples) {
                QQuickItem *input = reads[member].capture;
                if (std::find(capture.upstream.begin(), capture.upstream.end(), input) == capture.upstream.end())
                    capture.upstream.emplace_back(input);
            }
        }
        capture.imagePixels = nearSample.direct ? nearRead.pixels : atlases[std::size_t(nearSample.atlas)].size;
        capture.values = glassPublishValues(nearSample, farSample, r);
        capture.farBlur = farSample ? farSample->effectiveBlur : 0.0;
        capture.blend = blendOf(nearSample);
        capture.style = nearSample.style;
        if (!capture.image) {
            entry.pane->pane().stampWithoutCapture(generation);
            entry.pane->update();
            continue;
        }
        handOver(entry.pane, generation, std::move(capture));
    }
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

    std::vector<GlassSample> samples;
    std::vector<SampleRead> reads;
    std::vector<BlurredPane> blurred;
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
        if (shaderBlurs) {
            // Blurred in atlases: the capture is taken coarser (a Gaussian
            // of under a texel or so is left to do, which the atlas pass
            // does across while it upsamples, and the glass shader down),
            // one per pane, shared by the far sample where it fits.
            // Where at most a Gaussian of 0.7 texels is left, the glass
            // shader takes it both ways from the capture itself: the 4x4
            // texels around a point suffice, and an atlas pass would be one
            // more offscreen scene.
            const int m = glassCaptureReduction(nearSample.effectiveBlur);
            reduceGlassSample(nearSample, m, bounds);
            const int widen = std::min(m, glassMaxWiden);
            nearSample.direct = glassSampleDirect(nearSample);
            nearSample.widen = nearSample.direct ? 1 : widen;
            const bool shared = farSample && shareGlassCapture(nearSample, *farSample, bounds);
            if (farSample && !shared) {
                const int farM = glassCaptureReduction(farSample->effectiveBlur);
                reduceGlassSample(*farSample, farM, bounds);
                farSample->widen = std::min(farM, glassMaxWiden);
            } else if (shared) {
                farSample->widen = widen;
            }
            const QRectF area = shared ? nearSample.source.united(farSample->source) : nearSample.source;
            const QSize areaPixels(
                int(std::lround(area.width() * nearSample.scale)), int(std::lround(area.height() * nearSample.scale)));
            if (nearSample.direct)
                nearSample.slot = glassCaptureTexels(nearSample, area);
            QQuickItem *nearCapture = captureItem(captures.nearSource);
            if (!nearCapture) {
                state.stampWithoutCapture(generation);
                continue;
            }
            aim(nearCapture, backdrop, area, areaPixels);
            BlurredPane entry{pane, samples.size(), std::nullopt};
            samples.push_back(nearSample);
            reads.push_back({nearCapture, glassCaptureTexels(nearSample, area), areaPixels});
            QQuickItem *farCapture = shared ? nearCapture : nullptr;
            if (farSample && !shared) {
                farCapture = captureItem(captures.farSource);
                if (farCapture)
                    aim(farCapture, backdrop, farSample->source, farSample->pixelSize);
            }
            if (!farSample || shared)
                delete captures.farSource.data();
            if (farSample && farCapture) {
                entry.farSample = samples.size();
                samples.push_back(*farSample);
                reads.push_back(shared
                        ? SampleRead{nearCapture, glassCaptureTexels(*farSample, area), areaPixels}
                        : SampleRead{farCapture, QRect(QPoint(0, 0), farSample->pixelSize), farSample->pixelSize});
            }
            blurred.push_back(entry);
            continue;
        }
        // Without the glass shader (software backend, failed program) the
        // capture is shown as it is, so it keeps the placement's resolution,
        // and each sample has a texture of its own: its slot is the whole texture.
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
        capture.blend = blendOf(nearSample);
        capture.style = nearSample.style;
        handOver(pane, generation, std::move(capture));
    }
    if (shaderBlurs)
        publishBlurred(generation, r, samples, reads, blurred);
    else
        dropAtlases();
    // The lower panes inside each backdrop, for the pane to bring up to date
    // before its capture renders them: where captures share an atlas, before
    // any capture of its atlases renders (one pane's node updates them all).
    auto drawsCapture = [&](size_t k) { return !elsewhere[k] && !nested.frost[k] && panes[k]->pane().capture(); };
    auto texturesOf = [](LiquidGlass *pane) {
        const auto &capture = pane->pane().capture();
        return std::array<const QQuickItem *, 2>{capture->image.data(), capture->farImage.data()};
    };
    for (size_t i = 0; i < panes.size(); ++i) {
        if (!drawsCapture(i))
            continue;
        const auto own = texturesOf(panes[i]);
        std::vector<QPointer<QQuickItem>> below;
        for (size_t k = 0; k < panes.size(); ++k) {
            if (!drawsCapture(k))
                continue;
            const auto theirs = texturesOf(panes[k]);
            const bool shares = k == i || std::any_of(theirs.begin(), theirs.end(), [&own](const QQuickItem *texture) {
                return texture && std::find(own.begin(), own.end(), texture) != own.end();
            });
            if (!shares)
                continue;
            for (size_t j : nested.sees[k]) {
                if (nested.frost[j] || !panes[j]->pane().capture())
                    continue;
                QQuickItem *image = panes[j]->pane().capture()->image;
                if (std::find(own.begin(), own.end(), image) == own.end()
                    && std::find(below.begin(), below.end(), image) == below.end())
                    below.emplace_back(image);
            }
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
    dropAtlases();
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
