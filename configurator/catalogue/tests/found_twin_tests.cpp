// Twins found by the addressing on the virtual bus: each twin tells the
// identity its family or its offline builder gave it (article, suffix,
// GTIN, product code), and the catalogue's lookup records it as the device
// it is a twin of, not as unknown gear or an unknown control device. The
// identities are read by the addressing engine itself, from twins on a
// virtual bus whose tree holds no node for them.

#include <gtest/gtest.h>

#include "configurator/catalogue/tests/twin_fixture.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/model/dali_network.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/simulation/sim_clock_devices.h"
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/simulation/sim_em_guard.h"
#include "configurator/simulation/sim_families.h"
#include "configurator/simulation/sim_input_devices.h"
#include "configurator/simulation/sim_sensors.h"
#include "configurator/simulation/sim_small_devices.h"

namespace {

constexpr int gear = device_class::control_gear, control = device_class::dali2_control_device;
constexpr uint8_t twin_address = 7;

class FoundTwins : public twin_fixture {
protected:
    // One addressing run on the network's own thread, as the wizard's mode
    // starts it (nobody picks devices by hand).
    static void address(const std::shared_ptr<CDALINetwork>& network, uint8_t mode)
    {
        CDALIAddressing engine;
        engine.pause_percent = 0;
        engine.options.invisible_search = true;
        engine.options.input_devices = false;
        engine.options.control_devices = false;
        engine.options.mode = mode;
        engine.run_on_network(network);
    }
};

struct recorded {
    int device_class = -1;
    int32_t type = -1;
};

// What the network holds at the twin's address after reading the device
// list; several nodes or none give class -1.
recorded recorded_at_twin_address(const CDALINetwork& network)
{
    const auto children = network.get_children();
    if (children.size() != 1 || children[0]->short_address != twin_address) return {};
    return {children[0]->device_class, children[0]->type};
}

// Every offline builder kind whose twin tells an identity: the device list
// read from the bus holds the twin as the type its builder gave it. Left
// out are the kinds without a twin (the Korrel devices, the circadian
// controller) and the twins that tell nothing to know them by: no article
// and no GTIN (ZR controller variants 0 and 5, the ambient sensor, blinds
// controllers from variant 2 on, relay modules from variant 32 on), the
// voltage LED dimmer whose one article serves five types, and the DALI-1
// expander, whose short bank 0 the DALI-1 identification read does not
// take.
TEST_F(FoundTwins, EveryBuilderKindsTwinIsRecordedAsItsBuildersType)
{
    struct kind_case {
        int kind, variant;
        const char* suffix;
        int channels = 0, device_type = 6, rating = 0;
        bool constant_current = true;
        uint32_t firmware = 0;
    };
    std::vector<kind_case> cases = {
        // LED dimmers of an article of one type, a colour unit among them.
        {1, 0, "", 1, 6, 8}, {2, 0, "", 2, 8, 16}, {3, 0, "", 3, 6, 10}, {4, 0, "", 4, 8, 0},
        {8, 0, "-W"},  // the DALI-2 switch
        {10, 0, "-3T"}, {10, 0, "-5T"}, {11, 9, ""}, {12, 0, ""}, {13, 0, ""}, {17, 0, ""}, {18, 0, ""}, {19, 0, ""},
        {20, 0, ""}, {22, 0, ""}, {23, 0, ""}, {24, 0, ""}, {26, 0, ""}, {29, 0, ""}, {30, 0, ""}, {30, 1, ""},
        {31, 0, ""},
        // The DALI-1 clock of the second bank layout, read as DALI-1 gear
        // and known by its GTIN alone.
        {5, 0, "", 0, 6, 0, true, 0x020100},
    };
    // The ZR controllers (variants 0 and 5 have no identity of ours).
    for (int v : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 25}) cases.push_back({16, v, ""});
    cases.push_back({25, 12, ""});
    for (int v = 0; v <= 13; ++v) cases.push_back({21, v, ""});  // QVSwitch
    for (int v = 0; v <= 2; ++v) cases.push_back({27, v, ""});   // JT
    for (int v = 0; v <= 2; ++v) cases.push_back({32, v, ""});   // clock sequencer
    // Relay modules: those of an article of the catalogue, those of the
    // family's own identity, the one of type 455.
    for (int v = 0; v <= 31; ++v) cases.push_back({28, v, ""});

