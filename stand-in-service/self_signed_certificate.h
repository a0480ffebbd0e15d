#pragma once

#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace tovrin::standin {

/// @brief A P-256 key and a certificate for one IP address, signed by
/// itself, valid for a day. Owns both; the TLS server takes its own
/// references.
class SelfSignedCertificate {
public:
    /// Throws std::runtime_error when OpenSSL cannot make them.
    static SelfSignedCertificate make(const std::string &ipAddress);

    SelfSignedCertificate(SelfSignedCertificate &&other) noexcept;
    SelfSignedCertificate &operator=(SelfSignedCertificate &&) = delete;
    ~SelfSignedCertificate();

    [[nodiscard]] X509 *certificate() const { return certificate_; }
    [[nodiscard]] EVP_PKEY *privateKey() const { return key_; }
    /// The certificate in PEM form, for a client that is to trust it.
    [[nodiscard]] std::string pem() const;

private:
    SelfSignedCertificate(X509 *certificate, EVP_PKEY *key);

    X509 *certificate_ = nullptr;
    EVP_PKEY *key_ = nullptr;
};

} // namespace tovrin::standin
