/*
 * Gives rootNavigatorProvider a static default navigator that never pops and outlives the
 * containers using it.
 */
#include "providers/seams/root_navigator.h"

namespace tovrin {
namespace {

RootNavigator firstPageOnly;

} // namespace

const Provider<RootNavigator *> rootNavigatorProvider(
    QStringLiteral("rootNavigatorProvider"), [](Ref &) -> RootNavigator * { return &firstPageOnly; });

} // namespace tovrin
