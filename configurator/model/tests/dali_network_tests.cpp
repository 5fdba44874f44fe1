/*
 * Checks a CDALINetwork on its own: naming and moving groups, swapping and cloning, writing and
 * reading its archive record, and comparing the interfaces of two networks. The network reaches
 * its surroundings through the function table returned by network_hooks(), which the fixture fills
 * before a test and empties afterwards. Fake interfaces travel through the network as plain
 * addresses and are turned back into fakes inside those hooks. Record tests either let the network
 * write its own bytes or build them field by field, then read them into another network. A hook
 * has to be in place before the network call that depends on it, in some tests before
 * construction.
 */
#include "configurator/model/dali_network.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using platform::CArchive;
using platform::CArchiveException;
using platform::CUserException;

// Stand-ins for bus interface objects: the network only passes them to its
// services, so distinct addresses are all a test needs.
struct fake_interface {
    // Read back through the is_simulated hook; setting it is how a test obtains a virtual bus
    // network.
    bool simulated = false;
    int32_t record = 0;  // what the interface keeps in the file
};

std::shared_ptr<BaseDALIBusInterface> as_interface(const std::shared_ptr<fake_interface>& f)
{
    // The aliasing constructor of shared_ptr shares ownership with f while carrying the cast
    // pointer. The fake therefore lives as long as any copy of the result, and is destroyed as a
    // fake_interface.
    return {f, reinterpret_cast<BaseDALIBusInterface*>(f.get())};
}

// Reverses as_interface. It is valid only for a reference that came from there, since the cast
// checks nothing.
fake_interface& from(const BaseDALIBusInterface& b)
{
    return *reinterpret_cast<fake_interface*>(const_cast<BaseDALIBusInterface*>(&b));
}

class Network : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A reference to the shared table, so the assignments below stay in effect for the
        // networks built later in the test.
        network_services& s = network_hooks();
        s.is_simulated = [](const BaseDALIBusInterface& b) { return from(b).simulated; };
        // One hook serves both directions and asks the archive which one applies. The fake's part
        // of a record is a single 32-bit number.
        s.serialize_interface = [](BaseDALIBusInterface& b, CArchive& ar) {
            if (ar.IsStoring())
                ar.write_i32(from(b).record);
            else
                from(b).record = ar.read_i32();
        };
        // An archive given this registry can create objects by their stored class name. Both
        // classes are known, so a refused read_object is not caused by a missing registration.
        classes.add(CDALIDevice::runtime_class);
        classes.add(CDALINetwork::runtime_class);
    }
    // Several tests install lambdas that capture their own locals by reference. Emptying the table
    // keeps such a hook from being called after those locals are gone.
    void TearDown() override { network_hooks() = {}; }

    // Takes a non-const reference because Serialize handles reading as well as writing. The tests
    // also use the returned bytes as a snapshot of a network's stored state.
    static std::vector<uint8_t> stored(CDALINetwork& n)
    {
        CArchive ar;
        n.Serialize(ar);
        return ar.buffer();
    }

    // A record written field by field, for the forms our own writer never makes.
    static std::vector<uint8_t> record(int32_t magic, int32_t version, uint32_t gear_count, uint32_t dali24_count,
                                      int32_t marker)
    {
        // The fields must be written in exactly the order in which the network reads them: magic,
        // version, name, the two counted group lists, the device record, then the marker.
        CArchive ar;
        ar.write_i32(magic);
        ar.write_i32(version);
        ar.write_string(L"Hall");
        ar.write_u32(gear_count);
        for (uint32_t g = 0; g < gear_count; ++g) {
            ar.write_string(L"g" + std::to_wstring(g));
            // Odd groups are in use and even ones are not, so g15 gets 1 and g14 gets 0. A reader
            // that slipped by one group would show the wrong flag.
            ar.write_i32(static_cast<int32_t>(g % 2));
        }
        ar.write_u32(dali24_count);
        for (uint32_t g = 0; g < dali24_count; ++g) {
            ar.write_string(L"d" + std::to_wstring(g));
            ar.write_i32(1);
        }
        CDALIDevice own;  // the network's own device record, which repeats the name
        own.name = L"Hall";
        own.Serialize(ar);
        // The marker closes the record. The plain network's own record ends in 0 here, while 1379
        // makes the reader expect interface data.
        ar.write_i32(marker);
        return ar.buffer();
    }

    platform::archive_class_registry classes;
};

