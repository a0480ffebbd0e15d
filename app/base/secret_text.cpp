#include "base/secret_text.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cctype>
#include <initializer_list>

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

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

/// Whether the key is a word of that role in the table (whole, case ignored).
bool isWordOf(std::string_view key, SecretWordRole role)
{
    return std::any_of(secretWords.begin(), secretWords.end(),
        [key, role](const SecretWord &entry) { return entry.role == role && equalsWithoutCase(key, entry.word); });
}

/// The same for a text.
bool isWordOf(QStringView text, SecretWordRole role)
{
    if (text.isEmpty()) {
        return false;
    }
    return std::any_of(secretWords.begin(), secretWords.end(), [text, role](const SecretWord &entry) {
        return entry.role == role && static_cast<size_t>(text.size()) == entry.word.size()
            && text.compare(
                   QLatin1String(entry.word.data(), static_cast<qsizetype>(entry.word.size())), Qt::CaseInsensitive)
            == 0;
    });
}

/// A segment shaped like a token: 16 or more letters, digits, "-" and "_",
/// with a digit among them (words and names seldom have one).
bool isTokenShaped(QStringView segment)
{
    if (segment.size() < 16) {
        return false;
    }
    bool digit = false;
    for (const QChar c : segment) {
        if (isAsciiDigit(c)) {
            digit = true;
        } else if (!isAsciiLetter(c) && c != u'-' && c != u'_') {
            return false;
        }
    }
    return digit;
}

/// "8-4-4-4-12" hexadecimal digits.
bool isUuidShaped(QStringView text)
{
    if (text.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text.at(i) != u'-' : !isHexDigit(text.at(i))) {
            return false;
        }
    }
    return true;
}

/// A credential after "Bearer": token characters, 8 or more with a digit,
/// or 20 or more ("Bearer realm" and "Bearer authentication" are words).
bool isCredentialShaped(QStringView text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (isAsciiDigit(c)) {
            digit = true;
        } else if (!isAsciiLetter(c) && c != u'-' && c != u'.' && c != u'_' && c != u'~' && c != u'+' && c != u'/'
            && c != u'=') {
            return false;
        }
    }
    return text.size() >= 20 || (digit && text.size() >= 8);
}

/// The first index at or after `from` of any of the characters, or the size.
qsizetype firstOf(QStringView text, qsizetype from, std::initializer_list<QChar> stops)
{
    qsizetype first = text.size();
    for (const QChar stop : stops) {
        const qsizetype at = text.indexOf(stop, from);
        if (at >= 0 && at < first) {
            first = at;
        }
    }
    return first;
}

/// "k=v&k2=v2" with the values of secret keys masked.
QString maskedParameters(QStringView parameters)
{
    QString out;
    out.reserve(parameters.size());
    const QList<QStringView> pairs = parameters.split(u'&');
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (i > 0) {
            out += u'&';
        }
        const QStringView pair = pairs.at(i);
        const qsizetype equals = pair.indexOf(u'=');
        if (equals >= 0 && equals + 1 < pair.size()
            && namesSecret(QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(equals).toUtf8())))) {
            out += pair.left(equals + 1);
            out += kMask;
        } else {
            out += pair;
        }
    }
    return out;
}

/// Whether a path segment is a token: a long one after a word naming a
/// subscription or a token ("/link/<token>", "/api/v1/client/subscribe/
/// <token>"), or one shaped like a token after a short word ("/s/<token>")
/// or before the name of a configuration format ("/<token>/clash").
bool isTokenSegment(QStringView segment, QStringView previous, QStringView next)
{
    constexpr qsizetype kLongSegment = 8;
    return (segment.size() >= kLongSegment && isWordOf(previous, SecretWordRole::pathBeforeToken))
        || (isTokenShaped(segment)
            && (isWordOf(previous, SecretWordRole::pathBeforeTokenShaped)
                || isWordOf(next, SecretWordRole::pathAfterToken)));
}

/// Calls visit(segment, previous, next) for every "/"-separated segment of
/// the path, in order, each with its neighbours (empty at the ends); stops
/// early when visit returns false.
template <typename Visit> void visitSegments(QStringView path, Visit visit)
{
    QStringView previous;
    qsizetype end = path.indexOf(u'/');
    QStringView segment = path.left(end < 0 ? path.size() : end);
    for (;;) {
        QStringView next;
        qsizetype nextEnd = -1;
        if (end >= 0) {
            nextEnd = path.indexOf(u'/', end + 1);
            next = path.mid(end + 1, (nextEnd < 0 ? path.size() : nextEnd) - end - 1);
        }
        if (!visit(segment, previous, next) || end < 0) {
            return;
        }
        previous = segment;
        segment = next;
        end = nextEnd;
    }
}

