#pragma once

// Fractional order keys: texts that sort between their neighbours, so a list
// keeps the user's order without renumbering. Digits are 0-9, A-Z, a-z in that
// order; a key is an integer part (a head letter fixing its length, then
// digits) followed by a fraction that never ends in "0". Keys compare as plain
// texts.

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tovrin {

/// A key or pair of keys that Indexing refuses; what() is the whole message.
class OrderKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief Makes order keys. Stateless; the global is `indexing`.
class Indexing {
public:
    static constexpr char16_t digits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

    /// A key strictly between a and b; below b when a is none, above a when b
    /// is none, "a0" when both are none. Throws OrderKeyError for an invalid
    /// key or a pair that is not in ascending order.
    [[nodiscard]] QString generateKeyBetween(const std::optional<QString> &a, const std::optional<QString> &b) const;

    /// n keys in ascending order: all below b, or from "a0" upward without b.
    [[nodiscard]] QList<QString> generateNKeysBetween(const std::optional<QString> &b, int n) const;

    /// generateNKeysBetween without an upper key.
    [[nodiscard]] QList<QString> generateNKeys(int n) const { return generateNKeysBetween(std::nullopt, n); }

    // The steps, public for their tests.
    void validateOrderKey(const QString &key) const;
    [[nodiscard]] int getIntegerLength(QChar head) const;
    [[nodiscard]] QString getIntegerPart(const QString &key) const;
    void validateInteger(const QString &integer) const;
    [[nodiscard]] std::optional<QString> incrementInteger(const QString &integer) const;
    [[nodiscard]] std::optional<QString> decrementInteger(const QString &integer) const;
    [[nodiscard]] QString midpoint(const QString &a, const std::optional<QString> &b) const;
};

inline constexpr Indexing indexing{};

} // namespace tovrin
