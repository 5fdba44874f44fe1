// The memory bank tool against a simulated DALI-2 gear on the virtual bus:
// a whole bank read into the grid, a failed or cancelled read that leaves
// the grid as it was, and the bank-0 write that needs the profile's switches.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "configurator/model/frames.h"
#include "configurator/pages/clock_radio_bus/bus/memory_bank_tool.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/simulation/sim_dali2_gear.h"

namespace {

class MemoryBankTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unlock of bank 0 needs the maker's write-mode values; here it
        // only notes whom it was asked for.
        saved_unlock = send_hooks().unlock_bank0_manufacturer_area;
        send_hooks().unlock_bank0_manufacturer_area = [this](CDALINetwork&, bool dali24, int mode, int address) {
            unlocked.push_back({dali24 ? 24 : 16, mode, address});
            return true;
        };
        // Bank 0 reaching into the maker's area.
        DALI2MemoryBank& zero = b.sim->get_bank(0);
        zero.cells[0] = 0x85;
        for (unsigned c = 0x1B; c <= 0x85; ++c) zero.cells[c] = uint8_t(c >= 0x80 ? c - 0x70 : 0);
        tool = std::make_unique<MemoryBankToolDialog>(b.network);
        tool->tell = [this](const std::wstring& text) { told.push_back(text); };
        tool->preset_device(b.device);
    }
    void TearDown() override
    {
        send_hooks().unlock_bank0_manufacturer_area = saved_unlock;
        settings().mem_bank_tool_write_enable = false;
        settings().mem_bank_tool_bank0_write_enable = false;
    }
    QString cell(unsigned c) const { return tool->grid()->item(int(c / 16), int(c % 16))->text(); }
    void type_into(unsigned c, const QString& text) { tool->grid()->item(int(c / 16), int(c % 16))->setText(text); }
    DALI2MemoryBank& twin_bank0() { return b.sim->get_bank(0); }

    page_bench b;
    std::unique_ptr<MemoryBankToolDialog> tool;
    std::vector<std::wstring> told;
    std::vector<std::vector<int>> unlocked;
    decltype(send_hooks().unlock_bank0_manufacturer_area) saved_unlock;
};

TEST_F(MemoryBankTool, ReadsTheWholeBankIntoTheGridAndKeepsItWhenAReadFails)
{
    ASSERT_EQ(tool->devices()->count(), 1);
    EXPECT_EQ(tool->devices()->currentText(), QStringLiteral("A5 LED driver"));
    EXPECT_FALSE(tool->write_button()->isEnabled()) << "nothing read yet";

    ASSERT_TRUE(tool->read_bank());
    const DALI2MemoryBank& twin = twin_bank0();
    const unsigned last = twin[0].value();
    for (unsigned c : {0u, 3u, 0x1Au, 0x80u, last})
        EXPECT_EQ(cell(c), QString::asprintf("%02X", twin[c].value_or(0))) << c;
    EXPECT_TRUE(cell(last + 1).isEmpty()) << "beyond the last accessible location";
    // Row 0, columns 0..3 never take an edit; a cell with a value does.
    EXPECT_FALSE(tool->grid()->item(0, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(tool->grid()->item(1, 0)->flags() & Qt::ItemIsEditable);

    // A bank number out of range is refused before anything is sent.
    b.bus->clear();
    tool->bank_field()->setText("256");
    EXPECT_FALSE(tool->read_bank());
    EXPECT_TRUE(b.bus->sent().empty());
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().find(L"Invalid memory bank number"), std::wstring::npos);

    // Garbled answers: the read fails and the grid keeps bank 0.
    tool->bank_field()->setText("1");
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -3; };
    EXPECT_FALSE(tool->read_bank());
    EXPECT_NE(told.back().find(L"could not be read"), std::wstring::npos);
    EXPECT_EQ(tool->stored()->bank_number(), 0);
    EXPECT_EQ(cell(0), QString::asprintf("%02X", last));

    // Cancelled (an abort reached by a send): told as such, nothing taken.
    b.bus->intercept = [this](int, uint32_t) -> std::optional<int> {
        b.bus->abort_flag = true;
        return std::nullopt;
    };
    const size_t messages = told.size();
    EXPECT_FALSE(tool->read_bank());
    EXPECT_EQ(tool->status()->text(), QStringLiteral("Reading cancelled."));
    EXPECT_EQ(told.size(), messages);
    EXPECT_EQ(tool->stored()->bank_number(), 0);
}

