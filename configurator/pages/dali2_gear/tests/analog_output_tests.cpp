// The analogue CV/CC outputs: bank 11 and the device limits as tables; the
// mode dialog against simulated one- and two-channel analogue drivers (the
// checks and their messages, the three cells written and read back, the
// totals over both channels, failure); the settings panel and its panes on
// a page.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "configurator/ui/dialog_template.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/layout.h"
#include "configurator/pages/dali2_gear/analogue/analog_mode_dialog.h"
#include "configurator/pages/dali2_gear/analogue/analog_outputs.h"
#include "configurator/pages/dali2_gear/led_driver/tests/dialog_twin_bench.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/led_driver/led_driver_pages.h"
#include "configurator/ui/dialog_item_values.h"
#include "common/text/text.h"
#include "common/text/tests/decimal_comma.h"

namespace {

std::set<int>& analog_features()
{
    static std::set<int> f;
    return f;
}

// An analogue driver (7405: two channels, 7406: one) with features 10 (the
// analogue bank) and, when asked, 11 (the voltage limit).
struct analog_twin : led_dialog_twin {
    explicit analog_twin(int article, std::set<int> features = {10}, const char* suffix = "")
        : led_dialog_twin(article, suffix)
    {
        analog_features() = std::move(features);
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) {
            return analog_features().count(f) > 0;
        };
    }
    // Channel k's cells in the settings: current and voltage steps, mode byte.
    void set_channel(uint8_t k, uint8_t current, uint8_t voltage, uint8_t mode)
    {
        const unsigned b = analog_channel_base(k);
        held().bank11->cells[b] = current;
        held().bank11->cells[b + 1] = voltage;
        held().bank11->cells[b + 2] = mode;
    }
};

}  // namespace

TEST(AnalogOutputs, BankCellsLimitsAndModeTexts)
{
    page_test_app();
    DALI2_AnalogDimmerConfig_Bank bank;
    EXPECT_FALSE(bank.has_channel_config(0));
    const analog_channel_config none = bank.get_channel_config(0);
    EXPECT_FALSE(none.constant_voltage);
    EXPECT_EQ(none.current_a, 0);
    bank.cells[3] = 35;
    bank.cells[4] = 96;
    bank.cells[5] = 0x85;
    EXPECT_TRUE(bank.has_channel_config(0));
    const analog_channel_config c = bank.get_channel_config(0);
    EXPECT_TRUE(c.constant_voltage);
    EXPECT_DOUBLE_EQ(c.voltage_v, 24.0);
    EXPECT_DOUBLE_EQ(c.current_a, 0.35);
    for (unsigned cell = 19; cell <= 21; ++cell) bank.cells[cell] = 1;
    EXPECT_TRUE(bank.has_channel_config(1));
    EXPECT_FALSE(bank.has_channel_config(2)) << "no third channel";
    EXPECT_EQ(bank.get_channel_config(2).voltage_v, 0);

    // Limits from bank 0 of the settings.
    EXPECT_EQ(analog_cv_mode_text(get_analog_output_limits(nullptr)), L"Konstant Spannung (CV) 6-44V");
    EXPECT_EQ(analog_cc_mode_text(get_analog_output_limits(nullptr)), L"Konstant Strom (CC) 100-800mA");
    struct row {
        std::set<int> features;
        std::optional<uint8_t> power, current, voltage;
        double watts, amperes, volts;
    };
    const row rows[] = {
        {{10}, std::nullopt, std::nullopt, std::nullopt, 22, 0.8, 44},
        {{10, 11}, std::nullopt, std::nullopt, 160, 22, 0.8, 40},
        {{10}, std::nullopt, std::nullopt, 160, 22, 0.8, 44},
        {{10}, 30, 50, std::nullopt, 30, 0.5, 44},
    };
    for (const row& r : rows) {
        analog_twin t(7405, r.features);
        DALI2MemoryBank& b0 = *t.held().bank0;
        if (r.power) b0.cells[178] = *r.power;
        if (r.current) b0.cells[179] = *r.current;
        if (r.voltage) b0.cells[180] = *r.voltage;
        const analog_output_limits l = get_analog_output_limits(t.device);
        EXPECT_DOUBLE_EQ(l.max_power_w, r.watts);
        EXPECT_NEAR(l.max_current_a, r.amperes, 1e-6);
        EXPECT_DOUBLE_EQ(l.max_voltage_v, r.volts);
        if (r.current) EXPECT_EQ(analog_cc_mode_text(l), L"Konstant Strom (CC) 100-500mA");
    }
    analog_twin other(7405);
    other.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_EQ(get_analog_output_limits(other.device).max_power_w, 22) << "another class: the defaults";
    EXPECT_EQ(get_dali2_dimmer_settings(*other.device), nullptr);
}

