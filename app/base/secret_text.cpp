#include "base/secret_text.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>

namespace tovrin {

namespace {

const QString kMask = QStringLiteral("***");

bool containsWithoutCase(std::string_view text, std::string_view word)
{
    const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return it != text.end();
}

bool equalsWithoutCase(std::string_view text, std::string_view word)
{
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

bool isSchemeChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-'
        || c == u'.';
}

bool endsUrl(QChar c)
{
    return c.isSpace() || c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'`';
}

bool isClosingPunctuation(QChar c)
{
    return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u')' || c == u']'
        || c == u'}';
}

/// `text` split at `separator` and joined again, each part written by
/// `write(out, part, previous)`, which sees the part before it too (empty
/// for the first).
template <typename Write> QString rejoined(QStringView text, QChar separator, Write write)
{
    QString out;
    out.reserve(text.size());
    QStringView previous;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(separator, start);
        if (end < 0) {
            end = text.size();
        }
        const QStringView part = text.mid(start, end - start);
        write(out, part, previous);
        if (end < text.size()) {
            out += separator;
        }
        previous = part;
        start = end + 1;
    }
    return out;
}

/// "k=v&k2=v2" with the values of secret keys masked.
QString maskedParameters(QStringView parameters)
{
    return rejoined(parameters, u'&', [](QString &out, QStringView pair, QStringView) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals >= 0 && equals + 1 < pair.size()
            && namesSecret(QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(equals).toUtf8())))) {
            out += pair.left(equals + 1);
            out += kMask;
        } else {
            out += pair;
        }
    });
}

