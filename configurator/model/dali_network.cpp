/*
 * Builds and maintains the node of one bus: its interface, its name, and the name and in-use
 * tables of its groups. The interface is reached only through the callbacks in network_hooks(),
 * each tested before it is called, so an uninstalled callback leads to a fallback and not to a
 * failure. Construction binds an interface first and derives the node's name from it afterwards.
 * Group accessors check the index before touching a table, while the copy and swap methods work on
 * whole tables. Loading fills a separate network and takes over its contents only at the end.
 */
#include "configurator/model/dali_network.h"

#include <algorithm>

DALI_IMPLEMENT_SERIAL(CDALINetwork, "CDALINetwork", 1)

namespace {

constexpr bool in_range(int value, int count) { return value >= 0 && value < count; }

std::wstring gear_number_text(int group) { return L"G" + std::to_wstring(group); }
std::wstring dali24_number_text(int group) { return L"G" + std::to_wstring(group) + L"\u00B2"; }

// The smallest stored pair: a zero-length narrow string and the in-use word.
constexpr size_t min_group_pair_bytes = 1 + 4;

// A type id for a network on the virtual bus read from files of before the
// id existed.
constexpr int32_t virtual_bus_network_type = 416;

}  // namespace

// The function-local static is constructed on first use, so code that installs callbacks during
// static initialisation finds a finished object. Callers get the one shared instance by reference,
// and a callback replaced here takes effect for every network at its next call.
network_services& network_hooks()
{
    static network_services services;
    return services;
}

namespace {

bool german_ui()
{
    // Without a callback the answer is German.
    const auto& german = network_hooks().german_ui;
    return !german || german();
}

// The two texts of the default names (string resources 164 and 165).
constexpr const wchar_t* group_text[2] = {L"Gruppe ", L"Group "};
constexpr const wchar_t* scene_text[2] = {L"Szene ", L"Scene "};

}  // namespace

std::wstring default_group_name(int group) { return group_text[german_ui() ? 0 : 1] + std::to_wstring(group); }
std::wstring default_scene_name(int scene) { return scene_text[german_ui() ? 0 : 1] + std::to_wstring(scene); }

// Only an exact match counts: for group 3 "Gruppe 3" and "Group 3" are defaults, while an empty
// text or "Group 4" is not.
bool is_default_text_of_group(const std::wstring& text, int group)
{
    for (const wchar_t* prefix : group_text)
        if (text == prefix + std::to_wstring(group)) return true;
    return false;
}

CDALINetwork::CDALINetwork() : CDALINetwork(int32_t{-1}) {}

CDALINetwork::CDALINetwork(int32_t port)
{
    // In a constructor this virtual call runs the version of this class, even while a derived
    // network is being built. An override in a derived class must be called from that class's own
    // constructor.
    reset_to_defaults(port);
    make_bus_settings();
}

CDALINetwork::CDALINetwork(std::shared_ptr<BaseDALIBusInterface> bus) : bus_interface(std::move(bus))
{
    const network_services& s = network_hooks();
    if (bus_interface && s.server_port) {
        // An empty answer leaves port_id and interface_type at their initial -1 and the device
        // type as the base class set it.
        if (const auto port = s.server_port(*bus_interface)) {
            port_id = port->first;
            interface_type = port->second;
            // Interface types 20 and 22 select a device type only with a port from 1 to 255. The
            // type chosen here survives the reset below, which does not write that field.
            if (port_id >= 1 && port_id <= 255) {
                if (interface_type == 20) type = 458;
                if (interface_type == 22) type = 480;
            }
        }
    }
    // reset_to_defaults forgets the interface type; a network built on an
    // interface must keep the type of the interface it was built on.
    const int32_t kept_type = interface_type;
    // The port number 1 matters only when the constructor was given a null interface: the reset
    // then stores it and looks for an interface registered under it. With an interface present the
    // argument is ignored.
    reset_to_defaults(1);
    interface_type = kept_type;
    make_bus_settings();
}

