#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tovrin {

/// Gives the core access to the home directory where the platform asks for
/// it. The shell installs the platform's grant; until then nothing is asked.
using HomeDirAccessGrant = std::function<QCoro::Task<void>(QString path)>;
void setHomeDirAccessGrant(HomeDirAccessGrant grant);

/// `System.grantHomeDirAccess`: a failure is only logged.
QCoro::Task<void> grantHomeDirAccess(QString path);

} // namespace tovrin
