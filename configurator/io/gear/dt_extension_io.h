#pragma once
// The device-type parts of a control gear: colour control (DT8, IEC
// 62386-209), conversion into a DC voltage (DT5, IEC 62386-206) and the
// switching function (DT7, IEC 62386-208). The values live in the part's
// extension settings that the gear's settings hold; the gear I/O and the
// DALI-2 families call these classes for one operation each, so they offer
// no step lists and keep no state.
//
// Writes send every value the write settings hold (see gear_family_io.h).
// A level the write settings do not know is never sent as 255: STORE DTR
// AS SCENE 255 would take the gear out of the scene and 255 as power-on or
// system-failure level changes what the gear does, so such a level (and
// the colour stored with it) is left alone and the write reports
// io_partial.

#include <array>
#include <cstdint>

#include "configurator/io/base_device_io.h"

class DALIDT8_DeviceSettings;

// A part is read and written whole, in one operation each; the rest keeps
// BaseDeviceIO's answers: no actions, no step counts (-1), no extended
// read or write (io_failed) and none needed.
class device_type_part_io : public BaseDeviceIO {
public:
    io_results_t read_device(CDALIDevice& device) override { return read_device_specific(device); }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& s) override
    {
        return write_device_specific(device, s);
    }
};

class DT8DeviceIO : public device_type_part_io {
public:
    io_results_t read_device_specific(CDALIDevice& device) override;
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override;
    io_results_t read_device_extended(CDALIDevice& device) override;
    bool needs_read(CDALIDevice& device) override;

    using colour_value = std::array<uint8_t, 12>;
    // QUERY COLOUR VALUE with the selector (high byte) and QUERY CONTENT DTR0 (low).
    static std::optional<uint16_t> query_colour_value_16(CDALIDevice& device, uint8_t selector);
    // QUERY COLOUR VALUE of the four Tc limits, in this order: physical
    // coolest (selector 129), physical warmest (131), coolest (128), warmest
    // (130); each is stored in the part when answered and cleared when not.
    // io_not_applicable without a part.
    static io_results_t read_tc_limits(CDALIDevice& device, DALIDT8_DeviceSettings* part);
    // The report colour's type and value; channel_mask bit k-1 for each
    // RGBWAF colour k assigned to an output channel.
    static bool read_report_colour(CDALIDevice& device, uint8_t& type, colour_value& value, uint8_t channel_mask);
    // Sets the temporary colour of the type; false (nothing sent) for a
    // type that cannot be set this way (primary N, no colour).
    static bool write_temporary_colour(CDALIDevice& device, uint8_t type, const colour_value& value,
                                       unsigned rgbwaf_channels);
    // QUERY ACTUAL LEVEL into the node's actual level, then the colour the
    // gear reports with it into the actual colour of its device-type-8
    // part; without an answer both are unknown afterwards.
    static io_results_t read_actual_level_and_colour(CDALIDevice& device);
};

class DT5DeviceIO : public device_type_part_io {
public:
    io_results_t read_device_specific(CDALIDevice& device) override;
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override;
    bool needs_read(CDALIDevice& device) override;
};

class DT7DeviceIO : public device_type_part_io {
public:
    io_results_t read_device_specific(CDALIDevice& device) override;
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override;
    bool needs_read(CDALIDevice& device) override;
};

// Fills the gear extension service (the colour and switching parts of the
// gear I/O) and the gear side of the reset-behaviour bank reads and writes.
void install_gear_io_services();
