#include "configurator/pages/multi_device/plcnext_identification.h"

#include <algorithm>
#include <cstring>

#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/gateways/plc_network.h"

namespace {

// A text of an answer from data offset `at`: up to its NUL, within the
// answer's data and never past the block.
std::wstring answer_text(const feature_request& r, size_t at)
{
    std::string text;
    for (size_t i = at; i < sizeof r.data && r.data[i] != 0; ++i) text.push_back(static_cast<char>(r.data[i]));
    return utf8_to_wstring(text);
}

int32_t big_endian_i32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]});
}

}  // namespace

feature_request make_variable_request(uint16_t namespace_index, uint8_t type, const std::string& name)
{
    feature_request r;
    r.feature = plcnext_feature::read_variable;
    r.data[0] = static_cast<uint8_t>(namespace_index & 0xFF);
    r.data[1] = static_cast<uint8_t>(namespace_index >> 8);
    r.data[2] = plcnext_feature::string_identifier;
    r.data[3] = type;
    const size_t room = sizeof r.data - 4 - 1;  // the name's NUL stays inside the block
    std::memcpy(r.data + 4, name.data(), std::min(name.size(), room));
    return r;
}

bool read_plcnext_identification(PhoenixContactPLCNext& node, const plcnext_feature_call& call)
{
    auto* settings = dynamic_cast<PLCnextSettings*>(node.settings.get());
    if (!settings || !call) return false;
    bool answered = false;

    feature_request serial;
    serial.feature = plcnext_feature::serial_number;
    const int connection = call(serial);
    if (connection == plcnext_feature::not_connected) {
        if (!node.is_offline()) node.set_offline(true);
        return false;
    }
    if (node.is_offline()) node.set_offline(false);
    if (connection > 0) {
        settings->serial_number = answer_text(serial, 0);
        answered = true;
    }

    feature_request maker;
    maker.feature = plcnext_feature::manufacturer;
    if (call(maker) > 0) {
        settings->manufacturer = answer_text(maker, 0);
        answered = true;
    }

    feature_request space;
    space.feature = plcnext_feature::namespace_index;
    uint16_t namespace_index = plcnext_feature::default_namespace;
    if (call(space) > 0) {
        namespace_index = static_cast<uint16_t>(space.data[0] | space.data[1] << 8);
        answered = true;
    }

    struct variable {
        const char* name;
        uint8_t type;
        std::wstring* into;
    } variables[] = {
        {"ThisDevice.Model", plcnext_feature::localized_text_type, &settings->model},
        {"ThisDevice.DeviceRevision", plcnext_feature::string_type, &settings->device_revision_1},
        {"ThisDevice.HardwareRevision", plcnext_feature::string_type, &settings->hardware_revision},
        {"ThisDevice.SoftwareRevision", plcnext_feature::string_type, &settings->software_revision},
        {"ThisDevice.RevisionCounter", plcnext_feature::int32_type, &settings->device_revision_2},
    };
    for (const variable& v : variables) {
        feature_request request = make_variable_request(namespace_index, v.type, v.name);
        if (call(request) <= 0) continue;
        *v.into = v.type == plcnext_feature::int32_type ? std::to_wstring(big_endian_i32(request.data + 4))
                                                        : answer_text(request, 4);
        answered = true;
    }
    // An identification counts as read only when the controller told
    // something: a controller that answered nothing is not reported (nor
    // stored in the network file) as identified.
    if (answered) settings->validity.set(0);
    return answered;
}

bool read_plcnext_identification(PhoenixContactPLCNext& node)
{
    const std::shared_ptr<BaseDALIBusInterface> bus = node.bus_interface;
    auto* server = dynamic_cast<Braxmoor*>(bus.get());
    if (!server || !dynamic_cast<PLCnextSettings*>(node.settings.get())) return false;
    return read_plcnext_identification(node, [server](feature_request& request) {
        return server->CDALIdll::get_device_features(request, -1);
    });
}
