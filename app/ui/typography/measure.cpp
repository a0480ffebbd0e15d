/*
 * Measures text with the ramp's fonts and line heights and remembers the answers. Measure lays a
 * text out on a cache miss and keeps sizes, overflow answers and slot heights apart. A
 * MeasureScope owns the Measure for the items below it and replaces it when the text scale
 * changes, so cached results never mix scales. Items reach it through MeasureScope::of or the
 * attached object, which follows the nearest scope; both fall back to one shared Measure at scale
 * 1.
 */
#include "ui/typography/measure.h"

#include "ui/scope/scope_follower.h"
#include "ui/typography/typography.h"

#include <QFontMetricsF>
#include <QQuickWindow>
#include <QTextLayout>

#include <algorithm>
#include <limits>

namespace tovrin {

namespace {

constexpr double minScale = 0.8;
constexpr double maxScale = 1.4;
// QTextLayout has no unbounded width: wider than any text a view shows.
constexpr double unboundedWidth = 1e6;

// The casts to MeasureScope further down rely on this test having accepted the item.
bool isMeasureScope(const QQuickItem *item)
{
    return qobject_cast<const MeasureScope *>(item) != nullptr;
}

// Pages are built before their route joins the window, so a reader may
// find no scope while it is being built and its scope once placed: only an
// item shown in a window without a MeasureScope above it measures at the
// wrong scale. Each kind of item says so once a window.
void warnMissingScope(const QQuickItem *item)
{
    QByteArray type = item->metaObject()->className();
    // QML adds a suffix with a running number to generated class names; cutting it turns
    // RowTitle_QMLTYPE_12 into RowTitle, so that one kind is recognised again.
    if (const qsizetype cut = type.indexOf("_QML"); cut > 0) {
        type.truncate(cut);
    }
    QQuickWindow *window = item->window();
    static constexpr char warnedKinds[] = "tovrinMeasureScopeWarned";
    QStringList warned = window->property(warnedKinds).toStringList();
    if (warned.contains(QString::fromLatin1(type))) {
        return;
    }
    warned.append(QString::fromLatin1(type));
    // The list is kept as a property of the window, so it ends with the window and a new window
    // warns afresh.
    window->setProperty(warnedKinds, warned);
    qWarning("MeasureScope: an item measures text without a MeasureScope above it; it gets text scale 1 (%s)",
        type.constData());
}

void warnIfShownWithoutScope(const QQuickItem *item)
{
    if (item != nullptr && item->window() != nullptr && ScopeTracker::nearest(item, isMeasureScope) == nullptr) {
        warnMissingScope(item);
    }
}

Measure &fallbackMeasure()
{
    // Allocated once and never deleted, so references to it hold until the process ends.
    static auto *const measure = new Measure(1.0);
    return *measure;
}

template <typename Value> void insertBounded(QHash<Measure::Key, Value> &cache, const Measure::Key &key, Value value)
{
    // With 512 entries held, the next insert empties the cache and leaves just the new entry.
    if (cache.size() >= Measure::cacheLimit) {
        cache.clear();
    }
    cache.insert(key, value);
}

} // namespace

double listRowHeightFor(double bodyTextHeight)
{
    // The minimum of 56 holds up to a text height of 36; a height of 40 gives 60.
    return std::max(56.0, bodyTextHeight + 20);
}

size_t qHash(const Measure::Key &key, size_t seed)
{
    // A missing width hashes as -1. A real width of -1 would only share the hash, since equality
    // still tells the two apart.
    return qHashMulti(seed, key.text.text, static_cast<int>(key.text.style), key.text.emphasized, key.text.maxLines,
        key.maxWidth.value_or(-1));
}

Measure::Measure(double textScale, QLocale locale, QObject *parent)
    : QObject(parent)
    , textScale_(textScale)
    , locale_(std::move(locale))
{
}

Measure::Laid Measure::layOut(const MeasuredText &text, std::optional<double> maxWidth) const
{
    ++layouts_;
    const QFont font = fontOf(text.style, textScale_, text.emphasized);
    QString shown = text.text;
    // QTextLayout does not break lines at a newline character, but it does at a line separator.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The kit's text is set at the slot's fixed line height.
    const double lineHeight = AppTextStyleExt::leading(text.style) * textScale_;
    // Zero or a negative maxLines means no limit.
    const int limit = text.maxLines > 0 ? text.maxLines : std::numeric_limits<int>::max();
    const double width = maxWidth.value_or(unboundedWidth);
    Laid laid;
    int lines = 0;
    double lastWidth = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // One line beyond the limit is requested just to learn that text is left over; it is
        // neither measured nor counted. With maxLines 1, a text holding a line break overflows
        // even at unbounded width.
        if (lines == limit) {
            laid.overflow = true;
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines * lineHeight));
        lastWidth = line.naturalTextWidth();
        laid.size.setWidth(std::max(laid.size.width(), lastWidth));
        ++lines;
    }
    layout.endLayout();
    if (laid.overflow) {
        // The last shown line ends in the ellipsis.
        const double ellipsis = QFontMetricsF(font).horizontalAdvance(QStringLiteral("..."));
        // The ellipsis may widen the text, but not past the given width: a last line of 95 with an
        // ellipsis of 10 gives 100 when the width is 100.
        laid.size.setWidth(std::min(width, std::max(laid.size.width(), lastWidth + ellipsis)));
    }
    // A text that yields no line still takes the height of one.
    laid.size.setHeight(std::max(lines, 1) * lineHeight);
    return laid;
}

