/*
 * Wraps OpenSSL for an OPC UA client: RSA, AES and HMAC functions over byte strings, and a store
 * that manages the client's own certificate and key and decides which server certificates to
 * accept. The RSA functions report failure as an empty result or false, while random_bytes throws.
 * In the store, create_client_identity writes a new pair and then goes through
 * load_client_identity, the only place that sets the key and certificate in memory. is_trusted
 * reads the trust and revocation lists afresh on each call, so changed files take effect without a
 * restart.
 */
#include "server/transports/opcua/ua_crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace opcua {

void pkey_free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void x509_free::operator()(X509* cert) const { X509_free(cert); }

namespace {

struct ctx_free {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
    void operator()(X509_STORE_CTX* s) const { X509_STORE_CTX_free(s); }
    void operator()(PKCS12* p) const { PKCS12_free(p); }
    void operator()(BIO* b) const { BIO_free(b); }
    void operator()(X509_CRL* c) const { X509_CRL_free(c); }
};
template <class T>
using owned = std::unique_ptr<T, ctx_free>;

bool read_file(const std::filesystem::path& path, byte_string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Writes beside the target and renames, so a crash never leaves half a key.
bool write_file_atomic(const std::filesystem::path& path, const byte_string& data, mode_t mode)
{
    const std::filesystem::path temp = path.string() + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // The mode given to open is cut down by the umask and ignored when the .new file already
    // exists, so it is set again on the descriptor before data goes in.
    bool ok = ::fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // empty or partial file.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

// Returns the oldest queued error of this thread, then drops the rest so that they do not turn up
// in a later message. Call it before anything else clears the queue.
std::string openssl_error()
{
    const unsigned long e = ERR_get_error();
    if (e == 0) return "unknown OpenSSL failure";
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    ERR_clear_error();
    return text;
}

}  // namespace

byte_string random_bytes(size_t n)
{
    byte_string out(n);
    if (n != 0 && RAND_bytes(out.data(), int(n)) != 1) throw std::runtime_error("no random bytes");
    return out;
}

byte_string sha1(const byte_string& data)
{
    byte_string out(20);
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha1(), nullptr);
    out.resize(size);
    return out;
}

// Returns null when the bytes do not parse. d2i_X509 moves the pointer it is given, hence the
// local copy p.
certificate parse_certificate(const byte_string& der)
{
    const unsigned char* p = der.data();
    return certificate(d2i_X509(nullptr, &p, long(der.size())));
}

byte_string certificate_der(X509* cert)
{
    unsigned char* buffer = nullptr;
    const int n = i2d_X509(cert, &buffer);
    if (n <= 0) return {};
    byte_string out(buffer, buffer + n);
    OPENSSL_free(buffer);
    return out;
}

private_key certificate_public_key(X509* cert)
{
    EVP_PKEY* key = X509_get_pubkey(cert);
    // X509_get_pubkey hands over a reference of its own, so a key that is turned down has to be
    // freed here. Other key types are refused because the functions below set RSA padding.
    if (key && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return private_key(key);
}

size_t key_size_bytes(EVP_PKEY* key) { return key ? size_t(EVP_PKEY_get_size(key)) : 0; }

byte_string rsa_oaep_encrypt(EVP_PKEY* public_key, const byte_string& plain)
{
    const size_t key_size = key_size_bytes(public_key);
    if (key_size <= 42) return {};
    // OAEP needs two hashes and two bytes: 2 * 20 + 2 = 42. A 2048-bit key gives 256 - 42 = 214
    // bytes per block, so 300 bytes of plain text are split into 214 and 86 and come out as 512
    // bytes.
    const size_t block = key_size - 42;  // SHA-1 OAEP overhead
    owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(public_key, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1)
        return {};
    byte_string out;
    for (size_t at = 0; at < plain.size(); at += block) {
        const size_t n = std::min(block, plain.size() - at);
        size_t out_size = key_size;
        const size_t start = out.size();
        out.resize(start + key_size);
        if (EVP_PKEY_encrypt(ctx.get(), out.data() + start, &out_size, plain.data() + at, n) != 1) return {};
        out.resize(start + out_size);
    }
    return out;
}

bool rsa_oaep_decrypt(EVP_PKEY* key, const uint8_t* cipher, size_t size, byte_string& plain)
{
    const size_t key_size = key_size_bytes(key);
    // The cipher text must be whole RSA blocks: with a 256-byte key 512 bytes pass, while 500
    // leave 244 over and are refused. Size zero passes and gives an empty plain.
    if (key_size == 0 || size % key_size != 0) return false;
    owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1)
        return false;
    plain.clear();
    for (size_t at = 0; at < size; at += key_size) {
        const size_t start = plain.size();
        plain.resize(start + key_size);
        size_t out_size = key_size;
        if (EVP_PKEY_decrypt(ctx.get(), plain.data() + start, &out_size, cipher + at, key_size) != 1) {
            // Cleared so that a later openssl_error() does not report this failure. Blocks
            // decrypted earlier are still in plain, so its content means nothing when false is
            // returned.
            ERR_clear_error();
            return false;
        }
        plain.resize(start + out_size);
    }
    return true;
}

byte_string rsa_sha256_sign(EVP_PKEY* key, const uint8_t* data, size_t size)
{
    owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    // pctx belongs to the digest context and must not be freed separately. The message itself is
    // passed in, as OpenSSL does the hashing.
    if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1)
        return {};
    size_t out_size = 0;
    if (EVP_DigestSign(ctx.get(), nullptr, &out_size, data, size) != 1) return {};
    byte_string out(out_size);
    if (EVP_DigestSign(ctx.get(), out.data(), &out_size, data, size) != 1) return {};
    out.resize(out_size);
    return out;
}

