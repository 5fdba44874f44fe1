/*
 * Builds, reads and unpacks firmware packages. build() dispatches on kind_: an image is read from
 * a HEX file into a C_MemoryBlock, given a trailer with its checksum and enciphered in 512-byte
 * blocks, while the file kinds store whole files packed. Both paths append the digest last and set
 * sections_ once the output is written. load() checks a file record by record and copies the
 * header payload into header_, from which the accessors read. extract_to_file() needs the tag and
 * checksum that load() puts there, so a load() has to come first.
 */
#include "common/firmware/firmware_package.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "common/compression/compression_error.h"
#include "common/compression/container.h"
#include "common/crypto/ciphers.h"
#include "common/crypto/firmware_secrets.h"
#include "common/crypto/sha1.h"
#include "common/firmware/memory_block.h"

namespace {

constexpr uint32_t file_codec = 6;
constexpr uint32_t trailer_maker = 0x4FFE00;
// The fields from here on lie back to back: 0x4FFFE6 plus 16 is 0x4FFFF6, plus 4 is 0x4FFFFA, plus
// 4 is 0x4FFFFE, and the two checksum bytes end at package_image_end. Moving one means moving its
// neighbours.
constexpr uint32_t trailer_product = 0x4FFFE6;
constexpr uint32_t trailer_extra_id = 0x4FFFF6;
constexpr uint32_t trailer_type = 0x4FFFFA;
constexpr uint32_t trailer_checksum = 0x4FFFFE;

// Shifting keeps the result independent of the host's byte order: 0x01020304 is stored as 04 03 02
// 01. The caller provides four writable bytes at p.
void put_u32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void append_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Longer text is cut at width. Text of exactly width bytes has no zero after it, which is why
// maker_name() also stops after 64 bytes.
void append_padded_text(std::vector<uint8_t>& record, const std::string& text, size_t width)
{
    for (size_t i = 0; i < width; ++i) record.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Takes each wchar_t as one code point and puts six bits in each continuation byte. U+00E9 lies
// below 0x800 and gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
std::string to_utf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool read_whole_file(const std::filesystem::path& path, std::vector<uint8_t>& out, uintmax_t limit)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // The size is tested before the buffer is allocated, so an oversized file costs no memory.
    if (ec || size > limit) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    // Fewer bytes than file_size() reported, for instance because the file shrank meanwhile, count
    // as a failure. An empty file succeeds with an empty vector.
    return static_cast<uintmax_t>(in.gcount()) == size;
}

// Used for the output and for the digest, so the digest covers the same bytes that reach the disk.
// The length counts the payload alone; load() steps by it plus 5 for the length and type fields.
void serialize(const package_section& s, std::vector<uint8_t>& out)
{
    append_u32(out, static_cast<uint32_t>(s.payload.size()));
    out.push_back(s.type);
    out.insert(out.end(), s.payload.begin(), s.payload.end());
}

// Covers the sections present at the time of the call, with their length and type bytes, so it has
// to be called after the last other section was added.
package_section make_digest_section(const std::vector<package_section>& sections)
{
    std::vector<uint8_t> all;
    for (const auto& s : sections) serialize(s, all);
    const auto d = sha1_compute(all.data(), all.size());
    return {package_record::digest, std::vector<uint8_t>(d.begin(), d.end())};
}

bool write_records(const std::filesystem::path& path, const std::vector<package_section>& sections)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::vector<uint8_t> bytes;
    for (const auto& s : sections) serialize(s, bytes);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Without the flush a failed write could still sit in the stream's buffer and the state
    // returned below would look good.
    out.flush();
    return static_cast<bool>(out);
}

// Section payload of a file: the codec number, then the packed container.
bool make_file_section(uint8_t type, const std::filesystem::path& path, package_section& out)
{
    std::vector<uint8_t> bytes;  // read as bytes: packed content must come back byte for byte
    if (!read_whole_file(path, bytes, max_package_size)) return false;
    out.type = type;
    out.payload.clear();
    append_u32(out.payload, file_codec);
    const auto packed = compression::pack_container(compression::codec::zpaq, bytes);
    out.payload.insert(out.payload.end(), packed.begin(), packed.end());
    return true;
}

}  // namespace

