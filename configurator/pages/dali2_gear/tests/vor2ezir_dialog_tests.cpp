// The dim-to-warm table of the two-channel drivers: the bank layout and the
// curves as tables; the editor offscreen (edits, sliders, the preview, the
// close question); Save and Read against a simulated two-channel driver
// (the frame log and the driver's bank 5), offline work and a failure; the
// composite page's curve in the Vor2Ezir mode.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

#include <map>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/dali2_gear/dimmer/article_defaults.h"
#include "configurator/pages/dali2_gear/dimmer/vor2ezir_dialog.h"
#include "configurator/pages/dali2_gear/led_driver/tests/dialog_twin_bench.h"
#include "configurator/pages/device_types/dim_to_warm_table_panels.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

namespace {

vor2ezir_table flat(double warm, double cold) { return vor2ezir_table(16, {warm, cold}); }

void drain()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

TEST(Vor2EzirTable, BankLayoutCurvesAndLevels)
{
    page_test_app();
    // Master levels of the 16 points.
    const int levels[16] = {1, 17, 34, 51, 68, 85, 102, 119, 135, 152, 169, 186, 203, 220, 237, 254};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vor2ezir_master_level(i), levels[i]) << i;

    vor2ezir_table t;
    make_default_vor2ezir_curve(t);
    ASSERT_EQ(t.size(), 16u);
    DALI2Vor2EzirBank bank;
    ASSERT_TRUE(vor2ezir_table_to_bank(t, bank));
    const std::pair<int, int> raw[] = {{0, 32 | 327 << 16}, {5, 65 | 6881 << 16}, {15, 32767 | 32767 << 16}};
    for (const auto& [point, cold_warm] : raw) {
        const auto word = [&](unsigned cell) { return bank.cells[cell].value() | bank.cells[cell + 1].value() << 8; };
        EXPECT_EQ(word(3 + 4 * point), cold_warm & 0xFFFF) << point;
        EXPECT_EQ(word(5 + 4 * point), cold_warm >> 16) << point;
    }
    EXPECT_FALSE(bank.cells[2].has_value()) << "the lock byte is no part of the table";

    // Shares truncate: 0.5 gives 32767, 1.0 gives 65535 in cells 63, 64.
    vor2ezir_table half = flat(0.5, 0.5);
    half[15] = {0.5, 1.0};
    ASSERT_TRUE(vor2ezir_table_to_bank(half, bank));
    EXPECT_EQ(bank.cells[5], optional_byte(0xFF));
    EXPECT_EQ(bank.cells[6], optional_byte(0x7F));
    EXPECT_EQ(bank.cells[63], optional_byte(0xFF));
    EXPECT_EQ(bank.cells[64], optional_byte(0xFF));

    // Back again; an incomplete bank leaves the table as it was.
    vor2ezir_table back;
    ASSERT_TRUE(vor2ezir_bank_to_table(bank, back));
    EXPECT_DOUBLE_EQ(back[15].second, 1.0);
    EXPECT_NEAR(back[0].first, 0.5, 1e-4);
    bank.cells[40].reset();
    vor2ezir_table kept = flat(0.1, 0.2);
    EXPECT_FALSE(vor2ezir_bank_to_table(bank, kept));
    EXPECT_EQ(kept, flat(0.1, 0.2));
    EXPECT_FALSE(vor2ezir_table_to_bank(vor2ezir_table(15), bank)) << "only 16 points";

    std::wstring text;
    format_double_with_decimals(text, 75, 2);
    EXPECT_EQ(text, L"75.00");
    format_double_with_decimals(text, 0.125, 1);
    EXPECT_EQ(text, L"0.1");
}

