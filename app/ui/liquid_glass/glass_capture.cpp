/*
 * Plans the captures behind glass surfaces and the values their shaders read. Placement turns a
 * surface's rectangle into a capture area, a texel scale and a blur; reducing, regridding and
 * sharing then move that capture to another grid. Levels order samples that look at one another,
 * and atlases pack the samples of a level into textures. The steps rewrite the same GlassSample in
 * place, so placement comes before levels, which read its footprint, and levels come before the
 * atlas plan, which groups by them.
 */
#include "ui/liquid_glass/glass_capture.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tovrin {

namespace {

QRectF glassInflated(const QRectF &r, double d)
{
    return r.adjusted(-d, -d, d, d);
}

// Rectangles that do not meet give a zero size rather than a negative one: spans 0 to 10 and 20 to
// 30 yield 20 to 20.
QRectF glassIntersected(const QRectF &a, const QRectF &b)
{
    const double l = std::max(a.left(), b.left());
    const double t = std::max(a.top(), b.top());
    const double r = std::min(a.right(), b.right());
    const double bt = std::min(a.bottom(), b.bottom());
    return QRectF(QPointF(l, t), QPointF(std::max(l, r), std::max(t, bt)));
}

// Shared edges are no overlap: spans 0 to 10 and 10 to 20 do not count.
bool glassOverlapsStrictly(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

bool glassContainsOrOn(const QRectF &outer, const QRectF &inner)
{
    return inner.left() >= outer.left() && inner.top() >= outer.top() && inner.right() <= outer.right()
        && inner.bottom() <= outer.bottom();
}

// Reads only the diagonal terms, so it suits transforms that scale and move. The absolute value
// lets a mirrored axis count by its size.
double glassDiagonalScale(const QTransform &t)
{
    return std::max(std::abs(t.m11()), std::abs(t.m22()));
}

} // namespace

// Below ultra the second blur is folded into the first: if the far blur had any share, its radius
// replaces the near one. A style with neither far mix nor reach has nothing to drop and passes
// unchanged.
LiquidGlassStyle styleForQuality(const LiquidGlassStyle &style, LiquidGlassQuality quality)
{
    if (quality == LiquidGlassQuality::ultra || (style.farMix == 0 && style.reach == 0))
        return style;
    LiquidGlassStyle reduced = style;
    if (style.farMix > 0)
        reduced.blur = style.farBlur;
    reduced.farMix = 0;
    reduced.farBlur = 0;
    reduced.reach = 0;
    return reduced;
}

// Fills in the capture area, scale and blur of a sample, where r is the texel scale before any
// reduction. An empty sample, or one wholly outside the bounds, returns false, drops the cached
// placement and leaves the sample's output fields as they were.
bool placeGlassSample(GlassSample &s, const QRectF &bounds, double r, std::optional<GlassPlacement> &cached)
{
    const LiquidGlassStyle &style = s.style;
    const double sigmaLogical = s.far ? style.farBlur : style.blur;
    const double k = glassDiagonalScale(s.transform);
    const QRectF d = s.device();
    const bool usesHold = !s.far && s.hold.has_value();
    if (k == 0 || d.left() >= d.right() || d.top() >= d.bottom() || d.right() <= bounds.left()
        || d.left() >= bounds.right() || d.bottom() <= bounds.top() || d.top() >= bounds.bottom()) {
        cached.reset();
        return false;
    }
    QRectF a = d;
    // The held area widens the capture, so a surface that moves within it can go on using the
    // cached one.
    if (usesHold)
        a = a.united(s.transform.mapRect(*s.hold));
    const double f = sigmaLogical + style.extraBlur;
    const double g = std::max(0.0, -style.displacement) + style.reach;
    s.footprint = glassInflated(a, (2.5 * f + g) * k);
    // The capture reaches further than the footprint used for overlaps. With k = 1, a blur of 10
    // and no extra blur, displacement or reach, the margin is 32 against 25.
    const double margin = (3 * f + g + 2) * k;
    // need is what the surface must have now, want also covers the held area. A cached capture is
    // judged by need, a new one is built from want.
    const QRectF need = glassIntersected(glassInflated(d, margin), bounds);
    const QRectF want = glassIntersected(glassInflated(a, margin), bounds);

    // The reduction grows with the blur: blur 6 at k = 1 and r = 1 gives n = 3.
    int n = std::clamp(int(std::floor(sigmaLogical * k * r / 2)), 1, 8);
    // Large areas can push n past 8 to hold the longer side to about 2048 texels: a width of 9000
    // at r = 1 needs n = 5, which gives 1800.
    n = std::max(n, int(std::ceil(std::max(want.width(), want.height()) * r / 2048)));
    const double scale = r / n;
    const double blur = sigmaLogical * k * scale;
    // A reduced capture is counted as already blurred by half a texel, and variances add, so only
    // the rest is left to do. Blur 6 at n = 3 is 2 texels, leaving sqrt(4 - 0.25), about 1.94. A
    // blur no larger than t leaves 0 and never reaches a negative root.
    const double t = n >= 2 ? 0.5 : 0.0;
    const double sigma = blur > t ? std::sqrt(blur * blur - t * t) : 0.0;

    GlassPlacement placement;
    // Reuse keeps the capture steady while a surface is held. A cached sigma of 2 serves values
    // from 1.8 to 2; a larger one, another scale or an area outside the cached source makes a new
    // placement.
    if (usesHold && cached && cached->scale == scale && 0.9 * cached->sigma <= sigma && sigma <= cached->sigma
        && glassContainsOrOn(cached->source, need)) {
        placement = *cached;
    } else {
        // Snaps outwards to whole texels, so that source and pixelSize agree exactly: 0.3 to 10.2
        // at scale 0.5 becomes texels 0 to 6, a source of 0 to 12.
        const double l = std::floor(want.left() * scale);
        const double tp = std::floor(want.top() * scale);
        const double rt = std::ceil(want.right() * scale);
        const double b = std::ceil(want.bottom() * scale);
        placement.source = QRectF(QPointF(l / scale, tp / scale), QPointF(rt / scale, b / scale));
        placement.pixelSize = QSize(int(rt - l), int(b - tp));
        placement.sigma = sigma;
        placement.effectiveBlur = std::max(blur, t);
        placement.scale = scale;
    }
    // A placed far sample leaves the cached placement alone; a near one stores its own, or clears
    // it when nothing is held.
    if (!s.far) {
        if (usesHold)
            cached = placement;
        else
            cached.reset();
    }
    s.scale = placement.scale;
    s.effectiveBlur = placement.effectiveBlur;
    s.sigma = placement.sigma;
    s.source = placement.source;
    s.pixelSize = placement.pixelSize;
    return true;
}

// Gives the smallest whole factor, up to 8, that brings the blur down to glassShaderBlur. The
// small tolerance keeps an exact multiple from rounding up: twice that blur gives 2, not 3. The
// negated test also sends NaN to 1.
int glassCaptureReduction(double effectiveBlur)
{
    if (!(effectiveBlur > 0))
        return 1;
    return std::clamp(int(std::ceil(effectiveBlur / glassShaderBlur - 1e-9)), 1, 8);
}

// Shares its tolerance with glassCaptureReduction, so a near sample reduced exactly to the
// shader's blur still qualifies.
bool glassSampleDirect(const GlassSample &s)
{
    return !s.far && s.effectiveBlur <= glassShaderBlur + 1e-9;
}

int glassBlurPairs(double sigma)
{
    return sigma <= 2.0 / 3.0 + 1e-9 ? 1 : 2;
}

// Takes a variance of 1 / (6 w * w) off the blur and returns what is left, never below 0. Blur 1
// leaves about 0.91 at widen 1 and about 0.98 at widen 2.
double glassAcrossSigma(double effectiveBlur, int widen)
{
    const double w = std::max(widen, 1);
    return std::sqrt(std::max(effectiveBlur * effectiveBlur - 1.0 / (6 * w * w), 0.0));
}

namespace {

// Moves a sample onto the grid of `scale`, whose pixels are `factor` times
// the size of the sample's own.
void glassOntoGrid(GlassSample &s, double scale, double factor, const QRectF &bounds)
{
    // Snapped outwards, so the coarser capture still covers the placement's,
    // but inwards at the bounds: a texel past them would be empty.
    double l = std::floor(s.source.left() * scale + 1e-9);
    double t = std::floor(s.source.top() * scale + 1e-9);
    double r = std::ceil(s.source.right() * scale - 1e-9);
    double b = std::ceil(s.source.bottom() * scale - 1e-9);
    // QRectF is valid only with a positive width and height, so default or empty bounds skip the
    // clamp.
    if (bounds.isValid()) {
        const double bl = std::ceil(bounds.left() * scale - 1e-9);
        const double bt = std::ceil(bounds.top() * scale - 1e-9);
        const double br = std::floor(bounds.right() * scale + 1e-9);
        const double bb = std::floor(bounds.bottom() * scale + 1e-9);
        // Bounds narrower than one coarse texel keep the outward snap.
        if (br > bl && bb > bt) {
            l = std::max(l, bl);
            t = std::max(t, bt);
            r = std::min(r, br);
            b = std::min(b, bb);
        }
    }
    s.source = QRectF(QPointF(l / scale, t / scale), QPointF(r / scale, b / scale));
    s.pixelSize = QSize(int(r - l), int(b - t));
    s.scale = scale;
    // Both blurs are measured in texels, so they shrink as texels grow: with factor 2 a sigma of 3
    // becomes 1.5 and covers the same distance.
    s.sigma /= factor;
    s.effectiveBlur /= factor;
}

} // namespace

void reduceGlassSample(GlassSample &s, int m, const QRectF &bounds)
{
    if (m <= 1)
        return;
    glassOntoGrid(s, s.scale / m, m, bounds);
}

void regridGlassSample(GlassSample &s, double scale, const QRectF &bounds)
{
    // The second test also rejects NaN. The new grid may be finer: from scale 0.25 to 0.5 the
    // factor is 0.5, which doubles the blurs in texels.
    if (scale == s.scale || !(scale > 0))
        return;
    glassOntoGrid(s, scale, s.scale / scale, bounds);
}

bool shareGlassCapture(const GlassSample &nearSample, GlassSample &farSample, const QRectF &bounds, int limit)
{
    // Works on a copy, so a refusal leaves the far sample on its own grid.
    GlassSample moved = farSample;
    regridGlassSample(moved, nearSample.scale, bounds);
    // The union can be measured in near texels only because both samples now use one scale.
    const QRectF shared = nearSample.source.united(moved.source);
    const double w = std::round(shared.width() * nearSample.scale);
    const double h = std::round(shared.height() * nearSample.scale);
    if (w > limit || h > limit || moved.effectiveBlur > glassSharedMaxBlur)
        return false;
    farSample = std::move(moved);
    return true;
}

// Both sources should lie on the texel grid of s.scale; rounding then only removes the small
// errors left by dividing by the scale.
QRect glassCaptureTexels(const GlassSample &s, const QRectF &captureSource)
{
    return QRect(QPoint(int(std::lround((s.source.left() - captureSource.left()) * s.scale)),
                     int(std::lround((s.source.top() - captureSource.top()) * s.scale))),
        s.pixelSize);
}

// Puts each sample one level above the highest earlier sample it looks at, and returns the number
// of levels, 0 for an empty list. Only earlier entries are compared, so the order of the vector
// decides: three samples on surface 0 that overlap one another get levels 0, 1 and 2.
int assignGlassLevels(std::vector<GlassSample> &samples)
{
    int highest = -1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        GlassSample &s = samples[i];
        s.level = 0;
        for (std::size_t j = 0; j < i; ++j) {
            const GlassSample &e = samples[j];
            // A sample with a surface of its own counts only earlier samples that have this
            // surface among their ancestors. The footprint is tested instead of the bare
            // rectangle, because blur and reach draw in what lies around it.
            if ((s.surface == 0 || e.ancestors.count(s.surface) > 0) && glassOverlapsStrictly(e.device(), s.footprint))
                s.level = std::max(s.level, e.level + 1);
        }
        highest = std::max(highest, s.level);
    }
    return highest + 1;
}

