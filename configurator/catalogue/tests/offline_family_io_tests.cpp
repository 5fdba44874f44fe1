// Offline devices of every builder kind read as the program reads them: the
// simulated families joined as at start-up, the gear and control-device
// families' own I/O from the factory, one read of each device that has a
// twin; on a real interface nothing reaches the bus.

#include <gtest/gtest.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/base_device_io.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/features.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/simulation/sim_device.h"
#include "configurator/simulation/sim_families.h"
#include "platform/archive/archive.h"

namespace {

class FamilyIO : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        install_io_services();
        register_settings_classes(settings_classes());
        install_adapter_services();
        install_catalogue_services();
        install_gear_io_services();
        install_control_device_io(platform::archive_classes());
    }
    void SetUp() override
    {
        reset_offline_identification_counter();
        register_simulated_families([](const simulated_twin_request& r) {
            return make_simulated_family(r.class_name, r.parameter, r.identification, r.firmware);
        });
        // The simulated devices ask the catalogue's feature rows, as the
        // program joins them (a twin's banks may follow its features).
        simulation_hooks().is_feature_supported_by_version = [](int type, uint32_t version, int feature, uint64_t) {
            return is_feature_supported_by_version(type, version, feature, -1, {}, 0);
        };
    }
    void TearDown() override
    {
        register_simulated_families({});
        simulation_hooks().is_feature_supported_by_version = {};
    }
};

// The dialog's request of a kind, with the variant that exercises the
// family's own twin (the switch coupler's DALI-2 form, a ZR controller).
offline_device_request request(int kind, uint8_t address)
{
    offline_device_request r;
    r.category = kind;
    r.address = address;
    r.channels = kind <= 4 ? kind : 0;
    r.constant_current = true;
    r.device_type = 6;
    r.rating = 8;
    if (kind == 8) r.suffix = L"-W";
    if (kind == 16) r.variant = 1;
    if (kind == 25) r.variant = 7;
    return r;
}

// Kinds that have no twin of their own by the builders' rules: the Korrel
// devices, the circadian controller, the rotary encoder of type 384.
bool never_simulated(int kind) { return kind == 6 || kind == 9 || kind == 10 || kind == 11 || kind == 14 || kind == 15; }

TEST_F(FamilyIO, EveryKindIsReadByItsFamilysIOThroughItsTwin)
{
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    DALINetworkList list;
    list.networks.push_back(network);
    set_io_document_networks(&list);
    for (int kind = 1; kind <= 32; ++kind) {
        SCOPED_TRACE(kind);
        // An LED dimmer of kind k comes with k channels, which take the
        // addresses after its own: four a dimmer from 40 on, one for the rest.
        const auto address = static_cast<uint8_t>(kind <= 4 ? 40 + (kind - 1) * 4 : kind - 5);
        device_ptr node = build_offline_device(*network, request(kind, address));
        ASSERT_TRUE(node);
        if (never_simulated(kind)) {
            EXPECT_TRUE(node->is_offline());
            continue;
        }
        EXPECT_FALSE(node->is_offline());
        std::shared_ptr<BaseDeviceIO> io = create_device_io(node);
        if (!io) {
            // The expander's page keeps an I/O object of its own.
            EXPECT_FALSE(find_io_factory_row(node->type)) << node->type;
            continue;
        }
        const auto result = io->run_io_actions(io_read, *node);
        EXPECT_TRUE(is_io_success(result)) << "type " << node->type << ": " << result;
        // The twin answered with the identity the node was built with.
        EXPECT_TRUE(node->is_valid(device_valid::ident));
        EXPECT_EQ(node->short_address, address);
        if (kind <= 4) {
            // The dimmer's bank 0 came from its composite twin: the channel count.
            const auto* settings = dynamic_cast<const BaseDALI2DeviceSettings*>(node->settings.get());
            ASSERT_TRUE(settings && settings->bank0);
            EXPECT_EQ((*settings->bank0)[0xA5].value_or(0), kind);
        }
    }
    set_io_document_networks(nullptr);
}

// A real interface that counts what would go on the bus.
class counting_interface : public BaseDALIBusInterface {
public:
    int send_bus_data(int, uint32_t, int, int, int, int) override
    {
        ++sent;
        return -2;
    }
    int sent = 0;
};

// A feature the catalogue gives a device opens panels and I/O steps over bank
// cells; on the virtual bus each such cell must be one the twin answers, or
// the page reads nothing there and refuses or fails the Write. The firmware is
// taken from the twin's bank 0 (offsets 9 and 10), as a Read takes it.
TEST_F(FamilyIO, EveryFeatureOfATwinComesWithTheCellsItNeeds)
{
    struct cells {
        int feature;
        uint8_t bank, first, count;
    };
    struct row {
        int kind;
        uint8_t address;
        const char* name;
        std::vector<cells> needs;
    };
    const row rows[] = {
        // Dim-to-warm gear: the table (bank 3 cells 3..66), the further
        // settings (bank 2 cells 8..11), the system-failure box (bank 2 cell 3).
        {20, 20, "dim-to-warm gear", {{96, 3, 3, 64}, {97, 2, 8, 4}, {98, 2, 3, 1}}},
        // Wireless bridge: the range (bank 7 cell 5), the work frequency
        // (bank 7 cells 7..10, little-endian).
        {71, 21, "wireless bridge", {{156, 7, 5, 1}, {155, 7, 7, 4}}},
        {74, 22, "second wireless bridge", {{156, 7, 5, 1}, {155, 7, 7, 4}}},
    };
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    DALINetworkList list;
    list.networks.push_back(network);
    set_io_document_networks(&list);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        device_ptr node = build_offline_device(*network, request(r.kind, r.address));
        ASSERT_TRUE(node);
        ASSERT_FALSE(node->is_offline()) << "the kind has a twin on the virtual bus";
        DALI2MemoryBank bank0(0);
        ASSERT_EQ(bank_transaction(*node).read(bank0, {{0, 9, 2}}), io_success);
        ASSERT_TRUE(bank0.cells[9] && bank0.cells[10]);
        node->firmware = bank0.cells[9].value() << 8 | bank0.cells[10].value();
        node->set_valid(device_valid::firmware);
        for (const cells& c : r.needs) {
            if (!adapter_services().device_supports_feature(*node, c.feature)) continue;
            DALI2MemoryBank bank(c.bank);
            EXPECT_EQ(bank_transaction(*node).read(bank, {{c.bank, c.first, c.count}}), io_success)
                << "feature " << c.feature << " at firmware " << std::hex << node->firmware
                << " needs bank " << std::dec << int(c.bank) << " cells " << int(c.first) << ".."
                << c.first + c.count - 1;
        }
    }
    set_io_document_networks(nullptr);
}

TEST_F(FamilyIO, OnARealInterfaceTheFamiliesIOSendsNothing)
{
    auto real = std::make_shared<counting_interface>();
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(real);
    DALINetworkList list;
    list.networks.push_back(network);
    set_io_document_networks(&list);
    for (int kind = 1; kind <= 32; ++kind) {
        SCOPED_TRACE(kind);
        device_ptr node = build_offline_device(*network, request(kind, static_cast<uint8_t>(kind * 2 - 2)));
        ASSERT_TRUE(node);
        EXPECT_TRUE(node->is_offline());
        if (std::shared_ptr<BaseDeviceIO> io = create_device_io(node)) io->run_io_actions(io_read, *node);
    }
    EXPECT_EQ(real->sent, 0);
    set_io_document_networks(nullptr);
}

}  // namespace
