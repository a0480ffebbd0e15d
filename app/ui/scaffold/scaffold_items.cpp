/*
 * Backs the page frame's QML with focus handling below a floating bar, adjusted view metrics and a
 * bridge to the plain rules. A key-driven focus change goes from the window's signal through a
 * deferred step to the reveal, so geometry is read after layout. The metrics item listens to the
 * metrics above its parent and publishes an altered copy whenever those, its own settings or its
 * parent change. The rule calls keep no state: they turn QML values into C++ types, call the free
 * functions and turn the answers back into objects, lists and strings.
 */
#include "ui/scaffold/scaffold_items.h"

#include "ui/env/focus_moved_by_key.h"
#include "ui/scaffold/scaffold_rules.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace tovrin {

namespace {

// A Flickable that scrolls vertically: a ListView laid out top to bottom or
// bottom to top, or a plain Flickable that is not horizontal only.
bool isVerticalScrollable(const QQuickItem *item)
{
    // The check goes by class name, so it also accepts types derived from Flickable, such as
    // ListView.
    if (!item->inherits("QQuickFlickable")) {
        return false;
    }
    // A plain Flickable has no `orientation`, so the invalid variant sends it on to the flick
    // direction below.
    const QVariant orientation = item->property("orientation");
    if (orientation.isValid()) {
        return orientation.toInt() == Qt::Vertical;
    }
    // Flickable.HorizontalFlick is 1.
    return item->property("flickableDirection").toInt() != 1;
}

// A property the item lacks reads as 0, because an invalid variant converts to 0.
double realOf(const QQuickItem *item, const char *name)
{
    return item->property(name).toDouble();
}

QJSValue menuEntryOf(QJSEngine *engine, const QJSValue &action)
{
    QJSValue entry = engine->newObject();
    const QJSValue tooltip = action.property(QStringLiteral("tooltip"));
    entry.setProperty(QStringLiteral("label"), tooltip.isString() ? tooltip : QJSValue(QString()));
    entry.setProperty(QStringLiteral("glyph"), action.property(QStringLiteral("glyph")));
    const QJSValue onPressed = action.property(QStringLiteral("onPressed"));
    const bool loading = action.property(QStringLiteral("isLoading")).toBool();
    // The handler is left undefined while the action is loading, so the entry stays in the menu
    // with nothing to call.
    if (onPressed.isCallable() && !loading) {
        entry.setProperty(QStringLiteral("onPressed"), onPressed);
    }
    entry.setProperty(QStringLiteral("destructive"), false);
    entry.setProperty(QStringLiteral("isSelected"), action.property(QStringLiteral("isSelected")).toBool());
    return entry;
}

// Anything that is not an array, null and undefined included, gives an empty list, so QML may
// leave the argument out.
QList<QJSValue> listOf(const QJSValue &array)
{
    QList<QJSValue> list;
    if (!array.isArray()) {
        return list;
    }
    const int length = array.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i) {
        list.append(array.property(static_cast<quint32>(i)));
    }
    return list;
}

QJSValue arrayOf(QJSEngine *engine, const QList<QJSValue> &list)
{
    QJSValue array = engine->newArray(static_cast<uint>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        array.setProperty(static_cast<quint32>(i), list.at(i));
    }
    return array;
}

// Turns null, undefined and plain values such as numbers into "none", which is how the fold learns
// that there is no primary or confirmation.
std::optional<QJSValue> presentOf(const QJSValue &value)
{
    if (value.isObject() && !value.isNull()) {
        return value;
    }
    return std::nullopt;
}