TEST_F(Network, DefaultNamesAndNoGroupInUse)
{
    CDALINetwork n;
    EXPECT_EQ(n.scene_name(15), L"Szene 15");
    EXPECT_EQ(n.group_names[15], L"Gruppe 15");
    EXPECT_EQ(n.dali24_group_names[31], L"Gruppe 31");
    for (int g = 0; g < 32; ++g) EXPECT_EQ(n.get_dali24_group_in_use(g), 0);
    // Index 3 passes and 16 fails: this check covers the gear groups 0 to 15, although the other
    // group list runs up to 31.
    EXPECT_TRUE(n.is_default_group_name(3));
    EXPECT_FALSE(n.is_default_group_name(16));
    EXPECT_EQ(n.short_address, 255);
    EXPECT_EQ(n.get_node_kind(), node_kind::bus_network);
}

TEST_F(Network, DefaultNamesInTheLanguageOfTheUserInterface)
{
    struct row {
        bool german;
        std::wstring scene, group;
    };
    for (const row& r : {row{true, L"Szene 4", L"Gruppe 7"}, row{false, L"Scene 4", L"Group 7"}}) {
        // Set before the network is built, because the test reads group_names directly as the
        // constructor left it.
        network_hooks().german_ui = [&] { return r.german; };
        CDALINetwork n;
        EXPECT_EQ(n.scene_name(4), r.scene);
        EXPECT_EQ(n.group_names[7], r.group);
        EXPECT_EQ(n.dali24_group_names[7], r.group);
        EXPECT_EQ(default_group_name(7), r.group);
        // A default of the other language still counts as a default.
        n.group_names[7] = r.german ? L"Group 7" : L"Gruppe 7";
        EXPECT_TRUE(n.is_default_group_name(7));
        // The number has to match the index too: "Gruppe 8" at index 7 is a user's own name, not a
        // default.
        n.group_names[7] = L"Gruppe 8";
        EXPECT_FALSE(n.is_default_group_name(7));
    }
}

TEST_F(Network, SwapWithMovesDevicesAndNames)
{
    auto a = std::make_shared<CDALINetwork>();
    auto b = std::make_shared<CDALINetwork>();
    // Keeps a handle on the device, so that its parent can be checked after it has changed
    // networks.
    const device_ptr lamp = a->get_or_add_sub_device(1, 4, 0, 0);
    a->set_group_name(2, L"Flur");
    a->set_group_in_use(2, 1);
    a->set_dali24_group_name(20, L"Taster");
    a->scene_names[1] = L"Abend";
    a->swap_with(b);
    EXPECT_TRUE(a->get_children().empty());
    ASSERT_EQ(b->get_children().size(), 1u);
    // Moving the child list is not enough. The device's link back to its parent must follow, or it
    // would still point at a.
    EXPECT_EQ(lamp->get_parent(), b);
    EXPECT_EQ(b->group_names[2], L"Flur");
    EXPECT_EQ(b->get_group_in_use(2), 1);
    EXPECT_EQ(b->dali24_group_names[20], L"Taster");
    EXPECT_EQ(b->scene_name(1), L"Abend");
    // The swap works both ways: a receives the untouched defaults that b held.
    EXPECT_EQ(a->group_names[2], L"Gruppe 2");
    EXPECT_EQ(a->get_group_in_use(2), 0);
    // Neither a null partner nor the network itself may disturb anything, so b still has its one
    // device afterwards.
    a->swap_with(nullptr);
    b->swap_with(b);
    EXPECT_EQ(b->get_children().size(), 1u);

    // Cleared by hand, because the swap and the device added earlier may have set it. Only then
    // does the check show that refresh_devices raises it.
    b->tree_changed = false;
    b->refresh_devices();
    EXPECT_TRUE(b->tree_changed);
}

