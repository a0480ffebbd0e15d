/*
 * Reads and changes the DNS servers of a macOS network service by running networksetup. The tool
 * addresses services by name while the routing table knows only devices, so the default service
 * takes two steps: route gives the device, and the service order listing maps it to a name. The
 * output of each tool goes through a static parser that needs no process. A failed run or an
 * unrecognised answer ends a lookup with none.
 */
#include "plugins/dns/macos_dns.h"

#include <QRegularExpression>

#include <utility>

namespace tovrin {
namespace {

const QString networksetup = QStringLiteral("networksetup");

} // namespace

MacOS::MacOS(ProcessRun process)
    : process_(std::move(process))
{
}

QStringList MacOS::parseDnsServers(const QString &output)
{
    // The output ends with a line break, which would otherwise become an extra, empty server in
    // the split below.
    const QString trimmed = output.trimmed();
    // A service without servers of its own is reported as a sentence, which must not be taken for
    // a server.
    if (trimmed.startsWith(QStringLiteral("There aren't any DNS Servers set on"))) {
        return {};
    }
    return trimmed.split(QLatin1Char('\n'));
}

std::optional<QString> MacOS::parseDefaultInterface(const QString &output)
{
    QString line;
    for (const QString &candidate : output.split(QLatin1Char('\n'))) {
        if (candidate.contains(QStringLiteral("interface:"))) {
            line = candidate;
            break;
        }
    }
    // "interface: en0" splits into exactly two parts. If no line matched, the empty string splits
    // into one part and gives none.
    const QStringList parts = line.trimmed().split(QLatin1Char(' '));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    return parts.at(1);
}

std::optional<QString> MacOS::parseServiceName(const QString &output, const QString &interfaceName)
{
    QString block;
    // Blank lines separate the services; within a block, the numbered line holds the name and a
    // later line the device.
    for (const QString &candidate : output.split(QStringLiteral("\n\n"))) {
        if (candidate.contains(QStringLiteral("Device: ") + interfaceName)) {
            block = candidate;
            break;
        }
    }
    static const QRegularExpression numbered(QStringLiteral("^\\(\\d+\\).*"));
    static const QRegularExpression named(QStringLiteral("^\\(\\d+\\)\\s+(.+)$"));
    QString line;
    // The first block can begin with the tool's explanatory line, so the numbered line is searched
    // for rather than assumed to be first. A disabled service carries an asterisk instead of a
    // number and therefore gives none.
    for (const QString &candidate : block.split(QLatin1Char('\n'))) {
        if (numbered.match(candidate).hasMatch()) {
            line = candidate;
            break;
        }
    }
    // "(2) USB LAN" gives "USB LAN": the capture runs to the end of the line, so spaces inside a
    // name survive. With no line found, the empty string does not match.
    const QRegularExpressionMatch match = named.match(line.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString name = match.captured(1).trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

QCoro::Task<std::optional<QStringList>> MacOS::readDnsServers(QString service)
{
    auto reading = runDnsTool(process_, networksetup, {QStringLiteral("-getdnsservers"), service});
    const auto result = co_await std::move(reading);
    if (!result) {
        co_return std::nullopt;
    }
    co_return parseDnsServers(result->standardOutput);
}

QCoro::Task<bool> MacOS::writeDnsServers(QString service, QStringList servers)
{
    QStringList arguments{QStringLiteral("-setdnsservers"), service};
    if (servers.isEmpty()) {
        // networksetup expects this literal word to clear the list; it has no form with the
        // servers simply left out.
        arguments.append(QStringLiteral("Empty"));
    } else {
        arguments.append(servers);
    }
    auto writing = runDnsTool(process_, networksetup, std::move(arguments));
    co_return (co_await std::move(writing)).has_value();
}

QCoro::Task<std::optional<QString>> MacOS::resolveDefaultService()
{
    auto route = runDnsTool(
        process_, QStringLiteral("route"), {QStringLiteral("-n"), QStringLiteral("get"), QStringLiteral("default")});
    const auto routeResult = co_await std::move(route);
    if (!routeResult) {
        co_return std::nullopt;
    }
    const auto interfaceName = parseDefaultInterface(routeResult->standardOutput);
    if (!interfaceName) {
        co_return std::nullopt;
    }
    auto order = runDnsTool(process_, networksetup, {QStringLiteral("-listnetworkserviceorder")});
    const auto orderResult = co_await std::move(order);
    if (!orderResult) {
        co_return std::nullopt;
    }
    co_return parseServiceName(orderResult->standardOutput, *interfaceName);
}

MacOS &macOS()
{
    // Built on the first call; the language guarantees a single initialisation even when threads
    // race for it.
    static MacOS instance(processRun());
    return instance;
}

} // namespace tovrin
