#pragma once

// Text helpers shared across the application.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tovrin {

/// A text of `length` characters, each drawn on its own and uniformly from
/// a-z, A-Z and 0-9 by the system's cryptographically secure generator.
[[nodiscard]] QString generateRandomSecret(int length);

namespace StringExtension {

/// True for one share link of a proxy: a known scheme (case-insensitive)
/// before the first "://", something after it, and no line break.
[[nodiscard]] bool isShareLink(const QString &text);

/// The first n UTF-16 code units, or the whole text when it is not longer.
[[nodiscard]] QString take(const QString &text, qsizetype n);

/// MD5 of the UTF-8 bytes, as 32 lower-case hexadecimal digits.
[[nodiscard]] QString toMd5(const QString &text);
/// MD5 of the bytes, as 32 lower-case hexadecimal digits.
[[nodiscard]] QString toMd5(const QByteArray &bytes);

} // namespace StringExtension

namespace StringNullExt {

/// The receiver trimmed when it is not none and not blank; else the first
/// other candidate that is not none and not blank, trimmed; else "".
[[nodiscard]] QString takeFirstValid(const std::optional<QString> &text, const QList<std::optional<QString>> &others);

} // namespace StringNullExt

/// A label of at most 64 characters for which `isTaken` is false: the label
/// (or the fallback when the label is blank), then "(1)", "(2)", ... counting
/// on from a counter the label already ends with ("Work (2)" -> "Work (3)").
[[nodiscard]] QString uniqueLabelFor(
    const QString &label, const QString &fallback, const std::function<bool(const QString &)> &isTaken);

namespace PackageInfoExtension {

/// The application's own user agent, sent unchanged to subscription servers:
/// "TovrinVPN/v<version> clash-verge Platform/macos".
[[nodiscard]] QString ua(const QString &version);

} // namespace PackageInfoExtension

} // namespace tovrin
