// Cell lists and locations of the control-device families on the simulated
// 24-bit control device, every frame recorded as the send path logs it.

#include <gtest/gtest.h>

#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/simulation/sim_dali24_device.h"

namespace {

using texts = std::vector<std::string>;

// A network that is a line of the multi-line gateway.
class gateway_line_network : public CDALINetwork {
public:
    // This answer is the only difference from a plain network, and it is what makes the device
    // count as behind the gateway. The write path then sends cells through the device's pointer
    // instead of naming the cell in each frame.
    int get_node_kind() const override { return node_kind::gateway_line; }
};

// Holds one simulated device at short address 5 with banks 3 to 5 filled and locked. Tests compare
// the exact frames on the bus and then look into the device, so both the traffic and its effect
// are covered. The address byte used throughout is 0x0B, which is 5 << 1 | 1.
struct control_bench {
    // The flag only picks the network type; device, banks and bus are the same either way, so
    // differences in the frames come from the gateway alone.
    explicit control_bench(bool behind_gateway = false)
        : network(behind_gateway ? std::make_shared<gateway_line_network>() : std::make_shared<CDALINetwork>())
    {
        bus->slow_mode = false;
        auto owned = std::make_unique<SimDALI24BitDevice>();
        sim = owned.get();
        sim->set_short_address(5);
        sim->get_or_create_bank(0)[2] = 40;  // banks up to 40 exist
        for (uint8_t bank = 3; bank <= 5; ++bank) {
            DALI2MemoryBank& b = sim->get_or_create_bank(bank);
            b[0] = 0x20;
            b[1] = 0;
            b[2] = 0xFF;
            // The high digit is the bank and the low digit the cell's low four bits: bank 3 cell 8
            // holds 0x38. Cells 16 apart share a value, so cell 0x14 holds 0x34 just like cell 4.
            for (unsigned c = 3; c <= 0x20; ++c) b[c] = static_cast<uint8_t>(bank << 4 | (c & 0x0F));
        }
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 5, device_class::dali2_control_device);
    }
    texts sent() const { return bus->texts(); }
    // A cell the device does not have comes back as 0xEE, which the fill values 0x30 to 0x5F can't
    // be mistaken for.
    uint8_t cell(uint8_t bank, uint8_t c) { return sim->get_or_create_bank(bank)[c].value_or(0xEE); }
    bool locked(uint8_t bank) { return cell(bank, 2) == 0xFF; }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network;
    device_ptr device;
    SimDALI24BitDevice* sim = nullptr;
};

// Points at cell 2 of bank 3, enables writing with a command that must be sent twice, then writes
// 0x55 through the pointer. The write moves the pointer on to cell 3.
const texts unlock3 = {"D24 C70302", "D24x2 0BFE15", "D24 C12055"};
// The pointer is set again because the cell writes may have moved it away from the lock byte.
const texts relock3 = {"D24 C70302", "D24x2 0BFE15", "D24 C120FF"};

// Values are 0xA0 plus the cell number. Cell 7 is left out so that the list has a gap, and cell 2
// has no value.
DALI2MemoryBank bank3_image()
{
    DALI2MemoryBank image(3);
    image[4] = 0xA4;
    image[5] = 0xA5;
    image[6] = 0xA6;
    image[8] = 0xA8;
    return image;
}
// Out of order on purpose: the frames must still go out by ascending cell.
const std::vector<bank_cell_address> cells_4568 = {{3, 8}, {3, 4}, {3, 6}, {3, 5}};

TEST(CellTransfer, ListWriteBehindTheGatewayLocatesOnlyWhereARunBreaks)
{
    control_bench b(true);
    ASSERT_TRUE(b.device->is_behind_hollin_gateway());
    DALI2MemoryBank image = bank3_image();
    ASSERT_TRUE(write_bank_cells_dali24(*b.device, image, 0x0B, cells_4568));
    // The unlock leaves the pointer at 3, so cell 4 needs a pointer frame. Cells 5 and 6 follow by
    // themselves, and the gap at 7 calls for another frame before 8.
    EXPECT_EQ(b.sent(), (unlock3 + texts{"D24 C70304", "D24 C120A4", "D24 C120A5", "D24 C120A6", "D24 C70308",
                                        "D24 C120A8"} + relock3));
    for (uint8_t c : {4, 5, 6, 8}) EXPECT_EQ(b.cell(3, c), 0xA0 | c);
    EXPECT_EQ(b.cell(3, 7), 0x37);
    EXPECT_TRUE(b.locked(3));
    // The writer also keeps the caller's image in step with the lock byte: it had no value before
    // and now holds the relock value.
    EXPECT_EQ(image[2], 0xFF);
}

