// The dim-to-warm table editor of the two-channel dimmer against a
// simulated gear with the table bank: the rows it shows, edits by text and slider, the save
// that writes the table bank under the bus's token and only then changes
// the settings, failures and a cancel, and the question on closing.

#include <gtest/gtest.h>

#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configurator/pages/device_types/dim_to_warm_table_editor.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"

namespace {

namespace table = dim_to_warm_table;
// The simulated gear and the settings must agree on this number: the constructor below enters it
// as bank 0's last bank, as the key of the bank itself and in the cell of bank3_image that names
// the table bank.
constexpr uint8_t table_bank = 6;

// Three rows; 32767 is a share whose two-decimal text does not give it back.
std::vector<uint8_t> three_rows()
{
    // Four header bytes come first: 15 is the index of the last cell, cell 2 is the lock byte and
    // cell 3 the row count. Each row then takes four bytes, cold before warm, low byte first. Row
    // 0 is 32 and 327, row 1 is 32767 twice, row 2 is 16384 and 8192. 32767 shows as 50.00, but
    // typing 50 gives 32768.
    return {15, 0, 0, 3, 0x20, 0, 0x47, 0x01, 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x40, 0x00, 0x20};
}

struct editor_bench {
    editor_bench() : b(false)
    {
        // The dimmer's first channel as a ballast with the table bank.
        auto owned = std::make_unique<SimDALIBallast>();
        owned->short_address = 5;
        // Seventeen bytes, as cell 0 holds the index of the last cell (16), not the size. The
        // table bank below follows the same rule with 16 bytes and a 15.
        owned->bank0.bytes.assign(17, 0);
        owned->bank0.bytes[0] = 16;
        owned->bank0.bytes[2] = table_bank;  // the last bank
        owned->banks[table_bank] = DeviceMemoryBank(std::vector<uint8_t>(16, 0));
        owned->banks[table_bank].bytes[0] = 15;
        // The raw pointer has to be taken before the move, which hands the gear to the bus and
        // leaves owned empty.
        sim = owned.get();
        b.bus->add_device(std::move(owned));
        auto settings = std::make_shared<MultiChannelDimmer_DeviceSettings>();
        settings->bank3_image->assign(16, 0);
        (*settings->bank3_image)[table::bank_number_cell] = table_bank;
        *settings->vor2ezir_image = three_rows();
        *settings->image_flags = table::image_flag;
        b.device->settings = settings;
        // A plain view of the object that b.device->settings keeps alive; it dangles if a test
        // replaces those settings.
        dimmer = settings.get();
    }
    std::unique_ptr<Vor2EzirTableEditDialog> open()
    {
        auto dialog = std::make_unique<Vor2EzirTableEditDialog>(b.device);
        // The hook notes each text and returns the preset answer, so no real message box blocks
        // the run. It captures the bench, so the dialog must die first; the tests ensure this by
        // declaring the bench before the dialog.
        dialog->ask = [this](const std::wstring& text, unsigned) {
            asked.push_back(text);
            return answer;
        };
        return dialog;
    }
    std::vector<uint8_t> device_table() const { return sim->banks.at(table_bank).bytes; }
    // The values of the memory writes and the bank (DTR1) each went to.
    std::vector<std::pair<uint8_t, uint8_t>> memory_writes() const
    {
        // Replays the recorded frames in order. A 0xC3xx frame loads DTR1 with the bank number and
        // a 0xC7xx frame writes its low byte to the bank selected last, so each write is paired
        // with the DTR1 value in force at that moment. Until the first 0xC3xx frame the bank
        // counts as 0.
        std::vector<std::pair<uint8_t, uint8_t>> out;
        uint8_t dtr1 = 0;
        for (const auto& f : b.bus->sent()) {
            if ((f.data & 0xFF00) == 0xC300) dtr1 = static_cast<uint8_t>(f.data);
            if ((f.data & 0xFF00) == 0xC700) out.emplace_back(dtr1, static_cast<uint8_t>(f.data));
        }
        return out;
    }

