// The offline builders of every device kind: on a network of the virtual bus
// the node's I/O object reads the device through its simulated twin; on a
// network with a real interface the node is offline and nothing is sent.

#include <gtest/gtest.h>

#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/settings_factory.h"

namespace {

using namespace catalogue_article;

// A real interface that counts what would go on the bus.
class counting_interface : public BaseDALIBusInterface {
public:
    // Counts the call and reports -2 to the sender without passing anything on, so a test can tell
    // afterwards whether any caller tried to reach the bus.
    int send_bus_data(int, uint32_t, int, int, int, int) override
    {
        ++sent;
        return -2;
    }
    int sent = 0;
};

// Exactly one of sim and counter is set, depending on virtual_bus. Both are plain pointers to an
// object whose local shared_ptr ends with the constructor, so they rely on the network keeping the
// interface it was given. The address of list is registered globally, so a bench must stay where
// it was built; the destructor withdraws that address before the members go.
struct bench {
    explicit bench(bool virtual_bus)
    {
        if (virtual_bus) {
            auto bus = std::make_shared<DALISimBus>();
            bus->slow_mode = false;
            sim = bus.get();
            network->set_bus_interface(bus);
        } else {
            auto real = std::make_shared<counting_interface>();
            counter = real.get();
            network->set_bus_interface(real);
        }
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~bench() { set_io_document_networks(nullptr); }
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    DALISimBus* sim = nullptr;
    counting_interface* counter = nullptr;
};

// Registration has two lifetimes. The settings classes and catalogue services are installed once
// for the suite and stay; the identification counter and the I/O families are set up anew before
// each test, and the families are cleared after it.
class Offline : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_settings_classes(settings_classes());
        install_catalogue_services();
    }
    void SetUp() override
    {
        // Tests that expect the first identification number to be 100 depend on this reset;
        // without it the result would depend on which tests ran before.
        reset_offline_identification_counter();
        // The gear families are another library's; plain gear I/O stands in.
        register_gear_io_families([](std::string_view) { return std::make_shared<BaseDALI_GearIO>(); });
        register_control_device_io_families([](std::string_view name) -> std::shared_ptr<BaseDeviceIO> {
            if (name == "DALI_RTC_IO") return std::make_shared<BaseDALI_GearIO>();
            return nullptr;  // the generic control-device I/O serves the rest
        });
    }
    void TearDown() override { clear_io_families(); }
};

// Kinds 1 to 4 ask for as many channels as their number, so kind 3 requests three; every other
// kind passes 0 channels. The remaining fields are the same for all kinds.
offline_device_request request(int kind, uint8_t address)
{
    offline_device_request r;
    r.category = kind;
    r.address = address;
    r.channels = kind <= 4 ? kind : 0;
    r.constant_current = true;
    r.device_type = 6;
    r.rating = 8;
    r.firmware = 0;
    return r;
}

// Kinds without a twin of their own are offline on any network: the Korrel
// devices (switch, ZR+, sensor, 0-10 V interface, LCD), the circadian
// controller and the rotary encoder (only the NFC button has a twin).
// Each kind at an address of its own; the LED dimmers of kinds 1 to 4 take
// one gear address per channel, from 40 on.
uint8_t kind_address(int kind) { return static_cast<uint8_t>(kind <= 4 ? 40 + (kind - 1) * kind / 2 : kind); }

// Seven kinds are listed. The device count at the end of the virtual bus test subtracts the same
// seven, so a kind added or removed here has to be changed there too.
bool never_simulated(int kind) { return kind == 6 || kind == 8 || kind == 9 || kind == 10 || kind == 11 || kind == 14 || kind == 15; }

