/*
 * Builds, refreshes, copies and saves the network nodes for DALI buses reached through PLC
 * gateways. A controller node owns its bus nodes, which keep it as their parent, leave the offline
 * state to it and send through the interface it hands down. Nodes get their data in two ways:
 * refresh_from_interface asks a connected Braxmoor, while Serialize reads a file and then takes a
 * matching interface from the repository or opens a new one. Loading a controller or a bus calls
 * shared_from_this, so the node must already be held by a shared_ptr.
 */
#include "configurator/gateways/plc_network.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cstring>

#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/settings/bus_settings.h"

using platform::CArchive;
using platform::CUserException;

DALI_IMPLEMENT_SERIAL(PLCnextSettings, "PLCnextSettings", platform::VERSIONABLE_SCHEMA | 1)

plc_network_services& plc_network_hooks()
{
    // One object serves every caller and is built on the first call. The hook has to be set before
    // a multi-module node is constructed, because the constructor reads it once and existing nodes
    // don't see a later change.
    static plc_network_services services;
    return services;
}

namespace {

constexpr int32_t plc_brand = 2818;

// Checks the magic before the version, so a misplaced record is reported as a structure error and
// not as a newer file. Version 0 passes; the callers then stop and keep only what the base record
// gave them.
void read_record_start(CArchive& ar, uint32_t magic, uint32_t own, uint32_t& version)
{
    // The buses and devices after the record would be read from the wrong place.
    if (ar.read_u32() != magic) throw CUserException(platform::file_structure_text_id);
    version = ar.read_u32();
    if (version > own) throw CUserException(platform::file_newer_version_text_id);
}

// A text of a feature answer up to its NUL, within the answer and the data.
std::string bounded_feature_text(const feature_request& r, size_t& at)
{
    // A negative result counts as 0 and one beyond the buffer is cut to its size: with -1 the text
    // is empty. `at` ends on the NUL or on the limit, not past it.
    const size_t end = std::min<size_t>(size_t(std::max(r.result, 0)), sizeof r.data);
    std::string text;
    while (at < end && r.data[at] != 0) text.push_back(static_cast<char>(r.data[at++]));
    return text;
}

// Nodes hold UTF-8 while the archive holds wide strings, so reading and writing must both convert.
std::string read_text(CArchive& ar) { return wstring_to_utf8(ar.read_string()); }
void write_text(CArchive& ar, const std::string& s) { ar.write_string(utf8_to_wstring(s)); }

}  // namespace

// ---- settings ----

void PLCnextSettings::Serialize(CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    // This order is the order of the texts in the file, for saving and loading alike. Moving an
    // entry would put the texts of existing files into the wrong fields.
    std::wstring* texts[] = {&device_revision, &hardware_revision, &manufacturer,    &model,
                             &revision_counter, &serial_number,     &software_revision};
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        for (auto* t : texts) ar.write_string(*t);
        return;
    }
    if (ar.read_u32() > record_version) throw CUserException(platform::file_newer_version_text_id);
    // The texts are read into temporaries first: if the archive throws halfway, the seven fields
    // keep their old values instead of a mix of old and new.
    std::array<std::wstring, 7> read;
    for (auto& t : read) t = ar.read_string();
    for (size_t i = 0; i < 7; ++i) *texts[i] = std::move(read[i]);
}

std::unique_ptr<BaseDeviceSettings> PLCnextSettings::clone() const { return std::make_unique<PLCnextSettings>(*this); }

// Settings of another type are refused with false and leave this object as it was; assigning an
// object to itself counts as success.
bool PLCnextSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const PLCnextSettings*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

// ---- multi-module gateway ----

PhoenixContactMMNetwork::PhoenixContactMMNetwork() { apply_defaults(); }
PhoenixContactMMNetwork::PhoenixContactMMNetwork(std::shared_ptr<BaseDALIBusInterface> bus) : CDALINetwork(std::move(bus))
{
    apply_defaults();
}

void PhoenixContactMMNetwork::apply_defaults()
{
    type = internal_type;
    set_oem_code(plc_brand, true);
    name = L"Phoenix Contact MM";
    // Without a hook, `settings` stays as the base constructor left it, so users of this node must
    // expect that the multi-module settings are missing.
    if (const auto& make = plc_network_hooks().make_mm_settings) settings = make();
}

