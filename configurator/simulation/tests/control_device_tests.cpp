// Simulated 24-bit control devices against IEC 62386-103: device commands,
// configuration commands that count only when received twice, DTRs and
// memory banks, instance addressing and the merge of instance answers.

#include <gtest/gtest.h>

#include <vector>

#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

constexpr int one = sim_flags::send_once;
constexpr int two = sim_flags::send_twice;

// Packs address byte, instance byte and opcode into 24 bits: frame(5, 0xFE, 0x30) gives 0x0BFE30,
// as 5 * 2 + 1 is 0x0B.
uint32_t frame(uint8_t short_address, uint8_t instance, uint8_t opcode)
{
    return uint32_t(short_address * 2 + 1) << 16 | uint32_t(instance) << 8 | opcode;
}
// Instance byte 0xFE addresses the device itself, not one of its instances.
uint32_t device_frame(uint8_t short_address, uint8_t opcode) { return frame(short_address, 0xFE, opcode); }
// special(0x01, 5) gives 0xC10105; the data byte takes the place of the opcode.
uint32_t special(uint8_t command, uint8_t data) { return 0xC10000u | uint32_t(command) << 8 | data; }

struct step {
    uint32_t frame;
    int flags;
    int answer;
    const char* what;
};

// Puts one control device at short address 5 on a fresh bus for each test. The device belongs to
// the bus fixture, so f has to be declared before the reference that its add() returns.
class ControlDevice : public ::testing::Test {
protected:
    ControlDevice() { device.set_short_address(5); }
    void run(const std::vector<step>& steps)
    {
        // Steps run in order against one device, so DTRs, the write enable and the lock carry over
        // from row to row.
        for (const step& s : steps) EXPECT_EQ(f.send24(s.frame, s.flags), s.answer) << s.what;
    }
    bus_fixture f;
    SimDALI24BitDevice& device = f.add(std::make_unique<SimDALI24BitDevice>());
};

TEST_F(ControlDevice, DeviceCommandsAndQueries)
{
    // 255 takes the address away, so the first rows can reach the device only through broadcast
    // (0xFF) or the unaddressed form (0xFD).
    device.set_short_address(255);
    // The status can be followed bit by bit: 0x64 loses 0x20 when the power cycle flag is reset,
    // then 0x04 once the device has an address, and gains 0x02 in quiescent mode. For the groups,
    // DTR1 0x12 sets groups 1 and 4 and DTR2 0x80 sets group 15; group g is addressed by 0x81 + 2
    // * g, so 0x83 and 0x9F answer and 0x85 does not. RESET clears groups and quiescent mode but
    // keeps DTR0 and the short address.
    run({
        {0xFFFE30, one, 0x64, "QUERY DEVICE STATUS of a new device"},
        {0xFFFE01, one, -2, "RESET POWER CYCLE SEEN"},
        {0xFFFE30, one, 0x44, "power cycle seen cleared"},
        {0xFDFE33, one, 255, "QUERY MISSING SHORT ADDRESS to unaddressed devices"},
        {special(0x30, 7), one, -2, "DTR0 7"},
        {0xFFFE14, one, -2, "SET SHORT ADDRESS once"},
        {0xFFFE30, one, 0x44, "no effect"},
        {0xFFFE14, two, -2, "SET SHORT ADDRESS twice"},
        {device_frame(7, 0x30), one, 0x40, "answers at its address"},
        {0xFDFE33, one, -2, "no longer unaddressed"},
        {device_frame(7, 0x34), one, 0x08, "QUERY VERSION NUMBER"},
        {device_frame(7, 0x35), one, 0, "QUERY NUMBER OF INSTANCES"},
        {device_frame(7, 0x48), one, 255, "QUERY RESET STATE"},
        {special(0x31, 0x12), one, -2, "DTR1"},
        {special(0x32, 0x80), one, -2, "DTR2"},
        {device_frame(7, 0x19), two, -2, "ADD TO DEVICE GROUPS 0-15"},
        {device_frame(7, 0x41), one, 0x12, "QUERY DEVICE GROUPS 0-7"},
        {device_frame(7, 0x42), one, 0x80, "QUERY DEVICE GROUPS 8-15"},
        {0x83FE30, one, 0x40, "group 1 (bit 1 of 0x12)"},
        {0x9FFE30, one, 0x40, "group 15"},
        {0x85FE30, one, -2, "group 2"},
        {device_frame(7, 0x1B), one, -2, "REMOVE FROM DEVICE GROUPS once"},
        {device_frame(7, 0x41), one, 0x12, "unchanged"},
        {device_frame(7, 0x1D), two, -2, "START QUIESCENT MODE"},
        {device_frame(7, 0x40), one, 255, "QUERY QUIESCENT MODE"},
        {device_frame(7, 0x30), one, 0x42, "status shows it"},
        {device_frame(7, 0x10), two, -2, "RESET"},
        {device_frame(7, 0x40), one, -2, "quiescent mode ended"},
        {device_frame(7, 0x41), one, 0, "groups cleared"},
        {device_frame(7, 0x36), one, 7, "DTR0 kept"},
    });
}