TEST(AnalogOutputs, ReadingADialogItemAsANumber)
{
    page_test_app();
    QWidget dialog;
    auto* edit = new QLineEdit(&dialog);
    edit->setProperty("dlg_item_id", 7);
    const std::pair<const char*, std::optional<double>> rows[] = {
        {"24.5", 24.5}, {"-3", -3.0}, {"1e2", 100.0}, {"24,5", std::nullopt}, {"+1", std::nullopt},
        {" 1", std::nullopt}, {"", std::nullopt}, {"1x", std::nullopt}, {"inf", HUGE_VAL},
    };
    for (const auto& [text, expected] : rows) {
        edit->setText(QString::fromUtf8(text));
        double out = -99;
        EXPECT_EQ(read_dlg_item_double(&dialog, 7, out), expected.has_value()) << text;
        EXPECT_EQ(out, expected.value_or(-99)) << text;
    }
    // A character beyond ASCII is no digit, whatever its low byte.
    edit->setText(QString::fromUtf16(u"1\u0131"));
    double out = 0;
    EXPECT_FALSE(read_dlg_item_double(&dialog, 7, out));
    EXPECT_FALSE(read_dlg_item_double(&dialog, 8, out)) << "no such item";
}

TEST(AnalogModeDialog, ChecksAndTheirMessages)
{
    analog_twin t(7405);
    t.set_channel(0, 10, 96, 0x80);
    t.set_channel(1, 10, 96, 0x00);
    Ombrel_analog_mode_dialog dialog(t.device, 0);
    dialog.message = t.recorder();
    EXPECT_TRUE(dialog.cv_radio()->isChecked());
    EXPECT_EQ(dialog.cv_radio()->text(), "Konstant Spannung (CV) 6-44V");
    EXPECT_EQ(dialog.voltage_edit()->text(), "24");
    EXPECT_EQ(dialog.cv_power_edit()->text(), "2.4");
    EXPECT_FALSE(dialog.current_edit()->isEnabled()) << "the CC entries are off in CV";
    EXPECT_TRUE(t.sent().empty()) << "the cells were there: no read";

    struct row {
        bool cv;
        const char* value;
        const char* power;
        std::wstring message;
    };
    const row rows[] = {
        {true, "2.5", "1", L"U LED must be between 3.00V and 44.00V!"},
        {true, "24,5", "1", L"U LED is not valid number!"},
        {true, "24", "x", L"P LEDmax is not valid number!"},
        {true, "24", "20", L"P LEDmax must be between 2.40W and 19.20W!"},
        {false, "50", "1", L"I LED must be between 100mA and 800mA!"},
        {false, "350", "16", L"P LEDmax must be between 1.05W and 15.40W!"},
        {false, "350", "", L"P LEDmax is not valid number!"},
        // "nan" reads as a number but is inside no range: refused as none.
        {true, "nan", "10", L"U LED is not valid number!"},
        {true, "24", "nan", L"P LEDmax is not valid number!"},
        {false, "nan", "8", L"I LED is not valid number!"},
        {false, "350", "nan", L"P LEDmax is not valid number!"},
    };
    for (const row& r : rows) {
        t.messages.clear();
        (r.cv ? dialog.cv_radio() : dialog.cc_radio())->click();
        (r.cv ? dialog.voltage_edit() : dialog.current_edit())->setText(r.value);
        (r.cv ? dialog.cv_power_edit() : dialog.cc_power_edit())->setText(r.power);
        dialog.OnOK();
        EXPECT_EQ(t.messages, std::vector<std::wstring>{r.message}) << r.value << " " << r.power;
    }
    EXPECT_TRUE(t.sent().empty());
    EXPECT_EQ(t.held().bank11->cells[3], optional_byte(10)) << "nothing stored";
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // Two channels of 12 W each exceed the device's 22 W.
    t.set_channel(1, 50, 96, 0x80);
    t.messages.clear();
    dialog.cv_radio()->click();
    dialog.voltage_edit()->setText("24");
    dialog.cv_power_edit()->setText("12");
    dialog.OnOK();
    EXPECT_EQ(t.messages, std::vector<std::wstring>{
                              L"Total power for this configuration is greather than max device power 24.00W vs 22.00W!"});
    // The other channel's cells missing: nothing stored.
    t.held().bank11->cells[20].reset();
    t.messages.clear();
    dialog.OnOK();
    EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Missing other channels info!"});
    EXPECT_EQ(t.held().bank11->cells[3], optional_byte(10));
    EXPECT_TRUE(t.sent().empty());
}

