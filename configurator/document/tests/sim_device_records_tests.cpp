// The simulated devices in the network file: their records' known bytes, a
// round trip of a virtual bus holding each simulated device family, and the
// refusal of records that would misalign the rest of the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "configurator/document/network_file.h"
#include "configurator/document/tests/sample_networks.h"
#include "configurator/simulation/sim_dali1_colour_gear.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/simulation/sim_dali2_gear.h"

namespace {

// Two digits for each byte, high nibble first and in buffer order, so a 32-bit 3 stored low byte
// first reads "03000000" and 0x0e keeps its leading zero.
std::string hex(std::span<const uint8_t> b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

std::string ascii_hex(const std::string& text) { return hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())); }

// Serialises into a fresh archive, so the buffer holds this bus's record alone, without the
// network around it. The round trip tests compare two such buffers.
std::vector<uint8_t> bus_record(DALISimBus& bus)
{
    platform::CArchive ar;
    bus.Serialize(ar);
    return ar.buffer();
}

// The helpers form a chain: build a network, write it, then either read it back with read() or
// patch its bytes and let refusal() tell how the reader reacts.
class SimDeviceRecords : public ::testing::Test {
protected:
    void SetUp() override { doc_test::install_services(); }

    // A virtual-bus network holding a simulated device of every family, each
    // moved away from its built state.
    std::shared_ptr<CDALINetwork> network_with_devices()
    {
        auto bus = std::make_shared<DALISimBus>();
        bus->slow_mode = false;

        // The order of the add_device calls fixes the indexes: the tests take devices[1] as the
        // gear and devices[2] as the control device, so a further family belongs at the end.
        auto ballast = std::make_unique<SimTavrishBallastDevice>();
        ballast->short_address = 4;
        ballast->groups = 0x8001;
        ballast->scenes[3] = 77;
        ballast->bank_at(1).bytes[5] = 0x12;
        ballast->bank_at(3) = DeviceMemoryBank({0x04, 0, 0x55, 1, 2});
        bus->add_device(std::move(ballast));

        auto gear = std::make_unique<SimDALI2Gear>();
        gear->set_short_address(9);
        gear->set_groups(0x0204);
        gear->set_identification_number(0x0102030405060708ull);
        gear->get_bank(1)[7] = 0x42;
        gear->descriptor.identification = 0x1234;
        gear->descriptor.entry_word = 0x4010;
        gear->descriptor.block_size = 256;
        gear->enabled_device_type = 6;
        bus->add_device(std::move(gear));

        auto control = std::make_unique<SimTavrishDALI24_ControlDevice>();
        control->set_short_address(17);
        control->add_instance(1, 1);
        control->add_instance(4, 10)[80] = 0x33;
        control->memory_banks.at(1)[4] = 0x99;
        control->last_frame = 0x23FE30;
        bus->add_device(std::move(control));

        auto network = std::make_shared<CDALINetwork>(bus);
        network->name = L"Offline";
        return network;
    }
    network_list read(std::span<const uint8_t> file) { return read_network_file(file, {}, doc_test::read_options()); }
    // Gives the message id of the network_file_error that reading raises, or 0 when the body is
    // accepted. An exception of another type escapes and fails the test, so it is not taken for a
    // refusal.
    unsigned refusal(std::vector<uint8_t> body)
    {
        try {
            read(stored_network_file(std::move(body), 1));
        } catch (const network_file_error& e) {
            return e.message_id();
        }
        return 0;
    }
    static size_t find(const std::vector<uint8_t>& bytes, const std::string& text)
    {
        const auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
        return it == bytes.end() ? std::string::npos : static_cast<size_t>(it - bytes.begin());
    }
};

TEST_F(SimDeviceRecords, GearBaseAndBallastBankHaveKnownBytes)
{
    DALISimBus bus;
    bus.slow_mode = false;
    auto base = std::make_unique<BaseSimulatedDevice>();
    base->short_address = 3;
    bus.add_device(std::move(base));
    // Numbers are stored low byte first: 8792 is 0x2258 and appears as 58 22 00 00. Two bytes in
    // front of the class name give its length, 0x13 for the 19 letters of BaseSimulatedDevice; no
    // terminator follows.
    const std::string expected = "58220000" "01000000" "00" "01000000"  // bus: magic 8792, version 1, throttle, count
                                 "0200" "1300" + ascii_hex("BaseSimulatedDevice") +
                                 "02000000" "ffffffff" "ffffff00" "03000000" "0000"  // version, class, random, address, groups
                                 "ff000000" "ff000000" "ff000000" "ffffff00" "00" "00"  // DTRs, search, withdrawn, initialising
                                 "01000000" "00" "01000000" "0000" "0000" "00" "00"  // bootloader part, descriptor
                                 "00000000" "00000000" "00000000" "00" "00000000" "01" "01" "00" "01" "00" "00";
    EXPECT_EQ(hex(bus_record(bus)), expected);

    SimDALIBallast ballast;
    platform::CArchive ar;
    ballast.bank0.Serialize(ar);
    // The count 0x0f announces 15 bytes. The first of them, 0x0e, is 14, the bank's last address,
    // which a DALI memory bank states at address 0.
    EXPECT_EQ(hex(ar.buffer()), "01000000" "01" "0f000000" "0e0001000000000000000000000001");
}