TEST(CellTransfer, DirectListWriteSendsNoPointerFramesBetweenUnlockAndRelock)
{
    control_bench b;
    DALI2MemoryBank image = bank3_image();
    ASSERT_TRUE(write_bank_cells_dali24(*b.device, image, 0x0B, cells_4568));
    // Each frame names its cell (C5, cell, value), so the gap at 7 costs nothing extra.
    EXPECT_EQ(b.sent(), (unlock3 + texts{"D24 C504A4", "D24 C505A5", "D24 C506A6", "D24 C508A8"} + relock3));
    EXPECT_EQ(b.cell(3, 8), 0xA8);
    EXPECT_TRUE(b.locked(3));
}

TEST(CellTransfer, CellsWithoutAValueAreNotSentAndAnEmptyListSendsNothing)
{
    control_bench b;
    DALI2MemoryBank image = bank3_image();
    // The cell stays in the list but loses its value, which must mean skip and not write zero.
    image[5].reset();
    ASSERT_TRUE(write_bank_cells_dali24(*b.device, image, 0x0B, cells_4568));
    EXPECT_EQ(b.sent(), (unlock3 + texts{"D24 C504A4", "D24 C506A6", "D24 C508A8"} + relock3));
    EXPECT_EQ(b.cell(3, 5), 0x35);

    b.bus->sent.clear();
    EXPECT_TRUE(write_bank_cells_dali24(*b.device, image, 0x0B, {}));
    DALI2MemoryBank empty(3);
    // A list without any value counts as done, and the bank is not even unlocked for it.
    EXPECT_TRUE(write_bank_cells_dali24(*b.device, empty, 0x0B, cells_4568));
    EXPECT_TRUE(b.sent().empty());
}

TEST(CellTransfer, RefusedWithoutAFrame)
{
    control_bench b;
    DALI2MemoryBank image = bank3_image();
    const bank_cell_address other_bank[] = {{3, 4}, {4, 5}};
    const bank_cell_address lock_byte[] = {{3, 2}, {3, 4}};
    // The span does not own its cells, so the arrays above have to live as long as the cases.
    struct refusal {
        const char* what;
        uint8_t address_byte;
        std::span<const bank_cell_address> cells;
    };
    // 0x0D is address 6 (6 << 1 | 1) while the device sits at 5, and 0x81 is group 0. The last
    // case has the right address but cells from two banks.
    const refusal cases[] = {
        {"broadcast byte", 0xFF, cells_4568},
        {"another device's address", 0x0D, cells_4568},
        {"a group", 0x81, cells_4568},
        {"a cell of another bank", 0x0B, other_bank},
    };
    for (const refusal& r : cases) {
        EXPECT_FALSE(write_bank_cells_dali24(*b.device, image, r.address_byte, r.cells)) << r.what;
        EXPECT_EQ(read_bank_cell_list(*b.device, image, r.address_byte, r.cells, true).ok, 0) << r.what;
    }
    // The lock byte is given a value so that the refusal must come from cell 2 being in the list
    // and not from a missing value.
    image[2] = 0x55;
    EXPECT_FALSE(write_bank_cells_dali24(*b.device, image, 0x0B, lock_byte));
    EXPECT_TRUE(b.sent().empty());

    // A device without a short address is never reached by broadcast.
    b.device->short_address = 255;
    EXPECT_EQ(get_dali_address_byte(b.device), 255);
    EXPECT_FALSE(write_device_bank_cells(b.device, image, cells_4568));
    EXPECT_FALSE(read_device_bank_cell_list(*b.device, image, cells_4568));
    EXPECT_TRUE(b.sent().empty());

    b.device->device_class = 5;  // a Korrel device
    EXPECT_THROW(get_dali_address_byte(b.device), std::runtime_error);
    // The address lookup throws for this class, but the read reports false instead of letting the
    // exception out.
    EXPECT_FALSE(read_device_bank_cell_list(*b.device, image, cells_4568));
    EXPECT_TRUE(b.sent().empty());
}

