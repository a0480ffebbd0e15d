#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace tovrin {

/// Thrown when bytes from the other side are not a message of the standard
/// codec; the message names what was wrong.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief The standard message codec: the one value format both sides of a
/// channel speak.
///
/// A value is a `QVariant` tree of these kinds only: null (an invalid or
/// null variant), bool, 64-bit integer, double, text, bytes (`QByteArray`),
/// list (`QVariantList`, `QStringList`) and text-keyed map (`QVariantMap`,
/// `QVariantHash`). Other integer types widen to 64 bits and `float` to
/// double. Integers always decode as `qlonglong` and maps as `QVariantMap`.
/// Both sides are this process, but each side's bytes are read as foreign:
/// sizes are checked against what is left and nesting is bounded.
class StandardMessageCodec {
public:
    /// Throws std::invalid_argument for a value of another kind.
    [[nodiscard]] static QByteArray encode(const QVariant &value);
    /// Throws CodecError for bytes that are not exactly one value.
    [[nodiscard]] static QVariant decode(const QByteArray &bytes);

    /// Appends one value; used by the method codec.
    static void writeValue(QByteArray &out, const QVariant &value);
    /// Reads one value at `pos` and moves `pos` past it.
    [[nodiscard]] static QVariant readValue(const QByteArray &in, qsizetype &pos);
};

} // namespace tovrin
