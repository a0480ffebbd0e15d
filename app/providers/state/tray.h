#pragma once

#include "models/proxy_state.h"
#include "models/tray_state.h"
#include "models/tray_title_state.h"
#include "state/provider_container.h"

#include <QHash>
#include <QString>

#include <cstdint>

/// @brief What the shell's managers turn into effects: the tray menu and its
/// title, the delays the tray's group menus show, the system proxy and
/// whether the system DNS is patched.
///
/// Each watches only the fields (or small records of fields) it uses, so a
/// change of another field of the same settings section recomputes none.

namespace tovrin {

extern const Provider<TrayState> trayStateProvider;
extern const Provider<TrayTitleState> trayTitleStateProvider;

/// Group name to (member name to delay in milliseconds).
using TrayDelays = QHash<QString, QHash<QString, std::int64_t>>;

/// The delays of the shown groups' members, each that of the proxy the
/// member really resolves to. An unknown delay (0) is left out, failures
/// (negative) are kept; a group without any known delay is left out.
extern const Provider<TrayDelays> trayDelaysProvider;

/// What the system proxy is set to; `isStart` is false while suspended, so
/// the system proxy is cleared then.
extern const Provider<ProxyState> proxyStateProvider;

/// True exactly when the automatic system DNS is on, safe mode is off, the
/// proxy runs, and TUN is enabled and authorized.
extern const Provider<bool> shouldPatchSystemDnsProvider;

} // namespace tovrin
