// The simulated device families in the network file: a virtual bus holding
// one device of each family, moved away from its built state, is saved and
// read back; the loaded devices store the same bytes and answer the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "configurator/document/network_file.h"
#include "configurator/document/tests/sample_networks.h"
#include "configurator/simulation/sim_clock_devices.h"
#include "configurator/simulation/sim_dali1_clock_gear.h"
#include "configurator/simulation/sim_dali1_device.h"
#include "configurator/simulation/sim_dali1_mc_dimmer.h"
#include "platform/archive/archive_object.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/simulation/sim_input_devices.h"
#include "configurator/simulation/sim_korrel_touch.h"
#include "configurator/simulation/sim_korrel_buttons.h"
#include "configurator/simulation/sim_qvw_device.h"
#include "configurator/simulation/sim_sensors.h"
#include "configurator/simulation/sim_small_devices.h"
#include "configurator/simulation/sim_zephal_devices.h"
#include "configurator/simulation/sim_zera_socket.h"

namespace {

// Stores the whole bus into a fresh archive and returns the bytes. Comparing two such records
// covers every stored field at once, including those that no probe frame reads.
std::vector<uint8_t> bus_record(DALISimBus& bus)
{
    platform::CArchive ar;
    bus.Serialize(ar);
    return ar.buffer();
}

// One device family: how to build a changed device, and one frame with its expected answer. The
// byte comparison checks what is stored; the probe checks that the loaded device can also work
// with it.
struct family {
    // Must be the runtime class name exactly, because it is compared with that of the loaded
    // device and also serves as the name of the test.
    const char* name;
    std::function<std::unique_ptr<SimDeviceInterface>()> make;
    uint16_t probe;  // a 16-bit frame the loaded device answers
    // The backward frame. Where it can, a factory sets a cell that this answer depends on, so a
    // device loaded in its built state would answer something else.
    int answer;
};

// The factories move fields away from their defaults on purpose: a field that is neither stored
// nor loaded would go unnoticed if it still held its built value.
const std::vector<family>& families()
{
    // Built on the first call and kept, so the references and the names taken from it stay valid
    // for the whole run, and the suite can ask for the size whenever it registers its tests.
    static const std::vector<family> all = {
        {"SimDALICircadian",
         [] {
             auto d = std::make_unique<SimDALICircadian>();
             d->short_address = 4;
             // The probe 0x09B3 reads this cell back. Its address byte is 4 * 2 + 1 = 9, and the
             // expected answer is this 12.
             d->fixed_banks[3][17] = 12;  // the day
             d->fixed_banks[4][2] = 0x55;
             return d;
         },
         0x09B3, 12},
        {"SimDALIRTC",
         [] {
             // The probe 0x0991 only asks whether gear is present, and YES is 255. The bank cell
             // and the write flag set here are covered by the byte comparison.
             auto d = std::make_unique<SimDALIRTC>();
             d->short_address = 4;
             d->fixed_banks[5][140] = 0x3C;
             d->write_enabled = true;
             return d;
         },
         0x0991, 255},
        {"SimDALITouch",
         [] {
             auto d = std::make_unique<SimDALITouch>();
             d->short_address = 3;
             d->touch_records[4][1] = 0x1234;
             d->touch_byte_a = 9;
             return d;
         },
         0x0791, 255},
        {"SimDALITouchBT40New",
         [] {
             auto d = std::make_unique<SimDALITouchBT40New>();
             d->short_address = 3;
             // Table, index and selection are set to match one another: the selection below points
             // at the same byte 100 of table 7 that is changed here.
             d->table_byte(7, 100) = 0x5A;
             d->selected_table = 7;
             d->table_index = 100;
             d->list_write = true;
             d->variant = 3;
             d->last_table = 20;
             return d;
         },
         0x0791, 255},
        {"SimKorrelPushButtons",
         [] {
             auto d = std::make_unique<SimKorrelPushButtons>();
             d->short_address = 3;
             // A press followed by a release leaves the device idle again, but after use, and that
             // state is what goes into the file.
             d->press(3);
             d->release();
             return d;
         },
         0x0791, 255},
        {"sim_dt8_to_dt6_device",
         [] {
             // Address 6 gives the address byte 6 * 2 + 1 = 0x0D of the probe, and the answer 8 is
             // the device type for colour control.
             auto d = std::make_unique<sim_dt8_to_dt6_device>(0x1122334455ull);
             d->set_short_address(6);
             d->set_article_number(7150);
             d->set_colour_value(colour_cell::tc + 4, 250);
             d->get_bank(3)[0x10] = 0x77;
             return d;
         },
         0x0D99, 8},
        {"SimCompositeDALI2Dimmer",
         [] {
             auto d = std::make_unique<SimCompositeDALI2Dimmer>(7402, "RGBW");
             d->set_identification_numbers(0x99887766ull);
             d->set_firmware_version(4, 2, 7);
             // Only two of the four parts get an address. The probe 0x0399 is for address 1 (1 * 2
             // + 1 = 3) and so reaches part 0, which answers type 6.
             d->set_part_short_address(0, 1);
             d->set_part_short_address(2, 9);
             d->parts.at(1)->colour_image[colour_cell::scene_type + 4] = colour_type::tc;
             d->parts.at(3)->dt6_parameters[dt6_cell::dimming_curve] = 1;
             return d;
         },
         0x0399, 6},
        {"SimCompositeZeraDALISocket",
         [] {
             auto d = std::make_unique<SimCompositeZeraDALISocket>(zera_luminaires()[7].gtin);
             d->set_identification_numbers(0x4455ull);
             d->set_oem_identification_numbers(0x6677ull);
             d->set_firmware_version(2, 1);
             // The probe 0x19A0 asks address 12 (12 * 2 + 1 = 0x19) for its actual level. Part 2
             // must answer 0; a 77 would mean that the parts were mixed up in loading, as that
             // level is set on part 1 below.
             d->set_part_short_address(2, 12);
             d->parts.at(1)->set_cell(gear_cell::actual, 77);
             return d;
         },
         0x19A0, 0},
        {"SimDALI2_0_10V",
         [] {
             auto d = std::make_unique<SimDALI2_0_10V>(1, 0x55);
             d->set_short_address(4);
             d->dt5_parameters[0] = 1;
             return d;
         },
         0x0999, 5},
        {"SimDALI_PD2",
         [] {
             auto d = std::make_unique<SimDALI_PD2>(0x66);
             d->set_short_address(4);
             d->dt4_parameters[13] = 0x21;
             d->dt7_parameters[3] = 0x30;
             // This cell turns the type answer from 4 into 7, so the probe shows that the loaded
             // bank, and not the constructor's default, decides it.
             d->get_bank(2)[3] = 0x80;
             return d;
         },
         0x0999, 7},
        {"sim_dali2_radio",
         [] {
             auto d = std::make_unique<sim_dali2_radio>(0x77);
             d->set_short_address(4);
             // As built this location is 0 and the gear answers 254; with 9 in it the probe must
             // give 9.
             d->get_bank(2)[4] = 9;
             return d;
         },
         0x0999, 9},
        {"SimDALI_Jalousie_NVT",
         [] {
             auto d = std::make_unique<SimDALI_Jalousie_NVT>(2, 0x88);
             d->set_short_address(4);
             return d;
         },
         0x0997, 1},
        {"SimDALIExpanderMini",
         [] {
             auto d = std::make_unique<SimDALIExpanderMini>(3, 0x99);
             d->set_short_address(4);
             return d;
         },
         0x0999, 254},
        {"SimDT6Vor2Ezir",
         [] {
             auto d = std::make_unique<SimDT6Vor2Ezir>();
             d->set_short_address(4);
             // Creates a location the device does not have when built. Without it the type answer
             // is 254, with 0 in it 6, so the probe also proves that an added location is stored.
             d->get_bank(2)[10] = 0;
             return d;
         },
         0x0999, 6},
        {"SimVavezeZazo",
         [] {
             auto d = std::make_unique<SimVavezeZazo>();
             d->set_short_address(4);
             return d;
         },
         0x099A, 210},
        {"SimDALI_RM8_NVT",
         [] {
             auto d = std::make_unique<SimDALI_RM8_NVT>(28, 0x1234);
             d->set_short_address(4);
             // Cells of both device types are changed, though variant 28 answers as type 5 only;
             // the byte comparison covers the other set.
             d->dt5_parameters[1] = 77;
             d->dt7_parameters[3] = 9;
             return d;
         },
         0x0999, 5},
        {"SimDALI2_4dAZ2_UD",
         [] {
             auto d = std::make_unique<SimDALI2_4dAZ2_UD>();
             // Units 0 to 3 get addresses 4 to 7. The probe 0x0DA0 is for address 6 and therefore
             // unit 2, whose level is set to 99 below.
             for (uint8_t i = 0; i < 4; ++i) d->parts[i]->set_short_address(static_cast<uint8_t>(4 + i));
             d->parts[2]->set_cell(gear_cell::actual, 99);
             d->parts[0]->get_bank(1)[5] = 0x31;
             return d;
         },
         0x0DA0, 99},
        {"SimDALIMCDimmer",
         [] {
             auto d = std::make_unique<SimDALIMCDimmer>();
             d->variant = 10;
             d->channel_short_address = {1, 2, 3, 4};
             // Bit 4 puts channel 2 into group 4. The probe reaches it by group: 0x89 is 0x80 + 4
             // * 2 + 1, and the level query 0xA0 answers the 77 set below. It would stay silent if
             // the group mask were lost.
             d->channel_groups[2] = 0x0010;
             d->actual_level = 77;
             return d;
         },
         0x89A0, 77},
        {"SimDALIExpander",
         [] {
             auto d = std::make_unique<SimDALIExpander>(3);
             d->set_short_address(8);
             d->set_identification_number_with_copy(0xA1B2C3D4);
             d->get_bank(3)[9] = 0x44;
             // A state in the middle of an initialisation, which the record has to keep as well;
             // the probe, a query of the maximum level, does not depend on it.
             d->initialise_state = 2;
             return d;
         },
         0x11A1, 254},
        {"sim_dali_rm_device",
         [] {
             auto d = std::make_unique<sim_dali_rm_device>(13);
             d->set_short_address(8);
             d->dt7_parameters[4] = 0x20;
             // Stands in for ENABLE DEVICE TYPE 7. The probe 0x11F3 is an extended command sent
             // without that frame before it, so it gets its 0x20 only if this field survives the
             // file along with the cell above.
             d->enabled_device_type = 7;
             return d;
         },
         0x11F3, 0x20},
        {"sim_dali_rtc_device",
         [] {
             auto d = std::make_unique<sim_dali_rtc_device>(0x020003);
             d->set_short_address(8);
             // The probe 0x11B0 goes to address 8 (8 * 2 + 1 = 0x11) and has to bring back this
             // 17.
             d->get_bank(3)[20] = 17;
             return d;
         },
         0x11B0, 17},
    };
    return all;
}

// Families of the 24-bit control device, probed with a 24-bit frame.
struct family24 {
    const char* name;
    std::function<std::unique_ptr<SimDeviceInterface>()> make;
    // Address byte, instance byte and opcode. All devices here sit at short address 3, hence the
    // leading 3 * 2 + 1 = 0x07; an instance byte of 0xFE speaks to the device itself, so 0x07FE35
    // asks it for its number of instances.
    uint32_t probe;
    int answer;
};

// Probes of the instance count test that the instance list was rebuilt; those with an instance
// number test a single instance. Banks added by a factory are checked through the stored bytes.
const std::vector<family24>& families24()
{
    static const std::vector<family24> all = {
        {"SimDALI_QVAir_Device",
         [] {
             auto d = std::make_unique<SimDALI_QVAir_Device>();
             d->set_short_address(3);
             // Read back by the probe 0x070481: device 3, instance 4, expected 0x0C. at() throws
             // if the variant has no such instance, instead of quietly adding one.
             d->instances.at(4)[5] = 0x0C;
             return d;
         },
         0x070481, 0x0C},
        {"SimAmbient_SensorZT_Device",
         [] {
             auto d = std::make_unique<SimAmbient_SensorZT_Device>();
             d->set_short_address(3);
             return d;
         },
         0x07FE35, 4},
        {"SimDALI_JT_Device",
         [] {
             auto d = std::make_unique<SimDALI_JT_Device>(2);
             d->set_short_address(3);
             return d;
         },
         0x07FE3D, 255},
        {"SimDUZUDualDALI_device",
         [] {
             auto d = std::make_unique<SimDUZUDualDALI_device>();
             d->set_short_address(3);
             return d;
         },
         0x07FE35, 0},
        {"Sim_DovizaC13Ctrl_Device",
         [] {
             auto d = std::make_unique<Sim_DovizaC13Ctrl_Device>();
             d->set_short_address(3);
             return d;
         },
         0x07FE3D, 255},
        {"SimDALI2RotNfcNvt_Device",
         [] {
             auto d = std::make_unique<SimDALI2RotNfcNvt_Device>();
             d->set_short_address(3);
             d->set_operating_mode(0xA4);
             return d;
         },
         0x070286, 255},
        {"SimDALIRotary",
         [] {
             auto d = std::make_unique<SimDALIRotary>(2);
             d->set_short_address(3);
             return d;
         },
         0x07FE35, 5},
        {"SimDALIRotNfcBtn_Device",
         [] {
             auto d = std::make_unique<SimDALIRotNfcBtn_Device>(5);
             d->set_short_address(3);
             return d;
         },
         0x070780, 1},
        {"SimDALI2_TouchPanel_Device",
         [] {
             auto d = std::make_unique<SimDALI2_TouchPanel_Device>();
             d->set_short_address(3);
             // The probe does not name instance 20. Its instance byte 0xC2 addresses by instance
             // type, here type 2, and the reply is 255, so this 0x0C is checked by the stored
             // bytes.
             d->instances.at(20)[5] = 0x0C;
             return d;
         },
         0x07C281, 255},
        {"SimDALI2_QV_Device",
         [] {
             auto d = std::make_unique<SimDALI2_QV_Device>();
             d->set_short_address(3);
             return d;
         },
         0x070181, 0x0B},
        {"SimDALI2_Switch_Device",
         [] {
             auto d = std::make_unique<SimDALI2_Switch_Device>(3);
             d->set_short_address(3);
             return d;
         },
         0x07FE35, 4},
        {"SimDALI_SoftstartDevice",
         [] {
             auto d = std::make_unique<SimDALI_SoftstartDevice>();
             d->set_short_address(3);
             return d;
         },
         0x07FE35, 0},
        {"SimDALI2_PSRTC_Device",
         [] {
             auto d = std::make_unique<SimDALI2_PSRTC_Device>();
             d->set_short_address(3);
             // Adds the bank if the device has none, so that the record holds bank content beyond
             // what the constructor gives.
             d->get_or_create_bank(12)[14] = 0xC0;
             return d;
         },
         0x07FE35, 2},
        {"SimDALI2_RTC_Sequencer_Device",
         [] {
             auto d = std::make_unique<SimDALI2_RTC_Sequencer_Device>(1, 77, 0);
             d->set_short_address(3);
             return d;
         },
         0x07FE3D, 255},
        {"SimDALI2_QVW_Device",
         [] {
             // Variant 14 has six instances, which is the count the probe expects back. The test
             // also checks this family's event address.
             auto d = std::make_unique<SimDALI2_QVW_Device>(14, 0x050036);
             d->set_short_address(3);
             return d;
         },
         0x07FE35, 6},
        {"SimDALI_ZR_NFCDevice",
         [] {
             auto d = std::make_unique<SimDALI_ZR_NFCDevice>(0x4455, 18);
             d->set_short_address(3);
             d->get_or_create_bank(4)[5] = 0x66;
             return d;
         },
         0x07FE35, 1},
        {"Sim_ZephalBridge_Device",
         [] {
             auto d = std::make_unique<Sim_ZephalBridge_Device>(3, 0x0204);
             d->set_short_address(3);
             d->get_or_create_bank(6)[5] = 0x9A;
             return d;
         },
         0x07FE35, 0},
        {"SimZephal_BT5_GrpTransmitterDevice",
         [] {
             auto d = std::make_unique<SimZephal_BT5_GrpTransmitterDevice>();
             d->set_short_address(3);
             return d;
         },
         0x07FE35, 0},
        {"SimZephal_BT5_GrpReceiverDevice",
         [] {
             auto d = std::make_unique<SimZephal_BT5_GrpReceiverDevice>();
             d->set_short_address(3);
             d->get_or_create_bank(3)[5] = 0x82;
             return d;
         },
         0x07FE35, 0},
        {"SimDALI2Sequencer_device",
         [] {
             auto d = std::make_unique<SimDALI2Sequencer_device>();
             d->set_short_address(3);
             return d;
         },
         0x07FE35, 0},
    };
    return all;
}

// The parameter is an index into families(), not the entry itself, which keeps the parameter
// printable and cheap to copy.
class SimFamilyRecords : public ::testing::TestWithParam<size_t> {
protected:
    // Runs before each parameterised test. The plain tests below that read a network file do not
    // use this fixture and make the same call themselves.
    void SetUp() override { doc_test::install_services(); }
};

// Saves, loads and compares three times: the class, the bytes before any frame, and the answer
// with the bytes after one frame. A failure thus tells whether loading or later behaviour went
// wrong.
TEST_P(SimFamilyRecords, ComeBackFromTheNetworkFileAndAnswer)
{
    const family& fam = families()[GetParam()];
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    bus->add_device(fam.make());
    auto saved = std::make_shared<CDALINetwork>(bus);
    saved->name = L"Offline";

    const network_list loaded = read_network_file(write_network_file({saved}), {}, doc_test::read_options());
    ASSERT_EQ(loaded.size(), 1u);
    // The network holds its bus through a base interface. The pointer form of the cast gives null
    // for another bus type, and the ASSERT below stops the test before it is used.
    auto* loaded_bus = dynamic_cast<DALISimBus*>(loaded[0]->bus_interface.get());
    ASSERT_NE(loaded_bus, nullptr);
    ASSERT_EQ(loaded_bus->devices.size(), 1u);
    // Checked before the bytes, since a record created as the wrong class makes the later
    // comparisons meaningless.
    EXPECT_STREQ(loaded_bus->devices[0]->GetRuntimeClass()->m_lpszClassName, fam.name);
    EXPECT_EQ(bus_record(*loaded_bus), bus_record(*bus)) << "the loaded device stores the same bytes";
    // Both buses now run in the same mode, so the probe is handled alike on each.
    loaded_bus->slow_mode = false;
    EXPECT_EQ(loaded_bus->send_bus_data(951, fam.probe, sim_flags::send_once | sim_flags::no_dtr, 0, 0, 0), fam.answer);
    // The original gets the same frame as the loaded bus. A frame may change device state, so
    // probing only one of them could make the final byte comparison fail without a loading error.
    EXPECT_EQ(bus->send_bus_data(951, fam.probe, sim_flags::send_once | sim_flags::no_dtr, 0, 0, 0), fam.answer);
    EXPECT_EQ(bus_record(*loaded_bus), bus_record(*bus)) << "and both took the frame alike";
}

// Every family is known by its class name and is created as a simulated
// device, so a file naming it loads it.
TEST(SimClassRegistry, EveryFamilyIsRegisteredAsASimulatedDevice)
{
    // A registry of its own, filled by the one call below, so the result does not depend on
    // services that another test installed.
    platform::archive_class_registry registry;
    register_simulation_classes(registry);
    // Kept by hand: a new family has to be added here too, or its registration goes unchecked. The
    // list also holds classes that have no probe entry above.
    for (const char* name :
         {"sim_dt8_to_dt6_device", "SimDALI2Dimmer", "SimCompositeDALI2Dimmer", "SimZeraDALISocket",
          "SimCompositeZeraDALISocket", "SimDALI2_0_10V", "sim_dali2_radio", "SimDALI_Jalousie_NVT",
          "SimDALIExpanderMini", "SimDALI_PD2", "SimDT6Vor2Ezir", "SimVavezeZazo", "SimDALI_RM8_NVT",
          "SimDALI2_4vOV16_U_ZI", "SimDALI2_4dAZ2_UD", "SimBaseDALIDevice", "SimDALIExpander", "sim_dali_rm_device",
          "sim_dali_rtc_device", "SimDALI2_EMGuard_Device", "SimDALI_QVAir_Device", "SimAmbient_SensorZT_Device",
          "SimDALI_JT_Device", "SimDUZUDualDALI_device", "Sim_DovizaC13Ctrl_Device", "SimDALI2RotNfcNvt_Device",
          "SimDALIRotary", "SimDALIRotNfcBtn_Device", "SimDALI2_TouchPanel_Device", "SimDALI2_QV_Device",
          "SimDALI2_Switch_Device", "SimDALI_SoftstartDevice", "SimDALI2_PSRTC_Device",
          "SimDALI2_RTC_Sequencer_Device", "SimDALI2Sequencer_device", "SimDALI2_QVW_Device", "SimDALIMCDimmer", "SimDALICircadian", "SimDALIRTC", "SimDALITouch", "SimDALITouchBT40New", "SimKorrelPushButtons", "SimDALI_ZR_NFCDevice", "Sim_ZephalBridge_Device",
          "SimZephal_BT5_GrpTransmitterDevice", "SimZephal_BT5_GrpReceiverDevice"}) {
        const platform::CRuntimeClass* cls = registry.find(name);
        // ASSERT, because the next line follows the pointer.
        ASSERT_NE(cls, nullptr) << name;
        // Builds the object by name with its default constructor, the way a load does before the
        // record is read into it.
        const auto object = cls->CreateObject();
        EXPECT_NE(dynamic_cast<SimDeviceInterface*>(object.get()), nullptr) << name;
        // Catches a class without runtime class data of its own: it would report the name of its
        // base, and would then be saved under that name.
        EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, name);
    }
}

