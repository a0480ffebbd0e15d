/*
 * Adds a CA certificate to Qt's default TLS configuration and later restores the saved one.
 * Overlapping instances must end in reverse order, since each puts back the configuration it
 * found.
 */
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <string>

namespace tovrin::test {

/// Trusts a certificate for every TLS connection of the process while it lives.
class TrustedCertificate {
public:
    explicit TrustedCertificate(const std::string &pem)
        : previous_(QSslConfiguration::defaultConfiguration())
    {
        // Extends a copy of the current default, so authorities already accepted remain so.
        QSslConfiguration trusting = previous_;
        trusting.addCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(previous_); }
    TrustedCertificate(const TrustedCertificate &) = delete;
    TrustedCertificate &operator=(const TrustedCertificate &) = delete;

private:
    QSslConfiguration previous_;
};

} // namespace tovrin::test
