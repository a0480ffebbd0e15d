#pragma once

// CIDR validation for the settings forms and CIDR subtraction for the VPN's
// route list. Both address families are handled exactly: IPv6 uses 128-bit
// arithmetic, never floating point.

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace tovrin {

/// True when the text is an IPv4 or IPv6 CIDR in its plain form: a decimal
/// prefix without leading zeros, no zone, IPv4 as four decimal octets.
[[nodiscard]] bool isCidr(const QString &text);

/// The smallest list of aligned CIDR blocks covering exactly the addresses of
/// `include` that are not in `exclude`: IPv4 blocks first, then IPv6, each in
/// ascending address order. A family that `include` does not mention counts
/// as its whole address space; unparseable entries are ignored and host bits
/// are cleared.
[[nodiscard]] QStringList subtractCidrs(const QStringList &include, const QStringList &exclude);

/// subtractCidrs() on a background thread, with copies of both lists.
[[nodiscard]] QCoro::Task<QStringList> subtractCidrsTask(QStringList include, QStringList exclude);

} // namespace tovrin