std::vector<GlassBand> layoutGlassBands(std::vector<GlassSample *> &samples, std::vector<QSize> &atlasSizes, int limit)
{
    // Rounds up to a multiple of 32: 32 stays 32 and 33 becomes 64.
    auto roundUp = [](int v) { return 32 * ((v + 31) / 32); };
    // Groups in the order of their first samples; sigma 0 never shares.
    std::vector<std::vector<std::size_t>> groups;
    std::vector<double> sigmas;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double sigma = samples[i]->sigma;
        auto found = sigma > 0 ? std::find(sigmas.begin(), sigmas.end(), sigma) : sigmas.end();
        if (found != sigmas.end()) {
            groups[std::size_t(found - sigmas.begin())].push_back(i);
        } else {
            groups.push_back({i});
            // The negative key is unique per sample and matches no real sigma, and it keeps sigmas
            // in step with the indices of groups.
            sigmas.push_back(sigma > 0 ? sigma : -1.0 - double(i));
        }
    }
    std::vector<GlassBand> bands;
    atlasSizes.clear();
    int atlas = 0;
    int y = 0;
    int width = 0;
    auto nextAtlas = [&] {
        atlasSizes.push_back(QSize(width, y));
        ++atlas;
        y = 0;
        width = 0;
    };
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        int height = 0;
        for (std::size_t i : groups[gi])
            height += samples[i]->slotSize().height();
        // The safe form: no texture over the limit; a band that does not fit
        // starts the next one, and a band taller than a whole texture goes
        // on in the next one.
        if (y > 0 && y + roundUp(height) > limit)
            nextAtlas();
        GlassBand band;
        band.sigma = samples[groups[gi].front()]->sigma;
        int top = y;
        int running = y;
        int widest = 0;
        // Ends the band at its rounded size and moves y below it. The sigma stays in place, so a
        // group that goes on in the next texture keeps it.
        auto closeBand = [&] {
            band.rect = QRect(0, top, roundUp(widest), roundUp(running - top));
            band.atlas = atlas;
            y = top + band.rect.height();
            width = std::max(width, band.rect.width());
            bands.push_back(band);
            band.samples.clear();
        };
        for (std::size_t i : groups[gi]) {
            GlassSample &s = *samples[i];
            const QSize size = s.slotSize();
            // Splits between samples, never inside one. With limit 2048 and three heights of 900,
            // two fit (1800 rounds to 1824), while the third would need 2720 and starts the next
            // texture at the top.
            if (!band.samples.empty() && roundUp(running + size.height()) > limit) {
                closeBand();
                nextAtlas();
                top = 0;
                running = 0;
                widest = 0;
            }
            s.slot = QRect(QPoint(0, running), size);
            s.atlas = atlas;
            band.samples.push_back(i);
            running += size.height();
            widest = std::max(widest, size.width());
        }
        closeBand();
    }
    // nextAtlas records a texture when it is left, so the last one is still open here and is added
    // by hand.
    if (!bands.empty())
        atlasSizes.push_back(QSize(width, y));
    return bands;
}