    for (const kind_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " variant " << c.variant << " '" << c.suffix << "'");
        virtual_network v;
        offline_device_request r;
        r.category = c.kind;
        r.address = twin_address;
        r.variant = c.variant;
        r.suffix = std::wstring(c.suffix, c.suffix + std::strlen(c.suffix));
        r.channels = c.channels;
        r.device_type = c.device_type;
        r.rating = c.rating;
        r.constant_current = c.constant_current;
        r.firmware = c.firmware;
        const device_ptr node = build_offline_device(*v.network, r);
        ASSERT_TRUE(node);
        ASSERT_FALSE(node->is_offline()) << "the builder made a twin";
        const int cls = node->device_class;
        const int32_t type = node->type;
        ASSERT_NE(type, found_type::unknown_gear);
        ASSERT_NE(type, found_type::unknown_control_device);
        // A dimmer of several channels is a node per channel, each at an
        // address of its own; every one of them is found again.
        std::set<std::pair<int, int>> built;
        for (const device_ptr& d : v.network->get_children()) built.insert({d->short_address, d->type});
        // Only the twin is left: the device list is read from the bus.
        while (!v.network->get_children().empty()) v.network->remove_child_by_id(v.network->get_children().front()->id);

        address(v.network, addressing_mode::current_device_list);
        if (built.size() == 1) {
            const recorded found = recorded_at_twin_address(*v.network);
            EXPECT_EQ(found.device_class, cls);
            EXPECT_EQ(found.type, type);
        } else {
            std::set<std::pair<int, int>> found;
            for (const device_ptr& d : v.network->get_children()) {
                EXPECT_EQ(d->device_class, cls);
                found.insert({d->short_address, d->type});
            }
            EXPECT_EQ(found, built);
        }
    }
}

// The families no offline builder makes: the device list read from the bus
// holds each as the device it simulates. Rows of one article are told
// apart by suffix and GTIN, and a twin's article shared with an LED dimmer
// article of another device class stays with its own class.
TEST_F(FoundTwins, EveryFamilyTwinIsRecordedAsTheDeviceItSimulates)
{
    struct family_case {
        const char* name;
        std::function<std::unique_ptr<SimDeviceInterface>()> make;
        int device_class;
        int32_t type;
    };
    // The twin at the address the tree would know it by.
    const auto at_address = [](std::unique_ptr<SimDeviceInterface> twin) {
        if (auto* g = dynamic_cast<SimDALI2Gear*>(twin.get())) g->set_short_address(twin_address);
        if (auto* d = dynamic_cast<SimDALI24BitDevice*>(twin.get())) d->set_short_address(twin_address);
        return twin;
    };
    const family_case cases[] = {
        {"phase dimmer", [&] { return at_address(std::make_unique<SimDALI_PD2>(0x5100000101ull)); }, gear, 438},
        {"0-10 V output", [&] { return at_address(std::make_unique<SimDALI2_0_10V>(0, 0x5100000102ull)); }, gear, 439},
        {"0-10 V output, variant 1", [&] { return at_address(std::make_unique<SimDALI2_0_10V>(1, 0x5100000103ull)); },
         gear, 439},
        {"radio", [&] { return at_address(std::make_unique<sim_dali2_radio>(0x5100000104ull)); }, gear, 442},
        {"small expander", [&] { return at_address(std::make_unique<SimDALIExpanderMini>(0, 0x5100000105ull)); }, gear,
         440},
        {"small expander IN2", [&] { return at_address(std::make_unique<SimDALIExpanderMini>(2, 0x5100000106ull)); },
         gear, 440},
        {"small expander PB", [&] { return at_address(std::make_unique<SimDALIExpanderMini>(3, 0x5100000107ull)); },
         gear, 440},
        {"blinds controller", [&] { return at_address(std::make_unique<SimDALI_Jalousie_NVT>(1, 0x5100000108ull)); },
         gear, 459},
        {"emergency guard", [&] { return at_address(std::make_unique<SimDALI2_EMGuard_Device>()); }, control, 472},
        {"dual DALI", [&] { return at_address(std::make_unique<SimDUZUDualDALI_device>()); }, control, 437},
        {"C13 controller", [&] { return at_address(std::make_unique<Sim_DovizaC13Ctrl_Device>()); }, control, 452},
        {"rotary NFC", [&] { return at_address(std::make_unique<SimDALI2RotNfcNvt_Device>()); }, control, 473},
        {"rotary", [&] { return at_address(std::make_unique<SimDALIRotary>(3)); }, control, 384},
        {"touch panel", [&] { return at_address(std::make_unique<SimDALI2_TouchPanel_Device>()); }, control, 413},
        {"soft start", [&] { return at_address(std::make_unique<SimDALI_SoftstartDevice>()); }, control, 414},
        {"QV sensor", [&] { return at_address(std::make_unique<SimDALI2_QV_Device>()); }, control, 412},
        {"QV Air", [&] { return at_address(std::make_unique<SimDALI_QVAir_Device>()); }, control, 431},
        {"JT device", [&] { return at_address(std::make_unique<SimDALI_JT_Device>(2)); }, control, 417},
        // Article 8001 is also the voltage LED dimmer's, 8031 an LED dimmer's.
        {"power supply with clock", [&] { return at_address(std::make_unique<SimDALI2_PSRTC_Device>()); }, control, 461},
        {"QVSwitch", [&] { return at_address(make_simulated_family("SimDALI2_QVW_Device", 18, 0, 0)); }, control, 426},
        {"four-key switch", [&] { return at_address(make_simulated_family("SimDALI2_Switch_Device", 3, 0, 0)); },
         control, 376},
        {"relay module", [&] { return at_address(make_simulated_family("SimDALI_RM8_NVT", 7, 0x5100000109ull, 0)); },
         gear, 455},
    };
    for (const family_case& c : cases) {
        SCOPED_TRACE(c.name);
        virtual_network v;
        std::unique_ptr<SimDeviceInterface> twin = c.make();
        ASSERT_TRUE(twin);
        v.sim->add_device(std::move(twin));
        address(v.network, addressing_mode::current_device_list);
        const recorded found = recorded_at_twin_address(*v.network);
        EXPECT_EQ(found.device_class, c.device_class);
        EXPECT_EQ(found.type, c.type);
    }
}

