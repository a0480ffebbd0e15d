/*
 * Gives System operations defaults that finish at once, and keeps the process-wide instance that
 * systemProvider hands out.
 */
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

namespace {

System *&installedSystem()
{
    static System *installed = nullptr;
    return installed;
}

} // namespace

System &systemInstance()
{
    // Looked up on each call, so installing null brings back the fallback, which is built on first
    // need.
    if (System *const installed = installedSystem()) {
        return *installed;
    }
    static System fallback;
    return fallback;
}

void installSystem(System *system)
{
    installedSystem() = system;
}

const Provider<System *> systemProvider(QStringLiteral("systemProvider"), [](Ref &) { return &systemInstance(); });

} // namespace tovrin
