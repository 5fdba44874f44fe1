/*
 * Keeps text encrypted in memory and gives back short-lived plain copies. protect() packs the text
 * as UTF-16 units into a counted, padded block, and crypt() encrypts it behind a fresh IV;
 * unprotect() reverses this and checks the count before using it. Both directions share one random
 * key held by the process, so sealed bytes cannot be opened by another run.
 */
#include "access_library/cloud/protected_string.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <mutex>

namespace ostrevan {
namespace {

constexpr size_t max_block_bytes = 0x7FFF;
constexpr size_t iv_bytes = 16;

struct process_key {
    std::array<uint8_t, 32> bytes{};
    bool valid = false;
};

const process_key& key_of_process() {
    static process_key key;
    static std::once_flag once;
    // The draw happens once even with concurrent callers. If it fails, valid stays false and each
    // later crypt() call fails too.
    std::call_once(once, [] { key.valid = RAND_bytes(key.bytes.data(), static_cast<int>(key.bytes.size())) == 1; });
    return key;
}

// One AES-256-CBC pass without padding (the block is already a multiple of 16).
bool crypt(bool encrypt, const uint8_t* iv, const uint8_t* in, size_t length, uint8_t* out) {
    const process_key& key = key_of_process();
    if (!key.valid) return false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context) return false;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.bytes.data(), iv, encrypt ? 1 : 0) != 1)
        return false;
    // With padding on, encryption would add a further 16 bytes and overrun out, which has room for
    // exactly length bytes.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(length)) != 1) return false;
    if (EVP_CipherFinal_ex(context.get(), out + written, &tail) != 1) return false;
    return static_cast<size_t>(written + tail) == length;
}

}  // namespace

void wipe(void* data, size_t bytes) {
    // OPENSSL_cleanse is not optimised away, as a plain memset before a release may be.
    if (data != nullptr && bytes > 0) OPENSSL_cleanse(data, bytes);
}

wiped_wstring::wiped_wstring(wiped_wstring&& other) noexcept : text_(std::move(other.text_)) {
    wipe(other.text_.data(), other.text_.size() * sizeof(wchar_t));
    other.text_.clear();
}

wiped_wstring& wiped_wstring::operator=(wiped_wstring&& other) noexcept {
    // Without this check a self-move would wipe the text it is meant to keep.
    if (this != &other) {
        wipe(text_.data(), text_.size() * sizeof(wchar_t));
        text_ = std::move(other.text_);
        wipe(other.text_.data(), other.text_.size() * sizeof(wchar_t));
        other.text_.clear();
    }
    return *this;
}

wiped_wstring::~wiped_wstring() { wipe(text_.data(), text_.size() * sizeof(wchar_t)); }

wiped_bytes::~wiped_bytes() { wipe(bytes_.data(), bytes_.size()); }

// Clearing sealed_ first means a failure leaves the object empty. The caller's text is wiped only
// on success, so after a failure it is still there.
bool ProtectedWString::protect(std::wstring& text) {
    sealed_.clear();
    // Characters beyond the BMP take two UTF-16 units.
    std::vector<uint16_t> units;
    for (wchar_t c : text) {
        auto code = static_cast<uint32_t>(c);
        if (code >= 0x10000) {
            // U+1F511 leaves 0xF511: the upper bits 0x3D give 0xD83D and the lower ten bits 0x111
            // give 0xDD11.
            code -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
    }
    const size_t plain_bytes = 4 + 2 * units.size();
    // Rounds up to whole cipher blocks: 5 units need 14 bytes and take 16, 7 units need 18 and
    // take 32. The largest block that fits is 32752 bytes, which holds 16374 units.
    const size_t block_bytes = (plain_bytes + 15) / 16 * 16;
    if (block_bytes > max_block_bytes) {
        wipe(units.data(), units.size() * 2);
        return false;
    }
    std::vector<uint8_t> block(block_bytes, 0xA5);
    // Counts UTF-16 units, so a character beyond the BMP adds two.
    const auto count = static_cast<uint32_t>(units.size());
    block[0] = static_cast<uint8_t>(count >> 24);
    block[1] = static_cast<uint8_t>(count >> 16);
    block[2] = static_cast<uint8_t>(count >> 8);
    block[3] = static_cast<uint8_t>(count);
    for (size_t i = 0; i < units.size(); ++i) {
        block[4 + 2 * i] = static_cast<uint8_t>(units[i]);
        block[5 + 2 * i] = static_cast<uint8_t>(units[i] >> 8);
    }
    wipe(units.data(), units.size() * 2);

    std::vector<uint8_t> sealed(iv_bytes + block_bytes);
    const bool ok = RAND_bytes(sealed.data(), static_cast<int>(iv_bytes)) == 1 &&
                    crypt(true, sealed.data(), block.data(), block.size(), sealed.data() + iv_bytes);
    wipe(block.data(), block.size());
    if (!ok) return false;
    sealed_ = std::move(sealed);
    wipe(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
    return true;
}

std::optional<wiped_wstring> ProtectedWString::unprotect() const {
    // Needs the IV and at least one cipher block; an empty object ends here.
    if (sealed_.size() < iv_bytes + 16 || (sealed_.size() - iv_bytes) % 16 != 0) return std::nullopt;
    std::vector<uint8_t> block(sealed_.size() - iv_bytes);
    // Wipes the decrypted block on every return path below.
    struct block_wiper {
        std::vector<uint8_t>& block;
        ~block_wiper() { wipe(block.data(), block.size()); }
    } wiper{block};
    if (!crypt(false, sealed_.data(), sealed_.data() + iv_bytes, block.size(), block.data())) return std::nullopt;
    const uint32_t count = (uint32_t{block[0]} << 24) | (uint32_t{block[1]} << 16) | (uint32_t{block[2]} << 8) | block[3];
    // CBC decryption does not detect altered data, so the count must be bounded before it serves
    // as an index. The 64-bit product cannot wrap.
    if (2 * static_cast<uint64_t>(count) >= 0x8000 || 4 + 2 * static_cast<size_t>(count) > block.size()) return std::nullopt;
    std::wstring text;
    // Pairs only shrink the text, so this room suffices and no regrowth leaves a plain copy in a
    // freed buffer.
    text.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t unit = block[4 + 2 * i] | (uint32_t{block[5 + 2 * i]} << 8);
        // Only a high unit followed by a low one is joined: 0xD83D and 0xDD11 give 0x1F511 again.
        // A lone half passes through as it is, and the i + 1 test keeps the look-ahead inside the
        // counted units.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
            const uint32_t low = block[6 + 2 * i] | (uint32_t{block[7 + 2 * i]} << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                ++i;
                continue;
            }
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return wiped_wstring(std::move(text));
}

}  // namespace ostrevan
