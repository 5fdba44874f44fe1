#pragma once
// Secrets held in memory encrypted with a key of this process, so that a
// memory dump or a swapped page does not show them; plain copies live only
// for the step that needs them and are wiped when it ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrevan {

// A wide string whose characters are wiped when it goes away.
class wiped_wstring {
public:
    wiped_wstring() = default;
    explicit wiped_wstring(std::wstring text) : text_(std::move(text)) {}
    wiped_wstring(const wiped_wstring&) = delete;
    wiped_wstring& operator=(const wiped_wstring&) = delete;
    wiped_wstring(wiped_wstring&& other) noexcept;
    wiped_wstring& operator=(wiped_wstring&& other) noexcept;
    ~wiped_wstring();
    const std::wstring& text() const { return text_; }

private:
    std::wstring text_;
};

// The same for bytes (UTF-8 copies, request bodies).
class wiped_bytes {
public:
    wiped_bytes() = default;
    explicit wiped_bytes(std::string bytes) : bytes_(std::move(bytes)) {}
    wiped_bytes(const wiped_bytes&) = delete;
    wiped_bytes& operator=(const wiped_bytes&) = delete;
    ~wiped_bytes();
    const std::string& bytes() const { return bytes_; }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

void wipe(void* data, size_t bytes);

// The plain block is a 32-bit big-endian character count, the UTF-16LE
// characters and 0xA5 filling up to a multiple of 16 bytes, at most 0x7FFF
// bytes; it is kept AES-256-CBC encrypted under a random key drawn once per
// process, with a fresh IV per protection.
class ProtectedWString {
public:
    // Takes the text in and wipes the caller's characters; false (and an
    // empty object) when the text is too long or encryption fails.
    bool protect(std::wstring& text);
    // A plain copy, or nothing when the object holds no valid protected text.
    std::optional<wiped_wstring> unprotect() const;
    bool empty() const { return sealed_.empty(); }

private:
    std::vector<uint8_t> sealed_;  // IV (16 bytes) then the encrypted block
};

}  // namespace ostrevan