TEST_F(ControlDevice, MemoryBanksWithLockAndWriteEnable)
{
    // A read moves DTR0 on even where the location holds no value, so three reads from 0 leave it
    // at 3. A write to bank 1 needs both the enable, received twice, and 0x55 in location 2. The
    // enable survives DTR loads, further writes and the DTR0 query, but another query such as 0x30
    // ends it.
    run({
        {0xC70000, one, -2, "DTR1:DTR0 0:0"},
        {device_frame(5, 0x3C), one, 0x1A, "bank 0 location 0"},
        {device_frame(5, 0x3C), one, -2, "location 1 holds no value"},
        {device_frame(5, 0x3C), one, 0x01, "location 2"},
        {device_frame(5, 0x36), one, 3, "DTR0 moved on"},
        {0xC70005, one, -2, ""},
        {device_frame(5, 0x15), two, -2, "ENABLE WRITE MEMORY"},
        {special(0x20, 0x11), one, -2, "bank 0 is never written"},
        {0xC70105, one, -2, "bank 1 location 5"},
        {device_frame(5, 0x15), two, -2, ""},
        {special(0x20, 0x11), one, -2, "locked"},
        {0xC70102, one, -2, ""},
        {device_frame(5, 0x15), two, -2, ""},
        {special(0x20, 0x55), one, 0x55, "unlock"},
        {0xC70105, one, -2, "DTR1:DTR0 keeps the write enable"},
        {special(0x20, 0x42), one, 0x42, "location 5"},
        {special(0x21, 0x43), one, -2, "NO REPLY writes location 6"},
        {device_frame(5, 0x36), one, 7, "QUERY CONTENT DTR0 keeps it"},
        {0xC50788, one, 0x88, "DIRECT WRITE MEMORY at 7"},
        {device_frame(5, 0x30), one, 0x60, "another query"},
        {special(0x20, 0x99), one, -2, "ends it"},
        {device_frame(5, 0x15), one, -2, "ENABLE WRITE MEMORY once"},
        {special(0x20, 0x99), one, -2, "does not enable"},
        {0xC70111, one, -2, "beyond location 0x10"},
        {device_frame(5, 0x15), two, -2, ""},
        {special(0x20, 0x99), one, -2, "refused"},
        {0xC701FF, one, -2, "DTR0 255"},
        {device_frame(5, 0x3C), one, -2, "beyond the bank: no answer"},
        {0xC70210, one, -2, "bank 2"},
        {device_frame(5, 0x3C), one, -2, "beyond the last bank"},
    });
    // The cells are read directly, because NO REPLY writes give no answer that would show their
    // effect.
    const DALI2MemoryBank& b1 = device.memory_banks.at(1);
    EXPECT_EQ(b1[5].value(), 0x42);
    EXPECT_EQ(b1[6].value(), 0x43);
    EXPECT_EQ(b1[7].value(), 0x88);
    // The refused 0x99 has left no trace in cell 7 or cell 8.
    EXPECT_EQ(b1[8].value(), 0xFF);
    // Asking for bank 2 over the bus must not create it.
    EXPECT_EQ(device.memory_banks.count(2), 0u);

    // Location 255 of a bank whose last location is 255 answers and keeps DTR0.
    DALI2MemoryBank& b3 = device.get_or_create_bank(3);
    // Cell 0 names the last location of the bank, so 255 is within range although no cell exists
    // there.
    b3[0] = 0xFF;
    b3[254] = 0x77;
    // Bank 0 names the last bank that can be reached; without raising it to 3, reads of the new
    // bank would go unanswered.
    device.memory_banks.at(0)[2] = 3;
    // After location 254 DTR0 moves to 255 and stays there instead of wrapping to 0, so a repeated
    // read cannot start over at the beginning of the bank.
    run({{0xC703FE, one, -2, ""}, {device_frame(5, 0x3C), one, 0x77, "location 254"}, {device_frame(5, 0x36), one, 255, "DTR0 at 255"},
         {device_frame(5, 0x3C), one, -2, "no cell 255"}, {device_frame(5, 0x36), one, 255, "DTR0 stays at 255"}});
}

