/*
 * Opens an age file held wholly in memory with one X25519 identity and returns its plaintext.
 * ageDecrypt drives the rest: it decodes the identity text, strips armour if there is some, walks
 * the header stanzas until one yields the file key, checks the header MAC and then opens the
 * payload chunk by chunk. Each key comes through hkdf from the secret found in the step before, so
 * the order is fixed. Errors leave as AgeError through fail; aeadOpen instead returns false,
 * because a tag that does not match means something different for a stanza than for the payload.
 */
#include "age_decrypt.h"

#include <QList>

#include <QMessageAuthenticationCode>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <array>
#include <memory>

namespace tovrin::standin {

namespace {

// Plaintext bytes in a full payload chunk. In the file each chunk carries its tag as well, so a
// full one takes 65536 + 16 = 65552 bytes.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kTag = 16;

// Never returns, so the code after a check may use the decoded value or the handle without testing
// it again.
[[noreturn]] void fail(const char *why)
{
    throw AgeError(why);
}

/// Base64 without padding, as age writes it; padding or stray characters fail.
QByteArray unpaddedBase64(const QByteArray &text)
{
    // Refused up front because the loop below adds its own padding; without this test an already
    // padded text would decode too.
    if (text.contains('=')) {
        fail("age header has padded Base64");
    }
    QByteArray padded = text;
    // A 32-byte value is written as 43 characters and gets one '=' here, which makes 44.
    while (padded.size() % 4 != 0) {
        padded += '=';
    }
    const auto decoded = QByteArray::fromBase64Encoding(padded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail("age header has malformed Base64");
    }
    return *decoded;
}

// HKDF with SHA-256. The info text keeps keys apart that come from one secret: the file key goes
// in once with "header" and once with "payload", and gives two unrelated keys.
QByteArray hkdf(const QByteArray &key, const QByteArray &salt, const QByteArray &info, int length)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), &EVP_PKEY_CTX_free);
    QByteArray out(length, '\0');
    std::size_t size = static_cast<std::size_t>(length);
    const auto *saltBytes = reinterpret_cast<const unsigned char *>(salt.constData());
    // The chain stops at the first call that does not return a positive value. The digest, salt,
    // key and info have to be set after the init and before the derive, and out is handed back
    // only when the whole chain went through.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0
        || EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), saltBytes, static_cast<int>(salt.size())) <= 0
        || EVP_PKEY_CTX_set1_hkdf_key(
               ctx.get(), reinterpret_cast<const unsigned char *>(key.constData()), static_cast<int>(key.size()))
            <= 0
        || EVP_PKEY_CTX_add1_hkdf_info(
               ctx.get(), reinterpret_cast<const unsigned char *>(info.constData()), static_cast<int>(info.size()))
            <= 0
        || EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &size) <= 0) {
        fail("key derivation failed");
    }
    return out;
}

/// ChaCha20-Poly1305 open; false when the tag does not match.
bool aeadOpen(const QByteArray &key, const QByteArray &nonce, const QByteArray &sealed, QByteArray &plain)
{
    // Too short to hold a tag; the test also keeps the length below from going negative. Exactly
    // 16 bytes stands for an empty plaintext.
    if (sealed.size() < static_cast<qsizetype>(kTag)) {
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const qsizetype length = sealed.size() - static_cast<qsizetype>(kTag);
    plain.resize(length);
    int written = 0;
    int last = 0;
    QByteArray tag = sealed.right(kTag);
    // The cipher is chosen first without a key, since the nonce length must be set before key and
    // nonce are loaded. The update fills plain before the final call has compared the tag, so the
    // content of plain counts only when the result is true.
    return ctx && EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr) > 0
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) > 0
        && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
               reinterpret_cast<const unsigned char *>(nonce.constData()))
        > 0
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &written,
               reinterpret_cast<const unsigned char *>(sealed.constData()), static_cast<int>(length))
        > 0
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTag), tag.data()) > 0
        && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + written, &last) > 0;
}

