/*
 * Turns a ZPAQ stream back into bytes. decode_stream walks the blocks with one reader, checks the
 * header and sets up a context program, predictor, post-processor and arithmetic decoder for the
 * block. In a modeled block the predictor gives the chance of a one, the arithmetic decoder
 * settles the bit from the input, and the predictor learns it before the next is asked for; a
 * stored block skips both. Either way the bytes pass through the post-processor into a shared
 * output buffer. Model and post-processor state last across the segments of a block.
 */
#include "common/compression/sha1.h"
#include "common/compression/zpaq.h"
#include "common/compression/zpaq_model.h"
#include "common/compression/zpaql.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace compression {
namespace {

using detail::byte_sink;
using detail::predictor;
using detail::zpaql_machine;

// Optional marker before a block; decode_stream skips one copy and then expects the block prefix
// at once.
constexpr std::uint8_t locator_tag[13] = {0x37, 0x6B, 0x53, 0x74, 0xA0, 0x31, 0x83,
                                          0xD3, 0x8C, 0xB2, 0x28, 0xB0, 0xD3};

// Bounds-checked cursor over the input. pos_ never passes the end, so left() cannot wrap around.
class reader {
public:
    explicit reader(std::span<const std::uint8_t> in) : in_(in) {}
    bool at_end() const { return pos_ >= in_.size(); }
    std::size_t left() const { return in_.size() - pos_; }
    std::size_t consumed() const { return pos_; }
    std::uint8_t byte()
    {
        if (pos_ >= in_.size()) throw error("ZPAQ stream truncated");
        return in_[pos_++];
    }
    std::span<const std::uint8_t> take(std::size_t n)
    {
        // Comparing n with what is left, instead of adding it to pos_, keeps a huge n from
        // overflowing.
        if (n > left()) throw error("ZPAQ stream truncated");
        auto s = in_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    bool starts_with(std::span<const std::uint8_t> prefix) const
    {
        return left() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), in_.begin() + pos_);
    }
    std::string text()
    {
        std::string s;
        for (;;) {
            std::uint8_t c = byte();
            if (c == 0) return s;
            if (s.size() >= 65535) throw error("ZPAQ segment name or comment too long");
            s.push_back(char(c));
        }
    }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
};

// Turns the decoded bytes of a block into output: the first bytes select
// plain output or carry the post-processing program.
class postprocessor {
public:
    // Keeps references to sink and limits, so both must outlive this object.
    postprocessor(std::span<const std::uint8_t> header, byte_sink& sink, const zpaq_limits& limits)
        : sink_(sink), limits_(limits), pbits_(header[2]), pmbits_(header[3])
    {
        machine_.sink = &sink_;
        machine_.allowance_per_output = limits.instructions_per_byte;
    }

    void put(std::uint8_t c)
    {
        // The state outlives a segment: the mode byte and the program come once per block, and a
        // later segment goes on in the state the previous one left.
        switch (state_) {
        case state::start:
            if (c == 0) {
                state_ = state::plain;
            } else if (c == 1) {
                state_ = state::size_low;
            } else {
                throw error("unknown post-processing mode " + std::to_string(c));
            }
            break;
        case state::plain:
            if (sink_.bytes->size() >= sink_.limit) throw error("output exceeds the allowed size");
            sink_.bytes->push_back(c);
            break;
        case state::size_low:
            program_size_ = c;
            state_ = state::size_high;
            break;
        case state::size_high:
            // Low byte first: 0x2C and then 0x01 give 0x012C, a program of 300 bytes.
            program_size_ |= std::size_t(c) << 8;
            state_ = state::code;
            if (program_size_ == 0) throw error("empty post-processing program");
            break;
        case state::code:
            program_.push_back(c);
            if (program_.size() == program_size_) {
                machine_.load(program_, pbits_, pmbits_);
                machine_.allowance = std::int64_t(limits_.instruction_reserve);
                state_ = state::run;
            }
            break;
        case state::run:
            machine_.allowance += limits_.instructions_per_byte;
            machine_.run(c);
            break;
        }
    }

    // Runs the program once more with a value that no data byte can have, so that it can flush
    // what it holds back.
    void end_segment()
    {
        if (state_ == state::run) {
            machine_.allowance += limits_.instructions_per_byte;
            machine_.run(0xFFFFFFFFu);
        }
    }

    static std::uint64_t memory_needed(std::span<const std::uint8_t> header)
    {
        return zpaql_machine::memory_needed(header[2], header[3]);
    }

private:
    enum class state { start, plain, size_low, size_high, code, run };
    byte_sink& sink_;
    const zpaq_limits& limits_;
    unsigned pbits_, pmbits_;
    state state_ = state::start;
    std::size_t program_size_ = 0;
    std::vector<std::uint8_t> program_;
    zpaql_machine machine_;
};

