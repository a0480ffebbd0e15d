/*
 * Turns a share link into a list holding one proxy map, and reads ports and integers out of JSON
 * values. The link's scheme picks the branch: vmess carries Base64 JSON, ss carries Base64
 * credentials or a wholly encoded address, and vless and trojan are read as plain URLs. Each
 * branch checks its server and port before building the map, and failed checks, exceptions and
 * other schemes all end in an empty list.
 */
#include "share_links.h"

#include "base/json_read.h"

#include <QByteArray>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <exception>

namespace tovrin::standin {

namespace {

// Links often drop the padding, so "YWJjZA" becomes "YWJjZA==" before decoding. The standard
// alphabet is tried first, then the URL one with - and _. Both abort on a bad character, so text
// that fits neither gives an empty array.
QByteArray decodeBase64Loose(const QString &text)
{
    QString padded = text;
    while (padded.size() % 4 != 0) {
        padded += QLatin1Char('=');
    }
    const auto standard = QByteArray::fromBase64Encoding(padded.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (standard) {
        return *standard;
    }
    const auto url = QByteArray::fromBase64Encoding(
        padded.toUtf8(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return url ? *url : QByteArray();
}

QString textAt(const Json &object, const char *key, const char *fallback)
{
    const Json *value = jr::find(object, key);
    return value != nullptr && value->is_string() ? jr::toString(*value) : QString::fromUtf8(fallback);
}

// Takes 64 bits so that the check comes before the narrowing: 65536 is refused here rather than
// cut down by a cast.
std::optional<int> portInRange(std::int64_t port)
{
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<int>(port);
}

} // namespace

std::optional<int> portOf(const Json &value)
{
    if (value.is_string()) {
        bool ok = false;
        // Text that isn't wholly a decimal number, or that overflows 64 bits, clears ok and gives
        // no port.
        const qlonglong number = QString::fromStdString(value.get_ref<const std::string &>()).toLongLong(&ok);
        return ok ? portInRange(number) : std::nullopt;
    }
    if (value.is_number_integer() || value.is_number_unsigned()) {
        return portInRange(jr::toInt(value));
    }
    if (value.is_number_float()) {
        // A whole value such as 443.0 is accepted as 443.
        const double number = value.get<double>();
        // 443.5 is no port; 1e300 saturates and falls outside the range.
        if (!std::isfinite(number) || number != std::trunc(number)) {
            return std::nullopt;
        }
        return portInRange(jr::toInt(value));
    }
    return std::nullopt;
}

std::int64_t integerOr(const Json &object, const char *key, std::int64_t fallback)
{
    const Json *value = jr::find(object, key);
    return value == nullptr ? fallback : jr::toInt(*value, key);
}

Json decodeShareLink(const QString &link)
{
    try {
        const QUrl url(link.trimmed());
        const QString scheme = url.scheme();
        // Taken fully encoded and then decoded once: "#My%20Node" gives "My Node".
        const QString name = QUrl::fromPercentEncoding(url.fragment(QUrl::FullyEncoded).toUtf8());
        if (scheme == QLatin1String("vmess")) {
            const QByteArray raw = decodeBase64Loose(link.trimmed().mid(8));
            const Json body = Json::parse(raw.constData(), raw.constData() + raw.size());
            const Json *port = jr::find(body, "port");
            const std::optional<int> number = port != nullptr ? portOf(*port) : std::nullopt;
            const QString server = textAt(body, "add", "");
            if (server.isEmpty() || !number) {
                return Json::array();
            }
            return Json::array({Json{{"name", textAt(body, "ps", "vmess")}, {"type", "vmess"}, {"server", server},
                {"port", *number}, {"uuid", textAt(body, "id", "")}, {"alterId", 0}, {"cipher", "auto"}}});
        }
        if (scheme == QLatin1String("ss")) {
            QString host = url.host();
            int port = url.port(-1);
            QString credentials = url.userName();
            QString cipher;
            QString password;
            // With the whole address encoded, the URL shows no port. The text is then cut from the
            // link itself, because QUrl lower-cases hosts and Base64 depends on case.
            if (host.isEmpty() || port < 0) {
                // The whole "method:password@host:port" in Base64.
                const QString encoded = link.trimmed().mid(5).section(QLatin1Char('#'), 0, 0);
                const QString decoded = QString::fromUtf8(decodeBase64Loose(encoded));
                const QUrl inner(QStringLiteral("ss://") + decoded);
                host = inner.host();
                port = inner.port(-1);
                cipher = inner.userName();
                password = inner.password();
            } else {
                const QString decoded = QString::fromUtf8(decodeBase64Loose(credentials));
                cipher = decoded.section(QLatin1Char(':'), 0, 0);
                // Takes everything after the first colon, so "aes-128-gcm:a:b" gives the password
                // "a:b".
                password = decoded.section(QLatin1Char(':'), 1);
            }
            // A port absent from the URL is -1 and fails the range check. An empty password is let
            // through.
            if (host.isEmpty() || !portInRange(port) || cipher.isEmpty()) {
                return Json::array();
            }
            return Json::array({Json{{"name", name.isEmpty() ? host : name}, {"type", "ss"}, {"server", host},
                {"port", port}, {"cipher", cipher}, {"password", password}}});
        }
        if (scheme == QLatin1String("vless") || scheme == QLatin1String("trojan")) {
            if (url.host().isEmpty() || !portInRange(url.port(-1)) || url.userName().isEmpty()) {
                return Json::array();
            }
            Json proxy{{"name", (name.isEmpty() ? url.host() : name)}, {"type", scheme}, {"server", url.host()},
                {"port", url.port()}};
            // Both schemes carry their secret in the user part of the URL; only the key it is
            // stored under differs.
            proxy[scheme == QLatin1String("vless") ? "uuid" : "password"] = url.userName();
            const QUrlQuery query(url);
            if (query.hasQueryItem(QStringLiteral("sni"))) {
                proxy["sni"] = query.queryItemValue(QStringLiteral("sni"));
            }
            return Json::array({proxy});
        }
    } catch (const std::exception &) {
    }
    return Json::array();
}

} // namespace tovrin::standin
