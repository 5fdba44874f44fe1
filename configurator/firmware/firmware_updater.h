#pragma once
// One firmware update of one target node: a device, all devices of one kind
// on a bus (short address 255), an interface or a gateway. It checks the
// file, picks the transfer path of the target kind, runs it and reports
// progress, phase and result through the message sink (message 0x8066:
// value, index << 16 | kind). Runs on a worker thread; nothing is thrown out
// of run().
//
// Clock, pauses, message sink and the profile's expert switches are injected
// (updater_environment), so that the protocol runs against a scripted
// bootloader on a fake clock in the tests.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "common/firmware/memory_block.h"
#include "configurator/firmware/bootloader_target.h"
#include "configurator/firmware/hid_bootloader.h"
#include "configurator/firmware/update_result.h"
#include "configurator/firmware/usb_interface_link.h"
#include "configurator/model/dali_device.h"

class CDALINetwork;

// Message 0x8066 (WM_APP + 102) and its kinds.
inline constexpr unsigned firmware_progress_message = 0x8066;
namespace update_message {
inline constexpr int progress = 0;
inline constexpr int finished = 1;
inline constexpr int phase = 2;
inline constexpr uint16_t combined_index = 0xFF;
}  // namespace update_message

// Profile values of the empty-named section, read at start (default 0).
// They silence checks; every update that runs with one set logs it.
struct updater_switches {
    int universal_bootloaders_enable = 0;  // "universalBootloadersEnable"
    int no_type_check = 0;                 // "nofwTDTcheck"
    int enable_usb_update = 0;             // "enableDALIUSBUpdate" (9: no interface package check)
    int no_bus_check = 0;                  // "no_dali_bus_check"
};
// The texts of the switches that are on ("nofwTDTcheck: device type checks
// disabled"), for the log and the dialog's status.
std::vector<std::string> active_expert_switches(const updater_switches& s);

struct updater_environment {
    // Monotonic time in 100 ns ticks.
    std::function<int64_t()> ticks;
    std::function<void(unsigned milliseconds)> sleep;
    // Posts message 0x8066 to the owning window; empty: no window.
    std::function<void(unsigned wparam, uint32_t lparam)> post;
    updater_switches switches;
    // A private folder (0700) for unpacked firmware files.
    std::filesystem::path private_temp_folder;
    // Asked when a gateway names another host for its upload than the one
    // stored for it; empty: never confirmed.
    std::function<bool(const std::string& reported_host)> confirm_gateway_host;
    // The DALI-2 USB interface's bootloader: the serial device nodes of the
    // present USB devices with these ids, and how one is opened.
    std::function<std::vector<std::string>(uint16_t vendor_id, uint16_t product_id)> list_bootloader_ports;
    std::function<std::unique_ptr<byte_port>(const std::string& node, std::string* error)> open_bootloader_port;
    // The network's generic data (the reply replaces the request; the result
    // is its length); empty: the node's network.
    std::function<int(uint8_t* buffer, int length)> generic_data;
    // Asks the active property view to show the target anew.
    std::function<void()> refresh_property_view;
    // The HID bootloader: the hidraw nodes of the present devices with these
    // ids, and how one is opened.
    std::function<std::vector<std::string>(uint16_t vendor_id, uint16_t product_id)> list_hid_bootloaders;
    std::function<std::unique_ptr<hid_report_port>(const std::string& node, std::string* error)> open_hid_bootloader;
    // The product name and interface kind the network's bus settings hold of
    // its interface; nothing when they hold none.
    std::function<std::optional<std::pair<std::wstring, int>>(CDALINetwork& network)> interface_identity;
    // Reads the interface's information anew once it is back.
    std::function<void(CDALINetwork& network)> reread_interface;
};
// The steady clock, real pauses, no window, no switches, the temporary
// folder of the per-user cache.
updater_environment default_updater_environment();

// Parameters of the universal bootloader kinds, entered in the dialog.
struct universal_bootloader_params {
    int type_number = 0;
    bool dali24 = false;
    int class_byte = 0;
    int encryption = 0;  // 0x00, 0x10, 0x20
};