TEST_F(ControlDevice, RandomAddressSearch)
{
    // INITIALISE with 0x7F selects devices without a short address, so this one stays out; with
    // data 5 it joins. Before RANDOMISE both the random and the search address are 0xFFFFFF, and
    // since COMPARE answers when random <= search, it answers here.
    run({
        {special(0x02, 0), two, -2, "RANDOMISE outside initialisation"},
        {device_frame(5, 0x39), one, 0xFF, ""},
        {special(0x01, 0x7F), two, -2, "INITIALISE unaddressed devices: not this one"},
        {special(0x03, 0), one, -2, "COMPARE: not initialising"},
        {special(0x01, 5), two, -2, "INITIALISE short address 5"},
        {special(0x03, 0), one, 255, "COMPARE: 0xFFFFFF <= 0xFFFFFF"},
        {special(0x02, 0), two, -2, "RANDOMISE"},
    });
    // The value is taken from the device itself, which lets the test place the search address
    // exactly one below it and then exactly on it.
    const uint32_t random = device.random_address_value();
    EXPECT_NE(random, 0xFFFFFFu);
    // The search address is set byte by byte, high byte first. Only the low byte is lowered by
    // one, with no borrow from the others.
    run({
        {special(0x05, static_cast<uint8_t>(random >> 16)), one, -2, ""},
        {special(0x06, static_cast<uint8_t>(random >> 8)), one, -2, ""},
        {special(0x07, static_cast<uint8_t>(random - 1)), one, -2, ""},
    });
    // With a low byte of 0 the subtraction wraps: 0x123400 would be searched as 0x1234FF, which
    // lies above it, and COMPARE would rightly answer. The check therefore applies only to a
    // non-zero low byte.
    if ((random & 0xFF) != 0) {
        EXPECT_EQ(f.send24(special(0x03, 0)), -2) << "search one below";
    }
    // Now search and random address are equal, which both satisfies COMPARE and selects the device
    // for the short address commands that follow.
    f.send24(special(0x07, static_cast<uint8_t>(random)));
    EXPECT_EQ(f.send24(special(0x03, 0)), 255);
    EXPECT_EQ(f.send24(special(0x0A, 0)), 5) << "QUERY SHORT ADDRESS";
    // Programs short address 12 into the selected device; it is the only one on the bus.
    f.send24(special(0x08, 12));
    EXPECT_EQ(f.send24(special(0x09, 12)), 255) << "VERIFY SHORT ADDRESS";
    // A withdrawn device no longer takes part in COMPARE, although its address still matches.
    f.send24(special(0x04, 0));
    EXPECT_EQ(f.send24(special(0x03, 0)), -2) << "withdrawn";
    // Ending the initialisation silences VERIFY too, but the address programmed meanwhile stays.
    f.send24(special(0x00, 0));
    EXPECT_EQ(f.send24(special(0x09, 12)), -2) << "terminated";
    EXPECT_EQ(device.get_short_address(), 12);
}

class Instances : public ControlDevice {
protected:
    Instances()
    {
        // Instances are numbered in the order they are added, so the buttons are 0 and 1 and the
        // sensor 2. The arguments are the type and the resolution in bits.
        device.add_instance(1, 1);   // push buttons
        device.add_instance(1, 1);
        device.add_instance(4, 10);  // light sensor
    }
};

