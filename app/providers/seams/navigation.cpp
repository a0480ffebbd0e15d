/*
 * Makes navigationProvider answer with NoNavigation, an empty list of destinations, until it is
 * overridden.
 */
#include "providers/seams/navigation.h"

namespace tovrin {

const Provider<std::shared_ptr<const Navigation>> navigationProvider(QStringLiteral("navigationProvider"),
    [](Ref &) -> std::shared_ptr<const Navigation> { return std::make_shared<const NoNavigation>(); });

} // namespace tovrin
