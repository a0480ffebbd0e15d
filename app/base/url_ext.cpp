/*
 * Parses web URLs and prepares them for download or for logging. webUri() tries a plain parse,
 * then the repair in parseWithBareAtInUserInfo(), and checks scheme and host. downloadTarget()
 * starts from that result, decodes the user information through decodeUserInfo() and
 * percentDecodeUtf8(), and moves it from the URL into a request header. The parsers report failure
 * as an empty optional, while percentDecodeUtf8() and downloadTarget() throw.
 */
#include "base/url_ext.h"

#include <QStringDecoder>

namespace tovrin {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isWebScheme(const QString &scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp";
}

std::optional<QUrl> tryParse(const QString &text)
{
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

} // namespace

QString percentDecodeUtf8(const QString &text)
{
    const QByteArray input = text.toUtf8();
    // Bytes are gathered before decoding, since one character may span several escapes: "%C3%A9"
    // is the two bytes of a single "é".
    QByteArray bytes;
    bytes.reserve(input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c != '%') {
            bytes += c;
            continue;
        }
        if (i + 2 >= input.size()) {
            throw InvalidPercentEncoding("Illegal percent encoding in URI");
        }
        const int high = hexValue(input[i + 1]);
        const int low = hexValue(input[i + 2]);
        if (high < 0 || low < 0) {
            throw InvalidPercentEncoding("Illegal percent encoding in URI");
        }
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Stateless decoding treats the bytes as complete, rather than keeping a cut-off sequence for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw std::invalid_argument("percent-encoded text is not valid UTF-8");
    }
    return decoded;
}

std::optional<QUrl> parseWithBareAtInUserInfo(const QString &text)
{
    const qsizetype a = text.indexOf(QStringLiteral("://"));
    if (a < 0) {
        return std::nullopt;
    }
    qsizetype b = text.size();
    // The authority ends at the first "/", "?" or "#", so an "@" in the path or query is left
    // alone.
    for (qsizetype i = a + 3; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'/' || c == u'?' || c == u'#') {
            b = i;
            break;
        }
    }
    const qsizetype last = b - 1 >= 0 ? text.lastIndexOf(u'@', b - 1) : -1;
    if (last < 0 || last <= a + 3) {
        return std::nullopt;
    }
    QString fixed = text.left(a + 3);
    // The last "@" stays as the separator before the host: "me@mail:pw@host" becomes
    // "me%40mail:pw@host".
    fixed += text.mid(a + 3, last - (a + 3)).replace(u'@', QStringLiteral("%40"));
    fixed += text.mid(last);
    return tryParse(fixed);
}

std::optional<QUrl> webUri(const QString &text)
{
    std::optional<QUrl> url = tryParse(text);
    if (!url) {
        url = parseWithBareAtInUserInfo(text);
    }
    // QUrl gives the scheme in lower case, so "HTTPS" passes too.
    if (!url || !isWebScheme(url->scheme()) || url->host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

bool isUrl(const QString &text)
{
    return webUri(text).has_value();
}

QString decodeUserInfo(const QString &part)
{
    try {
        // Bytes that are not UTF-8 raise the base class std::invalid_argument, which the handler
        // below does not catch, so it reaches the caller.
        return percentDecodeUtf8(part);
    } catch (const InvalidPercentEncoding &) {
        return part;
    }
}

DownloadTarget downloadTarget(const QString &url)
{
    std::optional<QUrl> uri = webUri(url);
    if (!uri) {
        // A URL that webUri() turns down, such as one with another scheme, still goes on if strict
        // parsing accepts it.
        QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid()) {
            throw UrlFormatError("not a valid URL");
        }
        uri = parsed;
    }
    DownloadTarget target;
    const QString userInfo = uri->userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty()) {
        QStringList parts = userInfo.split(u':');
        for (QString &part : parts) {
            try {
                part = decodeUserInfo(part);
            } catch (const std::invalid_argument &) {
                throw UrlFormatError("the user name or password is not valid UTF-8 once percent-decoded");
            }
        }
        const QByteArray credentials = parts.join(u':').toUtf8();
        // For the user "a" and the password "b" the encoded text is "a:b", giving "Basic YTpi".
        target.headers.append({QByteArrayLiteral("authorization"), "Basic " + credentials.toBase64()});
    }
    // Cleared after the header is built, because the credentials are read from this same URL.
    uri->setUserInfo(QString());
    target.uri = *uri;
    return target;
}

QString redactedUrl(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host();
}

} // namespace tovrin
