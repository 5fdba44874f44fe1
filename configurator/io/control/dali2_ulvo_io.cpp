/*
 * Moves polling entries, sensors and automation rules between the gateway's REST interface and the
 * network's settings, as lists of named steps. get_io_action_vector builds the list, and each step
 * goes through run_with, which picks the settings object: reads fill network->settings, writes
 * take network->settings_backup. The requests share one REST client that client() makes when it is
 * first needed. Validity bits link the two directions: reads set them, and writes refuse or stop
 * where they are clear. Writing rules also uses the ids that a read stored, so a read has to come
 * before it.
 */
#include "configurator/io/control/dali2_ulvo_io.h"

#include <algorithm>
#include <set>

#include "configurator/io/control/ulvo_settings.h"
#include "configurator/model/dali_network.h"
#include "platform/logging/logger.h"

namespace {

using json = nlohmann::json;

// Null, {} and [] count as no content; a number, a string or false does not, even if it is 0 or
// "".
bool is_empty_answer(const json& j) { return j.is_null() || ((j.is_object() || j.is_array()) && j.empty()); }

std::string rule_path(int32_t id) { return "automations/triggerAction/" + std::to_string(id); }

uint64_t identification_of(const CDALINetwork& network)
{
    // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32:
    // high 1 and low 2 give 4294967298.
    return uint64_t{network.ident_high} << 32 | network.ident_low;
}

}  // namespace

ulvo_network_services& ulvo_network_hooks()
{
    // Made at the first call, so the hooks can be filled during static initialization in whatever
    // order the libraries start. Both functions are empty until then and have to be tested before
    // a call.
    static ulvo_network_services services;
    return services;
}

dali2_ulvo_io::dali2_ulvo_io(std::shared_ptr<CDALINetwork> held, ulvo_transport_options options)
    : base_dali_network_io(std::move(held)), options_(std::move(options))
{
}

dali2_ulvo_io::~dali2_ulvo_io() = default;

// Gives the kept client or tries to make one. A failure is not remembered, so a network that gets
// its endpoint later works at the next call. The client stays owned by this object.
ulvo_rest_client* dali2_ulvo_io::client()
{
    if (client_) return client_.get();
    if (!network || !ulvo_network_hooks().endpoint) return nullptr;
    std::optional<ulvo_endpoint> endpoint = ulvo_network_hooks().endpoint(*network);
    if (!endpoint) return nullptr;
    // The token function is kept by the client, so it holds the network weakly and does not
    // prolong its life. It asks for the token anew at each call and gives an empty one when the
    // network is gone.
    std::weak_ptr<CDALINetwork> weak = network;
    auto token = [weak]() -> std::string {
        const auto n = weak.lock();
        const auto& provider = ulvo_network_hooks().cloud_token;
        return n && provider ? provider(*n) : std::string();
    };
    client_ = std::make_unique<ulvo_rest_client>(std::move(*endpoint), token, options_);
    return client_.get();
}

bool dali2_ulvo_io::supports_io_action(io_actions kind) { return kind >= 0 && kind <= io_read_extended; }

// Gives the steps a common start: a missing network or settings of another type end here with
// their own result, so a step can take both as references.
io_results_t dali2_ulvo_io::run_with(step s, bool page_settings)
{
    if (!network) return io_device_missing;
    // Held as a copy, like the network below: if either is replaced while the step runs, the
    // objects behind the references live until it returns.
    const std::shared_ptr<BaseDeviceSettings> held = page_settings ? network->settings_backup : network->settings;
    auto* settings = dynamic_cast<Ulvo_device_Settings*>(held.get());
    if (!settings) return io_wrong_settings;
    const std::shared_ptr<CDALINetwork> keep = network;
    return (this->*s)(*keep, *settings);
}

