/*
 * Turns the network list into a tree of nodes and serves it to the view as an item model. A
 * refresh asks the interfaces for their state, builds a complete wanted tree while the list is
 * locked, then merges it into the live tree, so that rows which stay keep their nodes. Model
 * indexes carry raw node pointers, which is why kept rows are altered in place and never rebuilt.
 * The same pass refills the lookups from id to device and to network, which hold weak references
 * and do not keep anything alive. Renames and drops are not carried out here: they go to
 * callbacks, and the rows follow with the next refresh or single-device update.
 */
#include "configurator/tree/device_tree_model.h"
#include "configurator/tree/tree_network_commands.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>
#include <bit>
#include <mutex>
#include <unordered_set>

#include "common/text/text.h"
#include "configurator/adapters/control_device_adapters.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/features.h"
#include "configurator/sending/network_list.h"
#include "configurator/tree/tree_commands.h"

// One row of the tree, or its invisible root. Each node is a heap object owned by its parent's
// list, so its address survives moves within that list; model indexes depend on this. Destroying a
// node leaves the indexes that point to it dangling, so removals have to be announced through the
// model's row signals.
struct device_tree_model::node {
    int kind = 0;
    // What it counts depends on the kind: a device id, a network id, or the group number for a
    // group folder. A parts folder has the id of the unit it was made for; a container shown for a
    // single line keeps 0.
    uint32_t id = 0;
    // The network the row belongs to, 0 when the row must not name one.
    uint32_t network_id = 0;
    // Set on device rows, and on parts folders to their first unit; 0 on networks and group
    // folders.
    uint32_t device_id = 0;
    // Kept as the device gives it; the view's copy is made when it asks.
    std::wstring text;
    // The icon and colour numbers are handed to the view unchanged through their roles.
    int colour = 0;
    int icon = -1;
    uint32_t badges = 0;
    // The group numbers the badges show, as a mask (the list is made when
    // the view asks).
    uint16_t groups = 0;
    // The device a new item was made from; read only while the refresh that
    // made it holds the network list's lock.
    const CDALIDevice* source = nullptr;
    // A plain back pointer, null on the root. It has to be set wherever a node enters a list
    // without add(), or index_of() cannot find the row.
    node* parent = nullptr;
    std::vector<std::unique_ptr<node>> children;

    // Identity, apart from appearance: the kind is needed because gear group 3 and control group 3
    // of one network have the same id.
    bool same_item(const node& o) const { return kind == o.kind && id == o.id; }
    // Decides whether a kept row is repainted. Children are left out, since reconcile() visits
    // them by itself.
    bool same_look(const node& o) const
    {
        return colour == o.colour && badges == o.badges && icon == o.icon && groups == o.groups &&
               network_id == o.network_id && text == o.text;
    }
    // Leaves kind, id, parent and children alone, so the node stays the same row. The text is
    // swapped rather than copied, which spoils the other node; that one is thrown away after the
    // merge.
    void take_look(node& o)
    {
        text.swap(o.text);
        colour = o.colour;
        icon = o.icon;
        badges = o.badges;
        groups = o.groups;
        network_id = o.network_id;
        device_id = o.device_id;
    }
    node& add(std::unique_ptr<node> child)
    {
        child->parent = this;
        children.push_back(std::move(child));
        return *children.back();
    }
};

namespace {

// Classes in the order the tree lists them; devices of other classes are
// not shown.
constexpr int class_order[] = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 257};
// Devices of this type sort ahead of every class and also stand in front of the group folders.
constexpr int first_type = 355;

// Position in the list above, used as the sort key: class 7 gives 0, class 0 gives 1, class 257
// gives 16. A class that is not listed gives -1, which hides the device.
int class_rank(int device_class)
{
    for (size_t i = 0; i < std::size(class_order); ++i)
        if (class_order[i] == device_class) return static_cast<int>(i);
    return -1;
}

// The shown children in tree order; pointers into the holder's list, which
// the caller's lock keeps unchanged.
std::vector<const std::shared_ptr<CDALIDevice>*> ordered_children(const CDALIDevice& holder)
{
    std::vector<const std::shared_ptr<CDALIDevice>*> shown;
    shown.reserve(holder.get_children().size());
    // Null entries are dropped here, so the comparison may dereference freely. Leaving out a
    // device also leaves out everything below it, because the tree descends only through shown
    // devices.
    for (const auto& child : holder.get_children())
        if (child && class_rank(child->device_class) >= 0) shown.push_back(&child);
    // First the special type, then the class rank, then the short address. Devices equal in all
    // three keep the holder's order because the sort is stable, so their rows do not jump between
    // refreshes.
    const auto before = [](const std::shared_ptr<CDALIDevice>* pa, const std::shared_ptr<CDALIDevice>* pb) {
        const CDALIDevice& a = **pa;
        const CDALIDevice& b = **pb;
        const bool fa = a.type == first_type, fb = b.type == first_type;
        if (fa != fb) return fa;
        const int ra = class_rank(a.device_class), rb = class_rank(b.device_class);
        if (ra != rb) return ra < rb;
        return a.short_address < b.short_address;
    };
    // Networks mostly hold their devices in this order already.
    if (!std::is_sorted(shown.begin(), shown.end(), before)) std::stable_sort(shown.begin(), shown.end(), before);
    return shown;
}

// The text as the view shows it. Item texts are short and nearly always in
// the basic plane: those are narrowed in one pass; anything else goes
// through Qt's decoder.
QString view_text(const std::wstring& text)
{
    // One UTF-16 unit is reserved per wide character, which holds only while every character fits
    // into one unit. The loop checks that before each write and otherwise drops the half-filled
    // string for the full conversion.
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (const wchar_t c : text) {
        const auto code = static_cast<uint32_t>(c);
        if (code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) return QString::fromStdWString(text);
        *to++ = static_cast<char16_t>(code);
    }
    return out;
}

// Gear and Korrel switch devices are members of gear groups.
bool in_gear_groups(const CDALIDevice& device)
{
    return device.device_class == device_class::control_gear || is_korrel_switch_device(device);
}