TEST_F(Instances, AddressingAndTheAnswerMerge)
{
    // The instance byte selects by number (0x02), by group (0x80 + group) or by type (0xC0 +
    // type). When several instances answer, equal values pass through and differing ones merge to
    // 255: type 1 gives 1 for both buttons, but priorities 2 and 4 give 255. A merged 255
    // therefore looks the same as a real answer of 255.
    run({
        {device_frame(5, 0x35), one, 3, "QUERY NUMBER OF INSTANCES"},
        {device_frame(5, 0x46), one, 0x02, "QUERY DEVICE CAPABILITIES: instances"},
        {frame(5, 0x00, 0x80), one, 1, "QUERY INSTANCE TYPE of instance 0"},
        {frame(5, 0x02, 0x80), one, 4, "of instance 2"},
        {frame(5, 0x03, 0x80), one, -2, "instance 3 does not exist"},
        {frame(5, 0xC1, 0x80), one, 1, "type 1: two instances agree"},
        {frame(5, 0xFF, 0x80), one, -2, "instance broadcast matches none"},
        {frame(5, 0xC1, 0x81), one, 1, "QUERY RESOLUTION"},
        {special(0x30, 3), one, -2, "DTR0 3"},
        {frame(5, 0x01, 0x64), one, -2, "SET PRIMARY INSTANCE GROUP of instance 1"},
        {frame(5, 0x83, 0x80), one, 1, "instance group 3"},
        {frame(5, 0x84, 0x80), one, -2, "instance group 4"},
        {frame(5, 0xC1, 0x88), one, 255, "type 1: groups 255 and 3 disagree"},
        {special(0x30, 2), one, -2, ""},
        {frame(5, 0x00, 0x61), one, -2, "SET EVENT PRIORITY 2 of instance 0"},
        {frame(5, 0xC1, 0x84), one, 255, "priorities 2 and 4 disagree"},
        {frame(5, 0x01, 0x84), one, 4, "instance 1 alone"},
        {frame(5, 0x02, 0x63), one, -2, "DISABLE INSTANCE 2"},
        {frame(5, 0x02, 0x86), one, -2, "QUERY INSTANCE ENABLED"},
        {frame(5, 0x00, 0x86), one, 255, ""},
        {frame(5, 0x02, 0x83), one, 0, "QUERY INSTANCE STATUS"},
        {frame(5, 0x00, 0x83), one, 2, ""},
        {frame(5, 0x00, 0x40), one, -2, "an instance byte of the reserved range"},
    });
}

TEST_F(Instances, InputValueAndItsLatch)
{
    // A fixed seed makes the simulated input value repeatable from run to run.
    sim_random_engine::seed(42);
    const int first = f.send24(frame(5, 0x02, 0x8C));
    ASSERT_GE(first, 0) << "QUERY INPUT VALUE";
    const int second = f.send24(frame(5, 0x02, 0x8D));
    ASSERT_GE(second, 0) << "QUERY INPUT VALUE LATCH";
    // A 10-bit value goes out as two bytes, the second filled up with the value's own top bits.
    // For 0x2A7 the first byte is 0xA9 and the second 0xEA: its upper two bits are the value's
    // last two, and 0xEA & 0x3F equals 0xA9 >> 2, both 0x2A.
    EXPECT_EQ(second & 0x3F, first >> 2) << "the low six bits repeat the value's top six bits";
    EXPECT_EQ(f.send24(frame(5, 0x02, 0x8D)), -2) << "only two bytes for 10 bits";
    EXPECT_GE(f.send24(frame(5, 0x00, 0x8C)), 0) << "one byte for a push button";
    // One bit fits into the first byte, so the latch has nothing left to give.
    EXPECT_EQ(f.send24(frame(5, 0x00, 0x8D)), -2);
}

