/*
 * Turns QVariant trees into bytes and back. A value is a kind byte followed by whatever that kind
 * carries; lists and maps carry further values, so the writer and Reader recurse in the same
 * pattern and must change together. Writing appends to the caller's buffer and reading advances
 * the caller's position, so several values can follow one another in one buffer. encode and decode
 * wrap this for a single value. Unsupported input throws std::invalid_argument when writing, and
 * malformed bytes throw CodecError when reading.
 */
#include "channel/standard_codec.h"

#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <cstring>
#include <limits>

namespace tovrin {

namespace {

// The kind bytes of the standard codec. The typed-array kinds of the full
// format are not part of what the two sides exchange, so reading one fails.
enum Kind : char {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

// Deep enough for any real call; a hostile tree cannot exhaust the stack.
constexpr int kMaxDepth = 64;

// Copies the value in the host's byte order, which Reader::raw mirrors; changing the order on one
// side alone breaks every multi-byte number.
template <typename T> void writeRaw(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Sizes below 254 fit in one byte; 254 and 255 are markers for a following 16-bit or 32-bit size.
// So 253 takes one byte, 254 takes three (the marker, then the size) and 65536 takes five.
void writeSize(QByteArray &out, qsizetype size)
{
    if (size < 254) {
        out.append(static_cast<char>(size));
    } else if (size <= 0xffff) {
        out.append(static_cast<char>(254));
        writeRaw(out, static_cast<quint16>(size));
    } else {
        out.append(static_cast<char>(255));
        writeRaw(out, static_cast<quint32>(size));
    }
}

// Pads relative to the start of the buffer, not of the value. A double written into an empty
// buffer has its kind byte at 0, seven zero bytes, then its data at 8. Reader::align counts the
// same way, so encoded bytes can't be moved to another offset and still be read.
void writeAlignment(QByteArray &out, qsizetype alignment)
{
    const qsizetype mod = out.size() % alignment;
    if (mod != 0) {
        out.append(alignment - mod, '\0');
    }
}

void writeBytes(QByteArray &out, const QByteArray &bytes)
{
    writeSize(out, bytes.size());
    out.append(bytes);
}

// Picks the narrowest form: 2147483647 takes four bytes after its kind, 2147483648 takes eight.
// The reader widens both to qlonglong, so the choice doesn't show after decoding.
void writeInteger(QByteArray &out, qint64 value)
{
    if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
        out.append(kInt32);
        writeRaw(out, static_cast<qint32>(value));
    } else {
        out.append(kInt64);
        writeRaw(out, value);
    }
}

void writeValueAt(QByteArray &out, const QVariant &value, int depth);

template <typename Map> void writeMap(QByteArray &out, const Map &map, int depth)
{
    out.append(kMap);
    writeSize(out, map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // The key gets its own kind byte because the reader takes it as an ordinary value and then
        // checks that it is text.
        out.append(kString);
        writeBytes(out, it.key().toUtf8());
        writeValueAt(out, it.value(), depth + 1);
    }
}

void writeValueAt(QByteArray &out, const QVariant &value, int depth)
{
    // The outermost value has depth 0, so a value at depth 64 still passes and one at 65 throws.
    // The reader has the same limit, so what is written here is not refused there for its nesting.
    if (depth > kMaxDepth) {
        throw std::invalid_argument("channel value nested too deeply");
    }
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
        out.append(kNull);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.append(value.toBool() ? kTrue : kFalse);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        writeInteger(out, value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // Checked before the cast, which would otherwise turn a value above the signed maximum
        // into a negative number.
        if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            throw std::invalid_argument("channel integer out of the 64-bit range");
        }
        writeInteger(out, static_cast<qint64>(unsignedValue));
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(kFloat64);
        writeAlignment(out, 8);
        writeRaw(out, value.toDouble());
        return;
    case QMetaType::QString:
        out.append(kString);
        writeBytes(out, value.toString().toUtf8());
        return;
    case QMetaType::QByteArray:
        out.append(kBytes);
        writeBytes(out, value.toByteArray());
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        out.append(kList);
        writeSize(out, list.size());
        for (const QVariant &item : list) {
            writeValueAt(out, item, depth + 1);
        }
        return;
    }
    case QMetaType::QVariantMap:
        writeMap(out, value.toMap(), depth);
        return;
    case QMetaType::QVariantHash:
        writeMap(out, value.toHash(), depth);
        return;
    default:
        throw std::invalid_argument(std::string("channel value of an unsupported kind: ") + value.typeName());
    }
}

// Reads values through references to the caller's buffer and position, so both must outlive it.
// Each helper checks the remaining length through need before touching bytes. After a CodecError
// the position stays wherever reading stopped.
class Reader {
public:
    Reader(const QByteArray &in, qsizetype &pos)
        : in_(in)
        , pos_(pos)
    {
    }