// Wider than the check above: control devices count too, though their groups are a separate set
// with folders of their own.
bool has_group_folders(const CDALIDevice& device)
{
    return in_gear_groups(device) || device.device_class == device_class::dali2_control_device;
}

}  // namespace

// Returns 0 for other classes, so callers need not test the class first. The instances badge does
// not depend on the settings, and so it is still returned when those are absent or cannot be read.
uint32_t control_device_badges(const CDALIDevice& device, const tree_badge_sources& sources)
{
    if (device.device_class != device_class::dali2_control_device) return 0;
    uint32_t badges = 0;
    if (sources.all_instances_enabled && sources.all_instances_enabled(device)) badges |= tree_badge::instances_enabled;
    const dali24_device_parameters_adapter parameters(device.settings.get());
    if (!parameters.is_valid()) return badges;
    try {
        // Without the capabilities nothing is known about the controller, and "not present" must
        // not be claimed; the two controller badges are therefore left off.
        if (!parameters.has_device_capabilities()) return badges;
        if (!parameters.has_application_controller())
            badges |= tree_badge::no_controller;
        else if (parameters.has_application_controller_enabled() && parameters.get_application_controller_enabled() == 0)
            badges |= tree_badge::controller_disabled;
    } catch (const adapter_error&) {
        // Settings of another class or without the cells show no badge.
    }
    return badges;
}

// Builds one row for each legend entry that shares a bit with the badges. The group numbers come
// from the list, not from the bits, because the badge bits tell only how many groups there are.
QString badge_hint_text(uint32_t badges, const QVariantList& groups, bool german)
{
    struct legend {
        uint32_t bits;
        const char* german;
        const char* english;
    };
    // In the order the hint lists them.
    static const legend legends[] = {
        {tree_badge::bus_powered, "Der DALI Bus ist versorgt.", "The DALI bus is powered."},
        {tree_badge::bus_not_powered, "Der DALI Bus ist nicht versorgt.", "The DALI bus is not powered."},
        {tree_badge::polarity_reversed, "DALI Bus Versorgung ist verpolt", "DALI bus polarity is reversed"},
        {tree_badge::flash, "Interner Flash-Speicher ist verfügbar.", "Internal flash memory is available."},
        {tree_badge::instances_enabled, "Alle Instanzen sind aktiviert.", "All Instances are enabled."},
        {tree_badge::no_controller, "Application Controller ist nicht vorhanden.", "Application Controller is not present."},
        {tree_badge::controller_disabled, "Application Controller ist deaktiviert.", "Application Controller is disabled."},
        {tree_badge::no_connection, "Keine Verbindung zum DALI-Bus.", "No connection to the DALI bus."},
        // The single many-groups badge and the number badges of up to four
        // groups: one row with every group number.
        {tree_badge::many_groups | tree_badge::group_numbers, "Geräte DALI Gruppen:", "Device DALI Groups:"},
        {1u << 12, "Verbunden mit der Tavrish Cloud", "Connected to Tavrish Cloud"},
        {1u << 13, "Verbunden mit der DALI-Schnittstelle", "Connected to the DALI interface"},
    };
    QStringList rows;
    for (const legend& l : legends) {
        if (!(badges & l.bits)) continue;
        QString row = QString::fromUtf8(german ? l.german : l.english);
        if (l.bits & tree_badge::many_groups) {
            int on_line = 0, line_limit = 5;
            for (int i = 0; i < groups.size(); ++i) {
                const bool last = i + 1 == groups.size();
                // The first line takes five numbers, since it also holds the label, and later
                // lines ten. The last number never starts a line of its own: six groups stay on
                // one line, and sixteen give five and then eleven.
                if (on_line == line_limit && !last) {
                    row += QStringLiteral("\n");
                    on_line = 0;
                    line_limit = 10;
                } else {
                    row += QLatin1Char(' ');
                }
                row += QString::number(groups[i].toInt());
                if (!last) row += QLatin1Char(',');
                ++on_line;
            }
        }
        rows << row;
    }
    return rows.join(QLatin1Char('\n'));
}

// The list is held by reference and must outlive the model. The tree is empty until the first
// refresh().
device_tree_model::device_tree_model(DALINetworkList& list, QObject* parent)
    : QAbstractItemModel(parent), list_(list), root_(std::make_unique<node>())
{
}

// Defined here because destroying the root needs the complete node type, which the header only
// declares.
device_tree_model::~device_tree_model() = default;

// The leading :: picks the free function; without it the call would find this method again and
// recurse without end.
uint32_t device_tree_model::device_group_mask(const CDALIDevice& device) { return ::device_group_mask(device); }

// The parts are added in a fixed order: role in front of the last bracket, then the serial number,
// then the offline mark. The role has to go in first, as the serial number brings another bracket
// that the search would find instead.
std::wstring device_tree_model::device_text(const CDALIDevice& device)
{
    std::wstring text;
    device.get_display_name(text, 1 | 4);
    // The two application-controller devices tell whether they lead the
    // bus, in front of the address.
    if (device.type == 426 || device.type == 477) {
        const dali24_device_parameters_adapter parameters(device.settings.get());
        if (parameters.is_valid() && parameters.has_application_controller_enabled()) {
            const wchar_t* role = parameters.get_application_controller_enabled() != 0 ? L"(MASTER)" : L"(SLAVE)";
            // Searches from the end because the name itself may contain brackets. "Controller (3)"
            // becomes "Controller (MASTER)(3)"; a text without a bracket gets the role at its end.
            const size_t at = text.rfind(L'(');
            text.insert(at == std::wstring::npos ? text.size() : at, role);
        }
    }
    if (device.is_slave_bridge() && device.is_behind_bridge()) {
        std::wstring serial;
        device.get_serial_number_text(serial, false);
        text += L" (S/N:" + serial + L")";
    }
    if (device.is_offline()) text += L":Offline";
    return text;
}