    page_bench b;
    SimDALIBallast* sim = nullptr;
    MultiChannelDimmer_DeviceSettings* dimmer = nullptr;
    std::vector<std::wstring> asked;
    // The default answers No, so a question a test did not expect discards the edit instead of
    // saving it.
    int answer = IDNO;
};

TEST(DimToWarmTable, RowsShowAndSelectingThemChangesNothing)
{
    editor_bench t;
    auto dialog = t.open();
    ASSERT_EQ(dialog->rows()->rowCount(), 3);
    EXPECT_EQ(dialog->rows()->item(2, 0)->text(), "20");
    EXPECT_EQ(dialog->rows()->item(1, 1)->text(), "50.00");
    EXPECT_EQ(dialog->cold_edit()->text(), "0.05") << "row 0 is selected";
    // Selecting a row fills the edits and sliders from code, which must not count as typing. If it
    // did, row 1 would be stored back from its text 50.00 as 32768 instead of 32767 and the image
    // check below would fail.
    for (int r : {1, 2, 0, 1}) dialog->select_list_row(r);
    EXPECT_EQ(dialog->cold_edit()->text(), "50.00");
    // 500 fits the shown 50.00. The exact share, 32767 / 65535 = 49.9992 %, would be cut to 499
    // steps and put the slider at 501.
    EXPECT_EQ(dialog->cold_slider()->value(), 500);
    EXPECT_FALSE(dialog->modified());
    EXPECT_EQ(dialog->image(), three_rows()) << "a shown row keeps its exact shares";
    dialog->close_dialog();
    EXPECT_TRUE(t.asked.empty()) << "nothing to ask after selections";

    // Unusable images: no rows, no question, and Save sends nothing.
    for (std::vector<uint8_t> image : {std::vector<uint8_t>{15, 0, 0}, std::vector<uint8_t>{15, 0, 0, 4, 1, 2, 3, 4}}) {
        // The first image ends before the row count in cell 3; the second promises four rows but
        // carries the four bytes of one. Both have to be refused as a whole, not shown in part.
        editor_bench u;
        *u.dimmer->vor2ezir_image = image;
        auto empty = u.open();
        EXPECT_EQ(empty->rows()->rowCount(), 0);
        // With no row selected there is nothing for the text to change, so it must not raise the
        // modified flag.
        empty->cold_edit()->setText("40");
        EXPECT_FALSE(empty->modified());
        // Empties the record so that the check below sees the save alone. Having no table to write
        // counts as success, not as failure.
        u.b.bus->clear();
        EXPECT_TRUE(empty->save_to_device());
        EXPECT_TRUE(u.b.bus->sent().empty());
    }
}

TEST(DimToWarmTable, TextAndSliderEditTheSelectedRow)
{
    editor_bench t;
    auto dialog = t.open();
    dialog->select_list_row(2);
    struct entry_case {
        const char* text;
        bool taken;
    };
    // The order matters: all cases type into the same dialog, and once 100 is taken modified()
    // stays true, so the refused texts have to come first. "nan" is listed because some number
    // parsers accept it and it then passes a plain test for too small or too large.
    for (const entry_case c : {entry_case{"abc", false}, entry_case{"-1", false}, entry_case{"100.5", false},
                               entry_case{"nan", false}, entry_case{"100", true}}) {
        SCOPED_TRACE(c.text);
        dialog->cold_edit()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(dialog->modified(), c.taken);
    }
    EXPECT_EQ(dialog->cold_slider()->value(), 0) << "100 % sits at the top";
    // Row 2 starts at byte 4 + 4 * 2 = 12, so bytes 12 and 13 are its cold share and 14 and 15 its
    // warm one. 100 % is 65535, hence 0xFF in both cold bytes.
    EXPECT_EQ(dialog->image()[12], 0xFF);
    EXPECT_EQ(dialog->image()[13], 0xFF);
    EXPECT_EQ(dialog->image()[14], 0x00) << "the warm share stays";
    EXPECT_EQ(dialog->rows()->item(2, 1)->text(), "100.00");

    // The slider counts from the top, so 250 means (1000 - 250) / 10 = 75 %. Moving it updates the
    // text and the share as typing would: 0.75 * 65535 = 49151.25, stored as 49151.
    dialog->warm_slider()->setValue(250);
    EXPECT_EQ(dialog->warm_edit()->text(), "75.00");
    EXPECT_EQ(table::row(dialog->image(), 2)->second, 49151);
    // Shares are rounded to nearest.
    dialog->warm_edit()->setText("50");
    EXPECT_EQ(table::row(dialog->image(), 2)->second, 32768);
}

TEST(DimToWarmTable, PercentToShareRoundsToNearestAndTheSliderCutsOff)
{
    // 100 % is the full share, 50 % the nearest share 32767.5 -> 32768,
    // 75 % 49151.25 -> 49151; the slider counts 1000 steps from the top and
    // stands at 1000 - trunc(x * 1000 / 100): 75.05 -> 250, 99.99 -> 1.
    struct rounding_case {
        const char* text;
        uint16_t share;
        int slider;
    };
    // 32.3, 64.1 and 0.3 have no exact binary form. A product that fell just below 323 would be
    // cut to 322 and put the slider at 678 instead of 677. 0.04 makes 0.4 of a step, so the slider
    // stays at the bottom while the share is already 26.
    for (const rounding_case c : {rounding_case{"50", 32768, 500}, rounding_case{"100", 65535, 0},
                                  rounding_case{"75", 49151, 250}, rounding_case{"75.05", 49184, 250},
                                  rounding_case{"99.99", 65528, 1}, rounding_case{"32.3", 21168, 677},
                                  rounding_case{"64.1", 42008, 359}, rounding_case{"0.3", 197, 997},
                                  rounding_case{"0", 0, 1000}, rounding_case{"0.04", 26, 1000}}) {
        SCOPED_TRACE(c.text);
        // A fresh dialog for each case keeps results from carrying over. Row 1 starts with the
        // text 50.00 and the share 32767, so even typing 50 changes both.
        editor_bench t;
        auto dialog = t.open();
        dialog->select_list_row(1);
        dialog->cold_edit()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(table::row(dialog->image(), 1)->first, c.share);
        EXPECT_EQ(dialog->cold_slider()->value(), c.slider);
    }
}

// Shown, each of the three columns is 3/10 of the list's width less one
// pixel, and grid lines part the columns as well as the rows.
TEST(DimToWarmTable, TheColumnsTakeThreeTenthsOfTheListEachInAGrid)
{
    editor_bench t;
    auto dialog = t.open();
    dialog->resize(700, 500);
    dialog->show();
    // Lets the pending show and layout events run first; before that the list need not have its
    // final width.
    QCoreApplication::processEvents();
    HighlightedListCtrl* list = dialog->list();
    // Integer division cuts before the pixel is taken off: a list 605 wide gives 1815 / 10 = 181,
    // less 1 is 180.
    const int expected = list->width() * 3 / 10 - 1;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(list->columnWidth(c), expected) << c;
    const QImage shot = list->viewport()->grab().toImage();
    // Compared as 8-bit colours: the palette may hold finer components
    // than the 8-bit picture keeps.
    const QRgb line = list->palette().color(QPalette::Inactive, QPalette::Mid).rgb();
    for (int c = 0; c < 3; ++c) {
        const QRect cell = list->visualRect(dialog->rows()->index(1, c));  // row 1 is not selected
        // right() and bottom() of a QRect are the last pixels inside it, so the lines are expected
        // within the cell's own area.
        EXPECT_EQ(shot.pixelColor(cell.right(), cell.center().y()).rgb(), line) << "right edge of column " << c;
        EXPECT_EQ(shot.pixelColor(cell.center().x(), cell.bottom()).rgb(), line) << "under column " << c;
    }
    dialog->hide();
}

TEST(DimToWarmTable, TheButtonsOfTheDialog)
{
    // "Close" and "Save to device" are shown; "Read from device" is part of
    // the dialog but never shown and does nothing.
    editor_bench t;
    auto dialog = t.open();
    dialog->show();
    QCoreApplication::processEvents();
    std::map<QString, QPushButton*> buttons;
    // The map is keyed by caption, so two buttons with the same text would collapse into one
    // entry; a size of 3 means three different captions. at() throws if one of the expected
    // captions is missing.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons[b->text()] = b;
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_TRUE(buttons.at("Close")->isVisible());
    EXPECT_TRUE(buttons.at("Save to device")->isVisible());
    QPushButton* read = buttons.at("Read from device");
    EXPECT_FALSE(read->isVisible());
    t.b.bus->clear();
    read->click();
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_TRUE(dialog->isVisible());
    // The controls can also be reached by number. Each lookup must return the very object that the
    // dialog's accessor gives, so renumbering a control breaks these checks.
    EXPECT_EQ(get_dialog_template_id(dialog.get()), 352);
    EXPECT_EQ(get_theme_dialog_texture(dialog.get()), theme_texture::enable_tab);
    EXPECT_EQ(find_dlg_item(dialog.get(), 2100), buttons.at("Save to device"));
    EXPECT_EQ(find_dlg_item(dialog.get(), 1), buttons.at("Close"));
    EXPECT_EQ(find_dlg_item(dialog.get(), 2101), read);
    EXPECT_EQ(find_dlg_item(dialog.get(), 1659), dialog->list());
    // The list is the highlighted list: three columns, one row at a time.
    auto* list = qobject_cast<HighlightedListCtrl*>(find_dlg_item(dialog.get(), 1659));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    ASSERT_EQ(list->model()->columnCount(), 3);
    const char* headers[] = {"Master %", "CW %", "WW %"};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headers[c])) << c;
    EXPECT_EQ(find_dlg_item(dialog.get(), 2093), dialog->cold_edit());
    EXPECT_EQ(find_dlg_item(dialog.get(), 2094), dialog->warm_edit());
    EXPECT_EQ(find_dlg_item(dialog.get(), 2091), dialog->cold_slider());
    EXPECT_EQ(find_dlg_item(dialog.get(), 2092), dialog->warm_slider());
    for (int id : {1968, 2097, 2098, 2095, 2096}) EXPECT_NE(find_dlg_item(dialog.get(), id), nullptr) << id;
    dialog->hide();
}

