// The operating-mode change of the maker's LED drivers: the mode rules, the
// channel roles and address panels, the change against the simulated
// four-channel driver (the frame log), offline work, a failure, and the
// dialog closed while its change runs.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <future>
#include <map>

#include "configurator/catalogue/offline_builders.h"
#include "configurator/pages/dali2_gear/dimmer/article_defaults.h"
#include "configurator/pages/dali2_gear/led_driver/operating_mode_dialog.h"
#include "configurator/pages/dali2_gear/led_driver/tests/dialog_twin_bench.h"

using namespace operating_mode;

namespace {

constexpr uint8_t sa = 9;

// A four-channel driver working as one colour unit at address 9; every mode
// supported.
struct colour_driver : led_dialog_twin {
    colour_driver() : led_dialog_twin(7402, "RGBW", sa)
    {
        device->set_device_type_list({8});
        DALI2LedDimmerBank0& b0 = held().get_led_dimmer_bank0();
        b0.cells[0xA5] = uint8_t{4};
        b0.cells[supported_modes_cell] = uint8_t{0x7F};
        b0.cells[current_mode_cell] = dt8;
        held().bank2->cells[mode_cell] = dt8;
        held().bank2->cells[mask_cell] = uint8_t{1};
        held().bank2->cells[first_address_cell] = uint8_t{2 * sa + 1};
        for (uint8_t c = 1; c < 8; ++c) held().bank2->cells[first_address_cell + c] = uint8_t{0xFF};
        held().parameters.cells[mode_cell] = uint8_t{0};
    }
    QRadioButton* button_of(DALI2LD_OperationModeChangeDialog& d, uint8_t mode)
    {
        for (size_t i = 0; i < d.offered().size(); ++i)
            if (d.offered()[i] == mode) return d.mode_buttons()[i];
        return nullptr;
    }
    void choose(DALI2LD_OperationModeChangeDialog& d, uint8_t mode)
    {
        QRadioButton* b = button_of(d, mode);
        ASSERT_TRUE(b);
        b->click();
    }
};

}  // namespace

TEST(OperatingModeRules, TextsCountsAndCells)
{
    base_memory_bank bank0(0);
    EXPECT_TRUE(get_supported_operating_modes(bank0).empty()) << "mask absent";
    bank0.cells[supported_modes_cell] = uint8_t{0};
    EXPECT_TRUE(get_supported_operating_modes(bank0).empty()) << "mask 0";
    bank0.cells[supported_modes_cell] = uint8_t{0x45};
    EXPECT_EQ(get_supported_operating_modes(bank0), (std::vector<uint8_t>{0x90, 0x92, 0x96}));

    struct text_row {
        uint8_t mode;
        int channels, type;
        std::wstring button, name;
        int addresses;
    };
    const text_row rows[] = {
        {0x90, 4, 360, L"DT6 (Unabhängige Kanäle)", L"DT6 (Unabhängige Kanäle)", 4},
        {0x91, 2, 360, L"DT7 (Unabhängige Kanäle)", L"DT7 (Unabhängige Kanäle)", 2},
        {0x92, 2, 360, L"DT8 - Tc", L"DT8 - Tc", 1},
        {0x92, 4, 460, L"DT8 - Tc", L"DT8 - RGBWAF", 2},
        {0x92, 4, 360, L"DT8 - RGBWAF", L"DT8 - RGBWAF", 1},
        {0x92, 3, 360, L"DT8 - RGBWAF", L"DT8 - RGB", 1},
        {0x93, 4, 360, L"Colour&&Dim", L"Colour&Dim", 2},
        {0x94, 4, 460, L"Balance&&Dim", L"Balance&Dim", 4},
        {0x95, 4, 360, L"Vor2Ezir", L"Vor2Ezir", 1},
        {0x96, 3, 360, L"DT4 (Unabhängige Kanäle)", L"", 3},
        {0x97, 4, 360, L"", L"", 0},
    };
    for (const text_row& r : rows) {
        SCOPED_TRACE(r.mode);
        EXPECT_EQ(mode_button_text(r.mode, r.channels, r.type), r.button);
        EXPECT_EQ(hint_mode_name(r.mode, r.channels), r.name);
        EXPECT_EQ(address_count(r.mode, r.channels, r.type), r.addresses);
    }
    EXPECT_EQ(hint_text(0x90, 4, 1), L"In DT6 (Unabhängige Kanäle) mode the device have one additional address.");
    EXPECT_EQ(hint_text(0x90, 4, 3), L"In DT6 (Unabhängige Kanäle) mode the device have 3 additional addresses.");
    EXPECT_EQ(hint_text(0x90, 4, 0), L"");

    DALI2LedDevsetBank bank2;
    EXPECT_EQ(decode_channel_address(bank2, 0), 0xFF) << "absent";
    bank2.cells[0x21] = uint8_t{0xFF};
    EXPECT_EQ(decode_channel_address(bank2, 0), 0xFF);
    bank2.cells[0x22] = uint8_t{2 * 17 + 1};
    EXPECT_EQ(decode_channel_address(bank2, 1), 17);
    bank2.cells[0x28] = uint8_t{2 * 5 + 1};
    EXPECT_EQ(decode_channel_address(bank2, 9), 5) << "channels above 7 read cell 0x28";
}

