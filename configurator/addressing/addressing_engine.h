#pragma once
// The addressing engine: on a worker thread of its own it takes each bus
// network of the chosen item, holds the bus's I/O token for the whole run,
// reads which short addresses are in use, deletes them (new installation),
// gives every unaddressed control gear and control device a free short
// address by the random-address search, and records what it found in the
// network's device tree. It never touches a window: what the user sees
// travels as events through its ring, questions come back through its
// answer handshake.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "configurator/addressing/addressing_events.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/progress_tracker.h"

namespace addressing_mode {
inline constexpr uint8_t new_installation = 0;
inline constexpr uint8_t system_extension = 1;
inline constexpr uint8_t current_device_list = 2;
}  // namespace addressing_mode

struct addressing_options {
    uint8_t mode = addressing_mode::system_extension;
    bool control_gears = true;
    bool control_devices = true;
    bool input_devices = true;
    bool dali24_devices = true;
    bool physical_selection_for_luminaires = false;
    bool invisible_search = false;
};

// Internal type ids the engine gives by itself.
namespace found_type {
inline constexpr int32_t unknown_control_device = 245;
inline constexpr int32_t unknown_gear = 248;
inline constexpr int32_t conflict_placeholder = 249;
// Gear whose firmware is checked for a wrong system failure level.
inline constexpr int32_t special_gear = 334;
}  // namespace found_type

// What the engine needs of subsystems built above it; installed at
// start-up. Unset entries answer "none".
struct addressing_services {
    // The device catalogue's type id for a found device (its identity
    // fields are filled); -1 when the catalogue does not know it.
    std::function<int32_t(const CDALIDevice& found)> lookup_type_id;
    // A fresh settings object for a node (the settings factory).
    std::function<void(CDALIDevice&)> create_settings;
    // The language of the user interface is German.
    std::function<bool()> german_ui;
    // The application's offline mode (no bus traffic at all) and the way
    // to end it, as the main window's command does.
    std::function<bool()> offline_mode;
    std::function<void()> leave_offline_mode;
    // The device selected in the document's device tree; empty without one.
    std::function<std::shared_ptr<CDALIDevice>()> selected_tree_device;
    // The wireless bridges' I/O, through which the buses behind master
    // bridges are reached. Unset: those buses are not addressed.
    // The radio ids of the slaves a master's settings list as paired.
    std::function<std::vector<uint32_t>(const CDALIDevice& master)> bridge_pairing_ids;
    // The master's pairing cell of slave i: 1 present, 0 empty (the slave
    // did not report), -1 the read failed.
    std::function<int(CDALIDevice& master, unsigned index)> read_bridge_pairing_cell;
    // Makes slave i the one the master's frames reach.
    std::function<bool(CDALIDevice& master, unsigned index)> select_bridge_slave;
    // After the bus behind a slave was addressed (its filter on the master).
    std::function<bool(CDALIDevice& slave, int full)> update_slave_bridge;
};
addressing_services& addressing_hooks();

class CDALIAddressing : public ProgressTrackerInterface {
public:
    CDALIAddressing();
    ~CDALIAddressing() override;
    CDALIAddressing(const CDALIAddressing&) = delete;
    CDALIAddressing& operator=(const CDALIAddressing&) = delete;

    // Starts the worker for a network (or a node holding line networks).
    // Mode 0 empties the item's device list first. Nothing without an item
    // or while a run is going.
    void start(const device_ptr& item, const addressing_options& options);
    // Asks the run to end and returns at once: the worker notices at its
    // next frame (the interface's abort flag) or loop test.
    void request_stop();
    // request_stop, then waits for the worker.
    void stop();
    void wait();
    bool is_running() const { return running_.load(); }
    bool is_last_step() const;
    bool abort_requested() const { return abort_requested_.load(); }

    // The view's side of the event ring and of the answer handshake.
    addressing_event_ring events;
    addressing_answer answer;
    // Set by the view when the user ended a physical selection.
    std::atomic<bool> physical_selection_done{false};
    // True while luminaires are being selected by hand: the wizard's Finish
    // then ends the selection instead of the wizard.
    std::atomic<bool> luminaire_selection_active{false};

    // ProgressTrackerInterface (device I/O inside the run reports here).
    void advance() override;
    void set_position(int position) override;
    void set_range(int range) override;
    int get_range() override { return progress_range_; }
    void set_text(const std::wstring&) override {}

    // ---- The run, for tests that drive one network without the thread ----
    void run_on_network(const std::shared_ptr<CDALINetwork>& net);