bool rsa_sha256_verify(EVP_PKEY* public_key, const uint8_t* data, size_t size, const uint8_t* signature,
                       size_t signature_size)
{
    owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, public_key) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1)
        return false;
    // A wrong signature gives 0 and other errors may give a negative value, so only 1 counts as
    // valid.
    const bool ok = EVP_DigestVerify(ctx.get(), signature, signature_size, data, size) == 1;
    ERR_clear_error();
    return ok;
}

byte_string hmac_sha256(const byte_string& key, const uint8_t* data, size_t size)
{
    byte_string out(32);
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), data, size, out.data(), &n);
    out.resize(n);
    return out;
}

bool aes256_cbc(bool encrypt, const byte_string& key, const byte_string& iv, uint8_t* data, size_t size)
{
    // Checked up front because OpenSSL gets bare pointers and reads 32 key bytes and 16 IV bytes
    // whatever the vectors hold.
    if (key.size() != 32 || iv.size() != 16 || size % 16 != 0) return false;
    owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return false;
    // Padding is on by default and would lengthen the output when encrypting. With it off, output
    // and input have the same length, which working in place needs.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int n = 0, tail = 0;
    if (EVP_CipherUpdate(ctx.get(), data, &n, data, int(size)) != 1) return false;
    if (EVP_CipherFinal_ex(ctx.get(), data + n, &tail) != 1) return false;
    return size_t(n + tail) == size;
}

byte_string p_sha256(const byte_string& secret, const byte_string& seed, size_t length)
{
    // A(0) = seed, A(i) = HMAC(secret, A(i-1)); output HMAC(secret, A(i) + seed) ...
    byte_string out;
    byte_string a = hmac_sha256(secret, seed.data(), seed.size());
    while (out.size() < length) {
        // Each round adds 32 bytes: a length of 80 takes three rounds, 96 bytes, and the last 16
        // are cut off below. The chain value a advances from itself alone, without the seed.
        byte_string input = a;
        input.insert(input.end(), seed.begin(), seed.end());
        const byte_string block = hmac_sha256(secret, input.data(), input.size());
        out.insert(out.end(), block.begin(), block.end());
        a = hmac_sha256(secret, a.data(), a.size());
    }
    out.resize(length);
    return out;
}

