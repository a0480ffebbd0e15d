#pragma once

#include "state/provider_container.h"
#include "ui/navigator/back_scopes.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QWindow>

namespace tovrin {

/// @brief The window's own keys: the close shortcut (Ctrl+W here, Command+W
/// on macOS) only hides the window, whatever minimise-on-exit says; the quit
/// key (Ctrl+Q) runs the exit from any page; an Escape that the focused item
/// does not take is the back request (the top page leaves when it allows).
/// Every other key passes on.
class WindowShortcuts : public QObject {
public:
    WindowShortcuts(ProviderContainer &container, QWindow *window, QObject *parent = nullptr);
    ~WindowShortcuts() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ProviderContainer *container_;
    QPointer<QWindow> window_;
    /// Set while Escape goes to the window's items (the filter sees it again).
    bool deliveringEscape_ = false;
};

/// @brief The back guard of the home screen (the root navigator's first
/// page sits inside it): a back request leaves the page shown above it when
/// there is one, else closes the window as the close button does (hide
/// with minimise-on-exit and a tray icon to bring the window back, exit
/// through the ordered exit otherwise). The home screen itself never goes.
///
/// The page registered under the shown page label answers first: its own
/// navigator pops when it can. Without it, the request's own navigator is
/// asked. It reaches the run's container through the engine's
/// ProviderScope.
class HomeBackScopeContainer : public tovrin::CommonPopScope {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit HomeBackScopeContainer(QQuickItem *parent = nullptr);

    /// The answer to a back request coming from `request` (null: from no
    /// view, so the root navigator is asked): whether the home screen may
    /// go, never.
    static bool onPop(ProviderContainer &container, const QQuickItem *request);
};

} // namespace tovrin
