#pragma once

#include "ui/navigator/route.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tovrin {

/// @brief A stack of routes (pages, then popups, sheets and alerts) in one
/// item, with one notion of back and of the current route.
///
/// Each route draws into a layer of its own, its barrier then its content.
/// Levels nest: route k's level holds level k − 1, then route k's layer, so
/// everything below a route is one item (`backdropOf`), which a glass pane
/// above can declare as its backdrop. Routes below stay alive; the level
/// under a route that has arrived and is opaque is hidden.
class Navigator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    /// The first page, shown at once.
    Q_PROPERTY(QQmlComponent *initialPage READ initialPage WRITE setInitialPage NOTIFY initialPageChanged)
    /// Whether the routes' animations may tick (off: they stay muted).
    Q_PROPERTY(bool tickerMode READ tickerMode WRITE setTickerMode NOTIFY tickerModeChanged)
    Q_PROPERTY(bool userGestureInProgress READ userGestureInProgress NOTIFY userGestureInProgressChanged)
    Q_PROPERTY(int depth READ depth NOTIFY historyChanged)
    /// The application's root navigator (the one the shell's actions and
    /// the floating dialogs reach without an item to start from).
    Q_PROPERTY(bool isRoot READ isRoot WRITE setIsRoot NOTIFY isRootChanged)

public:
    explicit Navigator(QQuickItem *parent = nullptr);
    ~Navigator() override;
    Navigator(const Navigator &) = delete;
    Navigator &operator=(const Navigator &) = delete;

    [[nodiscard]] QQmlComponent *initialPage() const { return initialPage_; }
    void setInitialPage(QQmlComponent *page);
    [[nodiscard]] bool tickerMode() const { return tickerMode_; }
    void setTickerMode(bool enabled);
    [[nodiscard]] bool isRoot() const;
    void setIsRoot(bool isRoot);
    /// The navigator that declared itself the root, while it lives.
    [[nodiscard]] static Navigator *root();

    /// Pushes the route (the navigator owns it) with its entry transition.
    void push(Route *route);
    /// Adds the route shown at once, without a transition.
    void add(Route *route);
    /// Pops the current route with the result (its current result when
    /// null); false when nothing can pop or the route handled it itself.
    Q_INVOKABLE bool pop(const QVariant &result = {});
    /// The one back request: asks the current route's guards first; true
    /// when a route (or a layer of one) was popped, false when the first
    /// route lets the request go on or a guard kept the route.
    Q_INVOKABLE bool maybePop();
    Q_INVOKABLE bool canPop() const;
    /// Pops every route above the first one.
    Q_INVOKABLE void popToFirst();
    /// Takes a route out without an exit transition; its result is null.
    void removeRoute(Route *route);

    [[nodiscard]] Route *currentRoute() const;
    [[nodiscard]] Route *firstRoute() const;
    /// Whether the route is in the stack and not leaving it.
    [[nodiscard]] bool isPresent(const Route *route) const;
    /// The routes still present, first to last.
    [[nodiscard]] QList<Route *> history() const;
    [[nodiscard]] int depth() const { return static_cast<int>(history().size()); }

    [[nodiscard]] bool userGestureInProgress() const { return gestures_ > 0; }
    void didStartUserGesture();
    void didStopUserGesture();

    /// Everything below the route, as one item (null for the first route).
    Q_INVOKABLE QQuickItem *backdropOf(tovrin::Route *route) const;

    /// The nearest navigator above the item.
    [[nodiscard]] static Navigator *of(const QQuickItem *item);
    /// The route whose layer holds the item, or null.
    [[nodiscard]] static Route *routeOf(const QQuickItem *item);

signals:
    void initialPageChanged();
    void tickerModeChanged();
    void userGestureInProgressChanged();
    void historyChanged();
    void isRootChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct Entry {
        QPointer<Route> route;
        QQuickItem *level = nullptr;
        bool present = true;
    };

    void insert(Route *route);
    void finalize(Route *route);
    void updateLevels();
    [[nodiscard]] int indexOf(const Route *route) const;
    [[nodiscard]] Route *presentNeighbour(int index, int step) const;

    std::vector<Entry> entries_;
    QPointer<QQmlComponent> initialPage_;
    bool tickerMode_ = true;
    int gestures_ = 0;
};

/// @brief The application's root navigator as a process-wide key: the
/// navigator that declared itself the root (`isRoot`), while it lives.
struct RootNavigatorKey {
    [[nodiscard]] Navigator *currentState() const { return Navigator::root(); }
    /// The navigator's item: dialogs opened on it go onto the root.
    [[nodiscard]] QQuickItem *currentContext() const { return Navigator::root(); }
};
inline constexpr RootNavigatorKey rootNavigatorKey{};

} // namespace tovrin
