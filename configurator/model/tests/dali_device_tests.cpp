/*
 * Checks the tree of DALI devices: how nodes are added, found, copied, moved and removed, and how
 * nodes with one identity count as parts of the same device. What the tree cannot know itself,
 * such as gear addresses and bridge modes, it asks through hooks in tree_services(), whose state
 * outlasts a single test. The DeviceTree fixture fills the main hooks from maps keyed by node id
 * and empties them afterwards; a plain TEST that sets a hook has to empty it itself.
 */
#include "configurator/model/dali_device.h"

#include <gtest/gtest.h>

#include <map>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"

namespace {

// Settings answers keyed by node id, as the settings library would give them.
class DeviceTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks read the fixture's maps when they are called, so a test may fill a map after
        // building its tree. A node without an entry answers -1, for not known.
        tree_services().settings_gear_address = [this](const CDALIDevice& d) {
            const auto it = gear_address.find(d.id);
            return it == gear_address.end() ? -1 : it->second;
        };
        tree_services().bridge_mode = [this](const CDALIDevice& d) {
            const auto it = bridge_mode.find(d.id);
            return it == bridge_mode.end() ? -1 : it->second;
        };
        // Records the id in place of any bus traffic, so a test can compare the exact list of
        // deletions.
        tree_services().delete_short_address_on_bus = [this](CDALIDevice& d) { deleted_on_bus.push_back(d.id); };
    }
    // The hooks hold a pointer to this fixture, which is destroyed after the test. Left in place,
    // they would reach a dead object when a later test used them.
    void TearDown() override { tree_services() = {}; }

    device_ptr add(const device_ptr& parent, int type, uint8_t address, int cls)
    {
        return parent->get_or_add_sub_device(type, address, cls);
    }

    // Made shared because adding a child to a node without a shared owner throws
    // std::bad_weak_ptr.
    device_ptr root = std::make_shared<CDALIDevice>();
    std::map<uint32_t, int> gear_address;
    std::map<uint32_t, int> bridge_mode;
    std::vector<uint32_t> deleted_on_bus;
};

TEST_F(DeviceTree, GetOrAddReplacesOtherTypesAndAlwaysAppendsAtTheRadioAddress)
{
    struct Case {
        int first_type, second_type;
        uint8_t address;
        bool same_node;
        size_t children;
    };
    const Case cases[] = {
        {10, 10, 5, true, 1},
        {10, 11, 5, false, 1},   // another type at the address: replaced
        {10, 10, 240, false, 2}, // always a new node
    };
    for (const Case& c : cases) {
        root->clear_children();
        const device_ptr a = add(root, c.first_type, c.address, 0);
        // Cleared after the first add, so that the flag shows the effect of the second one alone:
        // finding the same node must leave it false.
        root->tree_changed = false;
        const device_ptr b = add(root, c.second_type, c.address, 0);
        EXPECT_EQ(a == b, c.same_node) << c.second_type;
        EXPECT_EQ(root->get_children().size(), c.children);
        EXPECT_EQ(b->get_parent(), root);
        EXPECT_EQ(root->tree_changed, !c.same_node);
        EXPECT_EQ(b->status, c.address == 255 ? 100 : 36);
    }
    // The last case left two nodes at address 240, so this one makes three.
    const device_ptr other_class = add(root, 10, 5, 257);
    EXPECT_EQ(other_class->device_class, 257);
    EXPECT_EQ(root->get_children().size(), 3u);
}

TEST(DeviceNode, AddingToANodeWithoutSharedOwnerFails)
{
    // On the stack, so no shared_ptr owns the node and shared_from_this has nothing to hand out.
    CDALIDevice loose;
    EXPECT_THROW(loose.get_or_add_sub_device(1, 1, 0, 0), std::bad_weak_ptr);
}

