/*
 * Checks write_bank0_task frame by frame on a scripted network, for gear and for control devices.
 * The fixture passes each frame to an optional override and then to one test device, so a test can
 * make a chosen frame fail while the rest are answered normally. The unlock step is a global hook
 * that the tests replace in order to see when it is called. The expected sequence is: query the
 * operating mode, unlock, write the runs of cells, lock the bank again and restore the mode.
 */
#include <gtest/gtest.h>

#include "configurator/io/bank0_write.h"
#include "configurator/sending/tests/scripted_bus.h"
#include "configurator/sending/tests/test_dali_device.h"

namespace {

using texts = std::vector<std::string>;

texts repeat(const std::string& text, size_t n) { return texts(n, text); }

// A scripted network whose answers come from one test device at short address 3.
class Bank0Write : public ::testing::Test {
protected:
    void SetUp() override
    {
        n.bus->answer = [this](const wire_frame& w) {
            if (override_answer) {
                if (auto r = override_answer(w)) return *r;
            }
            // The frame type decides the role, so the same device object answers both gear and
            // control-device frames.
            device.control_device = w.type == test_dali_device::control_frame_type;
            return device.process_frame(w.type, w.data, w.flags, w.address, w.dtr_dt);
        };
    }
    // The hooks are global and capture locals of the test by reference; left in place, they would
    // dangle in the next test.
    void TearDown() override { send_hooks() = {}; }

    scripted_network n;
    test_dali_device device{3};
    std::function<std::optional<int>(const wire_frame&)> override_answer;
};

}  // namespace

TEST_F(Bank0Write, WritingBank0SetsThePointerAtTheStartAndAfterGaps)
{
    struct row {
        bool dali24;
        texts wire;
    };
    const std::vector<row> rows{
        {false,
         {"D16 079E", "D16 A380", "D16x2 0781", "D16 C7A0", "D16 C7A1", "D16 A385", "D16x2 0781", "D16 C7A5",
          "D16 C300", "D16 A302", "D16x2 0781", "D16 C7FF", "D16x2 DTR(2C) 0723"}},
        {true,
         {"D24 07FE3E", "D24 C13080", "D24x2 07FE15", "D24 C120A0", "D24 C120A1", "D24 C13085", "D24x2 07FE15",
          "D24 C120A5", "D24 C70002", "D24x2 07FE15", "D24 C120FF", "D24 C1302C", "D24x2 07FE18"}},
    };
    // The mode the first query returns; it has to reappear in the last frames as DTR(2C) and
    // C1302C.
    device.operating_mode = 0x2C;
    DALI2MemoryBank edited(0);
    for (uint8_t c : {0x80, 0x81, 0x85}) edited[c] = static_cast<uint8_t>(0x20 + c);
    edited[0x10] = 0x77;  // below the manufacturer area: never written
    for (const row& r : rows) {
        n.bus->sent.clear();
        size_t unlocked_at = 0;
        send_hooks().unlock_bank0_manufacturer_area = [&](CDALINetwork&, bool dali24, int mode, int address) {
            EXPECT_EQ(dali24, r.dali24);
            EXPECT_EQ(mode, address_mode::short_address);
            EXPECT_EQ(address, 3);
            unlocked_at = n.bus->sent.size();
            return true;
        };
        DALI2MemoryBank stored(0);
        const auto result = write_bank0_task(*n.network, r.dali24 ? bank_target_control_device : bank_target_gear,
                                             address_mode::short_address, 3, edited, stored);
        EXPECT_EQ(result, std::optional<int32_t>(bank_task_done));
        EXPECT_EQ(n.bus->texts(), r.wire);
        // Exactly one frame, the mode query, goes out before the unlock.
        EXPECT_EQ(unlocked_at, 1u);
        EXPECT_TRUE(stored == edited);
    }
}

TEST_F(Bank0Write, Bank0WriteRelocksAfterAFailureAndGivesUpBeforeUnlocking)
{
    DALI2MemoryBank edited(0);
    edited[0x80] = 1;
    edited[0x81] = 2;
    DALI2MemoryBank stored(0);
    bool unlock_ok = true;
    int unlocks = 0;
    send_hooks().unlock_bank0_manufacturer_area = [&](CDALINetwork&, bool, int, int) {
        ++unlocks;
        return unlock_ok;
    };
    override_answer = [](const wire_frame& w) -> std::optional<int> {
        // 0xC702 carries the value 2, meant for cell 0x81, so cell 0x80 has already been written
        // when the failure comes.
        if (w.data == 0xC702) return -4;  // the second write fails
        return std::nullopt;
    };
    EXPECT_EQ(write_bank0_task(*n.network, bank_target_gear, address_mode::short_address, 3, edited, stored),
              std::optional<int32_t>(-4));
    const texts wire = n.bus->texts();
    // The failure code is returned, yet the lock byte and the operating mode are still written.
    EXPECT_EQ(texts(wire.end() - 5, wire.end()),
              (texts{"D16 C300", "D16 A302", "D16x2 0781", "D16 C7FF", "D16x2 DTR(00) 0723"}));
    EXPECT_FALSE(stored[0x80].has_value()) << "the stored image stays as it was";

    unlock_ok = false;
    EXPECT_EQ(write_bank0_task(*n.network, bank_target_gear, address_mode::short_address, 3, edited, stored),
              std::nullopt);
    override_answer = [](const wire_frame& w) -> std::optional<int> {
        // The low byte 0x9E matches the mode query. Three attempts are made, then the task gives
        // up without calling the unlock hook.
        if ((w.data & 0xFF) == 0x9E) return -2;
        return std::nullopt;
    };
    n.bus->sent.clear();
    unlocks = 0;
    EXPECT_EQ(write_bank0_task(*n.network, bank_target_gear, address_mode::short_address, 3, edited, stored),
              std::nullopt);
    EXPECT_EQ(n.bus->texts(), repeat("D16 079E", 3));
    EXPECT_EQ(unlocks, 0);
}

