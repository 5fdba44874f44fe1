/*
 * Builds a feature answer piece by piece behind a cursor that starts at byte 16. Each write checks
 * the room left before it copies and then moves the cursor; a refusal sets failed_, which stays
 * set.
 */
#include "server/transports/websocket/feature_block.h"

#include <cstring>

namespace server {

feature_block_writer::feature_block_writer(protocol::ipc_message& block) : block_(block)
{
    std::memset(block_.data() + first, 0, room);
}

bool feature_block_writer::fits(size_t count)
{
    // at_ never passes the block size, so the subtraction cannot wrap.
    if (count <= protocol::ipc_block_size - at_) return true;
    failed_ = true;
    return false;
}

size_t feature_block_writer::number(uint64_t value, size_t width)
{
    if (!fits(width)) return 0;
    // Width 4 and value 2024 (0x7E8) use the shifts 24, 16, 8 and 0 and store 00 00 07 E8. Widths
    // must not exceed 8, the size of value.
    for (size_t i = 0; i < width; ++i) block_.bytes[at_ + i] = uint8_t(value >> (8 * (width - 1 - i)));
    at_ += width;
    return width;
}

size_t feature_block_writer::text(std::string_view value)
{
    if (!fits(value.size() + 1)) return 0;
    std::memcpy(block_.data() + at_, value.data(), value.size());
    block_.bytes[at_ + value.size()] = 0;
    at_ += value.size() + 1;
    return value.size() + 1;
}

size_t feature_block_writer::bytes(const uint8_t* data, size_t count)
{
    if (!fits(count)) return 0;
    std::memcpy(block_.data() + at_, data, count);
    at_ += count;
    return count;
}

bool feature_block_writer::text_up_to_room(std::string_view value)
{
    const size_t left = protocol::ipc_block_size - at_;
    if (value.size() > left) {
        failed_ = true;
        return false;
    }
    std::memcpy(block_.data() + at_, value.data(), value.size());
    at_ += value.size();
    // A text that exactly fills the block goes in without its NUL.
    if (at_ < protocol::ipc_block_size) block_.bytes[at_++] = 0;
    return true;
}

}  // namespace server
