#pragma once

// The bit predictor of a ZPAQ block: the chain of components described by the
// block header, fed with contexts computed by the header's ZPAQL program.

#include "common/compression/zpaql.h"

#include <cstdint>
#include <span>
#include <vector>

namespace compression::detail {

struct model_tables {
    std::int16_t squash[4096];    // index x + 2048: 32768 / (1 + e^(-x/64))
    std::int16_t stretch[32768];  // 64 ln(p / (32768 - p)), rounded
    std::uint8_t next[256][2];    // bit-history state after a 0 or a 1
    std::uint32_t initial_probability[256];  // of a state, scaled by 2^23
    std::uint32_t reciprocal[1024];          // adaptation rate by count
    std::int32_t match_confidence[256];      // by match length

    static const model_tables& get();
    int squash_of(int x) const
    {
        if (x > 2047) x = 2047;
        if (x < -2047) x = -2047;
        return squash[x + 2048];
    }
};

enum component_type : std::uint8_t {
    comp_const = 1,
    comp_cm = 2,
    comp_icm = 3,
    comp_match = 4,
    comp_avg = 5,
    comp_mix2 = 6,
    comp_mix = 7,
    comp_isse = 8,
    comp_sse = 9,
};

// Size in bytes of a component description (type byte included), 0 if unknown.
int component_description_size(std::uint8_t type);

class predictor {
public:
    // description: the component count followed by the descriptions.
    // Throws compression::error when the description is malformed or its
    // tables would take more than memory_left bytes (which it reduces).
    predictor(std::span<const std::uint8_t> description, zpaql_machine& context_program,
              std::uint64_t& memory_left);

    // Probability that the next bit is 1, as the coder wants it (1..65535).
    int predict();
    void update(int bit);

private:
    struct component {
        std::uint8_t type = 0;
        std::uint8_t arg[5]{};
        std::uint32_t mask = 0;   // entries (rows for mixers) - 1
        std::uint32_t mask8 = 0;  // bytes of the hash table / buffer - 1
        std::uint32_t limit = 0;  // count limit (CM, SSE); position (MATCH)
        std::uint32_t cxt = 0, a = 0, b = 0, c = 0;
        std::uint32_t base[32]{};  // stored table entry = value ^ base[index & 31]
        zeroed_array<std::uint32_t> t32;
        zeroed_array<std::uint8_t> t8;
    };

    std::uint32_t find_slot(component& comp, std::uint32_t context);
    void train(component& comp, int bit);

    const model_tables& tab_;
    zpaql_machine& hcomp_;
    std::vector<component> comps_;
    std::vector<int> p_;
    std::vector<std::uint32_t> h_;
    std::uint32_t c8_ = 1;
    std::uint32_t hmap4_ = 1;
};

}  // namespace compression::detail