// These strings are what QML matches on, so they must stay in step with the kinds listed at
// `barSlots` in the header.
QString slotKindName(BarSlot::Kind kind)
{
    switch (kind) {
    case BarSlot::Kind::iconGroup:
        return QStringLiteral("iconGroup");
    case BarSlot::Kind::icon:
        return QStringLiteral("icon");
    case BarSlot::Kind::selectionGroup:
        return QStringLiteral("selectionGroup");
    case BarSlot::Kind::selection:
        return QStringLiteral("selection");
    case BarSlot::Kind::extra:
        return QStringLiteral("extra");
    case BarSlot::Kind::overflow:
        return QStringLiteral("overflow");
    case BarSlot::Kind::primaryClose:
        return QStringLiteral("primaryClose");
    case BarSlot::Kind::close:
        return QStringLiteral("close");
    }
    return {};
}

} // namespace

FocusClearOfBar::FocusClearOfBar(QQuickItem *parent)
    : QQuickItem(parent)
{
}

FocusClearOfBar::~FocusClearOfBar()
{
    // Cut before the base destructors run, so a focus change raised during their teardown cannot
    // call into a half-destroyed item.
    disconnect(focusConnection_);
}

void FocusClearOfBar::setBarHeight(double height)
{
    if (height == barHeight_) {
        return;
    }
    barHeight_ = height;
    emit barHeightChanged();
}

void FocusClearOfBar::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        // The window is null when the item leaves its scene; `watch` then only drops the old
        // connection.
        watch(data.window);
    }
}

void FocusClearOfBar::watch(QQuickWindow *window)
{
    disconnect(focusConnection_);
    window_ = window;
    if (window_) {
        focusConnection_
            = connect(window_, &QQuickWindow::activeFocusItemChanged, this, &FocusClearOfBar::focusChanged);
    }
}

