/*
 * Reads the identification of a PLCnext controller over a callable that exchanges one feature
 * request at a time, and brings the result into the node. The serial number is asked first because
 * its result also tells whether there is a connection; the namespace index must come before the
 * variables, whose requests contain it. A caller can read straight into the node's settings, or
 * fill a separate settings object and apply it to the node afterwards together with the outcome.
 */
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
    // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by
    // 24 would not fit a signed int. FF FF FF FE gives -2.
    return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]});
}

}  // namespace

feature_request make_variable_request(uint16_t namespace_index, uint8_t type, const std::string& name)
{
    feature_request r;
    r.feature = plcnext_feature::read_variable;
    // The index goes low byte first: 0x0102 is sent as 02 01.
    r.data[0] = static_cast<uint8_t>(namespace_index & 0xFF);
    r.data[1] = static_cast<uint8_t>(namespace_index >> 8);
    r.data[2] = plcnext_feature::string_identifier;
    r.data[3] = type;
    // Four bytes are taken by the index, the identifier kind and the type; a longer name is cut
    // without notice.
    const size_t room = sizeof r.data - 4 - 1;  // the name's NUL stays inside the block
    std::memcpy(r.data + 4, name.data(), std::min(name.size(), room));
    return r;
}

// A field whose request gets no positive result keeps the value it had, so the caller decides what
// an unanswered field shows by what it passes in.
plcnext_read_outcome read_plcnext_identification_into(PLCnextSettings& settings, const plcnext_feature_call& call)
{
    plcnext_read_outcome outcome;
    if (!call) return outcome;
    outcome.asked = true;
    bool answered = false;

    feature_request serial;
    serial.feature = plcnext_feature::serial_number;
    const int connection = call(serial);
    // Only this first call is checked for a missing connection. Any other result without data
    // still counts as connected, and the remaining requests are sent.
    if (connection == plcnext_feature::not_connected) return outcome;
    outcome.connected = true;
    if (connection > 0) {
        settings.serial_number = answer_text(serial, 0);
        answered = true;
    }

    feature_request maker;
    maker.feature = plcnext_feature::manufacturer;
    if (call(maker) > 0) {
        settings.manufacturer = answer_text(maker, 0);
        answered = true;
    }

    feature_request space;
    space.feature = plcnext_feature::namespace_index;
    uint16_t namespace_index = plcnext_feature::default_namespace;
    if (call(space) > 0) {
        // Low byte first, as in the request: 05 00 gives 5. Without an answer the default
        // namespace stays in use.
        namespace_index = static_cast<uint16_t>(space.data[0] | space.data[1] << 8);
        answered = true;
    }

    struct variable {
        const char* name;
        uint8_t type;
        std::wstring* into;
    } variables[] = {
        {"ThisDevice.Model", plcnext_feature::localized_text_type, &settings.model},
        {"ThisDevice.DeviceRevision", plcnext_feature::string_type, &settings.device_revision},
        {"ThisDevice.HardwareRevision", plcnext_feature::string_type, &settings.hardware_revision},
        {"ThisDevice.SoftwareRevision", plcnext_feature::string_type, &settings.software_revision},
        {"ThisDevice.RevisionCounter", plcnext_feature::int32_type, &settings.revision_counter},
    };
    for (const variable& v : variables) {
        // The call writes its answer into the request's own block, so every variable needs a fresh
        // request. The value starts at offset 4, and the integer is high byte first, unlike the
        // namespace index.
        feature_request request = make_variable_request(namespace_index, v.type, v.name);
        if (call(request) <= 0) continue;
        *v.into = v.type == plcnext_feature::int32_type ? std::to_wstring(big_endian_i32(request.data + 4))
                                                        : answer_text(request, 4);
        answered = true;
    }
    // An identification counts as read only when the controller told
    // something: a controller that answered nothing is not reported (nor
    // stored in the network file) as identified.
    if (answered) settings.validity.set(0);
    outcome.answered = answered;
    return outcome;
}

void apply_plcnext_identification(PhoenixContactPLCNext& node, const PLCnextSettings& read,
                                  const plcnext_read_outcome& outcome)
{
    // If nothing was asked, the outcome says nothing about the connection, so the node's offline
    // state must stay as it is.
    if (!outcome.asked) return;
    // Equal values mean the node's state contradicts the outcome: offline but connected, or online
    // but not connected. set_offline() is thus called only for a real change.
    if (node.is_offline() == outcome.connected) node.set_offline(!outcome.connected);
    auto* settings = dynamic_cast<PLCnextSettings*>(node.settings.get());
    if (!settings || !outcome.connected) return;
    // All seven fields are copied, answered or not, so whatever the read object held for an
    // unanswered one replaces the node's value.
    settings->serial_number = read.serial_number;
    settings->manufacturer = read.manufacturer;
    settings->model = read.model;
    settings->device_revision = read.device_revision;
    settings->hardware_revision = read.hardware_revision;
    settings->software_revision = read.software_revision;
    settings->revision_counter = read.revision_counter;
    // The bit is only ever set here; a read without answers does not take away an earlier
    // identification.
    if (read.validity.test(0)) settings->validity.set(0);
}

bool read_plcnext_identification(PhoenixContactPLCNext& node, const plcnext_feature_call& call)
{
    auto* settings = dynamic_cast<PLCnextSettings*>(node.settings.get());
    if (!settings || !call) return false;
    const plcnext_read_outcome outcome = read_plcnext_identification_into(*settings, call);
    // The offline state follows the outcome even when the function returns false because nothing
    // was answered.
    if (node.is_offline() == outcome.connected) node.set_offline(!outcome.connected);
    return outcome.answered;
}

plcnext_feature_call plcnext_server_call(const std::shared_ptr<BaseDALIBusInterface>& bus)
{
    // A null bus or one of another type gives an empty call, which the readers take as nothing to
    // ask.
    if (!dynamic_cast<Braxmoor*>(bus.get())) return {};
    // The captured pointer keeps the bus alive as long as the call exists, and the type check
    // above is what permits the static_cast.
    return [bus](feature_request& request) {
        // The qualified name calls the CDALIdll implementation directly, without virtual dispatch
        // to an override.
        return static_cast<Braxmoor&>(*bus).CDALIdll::get_device_features(request, -1);
    };
}

bool read_plcnext_identification(PhoenixContactPLCNext& node)
{
    if (!dynamic_cast<PLCnextSettings*>(node.settings.get())) return false;
    const plcnext_feature_call call = plcnext_server_call(node.bus_interface);
    return call && read_plcnext_identification(node, call);
}
