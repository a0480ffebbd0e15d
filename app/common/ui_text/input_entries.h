#pragma once

// @brief Tolerant parsers of pasted lists and key-value lines: every unusable
// line becomes an InputIssue, values already present are counted, not reported.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tovrin {

enum class InputIssueKind {
    missingValue,
    keyTooLong,
    valueTooLong,
    invalidValue,
    /// Kept for callers that check URLs; the parsers here never give it.
    invalidUrl,
};

[[nodiscard]] QString toString(InputIssueKind kind);

/// One rejected item: its 1-based line in the pasted text and its text as cleaned.
struct InputIssue {
    int line = 0;
    QString raw;
    InputIssueKind kind = InputIssueKind::missingValue;

    bool operator==(const InputIssue &) const = default;
    /// "InputIssue(line: 3, raw: abc, kind: valueTooLong)".
    [[nodiscard]] QString toString() const;
};

/// One key-value pair of a pasted map.
struct InputEntry {
    QString key;
    QString value;

    bool operator==(const InputEntry &) const = default;
};

template <typename T> struct ParsedInput {
    /// New values in input order, each once.
    QList<T> values;
    /// Distinct values skipped because they were present already.
    int existingCount = 0;
    QList<InputIssue> issues;

    [[nodiscard]] bool isValid() const { return issues.isEmpty(); }
    bool operator==(const ParsedInput &) const = default;
};

/// Longest key and value of a map entry (UTF-16 code units).
inline constexpr int kInputKeyMaxLength = 512;
inline constexpr int kInputValueMaxLength = 2048;

struct ListInputOptions {
    QSet<QString> existing;
    /// Refuses a value with invalidValue when it answers false.
    std::function<bool(const QString &)> isValid;
    std::optional<int> maxLength;
};

/// Values one per line, separated by commas (ASCII or full-width) or written
/// as YAML list lines; quotes are dropped, and a rule line ("DOMAIN,ads,DIRECT")
/// stays one value.
[[nodiscard]] ParsedInput<QString> parseListInput(const QString &text, const ListInputOptions &options = {});

/// Entries one per line: "key: value", "key = value", "key=value", "key value",
/// also as quoted YAML list lines. The first entry for a key wins.
[[nodiscard]] ParsedInput<InputEntry> parseMapInput(const QString &text, const QSet<QString> &existingKeys = {});

/// Trims, drops a leading YAML list marker "- " and a trailing comma.
[[nodiscard]] QString stripLineMarkup(const QString &line);
/// What lies between matching single or double quotes, trimmed; else the text.
[[nodiscard]] QString unquote(const QString &text);
/// The entry of one cleaned map line, or none.
[[nodiscard]] std::optional<InputEntry> splitMapLine(const QString &line);

} // namespace tovrin