TEST_F(DeviceTree, AddressLookups)
{
    const device_ptr gear5 = add(root, 1, 5, 0);
    const device_ptr input5 = add(root, 2, 5, 257);
    const device_ptr qv = add(root, 5, 30, 4);
    const device_ptr sw = add(root, 8, 31, 5);
    const device_ptr receiver = add(root, 7, 32, 5);
    const device_ptr never = add(root, 9, 33, 5);
    // The type 9 node gets a gear address too, so that the lookup of 13 below has something to
    // ignore.
    gear_address = {{qv->id, 10}, {sw->id, 11}, {receiver->id, 12}, {never->id, 13}};

    // A class of -1 matches any class; with 257 the same address finds the other node.
    EXPECT_EQ(root->get_immediate_sub_device_at_address(5, -1), gear5);  // two match: the first
    EXPECT_EQ(root->get_immediate_sub_device_at_address(5, 257), input5);
    EXPECT_EQ(root->get_immediate_sub_device_at_address(6, -1), nullptr);

    // Address 30 is the QV node's own address, not its gear address, so it finds nothing. Address
    // 5 is found directly because gear5 has class 0.
    const std::pair<uint8_t, device_ptr> by_gear_address[] = {
        {5, gear5}, {10, qv}, {11, sw}, {12, receiver}, {13, nullptr}, {30, nullptr}};
    for (const auto& [address, expected] : by_gear_address)
        EXPECT_EQ(root->find_child_by_gear_address(address), expected) << int(address);

    const auto sorted = root->get_gear_children_sorted();
    ASSERT_EQ(sorted.size(), 1u);
    EXPECT_EQ(root->count_sub_devices(0), 1);
    EXPECT_EQ(root->count_sub_devices(5), 3);
    // Class 15 counts children of every class: one each of 0, 257 and 4 and three of 5 make 6.
    EXPECT_EQ(root->count_sub_devices(15), 6);
}

TEST_F(DeviceTree, NextFreeShortAddressSkipsGearAddressesAndDevicesBehindBridges)
{
    add(root, 1, 0, 0);
    gear_address[add(root, 6, 40, 4)->id] = 1;    // QV sensor
    gear_address[add(root, 10, 41, 5)->id] = 2;   // switch device
    gear_address[add(root, 7, 42, 5)->id] = 3;    // wireless receiver
    gear_address[add(root, 9, 43, 5)->id] = 6;    // never a gear address
    const device_ptr bridge = add(root, 441, 50, 257);
    add(bridge, 1, 4, 0);

    struct Case {
        int cls, start, expected;
    };
    // For class 0, address 0 is held by a gear node, 1 to 3 by gear addresses from the settings
    // and 4 by the device behind the bridge, which leaves 5. A start of -3 counts as 0, and 6 is
    // free because type 9 does not hold its gear address. Other classes go by the nodes of their
    // own class: 257 from 50 passes the bridge to 51, and 5 from 41 passes 41 to 43 and gives 44.
    // Address 40 is free for class 5, since its holder has class 4.
    const Case cases[] = {{0, 0, 5}, {0, -3, 5}, {0, 6, 6}, {257, 0, 0}, {257, 50, 51}, {5, 40, 40}, {5, 41, 44}};
    for (const Case& c : cases)
        EXPECT_EQ(root->get_next_free_short_address(c.cls, c.start), c.expected) << c.cls << ' ' << c.start;

    // Fills 0 to 63, the whole range of DALI short addresses, so none is left to give.
    for (uint8_t a = 0; a < 64; ++a) root->get_or_add_sub_device(1, a, 0, 0);
    EXPECT_EQ(root->get_next_free_short_address(0, 0), -1);
}

class Answering : public CDALIDevice {
public:
    explicit Answering(int answer) : answer_(answer) {}
    // Gives a fixed answer whatever the arguments, so the result tells which child it came from.
    int dispatch_to_children(int, int, int, int) override { return answer_; }

private:
    int answer_;
};

