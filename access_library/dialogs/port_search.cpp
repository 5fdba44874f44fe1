/*
 * Finds the port id for a chosen network or cloud interface and writes the choice into the
 * caller's descriptor. Each find function supplies a block start, an interface type and a
 * comparison; the shared find_port lists the block's ports, opens them one after another and
 * compares their feature answers, then falls back to a free id. The searches work through the
 * given port_access and keep no state. The descriptor writer is independent of them and shares
 * just the byte and address helpers.
 */
#include "access_library/dialogs/port_search.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace ostrevan {
namespace {

constexpr uint32_t feature_block_size = 4096;
constexpr uint32_t enum_first_buffer = 256;
// Upper limit for the second attempt: a requested size of 0x4000 bytes or more is refused.
constexpr uint32_t enum_largest_buffer = 0x4000;
constexpr int32_t result_buffer_too_small = -11;

// An inclusive range of port ids, looked up by its exact first id.
struct port_block {
    uint32_t first;
    uint32_t last;
};

constexpr std::array<port_block, 7> port_blocks{{
    {1, 255},
    {0x400, 0xFFFFFF},
    {0x1000000, 0x1000FFF},
    {0x1001000, 0x1001FFF},
    {0x2000000, 0x2000FFF},
    {0x3000000, 0x3000FFF},
    {0x4000000, 0x4000FFF},
}};

// The blocks that find_port searches span 4096 ids, for example 0x2000000 to 0x2000FFF. This must
// agree with port_blocks, or ids would be taken as free that the listing had filtered out.
constexpr uint32_t network_block_last_offset = 0xFFF;

// Assembles the value byte by byte, so neither the host's byte order nor alignment matters: 78 56
// 34 12 (hex) gives 0x12345678.
uint32_t read_u32_le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void write_u32_le(uint32_t value, uint8_t* p) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

// A zero-terminated text starting at `offset`, read no further than `end`.
std::string text_at(const uint8_t* block, size_t offset, size_t end) {
    if (offset >= end) return {};
    const uint8_t* start = block + offset;
    const void* zero = std::memchr(start, 0, end - offset);
    // Without a zero before `end` the text is everything up to `end`, so a missing terminator
    // never leads to a read past the block.
    const size_t length = zero ? static_cast<const uint8_t*>(zero) - start : end - offset;
    return std::string(reinterpret_cast<const char*>(start), length);
}

// Asks every listed port of the block whether it serves the wanted
// interface; without a match, the lowest free id of the block.
template <typename Matches>
int32_t find_port(const port_access& ports, uint32_t block_base, int32_t interface_type, Matches matches) {
    const std::vector<int32_t> listed = list_ports_in_block(ports, static_cast<int32_t>(block_base));
    std::vector<uint8_t> features(feature_block_size);
    for (int32_t listed_port : listed) {
        // A local copy, because open_port takes a pointer and may change the id; on a match the
        // value after the call is returned.
        uint32_t port = static_cast<uint32_t>(listed_port);
        uint32_t setup = static_cast<uint32_t>(interface_type);
        const int32_t handle = ports.open_port(&port, &setup, 0);
        if (handle <= 0) continue;
        // The buffer is shared by all rounds and cleared each time, so text left by the previous
        // port cannot produce a match.
        std::fill(features.begin(), features.end(), 0);
        features[0] = 16;
        write_u32_le(1, features.data() + 12);
        const int32_t answered = ports.get_device_features(handle, features.data(), feature_block_size);
        const bool found = answered > 0 && matches(features.data());
        // Closed before the result is used, so at most one port is held open by the search and a
        // matching port is returned closed.
        ports.close_port(handle);
        if (found) return static_cast<int32_t>(port);
    }
    // With 0x2000000 and 0x2000001 listed, the result is 0x2000002. Ports that were listed but
    // could not be opened or gave no answer still count as taken.
    for (uint32_t id = block_base; id <= block_base + network_block_last_offset; ++id)
        if (std::find(listed.begin(), listed.end(), static_cast<int32_t>(id)) == listed.end())
            return static_cast<int32_t>(id);
    // Reached when all 4096 ids are listed; 0 cannot be mistaken for a port because the blocks
    // searched start far above it.
    return 0;
}

}  // namespace

std::vector<int32_t> list_ports_in_block(const port_access& ports, int32_t first) {
    std::vector<uint8_t> buffer(enum_first_buffer, 0);
    uint32_t length = enum_first_buffer;
    int32_t result = ports.enum_ports(buffer.data(), &length);
    // The first buffer holds 64 ids of four bytes. On this result `length` is taken as the size
    // needed, and the call is repeated once with a buffer of that size.
    if (result == result_buffer_too_small) {
        if (length >= enum_largest_buffer) return {};
        buffer.assign(length, 0);
        result = ports.enum_ports(buffer.data(), &length);
    }
    if (result < 0) return {};
    // The reported length is capped at the real buffer size, which keeps the loop below inside the
    // buffer.
    length = std::min<uint32_t>(length, static_cast<uint32_t>(buffer.size()));

    // A `first` of 0x400 keeps the ids 0x400 to 0xFFFFFF. A value that starts no block, such as 5,
    // turns the filter off and returns every listed id.
    const auto block = std::find_if(port_blocks.begin(), port_blocks.end(),
                                    [first](const port_block& b) { return b.first == static_cast<uint32_t>(first); });
    std::vector<int32_t> found;
    // Up to three bytes left at the end are ignored: a length of 10 gives two ids.
    for (uint32_t offset = 0; offset + 4 <= length; offset += 4) {
        const uint32_t id = read_u32_le(buffer.data() + offset);
        if (block == port_blocks.end() || (id >= block->first && id <= block->last))
            found.push_back(static_cast<int32_t>(id));
    }
    return found;
}

