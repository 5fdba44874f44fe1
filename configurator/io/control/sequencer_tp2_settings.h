#pragma once
// Settings classes of the DALI-2 sequencer and the TP2 touch panel. Like the
// other bank-cell families they keep everything in the common control-device
// record (parameter image, instances, bank map): the sequencer its general
// settings in bank 3 and its four sequences in banks 4..7, the touch panel
// its buttons in banks 4..20, the buttons' action data in bank 3 and its LED
// control cells in bank 21. The class name tells the families apart in the
// network file.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "configurator/io/control/family_settings_class.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

// Record: the common control-device record, then uint32 version (1).
// The sequencer's own import sections: 5 description (bank 2), 15 listen
// addresses, 16 power-up, 17 sequences, 18 scene start commands (offered for
// a device with feature 128). Its XML adds "listen-addr", "powerup" and
// "sequences"; an import runs on a copy and is taken only when it succeeds.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI2Sequencer_DeviceSettings, DALI_VERSIONED_CONTROL_SETTINGS_MEMBERS(1)
    enum sequencer_section : int32_t {
        description_section = 5,
        listen_section = 15,
        powerup_section = 16,
        sequences_section = 17,
        start_commands_section = 18,
    };
    bool are_groups_editable() const override { return true; }
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;
    std::vector<parameter_section> get_parameter_sections() const override;
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;

private:
    bool import_sections(pugi::xml_node node);)
// A touch panel button's rectangle in percent of the touch area (not
// clamped: a button may reach outside).
struct tp2_button_geometry {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const tp2_button_geometry&) const = default;
};

// The touch panel's record: the common control-device record, then uint32
// version (3), uint32 n and n x (uint8 button index, int32 left, top, right,
// bottom). Version 1 records hold a bank list there instead (uint32 n, n x
// (uint32 bank number, bank image)), version 2 nothing.
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALITP2_DeviceSettings,
    static constexpr uint32_t record_version = 3;
    enum tp2_section : int32_t {
        description_section = 5,
        layout_section = 15,
        palm_section = 16,
        led_section = 17,
    };
    void Serialize(platform::CArchive& ar) override;
    std::vector<parameter_section> get_parameter_sections() const override;
    // Adds "geometry" (the buttons' rectangles) and "layout-pic" (the panel's
    // layout picture in Base64) to the control-device export.
    void export_xml(pugi::xml_node node) const override;
    // Runs on a copy that replaces the settings only when every step
    // succeeded; the imported picture becomes "layout_imported.png" then.
    bool import_xml(pugi::xml_node node) override;
    // Button banks 4..19 whose cells 3 and 4 both hold a value other than 0xFF.
    int count_configured_buttons() const;
    int count_buttons() const { return count_configured_buttons(); }
    // The bank of the new button (default image, 40 x 40 percent at 40/40,
    // one broadcast target), or none when all sixteen are in use.
    std::optional<uint8_t> add_button();
    // Deletes button `index`; the later buttons take the freed numbers, their
    // key-beep cells follow, and their extra bytes and the palm entry's are
    // packed from bank 3 cell 3 on. False, with nothing changed, when some
    // extra bytes are not all read or do not fit below cell 254.
    bool delete_button(int index);
    // The device-wide key beep lives in every button's cell 23: on while
    // some existing button has it present and not 255; with no button, bank
    // 4's cell alone decides.
    bool is_key_beep_enabled() const;
    void set_key_beep(bool on);
    // The button's rectangle, made from its bank cells when the map has none;
    // an index above 15 gets a shared empty entry.
    tp2_button_geometry& button_geometry(uint8_t index);
    bool has_button_geometry(uint8_t index) const { return index < 16 && geometry.count(index) != 0; }
    void set_button_geometry(uint8_t index, const tp2_button_geometry& g)
    {
        if (index < 16) geometry[index] = g;
    }
    // The buttons' rectangles by button index 0..15, for the layout preview
    // and the export.
    std::map<uint8_t, tp2_button_geometry> geometry;

private:
    // The picture of a selected layout section is handed out, not written:
    // the file is replaced only once the whole import succeeded.
    bool import_sections(pugi::xml_node node, bool& layout_taken, std::optional<std::vector<uint8_t>>& picture);)

class CDALIDevice;

// A TP2 button exists while cells 3 and 4 of its bank hold a value other
// than 255.
bool tp2_button_exists(const base_memory_bank& bank);