TEST(DeviceNode, DispatchToChildrenStopsAtTheFirstAnswer)
{
    auto root = std::make_shared<CDALIDevice>();
    EXPECT_EQ(root->dispatch_to_children(0, 0, 0, 0), -1);
    root->add_child(std::make_shared<Answering>(-5));
    root->add_child(std::make_shared<CDALIDevice>());  // no children: -1
    // -1 means no children at all and -2 children without an answer. A child's own negative
    // result, here -5 or -1, is not passed on.
    EXPECT_EQ(root->dispatch_to_children(0, 0, 0, 0), -2);
    root->add_child(std::make_shared<Answering>(7));
    root->add_child(std::make_shared<Answering>(9));
    // The first result that is not negative wins, so 7 is returned and not the 9 added after it.
    EXPECT_EQ(root->dispatch_to_children(0, 0, 0, 0), 7);
}

TEST_F(DeviceTree, CopiesOfABridgeKeepOrRenewTheIdsBehindIt)
{
    const device_ptr bridge = add(root, 441, 1, 257);
    const device_ptr behind = add(bridge, 1, 2, 0);
    // A second level below the bridge, so that copy_to has to renew ids beyond the direct
    // children.
    const device_ptr deeper = add(behind, 1, 3, 0);
    bridge->name = L"Bridge";

    auto copy = std::make_shared<CDALIDevice>();
    *copy = *bridge;
    // Plain assignment makes new nodes below the copy but keeps their ids, and leaves the copy
    // itself without a parent.
    EXPECT_EQ(copy->id, bridge->id);
    EXPECT_EQ(copy->name, L"Bridge");
    EXPECT_EQ(copy->get_parent(), nullptr);
    ASSERT_EQ(copy->get_children().size(), 1u);
    const device_ptr copied_behind = copy->get_child_at(0);
    EXPECT_NE(copied_behind, behind);
    EXPECT_EQ(copied_behind->id, behind->id);
    EXPECT_EQ(copied_behind->get_parent(), copy);
    EXPECT_EQ(behind->get_parent(), bridge);  // the source is untouched

    auto target = std::make_shared<CDALIDevice>();
    const device_ptr target_parent = std::make_shared<CDALIDevice>();
    target->set_parent(target_parent);
    const uint32_t target_id = target->id;
    // Here the target stays itself, with its own id and parent, and the nodes below it get new ids
    // at both levels. With the old ids, a lookup by id could not tell source and copy apart in one
    // tree.
    bridge->copy_to(*target);
    EXPECT_EQ(target->id, target_id);
    EXPECT_EQ(target->get_parent(), target_parent);
    ASSERT_EQ(target->get_children().size(), 1u);
    const device_ptr renewed = target->get_child_at(0);
    EXPECT_NE(renewed->id, behind->id);
    EXPECT_EQ(renewed->get_parent(), target);
    ASSERT_EQ(renewed->get_children().size(), 1u);
    EXPECT_NE(renewed->get_child_at(0)->id, deeper->id);

    auto fresh = std::make_shared<CDALIDevice>();
    // The third form gives a new id yet takes over the source's parent, which plain assignment
    // does not.
    fresh->assign_with_new_id(*bridge);
    EXPECT_NE(fresh->id, bridge->id);
    EXPECT_EQ(fresh->get_parent(), root);
}

TEST_F(DeviceTree, RemovingAndSwapping)
{
    const device_ptr a = add(root, 1, 1, 0);
    const device_ptr stranger = std::make_shared<CDALIDevice>();
    // Also asks for deletion on the bus, but the node is no child of root. The list checked below
    // must therefore hold only the id of a.
    EXPECT_FALSE(root->remove_sub_device(stranger, true));
    EXPECT_TRUE(root->remove_sub_device(a, true));
    EXPECT_EQ(deleted_on_bus, std::vector<uint32_t>{a->id});
    EXPECT_TRUE(root->get_children().empty());

    const device_ptr b = add(root, 1, 2, 0);
    auto other = std::make_shared<CDALIDevice>();
    // The swap must also turn the parent links round, or b would still name root.
    root->swap_children(*other);
    EXPECT_TRUE(root->get_children().empty());
    EXPECT_EQ(b->get_parent(), other);

    add(other, 1, 3, 257);
    // Takes out b, which has class 0, and leaves the node of class 257.
    other->remove_children_of_class(0);
    EXPECT_EQ(other->count_sub_devices(15), 1);
    other->remove_children_of_class(device_class::all);
    EXPECT_EQ(other->count_sub_devices(15), 0);
}

