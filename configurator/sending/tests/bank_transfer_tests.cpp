/*
 * Checks how memory banks are read over the bus, down to the exact frames sent, and tests the
 * grid, number, range and network-lookup helpers beside it. The fixture sends each frame of a
 * scripted network to a simulated device, so a read runs against real pointer registers and stored
 * cells, while the bus keeps the frames as log texts. A test fills a bank, runs a read through the
 * fixture's helper and compares wire texts, result and image. The frame width follows the device
 * class, and several tests run the same case in both widths. The last two tests need no bus.
 */
#include <gtest/gtest.h>

#include "configurator/sending/bank_tool.h"
#include "configurator/sending/network_list.h"
#include "configurator/sending/tests/test_dali_device.h"
#include "configurator/sending/tests/scripted_bus.h"

namespace {

using texts = std::vector<std::string>;

texts repeat(const std::string& text, size_t count) { return texts(count, text); }

// The left operand is taken by value, so the appended copy can be returned and neither argument
// changes; the expected frame lists are chained from it.
texts operator+(texts a, const texts& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The scripted network with a fake device at short address 3 behind it.
class BankTransfer : public ::testing::Test {
protected:
    // The bus asks this function only while its queue of ready results is empty, which holds
    // throughout this fixture. An override that returns nullopt lets the frame go on to the
    // simulated device, so a test can falsify one kind of answer and leave the rest real.
    void SetUp() override
    {
        n.bus->answer = [this](const wire_frame& w) {
            if (override_answer) {
                if (auto r = override_answer(w)) return *r;
            }
            // One device stands for a gear or a control device, whichever
            // frame width the test addresses it with.
            device.control_device = w.type == test_dali_device::control_frame_type;
            return device.process_frame(w.type, w.data, w.flags, w.address, w.dtr_dt);
        };
    }
    // The hooks outlive a test, and one test installs a lambda that captures its own local
    // variables by reference, so they must be emptied before the next test sends.
    void TearDown() override { send_hooks() = {}; }

    // Cell 0 holds the last location, and cell c holds 0x10 + c cut to eight bits: cell 5 gives
    // 0x15, cell 254 gives 0x0E. Cell 255 is not filled even when last is 255. Cells from an
    // earlier, longer fill stay unless the banks are cleared first.
    void fill_bank(uint8_t bank, uint8_t last)
    {
        auto& cells = device.banks[bank].cells;
        cells[0] = last;
        for (unsigned c = 1; c <= std::min<unsigned>(last, 254); ++c) cells[c] = static_cast<uint8_t>(0x10 + c);
    }
    void make_control_device() { n.device->device_class = device_class::dali2_control_device; }
    bool dali24() const { return n.device->device_class == device_class::dali2_control_device; }

    // An empty list asks for the whole bank. The default start is no usable pointer position, so
    // the read begins by setting the pointer registers. 0xFB is the own-address placeholder, which
    // reaches the wire as 07 for short address 3.
    bank_read_result read(base_memory_bank& image, std::vector<bank_location> list = {},
                          bank_location start = {0xFF, 0xFF})
    {
        bank_read_result out;
        read_memory_bank_cells(out, *n.device, image, 0xFB, std::move(list), dali24(), start);
        return out;
    }

    scripted_network n;
    // Must match the short address that scripted_network gives its device; 3 * 2 + 1 is the 07 in
    // the expected frames.
    test_dali_device device{3};
    std::function<std::optional<int>(const wire_frame&)> override_answer;
};

}  // namespace

TEST_F(BankTransfer, WholeBankReadSendsOneQueryPerCellAfterThePointerSetUp)
{
    struct row {
        bool dali24;
        uint8_t last;
        texts wire;
    };
    // With last location 5 there are six queries: cell 0 first, which tells the length, then cells
    // 1 to 5. The closing 98 or 36 query compares the pointer with the number of cells read. The
    // 16-bit form needs two frames to set bank and cell, the 24-bit form one.
    const std::vector<row> rows{
        {false, 5, texts{"D16 C300", "D16 A300"} + repeat("D16 07C5", 6) + texts{"D16 0798"}},
        {true, 5, texts{"D24 C70000"} + repeat("D24 07FE3C", 6) + texts{"D24 07FE36"}},
        // Cells 1 .. last hold one location only: no pointer check.
        {false, 1, texts{"D16 C300", "D16 A300"} + repeat("D16 07C5", 2)},
        {true, 0, texts{"D24 C70000", "D24 07FE3C"}},
    };
    for (const row& r : rows) {
        // Filling does not erase, so without this the cells of a longer row would remain behind a
        // shorter one.
        device.banks.clear();
        fill_bank(0, r.last);
        n.bus->sent.clear();
        n.device->device_class = r.dali24 ? device_class::dali2_control_device : device_class::control_gear;
        DALI2MemoryBank image(0);
        const bank_read_result result = read(image);
        EXPECT_EQ(n.bus->texts(), r.wire);
        EXPECT_EQ(result.success, 1);
        EXPECT_EQ(result.last, (bank_location{0, r.last}));
        // For last location 0 the last cell read is cell 0 itself, so the value is 0 and not 0x10.
        EXPECT_EQ(result.value, r.last ? 0x10 + r.last : 0);
        // 0xEE matches none of the expected values, so a cell missing from the image fails the
        // comparison instead of passing by chance.
        EXPECT_EQ(image[0].value_or(0xEE), r.last);
        EXPECT_EQ(image[r.last].value_or(0xEE), r.last ? 0x10 + r.last : 0);
        EXPECT_FALSE(image[r.last + 1].has_value());
    }
}

TEST_F(BankTransfer, BankWhoseLastLocationIs255IsReadUpTo254)
{
    fill_bank(1, 0xFF);
    DALI2MemoryBank image(1);
    const bank_read_result result = read(image);
    const texts wire = n.bus->texts();
    // 255 queries cover cells 0 to 254; location 255 is not asked for although cell 0 announces
    // it.
    EXPECT_EQ(std::count(wire.begin(), wire.end(), "D16 07C5"), 255);
    EXPECT_EQ(wire.front(), "D16 C301");
    EXPECT_EQ(result.success, 1);
    EXPECT_EQ(result.last.cell, 254);
    EXPECT_EQ(image[254].value_or(0), static_cast<uint8_t>(0x10 + 254));
}

TEST_F(BankTransfer, ListedCellsSetThePointerOnlyAtGaps)
{
    fill_bank(0, 12);
    DALI2MemoryBank image(0);
    // The list is given backwards and without cell 0, yet cell 0 is read first and the rest in
    // rising order. After cell 0 the pointer is at 1, so cell 3 needs A303; cell 4 follows by
    // itself; cell 9 needs A309 because the pointer is at 5.
    const bank_read_result result = read(image, {{0, 9}, {0, 4}, {0, 3}});
    EXPECT_EQ(n.bus->texts(), (texts{"D16 C300", "D16 A300", "D16 07C5", "D16 A303", "D16 07C5", "D16 07C5",
                                     "D16 A309", "D16 07C5", "D16 0798"}));
    EXPECT_EQ(result.success, 1);
    EXPECT_EQ(result.last, (bank_location{0, 9}));
    EXPECT_FALSE(image[5].has_value());
    EXPECT_EQ(image[9].value_or(0), 0x19);
}

TEST_F(BankTransfer, ReadContinuesFromAKnownPointerAndReloadsDtr1ForAnotherBank)
{
    fill_bank(0, 12);
    fill_bank(1, 12);
    DALI2MemoryBank image(0);
    // A length already in the image spares the query of cell 0 for a listed read.
    image[0] = 12;
    // The start passed below names cell 5 as the last one accessed, so the device's pointer must
    // already be at 6 in bank 0 for the read to work without a set-up.
    device.dtr1 = 0;
    device.dtr0 = 6;
    read(image, {{0, 6}, {0, 7}}, {0, 5});
    EXPECT_EQ(n.bus->texts(), (texts{"D16 07C5", "D16 07C5", "D16 0798"}));

    n.bus->sent.clear();
    DALI2MemoryBank other(1);
    other[0] = 12;
    // The start would fit cell 6, but it belongs to bank 0, so both registers are loaded again. A
    // single location is read, hence no pointer check at the end.
    const bank_read_result result = read(other, {{1, 6}}, {0, 5});
    EXPECT_EQ(n.bus->texts(), (texts{"D16 C301", "D16 A306", "D16 07C5"}));
    EXPECT_EQ(other[6].value_or(0), 0x16);
    EXPECT_EQ(result.success, 1);
}

TEST_F(BankTransfer, GarbledCellIsReadAgainWithThePointerSetAgain)
{
    struct row {
        bool dali24;
        texts retry;
    };
    // A failed read may have moved the pointer on, so each retry puts it back to 3. In 16-bit form
    // this travels as a DTR preset in the query's own message; in 24-bit form it is a separate
    // C130 frame.
    const std::vector<row> rows{
        {false, {"D16 07C5", "D16 DTR(03) 07C5", "D16 DTR(03) 07C5"}},
        {true, {"D24 07FE3C", "D24 C13003", "D24 07FE3C", "D24 C13003", "D24 07FE3C"}},
    };
    fill_bank(0, 5);
    device.banks[0].cells[3] = 0x42;
    for (const row& r : rows) {
        n.bus->sent.clear();
        n.device->device_class = r.dali24 ? device_class::dali2_control_device : device_class::control_gear;
        // Two garbled results leave the third attempt to deliver the stored 0x42.
        device.read_faults[{0, 3}] = {-3, -3};
        DALI2MemoryBank image(0);
        const bank_read_result result = read(image);
        const texts wire = n.bus->texts();
        // Index of the query of cell 0: one set-up frame precedes it in 24-bit form, two in 16-bit
        // form. Adding 3 gives the query of cell 3.
        const size_t first_read = r.dali24 ? 1 : 2;
        // Stops the test before the iterators below could run past the end of a wire that is too
        // short.
        ASSERT_GT(wire.size(), first_read + 3 + r.retry.size());
        EXPECT_EQ(texts(wire.begin() + first_read + 3, wire.begin() + first_read + 3 + r.retry.size()), r.retry);
        EXPECT_EQ(result.success, 1);
        EXPECT_EQ(image[3].value_or(0), 0x42);
    }
}

TEST_F(BankTransfer, FailedReadLeavesTheImageUntouched)
{
    fill_bank(0, 5);
    device.banks[0].cells[2].reset();  // does not answer: absent, not an error
    DALI2MemoryBank good(0);
    ASSERT_EQ(read(good).success, 1);
    EXPECT_FALSE(good[2].has_value());

    DALI2MemoryBank image(0);
    // The earlier contents differ from the bank's, so a partial write would show. The row without
    // cell 0 must fail even though the image already has a value there: a whole-bank read asks for
    // the length again.
    image[0] = 0x99;
    image[7] = 0x01;
    const DALI2MemoryBank before = image;
    struct row {
        const char* what;
        std::function<void()> fault;
    };
    const std::vector<row> rows{
        {"cell garbled three times", [&] { device.read_faults[{0, 4}] = {-3, -3, -3}; }},
        {"pointer check", [&] {
             // Only the pointer check, low byte 0x98, is falsified. After cells 0 to 5 the pointer
             // should be 6, so 0x33 makes the read fail although every cell was delivered.
             override_answer = [](const wire_frame& w) -> std::optional<int> {
                 if ((w.data & 0xFF) == 0x98) return 0x33;
                 return std::nullopt;
             };
         }},
        {"cell 0 absent", [&] { device.read_faults[{0, 0}] = {-2}; }},
    };
    for (const row& r : rows) {
        // Both ways of scripting a fault are reset, so that each row fails for its own reason
        // alone.
        device.read_faults.clear();
        override_answer = nullptr;
        r.fault();
        const bank_read_result result = read(image);
        EXPECT_EQ(result.success, 0) << r.what;
        EXPECT_TRUE(image == before) << r.what;
    }
}

TEST_F(BankTransfer, ReadTaskFillsTheToolImageInsideADeviceSession)
{
    fill_bank(0, 3);
    int sessions = 0;
    // The returned pointer stands for the open session; the test needs only that it is not null.
    send_hooks().open_device_io_session = [&](const device_ptr& d, bool quiet) -> std::shared_ptr<void> {
        EXPECT_EQ(d, n.device);
        EXPECT_TRUE(quiet);
        ++sessions;
        return std::make_shared<int>(0);
    };
    DALI2MemoryBank image(0);
    EXPECT_EQ(read_bank_task(n.device, image, true), bank_task_done);
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(image[3].value_or(0), 0x13);

    // Without the session helpers the network's own quiet mode is used.
    send_hooks().open_device_io_session = nullptr;
    n.bus->sent.clear();
    EXPECT_EQ(read_bank_task(n.device, image, true), bank_task_done);
    const texts wire = n.bus->texts();
    // The quiet mode brackets the whole transfer: its first start frame opens the wire and its
    // last end frame closes it.
    EXPECT_EQ(wire.front(), "D16x2 A500");
    EXPECT_EQ(wire.back(), "D24x2 FFFE1E");

    // Without any bank the query of cell 0 gets no answer, and the task reports failure instead of
    // an empty image.
    device.banks.clear();
    EXPECT_EQ(read_bank_task(n.device, image, false), bank_task_failed);
}

TEST(BankGrid, HighlightsEditsAndKeys)
{
    mem_bank_grid_model grid;
    grid.highlight(2, 5);
    EXPECT_EQ(grid.text_colour(2, 5), std::optional<uint32_t>(0x00F95809));
    EXPECT_EQ(grid.font_weight(2, 5), 700);
    // The swapped pair shows that row and column are not interchanged.
    EXPECT_EQ(grid.text_colour(5, 2), std::nullopt);
    EXPECT_EQ(grid.font_weight(5, 2), mem_bank_grid_model::normal_weight);
    EXPECT_TRUE(grid.clear_highlights());
    EXPECT_EQ(grid.highlight_count(), 0u);

    struct edit_row {
        int row, column;
        std::wstring text;
        bool editable;
    };
    // In row 0 column 3 is locked and column 4 is open, while row 1 can be edited from column 0. A
    // cell without text cannot be edited.
    for (const edit_row& r : std::vector<edit_row>{
             {0, 3, L"FF", false}, {0, 4, L"FF", true}, {1, 0, L"FF", true}, {3, 7, L"", false}})
        EXPECT_EQ(mem_bank_grid_model::can_edit(r.row, r.column, r.text), r.editable) << r.row << "," << r.column;

    using action = mem_bank_grid_model::key_action;
    for (wchar_t c : std::wstring(L"09afAF")) EXPECT_EQ(mem_bank_grid_model::on_char(c), action::edit_with_digit);
    EXPECT_EQ(mem_bank_grid_model::on_char(L' '), action::grid_edit);
    // The letter g is the first one past the hexadecimal digits, in either case.
    for (wchar_t c : std::wstring(L"gG-\r")) EXPECT_EQ(mem_bank_grid_model::on_char(c), action::default_handling);

    EXPECT_EQ(mem_bank_grid_model::begin_edit(1, L"ab"), std::nullopt);
    const auto editor = mem_bank_grid_model::begin_edit(0, L"ab");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text, L"AB");
    EXPECT_EQ(editor->caret, 2u);
}

