#include "configurator/addressing/maker_names.h"

#include <string>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/dali/addressing_frames.h"

using namespace addressing_frames;

namespace {

// The maker's name in both its forms, then the partners'.
constexpr std::string_view maker_names[] = {"Tavrish", "Tavrish", "FIAI", "ZERA", "DOVIZA"};

// Bank 0 cells 132..139 hold the maker's name.
constexpr uint8_t maker_name_first = 132;
constexpr uint8_t maker_name_length = 8;
constexpr uint8_t c24_dtr1 = 0x31;
constexpr uint8_t i24_read_memory_location = 0x3C;

}  // namespace

int match_maker_name(std::string_view text)
{
    for (std::string_view name : maker_names)
        if (name.substr(0, text.size()) == text) return name.size() == text.size() ? 2 : 1;
    return 0;
}

// One cell at a time, as few as tell the answer: the first cell that fits
// no name ends the test.
bool CDALIAddressing::has_known_maker_name(int a, bool dali24)
{
    const uint8_t cb = command_byte(a);
    if (dali24) {
        send3(special24(c24_dtr1, 0));
        send3(special24(c24_dtr0, maker_name_first));
    } else {
        send3(frame16(dtr1, 0));
        send3(frame16(0xA3, maker_name_first));
    }
    std::string text;
    for (uint8_t i = 0; i < maker_name_length; ++i) {
        const int cell = dali24 ? query(instruction24(cb, i24_read_memory_location, true))
                                : query(frame16(cb, read_memory_location, true));
        if (cell < 0) return false;
        if (cell == 0) return match_maker_name(text) == 2;
        text += static_cast<char>(cell);
        const int match = match_maker_name(text);
        if (match == 0) return false;
        if (match == 2 && i + 1 == maker_name_length) return true;
    }
    return false;
}
