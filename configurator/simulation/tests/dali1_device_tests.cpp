// The simulated DALI-1 control devices of the maker against IEC 62386-102
// (DALI-1 addressing, configuration commands that need the repeat, memory
// bank reads and writes through the lock), the relay module's device type 7
// answers, the clock's bank checksums and scene queries, and the bootloader
// image check of the relay module.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "configurator/simulation/sim_dali1_device.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

// A special command is a 16-bit frame with the command in the high byte and its data in the low
// byte, so dtr0(100) is 0xA364.
constexpr uint16_t dtr0(uint8_t v) { return static_cast<uint16_t>(0xA300 | v); }
constexpr uint16_t dtr1(uint8_t v) { return static_cast<uint16_t>(0xC300 | v); }
constexpr uint16_t write(uint8_t v) { return static_cast<uint16_t>(0xC700 | v); }

// One frame and the answer it must get: 0 or more is the byte that comes back, -2 means that
// nothing answered, -3 that several devices answered at once.
struct step {
    uint16_t word;
    int flags;
    int answer;
    const char* what;
};

class DALI1Device : public ::testing::Test {
protected:
    void run(const std::vector<step>& steps)
    {
        // EXPECT lets the remaining steps run after a mismatch. Steps build on the DTRs and device
        // state left by earlier ones, so one wrong step can make later ones fail too; start with
        // the first failure.
        for (const step& s : steps) EXPECT_EQ(f.send16(s.word, s.flags), s.answer) << s.what;
    }
    bus_fixture f;
};

TEST_F(DALI1Device, ConfigurationNeedsTheRepeatAndBanksTheLock)
{
    SimDALIExpander& d = f.add(std::make_unique<SimDALIExpander>());
    d.set_short_address(3);
    // A configuration command takes effect on its second identical frame, whether that is sent
    // singly or through the twice flag. Memory reads and writes move DTR0 on by one: after the
    // unlock at offset 2 the next writes land at 3 and 4, and the closing reads from 3 return
    // 0x11, 0x12 and the untouched 0x00 at 5. DTR0 has to be set before ENABLE WRITE MEMORY,
    // because a DTR0 frame after it cancels the enable.
    run({
        {dtr0(100), once, -2, ""},
        {addressed(3, 0x2A), once, -2, "STORE DTR AS MAX LEVEL once"},
        {addressed(3, 0xA1), once, 254, "not stored"},
        {dtr0(100), once, -2, ""},
        {addressed(3, 0x2A), once, -2, ""},
        {addressed(3, 0x2A), once, -2, "the same frame code again"},
        {addressed(3, 0xA1), once, 100, "stored"},
        {dtr0(90), once, -2, ""},
        {addressed(3, 0x2A), twice, -2, "send twice"},
        {addressed(3, 0xA1), once, 90, ""},
        {addressed(3, 0x99), once, -2, "QUERY DEVICE TYPE: an expander does not answer"},
        {addressed(3, 0x97), once, 1, "QUERY VERSION NUMBER"},
        {dtr1(2), once, -2, ""},
        {dtr0(11), once, -2, ""},
        {addressed(3, 0xC5), once, 0x35, "kind code in the identification bank"},
        {dtr1(4), once, -2, ""},
        {dtr0(0), once, -2, ""},
        {addressed(3, 0xC5), once, -2, "bank 4 beyond the last bank"},
        // Bank 3: unlock, then consecutive writes.
        {dtr1(3), once, -2, ""},
        {dtr0(2), once, -2, ""},
        {addressed(3, 0x81), twice, -2, "ENABLE WRITE MEMORY"},
        {write(0x55), once, 0x55, "unlock"},
        {write(0x11), once, 0x11, "offset 3"},
        {write(0x12), once, 0x12, "offset 4"},
        {dtr0(6), once, -2, "a DTR0 ends the write enable"},
        {write(0x13), once, -2, "not written"},
        {dtr0(1), once, -2, ""},
        {addressed(3, 0x81), twice, -2, ""},
        {write(0x14), once, -2, "offset 1 is never written"},
        {dtr1(2), once, -2, ""},
        {dtr0(30), once, -2, ""},
        {addressed(3, 0x81), twice, -2, ""},
        {write(0x15), once, -2, "bank 2 is locked"},
        {dtr1(3), once, -2, ""},
        {dtr0(3), once, -2, ""},
        {addressed(3, 0xC5), once, 0x11, ""},
        {addressed(3, 0xC5), once, 0x12, ""},
        {addressed(3, 0xC5), once, 0x00, ""},
    });
    EXPECT_EQ(d.bank_byte(3, 2), 0x55);
}

