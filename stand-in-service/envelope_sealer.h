#pragma once

#include <string>

namespace tovrin::standin {

/// The keys under which the configuration document is sealed: the 32-byte
/// master key and the two labels from which the encryption and MAC keys are
/// derived (HMAC-SHA256 of the label under the master key).
struct SealKeys {
    std::string masterKey; ///< raw bytes
    std::string encryptionLabel;
    std::string macLabel;
};

/// HMAC-SHA256 through OpenSSL.
[[nodiscard]] std::string hmacSha256(const std::string &key, const std::string &data);

/// Base64 of the standard alphabet with padding.
[[nodiscard]] std::string base64Encode(const std::string &bytes);
/// Standard base64 decoded; empty on malformed input.
[[nodiscard]] std::string base64Decode(const std::string &text);

/// The raw sealed bytes: nonce, ciphertext, tag.
[[nodiscard]] std::string sealBytes(const std::string &document, const SealKeys &keys, const std::string &nonce);

/// "TOVRIN1." and the base64url text (no padding) of the sealed bytes, with a
/// fresh random nonce unless one is given.
[[nodiscard]] std::string sealEnvelope(const std::string &document, const SealKeys &keys, std::string nonce = {});

/// "TOVRIN1." and base64url of any bytes, for damaged envelopes.
[[nodiscard]] std::string envelopeOfBytes(const std::string &bytes);

} // namespace tovrin::standin
