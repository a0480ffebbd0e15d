#pragma once

#include "enum/enum_table.h"
#include "ui/navigator/animation_controller.h"
#include "ui/navigator/route_result.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace tovrin {

class Navigator;

/// What a back request does to a route: pop it, leave it (a guard vetoed),
/// or hand the request on (the first route has nothing to pop to).
enum class PopDisposition { pop, doNotPop, bubble };

template <> struct EnumInfo<PopDisposition> {
    using E = PopDisposition;
    static constexpr std::string_view typeName = "PopDisposition";
    static constexpr std::array table{
        TOVRIN_MEMBER(pop),
        TOVRIN_MEMBER(doNotPop),
        TOVRIN_MEMBER(bubble),
    };
};
static_assert(enumTableInOrder<PopDisposition>());

/// @brief A layer of a page's own back history (an open search, a sort
/// mode): a back request removes the newest one instead of the page.
struct LocalHistoryEntry {
    /// Runs when the route removes the entry, by a back request or not.
    std::function<void()> onRemove;
    /// Whether the app bar shows a close control of its own for the entry.
    bool impliesAppBarDismissal = true;
};

/// @brief A guard a page puts on its route's pop: `canPop` says whether a
/// back request may pop; `onPopInvoked` hears every back request, popped
/// or not.
struct PopGuard {
    std::function<bool()> canPop;
    std::function<void(bool didPop, const QVariant &result)> onPopInvoked;
};

/// @brief One entry of a navigator's stack: a page, popup, sheet or alert.
///
/// The navigator installs a route (its layer is built), pushes or adds it,
/// tells it about its neighbours, pops it and, once its exit has run,
/// disposes of it. A route with an animation controller transitions in and
/// out; its secondary animation follows the next route's.
class Route : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isCurrent READ isCurrent NOTIFY stateChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY stateChanged)
    Q_PROPERTY(bool isFirst READ isFirst NOTIFY stateChanged)
    Q_PROPERTY(tovrin::AnimationValue *animation READ animation CONSTANT)
    Q_PROPERTY(tovrin::AnimationValue *secondaryAnimation READ secondaryAnimation CONSTANT)

public:
    explicit Route(QObject *parent = nullptr);
    ~Route() override;
    Route(const Route &) = delete;
    Route &operator=(const Route &) = delete;

    [[nodiscard]] Navigator *navigator() const;
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] bool isFirst() const;
    /// Whether the route hides what lies below once it has arrived.
    [[nodiscard]] virtual bool opaque() const { return true; }
    /// Whether dialogs opened from inside the route open above it (alerts
    /// and sheets) rather than on the root navigator.
    [[nodiscard]] virtual bool hostsAlerts() const { return false; }
    [[nodiscard]] bool offstage() const { return offstage_; }
    void setOffstage(bool offstage);

    /// The route's own animation: its controller, or always complete.
    [[nodiscard]] AnimationValue *animation() const;
    [[nodiscard]] AnimationController *controller() const { return controller_; }
    /// Follows the animation of the route above (always dismissed without).
    [[nodiscard]] ProxyAnimation *secondaryAnimation() const { return secondary_; }

    /// The item the route draws into (its barrier, then its content); made
    /// when the navigator installs the route.
    [[nodiscard]] QQuickItem *layer() const { return layer_; }

    /// Completed once, when the route pops (with its result) or goes
    /// without popping (with null).
    [[nodiscard]] const RouteResult &popped() const { return popped_; }
    /// The result of a pop that brings none.
    [[nodiscard]] virtual QVariant currentResult() const { return {}; }
    /// The item that had the keys when the route took them; null when it
    /// took none.
    [[nodiscard]] virtual QQuickItem *keysTakenFrom() const { return nullptr; }

    /// Guards: the id to remove one with.
    int addPopGuard(PopGuard guard);
    void removePopGuard(int id);
    [[nodiscard]] PopDisposition popDisposition() const;
    /// Tells every guard of a back request.
    void onPopInvoked(bool didPop, const QVariant &result);

    void addLocalHistoryEntry(const std::shared_ptr<LocalHistoryEntry> &entry);
    /// Removes the entry (running its onRemove) if the route holds it.
    void removeLocalHistoryEntry(const std::shared_ptr<LocalHistoryEntry> &entry);
    [[nodiscard]] bool willHandlePopInternally() const { return !localHistory_.empty(); }
    [[nodiscard]] qsizetype localHistoryCount() const { return qsizetype(localHistory_.size()); }
    /// Whether an entry of the local history asks the app bar for a back
    /// control of its own.
    [[nodiscard]] bool localHistoryImpliesDismissal() const;

    // Called by the navigator, in this order over a route's life.
    virtual void install(QQuickItem *level);
    virtual void didAdd();
    virtual void didPush();
    virtual void didChangePrevious(Route *previous);
    virtual void didChangeNext(Route *next);
    /// Whether the route moves along with `next` on top of it (its
    /// secondary animation follows next's); otherwise it stays as it is.
    [[nodiscard]] virtual bool canTransitionTo(const Route *next) const;
    virtual void didPopNext(Route *next);
    /// A back or explicit pop: false when the route handled it itself (a
    /// local history entry went), else the route completes and leaves.
    virtual bool didPop(const QVariant &result);
    /// Completes the route's result (with the current result when none).
    virtual void didComplete(const QVariant &result);
    /// Lets go of the layer and everything in it.
    virtual void dispose();

signals:
    void stateChanged();
    void localHistoryChanged();

protected:
    /// The controller the route animates with; none for a route that shows
    /// at once.
    virtual AnimationController *createAnimationController() { return nullptr; }
    /// Builds what the route shows into its layer.
    virtual void buildContent(QQuickItem *layer) = 0;

private:
    friend class Navigator;
    void setNavigator(Navigator *navigator);

    QPointer<Navigator> navigator_;
    AnimationController *controller_ = nullptr;
    ProxyAnimation *secondary_ = nullptr;
    QPointer<QQuickItem> layer_;
    RouteResult popped_;
    bool offstage_ = false;
    int nextGuardId_ = 0;
    std::vector<std::pair<int, PopGuard>> guards_;
    std::vector<std::shared_ptr<LocalHistoryEntry>> localHistory_;
};

/// Whether the item is a route's layer (the scope test for the route an
/// item belongs to).
[[nodiscard]] bool isRouteLayer(const QQuickItem *item);

/// @brief The item a route draws into; finds the route an item belongs to.
class RouteLayer : public QQuickItem {
    Q_OBJECT

public:
    RouteLayer(Route *route, QQuickItem *parent);
    [[nodiscard]] Route *route() const { return route_; }

private:
    QPointer<Route> route_;
};

} // namespace tovrin