QSizeF Measure::computeTextSize(const MeasuredText &text) const
{
    const Key key{text, std::nullopt};
    if (const auto it = sizes_.constFind(key); it != sizes_.cend()) {
        return *it;
    }
    const QSizeF size = layOut(text, std::nullopt).size;
    insertBounded(sizes_, key, size);
    return size;
}

bool Measure::computeTextIsOverflow(const MeasuredText &text, double maxWidth) const
{
    // The exact width is part of the key, so each new width during a resize costs a layout and an
    // entry.
    const Key key{text, maxWidth};
    if (const auto it = overflows_.constFind(key); it != overflows_.cend()) {
        return *it;
    }
    const bool overflow = layOut(text, maxWidth).overflow;
    insertBounded(overflows_, key, overflow);
    return overflow;
}

double Measure::textHeight(AppTextStyle slot) const
{
    const int key = static_cast<int>(slot);
    if (const auto it = lineHeights_.constFind(key); it != lineHeights_.cend()) {
        return *it;
    }
    // One line of the slot at its leading times the scale, so body at scale 1.4 is about 27.2
    // high. This cache needs no bound, as it has one entry per slot.
    const double height = computeTextSize({QStringLiteral("X"), slot}).height();
    lineHeights_.insert(key, height);
    return height;
}

double Measure::textHeight(int slot) const
{
    return textHeight(appTextStyleOf(slot));
}

MeasureScopeAttached::MeasureScopeAttached(QObject *attachee)
    : QObject(attachee)
    , item_(qobject_cast<QQuickItem *>(attachee))
{
    // item_ is null when the attached object is not an item. The scope's measureChanged is
    // followed too, because a new text scale replaces the Measure while the scope stays the same.
    follower_ = new ScopeFollower(
        item_, isMeasureScope,
        [this](QQuickItem *found) {
            return QList<QMetaObject::Connection>{connect(static_cast<MeasureScope *>(found),
                &MeasureScope::measureChanged, this, &MeasureScopeAttached::update)};
        },
        [this] { update(); }, this);
    // Its first update ran before follower_ was set.
    update();
    if (item_ != nullptr) {
        // A subtree joins a window before its top item's new parent is
        // announced, so this looks along the parents itself.
        connect(item_, &QQuickItem::windowChanged, this, [this] { warnIfShownWithoutScope(item_); });
    }
}

Measure *MeasureScopeAttached::measure() const
{
    // measure_ is a QPointer, so it turns null if its Measure is deleted, and readers then get the
    // shared one.
    return measure_ ? measure_.data() : &fallbackMeasure();
}

void MeasureScopeAttached::update()
{
    const auto *scope = static_cast<MeasureScope *>(follower_ != nullptr ? follower_->scope() : nullptr);
    Measure *next = scope != nullptr ? scope->measure() : nullptr;
    if (follower_ != nullptr && next == nullptr) {
        warnIfShownWithoutScope(item_);
    }
    // Null stands for the shared Measure, so an item that finds no scope at first sends no signal.
    if (next != measure_.data()) {
        measure_ = next;
        emit measureChanged();
    }
}

MeasureScope::MeasureScope(QQuickItem *parent)
    : QQuickItem(parent)
    , measure_(new Measure(1.0, QLocale(), this))
{
}

void MeasureScope::setTextScale(double scale)
{
    // Clamping comes before the comparison, so going from 2.0 to 1.5 changes nothing: both mean
    // 1.4.
    const double clamped = std::clamp(scale, minScale, maxScale);
    if (clamped == measure_->textScale()) {
        return;
    }
    // Readers still holding the old one let go of it when told.
    Measure *old = measure_;
    measure_ = new Measure(clamped, QLocale(), this);
    emit measureChanged();
    // Deleted only after the signal, and later from the event loop, so code still using the old
    // Measure in this call does not lose it.
    old->deleteLater();
}

// The reference is good only until the scope's text scale changes, so fetch it anew instead of
// storing it.
Measure &MeasureScope::of(const QQuickItem *item)
{
    const auto *scope = static_cast<MeasureScope *>(ScopeTracker::nearest(item, isMeasureScope));
    if (scope != nullptr) {
        return *scope->measure();
    }
    warnIfShownWithoutScope(item);
    return fallbackMeasure();
}

MeasureScopeAttached *MeasureScope::qmlAttachedProperties(QObject *object)
{
    // The constructor makes the object its parent, so the attached object is deleted along with
    // it.
    return new MeasureScopeAttached(object);
}

} // namespace tovrin