TEST(CellTransfer, ThreeWrongAnswersFailTheListWhichIsRelocked)
{
    control_bench b;
    DALI2MemoryBank image = bank3_image();
    // Cell 5 does not exist on the device: no attempt is answered.
    b.sim->get_or_create_bank(3)[5].reset();
    EXPECT_FALSE(write_bank_cells_dali24(*b.device, image, 0x0B, cells_4568));
    const texts s = b.sent();
    // The missing cell is tried three times, then the list is given up.
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24 C505A5"), 3);
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24 C506A6"), 0);  // the cells after it are not written
    // The relock has to be the last thing sent, even though the write failed.
    EXPECT_EQ((texts(s.end() - 3, s.end())), relock3);
    EXPECT_TRUE(b.locked(3));
}

TEST(CellTransfer, AbortMidWriteRelocksAndPassesOut)
{
    control_bench b;
    DALI2MemoryBank image = bank3_image();
    b.bus->before = [&](size_t index) {
        // The unlock comes first, so at this index the abort strikes among the cell writes, while
        // the bank is open.
        if (index == 4) b.bus->abort_flag = true;
    };
    EXPECT_THROW(write_bank_cells_dali24(*b.device, image, 0x0B, cells_4568), DALIOperationAborted);
    // The flag is still set here, so the relock has to get through in spite of the abort.
    EXPECT_TRUE(b.locked(3));
    EXPECT_EQ(b.cell(3, 8), 0x38);
}

TEST(CellTransfer, ClockFormLocatesTheFirstCellAfterTheUnlock)
{
    control_bench b(true);
    DALI2MemoryBank image(3);
    image[3] = 0x99;
    cell_write_form clock;
    // After the unlock the pointer already stands at cell 3. This form sets it again anyway, while
    // the default form in the second half relies on it and saves the frame.
    clock.locate_after_unlock = true;
    const bank_cell_address cell3[] = {{3, 3}};
    ASSERT_TRUE(write_bank_cells_dali24(*b.device, image, 0x0B, cell3, clock));
    EXPECT_EQ(b.sent(), (unlock3 + texts{"D24 C70303", "D24 C12099"} + relock3));
    b.bus->sent.clear();
    ASSERT_TRUE(write_bank_cells_dali24(*b.device, image, 0x0B, cell3));
    EXPECT_EQ(b.sent(), (unlock3 + texts{"D24 C12099"} + relock3));
}

TEST(CellTransfer, MemoryCellsWalkTheBanksInOrder)
{
    control_bench b;
    // Neither banks nor cells are in order. The writer must finish bank 4 with cells 3 and 7,
    // relock it, and only then open bank 5.
    const bank_cell_value cells[] = {{5, 3, 1}, {4, 7, 2}, {4, 3, 9}};
    ASSERT_TRUE(write_dali24_memory_cells(*b.device, 0x0B, cells));
    // Here the bank is chosen by C131 alone and the lock byte is written directly as cell 2, so no
    // pointer frame is needed.
    EXPECT_EQ(b.sent(), (texts{"D24 C13104", "D24x2 0BFE15", "D24 C50255", "D24 C50309", "D24 C50702",
                               "D24 C502FF", "D24 C13105", "D24x2 0BFE15", "D24 C50255", "D24 C50301",
                               "D24 C502FF"}));
    EXPECT_EQ(b.cell(4, 3), 9);
    EXPECT_EQ(b.cell(4, 7), 2);
    EXPECT_EQ(b.cell(5, 3), 1);
    EXPECT_TRUE(b.locked(4));
    EXPECT_TRUE(b.locked(5));

    b.bus->sent.clear();
    EXPECT_TRUE(write_dali24_memory_cells(*b.device, 0x0B, {}));
    EXPECT_TRUE(b.sent().empty());

    // Three misses on a cell still relock the bank.
    b.sim->get_or_create_bank(4)[7].reset();
    EXPECT_FALSE(write_dali24_memory_cells(*b.device, 0x0B, cells));
    EXPECT_TRUE(b.locked(4));
    EXPECT_EQ(b.cell(5, 3), 1);  // bank 5 was not reached
    const texts s = b.sent();
    EXPECT_EQ(s.back(), "D24 C502FF");
    // This count is the real proof that bank 5 was not opened, since cell 3 already holds 1 from
    // the first write.
    EXPECT_EQ(std::count(s.begin(), s.end(), "D24 C13105"), 0);
}

