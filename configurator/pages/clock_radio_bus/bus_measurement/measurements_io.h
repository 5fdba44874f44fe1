#pragma once
// The bus measurements of the maker's DALI-2 USB interfaces: bus voltage,
// utilisation, high and low levels, frame statistics, a load test of the bus
// power supply and a maximum-current test, fetched through generic-data
// requests and kept in one cache that the measurement panels read.
//
// Request: 59 | 56 | N | payload (line, subcommand[, selector]) | XOR of the
// bytes from the command to the last payload byte. Answer: 59 | 57 | N |
// payload | XOR; byte 4 echoes the subcommand, byte 5 the utilisation
// selector. Multi-byte values are little-endian. The two tests end with a
// KIRT event that the interface collects (0x80: load-test readings in bytes
// 5..7; 0x81: the maximum current in bytes 5..6).

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

class CDALINetwork;

namespace kirtp::measurements {

struct bus_voltage_t {
    uint16_t voltage_mv = 0xFFFF;
    uint16_t max_mv = 0xFFFF;
    uint16_t min_mv = 0xFFFF;
};

struct bus_utilisation_report_t {
    uint16_t now_extra[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t now_permyriad = 0xFFFF;
    uint16_t last_minute_extra[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t last_minute_permyriad = 0xFFFF;
    uint8_t last_minute_flag = 0xFF;
    uint16_t maximum_extra[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t maximum_permyriad = 0xFFFF;
    uint32_t selector10_values[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t occupied_extra[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t max_occupied_ms = 0xFFFFFFFF;
};

struct bus_voltage_range_t {
    uint16_t high_level_1_mv = 0xFFFF;
    uint16_t high_level_2_mv = 0xFFFF;
    uint16_t low_level_1_mv = 0xFFFF;
    uint16_t low_level_2_mv = 0xFFFF;
};

struct frame_count_t {
    uint32_t total_frames = 0xFFFFFFFF;
    uint32_t multimaster_timing = 0xFFFFFFFF;
    uint32_t singlemaster_timing = 0xFFFFFFFF;
    uint32_t invalid_timing = 0xFFFFFFFF;
    uint32_t collisions_a = 0xFFFFFFFF;
    uint32_t collisions_b = 0xFFFFFFFF;
};

// Three load steps {current in mA, reading}; a reading of 120 or more passes.
struct sys_voltage_test_t {
    uint8_t bytes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t current_ma(int step) const { return bytes[2 * step]; }
    uint8_t reading(int step) const { return bytes[2 * step + 1]; }
};

}  // namespace kirtp::measurements

// Measurement-state indexes of the status sets.
namespace measurement_state {
inline constexpr unsigned utilisation_now = 0, utilisation_last_minute = 1, utilisation_maximum = 2,
                          max_occupied = 3, min_voltage = 4, max_voltage = 5;
}

struct measurement_cache {
    std::mutex mutex;
    int32_t network_key = 0;
    std::shared_ptr<kirtp::measurements::bus_utilisation_report_t> utilisation;
    std::shared_ptr<kirtp::measurements::bus_voltage_t> voltage;
    std::shared_ptr<kirtp::measurements::bus_voltage_range_t> voltage_range;
    std::shared_ptr<kirtp::measurements::frame_count_t> frame_count;
    std::shared_ptr<kirtp::measurements::sys_voltage_test_t> sys_test;
    uint16_t max_current_ma = 0;
    bool max_current_valid = false;
    std::bitset<64> bus_condition_warnings, bus_condition_errors;

    // The records and the states go; the network key stays.
    void reset();
    static measurement_cache& instance();
};

namespace measurements_io {

// One received event packet as the interface collects it: its bytes and
// their count. An index past the count raises std::out_of_range.
struct buffer {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint8_t operator[](size_t index) const
    {
        if (index >= size) throw std::out_of_range("index out of range");
        return data[index];
    }
};

inline constexpr uint8_t request_command = 0x56, answer_code = 0x57, packet_start = 0x59;
// Change bits of a polling step.
inline constexpr uint32_t voltage_updated = 0x01, utilisation_updated = 0x02, levels_updated = 0x04,
                          load_test_completed = 0x08, max_current_completed = 0x10;

std::vector<uint8_t> make_measurement_request(const std::vector<uint8_t>& payload, uint8_t command = request_command);
// The checked answer; empty when the request is too long, the exchange
// failed or the answer fails the packet check.
std::vector<uint8_t> exchange_measurement(CDALINetwork& network, const std::vector<uint8_t>& request);

// The data bytes of an answer, never past the packet's payload.
struct data_view {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
// std::runtime_error "invalid answer packet", "invalid answer code",
// "invalid measurement answer subcommand", "invalid utilization answer data selector".
data_view parse_measurement_answer(const std::vector<uint8_t>& answer);

// Little-endian fields read one after another; a field the data does not
// reach gives no value and leaves the cursor.
class field_reader {
public:
    explicit field_reader(data_view view) : view_(view) {}
    std::optional<uint16_t> read_u16();
    std::optional<uint32_t> read_u32();
    std::optional<uint8_t> read_u8();

private:
    std::optional<uint32_t> read(size_t width);
    data_view view_;
    size_t cursor_ = 0;
};

// What the panels ask of the next polling step, and the reader's own state.
struct reader_state {
    std::atomic<bool> reset_utilisation_requested{false};
    std::atomic<bool> reset_voltage_requested{false};
    std::atomic<bool> reset_counters_requested{false};
    std::atomic<bool> start_load_test_requested{false};
    std::atomic<bool> start_max_current_requested{false};
    bool load_test_pending = false;
    bool max_current_pending = false;
    int64_t last_poll_time = 0;
    int64_t last_utilisation_time = 0;
    int64_t last_range_time = 0;
};
reader_state& reader();
// 100 ns ticks of the system clock; the tests replace it.
std::function<int64_t()>& measurement_clock();

// One polling step on the measurement poller's thread; the change bits.
uint32_t read_bus_utilization(const std::shared_ptr<CDALINetwork>& network, uint8_t line);

// 0 normal, 1 warning, 2 error; std::out_of_range for an index of 64 or more.
void set_measurement_state(int state, unsigned index);

}  // namespace measurements_io
