/*
 * Keeps the state behind a page's app bar (title, loading, search, sorting) and ties it to the
 * route and window the page stands in. The search lives in appBarState_: no search state means the
 * page offers none, a state without a query is a closed search, and a query, even an empty one, is
 * an open search. Changes to it pass through setAppBarState(), which also announces the flags
 * derived from it. followRoute() finds the surrounding route, view and sheet cover again when the
 * scene changes, and watchWindow() moves the key filter that serves the search shortcut.
 */
#include "ui/scaffold/common_scaffold_state.h"

#include "common/ui_text/text_input_limits.h"
#include "ui/env/focus_moved_by_key.h"
#include "ui/navigator/animation_controller.h"
#include "ui/navigator/back_scopes.h"
#include "ui/navigator/base_navigator.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/route.h"
#include "ui/scaffold/scaffold_rules.h"
#include "ui/view/view_scope.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQuickWindow>

namespace tovrin {

namespace {

// The page's onSearch as the records' callback: one handle per search
// state, so two records share it only when the page passed the same state.
SearchCallback searchCallbackOf(const QJSValue &state)
{
    // Read once, when the state is handed in: a handler put on the same object later is not picked
    // up.
    const QJSValue onSearch = state.property(QStringLiteral("onSearch"));
    return std::make_shared<const std::function<void(const QString &)>>([onSearch](const QString &text) {
        if (!onSearch.isCallable()) {
            return;
        }
        QJSValue callable = onSearch;
        const QJSValue answer = callable.call({QJSValue(text)});
        // An exception in the script comes back as an error value; it is logged and the search
        // goes on.
        if (answer.isError()) {
            qWarning("CommonScaffold: onSearch failed: %s", qPrintable(answer.toString()));
        }
    });
}

bool isSearchStateValue(const QJSValue &value)
{
    return value.isObject() && !value.isNull();
}

} // namespace

CommonScaffoldState::CommonScaffoldState(QQuickItem *parent)
    : QQuickItem(parent)
{
}

CommonScaffoldState::~CommonScaffoldState()
{
    watchWindow(nullptr);
    // QObject would drop these connections only in its own destructor, when this class's members
    // are already gone.
    for (const auto &connection : routeConnections_) {
        disconnect(connection);
    }
}

void CommonScaffoldState::setTitle(const QString &title)
{
    if (title == title_) {
        return;
    }
    title_ = title;
    emit titleChanged();
}

void CommonScaffoldState::setCustomTitle(QQmlComponent *title)
{
    if (title == customTitle_) {
        return;
    }
    customTitle_ = title;
    emit customTitleChanged();
}

void CommonScaffoldState::setIsLoading(bool loading)
{
    if (loading == isLoading_) {
        return;
    }
    isLoading_ = loading;
    emit isLoadingChanged();
    loading_ = loading;
    emit loadingChanged();
}

void CommonScaffoldState::setSearchState(const QJSValue &state)
{
    // Compares by identity: handing in the same object again does nothing, even if its properties
    // have changed.
    if (state.strictlyEquals(searchStateValue_)) {
        return;
    }
    searchStateValue_ = state;
    emit searchStateChanged();
    if (!isSearchStateValue(state)) {
        setAppBarState(AppBarState());
        return;
    }
    // The query being typed survives a page that hands in a new search state.
    std::optional<QString> query;
    if (appBarState_.searchState()) {
        // Copied as it stands: an open search for "ab" stays open with "ab", a closed one stays
        // closed.
        query = appBarState_.searchState()->query();
    }
    setAppBarState(AppBarState(AppBarSearchState(searchCallbackOf(state), query)));
}

void CommonScaffoldState::setSortable(bool sortable)
{
    if (sortable == sortable_) {
        return;
    }
    sortable_ = sortable;
    emit sortableChanged();
    // Sorting cannot outlast the page's permission for it.
    if (!sortable) {
        setSorting(false);
    }
}

void CommonScaffoldState::setCompact(bool compact)
{
    if (compact == compact_) {
        return;
    }
    compact_ = compact;
    emit compactChanged();
}

bool CommonScaffoldState::isSearching() const
{
    // Tests that a query is present, not that it has text: a search just opened has an empty one.
    return appBarState_.searchState() && appBarState_.searchState()->query().has_value();
}

bool CommonScaffoldState::canGoBack() const
{
    if (!route_) {
        return false;
    }
    Navigator *navigator = route_->navigator();
    // An index of 0 is the navigator's first page and -1 a route no longer in its history; neither
    // has a page below. Such a route can still go back through its local history.
    const bool routeBelow = navigator != nullptr && navigator->history().indexOf(route_.data()) > 0;
    return routeBelow || route_->localHistoryImpliesDismissal();
}

double CommonScaffoldState::leftClearance() const
{
    if (!route_ || route_->navigator() == nullptr) {
        return 0;
    }
    const QSizeF controls = view_ != nullptr ? view_->windowControls() : QSizeF();
    return windowControlsClearance(
        0, controls.width(), controls.height(), route_->opaque(), route_->isFirst(), route_->navigator()->isRoot());
}

double CommonScaffoldState::sheetCover() const
{
    return cover_ ? cover_->value() : 0;
}

// Opens the search by giving it an empty query; does nothing on a page that offers no search. The
// page's callback is not called, as nothing has been searched yet.
void CommonScaffoldState::enterSearch()
{
    if (!appBarState_.searchState()) {
        return;
    }
    setSearchText(QString());
    setAppBarState(AppBarState(appBarState_.searchState()->copyWith({}, CopyField<QString>(QString()))));
}

// The cut text goes to the field and the callback in any case, but to the query only while the
// search is open. The state is updated first, so a page that reads it from its callback finds the
// new text.
void CommonScaffoldState::search(const QString &text)
{
    const QString kept = limitSearch(text);
    setSearchText(kept);
    if (isSearching()) {
        setAppBarState(AppBarState(appBarState_.searchState()->copyWith({}, CopyField<QString>(kept))));
    }
    tellSearch(kept);
}

// Works in two steps: with "ab" typed the first call only empties the text, and the next one
// leaves the search.
void CommonScaffoldState::clearSearch()
{
    if (!searchText_.isEmpty()) {
        search(QString());
        return;
    }
    popLayer();
}

void CommonScaffoldState::popLayer()
{
    // The back layer registers after a frame: until then the page's own pop
    // would leave the page, so the search is left directly.
    if (route_ && route_->willHandlePopInternally() && route_->navigator() != nullptr) {
        route_->navigator()->maybePop();
        return;
    }
    exitAppBarLayer();
}

void CommonScaffoldState::handleExitSearching()
{
    if (!isSearching()) {
        return;
    }
    setSearchText(QString());
    // The page hears an empty text, so it can drop the results of the last query.
    tellSearch(QString());
    // The field wraps an empty optional, which sets the query to none; an omitted field would
    // leave it as it is. The search state itself remains, so the search can be opened again.
    setAppBarState(AppBarState(appBarState_.searchState()->copyWith({}, CopyField<QString>(std::optional<QString>()))));
}

void CommonScaffoldState::goBack()
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->maybePop();
    }
}

