#pragma once

#include "channel/binary_messenger.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>

namespace tovrin {

/// @brief What a plugin is registered with: the host's end of the channels
/// and the window that holds the application's view.
class PluginRegistrar {
public:
    PluginRegistrar(BinaryMessenger &messenger, QQuickWindow *view, QObject *owner)
        : messenger_(&messenger)
        , view_(view)
        , owner_(owner)
    {
    }

    [[nodiscard]] BinaryMessenger &messenger() const { return *messenger_; }
    /// The window of the application's view; null once it is gone.
    [[nodiscard]] QQuickWindow *view() const { return view_; }
    /// The parent of the plugins registered here: they live as long as it.
    [[nodiscard]] QObject *owner() const { return owner_; }

private:
    BinaryMessenger *messenger_;
    QPointer<QQuickWindow> view_;
    QObject *owner_;
};

/// @brief Registers the host's plugins by key, in order, and owns them.
class PluginRegistry : public QObject {
public:
    PluginRegistry(BinaryMessenger &messenger, QQuickWindow *view);

    /// The registrar for one plugin; the key is recorded in order.
    [[nodiscard]] PluginRegistrar registrarFor(const QString &key);
    [[nodiscard]] const QStringList &keys() const { return keys_; }

private:
    BinaryMessenger *messenger_;
    QQuickWindow *view_;
    QStringList keys_;
};

/// Registers the fifteen plugins in their fixed order, the window plugin
/// last, so that its instance exists once this returns.
void RegisterGeneratedPlugins(PluginRegistry &registry);

} // namespace tovrin
