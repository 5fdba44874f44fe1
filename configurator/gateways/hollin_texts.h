#pragma once
// Short English texts of the gateway's table rows (trigger/action rows,
// line masks, sensor types) and the "Connect Areas" template, which fills
// the trigger/action table so that a command seen on one line is repeated
// on the other lines.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "configurator/gateways/hollin_records.h"

struct hollin_sensor_type_row {
    const wchar_t* text;
    uint8_t code;
};
const std::array<hollin_sensor_type_row, 5>& hollin_sensor_types();
std::wstring hollin_sensor_kind_text(uint8_t index);
std::wstring hollin_sensor_type_text(uint8_t code);
inline bool is_qv_sensor_type(uint8_t code) { return code == 0 || code == 1 || code == 127; }
inline bool is_motion_sensor_type(uint8_t code) { return code == 127; }

using hollin_ta_group = std::vector<hollin_trigger_action>;

std::wstring hollin_line_mask_text(uint8_t mask);
std::wstring hollin_trigger_text(const hollin_trigger_action& row);
std::wstring hollin_action_text(const hollin_trigger_action& row);
// The group has at least one row.
std::wstring hollin_trigger_action_summary(const hollin_ta_group& group);

struct connect_areas_analysis {
    std::array<int32_t, 4> areas{};
    bool sensors = false;
    bool broadcast = false;
    bool device_type = false;
};
uint8_t is_connect_areas_group(const hollin_ta_group& group);
void set_template_tag(hollin_ta_group& rows, uint8_t value);
std::array<int32_t, 4> get_area_addresses(const hollin_ta_group& group);
bool contains_trigger_action(const hollin_trigger_action& pattern, const hollin_ta_group& group);
connect_areas_analysis analyse_connect_areas(const hollin_ta_group& group);
// areas: -1 for a line that does not take part.
void build_connect_areas(hollin_ta_group& out, const std::array<int32_t, 4>& areas, bool sensors, bool broadcast,
                         bool device_type);
