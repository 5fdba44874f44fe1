// The simulated emergency guard: its application controller starts and
// stops the activity thread that rewrites bank 4, frames read the bank
// while the thread writes it, and a saved guard whose controller is enabled
// runs again after loading.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "configurator/document/network_file.h"
#include "configurator/document/tests/sample_networks.h"
#include "configurator/simulation/sim_em_guard.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

// The flag replaces a real repetition: one call with it counts as the frame sent twice, which the
// controller commands below need.
constexpr int two = sim_flags::send_twice;
// Builds a 24-bit frame from the address byte 2a + 1, the instance byte 0xFE for the device
// itself, and the opcode. Address 2 with opcode 0x3D gives 0x05FE3D.
uint32_t device_frame(uint8_t a, uint8_t opcode) { return uint32_t(a * 2 + 1) << 16 | 0xFE00u | opcode; }

// Waits (bounded) until the guard's bank 4 cell holds the value.
bool wait_for(SimDALI2_EMGuard_Device& g, size_t cell, int value)
{
    // The loop polls for about two seconds at least before giving up. The thread writes the bank
    // on its own schedule, so a single read or a fixed sleep would make the test depend on timing.
    for (int i = 0; i < 200; ++i) {
        if (g.bank_cell(4, cell) == value) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(EMGuard, ApplicationControllerRunsTheActivityThread)
{
    bus_fixture f;
    SimDALI2_EMGuard_Device& g = f.add(std::make_unique<SimDALI2_EMGuard_Device>());
    g.set_short_address(2);
    // A new guard reports its controller as enabled although no thread runs yet. ENABLE acts on
    // the change from disabled to enabled, so sending it now starts nothing.
    EXPECT_EQ(f.send24(device_frame(2, 0x3D)), 255) << "QUERY APPLICATION CONTROLLER ENABLED on a new guard";
    f.send24(device_frame(2, 0x16), two);
    EXPECT_FALSE(g.activity_running()) << "ENABLE on an enabled controller does nothing";

    // DISABLE comes first to make the following ENABLE a real change, and that starts the thread.
    f.send24(device_frame(2, 0x17), two);
    f.send24(device_frame(2, 0x16), two);
    ASSERT_TRUE(g.activity_running());
    ASSERT_TRUE(wait_for(g, 0x85, 1)) << "a cycle writes its list";
    // The counter is read once cell 0x85 shows a cycle in progress. The comparison after DISABLE
    // needs this starting value.
    const int counter = g.bank_cell(4, 0x86);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    f.send24(0xC70403);  // DTR1:DTR0 = 4:3
    // The length is read through the bus while the thread is writing the same bank, so this frame
    // also exercises the shared access.
    const int n = f.send24(device_frame(2, 0x3C));
    EXPECT_GE(n, 16) << "READ MEMORY LOCATION of the list length";
    EXPECT_LE(n, 64);

    // DISABLE has to wake the thread and wait for its end instead of letting the cycle run out.
    // After it returns, the bank no longer changes and can be checked cell by cell.
    const auto before = std::chrono::steady_clock::now();
    f.send24(device_frame(2, 0x17), two);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500)) << "DISABLE waits briefly";
    EXPECT_FALSE(g.activity_running());
    EXPECT_EQ(g.bank_cell(4, 0x85), 0);
    // The counter is one byte and wraps, so 255 is followed by 0.
    EXPECT_EQ(g.bank_cell(4, 0x86), (counter + 1) % 256) << "the interrupted cycle is counted";
    std::set<int> numbers;
    for (int i = 0; i < n; ++i) {
        // An entry takes two cells, the first of which holds the number. With at most 64 entries
        // the last one read is at 0x05 + 126 = 0x83, just below the state cell at 0x85. Zeros are
        // empty entries and may repeat, so they stay out of the set.
        const int v = g.bank_cell(4, 0x05 + 2 * static_cast<size_t>(i));
        EXPECT_LT(v, 64);
        if (v != 0) EXPECT_TRUE(numbers.insert(v).second) << "each number once: " << v;
    }
    EXPECT_FALSE(numbers.empty()) << "entries were written";
}

TEST(EMGuard, LoadedGuardRunsWhenItsControllerIsEnabled)
{
    doc_test::install_services();
    auto bus = std::make_shared<DALISimBus>();
    auto enabled = std::make_unique<SimDALI2_EMGuard_Device>();
    enabled->set_short_address(1);
    auto disabled = std::make_unique<SimDALI2_EMGuard_Device>();
    disabled->set_short_address(2);
    // The two guards differ in this setting and in their address, so the loaded pair shows that
    // the state is saved per device.
    disabled->disable_application_controller();
    bus->add_device(std::move(enabled));
    bus->add_device(std::move(disabled));
    auto network = std::make_shared<CDALINetwork>(bus);
    // Writing and reading back in one step gives new objects, separate from the guards created
    // above.
    const network_list loaded = read_network_file(write_network_file({network}), {}, doc_test::read_options());
    // A cast to a reference throws if the loaded type is wrong, which fails the test at once
    // instead of continuing with a null pointer.
    auto& loaded_bus = dynamic_cast<DALISimBus&>(*loaded.at(0)->bus_interface);
    auto& a = dynamic_cast<SimDALI2_EMGuard_Device&>(*loaded_bus.devices.at(0));
    auto& b = dynamic_cast<SimDALI2_EMGuard_Device&>(*loaded_bus.devices.at(1));
    // Loading differs from construction here: a new guard with an enabled controller stays idle,
    // while a loaded one starts its thread. Waiting for cell 0x85 further down shows that the
    // thread really works through a cycle.
    EXPECT_TRUE(a.activity_running());
    EXPECT_FALSE(b.activity_running());
    EXPECT_EQ(b.get_short_address(), 2);
    EXPECT_TRUE(wait_for(a, 0x85, 1));
    // The loaded networks end here: destroying a running guard stops its thread.
}

}  // namespace