TEST_F(Network, GroupNameStyles)
{
    CDALINetwork n;
    n.set_group_name(3, L"Flur");
    n.set_dali24_group_name(5, L"Flur");
    // Gear group 16 is out of range, so the name is dropped without an error. The cases below
    // still get the bare "G16" for it.
    n.set_group_name(16, L"ignored");
    struct Case {
        std::wstring got, expected;
    };
    std::wstring text;
    // The lambda returns a copy of text, so several calls in the table can share the one buffer
    // without overwriting earlier results.
    const auto get = [&](int g, int style) { n.get_group_name(g, text, style); return text; };
    const auto get24 = [&](int g, int style) { n.get_dali24_group_text(g, text, style); return text; };
    // The same style number differs between the functions. For group 3, style 1 gives "(G3) Flur"
    // from format_group_name but just "G3" from get_group_name, and style 3 of
    // get_dali24_group_name adds a colon that the text form lacks. An index outside the range
    // yields the letter and the number, even for -1.
    const Case cases[] = {
        {n.format_group_name(3, 0), L"Flur"},       {n.format_group_name(3, 1), L"(G3) Flur"},
        {n.format_group_name(3, 3), L"Flur (G3)"},  {n.format_group_name(3, 2), L"G3"},
        {n.format_group_name(16, 0), L"G16"},       {n.format_group_name(16, 3), L"G16"},
        {get(3, 3), L"Flur (G3)"},                  {get(3, 1), L"G3"},
        {get(-1, 0), L"G-1"},                       {n.get_dali24_group_name(5, 3), L"Flur: (G5\u00B2)"},
        {n.get_dali24_group_name(5, 1), L"G5\u00B2: Flur"}, {get24(5, 3), L"Flur (G5\u00B2)"},
        {get24(5, 1), L"G5\u00B2: Flur"},           {get24(5, 0), L"Flur"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    // Index 32 is one past the last group of this list, and the return value 0 reports it.
    EXPECT_EQ(n.get_dali24_group_text(32, text, 0), 0);
}

TEST_F(Network, MoveGroupEmptiesTheSource)
{
    CDALINetwork n;
    n.set_group_name(2, L"Office");
    n.set_group_in_use(2, 1);
    EXPECT_TRUE(n.move_group(2, 7));
    // The source name becomes empty rather than going back to "Gruppe 2".
    EXPECT_EQ(n.group_names[2], L"");
    EXPECT_EQ(n.get_group_in_use(2), 0);
    EXPECT_EQ(n.group_names[7], L"Office");
    EXPECT_EQ(n.get_group_in_use(7), 1);
    // A target outside 0 to 15 is refused through the return value.
    EXPECT_FALSE(n.move_group(2, 16));
    EXPECT_TRUE(n.move_dali24_group(31, 0));
    // Group 31 was never marked as in use, yet the target is afterwards: the move itself sets the
    // flag.
    EXPECT_EQ(n.get_dali24_group_in_use(0), 1);
}

TEST_F(Network, RoundTripThroughTheArchive)
{
    auto source = std::make_shared<CDALINetwork>();
    source->name = L"Ground floor \u00E4";
    source->set_group_name(1, L"Stairs");
    source->set_group_in_use(1, 1);
    source->set_dali24_group_name(30, L"Buttons");
    source->set_dali24_group_in_use(30, 5);
    auto bus = std::make_shared<fake_interface>();
    // The target's fake starts at 0, so finding 4711 there later proves that the number travelled
    // through the archive and both directions of the hook.
    bus->record = 4711;
    source->set_bus_interface(as_interface(bus));

    CArchive out;
    out.write_object(source.get());
    CArchive in(out.buffer(), &classes);
    auto target_bus = std::make_shared<fake_interface>();
    // A network object is created by its class name; give it the interface the
    // document would attach before reading.
    network_hooks().find_registered = [&](int32_t) {
        return std::pair{as_interface(target_bus), int32_t{11}};
    };
    const auto loaded = in.read_object<CDALINetwork>();
    ASSERT_NE(loaded, nullptr);
    // Nothing may be left over. Unread bytes would shift whatever object follows in a larger
    // archive.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(loaded->name, source->name);
    EXPECT_EQ(loaded->group_names, source->group_names);
    EXPECT_EQ(loaded->group_in_use, source->group_in_use);
    EXPECT_EQ(loaded->dali24_group_names, source->dali24_group_names);
    EXPECT_EQ(loaded->dali24_group_in_use, source->dali24_group_in_use);
    EXPECT_EQ(target_bus->record, 4711);
    EXPECT_EQ(loaded->bridge_present, 1);
}

TEST_F(Network, RecordLayoutAndItsVariants)
{
    CDALINetwork plain;
    const auto bytes = stored(plain);
    int32_t head[2];
    // Copied with memcpy because a byte buffer gives no alignment for int32_t. The comparison
    // relies on the host having the same byte order as the archive.
    std::memcpy(head, bytes.data(), sizeof head);
    EXPECT_EQ(head[0], 98765);
    EXPECT_EQ(head[1], 3);
    int32_t marker;
    std::memcpy(&marker, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(marker, 0);

    {  // more groups than the network has: the first are kept, the rest read and dropped
        CDALINetwork n;
        // The network holds 16 and 32 groups, so g16 to g19 and d32 must be read past. Stopping
        // early would make the device record start in the middle of a group name.
        CArchive ar(record(98765, 3, 20, 33, 0));
        n.Serialize(ar);
        EXPECT_EQ(ar.remaining(), 0u);
        EXPECT_EQ(n.name, L"Hall");
        EXPECT_EQ(n.group_names[15], L"g15");
        EXPECT_EQ(n.get_group_in_use(15), 1);
        EXPECT_EQ(n.dali24_group_names[31], L"d31");
    }
    {  // not a network record: defaults kept, only the magic consumed
        CDALINetwork n;
        CArchive ar(record(12345, 3, 16, 32, 0));
        n.Serialize(ar);
        EXPECT_EQ(n.group_names[0], L"Gruppe 0");
        // A foreign magic is not an error: Serialize returns normally after those four bytes, and
        // the caller has to cope with the unread rest.
        EXPECT_EQ(ar.position(), 4u);
    }
    {  // a virtual bus network of old files gets its type id
        CDALINetwork n;
        auto sim = std::make_shared<fake_interface>();
        sim->simulated = true;
        // The interface has to be attached before the read, since it is what makes the node kind
        // virtual.
        n.set_bus_interface(as_interface(sim));
        EXPECT_EQ(n.get_node_kind(), node_kind::virtual_bus_network);
        CArchive ar(record(98765, 3, 16, 32, 0));
        n.Serialize(ar);
        EXPECT_EQ(n.type, 416);
    }
}

// Every refusal leaves the network exactly as it was.
TEST_F(Network, HostileRecordsAreRefusedWithoutChange)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        unsigned user_error;  // 0: cut short
    };
    // The number is the string id of the expected CUserException: 922 for version 4, one above the
    // current 3, and 1172 for a record that contradicts itself or the network. A 0 selects the
    // CArchiveException branch below.
    std::vector<Case> cases = {
        {"newer version", record(98765, 4, 16, 32, 0), 922},
        {"negative version", record(98765, -1, 16, 32, 0), 1172},
        {"interface record without interface", record(98765, 3, 16, 32, 1379), 1172},
        {"huge gear group count", record(98765, 3, 0, 0, 0), 0},
    };
    // A count that the input cannot hold (the data ends early): patched into
    // the gear count.
    auto& huge = cases.back().bytes;
    // Adds up to 21: eight bytes for the two numbers, a five-byte string header and two bytes for
    // each of the four letters. Another name in record() would move this offset.
    const size_t count_at = 8 + 1 + 3 + 1 + 8;  // magic, version, string header and "Hall"
    const uint32_t big = 0x7FFFFFFF;
    std::memcpy(huge.data() + count_at, &big, 4);
    const auto full = record(98765, 3, 16, 32, 0);
    // Starts at 4 so that the magic is complete; the cut at 4 then fails on the missing version.
    // The huge reference must not be used from here on, because push_back may reallocate the
    // vector.
    for (size_t cut = 4; cut < full.size(); cut += 7)
        cases.push_back({"truncated", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)), 0});

    for (const Case& c : cases) {
        CDALINetwork n;
        n.name = L"Before";
        n.set_group_name(4, L"Kept");
        // Comparing stored bytes covers all the fields of the record at once, including ones this
        // test never names.
        const auto before = stored(n);
        CArchive ar(c.bytes);
        if (c.user_error) {
            try {
                n.Serialize(ar);
                // Reached only if Serialize accepts the bytes, which counts as a failure just like
                // a wrong exception.
                ADD_FAILURE() << c.what;
            } catch (const CUserException& e) {
                EXPECT_EQ(e.string_id(), c.user_error) << c.what;
            }
        } else {
            // Cut inside a count's elements: the count check refuses first,
            // as the data ending early.
            try {
                n.Serialize(ar);
                ADD_FAILURE() << c.what << ' ' << c.bytes.size();
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << c.what;
            }
        }
        EXPECT_EQ(stored(n), before) << c.what;
    }
}

