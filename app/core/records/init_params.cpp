/*
 * Prepares the initClash argument as JSON and as masked text, and hashes the same two fields its
 * defaulted equality compares.
 */
#include "core/records/init_params.h"

#include "base/secret_text.h"

#include <QHash>

namespace tovrin {

std::size_t InitParams::hash() const
{
    return qHashMulti(0, homeDir, version);
}

QString InitParams::toString() const
{
    return maskedSecretText(
        QStringLiteral("InitParams(homeDir: %1, version: %2)").arg(homeDir, QString::number(version)));
}

Json InitParams::toJson() const
{
    return Json{{"home-dir", homeDir}, {"version", version}};
}

} // namespace tovrin