uint16_t ones_complement_sum16(const uint8_t* data, size_t length)
{
    // Summed byte by byte, so the start address's alignment does not matter.
    uint64_t sum = 0;
    size_t i = 0;
    // Carries gather above bit 15 of the 64-bit sum and are folded back afterwards. The bytes FF
    // FF 02 give 0xFFFF + 0x0002 = 0x10001, which folds to 0x0001 + 1 = 2.
    for (; i + 1 < length; i += 2) sum += static_cast<uint32_t>(data[i] | data[i + 1] << 8);
    if (i < length) sum += data[i];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

// Stores the values straight in their header_ positions, so the accessors work before build().
// header_ starts zeroed, which pads a short product name; a longer one is cut at 16 bytes. The
// kind is not checked until build().
firmware_package::firmware_package(int kind, std::filesystem::path main_file, uint32_t version_major,
                                   uint32_t version_minor, uint32_t version_patch, uint32_t extra_id,
                                   uint32_t device_type_id, const std::wstring& product_name, std::wstring device_type)
    : kind_(kind), main_file_(std::move(main_file)), device_type_(std::move(device_type))
{
    put_u32(header_.data() + package_header::device_type_id, device_type_id);
    put_u32(header_.data() + package_header::version_major, version_major);
    put_u32(header_.data() + package_header::version_minor, version_minor);
    put_u32(header_.data() + package_header::version_patch, version_patch);
    put_u32(header_.data() + package_header::extra_id, extra_id);
    const std::string name = to_utf8(product_name);
    std::memcpy(header_.data() + package_header::product_name, name.data(), std::min<size_t>(name.size(), 16));
}

uint32_t firmware_package::u32(size_t offset) const
{
    return uint32_t(header_[offset]) | uint32_t(header_[offset + 1]) << 8 | uint32_t(header_[offset + 2]) << 16 |
           uint32_t(header_[offset + 3]) << 24;
}

uint16_t firmware_package::image_checksum() const
{
    return static_cast<uint16_t>(header_[package_header::image_checksum] |
                                 header_[package_header::image_checksum + 1] << 8);
}

const std::array<uint8_t, 16> firmware_package::kind_tag() const
{
    std::array<uint8_t, 16> t;
    std::memcpy(t.data(), header_.data(), 16);
    return t;
}

// A tag that is not installed is skipped, so packages of that kind come out as 0 and
// extract_to_file() refuses them.
int firmware_package::kind_of_tag() const
{
    const firmware_secrets& s = installed_firmware_secrets();
    const auto tag = kind_tag();
    if (s.tag_image && tag == *s.tag_image) return package_kind::image;
    if (s.tag_device && tag == *s.tag_device) return package_kind::device;
    if (s.tag_interface && tag == *s.tag_interface) return package_kind::interface;
    return 0;
}

std::wstring firmware_package::product_name() const
{
    std::wstring out;
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t c = header_[package_header::product_name + i];
        if (c == 0) break;
        out += static_cast<wchar_t>(c);
    }
    return out;
}

std::string firmware_package::maker_name() const
{
    std::string out;
    for (size_t i = 0; i < 64; ++i) {
        const char c = static_cast<char>(header_[package_header::maker_name + i]);
        if (c == 0) break;
        out += c;
    }
    return out;
}

// The order of the appends has to match the package_header offsets: 16 + 64 bytes reach 80, four
// integers 96, the checksum 98, the extra id 102 and the product name 118. Tag, maker name and
// checksum go into the record alone; build() does not store them back in header_.
std::vector<uint8_t> firmware_package::header_record(const std::array<uint8_t, 16>& tag, uint16_t checksum) const
{
    std::vector<uint8_t> r(tag.begin(), tag.end());
    append_padded_text(r, installed_firmware_secrets().maker_name, 64);
    append_u32(r, device_type_id());
    append_u32(r, version_major());
    append_u32(r, version_minor());
    append_u32(r, version_patch());
    r.push_back(static_cast<uint8_t>(checksum));
    r.push_back(static_cast<uint8_t>(checksum >> 8));
    append_u32(r, extra_id());
    r.insert(r.end(), header_.begin() + package_header::product_name, header_.end());
    return r;
}

int firmware_package::build(const std::filesystem::path& output)
{
    if (kind_ == package_kind::image) return build_image_package(output);
    if (kind_ == package_kind::device || kind_ == package_kind::interface) return build_file_package(output);
    return -1;
}