void FocusClearOfBar::focusChanged()
{
    if (!FocusMovedByKey::instance().moved() || !window_ || barHeight_ <= 0) {
        return;
    }
    QQuickItem *focused = window_->activeFocusItem();
    QQuickItem *nearest = nullptr;
    // With nested items of this type, each one on the window hears the signal. The walk stops at
    // the first one above the focus, or the focus itself, and only that one goes on, so a single
    // scroll jump results. With no focused item `nearest` stays null and nothing happens.
    for (QQuickItem *node = focused; node != nullptr && nearest == nullptr; node = node->parentItem()) {
        nearest = qobject_cast<FocusClearOfBar *>(node);
    }
    if (nearest != this) {
        return;
    }
    // Positions are read once the new focus has been laid out and drawn; a
    // window that draws no frame (hidden) gets the move from a timer.
    const int generation = ++generation_;
    // The frame and the timer below share one `run`, and the generation lets only the first act.
    // If the count rises to 5, both capture 5; the first to fire makes it 6, and the second finds
    // a mismatch. A newer scheduled move outdates older ones in the same way. The guarded pointer
    // covers an item destroyed in the meantime.
    QPointer<FocusClearOfBar> self(this);
    const auto run = [self, generation] {
        if (self && self->generation_ == generation) {
            ++self->generation_;
            self->reveal();
        }
    };
    if (window_->isExposed()) {
        // Queued, so the reveal runs from the event loop and not inside the window's frame
        // handling; single-shot, so later frames do not trigger it again.
        connect(window_, &QQuickWindow::afterAnimating, this, run,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        // Without this request an idle window might draw no frame and never emit the signal; the
        // 100 ms timer is the fallback if the frame is late.
        window_->update();
        QTimer::singleShot(100, this, run);
    } else {
        QTimer::singleShot(0, this, run);
    }
}

// Looks the focus up afresh instead of taking the item that scheduled the call, so it works on
// whatever holds the focus at that moment.
bool FocusClearOfBar::reveal()
{
    if (!window_) {
        return false;
    }
    QQuickItem *focused = window_->activeFocusItem();
    if (focused == nullptr) {
        return false;
    }
    // The search starts at the parent, so a focused scrollable is not scrolled itself, only one
    // that contains it.
    QQuickItem *scrollable = focused->parentItem();
    while (scrollable != nullptr && !isVerticalScrollable(scrollable)) {
        scrollable = scrollable->parentItem();
    }
    if (scrollable == nullptr) {
        return false;
    }
    // The range of `contentY` with margins counted in. With origin 0, margins 10 above and 20
    // below, content 1000 high and a height of 600, it runs from -10 to 420.
    const double minExtent = realOf(scrollable, "originY") - realOf(scrollable, "topMargin");
    const double maxExtent = realOf(scrollable, "originY") + realOf(scrollable, "contentHeight")
        + realOf(scrollable, "bottomMargin") - scrollable->height();
    // contentY grows downwards whatever a list's layout direction, so the
    // content always moves down by lowering it.
    const std::optional<double> next
        = focusRevealPosition(mapToScene(QPointF()).y(), barHeight_, focused->mapToScene(QPointF()).y(),
            scrollable->mapToScene(QPointF()).y(), realOf(scrollable, "contentY"), minExtent, maxExtent);
    // None means the bar does not hide the focused item's top. All three tops were mapped to the
    // scene first, since the items have different parents and their own `y` values could not be
    // compared.
    if (!next) {
        return false;
    }
    scrollable->setProperty("contentY", *next);
    return true;
}

WindowControlsClearance::WindowControlsClearance(QQuickItem *parent)
    : ViewMetrics(parent)
{
    // Needed besides `itemChange`: a parent set while the base class is being constructed cannot
    // reach this class's override.
    follow();
}

void WindowControlsClearance::setClearance(double clearance)
{
    if (clearance == clearance_) {
        return;
    }
    clearance_ = clearance;
    emit clearanceChanged();
    update();
}

void WindowControlsClearance::setTopExtension(double extension)
{
    if (extension == topExtension_) {
        return;
    }
    topExtension_ = extension;
    emit topExtensionChanged();
    update();
}

void WindowControlsClearance::itemChange(ItemChange change, const ItemChangeData &data)
{
    ViewMetrics::itemChange(change, data);
    if (change == ItemParentHasChanged) {
        follow();
    }
}

void WindowControlsClearance::follow()
{
    // The old source goes first, taking its connection with it. The guarded pointer then reads
    // null, so without a parent `update` falls back to default metrics.
    delete above_;
    if (parentItem() != nullptr) {
        above_ = new ViewMetricsAttached(parentItem(), this);
        connect(above_, &ViewMetricsAttached::changed, this, &WindowControlsClearance::update);
    }
    update();
}

// Hides `QQuickItem::update`, so calls inside this class recompute the metrics and do not request
// a repaint. Each run starts from the metrics above, not from the last result, so the top
// extension is not added twice. The left edge is a maximum and the top a sum: left 10 with
// clearance 78 gives 78, top 24 with extension 48 gives 72.
void WindowControlsClearance::update()
{
    ViewMetricsData data = above_ ? above_->data() : ViewMetricsData{};
    data.padding.setLeft(std::max(data.padding.left(), clearance_));
    data.viewPadding.setLeft(std::max(data.viewPadding.left(), clearance_));
    data.padding.setTop(data.padding.top() + topExtension_);
    data.viewPadding.setTop(data.viewPadding.top() + topExtension_);
    setMetrics(data);
}

QJSValue ScaffoldRules::foldBarActions(bool leading, const QJSValue &items, int reserved, const QJSValue &primary,
    const QJSValue &confirmation, const QJSValue &menuItems) const
{
    // The answer's objects must be created in an engine; without one attached to this singleton
    // the result is undefined.
    QJSEngine *engine = qjsEngine(this);
    if (engine == nullptr) {
        return {};
    }
    // For example, a primary, two items and a confirmation with nothing else taken need four
    // places, one more than fits. The primary and the confirmation stay, and the two items become
    // menu entries.
    const auto fold = tovrin::foldBarActions<QJSValue, QJSValue>(leading, listOf(items), reserved, presentOf(primary),
        presentOf(confirmation), listOf(menuItems),
        [engine](const QJSValue &action) { return menuEntryOf(engine, action); });
    QJSValue answer = engine->newObject();
    answer.setProperty(QStringLiteral("menu"), arrayOf(engine, fold.menu));
    answer.setProperty(QStringLiteral("kept"), arrayOf(engine, fold.kept));
    return answer;
}

QVariantList ScaffoldRules::barSlots(
    int icons, int selectionActions, int extras, bool overflow, bool pairedPrimary, bool trailingClose) const
{
    QVariantList list;
    for (const BarSlot &slot :
        tovrin::barSlots({icons, selectionActions, extras, overflow, pairedPrimary, trailingClose})) {
        list.append(
            QVariantMap{{QStringLiteral("kind"), slotKindName(slot.kind)}, {QStringLiteral("index"), slot.index}});
    }
    return list;
}

QVariantMap ScaffoldRules::sheetForm(const QVariant &type, bool sortable, bool primary, bool confirmation, int actions,
    int menuItems, int extraActions, bool searchState) const
{
    std::optional<SheetType> sheetType;
    if (type.isValid() && !type.isNull()) {
        // A number outside the enum's range counts as no sheet. The check takes `page` as the
        // highest value, so a type added after it would be dropped here until the bound is moved.
        const int value = type.toInt();
        if (value >= 0 && value <= static_cast<int>(SheetType::page)) {
            sheetType = static_cast<SheetType>(value);
        }
    }
    // Filled by position, so the order must match the fields of `ScaffoldOffer`.
    const ScaffoldOffer offer{sortable, primary, confirmation, actions, menuItems, extraActions, searchState};
    const SheetForm form = SheetForm::of(sheetType, offer);
    // Outside sheets the last two flags are plain false, so QML has to read `inSheet` to tell that
    // from a sheet with both off.
    return {
        {QStringLiteral("compact"), form.compact},
        {QStringLiteral("showsDragHandle"), form.showsDragHandle},
        {QStringLiteral("dockedSearch"), form.dockedSearch},
        {QStringLiteral("inSheet"), form.inSheet()},
        {QStringLiteral("trailingClose"), form.pop ? form.pop->trailingClose : false},
        {QStringLiteral("footActions"), form.pop ? form.pop->footActions : false},
    };
}

int ScaffoldRules::selectionSlots(int selectionActions) const
{
    // The namespace qualifier matters: the bare name would find this method and recurse without
    // end. The same holds for the other wrappers that share a name with their rule.
    return tovrin::selectionSlots(selectionActions);
}

QString ScaffoldRules::leadingKind(
    bool searching, bool inSheet, bool trailingClose, bool footActions, bool canGoBack) const
{
    // Rebuilds the optional that `sheetForm` flattened for QML; outside a sheet the two placement
    // flags are ignored.
    const std::optional<SheetPop> pop
        = inSheet ? std::optional<SheetPop>(SheetPop{trailingClose, footActions}) : std::nullopt;
    switch (leadingKindOf(searching, pop, canGoBack)) {
    case LeadingKind::searchBack:
        return QStringLiteral("searchBack");
    case LeadingKind::back:
        return QStringLiteral("back");
    case LeadingKind::close:
        return QStringLiteral("close");
    case LeadingKind::none:
        break;
    }
    return QStringLiteral("none");
}

bool ScaffoldRules::isHeadlineTitle(bool compact, bool inSheet, bool customTitle, bool isMobile, bool canGoBack) const
{
    return tovrin::isHeadlineTitle(compact, inSheet, customTitle, isMobile, canGoBack);
}

double ScaffoldRules::appBarLeadingWidth(bool compact) const
{
    return tovrin::appBarLeadingWidth(compact);
}

double ScaffoldRules::edgeInset(bool compact) const
{
    return appBarEdgeInset(compact);
}

} // namespace tovrin
