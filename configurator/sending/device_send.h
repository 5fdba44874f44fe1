#pragma once
// The send path of the device tree: what CDALIDevice::send_frame and
// CDALINetwork::send_bus_data need besides the nodes (settings, the hooks of
// the addressing helpers, result texts), the exception of a failed retrying
// send, the quiet-mode guard, and the memory-bank reader that every device
// family reads its banks with.

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"

// A retrying send used up its attempts; code is the last bus result (-1 when
// nothing was sent). The message is empty.
class DCException : public std::runtime_error {
public:
    explicit DCException(int32_t result_code) : std::runtime_error(std::string()), code(result_code) {}
    int32_t get_code() const noexcept { return code; }
    int32_t code;
};

// Switches of the send path, set at start-up from the profile and the
// command line; read by every sending thread.
struct send_path_settings {
    // "max_query_timeout" of section "Debug": how long destroyed packets are
    // retried while a bridge is on the bus (capped at 20000 ms).
    std::atomic<int32_t> max_query_timeout_ms{5000};
    // Command-line letters f and l: one log line per bus message.
    std::atomic<bool> frame_logging{false};
};
send_path_settings& send_settings();

// The bus helpers of the addressing utilities that the send path calls. The
// addressing library installs them at start-up; until then no bridge answers
// and bank 0 cannot be unlocked.
struct send_path_services {
    // Clears the network's bridge_line_mask and asks each bridge line for
    // mode 0; true (with the line's bit in the mask) when one answered.
    std::function<bool(CDALINetwork&)> bridge_detect_lines;
    // Requests bridge mode 1 (normal) or 2 (IO mode) on the bridge lines and
    // pauses; true when a bridge answered.
    std::function<bool(CDALINetwork&, int mode)> bridge_request_mode;
    // Prepares bank 0 of a gear (dali24 false) or control device for writing
    // its manufacturer area.
    std::function<bool(CDALINetwork&, bool dali24, int address_mode, int address)> unlock_bank0_manufacturer_area;
    // Opens a device I/O session (quiet mode when asked) for one operation;
    // it closes when the returned object is released.
    std::function<std::shared_ptr<void>(const device_ptr&, bool quiet_mode)> open_device_io_session;
};
send_path_services& send_hooks();

// Text of a negative bus result ("OK", "No answer", ...; "Unknown error" for
// codes without a text of their own).
const char* result_text(int32_t result);
// Appends the log form of a bus message, e.g. "D16x2 DTR(05) FF23".
void frame_log_text(std::string& out, uint16_t message_type, uint32_t data, int32_t flags, int32_t dtr_dt);

// Keeps the network's devices quiet (INITIALISE, quiescent mode) while it
// lives. kinds as CDALINetwork::enter_quiet_mode; addressing passes 255.
class quiet_mode_guard {
public:
    quiet_mode_guard(std::shared_ptr<CDALINetwork> network, int32_t kinds);
    ~quiet_mode_guard();
    quiet_mode_guard(const quiet_mode_guard&) = delete;
    quiet_mode_guard& operator=(const quiet_mode_guard&) = delete;

private:
    std::shared_ptr<CDALINetwork> network_;
    int32_t kinds_;
};

// ---- Memory-bank reading ----

struct bank_read_result {
    bank_location last{};  // the last location read
    uint8_t value = 0;     // the value read there, 0 when absent
    uint8_t success = 0;
};

struct bank_cell_range {
    uint8_t bank = 0;
    uint8_t first = 0;
    uint8_t count = 0;
    // Unchanged with a count; {bank, first - 1, 0} without.
    bank_cell_range closed() const;
    // {bank, first} .. {bank, first + count - 1}; std::out_of_range
    // ("Iterator out of range") when the last cell would pass 254.
    std::vector<bank_location> cells() const;
};

// Stores a READ MEMORY LOCATION result in bank: an answer becomes the cell's
// value (nothing for cell 255), -2 marks the cell absent; both give true.
bool store_bank_answer(base_memory_bank& bank, const bank_location& location, int result);

// Sets the device's memory pointer (DTR1:DTR0) to a location. 16-bit: DTR1
// only while dtr1_needed (then cleared). Retrying sends; throws DCException.
struct bank_pointer_context {
    CDALIDevice& device;
    bool& dtr1_needed;
    bool dali24;
};
void set_memory_bank_location(const bank_pointer_context& context, const bank_location& location);

// Reads the cell the pointer stands at into temporary, trying three times;
// false when all failed. The address byte is that of the device (0xFB: the
// sending device itself).
bool read_memory_bank_cell(CDALIDevice& device, base_memory_bank& temporary, uint8_t address_byte,
                           bank_location& location, bool dali24);

// Reads the listed locations of image's bank (the whole bank for an empty
// list) and copies the cells that answered into image, only when every read
// and the final pointer check succeeded. start is the location read last on
// this device (cell 0xFF: the pointer position is not known). With
// every_cell_answers a listed location (or the cell 0 read in front of the
// list) that gives no answer ends the read there, with nothing more sent.
// A location listed twice is read once, or again (with its pointer set
// again) with read_repeats. A location past cell 254 ends the read when its
// turn comes, after the ones before it.
bank_read_result& read_memory_bank_cells(bank_read_result& out, CDALIDevice& device, base_memory_bank& image,
                                         uint8_t address_byte, std::vector<bank_location> locations, bool dali24,
                                         bank_location start, bool every_cell_answers = false,
                                         bool read_repeats = false);

// Parses a typed number like std::from_chars; empty when no digit was read,
// on overflow or when characters are left over.
std::optional<int32_t> parse_wstring_int(const std::wstring& text, int base = 10);
// The integer in front of a typed text: blanks, an optional sign and the
// decimal digits up to the first other character ("12abc" is 12); empty
// when there is no digit. Very long numbers stop growing near 10^9.
std::optional<long> leading_wstring_int(const std::wstring& text);