TEST_F(DeviceTree, SearchesAreDepthFirst)
{
    const device_ptr a = add(root, 7, 1, 0);
    // Same type and address as its parent a, but one level down, so it replaces nothing and comes
    // between a and b in the recursive result.
    const device_ptr a1 = add(a, 7, 1, 0);
    const device_ptr b = add(root, 7, 2, 0);
    const auto sevens = [](const device_ptr& d) { return d->type == 7; };
    EXPECT_EQ(root->filter_subdevices_recursively(sevens), (std::vector<device_ptr>{a, a1, b}));
    EXPECT_EQ(root->filter_subdevices(sevens), (std::vector<device_ptr>{a, b}));
    EXPECT_EQ(root->find_subdevice_recursively([&](const device_ptr& d) { return d->id == a1->id; }), a1);
    EXPECT_EQ(root->find_subdevice_recursively([](const device_ptr&) { return false; }), nullptr);
}

TEST_F(DeviceTree, BridgesByMode)
{
    const device_ptr master = add(root, 441, 1, 257);
    const device_ptr slave1 = add(root, 453, 2, 257);
    const device_ptr unknown = add(root, 441, 3, 257);
    const device_ptr slave2 = add(master, 441, 4, 257);
    // Mode 1 is a master and 0 a slave. The third bridge has no entry, so it answers -1 and is
    // neither.
    bridge_mode = {{master->id, 1}, {slave1->id, 0}, {slave2->id, 0}};
    // The arguments ask for masters and for slaves; a bridge of unknown mode is listed only when
    // both are wanted. The order is depth-first, so slave2, under the master, comes before slave1.
    EXPECT_EQ(root->list_bridges(true, true), (std::vector<device_ptr>{master, slave2, slave1, unknown}));
    EXPECT_EQ(root->list_bridges(true, false), (std::vector<device_ptr>{master}));
    EXPECT_EQ(root->list_bridges(false, true), (std::vector<device_ptr>{slave2, slave1}));
    EXPECT_TRUE(root->list_bridges(false, false).empty());
    // Counts as the last bridge although the one of unknown mode was added after it.
    EXPECT_TRUE(root->is_last_bridge(slave1));
    EXPECT_FALSE(root->is_last_bridge(slave2));
    EXPECT_TRUE(slave2->is_behind_bridge());
    EXPECT_TRUE(root->has_bridge_device());
    EXPECT_FALSE(unknown->is_master_bridge() || unknown->is_slave_bridge());
}

TEST(DeviceNode, MasterBridgeOfADeviceIsFoundThroughItsNetwork)
{
    auto network = std::make_shared<CDALINetwork>();
    const device_ptr bridge = network->get_or_add_sub_device(441, 1, 257, 0);
    const device_ptr behind = bridge->get_or_add_sub_device(1, 2, 0, 0);
    // Captures a local by reference, so the hook must be emptied before the test returns. Keep the
    // checks below as EXPECT: a failed ASSERT would return early and leave the hook set.
    tree_services().bridge_mode = [&](const CDALIDevice& d) { return d.id == bridge->id ? 1 : -1; };
    EXPECT_EQ(behind->get_network(), network);
    EXPECT_EQ(network->get_master_bridge_of(behind), bridge);
    // A bridge is not behind itself, so it has no master bridge here.
    EXPECT_EQ(network->get_master_bridge_of(bridge), nullptr);
    EXPECT_EQ(behind->get_line_network_id(), network->id);
    EXPECT_EQ(network->getDevice(behind->id), behind);
    EXPECT_EQ(network->getDevice(0), nullptr);
    EXPECT_EQ(behind->get_owning_network(), nullptr);  // the network has no interface
    tree_services() = {};
}