std::vector<io_action> dali2_ulvo_io::get_io_action_vector(io_actions kind, std::shared_ptr<CDALINetwork>)
{
    std::vector<io_action> steps;
    const auto add = [&](const char* name, step s, bool page) {
        // The action captures this and looks up the settings only when it runs, so it must not
        // outlive this object.
        steps.emplace_back(name, [this, s, page] { return run_with(s, page); });
    };
    if (kind == io_read || kind == io_read_variant) {
        add("Checking device", &dali2_ulvo_io::check_device, false);
        add("Reading Lines Polling", &dali2_ulvo_io::read_lines_polling, false);
        add("Reading Sensors", &dali2_ulvo_io::read_sensors, false);
        add("Reading trigger-actions", &dali2_ulvo_io::read_trigger_actions, false);
    } else if (kind == io_write || kind == io_write_alternative) {
        add("Checking device", &dali2_ulvo_io::check_device, true);
        add("Writing Lines Polling", &dali2_ulvo_io::write_lines_polling, true);
        add("Writing trigger-action items", &dali2_ulvo_io::write_trigger_actions, true);
    }
    return steps;
}

bool dali2_ulvo_io::needs_read()
{
    if (!network) return true;
    auto* settings = dynamic_cast<Ulvo_device_Settings*>(network->settings.get());
    if (!settings) return false;
    // One clear bit in the range, both ends included, is enough to ask for a read. Settings of
    // another type ask for none; run_with would refuse them anyway.
    for (unsigned bit = ulvo_valid_bit::first_polling_line; bit <= ulvo_valid_bit::trigger_actions; ++bit)
        if (!settings->is_bit_valid(bit)) return true;
    return false;
}

// Also makes the client if that is possible, so after a true result the callers can use client()
// without a null check.
bool dali2_ulvo_io::is_connected() { return client() && client()->usable(); }

// 0 stands for an empty list as well as for no connection, a failed request or an answer of
// another shape.
int dali2_ulvo_io::count_known_devices()
{
    if (!is_connected()) return 0;
    const std::optional<json> answer = client()->http_get("devices");
    if (!answer || !answer->is_object() || answer->empty()) return 0;
    const auto devices = answer->find("devices");
    return devices != answer->end() && devices->is_array() ? static_cast<int>(devices->size()) : 0;
}

bool dali2_ulvo_io::start_device_scan()
{
    if (!is_connected()) return false;
    const json body = {{"newInstallation", false}, {"noAddressing", true}, {"useLines", {0, 1, 2, 3}}};
    // True means that the request got an answer, not that the scan is over; read_scan_status tells
    // how it goes on.
    return client()->http_post("dali/scan", body).has_value();
}

std::optional<ulvo_scan_status> dali2_ulvo_io::read_scan_status()
{
    // Uses client_ directly, so asking for the state does not make a client: until another
    // operation has made one, the result is none.
    if (!client_ || !client_->usable()) return std::nullopt;
    const std::optional<json> answer = client_->http_get("dali/scan");
    if (!answer || !answer->is_object() || answer->empty()) return std::nullopt;
    try {
        return answer->get<ulvo_scan_status>();
    } catch (const json::exception& e) {
        logging::error("Exception on reading scan status: {}", e.what());
        return std::nullopt;
    }
}

// Hands the list to the caller and leaves the settings alone. Elements that are not objects are
// skipped, but one object that fails to convert drops the whole list.
std::optional<std::vector<ulvo_sensor>> dali2_ulvo_io::refresh_sensors()
{
    if (!is_connected()) return std::nullopt;
    const std::optional<json> answer = client()->http_post("sensors", json(nullptr));
    if (!answer || !answer->is_object()) return std::nullopt;
    try {
        const json& list = answer->at("sensors");
        if (!list.is_array()) return std::nullopt;
        std::vector<ulvo_sensor> sensors;
        for (const json& element : list)
            if (element.is_object()) sensors.push_back(element.get<ulvo_sensor>());
        return sensors;
    } catch (const json::exception& e) {
        logging::error("Exception on fetching sensors: {}", e.what());
        return std::nullopt;
    }
}