// A relay unit whose kind code became an analogue one reloads as an
// analogue unit; the modules' units share their banks again after loading.
TEST(LeafRecords, DeviceTypeAndSharedBanksFollowTheLoadedBanks)
{
    doc_test::install_services();
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    auto unit = std::make_unique<SimDALI_RM8_NVT>(0, 1);
    unit->set_short_address(3);
    // Variant 0 is a relay unit with kind code 0x62. Overwriting location 140 after construction
    // makes bank and constructed type disagree, and the load must settle this in favour of the
    // bank.
    unit->get_bank(0)[140] = 185;
    bus->add_device(std::move(unit));
    bus->add_device(std::make_unique<SimDALI2_4vOV16_U_ZI>());
    auto network = std::make_shared<CDALINetwork>(bus);
    const network_list loaded = read_network_file(write_network_file({network}), {}, doc_test::read_options());
    auto& loaded_bus = dynamic_cast<DALISimBus&>(*loaded.at(0)->bus_interface);
    // The reference form of the cast throws when the class is wrong, which fails the test without
    // a separate check.
    auto& u = dynamic_cast<SimDALI_RM8_NVT&>(*loaded_bus.devices.at(0));
    EXPECT_TRUE(u.has_dt5);
    EXPECT_EQ(loaded_bus.send_bus_data(951, 0x0799, sim_flags::send_once | sim_flags::no_dtr, 0, 0, 0), 5)
        << "QUERY DEVICE TYPE";
    auto& m = dynamic_cast<SimDALI2_4xRMx&>(*loaded_bus.devices.at(1));
    // Written through unit 0 and read through unit 3. Had loading given each unit its own copy of
    // bank 1, unit 3 would still show the old value.
    m.parts[0]->get_bank(1)[9] = 0x19;
    EXPECT_EQ(m.parts[3]->bank_byte(1, 9), 0x19) << "bank 1 is one memory again";
    EXPECT_EQ(m.parts[3]->get_bank(2).cells, m.parts[0]->get_bank(2).cells);
}