TEST(Vor2EzirDialog, EditsSlidersPreviewAndTheCloseQuestion)
{
    led_dialog_twin t(7403, "2CH");
    vor2ezir_table table;
    make_default_vor2ezir_curve(table);
    DALI2Vor2EzirTableEditDialog dialog(t.device, table);
    dialog.message = t.recorder();
    QObject receiver;
    std::map<int, intptr_t> previewed;
    dialog.set_notify(&receiver, [&](int point, intptr_t shares) { previewed[point] = shares; });

    ASSERT_EQ(dialog.list()->rowCount(), 16);
    EXPECT_TRUE(dialog.save_button()->isHidden()) << "writing not enabled";
    EXPECT_FALSE(dialog.read_button()->isHidden());
    std::wstring top;
    dali_utilities::DALI::arc_power_to_percent_text(254, top, false);
    EXPECT_EQ(dialog.list()->item(15, 0)->text().toStdWString(), top);
    EXPECT_EQ(dialog.list()->item(0, 2)->text(), QString::number(327 / 655.35, 'f', 2));
    EXPECT_EQ(dialog.cold_edit()->text(), QString::number(32 / 655.35, 'f', 2)) << "row 0 is selected";

    // Selecting a row is no edit.
    dialog.list()->setCurrentCell(15, 0);
    EXPECT_FALSE(dialog.modified());
    EXPECT_EQ(dialog.cold_edit()->text(), "50.00");

    // 100 into the cold edit of point 15: the share is 1, the slider at the top.
    dialog.cold_edit()->setText("100");
    EXPECT_DOUBLE_EQ(dialog.table()[15].second, 1.0);
    EXPECT_EQ(dialog.cold_slider()->value(), 0);
    EXPECT_EQ(dialog.list()->item(15, 1)->text(), "100.00");
    EXPECT_TRUE(dialog.modified());
    // Out of range or no number: nothing changes.
    for (const char* bad : {"100.5", "abc", "24,5", "-1", " 5"}) {
        dialog.cold_edit()->setText(bad);
        EXPECT_DOUBLE_EQ(dialog.table()[15].second, 1.0) << bad;
        EXPECT_EQ(dialog.cold_slider()->value(), 0) << bad;
    }

    // The warm slider at 250 shows 75.00 and sets the share.
    dialog.warm_slider()->setValue(250);
    EXPECT_EQ(dialog.warm_edit()->text(), "75.00");
    EXPECT_DOUBLE_EQ(dialog.table()[15].first, 0.75);
    EXPECT_DOUBLE_EQ(dialog.table()[15].second, 1.0) << "the other share stays";

    // The preview gets each changed point, posted: cold high, warm low.
    EXPECT_TRUE(previewed.empty());
    drain();
    ASSERT_EQ(previewed.count(15), 1u);
    EXPECT_EQ(previewed[15], static_cast<intptr_t>(0xFFFFu << 16 | 49151u));
    EXPECT_EQ(previewed.size(), 1u);

    // Writing disabled: Close closes without asking.
    dialog.close_dialog();
    EXPECT_TRUE(t.messages.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Each of the three columns is three tenths of the list's width less one
// pixel, and follows the list when the dialog is resized.
TEST(Vor2EzirDialog, TheColumnsTakeThreeTenthsOfTheList)
{
    led_dialog_twin t(7403, "2CH");
    vor2ezir_table table;
    make_default_vor2ezir_curve(table);
    DALI2Vor2EzirTableEditDialog dialog(t.device, table);
    dialog.show();
    for (const int width : {700, 900}) {
        dialog.resize(width, 500);
        QCoreApplication::processEvents();
        const int list = dialog.list()->width();
        for (int c = 0; c < 3; ++c) EXPECT_EQ(dialog.list()->columnWidth(c), list * 3 / 10 - 1) << width << " " << c;
    }
    dialog.hide();
}

// The template's controls carry their dialog ids and texts.
TEST(Vor2EzirDialog, ControlsCarryTheirDialogIds)
{
    led_dialog_twin t(7403, "2CH");
    vor2ezir_table table;
    make_default_vor2ezir_curve(table);
    DALI2Vor2EzirTableEditDialog dialog(t.device, table);
    const struct {
        int id;
        const char* kind;
        const char* text;
    } controls[] = {{1968, "QGroupBox", "Dim To Warm Table"}, {1659, "QTableWidget", ""},
                    {2097, "QLabel", "Cold:"}, {2093, "QLineEdit", ""}, {2095, "QLabel", "%"}, {2091, "CEnhancedSliderCtrl", ""},
                    {2098, "QLabel", "Warm:"}, {2094, "QLineEdit", ""}, {2096, "QLabel", "%"}, {2092, "CEnhancedSliderCtrl", ""},
                    {1, "QPushButton", "Close"}, {2100, "QPushButton", "Save to device"},
                    {2101, "QPushButton", "Read from device"}};
    for (const auto& c : controls) {
        QWidget* w = find_dlg_item(&dialog, c.id);
        ASSERT_TRUE(w) << c.id;
        EXPECT_TRUE(w->inherits(c.kind)) << c.id;
        const QString text = QString::fromUtf8(c.text);
        if (auto* box = qobject_cast<QGroupBox*>(w)) EXPECT_EQ(box->title(), text) << c.id;
        else if (auto* label = qobject_cast<QLabel*>(w)) EXPECT_EQ(label->text(), text) << c.id;
        else if (auto* button = qobject_cast<QPushButton*>(w)) EXPECT_EQ(button->text(), text) << c.id;
    }
    EXPECT_EQ(find_dlg_item(&dialog, 2093), dialog.findChild<QLineEdit*>("cold_edit"));
    EXPECT_EQ(find_dlg_item(&dialog, 2092), dialog.findChild<QSlider*>("warm_slider"));
    // Template 352; the opening shows "Read from device" (hidden in the
    // template) and keeps "Save to device" hidden while writing is off.
    EXPECT_EQ(get_dialog_template_id(&dialog), 352);
    EXPECT_FALSE(dialog.read_button()->isHidden());
    EXPECT_TRUE(dialog.save_button()->isHidden());
    EXPECT_EQ(dialog.cold_slider()->minimum(), 0);
    EXPECT_EQ(dialog.cold_slider()->maximum(), 1000);
}

TEST(Vor2EzirDialog, SaveAndReadAgainstTheDriver)
{
    led_dialog_twin t(7403, "2CH");
    vor2ezir_table table = flat(0.5, 0.25);
    table[15] = {0.5, 1.0};
    DALI2Vor2EzirTableEditDialog dialog(t.device, table);
    dialog.message = t.recorder();
    dialog.set_write_enabled(true);
    EXPECT_FALSE(dialog.save_button()->isHidden());
    dialog.list()->setCurrentCell(3, 0);
    dialog.warm_edit()->setText("40");
    ASSERT_TRUE(dialog.modified());

    // Close asks; Cancel stays, Yes saves and closes.
    t.answer = IDCANCEL;
    dialog.close_dialog();
    EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Do you want to apply your changes ?"});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(t.sent().empty());

    t.messages.clear();
    t.answer = IDYES;
    dialog.close_dialog();
    EXPECT_EQ(t.messages, (std::vector<std::wstring>{L"Do you want to apply your changes ?", L"Vor2Ezir table is updated!"}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.modified());
    // The 64 table cells of bank 5, and only they.
    const std::map<int, int> written = bank_cells_written(t.sent(), 5);
    ASSERT_EQ(written.size(), 64u);
    EXPECT_EQ(written.begin()->first, 3);
    EXPECT_EQ(written.rbegin()->first, 66);
    EXPECT_EQ(written.at(63), 0xFF);
    EXPECT_EQ(written.at(64), 0xFF);
    EXPECT_EQ(written.at(3 + 4 * 3 + 2), static_cast<int>(static_cast<uint16_t>(static_cast<int>(0.4 * 65535)) & 0xFF));
    EXPECT_TRUE(bank_cells_written(t.sent(), 2).empty());
    for (int cell = 3; cell <= 66; ++cell) EXPECT_EQ(t.device_byte(5, cell), written.at(cell)) << cell;
    EXPECT_EQ(t.held().bank5->cells[63], optional_byte(0xFF)) << "the settings hold what the driver took";

    // Read brings the driver's table back into the dialog.
    t.twin->parts.at(0)->get_bank(5)[3] = 0x00;
    t.twin->parts.at(0)->get_bank(5)[4] = 0x80;
    t.held().bank5->cells[3].reset();
    t.held().bank5->cells[4].reset();
    ASSERT_FALSE(dialog.modified());
    dialog.read_from_device();
    EXPECT_NEAR(dialog.table()[0].second, 0x8000 / 65535.0, 1e-9);
    EXPECT_EQ(dialog.list()->item(0, 1)->text(), "50.00");
    EXPECT_EQ(t.held().bank5->cells[4], optional_byte(0x80));
    EXPECT_TRUE(dialog.modified()) << "the read changed point 0";
    // Closing then asks, as after an edit.
    t.messages.clear();
    t.answer = IDNO;
    dialog.close_dialog();
    EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Do you want to apply your changes ?"});
}

TEST(Vor2EzirDialog, AFailedWriteOfflineWorkAndARefusedRead)
{
    led_dialog_twin t(7403, "2CH");
    DALI2Vor2EzirTableEditDialog dialog(t.device, flat(0.5, 0.5));
    dialog.message = t.recorder();
    dialog.set_write_enabled(true);
    const optional_byte before = t.held().bank5->cells[10];

    // The driver does not answer at its address: told, settings unchanged.
    t.twin->set_part_short_address(0, 30);
    EXPECT_FALSE(dialog.save_to_device());
    EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Error Writing to the device!"});
    EXPECT_EQ(t.held().bank5->cells[10], before);
    // A failed save on Close keeps the dialog and its edits.
    dialog.cold_edit()->setText("10");
    t.messages.clear();
    t.answer = IDYES;
    dialog.close_dialog();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.modified());

    // Offline: the settings take the table, nothing is sent; Read is refused.
    t.twin->set_part_short_address(0, 9);
    t.bench->clear();
    t.messages.clear();
    t.device->set_offline(true);
    EXPECT_TRUE(dialog.save_to_device());
    EXPECT_TRUE(t.sent().empty());
    EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Vor2Ezir table is updated!"});
    EXPECT_EQ(t.held().bank5->cells[3], optional_byte(static_cast<uint8_t>(static_cast<int>(0.1 * 65535) & 0xFF)));
    t.messages.clear();
    dialog.read_from_device();
    EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Fehler: Der Offlinemodus ist aktiv."});
    EXPECT_TRUE(t.sent().empty());

    // Settings of another class: nothing is written, nothing is said.
    t.device->set_offline(false);
    t.messages.clear();
    t.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_FALSE(dialog.save_to_device());
    EXPECT_TRUE(t.messages.empty());
    EXPECT_TRUE(t.sent().empty());
}

// Bank 0 cell 140, the hardware type code: 10 + the channel count, but 16
// for the two-channel driver of type 388 (articles 8009, DT6, and 8013, DT8).
TEST(DimmerArticleDefaults, HardwareTypeCodeByChannelsAndArticle)
{
    page_test_app();
    struct row {
        int channels;
        int32_t article;
        uint8_t device_type;
        uint8_t code;
    };
    const row rows[] = {{1, 8009, 6, 11}, {2, 8009, 6, 16}, {2, 8013, 8, 16}, {2, 8010, 6, 12},
                        {2, 7403, 8, 12}, {3, 8013, 8, 13},  {4, 8009, 6, 14}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.channels) + " channels, article " + std::to_string(r.article));
        CDALIDevice device;
        device.device_class = device_class::control_gear;
        device.short_address = 3;
        device.info_block[0] = static_cast<uint8_t>(r.channels);
        device.set_firmware_version(0x050216);
        device.article_number = r.article;
        device.set_device_type_list({r.device_type});
        auto settings = std::make_shared<DALI2DimmerDeviceSettings>();
        device.settings = settings;
        ASSERT_EQ(apply_article_defaults(device), settings.get());
        EXPECT_EQ(settings->bank0->cells[140], optional_byte(r.code));
    }
}

