/*
 * Implements the behaviour shared by every node of the device tree: copying and linking subtrees,
 * searching downwards, recognising the nodes that make up one physical unit, and walking upwards
 * to the network and its bus interface. Answers that depend on settings or the bus come through
 * the hooks in tree_services(), which are tested before each call so that an uninstalled hook
 * gives a neutral result. Children are held by shared pointers and parents by weak ones, so a node
 * should be owned by a shared_ptr before children are linked to it. Grouping of parts works
 * through the parent's child list, so it finds nothing for a detached node.
 */
#include "configurator/model/dali_device.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <stdexcept>

#include "configurator/model/dali_network.h"
#include "platform/logging/logger.h"

DALI_IMPLEMENT_SERIAL(CDALIDevice, "CDALIDevice", 1)

namespace {

// Starts at 0 and next_node_id adds 1 before handing out a value, so the first id is 1.
// get_line_network_id can therefore use 0 for "no line found".
std::atomic<uint32_t> node_id_counter{0};

struct type_range {
    int first, last;
};

// Both ends of a range are included; a single type is written as a range with equal ends, such as
// {312, 312}.
bool in_ranges(int type, std::initializer_list<type_range> ranges)
{
    for (const type_range& r : ranges)
        if (type >= r.first && type <= r.last) return true;
    return false;
}

bool is_part_count_type(int t)
{
    return in_ranges(t, {{312, 312}, {336, 336}, {342, 342}, {350, 350}, {352, 353}, {360, 362}, {366, 375},
                         {377, 379}, {388, 388}, {427, 427}, {449, 449}, {460, 460}, {467, 467}, {470, 471},
                         {475, 475}, {486, 486}});
}

// Each type here is also in is_part_count_type, which has some more (336, 350, 377, 427, 475,
// 486). A match speaks only of the type: is_dali2_dimmer_part also asks whether the device is
// DALI-2.
bool is_dali2_dimmer_type(int t)
{
    return in_ranges(t, {{312, 312}, {342, 342}, {352, 353}, {360, 362}, {366, 375}, {378, 379}, {388, 388},
                         {449, 449}, {460, 460}, {467, 467}, {470, 471}});
}

bool is_multichannel_type(int t)
{
    return in_ranges(t, {{269, 272}, {283, 284}, {289, 289}, {303, 312}}) || is_dali2_dimmer_type(t);
}

bool is_bridge_type(int t) { return t == 441 || t == 453; }

// Devices that may answer at a gear address set in their settings.
bool may_use_gear_address(const CDALIDevice& d)
{
    const int t = d.type;
    switch (d.device_class) {
    case 4: return t >= 5 && t <= 7;                             // QV sensors
    case 5: return t == 5 || t == 6 || t == 7 || t == 8 || t == 10;  // switches; 7 the wireless receiver
    case 6: return t == 1 || t == 2;                             // switches
    default: return false;
    }
}

// Gives -1 when the hook is not installed or the device's class and type cannot have such an
// address. Callers compare the result directly with an address of 0 or more, which -1 never
// equals.
int settings_gear_address(const CDALIDevice& d)
{
    const auto& hook = tree_services().settings_gear_address;
    return (hook && may_use_gear_address(d)) ? hook(d) : -1;
}

// Reads the int32 at index view (0 to 3) with the low byte first, whatever the byte order of the
// machine. View 3 covers bytes 12 to 15: 0x34, 0x12, 0, 0 gives 0x1234. The bytes are widened to
// uint32_t first so that shifting the top one by 24 cannot overflow a signed int.
int32_t info_int(const std::array<uint8_t, 16>& block, size_t view)
{
    const size_t o = view * 4;
    return static_cast<int32_t>(uint32_t{block[o]} | uint32_t{block[o + 1]} << 8 | uint32_t{block[o + 2]} << 16 |
                                uint32_t{block[o + 3]} << 24);
}

bool is_dali2(const CDALIDevice& d)
{
    const auto& hook = tree_services().is_dali2_device;
    if (hook) return hook(d);
    // The mask drops the two low bits, so versions 4 to 7 all become 4 and fail, and 8 is the
    // lowest that passes.
    return d.is_valid(device_valid::version_number) && (d.version_number & 0xFC) > 4;
}

// Renumbers all descendants but leaves the id of node itself alone. shared_from_this throws when
// no shared_ptr owns node, so copy_to checks that before calling.
void give_fresh_ids(CDALIDevice& node)
{
    for (const device_ptr& child : node.get_children()) {
        child->id = CDALIDevice::next_node_id();
        child->set_parent(node.shared_from_this());
        give_fresh_ids(*child);
    }
}

}  // namespace