// The shown label, not the editable name: the numbers, addresses and offline marks added here must
// not get into a rename, so the edit role reads the name itself.
std::wstring device_tree_model::network_text(const CDALINetwork& network)
{
    const std::wstring offline = network.is_offline() ? L":Offline" : L"";
    switch (network.get_node_kind()) {
    case node_kind::multi_line_gateway: {
        const int instance = get_hollin_instance_number(network);
        std::wstring text = network.name;
        // A negative instance number means there is none, and the brackets are left out.
        if (instance >= 0) text += L" (" + std::to_wstring(instance) + L")";
        return text + offline;
    }
    case node_kind::gateway_line: {
        // Lines count on from the gateway's instance: four per gateway.
        const int instance = std::max(get_hollin_instance_number(network), 0);
        // Finds the position of the highest set bit in the line mask. With instance 1 and mask 4
        // the loop ends at 3, and the number is 1 * 4 + 3 - 1 = 6. A mask of 0 counts as the first
        // line, and a missing instance as 0.
        int bit = 0;
        for (uint32_t mask = network.line; mask; mask >>= 1) ++bit;
        const int number = instance * 4 + std::max(bit, 1) - 1;
        std::wstring text = (network.name.empty() ? std::wstring(L"DALI") : network.name) + L" (" +
                            std::to_wstring(number) + L")";
        // A line shows the offline state of its gateway, not its own.
        const auto gateway = container_of(network);
        if (gateway && gateway->is_offline()) text += L":Offline";
        return text;
    }
    case node_kind::plc_network:
    case node_kind::plc_bus:
    case node_kind::plc_multi_module_network:
    case node_kind::kirt_websocket_line: return network.name + offline;
    case node_kind::kirt_websocket_network: {
        const auto* display = dynamic_cast<const KIRT_Websocket_DALI_Network*>(&network);
        return network.name + L" @ " + (display ? utf8_to_wstring(display->url) : std::wstring()) + offline;
    }
    case node_kind::kirt_cloud_network: {
        // The cloud device's label stands for the name when it has one, its
        // account text in brackets.
        const auto* cloud = dynamic_cast<const KIRT_Tavrish_Cloud_DALI_Network*>(&network);
        std::wstring text = network.name;
        if (cloud && !cloud->first_text.empty()) text = utf8_to_wstring(cloud->first_text);
        return text + L" (" + (cloud ? utf8_to_wstring(cloud->second_text) : std::wstring()) + L")";
    }
    default: break;
    }
    // Names are tried in turn: the network's own, then one derived from its bus, then a fixed
    // text, so that no network appears as a blank row.
    std::wstring text = network.name;
    if (text.empty()) text = unnamed_bus_network_text(network);
    if (text.empty()) text = L"DALI Virtual Bus";
    // A bus-server interface whose port the library has not open.
    if (network.get_node_kind() == node_kind::bus_network)
        if (const auto* server = dynamic_cast<const Braxmoor*>(network.bus_interface.get()); server && server->port_id() == 0)
            text += L" (N/A)";
    return text + offline;
}

// Maps the network to the row kind that decides its icon, its badges and whether it is filled with
// lines or devices. Node kinds not named here, the multi-module PLC network among them, become
// plain networks.
int device_tree_model::network_kind(const CDALINetwork& network)
{
    switch (network.get_node_kind()) {
    case node_kind::multi_line_gateway: return tree_kind::gateway;
    case node_kind::gateway_line: return tree_kind::gateway_line;
    case node_kind::plc_network: return tree_kind::plc;
    case node_kind::plc_bus: return tree_kind::plc_bus;
    case node_kind::kirt_websocket_network: return tree_kind::websocket;
    case node_kind::kirt_websocket_line: return tree_kind::websocket_line;
    case node_kind::kirt_cloud_network: return tree_kind::cloud;
    default: return tree_kind::network;
    }
}

// Gives shared pointers, so the lines stay alive while the caller works on them. A network of
// another class gives an empty list, and callers skip null entries.
std::vector<std::shared_ptr<CDALINetwork>> device_tree_model::lines_of(const CDALINetwork& network)
{
    if (const auto* gateway = dynamic_cast<const DALIHollin*>(&network)) return gateway->get_lines();
    if (const auto* display = dynamic_cast<const KIRT_Websocket_DALI_Network*>(&network)) return display->get_lines();
    if (const auto* plc = dynamic_cast<const PhoenixContactPLCNext*>(&network))
        return {plc->buses.begin(), plc->buses.end()};
    return {};
}

// Null for anything that is not a line, and also for a line whose parent is not a network, so
// callers have to test the result.
std::shared_ptr<CDALINetwork> device_tree_model::container_of(const CDALINetwork& line)
{
    if (!tree_kind::is_line(network_kind(line))) return nullptr;
    return std::dynamic_pointer_cast<CDALINetwork>(line.get_parent());
}

bool device_tree_model::shows_in_parts_folder(const CDALIDevice& device)
{
    // A unit of a multi-unit type keeps its folder when it is the only one
    // (a driver in a colour mode answers as one unit): the folder does not
    // come and go with the unit count a read brings.
    return device.has_part_info() || device.is_multichannel_composite();
}

// Uses the default name, not the unit's own, because the folder stands for the device as a whole.
std::wstring device_tree_model::parts_folder_text(const CDALIDevice& device)
{
    std::wstring text;
    device.get_default_name(text, true);
    if (device.is_offline()) text += L":Offline";
    return text;
}

// Sets kind, icon, text and colour; the ids are left to the caller. A flagged part outranks
// offline, and offline outranks the colour of the class.
void device_tree_model::fill_parts_folder(node& n, const CDALIDevice& device) const
{
    n.kind = tree_kind::parts_folder;
    n.icon = tree_icon::parts_folder;
    n.text = parts_folder_text(device);
    n.colour = static_cast<int>(device.any_part_flagged() ? tree_colour::problem
                                : device.is_offline()     ? tree_colour::offline
                                : device.device_class == device_class::dali2_control_device ? tree_colour::control_device
                                                                                            : tree_colour::normal);
}

