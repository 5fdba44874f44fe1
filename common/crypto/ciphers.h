#pragma once
// The ciphers and hashes of the firmware code, each by its published
// standard (AES-128, ChaCha20 and SHA-256 on OpenSSL, XTEA our own), and the
// routines that apply them to program-memory images: block-wise deciphering
// and enciphering that may skip erased blocks, and the image checksum that
// the devices verify. The formats are fixed by the devices; the ciphers here
// obscure images, they do not make them secret (the pad of cipher 1 is one
// 128-byte keystream for every block).
//
// Range routines take byte indices start..end with end INCLUSIVE: the block
// that holds index end is processed whole, and the checksum is stamped into
// buf[end - 1] (sum) and buf[end] (XOR). The loader's targets name an
// exclusive end and pass end - 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// AES-128 (FIPS-197), one 16-byte block in ECB mode.
bool aes128_ecb_encrypt(const uint8_t in[16], const uint8_t key[16], uint8_t out[16]);
bool aes128_ecb_decrypt(const uint8_t in[16], const uint8_t key[16], uint8_t out[16]);
// CBC over a buffer; a last partial block is zero-padded (the output is a
// whole number of blocks).
std::vector<uint8_t> aes128_cbc_encrypt(const uint8_t* data, size_t length, const uint8_t key[16],
                                        const uint8_t iv[16]);
std::vector<uint8_t> aes128_cbc_decrypt(const uint8_t* data, size_t length, const uint8_t key[16],
                                        const uint8_t iv[16]);

// ChaCha20 (20 rounds) with a 64-bit nonce and a 64-bit block counter.
class chacha20_stream {
public:
    chacha20_stream();
    ~chacha20_stream();
    chacha20_stream(const chacha20_stream&) = delete;
    chacha20_stream& operator=(const chacha20_stream&) = delete;
    // 256-bit keys only (false for other sizes).
    bool key_setup(const uint8_t* key, unsigned key_bits);
    // Resets the block counter to 0.
    bool iv_setup(const uint8_t nonce[8]);
    // XORs the keystream into data.
    bool encrypt_bytes(uint8_t* data, size_t length);

private:
    bool restart();
    std::array<uint8_t, 32> key_{};
    std::array<uint8_t, 8> nonce_{};
    bool keyed_ = false;
    void* context_ = nullptr;
};

// XTEA (Needham and Wheeler); v[0] the first four bytes of a block, v[1]
// the next four, both little-endian.
void xtea_encipher(unsigned cycles, uint32_t v[2], const uint32_t key[4]);
void xtea_decipher(unsigned cycles, uint32_t v[2], const uint32_t key[4]);

// SHA-256 (FIPS 180-4).
bool sha256_compute(uint8_t out[32], const void* data, int length);

// Image ciphers: 1 the ChaCha pad, 2 XTEA; any other number leaves data
// unchanged. Keys come from the installed firmware secrets; without them
// the routines return false and leave the buffer unchanged.
namespace image_cipher {
inline constexpr int none = 0;
inline constexpr int chacha_pad = 1;
inline constexpr int xtea = 2;
}  // namespace image_cipher

bool chacha_pad_xor(uint8_t* buf, size_t length);
bool decrypt_image_range(uint8_t* buf, size_t buf_length, uint32_t start, uint32_t end, uint32_t block, int cipher,
                         bool skip_erased);
bool encrypt_image_range(uint8_t* buf, size_t buf_length, uint32_t start, uint32_t end, uint32_t block, int cipher,
                         bool skip_erased);
bool decrypt_buffer(uint8_t* buf, size_t count, int cipher);
bool encrypt_buffer(uint8_t* buf, size_t count, int cipher);
bool is_erased(const uint8_t* buf, size_t length);
void stamp_image_checksum(uint8_t* buf, uint32_t start, uint32_t end);
// Decipher, stamp, read back buf[end - 7 .. end], encipher; empty when the
// range does not lie in the buffer or the cipher's key is missing.
std::optional<std::array<uint8_t, 8>> checksum_encrypted_image(uint8_t* buf, size_t buf_length, uint32_t start,
                                                               uint32_t end, uint32_t block, int cipher,
                                                               bool skip_erased);
