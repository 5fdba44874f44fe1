#pragma once
// What the VYR controller's link panels decide, apart from their widgets:
// the slot tables of CDC devices, RTC timers and motion detectors, the
// general options (PIN and proximity) and the luminaire links.
//
// Every table image is a byte image of one of the controller's Korrel
// parameter tables, entry n at index n; bytes 0 and 1 are never changed.
// Five entries of four bytes start at byte 2:
//   slot tables: flags (bit 7 holds a device, bit 6 the status the
//     controller reports), address byte (2a + 1; 0 none; bit 7 set: not
//     configured), 0, 0
//   luminaire table: flags (bit 7 holds a target, bit 6 the constant-light
//     status), target address byte, sensor byte (2q + 1; 0 manual), 0
// Table 3 also holds the proximity switch (byte 22, 0x80 on) and its target
// address byte (byte 23).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CDALIDevice;
class CDALINetwork;
class DALIDaylight_DeviceSettings;

namespace vyr {

inline constexpr size_t entry_count = 5;
inline constexpr size_t first_entry = 2;
inline constexpr size_t entry_size = 4;
inline constexpr uint8_t flag_used = 0x80;
inline constexpr uint8_t flag_status = 0x40;
inline constexpr size_t proximity_switch = 22;
inline constexpr size_t proximity_target = 23;
inline constexpr uint8_t proximity_on = 0x80;
// Config flags of the controller.
inline constexpr uint8_t flag_pin = 0x04;
inline constexpr uint8_t flag_proximity = 0x08;
inline constexpr uint16_t pin_limit = 9999;

// The default length of table n's image (22, table 3 26).
size_t default_length(size_t table);
// The image as the panels read and write it: one too short for the five
// entries (from an old or damaged file) is extended with zeros to its
// default length, an empty one gets its length in byte 0. An image that
// holds the entries keeps its length: table 3 cut to 24 bytes by the
// proximity store stays so.
void extend_image(std::vector<uint8_t>& image, size_t table);

// ---- slot tables ----

enum class slot_kind { cdc, timer, motion };

struct slot_panel_spec {
    slot_kind kind;
    int dialog;
    const wchar_t* sync_caption;
    size_t table;
    uint8_t sync_code;
    // The text of a configured address that is not in the network.
    const wchar_t* missing_prefix;
};
const slot_panel_spec& slot_spec(slot_kind kind);

// One entry of a device list: its text and the short address it stands for
// (-1 "keine").
struct list_entry {
    int item = -1;
    std::wstring text;
    bool operator==(const list_entry&) const = default;
};

// The network's devices a slot of that kind can hold, as (short address,
// display text), ascending by address; bridged devices included.
std::vector<list_entry> slot_candidates(slot_kind kind, const CDALINetwork* network);

struct slot_rows {
    bool enabled = false;
    bool sync_enabled = false;
    // The entries every row's list gets, "keine" first.
    std::vector<list_entry> entries;
    // The item shown per row; none: no selection.
    std::array<std::optional<int>, entry_count> selection{};
    std::array<bool, entry_count> status_enabled{};
    std::array<std::wstring, entry_count> status{};
};
// What a slot panel shows for its table (valid: its validity bit).
slot_rows load_slots(slot_kind kind, const std::vector<uint8_t>& image, bool valid,
                     const std::vector<list_entry>& candidates);
// The rows the selection of row changed to item clears (one device, one
// slot): every other row showing the same item.
std::vector<size_t> rows_holding_same(const std::array<std::optional<int>, entry_count>& selection, size_t row);
// The rows back into the image; the flag bits other than bit 7 stay.
void store_slots(std::vector<uint8_t>& image, size_t table, const std::array<std::optional<int>, entry_count>& selection);

// ---- general options ----

struct general_values {
    bool pin_on = false;
    // "%04u" of the PIN, empty when the PIN was never read.
    std::wstring pin_text;
    bool proximity_on = false;
    // The proximity target (0 when table 3 does not reach byte 23).
    uint8_t target = 0;
};
// Nothing when the config flags were never read.
std::optional<general_values> load_general(const DALIDaylight_DeviceSettings& settings);

enum class pin_check { ok, not_a_number, out_of_range };
pin_check check_pin(const std::wstring& text, uint16_t* value = nullptr);
std::wstring pin_message(pin_check check);
// The panel's values into the settings. A PIN that is refused clears the
// PIN's validity and changes nothing else.
pin_check store_general(DALIDaylight_DeviceSettings& settings, bool pin_on, const std::wstring& pin_text,
                        bool proximity_on, uint8_t target);

// ---- luminaire links ----

enum target_kind : int { kind_none = 0, kind_broadcast = 1, kind_group = 2, kind_short = 3 };
// The kind of an address byte (0: none).
int kind_of(uint8_t target);
inline uint8_t group_byte(int group) { return static_cast<uint8_t>(0x80 + 2 * group + 1); }
inline uint8_t short_byte(int address) { return static_cast<uint8_t>(2 * address + 1); }
inline uint8_t sensor_byte(int sensor) { return static_cast<uint8_t>((sensor & 0x3F) * 2 + 1); }
inline int sensor_of(uint8_t byte) { return byte ? (byte >> 1) & 0x3F : -1; }

struct link_entry {
    uint8_t flags = 0, target = 0, sensor = 0;
};
link_entry read_link(const std::vector<uint8_t>& image, size_t k);

// What the luminaire panel builds on every load and edits with until the
// next one.
struct luminaire_lists {
    // The sensor lists' entries, in the order they are listed.
    std::vector<list_entry> sensors;
    // Per sensor address: the first four bytes of its table 9 (zeros
    // included), then the targets of the entries naming it.
    std::map<int, std::vector<uint8_t>> sensor_targets;
    // Per sensor that the network holds with a table 9: its first four bytes.
    std::map<int, std::array<uint8_t, 4>> own_targets;
    // The addresses under sensor control, ascending.
    std::vector<uint8_t> sensor_controlled;
    // Per short address the gear's display text, or "(A{})": the manual
    // rows' list, which leaves out the controller's partners.
    std::array<std::wstring, 64> gear;
    // Per short address the display text of any gear there, or "(A{})":
    // what a sensor's own short-address targets are shown as.
    std::array<std::wstring, 64> any_gear;
    // Per group the network's group name.
    std::array<std::wstring, 16> groups;
    // The entries' targets as loaded.
    std::array<uint8_t, entry_count> entry_targets{};