// Shared by the normal row, the row inside a group folder and the update of a single device. The
// network id, source and parent are not set here, so each caller must add what it needs.
void device_tree_model::fill_device_node(node& n, const CDALIDevice& device, bool in_group) const
{
    n.kind = tree_kind::device;
    n.id = device.id;
    n.device_id = device.id;
    n.text = device_text(device);
    n.icon = device.is_type_441_bridge() ? (device.is_master_bridge() ? tree_icon::master_bridge : tree_icon::slave_bridge)
                                         : device.image_index;
    // A problem outranks the offline colour, so a flagged device stays visible as such even when
    // it is offline.
    const bool problem = device.type == 249 || (device.node_flags & node_flag::highlight);
    n.colour = static_cast<int>(problem                    ? tree_colour::problem
                                : device.is_offline()      ? tree_colour::offline
                                : device.device_class == device_class::dali2_control_device ? tree_colour::control_device
                                                                                            : tree_colour::normal);
    n.badges = 0;
    n.groups = 0;
    // Rows inside a group folder carry no group badges, and neither do switch devices, although
    // those can be members of gear groups.
    if (badge_display && !in_group && device.device_class == device_class::control_gear) {
        // Up to four groups show their numbers (badge bits 8.. in order),
        // more show one badge; the hint lists them all either way.
        const uint32_t mask = device_group_mask(device) & 0xFFFF;
        const int count = std::popcount(mask);
        // For groups 0, 3 and 7 the mask is 0x89 and the count 3, so the badges become 7 << 8 =
        // 0x700: three number badges. Which numbers they show comes from the groups mask, as the
        // bits give only the count.
        n.badges |= count >= 5 ? tree_badge::many_groups : ((1u << count) - 1) << 8;
        n.groups = static_cast<uint16_t>(mask);
    }
    if (badge_display) n.badges |= control_device_badges(device, badge_sources);
}

// Adds the holder's shown devices and, by recursion, those below them. The caller must hold the
// list's lock, since raw device pointers are kept in the nodes and in members. Members are
// collected from every level, so a device deep in the tree also gets its row in the group folders.
void device_tree_model::add_device_nodes(node& parent, const CDALIDevice& holder, uint32_t network_id,
                                         std::vector<const CDALIDevice*>* members)
{
    // The parts folders of this level by the ids of the units they hold.
    std::unordered_map<uint32_t, node*> folders;
    const auto shown = ordered_children(holder);
    parent.children.reserve(parent.children.size() + shown.size());
    for (const std::shared_ptr<CDALIDevice>* child : shown) {
        const std::shared_ptr<CDALIDevice>& device = *child;
        // Appended in tree order; the lookup by id works only after refresh() has sorted the list.
        devices_.emplace_back(device->id, device);
        auto n = std::make_unique<node>();
        fill_device_node(*n, *device, false);
        n->network_id = network_id;
        n->source = device.get();
        node* into = &parent;
        if (shows_in_parts_folder(*device)) {
            const auto found = folders.find(device->id);
            if (found != folders.end()) {
                into = found->second;
            } else {
                auto folder = std::make_unique<node>();
                fill_parts_folder(*folder, *device);
                folder->id = device->id;
                folder->network_id = network_id;
                into = &parent.add(std::move(folder));
                // Every unit of the device is entered at once. If unit 40 comes first and the
                // device has units 40, 41 and 42, the folder is made for 40, and 41 and 42 then
                // find it instead of making their own. The stored pointers stay valid when the
                // parent's list grows, because the nodes are on the heap.
                for (const auto& part : device->get_all_device_parts()) folders[part->id] = into;
            }
        }
        // Units stand in the order of their logical unit index.
        auto& siblings = into->children;
        auto at = siblings.end();
        if (into != &parent) {
            // Goes in front of the first unit with a higher index: units arriving as 2, 0, 1 end
            // up as 0, 1, 2. Equal indexes keep their order of arrival.
            at = std::find_if(siblings.begin(), siblings.end(), [&](const std::unique_ptr<node>& s) {
                return s->source && s->source->part_index() > device->part_index();
            });
        }
        // Set by hand because the node goes into the middle of the list, where add() cannot put
        // it.
        n->parent = into;
        node& added = **siblings.insert(at, std::move(n));
        // A folder stands for its first unit (selection, property view).
        if (into != &parent) into->device_id = into->children.front()->device_id;
        if (members && has_group_folders(*device)) members->push_back(device.get());
        if (!device->get_children().empty()) add_device_nodes(added, *device, network_id, members);
    }
}

// Must be called without the list's lock, as an answer can take long. The callbacks are optional:
// without the one for the connection, having a bus interface counts as connected. The supply is
// asked for only on a connected network and otherwise stays unknown.
device_tree_model::network_state device_tree_model::read_network_state(CDALINetwork& network) const
{
    network_state state;
    state.connected = badge_sources.connected ? badge_sources.connected(network) : network.bus_interface != nullptr;
    state.flash = badge_sources.has_flash && badge_sources.has_flash(network);
    if (state.connected && badge_sources.power_state) state.power = badge_sources.power_state(network);
    return state;
}

