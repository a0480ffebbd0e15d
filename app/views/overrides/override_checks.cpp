/*
 * Decides whether text typed into an override row is acceptable, and turns number entries into
 * integers. The validators return no value for a pass and a translated message for a failure. The
 * listen check splits the text at its last colon and tests host and port apart, while both number
 * checks go through parseOverrideNumber, so they accept the same spellings.
 */
#include "views/overrides/override_checks.h"

#include "base/cidr.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QRegularExpression>

namespace tovrin {

namespace {

// At most five digits, so the later toInt() cannot overflow.
const QRegularExpression &portPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,5}$"));
    return pattern;
}

// One label of 1 to 63 characters: a first one, up to 61 in the middle and a last one. A hyphen
// may stand only in the middle, so "a-b" passes and "-a" fails.
const QRegularExpression &domainLabelPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?$"));
    return pattern;
}

// setAddress() also accepts IPv4 text, so the protocol has to be tested as well.
bool isIpv6(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isHost(const QString &text)
{
    if (text.contains(u':')) {
        return isIpv6(text);
    }
    // The length of the whole name, dots included; the pattern limits only the single labels.
    if (text.size() > 253) {
        return false;
    }
    // An empty part (a leading, trailing or doubled dot) fails the label
    // pattern, so it needs no case of its own.
    const QStringList labels = text.split(u'.');
    for (const QString &label : labels) {
        if (!domainLabelPattern().match(label).hasMatch()) {
            return false;
        }
    }
    return true;
}

bool isListenHost(const QString &host)
{
    if (host.isEmpty()) {
        return true;
    }
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        // Drops the brackets: "[::1]" has 5 characters, and mid(1, 3) leaves "::1".
        return isIpv6(host.mid(1, host.size() - 2));
    }
    // An IPv6 address outside brackets would make the last colon ambiguous.
    return !host.contains(u':') && isHost(host);
}

bool isListenPort(const QString &port)
{
    if (!portPattern().match(port).hasMatch()) {
        return false;
    }
    // Five digits reach up to 99999, so the range still needs a test. Leading zeros are accepted:
    // "00080" is 80.
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

} // namespace

std::optional<QString> validateListenAddress(const std::optional<QString> &entry, const AppLocalizations &l10n)
{
    const QString text = entry.value_or(QString());
    // The last colon, because an IPv6 host has colons too: "[::1]:53" splits into "[::1]" and
    // "53". Without any colon the index is -1 and the entry fails.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0 && isListenHost(text.left(colon)) && isListenPort(text.mid(colon + 1))) {
        return std::nullopt;
    }
    return l10n.invalidListenContent();
}

std::optional<QString> validateCidr(const std::optional<QString> &entry, const AppLocalizations &l10n)
{
    if (isCidr(entry.value_or(QString()))) {
        return std::nullopt;
    }
    return l10n.invalidCidrContent();
}

// The result depends on ok, which stays false when neither pattern matches and when the value
// overflows 64 bits.
std::optional<std::int64_t> parseOverrideNumber(const QString &entry)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hexadecimal(QStringLiteral("^0x[0-9A-Fa-f]+$"));
    const QString text = entry.trimmed();
    bool ok = false;
    std::int64_t value = 0;
    if (decimal.match(text).hasMatch()) {
        // The base is fixed at 10, so "010" means ten and not an octal eight.
        value = text.toLongLong(&ok, 10);
    } else if (hexadecimal.match(text).hasMatch()) {
        // The prefix is cut off before conversion: "0x1F" becomes "1F", which is 31. The pattern
        // allows no sign here.
        value = text.mid(2).toLongLong(&ok, 16);
    }
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Tests in the order empty, not a number, out of range, so the message names the first problem. A
// missing entry counts as empty.
std::optional<QString> validateOverrideNumber(const std::optional<QString> &entry,
    const std::function<QString(const AppLocalizations &)> &title, std::int64_t min, std::int64_t max)
{
    const AppLocalizations &l10n = currentAppLocalizations();
    const QString text = entry.value_or(QString()).trimmed();
    if (text.isEmpty()) {
        return l10n.emptyTip(title(l10n));
    }
    const std::optional<std::int64_t> value = parseOverrideNumber(text);
    if (!value) {
        return l10n.numberTip(title(l10n));
    }
    if (*value < min || *value > max) {
        return l10n.numberRangeTip(title(l10n), QString::number(min), QString::number(max));
    }
    return std::nullopt;
}

// Has no case for an empty entry: parsing fails on it and gives the number message. Trimming is
// left to parseOverrideNumber.
std::optional<QString> validateIntegerEntry(const QString &entry,
    const std::function<QString(const AppLocalizations &)> &title, std::int64_t min, std::int64_t max)
{
    const AppLocalizations &l10n = currentAppLocalizations();
    const std::optional<std::int64_t> value = parseOverrideNumber(entry);
    if (!value) {
        return l10n.numberTip(title(l10n));
    }
    if (*value < min || *value > max) {
        return l10n.numberRangeTip(title(l10n), QString::number(min), QString::number(max));
    }
    return std::nullopt;
}

} // namespace tovrin