TEST_F(DALI1Device, AddressingAndShortAddressFromTheCommandNumber)
{
    SimBaseDALIDevice& a = f.add(std::make_unique<SimBaseDALIDevice>());
    SimBaseDALIDevice& b = f.add(std::make_unique<SimBaseDALIDevice>());
    a.set_short_address(1);
    b.set_short_address(2);
    const int short_kind = sim_address::short_address;
    // Here the new address is the plain number 5. In a PROGRAM SHORT ADDRESS frame it is shifted
    // up one bit with the lowest bit set: address 4 becomes 4 * 2 + 1 = 9, hence 0xB709 further
    // down.
    f.bus.send_bus_data(128, 5, short_kind | sim_flags::send_twice, 1, 0, 0);
    EXPECT_EQ(a.cell(dali1_cell::short_address), 5) << "STORE DTR AS SHORT ADDRESS as a command number";
    f.bus.send_bus_data(128, 255, short_kind | sim_flags::send_twice, 5, 0, 0);
    EXPECT_EQ(a.cell(dali1_cell::short_address), 255) << "data 255 deletes the address";
    a.set_short_address(1);
    // With dtr_supplied the call brings the DTR value 0x50 along, so no DTR0 frame is sent first;
    // opcode 0x2A stores it as the maximum level.
    f.bus.send_bus_data(0x2A, 0x50, short_kind | sim_flags::send_twice | sim_flags::dtr_supplied, 255, 0, 0);
    EXPECT_EQ(a.cell(dali1_cell::maximum), 0x50) << "short address 255: every device";
    EXPECT_EQ(b.cell(dali1_cell::maximum), 0x50);
    EXPECT_EQ(f.send16(addressed(1, 0xA1)), 0x50);

    // Search for b alone: its random address differs from a's.
    b.state[dali1_cell::random_h] = 0x01;
    b.state[dali1_cell::random_m] = 0x02;
    b.state[dali1_cell::random_l] = 0x03;
    // The search address is set to 0x010203, exactly b's random address. COMPARE is answered for a
    // random address at or below it, so b answers until WITHDRAW takes it out; the second COMPARE
    // stays silent because a's address is higher. QUERY SHORT ADDRESS answers in the shifted form,
    // 2 * 2 + 1 = 5.
    run({
        {0xA500, twice, -2, "INITIALISE all"},
        {0xB101, once, -2, ""},
        {0xB302, once, -2, ""},
        {0xB503, once, -2, ""},
        {0xA900, once, 255, "COMPARE: b is below"},
        {0xBB00, once, 5, "QUERY SHORT ADDRESS: b's (2)"},
        {0xB709, once, -2, "PROGRAM SHORT ADDRESS 4"},
        {0xB909, once, 255, "VERIFY SHORT ADDRESS 4"},
        {0xAB00, once, -2, "WITHDRAW"},
        {0xA900, once, -2, "b withdrawn, a above"},
        {0xA100, once, -2, "TERMINATE"},
        {0xB709, once, -2, "no longer initialised"},
    });
    EXPECT_EQ(b.cell(dali1_cell::short_address), 4);
    EXPECT_EQ(a.cell(dali1_cell::short_address), 1);
    EXPECT_EQ(b.initialise_state, 0);
    b.set_short_address(1);
    EXPECT_EQ(f.send16(addressed(1, 0xA0)), -3) << "two devices answer at once";
}