std::unique_ptr<device_tree_model::node> device_tree_model::make_network_node(const std::shared_ptr<CDALINetwork>& network,
                                                                              const network_state& state, int kind)
{
    // Lines pass through here as well, so they can be looked up by id just like top-level
    // networks.
    networks_[network->id] = network;
    auto n = std::make_unique<node>();
    n->kind = kind;
    n->id = network->id;
    n->network_id = network->id;
    n->text = network_text(*network);
    n->icon = tree_kind::is_container(kind) ? tree_icon::container
              : network->type == 480        ? tree_icon::network_480
                                            : tree_icon::network;
    // Lines get none of these badges; their container shows the connection. Connected with an
    // unknown supply shows no supply badge at all, rather than a wrong one.
    if (badge_display && kind == tree_kind::network) {
        if (state.flash) n->badges |= tree_badge::flash;
        if (!state.connected) {
            n->badges |= tree_badge::no_connection;
        } else if (state.power) {
            n->badges |= *state.power == bus_power::powered       ? tree_badge::bus_powered
                         : *state.power == bus_power::not_powered ? tree_badge::bus_not_powered
                                                                  : tree_badge::polarity_reversed;
        }
    }
    if (badge_display && tree_kind::is_container(kind) && state.connected)
        n->badges |= kind == tree_kind::cloud ? tree_badge::cloud_connected : tree_badge::interface_connected;
    // The container's state is passed on to its lines, and they are not asked separately.
    if (tree_kind::is_container(kind)) {
        // A container holds its lines; devices and groups live on those.
        for (const auto& line : lines_of(*network))
            if (line) n->add(make_network_node(line, state, network_kind(*line)));
        return n;
    }

    // A scratch holder that is never part of the model: the rows are built here first, so that the
    // group folders can be put between the leading and the remaining ones. Moving them out through
    // add() gives them their real parent.
    node devices;
    std::vector<const CDALIDevice*> members;
    members.reserve(network->get_children().size());
    add_device_nodes(devices, *network, network->id, &members);

    // Leading items: devices listed before the group folders.
    size_t leading = 0;
    // Relies on the sort order, which puts exactly these devices first, so the first row that does
    // not match ends the run. A parts folder ends it too.
    for (; leading < devices.children.size(); ++leading) {
        if (devices.children[leading]->kind != tree_kind::device) break;
        const CDALIDevice* device = devices.children[leading]->source;
        if (!device || !(device->type == first_type || device->device_class == 7)) break;
    }
    n->children.reserve(devices.children.size() + 4);
    for (size_t i = 0; i < leading; ++i) n->add(std::move(devices.children[i]));

    if (show_group_folders) {
        // Each member's mask once; folders only for groups someone uses.
        std::vector<std::pair<const CDALIDevice*, uint32_t>> masks;
        // Gear and control groups are kept in separate masks, because the same bit means a
        // different group in each.
        uint32_t used_gear = 0, used_control = 0;
        for (const CDALIDevice* device : members) {
            const uint32_t mask = device_group_mask(*device);
            if (!mask) continue;
            masks.emplace_back(device, mask);
            (in_gear_groups(*device) ? used_gear : used_control) |= mask;
        }
        for (int kind : {tree_kind::gear_group, tree_kind::control_group}) {
            const bool gear = kind == tree_kind::gear_group;
            const int count = gear ? CDALINetwork::gear_groups : CDALINetwork::dali24_groups;
            const uint32_t used_mask = gear ? used_gear : used_control;
            for (int g = 0; g < count; ++g) {
                // A group marked as in use gets its folder even without members, which is how a
                // newly made group stays visible. With members in groups 0 and 2 only, the mask is
                // 5 and two folders appear plus any that are marked.
                const bool used = gear ? network->get_group_in_use(g) != 0 : network->get_dali24_group_in_use(g) != 0;
                if (!(used_mask >> g & 1) && !used) continue;
                auto folder = std::make_unique<node>();
                folder->kind = kind;
                folder->icon = gear ? tree_icon::gear_group : tree_icon::control_group;
                folder->id = static_cast<uint32_t>(g);
                folder->network_id = network->id;
                for (const auto& [device, mask] : masks) {
                    // The list holds both sorts of member, so the sort has to be checked before
                    // the bit.
                    if (in_gear_groups(*device) != gear || !(mask >> g & 1)) continue;
                    // A second row for a device that also has its normal one: a device in three
                    // groups has four rows with the same device id. Its children are not repeated
                    // here.
                    auto member = std::make_unique<node>();
                    fill_device_node(*member, *device, true);
                    member->network_id = network->id;
                    member->source = device;
                    folder->add(std::move(member));
                }
                if (gear) {
                    network->get_group_name(g, folder->text, 3);
                } else {
                    folder->text = network->get_dali24_group_name(g, 3);
                }
                n->add(std::move(folder));
            }
        }
    }
    // Starts behind the leading rows, whose entries have been moved out and are null.
    for (size_t i = leading; i < devices.children.size(); ++i) n->add(std::move(devices.children[i]));
    return n;
}

std::unique_ptr<device_tree_model::node> device_tree_model::make_top_node(
    const std::shared_ptr<CDALINetwork>& network, const std::unordered_map<uint32_t, network_state>& states)
{
    // There is no entry when badges are switched off, or when the network joined the list after
    // the states were read. The connection is then judged by the bus interface alone, without
    // asking it.
    const auto it = states.find(network->id);
    const network_state state = it != states.end() ? it->second : network_state{network->bus_interface != nullptr, false, {}};
    const int kind = network_kind(*network);
    if (!tree_kind::is_line(kind)) return make_network_node(network, state, kind);
    // A single line or bus of the list shows under its container, whose
    // item carries no network id: selecting it names no network.
    const auto container = container_of(*network);
    auto top = std::make_unique<node>();
    // The row stands in for the real container, so its kind is derived from the line. Only for
    // websocket lines must the container itself be looked at; without one the row counts as a
    // websocket network.
    top->kind = kind == tree_kind::gateway_line ? tree_kind::gateway
                : kind == tree_kind::plc_bus    ? tree_kind::plc
                : container && container->get_node_kind() == node_kind::kirt_cloud_network ? tree_kind::cloud
                                                                                           : tree_kind::websocket;
    if (container) top->text = network_text(*container);
    top->icon = tree_icon::container;
    if (badge_display && state.connected)
        top->badges = top->kind == tree_kind::cloud ? tree_badge::cloud_connected : tree_badge::interface_connected;
    top->add(make_network_node(network, state, kind));
    return top;
}

// Has to run on the thread of the model and its views, because it sends row signals. Nodes are
// built under the lock but merged after it is released, so view code answering the signals does
// not run with the list locked.
void device_tree_model::refresh()
{
    // The interfaces are asked before the list is locked: an answer may take
    // a bus-server round trip.
    std::unordered_map<uint32_t, network_state> states;
    if (badge_display) {
        std::vector<std::shared_ptr<CDALINetwork>> networks;
        {
            // Copies the shared pointers, which keeps the networks alive while they are asked
            // without the lock.
            std::lock_guard guard(list_.mutex);
            networks = list_.networks;
        }
        for (const auto& network : networks)
            if (network) states[network->id] = read_network_state(*network);
    }
    std::vector<std::unique_ptr<node>> wanted;
    {
        std::lock_guard guard(list_.mutex);
        // As many as last time: the lookups are filled without growing.
        const size_t known_networks = networks_.size();
        // Emptied and refilled under one lock, so that both lookups and the new rows describe the
        // same state of the list.
        devices_.clear();
        networks_.clear();
        size_t direct = 0;
        for (const auto& network : list_.networks)
            if (network) direct += network->get_children().size();
        devices_.reserve(direct);
        networks_.reserve(std::max(known_networks, list_.networks.size()));
        wanted.reserve(list_.networks.size());
        for (const auto& network : list_.networks)
            if (network) wanted.push_back(make_top_node(network, states));
    }
    // Devices are met in id order unless the tree's order differs from the
    // order they were added in.
    const auto by_id = [](const device_entry& a, const device_entry& b) { return a.first < b.first; };
    // device_by_id() searches by halving and would miss devices in an unsorted list.
    if (!std::is_sorted(devices_.begin(), devices_.end(), by_id)) std::sort(devices_.begin(), devices_.end(), by_id);
    reconcile(*root_, {}, wanted);
}

