#pragma once
// The daylight sensor (Korrel class 5, id 13): four parameter tables (writes
// send entries 2..21 of each), a feature byte, a password and the version of
// its Bluetooth part. Reads of tables 0 and 3 refresh the basic data of the
// QV sensors on the same bus, through a service of the QV sensor I/O.

#include <chrono>
#include <functional>

#include "configurator/io/base_device_io.h"

class DALIDaylight_DeviceSettings;

namespace korrel_daylight {
inline constexpr uint8_t store_password = 0x82;
inline constexpr uint8_t store_feature_byte = 0xA9;
inline constexpr uint8_t query_password = 0xC2;
inline constexpr uint8_t query_bluetooth_version = 0xC6;
inline constexpr uint8_t query_feature_byte = 0xE9;
inline constexpr uint8_t dtr1_address = 0xC3;
inline constexpr unsigned attempts = 3;
inline constexpr int feature_common = 42;  // feature byte, password, Bluetooth
inline constexpr int feature_table3_tail = 43;
inline constexpr uint8_t table_first = 2, table_count = 20;
inline constexpr uint8_t tail_first = 22, tail_count = 2;
inline constexpr uint8_t link_request = 0xFC;
inline constexpr uint32_t link_confirmation = 0xA100;  // low 24 bits of the bus event
}  // namespace korrel_daylight

// How long a link request waits for the confirmation frame: a look at the
// received bus events every poll; it gives up after max_empty_polls looks in
// a row without any event, or after limit on a busy bus.
struct daylight_link_timing {
    std::chrono::milliseconds poll{200};
    int max_empty_polls = 15;
    std::chrono::milliseconds limit{std::chrono::minutes(3)};
};

class BaseDALIBusInterface;

// Which QV sensors a refresh takes: after table 3 the sensors with ids 5 and
// 6 get their basic data; after table 0 also id 7, and their light table.
enum class qv_refresh { basics_5_6, basics_and_light_5_7 };
struct daylight_services {
    // Refreshes the QV sensors of the daylight sensor's network. Called on
    // the daylight read's worker: a filler that changes other devices'
    // settings hands that to the UI thread. Unset: the QV sensor I/O is not
    // installed and nothing is refreshed.
    std::function<void(CDALIDevice& daylight_sensor, qv_refresh)> refresh_qv_sensors;
};
daylight_services& daylight_hooks();

class DALIDaylightDeviceIO : public BaseDeviceIO {
public:
    io_results_t read_device(CDALIDevice& device) override { return read_device_specific(device); }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return write_device_specific(device, settings);
    }
    io_results_t read_device_specific(CDALIDevice& device) override;
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override;

    int get_read_step_estimate(CDALIDevice& device);
    int get_write_step_estimate(CDALIDevice& device);

    io_results_t read_version(CDALIDevice& device);
    io_results_t read_common(CDALIDevice& device);
    io_results_t read_table_0(CDALIDevice& device) { return read_table(device, 0); }
    io_results_t read_table_1(CDALIDevice& device) { return read_table(device, 1); }
    io_results_t read_table_2(CDALIDevice& device) { return read_table(device, 2); }
    io_results_t read_table_3(CDALIDevice& device) { return read_table(device, 3); }
    // The tables a Sync reads back: luminaire links (0, with the sensors
    // refreshed), CDC links (1), timer links (2), motion links (3, with the
    // sensors refreshed).
    io_results_t read_luminaire_table(CDALIDevice& device) { return read_table_0(device); }
    io_results_t read_cdc_table(CDALIDevice& device) { return read_table_1(device); }
    io_results_t read_rtc_table(CDALIDevice& device) { return read_table_2(device); }
    io_results_t read_motion_table(CDALIDevice& device) { return read_table_3(device); }
    io_results_t write_common(CDALIDevice& device, DALIDaylight_DeviceSettings& settings);
    io_results_t write_table_0(CDALIDevice& device, DALIDaylight_DeviceSettings& s) { return write_table(device, s, 0); }
    io_results_t write_table_1(CDALIDevice& device, DALIDaylight_DeviceSettings& s) { return write_table(device, s, 1); }
    io_results_t write_table_2(CDALIDevice& device, DALIDaylight_DeviceSettings& s) { return write_table(device, s, 2); }
    io_results_t write_table_3(CDALIDevice& device, DALIDaylight_DeviceSettings& s) { return write_table(device, s, 3); }
    io_results_t refresh_qv_sensors(CDALIDevice& device);
    // Sends the link request and waits for the confirmation on the bus: 1
    // confirmed, 2 not confirmed in time, 0 when the device's bus is not
    // served by the bus server (nothing is sent), for a device without a
    // short address, or when the request could not be sent. A user abort
    // passes on.
    int link_device(CDALIDevice& device, uint8_t link_value);
    // A Sync's request (code 1 luminaires, 2 CDCs, 4 timers, 8 motion).
    int send_sync_request(CDALIDevice& device, uint8_t code) { return link_device(device, code); }
    // The request and its wait on a given interface.
    static int run_link_request(CDALIDevice& device, BaseDALIBusInterface& bus, uint8_t link_value,
                                const daylight_link_timing& timing = {});

private:
    io_results_t read_table(CDALIDevice& device, size_t table);
    io_results_t write_table(CDALIDevice& device, DALIDaylight_DeviceSettings& settings, size_t table);
};