void CommonScaffoldState::toggleSort()
{
    setSorting(!isSorting_);
}

void CommonScaffoldState::exitAppBarLayer()
{
    handleExitSearching();
    if (isSorting_) {
        setSorting(false);
    }
}

// Climbs outwards through nested navigators: at each level the route must be the last in the
// history, then the climb goes on from the navigator itself. A page on top of its inner navigator
// still fails when a route covers that navigator in the outer one. Items outside any route pass
// once the first check holds.
bool CommonScaffoldState::isFrontmost() const
{
    if (!isComponentComplete() || window() == nullptr || !PageActivityScope::isActiveOf(this)) {
        return false;
    }
    const QQuickItem *item = this;
    while (Route *route = Navigator::routeOf(item)) {
        Navigator *navigator = route->navigator();
        if (navigator == nullptr) {
            return false;
        }
        const QList<Route *> present = navigator->history();
        if (present.isEmpty() || present.last() != route) {
            return false;
        }
        item = navigator;
    }
    return true;
}

QString CommonScaffoldState::limitSearch(const QString &text)
{
    QString kept = text;
    for (const LengthLimitingFormatter &formatter : TextInputLimits::limit(searchMaxLength)) {
        // Each formatter works on what the one before it left.
        kept = formatter.format(kept);
    }
    return kept;
}