    bool controlled(uint8_t target) const;
};
luminaire_lists build_luminaire_lists(const std::vector<uint8_t>& image, const CDALINetwork* network);
// The gear lists of a load (part of build_luminaire_lists): per short
// address the listed gear's text for the manual rows, any gear's for the
// sensors' targets, "(A{})" where there is none.
void build_gear_list(luminaire_lists& lists, const CDALINetwork* network);

// One row as the panel shows it.
struct link_row {
    bool sensor_mode = false;
    int sensor = -1;  // selected sensor address; -1 none
    std::vector<list_entry> kinds;
    int kind = -1;  // selected kind item; -1 none
    std::vector<list_entry> numbers;
    bool numbers_enabled = false;
    std::optional<int> number;  // selected number item
    bool status_enabled = false;
};
link_row show_row(const luminaire_lists& lists, uint8_t target, int sensor);
link_row reset_row();
// (target byte, sensor byte) of a row.
std::pair<uint8_t, uint8_t> read_row(const link_row& row);
// The pairs of the five rows (index row left out by the pickers).
using row_pairs = std::array<std::pair<uint8_t, uint8_t>, entry_count>;
row_pairs read_rows(const std::array<link_row, entry_count>& rows);

// A free (sensor, target) for row: kind 1..3 or -1 any; only that sensor
// when one is given. Nothing when every target is taken.
std::optional<std::pair<int, uint8_t>> pick_sensor_target(const luminaire_lists& lists, const row_pairs& rows, size_t row,
                                                          int kind, std::optional<int> sensor);
std::optional<uint8_t> pick_free_target(const luminaire_lists& lists, const row_pairs& rows, size_t row, int kind);
// The targets of kind among the sensor's own (first four bytes of table 9).
std::vector<uint8_t> collect_sensor_targets(const luminaire_lists& lists, int sensor, int kind);

// The row edits; each gives the row's new state (others may change too).
void on_mode_clicked(const luminaire_lists& lists, std::array<link_row, entry_count>& rows, size_t row, bool sensor_mode);
void on_sensor_changed(const luminaire_lists& lists, std::array<link_row, entry_count>& rows, size_t row, int sensor);
void on_target_kind_changed(const luminaire_lists& lists, std::array<link_row, entry_count>& rows, size_t row, int kind);
void on_target_number_changed(std::array<link_row, entry_count>& rows, size_t row, std::optional<int> number);

void store_links(std::vector<uint8_t>& image, const std::array<link_row, entry_count>& rows);

}  // namespace vyr
