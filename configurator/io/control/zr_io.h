#pragma once
// The ZR multi-controllers (types 383, 411, 433, 435, 456, 457, 478, 487):
// push-button inputs configured in banks 4.. (one per input), their actions'
// data in the macro bank 3, and by model bank 8: the EnOcean receiver (435),
// the orientation light (456, one article), the paired transmitters (478,
// 487: 60 entries of a 32-bit value, least significant byte first).
//
// Input bank cells: 7, 8 action kinds of events 1 and 2; 10, 11 their flags
// (bit 5: the data lie in the macro bank); 13 button mode (0 no event, 1 only
// event 1, else both); 16, 17 the events' data index (data from macro cell
// index + 3); 19 input mode in bits 0..3.

#include <functional>
#include <span>

#include "configurator/io/control/zr_settings.h"
#include "configurator/io/device_description_io.h"

// An action kind whose data lie in the macro bank: its kind code, the row
// of the length table that gives its data length, and the string of its
// name.
struct zr_macro_kind {
    uint8_t kind;
    uint8_t length_row;
    int32_t text_id;
};
// The kinds in the order the command lists offer them. Kind 0 comes twice
// (send RGB- and RGB+); a lookup by kind finds the first.
std::span<const zr_macro_kind> zr_macro_kinds();
// Data length of a row (1..30) of the length table: -1 for a chain of
// 5-cell records, 0 for a row outside the table.
int zr_macro_length_of_row(int row);
// Macro cells of an action kind, by its row: -1 for the 5-cell records of
// kind 5, -2 for a kind the family does not know.
int get_zr_macro_length(uint8_t kind);

// Whether a type-456 device is the article with the orientation light (the
// article number is catalogue data the catalogue does not carry yet: false
// until it fills the slot).
std::function<bool(const CDALIDevice&)>& zr_orientation_light_service();

io_results_t read_zr_inputs(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);
io_results_t read_zr_macros(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);
io_results_t read_zr_bank8(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);
io_results_t read_zr_orientation_light(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);
io_results_t read_zr_pairing(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);
io_results_t write_zr_operating_mode(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);
io_results_t write_zr_inputs(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);
io_results_t write_zr_macros(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);
io_results_t write_zr_enocean(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);
io_results_t write_zr_orientation_light(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);
io_results_t write_zr_pairing(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings);

class DALI2_ZR_IO : public BaseDALI2_TavrishControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_alternative; }
};
