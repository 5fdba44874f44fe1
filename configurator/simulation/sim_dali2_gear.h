#pragma once
// Simulated IEC 62386-102 (DALI-2) control gear: the 51 gear variables in
// one parameter image, DALI-2 memory banks, configuration commands that
// take effect only when repeated within 105 ms, the write-enable state that
// lives from ENABLE WRITE MEMORY to the next frame that is not a DTR or
// memory write, and the bootloader entry through a bank write.
//
// Record: the BaseSimulatedDevice record | uint32 version 2 | gear variables
//   (DALIDataArray<51>) | uint32 n | n x (uint8 bank number, the bank's
//   DALIDataArray<255> record) ascending | int32 previous frame | int32 last
//   frame | uint8 enabled device type (version 2).

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "configurator/model/memory_bank.h"
#include "configurator/simulation/sim_dali1_gear.h"

namespace gear_cell {
inline constexpr size_t actual = 0, target = 1, last_active = 2, last_light = 3, power_on = 4, system_failure = 5,
                        minimum = 6, maximum = 7, fade_rate = 8, fade_time = 9, ext_fade_base = 10,
                        ext_fade_multiplier = 11, short_address = 12, search_h = 13, search_m = 14, search_l = 15,
                        random_h = 16, random_m = 17, random_l = 18, operating_mode = 19, initialisation = 20,
                        write_enable = 21, gear_failure = 22, lamp_failure = 23, lamp_on = 24, limit_error = 25,
                        fade_running = 26, reset_state = 27, power_cycle_seen = 28, groups_low = 29, groups_high = 30,
                        scene0 = 31, dtr0 = 47, dtr1 = 48, dtr2 = 49, physical_minimum = 50;
}

// The maker's identification block in bank 0 (cells 128..165): the maker
// name, the kind code, the third firmware component, the article number and
// suffix, and three further identification bytes.
struct maker_identity {
    uint8_t kind = 0;
    uint8_t firmware_build = 0;
    uint8_t further = 0;
    uint32_t article_number = 0;
    const char* suffix = "";
    uint8_t extra_163 = 0, extra_164 = 0;
};
void write_maker_identity(DALI2MemoryBank& bank0, const maker_identity& id);
void write_article_number(DALI2MemoryBank& bank0, uint32_t article);
// Bank 1 as built: last location 0x10, indicator 0, locked, OEM fields unset.
void fill_standard_bank1(DALI2MemoryBank& bank1);
void write_article_suffix(DALI2MemoryBank& bank0, std::string_view suffix);
// Bank 1 of the maker's DALI-2 gear: 120 cells, OEM fields unset, locked.
void fill_maker_bank1(DALI2MemoryBank& bank);
// A bank from a list that leaves out location 1 (never answered): the list
// holds locations 0, 2, 3, ...; the bank is emptied first.
void fill_bank_list(DALI2MemoryBank& bank, std::span<const uint8_t> list);

class SimDALI2Gear : public BaseSimulatedDevice {
    DALI_DECLARE_SERIAL(SimDALI2Gear)
public:
    static constexpr uint32_t archive_version = 2;
    static constexpr int64_t repeat_window_ticks = 1050000;  // 105 ms

    SimDALI2Gear();

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    bool is_addressed(int message, uint32_t data, int flags, int address) override;
    void Serialize(platform::CArchive& ar) override;

    virtual void reset_gear_variables();
    virtual void reset_memory_bank(uint8_t bank);
    virtual void terminate();
    virtual int read_memory_location();
    virtual int write_memory_location(uint8_t value);
    virtual void set_short_address(uint8_t a);
    virtual void set_operating_mode(uint8_t m);

    DALI2MemoryBank& get_bank(uint8_t bank);
    bool has_bank(uint8_t bank) const { return memory_banks.count(bank) != 0; }
    void share_bank_from(uint8_t bank, SimDALI2Gear& other);

    void set_gtin(uint64_t gtin);
    void set_identification_number(uint64_t id);
    void set_oem_gtin(uint64_t gtin);
    void set_oem_identification_number(uint64_t id);
    uint16_t get_firmware_version() const;

    uint16_t get_groups() const;
    void set_groups(uint16_t g);
    void add_to_group(unsigned g);
    void remove_from_group(unsigned g);
    uint8_t get_short_address() const { return cell(gear_cell::short_address); }
    uint32_t random_address_value() const;
    uint32_t search_address_value() const;
    uint8_t cell(size_t index) const { return gear_variables[index].value_or(0); }
    void set_cell(size_t index, uint8_t v) { gear_variables[index] = v; }

    DALIDataArray<51> gear_variables{0};
    std::map<uint8_t, std::shared_ptr<DALI2MemoryBank>> memory_banks;
    int64_t previous_frame_time = 0;
    int64_t last_frame_time = 0;
    int32_t previous_frame = 0;
    int32_t last_frame = 0;
    uint8_t enabled_device_type = 255;

protected:
    struct command_result {
        int answer = -2;
        bool keeps_write_enable = false;
        bool handled = false;
    };
    // Commands a subclass adds (device-type commands, own QUERY DEVICE TYPE);
    // handled = false leaves the command to this class.
    virtual command_result execute_extension(int command, uint8_t data, bool repeated);
    bool is_repeated_frame() const;

    // The front of every device-type extension's frame handling: an addressed command when
    // not in the bootloader, with the device type an ENABLE DEVICE TYPE before it chose. That
    // choice holds for exactly one further addressed command. Nothing for frames that are not
    // the extension's (and for ENABLE DEVICE TYPE itself, which is only remembered).
    struct extension_frame {
        decoded command;
        uint8_t device_type = 255;
    };
    std::optional<extension_frame> take_extension_frame(int message, uint32_t data, int flags, int address);

private:
    command_result execute(int command, uint8_t data, bool repeated);
    void set_level(uint8_t v);
    void build_default_banks();
};