int firmware_package::build_image_package(const std::filesystem::path& output)
{
    const firmware_secrets& secrets = installed_firmware_secrets();
    const bool basic = device_type_ == L"basic";
    // The package does not record which key was taken, so extract_to_file() has to try both.
    const auto& key = basic ? secrets.aes_key_basic : secrets.aes_key_other;
    // Tested before the HEX file is opened, so missing values give -3 even when the input is
    // unreadable too.
    if (!secrets.tag_image || !key) return -3;

    C_MemoryBlock image(static_cast<int>(package_image_end));
    if (!image.loadFile(main_file_, memory_file_format::intel_hex, static_cast<int>(package_image_end - 1))) {
        std::cerr << "Error importing HEX file!\n";
        return -2;
    }
    // The trailer the bootloader checks.
    const std::string& maker = secrets.maker_name;
    image.writeBytes(reinterpret_cast<const uint8_t*>(maker.data()),
                     static_cast<int>(std::min<size_t>(maker.size(), trailer_product - trailer_maker)),
                     static_cast<int>(trailer_maker), 0);
    image.writeBytes(header_.data() + package_header::product_name, 16, static_cast<int>(trailer_product), 0);
    const uint32_t extra = extra_id();
    // The trailer holds this number with its high byte first, unlike the header record: 0x01020304
    // becomes 01 02 03 04.
    for (int i = 0; i < 4; ++i) image[trailer_extra_id + i] = static_cast<uint8_t>(extra >> (24 - 8 * i));
    // One byte is kept of each of these four numbers, so a version part of 258 would appear here
    // as 2, while the header record carries all 32 bits.
    image[trailer_type] = static_cast<uint8_t>(device_type_id());
    image[trailer_type + 1] = static_cast<uint8_t>(version_patch());
    image[trailer_type + 2] = static_cast<uint8_t>(version_minor());
    image[trailer_type + 3] = static_cast<uint8_t>(version_major());
    // Has to run after the rest of the trailer is written and before the checksum itself is: the
    // range stops just short of trailer_checksum. extract_to_file() sums the same range, so both
    // must change together.
    const uint16_t checksum =
        ones_complement_sum16(image.data() + package_image_base, trailer_checksum - package_image_base);
    image[trailer_checksum] = static_cast<uint8_t>(checksum);
    image[trailer_checksum + 1] = static_cast<uint8_t>(checksum >> 8);

    std::vector<package_section> sections;
    sections.push_back({package_record::header, header_record(*secrets.tag_image, checksum)});
    if (!extra_file.empty()) {
        package_section extra_section;
        if (!make_file_section(package_record::extra_file, extra_file, extra_section)) return -2;
        sections.push_back(std::move(extra_section));
    }
    for (unsigned i = 0; i < package_image_blocks; ++i) {
        const uint8_t* block = image.data() + package_image_base + 512 * i;
        // A skipped block needs no record, because extract_to_file() starts from an image filled
        // with 0xFF and leaves blocks without a record that way.
        if (is_erased(block, 512)) continue;
        // Bytes 3 and 4 carry the block index, low byte first: the last block, 1791 or 0x6FF,
        // gives FF 06. load() tests the three bytes before it and the index range, so a change
        // here needs one there.
        std::vector<uint8_t> payload = {0x01, 0x02, 0x00, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                        0, 0, 0};
        payload.resize(image_block_record_size);
        // 32 AES blocks of 16 bytes fill the 512 bytes after the 8-byte prefix, which itself stays
        // in the clear.
        for (int b = 0; b < 32; ++b)
            if (!aes128_ecb_encrypt(block + 16 * b, key->data(), payload.data() + 8 + 16 * b)) return -3;
        sections.push_back({package_record::image_block, std::move(payload)});
    }
    sections.push_back(make_digest_section(sections));
    if (!write_records(output, sections)) return -4;
    // Set after the write succeeded, so a failed build keeps the sections of an earlier build() or
    // load().
    sections_ = std::move(sections);
    return 0;
}

int firmware_package::build_file_package(const std::filesystem::path& output)
{
    const firmware_secrets& secrets = installed_firmware_secrets();
    const auto& tag = kind_ == package_kind::device ? secrets.tag_device : secrets.tag_interface;
    if (!tag) return -3;
    std::vector<package_section> sections;
    // The checksum field is 0 here, since these kinds have no image to sum.
    sections.push_back({package_record::header, header_record(*tag, 0)});
    if (!extra_file.empty()) {
        package_section extra_section;
        if (!make_file_section(package_record::extra_file, extra_file, extra_section)) return -2;
        sections.push_back(std::move(extra_section));
    }
    package_section main_section;
    // The result -2 stands for an input file that cannot be read or exceeds max_package_size, for
    // the main file as for the extra one.
    if (!make_file_section(package_record::main_file, main_file_, main_section)) return -2;
    sections.push_back(std::move(main_section));
    sections.push_back(make_digest_section(sections));
    if (!write_records(output, sections)) return -4;
    sections_ = std::move(sections);
    return 0;
}

