#pragma once

#include "ui/navigator/drag_back_route.h"
#include "ui/navigator/route.h"

#include <QPointer>
#include <QQmlComponent>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace tovrin {

class RouteScope;
class SharedXPageTransition;

/// A page as its opener gives it: the component it is made from (in the
/// component's own context) and the properties it starts with. A page can
/// be made again from it, as a re-push does.
struct PageSpec {
    QPointer<QQmlComponent> component;
    QVariantMap properties;
};

/// Begins making the component's item under `parent` (the caller
/// completes it with `completeCreate`); null (and a warning) when it fails.
QQuickItem *createItem(QQmlComponent *component, const QVariantMap &properties, QQuickItem *parent);
/// Makes the page under `parent`, filling it; null (and a warning) when
/// the component fails.
QQuickItem *buildPage(const PageSpec &page, QQuickItem *parent);
/// Keeps `child` the size of its parent item.
void fillParent(QQuickItem *child);
/// Makes the item the accessible node of a route: one pane that holds the
/// route's page.
void markRouteNode(QQuickItem *item);
/// Gives the item an accessible node of this role and name (an empty name
/// leaves the name alone).
void markAccessible(QQuickItem *item, int role, const QString &name = {});

/// @brief The page routes: the first page (shown at once), and the pages
/// pushed in the mobile layout (450 ms) and the desktop layout (200 ms).
///
/// Pushed pages can be dragged back (see DragBackDetector and
/// DragBackRouteMixin). Their entry starts one frame late, after the new page has been
/// built and laid out once. A page can register `pageResult`, the value a
/// pop without a result brings back.
class PageRoute : public tovrin::Route, public DragBackRouteMixin {
    Q_OBJECT
    Q_PROPERTY(bool dragBack READ dragBack NOTIFY dragBackChanged)

public:
    /// `container`: a page that grows out of an element of the page below
    /// (300 ms), drawn by its subclass; the page below stays as it is.
    enum class Kind { first, mobile, desktop, container };

    PageRoute(Kind kind, PageSpec page, QObject *parent = nullptr);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] QQuickItem *page() const { return page_; }
    /// Wraps the page as it is made (the desktop push's drop watch).
    void setPageWrapper(std::function<QQuickItem *(QQuickItem *parent)> wrapper) { wrapper_ = std::move(wrapper); }

    void setPageResult(std::function<QVariant()> result) { pageResult_ = std::move(result); }
    [[nodiscard]] QVariant currentResult() const override;
    [[nodiscard]] QQuickItem *keysTakenFrom() const override { return keysTakenFrom_; }

    void didPush() override;
    void didChangePrevious(Route *previous) override;
    /// Only a page pushed above moves a page: popups, sheets and alerts
    /// leave it where it stands, in full view.
    [[nodiscard]] bool canTransitionTo(const Route *next) const override;
    /// The mobile page's transition (null for the other kinds).
    [[nodiscard]] SharedXPageTransition *transition() const;

signals:
    void dragBackChanged();

protected:
    AnimationController *createAnimationController() override;
    void buildContent(QQuickItem *layer) override;
    /// Places the page for the route's animations and the drag.
    virtual void updateTransition();
    [[nodiscard]] QQuickItem *transitionBox() const { return box_; }
    void onDragBackChanged() override { emit dragBackChanged(); }

private:
    /// Moves the keyboard onto a pushed page that has not taken it itself.
    void takeKeyboard();

    void updateArriving();
    [[nodiscard]] double readingDirection() const;

    Kind kind_;
    PageSpec spec_;
    std::function<QQuickItem *(QQuickItem *parent)> wrapper_;
    std::function<QVariant()> pageResult_;
    QPointer<QQuickItem> box_;
    QPointer<RouteScope> scope_;
    QPointer<SharedXPageTransition> transition_;
    QPointer<QQuickItem> page_;
    QPointer<QQuickItem> keysTakenFrom_;
};

/// The page route of the mobile layout.
class CommonRoute : public tovrin::PageRoute {
    Q_OBJECT

public:
    explicit CommonRoute(PageSpec page, QObject *parent = nullptr)
        : PageRoute(Kind::mobile, std::move(page), parent)
    {
    }
};

/// The page route of the desktop layout: a fade, and nothing for the page below.
class CommonDesktopRoute : public tovrin::PageRoute {
    Q_OBJECT

public:
    explicit CommonDesktopRoute(PageSpec page, QObject *parent = nullptr)
        : PageRoute(Kind::desktop, std::move(page), parent)
    {
    }
};

/// Whether the item lays out right to left: the nearest LayoutMirroring
/// that reaches it, else the application's direction.
[[nodiscard]] bool isMirrored(const QQuickItem *item);

} // namespace tovrin
