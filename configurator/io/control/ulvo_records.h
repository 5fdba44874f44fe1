#pragma once
// The records of the IoT gateway's REST interface as the program uses them,
// and their JSON. Conversions from JSON use checked member access: a
// missing key raises the JSON library's out_of_range error, a value of the
// wrong type its type_error; a list is replaced only when every element
// converted.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct ulvo_polling_entry {
    // Signed, as the gateway holds it: a negative value read from it goes
    // back unchanged, never as its unsigned 32-bit image.
    int32_t delay_between_queries = 3600;
    bool query_status = true;
    bool query_actual_level = true;
    bool operator==(const ulvo_polling_entry&) const = default;
};

struct ulvo_sensor {
    int32_t id = 0;
    std::string name, unit, type;
    double value = 0.0;
    std::string timestamp, address_type;
    int32_t line = 0;
    int32_t address = 0;
    int32_t instance_number = 0;
    bool operator==(const ulvo_sensor&) const = default;
};

struct trigger_source {
    std::string type;
    int32_t address = 0;
    int32_t line = 0;
    bool operator==(const trigger_source&) const = default;
};

struct trigger_target {
    std::string type;
    int32_t id = 0;
    bool operator==(const trigger_target&) const = default;
};

struct trigger_action {
    int32_t id = -1;  // not yet known to the gateway
    bool enabled = false;
    std::string name;
    std::vector<trigger_source> sources;
    std::vector<trigger_target> targets;
    bool operator==(const trigger_action&) const = default;
};

struct ulvo_scan_status {
    std::string status;
    int32_t found_sensors = 0;
    int32_t found = 0;
    int32_t progress = 0;
    bool valid = false;
};

void from_json(const nlohmann::json& j, ulvo_polling_entry& out);
void to_json(nlohmann::json& j, const ulvo_polling_entry& in);
void from_json(const nlohmann::json& j, ulvo_sensor& out);
void from_json(const nlohmann::json& j, trigger_source& out);
void to_json(nlohmann::json& j, const trigger_source& in);
void from_json(const nlohmann::json& j, trigger_target& out);
void to_json(nlohmann::json& j, const trigger_target& in);
void from_json(const nlohmann::json& j, trigger_action& out);
void to_json(nlohmann::json& j, const trigger_action& in);
void from_json(const nlohmann::json& j, ulvo_scan_status& out);

// The array member of an object as a new list (the type error when it is no
// array); the destination changes only when every element converted.
template <class Record>
void replace_list_from_json(const nlohmann::json& object, const char* member, std::vector<Record>& destination)
{
    const nlohmann::json& array = object.at(member);
    if (!array.is_array())
        throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ") + array.type_name(),
                                                 &array);
    std::vector<Record> list;
    list.reserve(array.size());
    for (const nlohmann::json& element : array) list.push_back(element.get<Record>());
    destination = std::move(list);
}
