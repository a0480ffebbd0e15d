/*
 * Checks the opener of encrypted config envelopes against envelopes made by a separate sealer. An
 * envelope is the marker "TOVRIN1." followed by base64 of a 16-byte nonce, the ciphertext and a
 * 32-byte tag. The helpers form a chain: one seals a document into raw bytes, one can damage them,
 * one wraps them as an envelope, and one builds the opener from the same keys. The tests compare
 * the tags of both sides, open well-formed envelopes, expect an exact message for each kind of
 * damage, and try the byte comparison.
 */
#include "tovrin/tovrin_config_cipher.h"

#include "envelope_sealer.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

using standin::SealKeys;

// The key and both labels are fixed, and so is the nonce below, so the sealed bytes are the same
// on each run.
const SealKeys kKeys{std::string(32, '\x42'), "tovrin-config-enc", "tovrin-config-mac"};
// Sixteen characters for sixteen nonce bytes; the table's offset 16 for the first ciphertext byte
// depends on this length.
const std::string kNonce = "0123456789abcdef";

TovrinConfigCipher cipherFor(const SealKeys &keys)
{
    return TovrinConfigCipher(QByteArray::fromStdString(keys.masterKey),
        QByteArray::fromStdString(keys.encryptionLabel), QByteArray::fromStdString(keys.macLabel));
}

// Takes any raw bytes, sealed or not, which lets a row wrap 47 arbitrary ones.
QString envelopeOf(const std::string &bytes)
{
    return QString::fromStdString(standin::envelopeOfBytes(bytes));
}

std::string sealed(const std::string &document)
{
    return standin::sealBytes(document, kKeys, kNonce);
}

