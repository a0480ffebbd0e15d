/*
 * Lays out method calls and their results as bytes, using the standard message codec for the
 * values inside. A call is its name followed by its arguments. A result is an envelope byte
 * followed by one value for success or three for an error, while a not-implemented result is no
 * bytes at all. Decoding reads the values in the same order, moving one position along the bytes,
 * and throws CodecError when the shape does not fit.
 */
#include "channel/method_codec.h"

#include "channel/standard_codec.h"

namespace tovrin {

namespace {

constexpr char kSuccessEnvelope = 0;
constexpr char kErrorEnvelope = 1;

// Leftover bytes mean the two sides disagree on the layout, so the message is refused rather than
// half read.
void expectEnd(const QByteArray &bytes, qsizetype pos)
{
    if (pos != bytes.size()) {
        throw CodecError("channel message has bytes after its value");
    }
}

// The error envelope's message and details may be null; the code may not.
QString optionalText(const QVariant &value, const char *what)
{
    if (!value.isValid()) {
        return {};
    }
    if (value.typeId() != QMetaType::QString) {
        throw CodecError(std::string("channel error ") + what + " is not text");
    }
    return value.toString();
}

} // namespace

MethodResult MethodResult::success(const QVariant &value)
{
    MethodResult result;
    result.kind = Kind::success;
    result.value = value;
    return result;
}

MethodResult MethodResult::error(const QString &code, const QString &message, const QVariant &details)
{
    MethodResult result;
    result.kind = Kind::error;
    result.code = code;
    result.message = message;
    result.details = details;
    return result;
}

MethodResult MethodResult::notImplemented()
{
    // No kind is set here, so this relies on notImplemented being the default kind of
    // MethodResult.
    return {};
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    QByteArray out;
    StandardMessageCodec::writeValue(out, call.method);
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray &bytes)
{
    qsizetype pos = 0;
    const QVariant method = StandardMessageCodec::readValue(bytes, pos);
    if (method.typeId() != QMetaType::QString) {
        throw CodecError("channel call has no method name");
    }
    QVariant arguments = StandardMessageCodec::readValue(bytes, pos);
    expectEnd(bytes, pos);
    return {method.toString(), std::move(arguments)};
}

QByteArray StandardMethodCodec::encodeResult(const MethodResult &result)
{
    QByteArray out;
    switch (result.kind) {
    case MethodResult::Kind::success:
        out.append(kSuccessEnvelope);
        StandardMessageCodec::writeValue(out, result.value);
        break;
    case MethodResult::Kind::error:
        out.append(kErrorEnvelope);
        StandardMessageCodec::writeValue(out, result.code);
        // A null message is written as a null value, which optionalText turns back into a null
        // QString; an empty but non-null one is written as text.
        StandardMessageCodec::writeValue(out, result.message.isNull() ? QVariant() : QVariant(result.message));
        StandardMessageCodec::writeValue(out, result.details);
        break;
    case MethodResult::Kind::notImplemented:
        break;
    }
    return out;
}

MethodResult StandardMethodCodec::decodeResult(const QByteArray &bytes)
{
    // Must come before at(0), which needs at least one byte. A success holding null is not
    // confused with this, as its envelope byte is still there.
    if (bytes.isEmpty()) {
        return MethodResult::notImplemented();
    }
    qsizetype pos = 1;
    if (bytes.at(0) == kSuccessEnvelope) {
        QVariant value = StandardMessageCodec::readValue(bytes, pos);
        expectEnd(bytes, pos);
        return MethodResult::success(value);
    }
    if (bytes.at(0) != kErrorEnvelope) {
        throw CodecError("channel answer is not an envelope");
    }
    const QVariant code = StandardMessageCodec::readValue(bytes, pos);
    if (code.typeId() != QMetaType::QString) {
        throw CodecError("channel error code is not text");
    }
    const QString message = optionalText(StandardMessageCodec::readValue(bytes, pos), "message");
    const QVariant details = StandardMessageCodec::readValue(bytes, pos);
    expectEnd(bytes, pos);
    return MethodResult::error(code.toString(), message, details);
}

} // namespace tovrin
