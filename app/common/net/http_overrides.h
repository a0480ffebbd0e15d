#pragma once

#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tovrin {

/// @brief What the application's own HTTP reads of the running state to
/// choose its proxy. The shell hands one over once its state exists
/// (`Request::setReader`); until then downloads go direct.
class ProxyLookupReader {
public:
    virtual ~ProxyLookupReader() = default;
    /// The proxy is started and not suspended.
    [[nodiscard]] virtual bool isProxyRunning() const = 0;
    /// The inbound "user:password" pairs when authentication is on, else empty.
    [[nodiscard]] virtual QStringList inboundCredentials() const = 0;
    /// The core's mixed port from the app-wide patch.
    [[nodiscard]] virtual int mixedPort() const = 0;
};

/// @brief The proxy rules of the application's own HTTP requests.
class PondrelHttpOverrides {
public:
    /// "DIRECT" for 127.0.0.1; the environment's proxy while the proxy is not
    /// running; else "PROXY [user:password@]localhost:<mixedPort>".
    [[nodiscard]] static QString findProxyForReader(const ProxyLookupReader &reader, const QUrl &url,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    /// The proxy that http_proxy / https_proxy name for the URL ("PROXY
    /// host:port", port 1080 when missing), "DIRECT" when no_proxy matches the
    /// host or nothing is named. Lower-case names win over upper-case ones.
    [[nodiscard]] static QString findProxyFromEnvironment(const QUrl &url, const QProcessEnvironment &environment);

    /// The proxy of a rule: the first entry of "PROXY [user:password@]host:port;
    /// ...", or no proxy for "DIRECT" and anything unreadable.
    [[nodiscard]] static QNetworkProxy proxyForRule(const QString &rule);
};

} // namespace tovrin
