/*
 * Builds the run's service settings in two layers, the build's values first and then the
 * environment's replacements, and keeps one shared copy for the process. The copy is made on the
 * first read unless setServiceSettings() filled it before. The rest judges values at the point of
 * use: the master key is decoded at each request for its bytes, and addresses are filtered by
 * scheme and host.
 */
#include "tovrin/service_settings.h"

#include "base/common_print.h"
#include "base/url_ext.h"
#include "tovrin/service_defaults.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace tovrin {

namespace {

std::optional<ServiceSettings> &current()
{
    // Empty until the first read or set; a static inside the function exists from its first call,
    // whatever the order of static initialisation elsewhere.
    static std::optional<ServiceSettings> settings;
    return settings;
}

} // namespace

ServiceSettings ServiceSettings::defaults()
{
    ServiceSettings settings;
    settings.configUrls = QString::fromUtf8(TOVRIN_SERVICE_DEFAULT_CONFIG_URLS)
                              .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    settings.clientToken = QString::fromUtf8(TOVRIN_SERVICE_DEFAULT_CLIENT_TOKEN);
    settings.masterKey = QString::fromUtf8(TOVRIN_SERVICE_DEFAULT_MASTER_KEY);
    settings.encryptionLabel = QString::fromUtf8(TOVRIN_SERVICE_DEFAULT_ENCRYPTION_LABEL);
    settings.macLabel = QString::fromUtf8(TOVRIN_SERVICE_DEFAULT_MAC_LABEL);
    return settings;
}

ServiceSettings ServiceSettings::fromEnvironment(const QProcessEnvironment &environment, ServiceSettings base)
{
    // contains() decides and not the value, so a variable that is set but empty still counts as a
    // replacement.
    if (environment.contains(QStringLiteral("TOVRIN_SERVICE_CONFIG_URLS"))) {
        const QStringList urls = environment.value(QStringLiteral("TOVRIN_SERVICE_CONFIG_URLS"))
                                     .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // One or three addresses leave the whole base list in place; a partial replacement is
        // never mixed in.
        if (urls.size() == 2) {
            base.configUrls = urls;
        } else {
            commonPrint.log(QStringLiteral("TOVRIN_SERVICE_CONFIG_URLS ignored: it must name two addresses"));
        }
    }
    if (environment.contains(QStringLiteral("TOVRIN_SERVICE_CLIENT_TOKEN"))) {
        base.clientToken = environment.value(QStringLiteral("TOVRIN_SERVICE_CLIENT_TOKEN"));
    }
    if (environment.contains(QStringLiteral("TOVRIN_SERVICE_MASTER_KEY"))) {
        // Trimmed because masterKeyBytes() insists on exactly 44 characters, and a trailing
        // newline would make 45.
        base.masterKey = environment.value(QStringLiteral("TOVRIN_SERVICE_MASTER_KEY")).trimmed();
    }
    return base;
}

std::optional<QByteArray> ServiceSettings::masterKeyBytes() const
{
    std::optional<QByteArray> bytes;
    // 32 bytes make 11 groups of 3, the last one padded, and 11 times 4 characters is 44.
    if (masterKey.size() == 44) {
        const auto decoded = QByteArray::fromBase64Encoding(
            masterKey.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        // Encoding back must give the same text. The last group holds 2 bytes (16 bits) in 3
        // characters (18 bits), so a key with its 2 spare bits set decodes to the same 32 bytes
        // but is refused here.
        if (decoded && decoded.decoded.size() == 32 && decoded.decoded.toBase64() == masterKey.toLatin1()) {
            bytes = decoded.decoded;
        }
    }
    if (!bytes) {
        commonPrint.log(
            QStringLiteral("service master key is not 32 bytes of base64: encrypted configurations are refused"));
    }
    return bytes;
}

bool isAcceptedServiceAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") {
        return true;
    }
    if (scheme != u"http") {
        return false;
    }
    const QString host = url.host();
    // A host name other than localhost does not parse as an address, gives a null QHostAddress and
    // is refused; no name is looked up.
    return host.compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

QStringList acceptedServiceAddresses(const QStringList &addresses, const QString &what)
{
    QStringList accepted;
    for (const QString &address : addresses) {
        if (isAcceptedServiceAddress(address)) {
            accepted.append(address);
        } else {
            commonPrint.log(QStringLiteral("%1 dropped: only https, or http to this machine, is accepted: %2")
                                .arg(what, redactedUrl(QUrl(address.trimmed()))));
        }
    }
    return accepted;
}

const ServiceSettings &serviceSettings()
{
    // The returned reference points into this static, so a later setServiceSettings() changes what
    // its holder reads.
    auto &settings = current();
    if (!settings) {
        settings = ServiceSettings::fromEnvironment(QProcessEnvironment::systemEnvironment());
    }
    return *settings;
}

void setServiceSettings(ServiceSettings settings)
{
    current() = std::move(settings);
}

} // namespace tovrin
