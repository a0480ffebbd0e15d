#include "providers/seams/system.h"

namespace tovrin {

QCoro::Task<AuthorizeCode> System::authorizeCore()
{
    co_return AuthorizeCode::none;
}

QCoro::Task<void> System::exit()
{
    co_return;
}

QCoro::Task<void> System::back()
{
    co_return;
}

System &systemInstance()
{
    static System instance;
    return instance;
}

const Provider<System *> systemProvider(QStringLiteral("systemProvider"), [](Ref &) { return &systemInstance(); });

} // namespace tovrin