    // ---- Search primitives (the frames of the random-address search) ----
    bool set_search_address(uint32_t address);
    bool set_search_address_24(uint32_t address);
    bool compare(uint32_t address, bool& error);
    bool compare_24(uint32_t address, bool& error);
    bool find_random_address(uint32_t& address, bool& error);
    bool find_random_address_24(uint32_t& address, bool& error);
    bool program_short_address(uint8_t address);
    bool program_short_address_24(uint8_t address);
    bool program_and_verify_short_address(uint8_t address);
    bool has_devices_of_class(int device_class);
    bool has_control_devices();
    // Selection by hand of gear (0), Korrel class-5 devices (5) or 24-bit
    // input devices (257) until the user ends it or aborts. The caller
    // clears `physical_selection_done` before the user can end it.
    void doPhysicalAddressing(int kind);
    // Present 1, several answered 0xFF, absent 0, no result -1.
    int probe_address(int device_class, uint8_t address_byte);

    std::shared_ptr<CDALINetwork> network;
    addressing_options options;
    int32_t class_error = 0;
    int32_t pass_position = 0;
    std::array<uint8_t, 3> search_address_cache{};  // L, M, H
    std::array<uint8_t, 64> found_addresses{};
    bool dali24_supported = false;
    bool dali25_supported = false;
    bool single_device_mode = false;
    device_ptr bridge_master;
    device_ptr bridge_slave;
    // The master bridge being worked through is the network's last.
    bool last_bridge = false;
    // The pauses that let devices store what they were sent, in percent of
    // their real length (the simulated bus stores at once).
    int pause_percent = 100;
    // The answer of the last QUERY SHORT ADDRESS after programming.
    int last_short_address_answer = -2;

private:
    void addressing_thread();
    void address_network();
    void address_behind_master_bridges(const std::vector<device_ptr>& masters, int32_t saved_bridge_state);
    void address_behind_master(const device_ptr& master);
    void clean_up_network();
    bool check_special_gear(int a);
    void remove_unfinished_devices(CDALINetwork& net, const std::set<uint32_t>& recorded_before);
    void do_current_network_addressing_pass();
    void random_address_class(int device_class, bool single);
    void do_control_device_pass();
    void random_address_control_devices();
    bool check_gear_address(int address);
    bool check_control_device_address(int address);
    void check_korrel_address(int address, int device_class);
    void handle_conflict(int address, int device_class);
    void release_conflicting_address(int address, int device_class);
    bool record_found_device(int address, int device_class);
    int32_t identify_found_device(CDALIDevice& probe, int address, int device_class);
    // The maker-name field of bank 0 names the maker or a partner.
    bool has_known_maker_name(int address, bool dali24);
    void read_found_device_data(CDALIDevice& device);
    // QUERY RANDOM ADDRESS (H), (M), (L) of a gear or control device into
    // its node; the node keeps what it had unless all three answer.
    void read_random_address(CDALIDevice& device);
    void reread_random_addresses(const std::vector<int>& addresses, int device_class);
    bool is_unchanged_device(const CDALIDevice& a, const CDALIDevice& b);
    void read_oem_article_number(CDALIDevice& device);
    int pick_free_address(int device_class) const;
    device_ptr recording_parent() const;
    bool ask(int32_t kind, int32_t value);
    void separate_equal_random_addresses(bool dali24);
    void delete_gear_addresses();
    void delete_control_device_addresses();
    void list_bus_events(std::chrono::system_clock::time_point& last_check,
                         std::chrono::system_clock::time_point& last_listed, uint32_t& last_word);

    // Frames through the network being addressed.
    int send(const base_dali_frame& frame);
    int send3(const base_dali_frame& frame);
    // A query sent until it gives an answer or no answer (garbled answers
    // and transport errors are asked again, three sends in all); never
    // throws for bus results.
    int query(const base_dali_frame& frame);

    void pause(int milliseconds) const;
    void post(int32_t kind, std::wstring text, int32_t value = 0);
    void post_title(const std::wstring& text) { post(addressing_event_kind::title, text); }
    void post_status(const std::wstring& text) { post(addressing_event_kind::status, text); }
    void post_detail(const std::wstring& text) { post(addressing_event_kind::detail, text); }
    void post_device_progress(int position) { post(addressing_event_kind::device_progress, {}, position); }
    void post_percent(int position);
    void post_error(const std::wstring& text) { post(addressing_event_kind::error, text); }
    void attach_progress(int range);
    void detach_progress();
    std::wstring address_line(int address) const;

    device_ptr root_item_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> abort_requested_{false};
    std::atomic<bool> stopped_{false};
    // What the identification of the device being recorded found beside
    // its type: the colour type features of an untyped DT8 gear.
    std::optional<uint8_t> found_colour_type_features_;
    int32_t progress_position_ = 0;
    int32_t progress_range_ = 0;
};