/// A path with its token segments masked (see isTokenSegment).
QString maskedPath(QStringView path)
{
    QString out;
    out.reserve(path.size());
    bool first = true;
    visitSegments(path, [&out, &first](QStringView segment, QStringView previous, QStringView next) {
        if (!first) {
            out += u'/';
        }
        first = false;
        out += isTokenSegment(segment, previous, next) ? QStringView(kMask) : segment;
        return true;
    });
    return out;
}

/// Whether the path has a token segment to mask.
bool hasTokenSegment(QStringView path)
{
    bool found = false;
    visitSegments(path, [&found](QStringView segment, QStringView previous, QStringView next) {
        found = isTokenSegment(segment, previous, next);
        return !found;
    });
    return found;
}

/// What follows an address's authority (path, query, fragment) with its
/// secrets masked.
QString maskedTail(QStringView tail)
{
    QString out;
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

/// The scheme's name without what stands before it: "1.vmess" and
/// "link-vmess" are "vmess".
QStringView schemeName(QStringView scheme)
{
    qsizetype start = scheme.size();
    while (start > 0 && isAsciiLetter(scheme.at(start - 1))) {
        --start;
    }
    return scheme.mid(start);
}

/// Share links whose whole body (up to "#") is an encoding of the server
/// with its uuid or password.
bool hasEncodedBody(QStringView scheme, bool hasUserInfo)
{
    const QStringView name = schemeName(scheme);
    return name.compare(QLatin1String("vmess"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("ssr"), Qt::CaseInsensitive) == 0
        || (name.compare(QLatin1String("ss"), Qt::CaseInsensitive) == 0 && !hasUserInfo);
}

/// Addresses of the web, whose user information ends at the first "/": a
/// path may hold "@" ("/@name"). Share links put passwords with "/" before
/// their "@".
bool isWebScheme(QStringView scheme)
{
    for (const QLatin1String web : {QLatin1String("http"), QLatin1String("https"), QLatin1String("ws"),
             QLatin1String("wss"), QLatin1String("ftp"), QLatin1String("file")}) {
        if (scheme.compare(web, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

/// One URL (from its scheme to its end) with its secrets masked;
/// `afterScheme` is where the "://" ends.
QString maskedUrl(QStringView url, qsizetype afterScheme)
{
    const QStringView scheme = url.left(afterScheme - 3);
    qsizetype bodyStart = afterScheme;
    while (bodyStart < url.size() && (url.at(bodyStart) == u' ' || url.at(bodyStart) == u'\t')) {
        ++bodyStart;
    }
    QString out = url.left(bodyStart).toString();
    const QStringView rest = url.mid(bodyStart);
    const qsizetype userEnd
        = isWebScheme(scheme) ? firstOf(rest, 0, {u'/', u'?', u'#'}) : firstOf(rest, 0, {u'?', u'#'});
    const qsizetype at = rest.left(userEnd).lastIndexOf(u'@');
    if (hasEncodedBody(scheme, at > 0)) {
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
    const qsizetype hostStart = at < 0 ? 0 : at;
    const qsizetype authorityEnd = firstOf(rest, hostStart, {u'/', u'?', u'#'});
    if (at > 0) {
        out += kMask;
    }
    out += rest.mid(hostStart, authorityEnd - hostStart);
    out += maskedTail(rest.mid(authorityEnd));
    return out;
}

/// Whether a "/" after this character starts a path written on its own
/// (after a space, "=", a quote or an opening bracket), not one inside a
/// word ("HTTP/1.1") or an address ("://").
bool startsBarePath(QChar before)
{
    return before.isSpace() || before == u'=' || before == u'"' || before == u'\'' || before == u'(' || before == u'['
        || before == u'{' || before == u',';
}

/// The text with the paths written without a scheme and host masked as the
/// paths and queries of URLs are.
QString maskedBarePaths(const QString &text)
{
    QString out;
    qsizetype copied = 0;
    for (qsizetype slash = text.indexOf(u'/'); slash >= 0; slash = text.indexOf(u'/', slash + 1)) {
        if (slash > 0 && !startsBarePath(text.at(slash - 1))) {
            continue;
        }
        qsizetype end = slash;
        while (end < text.size() && !endsUrl(text.at(end))) {
            ++end;
        }
        while (end > slash + 1 && isClosingPunctuation(text.at(end - 1))) {
            --end;
        }
        const QStringView path = QStringView(text).mid(slash, end - slash);
        // Most paths hold nothing to mask: those are only looked at.
        const qsizetype query = firstOf(path, 0, {u'?', u'#'});
        if (query == path.size() && !hasTokenSegment(path)) {
            slash = end - 1;
            continue;
        }
        const QString masked = maskedTail(path);
        if (masked != path) {
            out += QStringView(text).mid(copied, slash - copied);
            out += masked;
            copied = end;
        }
        slash = end - 1;
    }
    if (copied == 0) {
        return text;
    }
    out += QStringView(text).mid(copied);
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

/// Where the value that starts at `start` ends: at its closing quote (left
/// out, as is the opening one, which `start` moves past), at the end of the
/// line for a header that runs to it, else at the first character that ends a
/// plain value.
qsizetype valueEnd(const QString &text, qsizetype &start, bool wholeLine)
{
    qsizetype end = start;
    if (start < text.size() && isQuote(text.at(start))) {
        const QChar open = text.at(start);
        ++start;
        end = start;
        while (end < text.size() && text.at(end) != open && text.at(end) != u'\n') {
            end += text.at(end) == u'\\' && end + 1 < text.size() ? 2 : 1;
        }
        return std::min(end, text.size());
    }
    if (wholeLine) {
        while (end < text.size() && text.at(end) != u'\n' && text.at(end) != u'\r') {
            ++end;
        }
        return end;
    }
    while (end < text.size() && !endsPlainValue(text.at(end))) {
        ++end;
    }
    return end;
}

/// The key without the dashes of a command-line option ("--password").
QStringView withoutDashes(QStringView key)
{
    while (key.startsWith(u'-')) {
        key = key.mid(1);
    }
    return key;
}

/// The text with the values of "key: value", "key=value" and "--key value"
/// pairs whose key names a secret masked, a UUID under "id" too, and the
/// credential after "Bearer".
QString maskedPairs(const QString &text)
{
    QString out;
    qsizetype copied = 0;
    for (qsizetype separator = 0; separator < text.size(); ++separator) {
        const QChar mark = text.at(separator);
        const bool space = mark == u' ' || mark == u'\t';
        if (mark != u':' && mark != u'=' && !space) {
            continue;
        }
        // The key before the separator, perhaps quoted, perhaps followed by spaces.
        qsizetype keyEnd = separator;
        QChar quote;
        if (!space) {
            while (keyEnd > copied && text.at(keyEnd - 1) == u' ') {
                --keyEnd;
            }
            if (keyEnd > copied && isQuote(text.at(keyEnd - 1))) {
                quote = text.at(keyEnd - 1);
                --keyEnd;
            }
        }
        qsizetype keyStart = keyEnd;
        while (keyStart > copied && isKeyChar(text.at(keyStart - 1))) {
            --keyStart;
        }
        if (keyStart == keyEnd || (!quote.isNull() && (keyStart == copied || text.at(keyStart - 1) != quote))) {
            continue;
        }
        const QStringView key = QStringView(text).mid(keyStart, keyEnd - keyStart);
        enum class Kind { secret, uuid, credential } kind = Kind::secret;
        if (space) {
            // "--password value" and "Bearer <token>".
            if (key.startsWith(QLatin1String("--")) && namesSecret(withoutDashes(key))) {
                kind = Kind::secret;
            } else if (isWordOf(key, SecretWordRole::credentialScheme)) {
                kind = Kind::credential;
            } else {
                continue;
            }
        } else if (namesSecret(withoutDashes(key))) {
            kind = Kind::secret;
        } else if (isWordOf(key, SecretWordRole::uuidKey)) {
            kind = Kind::uuid;
        } else {
            continue;
        }
        qsizetype valueStart = separator + 1;
        while (valueStart < text.size() && (text.at(valueStart) == u' ' || text.at(valueStart) == u'\t')) {
            ++valueStart;
        }
        const qsizetype end = valueEnd(text, valueStart, !space && isWholeLineHeader(key));
        const QStringView value = QStringView(text).mid(valueStart, end - valueStart);
        if (value.isEmpty() || value == kMask || (kind == Kind::uuid && !isUuidShaped(value))
            || (kind == Kind::credential && !isCredentialShaped(value))) {
            continue;
        }
        out += QStringView(text).mid(copied, valueStart - copied);
        out += kMask;
        copied = end;
        separator = end - 1;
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
    return std::any_of(secretWords.begin(), secretWords.end(), [key](const SecretWord &entry) {
        return entry.role == SecretWordRole::key
            && (entry.whole ? equalsWithoutCase(key, entry.word) : containsWithoutCase(key, entry.word));
    });
}

bool namesSecret(QStringView key)
{
    return std::any_of(secretWords.begin(), secretWords.end(), [key](const SecretWord &entry) {
        if (entry.role != SecretWordRole::key) {
            return false;
        }
        const QLatin1String word(entry.word.data(), static_cast<qsizetype>(entry.word.size()));
        return entry.whole ? key.compare(word, Qt::CaseInsensitive) == 0 : key.contains(word, Qt::CaseInsensitive);
    });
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
    static const QLatin1String plainMarker("://");
    // As JSON may write it.
    static const QLatin1String escapedMarker(":\\/\\/");
    qsizetype nextPlain = text.indexOf(plainMarker);
    qsizetype nextEscaped = text.indexOf(escapedMarker);
    if (nextPlain < 0 && nextEscaped < 0) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (;;) {
        // Each marker is searched for again only once passed: linear.
        if (nextPlain >= 0 && nextPlain < copied) {
            nextPlain = text.indexOf(plainMarker, copied);
        }
        if (nextEscaped >= 0 && nextEscaped < copied) {
            nextEscaped = text.indexOf(escapedMarker, copied);
        }
        const bool escaped = nextEscaped >= 0 && (nextPlain < 0 || nextEscaped < nextPlain);
        const qsizetype marker = escaped ? nextEscaped : nextPlain;
        if (marker < 0) {
            break;
        }
        const qsizetype markerEnd = marker + (escaped ? escapedMarker.size() : plainMarker.size());
        // The scheme starts at a letter: "1.vmess://" is a "vmess" link.
        qsizetype start = marker;
        while (start > copied && isSchemeChar(text.at(start - 1))) {
            --start;
        }
        while (start < marker && !isAsciiLetter(text.at(start))) {
            ++start;
        }
        if (start == marker) {
            // "://" without a scheme before it is no URL.
            out += QStringView(text).mid(copied, markerEnd - copied);
            copied = markerEnd;
            continue;
        }
        // A body may follow after spaces ("vmess:// <body>"), unless the next
        // word is an address of its own.
        qsizetype bodyStart = markerEnd;
        while (bodyStart < text.size() && (text.at(bodyStart) == u' ' || text.at(bodyStart) == u'\t')) {
            ++bodyStart;
        }
        qsizetype end = bodyStart;
        while (end < text.size() && !endsUrl(text.at(end))) {
            ++end;
        }
        if (bodyStart > markerEnd) {
            const QStringView word = QStringView(text).mid(bodyStart, end - bodyStart);
            if (word.contains(plainMarker) || word.contains(escapedMarker)) {
                bodyStart = end = markerEnd;
            }
        }
        while (end > bodyStart && isClosingPunctuation(text.at(end - 1))) {
            --end;
        }
        out += QStringView(text).mid(copied, start - copied);
        const QStringView url = QStringView(text).mid(start, end - start);
        if (escaped) {
            QString plain = url.toString();
            plain.replace(QLatin1String("\\/"), QLatin1String("/"));
            const qsizetype afterScheme = marker - start + plainMarker.size();
            out += maskedUrl(plain, afterScheme).replace(u'/', QLatin1String("\\/"));
        } else {
            out += maskedUrl(url, markerEnd - start);
        }
        copied = std::max(end, markerEnd);
    }
    out += QStringView(text).mid(copied);
    return out;
}

QString maskedLogText(const QString &text)
{
    return maskedPairs(maskedBarePaths(maskedSecretText(text)));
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
        } else if (value.is_string() && isWordOf(std::string_view(key), SecretWordRole::uuidKey)
            && isUuidShaped(QString::fromStdString(value.get_ref<const std::string &>()))) {
            out[key] = kMask;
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