// Builds all 32 kinds in one network, so the addresses must not overlap. The LED dimmers take 40,
// 41 to 42, 43 to 45 and 46 to 49 (kind 4: 40 + 3 * 4 / 2 = 46), and the other kinds use their own
// number, at most 32.
TEST_F(Offline, EveryKindReadsThroughItsTwinOnTheVirtualBus)
{
    bench b(true);
    for (int kind = 1; kind <= 32; ++kind) {
        SCOPED_TRACE(kind);
        const uint8_t address = kind_address(kind);
        device_ptr node = build_offline_device(*b.network, request(kind, address));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->short_address, address);
        EXPECT_FALSE(node->name.empty()) << "the catalogue names every new device";
        if (never_simulated(kind)) {
            EXPECT_TRUE(node->is_offline());
            continue;
        }
        EXPECT_FALSE(node->is_offline());
        // The twin answers with the identification the node carries.
        DALI2MemoryBank bank0(0);
        // Eight bytes from 0x0B reach to 0x12. The value compared next is the last four of them,
        // 0x0F to 0x12, so this one read is enough for it.
        ASSERT_EQ(bank_transaction(*node).read(bank0, {{0, 0x0B, 8}}), io_success);
        EXPECT_EQ(bank0.get_value64({0, 0x0F, 4}, 0), node->ident_low);
        // Gear whose pages keep an I/O object of their own (the expander) has no
        // factory row; its twin answered above.
        if (node->device_class == 0 && !find_io_factory_row(node->type)) continue;
        std::shared_ptr<BaseDeviceIO> io = create_device_io(node);
        ASSERT_TRUE(io);
        // Accepts any outcome other than outright failure; the test does not demand that every
        // single read action succeeds.
        EXPECT_NE(io->run_io_actions(io_read, *node), io_failed);
    }
    // One entry per simulated kind, 25 in all. A dimmer with several channels is expected to add a
    // single entry although it takes several addresses.
    EXPECT_EQ(b.sim->devices.size(), 32u - 7u);
}

// Runs the same builders and the same reads as the virtual bus test. The results of the reads are
// ignored, because the proof is the interface's counter, which must still be 0 after all kinds.
TEST_F(Offline, EveryKindIsOfflineOnARealInterfaceAndSendsNothing)
{
    bench b(false);
    for (int kind = 1; kind <= 32; ++kind) {
        SCOPED_TRACE(kind);
        device_ptr node = build_offline_device(*b.network, request(kind, kind_address(kind)));
        ASSERT_TRUE(node);
        EXPECT_TRUE(node->is_offline()) << "the DT8-to-DT6 converter too";
        // A null I/O object is tolerated here, unlike on the virtual bus, where it fails the test
        // for any node that gets this far.
        if (std::shared_ptr<BaseDeviceIO> io = create_device_io(node)) io->run_io_actions(io_read, *node);
        DALI2MemoryBank bank0(0);
        bank_transaction(*node).read(bank0, {{0, 0x0B, 8}});
    }
    EXPECT_EQ(b.counter->sent, 0);
}

// The panel takes 100, so 101 would be next. A child that already carries 101 with a valid
// identification makes the following device take 102, and the next number after that is 103.
TEST_F(Offline, IdentificationNumbersSkipThoseOfTheChildren)
{
    bench b(false);
    device_ptr first = make_offline_touch_panel(b.network, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ident_low, 100u);
    device_ptr holder = b.network->get_or_add_sub_device(0, 9, 0);
    holder->ident_low = 101;
    holder->set_valid(device_valid::ident);
    device_ptr second = make_offline_softstart(b.network, 2);
    EXPECT_EQ(second->ident_low, 102u);
    EXPECT_EQ(next_offline_identification_number(*b.network), 103u);
}

// Building the same type at an occupied address returns the same node object with a fresh
// identification number. Building another type there replaces the child, so the network still
// holds one child, now the new device.
TEST_F(Offline, AnAddressIsReusedBySameTypeAndTakenFromAnother)
{
    bench b(false);
    device_ptr a = make_offline_touch_panel(b.network, 4);
    device_ptr again = make_offline_touch_panel(b.network, 4);
    EXPECT_EQ(a.get(), again.get());
    EXPECT_NE(again->ident_low, 100u) << "new identification data";
    device_ptr other = make_offline_softstart(b.network, 4);
    EXPECT_EQ(b.network->get_children().size(), 1u);
    EXPECT_EQ(b.network->get_children().front().get(), other.get());
}

