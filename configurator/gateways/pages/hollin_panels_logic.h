#pragma once
// What the gateway page's emergency-device and circadian panels and the gear
// power-ratings dialog do apart from their widgets. Each panel works on its
// own copy of its table; the page stores the copy into its edit copy before
// a write, so only what the user changed (and what was read) is sent.

#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/gateways/hollin_settings.h"

class CDALIDevice;
class DALIHollin;

// The emergency devices: up to 200 entries of line, short address and
// emergency group.
struct hollin_em_row {
    int index = 0;
    std::wstring n, bus, address, group;
};

class hollin_em_devices_model {
public:
    static constexpr const wchar_t* duplicate_text = L"The device is already in the list!";

    void load(const DALIHollinSettings& s);
    void store(DALIHollinSettings& s) const;
    // The table was read (at least one valid entry): the panel's controls work.
    bool enabled() const { return copy_.em_device_table.any_valid(); }
    bool changed() const { return changed_; }

    // Used entries by group, line and address.
    std::vector<hollin_em_row> rows() const;
    const hollin_em_device& entry(int index) const { return copy_.em_device_at(uint32_t(index)); }

    enum class edit_result { stored, duplicate, full };
    // New device: the index it took, or why not.
    edit_result add(const hollin_em_device& entry, int& index);
    // The entry at index replaced; the same line and address as another
    // device is refused and the entry stays.
    edit_result edit(int index, const hollin_em_device& entry);
    // Freed, staying valid so the write clears it on the gateway.
    void remove(int index);

private:
    DALIHollinSettings copy_;
    bool changed_ = false;
};

// The entry a config dialog builds from its controls: line -1 for no line
// button, address and group -1 for no selection.
hollin_em_device hollin_em_entry(int line, int address, int group, const hollin_em_device& before);

// The circadian curve: per hour a June and a December colour temperature in
// kelvin (0: not set) and per line the groups that follow it.
class hollin_circadian_model {
public:
    static constexpr int slider_min = 99;  // stands for 0
    static constexpr int slider_max = 20000;

    void load(const DALIHollinSettings& s);
    // Only into a target whose table was read.
    void store(DALIHollinSettings& s) const;
    bool enabled() const { return enabled_; }
    bool changed() const { return changed_; }

    int selected_hour() const { return hour_; }
    void select_hour(int hour);
    // 0 June, 1 December.
    int slider(int which) const { return slider_[size_t(which & 1)]; }
    void move_slider(int which, int position);
    // The edit's text typed: the slider follows for 0 and 100..20000; above
    // 20000 the text to put into the edit instead is given back.
    std::optional<std::wstring> type_value(int which, const std::wstring& text);
    static std::wstring slider_text(int position) { return std::to_wstring(position == slider_min ? 0 : position); }

    uint16_t value(int which, int hour) const;
    std::array<std::wstring, 3> row(int hour) const;
    bool group_active(int line, int group) const;
    void set_group_active(int line, int group, bool on);
    const hollin_circadian_table& table() const { return table_; }

private:
    void store_sliders();

    hollin_circadian_table table_;
    std::array<int, 2> slider_{slider_min, slider_min};
    int hour_ = -1;
    bool enabled_ = false;
    bool changed_ = false;
};

// The gear on the gateway's lines that carry a power rating.
struct hollin_power_row {
    int line = 0, address = 0;
    std::wstring line_text, address_text, name, power;
    uint32_t item_data() const { return uint32_t(address) | uint32_t(line) << 8; }
};
std::vector<hollin_power_row> hollin_power_rows(DALIHollin& gateway);
// A typed rating: stored (watts) when the whole text is a number and the
// gear is still there; false, and nothing stored, otherwise (the cell is
// emptied).
bool hollin_set_power_text(DALIHollin& gateway, uint32_t item_data, const std::wstring& text);
// The grid's sort orders: negative, 0 or positive for a before, equal to or
// after b in ascending order.
int hollin_compare_address_texts(const std::wstring& a, const std::wstring& b);
int hollin_compare_power_texts(const std::wstring& a, const std::wstring& b);

// The general tab's sensor polling: its own copies of the 16 polling
// set-ups and the sensor list of up to 1024 entries.
struct hollin_sensor_row {
    int index = 0;
    std::wstring index_text, line, address, type, instance, target;
};

class hollin_sensors_model {
public:
    void load(const DALIHollinSettings& s);
    // Only the tables that hold a valid entry go back.
    void store(DALIHollinSettings& s) const;
    // Both tables were read: the sensor group is shown.
    bool shown() const { return shown_; }

    std::vector<hollin_sensor_row> rows() const;
    const hollin_sensor_entry& entry(int index) const { return copy_.sensor_table.records[size_t(index)]; }
    // The first free entry takes it; -1 when the table is full.
    int add(const hollin_sensor_entry& entry);
    void replace(int index, const hollin_sensor_entry& entry);
    // Freed, staying valid, so the write frees it on the gateway too.
    void remove(int index);
    auto& polling() { return copy_.sensor_polling; }
    // "add all": every sensor device on the gateway's lines (bridged ones
    // included) with each type types_of gives it, unless an equal entry
    // (bytes 0 to 4) is listed already. The number added.
    int add_all(DALIHollin& gateway, const std::function<std::vector<uint8_t>(const CDALIDevice&)>& types_of);

private:
    DALIHollinSettings copy_;
    bool shown_ = false;
};
