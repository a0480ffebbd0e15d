#pragma once

// @brief Length caps of single text fields.

#include <QList>
#include <QString>

namespace tovrin {

/// Keeps at most maxLength UTF-16 code units of a typed or pasted text,
/// never cutting a surrogate pair in half.
struct LengthLimitingFormatter {
    int maxLength = 0;

    [[nodiscard]] QString format(const QString &text) const;
    bool operator==(const LengthLimitingFormatter &) const = default;
};

struct TextInputLimits {
    /// Keys of map entries, values of map entries, and other fields.
    static constexpr int key = 512;
    static constexpr int value = 2048;

    /// One formatter that caps a field at n characters.
    [[nodiscard]] static QList<LengthLimitingFormatter> limit(int n);
};

} // namespace tovrin
