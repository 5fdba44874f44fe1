#pragma once
// Register access of the multi-line gateway and its device I/O. The program
// never speaks Modbus itself: every register transaction goes as one generic
// request to the gateway node's bus interface, and the bus server's gateway
// link runs it over Modbus/TCP.
//
// Generic request record (header words little-endian; register data as the
// gateway sends them, high byte first, copied byte for byte):
//   0 unit id | 2 function (3 read, 16 write) | 4 first register |
//   6 count | 8 register data
// Result: 8 + 2n for a read, 8 for a write, 0 failed, 6 another function in
// the reply, a negative bus result when the path failed (-4: no bus-server
// interface).
//
// Everything runs on the calling worker, which holds the bus token; a read
// or write blocks until the bus server answers.

#include <cstdint>
#include <string>

#include "configurator/gateways/hollin_records.h"
#include "configurator/io/base_device_io.h"

class DALIHollin;
class DALIHollinSettings;

namespace hollin_register {
inline constexpr uint16_t line_polling = 1;
inline constexpr uint16_t network = 10;
inline constexpr uint16_t system_info = 20;
inline constexpr uint16_t rtc = 60;
inline constexpr uint16_t time_zone = 80;
inline constexpr uint16_t zones = 2000;
inline constexpr uint16_t cross_line = 3000;
inline constexpr uint16_t first_free_entry = 4050;
inline constexpr uint16_t schedule = 4100;
inline constexpr uint16_t sensor_polling = 4980;
inline constexpr uint16_t sensors = 5000;
inline constexpr uint16_t circadian = 8000;
inline constexpr uint16_t slot_words = 10000;
inline constexpr uint16_t slot_lists = 13200;
inline constexpr uint16_t trigger_actions = 20000;
inline constexpr uint16_t em_devices = 30000;
inline constexpr uint16_t computed_unit = 255;
}  // namespace hollin_register

struct hollin_generic_request {
    uint16_t unit = 0;
    uint16_t function = 0;
    uint16_t first = 0;
    uint16_t count = 0;
};
static_assert(sizeof(hollin_generic_request) == 8);

bool hollin_read_registers(CDALIDevice& node, uint16_t first, uint16_t count, uint8_t* out, uint16_t unit = 0);
bool hollin_write_registers(CDALIDevice& node, uint16_t first, uint16_t count, const uint8_t* data, uint16_t unit = 0);

bool hollin_read_network_config(CDALIDevice& node, hollin_network_config& out);
bool hollin_write_network_config(CDALIDevice& node, const hollin_network_config& config);
bool hollin_write_name(CDALIDevice& node, const std::string& name);
bool hollin_write_instance_number(CDALIDevice& node, uint8_t instance);
bool hollin_read_slot_entry(CDALIDevice& node, uint16_t index, uint16_t& out, uint16_t unit);
bool hollin_write_slot_entry(CDALIDevice& node, uint16_t index, uint16_t word, uint16_t unit);
bool hollin_read_cross_line_entry(CDALIDevice& node, uint32_t index, uint8_t (&out)[14], uint16_t unit = 0);
bool hollin_write_cross_line_entry(CDALIDevice& node, uint32_t index, const uint8_t (&bytes)[14], uint16_t unit = 0);
int hollin_find_free_entry(CDALIDevice& node, uint32_t start);
bool hollin_read_address_slots(CDALIDevice& node, uint8_t address, uint8_t line_mask);
bool hollin_read_all_address_slots(CDALIDevice& node, uint8_t line_mask);
DALIHollinSettings& hollin_get_or_create_settings(CDALIDevice& node);
int hollin_count_read_steps(CDALIDevice& node);
int hollin_count_write_steps(CDALIDevice& node, const DALIHollinSettings& settings);
std::string hollin_name_from_info_block(const uint8_t (&block)[64]);

// What a write found when it checked who answers at the gateway's address.
enum class hollin_peer_check { same, other_gateway, no_answer, not_read };
// Reads the identity block and compares serial and article number with the
// settings last read: a write goes only to the gateway that was read.
hollin_peer_check hollin_check_peer(CDALIDevice& node, const DALIHollinSettings& settings);

class DALIHollinIO : public BaseDeviceIO {
public:
    // 1 all read, 2 partly, 6 a table broke off after its first entry or no
    // settings, 8 nothing read.
    io_results_t read_device(CDALIDevice& device) override;
    // 1 written, 5 a write refused, a read before it failed, or another
    // gateway answers; 4 the settings are not the gateway's.
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }
};
