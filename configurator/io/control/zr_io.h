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

#include "configurator/io/control/zr_settings.h"
#include "configurator/io/device_description_io.h"

// Macro cells of an action kind: 0, 2, 3, 33, 1, -1 (5-cell records), 0, 0
// for kinds 0..7, 2 for kind 10, -2 for kinds the family does not know.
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