device_tree_services& tree_services()
{
    // Built on the first call, so other translation units can install hooks during their own
    // static initialisation without depending on the order.
    static device_tree_services services;
    return services;
}

// Relaxed order is enough because the ids only have to differ; no other data is published through
// the counter.
uint32_t CDALIDevice::next_node_id() { return node_id_counter.fetch_add(1, std::memory_order_relaxed) + 1; }

CDALIDevice::CDALIDevice()
{
    id = next_node_id();
    assign_default_image(true);
}

// Stores only the upward link. The node does not appear among the parent's children until it is
// put there, as get_or_add_sub_device does.
CDALIDevice::CDALIDevice(int type_id, uint8_t address, int cls, uint8_t aux, const device_ptr& parent_node)
    : parent(parent_node)
{
    id = next_node_id();
    type = type_id;
    short_address = address;
    device_class = cls;
    aux_kind = aux;
    assign_default_image(true);
    status = address == no_short_address ? 100 : 36;
}

CDALIDevice::~CDALIDevice() = default;

void CDALIDevice::copy_from(const CDALIDevice& source)
{
    // Children first into a vector of their own: source may sit below this node.
    std::vector<device_ptr> copies;
    copies.reserve(source.children.size());
    for (const device_ptr& child : source.children) {
        // The assignment calls copy_from for the child in turn, so the whole subtree is rebuilt
        // level by level.
        auto copy = std::make_shared<CDALIDevice>();
        *copy = *child;
        copies.push_back(std::move(copy));
    }
    // Copies the plain fields, id included, without touching the links. This must come before
    // children is replaced: if source sits below this node, dropping the old children may destroy
    // it.
    static_cast<dali_device_fields&>(*this) = source;
    tree_changed = source.tree_changed;
    children = std::move(copies);
    // Empty when no shared_ptr owns this node; the children then have no parent link.
    const std::weak_ptr<CDALIDevice> self = weak_from_this();
    for (const device_ptr& child : children) child->parent = self;
    // Runs as a second loop because share_settings_with_parts finds the other parts through the
    // parent, so every child must be linked first.
    for (const device_ptr& child : children)
        if (child->is_dali2_dimmer_part() || child->is_multichannel_composite()) child->share_settings_with_parts();
}

// Leaves this node with the source's id and no parent. Use copy_to to overwrite a node that has to
// keep its place in a tree.
CDALIDevice& CDALIDevice::operator=(const CDALIDevice& source)
{
    if (this != &source) {
        copy_from(source);
        parent.reset();
    }
    return *this;
}

void CDALIDevice::copy_to(CDALIDevice& target) const
{
    if (&target == this) return;
    // Saved beforehand because the assignment overwrites the id and clears the parent.
    const uint32_t keep_id = target.id;
    const std::weak_ptr<CDALIDevice> keep_parent = target.parent;
    target = *this;
    target.id = keep_id;
    target.parent = keep_parent;
    // Every descendant, not just the direct children: two nodes of one tree
    // must never share an id, and devices behind bridges sit one level down.
    if (!target.weak_from_this().expired()) give_fresh_ids(target);
}

// Takes over the source's parent link but does not enter this node in that parent's child list.
void CDALIDevice::assign_with_new_id(const CDALIDevice& source)
{
    if (this == &source) return;
    *this = source;
    id = next_node_id();
    parent = source.parent;
}

void CDALIDevice::set_offline(bool offline)
{
    // The send path marks a network offline from whichever thread sent.
    std::atomic_ref<uint32_t> flags(node_flags);
    // Atomic read-modify-write changes the offline bit alone and keeps the others, such as
    // highlight, as they are.
    if (offline)
        flags.fetch_or(node_flag::offline);
    else
        flags.fetch_and(~node_flag::offline);
}