CDALINetwork::~CDALINetwork()
{
    // The children are released while the interface is still held. Left to the automatic order,
    // bus_interface would go first, because members of this class are destroyed before those of
    // the base class that holds the children.
    children.clear();
    bus_interface.reset();
}

void CDALINetwork::make_bus_settings()
{
    const auto& make = network_hooks().make_bus_settings;
    if (make) settings = make();
}

// Both kinds of group get the same default wording, so entry 3 of either table reads "Gruppe 3" or
// "Group 3". All in-use words go back to 0.
void CDALINetwork::set_defaults_of_names()
{
    for (int i = 0; i < scenes; ++i) scene_names[static_cast<size_t>(i)] = default_scene_name(i);
    for (int i = 0; i < gear_groups; ++i) group_names[static_cast<size_t>(i)] = default_group_name(i);
    for (int i = 0; i < dali24_groups; ++i) dali24_group_names[static_cast<size_t>(i)] = default_group_name(i);
    group_in_use.fill(0);
    dali24_group_in_use.fill(0);
}

// Restores names, in-use words, interface type and short address, but leaves the children and the
// bridge fields alone. An interface already held is kept together with its port_id; only a network
// without one takes the given port and looks it up.
void CDALINetwork::reset_to_defaults(int32_t port)
{
    set_defaults_of_names();
    interface_type = -1;
    short_address = no_short_address;
    if (!bus_interface) {
        port_id = port;
        const auto& find = network_hooks().find_registered;
        if (find) {
            auto [found, found_type] = find(port);
            // When nothing is registered under the port, the interface stays null and
            // interface_type stays -1.
            if (found) {
                bus_interface = std::move(found);
                interface_type = found_type;
            }
        }
    }
    // This must follow the lookup, since the name is derived from the interface found there.
    update_name_from_interface();
}

// The kind is worked out anew at each call, so it follows a change of interface. Without an
// interface or without the callback the node counts as an ordinary bus network.
int CDALINetwork::get_node_kind() const
{
    const auto& simulated = network_hooks().is_simulated;
    return bus_interface && simulated && simulated(*bus_interface) ? node_kind::virtual_bus_network
                                                                   : node_kind::bus_network;
}

// Replaces whatever name the node has, so callers that want to keep a name the user typed must
// test for it first, as set_bus_interface does. Without an interface the name stays.
void CDALINetwork::update_name_from_interface()
{
    if (!bus_interface) return;
    const network_services& s = network_hooks();
    if (s.is_simulated && s.is_simulated(*bus_interface)) {
        name = german_ui() ? L"Virtueller DALI-Bus" : L"Virtual DALI Bus";
        return;
    }
    if (s.server_name)
        if (auto text = s.server_name(*bus_interface, *this)) name = std::move(*text);
}

bool CDALINetwork::uses_same_interface(const std::shared_ptr<CDALINetwork>& other) const
{
    const auto& identity = network_hooks().server_identity;
    if (!other || !identity || !bus_interface || !other->bus_interface) return false;
    const int kind = get_node_kind();
    // Kinds are compared before identities because the kind decides which identity field is
    // meaningful.
    if (kind != other->get_node_kind()) return false;
    const auto mine = identity(*bus_interface);
    const auto theirs = identity(*other->bus_interface);
    if (!mine || !theirs || mine->interface_type != theirs->interface_type) return false;
    if (kind == node_kind::bus_network) return mine->serial == theirs->serial;
    if (kind == node_kind::multi_line_gateway) return mine->gateway_address == theirs->gateway_address;
    // Two virtual buses end here and never count as the same bus, not even when both nodes hold
    // the same interface object.
    return false;
}

void CDALINetwork::set_initialise_extension(bool on)
{
    const auto& hook = network_hooks().set_initialise_extension;
    if (bus_interface && hook) hook(*bus_interface, on);
}

