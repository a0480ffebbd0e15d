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

/// "k=v&k2=v2" with the values of secret keys masked.
QString maskedParameters(QStringView parameters)
{
    QString out;
    out.reserve(parameters.size());
    qsizetype start = 0;
    while (start <= parameters.size()) {
        qsizetype end = parameters.indexOf(u'&', start);
        if (end < 0) {
            end = parameters.size();
        }
        const QStringView pair = parameters.mid(start, end - start);
        const qsizetype equals = pair.indexOf(u'=');
        if (equals >= 0 && equals + 1 < pair.size()
            && namesSecret(QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(equals).toUtf8())))) {
            out += pair.left(equals + 1);
            out += kMask;
        } else {
            out += pair;
        }
        if (end < parameters.size()) {
            out += u'&';
        }
        start = end + 1;
    }
    return out;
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
    out += tail.left(pathEnd);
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
    return std::any_of(secretKeyWords.begin(), secretKeyWords.end(),
        [key](std::string_view word) { return containsWithoutCase(key, word); });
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
