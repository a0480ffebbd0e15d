#pragma once

#include "state/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace tovrin {

/// @brief The window's own keys: the close shortcut (Ctrl+W here, Command+W
/// on macOS) only hides the window, whatever minimise-on-exit says; the quit
/// key (Ctrl+Q) runs the exit from any page; Escape leaves the top page when
/// it allows. Every other key passes on.
class WindowShortcuts : public QObject {
public:
    WindowShortcuts(ProviderContainer &container, QWindow *window, QObject *parent = nullptr);
    ~WindowShortcuts() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ProviderContainer *container_;
    QPointer<QWindow> window_;
};

/// @brief The back guard of the home screen: a back request leaves the page
/// shown above it when there is one, else closes the window as the close
/// button does (hide with minimise-on-exit, exit otherwise).
class HomeBackScopeContainer {
public:
    explicit HomeBackScopeContainer(ProviderContainer &container)
        : container_(&container)
    {
    }

    /// Whether the guard lets the home screen itself go: never.
    bool onPop() const;

private:
    ProviderContainer *container_;
};

} // namespace tovrin