// A new installation on a bus with a few twins and no nodes: every twin is
// addressed anew, found, and recorded as its device.
TEST_F(FoundTwins, ANewInstallationRecordsEachTwinAsItsDevice)
{
    virtual_network v;
    v.sim->add_device(std::make_unique<SimDALI_PD2>(0x5100000201ull));
    v.sim->add_device(std::make_unique<SimDALI_Jalousie_NVT>(0, 0x5100000202ull));
    v.sim->add_device(std::make_unique<SimDALI2_0_10V>(0, 0x5100000203ull));
    v.sim->add_device(std::make_unique<SimDALI2_TouchPanel_Device>());
    // A ZR controller and a relay module as their builders made them, the
    // nodes gone.
    for (const auto& [kind, variant] : {std::pair{16, 7}, std::pair{28, 2}}) {
        offline_device_request r;
        r.category = kind;
        r.variant = variant;
        r.address = static_cast<uint8_t>(20 + kind);
        const device_ptr node = build_offline_device(*v.network, r);
        ASSERT_TRUE(node);
        v.network->remove_child_by_id(node->id);
    }
    address(v.network, addressing_mode::new_installation);

    std::multiset<std::pair<int, int32_t>> found;
    for (const device_ptr& d : v.network->get_children()) {
        EXPECT_LT(d->short_address, 64);
        found.insert({d->device_class, d->type});
    }
    const std::multiset<std::pair<int, int32_t>> expected = {{gear, 438},    {gear, 459},    {gear, 439},
                                                             {control, 413}, {control, 433}, {gear, 443}};
    EXPECT_EQ(found, expected);
}

// A found device is recorded by the identity it tells: every kind the
// offline devices dialog offers, with every model of its model row, tells
// an identity (device class, article, suffix, product code) that no kind of
// another type tells. The ZR controllers of types 411 and 456 share their
// article and suffix with the controller or switch of another type, as the
// builders' table gives them (one label each); their product codes tell
// them apart.
TEST_F(FoundTwins, NoTwoOfferedKindsOfDifferentTypesTellOneArticle)
{
    using identity_t = std::tuple<int, int32_t, std::string, int>;
    std::map<identity_t, std::set<int32_t>> types;
    std::map<identity_t, std::set<int>> kinds;
    for (bool control_list : {false, true}) {
        auto network = std::make_shared<CDALINetwork>();
        offline_devices_model dialog(network, true);
        dialog.set_control_list(control_list);
        for (int c = 0; c < static_cast<int>(dialog.categories().size()); ++c) {
            dialog.select_category(c);
            const int models = dialog.rows()[0].shown ? static_cast<int>(dialog.rows()[0].entries.size()) : 1;
            for (int m = 0; m < models; ++m) {
                dialog.select_category(c);
                if (dialog.rows()[0].shown) dialog.select_option(0, m);
                const int kind = dialog.category();
                const device_ptr node = dialog.add();
                if (!node) continue;  // no free address left in that class
                if (!node->is_valid(device_valid::article_number)) continue;
                const identity_t identity{
                    node->device_class, node->article_number,
                    node->is_valid(device_valid::article_suffix) ? node->article_suffix : std::string("(none)"),
                    node->is_valid(device_valid::product_code) ? node->product_code : -1};
                types[identity].insert(node->type);
                kinds[identity].insert(kind);
                // Room for the next one.
                network->remove_child_by_id(node->id);
                while (!network->get_children().empty()) network->remove_child_by_id(network->get_children().front()->id);
            }
        }
    }
    EXPECT_GT(types.size(), 30u) << "the walk reached the kinds";
    for (const auto& [identity, found] : types) {
        const auto& [cls, article, suffix, code] = identity;
        std::string kind_list;
        for (int k : kinds[identity]) kind_list += " " + std::to_string(k);
        EXPECT_EQ(found.size(), 1u) << "class " << cls << " article " << article << suffix << " code " << code << " is told by kinds"
                                      << kind_list;
    }
}

}  // namespace