TEST(CellTransfer, SingleMemoryCellEnablesOnce)
{
    control_bench b;
    // The caller keeps this flag across calls. The first call sends the enable command and sets
    // it; later calls skip the command but still select the bank each time.
    bool enabled = false;
    ASSERT_TRUE(write_dali24_memory_cell(*b.device, 0x0B, {4, 2, 0x55}, enabled));
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(write_dali24_memory_cell(*b.device, 0x0B, {4, 9, 0x42}, enabled));
    // Unlike the list writer, this call takes the lock byte as an ordinary cell, so unlocking and
    // relocking are up to the caller.
    ASSERT_TRUE(write_dali24_memory_cell(*b.device, 0x0B, {4, 2, 0xFF}, enabled));
    EXPECT_EQ(b.sent(), (texts{"D24 C13104", "D24x2 0BFE15", "D24 C50255", "D24 C13104", "D24 C50942",
                               "D24 C13104", "D24 C502FF"}));
    EXPECT_EQ(b.cell(4, 9), 0x42);
    EXPECT_TRUE(b.locked(4));
}

TEST(CellTransfer, ListReadSortsReadsCellZeroAndChecksThePointerOnce)
{
    control_bench b;
    DALI2MemoryBank image(3);
    const bank_cell_address cells[] = {{3, 0x31}, {3, 0x14}, {3, 0x32}};
    // The bank ended at 0x20, so it is extended to hold 0x31 and 0x32. The new cells contain their
    // own number.
    b.sim->get_or_create_bank(3)[0] = 0x40;
    for (unsigned c = 0x21; c <= 0x40; ++c) b.sim->get_or_create_bank(3)[c] = static_cast<uint8_t>(c);
    const bank_read_status s = read_device_bank_cell_list_status(*b.device, image, cells);
    ASSERT_EQ(s.ok, 1);
    // The status describes the last cell read, after sorting: 0x32, although 0x14 stood in the
    // middle of the list.
    EXPECT_EQ(s.offset, 0x32);
    EXPECT_EQ(s.value, 0x32);
    // Cell 0 comes first, then 0x14 and 0x31 each after a pointer frame, and 0x32 straight after
    // 0x31. One pointer query closes the whole list.
    EXPECT_EQ(b.sent(), (texts{"D24 C70300", "D24 0BFE3C", "D24 C70314", "D24 0BFE3C", "D24 C70331", "D24 0BFE3C",
                               "D24 0BFE3C", "D24 0BFE36"}));
    EXPECT_EQ(image[0], 0x40);
    EXPECT_EQ(image[0x14], 0x34);
    EXPECT_EQ(image[0x32], 0x32);
}

TEST(CellTransfer, WrongPointerAnswerChangesNothing)
{
    control_bench b;
    DALI2MemoryBank image(3);
    image[0x10] = 0x77;
    const bank_cell_address cells[] = {{3, 4}, {3, 5}};
    // Something moves the device's pointer just before the check.
    b.bus->before = [&](size_t) {
        // Reading cells 4 and 5 should leave the pointer at 6. Moving it to 0x40 makes the closing
        // query disagree.
        if (!b.bus->sent.empty() && b.bus->sent.size() == 4) b.sim->device_variables[device_cell::dtr0] = 0x40;
    };
    EXPECT_EQ(read_device_bank_cell_list_status(*b.device, image, cells).ok, 0);
    EXPECT_EQ(b.sent().back(), "D24 0BFE36");
    // Cells 0 and 4 may have been answered already, but nothing is stored until the pointer query
    // agrees, so old values survive too.
    EXPECT_FALSE(image[0].has_value());
    EXPECT_FALSE(image[4].has_value());
    EXPECT_EQ(image[0x10], 0x77);
}

