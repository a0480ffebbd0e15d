/*
 * Builds networksetup command lines and runs them for the enabled network services. A start or
 * stop lists the services, joins the commands of each into one list and hands that to the shared
 * runner as a single run. No service list is kept between calls, so a service added later is
 * picked up by the next one. A listing that fails ends as an empty list, which the runner answers
 * with false and no recorded command.
 */
#include "plugins/proxy/macos_proxy.h"

namespace tovrin {
namespace {

ProxyCommand networksetupCommand(QStringList arguments)
{
    return ProxyCommand{QString::fromLatin1(MacosProxyCommands::networksetup), std::move(arguments)};
}

} // namespace

QStringList MacosProxyCommands::parseNetworkServices(const QString &output)
{
    QStringList services;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        // The lines "An asterisk (*) denotes that a network service is disabled.", "Wi-Fi" and
        // "*Thunderbolt Bridge" give just Wi-Fi. The empty test also drops the piece that split
        // leaves after the final newline.
        if (name.isEmpty() || name.startsWith(QStringLiteral("An asterisk ")) || name.startsWith(QLatin1Char('*'))) {
            continue;
        }
        services.append(name);
    }
    return services;
}

std::vector<ProxyCommand> MacosProxyCommands::buildStart(
    const QString &service, int port, const QStringList &bypassDomain)
{
    const QString host = QStringLiteral("127.0.0.1");
    const QString portText = QString::number(port);
    // Seven commands per service, none of them allowed to fail, so after a refused address the
    // bypass list and the states are not reached.
    return {
        networksetupCommand({QStringLiteral("-setwebproxy"), service, host, portText}),
        networksetupCommand({QStringLiteral("-setsecurewebproxy"), service, host, portText}),
        networksetupCommand({QStringLiteral("-setsocksfirewallproxy"), service, host, portText}),
        buildProxyBypass(service, bypassDomain),
        networksetupCommand({QStringLiteral("-setwebproxystate"), service, QStringLiteral("on")}),
        networksetupCommand({QStringLiteral("-setsecurewebproxystate"), service, QStringLiteral("on")}),
        networksetupCommand({QStringLiteral("-setsocksfirewallproxystate"), service, QStringLiteral("on")}),
    };
}

std::vector<ProxyCommand> MacosProxyCommands::buildStop(const QString &service)
{
    const QString off = QStringLiteral("off");
    return {
        networksetupCommand({QStringLiteral("-setautoproxystate"), service, off}),
        networksetupCommand({QStringLiteral("-setwebproxystate"), service, off}),
        networksetupCommand({QStringLiteral("-setsecurewebproxystate"), service, off}),
        networksetupCommand({QStringLiteral("-setsocksfirewallproxystate"), service, off}),
        buildProxyBypass(service, {}),
    };
}

ProxyCommand MacosProxyCommands::buildProxyBypass(const QString &service, const QStringList &domains)
{
    QStringList arguments{QStringLiteral("-setproxybypassdomains"), service};
    const QStringList patterns = bypassHostPatterns(domains);
    // Tested after filtering, so a list whose entries were all rejected, such as one holding just
    // "-x", counts as empty too. networksetup takes the word Empty as the request to clear the
    // list.
    if (patterns.isEmpty()) {
        arguments.append(QStringLiteral("Empty"));
    } else {
        arguments.append(patterns);
    }
    return networksetupCommand(std::move(arguments));
}

MacosProxy::MacosProxy(const ProxyCommandRunner &runner)
    : runner_(runner)
{
}

QCoro::Task<QStringList> MacosProxy::networkServices() const
{
    try {
        auto listing = runner_.process(
            QString::fromLatin1(MacosProxyCommands::networksetup), {QStringLiteral("-listallnetworkservices")});
        const ProcessOutput result = co_await std::move(listing);
        if (result.exitCode != 0) {
            co_return QStringList();
        }
        co_return MacosProxyCommands::parseNetworkServices(result.standardOutput);
    } catch (const ProcessStartError &) {
        co_return QStringList();
    }
}

QCoro::Task<bool> MacosProxy::start(int port, QStringList bypassDomain) const
{
    auto listing = networkServices();
    const QStringList services = co_await std::move(listing);
    std::vector<ProxyCommand> commands;
    for (const QString &service : services) {
        // With two services this makes 14 commands in service order; a failure in the first seven
        // leaves the second service untouched.
        auto more = MacosProxyCommands::buildStart(service, port, bypassDomain);
        commands.insert(commands.end(), more.begin(), more.end());
    }
    auto running = runner_.run(std::move(commands));
    co_return co_await std::move(running);
}

QCoro::Task<bool> MacosProxy::stop() const
{
    auto listing = networkServices();
    const QStringList services = co_await std::move(listing);
    std::vector<ProxyCommand> commands;
    for (const QString &service : services) {
        // Nothing is read first: unlike LinuxProxy::stop, this switches the proxies off whatever
        // host they point to.
        auto more = MacosProxyCommands::buildStop(service);
        commands.insert(commands.end(), more.begin(), more.end());
    }
    auto running = runner_.run(std::move(commands));
    co_return co_await std::move(running);
}

} // namespace tovrin