// A four-channel module record naming more units than the module has is
// refused: their records would be left unread.
TEST(LeafRecords, FourChannelModuleWithMoreUnitsIsRefused)
{
    doc_test::install_services();
    auto bus = std::make_shared<DALISimBus>();
    bus->add_device(std::make_unique<SimDALI2_4vOV16_U_ZI>());
    // Takes the plain body, not the finished file, so that single bytes can be changed before
    // stored_network_file wraps it again.
    std::vector<uint8_t> body = write_network_body({std::make_shared<CDALINetwork>(bus)});
    const std::string name = "SimDALI2_4vOV16_U_ZI";
    // The class name is stored as text ahead of the record, which makes it a landmark; offsets are
    // then counted from its end.
    const auto it = std::search(body.begin(), body.end(), name.begin(), name.end());
    ASSERT_NE(it, body.end());
    // Three words of four bytes lie between the name and the unit count, hence 12.
    const size_t count = static_cast<size_t>(it - body.begin()) + name.size() + 12;  // after 7724, 1, 1
    // Proves that the offset is right before anything is changed. If the layout moves, the test
    // stops here and does not damage some other field.
    ASSERT_EQ(body[count], 4);
    // Five units where the module has four. Only the low byte of the little-endian word needs
    // changing.
    body[count] = 5;
    try {
        read_network_file(stored_network_file(std::move(body), 1), {}, doc_test::read_options());
        // Reached only if the read did not throw, which is itself the failure.
        ADD_FAILURE() << "read";
    } catch (const network_file_error& e) {
        EXPECT_EQ(e.message_id(), network_file::message::structure);
    }
}

