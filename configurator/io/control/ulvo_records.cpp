/*
 * Converts the gateway's records between structs and JSON, through from_json and to_json overloads
 * that the JSON library finds by argument type. Each from_json fills a local record and assigns it
 * to out as its last step, so an exception on the way leaves the caller's record as it was. A
 * trigger_action nests the conversions of its sources and targets. Sensors and the scan status
 * have the reading direction only.
 */
#include "configurator/io/control/ulvo_records.h"

namespace {

using json = nlohmann::json;

// A number (booleans accepted, floating numbers truncated) in the target width.
template <class T>
T number_at(const json& j, const char* key)
{
    const json& v = j.at(key);
    if (v.is_boolean()) return static_cast<T>(v.get<bool>() ? 1 : 0);
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // A figure beyond any whole number (or no number at all) is refused
        // as the record's other wrong values are: converting it is undefined.
        if (!(d > -9.2e18 && d < 9.2e18)) throw json::out_of_range::create(406, "number out of range", &v);
        // Goes through int64_t because casting a double outside T's range straight to T is
        // undefined. Narrowing the integer wraps instead: for int32_t, 3600.9 gives 3600 and
        // 4294967295.0 gives -1.
        return static_cast<T>(static_cast<int64_t>(d));
    }
    // The library converts an integer without a range check, so one beyond T wraps; a string or
    // null raises its type_error here.
    return v.get<T>();
}
std::string string_at(const json& j, const char* key) { return j.at(key).get<std::string>(); }
bool bool_at(const json& j, const char* key) { return j.at(key).get<bool>(); }

}  // namespace

void from_json(const json& j, ulvo_polling_entry& out)
{
    ulvo_polling_entry e;
    e.delay_between_queries = number_at<int32_t>(j, "delayBetweenQueries");
    e.query_status = bool_at(j, "queryStatus");
    e.query_actual_level = bool_at(j, "queryActualLevel");
    out = e;
}

void to_json(json& j, const ulvo_polling_entry& in)
{
    j = json::object();
    j["delayBetweenQueries"] = in.delay_between_queries;
    j["queryStatus"] = in.query_status;
    j["queryActualLevel"] = in.query_actual_level;
}

void from_json(const json& j, ulvo_sensor& out)
{
    ulvo_sensor s;
    s.id = number_at<int32_t>(j, "id");
    s.name = string_at(j, "name");
    s.unit = string_at(j, "unit");
    s.type = string_at(j, "type");
    const json& value = j.at("value");
    if (!value.is_number())
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    s.value = value.get<double>();
    s.timestamp = string_at(j, "timestamp");
    s.address_type = string_at(j, "addressType");
    // The nested address object is flattened into three members of the sensor. One missing key in
    // it refuses the whole sensor.
    const json& a = j.at("daliSensorAddress");
    if (!a.is_object())
        throw json::type_error::create(304, std::string("cannot use at() with ") + a.type_name(), &a);
    s.line = number_at<int32_t>(a, "line");
    s.address = number_at<int32_t>(a, "address");
    s.instance_number = number_at<int32_t>(a, "instanceNumber");
    out = std::move(s);
}

void from_json(const json& j, trigger_source& out)
{
    trigger_source s;
    s.type = string_at(j, "type");
    s.address = number_at<int32_t>(j, "address");
    s.line = number_at<int32_t>(j, "line");
    out = std::move(s);
}

void to_json(json& j, const trigger_source& in)
{
    j = json{{"type", in.type}, {"address", in.address}, {"line", in.line}};
}

void from_json(const json& j, trigger_target& out)
{
    trigger_target t;
    t.type = string_at(j, "type");
    t.id = number_at<int32_t>(j, "id");
    out = std::move(t);
}

void to_json(json& j, const trigger_target& in) { j = json{{"type", in.type}, {"id", in.id}}; }

void from_json(const json& j, trigger_action& out)
{
    trigger_action r;
    r.id = number_at<int32_t>(j, "id");
    r.enabled = bool_at(j, "enabled");
    r.name = string_at(j, "name");
    // Both lists land in the local r, so a bad target after good sources still leaves the old
    // sources of out in place.
    replace_list_from_json(j, "sources", r.sources);
    replace_list_from_json(j, "targets", r.targets);
    out = std::move(r);
}

void to_json(json& j, const trigger_action& in)
{
    j = json::object();
    j["id"] = in.id;
    j["enabled"] = in.enabled;
    j["name"] = in.name;
    // Set before the loop so that a rule without sources goes out as []. With push_back alone the
    // key would be missing, and from_json would refuse the record.
    j["sources"] = json::array();
    for (const auto& s : in.sources) j["sources"].push_back(s);
    j["targets"] = json::array();
    for (const auto& t : in.targets) j["targets"].push_back(t);
}

void from_json(const json& j, ulvo_scan_status& out)
{
    ulvo_scan_status s;
    s.progress = number_at<int32_t>(j, "progress");
    s.found = number_at<int32_t>(j, "found");
    s.found_sensors = number_at<int32_t>(j, "foundSensors");
    s.status = string_at(j, "status");
    // Not a JSON key: it turns true only after the four keys were read, which tells a received
    // status from a default-constructed one.
    s.valid = true;
    out = std::move(s);
}
