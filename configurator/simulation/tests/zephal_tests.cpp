// The Zephal bridge and BT5 group devices: identity and banks as the pages
// read them, the radio scan on the bridge's own thread started and stopped
// by bank writes, and the radio identity drawn in slave mode.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "configurator/simulation/sim_zephal_devices.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

constexpr int one = sim_flags::send_once;
constexpr int two = sim_flags::send_twice;
constexpr uint8_t sa = 6;
uint32_t device_frame(uint8_t opcode) { return uint32_t(sa * 2 + 1) << 16 | 0xFE00u | opcode; }
uint32_t dtr1_dtr0(uint8_t bank, uint8_t offset) { return 0xC70000u | uint32_t(bank) << 8 | offset; }
uint32_t write_cell(uint8_t v) { return 0xC12000u | v; }

int read_cell(bus_fixture& f, uint8_t bank, uint8_t at)
{
    f.send24(dtr1_dtr0(bank, at), one);
    return f.send24(device_frame(0x3C), one);
}

// Unlocks the bank and writes the value at the location.
int write(bus_fixture& f, uint8_t bank, uint8_t at, uint8_t value)
{
    f.send24(dtr1_dtr0(bank, 2), one);
    f.send24(device_frame(0x15), two);
    f.send24(write_cell(0x55), one);
    f.send24(dtr1_dtr0(bank, at), one);
    return f.send24(write_cell(value), one);
}

bool wait_for(const std::function<bool()>& done, int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace

TEST(Zephal, BridgeAndGroupDevicesCarryTheirIdentityAndBanks)
{
    struct row {
        std::function<std::unique_ptr<SimTavrishDALI24_ControlDevice>()> make;
        int product_code, last_bank, bank3_last, firmware_minor, found_last;
    } const rows[] = {
        // A bridge's banks reach its signal statistics (bank 8).
        {[] { return std::make_unique<Sim_ZephalBridge_Device>(0, 0); }, 0x5A, 8, 6, 1, 0x7B},
        {[] { return std::make_unique<Sim_ZephalBridge_Device>(3, 0x0305); }, 0x72, 8, 6, 3, 0xF3},
        {[] { return std::make_unique<Sim_ZephalBridge_Device>(9, 0); }, 0x5A, 8, 6, 1, 0x7B},
        {[] { return std::make_unique<SimZephal_BT5_GrpTransmitterDevice>(); }, 0x27, 3, 4, 1, -2},
        {[] { return std::make_unique<SimZephal_BT5_GrpReceiverDevice>(); }, 0x28, 3, 5, 1, -2},
    };
    for (const row& r : rows) {
        bus_fixture f;
        auto& d = f.add(r.make());
        d.set_short_address(sa);
        EXPECT_EQ(read_cell(f, 0, 0x8C), r.product_code);
        EXPECT_EQ(read_cell(f, 0, 0x02), r.last_bank);
        EXPECT_EQ(read_cell(f, 0, 0x8E), 0x09);
        EXPECT_EQ(read_cell(f, 0, 0x0A), r.firmware_minor) << "firmware version";
        EXPECT_EQ(read_cell(f, 0, 0xA4), current_production_week());
        EXPECT_EQ(read_cell(f, 3, 0), r.bank3_last);
        EXPECT_EQ(read_cell(f, 4, 0), r.found_last);
        EXPECT_EQ(f.send24(device_frame(0x35), one), 0) << "no instances";
    }
}

TEST(Zephal, ProductionWeekRule)
{
    // Sunday 7 January of a year that began on a Monday.
    EXPECT_EQ(SimTavrishDALI24_ControlDevice::production_week(7, 1, 2), 2);
    const int week = current_production_week();
    EXPECT_GE(week, 1);
    EXPECT_LE(week, 54);
}

TEST(Zephal, SlaveModeDrawsAFreshRadioIdentity)
{
    bus_fixture f;
    auto& d = f.add(std::make_unique<Sim_ZephalBridge_Device>());
    d.set_short_address(sa);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 2; ++i) {
        write(f, 7, 3, 0);
        EXPECT_EQ(read_cell(f, 6, 3), 1);
        uint32_t id = 0;
        for (uint8_t c = 4; c < 8; ++c) id |= uint32_t(read_cell(f, 6, c)) << (8 * (c - 4));
        ids.push_back(id);
        EXPECT_EQ(read_cell(f, 7, 3), 0) << "slave mode";
    }
    EXPECT_NE(ids[0], ids[1]);
}

TEST(Zephal, ScanFindsDevicesOnItsThreadAndStopsOnRequest)
{
    sim_random_engine::seed(11);
    bus_fixture f;
    auto& d = f.add(std::make_unique<Sim_ZephalBridge_Device>());
    d.set_short_address(sa);
    write(f, 3, 3, 1);
    EXPECT_FALSE(d.scan_done());
    f.send24(dtr1_dtr0(3, 3), one);
    f.send24(device_frame(0x15), two);
    f.send24(write_cell(1), one);  // a second start while scanning is ignored
    EXPECT_FALSE(d.scan_done());
    // Found devices appear while it runs; never more than 20 in this bank.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const int found = read_cell(f, 4, 3);
    EXPECT_GE(found, 0);
    EXPECT_LE(found, 20);
    for (int e = 0; e < found; ++e) EXPECT_LE(read_cell(f, 4, static_cast<uint8_t>(8 + 6 * e)), 15) << "channel";
    EXPECT_FALSE(d.scan_done()) << "waits for the stop";
    const auto asked = std::chrono::steady_clock::now();
    write(f, 3, 4, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
    EXPECT_TRUE(d.scan_done());
    EXPECT_EQ(read_cell(f, 3, 3), 0);
    EXPECT_EQ(read_cell(f, 3, 4), 0);

    // A stop while devices are still being found ends it at once too.
    write(f, 3, 3, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    write(f, 3, 3, 0);
    EXPECT_TRUE(d.scan_done());
    EXPECT_EQ(read_cell(f, 3, 3), 0);
}

// A signal measurement (bank 3 cell 5 := 2, or 3 to start afresh) runs for
// its time; then the bridge clears the cell and bank 8 holds the reference
// count (cells 17..20) and a count for each paired slave (four cells at
// 23 + 10 i), least significant byte first.
TEST(Zephal, SignalMeasurementEndsWithTheStatisticsInBank8)
{
    bus_fixture f;
    auto& d = f.add(std::make_unique<Sim_ZephalBridge_Device>(4, 0));
    d.set_short_address(sa);
    d.measurement_time = std::chrono::milliseconds(100);
    write(f, 5, 3, 2);  // two slaves paired
    EXPECT_EQ(read_cell(f, 8, 17), 0) << "nothing measured yet";
    EXPECT_EQ(write(f, 3, 5, 3), 3);
    EXPECT_EQ(read_cell(f, 3, 5), 3) << "still measuring";
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(read_cell(f, 3, 5), 0) << "the measurement has ended";
    const auto u32 = [&](uint8_t at) {
        uint32_t v = 0;
        for (uint8_t i = 0; i < 4; ++i) v |= uint32_t(read_cell(f, 8, static_cast<uint8_t>(at + i))) << (8 * i);
        return v;
    };
    const uint32_t reference = u32(17);
    EXPECT_GT(reference, 0u);
    EXPECT_GT(u32(23), 0u);
    EXPECT_LE(u32(23), reference);
    EXPECT_GT(u32(33), 0u);
    EXPECT_EQ(u32(43), 0u) << "no third slave";
}
