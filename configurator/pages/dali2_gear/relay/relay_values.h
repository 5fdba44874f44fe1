#pragma once
// What the relay module's panels make of the module's values, apart from
// the widgets: the panels its parameters tab lists for a device, the
// power-up delay text both ways, and the four time-delayed switching entries
// with their list texts.
//
// The module keeps, in memory bank 2, the power-up delay (cell 6, in 100 ms)
// and the standby switch (cell 7, bit 2), and in memory bank 4 one 5-byte
// record per scene n at cell 3 + 5n: byte 0 the flags (bit 7 set: entry
// inactive; bits 0-1 the action at once, 0 off, 1 on, 2 no change; bits 2-3
// the action after the delay), byte 2 the delay code.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/panels.h"

class DALI2MemoryBank;

namespace relay_panel_id {
inline constexpr int parameters = 67;  // the tab's sub-page
inline constexpr int powerup_delay = 137;
inline constexpr int delayed_switching = 138;
inline constexpr int standby = 139;
inline constexpr int line_frequency = 187;
}  // namespace relay_panel_id

// Page messages between the relay panels and their tab.
namespace relay_message {
inline constexpr int scene_reserved = 1174;   // wparam 138, lparam scene << 8 | active
inline constexpr int standby_changed = 1200;  // wparam 139, lparam 0 or 1
}  // namespace relay_message

// The panels of the parameters tab, in the order they are listed: the
// module's internal device type and its firmware features.
std::vector<panel_entry> relay_parameter_panels(int device_type, const std::function<bool(int)>& has_feature);

// The edit text of a stored power-up delay cell ("0" when there is none).
std::wstring powerup_delay_text(std::optional<uint8_t> cell);
// The cell of an entered delay in seconds (0 to 10, plain or exponent
// notation, ASCII only, nothing before or after), or the message refusing it.
struct powerup_delay_entry {
    std::optional<uint8_t> cell;
    std::wstring error;
};
powerup_delay_entry parse_powerup_delay(const std::wstring& text);

struct delayed_switch_entry {
    uint8_t flags = 0;
    uint8_t delay_code = 0;
    uint8_t scene = 0;
    bool active() const { return (flags & 0x80) == 0; }
    bool operator==(const delayed_switch_entry&) const = default;
};
using delayed_switch_entries = std::array<delayed_switch_entry, 4>;

// The four entries of a bank-4 image: the scenes whose records are absent
// or active first, then inactive ones, in scene order.
delayed_switch_entries load_delayed_switching(const DALI2MemoryBank& bank);
// Every scene record becomes inactive (its other bits and delay code kept),
// then the four entries' records are set.
void store_delayed_switching(DALI2MemoryBank& bank, const delayed_switch_entries& entries);

// The list texts of an entry: active mark, action at once, action after the
// delay, the scene command, the delay as "HH:MM:SS".
std::array<std::wstring, 5> delayed_switch_row(const delayed_switch_entry& entry);
std::wstring relay_delay_text(uint8_t code);