// The clock's second version word of a newer program is refused.
// A panel's table store of another size is a broken file, not a skip.
TEST(TouchRecords, AStoreOfAnotherSizeIsRefused)
{
    doc_test::install_services();
    auto bus = std::make_shared<DALISimBus>();
    bus->add_device(std::make_unique<SimDALITouchBT40New>());
    auto network = std::make_shared<CDALINetwork>(bus);
    std::vector<uint8_t> body = write_network_body({network});
    platform::CArchive base_only;
    // Measures the base record by storing a default one, so the offset below need not be a fixed
    // number and follows changes to the base class.
    BaseSimulatedDevice().Serialize(base_only);
    const std::string name = "SimDALITouchBT40New";
    const auto it = std::search(body.begin(), body.end(), name.begin(), name.end());
    ASSERT_NE(it, body.end());
    // The store size follows the base record and the version word.
    const size_t size_word = static_cast<size_t>(it - body.begin()) + name.size() + base_only.buffer().size() + 4;
    // The second byte of a little-endian word counts in steps of 256, so 0x20 here stands for
    // 0x2000 bytes.
    ASSERT_EQ(body[size_word + 1], 0x20);
    // Takes 0x1000 = 4096 off the stated size while the data behind it stays as it was.
    body[size_word + 1] = 0x10;
    try {
        read_network_file(stored_network_file(std::move(body), 1), {}, doc_test::read_options());
        ADD_FAILURE() << "read";
    } catch (const network_file_error& e) {
        EXPECT_EQ(e.message_id(), network_file::message::structure);
    }
}

