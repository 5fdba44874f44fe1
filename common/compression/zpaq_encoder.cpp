/*
 * Writes a block by running the same model that the decoder will rebuild from the header.
 * write_block stores the model, then codes a mode byte and the data bit by bit in the order
 * predict, encode, update, so that both sides see equal probabilities. An end flag, four zeros and
 * the SHA-1 close the segment.
 */
#include "common/compression/zpaq_encoder.h"

#include "common/compression/compression_error.h"
#include "common/compression/sha1.h"
#include "common/compression/zpaq_model.h"
#include "common/compression/zpaql.h"

#include <limits>

namespace compression::detail {
namespace {

class arithmetic_encoder {
public:
    explicit arithmetic_encoder(std::vector<std::uint8_t>& out) : out_(out) {}

    void encode(int bit, std::uint32_t p)
    {
        const std::uint32_t mid = low_ + std::uint32_t((std::uint64_t(high_ - low_) * p) >> 16);
        if (bit)
            high_ = mid;
        else
            low_ = mid + 1;
        while ((high_ ^ low_) < 0x1000000u) {
            out_.push_back(std::uint8_t(high_ >> 24));
            high_ = high_ << 8 | 255;
            low_ = low_ << 8;
            low_ += (low_ == 0);
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t low_ = 1, high_ = 0xFFFFFFFFu;
};

}  // namespace

void write_block(const block_model& model, std::span<const std::uint8_t> data,
                 std::vector<std::uint8_t>& out)
{
    // components includes its count, which is also the fifth fixed byte, hence the - 1. Three
    // component bytes and a one-byte program give 5 + 2 + 1 + 1 + 1 = 10.
    const std::size_t hsize = 5 + model.components.size() - 1 + 1 + model.context_program.size() + 1;
    if (hsize > 0xFFFF) throw error("model description too large");
    const std::uint8_t start[] = {'z', 'P', 'Q', 2, 1, std::uint8_t(hsize), std::uint8_t(hsize >> 8),
                                  model.hbits, model.mbits, 0, 0};
    out.insert(out.end(), std::begin(start), std::end(start));
    out.insert(out.end(), model.components.begin(), model.components.end());
    out.push_back(0);
    out.insert(out.end(), model.context_program.begin(), model.context_program.end());
    out.push_back(0);
    // Segment: no name, no comment.
    const std::uint8_t segment[] = {1, 0, 0, 0};
    out.insert(out.end(), std::begin(segment), std::end(segment));

    zpaql_machine hcomp;
    hcomp.load(model.context_program, model.hbits, model.mbits);
    std::uint64_t memory = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint8_t> description = model.components;
    description.push_back(0);
    predictor model_state(description, hcomp, memory);
    arithmetic_encoder coder(out);
    auto put = [&](std::uint8_t c) {
        // Says that a byte follows; at p = 0 a zero keeps nearly the whole range.
        coder.encode(0, 0);
        hcomp.allowance = std::int64_t(1) << 40;
        for (int i = 7; i >= 0; --i) {
            const int bit = (c >> i) & 1;
            coder.encode(bit, std::uint32_t(model_state.predict()));
            model_state.update(bit);
        }
    };
    // Coded through the model like data, so both predictors learn from it.
    put(0);  // no post-processing
    for (std::uint8_t c : data) put(c);
    // A one at p = 0 leaves a single value, which pushes out four bytes; the decoder then finds
    // the zeros below in x_.
    coder.encode(1, 0);
    out.insert(out.end(), 4, 0);
    out.push_back(0xFD);
    const auto digest = sha1::of(data);
    out.insert(out.end(), digest.begin(), digest.end());
    out.push_back(0xFF);
}

}  // namespace compression::detail
