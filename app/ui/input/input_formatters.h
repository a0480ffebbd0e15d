#pragma once

// Formatters of the input dialog's field. Its limit counts what the user
// sees as one character (an emoji with its modifiers is one), unlike the
// code-unit cap of TextInputLimits that the search field keeps.

#include "common/ui_text/text_input_limits.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tovrin {

/// Keeps at most maxLength user-perceived characters (grapheme clusters).
struct GraphemeLimitingFormatter {
    int maxLength = 0;

    [[nodiscard]] QString format(const QString &text) const;
    bool operator==(const GraphemeLimitingFormatter &) const = default;
};

/// Joins the lines of a pasted text into one.
struct SingleLineFormatter {
    [[nodiscard]] QString format(const QString &text) const;
    bool operator==(const SingleLineFormatter &) const = default;
};

using InputFormatter = std::variant<LengthLimitingFormatter, GraphemeLimitingFormatter, SingleLineFormatter>;
using InputFormatters = QList<InputFormatter>;

namespace InputFormatting {
[[nodiscard]] int graphemeCount(const QString &text);
/// Runs the formatters in order over a new text.
[[nodiscard]] QString apply(const std::optional<InputFormatters> &formatters, const QString &text);
/// Without a maximum length, the formatters as given (none stays none);
/// otherwise the given ones followed by a grapheme limit of that length.
[[nodiscard]] std::optional<InputFormatters> limited(
    const std::optional<InputFormatters> &formatters, std::optional<int> maxLength);
} // namespace InputFormatting

} // namespace tovrin