TEST_F(DALI1Device, RelayModuleTakesDeviceTypeSeven)
{
    sim_dali_rm_device& rm = f.add(std::make_unique<sim_dali_rm_device>(2));
    rm.set_short_address(4);
    SimDALIExpander& other = f.add(std::make_unique<SimDALIExpander>());
    other.set_short_address(5);
    // The enable applies to the next command for the module itself and is spent by it, even when
    // that is a standard command: 0xA0 gets no answer right after 0xC107 and answers 0 the second
    // time.
    run({
        {addressed(4, 0x99), once, 7, "QUERY DEVICE TYPE"},
        {0xC107, once, -2, "ENABLE DEVICE TYPE 7"},
        {addressed(5, 0xA0), once, 0, "a frame for another device leaves the enable"},
        {addressed(4, 0xF2), once, 1, "QUERY UP SWITCH-ON THRESHOLD"},
        {0xC107, once, -2, ""},
        {addressed(4, 0xA0), once, -2, "a standard query goes to device type 7 too"},
        {addressed(4, 0xA0), once, 0, "then the enable is used up"},
        {dtr1(2), once, -2, ""},
        {dtr0(11), once, -2, ""},
        {addressed(4, 0xC5), once, 64, "kind code of variant 2"},
        {dtr0(34), once, -2, ""},
        {addressed(4, 0xC5), once, 'S', "variant 2's suffix"},
        {dtr0(0), once, -2, ""},
        {addressed(4, 0xC5), once, 51, "bank 2 runs to 51"},
    });
}

TEST_F(DALI1Device, RelayModuleAcceptsOnlyAnImageWithItsCheckBytes)
{
    sim_dali_rm_device rm(1);
    rm.descriptor.identification = 36;
    rm.descriptor.image_start = 0x100;
    // The end is exclusive: the last two bytes, 0x1FE and 0x1FF, hold the sum and the XOR, with
    // the three version bytes just before them.
    rm.descriptor.image_end = 0x200;
    rm.image.assign(0x200, 0x00);
    rm.image[0x1FB] = 0x07;  // build
    rm.image[0x1FC] = 0x02;  // minor
    rm.image[0x1FD] = 0x03;  // major
    // Both checks start from a seed and cover the image up to, but not including, the check bytes.
    // With all other bytes zero the sum is 0x5A + 7 + 2 + 3 = 0x66 and the XOR is 0xA5 ^ 7 ^ 2 ^ 3
    // = 0xA3.
    uint8_t sum = 0x5A, x = 0xA5;
    for (uint32_t i = 0x100; i < 0x1FE; ++i) {
        sum = static_cast<uint8_t>(sum + rm.image[i]);
        x ^= rm.image[i];
    }
    rm.image[0x1FE] = static_cast<uint8_t>(sum + 1);
    rm.image[0x1FF] = x;
    rm.active = true;
    EXPECT_EQ(rm.leave_bootloader(), -2);
    EXPECT_TRUE(rm.active) << "a wrong sum keeps the bootloader";
    rm.image[0x1FE] = sum;
    rm.leave_bootloader();
    EXPECT_FALSE(rm.active);
    // Leaving with a valid image also publishes its version: major and minor in bank 0, build in
    // bank 2.
    EXPECT_EQ(rm.bank_byte(0, 9), 3);
    EXPECT_EQ(rm.bank_byte(0, 10), 2);
    EXPECT_EQ(rm.bank_byte(2, 12), 7);
}