// copy_network_from takes the base class part only, so the three address fields are copied by
// hand. A field added to this class has to be added here and on both sides of Serialize.
std::shared_ptr<CDALINetwork> PhoenixContactMMNetwork::clone() const
{
    auto copy = std::make_shared<PhoenixContactMMNetwork>();
    copy->copy_network_from(*this);
    copy->ip_address = ip_address;
    copy->task_name = task_name;
    copy->function_block = function_block;
    return copy;
}

void PhoenixContactMMNetwork::refresh_from_interface()
{
    auto* server = dynamic_cast<Braxmoor*>(bus_interface.get());
    if (!server) return;
    port_id = server->port_id();
    interface_type = server->interface_type();
    // The port id and type are taken even without a port handle, but the address fields then keep
    // their last values, so a node loaded from a file doesn't lose its address.
    if (server->port_handle() == 0) return;
    ip_address = server->host();
    task_name = server->plc_text2();
    function_block = server->plc_text3();
}

void PhoenixContactMMNetwork::Serialize(CArchive& ar)
{
    CDALINetwork::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_magic);
        ar.write_u32(record_version);
        for (const auto* t : {&ip_address, &task_name, &function_block}) write_text(ar, *t);
        return;
    }
    uint32_t version = 0;
    read_record_start(ar, record_magic, record_version, version);
    if (version == 0) return;
    ip_address = read_text(ar);
    task_name = read_text(ar);
    function_block = read_text(ar);
    // The three texts together are the key of the lookup. An interface found there is shared with
    // its other users; only without a match is a new server created and opened.
    auto bus = DALIInterfacesRepository::instance().get_pc_mm_interface(ip_address, task_name, function_block);
    if (!bus) {
        auto server = std::make_shared<Braxmoor>();
        server->open_host_3(ip_address, task_name, function_block, false);
        server->cache_interface_identity();
        bus = server;
    }
    set_bus_interface(bus);
}

// ---- PLCnext controller ----

PhoenixContactPLCNext::PhoenixContactPLCNext() { apply_defaults(); }
PhoenixContactPLCNext::PhoenixContactPLCNext(std::shared_ptr<BaseDALIBusInterface> bus) : CDALINetwork(std::move(bus))
{
    apply_defaults();
}

void PhoenixContactPLCNext::apply_defaults()
{
    type = internal_type;
    name = L"PLCNext";
    // Each controller gets a settings object of its own, so a change to one does not show in
    // another.
    settings = std::make_shared<PLCnextSettings>();
    set_oem_code(plc_brand, true);
}

std::string PhoenixContactPLCNext::get_address_text() const { return fmt::format("{}:{}", host, port); }

std::shared_ptr<CDALINetwork> PhoenixContactPLCNext::clone() const
{
    auto copy = std::make_shared<PhoenixContactPLCNext>();
    copy->copy_network_from(*this);
    copy->assign_from(*this);
    return copy;
}

// Replaces the buses with clones, so the two controllers share no bus node. Buses held before are
// dropped, and pointers to them from outside no longer belong to this controller.
void PhoenixContactPLCNext::assign_from(const PhoenixContactPLCNext& other)
{
    // Without this check, clearing `buses` below would empty the source before it is copied.
    if (&other == this) return;
    host = other.host;
    port = other.port;
    buses.clear();
    // lock() gives null where shared_from_this would throw, so this also works on a controller
    // that no shared_ptr owns; the copied buses then get no parent here.
    const device_ptr self = weak_from_this().lock();
    for (const auto& b : other.buses) {
        auto copy = std::static_pointer_cast<PhoenixContactPLCNextBus>(b->clone());
        if (self) copy->set_parent(self);
        buses.push_back(copy);
    }
}

// The buses keep their own interface pointer, so setting only the controller's field would leave
// them sending through the old one.
void PhoenixContactPLCNext::set_bus_interface(std::shared_ptr<BaseDALIBusInterface> bus)
{
    bus_interface = bus;
    for (const auto& b : buses) b->set_bus_interface(bus);
}

// Asks the buses in their order and returns the first hit; null means that no bus knows the id.
device_ptr PhoenixContactPLCNext::getDevice(uint32_t unique_id) const
{
    for (const auto& b : buses)
        if (auto found = b->getDevice(unique_id)) return found;
    return nullptr;
}

