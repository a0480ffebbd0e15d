#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

/// @brief Where the Tovrin service is found and how the client proves itself
/// to it: the two addresses of the configuration document, the client token
/// sent as "X-Tovrin-Client", the envelope's master key (44 characters of
/// standard base64) and its two key labels.
///
/// Nothing of it is built into the code: the defaults are the build's cache
/// variables (a release build passes the product's values), and at start the
/// environment may replace them (TOVRIN_SERVICE_CONFIG_URLS, two addresses
/// separated by blanks; TOVRIN_SERVICE_CLIENT_TOKEN; TOVRIN_SERVICE_MASTER_KEY).
/// No value is ever logged.
struct ServiceSettings {
    QStringList configUrls;
    QString clientToken;
    QString masterKey;
    QString encryptionLabel;
    QString macLabel;

    bool operator==(const ServiceSettings &) const = default;

    /// The build's values.
    [[nodiscard]] static ServiceSettings defaults();
    /// `base` with the environment's replacements; a malformed address list
    /// (not two addresses) is ignored with one log line.
    [[nodiscard]] static ServiceSettings fromEnvironment(
        const QProcessEnvironment &environment, ServiceSettings base = defaults());

    /// The master key's 32 bytes, or none (logged once per call, without the
    /// value) when it is not 44 characters of standard base64 for 32 bytes:
    /// then envelopes are refused.
    [[nodiscard]] std::optional<QByteArray> masterKeyBytes() const;
};

/// Whether the service may be reached at the address: https, or plain http to
/// a loopback address (the stand-in service). The API carries passwords and
/// the sign-in, and the document names the API, so nothing else is accepted.
[[nodiscard]] bool isAcceptedServiceAddress(const QString &address);
/// The accepted addresses in their order; each refused one is logged, as
/// "<what> dropped ..." with its scheme and host only.
[[nodiscard]] QStringList acceptedServiceAddresses(const QStringList &addresses, const QString &what);

/// The settings of this run: the defaults with the process environment's
/// replacements, read on first use.
[[nodiscard]] const ServiceSettings &serviceSettings();
/// Replaces the settings of this run (tests, and a start-up that reads them
/// from elsewhere). Use on the UI thread before the service client starts.
void setServiceSettings(ServiceSettings settings);

} // namespace tovrin