// Turns the rows of one level into the wanted ones with few signals. Before each step, rows 0 to i
// - 1 are already right. From A B C D to A C E: B is removed, C stays, E is inserted at row 2, and
// D is removed at the end. Kept nodes are not replaced, so the view keeps its selection and opened
// branches.
void device_tree_model::reconcile(node& parent, const QModelIndex& parent_index, std::vector<std::unique_ptr<node>>& wanted)
{
    // Whether the parent holds the item at or after the row.
    const auto holds = [&parent](size_t from, const node& w) {
        for (size_t j = from; j < parent.children.size(); ++j)
            if (parent.children[j]->same_item(w)) return true;
        return false;
    };
    // The items wanted at this level, made when a row is found out of place.
    const auto key = [](const node& n) { return uint64_t(uint32_t(n.kind)) << 32 | n.id; };
    std::unordered_set<uint64_t> wanted_keys;
    bool keys_made = false;
    for (size_t i = 0; i < wanted.size();) {
        node& w = *wanted[i];
        size_t j = i;
        while (j < parent.children.size() && !parent.children[j]->same_item(w)) ++j;
        const int row = static_cast<int>(i);
        if (j == parent.children.size()) {
            // New items side by side go in with one signal (all of them when
            // the parent was empty, as on the first build).
            size_t end = i + 1;
            while (end < wanted.size() && !holds(i, *wanted[end])) ++end;
            beginInsertRows(parent_index, row, static_cast<int>(end - 1));
            // The subtrees come in complete, with their inner parent pointers already right, so
            // only the top nodes need the new parent and no signals are sent for their children.
            for (size_t k = i; k < end; ++k) wanted[k]->parent = &parent;
            parent.children.insert(parent.children.begin() + row, std::make_move_iterator(wanted.begin() + static_cast<long>(i)),
                                   std::make_move_iterator(wanted.begin() + static_cast<long>(end)));
            endInsertRows();
            // Counts signals, not rows: ten items inserted side by side add one.
            ++counts_.rows_inserted;
            i = end;
            continue;
        }
        if (j != i) {
            // Rows in front of it that are wanted nowhere go with one signal
            // (a device removed from the middle moves none of the rows after it).
            if (!keys_made) {
                wanted_keys.reserve(wanted.size());
                // Items inserted above have left the list already.
                for (const auto& k : wanted)
                    if (k) wanted_keys.insert(key(*k));
                keys_made = true;
            }
            // Stops at the first row that is still wanted further down. Whatever then remains
            // between is put right by moving the found row up.
            size_t gone = i;
            while (gone < j && !wanted_keys.count(key(*parent.children[gone]))) ++gone;
            if (gone > i) {
                beginRemoveRows(parent_index, row, static_cast<int>(gone - 1));
                parent.children.erase(parent.children.begin() + static_cast<long>(i),
                                      parent.children.begin() + static_cast<long>(gone));
                endRemoveRows();
                ++counts_.rows_removed;
                // The found row has shifted up by the number removed; if that brings it to its
                // place, no move is needed.
                j -= gone - i;
            }
        }
        if (j != i) {
            // The row always moves up, so the target row is simply the new position. Qt counts the
            // target differently for a move downwards within one parent, which never happens here.
            beginMoveRows(parent_index, static_cast<int>(j), static_cast<int>(j), parent_index, row);
            auto moved = std::move(parent.children[j]);
            parent.children.erase(parent.children.begin() + static_cast<long>(j));
            parent.children.insert(parent.children.begin() + row, std::move(moved));
            endMoveRows();
            ++counts_.rows_moved;
        }
        // Fetched after the move, when row i surely is the wanted item.
        node& existing = *parent.children[i];
        const QModelIndex index = createIndex(row, 0, &existing);
        if (!existing.same_look(w)) {
            existing.take_look(w);
            emit dataChanged(index, index);
            ++counts_.data_changed;
        }
        // Needed even when the row itself looks the same, as its children may have changed.
        reconcile(existing, index, w.children);
        ++i;
    }
    // All wanted rows now stand in front in order, so whatever is left behind them is wanted
    // nowhere. Shrinking the list destroys those nodes with their subtrees.
    if (parent.children.size() > wanted.size()) {
        beginRemoveRows(parent_index, static_cast<int>(wanted.size()), static_cast<int>(parent.children.size() - 1));
        parent.children.resize(wanted.size());
        endRemoveRows();
        ++counts_.rows_removed;
    }
}

// Visits parents before their children and leaves out the starting node. The function must not add
// or remove rows, because the lists are being walked.
template <class F>
void device_tree_model::for_each_node(node& from, const F& f) const
{
    for (auto& child : from.children) {
        f(*child);
        for_each_node(*child, f);
    }
}

