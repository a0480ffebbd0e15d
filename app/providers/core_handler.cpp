/*
 * Gives the state layer the process-wide core controller, without owning it.
 */
#include "providers/core_handler.h"

namespace tovrin {

const Provider<CoreController *> coreHandlerProvider(
    QStringLiteral("coreHandlerProvider"), [](Ref &) { return &coreController(); });

} // namespace tovrin
