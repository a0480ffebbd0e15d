/*
 * Generates random secrets, recognises share links, hashes text and finds labels that are still
 * free. uniqueLabelFor() builds on the smaller helpers: takeFirstValid() picks the label or its
 * fallback, take() cuts it to length, and the caller's isTaken decides when the counting stops.
 * Apart from constant tables, nothing is kept between calls.
 */
#include "base/string_ext.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>

namespace tovrin {

QString generateRandomSecret(int length)
{
    static constexpr char16_t alphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static constexpr int alphabetSize = 62;
    // The system generator reads the operating system's secure source;
    // bounded() draws without modulo bias, so every character is equally likely.
    QRandomGenerator *secure = QRandomGenerator::system();
    QString out;
    out.reserve(std::max(length, 0));
    for (int i = 0; i < length; ++i) {
        out.append(QChar(alphabet[secure->bounded(alphabetSize)]));
    }
    return out;
}

bool StringExtension::isShareLink(const QString &text)
{
    static const std::array<QLatin1StringView, 16> schemes{
        QLatin1StringView("hysteria"),
        QLatin1StringView("hysteria2"),
        QLatin1StringView("hy2"),
        QLatin1StringView("hysteria2+realm"),
        QLatin1StringView("hy2+realm"),
        QLatin1StringView("tuic"),
        QLatin1StringView("trojan"),
        QLatin1StringView("vless"),
        QLatin1StringView("vmess"),
        QLatin1StringView("ss"),
        QLatin1StringView("ssr"),
        QLatin1StringView("socks"),
        QLatin1StringView("socks5"),
        QLatin1StringView("socks5h"),
        QLatin1StringView("anytls"),
        QLatin1StringView("mierus"),
    };
    const qsizetype at = text.indexOf(QLatin1StringView("://"));
    if (at <= 0 || at + 3 >= text.size() || text.contains(u'\n')) {
        return false;
    }
    const QString scheme = text.left(at).toLower();
    return std::any_of(schemes.begin(), schemes.end(), [&scheme](QLatin1StringView s) { return scheme == s; });
}

QString StringExtension::take(const QString &text, qsizetype n)
{
    // QString::left() returns the whole text for a negative count, so n is raised to 0 to give an
    // empty text instead.
    return text.size() <= n ? text : text.left(std::max<qsizetype>(n, 0));
}

QString StringExtension::toMd5(const QString &text)
{
    return toMd5(text.toUtf8());
}

QString StringExtension::toMd5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString StringNullExt::takeFirstValid(const std::optional<QString> &text, const QList<std::optional<QString>> &others)
{
    if (text && !text->trimmed().isEmpty()) {
        return text->trimmed();
    }
    for (const auto &other : others) {
        if (other && !other->trimmed().isEmpty()) {
            return other->trimmed();
        }
    }
    return QString();
}

QString uniqueLabelFor(
    const QString &label, const QString &fallback, const std::function<bool(const QString &)> &isTaken)
{
    constexpr qsizetype maxLength = 64;
    // Trimmed again because the cut at 64 may leave a space at the end. With label and fallback
    // both blank, base is empty and goes to isTaken like that.
    const QString base
        = StringExtension::take(StringNullExt::takeFirstValid(label.trimmed(), {fallback}), maxLength).trimmed();
    if (!isTaken(base)) {
        return base;
    }
    // At most nine digits, so toLongLong() cannot overflow; a longer number in brackets stays part
    // of the stem.
    static const QRegularExpression labelCounter(QStringLiteral("\\(([0-9]{1,9})\\)$"));
    QString stem = base;
    qint64 start = 0;
    const QRegularExpressionMatch match = labelCounter.match(base);
    if (match.hasMatch()) {
        stem = base.left(match.capturedStart());
        start = match.captured(1).toLongLong();
    }
    // isTaken must turn false for some candidate, or the loop does not end. "Work (2)" leaves the
    // stem "Work " and start 2, so the first try is "Work (3)"; plain "Work" gives "Work(1)".
    for (qint64 n = start + 1;; ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        const qsizetype room = maxLength - suffix.size();
        // The stem gives way, not the counter: with "(1)" a 64-character stem is cut to 61, so the
        // result stays at 64.
        const QString candidate = (stem.size() > room ? stem.left(room) : stem) + suffix;
        if (!isTaken(candidate)) {
            return candidate;
        }
    }
}

QString PackageInfoExtension::ua(const QString &version)
{
    return QStringLiteral("TovrinVPN/v") + version + QStringLiteral(" clash-verge Platform/macos");
}

} // namespace tovrin
