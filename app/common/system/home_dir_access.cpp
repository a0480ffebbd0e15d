/*
 * Keeps one process-wide grant function and awaits it on request; with none installed the request
 * ends at once, and a std::exception from the grant is logged instead of reaching the caller.
 */
#include "common/system/home_dir_access.h"

#include "base/common_print.h"

#include <utility>

namespace tovrin {

namespace {

HomeDirAccessGrant &installedGrant()
{
    static HomeDirAccessGrant grant;
    return grant;
}

} // namespace

void setHomeDirAccessGrant(HomeDirAccessGrant grant)
{
    installedGrant() = std::move(grant);
}

QCoro::Task<void> grantHomeDirAccess(QString path)
{
    // The copy keeps the callable alive while it is awaited, even if another grant is installed
    // meanwhile.
    const HomeDirAccessGrant grant = installedGrant();
    if (!grant) {
        co_return;
    }
    try {
        co_await grant(path);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Failed to grant home directory access: ") + errorText(error));
    }
}

} // namespace tovrin
