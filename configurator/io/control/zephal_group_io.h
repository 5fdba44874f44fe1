#pragma once
// The wireless BT5 group transmitter and receiver, read and written by the
// direct slots (no step list): the DALI-2 part, a zero-terminated text in
// bank 2 from cell 3, and the device settings block of bank 3 (cells 3..4 on
// the transmitter, 3..5 on the receiver), written only when the whole
// block holds values.
//
// Settings of another class give 4 from the read too (a throw would end the
// page's worker); a device without a short address gets no frame.

#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control_device_io.h"

namespace zephal_group {
inline constexpr uint8_t text_bank = 2;
inline constexpr uint8_t first_text_cell = 3;
inline constexpr uint8_t last_read_text_cell = 31;
inline constexpr uint8_t block_bank = 3;
inline constexpr uint8_t first_block_cell = 3;
}  // namespace zephal_group

struct zephal_group_kind {
    bool (*is_settings)(const BaseDeviceSettings&);
    uint8_t last_block_cell;
    int read_steps;
    int block_write_steps;
};

class zephal_group_io : public BaseDALI2_ControlDeviceIO {
public:
    explicit zephal_group_io(const zephal_group_kind& kind) : kind_(kind) {}

    bool supports_io_action(io_actions) override { return false; }
    io_results_t read_device(CDALIDevice& device) override { return read_device_specific(device); }
    int get_read_step_count(CDALIDevice& device) override { return get_read_specific_step_count(device); }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return write_device_specific(device, settings);
    }
    int get_write_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return get_write_specific_step_count(device, settings);
    }
    io_results_t read_device_specific(CDALIDevice& device) override;
    int get_read_specific_step_count(CDALIDevice&) override { return kind_.read_steps; }
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override;
    int get_write_specific_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override;

private:
    const zephal_group_kind& kind_;
};

class Zephal_BT5_Group_Tr_IO : public zephal_group_io {
public:
    Zephal_BT5_Group_Tr_IO();
};
class Zephal_BT5_Group_Rcv_IO : public zephal_group_io {
public:
    Zephal_BT5_Group_Rcv_IO();
};

// The number of bank 2 cells a write sends from cell 3: up to and including
// the first 0, up to the first cell without a value, or 32 when cells 3..31
// all hold other values.
unsigned zephal_group_text_length(const base_memory_bank& bank2);
