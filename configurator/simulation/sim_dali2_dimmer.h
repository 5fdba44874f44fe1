#pragma once
// Simulated multi-channel DALI-2 LED dimmers of the maker: one channel is a
// logical DALI-2 gear unit with the LED (device type 6), switching (device
// type 7) and colour (device type 8) answers, and a SET OPERATING MODE that
// changes how many logical units the dimmer shows. The composite holds one
// channel per output behind one bus connection, hands each frame to the
// enabled channels, answers with the first answer, and after every frame
// copies a bank a channel changed into the other channels.
//
// Record of SimDALI2Dimmer: the SimDALI2Gear record | uint32 5 |
//   DALIDataArray<7> device type 6 answers (from 2) | uint8 channel index
//   (from 3) | DALIDataArray<364> colour image (from 4) | DALIDataArray<11>
//   device type 7 answers (from 5).
// Record of SimCompositeDALI2Dimmer: uint32 7724 | uint32 1 | uint32 1 |
//   uint32 n | n x (uint8 key, the channel's record), ascending.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"

namespace dt6_cell {
inline constexpr size_t minimum_fast_fade_time = 0, fast_fade_time = 1, features = 2, failure_status = 3, gear_type = 4,
                        extended_version = 5, dimming_curve = 6;
}

namespace dt7_cell {
inline constexpr size_t up_on = 3, up_off = 4, down_on = 5, down_off = 6, error_hold_off = 7, features = 8,
                        gear_type = 9, switch_status = 10;
}

// Operating types of the maker's dimmers (bank 2 cell 4): 0x91 shows the
// channels as switches (device type 7), 0x92 as one colour unit (type 8).
namespace dimmer_type {
inline constexpr uint8_t channels = 0x90, switching = 0x91, colour = 0x92;
}

// Device type 7 (switching function) of a gear with a device-type-7 image:
// thresholds stored with the repeat, queries answered from the image.
int handle_dt7_command(uint8_t dtr0, DALIDataArray<11>& dt7, int command, bool repeated);

class SimDALI2Dimmer : public SimDALI2Gear {
    DALI_DECLARE_SERIAL(SimDALI2Dimmer)
public:
    static constexpr uint32_t dimmer_archive_version = 5;

    explicit SimDALI2Dimmer(uint8_t channel = 0, uint64_t identification_number = 0);

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;
    int write_memory_location(uint8_t value) override;
    void set_short_address(uint8_t a) override;
    void set_operating_mode(uint8_t m) override;

    void activate_colour() { sim_colour::activate(colour_image, dimmer_colour_rules); }
    // A cell of a bank the dimmer holds; 0 when the bank or cell is not there.
    uint8_t bank_byte(uint8_t bank, size_t at) const;
    // The bank when the dimmer may hold it (bank 0 names it as accessible).
    DALI2MemoryBank* accessible_bank(uint8_t bank);

    DALIDataArray<7> dt6_parameters{0};
    colour_image_t colour_image{0};
    DALIDataArray<11> dt7_parameters{0};
    uint8_t channel_index = 0;

private:
    int execute_dt6(int command, int answer) const;
    // The level of the step table in bank 0 that a write at `offset` of
    // bank 2 selects; false when the write is refused.
    bool apply_level_step(uint8_t offset, uint8_t value);
};

class SimCompositeDALI2Dimmer : public SimDeviceInterface {
    DALI_DECLARE_SERIAL(SimCompositeDALI2Dimmer)
public:
    static constexpr uint32_t composite_archive_version = 1;

    SimCompositeDALI2Dimmer() = default;
    SimCompositeDALI2Dimmer(int32_t article_number, std::string_view article_suffix, bool flag = false);

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    int process_bootloader_frame(int, uint32_t, int, int, int) override { return -2; }
    bool is_addressed(int message, uint32_t data, int flags, int address) override;
    void Serialize(platform::CArchive& ar) override;

    void set_identification_numbers(uint64_t id);
    void set_firmware_version(uint8_t major, uint8_t minor, uint8_t build);
    // Bank 2's address table of every channel; the channels take the
    // addresses when the next frame passes.
    void set_address_table(uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3);
    void set_kind(uint8_t kind);
    void set_article_numbers(uint32_t article);
    void set_article_suffixes(std::string_view suffix);
    void set_part_short_address(uint8_t key, uint8_t a);
    unsigned enabled_channel_count() const;
    // Copies bank `bank` of the channel `key` into every other channel;
    // std::out_of_range when there is no such channel.
    void sync_bank(uint8_t bank, uint8_t key);

    std::map<uint8_t, std::shared_ptr<SimDALI2Dimmer>> parts;

private:
    void set_up(int32_t article_number, std::string_view article_suffix, bool flag);
};
