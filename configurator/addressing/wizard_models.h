#pragma once
// What the addressing wizard, the command selection panel and the
// device-finder wizard decide, apart from their Qt views: the choices of the
// start page and the memory of the last run, the view state that the
// engine's events build on the search page, the frame-type choice of the
// command panel, and the gear order and switching steps of the device finder.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/addressing/addressing_engine.h"

// ---- Addressing wizard ----

// Bits of the start page's memory, kept while the program runs.
namespace wizard_choice {
inline constexpr uint32_t mode_current_list = 0x001;
inline constexpr uint32_t mode_extension = 0x002;
inline constexpr uint32_t mode_new = 0x004;
inline constexpr uint32_t control_gears = 0x008;
inline constexpr uint32_t control_devices = 0x010;
inline constexpr uint32_t input_devices = 0x020;
inline constexpr uint32_t dali24_devices = 0x040;
inline constexpr uint32_t physical_selection = 0x080;
inline constexpr uint32_t invisible_search = 0x100;
inline constexpr uint32_t initial = 0x17A;
}  // namespace wizard_choice

class addressing_start_model {
public:
    // Loads the remembered choices.
    void activate();
    void set_mode(uint8_t mode) { mode_ = mode; }
    uint8_t mode() const { return mode_; }
    // The four device-kind boxes are greyed for a new installation.
    bool kind_boxes_enabled() const { return mode_ != addressing_mode::new_installation; }
    bool control_gears = true, control_devices = true, input_devices = true, dali24_devices = true;
    bool physical_selection_for_luminaires = false;
    bool invisible_search = true;
    // Next: stores the choices for the next opening and gives the options.
    addressing_options next();

    static uint32_t& remembered();

private:
    uint8_t mode_ = addressing_mode::system_extension;
};

struct search_view_state {
    std::wstring title, status, detail, hint;
    bool status_visible = true;
    bool detail_visible = false;
    int device_progress = 0;  // 0..128
    bool device_progress_visible = true;
    int percent = 0;           // 0..100
    bool percent_visible = false;
    bool finished = false;
    bool ended_early = false;
    bool error_box_open = false;
    bool hint_window_visible = false;
};

// What the view must do for one event beyond updating the state.
enum class search_action { none, show_error, rebuild_tree, ask_question, show_message, move_to_finish };

class addressing_search_model {
public:
    search_view_state state;
    // The text of the question or message of the last event.
    std::wstring question_text;
    search_action apply(const addressing_event& event);
    // The answer the engine gets for a question of kind with the user's
    // choice (true: Yes or OK).
    static int32_t answer_for(int32_t kind, bool yes);
};

// The finish page after a run that ended early.
std::wstring finish_page_text(bool ended_early);

// ---- Command selection panel ----

namespace command_type {
inline constexpr uint8_t none = 0;
inline constexpr uint8_t dali = 1;
inline constexpr uint8_t korrel = 2;
inline constexpr uint8_t dali24 = 3;
inline constexpr uint8_t dsi = 4;
inline constexpr uint8_t dali32 = 5;
}  // namespace command_type

class command_selection_model {
public:
    explicit command_selection_model(uint32_t allowed_types);
    bool set_allowed_types(uint32_t allowed);
    bool is_type_allowed(int type) const;
    // The command tools' kinds: 2, 13 DALI; 3 Korrel; 6 24-bit; 4, 5 DSI;
    // 14 32-bit.
    void set_command(int kind, int32_t value);
    bool set_dali_commands(const std::vector<std::pair<int, int32_t>>& commands);
    void get_commands(std::vector<int32_t>& out, bool& repeat) const;
    int32_t get_current_value() const;
    void choose(uint8_t type) { current_type = type; }

    uint32_t allowed_types = 0;
    bool dali_option = false;
    uint8_t current_type = command_type::none;
    // The value each sub-panel holds, by type 1..5, and its repeat box.
    std::vector<int32_t> dali_values{0xFEFE};
    int32_t korrel_value = 0xFF00;
    int32_t dali24_value = 0xFFFE00;
    int32_t dsi_value = 255;
    int32_t dali32_value = 0xFFFE00;
    bool repeat = false;

private:
    uint8_t first_allowed() const;
};

// ---- Device-finder wizard ----

// The phone app's pages in the two app stores, where the device finder's
// start page sends the user. The addresses are settings of the program.
namespace app_store {
inline constexpr int apple = 0;
inline constexpr int google_play = 1;
}  // namespace app_store
struct device_finder_services {
    // The address of the app's page in a store (app_store::*); empty when
    // none is set.
    std::function<std::wstring(int store)> store_address;
};
device_finder_services& device_finder_hooks();
// Only a complete https address is opened from the start page: the setting
// comes from outside the program, and another scheme could start any
// handler the desktop knows. Empty when the address is not one.
std::wstring openable_store_address(const std::wstring& address);

class device_finder_model {
public:
    static constexpr int minimum_gear = 6;

    void set_network(const std::shared_ptr<CDALINetwork>& network);
    const std::vector<device_ptr>& gear() const { return gear_; }
    // Gear i has short address i for every i.
    bool in_order() const;
    bool enough_gear() const { return gear_.size() >= minimum_gear; }
    bool may_switch() const { return enough_gear() && in_order(); }
    std::wstring order_warning() const;

    // Starts a cycle with every lamp on.
    void start_switching() { step_counter_ = 0; }
    // One step: the frame to send and the text to show ("ON" or the gear
    // index that went off).
    struct step {
        uint16_t frame_word;
        std::wstring display;
    };
    step next_step();
    // The broadcast that switches every lamp on again at Finish.
    static uint16_t all_on_frame() { return 0xFF05; }
    // Delay to the next whole second after the start (ms), from the time
    // elapsed since the start.
    static int next_tick_delay(double elapsed_seconds);
    // The progress bar fills once per step second in 20 ticks: after tick k
    // it stands at 5k percent (at most 100), and the next tick falls at the
    // step's start + k / 20 s: the delay (ms) from the time elapsed since
    // the step, at most 50, 1 when that time has passed.
    static constexpr int progress_ticks_per_step = 20;
    static int progress_percent(int tick) { return std::clamp(5 * tick, 0, 100); }
    static int next_progress_delay(int tick, double elapsed_seconds);

private:
    std::shared_ptr<CDALINetwork> network_;
    std::vector<device_ptr> gear_;
    int step_counter_ = 0;
};