TEST(DimmerArticleDefaults, AnOfflineTunableWhiteDriverGetsTheFactoryValues)
{
    page_test_app();
    CDALIDevice device;
    device.device_class = device_class::control_gear;
    device.short_address = 3;
    device.info_block[0] = 2;
    device.set_firmware_version(0x050216);  // 5.2, build 22
    device.article_number = 7403;
    device.article_suffix = "TW";
    device.set_device_type_list({8});
    auto settings = std::make_shared<DALI2DimmerDeviceSettings>();
    settings->bank0->cells[0] = uint8_t{0x80};  // a value already there stays
    device.settings = settings;
    ASSERT_EQ(apply_article_defaults(device), settings.get());
    const DALI2MemoryBank& b0 = *settings->bank0;
    EXPECT_EQ(b0.cells[0], optional_byte(0x80));
    EXPECT_FALSE(b0.cells[1].has_value());
    EXPECT_EQ(b0.cells[2], optional_byte(5));
    EXPECT_EQ(b0.cells[9], optional_byte(5));
    EXPECT_EQ(b0.cells[10], optional_byte(2));
    EXPECT_EQ(b0.cells[141], optional_byte(22));
    const uint8_t article[4] = {0, 0, 7403 >> 8, 7403 & 0xFF};
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(b0.cells[143 + i], optional_byte(article[i])) << i;
    std::string name;
    for (unsigned c = 132; c <= 139; ++c) name += static_cast<char>(b0.cells[c].value_or('?'));
    EXPECT_EQ(name, std::string("Tavrish", 8));
    EXPECT_EQ(b0.cells[165], optional_byte(2));
    EXPECT_EQ(b0.cells[166], optional_byte(0x35));
    EXPECT_EQ(b0.cells[140], optional_byte(12));
    EXPECT_EQ(b0.cells[147], optional_byte(uint8_t{'T'}));
    EXPECT_EQ(b0.cells[167], optional_byte(0x92));
    // The factory's dim-to-warm table, without its header cells 1 and 2.
    vor2ezir_table table;
    ASSERT_TRUE(vor2ezir_bank_to_table(*settings->bank5, table));
    EXPECT_NEAR(table[0].first, 3276 / 65535.0, 1e-9);
    EXPECT_DOUBLE_EQ(table[15].second, 1.0);
    EXPECT_FALSE(settings->bank5->cells[2].has_value());
    // Bank 2, the colour part and the levels.
    EXPECT_EQ(settings->bank2->cells[4], optional_byte(0x92));
    EXPECT_EQ(settings->bank2->cells[5], optional_byte(3));
    // Channel k's address byte lives in cell 32 + k: this first channel at
    // short address 3 is (3 << 1) | 1 in cell 33, the second has none yet.
    EXPECT_FALSE(settings->bank2->cells[32].has_value()) << "cell 32 holds no channel's address";
    EXPECT_EQ(settings->bank2->cells[33], optional_byte(7)) << "the own address of the first channel";
    EXPECT_EQ(settings->bank2->cells[34], optional_byte(0xFF));
    EXPECT_EQ(settings->bank0->cells[26], optional_byte(0)) << "bank 0 counts the units from 0";
    // The second unit of the driver: its address in cell 34, the first
    // channel's cell still unknown.
    device.features = 2;
    auto second = std::make_shared<DALI2DimmerDeviceSettings>();
    device.settings = second;
    ASSERT_EQ(apply_article_defaults(device), second.get());
    EXPECT_EQ(second->bank2->cells[34], optional_byte(7));
    EXPECT_EQ(second->bank2->cells[33], optional_byte(0xFF));
    EXPECT_EQ(second->bank0->cells[26], optional_byte(1));
    ASSERT_NE(settings->get_dt8_settings(), nullptr);
    EXPECT_EQ(settings->get_dt8_settings()->get_tc_physical_coolest(), 142);
    EXPECT_EQ(settings->get_parameter(7), 254);
    EXPECT_EQ(settings->get_parameter(8), 0x07);
    EXPECT_EQ(settings->get_parameter(30), 255);

    // Another class: nothing.
    device.settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_EQ(apply_article_defaults(device), nullptr);
}
