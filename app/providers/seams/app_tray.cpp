#include "providers/seams/app_tray.h"

namespace tovrin {

const Provider<AppTray *> appTrayProvider(
    QStringLiteral("appTrayProvider"), [](Ref &) -> AppTray * { return nullptr; });

} // namespace tovrin
