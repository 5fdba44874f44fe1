#pragma once
// Writes the answer of a feature request into bytes 16..4095 of the block,
// numbers most significant byte first.

#include <cstdint>
#include <string_view>

#include "common/protocol/ipc_message.h"

namespace server {

class feature_block_writer {
public:
    static constexpr size_t first = 16;
    static constexpr size_t room = protocol::ipc_block_size - first;

    // Clears the answer area.
    explicit feature_block_writer(protocol::ipc_message& block);

    // Each returns the bytes it wrote; a piece that does not fit is not
    // written and counts 0, and the next piece goes where it would have gone.
    size_t number(uint64_t value, size_t width);
    size_t text(std::string_view value);  // with its NUL
    size_t bytes(const uint8_t* data, size_t count);

    // Writes as much of a text as fits, with its NUL only when room remains;
    // false when nothing could be written.
    bool text_up_to_room(std::string_view value);
    bool failed() const { return failed_; }
    size_t written() const { return at_ - first; }

private:
    bool fits(size_t count);

    protocol::ipc_message& block_;
    size_t at_ = first;
    bool failed_ = false;
};

}  // namespace server
