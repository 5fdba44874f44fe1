#pragma once
// The radio gear's banks as its pages show them: one station per scene (bank
// 6 + scene: cell 3 the output mode, cells 4..253 the stream link or the
// melody path, ended by a zero cell unless it fills the field), the
// application bank 2 (cell 9 the peak-power reduction) and the network
// access bank 4 (cells 3..6 the address, big-endian).

#include <cstdint>
#include <optional>
#include <string>

#include "configurator/model/memory_bank.h"
#include "configurator/texts/unit_prefix.h"

namespace radio_bank {
inline constexpr uint8_t first_station = 6, mode_cell = 3, text_cell = 4, text_cells = 250;
inline constexpr uint8_t app = 2, power_reduction_cell = 9, wifi = 4, address_cell = 3;
enum mode : uint8_t { none = 0, web_mp3 = 1, web_aac = 2, bell = 3, bell_then_off = 4 };
inline bool is_web_mode(int m) { return m == web_mp3 || m == web_aac; }
inline bool is_bell_mode(int m) { return m == bell || m == bell_then_off; }
}  // namespace radio_bank

// "None", "Web Radio MP3", "Web Radio AAC", "Türglocke", "Türglocke und AUS";
// empty for another value.
std::wstring output_mode_text(int mode);
// The text of the field {first, length}: up to the first zero cell or the
// field's end; valid when it ends at the field's last cell or before a
// present zero cell, and does not run into an absent cell.
std::string read_field_text(const base_memory_bank& bank, uint8_t first, uint8_t length);
bool field_text_valid(const base_memory_bank& bank, uint8_t first, uint8_t length);
// The text and, when shorter than the field, a zero cell after it; false
// (nothing written) for a text longer than the field.
bool write_field_text(base_memory_bank& bank, uint8_t first, uint8_t length, const std::string& text);

// Station banks.
bool station_has_valid_text(const base_memory_bank& station);
std::string station_text(const base_memory_bank& station);
// 0..3 for "/spiffs/bell1.mp3" .. "/spiffs/bell4.mp3"; none for another text.
std::optional<int> station_bell(const base_memory_bank& station);
void set_station_bell(base_memory_bank& station, int index);

// The network access bank 4 (address, SSID and password fields) and the
// equaliser bank 5 (cells 3..12, the gains of the ten bands, 128 = 0 dB):
// images with their own bank number and no operations of their own.
class DALI2_Radio_WifiBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = radio_bank::wifi;
    explicit DALI2_Radio_WifiBank(uint8_t number = default_number) : DALI2MemoryBank(number) {}
};
class DALI2_Radio_EqBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = 5;
    explicit DALI2_Radio_EqBank(uint8_t number = default_number) : DALI2MemoryBank(number) {}
};

// A station bank (6 + scene) as an image of its own with the station's
// operations over the functions above; made for a scene or as a copy of a
// settings' bank.
class DALI2_Radio_StationBank : public DALI2MemoryBank {
public:
    static constexpr uint8_t default_number = radio_bank::first_station;
    DALI2_Radio_StationBank() : DALI2MemoryBank(default_number) {}
    explicit DALI2_Radio_StationBank(uint8_t scene) : DALI2MemoryBank(default_number + scene) {}
    explicit DALI2_Radio_StationBank(const base_memory_bank& bank) : DALI2MemoryBank(bank.bank_number()) { cells = bank.cells; }

    // The mode text of cell 3; empty when it is absent or above 4.
    std::wstring output_mode_text() const;
    bool has_valid_text() const { return station_has_valid_text(*this); }
    std::string read_text() const { return station_text(*this); }
    // The text is valid and one of the four melody paths.
    bool is_bell() const { return station_bell(*this).has_value(); }
    // 0..3; 0 as well when the text is not valid or not a melody path.
    uint8_t bell_index() const { return static_cast<uint8_t>(station_bell(*this).value_or(0)); }
    void set_bell(uint8_t index) { set_station_bell(*this, index); }
};

// 20 * e^(-r/10) watt, e.g. "20.0W", "7.4W", "995.7mW": the application
// bank's power_limit_text of an image whose cell 9 is r.
std::wstring power_limit_text(uint8_t reduction);
std::string format_ipv4(const base_memory_bank& wifi);

class CDALIDevice;
// The device's stored settings and its page settings (each that is there)
// are the radio's and can take bank `bank`: what a dialog checks before it
// writes a cell to the radio that both must then hold.
bool radio_settings_can_hold_bank(CDALIDevice& device, uint8_t bank);