TEST(CellTransfer, ReaderKeepsThePositionAcrossReads)
{
    control_bench b;
    DALI2MemoryBank image(4);
    // The reader holds the position and a plain pointer to the image, so the image must outlive
    // it. It starts with no known position and has to set the pointer on its first read.
    bank_cell_reader reader{unknown_dtr_position, &image};
    ASSERT_TRUE(reader.read_range(*b.device, {4, 3, 2}));
    const size_t first = b.sent().size();
    ASSERT_TRUE(reader.read_range(*b.device, {4, 5, 2}));
    const texts all = b.sent();
    const texts second(all.begin() + static_cast<long>(first), all.end());
    // The first range covered cells 3 and 4 and left the pointer at 5, just where this one begins.
    // Neither a pointer frame nor another read of cell 0 is needed.
    EXPECT_EQ(second, (texts{"D24 0BFE3C", "D24 0BFE3C", "D24 0BFE36"}));
    EXPECT_EQ(image[6], 0x46);

    b.bus->sent.clear();
    EXPECT_TRUE(reader.read_range(*b.device, {4, 9, 0}));
    // Six cells from 250 would take in cell 255, which is out of range. An empty range, by
    // contrast, is fine and sends nothing.
    EXPECT_THROW(reader.read_range(*b.device, {4, 250, 6}), std::out_of_range);
    EXPECT_TRUE(b.sent().empty());

    // A position in another bank counts as unknown: DTR1:DTR0 again.
    DALI2MemoryBank other(3);
    other[0] = 0x20;
    // Swapping the image switches the bank, while the remembered position still belongs to bank 4.
    reader.image = &other;
    ASSERT_TRUE(reader.read_range(*b.device, {3, 7, 1}));
    EXPECT_EQ(b.sent().front(), "D24 C70307");
}

TEST(CellTransfer, AddressingFormsAndGearCommandFrames)
{
    struct form_case {
        uint8_t byte;
        bool dali24;
        int form;
        int address;
    };
    // In the 24-bit form address 5 is 5 << 1 | 1 = 0x0B; the 16-bit case uses 0x0A, with the
    // lowest bit clear. Group 2 is 0x80 | 2 << 1 | 1 = 0x85 in both. Bytes that fit no form come
    // back unchanged as the address.
    const form_case forms[] = {
        {0x0B, true, bank_addressing_form::short_address, 5},  {0x85, true, bank_addressing_form::group, 2},
        {0xFF, true, bank_addressing_form::broadcast, 0},      {0xFD, true, bank_addressing_form::broadcast_unaddressed, 0},
        {0xFB, true, bank_addressing_form::other, 0xFB},       {0x0A, false, bank_addressing_form::short_address, 5},
        {0x85, false, bank_addressing_form::group, 2},          {0xFE, false, bank_addressing_form::broadcast, 0},
        {0xFC, false, bank_addressing_form::broadcast_unaddressed, 0}, {0xA3, false, bank_addressing_form::other, 0xA3},
    };
    for (const form_case& c : forms) {
        const bank_addressing a = c.dali24 ? addressing_of_dali24_byte(c.byte) : addressing_of_dali16_byte(c.byte);
        // The cast makes the message print a number, since a uint8_t would be printed as a
        // character.
        EXPECT_EQ(a.form, c.form) << int(c.byte);
        EXPECT_EQ(a.address, c.address) << int(c.byte);
    }

    const dali16_bit_frame a = make_dali16_command_frame(0x2A, 0x05, 8);
    EXPECT_TRUE(a.valid);
    // The address byte is the high half and the command the low half.
    EXPECT_EQ(a.frame_word, 0x052A);
    EXPECT_EQ(a.device_type, 8);
    EXPECT_TRUE(a.send_twice);
    EXPECT_FALSE(a.dtr.has_value());
    const dali16_bit_frame q = make_dali16_command_frame(0x90, 0xFE, 0);
    // A command needs the lowest address bit set, so broadcast 0xFE goes out as 0xFF.
    EXPECT_EQ(q.frame_word, 0xFF90);
    EXPECT_FALSE(q.send_twice);
    // 0xA3 is no address a command can go to, so the frame is marked invalid.
    EXPECT_FALSE(make_dali16_command_frame(0x90, 0xA3, 0).valid);
}

}  // namespace