TEST_F(DALI1Device, ClockBanksByFirmwareAndTheirChecksum)
{
    // The version is packed one byte per component, so 0x010500 is 1.5.0. The banks are ordered by
    // number, and rbegin gives the highest.
    EXPECT_EQ(sim_dali_rtc_device(0x010500).banks.rbegin()->first, 5);
    EXPECT_EQ(sim_dali_rtc_device(0x020000).banks.rbegin()->first, 6);
    sim_dali_rtc_device& clock = f.add(std::make_unique<sim_dali_rtc_device>(0x020001));
    clock.set_short_address(7);
    run({
        {addressed(7, 0xB0), once, 0, "QUERY SCENE LEVEL 0: bank 3 offset 20"},
        {addressed(7, 0xB5), once, 0, "scene 5: offset 15"},
        {addressed(7, 0xB4), once, 1, "scene 4: offset 16"},
        {addressed(7, 0xB6), once, -2, "scene 6: no answer"},
        {addressed(7, 0xC0), once, -2, "QUERY GROUPS 0-7: no answer"},
        {dtr1(2), once, -2, ""},
        {dtr0(12), once, -2, ""},
        {addressed(7, 0xC5), once, 1, "firmware third component"},
        {dtr0(40), once, -2, ""},
        {addressed(7, 0x81), twice, -2, ""},
        {write(0x33), once, 0x33, "bank 2 of the clock is open"},
    });
    const DALIMemoryBank& b2 = clock.banks.at(2);
    unsigned total = 0;
    // Offset 0 holds the last offset, so the loop bound is inclusive. The sum is taken after 0x33
    // was written at offset 40, so the checksum has to hold with that byte included.
    for (size_t i = 1; i <= b2[0].value(); ++i) total += b2[i].value();
    EXPECT_EQ(total % 256, 0u) << "offsets 1..last add up to 0";
}

// The bootloader's bank handshake of a DALI-1 device and of a DALI-2 gear:
// 0x55 into cell 2 arms the bank, only the entry code at the entry offset
// of an armed bank enters the bootloader, and any other write there
// disarms it; none of these writes is answered.
TEST(BankHandshake, OnlyTheEntryCodeIntoAnArmedBankEntersTheBootloader)
{
    // The handshake bank and the entry code come from hooks shared by the whole process. Here the
    // bank is 1 and the code is the offset XOR 0xA5, so offset 0x0E expects 0xAB.
    simulation_hooks().handshake_bank = [](uint8_t) { return std::optional<uint8_t>(1); };
    simulation_hooks().entry_code = [](uint8_t offset) { return std::optional<uint8_t>(offset ^ 0xA5); };
    const auto at_address_1 = [](auto& device) -> dali_bootloader_interface& {
        device.set_short_address(1);
        return device;
    };
    const struct {
        const char* name;
        std::function<dali_bootloader_interface&(bus_fixture&)> add;
    } makers[] = {
        {"DALI-1 expander", [&](bus_fixture& f) -> auto& { return at_address_1(f.add(std::make_unique<SimDALIExpander>())); }},
        {"DALI-2 gear", [&](bus_fixture& f) -> auto& { return at_address_1(f.add(std::make_unique<SimDALI2Gear>())); }},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(m.name);
        // Each device gets a bus of its own; on a shared one both would sit at address 1.
        bus_fixture f;
        dali_bootloader_interface& d = m.add(f);
        d.descriptor.identification = 0x4242;
        d.descriptor.kind = 1;
        d.descriptor.entry_word = 0x0E;
        // The write enable is sent last, since a DTR0 frame after it would cancel it on the
        // expander. The result is the answer to the write itself.
        const auto write_at = [&](uint8_t at, uint8_t value) {
            f.send16(dtr1(1));
            f.send16(dtr0(at));
            f.send16(addressed(1, 0x81), twice);
            return f.send16(write(value));
        };
        EXPECT_EQ(write_at(2, 0x55), -2);
        EXPECT_EQ(write_at(0x0E, 0x00), -2);
        EXPECT_FALSE(d.active) << "a wrong entry code";
        EXPECT_EQ(write_at(0x0E, 0x0E ^ 0xA5), -2);
        EXPECT_FALSE(d.active) << "the wrong code disarmed the bank";
        EXPECT_EQ(write_at(2, 0x55), -2);
        EXPECT_EQ(write_at(0x0E, 0x0E ^ 0xA5), -2);
        EXPECT_TRUE(d.active);
    }
    // The hooks outlive this test and would otherwise still be set for other tests in the same
    // process. The checks above are EXPECT, so a failed one does not skip this reset.
    simulation_hooks().handshake_bank = nullptr;
    simulation_hooks().entry_code = nullptr;
}

}  // namespace
