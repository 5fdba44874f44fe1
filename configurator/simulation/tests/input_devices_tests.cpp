// The maker's rotary, button and touch-panel devices: instances as the
// IEC 62386-103 queries report them, the rotary encoder's operating modes,
// the touch panel's RESET of its key instances, and their banks.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "configurator/simulation/sim_input_devices.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

// Drives simulated input devices over a test bus with 24-bit frames, then checks the answers and
// the cells behind them. Small helpers build the frames, and table-driven tests hand a list of
// steps to run(); DTR0, DTR1 and device settings carry over from step to step, so their order
// matters. The ZrNfc tests send frames one at a time, because some of them also follow a learn run
// that works on its own thread and shares the memory banks under the device's bank mutex. An
// expected answer of -2 means that nothing answered.
constexpr int one = sim_flags::send_once;
constexpr int two = sim_flags::send_twice;
constexpr uint8_t sa = 4;
// The address byte is twice the short address plus one, followed by the instance byte and the
// opcode: with sa = 4, frame(0x02, 0x80) gives 0x090280.
uint32_t frame(uint8_t instance, uint8_t opcode) { return uint32_t(sa * 2 + 1) << 16 | uint32_t(instance) << 8 | opcode; }
// Instance byte 0xFE addresses the device itself instead of one of its instances.
uint32_t device_frame(uint8_t opcode) { return frame(0xFE, opcode); }
// Sets bank and offset in one frame, ready for a read with opcode 0x3C: dtr1_dtr0(3, 28) gives
// 0xC7031C.
uint32_t dtr1_dtr0(uint8_t bank, uint8_t offset) { return 0xC70000u | uint32_t(bank) << 8 | offset; }
uint32_t dtr0(uint8_t v) { return 0xC13000u | v; }

// A yes is expected as 255. The text in what only labels a failure, so it may stay empty.
struct step {
    uint32_t frame;
    int flags;
    int answer;
    const char* what;
};

// Uses EXPECT, so a wrong answer does not stop the list. Since steps build on each other, the
// first failure reported is the one to look at.
void run(bus_fixture& f, const std::vector<step>& steps, const char* name)
{
    for (const step& s : steps) EXPECT_EQ(f.send24(s.frame, s.flags), s.answer) << name << ": " << s.what;
}

TEST(InputDevices, RotaryEncoderModesChooseInstancesOrController)
{
    bus_fixture f;
    SimDALI2RotNfcNvt_Device& d = f.add(std::make_unique<SimDALI2RotNfcNvt_Device>());
    d.set_short_address(sa);
    // SET OPERATING MODE takes its value from DTR0, so a DTR0 frame precedes each one. A4 gives
    // enabled instances without the controller, A2 the reverse. 7F and 0 touch neither, which is
    // why the state set by A2 still shows after both. Cell 162 of bank 4 is 131 + 31, the last
    // byte of the fifth 32-byte record.
    run(f,
        {
            {device_frame(0x35), one, 3, "QUERY NUMBER OF INSTANCES"},
            {frame(0x00, 0x80), one, 1, "instance 0: push button"},
            {frame(0x02, 0x80), one, 2, "instance 2: absolute input"},
            {dtr0(0xA4), one, -2, ""},
            {device_frame(0x18), two, -2, "SET OPERATING MODE A4"},
            {device_frame(0x3D), one, -2, "QUERY APPLICATION CONTROLLER ENABLED: no"},
            {frame(0x02, 0x86), one, 255, "QUERY INSTANCE ENABLED of instance 2"},
            {dtr0(0xA2), one, -2, ""},
            {device_frame(0x18), two, -2, "SET OPERATING MODE A2"},
            {device_frame(0x3D), one, 255, ""},
            {frame(0x02, 0x86), one, -2, "instances disabled"},
            {dtr0(0x7F), one, -2, ""},
            {device_frame(0x18), two, -2, "SET OPERATING MODE 7F"},
            {device_frame(0x3D), one, 255, "only the mode changed"},
            {device_frame(0x3E), one, 0x7F, "QUERY OPERATING MODE"},
            {dtr0(0x00), one, -2, ""},
            {device_frame(0x18), two, -2, "SET OPERATING MODE 0"},
            {device_frame(0x3D), one, 255, "the controller stays as it was"},
            {frame(0x00, 0x86), one, -2, ""},
            {dtr1_dtr0(3, 28), one, -2, ""},
            {device_frame(0x3C), one, 0x01, "bank 3 cell 28"},
            {dtr1_dtr0(3, 30), one, -2, ""},
            {device_frame(0x3C), one, -2, "cell 30 absent"},
            {dtr1_dtr0(3, 65), one, -2, ""},
            {device_frame(0x3C), one, 0x32, "cell 65"},
            {dtr1_dtr0(0, 0x8C), one, -2, ""},
            {device_frame(0x3C), one, 0x9B, "product code"},
            {dtr1_dtr0(0, 0xA9), one, -2, ""},
            {device_frame(0x3C), one, 0x00, "the maker area ends at A9"},
            {dtr1_dtr0(4, 162), one, -2, ""},
            {device_frame(0x3C), one, 0x00, "the fifth button record"},
        },
        "rotary encoder");
    // The fifth record starts at 3 + 4 * 32 = 131, so this is its ninth byte.
    EXPECT_EQ(d.memory_banks.at(4)[131 + 8].value(), 0x65);
}