// A button bank (4..19, the palm entry 20) as a copy of its image: which of
// its two commands the function in cell 17 uses, and whether their extra
// bytes lie in bank 3 (flags bit 5).
class DTP2_ButtonBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t command_x_cell = 11, command_y_cell = 12, command_x_flags_cell = 14,
                             command_y_flags_cell = 15, function_cell = 17, command_x_offset_cell = 20,
                             command_y_offset_cell = 21, key_beep_cell = 23;
    explicit DTP2_ButtonBank(const base_memory_bank& image);
    bool uses_command_x() const;
    bool uses_command_y() const;
    bool has_command_x_data() const;
    bool has_command_y_data() const;
    // Writes the new button's image of cells 0..34 (cell 1 left absent)
    // when this is a bank numbered 4..19; other banks are left alone.
    void reset_to_defaults();
    // Cells 0..34 of a new button; cell 23, the key beep, is set afterwards.
    static const std::array<uint8_t, 35> default_image;
};

// The macro bank 3 as a copy of its image: the extra bytes of the buttons'
// commands (data in cells 3..253; cell 254 is never used).
class DTP2_MacroDataBank : public DALI2MemoryBank {
public:
    static constexpr unsigned first_data_cell = 3, data_end = 254;
    explicit DTP2_MacroDataBank(const base_memory_bank& image);
    // The run of a command's extra bytes from cell `first` on; false when the
    // byte is no special command or a cell of the run is absent. A record
    // list (byte 5) ends with the first record whose first byte has bit 7
    // set, or with the last whole record before cell 254.
    bool read_command_data(unsigned first, uint8_t command, std::vector<uint8_t>& out) const;
};

// The special commands 1..10 by command byte: the kind of the command
// editor (0 for any other byte), and the number of extra bytes (-1 for the
// record list of byte 5, -2 for a byte that is no special command).
int tp2_command_kind(uint8_t command);
int tp2_command_data_length(uint8_t command);

// The commands the CmdX and CmdY editors offer: the plain DALI commands by
// command number (999 direct arc power), then the special commands by
// command byte with the editor's kind and caption. Bit 0 of the option
// word is the editor's enabled mark.
struct tp2_command_entry {
    int32_t dali_command = -1;
    uint8_t code = 0;
    int32_t kind = 0;
    int32_t text_id = 0;
    const wchar_t* caption = L"";
    uint32_t options = 0;
};
inline constexpr int32_t tp2_direct_arc_power = 999;
extern const std::array<tp2_command_entry, 37> tp2_command_table;
// The table, with the kinds 25, 26 and 28 enabled for a device with
// feature 127.
std::vector<tp2_command_entry> tp2_button_command_list(const CDALIDevice* device);
// The power-up commands (direct arc power, OFF, RECALL MAX/MIN LEVEL, GO TO
// LAST ACTIVE LEVEL, GO TO SCENE 0..15) for a device with feature 110.
std::vector<tp2_command_entry> tp2_command_list(const CDALIDevice* device);

// The button functions of cell 17.
struct tp2_function_row {
    uint8_t code;
    bool command_x;
    bool command_y;
    const wchar_t* caption;
};
// The function's row; null for a code without one (35 among them).
const tp2_function_row* tp2_function_row_of(int code);
bool tp2_function_info(int code, bool& uses_command_x, bool& uses_command_y, bool& third_flag);
bool is_slider_button_function(int code);
bool is_circle_button_function(int code);
// 4 for the functions that address four targets, else 1 (cell 7).
int tp2_target_address_count(int code);
// The command panels are captioned "On Command" / "Off Command" for these.
bool tp2_has_on_off_commands(int code);
// The functions a button offers by the device's features (102, 103), and
// the palm entry's four.
std::vector<uint8_t> tp2_button_function_list(const CDALIDevice* device);
std::vector<uint8_t> tp2_palm_function_list();
// The caption of a function of the 23 every panel offers; empty otherwise.
std::wstring tp2_button_function_text(int code);

// The panel's factory configuration, for a device whose settings are the
// TP2's (others are left alone): no groups, parameter cells 4..7 as
// delivered, the description bank's and the macro bank's factory images.
// The buttons are not touched.
void apply_tp2_default_configuration(CDALIDevice& device);

void register_sequencer_tp2_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
