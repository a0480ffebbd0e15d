#pragma once

// Compressed bodies for tests of downloads: whole ones, and a gzip stream
// that never ends. Needs zlib.

#include <QByteArray>

#include <zlib.h>

#include <stdexcept>

namespace tovrin::test {

namespace gzip_detail {

/// The input deflated with `flush` on a stream made with `windowBits`
/// (MAX_WBITS for zlib, MAX_WBITS + 16 for gzip).
inline QByteArray deflated(z_stream &stream, const QByteArray &input, int flush)
{
    QByteArray out(
        static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(input.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, flush);
    if (status != Z_OK && status != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    out.resize(out.size() - static_cast<qsizetype>(stream.avail_out));
    out.squeeze();
    return out;
}

inline QByteArray compressed(const QByteArray &input, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    const QByteArray out = deflated(stream, input, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

} // namespace gzip_detail

/// The bytes as one gzip member.
inline QByteArray gzipped(const QByteArray &input)
{
    return gzip_detail::compressed(input, MAX_WBITS + 16);
}

/// The bytes as a zlib stream (what "Content-Encoding: deflate" means).
inline QByteArray zlibbed(const QByteArray &input)
{
    return gzip_detail::compressed(input, MAX_WBITS);
}

/// @brief A gzip body of zero bytes that never ends: `first` (with the gzip
/// header), then `next` again and again. Each piece is about a thousandth of
/// the kZeros bytes it stands for once decoded.
struct EndlessGzip {
    static constexpr qint64 kZeros = 1024 * 1024;
    QByteArray first;
    QByteArray next;

    EndlessGzip()
    {
        z_stream stream{};
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("deflateInit2 failed");
        }
        const QByteArray zeros(kZeros, '\0');
        // A full flush forgets what came before: `next` refers to nothing
        // before it, so it may follow itself for ever.
        first = gzip_detail::deflated(stream, zeros, Z_FULL_FLUSH);
        next = gzip_detail::deflated(stream, zeros, Z_FULL_FLUSH);
        deflateEnd(&stream);
    }
};

} // namespace tovrin::test