// A record from before the variant was kept loads as variant 1; a newer
// variant word is refused.
TEST(ZrNfcRecords, VersionWordDecidesTheVariant)
{
    SimDALI_ZR_NFCDevice device(1, 18);
    platform::CArchive out;
    device.Serialize(out);
    std::vector<uint8_t> bytes = out.buffer();
    ASSERT_GE(bytes.size(), 8u);
    // The record ends with two words of four bytes, version and then variant, so the version
    // starts eight bytes from the end.
    const size_t version_word = bytes.size() - 8;
    ASSERT_EQ(bytes[version_word], 2);
    // Versions 0 and 1 must load as variant 1, and version 2 must give the stored 18.
    for (const auto& [word, expected] : {std::pair{1, 1}, std::pair{0, 1}, std::pair{2, 18}}) {
        std::vector<uint8_t> edited = bytes;
        edited[version_word] = static_cast<uint8_t>(word);
        // The older records have no variant word. Cutting four bytes after the start of the
        // version word leaves the version as the last thing to read.
        if (word < 2) edited.resize(version_word + 4);
        platform::CArchive in(edited);
        // Starts as variant 12, a value no case expects. Getting 1 for an old record shows that
        // loading sets the variant and does not merely leave it alone.
        SimDALI_ZR_NFCDevice loaded(1, 12);
        loaded.Serialize(in);
        EXPECT_EQ(loaded.variant_number(), expected) << word;
    }
    bytes[version_word] = 3;
    platform::CArchive in(bytes);
    SimDALI_ZR_NFCDevice loaded;
    // The device reads straight from an archive here, with no network file reader around it, so
    // the exception is the archive's own type and not network_file_error.
    EXPECT_THROW(loaded.Serialize(in), platform::CUserException);
}

