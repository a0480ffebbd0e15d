/*
 * Supplies the certificate and network-manager side of the application's HTTP rules. Failed
 * certificates are judged from one reading of the running state, new managers come from the shared
 * download client, and extra roots are merged into Qt's process-wide TLS default.
 */
#include "base/common_print.h"
#include "common/net/http_overrides.h"
#include "common/net/request.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>

namespace tovrin {

// The log line and the answer use the same snapshot, so they cannot disagree; a logged "check:
// false" goes with a returned true.
bool PondrelHttpOverrides::allowBadCertificateForReader(
    const ProxyLookupReader &reader, const QSslCertificate &certificate, const QString &host, int port)
{
    const bool check = reader.snapshot().checkCertificate;
    commonPrint.log(
        QStringLiteral("untrusted certificate for %1:%2 issued by %3, check: %4")
            .arg(host)
            .arg(port)
            .arg(certificate.issuerDisplayName(), check ? QStringLiteral("true") : QStringLiteral("false")));
    return !check;
}

QNetworkAccessManager *PondrelHttpOverrides::createHttpClient(HttpClientKind kind, QObject *parent)
{
    return request().createClient(kind, parent);
}

void PondrelHttpOverrides::trustCoreRoots(const QString &path)
{
    try {
        QFile bundle(path);
        if (!bundle.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(("cannot read " + path + ": " + bundle.errorString()).toStdString());
        }
        const QByteArray pem = bundle.readAll();
        if (pem.isEmpty()) {
            return;
        }
        const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
        // Parsing yields an empty list for text without certificates, so a non-empty but
        // unreadable bundle is logged instead of passing silently.
        if (certificates.isEmpty()) {
            throw std::runtime_error(("no certificate in " + path).toStdString());
        }
        // Extends a copy of the current default, which keeps the roots already trusted. A throw
        // above leaves that default untouched.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(trusting);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("trustCoreRoots error ") + compactError(error));
    }
}

} // namespace tovrin