io_results_t dali2_ulvo_io::check_device(CDALINetwork& net, Ulvo_device_Settings&)
{
    if (!is_connected()) return io_device_missing;
    const std::optional<json> answer = client()->http_get("info");
    if (!answer || !answer->is_object()) return io_device_missing;
    try {
        const json& device = answer->at("device");
        if (!device.is_object()) return io_device_missing;
        const json& serial = device.at("serial");
        uint64_t value = 0;
        // The serial may arrive as a floating-point number; a double holds whole numbers exactly
        // up to 2^53.
        if (serial.is_number_float())
            value = static_cast<uint64_t>(serial.get<double>());
        else
            value = serial.get<uint64_t>();
        // Either flag is enough. With neither, the comparison below would run against a number
        // that was not read.
        if (!net.is_valid(device_valid::ident) && !net.ident_read) {
            logging::error("IoT gateway: the network's identification number is not known");
            return io_device_missing;
        }
        if (value != identification_of(net)) {
            logging::error("IoT gateway: the peer reports serial {}, not this network's gateway", value);
            return io_device_missing;
        }
        return io_success;
    } catch (const json::exception& e) {
        logging::error("Exception on checking the device: {}", e.what());
        return io_device_missing;
    }
}

io_results_t dali2_ulvo_io::read_lines_polling(CDALINetwork&, Ulvo_device_Settings& settings)
{
    if (!is_connected()) return io_failed;
    const std::optional<json> answer = client()->http_get("automations/statusQueries");
    if (!answer) return io_failed;
    try {
        // An empty answer is a valid result here and clears the four line bits, while read_sensors
        // and read_trigger_actions take it as not supported.
        if (is_empty_answer(*answer)) {
            for (unsigned i = 0; i < 4; ++i) settings.set_bit_valid(ulvo_valid_bit::first_polling_line + i, false);
            return io_success;
        }
        if (!answer->is_object()) return io_failed;
        std::array<ulvo_polling_entry, 4> entries = settings.polling;
        std::array<bool, 4> present{};
        for (unsigned i = 0; i < 4; ++i) {
            const auto it = answer->find(std::to_string(i));
            if (it == answer->end()) continue;
            entries[i] = it->get<ulvo_polling_entry>();
            present[i] = true;
        }
        settings.polling = entries;
        for (unsigned i = 0; i < 4; ++i) settings.set_bit_valid(ulvo_valid_bit::first_polling_line + i, present[i]);
        return io_success;
    } catch (const json::exception& e) {
        logging::error("Exception on reading polling settings: {}", e.what());
        return io_failed;
    }
}

io_results_t dali2_ulvo_io::read_sensors(CDALINetwork&, Ulvo_device_Settings& settings)
{
    if (!is_connected()) return io_not_supported;
    const std::optional<json> answer = client()->http_get("sensors");
    if (!answer || is_empty_answer(*answer) || !answer->is_object()) return io_not_supported;
    try {
        replace_list_from_json(*answer, "sensors", settings.sensors);
        settings.set_bit_valid(ulvo_valid_bit::sensors, true);
        return io_success;
    } catch (const json::exception& e) {
        logging::error("Exception on reading sensor settings: {}", e.what());
        return io_not_supported;
    }
}

io_results_t dali2_ulvo_io::read_trigger_actions(CDALINetwork&, Ulvo_device_Settings& settings)
{
    if (!is_connected()) return io_not_supported;
    const std::optional<json> answer = client()->http_get("automations/triggerActions");
    if (!answer || is_empty_answer(*answer) || !answer->is_object()) return io_not_supported;
    try {
        replace_list_from_json(*answer, "triggerActions", settings.trigger_actions);
        // Remembers which rules the read saw; write_trigger_actions deletes a rule only if its id
        // is in this set.
        settings.read_trigger_action_ids.clear();
        for (const trigger_action& r : settings.trigger_actions) settings.read_trigger_action_ids.insert(r.id);
        settings.set_bit_valid(ulvo_valid_bit::trigger_actions, true);
        return io_success;
    } catch (const json::exception& e) {
        logging::error("Exception on reading trigger actions settings: {}", e.what());
        return io_not_supported;
    }
}