TEST(ClockRecords, NewerVersionWordIsRefused)
{
    doc_test::install_services();
    auto bus = std::make_shared<DALISimBus>();
    bus->add_device(std::make_unique<SimDALI2_PSRTC_Device>());
    auto network = std::make_shared<CDALINetwork>(bus);
    std::vector<uint8_t> body = write_network_body({network});
    platform::CArchive ar;
    // A second device in its default state gives the record length. This matches the one on the
    // bus because that is also left as built.
    SimDALI2_PSRTC_Device().Serialize(ar);
    const std::string name = "SimDALI2_PSRTC_Device";
    const auto it = std::search(body.begin(), body.end(), name.begin(), name.end());
    ASSERT_NE(it, body.end());
    // The version word is the last of the record: name end plus record length, less its own four
    // bytes.
    const size_t last_word = static_cast<size_t>(it - body.begin()) + name.size() + ar.buffer().size() - 4;
    ASSERT_EQ(body[last_word], 1);
    body[last_word] = 2;
    try {
        read_network_file(stored_network_file(std::move(body), 1), {}, doc_test::read_options());
        ADD_FAILURE() << "read";
    } catch (const network_file_error& e) {
        // A newer record gets its own message, apart from the one for a broken structure, so the
        // two cases can be told apart.
        EXPECT_EQ(e.message_id(), network_file::message::newer_record);
    }
}

