/*
 * Builds the byte packets for register reads and flash transfers, and checks and decodes the
 * answers. The functions keep no state and send nothing: a caller passes the built bytes to the
 * exchange and hands the answer to the matching parser, which gives an empty optional when it does
 * not fit. Register packets end in an XOR check byte, flash packets have none. Numbers in the
 * packets are big-endian, file times little-endian.
 */
#include "configurator/bus_io/interface_requests.h"

#include <algorithm>


namespace interface_requests {

namespace {

void put_be32(uint8_t* out, uint32_t v)
{
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
}

}  // namespace

uint8_t xor_of(std::span<const uint8_t> bytes)
{
    uint8_t x = 0;
    for (uint8_t b : bytes) x ^= b;
    return x;
}

std::array<uint8_t, 5> register_request(uint8_t reg, uint8_t index)
{
    std::array<uint8_t, 5> r{0x0F, reg, index, 0x00, 0x00};
    // The check byte covers the four bytes before it: 0F 05 03 00 gives 09.
    r[4] = xor_of(std::span(r).first(4));
    return r;
}

namespace {

bool register_answer_ok(std::span<const uint8_t> a, uint8_t reg)
{
    return a.size() == 5 && a[0] == 0x6F && a[1] == reg && a[4] == xor_of(a.first(4));
}

}  // namespace

std::optional<uint16_t> register_value(std::span<const uint8_t> answer, uint8_t reg)
{
    if (!register_answer_ok(answer, reg)) return std::nullopt;
    return static_cast<uint16_t>(answer[2] << 8 | answer[3]);
}

std::optional<uint8_t> register_block_byte(std::span<const uint8_t> answer, uint8_t reg, uint8_t index)
{
    // In a block answer byte 2 echoes the index, so the answer for another byte of the block is
    // refused.
    if (!register_answer_ok(answer, reg) || answer[2] != index) return std::nullopt;
    return answer[3];
}

std::array<uint8_t, 6> flash_read_request(uint32_t address)
{
    std::array<uint8_t, 6> r{0x51, 0, 0, 0, 0, flash_chunk};
    put_be32(&r[1], address);
    return r;
}

std::vector<uint8_t> flash_program_request(uint32_t address, std::span<const uint8_t> chunk)
{
    // A short chunk leaves the rest at FF: with 10 bytes, r[16] to r[37] keep the fill.
    std::vector<uint8_t> r(6 + flash_chunk, 0xFF);
    r[0] = 0x53;
    put_be32(&r[1], address);
    r[5] = flash_chunk;
    std::copy_n(chunk.begin(), std::min<size_t>(chunk.size(), flash_chunk), r.begin() + 6);
    return r;
}

std::array<uint8_t, 6> flash_erase_request(uint32_t address, uint8_t size_code)
{
    std::array<uint8_t, 6> r{0x52, 0, 0, 0, 0, size_code};
    put_be32(&r[1], address);
    return r;
}

std::optional<flash_description> parse_flash_description(std::span<const uint8_t> a)
{
    // The last word ends at a[10 + 2 * 3], byte 16, so 17 bytes are the least that can be read.
    if (a.size() <= 16) return std::nullopt;
    flash_description d;
    d.size = (uint32_t{a[1]} << 24 | uint32_t{a[2]} << 16 | uint32_t{a[3]} << 8 | a[4]) + 1;
    for (size_t i = 0; i < 4; ++i) {
        d.bytes[i] = a[5 + i];
        d.words[i] = static_cast<uint16_t>(a[9 + 2 * i] << 8 | a[10 + 2 * i]);
    }
    return d;
}

uint64_t windows_file_time(std::chrono::system_clock::time_point t)
{
    // 1601-01-01 lies 11644473600 s before the Unix epoch.
    constexpr int64_t epoch_offset = 116444736000000000;
    const auto steps = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() / 100;
    const int64_t value = steps + epoch_offset;
    return value < 0 ? 0 : static_cast<uint64_t>(value);
}

std::array<uint8_t, 8> file_time_bytes(uint64_t file_time)
{
    std::array<uint8_t, 8> b{};
    for (size_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(file_time >> (8 * i));
    return b;
}

std::string bounded_text(std::span<const uint8_t> bytes)
{
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

}  // namespace interface_requests