// Depth first, ending at the first child that answers 0 or more. Returns -1 when there are no
// children and -2 when there are some but none answered. A plain leaf gives -1, so a non-negative
// answer can only come from an override.
int CDALIDevice::dispatch_to_children(int a, int b, int c, int d)
{
    if (children.empty()) return -1;
    for (const device_ptr& child : children) {
        const int r = child->dispatch_to_children(a, b, c, d);
        if (r >= 0) return r;
    }
    return -2;
}

int CDALIDevice::count_sub_devices(int cls) const
{
    // Classes up to 14 are counted separately; a larger value such as device_class::all (255)
    // gives the number of all direct children.
    if (cls > 14) return static_cast<int>(children.size());
    return static_cast<int>(std::count_if(children.begin(), children.end(),
                                          [&](const device_ptr& c) { return c->device_class == cls; }));
}

// The first known value stays unless force is set, so a later source cannot replace it by
// accident.
void CDALIDevice::set_oem_code(int32_t value, bool force)
{
    if (is_valid(device_valid::oem_code) && !force) return;
    oem_code = value;
    set_valid(device_valid::oem_code);
}

int CDALIDevice::part_count() const { return info_block[0]; }

uint16_t CDALIDevice::pairing_number() const { return static_cast<uint16_t>(info_int(info_block, 3)); }

void CDALIDevice::set_firmware_version(uint32_t v)
{
    // For v = 0x010203 the firmware becomes 0x0102 (258) and the build 3; bits 24 and up are
    // dropped. Comparisons elsewhere use this packing, so 256 stands for 1.0 and 768 for 3.0.
    firmware = static_cast<int32_t>(v >> 8 & 0xFFFF);
    build = static_cast<uint8_t>(v & 0xFF);
    set_valid(device_valid::firmware | device_valid::build);
}

bool CDALIDevice::any_part_flagged() const
{
    // Checked on its own first because the part list is empty for a node without a parent.
    if (node_flags & node_flag::highlight) return true;
    for (const device_ptr& part : get_all_device_parts())
        if (part->node_flags & node_flag::highlight) return true;
    return false;
}

bool CDALIDevice::has_dt7_variant() const
{
    if (type == 471) return true;
    // The article number has to be known before the hook is asked, as an unread one is just the
    // default 0.
    if (type != 375 || !is_valid(device_valid::article_number)) return false;
    const auto& is_variant = tree_services().is_dt7_variant_article;
    return is_variant && is_variant(article_number);
}

// Reuses the child with the same address, class and type. A child with the same address and class
// but another type is replaced by a new node.
device_ptr CDALIDevice::get_or_add_sub_device(int type_id, uint8_t address, int cls, uint8_t aux)
{
    if (address != always_new_address) {
        for (const device_ptr& child : children) {
            if (child->short_address != address || child->device_class != cls) continue;
            if (child->type == type_id) return child;
            // false leaves the short address on the bus, since the new child is about to stand for
            // it.
            remove_sub_device(child, false);
            // The removal erased from the vector being walked, which invalidates the loop's
            // iterator and the child reference, so the loop must end here.
            break;
        }
    }
    auto child = std::make_shared<CDALIDevice>(type_id, address, cls, aux, shared_from_this());
    children.push_back(child);
    tree_changed = true;
    return child;
}

// Returns false, with nothing done, for null or for a node that is not a direct child. The hooks
// run while the child is still linked, because finding its parts, and its way up to the network,
// depends on the parent.
bool CDALIDevice::remove_sub_device(const device_ptr& child_in, bool delete_on_bus)
{
    const device_ptr child = child_in;  // the argument may be a reference into children
    const auto it = std::find(children.begin(), children.end(), child);
    if (!child || it == children.end()) return false;
    const device_tree_services& s = tree_services();
    if (delete_on_bus && s.delete_short_address_on_bus) s.delete_short_address_on_bus(*child);
    const bool blocked = s.sending_blocked && s.sending_blocked();
    if (child->is_dali2_dimmer_part() && !blocked && !is_offline() && s.forget_dimmer_part_cells)
        for (const device_ptr& part : child->get_all_device_parts()) s.forget_dimmer_part_cells(*part);
    // Searched again because the hooks ran in between, and a change to the vector would have made
    // the earlier iterator stale.
    children.erase(std::find(children.begin(), children.end(), child));
    tree_changed = true;
    return true;
}