// Only the cached type is forgotten; the interface object and port_id stay. The result is 1
// whether or not there was anything to close.
int CDALINetwork::close_interface_port()
{
    const auto& hook = network_hooks().close_port;
    if (bus_interface && hook) hook(*bus_interface);
    interface_type = -1;
    return 1;
}

void CDALINetwork::set_bus_interface(std::shared_ptr<BaseDALIBusInterface> bus)
{
    // The comparison has to come before the move, which leaves the parameter empty.
    const bool changed = bus != bus_interface;
    bus_interface = std::move(bus);
    const auto& forget = network_hooks().forget_interface_capabilities;
    // The callback runs after the new interface is in place, and not at all when the same one is
    // set again, so cached answers survive a repeated call.
    if (changed && forget) forget(*this);
    if (name.empty()) update_name_from_interface();
}

device_ptr CDALINetwork::getDevice(uint32_t unique_id) const
{
    return find_subdevice_recursively([&](const device_ptr& d) { return d->id == unique_id; });
}

// A null device gives a fixed German text whatever the language of the user interface; a missing
// callback gives an empty string.
std::wstring CDALINetwork::get_shared_device_default_name(const device_ptr& device) const
{
    if (!device) return L"unbekanntes DALI Ger\u00E4t";
    const auto& hook = network_hooks().default_device_name;
    return hook ? hook(*device) : std::wstring{};
}

void CDALINetwork::reset_device_names()
{
    // Without this test every name not marked as fixed would be overwritten with an empty string.
    if (!network_hooks().default_device_name) return;
    for (int address = 0; address < 64; ++address)
        for (const device_ptr& c : children)
            if (c->short_address == address && !(c->node_flags & node_flag::name_fixed)) {
                c->name = get_shared_device_default_name(c);
                break;
            }
}

// Finds the child of type 269 to 271 that belongs to a key of type 272. The identity values 0 and
// 0xFFFFFFFF are turned away before the search, as is any other type of key; the result is then
// null. If several children match, the one with the lowest short address wins.
device_ptr CDALINetwork::find_bridge_master(const CDALIDevice* key) const
{
    if (!key || key->type != 272 || key->ident_low == 0 || key->ident_low == 0xFFFFFFFF) return nullptr;
    // Clearing the two lowest bits maps four consecutive identities to one master: keys 0x1234 to
    // 0x1237 all look for 0x1234.
    const uint32_t master_ident = key->ident_low & ~uint32_t{3};
    for (int address = 0; address < 64; ++address)
        for (const device_ptr& c : children)
            if (c->short_address == address && c->type >= 269 && c->type <= 271 && c->ident_low == master_ident)
                return c;
    return nullptr;
}

// For group 3 named "Hall", style 0 gives "Hall", style 1 "(G3) Hall", style 3 "Hall (G3)" and any
// other style "G3".
std::wstring CDALINetwork::format_group_name(int group, int style) const
{
    const std::wstring number = gear_number_text(group);
    if (!in_range(group, gear_groups)) return number;
    const std::wstring& stored = group_names[static_cast<size_t>(group)];
    switch (style) {
    case 0: return stored;
    case 1: return L"(" + number + L") " + stored;
    case 3: return stored + L" (" + number + L")";
    default: return number;
    }
}

// Unlike format_group_name, style 1 gives just the number here. The result is 1 even for a group
// out of range, so it cannot be used to test the index.
int CDALINetwork::get_group_name(int group, std::wstring& out, int style) const
{
    const std::wstring number = gear_number_text(group);
    if (!in_range(group, gear_groups)) {
        out = number;
        return 1;
    }
    const std::wstring& stored = group_names[static_cast<size_t>(group)];
    out = style == 0 ? stored : style == 3 ? stored + L" (" + number + L")" : number;
    return 1;
}

// The result is 1 even when the index is out of range and nothing was stored. The in-use word is
// not changed by naming a group.
int CDALINetwork::set_group_name(int group, const std::wstring& text)
{
    if (in_range(group, gear_groups)) group_names[static_cast<size_t>(group)] = text;
    return 1;
}