// Holds an inclusive range low_..high_ and the 32 input bits x_ inside it. It has to split and
// shift exactly as the encoder does, rounding included, or the two drift apart.
class arithmetic_decoder {
public:
    explicit arithmetic_decoder(reader& in) : in_(in) {}

    void start()
    {
        // low_ and high_ carry on from the previous segment: its end flag shrank the range to one
        // value, which shifted out four bytes and opened it again.
        x_ = 0;
        for (int i = 0; i < 4; ++i) x_ = x_ << 8 | in_.byte();
    }

    int decode(std::uint32_t p)
    {
        if (x_ < low_ || x_ > high_) throw error("ZPAQ data corrupted");
        // p is the chance of a one in 65536ths. For the full range 1..0xFFFFFFFF and p = 32768,
        // mid is 1 + 0x7FFFFFFF = 0x80000000. With p = 0 mid equals low_, so a one needs x_ ==
        // low_.
        const std::uint32_t mid = low_ + std::uint32_t((std::uint64_t(high_ - low_) * p) >> 16);
        int bit;
        if (x_ <= mid) {
            bit = 1;
            high_ = mid;
        } else {
            bit = 0;
            low_ = mid + 1;
        }
        // A top byte shared by low_ and high_ is settled, so it is dropped and a new byte read.
        // Keeping low_ above zero puts x_ = 0 outside the range, which leaves four zero bytes free
        // to mark the end.
        while ((high_ ^ low_) < 0x1000000u) {
            high_ = high_ << 8 | 255;
            low_ = low_ << 8;
            low_ += (low_ == 0);
            x_ = x_ << 8 | in_.byte();
        }
        return bit;
    }

    std::uint32_t x() const { return x_; }

private:
    reader& in_;
    std::uint32_t low_ = 1, high_ = 0xFFFFFFFFu, x_ = 0;
};

