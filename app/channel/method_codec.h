#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace tovrin {

/// One call on a method channel: the method's name and its arguments (a
/// value of the standard codec).
struct MethodCall {
    QString method;
    QVariant arguments;

    bool operator==(const MethodCall &) const = default;
};

/// @brief What a method call came back with: a value, an error, or the
/// other side's not-implemented.
struct MethodResult {
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::notImplemented;
    QVariant value;
    QString code;
    QString message;
    QVariant details;

    [[nodiscard]] static MethodResult success(const QVariant &value = {});
    [[nodiscard]] static MethodResult error(
        const QString &code, const QString &message = {}, const QVariant &details = {});
    [[nodiscard]] static MethodResult notImplemented();

    [[nodiscard]] bool isSuccess() const { return kind == Kind::success; }
    [[nodiscard]] bool isError() const { return kind == Kind::error; }
    [[nodiscard]] bool isNotImplemented() const { return kind == Kind::notImplemented; }

    bool operator==(const MethodResult &) const = default;
};

/// @brief The standard method codec: a call is the method's name then its
/// arguments; an answer is a success envelope (0, value) or an error
/// envelope (1, code, message, details); an empty answer is not-implemented.
class StandardMethodCodec {
public:
    [[nodiscard]] static QByteArray encodeMethodCall(const MethodCall &call);
    /// Throws CodecError for bytes that are not a call.
    [[nodiscard]] static MethodCall decodeMethodCall(const QByteArray &bytes);
    /// Empty for not-implemented.
    [[nodiscard]] static QByteArray encodeResult(const MethodResult &result);
    /// Throws CodecError for bytes that are neither empty nor an envelope.
    [[nodiscard]] static MethodResult decodeResult(const QByteArray &bytes);
};

} // namespace tovrin
