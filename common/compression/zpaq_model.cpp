/*
 * Predicts the next bit with a list of components and learns from the bit that came. predict goes
 * through the list in order, since a component may read the outputs of earlier ones, and turns the
 * last output into a 16-bit probability. It leaves the table positions it used in the components,
 * and update relies on them, so the two calls must alternate, predict first. After the eighth bit
 * update runs the context program and fetches the contexts for the next byte.
 */
#include "common/compression/zpaq_model.h"

#include "common/compression/compression_error.h"

#include <cmath>
#include <string>

namespace compression::detail {
namespace {

// Counts of zeros and ones a bit-history state may remember: for n ones the
// zeros run up to limit[n] (and symmetrically); histories with both counts
// non-zero and a total up to 17 also remember which bit came last.
int states_for(int n0, int n1)
{
    // The result is the number of states for the pair, 0 if it cannot be represented: (21, 0)
    // gives 0, (20, 0) gives 1, and (3, 2) gives 2, one per last bit.
    static constexpr int limit[6] = {20, 48, 15, 8, 6, 5};
    if (n0 < n1) return states_for(n1, n0);
    if (n1 < 0 || n1 >= 6 || n0 > limit[n1]) return 0;
    return 1 + (n1 > 0 && n0 + n1 <= 17);
}

// The opposite count shrinks when a bit is seen, so that the history
// favours recent bits.
int shrink(int n)
{
    // Counts up to 5 stay, 6 becomes 5, 7 becomes 6, and 8 or more becomes 7.
    return (n >= 1) + (n >= 2) + (n >= 3) + (n >= 4) + (n >= 5) + (n >= 7) + (n >= 8);
}

void advance(int& n0, int& n1, int bit)
{
    if (n0 < n1) {
        advance(n1, n0, 1 - bit);
        return;
    }
    if (bit) {
        ++n1;
        n0 = shrink(n0);
    } else {
        ++n0;
        n1 = shrink(n1);
    }
    // A pair without a state is scaled down with its ratio roughly kept: (15, 2) and a zero give
    // (16, 2), then n0 = (16 * 1 + 1) / 2 = 8 and n1 = 1. With n1 below 2 the larger count just
    // drops back, so (20, 0) stays put on another zero.
    while (!states_for(n0, n1)) {
        if (n1 < 2) {
            --n0;
        } else {
            n0 = (n0 * (n1 - 1) + n1 / 2) / n1;
            --n1;
        }
    }
}

model_tables build_tables()
{
    model_tables t{};
    // Log-odds in 64ths, offset by 2048, to a 15-bit probability: index 2048 stands for even odds
    // and gives 16384.
    for (int i = 0; i < 4096; ++i)
        t.squash[i] = std::int16_t(int(32768.0 / (1.0 + std::exp((i - 2048) * (-1.0 / 64)))));
    // Rounded logit; the offset keeps the truncation of negative values a rounding.
    for (int p = 0; p < 32768; ++p)
        t.stretch[p] = std::int16_t(int(std::log((p + 0.5) / (32767.5 - p)) * 64 + 0.5 + 100000) - 100000);

    // States are numbered by total count, then by count of ones.
    constexpr int N = 50;
    // Indexed by zeros, ones and last bit. A pair with a single state stores it under both last
    // bits, so the transitions below can look up [bit] in either case.
    static int number[N][N][2];
    int state = 0;
    for (int total = 0; total < N; ++total)
        for (int n1 = 0; n1 <= total; ++n1) {
            int n0 = total - n1;
            int k = states_for(n0, n1);
            if (k) {
                // The empty history comes first and gets number 0, so a zeroed row holds empty
                // histories.
                number[n0][n1][0] = state;
                number[n0][n1][1] = state + k - 1;
                state += k;
            }
        }
    for (int n0 = 0; n0 < N; ++n0)
        for (int n1 = 0; n1 < N; ++n1)
            for (int last = 0; last < states_for(n0, n1); ++last) {
                int s = number[n0][n1][last];
                for (int bit = 0; bit < 2; ++bit) {
                    int m0 = n0, m1 = n1;
                    advance(m0, m1, bit);
                    t.next[s][bit] = std::uint8_t(number[m0][m1][bit]);
                }
                // (n1 + 1/2) / (n0 + n1 + 1) with 23 fraction bits: three ones and no zeros give
                // (7 << 22) / 4 = 7340032, which is 0.875.
                t.initial_probability[s] = std::uint32_t(((n1 * 2 + 1) << 22) / (n0 + n1 + 1));
            }
    // About 2^17 / (i + 1.5), so train moves an estimate by its error divided by count + 1.5.
    for (int i = 0; i < 1024; ++i) t.reciprocal[i] = std::uint32_t((1 << 17) / (i * 2 + 3) * 2);
    t.match_confidence[0] = 0;
    // Assumed chance, in 32768ths, that a match of i bytes predicts the wrong bit: 2048 or 1/16
    // for one byte, 64 or 1/512 for 32.
    for (int i = 1; i < 256; ++i) t.match_confidence[i] = 2048 / i;
    return t;
}

int clamp2k(int x)
{
    return x < -2048 ? -2048 : x > 2047 ? 2047 : x;
}

// Bounds weights to 20 signed bits, so that a product with a 12-bit input fits in 32 bits.
std::int32_t clamp512k(std::int32_t x)
{
    return x < -(1 << 19) ? -(1 << 19) : x >= (1 << 19) ? (1 << 19) - 1 : x;
}

}  // namespace

// Built on the first call, then shared read-only.
const model_tables& model_tables::get()
{
    static const model_tables tables = build_tables();
    return tables;
}

// The size counts the type byte itself; 0 means an unknown type.
int component_description_size(std::uint8_t type)
{
    static constexpr int sizes[10] = {0, 2, 3, 2, 3, 4, 6, 6, 3, 5};
    return type < 10 ? sizes[type] : 0;
}

// description is the count, the component descriptions and a closing zero. memory_left is the
// caller's budget and shrinks by what the tables take. The context program must outlive the
// predictor.
predictor::predictor(std::span<const std::uint8_t> description, zpaql_machine& context_program,
                     std::uint64_t& memory_left)
    : tab_(model_tables::get()), hcomp_(context_program)
{
    if (description.empty()) throw error("missing component count");
    const std::size_t n = description[0];
    comps_.resize(n);
    p_.assign(n, 0);
    h_.assign(n, 0);
    std::size_t pos = 1;
    // Called before a table is sized, so that too large a model is refused first.
    auto reserve = [&](std::uint64_t bytes) {
        if (bytes > memory_left) throw error("model needs more memory than allowed");
        memory_left -= bytes;
    };
    auto check_bits = [](unsigned bits) {
        if (bits > 32) throw error("component size exponent above 32");
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (pos >= description.size()) throw error("truncated component list");
        component& c = comps_[i];
        c.type = description[pos];
        const int size = component_description_size(c.type);
        if (size == 0) throw error("unknown component type " + std::to_string(c.type));
        if (pos + size > description.size()) throw error("truncated component list");
        for (int k = 1; k < size; ++k) c.arg[k - 1] = description[pos + k];
        pos += size;
        const auto& a = c.arg;
        // predict fills p_ in list order, so an input at or after i would still hold the value of
        // the previous bit.
        auto input = [&](unsigned j) {
            if (j >= i) throw error("component " + std::to_string(i) + " reads a later input");
        };
        switch (c.type) {
        case comp_const: break;
        case comp_cm:
            check_bits(a[0]);
            reserve(std::uint64_t(4) << a[0]);
            c.t32.reset(std::size_t(1) << a[0]);
            c.mask = std::uint32_t((std::uint64_t(1) << a[0]) - 1);
            // Entries are stored XORed with base: a zero word stands for probability one half and
            // count 0, so a zeroed table is already at its starting values.
            for (auto& b : c.base) b = 0x80000000u;
            c.limit = a[1] * 4u;
            break;
        case comp_icm:
        case comp_isse:
            if (a[0] > 26) throw error("component size exponent above 26");
            if (c.type == comp_isse) input(a[1]);
            // 64 << 26 is 2^32, the largest size whose mask fits 32 bits. The extra 2048 bytes
            // cover the 512 words of an ISSE.
            reserve((std::uint64_t(64) << a[0]) + 2048);
            c.t8.reset(std::size_t(64) << a[0]);
            c.mask8 = std::uint32_t((std::uint64_t(64) << a[0]) - 1);
            if (c.type == comp_icm) {
                c.t32.reset(256);
                for (int s = 0; s < 256; ++s) c.t32[s] = tab_.initial_probability[s];
            } else {
                c.t32.reset(512);
                for (int s = 0; s < 256; ++s) {
                    // Starts with half the input plus the stretched probability of the state;
                    // predict multiplies the second weight by 64 and shifts by 16, which undoes
                    // the factor 1024.
                    c.t32[2 * s] = 1u << 15;
                    c.t32[2 * s + 1] = std::uint32_t(
                        clamp512k(std::int32_t(tab_.stretch[tab_.initial_probability[s] >> 8]) * 1024));
                }
            }
            break;
        case comp_match:
            check_bits(a[0]);
            check_bits(a[1]);
            reserve((std::uint64_t(4) << a[0]) + (std::uint64_t(1) << a[1]));
            // t32 maps a context hash to a position in t8, which is a ring of past bytes.
            c.t32.reset(std::size_t(1) << a[0]);
            c.mask = std::uint32_t((std::uint64_t(1) << a[0]) - 1);
            c.t8.reset(std::size_t(1) << a[1]);
            c.mask8 = std::uint32_t((std::uint64_t(1) << a[1]) - 1);
            break;
        case comp_avg:
            input(a[0]);
            input(a[1]);
            break;
        case comp_mix2:
            check_bits(a[0]);
            input(a[1]);
            input(a[2]);
            reserve(std::uint64_t(4) << a[0]);
            c.t32.reset(std::size_t(1) << a[0]);
            c.mask = std::uint32_t((std::uint64_t(1) << a[0]) - 1);
            for (auto& b : c.base) b = 32768;
            break;
        case comp_mix: {
            check_bits(a[0]);
            const unsigned m = a[2];
            if (m == 0 || a[1] + m > i) throw error("mixer inputs out of range");
            reserve((std::uint64_t(4) * m) << a[0]);
            c.t32.reset((std::size_t(1) << a[0]) * m);
            c.mask = std::uint32_t((std::uint64_t(1) << a[0]) - 1);
            // Equal shares of 65536: ten inputs start at 6553 each.
            for (auto& b : c.base) b = (1u << 16) / m;
            break;
        }
        case comp_sse:
            check_bits(a[0]);
            input(a[1]);
            if (a[0] > 27) throw error("component size exponent above 27");
            reserve(std::uint64_t(128) << a[0]);
            c.t32.reset(std::size_t(32) << a[0]);
            c.mask = std::uint32_t((std::uint64_t(32) << a[0]) - 1);
            // The 32 buckets lie 64 apart from -992 to 992 and start out close to the identity, so
            // an untrained estimator roughly passes its input through. a[2] in the low bits is the
            // starting count.
            for (int j = 0; j < 32; ++j)
                c.base[j] = std::uint32_t(tab_.squash_of(j * 64 - 992)) << 17 | a[2];
            c.limit = a[3] * 4u;
            break;
        }
    }
    if (pos >= description.size() || description[pos] != 0)
        throw error("component list not closed");
    if (n == 0) throw error("model without components");
}

// Returns the offset of the row for context, claiming one of three candidates if none matches. The
// low bits of context pick the row and the next eight are the check: with arg[0] = 10 there are
// 4096 rows and bits 12 to 19 are checked.
std::uint32_t predictor::find_slot(component& comp, std::uint32_t context)
{
    // Rows of 16 bytes: a check byte, then 15 bit histories for one nibble.
    const std::uint32_t rows_bits = comp.arg[0] + 2;
    const std::uint8_t check = std::uint8_t(context >> rows_bits);
    const std::uint32_t row_mask = comp.mask8 & ~15u;
    std::uint8_t* t = comp.t8.data();
    const std::uint32_t r0 = (context * 16) & row_mask;
    const std::uint32_t r1 = r0 ^ 16, r2 = r0 ^ 32;
    if (t[r0] == check) return r0;
    if (t[r1] == check) return r1;
    if (t[r2] == check) return r2;
    // Replace the row whose first history has seen the least.
    std::uint32_t victim;
    // State numbers grow with the total count, so comparing them compares how much was seen.
    // Encoder and decoder must break ties alike: r0 first, then r2.
    if (t[r0 + 1] <= t[r1 + 1] && t[r0 + 1] <= t[r2 + 1])
        victim = r0;
    else if (t[r1 + 1] < t[r2 + 1])
        victim = r1;
    else
        victim = r2;
    for (int k = 0; k < 16; ++k) t[victim + k] = 0;
    t[victim] = check;
    return victim;
}

int predictor::predict()
{
    const std::size_t n = comps_.size();
    for (std::size_t i = 0; i < n; ++i) {
        component& c = comps_[i];
        switch (c.type) {
        case comp_const: p_[i] = (int(c.arg[0]) - 128) * 4; break;
        case comp_cm: {
            c.cxt = (h_[i] ^ hmap4_) & c.mask;
            p_[i] = tab_.stretch[(c.t32[c.cxt] ^ 0x80000000u) >> 17];
            break;
        }
        case comp_icm:
            // A row serves one nibble, so a new one is looked up at the start of a byte and after
            // four bits, when c8_ is 16 to 31 and brings in the first nibble. Within the row
            // hmap4_ & 15 runs from 1 to 15, past the check byte at 0.
            if (c8_ == 1 || (c8_ & 0xF0) == 16) c.c = find_slot(c, h_[i] + 16 * c8_);
            c.cxt = c.t8[c.c + (hmap4_ & 15)];
            p_[i] = tab_.stretch[c.t32[c.cxt] >> 8];
            break;
        case comp_match:
            if (c.a == 0) {
                p_[i] = 0;
            } else {
                // The bit that followed the earlier occurrence: c.b is the distance back and c.cxt
                // the bits already seen of this byte. If a one is expected, the mask turns -2048
                // into 30720, which is 15/16.
                c.c = (c.t8[(c.limit - c.b) & c.mask8] >> (7 - c.cxt)) & 1;
                p_[i] = tab_.stretch[(tab_.match_confidence[c.a] * (c.c ? -1 : 1)) & 32767];
            }
            break;
        case comp_avg:
            p_[i] = (p_[c.arg[0]] * c.arg[2] + p_[c.arg[1]] * (256 - c.arg[2])) >> 8;
            break;
        case comp_mix2: {
            // arg[4] masks the partial byte: 255 gives separate weights for each prefix of bits, 0
            // shares one weight across the byte.
            c.cxt = (h_[i] + (c8_ & c.arg[4])) & c.mask;
            const int w = int(c.t32[c.cxt] ^ 32768u);
            p_[i] = (w * p_[c.arg[1]] + (65536 - w) * p_[c.arg[2]]) >> 16;
            break;
        }
        case comp_mix: {
            const unsigned m = c.arg[2];
            c.cxt = ((h_[i] + (c8_ & c.arg[4])) & c.mask) * m;
            const std::uint32_t base = c.base[0];
            const std::uint32_t* w = &c.t32[c.cxt];
            const int* in = &p_[c.arg[1]];
            int dot = 0;
            // A weight of 65536 means 1. Dropping 8 bits before the sum and 8 after it keeps the
            // sum within an int.
            for (unsigned k = 0; k < m; ++k) dot += (std::int32_t(w[k] ^ base) >> 8) * in[k];
            p_[i] = clamp2k(dot >> 8);
            break;
        }
        case comp_isse: {
            if (c8_ == 1 || (c8_ & 0xF0) == 16) c.c = find_slot(c, h_[i] + 16 * c8_);
            c.cxt = c.t8[c.c + (hmap4_ & 15)];
            const std::int32_t w0 = std::int32_t(c.t32[c.cxt * 2]);
            const std::int32_t w1 = std::int32_t(c.t32[c.cxt * 2 + 1]);
            p_[i] = clamp2k((w0 * p_[c.arg[1]] + w1 * 64) >> 16);
            break;
        }
        case comp_sse: {
            c.cxt = (h_[i] + c8_) * 32;
            // The cap at 1983 keeps the bucket at 30 or below, so its upper neighbour exists.
            // Input 0 becomes 992, that is bucket 15 with wt 32, halfway between the buckets at
            // -32 and 32.
            int pq = p_[c.arg[1]] + 992;
            if (pq < 0) pq = 0;
            if (pq > 1983) pq = 1983;
            const int wt = pq & 63;
            pq >>= 6;
            c.cxt += pq;
            const std::uint32_t lo_i = c.cxt & c.mask, hi_i = (c.cxt + 1) & c.mask;
            const std::uint32_t lo = c.t32[lo_i] ^ c.base[lo_i & 31];
            const std::uint32_t hi = c.t32[hi_i] ^ c.base[hi_i & 31];
            p_[i] = tab_.stretch[((lo >> 10) * (64 - wt) + (hi >> 10) * wt) >> 13];
            // Leaves the nearer bucket in cxt as the one to train; wt 32 picks the upper.
            c.cxt += wt >> 5;
            break;
        }
        }
    }
    // Odd and between 1 and 65535, so the coder's range keeps room for both bits.
    return tab_.squash_of(p_[n - 1]) * 2 + 1;
}

void predictor::train(component& c, int bit)
{
    const std::uint32_t i = c.cxt & c.mask;
    const std::uint32_t base = c.base[i & 31];
    std::uint32_t v = c.t32[i] ^ base;
    const std::uint32_t count = v & 1023;
    const std::int32_t err = bit * 32767 - std::int32_t(v >> 17);
    // v is a 22-bit probability above a 10-bit count. From one half with count 0, a one gives err
    // 16383 and a step of 16383 * 87380, a third of the scale, ending near 5/6. The mask keeps the
    // step out of the count, and unsigned wrap-around handles negative errors.
    v += (std::uint32_t(err) * tab_.reciprocal[count]) & 0xFFFFFC00u;
    // limit is at most 1020, so the count cannot spill into the probability; a larger limit lets
    // the estimate settle more slowly.
    v += count < c.limit;
    c.t32[i] = v ^ base;
}

void predictor::update(int bit)
{
    const std::size_t n = comps_.size();
    for (std::size_t i = 0; i < n; ++i) {
        component& c = comps_[i];
        switch (c.type) {
        case comp_const:
        case comp_avg: break;
        case comp_cm:
        case comp_sse: train(c, bit); break;
        case comp_icm: {
            std::uint8_t& state = c.t8[c.c + (hmap4_ & 15)];
            state = tab_.next[state][bit];
            // cxt is still the state that made the prediction; its probability moves by about
            // 1/1024 of the error.
            std::uint32_t& v = c.t32[c.cxt];
            v += std::uint32_t((bit * 32767 - std::int32_t(v >> 8)) >> 2);
            break;
        }
        case comp_match: {
            // A wrong prediction drops the match until the byte is complete and a new one is
            // looked up.
            if (int(c.c) != bit) c.a = 0;
            std::uint8_t& cur = c.t8[c.limit & c.mask8];
            cur = std::uint8_t(cur * 2 + bit);
            if (++c.cxt == 8) {
                c.cxt = 0;
                c.limit = (c.limit + 1) & c.mask8;
                // h_ still holds the contexts from before this byte. The slot is read and written
                // at this same point, so it leads just past the byte that followed the context
                // last time.
                std::uint32_t& slot = c.t32[h_[i] & c.mask];
                if (c.a == 0) {
                    c.b = c.limit - slot;
                    // Distance zero would compare the history with itself. Counting equal bytes
                    // backwards verifies the candidate: if its last byte differs, the length stays
                    // 0.
                    if (c.b & c.mask8) {
                        while (c.a < 255 && c.t8[(c.limit - c.a - 1) & c.mask8] ==
                                                c.t8[(c.limit - c.a - c.b - 1) & c.mask8])
                            ++c.a;
                    }
                } else {
                    c.a += c.a < 255;
                }
                slot = c.limit;
            }
            break;
        }
        case comp_mix2: {
            const int err = ((bit * 32767 - tab_.squash_of(p_[i])) * c.arg[3]) >> 5;
            int w = int(c.t32[c.cxt] ^ 32768u);
            // Shifts weight towards the input that leaned further to the coded bit; 0x1000 rounds
            // the shift.
            w += (err * (p_[c.arg[1]] - p_[c.arg[2]]) + 0x1000) >> 13;
            if (w < 0) w = 0;
            if (w > 65535) w = 65535;
            c.t32[c.cxt] = std::uint32_t(w) ^ 32768u;
            break;
        }
        case comp_mix: {
            const int err = ((bit * 32767 - tab_.squash_of(p_[i])) * c.arg[3]) >> 4;
            const unsigned m = c.arg[2];
            const std::uint32_t base = c.base[0];
            std::uint32_t* w = &c.t32[c.cxt];
            const int* in = &p_[c.arg[1]];
            for (unsigned k = 0; k < m; ++k) {
                const std::int32_t old = std::int32_t(w[k] ^ base);
                w[k] = std::uint32_t(clamp512k(old + ((err * in[k] + 0x1000) >> 13))) ^ base;
            }
            break;
        }
        case comp_isse: {
            const int err = bit * 32767 - tab_.squash_of(p_[i]);
            std::uint32_t* w = &c.t32[c.cxt * 2];
            w[0] = std::uint32_t(clamp512k(std::int32_t(w[0]) + ((err * p_[c.arg[1]] + 0x1000) >> 13)));
            // The second weight belongs to a constant input, so its step depends on the error
            // alone.
            w[1] = std::uint32_t(clamp512k(std::int32_t(w[1]) + ((err + 16) >> 5)));
            c.t8[c.c + (hmap4_ & 15)] = tab_.next[c.cxt][bit];
            break;
        }
        }
    }
    c8_ += c8_ + bit;
    if (c8_ >= 256) {
        // Runs after the components have learned, because the match lookup above needs the old
        // contexts.
        hcomp_.run(c8_ - 256);
        c8_ = 1;
        hmap4_ = 1;
        for (std::size_t i = 0; i < n; ++i) h_[i] = hcomp_.h(i);
    } else if (c8_ >= 16 && c8_ < 32) {
        // After four bits abcd the low nibble 1abc moves up and d joins it, giving 1abcd0001; for
        // 0100 that is 10 << 5 | 0 | 1 = 321. The low nibble restarts at 1 for the second row.
        hmap4_ = (hmap4_ & 0xF) << 5 | std::uint32_t(bit) << 4 | 1;
    } else {
        hmap4_ = (hmap4_ & 0x1F0) | (((hmap4_ & 0xF) * 2 + bit) & 0xF);
    }
}

}  // namespace compression::detail
