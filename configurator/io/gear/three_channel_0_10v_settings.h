#pragma once
// Settings of the maker's converter with up to three 0-10 V inputs, each
// turned into DALI commands: one Korrel parameter table per input channel
// (keyed 0..2, the table number is the key) and, on firmware that has it,
// the operating mode byte that decides how the channels work together
// (1 independent, 17 balance and dim, 33 colour and dim).
//
// Validity bits: 0..2 the table of channel 0..2, 3 the operating mode.
//
// Record in the network file, after the root's (little-endian), version 2:
//   uint32 version | uint32 n | n x (uint32 channel | the table's cell
//   image record with the table number as its id | uint32 table version 1 |
//   uint32 entry count) | uint8 operating mode
// Versions 0 and 1: n x (uint32 channel | uint32 count | count bytes from
// cell 0), no operating mode.
//
// Cells of a channel's table: 0-3 the four destination address bytes (2a+1,
// 0x81+2g, 0xFF broadcast, 0 none), 4 the input function, 5 the low-voltage
// behaviour (bit 0), 6 the command flags (bit 7 fade, bits 0-3 fade time),
// 7 the custom minimum level (arc power); in the balance and dim mode cells
// 7-8 and 9-10 of channel 1 hold the colour-temperature range in kelvin,
// low byte first.
//
// XML (inside "device-settings", after the root's part):
//   <oper-mode>17</oper-mode>
//   <channels><channel number="0">
//     <destinations><destination index="0">G0</destination>...</destinations>
//     <function>1</function><function-data>0</function-data>
//     <command-flags>129</command-flags>
//     <cells><cell index="7">86</cell>...</cells>
//   </channel>...</channels>
// The four destinations ("B", "G{n}", "A{n}", empty for 0) and the three
// values are always written, a cell not known as 0; of cells 7..10 only the
// present ones. An import sets cells 0..6 of every channel, a value a
// channel lacks taken from the channel before (0 for the first); cells 7..10
// only from "cells".

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "configurator/identification/identification.h"
#include "configurator/model/base_device_settings.h"

class CommonCSVData;
class settings_class_registry;
namespace platform {
class archive_class_registry;
}

class _3x0_10v_DALI_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(_3x0_10v_DALI_DeviceSettings)
public:
    static constexpr uint32_t record_version = 2;
    static constexpr uint32_t table_record_version = 1;
    static constexpr unsigned mode_bit = 3;

    _3x0_10v_DALI_DeviceSettings() = default;
    _3x0_10v_DALI_DeviceSettings(const _3x0_10v_DALI_DeviceSettings&) = default;
    _3x0_10v_DALI_DeviceSettings& operator=(const _3x0_10v_DALI_DeviceSettings&) = default;
    ~_3x0_10v_DALI_DeviceSettings() override;

    static constexpr uint8_t independent_mode = 1, balance_dim_mode = 17, colour_dim_mode = 33;
    static constexpr int custom_level_feature = 84, operating_mode_feature = 85;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    void export_xml(pugi::xml_node node) const override;
    // All or nothing: a file that cannot be read leaves the settings as they were.
    bool import_xml(pugi::xml_node node) override;
    // Kind n: the record of the n-th channel (in number order).
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;

    // The channel's table, made empty (numbered as the channel) on first use.
    KorrelParameterTable& get_channel_table(unsigned channel);
    // The channel map and the operating mode of other (the root's part is
    // copied by the caller).
    void assign_channels(const _3x0_10v_DALI_DeviceSettings& other);
    // The mode the channels work in: the operating mode, 1 while it is not known.
    uint8_t effective_mode() const { return validity.test(mode_bit) ? operating_mode : independent_mode; }

    // 1, 2 or 3 from the article suffix ("-1-HS", "-2-HS", "-3-HS", looked
    // for in this order); 1 without one.
    static int get_channel_count(const CDALIDevice& device);
    // The factory configuration for the device's variant into its settings;
    // nothing for settings of another class.
    static void apply_default_configuration(CDALIDevice& device);

    std::map<int32_t, KorrelParameterTable> channels;
    uint8_t operating_mode = 0;
};

// The same as _3x0_10v_DALI_DeviceSettings::get_channel_count.
int get_3x0_10v_channel_count(const CDALIDevice& device);

// Whether two channel tables hold the same table number, cells (values and
// presence) and entry count.
bool same_korrel_table(const KorrelParameterTable& a, const KorrelParameterTable& b);

// Destination address byte to its text ("B", "G{n}", "A{n}", empty) and back
// (0 for a text naming no destination: never a broadcast in its place).
std::string three_channel_destination_text(uint8_t address);
uint8_t three_channel_destination_byte(std::string_view text);

void register_3x0_10v_settings(settings_class_registry& factory, platform::archive_class_registry& archive);