// The composite's own header: a wrong magic misaligns everything behind it,
// a newer composite record cannot be read.
TEST(CompositeRecords, WrongMagicAndNewerVersionAreRefused)
{
    doc_test::install_services();
    auto bus = std::make_shared<DALISimBus>();
    bus->add_device(std::make_unique<SimCompositeDALI2Dimmer>(7403, "2CH"));
    auto network = std::make_shared<CDALINetwork>(bus);
    const std::vector<uint8_t> body = write_network_body({network});
    const std::string name = "SimCompositeDALI2Dimmer";
    const auto it = std::search(body.begin(), body.end(), name.begin(), name.end());
    ASSERT_NE(it, body.end());
    const size_t header = static_cast<size_t>(it - body.begin()) + name.size();
    // 7724 is 0x1E2C and is stored low byte first, so 0x2C comes right after the class name.
    ASSERT_EQ(body[header], 0x2C) << "7724, low byte";
    // Takes its bytes by value, because they are moved into the file while the caller's body is
    // used again. Returns the message of the refusal, or 0 if the file was read.
    const auto refusal = [](std::vector<uint8_t> b) -> unsigned {
        try {
            read_network_file(stored_network_file(std::move(b), 1), {}, doc_test::read_options());
        } catch (const network_file_error& e) {
            return e.message_id();
        }
        return 0;
    };
    // The unchanged body must load. Without this control the two refusals below could come from
    // the wrapping and not from the edit.
    EXPECT_EQ(refusal(body), 0u);
    auto wrong = body;
    wrong[header] = 0x2D;
    EXPECT_EQ(refusal(wrong), network_file::message::structure);
    auto newer = body;
    // The header is made of four-byte words, so offset 8 is the third one, behind the magic and
    // one more word.
    newer[header + 8] = 2;
    EXPECT_EQ(refusal(newer), network_file::message::newer_record);
}

