// Our model for ZPAQ blocks: an order-0 indirect model refined by a chain of
// indirect secondary estimators (orders 1 to 6, the current word and a
// sparse context that skips the last byte), a long-match predictor, two
// mixers (selected by the partial byte, and by it with the last byte) joined
// by a two-way mix, an order-1 secondary estimation and a final two-way mix.
// The contexts are computed by the ZPAQL program below, which every decoder
// runs.

#include "common/compression/zpaq.h"
#include "common/compression/zpaq_encoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace compression {
namespace {

using detail::block_model;

// ZPAQL instruction bytes used by the context program.
enum : std::uint8_t {
    op_b_inc = 9,
    op_b_dec = 10,
    op_a_zero = 4,
    op_a_eq_r = 7,
    op_d_eq_r = 31,
    op_jt = 39,
    op_jf = 47,
    op_r_eq_a = 55,
    op_halt = 56,
    op_hash = 59,
    op_jmp = 63,
    op_a_eq_c = 66,
    op_b_eq_n = 79,
    op_c_eq_a = 80,
    op_d_eq_a = 88,
    op_d_eq_n = 95,
    op_mb_eq_a = 96,
    op_md_eq_a = 112,
    op_a_add_c = 130,
    op_a_add_d = 131,
    op_a_add_n = 135,
    op_a_sub_n = 143,
    op_a_shl_n = 207,
    op_a_shr_n = 215,
    op_a_lt_n = 231,
};

// Registers of the context program.
enum : std::uint8_t {
    r_last4 = 1,   // the last four bytes, newest in the low byte
    r_prev4 = 2,   // the four before them
    r_order = 10,  // r_order + k holds the order-k hash, k = 1..8
    r_word = 30,   // hash of the current word (letters folded to lower case, digits)
};

class program_writer {
public:
    void op(std::uint8_t code) { bytes.push_back(code); }
    void op(std::uint8_t code, std::uint8_t operand)
    {
        bytes.push_back(code);
        bytes.push_back(operand);
    }
    // A forward jump whose target is set later by land().
    std::size_t jump(std::uint8_t code)
    {
        op(code, 0);
        return bytes.size() - 1;
    }
    void land(std::size_t operand_at)
    {
        const std::size_t distance = bytes.size() - (operand_at + 1);
        bytes[operand_at] = std::uint8_t(std::int8_t(distance));
    }
    void store_h(std::uint8_t index)
    {
        op(op_d_eq_n, index);
        op(op_md_eq_a);
    }
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> context_program()
{
    program_writer w;
    // M[0] = the byte just coded, M[1] = folded word letter, M[2] = 0.
    w.op(op_mb_eq_a);
    w.op(op_c_eq_a);
    // Byte history.
    w.op(op_a_eq_r, r_last4);
    w.op(op_a_shr_n, 24);
    w.op(op_d_eq_a);
    w.op(op_a_eq_r, r_prev4);
    w.op(op_a_shl_n, 8);
    w.op(op_a_add_d);
    w.op(op_r_eq_a, r_prev4);
    w.op(op_a_eq_r, r_last4);
    w.op(op_a_shl_n, 8);
    w.op(op_a_add_c);
    w.op(op_r_eq_a, r_last4);
    // Order-k hashes, each extending the previous order-(k-1) hash by the new byte.
    for (int k = 8; k >= 2; --k) {
        w.op(op_a_eq_r, std::uint8_t(r_order + k - 1));
        w.op(op_hash);
        w.op(op_r_eq_a, std::uint8_t(r_order + k));
    }
    w.op(op_a_zero);
    w.op(op_hash);
    w.op(op_r_eq_a, r_order + 1);

    // Word hash: letters and digits extend it, anything else ends the word.
    std::vector<std::size_t> to_word;
    struct range {
        std::uint8_t first, count, fold_to;
    };
    for (const range r : {range{'A', 26, 'a'}, range{'a', 26, 'a'}, range{'0', 10, '0'}}) {
        w.op(op_a_eq_c);
        w.op(op_a_sub_n, r.first);
        w.op(op_a_lt_n, r.count);
        const std::size_t skip = w.jump(op_jf);
        w.op(op_a_add_n, r.fold_to);
        to_word.push_back(w.jump(op_jmp));
        w.land(skip);
    }
    w.op(op_a_zero);
    w.op(op_r_eq_a, r_word);
    const std::size_t to_done = w.jump(op_jmp);
    for (std::size_t at : to_word) w.land(at);
    w.op(op_b_inc);
    w.op(op_mb_eq_a);
    w.op(op_a_eq_r, r_word);
    w.op(op_hash);
    w.op(op_r_eq_a, r_word);
    w.op(op_b_dec);
    w.land(to_done);

    // Contexts of the components (H[0], the order-0 context, stays 0).
    for (std::uint8_t k = 1; k <= 6; ++k) {
        w.op(op_a_eq_r, std::uint8_t(r_order + k));
        w.store_h(k);
    }
    w.op(op_a_eq_r, r_word);
    w.op(op_d_eq_r, r_order + 1);
    w.op(op_a_add_d);
    w.store_h(7);
    // Sparse: the second and third last bytes.
    w.op(op_a_eq_r, r_last4);
    w.op(op_a_shl_n, 8);
    w.op(op_a_shr_n, 16);
    w.op(op_b_eq_n, 2);
    w.op(op_hash);
    w.op(op_b_eq_n, 0);
    w.store_h(8);
    w.op(op_a_eq_r, r_order + 7);
    w.store_h(9);
    // Mixer, estimator: the last byte.
    w.op(op_a_eq_c);
    w.op(op_a_shl_n, 8);
    w.store_h(11);
    w.store_h(13);
    w.op(op_halt);
    return w.bytes;
}

block_model model_for(std::size_t length)
{
    const unsigned bits = unsigned(std::bit_width(length | 1));
    const std::uint8_t table_bits = std::uint8_t(std::clamp(int(bits) - 5, 10, 20));
    const std::uint8_t buffer_bits = std::uint8_t(std::clamp(int(bits), 12, 24));
    block_model m;
    m.hbits = 4;
    m.mbits = 2;
    m.components = {
        15,
        3, 6,                           // 0 ICM order 0
        8, 12, 0,                       // 1 ISSE order 1
        8, table_bits, 1,               // 2 ISSE order 2
        8, table_bits, 2,               // 3 ISSE order 3
        8, table_bits, 3,               // 4 ISSE order 4
        8, table_bits, 4,               // 5 ISSE order 5
        8, table_bits, 5,               // 6 ISSE order 6
        8, table_bits, 6,               // 7 ISSE word
        8, table_bits, 7,               // 8 ISSE sparse
        4, std::uint8_t(buffer_bits - 2), buffer_bits,  // 9 MATCH
        7, 8, 0, 10, 20, 255,           // 10 MIX of 0..9 by partial byte
        7, 16, 0, 10, 20, 255,          // 11 MIX of 0..9 by last byte and partial byte
        6, 8, 10, 11, 24, 255,          // 12 MIX2 of both mixers
        9, 16, 12, 32, 255,             // 13 SSE order 1
        6, 8, 12, 13, 24, 255,          // 14 MIX2 of 12 and 13
    };
    m.context_program = context_program();
    return m;
}

}  // namespace

namespace detail {

std::vector<std::uint8_t> compress_blocks(std::span<const std::uint8_t> data, std::size_t block_input)
{
    std::vector<std::uint8_t> out;
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min(block_input, data.size() - pos);
        detail::write_block(model_for(n), data.subspan(pos, n), out);
        pos += n;
    } while (pos < data.size());
    return out;
}

}  // namespace detail

std::vector<std::uint8_t> zpaq_compress(std::span<const std::uint8_t> data)
{
    return detail::compress_blocks(data, zpaq_max_block_input);
}

}  // namespace compression