// Only unlinks the child: unlike remove_sub_device it calls no hooks. An unknown id leaves the
// node and tree_changed as they were.
void CDALIDevice::remove_child_by_id(uint32_t child_id)
{
    const auto it =
        std::find_if(children.begin(), children.end(), [&](const device_ptr& c) { return c->id == child_id; });
    if (it != children.end()) {
        children.erase(it);
        tree_changed = true;
    }
}

bool CDALIDevice::remove_children_of_class(int cls)
{
    // Name lookup before :: ignores variables, so device_class::all is the namespace constant even
    // though the node has a field of that name.
    std::erase_if(children, [&](const device_ptr& c) { return cls == device_class::all || c->device_class == cls; });
    tree_changed = true;
    return true;
}

void CDALIDevice::clear_children()
{
    children.clear();
    tree_changed = true;
}

device_ptr CDALIDevice::get_child_at(int index) const
{
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (index < 0 || static_cast<size_t>(index) >= children.size()) return nullptr;
    return children[static_cast<size_t>(index)];
}

void CDALIDevice::add_child(const device_ptr& child)
{
    if (!child) return;
    // shared_from_this throws if no shared_ptr owns this node, and it does so before the list is
    // changed. The child is not taken out of a former parent's list, nor is a duplicate looked
    // for.
    child->parent = shared_from_this();
    children.push_back(child);
    tree_changed = true;
}

void CDALIDevice::swap_children(CDALIDevice& other)
{
    if (&other == this) return;
    children.swap(other.children);
    // The lists change owners as a whole, so both sets of parent links have to be pointed at their
    // new node.
    for (const device_ptr& c : children) c->parent = weak_from_this();
    for (const device_ptr& c : other.children) c->parent = other.weak_from_this();
    tree_changed = other.tree_changed = true;
}

std::vector<device_ptr> CDALIDevice::filter_subdevices(const device_predicate& pred) const
{
    std::vector<device_ptr> out;
    for (const device_ptr& c : children)
        if (pred(c)) out.push_back(c);
    return out;
}

