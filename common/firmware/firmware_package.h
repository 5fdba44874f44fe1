#pragma once
// The firmware package file (".vrk"): a plain sequence of records
// [u32 LE payload length][u8 type][payload], ending with a SHA-1 digest
// record over everything before it. Kind 1 carries an image as 520-byte
// AES-enciphered block records (the gateway bootloader's own write command),
// kinds 3 and 4 one ZPAQ-packed file. The digest only detects damage: anyone
// can recompute it, so the loader shows maker, product and version before it
// sends anything.
//
// Reading is bounded: the whole file is at most max_package_size bytes, no
// record may reach past the end, a header record of exactly 118 bytes is
// required, and image-block records must be exactly 520 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace package_record {
inline constexpr uint8_t header = 0;
inline constexpr uint8_t image_block = 1;
inline constexpr uint8_t extra_file = 2;
inline constexpr uint8_t main_file = 3;
inline constexpr uint8_t digest = 255;
}  // namespace package_record

namespace package_kind {
inline constexpr int image = 1;      // enciphered image blocks (gateways)
inline constexpr int device = 3;     // device firmware (a HEX file)
inline constexpr int interface = 4;  // interface firmware
}  // namespace package_kind

// Offsets of the 118-byte header record payload (integers little-endian).
namespace package_header {
inline constexpr size_t kind_tag = 0;         // 16
inline constexpr size_t maker_name = 16;      // 64, zero-padded
inline constexpr size_t device_type_id = 80;  // u32
inline constexpr size_t version_major = 84;   // u32
inline constexpr size_t version_minor = 88;   // u32
inline constexpr size_t version_patch = 92;   // u32
inline constexpr size_t image_checksum = 96;  // u16
inline constexpr size_t extra_id = 98;        // u32
inline constexpr size_t product_name = 102;   // 16, zero-padded
inline constexpr size_t size = 118;
static_assert(product_name + 16 == size);
static_assert(extra_id + 4 == product_name);
}  // namespace package_header

inline constexpr size_t image_block_record_size = 520;
inline constexpr uint32_t package_image_base = 0x420000;
inline constexpr uint32_t package_image_end = 0x500000;  // exclusive
inline constexpr unsigned package_image_blocks = (package_image_end - package_image_base) / 512;
static_assert(package_image_blocks == 1792);
inline constexpr uintmax_t max_package_size = 64u << 20;

struct package_section {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

// The 16-bit ones' complement sum (RFC 1071 addition with end-around carry,
// not complemented) of little-endian words; a trailing odd byte is the low
// byte of a last word.
uint16_t ones_complement_sum16(const uint8_t* data, size_t length);

class firmware_package {
public:
    firmware_package() = default;
    firmware_package(int kind, std::filesystem::path main_file, uint32_t version_major, uint32_t version_minor,
                     uint32_t version_patch, uint32_t extra_id, uint32_t device_type_id,
                     const std::wstring& product_name, std::wstring device_type);

    // 0 written, -1 unknown kind, -2 the HEX file cannot be read (kind 1),
    // -3 a key or kind tag is missing from the firmware values, -4 the
    // output cannot be created.
    int build(const std::filesystem::path& output);
    // Reads and verifies a package; on failure the object is unchanged.
    bool load(const std::filesystem::path& path);
    // Why the last load failed (for the log).
    const std::string& load_problem() const { return load_problem_; }
    bool extract_to_file(const std::filesystem::path& output) const;

    std::wstring product_name() const;
    std::string maker_name() const;
    bool main_payload(std::string& out) const;
    bool extra_payload(std::string& out) const;

    // 1, 3 or 4 by the kind tag; 0 for none of the installed tags.
    int kind_of_tag() const;
    const std::array<uint8_t, 16> kind_tag() const;
    uint32_t device_type_id() const { return u32(package_header::device_type_id); }
    uint32_t version_major() const { return u32(package_header::version_major); }
    uint32_t version_minor() const { return u32(package_header::version_minor); }
    uint32_t version_patch() const { return u32(package_header::version_patch); }
    uint16_t image_checksum() const;
    uint32_t extra_id() const { return u32(package_header::extra_id); }
    const std::vector<package_section>& sections() const { return sections_; }

    std::filesystem::path extra_file;

private:
    uint32_t u32(size_t offset) const;
    int build_image_package(const std::filesystem::path& output);
    int build_file_package(const std::filesystem::path& output);
    std::vector<uint8_t> header_record(const std::array<uint8_t, 16>& tag, uint16_t checksum) const;
    bool unpack_section(uint8_t type, std::string& out) const;

    int kind_ = 0;
    std::filesystem::path main_file_;
    std::array<uint8_t, package_header::size> header_{};
    std::wstring device_type_;
    std::vector<package_section> sections_;
    std::string load_problem_;
};
