#pragma once
// The cryptography of the secure channel and the session, on OpenSSL 3:
// certificates and keys, RSA-OAEP, RSA-PKCS#1-v1.5 with SHA-256,
// AES-256-CBC, HMAC-SHA256 and the P_SHA256 key derivation.

#include <filesystem>
#include <memory>
#include <string>

#include "server/transports/opcua/ua_binary.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace opcua {

struct pkey_free {
    void operator()(EVP_PKEY* key) const;
};
struct x509_free {
    void operator()(X509* cert) const;
};
using private_key = std::unique_ptr<EVP_PKEY, pkey_free>;
using certificate = std::unique_ptr<X509, x509_free>;

byte_string random_bytes(size_t n);
byte_string sha1(const byte_string& data);

certificate parse_certificate(const byte_string& der);
byte_string certificate_der(X509* cert);
// The public key of a certificate; null when it has none usable.
private_key certificate_public_key(X509* cert);
size_t key_size_bytes(EVP_PKEY* key);

// RSA-OAEP with SHA-1 (the asymmetric encryption of Basic256Sha256), block
// by block; empty on failure.
byte_string rsa_oaep_encrypt(EVP_PKEY* public_key, const byte_string& plain);
bool rsa_oaep_decrypt(EVP_PKEY* key, const uint8_t* cipher, size_t size, byte_string& plain);
byte_string rsa_sha256_sign(EVP_PKEY* key, const uint8_t* data, size_t size);
bool rsa_sha256_verify(EVP_PKEY* public_key, const uint8_t* data, size_t size, const uint8_t* signature,
                       size_t signature_size);

byte_string hmac_sha256(const byte_string& key, const uint8_t* data, size_t size);
// AES-256-CBC without padding (the caller pads to whole blocks); in place.
bool aes256_cbc(bool encrypt, const byte_string& key, const byte_string& iv, uint8_t* data, size_t size);
byte_string p_sha256(const byte_string& secret, const byte_string& seed, size_t length);

// The client's own certificate and key, and the trust list, under "pki/".
struct pki_paths {
    std::filesystem::path trusted;      // pki/certs/
    std::filesystem::path crl;          // pki/crl/
    std::filesystem::path certificate;  // pki/certs/opcua_client_cert.der
    std::filesystem::path private_key;  // pki/private/opcua_client_pk.pfx
    static pki_paths under(const std::filesystem::path& root);
};

class certificate_store {
public:
    explicit certificate_store(pki_paths paths) : paths_(std::move(paths)) {}

    // Loads the client certificate and key. The key file must be readable by
    // its owner only: a key others can read is refused, not used.
    bool load_client_identity(std::string& error);
    // Writes a new self-signed client certificate and key for the
    // application URI when none exist yet (the key file 0600, written
    // beside and renamed).
    bool create_client_identity(const std::string& application_uri, const std::string& application_name,
                                std::string& error);
    // True when the DER certificate chains to a certificate of the trust list
    // (a trusted certificate itself counts) and is not revoked or expired.
    bool is_trusted(const byte_string& der, std::string& error) const;

    const byte_string& client_certificate() const { return client_der_; }
    EVP_PKEY* client_key() const { return client_key_.get(); }
    bool has_identity() const { return client_key_ != nullptr && !client_der_.empty(); }
    const pki_paths& paths() const { return paths_; }

private:
    pki_paths paths_;
    byte_string client_der_;
    private_key client_key_;
};

}  // namespace opcua
