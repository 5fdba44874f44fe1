// The offline builders' twins of the families made from their article or
// outside the maker's 24-bit devices: the composite LED dimmer (channels
// and operating types from the catalogue's dimmer articles), the DALI-1
// expander and clock, the DALI-1 colour gear and multi-channel dimmer, the ZR
// NFC controllers and the BT5 group devices. The
// simulated families are joined as the program joins them.

#include <gtest/gtest.h>

#include "configurator/catalogue/tests/twin_fixture.h"

#include <cstring>

#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/base_device_io.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"
#include "configurator/simulation/sim_dali1_device.h"
#include "configurator/simulation/sim_dali1_mc_dimmer.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/simulation/sim_families.h"
#include "configurator/simulation/sim_input_devices.h"
#include "configurator/simulation/sim_zephal_devices.h"

namespace {

using namespace catalogue_article;

class FamilyTwins : public twin_fixture {};

// Bank 0 cells through the node's own frames (16-bit for gear, 24-bit for
// control devices); nullopt when the twin did not answer.
std::optional<uint64_t> read_bank0(CDALIDevice& node, uint8_t first, uint8_t count)
{
    DALI2MemoryBank bank0(0);
    if (bank_transaction(node).read(bank0, {{0, first, count}}) != io_success) return std::nullopt;
    return bank0.get_value64({0, first, count}, 0);
}

TEST_F(FamilyTwins, EveryLedDimmerArticleGetsAsManyChannelsAsItsRow)
{
    struct combination {
        int channels;
        bool voltage, composite;
        int device_type, rating;
        const char* suffix;
        size_t enabled_units;
    };
    // Every row of the builder's dimmer table that names an article.
    const combination rows[] = {
        {1, true, true, 6, 24, "-24V", 1},     {1, false, true, 6, 8, "", 1},     {1, true, false, 6, 24, "-24V", 1},
        {1, true, false, 6, 36, "-1Ch-36V", 1}, {1, false, false, 6, 4, "", 1},   {1, false, false, 6, 16, "", 1},
        {2, true, true, 6, 24, "-2Ch-24V", 2}, {2, false, true, 6, 0, "", 2},     {2, false, true, 8, 0, "", 1},
        {2, true, false, 8, 24, "-CWW-24V", 1}, {2, false, false, 6, 4, "", 2},  {2, false, false, 8, 16, "", 1},
        {3, false, true, 6, 0, "", 3},         {3, false, true, 8, 0, "", 1},     {3, false, false, 6, 10, "", 3},
        {3, false, false, 8, 4, "", 1},        {4, false, true, 6, 0, "", 4},     {4, false, true, 8, 0, "", 1},
        {4, false, false, 6, 8, "", 4},        {4, false, false, 8, 16, "", 1},   {4, false, false, 7, 0, "", 4},
    };
    virtual_network v;
    uint8_t address = 0;
    for (const combination& c : rows) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, type " << c.device_type << ", rating " << c.rating
                                        << (c.voltage ? " V" : "") << (c.composite ? " composite" : ""));
        device_ptr node = make_offline_led_dimmer(v.network, c.channels, 1, c.voltage, c.composite, c.device_type,
                                                  c.rating, c.suffix, 0, 0, address);
        ASSERT_TRUE(node);
        ASSERT_TRUE(node->is_valid(device_valid::article_number));
        EXPECT_FALSE(node->is_offline());
        auto* dimmer = dynamic_cast<SimCompositeDALI2Dimmer*>(v.last_twin());
        ASSERT_TRUE(dimmer) << "the composite dimmer of its article";
        EXPECT_EQ(dimmer->parts.size(), static_cast<size_t>(c.channels));
        EXPECT_EQ(dimmer->enabled_channel_count(), c.enabled_units) << "a dimmer of type 8 starts as one colour unit";
        // The node's identification as the first channel reports it.
        EXPECT_EQ(read_bank0(*node, 0x0F, 4), node->ident_low);
        EXPECT_EQ(read_bank0(*node, 0x8C, 1), node->product_code) << "5.2.22 moved the code with the node";
        EXPECT_EQ(read_bank0(*node, 0x8F, 4), static_cast<uint64_t>(node->article_number));
        EXPECT_EQ(read_bank0(*node, 0x09, 2), static_cast<uint64_t>(node->firmware));
        ++address;
    }
}