TEST_F(SimDeviceRecords, EveryFamilyComesBackFromTheNetworkFile)
{
    const auto saved = network_with_devices();
    auto& saved_bus = static_cast<DALISimBus&>(*saved->bus_interface);
    const auto file = write_network_file({saved});
    const network_list loaded = read(file);
    ASSERT_EQ(loaded.size(), 1u);
    auto* bus = dynamic_cast<DALISimBus*>(loaded[0]->bus_interface.get());
    ASSERT_NE(bus, nullptr);
    ASSERT_EQ(bus->devices.size(), 3u);
    // Comparing the records covers the stored fields at once, also those without a check of their
    // own below. It cannot reveal a field that is left out of the record, so some values are read
    // directly as well.
    EXPECT_EQ(bus_record(*bus), bus_record(saved_bus)) << "the loaded devices store the same bytes";
    // A device's link to its bus has to be set anew on loading; equal records would not show a
    // wrong one.
    for (const auto& d : bus->devices) EXPECT_EQ(d->bus(), bus);

    auto* gear = dynamic_cast<SimDALI2Gear*>(bus->devices[1].get());
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->get_short_address(), 9);
    EXPECT_EQ(gear->get_bank(1)[7].value(), 0x42);
    EXPECT_EQ(gear->descriptor.entry_word, 0x4010);
    auto* control = dynamic_cast<SimTavrishDALI24_ControlDevice*>(bus->devices[2].get());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->instances.size(), 2u);
    EXPECT_EQ(control->instances.at(1)[80].value(), 0x33);
    // The loaded devices answer on the bus.
    EXPECT_EQ(bus->send_bus_data(951, 0x1391, 0x400, 0, 0, 0), 255);
    // The first byte is the short address shifted left with the lowest bit set: 9 gives 0x13, 4
    // gives 0x09, and 17 gives 0x23 in the 24-bit frame. 0xFE addresses the control device itself
    // and 0x35 asks for its number of instances, hence 2. 0x91 asks whether gear is present, and
    // 255 means yes.
    EXPECT_EQ(bus->send_bus_data(953, 0x23FE35, 0x400, 0, 0, 0), 2);
    EXPECT_EQ(bus->send_bus_data(951, 0x0991, 0x400, 0, 0, 0), 255);
}

TEST_F(SimDeviceRecords, RecordsThatWouldMisalignTheFileAreRefused)
{
    const auto body = write_network_body({network_with_devices()});
    // The unpatched body has to pass first; otherwise the refusals below could come from the
    // sample network and not from the changed byte.
    ASSERT_EQ(refusal(body), 0u);

    auto unknown = body;
    const size_t name = find(unknown, "SimDALI2Gear");
    ASSERT_NE(name, std::string::npos);
    // Replaces the last of the 12 letters, which gives "SimDALI2Geax". The length is unchanged, so
    // the bytes behind the name keep their places.
    unknown[name + 11] = 'x';
    EXPECT_EQ(refusal(unknown), network_file::message::structure) << "an unknown class name";

    auto newer = body;
    newer[name + 12] = 3;  // the gear's base record version
    EXPECT_EQ(refusal(newer), network_file::message::newer_record);

    auto wrong_magic = body;
    // The length 8 is passed because the text contains zeros; without it the string would end
    // after its first two bytes.
    const size_t magic = find(wrong_magic, std::string("\x58\x22\0\0\x01\0\0\0", 8));
    ASSERT_NE(magic, std::string::npos);
    wrong_magic[magic] = 0x59;
    EXPECT_EQ(refusal(wrong_magic), network_file::message::structure) << "the virtual bus record's magic";

    // A DALI-2 gear bank above the last bank its bank 0 names.
    auto network = network_with_devices();
    auto& gear = static_cast<SimDALI2Gear&>(*static_cast<DALISimBus&>(*network->bus_interface).devices[1]);
    // Cell 2 of bank 0 names the last bank. It is raised to 5 for the write to bank 5 and then
    // lowered to 1, which leaves bank 5 beyond the last one named. The body is written before
    // refusal() is entered, so the expected message can only come from reading.
    gear.get_bank(0)[2] = 5;
    gear.get_bank(5)[0] = 0;
    gear.get_bank(0)[2] = 1;
    EXPECT_EQ(refusal(write_network_body({network})), network_file::message::structure);
}

