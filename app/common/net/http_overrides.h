#pragma once

#include <QNetworkProxy>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QSslCertificate;

namespace tovrin {

/// @brief One reading of what the application's own HTTP decides by, taken
/// at once so that no decision mixes two states.
struct HttpPolicySnapshot {
    bool running = false;
    bool suspended = false;
    int mixedPort = 7890;
    /// The inbound "user:password" pairs when authentication is on, else empty.
    QStringList credentials;
    bool checkCertificate = true;

    bool operator==(const HttpPolicySnapshot &) const = default;
};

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
    /// Whether a certificate that fails verification is refused.
    [[nodiscard]] virtual bool checkCertificate() const { return true; }
    /// Everything above as one reading. Readers that change under a reader
    /// on another thread override it to read once.
    [[nodiscard]] virtual HttpPolicySnapshot snapshot() const;
};

/// Which rule a network manager follows for certificates that fail
/// verification.
enum class HttpClientKind {
    /// Downloads the user points at: the certificate-check setting decides.
    download,
    /// The service's own requests carry the password and the sign-in: they
    /// always verify, whatever the setting says.
    service,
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

    /// Logs "untrusted certificate for <host>:<port> issued by <issuer>,
    /// check: <setting>" and accepts exactly when the check is off.
    [[nodiscard]] static bool allowBadCertificateForReader(
        const ProxyLookupReader &reader, const QSslCertificate &certificate, const QString &host, int port);

    /// A network manager of the application's own HTTP, owned by `parent`:
    /// its proxy follows the reader the download client holds at each
    /// request, and a certificate that fails verification is accepted only
    /// for a download while the check is off. Every network manager of the
    /// process is made here. Safe to call on any thread.
    [[nodiscard]] static QNetworkAccessManager *createHttpClient(HttpClientKind kind, QObject *parent = nullptr);

    /// Adds the certificates of the PEM bundle at `path` (the core's bundle
    /// by default) to the trusted roots of every connection made from now
    /// on. Nothing changes for an empty bundle; a failure is logged as
    /// "trustCoreRoots error <short error>" and never raised.
    static void trustCoreRoots(const QString &path = QString::fromLatin1(coreRootsResource));

    /// The core's bundle among the application's resources. Empty on Linux:
    /// Qt already trusts the system's roots.
    static constexpr const char *coreRootsResource = ":/core/ca-certificates.crt";
};

} // namespace tovrin
