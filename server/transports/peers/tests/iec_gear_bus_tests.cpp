// The gear model against the standard's own sequences: it is the far end of
// the interface tests, so its answers must be right on their own.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "server/transports/peers/iec_gear_bus.h"

using namespace iec_gear;

namespace {

uint16_t cmd(uint8_t short_address, uint8_t opcode) { return uint16_t((short_address << 1 | 1) << 8 | opcode); }
uint16_t special(uint8_t first, uint8_t data) { return uint16_t(first << 8 | data); }

// The random-address search as IEC 62386-102 gives it: binary search on
// COMPARE, then PROGRAM SHORT ADDRESS and WITHDRAW, until no gear answers.
int search_and_address(gear_bus& bus)
{
    bus.forward(special(0xA5, 0x00), true);  // INITIALISE all
    bus.forward(special(0xA7, 0x00), true);  // RANDOMISE
    int next = 0;
    for (;;) {
        uint32_t low = 0, high = 0xFFFFFF;
        auto set_search = [&](uint32_t a) {
            bus.forward(special(0xB1, uint8_t(a >> 16)));
            bus.forward(special(0xB3, uint8_t(a >> 8)));
            bus.forward(special(0xB5, uint8_t(a)));
        };
        set_search(high);
        if (bus.forward(special(0xA9, 0)) == gear_bus::no_answer) break;
        while (low < high) {
            const uint32_t mid = (low + high) / 2;
            set_search(mid);
            if (bus.forward(special(0xA9, 0)) == gear_bus::no_answer) low = mid + 1;
            else high = mid;
        }
        set_search(low);
        bus.forward(special(0xB7, uint8_t(next << 1 | 1)));
        EXPECT_EQ(bus.forward(special(0xB9, uint8_t(next << 1 | 1))), 0xFF);
        bus.forward(special(0xAB, 0));
        ++next;
    }
    bus.forward(special(0xA1, 0));
    return next;
}

}  // namespace

TEST(IecGearBus, TheRandomAddressSearchFindsEveryGearOnceAndAddressesIt)
{
    gear_bus bus({dali2_led_gear(1, 11, 0x123456), dali2_led_gear(1, 12, 0x654321), dali2_led_gear(1, 13, 0x000100)});
    EXPECT_EQ(search_and_address(bus), 3);
    std::set<int> addresses;
    for (const gear& g : bus.snapshot()) addresses.insert(g.short_address);
    EXPECT_EQ(addresses, (std::set<int>{0, 1, 2}));
    for (int a = 0; a < 3; ++a) EXPECT_EQ(bus.forward(cmd(uint8_t(a), 145)), 0xFF) << "QUERY CONTROL GEAR PRESENT " << a;
    EXPECT_EQ(bus.forward(cmd(3, 145)), gear_bus::no_answer);
    // A query every gear answers differently is a collision on the line.
    EXPECT_EQ(bus.forward(uint16_t(0xFF00 | 194)), gear_bus::collision);
}

TEST(IecGearBus, ConfigurationCommandsTakeEffectOnlyWhenRepeatedInTime)
{
    gear g = dali2_led_gear(1, 2, 3);
    g.short_address = 4;
    gear_bus bus({g});
    bus.forward(special(0xA3, 200));  // DTR0
    bus.forward(cmd(4, 42));          // SET MAX LEVEL, once
    EXPECT_EQ(bus.forward(cmd(4, 161)), 254) << "a configuration command sent once does nothing";
    bus.forward(cmd(4, 42));
    bus.forward(cmd(4, 42));
    EXPECT_EQ(bus.forward(cmd(4, 161)), 200);
    bus.forward(special(0xA3, 100));
    bus.forward(cmd(4, 64 + 3));  // SET SCENE 3
    std::this_thread::sleep_for(std::chrono::milliseconds(130));
    bus.forward(cmd(4, 64 + 3));
    EXPECT_EQ(bus.forward(cmd(4, 176 + 3)), 0xFF) << "a repeat after 100 ms is a new first command";
    bus.forward(cmd(4, 64 + 3), true);
    EXPECT_EQ(bus.forward(cmd(4, 176 + 3)), 100);
    // Groups, levels and limits.
    bus.forward(cmd(4, 96 + 5), true);
    bus.forward(cmd(4, 96 + 9), true);
    EXPECT_EQ(bus.forward(cmd(4, 192)), 0x20);
    EXPECT_EQ(bus.forward(cmd(4, 193)), 0x02);
    bus.forward(uint16_t(4 << 9 | 250));  // DAPC above MAX is held at MAX
    EXPECT_EQ(bus.forward(cmd(4, 160)), 200);
    bus.forward(uint16_t(0x80 | 5 << 1) << 8 | 17);  // group 5: DAPC 17
    EXPECT_EQ(bus.forward(cmd(4, 160)), 17);
}

TEST(IecGearBus, BanksReadAndWriteAsTheStandardGives)
{
    gear g = dali2_led_gear(0x0102030405, 0xA1A2A3A4A5A6A7A8, 3);
    g.short_address = 0;
    gear_bus bus({g});
    bus.forward(special(0xC3, 0));     // DTR1 bank 0
    bus.forward(special(0xA3, 0x03));  // DTR0 cell 3: GTIN
    std::vector<int> gtin;
    for (int i = 0; i < 6; ++i) gtin.push_back(bus.forward(cmd(0, 197)));
    EXPECT_EQ(gtin, (std::vector<int>{0x00, 0x01, 0x02, 0x03, 0x04, 0x05}));
    EXPECT_EQ(bus.forward(cmd(0, 152)), 0x09) << "each READ MEMORY LOCATION moves DTR0 on";
    // Bank 1: locked until its cell 2 holds 0x55, written only while enabled.
    bus.forward(special(0xC3, 1));
    bus.forward(special(0xA3, 0x05));
    bus.forward(cmd(0, 129), true);  // ENABLE WRITE MEMORY
    EXPECT_EQ(bus.forward(special(0xC7, 0x42)), gear_bus::no_answer) << "locked";
    bus.forward(special(0xA3, 0x02));
    EXPECT_EQ(bus.forward(special(0xC7, 0x55)), 0x55);
    bus.forward(special(0xA3, 0x05));
    EXPECT_EQ(bus.forward(special(0xC7, 0x42)), 0x42);
    bus.forward(cmd(0, 160));  // any other command ends the write enable
    EXPECT_EQ(bus.forward(special(0xC7, 0x43)), gear_bus::no_answer);
    bus.forward(special(0xA3, 0x05));
    EXPECT_EQ(bus.forward(cmd(0, 197)), 0x42);
    // RESET brings the standard's values back, the short address stays.
    bus.forward(special(0xA3, 40));
    bus.forward(cmd(0, 45), true);
    bus.forward(cmd(0, 32), true);
    EXPECT_EQ(bus.forward(cmd(0, 163)), 254);
    EXPECT_EQ(bus.forward(cmd(0, 165)), 0x07);
    EXPECT_EQ(bus.forward(cmd(0, 145)), 0xFF);
}