TEST_F(Instances, TypeCommandsNeedTheRepeat)
{
    f.send24(special(0x30, 40));
    // DTR0 holds 40 already, so only the missing repeat can keep the timer from being set.
    f.send24(frame(5, 0xC1, 0x02), one);  // SET SHORT TIMER once
    EXPECT_EQ(f.send24(frame(5, 0xC1, 0x0E)), -2) << "QUERY SHORT TIMER: never set";
    f.send24(frame(5, 0xC1, 0x02), two);
    EXPECT_EQ(f.send24(frame(5, 0xC1, 0x0E)), 40);
    f.send24(special(0x30, 3));
    // The command is repeated properly here, so it is the value 3 that is refused, and the earlier
    // 40 stays.
    f.send24(frame(5, 0xC1, 0x02), two);
    EXPECT_EQ(f.send24(frame(5, 0xC1, 0x0E)), 40) << "below 5: refused";
    f.send24(special(0x30, 9));
    // Commands in this range are read according to the instance type; 0xC4 picks the light sensor,
    // so the buttons are not touched.
    f.send24(frame(5, 0xC4, 0x30), two);  // light sensor hysteresis min
    EXPECT_EQ(f.send24(frame(5, 0xC4, 0x3E)), 9);
}

TEST(ControlDevices, TwoDevicesAnsweringAtOnceCollide)
{
    bus_fixture f;
    auto& a = f.add(std::make_unique<SimDALI24BitDevice>());
    auto& b = f.add(std::make_unique<SimTavrishDALI24_ControlDevice>());
    a.set_short_address(5);
    b.set_short_address(5);
    EXPECT_EQ(f.send24(device_frame(5, 0x30)), -3);
    // Moving one device away is enough for the other to be heard alone again, while a broadcast
    // still reaches both.
    b.set_short_address(6);
    EXPECT_EQ(f.send24(device_frame(5, 0x30)), 0x60);
    EXPECT_EQ(f.send24(0xFFFE30), -3) << "broadcast";
    EXPECT_EQ(f.send24(device_frame(7, 0x30)), -2);
    EXPECT_EQ(f.send16(0xFF91), -2) << "a 16-bit frame reaches no control device";
}

TEST(SimFrames, DecodesTheTwentyFourBitForms)
{
    sim_frames::dali24_command c;
    // The address byte 0x0A has its lowest bit clear, which marks an event and not a command.
    EXPECT_FALSE(sim_frames::decode_dali24_command(0x0A1234, c)) << "an event frame";
    struct row {
        uint32_t frame;
        int opcode, kind, address, instance_kind, instance_value;
    };
    // Instance kinds are 0 for none, 1 for a number, 2 for a group, 3 for a type and 8 for
    // broadcast. Negative opcodes are refusals: -10 for a reserved address or instance byte, -11
    // for an unassigned special command byte, and -12 for a device opcode sent with an instance
    // byte. Special commands count from 256, so command 1 becomes 257.
    const row rows[] = {
        {0x0BFE30, 0x30, sim_address::short_address, 5, 0, 255},
        {0x83FE30, 0x30, sim_address::group, 1, 0, 255},
        {0xFFFE30, 0x30, sim_address::broadcast, 255, 0, 255},
        {0xFDFE30, 0x30, sim_address::dali24_unaddressed, 255, 0, 255},
        {0x0B0380, 0x80, sim_address::short_address, 5, 1, 3},
        {0x0B8580, 0x80, sim_address::short_address, 5, 2, 5},
        {0x0BC180, 0x80, sim_address::short_address, 5, 3, 1},
        {0x0BFF80, 0x80, sim_address::short_address, 5, 8, 255},
        {0x0B0334, -12, sim_address::short_address, 5, 1, 3},
        {0x0B4380, -10, sim_address::short_address, 5, 0, 255},
        {0xC10105, 257, sim_address::special, -1, 0, 255},
        {0xE1FE30, -10, sim_address::reserved, -1, 0, 255},
        {0xC30000, -11, sim_address::special, -1, 0, 255},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(sim_frames::decode_dali24_command(r.frame, c)) << std::hex << r.frame;
        EXPECT_EQ(c.opcode, r.opcode) << std::hex << r.frame;
        EXPECT_EQ(c.kind, r.kind) << std::hex << r.frame;
        EXPECT_EQ(c.address, r.address) << std::hex << r.frame;
        // The instance fields are compared only for accepted commands that are not special ones.
        if (r.opcode >= 0 && r.kind != sim_address::special) {
            EXPECT_EQ(c.instance_kind, r.instance_kind) << std::hex << r.frame;
            EXPECT_EQ(c.instance_value, r.instance_value) << std::hex << r.frame;
        }
    }
}

}  // namespace