std::optional<uint32_t> parse_ipv4(const std::string& text) {
    in_addr address{};
    // inet_pton takes the full dotted form with four decimal numbers and resolves no host names,
    // so a name gives nullopt. The result is in network byte order, the form that
    // find_tcp_gateway_port compares and the descriptor stores.
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return address.s_addr;
}

int32_t find_tcp_gateway_port(const port_access& ports, uint32_t address_network_order) {
    return find_port(ports, 0x2000000, 16, [&](const uint8_t* answer) {
        // Addresses are compared as numbers, not as text; an answer that is no IPv4 address never
        // matches.
        const auto answered = parse_ipv4(text_at(answer, 16, feature_block_size));
        return answered && *answered == address_network_order;
    });
}

int32_t find_mm_gateway_port(const port_access& ports, const std::string& address, const std::string& task,
                             const std::string& function) {
    return find_port(ports, 0x1000000, 15, [&](const uint8_t* answer) {
        size_t offset = 16;
        for (const std::string* wanted : {&address, &task, &function}) {
            const void* zero = offset < feature_block_size
                                   ? std::memchr(answer + offset, 0, feature_block_size - offset)
                                   : nullptr;
            if (!zero) return false;  // each text must be terminated inside the block
            const std::string text = text_at(answer, offset, feature_block_size);
            if (text != *wanted) return false;
            // Skips the text and its terminator: "ab", "c" and "d" are expected at offsets 16, 19
            // and 21.
            offset += text.size() + 1;
        }
        return true;
    });
}

int32_t find_opc_ua_port(const port_access& ports, const std::string& address, uint16_t tcp_port) {
    return find_port(ports, 0x1001000, 17, [&](const uint8_t* answer) {
        // The port number comes low byte first, so the bytes C0 12 (hex) mean 0x12C0 = 4800; the
        // address text follows at offset 18.
        const uint16_t answered_port = uint16_t(answer[16] | answer[17] << 8);
        return answered_port == tcp_port && text_at(answer, 18, feature_block_size) == address;
    });
}

int32_t find_display_port(const port_access& ports, const std::string& url) {
    return find_port(ports, 0x3000000, 18,
                     [&](const uint8_t* answer) { return text_at(answer, 16, feature_block_size) == url; });
}

int32_t find_cloud_port(const port_access& ports, const std::string& device) {
    return find_port(ports, 0x4000000, 21,
                     [&](const uint8_t* answer) { return text_at(answer, 16, feature_block_size) == device; });
}

void write_interface_descriptor(uint8_t* descriptor, const interface_setup& setup) {
    // The request flags share the first word with the interface type that is written at the end,
    // so they must be read before anything is stored.
    const uint32_t request = read_u32_le(descriptor);
    const bool wants_setup = request & descriptor_wants_setup;
    // The second flag counts only together with the first. The IPv4 address of type 16 needs just
    // the first; the other payloads need both.
    const bool wants_all = wants_setup && (request & descriptor_wants_all_setup);
    uint8_t* const payload = descriptor + 4;
    constexpr size_t payload_size = interface_descriptor_size - 4;

    switch (setup.interface_type) {
    case 15:
        if (wants_all) {
            size_t pos = 0;
            for (const std::string* text : {&setup.mm_address, &setup.mm_task, &setup.mm_function}) {
                // Each text is cut to the space left and a full payload ends the loop, so `pos`
                // never passes payload_size. "ab", "c" and "d" take 3 + 2 + 2 = 7 bytes.
                const size_t count = std::min(text->size(), payload_size - pos);
                std::memcpy(payload + pos, text->data(), count);
                pos += count;
                if (pos == payload_size) break;
                payload[pos++] = 0;
                if (pos == payload_size) break;
            }
        }
        break;
    case 16:
        if (wants_setup) {
            // Text that is no IPv4 address is stored as 0.
            const uint32_t address = parse_ipv4(setup.gateway_address).value_or(0);
            std::memcpy(payload, &address, 4);  // already in network byte order
        }
        break;
    case 17:
        if (wants_all) {
            write_u32_le(setup.opc_port, payload);
            // Of the 476 payload bytes the port takes 4 and the terminator 1, which leaves 471 for
            // the address.
            const size_t count = std::min<size_t>(setup.opc_address.size(), 471);
            std::memcpy(payload + 4, setup.opc_address.data(), count);
            payload[4 + count] = 0;
        }
        break;
    case 18:
        if (wants_all) {
            // 475 characters and the terminator fill the 476 payload bytes exactly.
            const size_t count = std::min<size_t>(setup.display_url.size(), 475);
            std::memcpy(payload, setup.display_url.data(), count);
            payload[count] = 0;
        }
        break;
    case 21:
        if (wants_all) {
            size_t pos = 0;
            for (const std::string* text : {&setup.cloud_device, &setup.cloud_user, &setup.cloud_token}) {
                // Unlike the texts of type 15, these are written whole or not at all. The first
                // that does not fit ends the loop, so a later one is left out even if it is short,
                // and no text lands in another's position.
                if (text->size() + 1 > payload_size - pos) break;
                std::memcpy(payload + pos, text->data(), text->size());
                pos += text->size();
                payload[pos++] = 0;
            }
        }
        break;
    default:
        break;
    }
    // Done for every type and whatever the flags were; without them the caller still learns the
    // type, and the payload keeps its previous bytes.
    write_u32_le(static_cast<uint32_t>(setup.interface_type), descriptor);
}

}  // namespace ostrevan
