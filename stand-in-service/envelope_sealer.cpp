/*
 * Seals a document with HMAC-SHA256 alone, used both as keystream generator and as authentication
 * tag, and writes the result as URL-safe text. sealEnvelope settles the nonce, sealBytes encrypts
 * and then tags, and envelopeOfBytes encodes and adds the prefix. OpenSSL failures in the HMAC or
 * the random source throw, while malformed base64 gives an empty string.
 */
#include "envelope_sealer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tovrin::standin {

std::string hmacSha256(const std::string &key, const std::string &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char *>(data.data()), data.size(), out, &length)
        == nullptr) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    // The length is passed because a digest may contain zero bytes.
    return std::string(reinterpret_cast<const char *>(out), length);
}

std::string base64Encode(const std::string &bytes)
{
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // appends. Four bytes give 4 * 2 + 1 = 9, and the resize below cuts that to 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
        reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string base64Decode(const std::string &text)
{
    if (text.size() % 4 != 0) {
        return {};
    }
    std::string out(3 * text.size() / 4 + 1, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
        reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (written < 0) {
        return {};
    }
    // EVP_DecodeBlock counts padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(written);
    // For "QQ==" three bytes are written and two '=' are taken off, leaving one.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        --size;
    }
    out.resize(size);
    return out;
}

std::string sealBytes(const std::string &document, const SealKeys &keys, const std::string &nonce)
{
    const std::string encryptionKey = hmacSha256(keys.masterKey, keys.encryptionLabel);
    const std::string macKey = hmacSha256(keys.masterKey, keys.macLabel);
    std::string ciphertext(document.size(), '\0');
    // Counter mode: each 32-byte keystream piece is the HMAC of the nonce and a big-endian 32-bit
    // counter, which a reader must rebuild exactly. A 40-byte document uses counter 0 for bytes 0
    // to 31 and counter 1 for the last eight.
    for (std::size_t offset = 0, counter = 0; offset < document.size(); offset += 32, ++counter) {
        std::string block = nonce;
        block.push_back(static_cast<char>((counter >> 24) & 0xff));
        block.push_back(static_cast<char>((counter >> 16) & 0xff));
        block.push_back(static_cast<char>((counter >> 8) & 0xff));
        block.push_back(static_cast<char>(counter & 0xff));
        const std::string stream = hmacSha256(encryptionKey, block);
        for (std::size_t k = 0; k < 32 && offset + k < document.size(); ++k) {
            ciphertext[offset + k] = static_cast<char>(document[offset + k] ^ stream[k]);
        }
    }
    // The tag covers nonce and ciphertext, so a reader can check it before decrypting.
    return nonce + ciphertext + hmacSha256(macKey, nonce + ciphertext);
}

std::string envelopeOfBytes(const std::string &bytes)
{
    std::string text = base64Encode(bytes);
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char &c : text) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    return "TOVRIN1." + text;
}

std::string sealEnvelope(const std::string &document, const SealKeys &keys, std::string nonce)
{
    if (nonce.empty()) {
        nonce.resize(16);
        if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), 16) != 1) {
            throw std::runtime_error("no random bytes for the nonce");
        }
    }
    // The sealed bytes hold no length fields, so a reader can find the ciphertext only if the
    // nonce has a fixed size.
    if (nonce.size() != 16) {
        throw std::invalid_argument("the nonce must be 16 bytes");
    }
    return envelopeOfBytes(sealBytes(document, keys, nonce));
}

} // namespace tovrin::standin
