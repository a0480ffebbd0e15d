#pragma once

#include "ui/navigator/route.h"

#include <QCoroTask>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tovrin {

class ScopeTracker;

/// @brief Whether the page below is the active one. No page host of this
/// application places one, so `isActiveOf` reads true everywhere.
class PageActivityScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit PageActivityScope(QQuickItem *parent = nullptr);
    [[nodiscard]] bool active() const { return active_; }
    void setActive(bool active);

    /// The nearest scope's flag; true without one.
    [[nodiscard]] static bool isActiveOf(const QQuickItem *item);

signals:
    void activeChanged();

private:
    bool active_ = true;
};

/// @brief Lets a page take the back action over.
///
/// Without `onPop` (`popHandler` in QML, which reads on-prefixed names as
/// signal handlers) it adds nothing. With it, a back request first closes
/// the newest layer the page has open in its route's local history (without
/// asking `onPop`); otherwise it asks `onPop` (a function answering a bool
/// or a promise of one) and pops the page only on true, and only while the
/// scope is still there. A guarded page cannot be dragged back.
class CommonPopScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJSValue popHandler READ onPop WRITE setOnPop NOTIFY onPopChanged)

public:
    using Handler = std::function<QCoro::Task<bool>()>;

    explicit CommonPopScope(QQuickItem *parent = nullptr);
    ~CommonPopScope() override;
    CommonPopScope(const CommonPopScope &) = delete;
    CommonPopScope &operator=(const CommonPopScope &) = delete;

    [[nodiscard]] QJSValue onPop() const { return onPop_; }
    void setOnPop(const QJSValue &handler);
    /// The same from C++.
    void setHandler(Handler handler);

    /// Pops the page when `leave` and the scope is still there (the answer
    /// of an asynchronous onPop comes back through here).
    Q_INVOKABLE void answer(bool leave);

signals:
    void onPopChanged();

private:
    [[nodiscard]] bool hasHandler() const { return onPop_.isCallable() || static_cast<bool>(handler_); }
    void follow();
    void blocked();

    ScopeTracker *tracker_ = nullptr;
    QPointer<Route> route_;
    int guard_ = 0;
    QJSValue onPop_;
    Handler handler_;
};

/// @brief Makes an open app-bar layer (search, sort) part of its route's
/// back history for as long as the scope lives: a back request closes the
/// layer (`exit`) before it can leave the page.
///
/// The entry is registered after the next frame, so a layer opened and
/// closed within one frame registers nothing; a layer closed by its own
/// control removes its entry without `exit`.
class BackLayerScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit BackLayerScope(QQuickItem *parent = nullptr);
    ~BackLayerScope() override;
    BackLayerScope(const BackLayerScope &) = delete;
    BackLayerScope &operator=(const BackLayerScope &) = delete;

    [[nodiscard]] bool registered() const { return entry_ != nullptr; }

signals:
    /// A back request consumed the layer: close it.
    void exit();

private:
    void dependenciesChanged();
    void detach();
    void handleRemove();

    ScopeTracker *routeTracker_ = nullptr;
    ScopeTracker *activityTracker_ = nullptr;
    QPointer<Route> route_;
    std::shared_ptr<LocalHistoryEntry> entry_;
    bool removing_ = false;
    bool active_ = true;
    bool known_ = false;
    int generation_ = 0;
};

} // namespace tovrin