TEST(BankHelpers, NumbersRangesAndNetworks)
{
    struct number_row {
        std::wstring text;
        int base;
        std::optional<int32_t> value;
    };
    // 99999999999 does not fit 32 bits. The character U+0131 has the low byte 0x31, the code of
    // the digit 1, so a parser that cut characters to bytes would wrongly accept it.
    for (const number_row& r : std::vector<number_row>{{L"", 10, std::nullopt},
                                                       {L"-", 10, std::nullopt},
                                                       {L"12a", 10, std::nullopt},
                                                       {L"99999999999", 10, std::nullopt},
                                                       {L"-42", 10, -42},
                                                       {L"fe", 16, 0xFE},
                                                       {L"\u0131", 10, std::nullopt}})
        EXPECT_EQ(parse_wstring_int(r.text, r.base), r.value);

    EXPECT_EQ((bank_cell_range{2, 0, 9}.cells()).size(), 9u);
    // Starting at 250, five cells end at 254, the highest allowed; starting at 251 they would
    // reach 255, which throws.
    EXPECT_EQ((bank_cell_range{2, 250, 5}.cells()).back(), (bank_location{2, 254}));
    EXPECT_TRUE((bank_cell_range{2, 5, 0}.cells()).empty());
    EXPECT_THROW((bank_cell_range{2, 251, 5}.cells()), std::out_of_range);
    // Closing an empty range moves its start back by one, from 5 to 4, while a range that has
    // cells keeps its count.
    const bank_cell_range closed = bank_cell_range{2, 5, 0}.closed();
    EXPECT_EQ(closed.first, 4);
    EXPECT_EQ((bank_cell_range{2, 5, 3}.closed().count), 3);

    DALINetworkList list;
    auto gateway = std::make_shared<CDALINetwork>();
    auto line = std::make_shared<CDALINetwork>();
    gateway->add_child(line);
    line->set_parent(gateway);
    // Only the gateway is in the list, behind an unrelated network, so the line can be found only
    // by descending into the gateway's children.
    list.networks = {std::make_shared<CDALINetwork>(), gateway};
    std::shared_ptr<CDALINetwork> found;
    list.find_network_by_id(found, line->id);
    EXPECT_EQ(found, line);
    EXPECT_EQ(list.find_network_by_id(gateway->id), gateway);
    EXPECT_EQ(list.find_network_by_id(0xFFFFFFF0u), nullptr);

    // The line that holds a device is found before its gateway; a device of
    // the gateway itself gives the gateway.
    auto lamp = line->get_or_add_sub_device(0, 5, 0);
    auto own = gateway->get_or_add_sub_device(0, 7, 0);
    EXPECT_EQ(list.find_network_holding_device(lamp->id), line);
    EXPECT_EQ(list.find_network_holding_device(own->id), gateway);
    EXPECT_EQ(list.find_network_holding_device(0xFFFFFFF0u), nullptr);
    // The device itself from the first top-level network that holds it
    // (the gateway answers for its lines too).
    EXPECT_EQ(list.find_device(own->id), own);
    EXPECT_EQ(list.find_device(lamp->id), lamp);
    EXPECT_EQ(list.find_device(0xFFFFFFF0u), nullptr);
}
