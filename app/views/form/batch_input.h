#pragma once

// @brief Many entries pasted at once: how the text is parsed and what a form
// says about it.

#include "common/ui_text/input_entries.h"
#include "l10n/app_localizations.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>

namespace tovrin {

/// The batch input of one form, over entries of type T.
template <typename T> struct BatchInput {
    /// Names what is entered: the batch field's hint and the empty message.
    QString label;
    /// How to write the batch.
    QString tip;
    std::function<ParsedInput<T>(const QString &)> parse;
    /// The message of one unusable line, without its line number.
    std::function<QString(const InputIssue &)> issueMessage;

    /// Lists at most the first three issues: more would push the field
    /// off a small dialog, and the user mends them from the top anyway.
    [[nodiscard]] std::optional<QString> issuesOf(
        const AppLocalizations &l10n, const std::optional<ParsedInput<T>> &result) const
    {
        if (!result || result->issues.isEmpty()) {
            return std::nullopt;
        }
        QStringList lines;
        const qsizetype shown = std::min<qsizetype>(3, result->issues.size());
        for (qsizetype i = 0; i < shown; ++i) {
            const InputIssue &issue = result->issues.at(i);
            lines << l10n.lineIssueTip(issue.line, issueMessage ? issueMessage(issue) : QString());
        }
        return lines.join(u'\n');
    }

    /// The issues, else (when something is required) the empty message
    /// while nothing was accepted.
    [[nodiscard]] std::optional<QString> errorOf(
        const AppLocalizations &l10n, const std::optional<ParsedInput<T>> &result, bool required) const
    {
        if (std::optional<QString> issues = issuesOf(l10n, result)) {
            return issues;
        }
        if (required && (!result || result->values.isEmpty())) {
            return l10n.emptyTip(label);
        }
        return std::nullopt;
    }

    /// How many values the batch adds and skips, once there is a text to
    /// speak of; else none (the field shows the tip instead).
    [[nodiscard]] std::optional<QString> previewOf(
        const AppLocalizations &l10n, const QString &text, const std::optional<ParsedInput<T>> &result) const
    {
        if (!result || text.trimmed().isEmpty()) {
            return std::nullopt;
        }
        return l10n.batchPreviewTip(static_cast<int>(result->values.size()), result->existingCount);
    }
};

} // namespace tovrin
