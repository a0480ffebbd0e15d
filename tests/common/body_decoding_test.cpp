/*
 * Tests two helpers for downloaded content: one inflates bodies that turn out to be compressed,
 * the other takes a file name from a disposition header. The compressed samples are made with zlib
 * itself, so the expected output is the original text. Input that cannot be inflated comes back
 * unchanged, whereas a malformed header throws.
 */
#include "common/net/body_decoding.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace tovrin {
namespace {

/// windowBits 15 gives zlib, 15 + 16 gives gzip.
QByteArray deflateWith(const QByteArray &input, int windowBits)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size for these stream settings, so it must follow
    // deflateInit2. With that much room, a single deflate call with Z_FINISH reaches Z_STREAM_END.
    QByteArray output(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(input.size()))), '\0');
    // The cast is needed because next_in may be declared as non-const; deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused part of the worst-case buffer, which would otherwise trail the stream as
    // zero bytes.
    output.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return output;
}

const QByteArray kYaml = "proxies:\n  - name: a\n    type: ss\n";

TEST(DecompressUnlabeled, InflatesZlibAndGzip)
{
    const QByteArray zlib = deflateWith(kYaml, 15);
    // Makes sure the sample starts with the usual zlib byte before detection is tested on it.
    ASSERT_EQ(static_cast<unsigned char>(zlib[0]), 0x78);
    EXPECT_EQ(decompressUnlabeled(zlib), kYaml);
    EXPECT_EQ(decompressUnlabeled(deflateWith(kYaml, 15 + 16)), kYaml);
}

TEST(DecompressUnlabeled, LeavesEverythingElseUnchanged)
{
    const QByteArray zlib = deflateWith(kYaml, 15);
    // The last case fails the header check, where the first two bytes read as one number must
    // divide by 31: 0x789c is 30876, or 31 times 996, while 0x789d leaves a remainder of 1.
    const QByteArray cases[] = {
        QByteArray(), QByteArray("\x78", 1), // one byte
        QByteArray("\x78\x9c") + "garbage that is no deflate", // zlib header, broken data
        QByteArray("\x1f\x8b") + "not gzip at all",
        zlib.left(zlib.size() / 2), // cut short
        kYaml,
        QByteArray("\x78\x9d"), // not a zlib header checksum
    };
    for (const QByteArray &bytes : cases) {
        EXPECT_EQ(decompressUnlabeled(bytes), bytes) << bytes.toHex().toStdString();
    }
}

TEST(DecompressUnlabeled, StopsAtTheSizeLimitAndSaysWhy)
{
    test::LogCapture log;
    const QByteArray big(4096, 'a');
    const QByteArray zlib = deflateWith(big, 15);
    // The limit counts inflated bytes. 4096 exceeds 1000, so the compressed input comes back whole
    // rather than a cut-off result; a limit of exactly 4096 is still accepted below.
    EXPECT_EQ(decompressUnlabeled(zlib, 1000), zlib);
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("left as it is")));
    EXPECT_EQ(decompressUnlabeled(zlib, 4096), big);
}

TEST(GetFileNameForDisposition, ReadsTheFileName)
{
    struct Case {
        std::optional<QString> header;
        std::optional<QString> name;
    };
    // The extended filename* wins wherever it stands, and its three escaped bytes decode to one
    // character. When it carries a language tag, as in UTF-8'en', the plain filename is used
    // instead. A parameter without a value counts as no name.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("attachment; filename*=UTF-8''%E4%B8%AD.yaml; filename=fallback.yaml"),
            QStringLiteral("\u4e2d.yaml")},
        {QStringLiteral("attachment; filename=fallback.yaml; filename*=UTF-8''%E4%B8%AD.yaml"),
            QStringLiteral("\u4e2d.yaml")},
        {QStringLiteral("attachment; FILENAME=\"a b.yaml\""), QStringLiteral("a b.yaml")},
        {QStringLiteral("attachment; filename=\"say \\\"hi\\\".yaml\""), QStringLiteral("say \"hi\".yaml")},
        {QStringLiteral("attachment"), std::nullopt},
        {QStringLiteral("attachment; filename"), std::nullopt},
        {QStringLiteral("attachment; filename*=UTF-8'en'x.yaml; filename=f.yaml"), QStringLiteral("f.yaml")},
        {QStringLiteral("inline; filename=plain.yaml"), QStringLiteral("plain.yaml")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(getFileNameForDisposition(c.header), c.name)
            << c.header.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(GetFileNameForDisposition, MalformedHeadersFail)
{
    // ZZ is not a hexadecimal byte, and the quote in the next case never closes. Both throw,
    // unlike a missing name, which gives an empty optional.
    EXPECT_THROW((void)getFileNameForDisposition(QStringLiteral("attachment; filename*=UTF-8''%ZZ.yaml")),
        std::invalid_argument);
    EXPECT_THROW((void)getFileNameForDisposition(QStringLiteral("attachment; filename=\"open")), std::invalid_argument);
}

} // namespace
} // namespace tovrin
