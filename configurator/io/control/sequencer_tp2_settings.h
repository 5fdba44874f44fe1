#pragma once
// Settings classes of the DALI-2 sequencer and the TP2 touch panel. Like the
// other bank-cell families they keep everything in the common control-device
// record (parameter image, instances, bank map): the sequencer its general
// settings in bank 3 and its four sequences in banks 4..7, the touch panel
// its buttons in banks 4..20, the buttons' action data in bank 3 and its LED
// control cells in bank 21. The class name tells the families apart in the
// network file.

#include <cstdint>
#include <map>
#include <optional>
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
    // An imported layout picture larger than this refuses the import.
    static constexpr size_t max_layout_picture_bytes = 8u << 20;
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
    // The buttons' rectangles by button index 0..15, for the layout preview
    // and the export.
    std::map<uint8_t, tp2_button_geometry> geometry;

private:
    // The picture of a selected layout section is handed out, not written:
    // the file is replaced only once the whole import succeeded.
    bool import_sections(pugi::xml_node node, bool& layout_taken, std::optional<std::vector<uint8_t>>& picture);)

void register_sequencer_tp2_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