// Style 3 puts a colon before the bracket, as in "Hall: (G3²)", whereas get_dali24_group_text
// leaves it out.
std::wstring CDALINetwork::get_dali24_group_name(int group, int style) const
{
    const std::wstring number = dali24_number_text(group);
    if (!in_range(group, dali24_groups)) return number;
    const std::wstring& stored = dali24_group_names[static_cast<size_t>(group)];
    switch (style) {
    case 0: return stored;
    case 1: return number + L": " + stored;
    case 3: return stored + L": (" + number + L")";
    default: return number;
    }
}

int CDALINetwork::get_dali24_group_text(int group, std::wstring& out, int style) const
{
    // The two ends of the range differ: above 31 the result is 0 and out keeps its old content,
    // while a negative number is written as text with result 1.
    if (group > 31) return 0;
    const std::wstring number = dali24_number_text(group);
    if (group < 0) {
        out = number;
        return 1;
    }
    const std::wstring& stored = dali24_group_names[static_cast<size_t>(group)];
    out = style == 0 ? stored : style == 1 ? number + L": " + stored : style == 3 ? stored + L" (" + number + L")" : number;
    return 1;
}

int CDALINetwork::set_dali24_group_name(int group, const std::wstring& text)
{
    if (in_range(group, dali24_groups)) dali24_group_names[static_cast<size_t>(group)] = text;
    return 1;
}

bool CDALINetwork::is_default_group_name(int group) const
{
    return in_range(group, gear_groups) && is_default_text_of_group(group_names[static_cast<size_t>(group)], group);
}

int32_t CDALINetwork::get_group_in_use(int group) const
{
    return in_range(group, gear_groups) ? group_in_use[static_cast<size_t>(group)] : 0;
}

void CDALINetwork::set_group_in_use(int group, int32_t in_use)
{
    if (in_range(group, gear_groups)) group_in_use[static_cast<size_t>(group)] = in_use;
}

int32_t CDALINetwork::get_dali24_group_in_use(int group) const
{
    return in_range(group, dali24_groups) ? dali24_group_in_use[static_cast<size_t>(group)] : 0;
}

void CDALINetwork::set_dali24_group_in_use(int group, int32_t in_use)
{
    if (in_range(group, dali24_groups)) dali24_group_in_use[static_cast<size_t>(group)] = in_use;
}

namespace {

// Moves a name and marks the target as used and the source as free. The target's former name is
// lost, and the source ends up empty, not with its default text. An index out of range returns
// false before anything is changed. Only the tables change; devices are not touched here.
template <size_t N>
bool move_in(std::array<std::wstring, N>& names, std::array<int32_t, N>& in_use, int from, int to)
{
    if (!in_range(from, static_cast<int>(N)) || !in_range(to, static_cast<int>(N))) return false;
    // Moving a group onto itself must not reach the code below, which would clear its name and
    // mark it as free.
    if (from == to) {
        in_use[static_cast<size_t>(to)] = 1;
        return true;
    }
    names[static_cast<size_t>(to)] = std::move(names[static_cast<size_t>(from)]);
    // A moved-from string has an unspecified value, so the source is emptied explicitly.
    names[static_cast<size_t>(from)].clear();
    in_use[static_cast<size_t>(to)] = 1;
    in_use[static_cast<size_t>(from)] = 0;
    return true;
}

}  // namespace

bool CDALINetwork::move_group(int from, int to) { return move_in(group_names, group_in_use, from, to); }

bool CDALINetwork::move_dali24_group(int from, int to)
{
    return move_in(dali24_group_names, dali24_group_in_use, from, to);
}

// The names become empty and do not return to the default texts, so is_default_group_name is false
// for each group afterwards.
void CDALINetwork::clear_group_names()
{
    for (auto& n : group_names) n.clear();
    group_in_use.fill(0);
}

