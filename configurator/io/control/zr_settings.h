#pragma once
// Settings of the ZR multi-controllers: the inputs' configuration in banks
// 4.. (one per input), the inputs' action data in the macro bank 3 and, by
// model, bank 8 (EnOcean receiver, orientation light or pairing list).

#include "configurator/io/control/family_settings_class.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

// The settings' bank map holds plain DALI2MemoryBanks for every family, so
// that Read, Write, the archive and the XML treat all banks alike; the
// typed banks add no cells, only views, and are made from a map bank when
// needed.
//
// Working copy of one input's configuration bank (bank 4 + input).
using D2_ZRNFC_InputBank = DALI2MemoryBank;

// Working copy of the macro data of all inputs (bank 3); the settings keep
// the bank as a plain DALI2MemoryBank.
class D2_ZRNFC_MacroDataBank : public DALI2MemoryBank {
public:
    using DALI2MemoryBank::DALI2MemoryBank;
    D2_ZRNFC_MacroDataBank() = default;
    // Bank number and all cells of a bank of the map.
    explicit D2_ZRNFC_MacroDataBank(const base_memory_bank& bank) { static_cast<base_memory_bank&>(*this) = bank; }
    // The macro of action kind `kind` from cell `start` into out: kinds 8, 9,
    // 11 and 12 keep nothing here (out empty, true); another kind without a
    // length fails; kind 5 is a chain of 5-cell records ending after the one
    // whose first cell has bit 7 set, or at the last record that ends by
    // cell 253 (a start above 249 fails). False unless every cell of the
    // macro is present.
    bool get_macro_bytes(unsigned start, uint8_t kind, std::vector<uint8_t>& out) const;
};

// Record: the common control-device record, then the family part: uint32
// version (2), a bank list the program writes empty (older files keep their
// banks and the flat instance layout there).
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALIZR_NFCDeviceSettings,
    void Serialize(platform::CArchive& ar) override;
    static constexpr int32_t description_section = 5;
    static constexpr int32_t inputs_section = 15;
    // The longest user description, in UTF-8 bytes (bank 2 cells 3..31).
    static constexpr size_t description_limit = 29;
    // The control-device sections without the application controller, then
    // the description (not chosen unless the user chooses it) and the inputs.
    std::vector<parameter_section> get_parameter_sections() const override;
    // The control-device import, then the user description (section 5,
    // "user-description") and the input and macro banks (section 15,
    // "inputs"); a file's "dali-memory-banks" serves for what those keys do
    // not give. All of it into a copy: a file that does not load changes
    // nothing.
    bool import_xml(pugi::xml_node node) override;
    // Read again while a push-button input's bank lacks a cell of 3..32 or,
    // once the operating mode is known, while an instance is incomplete;
    // else the stored flag.
    bool is_read_required() const override;
    // Bank 4 + input is held with cell 0 and cells 3..32.
    bool is_input_bank_complete(int input) const;
    // Every push-button input's bank is complete (true without such inputs).
    bool are_input_banks_complete() const;
    // Instances 0 .. number-of-instances cell - 1 are complete (true while
    // the cell is unknown).
    bool are_instances_complete() const;
    // An input other than the fourth (banks 4, 5, 6 in order) whose cell 19
    // holds input mode 1 in bits 0..3; an input bank not held ends the walk.
    bool uses_input4_as_alt_key() const;
    // Parameter cell 25 (the number of instances); 4 while it is unknown.
    int get_instance_count_or_default() const;
    // Over instances 0 .. get_instance_count_or_default() - 1, whether each
    // is enabled (instance cell 3 at 0xFF): 0 none is, 1 all are, 2 they
    // differ or there is no instance.
    int get_instance_flag_state() const;
    // The NFC model (the catalogue's NFC article, suffix empty or "-NFC")
    // can be put back to its delivery state. Callers ask matches_device,
    // which every family answers through this one override.
    bool supports_default_configuration(const CDALIDevice& device) const override;)

// The delivery state of a ZR NFC device into its settings (device
// parameters, the description and macro banks, up to four input banks, bank
// 27 of type 435, four push-button instances); false, and nothing changed,
// for other settings or another article.
bool set_zr_nfc_default_configuration(CDALIDevice& device);

void register_zr_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
