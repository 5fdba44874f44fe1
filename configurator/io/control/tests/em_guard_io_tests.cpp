// The emergency guard on the simulated 24-bit control device (there is no
// simulated guard yet): its banks 3 and 4 are set up as the guard keeps them.

#include <gtest/gtest.h>

#include "configurator/io/control/em_guard_io.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

using texts = std::vector<std::string>;

// A guard at short address 5 on a recording simulated bus, ready for named I/O steps. Read steps
// fill the device's settings; write steps take their cells from settings_backup, the page. The two
// are separate objects, so a test can tell which one a step used.
struct guard_bench {
    explicit guard_bench(uint8_t monitored = 10)
    {
        bus->slow_mode = false;
        auto owned = make_sim24_device(5);
        // The plain pointer is taken before ownership moves to the bus; the object stays where it
        // is, so sim remains valid as long as the bus keeps the device.
        sim = owned.get();
        sim24_bank(*sim, 0)[2] = 10;
        DALI2MemoryBank& config = sim24_bank(*sim, 3);
        // In a DALI bank cell 0 gives the last cell's number and cell 2 is the lock byte, 0xFF
        // meaning locked. The payload is 0x30 plus the cell number: cell 7 holds 0x37.
        config[0] = 9;
        config[1] = 0;
        config[2] = 0xFF;
        for (unsigned c = 3; c <= 9; ++c) config[c] = static_cast<uint8_t>(0x30 + c);
        DALI2MemoryBank& state = sim24_bank(*sim, 4);
        state[0] = 134;
        state[1] = 0;
        state[2] = 0xFF;
        for (unsigned c = 3; c <= 134; ++c) state[c] = static_cast<uint8_t>(c);
        // These two override the pattern just written: cell 3 holds the number of monitored
        // devices, and cell 133 is 0 while no scan is running.
        state[3] = monitored;
        state[133] = 0;
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 5, device_class::dali2_control_device);
        device->type = 472;
        device->settings = std::make_shared<DALI2_EM_Guard_DeviceSettings>();
        device->settings_backup = std::make_shared<DALI2_EM_Guard_DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    // The document list is registered globally by address, so it must be withdrawn before this
    // bench and its list are gone.
    ~guard_bench() { set_io_document_networks(nullptr); }

    io_results_t run_step(io_actions kind, const std::string& name)
    {
        return run_named_step(io, kind, *device, name);
    }
    DALI2_EM_Guard_DeviceSettings& settings() { return static_cast<DALI2_EM_Guard_DeviceSettings&>(*device->settings); }
    DALI2_EM_Guard_DeviceSettings& page() { return static_cast<DALI2_EM_Guard_DeviceSettings&>(*device->settings_backup); }
    DALI2MemoryBank& sim_bank(uint8_t n) { return sim24_bank(*sim, n); }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    DALI2_EM_Guard_IO io;
};

TEST(EmGuardIO, ReadFillsTheSettings)
{
    guard_bench b(10);
    EXPECT_EQ(b.run_step(io_read, "Reading configuration"), io_success);
    for (unsigned c = 3; c <= 9; ++c) EXPECT_EQ(b.settings().get_memory_bank(3)[c], 0x30 + c) << c;
    b.bus->sent.clear();
    EXPECT_EQ(b.run_step(io_read, "Reading monitored devices state"), io_success);
    const DALI2MemoryBank& state = b.settings().get_memory_bank(4);
    EXPECT_EQ(state[3], 10);
    EXPECT_EQ(state[24], 24);
    // Two cells per monitored device starting at 5: for n = 10 the last one is 5 + 2 * 10 - 1 =
    // 24, and cell 25 must stay unread.
    EXPECT_FALSE(state[25].has_value());  // n = 10: cells 5..24
    // Cell 0, then 3 and 4, then 5..24 without a new pointer: one check per list.
    const texts s = b.bus->texts();
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24 0BFE36"), 2);
    EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const std::string& t) { return t.rfind("D24 C704", 0) == 0; }), 2);
    // One read for cell 0, two for cells 3 and 4 and twenty for cells 5 to 24. Reading advances
    // the cell pointer, so two pointer frames are enough for the 23 reads.
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24 0BFE3C"), 1 + 2 + 20);

    guard_bench none(0);
    EXPECT_EQ(none.run_step(io_read, "Reading monitored devices state"), io_success);
    EXPECT_FALSE(none.settings().get_memory_bank(4)[5].has_value());

    EXPECT_FALSE(b.io.supports_io_action(io_read_extended));
    EXPECT_FALSE(b.io.supports_io_action(io_write_extended));
    EXPECT_TRUE(b.io.supports_io_action(io_write));
}