std::vector<GlassAtlas> planGlassAtlases(std::vector<GlassSample> &samples, int limit)
{
    std::set<int> levels;
    for (GlassSample &s : samples) {
        if (s.direct)
            s.atlas = -1;
        else
            levels.insert(s.level);
    }
    std::vector<GlassAtlas> atlases;
    // The set is sorted, so the atlases come out from the lowest level up and an atlas never mixes
    // levels.
    for (int level : levels) {
        std::vector<GlassSample *> ofLevel;
        std::vector<std::size_t> indices;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (samples[i].level == level && !samples[i].direct) {
                ofLevel.push_back(&samples[i]);
                indices.push_back(i);
            }
        }
        std::vector<QSize> sizes;
        // Called for the slot and atlas it writes into the samples; its bands are not needed here.
        layoutGlassBands(ofLevel, sizes, limit);
        const std::size_t first = atlases.size();
        for (const QSize &size : sizes)
            atlases.push_back(GlassAtlas{level, size, {}});
        for (std::size_t k = 0; k < ofLevel.size(); ++k) {
            // The layout numbers its textures from 0 for each level. If level 0 took two, atlas 0
            // of level 1 becomes 2 in the whole list.
            ofLevel[k]->atlas += int(first);
            atlases[std::size_t(ofLevel[k]->atlas)].samples.push_back(indices[k]);
        }
    }
    return atlases;
}

