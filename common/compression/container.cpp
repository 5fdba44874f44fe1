/*
 * Packs and unpacks byte blocks with ZPAQ or Brotli, in two layouts. The container names its codec
 * and both sizes; the length-prefixed form holds only the unpacked size, so the reader must
 * already know the codec. Both go through compress and decompress, which choose the codec. Sizes
 * read from input are treated as claims: they are compared with the caller's limit before
 * unpacking and with the real result afterwards. MCM is a known codec without an implementation
 * here, so its data passes only when stored plain.
 */
#include "common/compression/container.h"

#include "common/compression/zpaq.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace compression {
namespace {

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
    std::size_t size = out.size();
    // Size goes in as the capacity and comes back as the number of bytes written, hence the
    // trimming below. Level 11 is Brotli's strongest and slowest.
    if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(), data.data(),
                               &size, out.data()))
        throw error("Brotli compression failed");
    out.resize(size);
    return out;
}

// Grows the output as the stream produces it, so that a stated size that the
// stream does not back costs no memory.
std::vector<std::uint8_t> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size)
{
    // The decoder is a C object; tying its destroy function to the pointer frees it on each of the
    // throws below.
    std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!state) throw std::bad_alloc();
    std::vector<std::uint8_t> out;
    // The decoder moves both input variables forward, so each pass continues where the last one
    // stopped.
    std::size_t in_left = stream.size();
    const std::uint8_t* in_next = stream.data();
    for (;;) {
        // The output so far never exceeds size here, as a longer one throws below. For a stated
        // size of 100000 the first pass offers 65536 bytes and, if they are filled, the second
        // offers 34465, one more than is missing.
        const std::size_t have = out.size();
        // One byte beyond the stated size reveals a stream that runs longer.
        const std::size_t room = std::min<std::size_t>(std::size_t(1) << 16, size + 1 - have);
        out.resize(have + room);
        std::size_t out_left = room;
        std::uint8_t* out_next = out.data() + have;
        const BrotliDecoderResult r =
            BrotliDecoderDecompressStream(state.get(), &in_left, &in_next, &out_left, &out_next, nullptr);
        // Drops the part of the offered room that the decoder did not fill.
        out.resize(have + room - out_left);
        if (out.size() > size) throw error("Brotli stream unpacks to more bytes than stated");
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        // The whole stream was handed over at the start, so there is nothing more to feed.
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) throw error("Brotli stream truncated");
        if (r != BROTLI_DECODER_RESULT_SUCCESS)
            throw error(std::string("Brotli stream corrupt: ") +
                        BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
        break;
    }
    if (out.size() != size) throw error("Brotli stream unpacks to fewer bytes than stated");
    if (in_left != 0) throw error("data after the end of the Brotli stream");
    return out;
}

const char* codec_name(codec id)
{
    switch (id) {
    case codec::zpaq: return "ZPAQ";
    case codec::brotli: return "Brotli";
    case codec::mcm: return "MCM";
    }
    return "unknown";
}

// Turns the id byte of a container into a codec and refuses other values, so the switches below
// only meet known ones. The numbers must agree with those pack_container writes.
codec checked_codec(std::uint8_t id)
{
    switch (id) {
    case 6: return codec::zpaq;
    case 12: return codec::brotli;
    case 18: return codec::mcm;
    default: throw error("unknown codec " + std::to_string(id));
    }
}

}  // namespace

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02. The loop runs at least once, so 0 still takes one byte.
void leb128_write(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(byte);
    } while (value);
}

// Leaves pos just behind the number, so consecutive numbers can be read with the same variable.
std::uint64_t leb128_read(std::span<const std::uint8_t> in, std::size_t& pos)
{
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        if (pos >= in.size()) throw error("LEB128 number truncated");
        const std::uint8_t byte = in[pos++];
        // Nine bytes supply 63 bits, which leaves room for a single bit in the tenth.
        if (shift == 63 && byte > 1) throw error("LEB128 number exceeds 64 bits");
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
        if (shift == 63) throw error("LEB128 number exceeds 64 bits");
    }
}