io_results_t dali2_ulvo_io::write_lines_polling(CDALINetwork&, Ulvo_device_Settings& settings)
{
    if (!is_connected()) return io_command_failed;
    try {
        for (unsigned i = 0; i < 4; ++i) {
            // The gateway gives values only for the lines it has; the first
            // line without them ends the list, it is no failure: a gateway with
            // fewer than four lines must stay writable.
            if (!settings.is_bit_valid(ulvo_valid_bit::first_polling_line + i)) return io_success;
            const json body = settings.polling[i];
            if (!client()->http_post("automations/statusQueries/" + std::to_string(i), body)) return io_command_failed;
        }
        return io_success;
    } catch (const json::exception& e) {
        logging::error("Exception on writing polling settings: {}", e.what());
        return io_failed;
    }
}

io_results_t dali2_ulvo_io::write_trigger_actions(CDALINetwork&, Ulvo_device_Settings& settings)
{
    // Without a read the local list says nothing about the gateway's rules:
    // writing it would delete or duplicate them.
    if (!settings.is_bit_valid(ulvo_valid_bit::trigger_actions)) {
        logging::error("IoT gateway: the trigger actions were not read from the gateway, they are not written");
        return io_not_supported;
    }
    if (!is_connected()) return io_command_failed;
    // Fetched again because the rules may have changed since the read; this list decides between
    // delete, PUT and POST.
    const std::optional<json> answer = client()->http_get("automations/triggerActions");
    if (!answer || is_empty_answer(*answer) || !answer->is_object()) return io_not_supported;
    try {
        std::vector<trigger_action> gateway;
        replace_list_from_json(*answer, "triggerActions", gateway);
        std::set<int32_t> on_gateway;
        for (const auto& r : gateway) on_gateway.insert(r.id);

        // First the rules that the read saw and the user removed since
        // (rules the gateway got after the read are left alone), so that a
        // gateway that holds a limited number of rules has room for the new
        // ones; then the changed and the new rules in list order.
        std::set<int32_t> local;
        for (const auto& r : settings.trigger_actions) local.insert(r.id);
        for (const auto& r : gateway) {
            // Example: the gateway holds 1 and 2, both seen by the read, and the local list has 1
            // and a new rule with id -1. Rule 2 is deleted, 1 goes out by PUT and the new one by
            // POST.
            if (local.count(r.id) || !settings.read_trigger_action_ids.count(r.id)) continue;
            if (!client()->http_delete(rule_path(r.id))) return io_command_failed;
            on_gateway.erase(r.id);
        }
        for (trigger_action& rule : settings.trigger_actions) {
            json body = rule;
            // An id of -1 means that the rule has none yet. A rule whose id is gone from the
            // gateway falls through as well and is created again under a new id.
            if (rule.id != -1 && on_gateway.count(rule.id)) {
                if (!client()->http_put(rule_path(rule.id), body)) return io_command_failed;
                continue;
            }
            body.erase("id");
            const std::optional<json> created = client()->http_post("automations/triggerAction", body);
            if (!created) return io_command_failed;
            if (created->is_object() && !created->empty()) {
                // Stored in the list at once: if a later rule fails, the next write finds this id
                // on the gateway and uses PUT instead of creating a second copy.
                rule.id = created->at("id").get<int32_t>();
                on_gateway.insert(rule.id);
            }
        }
        settings.read_trigger_action_ids = on_gateway;
        return io_success;
    } catch (const json::exception& e) {
        logging::error("Exception on writing trigger actions settings: {}", e.what());
        return io_not_supported;
    }
}