// Lists each child before its own descendants and goes down even where the child itself does not
// match. With children A (holding A1) and B the order is A, A1, B; is_last_bridge relies on this
// order.
std::vector<device_ptr> CDALIDevice::filter_subdevices_recursively(const device_predicate& pred) const
{
    std::vector<device_ptr> out;
    for (const device_ptr& c : children) {
        if (pred(c)) out.push_back(c);
        if (!c->children.empty()) {
            auto inner = c->filter_subdevices_recursively(pred);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

device_ptr CDALIDevice::find_subdevice_recursively(const device_predicate& pred) const
{
    for (const device_ptr& c : children) {
        if (pred(c)) return c;
        if (device_ptr found = c->find_subdevice_recursively(pred)) return found;
    }
    return nullptr;
}

// Goes one level down, and only below bridges. Matches are appended, so whatever out already held
// stays.
void CDALIDevice::filter_devices_including_bridged(std::vector<device_ptr>& out, bool (*pred)(device_ptr)) const
{
    for (const device_ptr& c : children) {
        if (pred(c)) out.push_back(c);
        if (is_bridge_type(c->type))
            for (const device_ptr& behind : c->children)
                if (pred(behind)) out.push_back(behind);
    }
}

// A cls of -1 accepts every class. With several matches the first in child order is returned and a
// warning is logged.
device_ptr CDALIDevice::get_immediate_sub_device_at_address(int address, int cls) const
{
    device_ptr first;
    int matches = 0;
    for (const device_ptr& c : children) {
        if (c->short_address != address || (cls != -1 && c->device_class != cls)) continue;
        if (!first) first = c;
        ++matches;
    }
    if (matches > 1) logging::warning("More than one device at address {} found", address);
    return first;
}

// A child matches either as control gear with this short address or through the gear address in
// its settings; the first in child order wins.
device_ptr CDALIDevice::find_child_by_gear_address(uint8_t address) const
{
    for (const device_ptr& c : children) {
        if (c->device_class == device_class::control_gear && c->short_address == address) return c;
        if (settings_gear_address(*c) == address) return c;
    }
    return nullptr;
}

std::vector<device_ptr> CDALIDevice::get_gear_children_sorted() const
{
    auto out = filter_subdevices([](const device_ptr& c) { return c->device_class == device_class::control_gear; });
    // Stable, so gear with equal addresses keeps its child order; gear without a short address
    // (255) ends up last.
    std::stable_sort(out.begin(), out.end(),
                     [](const device_ptr& a, const device_ptr& b) { return a->short_address < b->short_address; });
    return out;
}

bool CDALIDevice::has_child_with_ident(uint32_t ident) const
{
    return std::any_of(children.begin(), children.end(), [&](const device_ptr& c) {
        return c->is_valid(device_valid::ident) && c->ident_low == ident;
    });
}

bool CDALIDevice::has_part_info() const { return is_part_count_type(type); }

// Tests only for DALI-2 and does not look at the type; is_dali2_dimmer_part combines both.
bool CDALIDevice::is_part_of_composite() const { return is_dali2(*this); }

bool CDALIDevice::is_dali2_dimmer_part() const { return is_dali2_dimmer_type(type) && is_part_of_composite(); }

bool CDALIDevice::is_multichannel_composite() const
{
    // Needs a known firmware of 3.0 (768) or later and a device that is not DALI-2, so no node is
    // both this and a DALI-2 dimmer part.
    return is_multichannel_type(type) && type != 272 && !is_dali2(*this) && is_valid(device_valid::firmware) &&
           firmware >= 768;
}

// The state of this node, not of other, decides which rule applies, and the rules are tried in
// order.
bool CDALIDevice::is_same_physical_device(const device_ptr& other) const
{
    if (!other) return false;
    if (other->id == id) return true;
    // Older dimmers, with firmware below 1.0, belong together when their identification numbers
    // differ only in the two low bits: 100 to 103 all give 25 after the shift, while 104 gives 26.
    if (is_dali2_dimmer_type(type) && !is_dali2(*this) && firmware < 256)
        return (ident_low >> 2) == (other->ident_low >> 2);
    // Here the parts must agree in type, full identification number and article. A device known to
    // have exactly one part skips this and matches only itself, unless it is a DALI-2 dimmer.
    if (is_dali2_dimmer_part() || !is_valid(device_valid::part_count) || part_count() != 1)
        return type == other->type && ident_low == other->ident_low && ident_high == other->ident_high &&
               article_number == other->article_number && article_suffix == other->article_suffix;
    return false;
}

// Looks only among the children of the same parent. The list contains this node too, as its id
// matches, so callers that want the others must leave it out.
std::vector<device_ptr> CDALIDevice::get_all_device_parts() const
{
    const device_ptr p = parent.lock();
    if (!p) return {};
    return p->filter_subdevices([&](const device_ptr& c) { return is_same_physical_device(c); });
}

device_ptr CDALIDevice::get_first_part() const
{
    for (const device_ptr& part : get_all_device_parts())
        if (part->part_index() == 1) return part;
    return nullptr;
}

void CDALIDevice::share_settings_with_parts()
{
    const auto& hook = tree_services().share_settings;
    if (!hook) return;
    for (const device_ptr& part : get_all_device_parts())
        if (part.get() != this) hook(*this, *part);
}

// Compares only what was read from the devices, never ids, so it works for nodes of different
// trees. Anything unknown on either side means false. The part index must match as well, so two
// parts of one unit are different devices here.
bool CDALIDevice::is_same_device(const CDALIDevice& o) const
{
    if (device_class != o.device_class || type != o.type) return false;
    // Identification numbers that identify nothing: all zeros, all ones, or a high word of 0 with
    // a low word of 0xFFFFFFFF, which is what a new node holds.
    const auto unset = [](const CDALIDevice& d) {
        return (d.ident_high == 0 && (d.ident_low == 0 || d.ident_low == 0xFFFFFFFF)) ||
               (d.ident_high == 0xFFFFFFFF && d.ident_low == 0xFFFFFFFF);
    };
    if (!is_valid(device_valid::ident) || !o.is_valid(device_valid::ident) || unset(*this) || unset(o) ||
        ident_low != o.ident_low || ident_high != o.ident_high)
        return false;
    const uint32_t article = device_valid::article_number | device_valid::article_suffix;
    if (!is_valid(article) || !o.is_valid(article) || article_number != o.article_number ||
        article_suffix != o.article_suffix)
        return false;
    const uint32_t parts = device_valid::part_count | device_valid::part_index;
    return is_valid(parts) && o.is_valid(parts) && part_count() == o.part_count() && part_index() == o.part_index();
}

bool CDALIDevice::supports_localize() const
{
    switch (device_class) {
    case 0:
        // For control gear the list names the exceptions, so a type added later is supported by
        // default; classes 4 and 5 name the types that are allowed.
        return !in_ranges(type, {{262, 262}, {278, 278}, {280, 280}, {328, 328}, {338, 338}, {346, 348}, {350, 350}});
    case 4: return type >= 5 && type <= 7;
    case 5: return type == 2 || type == 9;
    case device_class::dali2_control_device: return true;
    default: return false;
    }
}

bool CDALIDevice::is_bridge() const { return is_bridge_type(type); }

bool CDALIDevice::has_bridge_device() const
{
    return std::any_of(children.begin(), children.end(), [](const device_ptr& c) { return c->is_bridge(); });
}

bool CDALIDevice::is_behind_bridge() const
{
    const device_ptr p = parent.lock();
    return p && p->is_bridge();
}

int CDALIDevice::bridge_mode() const
{
    const auto& hook = tree_services().bridge_mode;
    if (!is_bridge() || !hook) return -1;
    const int mode = hook(*this);
    // Any other value from the hook becomes -1, so callers need to handle only three answers.
    return mode == 0 || mode == 1 ? mode : -1;
}

// Searches the whole subtree. Asking for both kinds also returns bridges of unknown mode, which
// are left out when only masters or only slaves are wanted.
std::vector<device_ptr> CDALIDevice::list_bridges(bool masters, bool slaves) const
{
    if (!masters && !slaves) return {};
    return filter_subdevices_recursively([&](const device_ptr& c) {
        if (!c->is_bridge()) return false;
        if (masters && slaves) return true;
        return c->bridge_mode() == (masters ? 1 : 0);
    });
}

bool CDALIDevice::is_last_bridge(const device_ptr& bridge) const
{
    const auto slaves = list_bridges(false, true);
    return bridge && !slaves.empty() && slaves.back() == bridge;
}

// Searches the network of device, not this node's, and accepts only type 441 masters that hold the
// device as a direct child.
device_ptr CDALIDevice::get_master_bridge_of(const device_ptr& device) const
{
    if (!device) return nullptr;
    const std::shared_ptr<CDALINetwork> network = device->get_network();
    if (!network) return nullptr;
    for (const device_ptr& bridge : network->list_bridges(true, false)) {
        if (!bridge->is_type_441_bridge()) continue;
        const auto& kids = bridge->get_children();
        if (std::find(kids.begin(), kids.end(), device) != kids.end()) return bridge;
    }
    return nullptr;
}

// Starts at this node itself and passes over networks without a bus interface, so a line can be
// served by the interface of a network above it.
CDALINetwork* CDALIDevice::get_owning_network()
{
    for (CDALIDevice* node = this; node;) {
        if (auto* net = dynamic_cast<CDALINetwork*>(node); net && net->bus_interface) return net;
        const device_ptr p = node->parent.lock();
        node = p.get();  // the tree keeps p alive while we walk it
    }
    return nullptr;
}

std::shared_ptr<BaseDALIBusInterface> CDALIDevice::get_bus_interface()
{
    CDALINetwork* net = get_owning_network();
    return net ? net->bus_interface : nullptr;
}

// Starts at the parent and stops at the first node that is not a plain device, whether or not it
// has a bus interface. That may be a different network from the one get_owning_network finds.
std::shared_ptr<CDALINetwork> CDALIDevice::get_network() const
{
    for (device_ptr node = parent.lock(); node; node = node->parent.lock())
        if (node->get_node_kind() != node_kind::device) return std::dynamic_pointer_cast<CDALINetwork>(node);
    return nullptr;
}

uint32_t CDALIDevice::get_line_network_id() const
{
    for (device_ptr node = parent.lock(); node; node = node->parent.lock()) {
        const int k = node->get_node_kind();
        // Kinds that stand for a single line or bus. The others, such as multi_line_gateway (2),
        // are passed over and the walk goes on upwards.
        if (k == 1 || k == 3 || k == 4 || k == 6 || k == 9 || k == 10) return node->id;
    }
    return 0;
}

bool CDALIDevice::is_behind_hollin_gateway() const
{
    const auto gateway = [](int k) { return k == node_kind::multi_line_gateway || k == node_kind::gateway_line; };
    if (gateway(get_node_kind())) return true;
    for (device_ptr node = parent.lock(); node; node = node->parent.lock())
        if (gateway(node->get_node_kind())) return true;
    return false;
}

// Walks to the root and picks up the nearest progress tracker and the nearest gateway line's index
// on the way. tracker is null when none is found, but line_index_out is then left untouched, so
// the caller must initialise it. The returned pointer owns nothing and is good only while the tree
// lives.
CDALIDevice* CDALIDevice::get_root_context(ProgressTrackerInterface*& tracker, int& line_index_out)
{
    tracker = nullptr;
    bool line_found = false;
    CDALIDevice* node = this;
    device_ptr hold;
    for (;;) {
        if (!tracker) tracker = node->progress_tracker;
        if (!line_found && node->get_node_kind() == node_kind::gateway_line) {
            line_index_out = node->line_index;
            line_found = true;
        }
        device_ptr up = node->parent.lock();
        if (!up) return node;
        // Keeps the node alive while the raw pointer refers to it, as up ends with each round of
        // the loop.
        hold = up;
        node = hold.get();
    }
}

bool CDALIDevice::is_io_operation_active()
{
    const auto& hook = tree_services().io_operation_active;
    const auto bus = get_bus_interface();
    return bus && hook && hook(*bus);
}

bool CDALIDevice::supports_device_type(unsigned dt) const
{
    // Checked first, so an out-of-range type throws even when no list has been read.
    if (dt > 253) throw std::out_of_range("device type above 253");
    return has_device_type_list() && device_types.test(dt);
}

void CDALIDevice::get_device_type_list(std::vector<uint8_t>& out) const
{
    out.clear();
    for (unsigned dt = 0; dt < 254; ++dt)
        if (device_types.test(dt)) out.push_back(static_cast<uint8_t>(dt));
}

void CDALIDevice::set_device_type_list(const std::vector<uint8_t>& types)
{
    device_types.reset();
    // Values 254 and 255 are skipped silently. An empty list still becomes valid, meaning that the
    // device is known to report no types.
    for (uint8_t dt : types)
        if (dt < 254) device_types.set(dt);
    set_valid(device_valid::device_types);
}

void CDALIDevice::set_single_device_type(uint8_t dt) { set_device_type_list({dt}); }

void CDALIDevice::clear_device_type_list() { device_types.reset(); }

// Types 6 and 8 give "6,8"; no types give an empty text.
std::wstring CDALIDevice::device_types_text() const
{
    std::wstring text;
    for (unsigned dt = 0; dt < 254; ++dt) {
        if (!device_types.test(dt)) continue;
        if (!text.empty()) text += L',';
        text += std::to_wstring(dt);
    }
    return text;
}

bool CDALIDevice::holds_address(int address, int cls) const
{
    for (const device_ptr& c : children) {
        if (c->short_address == address && c->device_class == cls) return true;
        // Gear addresses configured in the settings of sensors and switches count as taken too, or
        // new gear would share an address with them.
        if (cls == device_class::control_gear && settings_gear_address(*c) == address) return true;
    }
    return false;
}

int CDALIDevice::get_next_free_short_address(int cls, int start) const
{
    // Collected once, before the loop, since each candidate address is checked against the devices
    // behind every bridge. With children at 0 and 1 and a bridged device at 2, all of the wanted
    // class, a start of 0 gives 3.
    const auto bridges = list_bridges(true, true);
    // A negative start counts as 0; one above 63 skips the loop and gives -1.
    for (int i = std::max(start, 0); i <= 63; ++i) {
        if (holds_address(i, cls)) continue;
        if (std::any_of(bridges.begin(), bridges.end(), [&](const device_ptr& b) { return b->holds_address(i, cls); }))
            continue;
        return i;
    }
    return -1;
}

void register_model_archive_classes(platform::archive_class_registry& registry)
{
    registry.add(CDALIDevice::runtime_class);
    registry.add(CDALINetwork::runtime_class);
}
