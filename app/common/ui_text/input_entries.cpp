/*
 * Splits pasted text into lines, strips list markup and quotes, and sorts each item into new
 * values, a count of existing ones, or issues with their line number. parseListInput may take
 * several values from a line, while parseMapInput takes one pair through splitMapLine. Both check
 * an item before they look for duplicates, so unusable items are reported each time they occur.
 */
#include "common/ui_text/input_entries.h"

#include "base/secret_text.h"
#include "enum/enum.h"

#include <QRegularExpression>

namespace tovrin {
namespace {

const QRegularExpression &lineSeparator()
{
    static const QRegularExpression pattern(QStringLiteral("\\r?\\n"));
    return pattern;
}

const QRegularExpression &listSeparator()
{
    static const QRegularExpression pattern(QStringLiteral("[,\\x{FF0C}]"));
    return pattern;
}

const QRegularExpression &whitespace()
{
    // The Unicode option makes \s match blanks beyond ASCII too, such as a no-break space.
    static const QRegularExpression pattern(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QSet<QString> &ruleTypes()
{
    static const QSet<QString> types = [] {
        QSet<QString> words;
        for (RuleAction action : enumValues<RuleAction>()) {
            words.insert(toCoreWord(action));
        }
        return words;
    }();
    return types;
}

// A pasted rule line holds commas of its own, so it must not be split.
bool isRuleLine(const QString &unquoted)
{
    const qsizetype comma = unquoted.indexOf(QLatin1Char(','));
    // The first field is compared in upper case, so "domain,ads,DIRECT" is recognised like
    // "DOMAIN,ads,DIRECT". A line that starts with a comma never is.
    return comma > 0 && ruleTypes().contains(unquoted.left(comma).trimmed().toUpper());
}

} // namespace

QString toString(InputIssueKind kind)
{
    switch (kind) {
    case InputIssueKind::missingValue:
        return QStringLiteral("missingValue");
    case InputIssueKind::keyTooLong:
        return QStringLiteral("keyTooLong");
    case InputIssueKind::valueTooLong:
        return QStringLiteral("valueTooLong");
    case InputIssueKind::invalidValue:
        return QStringLiteral("invalidValue");
    case InputIssueKind::invalidUrl:
        return QStringLiteral("invalidUrl");
    }
    return {};
}

QString InputIssue::toString() const
{
    // The last two texts go in with one arg call, so a "%3" inside the pasted text is not taken
    // for a placeholder. The result is masked because that text may hold a secret.
    return maskedSecretText(
        QStringLiteral("InputIssue(line: %1, raw: %2, kind: %3)").arg(line).arg(raw, tovrin::toString(kind)));
}

// The line `- "a",` becomes `"a"`; quotes are left for unquote.
QString stripLineMarkup(const QString &line)
{
    QString text = line.trimmed();
    if (text.startsWith(QLatin1String("- "))) {
        text = text.mid(2).trimmed();
    }
    if (text.endsWith(QLatin1Char(','))) {
        text.chop(1);
        text = text.trimmed();
    }
    return text;
}

QString unquote(const QString &text)
{
    // The length check keeps a lone quote from matching itself; `""` gives an empty text.
    if (text.size() >= 2) {
        const QChar first = text.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && text.back() == first) {
            return text.mid(1, text.size() - 2).trimmed();
        }
    }
    return text;
}

// Splits at the first whitespace, or at the first "=" when there is none: "a=b=c" gives key "a"
// and value "b=c". "key:value" has neither and gives none.
std::optional<InputEntry> splitMapLine(const QString &line)
{
    QString key;
    QString value;
    const qsizetype space = line.indexOf(whitespace());
    if (space < 0) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            return std::nullopt;
        }
        key = line.left(equals);
        value = line.mid(equals + 1);
    } else {
        key = line.left(space);
        value = line.mid(space + 1).trimmed();
        // Handles a separator standing apart from the key, as in "key = value". The colon needs a
        // blank after it, so the value of "host ::1" keeps its colons.
        if (value.startsWith(QLatin1Char('=')) || value.startsWith(QLatin1String(": "))) {
            value = value.mid(1).trimmed();
        }
    }
    // Drops a separator attached to the key. It must go before unquoting, or the closing quote in
    // `"key":` would not be the last character.
    if (key.endsWith(QLatin1Char(':')) || key.endsWith(QLatin1Char('='))) {
        key.chop(1);
    }
    key = unquote(key.trimmed());
    value = unquote(value);
    // Checked after unquoting, so `key: ""` counts as a missing value.
    if (key.isEmpty() || value.isEmpty()) {
        return std::nullopt;
    }
    return InputEntry{key, value};
}

ParsedInput<QString> parseListInput(const QString &text, const ListInputOptions &options)
{
    ParsedInput<QString> result;
    QSet<QString> seen;
    const QStringList lines = text.split(lineSeparator());
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // Blank lines count too, so the number matches what the user sees in the pasted text.
        const int lineNumber = static_cast<int>(index) + 1;
        const QString cleaned = stripLineMarkup(lines.at(index));
        const QString unquoted = unquote(cleaned);
        // The split uses the text with its quotes: unquoting `"a","b"` as a whole would leave
        // `a","b`. Each part is unquoted on its own below.
        const QStringList parts = isRuleLine(unquoted) ? QStringList{unquoted} : cleaned.split(listSeparator());
        for (const QString &rawPart : parts) {
            const QString part = unquote(rawPart.trimmed());
            if (part.isEmpty()) {
                continue;
            }
            if (options.maxLength && part.size() > *options.maxLength) {
                result.issues.append({lineNumber, part, InputIssueKind::valueTooLong});
                continue;
            }
            if (options.isValid && !options.isValid(part)) {
                result.issues.append({lineNumber, part, InputIssueKind::invalidValue});
                continue;
            }
            if (seen.contains(part)) {
                continue;
            }
            // Recorded before the look at `existing`, so a value that is already present and
            // pasted twice is counted once.
            seen.insert(part);
            if (options.existing.contains(part)) {
                ++result.existingCount;
            } else {
                result.values.append(part);
            }
        }
    }
    return result;
}

ParsedInput<InputEntry> parseMapInput(const QString &text, const QSet<QString> &existingKeys)
{
    ParsedInput<InputEntry> result;
    QSet<QString> seenKeys;
    const QStringList lines = text.split(lineSeparator());
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = static_cast<int>(index) + 1;
        const QString cleaned = stripLineMarkup(lines.at(index));
        if (cleaned.isEmpty()) {
            continue;
        }
        const auto entry = splitMapLine(cleaned);
        if (!entry) {
            result.issues.append({lineNumber, cleaned, InputIssueKind::missingValue});
            continue;
        }
        if (entry->key.size() > kInputKeyMaxLength) {
            result.issues.append({lineNumber, entry->key, InputIssueKind::keyTooLong});
            continue;
        }
        if (entry->value.size() > kInputValueMaxLength) {
            result.issues.append({lineNumber, entry->value, InputIssueKind::valueTooLong});
            continue;
        }
        if (seenKeys.contains(entry->key)) {
            continue;
        }
        // Only a usable entry claims its key; after a line refused for a too long value, a later
        // line with the same key is still accepted.
        seenKeys.insert(entry->key);
        if (existingKeys.contains(entry->key)) {
            ++result.existingCount;
        } else {
            result.values.append(*entry);
        }
    }
    return result;
}

} // namespace tovrin