// The box lies half a texel inside the region, so linear filtering clamped to it takes nothing
// from neighbouring slots: x 32 with width 64 gives 32.5 to 95.5.
GlassBlurStep glassBlurStep(const QRect &texels, QSize capture)
{
    GlassBlurStep step;
    step.origin = {float(texels.x()), float(texels.y())};
    step.span = {float(texels.width()), float(texels.height())};
    // An empty capture counts as 1 by 1, which keeps a division by this size defined.
    step.texels = {float(std::max(1, capture.width())), float(std::max(1, capture.height()))};
    // QRect's right() is inclusive; the far edge is left + width.
    step.box = {float(texels.x()) + 0.5f, float(texels.y()) + 0.5f, float(texels.x() + texels.width()) - 0.5f,
        float(texels.y() + texels.height()) - 0.5f};
    return step;
}

// Values 0 to 3 turn a slot texel into a position measured from the rectangle's corner, as offset
// + texel * step. With no transform, both left edges at 0, kx = 0.5 and the slot at x 32, the
// offset is -64 and the step 2, so texel 48 lies at 32. The last four are the slot's edges drawn
// in by half a texel. The diagonal terms and the scale are divisors and must not be 0.
std::array<float, 8> glassSampling(const GlassSample &s)
{
    const double sx = s.transform.m11();
    const double sy = s.transform.m22();
    const double tx = s.transform.dx();
    const double ty = s.transform.dy();
    const QRectF &p = s.rect;
    const QRectF &q = s.source;
    // A widened slot has more texels across than the capture.
    const double kx = s.scale * s.widen;
    const double ky = s.scale;
    const QRect &w = s.slot;
    // QRect's right() is inclusive; the slot's far edge is left + width.
    const double wr = w.x() + w.width();
    const double wb = w.y() + w.height();
    return {float(-(w.x() + (sx * p.left() + tx - q.left()) * kx) / (sx * kx)),
        float(-(w.y() + (sy * p.top() + ty - q.top()) * ky) / (sy * ky)), float(1 / (sx * kx)), float(1 / (sy * ky)),
        float(w.x() + 0.5), float(w.y() + 0.5), float(wr - 0.5), float(wb - 0.5)};
}

// Packs the near sampling into 0 to 7, the far sampling into 10 to 17 and the far share into 18.
// Readers depend on these positions, so they must change together.
GlassCaptureValues glassPublishValues(const GlassSample &nearSample, const GlassSample *farSample, double r)
{
    GlassCaptureValues v{};
    const auto nearBlock = glassSampling(nearSample);
    std::copy(nearBlock.begin(), nearBlock.end(), v.begin());
    // The length of one step of 1 / r in the surface's own units: r = 2 under a scale of 1.5 gives
    // a third.
    v[8] = float(1 / (r * glassDiagonalScale(nearSample.transform)));
    v[9] = float(nearSample.effectiveBlur);
    // Without a far sample the steps are 1 and the offsets 0, a plain identity mapping, and the
    // share of 0 gives it no weight.
    const std::array<float, 8> noFar{0, 0, 1, 1, 0, 0, 0, 0};
    const auto farBlock = farSample ? glassSampling(*farSample) : noFar;
    std::copy(farBlock.begin(), farBlock.end(), v.begin() + 10);
    v[18] = farSample ? float(nearSample.style.farMix) : 0.0f;
    return v;
}

} // namespace tovrin