void decode_stream(std::span<const std::uint8_t> stream, const zpaq_limits& limits,
                   std::vector<std::uint8_t>& out, std::vector<zpaq_segment>* segments)
{
    reader in(stream);
    if (in.at_end()) throw error("empty ZPAQ stream");
    std::size_t delivered = 0;
    // Bytes coming out of the arithmetic decoder, before post-processing.  A
    // model can produce them almost for free, and a post-processor may drop
    // them, so they are bounded apart from the output: the transforms that
    // writers use never expand by more than their program header.
    std::size_t decoded = 0;
    // The comparison keeps the addition from wrapping when max_output is close to SIZE_MAX.
    const std::size_t decoded_limit =
        limits.max_output > SIZE_MAX - (1u << 17) ? SIZE_MAX : limits.max_output + (1u << 17);
    while (!in.at_end()) {
        if (limits.progress) limits.progress(in.consumed(), stream.size());
        if (in.starts_with(locator_tag)) in.take(sizeof locator_tag);
        if (in.left() < 7 || !in.starts_with(std::span<const std::uint8_t>(
                                 reinterpret_cast<const std::uint8_t*>("zPQ"), 3)))
            throw error("not a ZPAQ block");
        in.take(3);
        const std::uint8_t level = in.byte();
        if (level != 1 && level != 2) throw error("unsupported ZPAQ level " + std::to_string(level));
        if (in.byte() != 1) throw error("unsupported ZPAQ block type");
        std::size_t hsize = in.byte();
        hsize |= std::size_t(in.byte()) << 8;
        const auto header = in.take(hsize);
        // Seven bytes is the smallest header: five fixed ones, the zero closing an empty component
        // list and the zero closing an empty program.
        if (hsize < 7) throw error("ZPAQ block header too short");
        // header: hh hm ph pm n, component descriptions, 0, context program, 0
        const unsigned hbits = header[0], mbits = header[1];
        if (hbits > 32 || mbits > 32 || header[2] > 32 || header[3] > 32)
            throw error("ZPAQL memory size exponent above 32");
        std::size_t comp_end = 5;
        for (unsigned i = 0; i < header[4]; ++i) {
            if (comp_end >= hsize) throw error("truncated component list");
            int size = detail::component_description_size(header[comp_end]);
            if (size == 0) throw error("unknown component type " + std::to_string(header[comp_end]));
            // The step may overshoot the header; the tests on comp_end before the next access
            // catch that.
            comp_end += size;
        }
        if (comp_end >= hsize || header[comp_end] != 0) throw error("component list not closed");
        if (comp_end + 2 > hsize) throw error("context program missing");
        if (header[hsize - 1] != 0) throw error("context program not closed");
        const auto hcomp_code = header.subspan(comp_end + 1, hsize - comp_end - 2);
        const bool modeled = header[4] != 0;

        std::uint64_t memory_left = limits.max_memory;
        // Stored blocks run no context program, so only the post-processor counts.
        const std::uint64_t machines = postprocessor::memory_needed(header) +
                                       (modeled ? zpaql_machine::memory_needed(hbits, mbits) : 0);
        if (machines > memory_left) throw error("model needs more memory than allowed");
        memory_left -= machines;

        byte_sink sink{&out, 0};
        // The predictor runs this machine from its update, so it is declared first and destroyed
        // after the model.
        zpaql_machine hcomp;
        std::unique_ptr<predictor> model;
        if (modeled) {
            hcomp.load(hcomp_code, hbits, mbits);
            hcomp.allowance = std::int64_t(limits.instruction_reserve);
            // The slice runs from the component count through the closing zero, which the
            // predictor checks for. The tables are charged to memory_left.
            model = std::make_unique<predictor>(header.subspan(4, comp_end + 1 - 4), hcomp, memory_left);
        }
        postprocessor post(header, sink, limits);
        arithmetic_decoder coder(in);

        for (;;) {
            const std::uint8_t mark = in.byte();
            if (mark == 0xFF) break;
            if (mark != 1) throw error("bad ZPAQ segment marker");
            zpaq_segment seg;
            seg.name = in.text();
            seg.comment = in.text();
            if (in.byte() != 0) throw error("bad ZPAQ segment header");
            const std::size_t seg_start = out.size();
            // In segment mode earlier segments have left the buffer; the
            // limit still counts them.
            sink.limit = seg_start + (limits.max_output - delivered);
            if (modeled) {
                coder.start();
                for (;;) {
                    // An end flag precedes each byte, coded with p = 0 so that it costs next to
                    // nothing until it is set.
                    if (coder.decode(0)) break;
                    // Granted before the bits, because the update after the eighth one runs the
                    // context program.
                    hcomp.allowance += limits.instructions_per_byte;
                    // A marker one sits above the bits, so c reaches 256 once eight are in. For
                    // the byte 0x41 it ends at 321, and 321 - 256 = 65.
                    unsigned c = 1;
                    while (c < 256) {
                        const int bit = coder.decode(std::uint32_t(model->predict()));
                        model->update(bit);
                        c += c + bit;
                    }
                    if (++decoded > decoded_limit) throw error("decoded data exceeds the allowed size");
                    if ((decoded & 0xFFFF) == 0 && limits.progress) limits.progress(in.consumed(), stream.size());
                    post.put(std::uint8_t(c - 256));
                }
                // Decoding the end flag has pulled four more bytes into x_; they have to be the
                // zeros that close the data.
                if (coder.x() != 0) throw error("ZPAQ segment end corrupted");
            } else {
                for (;;) {
                    // Stored data comes in chunks with a four-byte length, high byte first; a zero
                    // length ends them.
                    std::size_t length = 0;
                    for (int i = 0; i < 4; ++i) length = length << 8 | in.byte();
                    if (length == 0) break;
                    for (std::uint8_t c : in.take(length)) post.put(c);
                }
            }
            post.end_segment();
            const std::uint8_t end = in.byte();
            // Taken after end_segment, since the flushed bytes belong to the hash and growing out
            // may move its storage.
            const auto produced = std::span<const std::uint8_t>(out).subspan(seg_start);
            if (end == 0xFD) {
                const auto stored = in.take(20);
                const auto actual = sha1::of(produced);
                if (!std::equal(stored.begin(), stored.end(), actual.begin()))
                    throw error("ZPAQ segment SHA-1 mismatch (data corrupted)");
                seg.checked = true;
            } else if (end != 0xFE) {
                throw error("bad ZPAQ segment end marker");
            }
            delivered += produced.size();
            if (segments) {
                // produced points into out, so it is copied before out shrinks.
                seg.data.assign(produced.begin(), produced.end());
                out.resize(seg_start);
                segments->push_back(std::move(seg));
            }
        }
    }
}

}  // namespace

std::vector<zpaq_segment> zpaq_decompress_segments(std::span<const std::uint8_t> stream,
                                                   const zpaq_limits& limits)
{
    std::vector<zpaq_segment> segments;
    std::vector<std::uint8_t> scratch;
    decode_stream(stream, limits, scratch, &segments);
    return segments;
}

std::vector<std::uint8_t> zpaq_decompress(std::span<const std::uint8_t> stream, const zpaq_limits& limits)
{
    std::vector<std::uint8_t> out;
    decode_stream(stream, limits, out, nullptr);
    return out;
}

std::vector<std::uint8_t> zpaq_decompress(std::span<const std::uint8_t> stream, std::size_t limit)
{
    zpaq_limits limits;
    limits.max_output = limit;
    return zpaq_decompress(stream, limits);
}

}  // namespace compression
