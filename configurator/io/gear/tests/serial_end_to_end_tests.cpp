// The colour part read and written over the whole road: the network, the
// bus-server interface, the real access library and bus server, and a
// serial interface (SDI) on a pty whose far end is the simulated colour gear.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/dt_settings_access.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/addressing/tests/sdi_bus_peer.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "platform/system/folders.h"

namespace fs = std::filesystem;

namespace {

// Drives a colour read and a colour write through the real access library down to a simulated gear
// on a pty. The gear and its peer stand first, then the port is opened, and the network, device
// and document list are built on top of it. The read fills the device's settings. A clone of them
// is edited and written, and the result is checked twice: in the words the peer recorded and in
// the gear's own cells. The peer's lock is held wherever the test touches the gear, the recorded
// words or the peer's hooks.
const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";
constexpr int com_number = 232;
// The interface type that open_port is expected to return. It is unrelated to the device type 8
// used further down, which happens to be the same number.
constexpr int sdi_interface_type = 8;
constexpr uint8_t sa = 6;

class GearSerialEndToEnd : public session_test {
protected:
    GearSerialEndToEnd() : session_test("gear_io_serial") {}
};

TEST_F(GearSerialEndToEnd, ColourPartIsReadAndWrittenThroughTheBusServer)
{
    install_adapter_services();
    install_gear_io_services();
    serial_test::pty_peer pty(com_number);
    set_library_folder(bin_folder.string());
    sdi_test::sdi_bus_peer peer(pty);
    SimMultiDT8Gear* gear = nullptr;
    {
        std::lock_guard guard(peer.lock);
        auto owned = std::make_unique<SimMultiDT8Gear>();
        // The bus takes ownership of the gear below, so this plain pointer is kept to inspect its
        // cells after the write. It is valid only as long as the peer lives.
        gear = owned.get();
        gear->set_short_address(sa);
        gear->set_cell(gear_cell::scene0 + 3, 77);
        peer.bus.add_device(std::move(owned));
    }
    platform::MSG msg;
    platform::PeekMessage(&msg);
    set_application_thread_id(platform::GetCurrentThreadId());

    auto bus = std::make_shared<Braxmoor>();
    ASSERT_EQ(bus->open_port(com_number, 1), sdi_interface_type);
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    device_ptr device = network->get_or_add_sub_device(1, sa, device_class::control_gear);
    device->set_device_type_list({8});
    device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    DALINetworkList list;
    list.networks.push_back(network);
    // The list is a local of this test, so the pointer is taken back with nullptr before the test
    // ends.
    set_io_document_networks(&list);

    EXPECT_EQ(DT8DeviceIO().read_device_specific(*device), io_success);
    auto& held = static_cast<BaseDALI2Gear_DeviceSettings&>(*device->settings);
    const DALIDT8_DeviceSettings* part = find_dt8_settings(held);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->get_cell(DALIDT8_DeviceSettings::colour_type_features), optional_byte(0xC3));
    EXPECT_EQ(part->get_tc_physical_warmest(), 666);
    EXPECT_EQ(dali_scenes_adapter(&held).get_scene_level(3), 77);
    EXPECT_FALSE(DT8DeviceIO().needs_read(*device));

    // Scene 3 at 90 with 300 mirek, the warmest limit 500 mirek.
    device->settings_backup = std::shared_ptr<BaseDeviceSettings>(held.clone());
    auto& working = static_cast<BaseDALI2Gear_DeviceSettings&>(*device->settings_backup);
    DALIDT8_DeviceSettings* edit = get_dt8_settings(working);
    edit->set_cell(DALIDT8_DeviceSettings::scene_colour_types + 3, 0x20);
    // Each scene has 12 bytes, so scene 3 starts at 3 * 12 = 36. The fill with 0xFF has to come
    // before the 300 is stored, or it would wipe the value out again.
    for (size_t i = 0; i < 12; ++i) edit->set_cell(DALIDT8_DeviceSettings::scene_colour_values + 36 + i, 0xFF);
    edit->parameters.set_u16_le(DALIDT8_DeviceSettings::scene_colour_values + 36, 300);
    // A higher mirek value is warmer, so 500 lies inside the physical warmest limit of 666 read
    // above.
    edit->set_tc_warmest(500);
    dali_scenes_adapter(&working).set_scene_level(3, 90);
    {
        std::lock_guard guard(peer.lock);
        // Forgets the words of the read, so that the searches below can only match what the write
        // sent.
        peer.words.clear();
        // STORE COLOUR TEMPERATURE TC LIMIT is a colour configuration command.
        peer.extra_twice = [](uint8_t type, uint16_t word) { return type == 8 && (word & 0xFF) == 0xF2; };
    }
    EXPECT_EQ(DT8DeviceIO().write_device_specific(*device, working), io_success);

    {
        std::lock_guard guard(peer.lock);
        // Among the other levels and limits the write brings to the gear:
        // DTR1:DTR0 = 300 and the temporary Tc, DTR0 = 90 and the store
        // twice; DTR2 = 1, DTR1:DTR0 = 500 and the limit twice.
        const std::vector<uint16_t> scene_3{0xA32C, 0xC301, 0xC108, 0x0DE7, 0xA35A, 0x0D43, 0x0D43};
        // 0x0D addresses short address 6: 6 * 2 + 1 = 13. The value 500 is 0x01F4, hence 0x01 in
        // DTR1 and 0xF4 in DTR0. 0xC108 stands directly before the 0x0DF2 pair because enabling a
        // device type holds only for the command that follows.
        const std::vector<uint16_t> warmest{0xC501, 0xC301, 0xA3F4, 0xC108, 0x0DF2, 0x0DF2};
        // The search wants the words next to each other and in this order, so another frame
        // between them would fail the test.
        EXPECT_NE(std::search(peer.words.begin(), peer.words.end(), scene_3.begin(), scene_3.end()), peer.words.end());
        EXPECT_NE(std::search(peer.words.begin(), peer.words.end(), warmest.begin(), warmest.end()), peer.words.end());
        EXPECT_EQ(gear->cell(gear_cell::scene0 + 3), 90);
        EXPECT_EQ(gear->colour_byte(colour_cell::scene_type + 3), 0x20);
        EXPECT_EQ(gear->colour_value(colour_cell::scene_values + 36), 300);
        EXPECT_EQ(gear->colour_value(colour_cell::tc_warmest), 500);
    }

    set_io_document_networks(nullptr);
    int32_t idle_ms = 1100;
    bus->set_server_property(1, &idle_ms);
    bus->close_port();
    set_application_thread_id(0);
}

}  // namespace