TEST_F(FamilyTwins, ADimmerRowWithoutAnArticleKeepsTheNearestFamily)
{
    virtual_network v;
    device_ptr odd = make_offline_led_dimmer(v.network, 1, 1, false, false, 6, 12, "", 0, 0, 3);
    ASSERT_TRUE(odd);
    EXPECT_EQ(dynamic_cast<SimCompositeDALI2Dimmer*>(v.last_twin()), nullptr);
    EXPECT_FALSE(odd->is_offline());
    EXPECT_EQ(read_bank0(*odd, 0x0F, 4), odd->ident_low);
}

TEST_F(FamilyTwins, TheOtherFamiliesGetTheirOwnClassAndAnswerWithTheNodesIdentity)
{
    struct family_case {
        int kind, variant;
        const char* suffix;
        bool (*is_family)(SimDeviceInterface*);
        bool dali1;  // identification number in cells 0x0B..0x0E
    };
    const family_case cases[] = {
        {5, 0, "", [](SimDeviceInterface* d) { return dynamic_cast<sim_dali_rtc_device*>(d) != nullptr; }, true},
        {7, 0, "-HS", [](SimDeviceInterface* d) { return dynamic_cast<SimDALIExpander*>(d) != nullptr; }, true},
        {8, 1, "-W", [](SimDeviceInterface* d) { return dynamic_cast<SimDALI_ZR_NFCDevice*>(d) != nullptr; }, false},
        {16, 1, "", [](SimDeviceInterface* d) { return dynamic_cast<SimDALI_ZR_NFCDevice*>(d) != nullptr; }, false},
        {25, 12, "", [](SimDeviceInterface* d) { return dynamic_cast<SimDALI_ZR_NFCDevice*>(d) != nullptr; }, false},
        {22, 0, "",
         [](SimDeviceInterface* d) { return dynamic_cast<SimZephal_BT5_GrpTransmitterDevice*>(d) != nullptr; }, false},
        {23, 0, "",
         [](SimDeviceInterface* d) { return dynamic_cast<SimZephal_BT5_GrpReceiverDevice*>(d) != nullptr; }, false},
        // The DALI-1 colour gear and the two-channel dimmer report their
        // identity from bank 0 as DALI-1 gear do.
        {40, 0, "", [](SimDeviceInterface* d) { return dynamic_cast<SimDALICWWW*>(d) != nullptr; }, true},
        {41, 0, "", [](SimDeviceInterface* d) { return dynamic_cast<SimDALIRGB*>(d) != nullptr; }, true},
        {42, 0, "", [](SimDeviceInterface* d) { return dynamic_cast<SimDALIRGB*>(d) != nullptr; }, true},
        {49, 0, "",
         [](SimDeviceInterface* d) {
             auto* dimmer = dynamic_cast<SimDALIMCDimmer*>(d);
             return dimmer && dimmer->channel_count() == 2;
         },
         true},
    };
    virtual_network v;
    uint8_t address = 10;
    for (const family_case& c : cases) {
        SCOPED_TRACE(c.kind);
        offline_device_request r;
        r.category = c.kind;
        r.address = address++;
        r.variant = c.variant;
        r.suffix = std::wstring(c.suffix, c.suffix + std::strlen(c.suffix));
        device_ptr node = build_offline_device(*v.network, r);
        ASSERT_TRUE(node);
        EXPECT_FALSE(node->is_offline());
        EXPECT_TRUE(c.is_family(v.last_twin()));
        if (c.dali1)
            EXPECT_EQ(read_bank0(*node, 0x0B, 4), node->ident_low);
        else
            EXPECT_EQ(read_bank0(*node, 0x0F, 4), node->ident_low);
    }
    EXPECT_EQ(v.sim->devices.size(), std::size(cases));
}

