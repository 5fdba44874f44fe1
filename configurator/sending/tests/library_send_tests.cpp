// The whole road of a frame: device, network, bus-server interface, the real
// access library and the real bus server with its virtual interface.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/sending/device_send.h"
#include "platform/registry/registry.h"
#include "platform/system/folders.h"

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";
constexpr int virtual_port = 1;
constexpr int virtual_interface = 14;

class LibrarySend : public session_test {
protected:
    LibrarySend() : session_test("send_library") {}
};

}  // namespace

TEST_F(LibrarySend, DeviceFrameReachesTheServersVirtualInterface)
{
    set_library_folder(bin_folder.string());
    platform::MSG msg;
    platform::PeekMessage(&msg);
    set_application_thread_id(platform::GetCurrentThreadId());

    auto bus = std::make_shared<Braxmoor>();
    ASSERT_EQ(bus->open_port(virtual_port, virtual_interface), virtual_interface);
    Braxmoor watcher;  // a second client: the server shows it the first one's frames
    ASSERT_EQ(watcher.open_port(virtual_port, virtual_interface), virtual_interface);

    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    const device_ptr device = network->get_or_add_sub_device(1, 7, device_class::control_gear);

    // An open bus-server port brings an offline network back.
    network->set_offline(true);
    device->refresh_online_state();
    EXPECT_FALSE(network->is_offline());

    // GO TO SCENE 5 with its own-address placeholder. The virtual interface
    // confirms no frame, so the library reports a generic error after its wait.
    EXPECT_EQ(device->send_frame(dali16_bit_frame(0xFB, 0x15, false)), -4);
    EXPECT_EQ(device->last_error, -4);

    bool seen = false;
    for (const auto end = steady_clock::now() + seconds(10); !seen && steady_clock::now() < end;) {
        platform::MsgWaitForMessages(50);
        while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
        std::lock_guard guard(watcher.lock);
        for (size_t i = 0; i < watcher.events.size(); ++i)
            if ((watcher.events[i].event_word & 0xFFFF) == 0x0F15) seen = true;
    }
    EXPECT_TRUE(seen) << "the frame with the device's address did not reach the bus";

    int32_t idle_ms = 1100;
    bus->set_server_property(1, &idle_ms);
    watcher.close_port();
    bus->close_port();
    set_application_thread_id(0);
}
