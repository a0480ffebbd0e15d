/*
 * Switches the desktop's proxy on and off by running its settings tools. A start or stop detects
 * the desktop anew, then reads settings or hands a list of commands to the shared runner, which
 * ends at the first failure. Both clear the stored failures first and, on a false answer, derive
 * the new one from the desktop and the runner's last failed command. Calls must not overlap, as
 * they share one failure slot here and one in the runner.
 */
#include "plugins/proxy/linux_proxy.h"

#include "base/common_print.h"

#include <optional>
#include <vector>

namespace tovrin {
namespace {

const QString localHost = QStringLiteral("127.0.0.1");
const QString gsettings = QStringLiteral("gsettings");
const QString proxySchema = QStringLiteral("org.gnome.system.proxy");
const QStringList proxyKinds{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("socks")};
const QString kdeFile = QStringLiteral("kioslaverc");
const QString kdeGroup = QStringLiteral("Proxy Settings");

ProxyCommand gsettingsCommand(QStringList arguments)
{
    return ProxyCommand{gsettings, std::move(arguments)};
}

/// A GVariant string literal. Only 127.0.0.1 and host patterns reach it,
/// and those hold neither quotes nor backslashes.
QString gvariantText(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

/// A GVariant string array; "@as []" keeps the type when it is empty.
QString gvariantTextList(const QStringList &texts)
{
    if (texts.isEmpty()) {
        return QStringLiteral("@as []");
    }
    QStringList items;
    for (const QString &text : texts) {
        items.append(gvariantText(text));
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString kwriteconfig(bool six)
{
    return six ? QStringLiteral("kwriteconfig6") : QStringLiteral("kwriteconfig5");
}

QString kreadconfig(bool six)
{
    return six ? QStringLiteral("kreadconfig6") : QStringLiteral("kreadconfig5");
}

QStringList kdeKey(const QString &key)
{
    return {QStringLiteral("--file"), kdeFile, QStringLiteral("--group"), kdeGroup, QStringLiteral("--key"), key};
}

// The value goes last, after the key: ProxyType and 1 with six set give kwriteconfig6 --file
// kioslaverc --group "Proxy Settings" --key ProxyType 1.
ProxyCommand kdeWrite(bool six, const QString &key, const QString &value)
{
    return ProxyCommand{kwriteconfig(six), kdeKey(key) << value};
}

} // namespace

LinuxProxy::LinuxProxy(const ProxyCommandRunner &runner)
    : runner_(runner)
{
}

QCoro::Task<bool> LinuxProxy::hasExecutable(QString name) const
{
    try {
        auto probe = runner_.process(QStringLiteral("which"), {name});
        const ProcessOutput result = co_await std::move(probe);
        co_return result.exitCode == 0;
    } catch (const ProcessStartError &) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> LinuxProxy::read(QString executable, QStringList arguments) const
{
    try {
        auto reading = runner_.process(std::move(executable), std::move(arguments));
        const ProcessOutput result = co_await std::move(reading);
        if (result.exitCode != 0) {
            co_return std::nullopt;
        }
        // Tool output ends in a newline; untrimmed, the exact comparisons in startGnome, stopGnome
        // and stopKde would not match.
        co_return result.standardOutput.trimmed();
    } catch (const ProcessStartError &) {
        co_return std::nullopt;
    }
}

QCoro::Task<LinuxProxy::Desktop> LinuxProxy::detect()
{
    // Only the presence of an answer counts, not its text: a failed run, as for a schema that is
    // not installed, gives none and leads on to KDE.
    auto gnome = read(gsettings, {QStringLiteral("list-keys"), proxySchema});
    if (co_await std::move(gnome)) {
        co_return Desktop::gnome;
    }
    // Version 6 is tried first, so a machine with both tools gets its settings written by
    // kwriteconfig6.
    auto kde6 = hasExecutable(kwriteconfig(true));
    if (co_await std::move(kde6)) {
        co_return Desktop::kde6;
    }
    auto kde5 = hasExecutable(kwriteconfig(false));
    if (co_await std::move(kde5)) {
        co_return Desktop::kde5;
    }
    if (!reportedNoDesktop_) {
        reportedNoDesktop_ = true;
        commonPrint.log(QStringLiteral("No desktop proxy settings found (GNOME or KDE)"));
    }
    co_return Desktop::none;
}

QCoro::Task<bool> LinuxProxy::start(int port, QStringList bypassDomain)
{
    failure_.reset();
    // The stop functions can fail on a read, before run() has cleared the runner's slot; an old
    // command would then be given as the reason.
    runner_.forgetFailure();
    auto detecting = detect();
    const Desktop desktop = co_await std::move(detecting);
    bool ok = false;
    if (desktop == Desktop::gnome) {
        auto starting = startGnome(port, std::move(bypassDomain));
        ok = co_await std::move(starting);
    } else if (desktop != Desktop::none) {
        auto starting = startKde(desktop, port, std::move(bypassDomain));
        ok = co_await std::move(starting);
    }
    if (!ok) {
        failure_ = failureAfter(desktop);
    }
    co_return ok;
}

QCoro::Task<bool> LinuxProxy::stop()
{
    failure_.reset();
    runner_.forgetFailure();
    auto detecting = detect();
    const Desktop desktop = co_await std::move(detecting);
    bool ok = false;
    if (desktop == Desktop::gnome) {
        auto stopping = stopGnome();
        ok = co_await std::move(stopping);
    } else if (desktop != Desktop::none) {
        auto stopping = stopKde(desktop);
        ok = co_await std::move(stopping);
    }
    if (!ok) {
        failure_ = failureAfter(desktop);
    }
    co_return ok;
}

SystemProxyFailure LinuxProxy::failureAfter(Desktop desktop) const
{
    if (desktop == Desktop::none) {
        return SystemProxyFailure{SystemProxyFailure::Reason::noDesktopSettings, {}, {}, std::nullopt};
    }
    // Reads leave no trace in the runner, so a stop that could not read the settings finds nothing
    // here and ends in notKept.
    if (const auto &failed = runner_.lastFailure()) {
        return *failed;
    }
    // Every command answered success, yet what was read back differs.
    return SystemProxyFailure{SystemProxyFailure::Reason::notKept, {}, {}, std::nullopt};
}

QCoro::Task<bool> LinuxProxy::startGnome(int port, QStringList bypassDomain) const
{
    // The port goes out without quotes, since GVariant would take a quoted '7890' for a string;
    // the same bare text is what gsettings prints back.
    const QString portText = QString::number(port);
    std::vector<ProxyCommand> commands;
    for (const QString &kind : proxyKinds) {
        const QString schema = proxySchema + QLatin1Char('.') + kind;
        commands.push_back(
            gsettingsCommand({QStringLiteral("set"), schema, QStringLiteral("host"), gvariantText(localHost)}));
        commands.push_back(gsettingsCommand({QStringLiteral("set"), schema, QStringLiteral("port"), portText}));
    }
    commands.push_back(gsettingsCommand({QStringLiteral("set"), proxySchema, QStringLiteral("ignore-hosts"),
        gvariantTextList(bypassHostPatterns(bypassDomain))}));
    // The mode last: a run that fails half way never switches on a proxy
    // that points nowhere.
    commands.push_back(gsettingsCommand(
        {QStringLiteral("set"), proxySchema, QStringLiteral("mode"), gvariantText(QStringLiteral("manual"))}));
    auto running = runner_.run(std::move(commands));
    if (!co_await std::move(running)) {
        co_return false;
    }
    auto mode = read(gsettings, {QStringLiteral("get"), proxySchema, QStringLiteral("mode")});
    auto readMode = co_await std::move(mode);
    auto keptPort
        = read(gsettings, {QStringLiteral("get"), proxySchema + QStringLiteral(".http"), QStringLiteral("port")});
    auto readPort = co_await std::move(keptPort);
    // A failed read holds no value and so equals neither text, which makes the start false. The
    // http port stands for the other kinds, which are not read back.
    co_return readMode == gvariantText(QStringLiteral("manual")) && readPort == portText;
}

QCoro::Task<bool> LinuxProxy::stopGnome() const
{
    auto mode = read(gsettings, {QStringLiteral("get"), proxySchema, QStringLiteral("mode")});
    const auto readMode = co_await std::move(mode);
    auto host = read(gsettings, {QStringLiteral("get"), proxySchema + QStringLiteral(".http"), QStringLiteral("host")});
    const auto readHost = co_await std::move(host);
    // Without both answers it is unknown whose proxy is set, so nothing is changed and the stop
    // counts as failed.
    if (!readMode || !readHost) {
        co_return false;
    }
    if (*readMode != gvariantText(QStringLiteral("manual")) || *readHost != gvariantText(localHost)) {
        co_return true;
    }
    // The mode goes first, so a run that breaks off later has already put it back to its default.
    std::vector<ProxyCommand> commands{
        gsettingsCommand({QStringLiteral("reset"), proxySchema, QStringLiteral("mode")}),
        gsettingsCommand({QStringLiteral("reset"), proxySchema, QStringLiteral("ignore-hosts")}),
    };
    for (const QString &kind : proxyKinds) {
        const QString schema = proxySchema + QLatin1Char('.') + kind;
        commands.push_back(gsettingsCommand({QStringLiteral("reset"), schema, QStringLiteral("host")}));
        commands.push_back(gsettingsCommand({QStringLiteral("reset"), schema, QStringLiteral("port")}));
    }
    auto running = runner_.run(std::move(commands));
    co_return co_await std::move(running);
}

QCoro::Task<bool> LinuxProxy::startKde(Desktop kde, int port, QStringList bypassDomain) const
{
    const bool six = kde == Desktop::kde6;
    const QString address = localHost + QLatin1Char(' ') + QString::number(port);
    std::vector<ProxyCommand> commands{
        kdeWrite(six, QStringLiteral("httpProxy"), QStringLiteral("http://") + address),
        kdeWrite(six, QStringLiteral("httpsProxy"), QStringLiteral("http://") + address),
        kdeWrite(six, QStringLiteral("socksProxy"), QStringLiteral("socks://") + address),
        kdeWrite(six, QStringLiteral("NoProxyFor"), bypassHostPatterns(bypassDomain).join(QLatin1Char(','))),
        kdeWrite(six, QStringLiteral("ProxyType"), QStringLiteral("1")),
    };
    auto running = runner_.run(std::move(commands));
    co_return co_await std::move(running);
}

QCoro::Task<bool> LinuxProxy::stopKde(Desktop kde) const
{
    const bool six = kde == Desktop::kde6;
    auto type = read(kreadconfig(six), kdeKey(QStringLiteral("ProxyType")));
    const auto readType = co_await std::move(type);
    auto http = read(kreadconfig(six), kdeKey(QStringLiteral("httpProxy")));
    const auto readHttp = co_await std::move(http);
    if (!readType || !readHttp) {
        co_return false;
    }
    if (*readType != QStringLiteral("1")
        || !readHttp->startsWith(QStringLiteral("http://") + localHost + QLatin1Char(' '))) {
        co_return true;
    }
    // Only the type changes; the addresses and NoProxyFor stay in the file until the next start
    // overwrites them.
    auto running = runner_.run({kdeWrite(six, QStringLiteral("ProxyType"), QStringLiteral("0"))});
    co_return co_await std::move(running);
}

} // namespace tovrin
