/*
 * Resolves how a glyph icon looks and paints it. Scope items in the tree carry optional icon
 * settings and a text direction; an icon tracks the nearest of each, subscribes to its signals,
 * and looks up size, colour and fill afresh whenever they are asked for. Changes to these values
 * funnel into appearanceChanged, which updates the implicit size and schedules a repaint. Painting
 * then hands the resolved values to GlyphPainter. The functions at the end wrap glyph addresses in
 * variants, which setGlyph unpacks again.
 */
#include "ui/icons/glyph_icon.h"

#include "ui/icons/glyph_painter.h"
#include "ui/icons/glyphs.h"
#include "ui/scope/scope_tracker.h"
#include "ui/theme/theme_controller.h"

#include <QGuiApplication>
#include <QPainter>

namespace tovrin {

namespace {

bool isIconTheme(const QQuickItem *item)
{
    return qobject_cast<const IconTheme *>(item) != nullptr;
}

bool isTextDirectionScope(const QQuickItem *item)
{
    return qobject_cast<const TextDirectionScope *>(item) != nullptr;
}

// An empty slot equals no value, so the first set emits even when the getter already read the same
// number: setFill(0) on a fresh theme leaves fill() at 0 but makes fillIfSet() hold 0. The owner
// must really be an IconTheme, since the cast is unchecked.
template <typename T> void assign(std::optional<T> &slot, const T &value, QObject *owner, void (IconTheme::*signal)())
{
    if (slot == value) {
        return;
    }
    slot = value;
    emit(static_cast<IconTheme *>(owner)->*signal)();
}

} // namespace

IconTheme::IconTheme(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void IconTheme::setSize(double size)
{
    assign(size_, size, this, &IconTheme::changed);
}

void IconTheme::setColor(const QColor &color)
{
    assign(color_, color, this, &IconTheme::changed);
}

void IconTheme::setOpacityFactor(double opacity)
{
    assign(opacity_, opacity, this, &IconTheme::changed);
}

void IconTheme::setFill(double fill)
{
    assign(fill_, fill, this, &IconTheme::changed);
}

IconTheme *IconTheme::of(const QQuickItem *item)
{
    return qobject_cast<IconTheme *>(ScopeTracker::nearest(item, isIconTheme));
}

TextDirectionScope::TextDirectionScope(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void TextDirectionScope::setRightToLeft(bool rtl)
{
    if (rtl == rightToLeft_) {
        return;
    }
    rightToLeft_ = rtl;
    emit rightToLeftChanged();
}

// The nearest scope decides even when it says left-to-right inside a right-to-left application;
// the application's direction counts only where no scope is found.
bool TextDirectionScope::isRightToLeft(const QQuickItem *item)
{
    if (const auto *scope = qobject_cast<TextDirectionScope *>(ScopeTracker::nearest(item, isTextDirectionScope))) {
        return scope->rightToLeft();
    }
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

GlyphIcon::GlyphIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Both trackers must exist before followTheme() runs below, as it dereferences them.
    themeTracker_ = new ScopeTracker(this, isIconTheme, this);
    directionTracker_ = new ScopeTracker(this, isTextDirectionScope, this);
    connect(themeTracker_, &ScopeTracker::scopeChanged, this, &GlyphIcon::followTheme);
    connect(directionTracker_, &ScopeTracker::scopeChanged, this, &GlyphIcon::followTheme);
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, &GlyphIcon::appearanceChanged);
    // Connected ahead of the followTheme() call, whose closing signal thereby gives a new icon its
    // first implicit size.
    connect(this, &GlyphIcon::appearanceChanged, this, &GlyphIcon::relayout);
    followTheme();
}

// Runs when either tracker reports another scope and renews both subscriptions. Dropping the old
// ones first keeps a scope the icon has left from still driving it, and keeps an unchanged scope
// from being connected twice. On the first run the connections are empty and disconnecting them
// does nothing.
void GlyphIcon::followTheme()
{
    disconnect(themeConnection_);
    disconnect(directionConnection_);
    if (auto *theme = qobject_cast<IconTheme *>(themeTracker_->scope())) {
        themeConnection_ = connect(theme, &IconTheme::changed, this, &GlyphIcon::appearanceChanged);
    }
    if (auto *direction = qobject_cast<TextDirectionScope *>(directionTracker_->scope())) {
        // Direction affects only the mirroring, so a repaint is enough and the implicit size
        // stays.
        directionConnection_ = connect(direction, &TextDirectionScope::rightToLeftChanged, this, [this] { update(); });
    }
    emit appearanceChanged();
}

void GlyphIcon::relayout()
{
    const double side = size();
    setImplicitSize(side, side);
    // Needed even when the size is unchanged, because a new colour or fill also arrives here.
    update();
}

QVariant GlyphIcon::glyph() const
{
    return QVariant::fromValue(glyph_);
}

void GlyphIcon::setGlyph(const QVariant &glyph)
{
    // A variant holding something else yields null, which clears the glyph.
    setGlyph(glyph.value<const Glyph *>());
}

void GlyphIcon::setGlyph(const Glyph *glyph)
{
    // Compares addresses, not shapes: changing a glyph in place and setting it again repaints
    // nothing.
    if (glyph == glyph_) {
        return;
    }
    glyph_ = glyph;
    emit glyphChanged();
    update();
}

double GlyphIcon::fill() const
{
    if (fill_) {
        return *fill_;
    }
    const IconTheme *theme = qobject_cast<IconTheme *>(themeTracker_->scope());
    // Two things may be missing, the theme or its fill, and both end at 0. An own fill of 0 has
    // already returned above, so it overrides a theme's 1.
    return theme != nullptr ? theme->fillIfSet().value_or(0.0) : 0.0;
}

void GlyphIcon::setFill(double fill)
{
    // Stored without comparing, since setting the value the icon currently inherits still matters:
    // it stops following the theme from then on.
    fill_ = fill;
    emit appearanceChanged();
}

void GlyphIcon::resetFill()
{
    fill_.reset();
    emit appearanceChanged();
}

double GlyphIcon::size() const
{
    if (size_) {
        return *size_;
    }
    const IconTheme *theme = qobject_cast<IconTheme *>(themeTracker_->scope());
    return theme != nullptr ? theme->sizeIfSet().value_or(24.0) : 24.0;
}

void GlyphIcon::setSize(double size)
{
    size_ = size;
    emit appearanceChanged();
}

void GlyphIcon::resetSize()
{
    size_.reset();
    emit appearanceChanged();
}

QColor GlyphIcon::color() const
{
    if (color_) {
        return *color_;
    }
    const IconTheme *theme = qobject_cast<IconTheme *>(themeTracker_->scope());
    if (theme != nullptr && theme->colorIfSet()) {
        return *theme->colorIfSet();
    }
    // Read live from the controller, which is why the constructor listens to themeChanged.
    return ThemeController::instance().theme().colorScheme.onSurface();
}

void GlyphIcon::setColor(const QColor &color)
{
    color_ = color;
    emit appearanceChanged();
}

void GlyphIcon::resetColor()
{
    color_.reset();
    emit appearanceChanged();
}

// Kept apart from color(), so the property reads back without the theme's opacity. A colour of
// alpha 0.5 under an opacity of 0.5 paints at 0.25.
QColor GlyphIcon::paintColor() const
{
    const IconTheme *theme = qobject_cast<IconTheme *>(themeTracker_->scope());
    const double opacity = theme != nullptr ? theme->opacityIfSet().value_or(1.0) : 1.0;
    QColor c = color();
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

bool GlyphIcon::mirrored() const
{
    // The direction is looked up last, so glyphs without the mirror flag skip the search through
    // the scopes.
    return glyph_ != nullptr && glyph_->mirror && TextDirectionScope::isRightToLeft(this);
}

void GlyphIcon::paint(QPainter *painter)
{
    const double side = size();
    painter->save();
    // The glyph's box of `side` is centred in the item.
    painter->translate((width() - side) / 2.0, (height() - side) / 2.0);
    if (mirrored()) {
        // Scaling by -1 alone would put the drawing left of its box. With the shift first, x lands
        // at side - x: at side 24, a point at 4 is drawn at 20.
        painter->translate(side, 0);
        painter->scale(-1, 1);
    }
    GlyphPainter(glyph_, fill(), paintColor()).paint(*painter, QSizeF(side, side));
    painter->restore();
}

// Hands out the chevron; the arrow is backArrow(). The variant carries only an address, typed as
// the const pointer setGlyph asks for, so the glyph must outlive the icons showing it.
QVariant Glyphs::back()
{
    return QVariant::fromValue(&glyphs::backChevron());
}

QVariant Glyphs::information()
{
    return QVariant::fromValue(&glyphs::information());
}

QVariant Glyphs::network()
{
    return QVariant::fromValue(&glyphs::network());
}

QVariant Glyphs::eye()
{
    return QVariant::fromValue(&glyphs::eye());
}

QVariant Glyphs::eyeStruck()
{
    return QVariant::fromValue(&glyphs::eyeStruck());
}

QVariant Glyphs::magnifier()
{
    return QVariant::fromValue(&glyphs::magnifier());
}

QVariant Glyphs::cross()
{
    return QVariant::fromValue(&glyphs::cross());
}

QVariant Glyphs::sort()
{
    return QVariant::fromValue(&glyphs::sort());
}

QVariant Glyphs::sortHandle()
{
    return QVariant::fromValue(&glyphs::sortHandle());
}

QVariant Glyphs::chevron()
{
    return QVariant::fromValue(&glyphs::chevron());
}

QVariant Glyphs::upDown()
{
    return QVariant::fromValue(&glyphs::upDown());
}

QVariant Glyphs::check()
{
    return QVariant::fromValue(&glyphs::check());
}

QVariant Glyphs::addCircle()
{
    return QVariant::fromValue(&glyphs::addCircle());
}

QVariant Glyphs::removeCircle()
{
    return QVariant::fromValue(&glyphs::removeCircle());
}

QVariant Glyphs::shortLines()
{
    return QVariant::fromValue(&glyphs::shortLines());
}

QVariant Glyphs::listAdd()
{
    return QVariant::fromValue(&glyphs::listAdd());
}

QVariant Glyphs::warning()
{
    return QVariant::fromValue(&glyphs::warning());
}

QVariant Glyphs::broom()
{
    return QVariant::fromValue(&glyphs::broom());
}

QVariant Glyphs::copy()
{
    return QVariant::fromValue(&glyphs::copy());
}

QVariant Glyphs::backArrow()
{
    return QVariant::fromValue(&glyphs::backArrow());
}

QVariant Glyphs::more()
{
    return QVariant::fromValue(&glyphs::more());
}

QVariant Glyphs::pencil()
{
    return QVariant::fromValue(&glyphs::pencil());
}

QVariant Glyphs::trash()
{
    return QVariant::fromValue(&glyphs::trash());
}

QVariant Glyphs::selectAll()
{
    return QVariant::fromValue(&glyphs::selectAll());
}

QVariant Glyphs::resetArrow()
{
    return QVariant::fromValue(&glyphs::resetArrow());
}

QVariant Glyphs::gear()
{
    return QVariant::fromValue(&glyphs::gear());
}

QVariant Glyphs::language()
{
    return QVariant::fromValue(&glyphs::language());
}

} // namespace tovrin
