/*
 * Makes a short-lived P-256 certificate for one IP address, signed with its own key, and writes it
 * out as PEM. make fills the certificate field by field and signs it last; each OpenSSL step goes
 * through require, which throws with the step's name. Until the end unique_ptrs hold both objects,
 * so a throw frees them; then the returned object owns them and its destructor frees them.
 */
#include "self_signed_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace tovrin::standin {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};

void require(bool ok, const char *step)
{
    if (!ok) {
        throw std::runtime_error(std::string("self-signed certificate: ") + step + " failed");
    }
}

} // namespace

SelfSignedCertificate::SelfSignedCertificate(X509 *certificate, EVP_PKEY *key)
    : certificate_(certificate)
    , key_(key)
{
}

SelfSignedCertificate::SelfSignedCertificate(SelfSignedCertificate &&other) noexcept
    : certificate_(other.certificate_)
    , key_(other.key_)
{
    // Both free functions accept null, so the emptied source destructs without freeing what moved.
    other.certificate_ = nullptr;
    other.key_ = nullptr;
}

SelfSignedCertificate::~SelfSignedCertificate()
{
    X509_free(certificate_);
    EVP_PKEY_free(key_);
}

SelfSignedCertificate SelfSignedCertificate::make(const std::string &ipAddress)
{
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation");
    std::unique_ptr<X509, CertificateFree> certificate(X509_new());
    require(certificate != nullptr, "certificate allocation");
    // X.509 counts versions from zero: 2 means v3, which extensions require.
    require(X509_set_version(certificate.get(), 2) == 1, "version");
    require(ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1) == 1, "serial number");
    // Starts an hour back, so a peer whose clock runs slightly behind still accepts it.
    require(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr, "start of validity");
    require(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600) != nullptr, "end of validity");
    require(X509_set_pubkey(certificate.get(), key.get()) == 1, "public key");
    // This pointer belongs to the certificate, so the entry lands in it directly and nothing is
    // freed here. The subject must be complete before it is copied as issuer below.
    X509_NAME *name = X509_get_subject_name(certificate.get());
    require(X509_NAME_add_entry_by_txt(
                name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(ipAddress.c_str()), -1, -1, 0)
            == 1,
        "subject");
    require(X509_set_issuer_name(certificate.get(), name) == 1, "issuer");
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    const std::string san = "IP:" + ipAddress;
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, san.c_str());
    require(extension != nullptr, "subject alternative name");
    // X509_add_ext stores a copy, so ours is freed before the result is checked, and a throw
    // cannot leak it.
    const int added = X509_add_ext(certificate.get(), extension, -1);
    X509_EXTENSION_free(extension);
    require(added == 1, "extension");
    // X509_sign returns the signature's size, hence the test for above zero.
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signature");
    return SelfSignedCertificate(certificate.release(), key.release());
}

std::string SelfSignedCertificate::pem() const
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    require(out != nullptr && PEM_write_bio_X509(out.get(), certificate_) == 1, "PEM_write_bio_X509");
    char *data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    // Copies the text, since data points into the BIO's own buffer, which goes when out does.
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace tovrin::standin