TEST(DimToWarmTable, RetypingTheSameValueStillAsksOnClose)
{
    editor_bench t;
    t.answer = IDNO;
    auto dialog = t.open();
    dialog->select_list_row(2);
    ASSERT_EQ(dialog->cold_edit()->text(), "25.00");
    // The text differs from 25.00, so the line edit reports a change, although 0.25 * 65535 =
    // 16383.75 rounds to the 16384 already stored. The modified flag records that an entry was
    // taken, not that the image differs.
    dialog->cold_edit()->setText("25");
    EXPECT_EQ(dialog->image(), three_rows()) << "the same share is stored again";
    EXPECT_TRUE(dialog->modified());
    dialog->close_dialog();
    EXPECT_EQ(t.asked.size(), 1u);
}

TEST(DimToWarmTable, SaveWritesTheTableBankAndThenTheSettings)
{
    editor_bench t;
    auto dialog = t.open();
    dialog->select_list_row(1);
    dialog->cold_edit()->setText("25");
    const std::vector<uint8_t> edited = dialog->image();
    // Drops earlier frames, as the write counts below must cover the save alone.
    t.b.bus->clear();
    ASSERT_TRUE(dialog->save_to_device());
    EXPECT_FALSE(dialog->modified());
    EXPECT_EQ(*t.dimmer->vor2ezir_image, edited);
    const std::vector<uint8_t> device = t.device_table();
    // The comparison skips the header because the save leaves it to the gear: its row count is not
    // among the fourteen writes, and its lock cell ends at 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(device.begin() + 4, device.end()), std::vector<uint8_t>(edited.begin() + 4, edited.end()));
    EXPECT_EQ(device[2], 0xFF) << "the bank is locked again";

    const auto writes = t.memory_writes();
    // Guards front() and back(), which must not be called on an empty vector.
    ASSERT_GE(writes.size(), 14u);
    EXPECT_EQ(writes.front().second, 0x55);
    EXPECT_EQ(writes.back().second, 0xFF);
    for (const auto& [bank, value] : writes) EXPECT_EQ(bank, table_bank) << "only the table bank";
    EXPECT_EQ(writes.size(), 2u + 12u) << "unlock, the twelve row cells, lock";
}

