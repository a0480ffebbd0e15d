/*
 * Reads and changes the DNS servers of a network link by running resolvectl, and finds the default
 * link in the kernel's routing table. The interface name from resolveDefaultService is what the
 * read and write methods take as their service. The parsing is kept in static functions that work
 * on plain text, apart from the processes and files. Failures come back as an empty optional or
 * false.
 */
#include "plugins/dns/linux_dns.h"

#include "base/common_print.h"

#include <QFile>
#include <QRegularExpression>

#include <limits>
#include <utility>

namespace tovrin {
namespace {

const QString resolvectl = QStringLiteral("resolvectl");

// Linux limits interface names to 15 characters, which sets the upper bound here.
bool isInterfaceName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.:-]{1,15}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

LinuxDns::LinuxDns(ProcessRun process, ProcessRunner::ToolLookup findProgram, QString routeTable)
    : process_(std::move(process))
    , findProgram_(std::move(findProgram))
    , routeTable_(std::move(routeTable))
{
}

std::optional<QStringList> LinuxDns::parseLinkServers(const QString &output, const QString &interfaceName)
{
    // The parentheses and colon make the name match whole: "(eth0):" is not found in a line for
    // eth01.
    const QString marker = QStringLiteral("(%1):").arg(interfaceName);
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(marker);
        if (line.startsWith(QStringLiteral("Link ")) && at >= 0) {
            // A link line with nothing after the marker gives an empty list, which is a successful
            // answer; only a missing line gives none.
            return line.mid(at + marker.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
    }
    return std::nullopt;
}

std::optional<QString> LinuxDns::parseDefaultRoute(const QString &table)
{
    std::optional<QString> best;
    qint64 bestMetric = std::numeric_limits<qint64>::max();
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first
    // line names the columns.
    const QStringList lines = table.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // A default route has both destination and mask zero. The destination alone would not do,
        // since a route to the lower half of the address space also starts at zero but has a
        // non-zero mask. The size test comes first because it guards the access to field 7.
        if (fields.size() < 8 || fields.at(1) != QStringLiteral("00000000")
            || fields.at(7) != QStringLiteral("00000000")) {
            continue;
        }
        bool ok = false;
        const qint64 metric = fields.at(6).toLongLong(&ok);
        // Strictly less, so the first of equal metrics stays: eth0 at 100 is kept against wlan0 at
        // 100, but replaced by wlan0 at 50.
        if (ok && metric < bestMetric) {
            bestMetric = metric;
            best = fields.at(0);
        }
    }
    // The name later becomes a resolvectl argument. An implausible one ends the search without
    // trying the next best route.
    if (best && !isInterfaceName(*best)) {
        return std::nullopt;
    }
    return best;
}

QCoro::Task<std::optional<QStringList>> LinuxDns::readDnsServers(QString service)
{
    auto reading = runDnsTool(process_, resolvectl, {QStringLiteral("dns"), service});
    const auto result = co_await std::move(reading);
    if (!result) {
        co_return std::nullopt;
    }
    auto servers = parseLinkServers(result->standardOutput, service);
    if (!servers) {
        commonPrint.log(QStringLiteral("resolvectl dns gave no line for ") + service);
    }
    co_return servers;
}

QCoro::Task<bool> LinuxDns::writeDnsServers(QString service, QStringList servers)
{
    // With a link and no servers, "resolvectl dns" prints the current servers instead of setting
    // any, so an empty list needs "revert", which resets the link's own DNS settings.
    QStringList arguments = servers.isEmpty() ? QStringList{QStringLiteral("revert"), service}
                                              : QStringList{QStringLiteral("dns"), service} + servers;
    auto writing = runDnsTool(process_, resolvectl, std::move(arguments));
    co_return (co_await std::move(writing)).has_value();
}

QCoro::Task<std::optional<QString>> LinuxDns::resolveDefaultService()
{
    if (findProgram_(resolvectl).isEmpty()) {
        // The flag limits only the message; the lookup itself is repeated on each call.
        if (!reportedMissing_) {
            reportedMissing_ = true;
            commonPrint.log(QStringLiteral("resolvectl not found: the system DNS is left as it is"));
        }
        co_return std::nullopt;
    }
    QFile file(routeTable_);
    if (!file.open(QIODevice::ReadOnly)) {
        co_return std::nullopt;
    }
    co_return parseDefaultRoute(QString::fromLatin1(file.readAll()));
}

} // namespace tovrin
