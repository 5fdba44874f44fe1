#pragma once
// The ZR4L push-button module (types 376, 380, 382), read and written by the
// direct slots (no step list): its DALI-2 part and instances, the name text
// in bank 2 (cells 3..31, ended by a 0; feature 92), one button bank per
// input (banks 4.., cells 3..15) and the macro bank 3 with the inputs'
// action data.
//
// Button bank cells: 7, 8 action kinds of events 1 and 2; 9, 10 their flags
// (bit 5: the data lie in the macro bank); 11 button mode (0 no event, 1
// only event 1, else both); 14, 15 the events' data index (data from macro
// cell index + 3).
//
// The device's settings object is never replaced by the slots (the pages hold
// it while they run on their worker): settings of another class give 4 on a
// read, 5 on a write; get_or_create_zr4l_settings is for the UI thread.

#include <map>
#include <vector>

#include "configurator/io/control/family_settings_class.h"
#include "configurator/io/control_device_io.h"
#include "configurator/io/device_description_io.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

// The macro bank 3 of the four-button coupler: 255 cells of macro bytes
// that the button banks point to; no accessors of its own. A name for the
// bank type rather than a class: the bank sits in the settings' bank map
// beside the button banks, and a class that adds nothing would need a cast
// at every look-up.
using ZR4L_MacroDataBank = DALI2MemoryBank;
// A button's bank (bank 4 + button): its function, destinations, commands
// and options; no accessors of its own.
using ZR4LButtonBank = DALI2MemoryBank;

// The older settings class of the module, met only in older network files:
// its banks kept by itself. Record after the DALI-2 record (little-endian):
//   uint32 version (2) | macro bank 3 | uint32 n | n x (int32 key, button
//   bank) | description bank 2 (from version 2 on)
// A key that occurs twice keeps its first bank.
class DALI2ZR4LDeviceSettings : public BaseDALI2DeviceSettings {
    DALI_DECLARE_SERIAL(DALI2ZR4LDeviceSettings)
public:
    static constexpr uint32_t record_version = 2;
    static constexpr unsigned loaded_bit = 10;

    DALI2ZR4LDeviceSettings() = default;
    DALI2ZR4LDeviceSettings(const DALI2ZR4LDeviceSettings&) = default;
    DALI2ZR4LDeviceSettings& operator=(const DALI2ZR4LDeviceSettings&) = default;
    ~DALI2ZR4LDeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;

    ZR4L_MacroDataBank macro_bank{3};
    std::map<int32_t, ZR4LButtonBank> button_banks;
    D2_DescriptionBank description_bank;
};

// Record of the current class: the common control-device record, then
// uint32 version (1); loading marks validity bit 10.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI2ZR4LDeviceSettings_2,
    static constexpr uint32_t record_version = 1;
    static constexpr unsigned loaded_bit = 10;
    void Serialize(platform::CArchive& ar) override;
    // From older settings: their DALI-2 part, and the flat instance values
    // of the older layout moved into the images of instances 0..3. The older
    // class's own banks are not taken over; the next read fills them.
    explicit DALI2ZR4LDeviceSettings_2(const BaseDALI2DeviceSettings& old);
    // Bank 4 + button (0..3), the macro bank 3 and the description bank 2,
    // made when missing.
    ZR4LButtonBank& get_button_bank(uint8_t button) { return get_memory_bank(static_cast<uint8_t>(first_button_bank + button)); }
    ZR4L_MacroDataBank& get_macro_bank() { return get_memory_bank(3); }
    DALI2MemoryBank& get_description_bank() { return get_memory_bank(2); }
    // The button's bank exists and its cells 3..15 are all present.
    bool is_button_bank_complete(uint8_t button) const;
    // Every cell of the button's bank absent (nothing when it has none).
    void clear_button_config(uint8_t button);
    // The instance values the older layout held: the instance image exists
    // and holds cell (3, 4, 5, 6, 8, 55..60 or 1), or cells 9..12 together.
    bool has_instance_value(uint8_t instance, uint8_t cell) const { return has_instance_cells(instance, cell, 1); }
    bool has_instance_event_filter(uint8_t instance) const { return has_instance_cells(instance, 9, 4); }
    static constexpr uint8_t first_button_bank = 4;)
void register_zr4l_settings(settings_class_registry& makers, platform::archive_class_registry& archive);

DALI2ZR4LDeviceSettings_2* get_or_create_zr4l_settings(CDALIDevice& device);

// The factory configuration of the module (settings of another class are
// left alone): groups 0, parameters 4 and 6 0, 5 0xFF, 7 3, and 25 1 for an
// article suffix with "-1L" (longer than two characters), else 4.
void apply_zr4l_default_configuration(CDALIDevice& device);

// The button functions {number, text id} the button panel offers, ended by
// {-1, -1}; the button commands {code, length index, text id}.
struct zr4l_button_function {
    int number;
    int text_id;
};
struct zr4l_button_command {
    uint8_t code;
    uint8_t length_index;
    int text_id;
};
const zr4l_button_function* get_button_function_table();
const zr4l_button_command* get_button_command_table(int& count);
// The data of a command at offset of a bank image: the table's length, or
// for the user-defined commands (code 5) the chain of 5-byte records up to
// the one whose first byte has bit 7 set (or the bank's end). False, out
// untouched, for a code not in the table or of length index 0, a length
// that cannot be given, or a cell not present.
bool read_button_command_data(const base_memory_bank& bank, unsigned offset, uint8_t code, std::vector<uint8_t>& out);

// Macro cells of an action kind: 2 for 1, 9, 10; 3 for 2, 8; 33 for 3; 1 for
// 4; -1 for a macro (5-cell records, kind 5); 0 for kinds without data.
int zr4l_action_data_length(uint8_t kind);

class DALI2ZR4LIO : public BaseDALI2_ControlDeviceIO {
public:
    bool supports_io_action(io_actions) override { return false; }
    io_results_t read_device(CDALIDevice& device) override;
    int get_read_step_count(CDALIDevice& device) override { return get_read_specific_step_count(device); }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    int get_write_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return get_write_specific_step_count(device, settings);
    }
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
    int get_read_specific_step_count(CDALIDevice& device) override;
    int get_write_specific_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override;

    static io_results_t read_button_banks(CDALIDevice& device, DALI2ZR4LDeviceSettings_2& settings);
    static io_results_t read_button_action_data(CDALIDevice& device, DALI2ZR4LDeviceSettings_2& settings,
                                                uint8_t input);
    static bool read_action_data(CDALIDevice& device, DALI2ZR4LDeviceSettings_2& settings, uint8_t kind,
                                 unsigned first_cell);
    // The button banks and, when an input uses it, the macro bank: 5 when one
    // is not accepted, else 1.
    static io_results_t write_button_banks(CDALIDevice& device, DALI2ZR4LDeviceSettings_2& settings);
};