std::vector<std::uint8_t> compress(codec id, std::span<const std::uint8_t> data)
{
    switch (id) {
    case codec::zpaq: return zpaq_compress(data);
    case codec::brotli: return brotli_compress(data);
    case codec::mcm: break;
    }
    throw error(std::string("codec 18 (") + codec_name(id) + ") is not available");
}

std::vector<std::uint8_t> decompress(codec id, std::span<const std::uint8_t> stream, std::size_t unpacked_size)
{
    switch (id) {
    case codec::zpaq: {
        auto out = zpaq_decompress(stream, unpacked_size);
        // The Brotli path makes this comparison itself; for ZPAQ it has to be made here.
        if (out.size() != unpacked_size) throw error("ZPAQ stream unpacks to fewer bytes than stated");
        return out;
    }
    case codec::brotli: return brotli_decompress(stream, unpacked_size);
    case codec::mcm: break;
    }
    throw error("codec 18 (MCM) is not available");
}

std::vector<std::uint8_t> pack_container(codec id, std::span<const std::uint8_t> data)
{
    const auto stream = compress(id, data);
    // For 300 bytes packed into 100 the header takes 5: magic, id, two for the first size and one
    // for the second.
    std::vector<std::uint8_t> out{container_magic, std::uint8_t(id)};
    leb128_write(out, data.size());
    leb128_write(out, stream.size());
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

container_header read_container_header(std::span<const std::uint8_t> packed)
{
    // The shortest header has four bytes: magic, id and one for each size.
    if (packed.size() < 4) throw error("container too short");
    if (packed[0] != container_magic) throw error("not a compression container (bad magic byte)");
    container_header h;
    h.id = checked_codec(packed[1]);
    std::size_t pos = 2;
    h.unpacked_size = leb128_read(packed, pos);
    h.packed_size = leb128_read(packed, pos);
    h.header_size = pos;
    return h;
}

std::vector<std::uint8_t> unpack_container(std::span<const std::uint8_t> packed, std::size_t limit)
{
    const container_header h = read_container_header(packed);
    // This cannot go below zero, because the header was read from within packed.
    const std::size_t rest = packed.size() - h.header_size;
    // Equality is required, so both a cut container and one with extra bytes behind it are
    // refused.
    if (h.packed_size != rest)
        throw error("container states " + std::to_string(h.packed_size) + " packed bytes but holds " +
                    std::to_string(rest));
    // Checked before any unpacking. It also guarantees that the size fits the conversion to size_t
    // below.
    if (h.unpacked_size > limit) throw error("container unpacks to more bytes than allowed");
    return decompress(h.id, packed.subspan(h.header_size), std::size_t(h.unpacked_size));
}

std::vector<std::uint8_t> pack_length_prefixed(codec id, std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out;
    leb128_write(out, data.size());
    // MCM cannot be compressed here, so its content is stored plain.
    if (id != codec::mcm) {
        const auto stream = compress(id, data);
        // A payload as long as the prefix would read back as plain content.
        if (stream.size() < data.size()) {
            out.insert(out.end(), stream.begin(), stream.end());
            return out;
        }
    }
    // Plain storage also serves data that does not shrink: 10 bytes that would pack into 14 are
    // stored as 11, prefix included.
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<std::uint8_t> unpack_length_prefixed(codec id, std::span<const std::uint8_t> slice,
                                                 std::size_t limit)
{
    std::size_t pos = 0;
    const std::uint64_t size = leb128_read(slice, pos);
    if (size > limit) throw error("slice unpacks to more bytes than allowed");
    const auto payload = slice.subspan(pos);
    // No flag marks plain content; a payload exactly as long as the stated size is the only sign.
    // Empty content also ends here, with size 0 and no payload.
    if (payload.size() == size) return {payload.begin(), payload.end()};
    return decompress(id, payload, std::size_t(size));
}

}  // namespace compression
