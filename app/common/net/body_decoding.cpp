/*
 * Recovers usable data from HTTP answers: it inflates bodies that carry an undeclared gzip or zlib
 * header and picks the file name out of a Content-Disposition value. The first path looks at two
 * bytes, chooses the zlib window setting and runs a capped inflate loop, falling back to the
 * untouched input unless a stream decodes to its end. The second walks the header once with a
 * forward-only parser, collects the parameters in a map and looks up two of them. The paths share
 * no state.
 */
#include "common/net/body_decoding.h"

#include "base/common_print.h"
#include "base/url_ext.h"

#include <QMap>

#include <zlib.h>

#include <limits>
#include <new>
#include <stdexcept>

namespace tovrin {

namespace {

// notCompressed also covers a stream that starts well and then breaks or stops early.
enum class InflateResult { ok, notCompressed, tooLarge };

/// windowBits: 15 + 16 for gzip, 15 for zlib.
InflateResult inflateInto(const QByteArray &input, int windowBits, qsizetype maxSize, QByteArray &output)
{
    // Zeroed on purpose: null allocator fields make zlib use its own defaults.
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        throw std::bad_alloc();
    }
    // Declared once the init has succeeded, so that every way out of the loop, a throwing append
    // included, releases zlib's state.
    struct End {
        z_stream *s;
        ~End() { inflateEnd(s); }
    } end{&stream};

    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    char chunk[64 * 1024];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = static_cast<qsizetype>(sizeof chunk - stream.avail_out);
        // Checked before the append, so output never holds more than maxSize; a body of exactly
        // maxSize still passes.
        if (output.size() + produced > maxSize) {
            return InflateResult::tooLarge;
        }
        output.append(chunk, produced);
        switch (status) {
        case Z_STREAM_END:
            return InflateResult::ok;
        case Z_OK:
            // Goes round the for loop. When the input is used up without an end mark, the next
            // call can make no progress and gives Z_BUF_ERROR, which ends the loop.
            continue;
        case Z_BUF_ERROR:
            // No progress possible: the input ended before the stream did.
            return InflateResult::notCompressed;
        case Z_MEM_ERROR:
            throw std::bad_alloc();
        default: // Z_DATA_ERROR, Z_NEED_DICT, Z_STREAM_ERROR: not a valid stream
            return InflateResult::notCompressed;
        }
    }
}

} // namespace

QByteArray decompressUnlabeled(const QByteArray &bytes, qsizetype maxSize)
{
    // Two bytes are needed to tell the headers apart, and a size beyond uInt would be cut by the
    // cast to avail_in.
    if (bytes.size() < 2 || bytes.size() > static_cast<qsizetype>(std::numeric_limits<uInt>::max())) {
        return bytes;
    }
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = static_cast<unsigned char>(bytes[1]);
    int windowBits = 0;
    if (first == 0x1F && second == 0x8B) {
        windowBits = 15 + 16;
    } else if (first == 0x78 && (0x78 * 256 + second) % 31 == 0) {
        // A zlib header read as a big-endian number is a multiple of 31: 0x78 0x9C is 30876 = 31 *
        // 996. Text starting with "x^" (30814 = 31 * 994) passes too, so the inflating itself has
        // to turn it down.
        windowBits = 15;
    } else {
        return bytes;
    }
    QByteArray output;
    switch (inflateInto(bytes, windowBits, maxSize, output)) {
    case InflateResult::ok:
        return output;
    case InflateResult::tooLarge:
        commonPrint.log(QStringLiteral("decompressUnlabeled: body inflates past %1 bytes, left as it is").arg(maxSize));
        // What was inflated so far is dropped; the caller gets the compressed bytes.
        return bytes;
    case InflateResult::notCompressed:
        break;
    }
    return bytes;
}

namespace {

/// Reads "value; name=value; name=\"quoted\"" as the HTTP header-value form.
class HeaderValueParser {
public:
    // Keeps a reference, so the text must outlive the parser.
    explicit HeaderValueParser(const QString &text)
        : s_(text)
    {
    }