/// The 32-byte scalar of "AGE-SECRET-KEY-1..." (Bech32, checksum checked).
QByteArray identityScalar(const QString &identity)
{
    static const QByteArray charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
    // The alphabet and the prefix compared below are in lower case, so a key written in capitals
    // has to be lowered before the lookup and the checksum.
    const QByteArray text = identity.trimmed().toLower().toLatin1();
    const qsizetype separator = text.lastIndexOf('1');
    // The prefix has 15 characters and the alphabet has no '1', so the last '1' must stand at
    // index 15. At least six characters have to follow it, which lets the checksum be cut off
    // below without a negative size.
    if (!text.startsWith("age-secret-key-1") || separator != 15 || text.size() < separator + 7) {
        fail("the key is not an age secret key");
    }
    const QByteArray hrp = text.left(separator);
    QList<int> values;
    for (char c : text.mid(separator + 1)) {
        // The position in the alphabet is the 5-bit value: 'q' is 0, 'p' is 1 and 'l' is 31.
        const qsizetype index = charset.indexOf(c);
        if (index < 0) {
            fail("the key is not an age secret key");
        }
        values.append(static_cast<int>(index));
    }
    // Bech32 checksum over the expanded prefix and the data.
    QList<int> checked;
    // The prefix enters the checksum as the high three bits of each character, a zero, then the
    // low five bits of each. For 'a', which is 97, that is 3 in the first run and 1 in the second.
    for (char c : hrp) {
        checked.append(static_cast<unsigned char>(c) >> 5);
    }
    checked.append(0);
    for (char c : hrp) {
        checked.append(static_cast<unsigned char>(c) & 31);
    }
    checked += values;
    std::uint32_t check = 1;
    static constexpr std::array<std::uint32_t, 5> generator{0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    for (int value : checked) {
        // The checksum is a 30-bit remainder. Its top five bits are taken out, the other 25 move
        // up to make room for the next value, and each bit taken out that was set mixes in its
        // generator constant.
        const std::uint32_t top = check >> 25;
        check = ((check & 0x1ffffff) << 5) ^ static_cast<std::uint32_t>(value);
        for (int i = 0; i < 5; ++i) {
            if ((top >> i) & 1) {
                check ^= generator[static_cast<std::size_t>(i)];
            }
        }
    }
    // With the six checksum values included, an intact key leaves exactly 1.
    if (check != 1) {
        fail("the age secret key has a bad checksum");
    }
    values.resize(values.size() - 6);
    QByteArray out;
    int accumulator = 0;
    int bits = 0;
    // Regroups 5-bit values into bytes, highest bits first: two values make 10 bits, so one byte
    // goes out and 2 bits wait. The 52 values of a full key make 260 bits, which is 32 bytes with
    // 4 bits left that are not stored.
    for (int value : values) {
        accumulator = (accumulator << 5) | value;
        bits += 5;
        while (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((accumulator >> bits) & 0xff));
        }
    }
    if (out.size() != 32) {
        fail("the age secret key has the wrong length");
    }
    return out;
}

// Binary input comes back untrimmed, because bytes at its end that look like white space belong to
// the payload. The trimmed copy serves only to find the marker lines.
QByteArray dearmour(const QByteArray &file)
{
    const QByteArray begin = "-----BEGIN AGE ENCRYPTED FILE-----";
    const QByteArray end = "-----END AGE ENCRYPTED FILE-----";
    const QByteArray trimmed = file.trimmed();
    if (!trimmed.startsWith(begin)) {
        return file;
    }
    if (!trimmed.endsWith(end)) {
        fail("the armoured age file has no end line");
    }
    QByteArray body = trimmed.mid(begin.size(), trimmed.size() - begin.size() - end.size());
    // The line breaks go because the strict decoder would stop at them. Unlike the header fields,
    // armour may carry '=' padding.
    body.replace('\r', "").replace('\n', "");
    const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail("the armoured age file is not Base64");
    }
    return *decoded;
}

} // namespace

