#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

class QMessageAuthenticationCode;

namespace tovrin {

/// An envelope that cannot be opened; the message says why.
class TovrinConfigFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief Opens the sealed form of the remote-configuration document:
/// "TOVRIN1." and base64url of nonce (16 bytes), ciphertext and tag (32
/// bytes). The tag is HMAC-SHA256 under the MAC key over nonce and
/// ciphertext, checked in constant time before anything is decrypted; the
/// keystream is HMAC-SHA256 under the encryption key over the nonce and a
/// 4-byte big-endian block counter. Both keys are HMAC-SHA256 of a label
/// under the master key. The client only opens envelopes.
class TovrinConfigCipher {
public:
    static constexpr const char *marker = "TOVRIN1.";
    static constexpr int nonceSize = 16;
    static constexpr int tagSize = 32;

    TovrinConfigCipher(const QByteArray &masterKey, const QByteArray &encryptionLabel, const QByteArray &macLabel);
    ~TovrinConfigCipher();
    TovrinConfigCipher(const TovrinConfigCipher &) = delete;
    TovrinConfigCipher &operator=(const TovrinConfigCipher &) = delete;

    /// The document text of an envelope (blanks around it are ignored).
    /// Throws TovrinConfigFormatError: "not an encrypted Tovrin config",
    /// "encrypted config is not valid base64", "encrypted config is
    /// truncated", "encrypted config failed verification", or a UTF-8 error.
    [[nodiscard]] QString decrypt(const QString &envelope) const;

    /// Base64 in either alphabet, with or without "=" padding, decoded
    /// strictly; none when malformed.
    [[nodiscard]] static std::optional<QByteArray> decodeBase64Url(const QString &text);

    /// Compares without stopping at the first difference.
    [[nodiscard]] static bool constantTimeEqual(const QByteArray &a, const QByteArray &b);

private:
    [[nodiscard]] QByteArray tagOf(const QByteArray &nonce, const QByteArray &ciphertext) const;
    [[nodiscard]] QByteArray xorStream(const QByteArray &nonce, const QByteArray &ciphertext) const;

    // One keyed instance each, reset before every use.
    std::unique_ptr<QMessageAuthenticationCode> stream_;
    std::unique_ptr<QMessageAuthenticationCode> tag_;
};

} // namespace tovrin