// Repaints the rows of one device without a full refresh. No row is added, removed or moved: a
// changed group membership, a new address order or new children need refresh(). An id that is
// unknown or whose device is gone does nothing.
void device_tree_model::update_device(uint32_t device_id)
{
    const auto device = device_by_id(device_id);
    if (!device) return;
    std::lock_guard guard(list_.mutex);
    for_each_node(*root_, [&](node& n) {
        if (n.kind != tree_kind::device || n.device_id != device_id) return;
        node updated;
        // The row inside a group folder has to be filled as such, or it would gain the group
        // badges that only the normal row shows.
        const bool in_group = n.parent && (n.parent->kind == tree_kind::gear_group || n.parent->kind == tree_kind::control_group);
        fill_device_node(updated, *device, in_group);
        // The comparison includes the network, so the row's own must be carried over, or every
        // call would report a change.
        updated.network_id = n.network_id;
        if (n.parent && n.parent->kind == tree_kind::parts_folder) {
            node folder;
            fill_parts_folder(folder, *device);
            node& f = *n.parent;
            // Only text and colour can differ here; a parts folder has a fixed icon and no badges.
            if (f.text != folder.text || f.colour != folder.colour) {
                f.text.swap(folder.text);
                f.colour = folder.colour;
                const QModelIndex index = index_of(&f);
                emit dataChanged(index, index);
                ++counts_.data_changed;
            }
        }
        if (n.same_look(updated)) return;
        n.text.swap(updated.text);
        n.colour = updated.colour;
        n.icon = updated.icon;
        n.badges = updated.badges;
        n.groups = updated.groups;
        const QModelIndex index = index_of(&n);
        emit dataChanged(index, index);
        ++counts_.data_changed;
    });
}

// Null when the id is unknown, and also when the device has been destroyed since the last refresh.
std::shared_ptr<CDALIDevice> device_tree_model::device_by_id(uint32_t id) const
{
    const auto it = std::lower_bound(devices_.begin(), devices_.end(), id,
                                     [](const device_entry& e, uint32_t key) { return e.first < key; });
    return it == devices_.end() || it->first != id ? nullptr : it->second.lock();
}

// Falls back to the list itself for a network that joined after the last refresh or whose entry
// has expired.
std::shared_ptr<CDALINetwork> device_tree_model::network_by_id(uint32_t id) const
{
    const auto it = networks_.find(id);
    if (it != networks_.end())
        if (auto n = it->second.lock()) return n;
    return list_.find_network_by_id(id);
}

// An invalid index stands for the root, so the result is not null. Callers that need a real row
// must therefore test the index first. The index must come from this model, and its node must
// still exist.
device_tree_model::node* device_tree_model::node_of(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<node*>(index.internalPointer()) : root_.get();
}

// The row number is not stored in the node but searched among its siblings, so it cannot go stale
// when rows move. The root has no index, which makes the parent of a top-level row invalid, as Qt
// expects.
QModelIndex device_tree_model::index_of(const node* n) const
{
    if (!n || n == root_.get() || !n->parent) return {};
    const auto& siblings = n->parent->children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == n) return createIndex(static_cast<int>(i), 0, const_cast<node*>(n));
    return {};
}

QModelIndex device_tree_model::find_network_item(uint32_t network_id) const
{
    // 0 is no network: it is the id of containers shown for a single line, and those must not be
    // found by it.
    if (network_id == 0) return {};
    for (const auto& n : root_->children) {
        if (!tree_kind::is_network(n->kind)) continue;
        if (n->id == network_id) return index_of(n.get());
        // Lines and buses stand below their containers.
        if (tree_kind::is_container(n->kind))
            for (const auto& line : n->children)
                if (tree_kind::is_line(line->kind) && line->id == network_id) return index_of(line.get());
    }
    return {};
}

// A negative group asks for the normal row outside the group folders, which may lie in a parts
// folder; otherwise the row must be in exactly that folder. The first match in tree order wins,
// and the result is invalid when there is none.
QModelIndex device_tree_model::find_device_item_in_group(uint32_t device_id, int kind, int group) const
{
    const node* found = nullptr;
    for_each_node(*root_, [&](node& n) {
        if (found || n.kind != tree_kind::device || n.device_id != device_id) return;
        const bool folder = n.parent && (n.parent->kind == tree_kind::gear_group || n.parent->kind == tree_kind::control_group);
        if (group < 0 ? !folder : (folder && n.parent->kind == kind && static_cast<int>(n.parent->id) == group)) found = &n;
    });
    return index_of(found);
}

// An unknown device needs no special case: its invalid index has an invalid parent, whose kind is
// 0.
QModelIndex device_tree_model::find_parts_folder(uint32_t device_id) const
{
    const QModelIndex unit = find_device_item(device_id);
    const QModelIndex folder = unit.parent();
    return kind_of(folder) == tree_kind::parts_folder ? folder : QModelIndex();
}

QModelIndex device_tree_model::find_device_item(uint32_t device_id) const
{
    return find_device_item_in_group(device_id, 0, -1);
}

QModelIndex device_tree_model::find_group_folder(uint32_t network_id, int kind, int group) const
{
    const QModelIndex network = find_network_item(network_id);
    const node* n = node_of(network);
    // Without this test an unknown network would be searched as the root.
    if (!network.isValid()) return {};
    for (const auto& child : n->children)
        if (child->kind == kind && static_cast<int>(child->id) == group) return index_of(child.get());
    return {};
}

int device_tree_model::kind_of(const QModelIndex& index) const { return index.isValid() ? node_of(index)->kind : 0; }

// Free means that the tree shows no folder for the group, so the answer is only as current as the
// last refresh. Gives -1 when every group has a folder.
int device_tree_model::lowest_free_group(uint32_t network_id, int kind) const
{
    const int count = kind == tree_kind::gear_group ? CDALINetwork::gear_groups : CDALINetwork::dali24_groups;
    for (int g = 0; g < count; ++g)
        if (!find_group_folder(network_id, kind, g).isValid()) return g;
    return -1;
}

// Only marks the group as used on the network; the refresh then builds the folder, even an empty
// one. False for an unknown network or a number out of range. A group that is already marked
// counts as success.
bool device_tree_model::add_group_folder(uint32_t network_id, int kind, int group)
{
    const auto network = network_by_id(network_id);
    if (!network || group < 0) return false;
    if (kind == tree_kind::gear_group) {
        if (group >= CDALINetwork::gear_groups) return false;
        network->set_group_in_use(group, 1);
    } else {
        if (group >= CDALINetwork::dali24_groups) return false;
        network->set_dali24_group_in_use(group, 1);
    }
    refresh();
    return true;
}

QModelIndex device_tree_model::index(int row, int column, const QModelIndex& parent) const
{
    const node* p = node_of(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(p->children.size())) return {};
    return createIndex(row, 0, p->children[static_cast<size_t>(row)].get());
}

QModelIndex device_tree_model::parent(const QModelIndex& child) const
{
    if (!child.isValid()) return {};
    return index_of(node_of(child)->parent);
}