pki_paths pki_paths::under(const std::filesystem::path& root)
{
    pki_paths p;
    p.trusted = root / "pki" / "certs";
    p.crl = root / "pki" / "crl";
    p.certificate = root / "pki" / "certs" / "opcua_client_cert.der";
    p.private_key = root / "pki" / "private" / "opcua_client_pk.pfx";
    return p;
}

bool certificate_store::load_client_identity(std::string& error)
{
    // The old identity is dropped first and the new one stored only at the end, so after a failed
    // load has_identity() is false rather than showing a mix of two.
    client_der_.clear();
    client_key_.reset();
    byte_string der;
    if (!read_file(paths_.certificate, der) || !parse_certificate(der)) {
        error = "client certificate " + paths_.certificate.string() + " missing or unreadable";
        return false;
    }
    struct stat st {};
    if (::stat(paths_.private_key.c_str(), &st) != 0) {
        error = "client private key " + paths_.private_key.string() + " missing";
        return false;
    }
    // A mode of 0640 leaves 040 under the group and other mask and is refused. So is a file whose
    // owner is not the effective user of the process, whatever its mode.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid()) {
        error = "client private key " + paths_.private_key.string() +
                " is accessible to other users; refused (make it owner-only, mode 0600)";
        return false;
    }
    byte_string p12_bytes;
    if (!read_file(paths_.private_key, p12_bytes)) {
        error = "client private key unreadable";
        return false;
    }
    const unsigned char* p = p12_bytes.data();
    owned<PKCS12> p12(d2i_PKCS12(nullptr, &p, long(p12_bytes.size())));
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    if (!p12 || (PKCS12_parse(p12.get(), "", &key, &cert, nullptr) != 1 &&
                 PKCS12_parse(p12.get(), nullptr, &key, &cert, nullptr) != 1)) {
        error = "client private key: " + openssl_error();
        return false;
    }
    // The certificate bundled with the key is not used: the DER file is the identity's
    // certificate, and the key is checked against that one.
    X509_free(cert);
    private_key owned_key(key);
    certificate client = parse_certificate(der);
    if (!owned_key || X509_check_private_key(client.get(), owned_key.get()) != 1) {
        ERR_clear_error();
        error = "client private key does not belong to the client certificate";
        return false;
    }
    client_der_ = std::move(der);
    client_key_ = std::move(owned_key);
    return true;
}

bool certificate_store::create_client_identity(const std::string& application_uri,
                                               const std::string& application_name, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(paths_.trusted, ec);
    std::filesystem::create_directories(paths_.crl, ec);
    std::filesystem::create_directories(paths_.private_key.parent_path(), ec);
    ::chmod(paths_.private_key.parent_path().c_str(), 0700);

    private_key key(EVP_RSA_gen(2048));
    certificate cert(X509_new());
    if (!key || !cert) {
        error = openssl_error();
        return false;
    }
    // Versions count from zero, so 2 means X.509 v3, which the extensions below require.
    X509_set_version(cert.get(), 2);
    const byte_string serial = random_bytes(16);
    // Taking 15 bytes keeps the serial below 2^120, within the 20 octets X.509 allows.
    BIGNUM* bn = BN_bin2bn(serial.data(), 15, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Validity starts an hour back, so a server whose clock runs slightly behind accepts the
    // certificate at once. It ends 20 * 365 = 7300 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 20L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(application_name.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // The certificate stands as both issuer and subject. Its public key must already be set,
    // because the subject key identifier is computed from it.
    X509V3_set_ctx(&v3, cert.get(), cert.get(), nullptr, nullptr, 0);
    char hostname[256] = "localhost";
    ::gethostname(hostname, sizeof hostname - 1);
    // OPC UA expects the application URI in the subject alternative name, so it must equal the URI
    // the client sends when it creates a session.
    const std::string san = "URI:" + application_uri + ",DNS:" + hostname;
    const std::pair<int, std::string> extensions[] = {
        {NID_basic_constraints, "critical,CA:FALSE"},
        {NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment"},
        {NID_ext_key_usage, "clientAuth,serverAuth"},
        {NID_subject_alt_name, san},
        {NID_subject_key_identifier, "hash"},
    };
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.c_str());
        if (!ext) {
            error = openssl_error();
            return false;
        }
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes after the extensions because it covers them; a field changed later would
    // invalidate the signature.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        error = openssl_error();
        return false;
    }
    owned<PKCS12> p12(PKCS12_create("", nullptr, key.get(), cert.get(), nullptr, 0, 0, 0, 0, 0));
    if (!p12) {
        error = openssl_error();
        return false;
    }
    unsigned char* buffer = nullptr;
    const int n = i2d_PKCS12(p12.get(), &buffer);
    byte_string p12_der(buffer, buffer + std::max(n, 0));
    OPENSSL_free(buffer);
    // The key goes first: if it cannot be written, the certificate file is left as it was.
    if (n <= 0 || !write_file_atomic(paths_.private_key, p12_der, 0600) ||
        !write_file_atomic(paths_.certificate, certificate_der(cert.get()), 0644)) {
        error = "cannot write the client certificate or key";
        return false;
    }
    return load_client_identity(error);
}

