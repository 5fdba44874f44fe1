/*
 * Interprets the byte-code programs that ZPAQ block headers carry. load() copies a program, sizes
 * its two memories to powers of two and clears the registers; run() then executes it from the
 * first byte until HALT or a fault. Registers, flag and both memories outlive a run, so a program
 * can build state across successive inputs, and h() exposes its word memory to the caller. Each
 * instruction is paid for from allowance, which the caller must fill before a run.
 */
#include "common/compression/zpaql.h"

#include "common/compression/compression_error.h"

#include <string>
#include <utility>

namespace compression::detail {

void zpaql_machine::load(std::span<const std::uint8_t> code, unsigned hbits, unsigned mbits)
{
    if (hbits > 32 || mbits > 32) throw error("ZPAQL memory size exponent above 32");
    code_.assign(code.begin(), code.end());
    code_size_ = code_.size();
    // Zero padding: running off the end, or reading an operand past it,
    // meets the ERROR instruction instead of foreign memory.
    code_.insert(code_.end(), 4, 0);
    h_.reset(std::size_t(1) << hbits);
    m_.reset(std::size_t(1) << mbits);
    // Sizes are powers of two, so masking an address wraps it into range. The shift is done in 64
    // bits because an exponent of 32 must give the mask 0xFFFFFFFF; an exponent of 0 gives one
    // element and mask 0.
    hmask_ = std::uint32_t((std::uint64_t(1) << hbits) - 1);
    mmask_ = std::uint32_t((std::uint64_t(1) << mbits) - 1);
    a_ = b_ = c_ = d_ = 0;
    f_ = false;
    for (auto& r : r_) r = 0;
}

void zpaql_machine::fault(const char* what)
{
    throw error(std::string("ZPAQL program fault: ") + what);
}

void zpaql_machine::fault_opcode(std::uint8_t op)
{
    throw error("ZPAQL program fault: invalid instruction " + std::to_string(op));
}

// Works on local copies of the registers and the allowance; save() writes them back. Without that
// write-back at HALT, the next run would not see the B, C, D and flag values this one left.
void zpaql_machine::run(std::uint32_t input)
{
    if (!loaded()) return;
    a_ = input;
    std::size_t pc = 0;
    std::int64_t left = allowance;
    const std::uint8_t* code = code_.data();
    std::uint32_t a = a_, b = b_, c = c_, d = d_;
    bool f = f_;
    std::uint32_t* h = h_.data();
    std::uint8_t* m = m_.data();
    const std::uint32_t hm = hmask_, mm = mmask_;

    // The offset is signed and counts from the instruction after the two-byte jump: at pc 10,
    // operand 0xFB (-5) leads to 7. A target before the start wraps to a huge unsigned value, so
    // the single comparison catches both directions.
    auto jump_relative = [&](std::uint8_t n) {
        std::size_t target = pc + 2 + std::size_t(std::int8_t(n));
        if (target >= code_size_) fault("jump outside the program");
        return target;
    };
    auto save = [&] {
        a_ = a;
        b_ = b;
        c_ = c;
        d_ = d;
        f_ = f;
        allowance = left;
    };

    for (;;) {
        // Charged before execution: an allowance of 5 permits five instructions, HALT included,
        // and the sixth faults.
        if (--left < 0) {
            save();
            fault("instruction allowance exhausted (endless loop?)");
        }
        const std::uint8_t op = code[pc];
        const std::uint8_t n = code[pc + 1];
        if (op >= 64 && op < 240) {
            // Two-operand forms: destination/operation in bits 3..5(6), source in bits 0..2.
            std::uint32_t src;
            switch (op & 7) {
            case 0: src = a; break;
            case 1: src = b; break;
            case 2: src = c; break;
            case 3: src = d; break;
            case 4: src = m[b & mm]; break;
            case 5: src = m[c & mm]; break;
            case 6: src = h[d & hm]; break;
            default: src = n; break;
            }
            // Source 7 is an immediate byte, making the instruction two bytes long. Opcode 71, for
            // example, has source 7 and destination 0, so it loads A with n.
            pc += (op & 7) == 7 ? 2 : 1;
            if (op < 128) {
                switch ((op - 64) >> 3) {
                case 0: a = src; break;
                case 1: b = src; break;
                case 2: c = src; break;
                case 3: d = src; break;
                case 4: m[b & mm] = std::uint8_t(src); break;
                case 5: m[c & mm] = std::uint8_t(src); break;
                case 6: h[d & hm] = src; break;
                default: save(); fault_opcode(op);
                }
            } else {
                switch ((op - 128) >> 3) {
                case 0: a += src; break;
                case 1: a -= src; break;
                case 2: a *= src; break;
                // Division and remainder by zero yield 0, as the program may supply any divisor.
                case 3: a = src ? a / src : 0; break;
                case 4: a = src ? a % src : 0; break;
                case 5: a &= src; break;
                case 6: a &= ~src; break;
                case 7: a |= src; break;
                case 8: a ^= src; break;
                // Shift counts are taken modulo 32, since a C++ shift by 32 or more is undefined;
                // a count of 33 shifts by 1.
                case 9: a <<= (src & 31); break;
                case 10: a >>= (src & 31); break;
                case 11: f = a == src; break;
                case 12: f = a < src; break;
                default: f = a > src; break;
                }
            }
            continue;
        }
        switch (op) {
        case 1: ++a; break;
        case 2: --a; break;
        case 3: a = ~a; break;
        case 4: a = 0; break;
        case 7: a = r_[n]; ++pc; break;
        case 8: std::swap(a, b); break;
        case 9: ++b; break;
        case 10: --b; break;
        case 11: b = ~b; break;
        case 12: b = 0; break;
        case 15: b = r_[n]; ++pc; break;
        case 16: std::swap(a, c); break;
        case 17: ++c; break;
        case 18: --c; break;
        case 19: c = ~c; break;
        case 20: c = 0; break;
        case 23: c = r_[n]; ++pc; break;
        case 24: std::swap(a, d); break;
        case 25: ++d; break;
        case 26: --d; break;
        case 27: d = ~d; break;
        case 28: d = 0; break;
        case 31: d = r_[n]; ++pc; break;
        // Exchanges just the low byte of A: with A = 0x12345678 and a memory byte of 0xAB, A
        // becomes 0x123456AB and memory 0x78.
        case 32: {
            std::uint8_t& x = m[b & mm];
            std::uint8_t old = x;
            x = std::uint8_t(a);
            a = (a & ~0xFFu) | old;
            break;
        }
        case 33: ++m[b & mm]; break;
        case 34: --m[b & mm]; break;
        case 35: m[b & mm] = std::uint8_t(~m[b & mm]); break;
        case 36: m[b & mm] = 0; break;
        // Jump if the flag is set; opcode 47 is its opposite. A taken jump uses continue to bypass
        // the final ++pc, while an untaken one steps over its operand first.
        case 39:
            if (f) {
                pc = jump_relative(n);
                continue;
            }
            ++pc;
            break;
        case 40: {
            std::uint8_t& x = m[c & mm];
            std::uint8_t old = x;
            x = std::uint8_t(a);
            a = (a & ~0xFFu) | old;
            break;
        }
        case 41: ++m[c & mm]; break;
        case 42: --m[c & mm]; break;
        case 43: m[c & mm] = std::uint8_t(~m[c & mm]); break;
        case 44: m[c & mm] = 0; break;
        case 47:
            if (!f) {
                pc = jump_relative(n);
                continue;
            }
            ++pc;
            break;
        case 48: std::swap(a, h[d & hm]); break;
        case 49: ++h[d & hm]; break;
        case 50: --h[d & hm]; break;
        case 51: h[d & hm] = ~h[d & hm]; break;
        case 52: h[d & hm] = 0; break;
        case 55: r_[n] = a; ++pc; break;
        case 56: save(); return;
        case 57:
            // The limit is tested before the append, so the output never grows past it here. Each
            // byte written earns further allowance, letting the permitted work grow with the
            // output.
            if (sink) {
                if (sink->bytes->size() >= sink->limit) {
                    save();
                    throw error("output exceeds the allowed size");
                }
                sink->bytes->push_back(std::uint8_t(a));
                left += allowance_per_output;
            }
            break;
        // Hash step modulo 2^32: A = 0 with a memory byte of 1 gives 513 * 773 = 396549.
        case 59: a = (a + m[b & mm] + 512) * 773; break;
        case 60: h[d & hm] = (h[d & hm] + a + 512) * 773; break;
        case 63: pc = jump_relative(n); continue;
        // Absolute jump with a little-endian 16-bit target: operands 0x10, 0x01 lead to 0x110.
        case 255: {
            std::size_t target = std::size_t(n) | std::size_t(code[pc + 2]) << 8;
            if (target >= code_size_) {
                save();
                fault("jump outside the program");
            }
            pc = target;
            continue;
        }
        // Opcode 0 ends up here, which is how running into the zero padding becomes a fault.
        default: save(); fault_opcode(op);
        }
        ++pc;
    }
}

}  // namespace compression::detail
