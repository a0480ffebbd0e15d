#include "base/constants.h"

#include <QRandomGenerator>

namespace tovrin {

namespace {

QString drawSocketPath()
{
    return QStringLiteral("/tmp/PondrelSocket_%1.sock").arg(QRandomGenerator::global()->bounded(10000));
}

QString &drawnSocketPath()
{
    static QString path = drawSocketPath();
    return path;
}

} // namespace

const QString &unixSocketPath()
{
    return drawnSocketPath();
}

const QString &redrawUnixSocketPath()
{
    QString &path = drawnSocketPath();
    const QString taken = path;
    while (path == taken) {
        path = drawSocketPath();
    }
    return path;
}

} // namespace tovrin