void CDALINetwork::clear_dali24_group_names()
{
    for (auto& n : dali24_group_names) n.clear();
    dali24_group_in_use.fill(0);
}

void CDALINetwork::swap_names_with(const std::shared_ptr<CDALINetwork>& other)
{
    // Swapping with itself would be pointless work, and a null partner leaves this network
    // unchanged.
    if (!other || other.get() == this) return;
    scene_names.swap(other->scene_names);
    group_names.swap(other->group_names);
    group_in_use.swap(other->group_in_use);
    dali24_group_names.swap(other->dali24_group_names);
    dali24_group_in_use.swap(other->dali24_group_in_use);
}

// The interface, port and bridge fields are not exchanged here: each node stays on its bus while
// the configuration changes places.
void CDALINetwork::swap_with(const std::shared_ptr<CDALINetwork>& other)
{
    if (!other || other.get() == this) return;
    swap_children(*other);
    swap_names_with(other);
}

void CDALINetwork::refresh_devices()
{
    for (const device_ptr& d : filter_subdevices_recursively([](const device_ptr&) { return true; }))
        d->refresh_image_index();
    tree_changed = true;
}

// The interface pointer is shared, not duplicated, so both networks then send through the same
// object.
void CDALINetwork::assign_network_fields(const CDALINetwork& s)
{
    port_id = s.port_id;
    interface_type = s.interface_type;
    bus_interface = s.bus_interface;
    bridge_line_mask = s.bridge_line_mask;
    bridge_present = s.bridge_present;
    redetect_bridge_on_loss = s.redetect_bridge_on_loss;
    bridge_retry_enabled = s.bridge_retry_enabled;
    bridge_io_mode = s.bridge_io_mode;
    last_bridge_check = s.last_bridge_check;
    scene_names = s.scene_names;
    group_names = s.group_names;
    group_in_use = s.group_in_use;
    dali24_group_names = s.dali24_group_names;
    dali24_group_in_use = s.dali24_group_in_use;
}

void CDALINetwork::copy_network_from(const CDALINetwork& source)
{
    if (&source == this) return;
    assign_with_new_id(source);
    assign_network_fields(source);
}

// Passes on the bridge flags but not last_bridge_check, which assign_network_fields does copy.
void CDALINetwork::copy_bridge_state_to(CDALINetwork& target) const
{
    if (&target == this) return;
    copy_to(target);
    target.bridge_present = bridge_present;
    target.bridge_line_mask = bridge_line_mask;
    target.bridge_io_mode = bridge_io_mode;
    target.redetect_bridge_on_loss = redetect_bridge_on_loss;
    target.bridge_retry_enabled = bridge_retry_enabled;
}

// The result is a plain CDALINetwork, so a derived class has to override this to keep its own
// type.
std::shared_ptr<CDALINetwork> CDALINetwork::clone() const
{
    auto copy = std::make_shared<CDALINetwork>();
    copy->copy_network_from(*this);
    return copy;
}