TEST(OperatingModeRules, OfferedModes)
{
    colour_driver t;
    EXPECT_EQ(offered_modes(*t.device, t.held()), (std::vector<uint8_t>{0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96}))
        << "0x92 stays while current";
    t.held().get_led_dimmer_bank0().cells[current_mode_cell] = dt6;
    t.held().bank2->cells[mode_cell] = dt6;
    EXPECT_EQ(offered_modes(*t.device, t.held()), (std::vector<uint8_t>{0x90, 0x91, 0x93, 0x94, 0x95, 0x96}));
    t.device->set_device_type_list({7});
    EXPECT_EQ(offered_modes(*t.device, t.held()), (std::vector<uint8_t>{0x91, 0x92, 0x93, 0x94, 0x95, 0x96}));
    // A pending offline mode is the current one.
    t.held().parameters.cells[mode_cell] = uint8_t{0x95};
    EXPECT_EQ(current_operating_mode(*t.device, t.held()), 0x95);

    t.held().get_led_dimmer_bank0().cells[supported_modes_cell].reset();
    DALI2LD_OperationModeChangeDialog none(nullptr, t.device);
    EXPECT_TRUE(none.mode_buttons().empty());
}

TEST(OperatingModeRules, RolesPanelsAndHint)
{
    colour_driver t;
    DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
    ASSERT_EQ(dialog.offered().size(), 7u);
    EXPECT_TRUE(t.button_of(dialog, dt8)->isChecked());
    EXPECT_TRUE(dialog.hint()->isHidden()) << "the current mode needs no new address";
    for (d2ld_address_panel* p : dialog.address_panels()) EXPECT_TRUE(p->isHidden());

    // Four independent channels: three need an address, the panels propose
    // the first three free ones.
    t.choose(dialog, dt6);
    EXPECT_EQ(compute_channel_roles(*t.device, dt6), (std::vector<uint8_t>{0, 1, 1, 1}));
    EXPECT_FALSE(dialog.hint()->isHidden());
    EXPECT_EQ(dialog.hint()->text().toStdWString(),
              L"In DT6 (Unabhängige Kanäle) mode the device have 3 additional addresses.");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(dialog.address_panels()[i]->isHidden());
        EXPECT_EQ(dialog.address_panels()[i]->address()->currentText(), QStringLiteral("A%1").arg(i));
        EXPECT_EQ(dialog.address_panels()[i]->use()->text(), QStringLiteral("DALI Adresse %1").arg(i));
    }
    const change_choices chosen = dialog.choices();
    EXPECT_EQ(chosen.mode, dt6);
    EXPECT_EQ(chosen.addresses[0], std::optional<uint8_t>(0));
    EXPECT_EQ(chosen.addresses[2], std::optional<uint8_t>(2));

    // Two channels on one address: the higher one needs a new one; with all
    // four needing one, the fourth gets no panel and no address.
    t.held().bank2->cells[0x22] = uint8_t{2 * 20 + 1};
    t.held().bank2->cells[0x23] = uint8_t{2 * 20 + 1};
    EXPECT_EQ(compute_channel_roles(*t.device, dt6), (std::vector<uint8_t>{0, 2, 1, 1}));
    const std::vector<uint8_t> all{1, 1, 1, 1};
    const change_plan plan = plan_change({dt6, {uint8_t{3}, uint8_t{4}, uint8_t{5}}}, all, *t.held().bank2);
    EXPECT_EQ(plan.new_parts, (std::vector<std::pair<uint8_t, unsigned>>{{3, 0}, {4, 1}, {5, 2}}));
    EXPECT_EQ(plan.bank2.cells[0x24], optional_byte(0xFF)) << "the fourth channel keeps its cell";
    EXPECT_EQ(plan.bank2.cells[0x21], optional_byte(2 * 3 + 1));
}