// Two parts of one DALI-2 dimmer: same identity, part indexes 1 and 2.
TEST_F(DeviceTree, CompositePartsShareSettingsOnCopyAndForgetThemOnRemoval)
{
    std::vector<std::pair<uint32_t, uint32_t>> shared;
    std::vector<uint32_t> forgotten;
    // Records target first and source second, so the pairs show which way the settings went.
    tree_services().share_settings = [&](CDALIDevice& t, const CDALIDevice& s) { shared.emplace_back(t.id, s.id); };
    tree_services().forget_dimmer_part_cells = [&](CDALIDevice& d) { forgotten.push_back(d.id); };
    // The parts get one identity and differ only in address and index. The validity bits matter as
    // much as the values: the unrelated node has none of them set and is not matched.
    const auto part = [&](uint8_t address, uint8_t index) {
        const device_ptr p = add(root, 312, address, 0);
        p->version_number = 0x08;
        p->ident_low = 0xABCD;
        p->ident_high = 1;
        p->article_number = 9;
        p->features = index;
        p->set_valid(device_valid::version_number | device_valid::ident | device_valid::part_index);
        return p;
    };
    const device_ptr first = part(1, 1);
    const device_ptr second = part(2, 2);
    const device_ptr unrelated = add(root, 312, 3, 0);
    EXPECT_TRUE(first->is_dali2_dimmer_part());
    EXPECT_TRUE(first->is_same_physical_device(second));
    EXPECT_FALSE(first->is_same_physical_device(unrelated));
    EXPECT_EQ(second->get_first_part(), first);
    EXPECT_EQ(first->get_all_device_parts(), (std::vector<device_ptr>{first, second}));

    auto copy = std::make_shared<CDALIDevice>();
    *copy = *root;
    // Each copied part takes the common data from the other copied part.
    const uint32_t a = first->id, b = second->id;
    // Assignment keeps ids, so a and b stand for the copied parts here. The unrelated node adds no
    // pair.
    EXPECT_EQ(shared, (std::vector<std::pair<uint32_t, uint32_t>>{{a, b}, {b, a}}));

    root->set_offline(true);
    root->remove_sub_device(first, false);
    EXPECT_TRUE(forgotten.empty());  // offline: the settings stay as they are
    root->set_offline(false);
    root->remove_sub_device(second, false);
    EXPECT_EQ(forgotten, std::vector<uint32_t>{b});  // the last part left
}

TEST(DeviceNode, DeviceTypeList)
{
    CDALIDevice d;
    EXPECT_FALSE(d.supports_device_type(6));  // not read yet
    // A type out of range throws instead of giving false, even before a list has been read.
    EXPECT_THROW(d.supports_device_type(254), std::out_of_range);
    // Unsorted on purpose of the check: 254 and 255 are dropped and the rest comes back in order
    // as 0, 6, 8.
    d.set_device_type_list({8, 6, 254, 255, 0});
    EXPECT_TRUE(d.has_device_type_list());
    EXPECT_TRUE(d.supports_device_type(6));
    EXPECT_EQ(d.device_types_text(), L"0,6,8");
    std::vector<uint8_t> list;
    d.get_device_type_list(list);
    EXPECT_EQ(list, (std::vector<uint8_t>{0, 6, 8}));
    d.clear_device_type_list();
    EXPECT_EQ(d.device_types_text(), L"");
}

TEST(DeviceNode, IdsAreUniqueAndSameDeviceNeedsValidIdentity)
{
    CDALIDevice a, b;
    EXPECT_NE(a.id, b.id);
    // Sets the identity together with its validity bits. Equal values alone do not count, as the
    // check on two default nodes shows.
    const auto identify = [](CDALIDevice& d, uint32_t ident) {
        d.ident_low = ident;
        d.ident_high = 1;
        d.article_number = 42;
        d.info_block[0] = 1;
        d.features = 1;
        d.set_valid(device_valid::ident | device_valid::article_number | device_valid::article_suffix |
                    device_valid::part_count | device_valid::part_index);
    };
    EXPECT_FALSE(a.is_same_device(b));  // nothing valid
    identify(a, 77);
    identify(b, 77);
    EXPECT_TRUE(a.is_same_device(b));
    // features holds the part index, so two parts of one device are not the same device, though
    // is_same_physical_device does match such parts.
    b.features = 2;
    EXPECT_FALSE(a.is_same_device(b));
}

