/*
 * Chooses the proxy for a request in two stages. The first turns the running state or, while the
 * proxy is not in use, the environment variables into a rule text such as "PROXY host:port" or
 * "DIRECT". The second parses such a text into a QNetworkProxy, so both sources share one format
 * and a change to it must be made on both sides.
 */
#include "common/net/http_overrides.h"

namespace tovrin {

namespace {

// A lower-case variable wins by being present, even when empty: an empty http_proxy hides a filled
// HTTP_PROXY, and the result is "DIRECT".
QString environmentValue(const QProcessEnvironment &environment, const QString &lower)
{
    if (environment.contains(lower)) {
        return environment.value(lower);
    }
    return environment.value(lower.toUpper());
}

bool hasEnvironmentValue(const QProcessEnvironment &environment, const QString &lower)
{
    return environment.contains(lower) || environment.contains(lower.toUpper());
}

bool noProxyMatches(const QString &option, const QString &host)
{
    for (QString name : option.split(u',')) {
        name = name.trimmed();
        // An IPv6 entry is written in brackets, while the host is compared without them, so they
        // are added: "[::1]" matches host "::1".
        if (name.startsWith(u'[') && name.endsWith(u']') && u'[' + host + u']' == name) {
            return true;
        }
        if (!name.isEmpty() && host.endsWith(name)) {
            return true;
        }
    }
    return false;
}

QString proxyFromOption(QString option)
{
    option = option.trimmed();
    if (option.isEmpty()) {
        return {};
    }
    if (const qsizetype scheme = option.indexOf(QStringLiteral("://")); scheme >= 0) {
        option = option.mid(scheme + 3);
    }
    if (const qsizetype slash = option.indexOf(u'/'); slash >= 0) {
        option = option.left(slash);
    }
    if (option.startsWith(u'[')) {
        // Colons inside the brackets are part of the address. In "[::1]" the bracket (index 4)
        // follows the last colon (index 2), so the port is missing; in "[::1]:3128" the colon at
        // index 5 comes later and the port stays.
        if (option.indexOf(u']') > option.lastIndexOf(u':')) {
            option += QStringLiteral(":1080");
        }
    } else if (!option.contains(u':')) {
        option += QStringLiteral(":1080");
    }
    return QStringLiteral("PROXY ") + option;
}

} // namespace

HttpPolicySnapshot ProxyLookupReader::snapshot() const
{
    const bool running = isProxyRunning();
    // The second field is suspended. It stays false because isProxyRunning() already excludes a
    // suspended proxy; a reader that overrides this method may set it.
    return {running, false, mixedPort(), inboundCredentials(), checkCertificate()};
}

QString PondrelHttpOverrides::findProxyForReader(
    const ProxyLookupReader &reader, const QUrl &url, const QProcessEnvironment &environment)
{
    if (url.host() == u"127.0.0.1") {
        return QStringLiteral("DIRECT");
    }
    const HttpPolicySnapshot state = reader.snapshot();
    if (!state.running || state.suspended) {
        return findProxyFromEnvironment(url, environment);
    }
    QString rule = QStringLiteral("PROXY ");
    if (!state.credentials.isEmpty()) {
        // One login is enough for the local port, so only the first pair is used: "PROXY
        // user:password@localhost:7890".
        rule += state.credentials.first() + u'@';
    }
    return rule + QStringLiteral("localhost:") + QString::number(state.mixedPort);
}

QString PondrelHttpOverrides::findProxyFromEnvironment(const QUrl &url, const QProcessEnvironment &environment)
{
    const QString noProxy = QStringLiteral("no_proxy");
    if (hasEnvironmentValue(environment, noProxy)
        && noProxyMatches(environmentValue(environment, noProxy), url.host())) {
        return QStringLiteral("DIRECT");
    }
    const QString scheme = url.scheme();
    if (scheme == u"http" || scheme == u"https") {
        const QString name = scheme + QStringLiteral("_proxy");
        if (hasEnvironmentValue(environment, name)) {
            if (QString rule = proxyFromOption(environmentValue(environment, name)); !rule.isEmpty()) {
                return rule;
            }
        }
    }
    return QStringLiteral("DIRECT");
}

QNetworkProxy PondrelHttpOverrides::proxyForRule(const QString &rule)
{
    const QString first = rule.section(u';', 0, 0).trimmed();
    if (!first.startsWith(QStringLiteral("PROXY "))) {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    QString address = first.mid(6).trimmed();
    QString user;
    QString password;
    // Splits at the last "@" but at the first colon of the credentials, so a password may contain
    // both: "u:a:b@c@localhost:7890" gives user "u" and password "a:b@c".
    if (const qsizetype at = address.lastIndexOf(u'@'); at >= 0) {
        const QString credentials = address.left(at);
        address = address.mid(at + 1);
        const qsizetype colon = credentials.indexOf(u':');
        user = colon >= 0 ? credentials.left(colon) : credentials;
        password = colon >= 0 ? credentials.mid(colon + 1) : QString();
    }
    const qsizetype colon = address.lastIndexOf(u':');
    // Covers a missing port (-1) as well as an empty host before the colon (0).
    if (colon <= 0) {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    QString host = address.left(colon);
    // The brackets only separate an IPv6 address from its port in the rule; the proxy object gets
    // the bare address.
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const int port = address.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535 || host.isEmpty()) {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port), user, password);
}

} // namespace tovrin
