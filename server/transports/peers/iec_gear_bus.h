#pragma once
// Control gear on a DALI bus as IEC 62386-102 (edition 2) describes them,
// for the far end of the test peers: whatever a peer's interface puts on its
// line as a 16-bit forward frame goes to `gear_bus::forward`, which answers
// as the gear on the line would.
//
// Written from the standard, in its own words: the opcodes, reset values and
// bank cells below are the standard's, not the program's, so a wrong table in
// the program shows as a wrong answer here.
//
// What the model keeps per gear: short address, random and search address,
// the initialisation state, DTR0..DTR2, actual level, MIN, MAX, physical
// minimum, power-on and system-failure levels, fade time and rate, extended
// fade time, 16 scenes, 16 groups, device types, memory banks 0 and 1, and
// the status bits the queries need. Fades are immediate.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace iec_gear {

constexpr uint8_t mask = 0xFF;

struct gear {
    uint8_t short_address = mask;
    uint32_t random_address = 0xFFFFFF;
    uint8_t actual_level = 254;
    uint8_t last_active_level = 254;
    uint8_t min_level = 1;
    uint8_t max_level = 254;
    uint8_t physical_minimum = 1;
    uint8_t power_on_level = 254;
    uint8_t system_failure_level = 254;
    uint8_t fade_time = 0;
    uint8_t fade_rate = 7;
    uint8_t extended_fade_time = 0;
    std::array<uint8_t, 16> scenes{mask, mask, mask, mask, mask, mask, mask, mask,
                                   mask, mask, mask, mask, mask, mask, mask, mask};
    uint16_t groups = 0;
    // One entry: QUERY DEVICE TYPE answers it; several: it answers MASK and
    // QUERY NEXT DEVICE TYPE walks them.
    std::vector<uint8_t> device_types{6};
    // 8 for edition 2 (DALI-2), 1 for edition 1.
    uint8_t version = 8;
    uint8_t operating_mode = 0;
    bool reset_state = true;
    bool power_cycle_seen = true;
    bool lamp_failure = false;
    // Banks by number; bank 0 read-only, bank 1 and higher writable while
    // unlocked (cell 2 is 0x55) and writing is enabled.
    std::vector<std::vector<uint8_t>> banks;

    // Runtime state of the command handling.
    uint8_t dtr0 = 0, dtr1 = 0, dtr2 = 0;
    bool initialising = false;
    bool withdrawn = false;
    bool write_enabled = false;
    std::optional<uint8_t> enabled_device_type;
    uint8_t next_type_index = 0;
};

// A DALI-2 LED gear (device type 6) whose banks 0 and 1 carry the given
// identity: GTIN and identification number (serial), firmware 1.2.
gear dali2_led_gear(uint64_t gtin, uint64_t serial, uint32_t random_address);

class gear_bus {
public:
    static constexpr int no_answer = -1;
    // Several gear answered different bytes: the bus shows a framing error.
    static constexpr int collision = -2;

    gear_bus() = default;
    explicit gear_bus(std::vector<gear> gear) : gear_(std::move(gear)) {}

    // One 16-bit forward frame. `twice`: the interface sent it twice (its
    // send-twice flag); otherwise a configuration command takes effect when
    // the same frame comes again within 100 ms. Answer 0..255, `no_answer`
    // or `collision`.
    int forward(uint16_t frame, bool twice = false);

    // The gear as they are now, and a change made under the bus's lock.
    std::vector<gear> snapshot() const;
    void change(const std::function<void(std::vector<gear>&)>& edit);
    void add(gear g);

    // Forward frames seen since the last reset of the count.
    size_t frames_seen() const;
    void reset_frame_count();

private:
    int handle(uint16_t frame);
    std::vector<int> answers_of(uint8_t address, uint8_t opcode, bool& configuration);

    mutable std::mutex lock_;
    std::vector<gear> gear_;
    size_t frames_ = 0;
    // The search address is one for the whole bus: every gear hears the
    // same SEARCHADDR frames.
    std::array<uint8_t, 3> search_{0xFF, 0xFF, 0xFF};
    std::optional<uint16_t> pending_twice_;
    std::chrono::steady_clock::time_point pending_at_{};
};

}  // namespace iec_gear