// The clock reads no identification of its own: its node knows the
// firmware its twin answers with, so the clock's time-zone and
// coordinates features follow that firmware from the first read on.
TEST_F(FamilyTwins, AClocksNodeKnowsTheFirmwareOfItsTwin)
{
    struct clock_case {
        uint32_t chosen;
        uint8_t major, minor;
        bool time_zone, coordinates;
    };
    const clock_case cases[] = {
        {0, 1, 5, true, false},
        {0xFFFFFFFFu, 1, 5, true, false},
        {0x010200, 1, 2, false, false},
        {0x020302, 2, 3, true, true},
    };
    virtual_network v;
    uint8_t address = 10;
    for (const clock_case& c : cases) {
        SCOPED_TRACE(c.chosen);
        offline_device_request r;
        r.category = 5;
        r.address = address++;
        r.firmware = c.chosen;
        device_ptr node = build_offline_device(*v.network, r);
        ASSERT_TRUE(node);
        ASSERT_TRUE(dynamic_cast<sim_dali_rtc_device*>(v.last_twin()));
        EXPECT_EQ(read_bank0(*node, 0x09, 2), uint64_t{c.major} << 8 | c.minor) << "the twin answers its firmware";
        EXPECT_TRUE(node->is_valid(device_valid::firmware));
        EXPECT_EQ(node->firmware, c.major << 8 | c.minor);
        EXPECT_EQ(device_supports_feature(*node, 44) && device_supports_feature(*node, 45), c.time_zone);
        EXPECT_EQ(device_supports_feature(*node, 47), c.coordinates);
    }
}

// The further models of the dialog carry the firmware (and the twins the
// hardware code) with which their pages show the panels of that firmware:
// the expander mini's group command forwarding (feature 138) and settings
// sending (139), the air sensor's filter (126), the clock's coordinates
// (47). The twin's own product code, once read, keeps the feature.
TEST_F(FamilyTwins, TheFurtherModelsCarryTheFirmwareOfTheirPanels)
{
    struct model_case {
        int kind;
        int32_t type;
        bool twin;
        uint32_t firmware;  // composite
        int feature;        // 0: none asked
        int product_code;   // the twin's, -1: not read
    };
    const model_case cases[] = {
        {75, 440, true, 0x010019, 138, 117},
        {76, 440, true, 0x01001A, 139, 119},
        {77, 488, false, 0x010000, 0, -1},
        {78, 431, false, 0x010100, 126, -1},
        {79, 328, true, 0x020302, 47, -1},
        {80, 478, true, 0x010009, 0, -1},
        {81, 475, true, 0x010000, 0, -1},
    };
    virtual_network v;
    uint8_t address = 10;
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.kind);
        offline_device_request r;
        r.category = c.kind;
        r.address = address++;
        const size_t twins = v.sim->devices.size();
        device_ptr node = build_offline_device(*v.network, r);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->type, c.type);
        EXPECT_EQ(node->is_offline(), !c.twin);
        EXPECT_EQ(v.sim->devices.size(), twins + (c.twin ? 1 : 0));
        ASSERT_TRUE(node->is_valid(device_valid::firmware));
        EXPECT_EQ(static_cast<uint32_t>(node->firmware) & 0xFFFF, c.firmware >> 8);
        if (c.twin) {
            EXPECT_EQ(read_bank0(*node, 0x09, 2), uint64_t{c.firmware >> 8}) << "the twin answers its firmware";
        }
        if (c.feature) {
            EXPECT_TRUE(device_supports_feature(*node, c.feature));
        }
        if (c.product_code >= 0) {
            const std::optional<uint64_t> code = read_bank0(*node, 0x8C, 1);
            ASSERT_EQ(code, uint64_t(c.product_code));
            node->product_code = static_cast<uint8_t>(*code);
            node->set_valid(device_valid::product_code);
            EXPECT_TRUE(device_supports_feature(*node, c.feature)) << "with the twin's product code";
        }
    }
}

TEST_F(FamilyTwins, OnARealInterfaceNoTwinIsMade)
{
    auto network = std::make_shared<CDALINetwork>();
    for (int kind : {1, 5, 7, 16, 22}) {
        offline_device_request r;
        r.category = kind;
        r.address = static_cast<uint8_t>(kind);
        r.channels = kind <= 4 ? kind : 0;
        r.constant_current = true;
        r.device_type = 6;
        r.rating = 8;
        r.variant = 1;
        device_ptr node = build_offline_device(*network, r);
        ASSERT_TRUE(node) << kind;
        EXPECT_TRUE(node->is_offline()) << kind;
    }
}

}  // namespace
