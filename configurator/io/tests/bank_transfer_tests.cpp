/*
 * Exercises bank_transaction against a simulated bus with one device at short address 5, and then
 * the typed accessors of base_memory_bank. The transaction tests run twice, once for gear and once
 * for a control device, because the two use different frames for the same steps. A recording bus
 * logs the frames and can inject a foreign command, an abort or an interface error at a chosen
 * frame. The tests compare the returned result with the device's own cells and lock state, so a
 * wrong report shows up as well as a wrong write.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "configurator/bus/bus_interface.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/sending/tests/test_dali_device.h"
#include "configurator/sending/device_send.h"

namespace {

struct sent_frame {
    int type;
    uint32_t data;
    int flags;
};

// The simulated bus with a hook that runs before each frame reaches the
// devices (to put another sequence's frame in between, or to abort).
class recording_sim_bus : public DALISimBus {
public:
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        // Called with the zero-based index of the frame about to go out, whereas the set of
        // failing frames counts from 1: the first frame is index 0 here and number 1 there.
        if (before) before(sent.size());
        sent.push_back({type, data, flags});
        // A failing frame is logged but does not reach the simulated devices.
        if (fail.count(sent.size())) return -6;
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    std::vector<sent_frame> sent;
    std::function<void(size_t index)> before;
    std::set<size_t> fail;  // 1-based numbers of frames answered with an interface error
};

class BankLayer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        bus->slow_mode = false;
        auto owned = std::make_unique<test_dali_device>(5, control());
        // The bus takes ownership of the device; this raw pointer is valid as long as the bus
        // keeps it.
        sim = owned.get();
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 5, control() ? device_class::dali2_control_device
                                                              : device_class::control_gear);
        sim->make_bank(0, 0x1A);
        // Locations run from 0 to 0x10. Untouched data cells hold 0x10 plus their address, so cell
        // 3 reads 0x13 and cell 9 reads 0x19.
        sim->make_bank(1, 0x10);
    }
    bool control() const { return GetParam(); }

    // A gear frame word or a control-device frame value, as sent.
    std::vector<uint32_t> words() const
    {
        std::vector<uint32_t> out;
        for (const auto& f : bus->sent) out.push_back(f.data);
        return out;
    }
    // An intervening command to the device: QUERY STATUS / QUERY DEVICE STATUS.
    void query_status()
    {
        // Goes straight to the device and past the bus, so the query does not appear among the
        // recorded frames or shift their indexes.
        if (control())
            sim->process_frame(953, 0x0BFE30, 0, 0, 0);
        else
            sim->process_frame(951, 0x0B90, 0, 0, 0);
    }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr device;
    test_dali_device* sim = nullptr;
};

TEST_P(BankLayer, WholeBankReadTakesOneQueryPerCellAndOneCheck)
{
    bank_transaction t(*device);
    DALI2MemoryBank image(1);
    ASSERT_EQ(t.read(image, {}), io_success);
    for (unsigned c = 0; c <= 0x10; ++c) EXPECT_EQ(image[c], sim->banks[1].cells[c].value()) << c;
    EXPECT_FALSE(image[0x11].has_value());
    // Gear needs two frames to set location and bank, a control device one combined frame. With 17
    // cells and one check that makes 20 frames for gear and 19 for a control device.
    const size_t setup = control() ? 1 : 2;
    EXPECT_EQ(bus->sent.size(), setup + 0x11 + 1);
    EXPECT_EQ(t.position(), (bank_location{1, 0x10}));
}

TEST_P(BankLayer, GarbledAnswerIsReadAgainAtTheSameCell)
{
    // One garbled answer for cell 7. The right values in cells 7 and 8 show that the repeat went
    // back to cell 7 and did not carry on one cell further.
    sim->read_faults[{1, 7}] = {-3};
    bank_transaction t(*device);
    DALI2MemoryBank image(1);
    image[0] = 0x10;
    ASSERT_EQ(t.read(image, {{1, 5, 4}}), io_success);
    for (unsigned c = 5; c <= 8; ++c) EXPECT_EQ(image[c], sim->banks[1].cells[c].value());
}

TEST_P(BankLayer, FailedReadLeavesTheImageOrKeepsWhatAnsweredWhenAsked)
{
    // Three bad answers use up the attempts for cell 6. Cell 5 had answered, but by default a
    // failed read stores nothing.
    sim->read_faults[{1, 6}] = {-3, -3, -3};
    bank_transaction t(*device);
    DALI2MemoryBank image(1);
    image[0] = 0x10;
    image[6] = 0x99;
    EXPECT_EQ(t.read(image, {{1, 5, 3}}), io_command_failed);
    EXPECT_FALSE(image[5].has_value());
    EXPECT_EQ(image[6], 0x99);

    // Three more for the read of the cell on its own.
    sim->read_faults[{1, 6}] = {-3, -3, -3, -3, -3, -3};
    bank_read_options keep;
    keep.all_or_nothing = false;
    // With all_or_nothing off, the cells that answered are kept and the result is io_partial; cell
    // 6 retains its old 0x99.
    EXPECT_EQ(t.read(image, {{1, 5, 3}}, keep), io_partial);
    EXPECT_EQ(image[5], sim->banks[1].cells[5].value());
    EXPECT_EQ(image[6], 0x99);
    EXPECT_EQ(image[7], sim->banks[1].cells[7].value());
}

TEST_P(BankLayer, AbsentCellsFailOnlyWhenTheyMustAnswer)
{
    bank_transaction t(*device);
    DALI2MemoryBank image(1);
    image[0] = 0x10;
    EXPECT_EQ(t.read(image, {{1, 0x0F, 4}}), io_success);  // 0x11.. lie above the last location
    EXPECT_EQ(image[0x10], sim->banks[1].cells[0x10].value());
    EXPECT_FALSE(image[0x11].has_value());
    bank_read_options strict;
    strict.absent_cell_allowed = false;
    DALI2MemoryBank fresh(1);
    fresh[0] = 0x10;
    // The range covers 0x0F to 0x12 and the bank ends at 0x10. Once absent cells have to answer,
    // the whole read fails and even 0x0F is not stored.
    EXPECT_EQ(t.read(fresh, {{1, 0x0F, 4}}, strict), io_command_failed);
    EXPECT_FALSE(fresh[0x0F].has_value());
}

TEST_P(BankLayer, DevicesWithoutShortAddressAreNeverReached)
{
    device->short_address = no_short_address;
    bank_transaction t(*device);
    DALI2MemoryBank image(1);
    DALI2MemoryBank edited(1);
    edited[5] = 1;
    EXPECT_EQ(t.read(image, {}), io_not_supported);
    EXPECT_EQ(t.write_changes(image, edited), io_not_supported);
    // The refusal comes before any frame is sent.
    EXPECT_TRUE(bus->sent.empty());
}

TEST_P(BankLayer, WriteOpensTheBankWritesTheChangedRunsAndLocksItAgain)
{
    bank_transaction t(*device);
    DALI2MemoryBank stored(1);
    ASSERT_EQ(t.read(stored, {}), io_success);
    bus->sent.clear();
    DALI2MemoryBank edited = stored;
    edited[3] = 0xA3;
    edited[4] = 0xA4;
    edited[10] = 0xAA;
    ASSERT_EQ(t.write_changes(stored, edited), io_success);
    EXPECT_EQ(sim->banks[1].cells[3], 0xA3);
    EXPECT_EQ(sim->banks[1].cells[4], 0xA4);
    EXPECT_EQ(sim->banks[1].cells[10], 0xAA);
    EXPECT_TRUE(sim->is_locked(1));
    EXPECT_EQ(stored, edited);

    if (!control()) {
        // DTR1 is still that of the read; cell 3 follows the lock byte.
        const std::vector<uint32_t> expected{0xA302, 0x0B81, 0xC755, 0xC7A3, 0xC7A4, 0xA30A, 0x0B81,
                                             0xC7AA, 0xA302, 0x0B81, 0xC7FF};
        EXPECT_EQ(words(), expected);
        // The write enable counts only when sent twice, so each such frame has to carry the flag.
        for (const auto& f : bus->sent)
            if ((f.data & 0xFF) == 0x81) { EXPECT_TRUE(f.flags & test_dali_device::twice_flag); }
    } else {
        // Same steps as for gear, but 0xC70102 sets bank 1 and location 2 in a single frame.
        const std::vector<uint32_t> expected{0xC70102, 0x0BFE15, 0xC12055, 0xC120A3, 0xC120A4, 0xC7010A,
                                             0x0BFE15, 0xC120AA, 0xC70102, 0x0BFE15, 0xC120FF};
        EXPECT_EQ(words(), expected);
    }
}

TEST_P(BankLayer, TheBanksLastLocationIsWrittenLikeAnyOtherCell)
{
    sim->make_bank(2, 254);
    bank_transaction t(*device);
    DALI2MemoryBank stored(2);
    ASSERT_EQ(t.read_range(stored, {2, 250, 5}), io_success);
    // The sum 264 is cut to one byte, so the cell starts out as 0x08.
    ASSERT_EQ(stored[254], optional_byte(static_cast<uint8_t>(0x10 + 254)));
    DALI2MemoryBank edited = stored;
    edited[253] = 0x53;
    edited[254] = 0x54;
    ASSERT_EQ(t.write_changes(stored, edited), io_success);
    EXPECT_EQ(sim->banks[2].cells[253], 0x53);
    EXPECT_EQ(sim->banks[2].cells[254], 0x54);
    EXPECT_TRUE(sim->is_locked(2));
    EXPECT_EQ(stored[254], optional_byte(0x54));

    // The last cell alone as well.
    edited[254] = 0x64;
    ASSERT_EQ(t.write_changes(stored, edited), io_success);
    EXPECT_EQ(sim->banks[2].cells[254], 0x64);
    EXPECT_TRUE(sim->is_locked(2));
}

TEST_P(BankLayer, WriteEnableCancelledInBetweenIsRenewed)
{
    bank_transaction t(*device);
    DALI2MemoryBank stored(1);
    ASSERT_EQ(t.read(stored, {}), io_success);
    DALI2MemoryBank edited = stored;
    for (unsigned c = 3; c <= 8; ++c) edited[c] = static_cast<uint8_t>(0xB0 + c);
    const size_t first = bus->sent.size();
    // A foreign command to the device cancels its write enable. The transaction has to notice that
    // writes no longer take effect, enable again and resume at the right cell.
    bus->before = [&](size_t index) {
        if (index == first + 6) query_status();  // before the third data cell
    };
    ASSERT_EQ(t.write_changes(stored, edited), io_success);
    for (unsigned c = 3; c <= 8; ++c) EXPECT_EQ(sim->banks[1].cells[c], 0xB0 + c) << c;
    EXPECT_TRUE(sim->is_locked(1));
}

TEST_P(BankLayer, GarbledWriteAnswerIsWrittenAgainAndUnverifiedWritesTakeNoAnswer)
{
    // The write of cell 4 gets a garbled answer. Had the repeat gone to the next location, cell 5
    // would hold 0x44 or cell 6 would have received 0x55.
    sim->write_faults[{1, 4}] = {-3};
    bank_transaction t(*device);
    DALI2MemoryBank image(1);
    image[3] = 0x33;
    image[4] = 0x44;
    image[5] = 0x55;
    ASSERT_EQ(t.write_cells(image, {}), io_success);
    EXPECT_EQ(sim->banks[1].cells[5], 0x55);
    EXPECT_TRUE(sim->is_locked(1));

    // Without the check a cell the device refuses is taken as written.
    sim->banks[1].writable[6] = false;
    bank_write_options blind;
    blind.verify = false;
    DALI2MemoryBank more(1);
    more[6] = 0x66;
    // With the check off, a refused cell still reports success; the same write with the check on
    // fails, and the bank is locked afterwards.
    EXPECT_EQ(t.write_cells(more, {}, blind), io_success);
    EXPECT_EQ(t.write_cells(more, {}), io_command_failed);
    EXPECT_TRUE(sim->is_locked(1));
}

TEST_P(BankLayer, LockedBankRefusesAndNothingCountsAsWritten)
{
    sim->banks[1].writable[2] = false;  // the lock byte does not open
    bank_transaction t(*device);
    DALI2MemoryBank stored(1);
    DALI2MemoryBank edited(1);
    edited[3] = 0x01;
    EXPECT_EQ(t.write_changes(stored, edited), io_command_failed);
    // The stored image takes over new values only after a successful write, so the same edit can
    // be tried again.
    EXPECT_FALSE(stored[3].has_value());
    EXPECT_EQ(sim->writes, 0);

    // Without opening the bank the cells stay as they are.
    sim->banks[1].writable[2] = true;
    bank_write_options no_unlock;
    no_unlock.unlock = false;
    // With unlock off nothing opens the bank, so the device refuses the cell and it keeps 0x13.
    EXPECT_EQ(t.write_changes(stored, edited, no_unlock), io_command_failed);
    EXPECT_EQ(sim->banks[1].cells[3], 0x13);
}

TEST_P(BankLayer, AbortAndFailedSendsStillLockTheBank)
{
    bank_transaction t(*device);
    DALI2MemoryBank image(1);
    for (unsigned c = 3; c <= 9; ++c) image[c] = static_cast<uint8_t>(c);
    bus->before = [&](size_t index) {
        if (index == 6) bus->abort_flag = true;
    };
    // The abort leaves as an exception, but the lock byte is written first although the abort flag
    // is set.
    EXPECT_THROW(t.write_cells(image, {}), DALIOperationAborted);
    EXPECT_TRUE(sim->is_locked(1));
    EXPECT_EQ(sim->banks[1].cells[9], 0x19);

    // The pointer set-up of the second run (cell 8) fails on every attempt.
    bus->before = {};
    bus->sent.clear();
    image[6].reset();
    image[7].reset();
    // Cells 3 to 5 form the first run. A control device uses one pointer frame, the enable, the
    // unlock and three cells, so the next pointer is frame 7; gear sends two pointer frames at the
    // start and reaches it at frame 8. Three failures in a row use up the attempts.
    bus->fail = control() ? std::set<size_t>{7, 8, 9} : std::set<size_t>{8, 9, 10};
    EXPECT_EQ(t.write_cells(image, {}), io_command_failed);
    EXPECT_TRUE(sim->is_locked(1));
    EXPECT_EQ(sim->banks[1].cells[8], 0x18);
    EXPECT_EQ(sim->banks[1].cells[5], 5);
}

INSTANTIATE_TEST_SUITE_P(GearAndControlDevice, BankLayer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ControlDevice" : "Gear"; });

TEST(BankAccessors, TypedValuesAndTheirEdges)
{
    base_memory_bank b(2);
    b.set_u32(252, 0x11223344);
    // Multi-byte values are stored high byte first. Only 252 to 254 remain here, and what is kept
    // is the low end: the leading 0x11 gives way.
    EXPECT_EQ(b[252], 0x22);
    EXPECT_EQ(b[254], 0x44);
    b.put_u16_le(254, 0xABCD);
    EXPECT_EQ(b[254], 0xCD);
    b.put_u16_le_at({2, 10, 2}, 0x1234);
    EXPECT_EQ(b.get_u16_le({2, 10, 2}, 7), 0x1234);
    // The same two cells, 0x34 and 0x12, read high byte first.
    EXPECT_EQ(b.get_u16({2, 10, 2}, 7), 0x3412);
    b.clear_at({2, 11});
    // One absent cell makes the whole value absent, and the caller's default 7 is returned.
    EXPECT_EQ(b.get_u16_le({2, 10, 2}, 7), 7);
    for (uint8_t c = 11; c <= 14; ++c) b[c] = static_cast<uint8_t>(c - 10);
    EXPECT_EQ(b.get_value32({2, 11, 4}, 0), 0x01020304u);
    b.clear_at({2, 13});
    EXPECT_EQ(b.get_value32({2, 11, 4}, 9), 9u);
    b.set_u8({2, 255}, 1);  // no location: nothing stored
    b.set_u64(250, 0x0102030405060708ull);
    // Five cells remain from 250 on, so they hold the low five bytes, 04 to 08.
    EXPECT_EQ(b[250], 0x04);
    EXPECT_EQ(b[254], 0x08);
    EXPECT_THROW(b.fill_location({2, 253, 3}, 0), std::out_of_range);
    // The fill throws when it reaches 255, but the cells before it have already been set and are
    // not rolled back.
    EXPECT_EQ(b[254], 0x00);
    EXPECT_THROW((bank_location{0, 250, 10}.get_cell(5)), std::out_of_range);

    base_memory_bank t(0);
    t[0] = 10;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(t.get_bytes(bytes, 3, -1), 10);
    // The returned number is the end and is not itself included: 10 - 3 gives 7 bytes. Without a
    // value in cell 0 the end is 255, and 255 - 3 gives 252.
    EXPECT_EQ(bytes.size(), 7u);
    t[0].reset();
    EXPECT_EQ(t.get_bytes(bytes, 3, -1), 255);
    EXPECT_EQ(bytes.size(), 252u);
}

TEST(BankAccessors, ChangedCellsAreThoseThatDiffer)
{
    base_memory_bank a(3), b(3);
    a[1] = 1;
    a[2] = 2;
    b[2] = 3;
    b[4] = 4;
    const base_memory_bank d = a.changed_cells(b);
    // The difference holds the new values to write, so a cell that the edit lacks is left out and
    // does not count as a deletion.
    EXPECT_FALSE(d[1].has_value());  // absent in the edit: no value to write
    EXPECT_EQ(d[2], 3);
    EXPECT_EQ(d[4], 4);
    EXPECT_TRUE(a.changed_cells(a) == base_memory_bank(3));
}

}  // namespace
