/*
 * Opens sealed configuration texts. decrypt() strips the marker, decodes the rest, cuts it into
 * nonce, ciphertext and tag, verifies the tag and only then decrypts and converts to text. The
 * constructor derives two keys from one master key and keeps a keyed HMAC object for each, one for
 * the keystream and one for the tag. The const methods reset and refill these shared objects, so
 * two calls must not run on one instance at the same time.
 */
#include "tovrin/tovrin_config_cipher.h"

#include <QMessageAuthenticationCode>
#include <QStringDecoder>

#include <optional>

namespace tovrin {

namespace {

QByteArray deriveKey(const QByteArray &masterKey, const QByteArray &label)
{
    // hash() takes the message first and the key second: the label is the message, and swapping
    // the two would give other keys.
    return QMessageAuthenticationCode::hash(label, masterKey, QCryptographicHash::Sha256);
}

bool isBase64Character(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}

} // namespace

TovrinConfigCipher::TovrinConfigCipher(
    const QByteArray &masterKey, const QByteArray &encryptionLabel, const QByteArray &macLabel)
    : stream_(
        std::make_unique<QMessageAuthenticationCode>(QCryptographicHash::Sha256, deriveKey(masterKey, encryptionLabel)))
    , tag_(std::make_unique<QMessageAuthenticationCode>(QCryptographicHash::Sha256, deriveKey(masterKey, macLabel)))
{
}

TovrinConfigCipher::~TovrinConfigCipher() = default;

std::optional<QByteArray> TovrinConfigCipher::decodeBase64Url(const QString &text)
{
    // Qt's decoder accepts a lone leftover character and refuses "+" under
    // the url alphabet, so the alphabet, padding and length are checked here.
    QString normal = text;
    normal.replace(u'-', u'+').replace(u'_', u'/');
    qsizetype padding = 0;
    while (normal.endsWith(u'=')) {
        normal.chop(1);
        ++padding;
    }
    for (const QChar c : normal) {
        if (!isBase64Character(c.unicode())) {
            return std::nullopt;
        }
    }
    // One leftover character holds 6 bits, less than a byte. Two or three give one or two bytes:
    // "-_8" becomes "+/8", is padded to "+/8=" and decodes to 2 bytes.
    const qsizetype rest = normal.size() % 4;
    if (rest == 1 || padding > 2) {
        return std::nullopt;
    }
    // Padding may be missing, but if present it must complete the group: "QUI=" passes with 3 + 1
    // = 4, "QUI==" with 5 does not.
    if (padding > 0 && (normal.size() + padding) % 4 != 0) {
        return std::nullopt;
    }
    if (rest != 0) {
        normal.append(QString(4 - rest, u'='));
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        normal.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.decoded;
}

bool TovrinConfigCipher::constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char accumulator = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        accumulator |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return accumulator == 0;
}

QByteArray TovrinConfigCipher::tagOf(const QByteArray &nonce, const QByteArray &ciphertext) const
{
    tag_->reset();
    tag_->addData(nonce);
    tag_->addData(ciphertext);
    return tag_->result();
}

QByteArray TovrinConfigCipher::xorStream(const QByteArray &nonce, const QByteArray &ciphertext) const
{
    QByteArray plain(ciphertext.size(), Qt::Uninitialized);
    quint32 counter = 0;
    // Each pass uses one 32-byte HMAC result: for 40 bytes, counter 0 covers offsets 0 to 31 and
    // counter 1 the last 8.
    for (qsizetype offset = 0; offset < ciphertext.size(); offset += tagSize, ++counter) {
        const char block[4] = {
            static_cast<char>((counter >> 24) & 0xff),
            static_cast<char>((counter >> 16) & 0xff),
            static_cast<char>((counter >> 8) & 0xff),
            static_cast<char>(counter & 0xff),
        };
        stream_->reset();
        stream_->addData(nonce);
        stream_->addData(block, 4);
        const QByteArray keystream = stream_->result();
        const qsizetype length = std::min<qsizetype>(tagSize, ciphertext.size() - offset);
        for (qsizetype k = 0; k < length; ++k) {
            plain[offset + k] = static_cast<char>(ciphertext[offset + k] ^ keystream[k]);
        }
    }
    return plain;
}

QString TovrinConfigCipher::decrypt(const QString &envelope) const
{
    const QString text = envelope.trimmed();
    if (!text.startsWith(QLatin1String(marker))) {
        throw TovrinConfigFormatError("not an encrypted Tovrin config");
    }
    // 8 is the length of marker; the two must change together.
    const auto bytes = decodeBase64Url(text.mid(8));
    if (!bytes) {
        throw TovrinConfigFormatError("encrypted config is not valid base64");
    }
    // Keeps the three cuts below in range and apart. Exactly 48 bytes pass, with an empty
    // ciphertext.
    if (bytes->size() < nonceSize + tagSize) {
        throw TovrinConfigFormatError("encrypted config is truncated");
    }
    const QByteArray nonce = bytes->first(nonceSize);
    const QByteArray ciphertext = bytes->mid(nonceSize, bytes->size() - nonceSize - tagSize);
    const QByteArray tag = bytes->last(tagSize);
    if (!constantTimeEqual(tagOf(nonce, ciphertext), tag)) {
        throw TovrinConfigFormatError("encrypted config failed verification");
    }
    const QByteArray plain = xorStream(nonce, ciphertext);
    // Stateless makes a sequence cut off at the end an error instead of holding it for more input.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Assigning to a QString runs the conversion, so hasError() is asked only afterwards.
    QString document = decoder.decode(plain);
    if (decoder.hasError()) {
        throw TovrinConfigFormatError("encrypted config is not valid UTF-8");
    }
    return document;
}

} // namespace tovrin
