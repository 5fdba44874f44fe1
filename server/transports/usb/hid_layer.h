#pragma once
// The process-wide list of the maker's USB HID interfaces, and their I/O: an
// open device has a reader thread of its own that delivers input reports to a
// receive callback, or hands one to a write that waits for its answer.
//
// A device key names a listed device: (serial & 0xFFFFFF) | (product id & 0xFF) << 24.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/transports/usb/hid_backend.h"

namespace server::usb {

struct HIDDevice;

// Called on the reader thread for each input report nobody waits for; called
// once with length 0 and no report when the reader ended because the device
// is gone, so that the owner can fail what it waits for at once.
using hid_receive_callback = void (*)(HIDDevice& device, int32_t length, const uint8_t* report);

inline constexpr size_t hid_buffer_size = 128;

// Wait modes of hid_write.
inline constexpr int32_t wait_none = 0;
inline constexpr int32_t wait_next_report = 1;
inline constexpr int32_t wait_matching_report = 2;  // byte 1 equals the expected byte

struct HIDDevice {
    // Fixed once listed, except path and texts, which follow the device when
    // it comes back under another node.
    uint32_t key = 0;
    int32_t vendor_id = 0;
    int32_t product_id = 0;
    int32_t release_number = 0;
    int32_t input_report_length = 0;
    int32_t output_report_length = 0;

    // Everything below is guarded by `lock`.
    mutable std::mutex lock;
    std::string path;
    std::wstring manufacturer;
    std::wstring product;
    std::wstring serial_number;
    std::shared_ptr<hid_connection> connection;  // the handle; null when not open
    bool wanted = false;
    bool stop = false;
    bool reader_running = false;
    std::condition_variable changed;  // reader ended, stop set, answer came
    std::thread reader;
    uint64_t generation = 0;  // counts opens, so a late reader touches nothing of a newer one

    int32_t wait_mode = wait_none;
    uint8_t expected_byte = 0;
    bool answered = false;
    uint8_t answer[hid_buffer_size]{};  // the answer report, copied by the reader
    int32_t answer_length = 0;

    // Guards the callback and the context, and is held while the callback
    // runs, so that an owner that detaches knows no callback is still inside it.
    std::mutex callback_lock;
    hid_receive_callback callback = nullptr;
    void* context = nullptr;

    // Serialises the operations that open, close and reopen the device.
    std::mutex open_lock;
};

int32_t hid_enumerate(int32_t vendor_id, int32_t product_id);
void hid_rescan();
// The key of the device at that list position when its product id passes the
// filter (0 any); else 0.
uint32_t hid_key_at(int32_t position, uint16_t product_filter);
// The key of the index-th listed device of that product id (0 any); 0 when none.
uint32_t hid_key_of_product(uint32_t index, uint16_t product_filter);
std::shared_ptr<HIDDevice> hid_find(uint32_t key, uint16_t product_filter);
bool hid_is_open(uint32_t key);
// 1 when the device is open with its reader running, -1 when not.
int32_t hid_open(uint32_t key, void* context, hid_receive_callback callback);
void hid_close(uint32_t key);
// Clears the context when it is still `context`; waits for a callback in progress.
void hid_detach(uint32_t key, void* context);
int32_t hid_write(uint32_t key, uint8_t* data, int32_t length, int32_t timeout_ms, int32_t wait_mode,
                  uint8_t expected_byte);
std::string format_last_error();
std::vector<uint32_t> cdc_com_ports();

// Number of listed devices.
size_t hid_device_count();
// Paths of the devices that were not listed because their port id is taken
// by a listed interface with another serial number.
std::vector<std::string> hid_port_collisions();
// Closes every device and empties the list (tests only: a process keeps its list).
void hid_clear_device_list();

}  // namespace server::usb
