#pragma once

// @brief The checks of the override rows: a listen address, an address
// range, and the number rows' entry with its conversion. Each answers a
// message for the input dialog, or none when the entry passes.

#include "l10n/app_localizations.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tovrin {

/// A text check of a row: the entry and the dialog's catalogue give a
/// message, or none.
using OverrideTextValidator = std::function<std::optional<QString>(const QString &, const AppLocalizations &)>;

/// "host:port", ":port" (every address) or "[IPv6]:port", with a port from 1
/// to 65535. None for a valid address, else `invalidListenContent`.
[[nodiscard]] std::optional<QString> validateListenAddress(
    const std::optional<QString> &entry, const AppLocalizations &l10n);

/// None for an IPv4 or IPv6 range in CIDR form, else `invalidCidrContent`.
[[nodiscard]] std::optional<QString> validateCidr(const std::optional<QString> &entry, const AppLocalizations &l10n);

/// An integer written as an optional sign and decimal digits, or "0x" and
/// hexadecimal digits, after trimming; none for anything else (an empty
/// text, blanks inside, a value beyond 64 bits).
[[nodiscard]] std::optional<std::int64_t> parseOverrideNumber(const QString &entry);

/// The number rows' check. Messages name the row by `title` in the
/// application's current language, not the dialog's: `emptyTip` for an
/// empty entry (the row writes integers only, so an empty entry must never
/// reach its conversion), `numberTip` for a text that is no number,
/// `numberRangeTip` outside `min` to `max` (both inclusive).
[[nodiscard]] std::optional<QString> validateOverrideNumber(const std::optional<QString> &entry,
    const std::function<QString(const AppLocalizations &)> &title, std::int64_t min, std::int64_t max);

/// The check of an integer typed as text, in this order: the entry trimmed
/// must be an integer (an empty entry is none), else `numberTip`; then from
/// `min` to `max` (both inclusive), else `numberRangeTip`. Messages name
/// the value by `title` in the application's current language.
[[nodiscard]] std::optional<QString> validateIntegerEntry(const QString &entry,
    const std::function<QString(const AppLocalizations &)> &title, std::int64_t min, std::int64_t max);

} // namespace tovrin
