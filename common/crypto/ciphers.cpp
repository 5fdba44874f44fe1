/*
 * Wraps OpenSSL for AES-128, ChaCha20 and SHA-256, implements XTEA directly, and uses two of these
 * ciphers on firmware images. The range routines go through walk_blocks, which checks the range
 * and hands one block at a time to apply_cipher; the buffer routines call apply_cipher directly.
 * Keys are fetched from the installed secrets on each apply_cipher call that needs them.
 * checksum_encrypted_image ties the parts together by deciphering a range, stamping its checksum
 * and enciphering it again.
 */
#include "common/crypto/ciphers.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

#include "common/crypto/firmware_secrets.h"

namespace {

struct cipher_context_free {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using cipher_context = std::unique_ptr<EVP_CIPHER_CTX, cipher_context_free>;

bool aes_ecb_block(const uint8_t in[16], const uint8_t key[16], uint8_t out[16], bool encrypt)
{
    cipher_context ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1)
        return false;
    // With padding on, OpenSSL holds back the last block when decrypting until a final call, so n
    // would be 0 here. Turning it off lets one update deliver the whole block.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int n = 0;
    return EVP_CipherUpdate(ctx.get(), out, &n, in, 16) == 1 && n == 16;
}

// Returns an empty vector on failure; a zero length also gives an empty vector, so callers must
// tell the two apart by the length they passed.
std::vector<uint8_t> aes_cbc(const uint8_t* data, size_t length, const uint8_t key[16], const uint8_t iv[16],
                             bool encrypt)
{
    std::vector<uint8_t> in(data, data + length);
    // Rounds up to whole blocks: 20 bytes become 32, 16 stay 16 and 0 stays 0. With OpenSSL's
    // padding off, the update below then emits the full output and no final call is needed.
    in.resize((length + 15) / 16 * 16, 0);
    std::vector<uint8_t> out(in.size());
    cipher_context ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1) return {};
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int n = 0;
    if (!in.empty() && EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1)
        return {};
    return out;
}

}  // namespace

bool aes128_ecb_encrypt(const uint8_t in[16], const uint8_t key[16], uint8_t out[16])
{
    return aes_ecb_block(in, key, out, true);
}

bool aes128_ecb_decrypt(const uint8_t in[16], const uint8_t key[16], uint8_t out[16])
{
    return aes_ecb_block(in, key, out, false);
}

std::vector<uint8_t> aes128_cbc_encrypt(const uint8_t* data, size_t length, const uint8_t key[16],
                                        const uint8_t iv[16])
{
    return aes_cbc(data, length, key, iv, true);
}

std::vector<uint8_t> aes128_cbc_decrypt(const uint8_t* data, size_t length, const uint8_t key[16],
                                        const uint8_t iv[16])
{
    return aes_cbc(data, length, key, iv, false);
}

// ---- ChaCha20 ----

chacha20_stream::chacha20_stream() = default;

chacha20_stream::~chacha20_stream()
{
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context_));
    OPENSSL_cleanse(key_.data(), key_.size());
}

// Starts the keystream at once with the stored nonce, which is zero until iv_setup supplies one.
bool chacha20_stream::key_setup(const uint8_t* key, unsigned key_bits)
{
    if (key_bits != 256) return false;
    std::memcpy(key_.data(), key, 32);
    keyed_ = true;
    return restart();
}

// Called before key_setup, this returns false but keeps the nonce, which the later key_setup then
// uses.
bool chacha20_stream::iv_setup(const uint8_t nonce[8])
{
    std::memcpy(nonce_.data(), nonce, 8);
    return restart();
}

bool chacha20_stream::restart()
{
    if (!keyed_) return false;
    // OpenSSL's IV is the 32-bit counter word and a 96-bit nonce: a 64-bit
    // counter of 0 followed by the 64-bit nonce is the same state.
    uint8_t iv[16]{};
    std::memcpy(iv + 8, nonce_.data(), 8);
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(context_);
    // The context is created on first use and reused by later restarts; the destructor frees it.
    if (!ctx) {
        ctx = EVP_CIPHER_CTX_new();
        context_ = ctx;
    }
    return ctx && EVP_EncryptInit_ex(ctx, EVP_chacha20(), nullptr, key_.data(), iv) == 1;
}

