#pragma once

// A loopback port for a server under test. Test programs run side by side,
// so a core or server under test listens on one of these, never on a fixed
// port that another program may hold at the same moment.

#include <QHostAddress>
#include <QTcpServer>

namespace tovrin::test {

/// A loopback port free at the moment of asking.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace tovrin::test
