// The simulated QVSwitch device: variants and their instances, the bank-3
// layout of the firmware, and the event thread that two switch locations
// of bank 3 start and stop, sending 24-bit events through the virtual bus.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "configurator/simulation/sim_qvw_device.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

constexpr int one = sim_flags::send_once;
constexpr int two = sim_flags::send_twice;
constexpr uint8_t sa = 12;
uint32_t device_frame(uint8_t opcode) { return uint32_t(sa * 2 + 1) << 16 | 0xFE00u | opcode; }
uint32_t special(uint8_t command, uint8_t data) { return 0xC10000u | uint32_t(command) << 8 | data; }

class QVW : public ::testing::Test {
protected:
    // Unlocks bank 3 and writes one cell; the answer of the write.
    int write3(uint8_t location, uint8_t value, bool unlock = true)
    {
        if (unlock) {
            f.send24(0xC70302);
            f.send24(device_frame(0x15), two);
            f.send24(special(0x20, 0x55));
        }
        f.send24(0xC70300u | location);
        f.send24(device_frame(0x15), two);
        return f.send24(special(0x20, value), one);
    }
    // Waits (bounded) for an event frame of the instance in the bus's ring.
    bool event_seen(int instance)
    {
        for (int i = 0; i < 300; ++i) {
            {
                std::lock_guard guard(f.bus.lock);
                for (size_t k = 0; k < f.bus.events.size(); ++k) {
                    const uint32_t w = f.bus.events[k].event_word;
                    if ((w >> 24) == SimDALI2_QVW_Device::event_kind && (w & 0x8000) && ((w >> 10) & 0x1F) == unsigned(instance))
                        return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void clear_events()
    {
        std::lock_guard guard(f.bus.lock);
        f.bus.events.clear();
    }

    bus_fixture f;
};

TEST_F(QVW, SwitchLocationsStartAndStopTheEvents)
{
    SimDALI2_QVW_Device& d = f.add(std::make_unique<SimDALI2_QVW_Device>(0, 0));
    d.set_short_address(sa);
    ASSERT_EQ(d.switch_two(), 0xA3) << "firmware 5.0.59";
    EXPECT_FALSE(d.events_running());
    EXPECT_EQ(write3(0x8A, 0x01), 0x01);
    ASSERT_TRUE(d.events_running());
    EXPECT_EQ(d.event_instance(), 30);
    EXPECT_TRUE(event_seen(30)) << "an event frame of instance 30 within about a second";

    write3(0xA3, 0x01, false);
    EXPECT_EQ(d.event_instance(), 30) << "the running thread keeps its instance";
    write3(0x8A, 0x00, false);
    EXPECT_TRUE(d.events_running()) << "S2 is still on";
    const auto before = std::chrono::steady_clock::now();
    write3(0xA3, 0x00, false);
    EXPECT_FALSE(d.events_running());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));

    // A refused write (bank 3 locked again) still runs the switch on the cell.
    d.memory_banks.at(3)[0x8A] = 0x01;
    d.memory_banks.at(3)[2] = 0xFF;
    clear_events();
    EXPECT_EQ(write3(0x8A, 0x00, false), -2) << "locked";
    EXPECT_TRUE(d.events_running());
    EXPECT_TRUE(event_seen(30));
}

TEST_F(QVW, VariantsAndFirmwareLayouts)
{
    SimDALI2_QVW_Device six(6, 0);
    ASSERT_EQ(six.instances.size(), 1u);
    EXPECT_EQ(six.instances.at(0)[4].value(), 4) << "the light sensor";
    EXPECT_EQ(six.memory_banks.at(3)[3].value(), 0x33 | 0x10);
    SimDALI2_QVW_Device eighteen(18, 0);
    ASSERT_EQ(eighteen.instances.size(), 5u);
    for (uint8_t k = 0; k < 5; ++k) {
        EXPECT_EQ(eighteen.instances.at(k)[4].value(), 6);
        EXPECT_EQ(eighteen.instances.at(k)[38].value(), k);
    }
    EXPECT_EQ(eighteen.cell(device_cell::controller_present), 0);
    EXPECT_EQ(eighteen.memory_banks.at(3)[0xB6].value(), 1);
    SimDALI2_QVW_Device old(0, 0x050035), newer(0, 0x050038);
    EXPECT_EQ(old.memory_banks.at(3)[0].value(), 0xA1) << "162 cells";
    EXPECT_EQ(old.switch_two(), 0x9D);
    EXPECT_EQ(newer.memory_banks.at(3)[0].value(), 0xA5) << "166 cells";
    EXPECT_EQ(newer.switch_two(), 0xA3);
    SimDALI2_QVW_Device fourteen(14, 0);
    EXPECT_EQ(fourteen.memory_banks.rbegin()->first, 8);
    EXPECT_EQ(fourteen.memory_banks.at(8)[0].value(), 0x71);
    EXPECT_EQ(fourteen.instances.size(), 6u);
    EXPECT_EQ(SimDALI2_QVW_Device::event_frame(63, 31, 0x7FF), 0x7E0000u | 0x8000u | 31u << 10 | 0x3FFu);
}

// The products with sensor-control banks (152 with banks 5 to 7 and three
// climate tabs, 153 and 167 with bank 8 and the air quality too) carry one
// general-purpose instance (type 0) of each quantity their tabs show, told
// by its query 0x46: temperature 0, humidity 12, air pressure 15, air
// quality 16.
TEST_F(QVW, TheSensorControlVariantsCarryAGeneralPurposeInstanceOfEachQuantity)
{
    struct expected_codes {
        int variant;
        std::multiset<int> codes;
    };
    const expected_codes cases[] = {{13, {0, 12, 15}}, {14, {0, 12, 15, 16}}, {17, {0, 12, 15, 16}}};
    uint8_t address = 20;
    for (const expected_codes& c : cases) {
        SCOPED_TRACE(c.variant);
        SimDALI2_QVW_Device& d = f.add(std::make_unique<SimDALI2_QVW_Device>(c.variant, 0));
        d.set_short_address(address);
        const auto instance_frame = [&](int instance, uint8_t opcode) {
            return uint32_t(address * 2 + 1) << 16 | uint32_t(instance) << 8 | opcode;
        };
        const int count = f.send24(uint32_t(address * 2 + 1) << 16 | 0xFE35u);  // QUERY NUMBER OF INSTANCES
        ASSERT_GT(count, 0);
        std::multiset<int> codes;
        for (int n = 0; n < count; ++n)
            if (f.send24(instance_frame(n, 0x80)) == 0) codes.insert(f.send24(instance_frame(n, 0x46)));
        EXPECT_EQ(codes, c.codes);
        ++address;
    }
}

}  // namespace