    // For example, attachment; x; filename="a;b" gives x without a value and filename as a;b. The
    // index only moves forward, so a parser serves one call. A repeated name keeps its last value.
    QMap<QString, std::optional<QString>> parameters()
    {
        QMap<QString, std::optional<QString>> result;
        skipWhitespace();
        // Read to get past it. A header of just "filename=a" is taken whole as the type and yields
        // no parameters.
        readValue(); // the disposition type
        skipWhitespace();
        if (done()) {
            return result;
        }
        expect(u';');
        for (;;) {
            skipWhitespace();
            // A trailing semicolon is accepted.
            if (done()) {
                return result;
            }
            const QString name = readParameterName();
            skipWhitespace();
            if (done()) {
                result.insert(name, std::nullopt);
                return result;
            }
            if (s_[index_] == u';') {
                result.insert(name, std::nullopt);
                ++index_;
                continue;
            }
            expect(u'=');
            skipWhitespace();
            result.insert(name, readParameterValue());
            skipWhitespace();
            if (done()) {
                return result;
            }
            // An unquoted value ends at a blank, so filename=a b throws here at the b.
            expect(u';');
        }
    }

private:
    [[nodiscard]] bool done() const { return index_ >= s_.size(); }

    void skipWhitespace()
    {
        while (!done() && (s_[index_] == u' ' || s_[index_] == u'\t')) {
            ++index_;
        }
    }

    void expect(QChar c)
    {
        if (done() || s_[index_] != c) {
            throw std::invalid_argument("malformed Content-Disposition header");
        }
        ++index_;
    }

    // Can return an empty text: "filename=;" gives an empty value, not a missing one.
    QString readValue()
    {
        const qsizetype start = index_;
        while (!done()) {
            const QChar c = s_[index_];
            if (c == u' ' || c == u'\t' || c == u';') {
                break;
            }
            ++index_;
        }
        return s_.mid(start, index_ - start);
    }

    // Lower-cased, so that FileName is found under "filename".
    QString readParameterName()
    {
        const qsizetype start = index_;
        while (!done()) {
            const QChar c = s_[index_];
            if (c == u' ' || c == u'\t' || c == u'=' || c == u';') {
                break;
            }
            ++index_;
        }
        return s_.mid(start, index_ - start).toLower();
    }

    QString readParameterValue()
    {
        if (done() || s_[index_] != u'"') {
            return readValue();
        }
        ++index_;
        QString value;
        while (!done()) {
            QChar c = s_[index_];
            if (c == u'\\') {
                // A backslash with nothing after it leaves the loop and counts as an unterminated
                // quote.
                if (index_ + 1 == s_.size()) {
                    break;
                }
                ++index_;
                c = s_[index_];
            } else if (c == u'"') {
                // Steps past the closing quote, so the caller goes on with what follows it.
                ++index_;
                return value;
            }
            value += c;
            ++index_;
        }
        throw std::invalid_argument("malformed Content-Disposition header: unterminated quote");
    }

    const QString &s_;
    qsizetype index_ = 0;
};

} // namespace

std::optional<QString> getFileNameForDisposition(const std::optional<QString> &header)
{
    if (!header) {
        return std::nullopt;
    }
    const auto parameters = HeaderValueParser(*header).parameters();
    if (const auto extended = parameters.find(QStringLiteral("filename*")); extended != parameters.end()) {
        const QString value = extended->value_or(QString());
        // UTF-8''a%20b.txt splits into UTF-8 and a%20b.txt, and the second piece is decoded. A
        // parameter without a value gives a single piece and falls through to "filename".
        const QStringList pieces = value.split(QStringLiteral("''"));
        if (pieces.size() >= 2) {
            return percentDecodeUtf8(pieces[1]);
        }
    }
    if (const auto plain = parameters.find(QStringLiteral("filename")); plain != parameters.end()) {
        // Itself empty when the header names "filename" without a value.
        return *plain;
    }
    return std::nullopt;
}

} // namespace tovrin
