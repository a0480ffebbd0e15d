#pragma once

#include "ui/models/app_bar_records.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QKeyEvent;
class QQmlComponent;
class QQuickWindow;

namespace tovrin {

class AnimationValue;
class Route;
class ViewScopeAttached;

/// @brief What the page frame keeps for its page: the app-bar state (the
/// page's search state with the query being typed; no query while not
/// searching), the loading flag that follows `isLoading`, the search text
/// (the text controller of both search fields) and the sort mode, with the
/// route facts the bar reads (whether it can go back, the room the window's
/// controls take, how far a sheet covers it). QML `CommonScaffold` is this
/// item with its look.
///
/// For the state's whole life it watches the window's keys for the search
/// shortcut (the command key with F): on the frontmost page with a search
/// state and not sorting it enters search (outside compact sheets) or asks
/// for the field's focus with its text selected; every other key goes on.
class CommonScaffoldState : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    /// Plain text; a page without it needs a custom title.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QQmlComponent *customTitle READ customTitle WRITE setCustomTitle NOTIFY customTitleChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    /// The page's search state, {onSearch(text)}; null when it has none.
    Q_PROPERTY(QJSValue searchState READ searchState WRITE setSearchState NOTIFY searchStateChanged)
    Q_PROPERTY(bool sortable READ sortable WRITE setSortable NOTIFY sortableChanged)
    /// Whether the page sits in a compact sheet (the frame sets it): the
    /// shortcut then focuses the docked field instead of entering search.
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasSearch READ hasSearch NOTIFY hasSearchChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isSorting READ isSorting NOTIFY isSortingChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY routeChanged)
    /// The left edge the bar keeps clear: the window controls' width on a
    /// page that fills the window, else 0.
    Q_PROPERTY(double leftClearance READ leftClearance NOTIFY routeChanged)
    /// 0 while nothing covers the page, rising to 1 as a sheet covers it.
    Q_PROPERTY(double sheetCover READ sheetCover NOTIFY sheetCoverChanged)

public:
    static constexpr int searchMaxLength = 256;

    explicit CommonScaffoldState(QQuickItem *parent = nullptr);
    ~CommonScaffoldState() override;
    CommonScaffoldState(const CommonScaffoldState &) = delete;
    CommonScaffoldState &operator=(const CommonScaffoldState &) = delete;

    [[nodiscard]] QString title() const { return title_; }
    void setTitle(const QString &title);
    [[nodiscard]] QQmlComponent *customTitle() const { return customTitle_; }
    void setCustomTitle(QQmlComponent *title);
    [[nodiscard]] bool isLoading() const { return isLoading_; }
    void setIsLoading(bool loading);
    [[nodiscard]] QJSValue searchState() const { return searchStateValue_; }
    void setSearchState(const QJSValue &state);
    [[nodiscard]] bool sortable() const { return sortable_; }
    void setSortable(bool sortable);
    [[nodiscard]] bool compact() const { return compact_; }
    void setCompact(bool compact);

    [[nodiscard]] const AppBarState &appBarState() const { return appBarState_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool hasSearch() const { return appBarState_.searchState().has_value(); }
    [[nodiscard]] bool isSearching() const;
    [[nodiscard]] QString searchText() const { return searchText_; }
    [[nodiscard]] bool isSorting() const { return isSorting_; }
    [[nodiscard]] bool canGoBack() const;
    [[nodiscard]] double leftClearance() const;
    [[nodiscard]] double sheetCover() const;

    /// The search action or the shortcut: the query becomes the empty text.
    Q_INVOKABLE void enterSearch();
    /// A change of either field: the text, capped, goes to `onSearch`.
    Q_INVOKABLE void search(const QString &text);
    /// The clear action: empties a field with text (telling `onSearch`);
    /// an empty one leaves search the way back does.
    Q_INVOKABLE void clearSearch();
    /// Back while searching: pops the page's layer, which leaves search.
    Q_INVOKABLE void popLayer();
    /// Leaves search: empties the text, tells `onSearch`, drops the query.
    /// Nothing while not searching.
    Q_INVOKABLE void handleExitSearching();
    /// The back button: the page's navigator's back request.
    Q_INVOKABLE void goBack();
    /// The sort toggle.
    Q_INVOKABLE void toggleSort();
    /// The back layer's exit: leaves search, and sort mode when on.
    Q_INVOKABLE void exitAppBarLayer();
    /// Whether the page is in front: mounted, active, and its route the
    /// last present one of its navigator, up through every enclosing one.
    Q_INVOKABLE bool isFrontmost() const;
    /// Keeps at most 256 characters of a typed or pasted search.
    Q_INVOKABLE static QString limitSearch(const QString &text);

    /// The shortcut's decision for one key event: whether it was handled.
    bool handleSearchShortcut(const QKeyEvent &event);

signals:
    void titleChanged();
    void customTitleChanged();
    void isLoadingChanged();
    void searchStateChanged();
    void sortableChanged();
    void compactChanged();
    void loadingChanged();
    /// Any change of the app-bar state, the query being typed included.
    void appBarStateChanged();
    void hasSearchChanged();
    void isSearchingChanged();
    void searchTextChanged();
    void isSortingChanged();
    void routeChanged();
    void sheetCoverChanged();
    /// The search field should take the focus (with its text selected).
    void searchFocusRequested(bool selectAll);

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setAppBarState(const AppBarState &state);
    void setSearchText(const QString &text);
    void tellSearch(const QString &text) const;
    void setSorting(bool sorting);
    void watchWindow(QQuickWindow *window);
    void followRoute();

    QString title_;
    QPointer<QQmlComponent> customTitle_;
    bool isLoading_ = false;
    QJSValue searchStateValue_;
    bool sortable_ = false;
    bool compact_ = false;

    AppBarState appBarState_;
    bool loading_ = false;
    QString searchText_;
    bool isSorting_ = false;

    QPointer<QQuickWindow> window_;
    QPointer<Route> route_;
    QPointer<AnimationValue> cover_;
    ViewScopeAttached *view_ = nullptr;
    QList<QMetaObject::Connection> routeConnections_;
};

} // namespace tovrin
