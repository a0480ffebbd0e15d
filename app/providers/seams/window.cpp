#include "providers/seams/window.h"

namespace tovrin {

const Provider<Window *> windowProvider(QStringLiteral("windowProvider"), [](Ref &) -> Window * { return nullptr; });

} // namespace tovrin