QByteArray ageDecrypt(const QByteArray &input, const QString &identity)
{
    // The identity is decoded before the file is looked at, so a bad key is reported even when the
    // input is no age file either.
    const QByteArray scalar = identityScalar(identity);
    const QByteArray file = dearmour(input);
    if (!file.startsWith("age-encryption.org/v1\n")) {
        fail("not an age file");
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> privateKey(
        EVP_PKEY_new_raw_private_key(
            EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char *>(scalar.constData()), 32),
        &EVP_PKEY_free);
    // Computed from the scalar, not asked of the caller; it is half of the salt for the wrap key
    // below.
    QByteArray ourPublic(32, '\0');
    std::size_t publicSize = 32;
    if (!privateKey
        || EVP_PKEY_get_raw_public_key(
               privateKey.get(), reinterpret_cast<unsigned char *>(ourPublic.data()), &publicSize)
            <= 0) {
        fail("the age secret key is unusable");
    }

    // Starts behind the version line. From here on this index stands at the start of the next
    // unread line, and after the MAC line at the first payload byte.
    qsizetype at = file.indexOf('\n') + 1;
    QByteArray fileKey;
    QByteArray macLine;
    qsizetype headerEnd = -1;
    while (at < file.size()) {
        const qsizetype lineEnd = file.indexOf('\n', at);
        if (lineEnd < 0) {
            fail("the age header is cut short");
        }
        const QByteArray line = file.mid(at, lineEnd - at);
        if (line.startsWith("---")) {
            // The MAC covers the header up to and including the three dashes, so the end is set
            // right behind them; the space and the MAC itself stay out.
            headerEnd = at + 3;
            macLine = line.mid(4);
            at = lineEnd + 1;
            break;
        }
        if (!line.startsWith("-> ")) {
            fail("the age header has an unexpected line");
        }
        const QList<QByteArray> args = line.mid(3).split(' ');
        at = lineEnd + 1;
        // The body: Base64 lines of 64 columns, ended by a shorter one.
        QByteArray body;
        // A body that fills its last line with 64 characters needs an empty line to end it. The
        // wrapped key of an X25519 stanza has 43 characters, so a single line does.
        while (true) {
            const qsizetype end = file.indexOf('\n', at);
            if (end < 0) {
                fail("the age header is cut short");
            }
            const QByteArray bodyLine = file.mid(at, end - at);
            at = end + 1;
            body += bodyLine;
            if (bodyLine.size() < 64) {
                break;
            }
        }
        // Tested only after the body was read, so that the index already stands on the next
        // stanza. Stanzas of other types, and those that follow once the file key is known, are
        // passed over.
        if (!fileKey.isEmpty() || args.value(0) != "X25519" || args.size() != 2) {
            continue;
        }
        const QByteArray share = unpaddedBase64(args[1]);
        const QByteArray wrapped = unpaddedBase64(body);
        // The share is a 32-byte public key; the wrapped key is the 16-byte file key plus its
        // 16-byte tag.
        if (share.size() != 32 || wrapped.size() != 32) {
            fail("the age X25519 stanza is malformed");
        }
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> peer(
            EVP_PKEY_new_raw_public_key(
                EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char *>(share.constData()), 32),
            &EVP_PKEY_free);
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> exchange(
            EVP_PKEY_CTX_new(privateKey.get(), nullptr), &EVP_PKEY_CTX_free);
        QByteArray shared(32, '\0');
        std::size_t sharedSize = 32;
        if (!peer || !exchange || EVP_PKEY_derive_init(exchange.get()) <= 0
            || EVP_PKEY_derive_set_peer(exchange.get(), peer.get()) <= 0
            || EVP_PKEY_derive(exchange.get(), reinterpret_cast<unsigned char *>(shared.data()), &sharedSize) <= 0) {
            fail("the age X25519 exchange failed");
        }
        // The salt ties the wrap key to both public keys; the order, their share before ours, has
        // to match the sender's.
        const QByteArray wrapKey = hkdf(shared, share + ourPublic, "age-encryption.org/v1/X25519", 32);
        QByteArray opened;
        // A mismatch is no error here: the stanza may be meant for another X25519 recipient, so
        // the loop tries the next. Only when none fits does the check after the loop fail.
        if (aeadOpen(wrapKey, QByteArray(12, '\0'), wrapped, opened) && opened.size() == 16) {
            fileKey = opened;
        }
    }
    if (headerEnd < 0) {
        fail("the age header has no MAC line");
    }
    if (fileKey.isEmpty()) {
        fail("no identity matched: the key does not open this file");
    }
    // The MAC key comes from the file key, so the header can be checked only now, after its
    // stanzas were parsed. It is checked before a payload byte is decrypted.
    const QByteArray macKey = hkdf(fileKey, QByteArray(), "header", 32);
    const QByteArray mac = QMessageAuthenticationCode::hash(file.left(headerEnd), macKey, QCryptographicHash::Sha256);
    if (mac != unpaddedBase64(macLine)) {
        fail("the age header MAC does not match");
    }

    const QByteArray payload = file.mid(at);
    // The payload opens with a 16-byte salt, and even an empty file has one chunk with its tag, so
    // 32 bytes is the least.
    if (payload.size() < 16 + static_cast<qsizetype>(kTag)) {
        fail("the age payload is cut short");
    }
    const QByteArray payloadKey = hkdf(fileKey, payload.left(16), "payload", 32);
    QByteArray plain;
    qsizetype offset = 16;
    std::uint64_t counter = 0;
    while (offset < payload.size()) {
        const qsizetype size = std::min<qsizetype>(kChunk + kTag, payload.size() - offset);
        // The last chunk is the one that ends with the payload, and its nonce says so. A payload
        // of 16 + 65552 + 100 bytes has a full chunk that is not last and a last one with 84 bytes
        // of plaintext. If the file is cut at a chunk border, a middle chunk is taken for the
        // last, and the tag then fails.
        const bool last = offset + size == payload.size();
        QByteArray nonce(12, '\0');
        // The counter stands big-endian in bytes 3 to 10 and bytes 0 to 2 stay zero. Counter 258
        // puts 2 in byte 10 and 1 in byte 9.
        for (int i = 0; i < 8; ++i) {
            nonce[10 - i] = static_cast<char>((counter >> (8 * i)) & 0xff);
        }
        nonce[11] = last ? '\x01' : '\x00';
        QByteArray chunk;
        if (!aeadOpen(payloadKey, nonce, payload.mid(offset, size), chunk)) {
            fail("the age payload is damaged");
        }
        // Collected here until the end: when a later chunk fails, the exception drops what was
        // opened so far and the caller gets no partial text.
        plain += chunk;
        offset += size;
        ++counter;
    }
    return plain;
}

} // namespace tovrin::standin