TEST(DeviceNode, SmallOperations)
{
    CDALIDevice d(300, 5, 0);
    // The lowest byte becomes the build and the two above it the firmware: 0x020304 gives 4 and
    // 0x0203.
    d.set_firmware_version(0x020304);
    EXPECT_EQ(d.firmware, 0x0203);
    EXPECT_EQ(d.build, 4);
    EXPECT_TRUE(d.is_valid(device_valid::firmware | device_valid::build));

    struct row {
        int type;
        std::optional<int32_t> article;
        bool dt7;
    };
    tree_services().is_dt7_variant_article = [](int32_t article) { return article == 123; };
    // Type 471 qualifies by itself, 375 only with a valid article number that the hook accepts,
    // and 376 not even with the accepted 123.
    for (const row& r : {row{471, std::nullopt, true}, row{375, 123, true}, row{375, 124, false},
                         row{375, std::nullopt, false}, row{376, 123, false}}) {
        CDALIDevice v(r.type, 1, 0);
        if (r.article) {
            v.article_number = *r.article;
            v.set_valid(device_valid::article_number);
        }
        EXPECT_EQ(v.has_dt7_variant(), r.dt7) << r.type;
    }
    tree_services() = {};
    // Same type and article as the accepted row above. Only the hook is gone, and an empty hook
    // must count as a no.
    CDALIDevice plain(375, 1, 0);
    plain.article_number = 123;
    plain.set_valid(device_valid::article_number);
    EXPECT_FALSE(plain.has_dt7_variant());  // no variant articles configured
}

// Just enough overrides to make a concrete settings class that the lookups by type can find.
struct QvSettingsStandIn : BaseDeviceSettings {
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<QvSettingsStandIn>(*this); }
    bool assign(const BaseDeviceSettings&) override { return true; }
    std::vector<parameter_section> get_parameter_sections() const override { return {}; }
};

TEST(DeviceNode, SettingsOfAClass)
{
    CDALIDevice d(300, 5, 0);
    EXPECT_EQ(d.get_qv_settings<QvSettingsStandIn>(), nullptr);
    d.settings = std::make_shared<QvSettingsStandIn>();
    // The pointer is to the object the device holds, not to a copy, so it is good only while that
    // object lives.
    EXPECT_EQ(d.get_qv_settings<QvSettingsStandIn>(), d.settings.get());
    EXPECT_EQ(d.settings_as<QvSettingsStandIn>(), d.settings.get());
}

TEST_F(DeviceTree, AnyPartFlagged)
{
    // Two parts of one physical device (same identification number) and a
    // device of its own.
    const device_ptr first = add(root, 300, 1, 0);
    const device_ptr second = add(root, 300, 2, 0);
    const device_ptr other = add(root, 300, 3, 0);
    // A valid, equal identification number is enough to join these two; no part index is set.
    for (const device_ptr& d : {first, second}) {
        d->ident_low = 0x100;
        d->set_valid(device_valid::ident);
    }
    other->ident_low = 0x200;
    other->set_valid(device_valid::ident);
    EXPECT_FALSE(first->any_part_flagged());
    // Set on the second part alone, so seeing it from the first shows that the check goes over the
    // other parts too.
    second->node_flags |= node_flag::highlight;
    EXPECT_EQ(first->is_same_physical_device(second), true);
    EXPECT_TRUE(first->any_part_flagged());
    EXPECT_TRUE(second->any_part_flagged());
    EXPECT_FALSE(other->any_part_flagged());
}

}  // namespace

// The product code byte counts once its validity flag (0x400) is set, and
// only then.
TEST(DeviceNode, HasProductCodeFollowsItsValidityFlag)
{
    CDALIDevice device;
    device.product_code = 7;
    EXPECT_FALSE(device.has_product_code());
    // Uses the raw mask, so the test also fails if the flag moves to another bit.
    device.validity.set_bits_from_mask(0x400);
    EXPECT_TRUE(device.has_product_code());
    device.validity.clear_bits_from_mask(0x400);
    EXPECT_FALSE(device.has_product_code());
}
