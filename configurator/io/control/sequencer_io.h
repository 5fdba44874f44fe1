#pragma once
// The DALI-2 sequencer: up to four sequences (a dynamic scene or a list of
// user-defined DALI commands each) in banks 4..7 and its general settings
// (listen addresses, options, power-up behaviour) in bank 3.
//
// Bank 3: 3..6 listen addresses, 7..10 option bytes, 11 power-up (bits 0..6
// delay in s, bit 7 enable), 12 power-up scene, 13..16 (feature 128) or
// 13..17 (feature 129) further settings.
// Banks 4..7 (sequence 0..3): 0 last cell, 3 destination address byte,
// 7 sequence type (the sequence is defined when it holds a value), 8.. data:
// type 3 a dynamic scene of 33 bytes, type 5 5-byte command records up to the
// one whose first byte has bit 7 set.

#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/io/device_description_io.h"

namespace sequencer_bank {
inline constexpr uint8_t general = 3;
inline constexpr uint8_t first_sequence = 4, last_sequence = 7;
inline constexpr uint8_t destination = 3, type = 7, data = 8;
}  // namespace sequencer_bank

// Data bytes of a sequence type: 33 for a dynamic scene, -1 for command
// records, -2 for a type without data.
int sequence_data_length(uint8_t type);

io_results_t read_sequencer_general_settings(CDALIDevice& device, DALI2Sequencer_DeviceSettings& settings);
io_results_t read_sequencer_sequences(CDALIDevice& device, DALI2Sequencer_DeviceSettings& settings);
io_results_t write_sequencer_general_settings(CDALIDevice& device, DALI2Sequencer_DeviceSettings& settings);
io_results_t write_sequencer_sequences(CDALIDevice& device, DALI2Sequencer_DeviceSettings& settings);

class DALI2_Sequencer_IO : public BaseDALI2_TavrishControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override
    {
        return BaseDALI2_TavrishControlDeviceIO::supports_io_action(kind) && kind >= io_read &&
               kind <= io_write_alternative;
    }
};