TEST(EmGuardIO, WriteSendsTheConfigurationCellsButNeverCellFour)
{
    guard_bench b;
    DALI2MemoryBank& edited = b.page().get_memory_bank(3);
    for (unsigned c = 3; c <= 9; ++c) edited[c] = static_cast<uint8_t>(0x60 + c);
    EXPECT_EQ(b.run_step(io_write, "Writing settings"), io_success);
    // Point to bank 3 cell 2, enable writing, unlock with 0x55, write the cells by number, then
    // lock again with 0xFF. The page held 0x64 for cell 4, but no C504 frame appears.
    EXPECT_EQ(b.bus->texts(), (texts{"D24 C70302", "D24x2 0BFE15", "D24 C12055", "D24 C50363", "D24 C50565",
                                     "D24 C50666", "D24 C50767", "D24 C50868", "D24 C50969", "D24 C70302",
                                     "D24x2 0BFE15", "D24 C120FF"}));
    EXPECT_EQ(b.sim_bank(3)[4], 0x34);
    EXPECT_EQ(b.sim_bank(3)[9], 0x69);

    // A cell the guard does not take: 5, the bank locked again.
    guard_bench f;
    f.page().get_memory_bank(3) = edited;
    // An absent cell makes the simulated guard refuse the write. Cell 7 keeping its 0x37 shows
    // that the run stops at the failed cell instead of going on with the rest.
    f.sim_bank(3)[6].reset();
    EXPECT_EQ(f.run_step(io_write, "Writing settings"), io_command_failed);
    EXPECT_EQ(f.sim_bank(3)[2], 0xFF);
    EXPECT_EQ(f.sim_bank(3)[7], 0x37);

    // A device without a short address gets no frame.
    guard_bench u;
    u.page().get_memory_bank(3) = edited;
    u.device->short_address = 255;
    EXPECT_EQ(u.run_step(io_write, "Writing settings"), io_not_supported);
    EXPECT_TRUE(u.bus->sent.empty());
    // Settings of another class.
    u.device->short_address = 5;
    // The short address is valid again by now, so the refusal can come from the settings class
    // alone.
    u.device->settings_backup = std::make_shared<BaseDALI2ControlDeviceSettings>();
    EXPECT_EQ(u.run_step(io_write, "Writing settings"), io_wrong_settings);
}

TEST(EmGuardIO, RefreshWaitsForTheScanAndHoldsTheBus)
{
    const em_guard_timing quick{std::chrono::milliseconds(300), std::chrono::milliseconds(20)};
    {
        guard_bench b(4);
        EXPECT_TRUE(refresh_em_guard_status(b.device, quick));
        EXPECT_EQ(b.settings().get_memory_bank(4)[12], 12);
        EXPECT_EQ(b.page().get_memory_bank(4)[12], 12);
        EXPECT_FALSE(b.bus->is_io_operation_active());
    }
    {
        // Busy scanning; the counter moves on the second poll.
        guard_bench b(4);
        b.sim_bank(4)[133] = 1;
        b.sim_bank(4)[134] = 7;
        int counter_reads = 0;
        b.bus->before = [&](size_t) {
            // 0xC70486 points to bank 4, cell 0x86 = 134, so the frame about to go out reads the
            // counter. The first poll sees 7, the second 8. Cell 133 stays at 1 throughout, so the
            // moving counter alone must end the wait.
            if (!b.bus->sent.empty() && b.bus->sent.back().data == 0xC70486 && ++counter_reads == 2)
                b.sim_bank(4)[134] = 8;
        };
        EXPECT_TRUE(refresh_em_guard_status(b.device, quick));
        EXPECT_EQ(b.settings().get_memory_bank(4)[3], 4);
    }
    {
        // Never finishes: the time-out, although the guard answers.
        guard_bench b(4);
        b.sim_bank(4)[133] = 1;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(refresh_em_guard_status(b.device, quick));
        EXPECT_GE(std::chrono::steady_clock::now() - start, quick.limit);
        EXPECT_FALSE(b.settings().get_memory_bank(4)[5].has_value());
        EXPECT_FALSE(b.bus->is_io_operation_active());
    }
    {
        // Another operation holds the bus.
        guard_bench b(4);
        // The refresh has to take the bus for itself; while another operation holds it, it gives
        // up before sending a frame.
        ASSERT_TRUE(b.bus->set_io_operation(true, "Addressing"));
        EXPECT_FALSE(refresh_em_guard_status(b.device, quick));
        EXPECT_TRUE(b.bus->sent.empty());
        b.bus->set_io_operation(false, {});
    }
}

}  // namespace
