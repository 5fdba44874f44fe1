#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/ipc/ipc_channel.h"
#include "common/protocol/ipc_message.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/tests/session_test.h"
#include "platform/registry/registry.h"
#include "platform/system/folders.h"

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";

bool server_runs()
{
    ipc::ipc_channel channel;
    return channel.open(false, 4096, ipc::channel_base_name(protocol::server_channel_prefix, 0)) == ipc::open_ok &&
           channel.owner_alive_at_open();
}

// Each test has its own settings tree, object namespace and folders, so a
// server the library starts is the test's own.
class Binding : public session_test {
protected:
    Binding() : session_test("bus_tests") {}
};

}  // namespace

TEST_F(Binding, OnlyAnAbsoluteFolderOfItsOwnerIsSearched)
{
    fs::create_directories(home_ / "shared");
    fs::create_symlink(bin_folder / CDALIdll::library_name, home_ / "shared" / CDALIdll::library_name);
    chmod((home_ / "shared").c_str(), 0777);
    fs::create_directories(home_ / "empty");
    ASSERT_EQ(chdir(bin_folder.c_str()), 0);  // the current folder is never searched
    for (const std::string& folder : {std::string("."), std::string("bin"), (home_ / "shared").string(),
                                     (home_ / "empty").string(), std::string()}) {
        set_library_folder(folder);
        CDALIdll binding;
        EXPECT_FALSE(binding.load_library()) << folder;
        EXPECT_EQ(binding.send_bus_data(951, 0xFF00, 0, 0, 0, 0), -4) << folder;
        EXPECT_EQ(binding.get_version(1), 0);
        EXPECT_EQ(binding.get_interface_name(8), "unknown");
        EXPECT_EQ(binding.open_port(1, 14, 0), -1);
        EXPECT_EQ(binding.open_url("ws://127.0.0.1:1/", 0), -100);
    }
}

TEST_F(Binding, ConfiguredFolderLoadsAndExportsResolve)
{
    set_library_folder(bin_folder.string());
    CDALIdll binding;
    ASSERT_TRUE(binding.load_library());
    EXPECT_EQ(binding.library_path(), bin_folder / CDALIdll::library_name);
    EXPECT_GT(binding.library_version(), 0);
    EXPECT_EQ(binding.get_version(1), binding.library_version());
    // No port and no stored set-up: the send never reaches the library.
    EXPECT_EQ(binding.send_bus_data(951, 0xFF00, 0, 0, 0, 0), -20);
    uint8_t request[8]{};
    EXPECT_EQ(binding.send_generic_data(request, 6), -20);
    EXPECT_FALSE(binding.ensure_port_open());
}

TEST_F(Binding, FramesOfAnotherClientReachTheInterfaceWindow)
{
    set_library_folder(bin_folder.string());
    set_application_thread_id(platform::GetCurrentThreadId());
    Braxmoor bus;
    ASSERT_EQ(bus.open_port(1, 14), 14);
    ASSERT_NE(bus.window(), 0u);
    EXPECT_EQ(bus.port_id(), 1);
    EXPECT_GT(bus.port_handle(), 0);
    EXPECT_TRUE(bus.is_standard_interface_type());

    CDALIdll other;
    ASSERT_EQ(other.open_port(1, 14, 0), 14);
    // RECALL MAX LEVEL, broadcast. The virtual device confirms no frame, so
    // the library gives up on the confirmation after its wait.
    EXPECT_EQ(other.send_bus_data(951, 0xFF05, 0x400, 0, 0, 0), -4);

    // The frame arrives on the interface's window, handled by this thread.
    bool seen = false;
    for (const auto end = steady_clock::now() + seconds(10); !seen && steady_clock::now() < end;) {
        platform::MsgWaitForMessages(50);
        platform::MSG msg;
        while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
        std::lock_guard guard(bus.lock);
        for (size_t i = 0; i < bus.events.size(); ++i)
            if ((bus.events[i].event_word & 0xFFFF) == 0xFF05) seen = true;
    }
    EXPECT_TRUE(seen) << "events: " << bus.events.size();

    // The interface's own send goes through the throttle to the server.
    EXPECT_EQ(bus.send_bus_data(951, 0xFF00, 0x400, 0, 0, 0), -4);


    int32_t idle_ms = 1100;
    EXPECT_GE(bus.set_server_property(1, &idle_ms), 0);
    other.close_port();
    bus.close_port();
    EXPECT_EQ(bus.port_id(), 0);
    set_application_thread_id(0);
    for (int i = 0; i < 100 && server_runs(); ++i) std::this_thread::sleep_for(milliseconds(100));
    EXPECT_FALSE(server_runs()) << "the server did not end by itself";
}
