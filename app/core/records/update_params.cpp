/*
 * Carries the settings a running core can change and gives them two outward forms: toJson for the
 * core, with the real credentials, and toString for people, with them hidden. Equality, hash and
 * both forms list the fields by hand, so a new field has to be added to all four. The download
 * addresses are a list of pairs treated as a map: their order counts in neither equality nor hash.
 */
#include "core/records/update_params.h"

#include "base/json_compare.h"
#include "base/secret_text.h"

#include <QHash>

namespace tovrin {

bool UpdateParams::operator==(const UpdateParams &other) const
{
    // The optional secret compares with its presence, so none and an empty text are different. The
    // credentials compare as an ordered list, unlike the download addresses.
    return tun == other.tun && mixedPort == other.mixedPort && allowLan == other.allowLan
        && findProcessMode == other.findProcessMode && mode == other.mode && logLevel == other.logLevel
        && ipv6 == other.ipv6 && tcpConcurrent == other.tcpConcurrent && externalController == other.externalController
        && secret == other.secret && unifiedDelay == other.unifiedDelay && authentication == other.authentication
        && geoAutoUpdate == other.geoAutoUpdate && geoUpdateInterval == other.geoUpdateInterval
        && entriesEqualUnordered(geoXUrl, other.geoXUrl) && skipCertVerify == other.skipCertVerify;
}

std::size_t UpdateParams::hash() const
{
    // The secret goes in as text plus a flag, so none and an empty secret feed different input,
    // matching the equality above.
    std::size_t h = qHashMulti(0, mixedPort, allowLan, static_cast<int>(findProcessMode), static_cast<int>(mode),
        static_cast<int>(logLevel), ipv6, tcpConcurrent, static_cast<int>(externalController),
        secret.value_or(QString()), secret.has_value(), unifiedDelay, authentication);
    // The first result is the seed of this call, so the fields hashed above still count.
    h = qHashMulti(h, geoAutoUpdate, geoUpdateInterval, skipCertVerify);
    // Key order in tun is ignored here while equality uses Json's own comparison; equal values
    // still get equal hashes.
    h = hashCombine(h, jsonHashUnordered(tun));
    return hashCombine(h, entriesHashUnordered(geoXUrl));
}

QString UpdateParams::toString() const
{
    // Credentials are masked entry by entry before they are joined, so the real passwords do not
    // enter the text built below.
    const QStringList users = maskedCredentials(authentication);
    QStringList geo;
    for (const auto &[key, value] : geoXUrl) {
        geo.append(key + QStringLiteral(": ") + value);
    }
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    // Each literal is filled by its own arg call before the two are joined, which is why the
    // numbering starts again at %1 in the second. The secret is replaced by a fixed "***" and
    // shows only whether there is one, so hiding it does not depend on the outer maskedSecretText
    // recognising it.
    return maskedSecretText(
        QStringLiteral("UpdateParams(tun: %1, mixedPort: %2, allowLan: %3, findProcessMode: %4, mode: %5, "
                       "logLevel: %6, ipv6: %7, tcpConcurrent: %8, externalController: %9, ")
            .arg(maskedJsonText(tun), QString::number(mixedPort), b(allowLan), enumToString(findProcessMode),
                enumToString(mode), enumToString(logLevel), b(ipv6), b(tcpConcurrent), enumToString(externalController))
        + QStringLiteral("secret: %1, unifiedDelay: %2, authentication: [%3], geoAutoUpdate: %4, "
                         "geoUpdateInterval: %5, geoXUrl: {%6}, skipCertVerify: %7)")
              .arg(secret ? QStringLiteral("***") : QStringLiteral("null"), b(unifiedDelay),
                  users.join(QStringLiteral(", ")), b(geoAutoUpdate), QString::number(geoUpdateInterval),
                  geo.join(QStringLiteral(", ")), b(skipCertVerify)));
}

Json UpdateParams::toJson() const
{
    // Starting from an object makes an empty list come out as {} and not as null. If a key is
    // listed twice, the later address wins.
    Json geo = Json::object();
    for (const auto &[key, value] : geoXUrl) {
        geo[key.toStdString()] = value;
    }
    // The secret and the credentials go out unmasked here because the core needs the real values,
    // so this JSON must not be used as log text; toString is the form for that.
    return Json{
        {"tun", tun},
        {"mixed-port", mixedPort},
        {"allow-lan", allowLan},
        {"find-process-mode", findProcessMode},
        {"mode", mode},
        {"log-level", logLevel},
        {"ipv6", ipv6},
        {"tcp-concurrent", tcpConcurrent},
        {"external-controller", externalController},
        {"secret", secret},
        {"unified-delay", unifiedDelay},
        {"authentication", authentication},
        {"geo-auto-update", geoAutoUpdate},
        {"geo-update-interval", geoUpdateInterval},
        {"geox-url", geo},
        {"skip-cert-verify", skipCertVerify},
    };
}

} // namespace tovrin