TEST_F(MemoryBankTool, WritesBankZerosMakerAreaOnlyWithBothSwitchesOn)
{
    ASSERT_TRUE(tool->read_bank());
    const unsigned maker_cell = 0x80;
    ASSERT_FALSE(cell(maker_cell).isEmpty()) << "the twin's bank 0 reaches the maker area";
    const uint8_t wanted = 0x6B;
    type_into(maker_cell, QString::asprintf("%x", wanted));
    EXPECT_EQ(tool->edited()->cells[maker_cell], wanted);
    EXPECT_EQ(cell(maker_cell), QString::asprintf("%02X", wanted)) << "shown upper case";
    EXPECT_TRUE(tool->grid_model().is_highlighted(int(maker_cell / 16), int(maker_cell % 16)));
    // A value that is no byte is refused and the cell shows the edit copy.
    type_into(maker_cell + 1, QStringLiteral("1G"));
    EXPECT_EQ(tool->edited()->cells[maker_cell + 1], tool->stored()->cells[maker_cell + 1]);

    // Switched off: nothing is sent.
    EXPECT_FALSE(tool->write_button()->isEnabled());
    b.bus->clear();
    EXPECT_FALSE(tool->write_bank());
    EXPECT_TRUE(b.bus->sent().empty());
    settings().mem_bank_tool_write_enable = true;
    EXPECT_FALSE(tool->write_bank()) << "bank 0 has a switch of its own";
    EXPECT_TRUE(b.bus->sent().empty());

    settings().mem_bank_tool_bank0_write_enable = true;
    tool->bank_field()->setText("");  // the buttons follow the field
    tool->bank_field()->setText("0");
    EXPECT_TRUE(tool->write_button()->isEnabled());
    ASSERT_TRUE(tool->write_bank()) << (told.empty() ? std::string() : std::string(told.back().begin(), told.back().end()));
    EXPECT_EQ(unlocked, (std::vector<std::vector<int>>{{16, address_mode::short_address, 5}}));
    // The maker area from 0x80 on in one run, then bank 0 locked again.
    std::vector<uint32_t> words;
    for (const recording_bus::frame& f : b.bus->sent()) words.push_back(f.data & 0xFFFF);
    const auto at = std::find(words.begin(), words.end(), 0xA380u);
    ASSERT_NE(at, words.end());
    std::vector<uint32_t> writes;
    for (auto w = at; w != words.end(); ++w)
        if ((*w >> 8) == 0xC7) writes.push_back(*w & 0xFF);
    EXPECT_EQ(writes, (std::vector<uint32_t>{wanted, 0x11, 0x12, 0x13, 0x14, 0x15, 0xFF}));
    EXPECT_NE(std::find(at, words.end(), 0xA302u), words.end()) << "the lock byte addressed";
    EXPECT_EQ(tool->stored()->cells[maker_cell], wanted);
    EXPECT_FALSE(tool->grid_model().is_highlighted(int(maker_cell / 16), int(maker_cell % 16)));

    // Another bank in the field than the one read: only bank 0 is written,
    // and a bank read elsewhere goes to bank 0 only when the user agrees.
    tool->bank_field()->setText("1");
    b.bus->clear();
    EXPECT_FALSE(tool->write_bank());
    EXPECT_TRUE(b.bus->sent().empty());
    ASSERT_TRUE(tool->read_bank());
    tool->bank_field()->setText("0");
    std::wstring asked;
    tool->confirm = [&](const std::wstring& q) {
        asked = q;
        return false;
    };
    b.bus->clear();
    EXPECT_FALSE(tool->write_bank());
    EXPECT_NE(asked.find(L"bank 1"), std::wstring::npos);
    EXPECT_TRUE(b.bus->sent().empty());
}

}  // namespace
