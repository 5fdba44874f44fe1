/*
 * Walks the items of a HID report descriptor once, adds up the bits of the input and output fields
 * per report id, and turns the largest sum of each direction into a byte length. Report size,
 * count and id are running state that a field item reads when it is reached, so items must be
 * handled in order. A truncated item ends the walk, and what was counted until then still gives
 * the result.
 */
#include "server/transports/usb/hid_report_descriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace server::usb {

hid_report_lengths report_lengths(const uint8_t* d, size_t size)
{
    struct globals {
        uint32_t report_size = 0;
        uint32_t report_count = 0;
        uint32_t report_id = 0;
    };
    globals g;
    std::vector<globals> stack;
    std::map<uint32_t, uint64_t> input_bits, output_bits;
    hid_report_lengths out;
    size_t i = 0;
    while (i < size) {
        const uint8_t prefix = d[i++];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data
            if (i >= size) break;
            i += 2 + size_t(d[i]);
            continue;
        }
        // Size code 3 means four data bytes: prefix 0x77 is item 0x74 with four.
        const size_t n = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + n > size) break;
        uint32_t value = 0;
        for (size_t k = 0; k < n; ++k) value |= uint32_t(d[i + k]) << (8 * k);
        i += n;
        const uint8_t item = prefix & 0xFC;
        switch (item) {
        case 0x80: input_bits[g.report_id] += uint64_t(g.report_size) * g.report_count; break;
        case 0x90: output_bits[g.report_id] += uint64_t(g.report_size) * g.report_count; break;
        case 0x74: g.report_size = value; break;
        case 0x94: g.report_count = value; break;
        case 0x84:
            g.report_id = value;
            out.numbered = true;
            break;
        case 0xA4: stack.push_back(g); break;
        case 0xB4:
            if (!stack.empty()) {
                g = stack.back();
                stack.pop_back();
            }
            break;
        default: break;
        }
    }
    auto longest = [](const std::map<uint32_t, uint64_t>& bits) {
        uint64_t most = 0;
        for (const auto& [id, b] : bits) most = std::max(most, b);
        // Rounds up and adds the id byte: 512 bits give (512 + 7) / 8 + 1 = 65.
        return most == 0 ? 0 : int32_t(std::min<uint64_t>((most + 7) / 8 + 1, 0x7FFFFFFF));
    };
    out.input = longest(input_bits);
    out.output = longest(output_bits);
    return out;
}

}  // namespace server::usb