namespace {

TEST(MakerControlDevice, CarriesTheMakerAreaAndItsSetUp)
{
    bus_fixture f;
    // The first argument is the low half of the identification number and the second the high
    // half, which is why the bytes from 0x0B on run 1 to 8.
    auto& d = f.add(std::make_unique<SimTavrishDALI24_ControlDevice>(0x05060708u, 0x01020304u));
    d.set_short_address(3);
    d.set_article_suffix("XY1");
    d.set_article_number(0x00012345);
    const DALI2MemoryBank& b0 = d.memory_banks.at(0);
    EXPECT_EQ(b0[0].value(), 0xA8);
    EXPECT_FALSE(b0[1].has_value());
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(b0[0x0B + i].value(), i + 1) << "identification, high byte first";
    EXPECT_EQ(b0[0x84].value(), 'T') << "the maker name";
    EXPECT_EQ(b0[0x8A].value(), 'h');
    EXPECT_EQ(b0[0x8B].value(), 0) << "the maker name padded";
    EXPECT_EQ(b0[0x8E].value(), 1);
    EXPECT_EQ(b0[0x93].value(), 'X');
    EXPECT_EQ(b0[0x95].value(), '1');
    // The suffix field runs to 0xA2; a three-character suffix must leave zeros behind it, or
    // leftovers would be read as part of the text.
    for (size_t i = 0x96; i <= 0xA2; ++i) EXPECT_EQ(b0[i].value(), 0) << i;
    EXPECT_EQ(d.article_suffix(), "XY1");
    EXPECT_EQ(d.article_number(), 0x12345u);
    EXPECT_EQ(f.send24(device_frame(3, 0x46)), 0x01) << "application controller present";

    // Bank 2 exists but bank 0 names bank 1 as the last one.
    f.send24(0xC70200);
    EXPECT_EQ(f.send24(device_frame(3, 0x3C)), -2);
    // The maker area reads through the frames.
    f.send24(0xC70084);
    EXPECT_EQ(f.send24(device_frame(3, 0x3C)), 'T');
    // The second read follows on without a new DTR0, since the first one has moved it to 0x85.
    EXPECT_EQ(f.send24(device_frame(3, 0x3C)), 'a');
}

TEST(MakerControlDevice, ProductionWeek)
{
    // A year that begins on a Monday (day of the week 2).
    EXPECT_EQ(SimTavrishDALI24_ControlDevice::production_week(1, 2, 2), 1);
    // The week changes on Sunday (day of the week 1), not on the weekday the year began with: day
    // 7 is already in week 2 and the Monday after it is still there.
    EXPECT_EQ(SimTavrishDALI24_ControlDevice::production_week(7, 1, 2), 2);
    EXPECT_EQ(SimTavrishDALI24_ControlDevice::production_week(8, 2, 2), 2);
}

// Puts a maker device on the bus, together with hooks that supply the handshake data the
// simulation asks for. The hooks are shared by the whole program, so the destructor empties them
// and later tests start without them.
class MakerBootloader : public ::testing::Test {
protected:
    MakerBootloader()
    {
        // Only kind 3 gets a handshake bank, bank 1; it has to agree with descriptor.kind set
        // below.
        simulation_hooks().handshake_bank = [](uint8_t kind) { return kind == 3 ? std::optional<uint8_t>(1) : std::nullopt; };
        // The code depends on the cell it is written to: for cell 0x0E it is 0x0E ^ 0xA5 = 0xAB.
        simulation_hooks().entry_code = [](uint8_t offset) { return std::optional<uint8_t>(offset ^ 0xA5); };
        simulation_hooks().bootloader_operating_mode = [] { return std::optional<uint8_t>(0x81); };
        d.set_short_address(3);
        d.descriptor.identification = 0x0301;
        d.descriptor.kind = 3;
        d.descriptor.entry_word = 0x0E;
        d.descriptor.frame_class = 0x20;
        d.descriptor.image_start = 0x10;
        // The end is exclusive: the image covers 0x10 to 0x3F.
        d.descriptor.image_end = 0x40;
    }
    ~MakerBootloader() override { simulation_hooks() = {}; }
    // Writes one cell of bank 1 as a real sender would: location, then the enable received twice,
    // then the data. write(2, 0x55) sends 0xC70102, command 0x15 and 0xC12055.
    void write(uint8_t at, uint8_t value)
    {
        f.send24(0xC70100 | at);
        f.send24(device_frame(3, 0x15), two);
        f.send24(special(0x20, value));
    }
    bus_fixture f;
    SimTavrishDALI24_ControlDevice& d = f.add(std::make_unique<SimTavrishDALI24_ControlDevice>());
};

TEST_F(MakerBootloader, EntersOnlyThroughTheWholeHandshake)
{
    // Unlock and entry code are both right here, so only the operating mode can be what stops the
    // entry.
    write(2, 0x55);
    write(0x0E, 0x0E ^ 0xA5);
    EXPECT_FALSE(d.active) << "not in the bootloader operating mode";
    // The lock closes even after a failed attempt, so each later try needs its own write of 0x55.
    EXPECT_EQ(d.memory_banks.at(1)[2].value(), 0xFF) << "every attempt relocks";

    // SET OPERATING MODE takes its value from DTR0, so 0x81 has to be loaded first.
    f.send24(special(0x30, 0x81));
    f.send24(device_frame(3, 0x18), two);  // SET OPERATING MODE
    // The mode and the code now fit, but the first attempt has closed the lock again.
    write(0x0E, 0x0E ^ 0xA5);
    EXPECT_FALSE(d.active) << "without the unlock first";
    write(2, 0x55);
    write(0x0E, 0x00);
    EXPECT_FALSE(d.active) << "a wrong entry code";
    write(2, 0x55);
    write(0x0E, 0x0E ^ 0xA5);
    EXPECT_TRUE(d.active);
    // With the bootloader active, even a plain status query gets no answer.
    EXPECT_EQ(f.send24(device_frame(3, 0x30)), -2) << "frames go to the bootloader now";
}

TEST_F(MakerBootloader, LeavesOnlyWithACheckedImage)
{
    // Set directly, as the handshake has its own test.
    d.active = true;
    std::fill(d.image.begin() + 0x10, d.image.begin() + 0x40, uint8_t{0});
    d.image[0x3B] = 7;  // build
    d.image[0x3C] = 4;  // minor
    d.image[0x3D] = 2;  // major
    // Both checks have their own start value and run over 0x10 to 0x3D, leaving out the two check
    // bytes. With only 7, 4 and 2 non-zero, the sum is 0x5A + 13 = 0x67 and the XOR is 0xA5 ^ 1 =
    // 0xA4.
    uint8_t sum = 0x5A, x = 0xA5;
    for (size_t i = 0x10; i < 0x3E; ++i) {
        sum = static_cast<uint8_t>(sum + d.image[i]);
        x ^= d.image[i];
    }
    // Only the sum is off by one while the XOR is right, so a single failing check must be enough
    // to stay in the bootloader.
    d.image[0x3E] = static_cast<uint8_t>(sum + 1);
    d.image[0x3F] = x;
    // The first byte is the frame class from the descriptor, 0x20, and the second its complement,
    // 0xDF.
    f.send25(0x20DF00);
    EXPECT_TRUE(d.active) << "a damaged image";
    d.image[0x3E] = sum;
    f.send25(0x20DF00);
    EXPECT_FALSE(d.active);
    // On leaving, bank 0 takes the version from the image: major from 0x3D, minor from 0x3C and
    // build from 0x3B.
    EXPECT_EQ(d.memory_banks.at(0)[0x09].value(), 2);
    EXPECT_EQ(d.memory_banks.at(0)[0x0A].value(), 4);
    EXPECT_EQ(d.memory_banks.at(0)[0x8D].value(), 7);
}

}  // namespace