TEST(OperatingModeChange, OfflineToVor2EzirAndBack)
{
    colour_driver t;
    t.held().get_led_dimmer_bank0().cells[current_mode_cell] = dt6;
    t.held().bank2->cells[mode_cell] = dt6;
    for (uint8_t c = 0; c < 4; ++c) t.held().bank2->cells[first_address_cell + c] = uint8_t{2 * (sa + c) + 1};
    t.device->set_offline(true);
    t.bench->clear();
    ASSERT_TRUE(run_operating_mode_change(nullptr, t.device, {vor2ezir, {}}));
    EXPECT_TRUE(t.sent().empty());
    for (uint8_t c = 1; c < 4; ++c) EXPECT_EQ(t.held().bank2->cells[first_address_cell + c], optional_byte(0xFF));
    EXPECT_EQ(t.held().bank2->cells[mask_cell], optional_byte(1));
    EXPECT_EQ(t.held().bank2->cells[mode_cell], optional_byte(vor2ezir));
    EXPECT_EQ(t.held().parameters.cells[mode_cell], optional_byte(vor2ezir)) << "pending";

    // The mode the settings compute (bank 0 cell 167) leaves nothing pending.
    ASSERT_TRUE(run_operating_mode_change(nullptr, t.device, {dt6, {}}));
    EXPECT_EQ(t.held().parameters.cells[mode_cell], optional_byte(0));
}

TEST(OperatingModeChange, OfflineChannelsGetTheFactoryValuesAndKeepTheNewMode)
{
    colour_driver t;
    install_dali2_dimmer_services();
    const offline_settings_services saved = offline_settings_hooks();
    offline_settings_hooks().apply_offline_defaults = [](CDALIDevice& d) { apply_dimmer_article_defaults(d); };
    t.device->set_offline(true);
    t.device->set_firmware_version(0x050216);
    t.bench->clear();
    change_choices to_channels{dt6, {}};
    for (uint8_t i = 0; i < panel_count; ++i) to_channels.addresses[i] = uint8_t(i + 1);
    ASSERT_TRUE(run_operating_mode_change(nullptr, t.device, to_channels));
    EXPECT_TRUE(t.sent().empty());
    EXPECT_EQ(t.held().bank2->cells[mode_cell], optional_byte(dt6));
    for (uint8_t a = 1; a <= panel_count; ++a) {
        SCOPED_TRACE(int{a});
        const device_ptr part = t.bench->network->get_immediate_sub_device_at_address(a, device_class::control_gear);
        ASSERT_TRUE(part);
        EXPECT_TRUE(part->is_offline());
        auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(part->settings.get());
        ASSERT_TRUE(s);
        // The factory image of the channel itself: bank 0's header and its unit.
        const DALI2LedDimmerBank0& b0 = s->get_led_dimmer_bank0();
        EXPECT_EQ(b0.cells[0], optional_byte(175));
        EXPECT_EQ(b0.cells[26], optional_byte(static_cast<uint8_t>(part->part_index() - 1)));
        // The driver's identification: firmware with its build byte, and its channel count.
        EXPECT_EQ(b0.cells[9], optional_byte(5));
        EXPECT_EQ(b0.cells[141], optional_byte(22));
        EXPECT_EQ(part->info_block[0], t.device->info_block[0]);
        // The driver's shared memory, with the mode just chosen.
        EXPECT_EQ(s->bank2->cells[mode_cell], optional_byte(dt6));
    }
    offline_settings_hooks() = saved;
}