// The process-wide guard of progress, phase and result of every updater.
std::mutex& updater_mutex();
// One firmware transfer at a time in the process.
bool try_begin_exclusive_update();
void end_exclusive_update();
bool update_in_progress();

class firmware_updater;

// The bus bootloader packet buffer.
struct bootloader_packet {
    device_ptr node;
    uint16_t length = 0;
    uint8_t bytes[258]{};
    uint8_t send_line = 1;
    uint8_t checksum_frame_on = 1;
    uint8_t class_byte = 0xFF;
    firmware_updater* owner = nullptr;

    // Returns the execute frame's result, 255 or -4 on protocol failure.
    int send(uint8_t command, uint8_t value, const uint8_t* data, unsigned count);
};

class firmware_updater {
public:
    firmware_updater(device_ptr node, updater_environment environment, std::filesystem::path path,
                     int short_address, int kind);
    ~firmware_updater();
    firmware_updater(const firmware_updater&) = delete;
    firmware_updater& operator=(const firmware_updater&) = delete;

    int run();
    int run_for_devices(const std::vector<device_ptr>& devices);

    void set_progress(int percent);
    void set_phase(int phase);
    int get_progress() const;
    int get_phase() const;
    int get_result() const;
    void set_result(int result);
    bool check_for_allowed_fw(uint32_t version);

    // The steps (public for the tests of the protocol).
    int find_target();
    int load_image();
    uint8_t read_bootloader_variant(bool control_device);
    int update_on_bus();
    int update_gateway();
    int update_usb_com();
    int update_usb_hid();
    int update_through_interface();
    int check_bus();
    void refresh_quiescent_mode();
    struct enter_state {
        bool entered = false;
        bool definite = true;
    };
    enter_state enter_bootloader();
    struct erase_state {
        bool erased = false;
        bool valid = false;
    };
    erase_state check_erased();
    bool program_page(uint32_t address);
    struct application_state {
        bool answering = false;
        bool valid = false;
    };
    application_state query_application();

    // Set by a supervisor that holds the process-wide exclusivity itself.
    bool exclusivity_held_by_owner = false;
    uint16_t index = 0;
    universal_bootloader_params universal;

    device_ptr node;
    bootloader_packet packet;
    bootloader_target target;
    C_MemoryBlock image{0x10000};
    std::filesystem::path path;
    int short_address;
    int kind;

    // Sends one frame through the node on a line (1 unless told).
    int send(const class base_dali_frame& frame, uint8_t line = 1);
    // The network's generic data (or the environment's): the reply replaces
    // the request; its length, or a negative code.
    int generic_data_raw(uint8_t* buffer, int length);
    void sleep(unsigned milliseconds);
    int64_t ticks() const;
    const updater_environment& environment() const { return env_; }

private:
    friend struct bootloader_packet;
    int run_guarded();
    int erase_and_program();
    int leave_and_check(int result, bool complement_dtr1);
    uint8_t address_byte_gear() const;
    uint8_t address_byte_control() const;
    int send_dtr_code_sequence(bool complement_dtr1);
    void post(unsigned value, int message_kind);
    CDALINetwork* network();
    int import_hex(const std::filesystem::path& file, C_MemoryBlock& into, int max_address);
    // One `Y` packet through the generic data; the reply is asked for with
    // `answer` bytes, the interface's relay length.
    int generic_data(std::vector<uint8_t>& packet, int answer);
    // The interface already in bootloader mode frees the process-wide update
    // flag before its jump.
    void release_exclusivity_early();
    void interface_restarted(int feature);

    updater_environment env_;
    int progress_ = 0;
    int phase_ = 0;
    int result_ = update_result::running;
    bool owns_exclusivity_ = false;
    bool released_early_ = false;
    int64_t quiescent_time_ = 0;
    bool quiescent_active_ = false;
};

// The firmware file's maker, product and version as the user is shown them
// before an update starts ("" when the file is no package or unreadable).
std::wstring describe_firmware_file(const std::filesystem::path& path);