// Works in place, and since XOR undoes itself the same call deciphers. The context keeps its
// keystream position, so consecutive calls continue one stream until a setup call restarts it. On
// failure, chunks already processed stay changed.
bool chacha20_stream::encrypt_bytes(uint8_t* data, size_t length)
{
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(context_);
    if (!ctx || !keyed_) return false;
    while (length > 0) {
        // OpenSSL takes lengths as int, so long buffers go in pieces of at most 1 MiB; 2.5 MiB is
        // sent as 1, 1 and 0.5 MiB.
        const int n = static_cast<int>(std::min<size_t>(length, 1 << 20));
        int out = 0;
        if (EVP_EncryptUpdate(ctx, data, &out, data, n) != 1 || out != n) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// ---- XTEA ----

namespace {
constexpr uint32_t xtea_delta = 0x9E3779B9;
}

void xtea_encipher(unsigned cycles, uint32_t v[2], const uint32_t key[4])
{
    uint32_t v0 = v[0], v1 = v[1], sum = 0;
    for (unsigned i = 0; i < cycles; ++i) {
        // The low bits of sum pick the key word for v0; after the increment, bits 11 and 12 pick
        // the one for v1. In the first cycle sum is 0, giving key[0], then 0x9E3779B9, giving
        // key[3].
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += xtea_delta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

void xtea_decipher(unsigned cycles, uint32_t v[2], const uint32_t key[4])
{
    // Begins at the sum enciphering ended with, modulo 2^32 (0xC6EF3720 for 32 cycles), and undoes
    // the steps in reverse order. The cycle count must match the one used to encipher.
    uint32_t v0 = v[0], v1 = v[1], sum = xtea_delta * cycles;
    for (unsigned i = 0; i < cycles; ++i) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= xtea_delta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

// ---- SHA-256 ----

bool sha256_compute(uint8_t out[32], const void* data, int length)
{
    unsigned size = 0;
    // A negative length is refused before the cast, which would turn it into an enormous size.
    return length >= 0 && EVP_Digest(data, static_cast<size_t>(length), out, &size, EVP_sha256(), nullptr) == 1 &&
           size == 32;
}

// ---- Image routines ----

namespace {

// Assembles the word byte by byte, so the result depends on neither host byte order nor alignment:
// 78 56 34 12 reads as 0x12345678.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put_le32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool pad_of_secrets(std::array<uint8_t, 128>& pad)
{
    const firmware_secrets& s = installed_firmware_secrets();
    if (!s.pad_key || !s.pad_nonce) return false;
    // Enciphering zeros yields the bare keystream. The stream is new on each call and starts at
    // counter 0, so the same secrets give the same pad.
    pad.fill(0);
    chacha20_stream stream;
    return stream.key_setup(s.pad_key->data(), 256) && stream.iv_setup(s.pad_nonce->data()) &&
           stream.encrypt_bytes(pad.data(), pad.size());
}

bool xtea_key_of_secrets(uint32_t key[4])
{
    const firmware_secrets& s = installed_firmware_secrets();
    if (!s.xtea_key) return false;
    for (int i = 0; i < 4; ++i) key[i] = le32(s.xtea_key->data() + 4 * i);
    return true;
}

// Applies one cipher to whole blocks (or, block 0, to the buffer as it is).
bool apply_cipher(uint8_t* buf, size_t count, int cipher, bool encrypt)
{
    // The direction flag is ignored because XOR is its own inverse. A tail shorter than 128 bytes
    // stays as it was: of 300 bytes, 256 change. The pad is obtained first, so missing secrets
    // leave the buffer untouched.
    if (cipher == image_cipher::chacha_pad) {
        std::array<uint8_t, 128> pad;
        if (!pad_of_secrets(pad)) return false;
        for (size_t pos = 0; pos + 128 <= count; pos += 128)
            for (size_t i = 0; i < 128; ++i) buf[pos + i] ^= pad[i];
        OPENSSL_cleanse(pad.data(), pad.size());
        return true;
    }
    if (cipher == image_cipher::xtea) {
        uint32_t key[4];
        if (!xtea_key_of_secrets(key)) return false;
        // Here too only whole blocks are processed: of 20 bytes, the last 4 are left alone.
        for (size_t pos = 0; pos + 8 <= count; pos += 8) {
            uint32_t v[2] = {le32(buf + pos), le32(buf + pos + 4)};
            if (encrypt)
                xtea_encipher(32, v, key);
            else
                xtea_decipher(32, v, key);
            put_le32(buf + pos, v[0]);
            put_le32(buf + pos + 4, v[1]);
        }
        OPENSSL_cleanse(key, sizeof key);
        return true;
    }
    return true;
}

bool walk_blocks(uint8_t* buf, size_t buf_length, uint32_t start, uint32_t end, uint32_t block, int cipher,
                 bool skip_erased, bool encrypt)
{
    // Other cipher numbers succeed before block or range is examined, so a true result does not
    // prove that the range fits the buffer.
    if (cipher != image_cipher::chacha_pad && cipher != image_cipher::xtea) return true;
    // The block must be a multiple of the cipher's own unit, or apply_cipher would leave a tail of
    // each block unprocessed. Zero would divide by zero below.
    if (block == 0 || (cipher == image_cipher::chacha_pad && block % 128 != 0) ||
        (cipher == image_cipher::xtea && block % 8 != 0))
        return false;
    // Widens the range to whole blocks: start 200, end 300 and block 128 cover bytes 128 to 383,
    // so the buffer needs at least 384 bytes. The 64-bit arithmetic keeps ranges near 2^32 from
    // wrapping.
    const uint64_t first = start / block * uint64_t(block);
    const uint64_t last_block_end = (uint64_t(end) / block + 1) * block;
    if (end < start || last_block_end > buf_length) return false;
    for (uint64_t pos = first; pos <= end; pos += block) {
        uint8_t* p = buf + pos;
        // The test sees the block as it currently stands in the buffer, before the cipher is
        // applied.
        if (skip_erased && is_erased(p, block)) continue;
        if (!apply_cipher(p, block, cipher, encrypt)) return false;
    }
    return true;
}

}  // namespace

bool chacha_pad_xor(uint8_t* buf, size_t length) { return apply_cipher(buf, length, image_cipher::chacha_pad, true); }

bool decrypt_image_range(uint8_t* buf, size_t buf_length, uint32_t start, uint32_t end, uint32_t block, int cipher,
                         bool skip_erased)
{
    return walk_blocks(buf, buf_length, start, end, block, cipher, skip_erased, false);
}

bool encrypt_image_range(uint8_t* buf, size_t buf_length, uint32_t start, uint32_t end, uint32_t block, int cipher,
                         bool skip_erased)
{
    return walk_blocks(buf, buf_length, start, end, block, cipher, skip_erased, true);
}

bool decrypt_buffer(uint8_t* buf, size_t count, int cipher) { return apply_cipher(buf, count, cipher, false); }
bool encrypt_buffer(uint8_t* buf, size_t count, int cipher) { return apply_cipher(buf, count, cipher, true); }

// An empty range counts as erased.
bool is_erased(const uint8_t* buf, size_t length)
{
    return std::all_of(buf, buf + length, [](uint8_t b) { return b == 0xFF; });
}

// Sums and XORs start..end - 2, leaving out the two bytes it overwrites. Bytes 01 02 03 with start
// 0 and end 4 give the sum 0x60 and the XOR 0xA5. There is no bounds check, so the caller must
// ensure that end is at least 1 and inside the buffer.
void stamp_image_checksum(uint8_t* buf, uint32_t start, uint32_t end)
{
    uint8_t sum = 0x5A, x = 0xA5;
    // Signed 64-bit arithmetic keeps end - 2 from wrapping to a huge bound when end is below 2.
    for (int64_t i = start; i <= int64_t(end) - 2; ++i) {
        sum = static_cast<uint8_t>(sum + buf[i]);
        x ^= buf[i];
    }
    buf[end - 1] = sum;
    buf[end] = x;
}

std::optional<std::array<uint8_t, 8>> checksum_encrypted_image(uint8_t* buf, size_t buf_length, uint32_t start,
                                                               uint32_t end, uint32_t block, int cipher,
                                                               bool skip_erased)
{
    // The trailer reaches back to end - 7, hence the minimum of 7. The upper bound is tested here
    // because walk_blocks skips its range check for ciphers that change nothing.
    if (end < 7 || end < start || end >= buf_length) return std::nullopt;
    if (!decrypt_image_range(buf, buf_length, start, end, block, cipher, skip_erased)) return std::nullopt;
    stamp_image_checksum(buf, start, end);
    std::array<uint8_t, 8> trailer;
    // Copied between the two passes, so the trailer holds deciphered bytes; its last two are the
    // fresh sum and XOR.
    std::memcpy(trailer.data(), buf + end - 7, 8);
    if (!encrypt_image_range(buf, buf_length, start, end, block, cipher, skip_erased)) return std::nullopt;
    return trailer;
}