TEST(DimToWarmTable, AFailedOrCancelledSaveKeepsTheSettingsAndTheEdit)
{
    {
        editor_bench t;
        auto dialog = t.open();
        dialog->cold_edit()->setText("30");
        // The device takes no data byte.
        t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
            // Lets the unlock value 0x55 and the lock value 0xFF through and fails other memory
            // writes. The error thus strikes among the rows, after the bank was opened, which is
            // the case where relocking matters.
            const uint8_t value = static_cast<uint8_t>(data);
            if ((data & 0xFF00) == 0xC700 && value != 0x55 && value != 0xFF) return recording_bus::bus_error;
            return std::nullopt;
        };
        t.b.bus->clear();
        EXPECT_FALSE(dialog->save_to_device());
        EXPECT_TRUE(dialog->modified());
        EXPECT_EQ(*t.dimmer->vor2ezir_image, three_rows()) << "the settings keep what the device holds";
        ASSERT_FALSE(t.asked.empty());
        // Failure messages pass through the same hook as questions; the answer returned for them
        // plays no part here.
        EXPECT_EQ(t.asked.back(), L"Writing the table to the device failed.");
        ASSERT_FALSE(t.memory_writes().empty());
        EXPECT_EQ(t.memory_writes().back().second, 0xFF) << "relocked after the failure";
    }
    editor_bench t;
    auto dialog = t.open();
    dialog->cold_edit()->setText("30");
    BaseDALIBusInterface* bus = t.b.bus.get();
    // The user cancels while the rows go out.
    t.b.bus->intercept = [bus](int, uint32_t data) -> std::optional<int> {
        // Raises the flag during a row write, as a cancel would, without failing the frame itself.
        // The save has to notice the flag and report a cancel, not a failure.
        if ((data & 0xFF00) == 0xC700 && static_cast<uint8_t>(data) != 0x55 && static_cast<uint8_t>(data) != 0xFF)
            bus->abort_flag = true;
        return std::nullopt;
    };
    EXPECT_FALSE(dialog->save_to_device());
    EXPECT_TRUE(dialog->modified());
    EXPECT_EQ(*t.dimmer->vor2ezir_image, three_rows());
    ASSERT_FALSE(t.asked.empty());
    EXPECT_EQ(t.asked.back(), L"Writing the table to the device was cancelled.");
    // The save must take the flag down again, or it would still stand when the next transfer
    // starts.
    EXPECT_FALSE(t.b.bus->abort_flag);
}

TEST(DimToWarmTable, ClosingAModifiedTableAsks)
{
    struct close_case {
        int answer;
        bool closed;
        bool saved;
    };
    // Cancel keeps the dialog open with the edit unsaved, No closes it and drops the edit, Yes
    // saves before closing. A changed image in the settings is the sign of a save, since the
    // settings follow only after the device was written.
    for (const close_case c : {close_case{IDCANCEL, false, false}, close_case{IDNO, true, false},
                               close_case{IDYES, true, true}}) {
        SCOPED_TRACE(c.answer);
        editor_bench t;
        t.answer = c.answer;
        auto dialog = t.open();
        // The dialog has to be on screen first; otherwise isVisible() would be false in the cancel
        // case too and prove nothing.
        dialog->show();
        dialog->cold_edit()->setText("10");
        dialog->close_dialog();
        // Exactly one text also shows that saving after Yes brought up no failure message.
        ASSERT_EQ(t.asked.size(), 1u);
        EXPECT_EQ(t.asked[0], L"Do you want to apply your changes ?");
        EXPECT_EQ(dialog->isVisible(), !c.closed);
        EXPECT_EQ(*t.dimmer->vor2ezir_image != three_rows(), c.saved);
    }
}

}  // namespace