TEST_F(Offline, LedDimmerRows)
{
    bench b(false);
    // All dimmers go to address 10, so later calls meet the node left by earlier ones. The checks
    // therefore also cover values being rewritten on a node that is already there.
    const auto dimmer = [&](int channels, int part, bool voltage, bool composite, int dt, int rating, uint8_t code,
                            uint32_t fw) {
        return make_offline_led_dimmer(b.network, channels, part, voltage, composite, dt, rating, "", code, fw, 10);
    };
    // Refused requests give a null device: five channels are too many, and the part must lie
    // between 1 and the channel count, so 0 and 3 fail for two channels.
    EXPECT_FALSE(dimmer(5, 1, false, false, 6, 8, 0, 0));
    EXPECT_FALSE(dimmer(2, 0, false, false, 6, 8, 0, 0));
    EXPECT_FALSE(dimmer(2, 3, false, false, 6, 8, 0, 0));
    // A rating without a row still yields a device, recognisable by type -1 and an article number
    // that is not marked valid.
    device_ptr odd = dimmer(1, 1, false, false, 6, 12, 0, cv(5, 0, 0));
    EXPECT_EQ(odd->type, -1);
    EXPECT_EQ(odd->product_code, 11);
    EXPECT_FALSE(odd->is_valid(device_valid::article_number));
    std::vector<uint8_t> types;
    dimmer(2, 1, false, true, 6, 0, 0, 0)->get_device_type_list(types);
    EXPECT_EQ(types, (std::vector<uint8_t>{6, 8}));
    // The vector still holds {6, 8} from the previous call, so this also shows that the list is
    // not appended a second time.
    dimmer(2, 1, false, true, 8, 0, 0, 0)->get_device_type_list(types);
    EXPECT_EQ(types, (std::vector<uint8_t>{6, 8})) << "the node keeps the types as a set";
    // For three channels the firmware picks the product code: 36 at 5.2.22 and 13 at 5.0.0.
    // Passing code 15 at 5.2.22 gives 13, neither the 15 nor the 36, whereas a one-channel dimmer
    // takes the 15 over.
    EXPECT_EQ(dimmer(3, 1, false, false, 6, 8, 0, cv(5, 2, 22))->product_code, 36);
    EXPECT_EQ(dimmer(3, 1, false, false, 6, 8, 0, cv(5, 0, 0))->product_code, 13);
    EXPECT_EQ(dimmer(3, 1, false, false, 6, 8, 15, cv(5, 2, 22))->product_code, 13) << "the input only counts for one channel";
    EXPECT_EQ(dimmer(1, 1, false, false, 6, 8, 15, cv(5, 2, 22))->product_code, 15);
    // Firmware 0 asks for the latest version, here 5.2.22: major and minor are packed into 0x0502
    // and the 22 goes to build.
    device_ptr latest = dimmer(1, 1, false, false, 6, 8, 0, 0);
    EXPECT_EQ(latest->firmware, 0x0502);
    EXPECT_EQ(latest->build, 22);
    EXPECT_EQ(dimmer(2, 1, false, false, 6, 4, 0, 0)->product_code, 16) << "type 388's own code stays with 5.x";
    EXPECT_EQ(dimmer(3, 1, false, false, 6, 4, 0, 0)->pcb, 7);
}