bool firmware_package::load(const std::filesystem::path& path)
{
    load_problem_.clear();
    std::vector<uint8_t> file;
    if (!read_whole_file(path, file, max_package_size)) {
        load_problem_ = "cannot be read or is larger than the package limit";
        return false;
    }
    std::vector<package_section> sections;
    const package_section* header = nullptr;
    size_t offset = 0;
    size_t digest_offset = 0;
    bool digest_found = false;
    while (offset + 5 <= file.size()) {
        const uint64_t length = uint64_t(file[offset]) | uint64_t(file[offset + 1]) << 8 |
                                uint64_t(file[offset + 2]) << 16 | uint64_t(file[offset + 3]) << 24;
        const uint8_t type = file[offset + 4];
        // The loop condition guarantees offset + 5 <= file.size(), so this subtraction cannot
        // wrap. Adding length to offset is done after this test has bounded it.
        if (length > file.size() - offset - 5) {
            load_problem_ = "a record reaches past the end of the file";
            return false;
        }
        package_section s{type, std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(offset + 5),
                                                     file.begin() + static_cast<std::ptrdiff_t>(offset + 5 + length))};
        if (type == package_record::digest) {
            digest_offset = offset;
            digest_found = true;
            sections.push_back(std::move(s));
            break;
        }
        sections.push_back(std::move(s));
        offset += 5 + length;
    }
    if (!digest_found) {
        load_problem_ = "no digest record";
        return false;
    }
    const auto& digest = sections.back().payload;
    // Hashes from the start of the file up to the digest record's own length field, the same range
    // make_digest_section() serializes.
    const auto computed = sha1_compute(file.data(), digest_offset);
    if (digest.size() != 20 || !std::equal(computed.begin(), computed.end(), digest.begin())) {
        load_problem_ = "the digest does not match";
        return false;
    }
    // Checking size and index here lets extract_to_file() use the payloads without tests of its
    // own: index 1791 ends at 0x420000 + 1792 * 512 = 0x500000, the end of its image. If there are
    // several header records, the first one counts.
    for (const auto& s : sections) {
        if (s.type == package_record::header && !header) header = &s;
        if (s.type == package_record::image_block &&
            (s.payload.size() != image_block_record_size || s.payload[0] != 0x01 || s.payload[1] != 0x02 ||
             s.payload[2] != 0x00 || (s.payload[3] | s.payload[4] << 8) >= static_cast<int>(package_image_blocks))) {
            load_problem_ = "an image block record is malformed";
            return false;
        }
    }
    if (!header || header->payload.size() != package_header::size) {
        load_problem_ = "no header record of 118 bytes";
        return false;
    }
    // Members change from here on, after the last check that can fail. The copy comes before the
    // move, while header still points into the local vector.
    std::copy(header->payload.begin(), header->payload.end(), header_.begin());
    sections_ = std::move(sections);
    return true;
}

// Takes the first section of the type and skips the 4-byte codec number that make_file_section()
// put in front. An exception from unpacking becomes false, as does a missing section.
bool firmware_package::unpack_section(uint8_t type, std::string& out) const
{
    for (const auto& s : sections_) {
        if (s.type != type) continue;
        if (s.payload.size() < 4) return false;
        try {
            const auto bytes = compression::unpack_container(
                std::span(s.payload).subspan(4), static_cast<size_t>(max_package_size));
            out.assign(bytes.begin(), bytes.end());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

bool firmware_package::main_payload(std::string& out) const { return unpack_section(package_record::main_file, out); }
bool firmware_package::extra_payload(std::string& out) const { return unpack_section(package_record::extra_file, out); }

bool firmware_package::extract_to_file(const std::filesystem::path& output) const
{
    const int kind = kind_of_tag();
    if (kind == package_kind::device) {
        std::string bytes;
        if (!main_payload(bytes)) return false;
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        return static_cast<bool>(out);
    }
    // Interface packages end here as well; their content is available through main_payload().
    if (kind != package_kind::image) return false;

    // Packages are built with the key of their device type; the header does
    // not name it, so the key is the one whose plain image carries the
    // header's checksum.
    const firmware_secrets& secrets = installed_firmware_secrets();
    for (const auto* key : {&secrets.aes_key_basic, &secrets.aes_key_other}) {
        if (!*key) continue;
        // A fresh image for each key, so nothing deciphered with the previous key remains.
        C_MemoryBlock image(static_cast<int>(package_image_end));
        bool ok = true;
        for (const auto& s : sections_) {
            if (s.type != package_record::image_block) continue;
            const unsigned index = s.payload[3] | s.payload[4] << 8;
            uint8_t* block = image.data() + package_image_base + 512 * index;
            for (int b = 0; b < 32 && ok; ++b) ok = aes128_ecb_decrypt(s.payload.data() + 8 + 16 * b, (*key)->data(), block + 16 * b);
        }
        if (!ok) return false;
        const uint16_t sum = ones_complement_sum16(image.data() + package_image_base, trailer_checksum - package_image_base);
        const uint16_t stored = static_cast<uint16_t>(image[trailer_checksum] | image[trailer_checksum + 1] << 8);
        // A wrong key deciphers without an error but yields other bytes, so both the computed sum
        // and the one in the trailer are compared with the header before the image is accepted.
        if (sum != image_checksum() || stored != image_checksum()) continue;
        // The end is inclusive in exportFile() and lies one past the block, so it is clipped to
        // 0x4FFFFF there.
        return image.exportFile(output, 0, static_cast<int>(package_image_base), static_cast<int>(package_image_end),
                                memory_export_variant::hex_linear);
    }
    return false;
}