TEST(OperatingModeChange, OnlineWritesTheAddressesSwitchesAndAddsTheChannels)
{
    colour_driver t;
    DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
    t.choose(dialog, dt6);
    t.bench->clear();
    dialog.apply();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::map<int, int> cells = bank_cells_written(t.sent(), 2);
    ASSERT_GE(cells.size(), 4u);
    EXPECT_EQ(cells.at(0x21), 2 * sa + 1);
    EXPECT_EQ(cells.at(0x22), 1);
    EXPECT_EQ(cells.at(0x23), 3);
    EXPECT_EQ(cells.at(0x24), 5);
    EXPECT_EQ(cells.at(0x25), 0xFF);
    // Then the mode, twice as a configuration command, after the bank was locked again.
    const texts sent = t.sent();
    const auto lock = std::find(sent.begin(), sent.end(), "D16 C7FF");
    const auto mode = std::find(sent.begin(), sent.end(), "D16x2 DTR(90) 1323");
    EXPECT_NE(mode, sent.end());
    EXPECT_LT(lock, mode);
    EXPECT_EQ(t.held().bank2->cells[0x22], optional_byte(1));
    EXPECT_EQ(t.held().bank2->cells[mode_cell], optional_byte(dt6));
    for (uint8_t a = 0; a < 3; ++a) {
        const device_ptr part = t.bench->network->get_immediate_sub_device_at_address(a, device_class::control_gear);
        ASSERT_TRUE(part) << int{a};
        EXPECT_EQ(part->features, a + 2) << "channel number";
        EXPECT_TRUE(part->settings);
    }
}

TEST(OperatingModeChange, AFailedOrAbortedAddressWriteChangesNothing)
{
    colour_driver t;
    DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
    t.choose(dialog, dt6);
    t.twin->set_part_short_address(0, 30);  // nobody answers at the driver's address
    dialog.apply();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(t.held().bank2->cells[0x22], optional_byte(0xFF));
    EXPECT_FALSE(t.bench->network->get_immediate_sub_device_at_address(0, device_class::control_gear));
    t.twin->set_part_short_address(0, sa);

    // An abort in the middle of the address write: no change taken, no part
    // added, the bank locked again.
    t.bench->clear();
    t.bench->bus->before = [&](size_t index) {
        if (index == 10) t.bench->bus->abort_flag = true;
    };
    EXPECT_FALSE(run_operating_mode_change(nullptr, t.device, dialog.choices()));
    t.bench->bus->before = nullptr;
    const texts sent = t.sent();
    ASSERT_GT(sent.size(), 10u);
    EXPECT_NE(std::find(sent.begin() + 10, sent.end(), "D16 C7FF"), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "D16x2 DTR(90) 1323"), sent.end()) << "no mode switch";
    EXPECT_EQ(t.held().bank2->cells[0x22], optional_byte(0xFF));
    EXPECT_FALSE(t.bench->network->get_immediate_sub_device_at_address(0, device_class::control_gear));
}

TEST(OperatingModeChange, ClosingTheDialogWhileItRunsReadsNoControl)
{
    colour_driver t;
    QWidget owner;
    auto* dialog = new DALI2LD_OperationModeChangeDialog(&owner, t.device);
    t.choose(*dialog, dt6);
    // The second panel is unchecked: its channel keeps its cell.
    dialog->address_panels()[1]->use()->setChecked(false);
    t.bench->clear();
    // While the worker sends its third frame, the dialog goes away; the worker
    // goes on only after it has gone.
    std::promise<void> gone;
    std::future<void> gone_now = gone.get_future();
    bool deleted = false;
    t.bench->bus->before = [&](size_t index) {
        if (index != 3 || deleted) return;
        deleted = true;
        QMetaObject::invokeMethod(qApp, [&] {
            delete dialog;
            dialog = nullptr;
            gone.set_value();
        });
        gone_now.wait();
    };
    dialog->apply();
    t.bench->bus->before = nullptr;
    EXPECT_TRUE(deleted);
    EXPECT_EQ(dialog, nullptr);
    // The run finished with the choices of the moment Übernehmen was pressed.
    const std::map<int, int> cells = bank_cells_written(t.sent(), 2);
    ASSERT_GE(cells.size(), 4u);
    EXPECT_EQ(cells.at(0x22), 1);
    EXPECT_EQ(cells.at(0x23), 0xFF);
    EXPECT_EQ(cells.at(0x24), 5);
    EXPECT_TRUE(t.bench->network->get_immediate_sub_device_at_address(0, device_class::control_gear));
    EXPECT_FALSE(t.bench->network->get_immediate_sub_device_at_address(1, device_class::control_gear));
    EXPECT_TRUE(t.bench->network->get_immediate_sub_device_at_address(2, device_class::control_gear));
}