    QVariant value(int depth)
    {
        if (depth > kMaxDepth) {
            throw CodecError("channel message nested too deeply");
        }
        const char kind = byte();
        switch (kind) {
        case kNull:
            return {};
        case kTrue:
            return true;
        case kFalse:
            return false;
        case kInt32:
            return static_cast<qlonglong>(raw<qint32>());
        case kInt64:
            return static_cast<qlonglong>(raw<qint64>());
        case kFloat64:
            align(8);
            return raw<double>();
        case kString:
            // Malformed UTF-8 does not fail here; fromUtf8 puts replacement characters in its
            // place.
            return QString::fromUtf8(bytes(size()));
        case kBytes:
            return bytes(size());
        case kList: {
            const qsizetype count = size();
            // Every item takes at least one byte: a count beyond what is left is a lie.
            need(count);
            QVariantList list;
            // Must stay after the check above, or a few bytes claiming a huge count would reserve
            // memory for all of it.
            list.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                list.append(value(depth + 1));
            }
            return list;
        }
        case kMap: {
            const qsizetype count = size();
            // An entry needs at least two bytes, one for the key and one for its value, so a count
            // of 5 needs 10 bytes left.
            need(count * 2);
            QVariantMap map;
            for (qsizetype i = 0; i < count; ++i) {
                // Read in its own statement because C++ leaves the order of function arguments
                // open, and the key comes first in the bytes. If a key repeats, insert keeps the
                // later value.
                const QVariant key = value(depth + 1);
                if (key.typeId() != QMetaType::QString) {
                    throw CodecError("channel map key is not text");
                }
                map.insert(key.toString(), value(depth + 1));
            }
            return map;
        }
        default:
            throw CodecError(
                "channel message holds an unknown kind " + std::to_string(static_cast<unsigned char>(kind)));
        }
    }

private:
    void need(qsizetype count) const
    {
        // Compares with the bytes left instead of adding count to the position, so a large count
        // can't overflow the sum.
        if (count < 0 || count > in_.size() - pos_) {
            throw CodecError("channel message ends early");
        }
    }

    char byte()
    {
        need(1);
        return in_.at(pos_++);
    }

    template <typename T> T raw()
    {
        need(sizeof(T));
        T value;
        std::memcpy(&value, in_.constData() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return value;
    }

    qsizetype size()
    {
        // Made unsigned first: where char is signed, the markers 254 and 255 would be negative and
        // pass as small sizes.
        const auto first = static_cast<unsigned char>(byte());
        if (first < 254) {
            return first;
        }
        if (first == 254) {
            return raw<quint16>();
        }
        return static_cast<qsizetype>(raw<quint32>());
    }

    QByteArray bytes(qsizetype count)
    {
        need(count);
        QByteArray out = in_.mid(pos_, count);
        pos_ += count;
        return out;
    }

    void align(qsizetype alignment)
    {
        const qsizetype mod = pos_ % alignment;
        if (mod != 0) {
            need(alignment - mod);
            pos_ += alignment - mod;
        }
    }

    const QByteArray &in_;
    qsizetype &pos_;
};

} // namespace

// Starts nesting at 0 for this value. If a nested value throws, the bytes already appended stay in
// the buffer.
void StandardMessageCodec::writeValue(QByteArray &out, const QVariant &value)
{
    writeValueAt(out, value, 0);
}

QVariant StandardMessageCodec::readValue(const QByteArray &in, qsizetype &pos)
{
    return Reader(in, pos).value(0);
}

QByteArray StandardMessageCodec::encode(const QVariant &value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

QVariant StandardMessageCodec::decode(const QByteArray &bytes)
{
    qsizetype pos = 0;
    QVariant value = readValue(bytes, pos);
    // Empty input has already failed by now, on reading the kind byte.
    if (pos != bytes.size()) {
        throw CodecError("channel message has bytes after its value");
    }
    return value;
}

} // namespace tovrin