// Both numbers are little endian. The bytes 02 01 05 00 41 42 00 give version 0x0102, bus number 5
// and node id "AB". A record shorter than these four bytes adds no bus.
void PhoenixContactPLCNext::add_bus_from_record(const uint8_t* r, size_t length)
{
    if (length < 4) return;
    const uint16_t version = static_cast<uint16_t>(r[0] | r[1] << 8);
    const uint16_t number = static_cast<uint16_t>(r[2] | r[3] << 8);
    std::string id;
    // The id ends at a NUL, at the end of the record or after 248 characters, whichever comes
    // first, so an unterminated text is not read past the record.
    for (size_t i = 4; i < length && i < 4 + 248 && r[i] != 0; ++i) id.push_back(static_cast<char>(r[i]));
    // Taken before the bus is appended, so the first bus is 0. The same number becomes its line
    // and the end of its display name.
    const int k = static_cast<int>(buses.size());
    auto bus = std::make_shared<PhoenixContactPLCNextBus>(k);
    bus->set_bus_identity(id, number, fmt::format(L"DALI-Bus {}", k));
    bus->firmware = version;
    bus->set_valid(device_valid::firmware);
    if (auto* s = dynamic_cast<DALIBusSettings*>(bus->settings.get())) {
        s->vendor_name = L"Phoenix Contact";
        s->set_valid(bus_settings_valid::vendor_name);
    }
    if (const device_ptr self = weak_from_this().lock()) bus->set_parent(self);
    // A bus sends through its own interface field: without the controller's
    // a refreshed bus could not send until the file was saved and loaded.
    bus->set_bus_interface(bus_interface);
    buses.push_back(bus);
}

void PhoenixContactPLCNext::refresh_from_interface()
{
    auto* server = dynamic_cast<Braxmoor*>(bus_interface.get());
    if (!server) return;
    port_id = server->port_id();
    interface_type = server->interface_type();
    // Everything below needs a connected server. Without a port handle the host, port, name and
    // buses stay as they were.
    if (server->port_handle() == 0) return;
    host = server->host();
    port = server->opc_ua_port();
    // The controller's records go through the feature request itself: the
    // bus server counts the text records as its whole text room, which the
    // bounded copy of `get_device_features` takes for an overlong answer.
    feature_request request;
    request.feature = 2;
    // If the question fails or has no data, the node keeps the name it has.
    if (server->CDALIdll::get_device_features(request, -1) > 0 && request.result > 0) {
        size_t at = 0;
        name = utf8_to_wstring(bounded_feature_text(request, at));
    }
    request = {};
    request.feature = 6;
    // Stays 0 when the answer is shorter than four bytes, and then no bus is asked for.
    uint32_t count = 0;
    if (server->CDALIdll::get_device_features(request, -1) >= 4 && request.result >= 4)
        std::memcpy(&count, request.data, 4);
    // The index travels in two bytes, low byte first: 300 is sent as 0x2C, 0x01. The second limit
    // ends the loop in time when the controller reports an absurd count.
    for (uint32_t i = 0; i < count && i < 0xFFFF; ++i) {
        request = {};
        request.feature = 7;
        request.data[0] = static_cast<uint8_t>(i);
        request.data[1] = static_cast<uint8_t>(i >> 8);
        // One bus that doesn't answer is passed over; the loop goes on with the next index.
        if (server->CDALIdll::get_device_features(request, -1) <= 0 || request.result <= 0) continue;
        add_bus_from_record(request.data, std::min<size_t>(size_t(request.result), sizeof request.data));
    }
}

void PhoenixContactPLCNext::Serialize(CArchive& ar)
{
    CDALINetwork::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_magic);
        ar.write_u32(record_version);
        write_text(ar, host);
        ar.write_u16(port);
        ar.write_u32(static_cast<uint32_t>(buses.size()));
        for (const auto& b : buses) b->Serialize(ar);
        return;
    }
    uint32_t version = 0;
    read_record_start(ar, record_magic, record_version, version);
    if (version == 0) return;
    host = read_text(ar);
    port = ar.read_u16();
    auto bus = DALIInterfacesRepository::instance().get_plc_next_interface(host, port);
    if (!bus) {
        auto server = std::make_shared<Braxmoor>();
        server->open_host(host, port, false);
        server->cache_interface_identity();
        bus = server;
    }
    // Set after host and port are read, since they select the interface, and before the buses are
    // loaded, since each of them gets it in the loop below.
    set_bus_interface(bus);
    const uint32_t n = ar.read_count(8);
    buses.clear();
    const device_ptr self = shared_from_this();
    for (uint32_t m = 0; m < n; ++m) {
        auto b = std::make_shared<PhoenixContactPLCNextBus>(static_cast<int>(m));
        b->set_bus_interface(bus_interface);
        b->Serialize(ar);
        b->set_parent(self);
        buses.push_back(b);
    }
}