TEST_F(SimDeviceRecords, ColourGearComeBackWithTheirColourRegisters)
{
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    auto white = std::make_unique<SimDALICWWW>();
    white->short_address = 2;
    white->variant = 7;
    white->bank_lengths = {15, 16, 0, 0, 0};
    white->dt8_enabled = true;
    white->temporary_colour_temperature = 400;
    white->scene_colour_temperature[5] = 250;
    white->scene_level_copy[5] = 90;
    white->tc_physical_warmest = 555;
    bus->add_device(std::move(white));
    auto rgb = std::make_unique<SimDALIRGB>();
    rgb->short_address = 3;
    rgb->write_enable_copy = true;
    rgb->actual_colour = {1, 2, 3, 4, 5, 6, 7, 8};
    rgb->scene_colour[15] = {9, 9, 9, 9, 9, 9, 0, 0};
    rgb->system_failure_colour[5] = 0x66;
    bus->add_device(std::move(rgb));
    auto dt8 = std::make_unique<SimMultiDT8Gear>(0x0A0B0C0D0E0Full);
    dt8->set_short_address(7);
    dt8->set_colour_value(colour_cell::tc + 4, 321);
    dt8->colour_image[colour_cell::scene_type + 9] = colour_type::xy;
    // A cell without a value must come back empty and not as 0.
    dt8->colour_image[200].reset();
    bus->add_device(std::move(dt8));
    auto saved = std::make_shared<CDALINetwork>(bus);
    saved->name = L"Colour";

    const network_list loaded = read(write_network_file({saved}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* loaded_bus = dynamic_cast<DALISimBus*>(loaded[0]->bus_interface.get());
    ASSERT_NE(loaded_bus, nullptr);
    ASSERT_EQ(loaded_bus->devices.size(), 3u);
    EXPECT_EQ(bus_record(*loaded_bus), bus_record(*bus)) << "the loaded devices store the same bytes";
    auto* w = dynamic_cast<SimDALICWWW*>(loaded_bus->devices[0].get());
    auto* c = dynamic_cast<SimDALIRGB*>(loaded_bus->devices[1].get());
    ASSERT_NE(w, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(w->variant, 7);
    EXPECT_EQ(w->bank_lengths[1], 16);
    EXPECT_EQ(w->scene_colour_temperature[5], 250);
    EXPECT_EQ(w->scene_level_copy[5], 90);
    EXPECT_EQ(w->tc_physical_warmest, 555);
    EXPECT_TRUE(c->write_enable_copy);
    // The last element is checked, so that an array stored one entry short would show.
    EXPECT_EQ(c->actual_colour[7], 8);
    EXPECT_EQ(c->scene_colour[15][0], 9);
    EXPECT_EQ(c->system_failure_colour[5], 0x66);
    auto* g = dynamic_cast<SimMultiDT8Gear*>(loaded_bus->devices[2].get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->colour_value(colour_cell::tc + 4), 321);
    EXPECT_EQ(g->colour_byte(colour_cell::scene_type + 9), colour_type::xy);
    EXPECT_FALSE(g->colour_image[200].has_value()) << "an absent cell stays absent";

    // The stored device type 8 enable holds for the first frame after loading:
    // SET TEMPORARY COLOUR TEMPERATURE takes the DTRs (255, 255).
    EXPECT_EQ(w->temporary_colour_temperature, 400);
    // Address 2 gives the first byte 0x05, and 0xE7 is the command. With both DTRs at 255 the new
    // value is 255 * 256 + 255 = 0xFFFF. This frame has to go out before the two queries, since
    // another command in between would use up the enable.
    loaded_bus->send_bus_data(951, 0x05E7, 0x400, 0, 0, 0);
    EXPECT_EQ(w->temporary_colour_temperature, 0xFFFF);
    EXPECT_EQ(loaded_bus->send_bus_data(951, 0x0599, 0x400, 0, 0, 0), 8) << "QUERY DEVICE TYPE";
    EXPECT_EQ(loaded_bus->send_bus_data(951, 0x0F99, 0x400, 0, 0, 0), 8) << "the DALI-2 colour gear answers";

    // A colour record of a newer version is refused, not misread.
    auto body = write_network_body({saved});
    const size_t name = find(body, "SimDALIRGB");
    ASSERT_NE(name, std::string::npos);
    platform::CArchive head;
    SimDALIBallast().Serialize(head);
    // The RGB record's colour version follows its ballast record (same length
    // as a fresh ballast's: both hold the default banks).
    const size_t version = name + 10 + head.buffer().size();
    // Guards the computed offset: if the layout in front of it changes, the test stops here and
    // does not patch some other byte.
    ASSERT_EQ(body[version], 1);
    body[version] = 2;
    EXPECT_EQ(refusal(body), network_file::message::newer_record);
    body[version] = 0;
    EXPECT_EQ(refusal(body), 0u) << "version 0 reads as version 1";
}

}  // namespace