bool certificate_store::is_trusted(const byte_string& der, std::string& error) const
{
    certificate cert = parse_certificate(der);
    if (!cert) {
        error = "server certificate cannot be parsed";
        return false;
    }
    owned<X509_STORE> store(X509_STORE_new());
    owned<X509_STORE_CTX> ctx(X509_STORE_CTX_new());
    if (!store || !ctx) {
        error = openssl_error();
        return false;
    }
    std::error_code ec;
    size_t trusted = 0;
    // A directory that cannot be opened gives an empty loop and ends in the trust list error
    // below. The client's own certificate lies in the same directory and is passed over, so it
    // neither counts nor serves as an anchor.
    for (const auto& entry : std::filesystem::directory_iterator(paths_.trusted, ec)) {
        if (!entry.is_regular_file(ec) || entry.path() == paths_.certificate) continue;
        byte_string bytes;
        if (!read_file(entry.path(), bytes)) continue;
        certificate c = parse_certificate(bytes);
        if (!c) {  // PEM files are accepted as well
            owned<BIO> bio(BIO_new_mem_buf(bytes.data(), int(bytes.size())));
            c.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
            ERR_clear_error();
        }
        if (c && X509_STORE_add_cert(store.get(), c.get()) == 1) ++trusted;
    }
    bool have_crl = false;
    for (const auto& entry : std::filesystem::directory_iterator(paths_.crl, ec)) {
        byte_string bytes;
        if (!entry.is_regular_file(ec) || !read_file(entry.path(), bytes)) continue;
        const unsigned char* p = bytes.data();
        owned<X509_CRL> crl(d2i_X509_CRL(nullptr, &p, long(bytes.size())));
        if (crl && X509_STORE_add_crl(store.get(), crl.get()) == 1) have_crl = true;
    }
    ERR_clear_error();
    if (trusted == 0) {
        error = "server certificate not trusted: the trust list " + paths_.trusted.string() + " holds no certificate";
        return false;
    }
    // Partial chains let a listed certificate end the chain although it is not self-signed, such
    // as a server certificate whose issuer is not listed.
    unsigned long flags = X509_V_FLAG_PARTIAL_CHAIN;
    // This check demands a revocation list from the certificate's issuer and fails without one, so
    // it is turned on only when a list was loaded. From then on, servers whose issuer has no list
    // are refused too.
    if (have_crl) flags |= X509_V_FLAG_CRL_CHECK;
    X509_STORE_set_flags(store.get(), flags);
    // No extra certificates are supplied, so an intermediate authority has to be in the trust list
    // itself.
    X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr);
    const int ok = X509_verify_cert(ctx.get());
    if (ok != 1) {
        error = std::string("server certificate not trusted: ") +
                X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
        ERR_clear_error();
        return false;
    }
    return true;
}

}  // namespace opcua