TEST(AnalogModeDialog, OkWritesTheChannelAndTheDriverReadsBack)
{
    analog_twin t(7405);
    // The settings never read bank 11: the dialog reads it from the driver.
    Ombrel_analog_mode_dialog dialog(t.device, 1);
    dialog.message = t.recorder();
    EXPECT_TRUE(dialog.ok_button()->isEnabled());
    EXPECT_TRUE(dialog.cc_radio()->isChecked());
    EXPECT_EQ(dialog.current_edit()->text(), "100");
    EXPECT_TRUE(t.held().bank11->cells[19].has_value());

    // CC 350 mA at 8.4 W: 24 V.
    t.bench->clear();
    dialog.current_edit()->setText("350");
    dialog.cc_power_edit()->setText("8.4");
    dialog.OnOK();
    EXPECT_TRUE(t.messages.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(bank_cells_written(t.sent(), 11), (std::map<int, int>{{19, 35}, {20, 96}, {21, 0}}));
    EXPECT_EQ(t.device_byte(11, 19), 35);
    EXPECT_EQ(t.held().bank11->cells[20], optional_byte(96));
    EXPECT_EQ(t.held().bank11->cells[3], optional_byte(10)) << "the other channel is kept";

    // CV 24 V at 9.6 W on channel 0: current 400 mA, the mode bit set, bits 0-6 kept.
    t.held().bank11->cells[5] = uint8_t{0x05};
    Ombrel_analog_mode_dialog cv(t.device, 0);
    cv.message = t.recorder();
    t.bench->clear();
    cv.cv_radio()->click();
    cv.voltage_edit()->setText("24");
    cv.cv_power_edit()->setText("9.6");
    cv.OnOK();
    EXPECT_TRUE(t.messages.empty());
    EXPECT_EQ(bank_cells_written(t.sent(), 11), (std::map<int, int>{{3, 40}, {4, 96}, {5, 0x85}}));
    EXPECT_EQ(cv.result(), QDialog::Accepted);

    // A driver that does not answer: told, the settings keep the new values.
    t.twin->set_part_short_address(0, 30);
    Ombrel_analog_mode_dialog failing(t.device, 0);
    failing.message = t.recorder();
    failing.cv_radio()->click();
    failing.voltage_edit()->setText("20");
    failing.cv_power_edit()->setText("8");
    failing.OnOK();
    EXPECT_EQ(t.messages, std::vector<std::wstring>{L"Writing to device failed!"});
    EXPECT_NE(failing.result(), QDialog::Accepted);
    EXPECT_EQ(t.held().bank11->cells[4], optional_byte(80));
}

// The user stopping the write is no failed write: no message, the dialog
// stays open.
TEST(AnalogModeDialog, AnAbortDuringTheWriteIsNoFailedWrite)
{
    analog_twin t(7405);
    t.set_channel(0, 10, 96, 0x80);
    t.set_channel(1, 10, 96, 0x00);
    Ombrel_analog_mode_dialog dialog(t.device, 0);
    dialog.message = t.recorder();
    t.bench->clear();
    // Stopped at the first frame that writes a cell.
    t.bench->bus->before = [&](size_t index) {
        if (index > 0 && t.bench->bus->sent.back().text().rfind("D16 C7", 0) == 0) t.bench->bus->abort_flag = true;
    };
    dialog.cv_radio()->click();
    dialog.voltage_edit()->setText("24");
    dialog.cv_power_edit()->setText("9.6");
    dialog.OnOK();
    t.bench->bus->before = nullptr;
    EXPECT_GT(t.sent().size(), 0u) << "the write began";
    EXPECT_EQ(t.messages, std::vector<std::wstring>{});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(t.bench->bus->abort_flag) << "the abort does not reach the next action";
}

// A value on the bound the message names is inside: 24 V at 2.4 W is the
// tenth the rule allows, though 24 × 0.1 is a hair above 2.4 in binary.
TEST(AnalogModeDialog, AValueOnItsBoundIsTaken)
{
    analog_twin t(7405);
    t.set_channel(0, 10, 96, 0x80);
    t.set_channel(1, 10, 96, 0x00);
    Ombrel_analog_mode_dialog dialog(t.device, 0);
    dialog.message = t.recorder();
    dialog.cv_radio()->click();
    dialog.voltage_edit()->setText("24");
    dialog.cv_power_edit()->setText("2.4");
    dialog.OnOK();
    EXPECT_TRUE(t.messages.empty()) << wstring_to_utf8(t.messages.empty() ? L"" : t.messages.front());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A decimal-comma desktop: the dialog shows its values with a point and
// takes them back on OK.
TEST(AnalogModeDialog, ItsOwnTextsAreValidUnderADecimalCommaLocale)
{
    decimal_comma_numbers comma;
    SKIP_WITHOUT_DECIMAL_COMMA(comma);
    analog_twin t(7405);
    t.set_channel(0, 10, 96, 0x80);
    t.set_channel(1, 10, 96, 0x00);
    Ombrel_analog_mode_dialog dialog(t.device, 0);
    dialog.message = t.recorder();
    EXPECT_EQ(dialog.voltage_edit()->text(), "24") << comma.name();
    EXPECT_EQ(dialog.cv_power_edit()->text(), "2.4");
    dialog.OnOK();
    EXPECT_TRUE(t.messages.empty()) << wstring_to_utf8(t.messages.empty() ? L"" : t.messages.front());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(AnalogModeDialog, ADeviceOfThreeChannelsOrWithoutCellsIsDisabled)
{
    analog_twin rgb(7401, {10}, "RGB");
    Ombrel_analog_mode_dialog three(rgb.device, 0);
    EXPECT_FALSE(three.ok_button()->isEnabled());
    EXPECT_FALSE(three.cv_radio()->isEnabled());

    analog_twin plain(7405, {});  // no analogue bank to read
    Ombrel_analog_mode_dialog unread(plain.device, 0);
    EXPECT_FALSE(unread.ok_button()->isEnabled());
    Ombrel_analog_mode_dialog beyond(plain.device, 2);
    EXPECT_FALSE(beyond.ok_button()->isEnabled());
}

TEST(AnalogSettingsPanel, OnePanePerChannelWithItsLabel)
{
    analog_twin t(7405);
    t.set_channel(0, 35, 96, 0x80);
    t.device->features = 1;  // the part at channel 1
    CommonDeviceMainPage page;
    page.activate(t.device->id, t.bench->network);
    Ombrel_Analog_settings_panel panel(&page, page.panel_area());
    panel.load_from_settings(0);
    ASSERT_EQ(panel.panes().size(), 2u);
    const analog_cv_cc_edit_pane& first = *panel.panes()[0];
    EXPECT_EQ(first.box()->title(), "Channel 1 (A9)") << "the part at channel 1";
    EXPECT_EQ(first.mode_text()->text(), "Konstant Spannung (CV) 6-44V");
    EXPECT_EQ(first.value_label()->text(), "U LED: ");
    EXPECT_EQ(first.value()->text(), "24");
    EXPECT_EQ(first.power()->text(), "8.4");
    // Channel 2 never read: CC, "  0" mA, power 0.
    const analog_cv_cc_edit_pane& second = *panel.panes()[1];
    EXPECT_EQ(second.mode_text()->text(), "Konstant Strom (CC) 100-800mA");
    EXPECT_EQ(second.value()->text(), "  0");
    EXPECT_EQ(second.unit()->text(), "mA");
    EXPECT_EQ(second.power()->text(), "0");
    EXPECT_TRUE(panel.store_to_settings(0));

    // The dialog's OK makes the panel show the bank again.
    bool asked = false;
    panel.open_mode_dialog = [&](QWidget*, const std::shared_ptr<CDALIDevice>&, uint8_t channel) {
        asked = channel == 1;
        t.set_channel(1, 20, 48, 0x80);
        return true;
    };
    panel.panes()[1]->change_button()->click();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(asked);
    EXPECT_EQ(second.value()->text(), "12");

    // One channel: labelled with the device's own address.
    analog_twin single(7406);
    CommonDeviceMainPage one;
    one.activate(single.device->id, single.bench->network);
    Ombrel_Analog_settings_panel panel1(&one, one.panel_area());
    panel1.load_from_settings(0);
    ASSERT_EQ(panel1.panes().size(), 1u);
    EXPECT_EQ(panel1.panes()[0]->box()->title(), "Channel 1 (A9)");

    // Three channels: no pane.
    analog_twin rgb(7401, {10}, "RGB");
    CommonDeviceMainPage three;
    three.activate(rgb.device->id, rgb.bench->network);
    Ombrel_Analog_settings_panel panel3(&three, three.panel_area());
    panel3.load_from_settings(0);
    EXPECT_TRUE(panel3.panes().empty());
}

// A pane shows its group box, with the channel's label, on the driver's
// device tab; under the DALI parameters tab (and any other host) the box
// is hidden and the pane's rows stay in view.
TEST(AnalogSettingsPanel, APanesGroupBoxShowsOnlyOnTheDeviceTab)
{
    analog_twin t(7406);
    CommonDeviceMainPage page;
    page.activate(t.device->id, t.bench->network);
    ombrel_device_panel device_tab(&page, page.panel_area());
    ombrel_dali_parameters_panel parameters_tab(&page, page.panel_area());
    const std::pair<const char*, QWidget*> hosts[] = {
        {"device tab", &device_tab}, {"parameters tab", &parameters_tab}, {"page", page.panel_area()}};
    for (const auto& [what, host] : hosts) {
        SCOPED_TRACE(what);
        Ombrel_Analog_settings_panel panel(&page, host);
        panel.load_from_settings(0);
        ASSERT_EQ(panel.panes().size(), 1u);
        const analog_cv_cc_edit_pane* pane = panel.panes()[0];
        const bool on_device_tab = host == &device_tab;
        EXPECT_EQ(pane->box()->isVisibleTo(pane), on_device_tab);
        if (on_device_tab) EXPECT_EQ(pane->box()->title(), "Channel 1 (A9)");
        for (const QWidget* w : {static_cast<const QWidget*>(pane->mode_text()), static_cast<const QWidget*>(pane->value()),
                                 static_cast<const QWidget*>(pane->power()), static_cast<const QWidget*>(pane->change_button())})
            EXPECT_TRUE(w->isVisibleTo(pane)) << w->objectName().toStdString();
    }
}

// A pane's controls carry the dialog item ids of its template: the group
// 1602, "Betriebsmodus: " 3321 with the mode text 3324, the value's caption
// 3322, edit 3325 and unit 3326, "P LEDmax: " 3323 with the power 3303 and
// "W" 3301, and "Ändern…" 3310.
TEST(AnalogSettingsPanel, APanesControlsCarryTheirDialogIds)
{
    analog_twin t(7406);
    CommonDeviceMainPage page;
    page.activate(t.device->id, t.bench->network);
    Ombrel_Analog_settings_panel panel(&page, page.panel_area());
    panel.load_from_settings(0);
    ASSERT_EQ(panel.panes().size(), 1u);
    analog_cv_cc_edit_pane* pane = panel.panes()[0];
    EXPECT_EQ(find_dlg_item(pane, 1602), pane->box());
    EXPECT_EQ(find_dlg_item(pane, 3324), pane->mode_text());
    EXPECT_EQ(find_dlg_item(pane, 3322), pane->value_label());
    EXPECT_EQ(find_dlg_item(pane, 3325), pane->value());
    EXPECT_EQ(find_dlg_item(pane, 3326), pane->unit());
    EXPECT_EQ(find_dlg_item(pane, 3303), pane->power());
    EXPECT_EQ(find_dlg_item(pane, 3310), pane->change_button());
    const std::pair<int, const char*> labels[] = {{3321, "Betriebsmodus: "}, {3323, "P LEDmax: "}, {3301, "W"}};
    for (const auto& [id, text] : labels) {
        auto* label = dynamic_cast<QLabel*>(find_dlg_item(pane, id));
        ASSERT_TRUE(label) << id;
        EXPECT_EQ(label->text(), text) << id;
    }
    EXPECT_EQ(get_dialog_template_id(pane), 626);
    EXPECT_EQ(get_dialog_template_id(&panel), 526);
}

// The panel takes the host's whole width (width code 12) with its group box
// 1602 across it, also after the page is resized.
TEST(AnalogSettingsPanel, ThePanelTakesTheHostsWholeWidth)
{
    analog_twin t(7405);
    CommonDeviceMainPage page;
    page.activate(t.device->id, t.bench->network);
    Ombrel_Analog_settings_panel panel(&page, page.panel_area());
    panel.load_from_settings(0);
    for (const int width : {1000, 1300}) {
        SCOPED_TRACE(width);
        page.resize(width, 700);
        page.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const int room = page.panel_area_room() - page.dialog_units_to_pixels_x(12);
        EXPECT_NEAR(panel.width(), room, 1);
        EXPECT_EQ(panel.box()->width(), panel.width() - 2 * page.dialog_units_to_pixels_x(4));
    }
}

// A device's own current limit (bank 0 cell 179, in 10 mA steps) is shown
// as it is and can itself be chosen: 70 steps are 700 mA, not 699, and a
// channel of 700 mA is taken while 701 mA is refused with that limit.
TEST(AnalogModeDialog, TheDevicesOwnCurrentLimitIsShownAndAllowed)
{
    const struct {
        uint8_t steps;
        const char* shown;
    } limits[] = {{70, "Konstant Strom (CC) 100-700mA"}, {35, "Konstant Strom (CC) 100-350mA"},
                  {29, "Konstant Strom (CC) 100-290mA"}};
    for (const auto& l : limits) {
        analog_twin t(7406);
        t.held().bank0->cells[179] = l.steps;
        t.set_channel(0, 10, 96, 0x00);
        Ombrel_analog_mode_dialog dialog(t.device, 0);
        dialog.message = t.recorder();
        EXPECT_EQ(dialog.cc_radio()->text().toStdString(), l.shown);
        const int limit_ma = l.steps * 10;
        const std::wstring refused = L"I LED must be between 100mA and " + std::to_wstring(limit_ma) + L"mA!";
        dialog.cc_radio()->click();
        dialog.current_edit()->setText(QString::number(limit_ma + 1));
        dialog.cc_power_edit()->setText("3");
        dialog.OnOK();
        EXPECT_EQ(t.messages, std::vector<std::wstring>{refused}) << int(l.steps);
        t.messages.clear();
        t.bench->clear();
        // At the limit with 10 V over the load.
        dialog.current_edit()->setText(QString::number(limit_ma));
        dialog.cc_power_edit()->setText(QString::number(limit_ma / 100.0));
        dialog.OnOK();
        EXPECT_TRUE(t.messages.empty()) << int(l.steps) << ": " << (t.messages.empty() ? "" : wstring_to_utf8(t.messages[0]));
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << int(l.steps);
        EXPECT_EQ(t.held().bank11->cells[3], optional_byte(l.steps)) << int(l.steps);
        EXPECT_EQ(t.held().bank11->cells[4], optional_byte(40)) << "10 V in 0.25 V steps";
    }
}

// The dialog's item ids, its size of 383 x 103 dialog units and, the
// application being themed, the themed texture with flags 10.
TEST(AnalogModeDialog, ItemIdsSizeAndTexture)
{
    analog_twin t(7405);
    t.set_channel(0, 10, 96, 0x80);
    t.set_channel(1, 10, 96, 0x00);
    Ombrel_analog_mode_dialog dialog(t.device, 0);
    for (const int id : {1602, 3296, 3297, 3298, 3302, 3300, 3304, 3305, 3306, 3299, 3303, 3301, 3307, 3308, 3309, 1, 2})
        EXPECT_TRUE(find_dlg_item(&dialog, id)) << id;
    EXPECT_GE(dialog.width(), dialog_units_to_pixels_x(&dialog, 383));
    EXPECT_GE(dialog.height(), dialog_units_to_pixels_y(&dialog, 103));
    EXPECT_EQ(get_theme_dialog_texture(&dialog), is_app_themed() ? 10u : 0u);
}