TEST(InputDevices, RotaryUnitsHaveTheirButtons)
{
    bus_fixture f;
    SimDALIRotary& r = f.add(std::make_unique<SimDALIRotary>(3));
    r.set_short_address(sa);
    // Three fixed instances plus three buttons make six. Instance 3, the first button, is counted
    // but stays silent when asked for its type.
    run(f,
        {
            {device_frame(0x35), one, 6, "QUERY NUMBER OF INSTANCES: three and the buttons"},
            {frame(0x03, 0x80), one, -2, "no instance for button 0"},
            {frame(0x01, 0x80), one, 0, "generic instance"},
            {dtr1_dtr0(0, 0xA9), one, -2, ""},
            {device_frame(0x3C), one, 3, "buttons"},
        },
        "rotary");
    // Needs no bus: the constructor alone builds the instances and banks. Five buttons give 3 + 5
    // = 8 instances, and the last one holds its own index, 7, in cell 38.
    SimDALIRotNfcBtn_Device five(5);
    EXPECT_EQ(five.instances.size(), 8u);
    EXPECT_EQ(five.instances.at(7)[38].value(), 7);
    EXPECT_EQ(five.memory_banks.at(4)[3 + 32 * 4 + 1].value(), 0x7F) << "the fifth record";
    SimDALIRotNfcBtn_Device none(0);
    // Without buttons the three fixed instances remain, and bank 4 still has one record: cell 4 is
    // filled, while cell 35 = 3 + 32, where a second record would start, has no value.
    EXPECT_EQ(none.instances.size(), 3u);
    EXPECT_EQ(none.memory_banks.at(4)[4].value(), 0x7F);
    EXPECT_FALSE(none.memory_banks.at(4)[35].has_value());
    EXPECT_EQ(none.memory_banks.at(0)[0x8C].value(), 0x33);
}

TEST(InputDevices, TouchPanelResetRestoresItsKeys)
{
    bus_fixture f;
    SimDALI2_TouchPanel_Device& t = f.add(std::make_unique<SimDALI2_TouchPanel_Device>());
    t.set_short_address(sa);
    // Both cells are changed directly, bypassing the bus, so that RESET has something to restore
    // in a key instance and something to leave alone in instance 17.
    t.instances.at(3)[79] = 0x44;
    t.instances.at(17)[79] = 0x55;
    // Instance 17 exists in the device but cannot be reached by number, only by type: 0xC2 is 0xC0
    // plus type 2. Key banks start at 4, so key 15 has bank 19.
    run(f,
        {
            {frame(17, 0x80), one, -2, "instance number 17 is beyond the count"},
            {frame(0xC2, 0x80), one, 2, "by instance type 2"},
            {device_frame(0x10), two, -2, "RESET"},
            {dtr1_dtr0(4 + 15, 0), one, -2, ""},
            {device_frame(0x3C), one, 0x22, "key bank of the last key"},
            {dtr1_dtr0(3, 254), one, -2, ""},
            {device_frame(0x3C), one, 0x00, "macro bank"},
        },
        "touch panel");
    EXPECT_EQ(t.instances.at(3)[79].value(), 0x19) << "key instance restored";
    EXPECT_EQ(t.instances.at(17)[79].value(), 0x55) << "absolute input kept";
}

}  // namespace

