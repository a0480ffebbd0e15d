#include "base/constants.h"

#include <QRandomGenerator>

namespace tovrin {

const QString &unixSocketPath()
{
    static const QString path
        = QStringLiteral("/tmp/PondrelSocket_%1.sock").arg(QRandomGenerator::global()->bounded(10000));
    return path;
}

} // namespace tovrin