int device_tree_model::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only the first column has children.
    if (parent.column() > 0) return 0;
    return static_cast<int>(node_of(parent)->children.size());
}

int device_tree_model::columnCount(const QModelIndex&) const { return 1; }

// The shown text and the edited text differ on purpose: if the editor started with the shown one,
// addresses and marks would be saved into the name.
QVariant device_tree_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const node& n = *node_of(index);
    switch (role) {
    case Qt::DisplayRole: return view_text(n.text);
    case Qt::EditRole: {
        // The raw name the user edits, not the shown text with its address.
        if (n.kind == tree_kind::device) {
            const auto device = device_by_id(n.device_id);
            return device ? QString::fromStdWString(device->name) : view_text(n.text);
        }
        const auto network = network_by_id(n.network_id);
        if (!network) return view_text(n.text);
        if (n.kind == tree_kind::gear_group && n.id < CDALINetwork::gear_groups)
            return QString::fromStdWString(network->group_names[n.id]);
        if (n.kind == tree_kind::control_group && n.id < CDALINetwork::dali24_groups)
            return QString::fromStdWString(network->dali24_group_names[n.id]);
        // Starts the editor with the text that is shown for a line without a name.
        if (n.kind == tree_kind::gateway_line && network->name.empty()) return QStringLiteral("DALI");
        if (tree_kind::is_network(n.kind)) return QString::fromStdWString(network->name);
        return view_text(n.text);
    }
    case kind_role: return n.kind;
    case id_role: return n.id;
    case network_role: return n.network_id;
    case device_role: return n.device_id;
    case badges_role: return n.badges;
    case groups_role: {
        QVariantList groups;
        // Each step takes the lowest set bit and clears it: 0x89 gives 0, 3 and 7, in rising
        // order.
        for (uint32_t mask = n.groups; mask; mask &= mask - 1) groups.push_back(std::countr_zero(mask));
        return groups;
    }
    case colour_role: return n.colour;
    case icon_role: return n.icon;
    default: return {};
    }
}

// True means the text was handed on, not that the row has changed. The row keeps its old text
// until the model is refreshed or the device is updated.
bool device_tree_model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !rename) return false;
    rename(index, value.toString().toStdWString());
    return true;
}

Qt::ItemFlags device_tree_model::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const node& n = *node_of(index);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // With editing switched off, rows can still be selected but not renamed, dragged or dropped
    // on.
    if (!editing_enabled) return f;
    switch (n.kind) {
    case tree_kind::device: {
        f |= Qt::ItemIsDragEnabled;
        const auto device = device_by_id(n.device_id);
        if (device && device->type != 249) f |= Qt::ItemIsEditable;
        // A row inside a group folder takes drops too, so the user need not hit the folder itself.
        // Whether a certain device may land there is decided by the drop check.
        if (n.parent && (n.parent->kind == tree_kind::gear_group || n.parent->kind == tree_kind::control_group))
            f |= Qt::ItemIsDropEnabled;
        break;
    }
    case tree_kind::gear_group:
    case tree_kind::control_group: f |= Qt::ItemIsEditable | Qt::ItemIsDropEnabled; break;
    case tree_kind::network:
    case tree_kind::gateway_line: f |= Qt::ItemIsEditable | Qt::ItemIsDropEnabled; break;
    case tree_kind::plc_bus:
    case tree_kind::websocket_line: f |= Qt::ItemIsEditable; break;
    // A container shown through one line carries no network to rename.
    case tree_kind::gateway:
    case tree_kind::plc:
        if (n.network_id) f |= Qt::ItemIsEditable;
        break;
    default: break;
    }
    return f;
}

Qt::DropActions device_tree_model::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }
Qt::DropActions device_tree_model::supportedDragActions() const { return Qt::CopyAction | Qt::MoveAction; }

QStringList device_tree_model::mimeTypes() const { return {QString::fromLatin1(mime_type)}; }

// Only a single device can be dragged; anything else gives null and no drag begins. Just numbers
// travel, no pointers, so the record stays readable if the tree is rebuilt during the drag. The
// caller takes over the returned object.
QMimeData* device_tree_model::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.size() != 1 || kind_of(indexes.front()) != tree_kind::device) return nullptr;
    const node& n = *node_of(indexes.front());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    const bool folder = n.parent && (n.parent->kind == tree_kind::gear_group || n.parent->kind == tree_kind::control_group);
    const bool part = n.parent && n.parent->kind == tree_kind::parts_folder;
    // The field order and the 32-bit widths must match read_drag(). The origin is a group kind
    // with its number, the parts folder kind with -1, or 0 with -1 for any other row.
    out << n.device_id << n.network_id << qint32(folder ? n.parent->kind : part ? tree_kind::parts_folder : 0)
        << qint32(folder ? int(n.parent->id) : -1);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mime_type), bytes);
    return data;
}

// False when the data has another format or ends too early. The output may then be partly filled
// and must not be used.
bool device_tree_model::read_drag(const QMimeData* data, drag_record& out)
{
    if (!data || !data->hasFormat(QString::fromLatin1(mime_type))) return false;
    QDataStream in(data->data(QString::fromLatin1(mime_type)));
    qint32 kind = 0, group = -1;
    in >> out.device_id >> out.network_id >> kind >> group;
    out.from_kind = kind;
    out.from_group = group;
    return in.status() == QDataStream::Ok;
}

// Refuses a drop on the empty area, which has no target item. Without the callback no drop is
// accepted.
bool device_tree_model::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const
{
    drag_record r;
    if (!editing_enabled || !read_drag(data, r) || !parent.isValid()) return false;
    return can_drop_device && can_drop_device(r.device_id, r.from_kind, r.from_group, parent);
}

bool device_tree_model::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent)
{
    // Checked again because the tree may have changed since the pointer last moved. It also
    // decodes the record, so the second read below needs no test.
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    drag_record r;
    read_drag(data, r);
    if (drop_device) drop_device(r.device_id, r.network_id, r.from_kind, r.from_group, parent, action == Qt::CopyAction);
    // The items follow the bus through the refresh the drop asks for; the
    // view must not remove the dragged row itself.
    return false;
}