// ---- ZR multi-controller ----

namespace {

uint32_t special(uint8_t command, uint8_t data) { return 0xC10000u | uint32_t(command) << 8 | data; }

// Unlocks bank 8 and leaves DTR0 at the status cell with the write enabled.
void open_status_cell(bus_fixture& f, uint8_t status)
{
    f.send24(dtr1_dtr0(8, 2), one);
    f.send24(device_frame(0x15), two);
    EXPECT_EQ(f.send24(special(0x20, 0x55), one), 0x55) << "unlock";
    f.send24(dtr1_dtr0(8, status), one);
}

// Checks about every 10 ms and once more after the last sleep, so a condition met during that
// sleep still counts. Below 10 ms it checks once without sleeping.
bool wait_for(const std::function<bool()>& done, int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace

TEST(ZrNfc, VariantsDecideInstancesAndIdentity)
{
    // Variants 0 and 35 are both built as variant 1; the other rows keep their number.
    struct row {
        int32_t variant;
        int32_t built;
        int instances;
        int controller_enabled;
        int product_code;
    } const rows[] = {
        {0, 1, 4, 255, 0x21}, {35, 1, 4, 255, 0x21}, {2, 2, 4, -2, 0x21},  {18, 18, 1, 255, 0x60},
        {25, 25, 2, 255, 0x78}, {34, 34, 8, 255, 0xC2}, {12, 12, 4, 255, 0x56},
    };
    for (const row& r : rows) {
        // A new bus for each row keeps the previous device, which had the same short address, from
        // answering too.
        bus_fixture f;
        auto& d = f.add(std::make_unique<SimDALI_ZR_NFCDevice>(0x0102030405060708ull, r.variant));
        d.set_short_address(sa);
        EXPECT_EQ(d.variant_number(), r.built) << r.variant;
        EXPECT_EQ(f.send24(device_frame(0x35), one), r.instances) << r.variant << ": QUERY NUMBER OF INSTANCES";
        EXPECT_EQ(f.send24(device_frame(0x3D), one), r.controller_enabled) << r.variant;
        // Instances count from 0, so the count itself is the first number that must stay silent.
        EXPECT_EQ(f.send24(frame(static_cast<uint8_t>(r.instances), 0x80), one), -2) << r.variant << ": no further instance";
        f.send24(dtr1_dtr0(0, 0x8C), one);
        EXPECT_EQ(f.send24(device_frame(0x3C), one), r.product_code) << r.variant;
        f.send24(dtr1_dtr0(0, 0x0B), one);
        EXPECT_EQ(f.send24(device_frame(0x3C), one), 0x01) << "identification number, big-endian";
    }
    bus_fixture f;
    auto& d = f.add(std::make_unique<SimDALI_ZR_NFCDevice>(1, 34));
    d.set_short_address(sa);
    EXPECT_EQ(f.send24(frame(5, 0x80), one), 2) << "variant 34: instance 5 is an absolute input";
    f.send24(dtr1_dtr0(4, 0), one);
    EXPECT_EQ(f.send24(device_frame(0x3C), one), 0x2E);
}

TEST(ZrNfc, LearnRunFillsARecordOnItsOwnThread)
{
    sim_random_engine::seed(7);
    bus_fixture f;
    auto& d = f.add(std::make_unique<SimDALI_ZR_NFCDevice>(1, 12));
    d.set_short_address(sa);
    // Takes no lock itself, so callers can hold bank_mutex around it while a learn run may be
    // writing.
    auto status = [&](uint8_t at) { return d.get_or_create_bank(8)[at]; };
    open_status_cell(f, 14);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(f.send24(special(0x20, 0x00), one), 0x00) << "status 0: learning";
    EXPECT_TRUE(d.learn_run_held());
    EXPECT_EQ(status(14), optional_byte(0));
    // The lock is taken inside the condition, once per check. Holding it across the whole wait
    // would keep the run from writing its result.
    ASSERT_TRUE(wait_for([&] { std::lock_guard g(d.bank_mutex()); return status(14) == optional_byte(1); }, 4000));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A learn run takes its second; how much longer depends on the machine,
    // the wait above bounds it.
    EXPECT_GE(took, 0.95);
    // Each read moves DTR0 on by one, so four reads return cells 9 to 12. The status at 14 is five
    // cells after the first; the records with status 20 and 26 begin at 15 and 21 in the same way.
    f.send24(dtr1_dtr0(8, 9), one);
    EXPECT_EQ(f.send24(device_frame(0x3C), one), 0x00);
    EXPECT_EQ(f.send24(device_frame(0x3C), one), 0x3C);
    for (int i = 0; i < 2; ++i) {
        const int v = f.send24(device_frame(0x3C), one);
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 254);
    }

    // A run started while another is held replaces it without waiting.
    open_status_cell(f, 26);
    f.send24(special(0x20, 0x00), one);
    open_status_cell(f, 26);
    // Only the second start is timed. Waiting for the held run, which needs a second, would exceed
    // the limit.
    const auto restarted = std::chrono::steady_clock::now();
    f.send24(special(0x20, 0x00), one);
    EXPECT_LT(std::chrono::steady_clock::now() - restarted, std::chrono::milliseconds(500));
    ASSERT_TRUE(wait_for([&] { std::lock_guard g(d.bank_mutex()); return status(26) == optional_byte(1); }, 4000));

    // Cancelled: the identifier stays, the status still returns to 1.
    open_status_cell(f, 20);
    f.send24(special(0x20, 0x00), one);
    // The bank is still unlocked, so only the cell and the write enable are sent again before
    // writing 1, which cancels the run.
    f.send24(dtr1_dtr0(8, 20), one);
    f.send24(device_frame(0x15), two);
    f.send24(special(0x20, 0x01), one);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Declared after the fixture, so the mutex is released before the fixture is destroyed.
    std::lock_guard g(d.bank_mutex());
    EXPECT_EQ(status(15), optional_byte(0x00));
    EXPECT_EQ(status(16), optional_byte(0x3C));
    EXPECT_EQ(status(17), optional_byte(0xFD));
    EXPECT_EQ(status(18), optional_byte(0x1D));
    EXPECT_EQ(status(20), optional_byte(1));
}

TEST(ZrNfc, Variant34TakesItsBootloaderFromTheFirmwareLoader)
{
    auto& hooks = simulation_hooks();
    // The hooks are shared by the whole process, so the old one is kept and put back before the
    // checks.
    const auto saved = hooks.find_bootloader_descriptor;
    hooks.find_bootloader_descriptor = [](uint16_t id) -> std::optional<bootloader_descriptor> {
        if (id != 244) return std::nullopt;
        bootloader_descriptor d;
        d.identification = 244;
        d.image_end = 0x4000;
        return d;
    };
    // The hook matters during construction: these two are built while it is set, the third after
    // it has been emptied. Only variant 34 takes descriptor 244, and its image gets the size of
    // image_end, 0x4000; without the hook the default size applies.
    SimDALI_ZR_NFCDevice with(1, 34), other(1, 1);
    hooks.find_bootloader_descriptor = {};
    SimDALI_ZR_NFCDevice without(1, 34);
    hooks.find_bootloader_descriptor = saved;
    EXPECT_EQ(with.descriptor.identification, 244);
    EXPECT_EQ(with.image.size(), 0x4000u);
    EXPECT_NE(other.descriptor.identification, 244);
    EXPECT_NE(without.descriptor.identification, 244);
    EXPECT_EQ(without.image.size(), dali_bootloader_interface::image_size);
}

TEST(ZrNfc, OtherVariantsOnlyStoreTheStatusCell)
{
    bus_fixture f;
    // Variant 31 answers and stores the same write of 0 that starts a learn run in variant 12, but
    // holds no run.
    auto& d = f.add(std::make_unique<SimDALI_ZR_NFCDevice>(1, 31));
    d.set_short_address(sa);
    open_status_cell(f, 8);
    EXPECT_EQ(f.send24(special(0x20, 0x00), one), 0x00);
    EXPECT_FALSE(d.learn_run_held());
    EXPECT_EQ(d.get_or_create_bank(8)[8], optional_byte(0));
}