TEST_F(Network, AnObjectOfAnotherClassIsNotTakenForANetwork)
{
    CDALIDevice device;
    CArchive out;
    out.write_object(&device);
    CArchive in(out.buffer(), &classes);
    try {
        in.read_object<CDALINetwork>();
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        // The class name is known and the object readable; it is refused because the caller asked
        // for a CDALINetwork.
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
}

TEST_F(Network, BuiltOnAServerInterfaceKeepsItsInterfaceType)
{
    // Answers with port 3 and interface type 20. It must be installed before the constructor runs,
    // as the network takes both values over while being built.
    network_hooks().server_port = [](const BaseDALIBusInterface&) {
        return std::optional<std::pair<int32_t, int32_t>>({3, 20});
    };
    auto bus = std::make_shared<fake_interface>();
    CDALINetwork n(as_interface(bus));
    EXPECT_EQ(n.port_id, 3);
    EXPECT_EQ(n.interface_type, 20);
    EXPECT_EQ(n.type, 458);
}

TEST_F(Network, SameInterfaceByKind)
{
    struct identity {
        int32_t type;
        int64_t serial;
        uint32_t ipv4;
    };
    // Keyed by address. as_interface leaves the address unchanged, so the hook finds the entry
    // that was stored under the fake's own pointer.
    std::map<const void*, identity> ids;
    network_hooks().server_identity = [&](const BaseDALIBusInterface& b)
        -> std::optional<network_services::server_identity_t> {
        const auto it = ids.find(&b);
        if (it == ids.end()) return std::nullopt;
        return network_services::server_identity_t{it->second.type, it->second.serial, it->second.ipv4};
    };
    const auto on = [&](identity id) {
        auto bus = std::make_shared<fake_interface>();
        auto n = std::make_shared<CDALINetwork>();
        n->set_bus_interface(as_interface(bus));
        // Assignment replaces an entry left by an earlier fake. The temporaries below are freed,
        // and a new fake may be given the same address.
        ids[bus.get()] = id;
        return n;
    };
    // The reference for the lines below: type and serial must both match, so serial 1235 or type 8
    // is enough to make it another interface.
    const auto usb = on({11, 1234, 0});
    EXPECT_TRUE(usb->uses_same_interface(on({11, 1234, 9})));  // an address is no part of a bus's identity
    EXPECT_FALSE(usb->uses_same_interface(on({11, 1235, 0})));
    EXPECT_FALSE(usb->uses_same_interface(on({8, 1234, 0})));
    EXPECT_FALSE(usb->uses_same_interface(nullptr));
    auto sim = std::make_shared<fake_interface>();
    sim->simulated = true;
    auto virtual_net = std::make_shared<CDALINetwork>();
    virtual_net->set_bus_interface(as_interface(sim));
    EXPECT_FALSE(usb->uses_same_interface(virtual_net));  // another node kind
    EXPECT_FALSE(std::make_shared<CDALINetwork>()->uses_same_interface(usb));  // no interface

    // Multi-line gateways are the same by interface type and IPv4 address.
    struct gateway : CDALINetwork {
        // Changing the node kind alone switches the comparison from serial number to address.
        int get_node_kind() const override { return node_kind::multi_line_gateway; }
    };
    const auto gateway_on = [&](identity id) {
        auto bus = std::make_shared<fake_interface>();
        auto n = std::make_shared<gateway>();
        n->set_bus_interface(as_interface(bus));
        ids[bus.get()] = id;
        return n;
    };
    // The serials -1 and 5 differ and are ignored, while another address or type 17 separates the
    // two. The last check uses an equal identity on a plain network, so only the node kind can
    // decide it.
    const auto g = gateway_on({16, -1, 0x0101A8C0});
    EXPECT_TRUE(g->uses_same_interface(gateway_on({16, 5, 0x0101A8C0})));
    EXPECT_FALSE(g->uses_same_interface(gateway_on({16, -1, 0x0201A8C0})));
    EXPECT_FALSE(g->uses_same_interface(gateway_on({17, -1, 0x0101A8C0})));
    EXPECT_FALSE(g->uses_same_interface(on({16, -1, 0x0101A8C0})));  // a bus network
}

TEST_F(Network, CloneCopiesNamesAndDevicesUnderANewId)
{
    auto n = std::make_shared<CDALINetwork>();
    n->set_group_name(0, L"All");
    n->bridge_line_mask = 0x5;
    const device_ptr d = n->get_or_add_sub_device(1, 4, 0, 0);
    const auto copy = n->clone();
    EXPECT_NE(copy->id, n->id);
    EXPECT_EQ(copy->group_names[0], L"All");
    EXPECT_EQ(copy->bridge_line_mask, 0x5u);
    // The network gets a new id but its devices keep theirs, so the original's device id finds the
    // counterpart in the copy.
    ASSERT_NE(copy->getDevice(d->id), nullptr);
    // The copied device must point at the copy, or walking up from it would lead into the original
    // network.
    EXPECT_EQ(copy->getDevice(d->id)->get_parent(), copy);

    auto other = std::make_shared<CDALINetwork>();
    other->swap_names_with(n);
    EXPECT_EQ(other->group_names[0], L"All");
    // An exchange, not a copy: n ends up with the defaults that other was built with.
    EXPECT_EQ(n->group_names[0], L"Gruppe 0");
}

}  // namespace
