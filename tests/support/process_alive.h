#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tovrin::test {

/// Whether the process exists and is not a zombie: a core left behind by a
/// process under test shows as alive, one that ended and was reaped or waits
/// to be reaped does not.
inline bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "<pid> (<comm>) <state> ...": the name may itself hold parentheses.
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

} // namespace tovrin::test