// Returns true only when the key was used; otherwise it travels on to the focused item.
bool CommonScaffoldState::handleSearchShortcut(const QKeyEvent &event)
{
    if (!controlSingleActivator(Qt::Key_F).matches(event)) {
        return false;
    }
    if (!hasSearch() || isSorting_ || !isFrontmost()) {
        return false;
    }
    // The search is opened before focus is requested, so listeners already find it open. A compact
    // page is not switched to searching here; it only gets the request.
    if (!isSearching() && !compact_) {
        enterSearch();
        emit searchFocusRequested(false);
    } else {
        emit searchFocusRequested(true);
    }
    return true;
}

void CommonScaffoldState::componentComplete()
{
    QQuickItem::componentComplete();
    if (title_.isEmpty() && customTitle_ == nullptr) {
        qWarning("CommonScaffold: a page needs a title or a custom title; it shows none");
    }
    watchWindow(window());
    followRoute();
}

void CommonScaffoldState::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        // The new window is null when the item leaves the scene, which takes the filter off the
        // old one. The route is looked up only once the component is complete.
        watchWindow(data.window);
        if (isComponentComplete()) {
            followRoute();
        }
    }
}

bool CommonScaffoldState::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the window sees keys before the focused item does. Several pages can watch the
    // same window, and isFrontmost() keeps those behind from answering.
    if (watched == window_ && event->type() == QEvent::KeyPress
        && handleSearchShortcut(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QQuickItem::eventFilter(watched, event);
}

void CommonScaffoldState::setAppBarState(const AppBarState &state)
{
    if (state == appBarState_) {
        return;
    }
    // Both flags are taken before the change to be compared after it: typing from "a" to "ab"
    // announces the new state but neither flag.
    const bool hadSearch = hasSearch();
    const bool wasSearching = isSearching();
    appBarState_ = state;
    emit appBarStateChanged();
    if (hadSearch != hasSearch()) {
        emit hasSearchChanged();
    }
    if (wasSearching != isSearching()) {
        emit isSearchingChanged();
    }
}

void CommonScaffoldState::setSearchText(const QString &text)
{
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    emit searchTextChanged();
}

void CommonScaffoldState::tellSearch(const QString &text) const
{
    if (appBarState_.searchState() && appBarState_.searchState()->onSearch() != nullptr) {
        (*appBarState_.searchState()->onSearch())(text);
    }
}

void CommonScaffoldState::setSorting(bool sorting)
{
    if (sorting == isSorting_) {
        return;
    }
    isSorting_ = sorting;
    emit isSortingChanged();
}

void CommonScaffoldState::watchWindow(QQuickWindow *window)
{
    if (window == window_) {
        return;
    }
    if (window_) {
        // The filter must leave the old window, or its keys would still reach this page.
        window_->removeEventFilter(this);
    }
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
    }
}

void CommonScaffoldState::followRoute()
{
    // Old connections go first, so that repeated calls do not deliver a signal twice or listen to
    // a route left behind.
    for (const auto &connection : routeConnections_) {
        disconnect(connection);
    }
    routeConnections_.clear();
    route_ = Navigator::routeOf(this);
    cover_ = sheetCoverOf(this);
    // Connected once and kept out of the list above, since the reader stays the same when the
    // route changes.
    if (view_ == nullptr && ViewScope::of(this) != nullptr) {
        view_ = ViewScope::readerOf(this);
        connect(view_, &ViewScopeAttached::windowControlsChanged, this, &CommonScaffoldState::routeChanged);
    }
    if (route_) {
        routeConnections_ << connect(route_, &Route::stateChanged, this, &CommonScaffoldState::routeChanged)
                          << connect(route_, &Route::localHistoryChanged, this, &CommonScaffoldState::routeChanged);
        if (Navigator *navigator = route_->navigator()) {
            routeConnections_ << connect(
                navigator, &Navigator::historyChanged, this, &CommonScaffoldState::routeChanged);
            routeConnections_ << connect(
                navigator, &Navigator::isRootChanged, this, &CommonScaffoldState::routeChanged);
        }
    }
    if (cover_) {
        routeConnections_ << connect(
            cover_, &AnimationValue::valueChanged, this, &CommonScaffoldState::sheetCoverChanged);
    }
    // Sent without comparing: the values read from the route, navigator and cover may all differ
    // now.
    emit routeChanged();
    emit sheetCoverChanged();
}

} // namespace tovrin
