// One addressing run over the whole road: the engine, the network, the
// bus-server interface, the real access library and bus server, and a
// serial interface (SDI) on a pty whose far end is a bus of simulated gear.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/tests/session_test.h"
#include "platform/system/folders.h"
#include "configurator/addressing/tests/sdi_bus_peer.h"
#include "test_population.h"

using namespace test_population;
using sdi_test::sdi_bus_peer;
namespace fs = std::filesystem;

namespace {

const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";
constexpr int com_number = 231;
constexpr int sdi_interface_type = 8;

// The server ends soon after its last client leaves.
void close(Braxmoor& bus)
{
    int32_t idle_ms = 1100;
    bus.set_server_property(1, &idle_ms);
    bus.close_port();
}

// count gear on the peer's bus, random addresses from first in steps of step.
std::vector<sim_gear*> add_gear(sdi_bus_peer& peer, uint32_t count, uint32_t first, uint32_t step, int id)
{
    std::vector<sim_gear*> gear;
    std::lock_guard guard(peer.lock);
    for (uint32_t i = 0; i < count; ++i) {
        auto g = std::make_unique<sim_gear>(first + step * i, 255, id + static_cast<int>(i));
        gear.push_back(g.get());
        peer.bus.add_device(std::move(g));
    }
    return gear;
}

// The short addresses the gear hold, sorted; the model's nodes must hold the same.
std::vector<int> sorted_addresses(const std::vector<sim_gear*>& gear, CDALINetwork& network)
{
    std::vector<int> on_bus;
    for (sim_gear* g : gear) on_bus.push_back(g->short_address);
    std::sort(on_bus.begin(), on_bus.end());
    std::vector<int> in_model;
    for (const auto& child : network.get_children()) in_model.push_back(child->short_address);
    std::sort(in_model.begin(), in_model.end());
    EXPECT_EQ(in_model, on_bus);
    return on_bus;
}

// The interface on the pty, opened with this thread as the application's;
// null when it does not open as the serial interface.
std::shared_ptr<Braxmoor> open_serial_interface()
{
    platform::MSG msg;
    platform::PeekMessage(&msg);
    set_application_thread_id(platform::GetCurrentThreadId());
    auto bus = std::make_shared<Braxmoor>();
    if (const int type = bus->open_port(com_number, 1); type != sdi_interface_type) {
        ADD_FAILURE() << "the port opened as interface type " << type;
        return nullptr;
    }
    return bus;
}

class SerialEndToEnd : public session_test {
protected:
    SerialEndToEnd() : session_test("addressing_serial") {}
};

TEST_F(SerialEndToEnd, GearOnASerialInterfaceGetTheirAddresses)
{
    serial_test::pty_peer pty(com_number);  // registers COM231 in this test's registry
    set_library_folder(bin_folder.string());
    sdi_bus_peer peer(pty);
    const std::vector<sim_gear*> gear = add_gear(peer, 2, 0x300000, 0x100000, 40);
    const auto bus = open_serial_interface();
    ASSERT_TRUE(bus);
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);

    CDALIAddressing engine;
    engine.pause_percent = 0;
    engine.options.invisible_search = true;
    engine.options.dali24_devices = false;
    engine.options.input_devices = false;
    engine.options.control_devices = false;
    engine.run_on_network(network);

    std::lock_guard guard(peer.lock);
    EXPECT_EQ(sorted_addresses(gear, *network), (std::vector<int>{0, 1}));
    for (sim_gear* g : gear) {
        EXPECT_FALSE(g->initialised);
        EXPECT_EQ(g->ignored_single_config, 0);
    }

    close(*bus);
    set_application_thread_id(0);
}

// The options a new user leaves as they are ask for every kind of device;
// this interface carries no 25-bit frames, so the classes that need them are
// left out and the run ends with the gear addressed, not with a bus error.
TEST_F(SerialEndToEnd, DefaultOptionsFinishOnAnInterfaceWithoutKorrelFrames)
{
    serial_test::pty_peer pty(com_number);
    set_library_folder(bin_folder.string());
    sdi_bus_peer peer(pty);
    const std::vector<sim_gear*> gear = add_gear(peer, 3, 0x200000, 0x200000, 50);
    const auto bus = open_serial_interface();
    ASSERT_TRUE(bus);
    EXPECT_FALSE(bus->supports_dali25());
    EXPECT_FALSE(bus->supports_dali24());
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);

    CDALIAddressing engine;
    engine.pause_percent = 0;
    engine.options.invisible_search = true;
    for (const uint8_t mode : {addressing_mode::new_installation, addressing_mode::system_extension}) {
        SCOPED_TRACE(int(mode));
        engine.options.mode = mode;
        EXPECT_NO_THROW(engine.run_on_network(network));
    }

    std::lock_guard guard(peer.lock);
    EXPECT_EQ(sorted_addresses(gear, *network), (std::vector<int>{0, 1, 2}));
    for (sim_gear* g : gear) EXPECT_FALSE(g->initialised);
    close(*bus);
    set_application_thread_id(0);
}

}  // namespace