// ---- PLCnext bus ----

// The controller takes a send's line as the index of its DALI server
// instance; the send takes it from the line index.
PhoenixContactPLCNextBus::PhoenixContactPLCNextBus(int index)
{
    line = static_cast<uint8_t>(index);
    line_index = line;
    type = internal_type;
    set_oem_code(plc_brand, true);
}

// The pointer is borrowed and does not keep the controller alive. It is null while the bus has no
// parent or the parent is of another type, so callers have to check it.
PhoenixContactPLCNext* PhoenixContactPLCNextBus::get_controller() const
{
    return dynamic_cast<PhoenixContactPLCNext*>(get_parent().get());
}

// A bus has no offline state of its own: it reports its controller's, and false without one.
bool PhoenixContactPLCNextBus::is_offline() const
{
    const auto* controller = get_controller();
    return controller && controller->is_offline();
}

// Acts on the controller and therefore on all its buses at once; without a controller the call
// does nothing.
void PhoenixContactPLCNextBus::set_offline(bool offline)
{
    if (auto* controller = get_controller()) controller->set_offline(offline);
}

// The index 0 is only a start value for the constructor. The parent is not set here; assign_from
// does that when it copies the buses.
std::shared_ptr<CDALINetwork> PhoenixContactPLCNextBus::clone() const
{
    auto copy = std::make_shared<PhoenixContactPLCNextBus>(0);
    copy->copy_network_from(*this);
    copy->node_id = node_id;
    copy->bus_number = bus_number;
    return copy;
}

void PhoenixContactPLCNextBus::set_bus_identity(const std::string& id, uint16_t number, const std::wstring& display_name)
{
    node_id = id;
    bus_number = number;
    // A fixed name survives a refresh, while the id and the bus number are always taken over.
    if (!(node_flags & node_flag::name_fixed)) name = display_name;
}

void PhoenixContactPLCNextBus::Serialize(CArchive& ar)
{
    CDALINetwork::Serialize(ar);
    // Files of earlier versions hold 0 for every bus.
    line_index = line;
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        write_text(ar, node_id);
        ar.write_u16(bus_number);
        ar.write_u32(static_cast<uint32_t>(children.size()));
        for (const auto& child : children) child->Serialize(ar);
        return;
    }
    // Read as signed, so 0 and negative values both mean a bus with nothing after its version, and
    // only values above the own version are refused.
    const int32_t version = ar.read_i32();
    if (version > static_cast<int32_t>(record_version)) throw CUserException(platform::file_newer_version_text_id);
    if (version <= 0) return;
    node_id = read_text(ar);
    bus_number = ar.read_u16();
    const uint32_t count = ar.read_count(8);
    const device_ptr self = shared_from_this();
    std::vector<device_ptr> read;
    for (uint32_t i = 0; i < count; ++i) {
        // The device becomes a child before its record is read. Its line is set afterwards, so the
        // line of the bus wins over whatever the record put there.
        auto device = std::make_shared<CDALIDevice>(0, no_short_address, 0, 0, self);
        add_child(device);
        device->Serialize(ar);
        device->line = line;
        read.push_back(device);
    }
    // A second pass, run only when every device of the bus has been read.
    for (const auto& d : read) d->share_settings_with_parts();
}

// Makes the two top-level nodes only. Other kinds give null; bus nodes come from their controller
// when it loads, refreshes or copies.
std::shared_ptr<CDALINetwork> make_plc_network(int kind)
{
    if (kind == node_kind::plc_network) return std::make_shared<PhoenixContactPLCNext>();
    if (kind == node_kind::plc_multi_module_network) return std::make_shared<PhoenixContactMMNetwork>();
    return nullptr;
}