/// Flips one bit of the byte at the offset (negative: from the end).
std::string flipped(std::string bytes, long offset)
{
    // The offset must lie within the bytes. For 88 bytes, -33 gives index 55, the last byte before
    // the tag, and -1 gives index 87, the last of the tag.
    const std::size_t at = offset < 0 ? bytes.size() - static_cast<std::size_t>(-offset) : std::size_t(offset);
    // Flipping a bit changes the byte whatever its value was; writing a fixed value might leave it
    // as it was.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

TEST(HmacVector, OpenSslAndQtAgreeOnTheRfc4231Vector)
{
    const std::string key = "Jefe";
    const std::string data = "what do ya want for nothing?";
    const QByteArray expected = QByteArray::fromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(QByteArray::fromStdString(standin::hmacSha256(key, data)), expected);
    // The opener's tag over nonce and ciphertext is exactly OpenSSL's HMAC
    // under the derived MAC key.
    const std::string bytes = sealed(R"({"api":["https://a"]})");
    // The tag's key is not the master key itself but the HMAC of the MAC label under it.
    const std::string macKey = standin::hmacSha256(kKeys.masterKey, kKeys.macLabel);
    // The last 32 bytes are the tag and all bytes before them its input; the marker is not among
    // them.
    EXPECT_EQ(bytes.substr(bytes.size() - 32), standin::hmacSha256(macKey, bytes.substr(0, bytes.size() - 32)));
    EXPECT_EQ(cipherFor(kKeys).decrypt(envelopeOf(bytes)), R"({"api":["https://a"]})");
}

TEST(TovrinConfigCipherTest, OpensEnvelopes)
{
    const std::string document = R"({"version":1,"api":["https://api.example"],"notice":"维护"})";
    const std::string bytes = sealed(document);
    std::string standard = standin::base64Encode(bytes); // "+", "/" and "=" padding

    // The shortest envelope holds 16 nonce bytes, no ciphertext and 32 tag bytes, 48 in all, and
    // opens to an empty text. Thirty-three bytes of ciphertext fill one 32-byte keystream block
    // and need one byte of a second.
    const struct {
        const char *name;
        QString envelope;
        QString expected;
    } cases[] = {
        {"url alphabet without padding", envelopeOf(bytes), QString::fromStdString(document)},
        {"blanks and line breaks around", " \n\t" + envelopeOf(bytes) + "\r\n ", QString::fromStdString(document)},
        {"standard alphabet with padding", QString::fromStdString("TOVRIN1." + standard),
            QString::fromStdString(document)},
        {"exactly 48 bytes", envelopeOf(sealed("")), QString()},
        {"33 bytes of ciphertext: two keystream blocks", envelopeOf(sealed(std::string(33, 'x'))), QString(33, u'x')},
    };
    const TovrinConfigCipher cipher = cipherFor(kKeys);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cipher.decrypt(c.envelope), c.expected);
    }
    // One cipher opens any number of envelopes.
    EXPECT_EQ(cipher.decrypt(QString::fromStdString(standin::sealEnvelope(document, kKeys))),
        QString::fromStdString(document));
}

TEST(TovrinConfigCipherTest, RefusesDamagedEnvelopes)
{
    // Forty bytes of text make 16 + 40 + 32 = 88 sealed bytes, so the offsets in the rows below
    // fall into the part their name gives.
    const std::string bytes = sealed(std::string(40, 'd'));
    const std::string verification = "encrypted config failed verification";
    // The other key differs in its first byte and the other label in its last letter, so a small
    // difference in either must already fail verification.
    SealKeys otherKey = kKeys;
    otherKey.masterKey[0] = 'x';
    SealKeys otherLabel = kKeys;
    otherLabel.macLabel = "tovrin-config-mad";

    // The last two rows are sealed correctly, so they pass verification and fail only when the
    // opened bytes are read as UTF-8. In the leftover row 16 + 42 + 32 = 90 bytes make exactly 120
    // base64 characters, so the added "A" stands alone in a group and cannot encode a byte.
    const struct {
        const char *name;
        QString envelope;
        std::string message;
    } cases[] = {
        {"no marker", QStringLiteral("{\"api\":[]}"), "not an encrypted Tovrin config"},
        {"marker in the middle", "{} " + envelopeOf(bytes), "not an encrypted Tovrin config"},
        {"lower-case marker", envelopeOf(bytes).replace(0, 8, "tovrin1."), "not an encrypted Tovrin config"},
        {"characters outside both alphabets", QStringLiteral("TOVRIN1.AAAA*AAA"),
            "encrypted config is not valid base64"},
        {"lone leftover character", envelopeOf(sealed(std::string(42, 'd'))) + "A",
            "encrypted config is not valid base64"},
        {"padding in the middle", QStringLiteral("TOVRIN1.AA==AAAA"), "encrypted config is not valid base64"},
        {"three padding characters", QStringLiteral("TOVRIN1.A==="), "encrypted config is not valid base64"},
        {"47 bytes", envelopeOf(std::string(47, 'a')), "encrypted config is truncated"},
        {"nothing after the marker", QStringLiteral("TOVRIN1."), "encrypted config is truncated"},
        {"nonce changed", envelopeOf(flipped(bytes, 0)), verification},
        {"ciphertext changed", envelopeOf(flipped(bytes, 16)), verification},
        {"last ciphertext byte changed", envelopeOf(flipped(bytes, -33)), verification},
        {"tag changed", envelopeOf(flipped(bytes, -1)), verification},
        {"sealed under another key",
            QString::fromStdString(standin::envelopeOfBytes(standin::sealBytes("{}", otherKey, kNonce))), verification},
        {"sealed under another label",
            QString::fromStdString(standin::envelopeOfBytes(standin::sealBytes("{}", otherLabel, kNonce))),
            verification},
        {"malformed UTF-8 inside", envelopeOf(sealed("{\"a\":\"\xc3\x28\"}")), "encrypted config is not valid UTF-8"},
        {"UTF-8 cut in the middle", envelopeOf(sealed("ab\xe7\xbb")), "encrypted config is not valid UTF-8"},
    };
    const TovrinConfigCipher cipher = cipherFor(kKeys);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)cipher.decrypt(c.envelope);
            // Reached only when decrypt returns. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "opened";
        } catch (const TovrinConfigFormatError &error) {
            // The message is a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// Checks the answers, not the time taken. A shorter text that matches as far as it goes is still
// unequal, and two empty ones are equal.
TEST(TovrinConfigCipherTest, ConstantTimeComparison)
{
    EXPECT_TRUE(TovrinConfigCipher::constantTimeEqual("abc", "abc"));
    EXPECT_FALSE(TovrinConfigCipher::constantTimeEqual("abc", "abd"));
    EXPECT_FALSE(TovrinConfigCipher::constantTimeEqual("abc", "ab"));
    EXPECT_TRUE(TovrinConfigCipher::constantTimeEqual({}, {}));
}

} // namespace
} // namespace tovrin