/// Whether a path segment names what the segment after it is: a
/// subscription's or a token's own address ("/link/<token>",
/// "/api/v1/client/subscribe/<token>").
bool namesPathToken(QStringView segment)
{
    for (const QLatin1String word : {QLatin1String("link"), QLatin1String("sub"), QLatin1String("subscribe"),
             QLatin1String("subscription"), QLatin1String("token")}) {
        if (segment.compare(word, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

/// A path with the token segments masked (see namesPathToken).
QString maskedPath(QStringView path)
{
    constexpr qsizetype kLongSegment = 8;
    return rejoined(path, u'/', [](QString &out, QStringView segment, QStringView previous) {
        out += segment.size() >= kLongSegment && namesPathToken(previous) ? QStringView(kMask) : segment;
    });
}

/// Share links whose whole body (up to "#") is an encoding of the server
/// with its uuid or password.
bool hasEncodedBody(QStringView scheme, bool hasUserInfo)
{
    return scheme.compare(QLatin1String("vmess"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("ssr"), Qt::CaseInsensitive) == 0
        || (scheme.compare(QLatin1String("ss"), Qt::CaseInsensitive) == 0 && !hasUserInfo);
}

/// One URL (from its scheme to its end) with its secrets masked.
QString maskedUrl(QStringView url, qsizetype afterScheme)
{
    QString out = url.left(afterScheme).toString();
    const QStringView rest = url.mid(afterScheme);
    qsizetype authorityEnd = rest.size();
    for (const QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < authorityEnd) {
            authorityEnd = at;
        }
    }
    const qsizetype at = rest.left(authorityEnd).lastIndexOf(u'@');
    if (hasEncodedBody(url.left(afterScheme - 3), at > 0)) {
        const qsizetype fragment = rest.indexOf(u'#');
        if (fragment != 0 && !rest.isEmpty()) {
            out += kMask;
        }
        if (fragment >= 0) {
            out += u'#';
            out += maskedParameters(rest.mid(fragment + 1));
        }
        return out;
    }
    if (at > 0) {
        out += kMask;
    }
    out += rest.mid(at < 0 ? 0 : at, authorityEnd - (at < 0 ? 0 : at));

    const QStringView tail = rest.mid(authorityEnd);
    const qsizetype fragment = tail.indexOf(u'#');
    qsizetype query = tail.indexOf(u'?');
    if (fragment >= 0 && query > fragment) {
        query = -1; // a "?" inside the fragment
    }
    const qsizetype pathEnd = query >= 0 ? query : (fragment >= 0 ? fragment : tail.size());
    out += maskedPath(tail.left(pathEnd));
    if (query >= 0) {
        const qsizetype queryEnd = fragment >= 0 ? fragment : tail.size();
        out += u'?';
        out += maskedParameters(tail.mid(query + 1, queryEnd - query - 1));
    }
    if (fragment >= 0) {
        // Sign-in flows put tokens after "#" too.
        out += u'#';
        out += maskedParameters(tail.mid(fragment + 1));
    }
    return out;
}

bool isKeyChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_'
        || c == u'.';
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool endsPlainValue(QChar c)
{
    return c.isSpace() || c == u',' || c == u';' || c == u'&' || c == u')' || c == u']' || c == u'}' || isQuote(c);
}

/// Headers whose value (a scheme and its credentials, or many cookies) is
/// more than one word.
bool isWholeLineHeader(QStringView key)
{
    for (const QLatin1String name : {QLatin1String("authorization"), QLatin1String("proxy-authorization"),
             QLatin1String("cookie"), QLatin1String("set-cookie")}) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

/// The text with the values of "key: value" and "key=value" pairs whose key
/// names a secret masked.
QString maskedPairs(const QString &text)
{
    QString out;
    qsizetype copied = 0;
    for (qsizetype separator = 0; separator < text.size(); ++separator) {
        const QChar mark = text.at(separator);
        if (mark != u':' && mark != u'=') {
            continue;
        }
        // The key before the separator, perhaps quoted, perhaps followed by spaces.
        qsizetype keyEnd = separator;
        while (keyEnd > copied && text.at(keyEnd - 1) == u' ') {
            --keyEnd;
        }
        QChar quote;
        if (keyEnd > copied && isQuote(text.at(keyEnd - 1))) {
            quote = text.at(keyEnd - 1);
            --keyEnd;
        }
        qsizetype keyStart = keyEnd;
        while (keyStart > copied && isKeyChar(text.at(keyStart - 1))) {
            --keyStart;
        }
        if (keyStart == keyEnd || (!quote.isNull() && (keyStart == copied || text.at(keyStart - 1) != quote))) {
            continue;
        }
        const QStringView key = QStringView(text).mid(keyStart, keyEnd - keyStart);
        if (!namesSecret(key)) {
            continue;
        }
        qsizetype valueStart = separator + 1;
        while (valueStart < text.size() && (text.at(valueStart) == u' ' || text.at(valueStart) == u'\t')) {
            ++valueStart;
        }
        qsizetype valueEnd = valueStart;
        if (valueStart < text.size() && isQuote(text.at(valueStart))) {
            const QChar open = text.at(valueStart);
            ++valueStart;
            valueEnd = valueStart;
            while (valueEnd < text.size() && text.at(valueEnd) != open && text.at(valueEnd) != u'\n') {
                valueEnd += text.at(valueEnd) == u'\\' && valueEnd + 1 < text.size() ? 2 : 1;
            }
            valueEnd = std::min(valueEnd, text.size());
        } else if (isWholeLineHeader(key)) {
            while (valueEnd < text.size() && text.at(valueEnd) != u'\n' && text.at(valueEnd) != u'\r') {
                ++valueEnd;
            }
        } else {
            while (valueEnd < text.size() && !endsPlainValue(text.at(valueEnd))) {
                ++valueEnd;
            }
        }
        const QStringView value = QStringView(text).mid(valueStart, valueEnd - valueStart);
        if (value.isEmpty() || value == kMask) {
            continue;
        }
        out += QStringView(text).mid(copied, valueStart - copied);
        out += kMask;
        copied = valueEnd;
        separator = valueEnd - 1;
    }
    if (copied == 0) {
        return text;
    }
    out += QStringView(text).mid(copied);
    return out;
}

Json maskedEverything(const Json &tree)
{
    if (tree.is_array() || tree.is_object()) {
        Json out = tree;
        for (auto &value : out) {
            value = maskedEverything(value);
        }
        return out;
    }
    if ((tree.is_string() && !tree.get_ref<const std::string &>().empty()) || tree.is_number()) {
        return Json(kMask);
    }
    return tree;
}

} // namespace

bool namesSecret(std::string_view key)
{
    return std::any_of(secretKeyWords.begin(), secretKeyWords.end(), [key](const SecretKeyWord &entry) {
        return entry.whole ? equalsWithoutCase(key, entry.word) : containsWithoutCase(key, entry.word);
    });
}

bool namesSecret(QStringView key)
{
    const QByteArray utf8 = key.toUtf8();
    return namesSecret(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString maskedCredential(const QString &credential)
{
    const qsizetype colon = credential.indexOf(u':');
    return colon < 0 ? kMask : credential.left(colon) + QStringLiteral(":***");
}

QStringList maskedCredentials(const QStringList &credentials)
{
    QStringList masked;
    masked.reserve(credentials.size());
    for (const QString &credential : credentials) {
        masked.append(maskedCredential(credential));
    }
    return masked;
}

QString maskedSecretText(const QString &text)
{
    qsizetype marker = text.indexOf(QLatin1String("://"));
    if (marker < 0) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    while (marker >= 0) {
        qsizetype start = marker;
        while (start > copied && isSchemeChar(text.at(start - 1))) {
            --start;
        }
        qsizetype end = marker + 3;
        while (end < text.size() && !endsUrl(text.at(end))) {
            ++end;
        }
        while (end > marker + 3 && isClosingPunctuation(text.at(end - 1))) {
            --end;
        }
        if (start == marker || !text.at(start).isLetter()) {
            // "://" without a scheme before it is no URL.
            out += QStringView(text).mid(copied, marker + 3 - copied);
            copied = marker + 3;
        } else {
            out += QStringView(text).mid(copied, start - copied);
            out += maskedUrl(QStringView(text).mid(start, end - start), marker + 3 - start);
            copied = end;
        }
        marker = text.indexOf(QLatin1String("://"), copied);
    }
    out += QStringView(text).mid(copied);
    return out;
}

QString maskedLogText(const QString &text)
{
    return maskedPairs(maskedSecretText(text));
}

Json maskedSecrets(const Json &tree)
{
    if (tree.is_array()) {
        Json out = Json::array();
        for (const Json &item : tree) {
            out.push_back(maskedSecrets(item));
        }
        return out;
    }
    if (tree.is_string()) {
        const std::string &text = tree.get_ref<const std::string &>();
        if (text.find("://") == std::string::npos) {
            return tree;
        }
        return Json(maskedSecretText(QString::fromStdString(text)));
    }
    if (!tree.is_object()) {
        return tree;
    }
    Json out = Json::object();
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        const std::string &key = it.key();
        const Json &value = it.value();
        if (key == "authentication" && value.is_array()) {
            // "user:password" entries: the user stays readable.
            Json masked = Json::array();
            for (const Json &item : value) {
                masked.push_back(item.is_string()
                        ? Json(maskedCredential(QString::fromStdString(item.get_ref<const std::string &>())))
                        : maskedEverything(item));
            }
            out[key] = std::move(masked);
        } else if (namesSecret(std::string_view(key))) {
            out[key] = maskedEverything(value);
        } else {
            out[key] = maskedSecrets(value);
        }
    }
    return out;
}

QString maskedJsonText(const Json &tree)
{
    return toJsonText(maskedSecrets(tree));
}

} // namespace tovrin