// The record holds magic, version, name, the two counted group tables, the device record and an
// interface marker with an optional interface record. Version 1 ends after the groups, version 2
// adds the device record and version 3 the marker. Any change to the order of writing needs the
// same change in the reading half and a new version number.
void CDALINetwork::Serialize(platform::CArchive& ar)
{
    const network_services& s = network_hooks();
    if (ar.IsStoring()) {
        ar.write_i32(record_magic);
        ar.write_i32(record_version);
        ar.write_string(name);
        // The table size is written along so that the reader can cope with a count that differs
        // from its own.
        ar.write_i32(gear_groups);
        for (int g = 0; g < gear_groups; ++g) {
            ar.write_string(group_names[static_cast<size_t>(g)]);
            ar.write_i32(group_in_use[static_cast<size_t>(g)]);
        }
        ar.write_i32(dali24_groups);
        for (int g = 0; g < dali24_groups; ++g) {
            ar.write_string(dali24_group_names[static_cast<size_t>(g)]);
            ar.write_i32(dali24_group_in_use[static_cast<size_t>(g)]);
        }
        CDALIDevice::Serialize(ar);
        // A marker without the record behind it would make the file unreadable.
        const bool with_interface = bus_interface && s.serialize_interface;
        ar.write_i32(with_interface ? interface_marker : 0);
        if (with_interface) s.serialize_interface(*bus_interface, ar);
        return;
    }

    if (ar.read_i32() != record_magic) return;  // no network record: keep the defaults
    const int32_t version = ar.read_i32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    if (version < 0) throw platform::CUserException(platform::file_structure_text_id);
    // A version 0 record has nothing after its version number that is read here; it only empties
    // the name.
    if (version == 0) {
        name.clear();
        return;
    }

    // Everything is read into a staging copy first and taken over only when
    // the whole record has been read, so a broken file leaves this node as
    // it was.
    auto staged = std::make_shared<CDALINetwork>(int32_t{-1});
    // Start from this node's own fields, because a version 1 record brings no device record and
    // the commit below copies all of these fields back.
    static_cast<dali_device_fields&>(*staged) = *this;
    staged->name = ar.read_string();
    const auto read_groups = [&](auto& names, auto& in_use) {
        const uint32_t count = ar.read_count(min_group_pair_bytes);
        for (uint32_t g = 0; g < count; ++g) {
            std::wstring text = ar.read_string();
            const int32_t used = ar.read_i32();
            // Surplus pairs are read and dropped to keep the archive position right: with a count
            // of 20 for 16 gear groups, pairs 16 to 19 are consumed but not stored.
            if (g < names.size()) {
                names[g] = std::move(text);
                in_use[g] = used;
            }
        }
    };
    // Preloading the present values covers a shorter table: with a count of 10, groups 10 to 15
    // keep what this node had.
    staged->group_names = group_names;
    staged->group_in_use = group_in_use;
    staged->dali24_group_names = dali24_group_names;
    staged->dali24_group_in_use = dali24_group_in_use;
    read_groups(staged->group_names, staged->group_in_use);
    read_groups(staged->dali24_group_names, staged->dali24_group_in_use);
    if (version >= 2) staged->CDALIDevice::Serialize(ar);
    bool read_interface = false;
    if (version == 3) {
        const int32_t marker = ar.read_i32();
        if (marker == interface_marker) {
            // A file with an interface record can be loaded only into a node that already has its
            // interface; otherwise the length of that record is unknown and loading stops.
            if (!bus_interface || !s.serialize_interface)
                throw platform::CUserException(platform::file_structure_text_id);
            // This reads into the live interface, not into the staged copy. It is the last read of
            // the record.
            s.serialize_interface(*bus_interface, ar);
        }
        read_interface = true;
    }

    const uint32_t keep_id = id;
    static_cast<dali_device_fields&>(*this) = *staged;
    // The field copy above also overwrites the id, so it is put back and lookups by the node's
    // present id still work.
    id = keep_id;
    if (version >= 2) {
        // The former children move into the staged copy and are released with it.
        children.swap(staged->children);
        // The loaded children were read under the staged node and need this one as their parent.
        // The node must be owned by a shared_ptr here, otherwise lock() gives null and the
        // children get no parent.
        for (const device_ptr& c : children) c->set_parent(weak_from_this().lock());
    }
    group_names = staged->group_names;
    group_in_use = staged->group_in_use;
    dali24_group_names = staged->dali24_group_names;
    dali24_group_in_use = staged->dali24_group_in_use;
    // This applies to every version 3 record, also one whose marker says that no interface record
    // follows.
    if (read_interface) bridge_present = 1;
    // The kind comes from the interface this node holds now, and a type other than 0 from the file
    // is left alone.
    if (type == 0 && get_node_kind() == node_kind::virtual_bus_network) type = virtual_bus_network_type;
}