// One test loops over all families, so the messages carry the family name. A failed ASSERT ends
// the loop and leaves the later families untested, while a failed EXPECT goes on to the next.
TEST(ControlDeviceFamilyRecords, ComeBackFromTheNetworkFileAndAnswer)
{
    doc_test::install_services();
    for (const family24& fam : families24()) {
        auto bus = std::make_shared<DALISimBus>();
        bus->slow_mode = false;
        bus->add_device(fam.make());
        auto saved = std::make_shared<CDALINetwork>(bus);
        const network_list loaded = read_network_file(write_network_file({saved}), {}, doc_test::read_options());
        auto& loaded_bus = dynamic_cast<DALISimBus&>(*loaded.at(0)->bus_interface);
        ASSERT_EQ(loaded_bus.devices.size(), 1u) << fam.name;
        EXPECT_STREQ(loaded_bus.devices[0]->GetRuntimeClass()->m_lpszClassName, fam.name);
        // Compared before the probe. Only the loaded bus gets that frame, so the two records need
        // not match afterwards.
        EXPECT_EQ(bus_record(loaded_bus), bus_record(*bus)) << fam.name;
        loaded_bus.slow_mode = false;
        EXPECT_EQ(loaded_bus.send_bus_data(953, fam.probe, sim_flags::send_once, 0, 0, 0), fam.answer) << fam.name;
        // Gives null for the other families, which skips the check. The address used in events is
        // a field of its own and must follow the loaded short address 3, or events would name the
        // wrong sender.
        if (auto* qvw = dynamic_cast<SimDALI2_QVW_Device*>(loaded_bus.devices[0].get()))
            EXPECT_EQ(qvw->event_address, 3) << "events carry the loaded short address";
    }
}

// The range is half open, so the indices run from 0 to size - 1, and a family added to the list is
// tested without a change here.
INSTANTIATE_TEST_SUITE_P(Families, SimFamilyRecords, ::testing::Range<size_t>(0, families().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique in the suite. Class names meet the first rule; a second
                             // entry for the same class would break the second.
                             return std::string(families()[info.param].name);
                         });

}  // namespace
