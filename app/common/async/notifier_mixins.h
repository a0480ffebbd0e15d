#pragma once

#include "state/provider_container.h"

#include <QList>

namespace tovrin {

/// @brief A notifier whose state is replaced through update(change): the
/// result is kept only when it differs from the current state by the state's
/// own equality, so an unchanged settings record notifies nobody. The
/// settings patch, behaviour and network settings, excluded Wi-Fi names and
/// list-screen selections use it.
template <typename T> class AutoDisposeNotifierMixin : public Notifier<T> {
};

/// @brief An asynchronous list notifier whose loaded list can be set
/// directly: setValue(list) makes the state "loaded, holding list". The rule
/// providers, scripts, icon sets and global rules use it.
template <typename T> class AsyncNotifierMixin : public AsyncNotifier<QList<T>> {
};

} // namespace tovrin
