#pragma once

#include "enum/enum.h"
#include "state/provider_container.h"

#include <QCoroTask>

namespace tovrin {

/// @brief The operating-system services the actions call outside the
/// window, tray and proxy settings.
///
/// The defaults change nothing on the machine. The shell installs the
/// platform's implementation through `systemProvider`; tests seed fakes.
class System {
public:
    virtual ~System() = default;

    /// Makes the core able to open the TUN device: `none` when it already
    /// can (nothing was done), `success` when it was authorised now, `error`
    /// when it was not. The default reports `none`.
    virtual QCoro::Task<AuthorizeCode> authorizeCore();
    /// The exit hook, run before the process ends; nothing on this platform.
    virtual QCoro::Task<void> exit();
    /// The back hook of the close path; nothing on this platform.
    virtual QCoro::Task<void> back();
};

/// The process-wide `system`: the platform's once the shell installed it,
/// else the default, made on first use.
[[nodiscard]] System &systemInstance();
/// Installs the platform's `system` for the rest of the process (the shell
/// does, before the container is made); the caller keeps it alive.
void installSystem(System *system);

extern const Provider<System *> systemProvider;

} // namespace tovrin