TEST_F(Offline, VariantTables)
{
    bench b(false);
    device_ptr relay = make_offline_relay_module(b.network, 1, 7, cv(1, 0, 0));
    EXPECT_EQ(relay->type, 455);
    EXPECT_EQ(relay->product_code, 99);
    EXPECT_TRUE(relay->is_valid(device_valid::gtin));
    device_ptr plain = make_offline_relay_module(b.network, 2, 4, cv(1, 0, 0));
    EXPECT_EQ(plain->type, 443);
    EXPECT_EQ(plain->product_code, 113);
    EXPECT_FALSE(plain->is_valid(device_valid::article_number));

    // Each row gets an address of its own from 10 upward, so no row reuses the node of another.
    // The empty suffix gives the same type and code as "-5T-X".
    struct rotary {
        const char* suffix;
        int type;
        uint8_t code;
    } rows[] = {{"-5T", 430, 25}, {"-3T", 430, 25}, {"-5T-X", 384, 19}, {"-RGBW-CH", 384, 29},
                {"-TW", 384, 9},  {"", 384, 19},    {"-NFC", 408, 51}};
    int address = 10;
    for (const rotary& r : rows) {
        device_ptr d = make_offline_rotary_device(b.network, address++, r.suffix, cv(1, 0, 0));
        EXPECT_EQ(d->type, r.type) << r.suffix;
        EXPECT_EQ(d->product_code, r.code) << r.suffix;
    }

    // The node is placed in the network first, with the type and address the builder will use, so
    // the builder finds it and works on the settings put there. The static_cast depends on that.
    // The returned pointer stays usable because the network keeps the node after held and d are
    // gone.
    const auto zr = [&](int variant) {
        // The family's settings class is another library's; the base class
        // of control-device settings stands in.
        device_ptr held = b.network->get_or_add_sub_device(411, static_cast<uint8_t>(30 + variant), 257);
        held->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
        device_ptr d = make_offline_zr_controller(b.network, 30 + variant, variant, 0);
        return static_cast<BaseDALI2ControlDeviceSettings*>(d->settings.get());
    };
    BaseDALI2ControlDeviceSettings* s = zr(2);
    ASSERT_TRUE(s);
    // The substitute for an absent cell is chosen so that the check fails: 0 where 255 is
    // expected, and 1 further down where 0 is expected. An unset cell can therefore not pass.
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(s->get_instance_parameters(i)[instance_cell::enabled].value_or(0), 255);
    EXPECT_EQ(s->get_parameter(BaseDALI2ControlDeviceSettings::application_controller_cell), 0);
    // Variant 3 is the reverse of variant 2: the instance is disabled and the application
    // controller cell is 255, where variant 2 has its instances enabled and that cell at 0.
    s = zr(3);
    EXPECT_EQ(s->get_instance_parameters(0)[instance_cell::enabled].value_or(1), 0);
    EXPECT_EQ(s->get_parameter(BaseDALI2ControlDeviceSettings::application_controller_cell), 255);
    // An unlisted variant still gives a controller, with product code 0, whereas the sensor
    // builder below returns null for an article it does not know.
    device_ptr unlisted = make_offline_zr_controller(b.network, 60, 40, 0);
    EXPECT_EQ(unlisted->type, 411);
    EXPECT_EQ(unlisted->product_code, 0);
    EXPECT_EQ(unlisted->firmware, 0x0100) << "1.0.9 offline";
    EXPECT_EQ(unlisted->build, 9);

    EXPECT_FALSE(make_offline_korrel_sensor(b.network, 61, 1, "", 0)) << "an article outside the table";
    // The two sensors differ in the last version part only, which puts the boundary at 4.13.12:
    // that version gets extended type 1012, and 4.13.11 gets 0.
    device_ptr k6 = make_offline_korrel_sensor(b.network, 62, K(6), "-X", cv(4, 13, 12));
    EXPECT_EQ(k6->extype(), 1012);
    device_ptr k6_old = make_offline_korrel_sensor(b.network, 63, K(6), "-X", cv(4, 13, 11));
    EXPECT_EQ(k6_old->extype(), 0);
}

}  // namespace
