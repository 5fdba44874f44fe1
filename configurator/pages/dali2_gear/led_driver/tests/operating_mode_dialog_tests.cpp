// The operating-mode change of the maker's LED drivers: the mode rules, the
// channel roles and address panels, the change against the simulated
// four-channel driver (the frame log), offline work, a failure, and the
// dialog closed while its change runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QRadioButton>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <map>

#include "configurator/ui/dialog_template.h"
#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/model/device_names.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/tests/input_sim_access.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/control/zephal_bridge_io.h"
#include "configurator/pages/dali2_gear/dimmer/article_defaults.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/pages/dali2_gear/led_driver/operating_mode_dialog.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/dali2_gear/led_driver/tests/dialog_twin_bench.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"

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
    // No mode chosen: the hint keeps the text of dialog 367's static 2220.
    EXPECT_EQ(none.hint()->text(), QStringLiteral("In the new mode the device have additional  DALI addresses. You "
                                                  "may set  them manually."));
}

// A two-channel voltage dimmer of the "-CWW" variant is a cold-white/warm-
// white driver by its article suffix, whatever its type: the independent
// mode is offered only while current, and with no current mode and no device
// type list its mode is colour (0x92).
TEST(OperatingModeRules, ASuffixToldColdWarmWhiteDriverKeepsTheColourMode)
{
    install_catalogue_services();
    led_dialog_twin t(7404, "", sa, 379);
    t.device->article_number = 8001;  // the catalogue's voltage LED dimmer
    t.device->article_suffix = "-CWW-24V";
    t.device->set_valid(device_valid::article_number | device_valid::article_suffix);
    t.device->validity.reset(22);  // the device type list unread
    ASSERT_FALSE(t.device->has_device_type_list());
    DALI2LedDimmerBank0& b0 = t.held().get_led_dimmer_bank0();
    b0.cells[0xA5] = uint8_t{2};
    b0.cells[supported_modes_cell] = uint8_t{0x7F};
    b0.cells[current_mode_cell] = uint8_t{0x92};
    t.held().bank2->cells[mode_cell] = uint8_t{0x92};
    t.held().parameters.cells[mode_cell] = uint8_t{0};
    EXPECT_EQ(offered_modes(*t.device, t.held()), (std::vector<uint8_t>{0x91, 0x92, 0x93, 0x94, 0x95, 0x96}));
    b0.cells[current_mode_cell].reset();
    EXPECT_EQ(computed_operating_mode(*t.device, t.held()), 0x92);

    t.device->article_suffix = "-2Ch-24V";
    EXPECT_EQ(computed_operating_mode(*t.device, t.held()), 0x90) << "the two-channel plain variant";
    name_services().is_cw_ww_device = nullptr;
}

// The mode a device's settings compute: none for settings of another class;
// bank 0 cell 167 when read; else by the device types: the list unread 0x90,
// device type 7 0x91, device type 8 0x92, neither 0x90.
TEST(OperatingModeRules, TheComputedModeOfADeviceByItsSettingsAndDeviceTypes)
{
    led_dialog_twin t(7404, "", sa, 379);
    name_services().is_cw_ww_device = [](const CDALIDevice&) { return false; };
    DALI2LedDimmerBank0& b0 = t.held().get_led_dimmer_bank0();
    b0.cells[current_mode_cell] = uint8_t{0x93};
    EXPECT_EQ(computed_operating_mode(*t.device), std::optional<uint8_t>(0x93));
    b0.cells[current_mode_cell].reset();
    t.device->validity.reset(22);  // the device type list unread
    ASSERT_FALSE(t.device->has_device_type_list());
    EXPECT_EQ(computed_operating_mode(*t.device), std::optional<uint8_t>(0x90));
    const struct {
        std::vector<uint8_t> types;
        uint8_t mode;
    } cases[] = {{{6, 7}, 0x91}, {{6, 8}, 0x92}, {{6}, 0x90}, {{7, 8}, 0x91}};
    for (const auto& c : cases) {
        t.device->set_device_type_list(c.types);
        EXPECT_EQ(computed_operating_mode(*t.device), std::optional<uint8_t>(c.mode)) << int(c.types.back());
    }
    name_services().is_cw_ww_device = [](const CDALIDevice&) { return true; };
    EXPECT_EQ(computed_operating_mode(*t.device), std::optional<uint8_t>(0x92)) << "a cold-white/warm-white driver";
    name_services().is_cw_ww_device = nullptr;
    const std::shared_ptr<BaseDeviceSettings> held = t.device->settings;
    t.device->settings = std::make_shared<BaseDALI2DeviceSettings>();
    EXPECT_EQ(computed_operating_mode(*t.device), std::nullopt) << "plain DALI-2 settings";
    t.device->settings = held;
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

// The mode buttons, the address check boxes and the hint take their texts
// from the string table (885 ... 1857, 1699 "DALI Adresse", 935 and 934 with
// the mode name and the count): an English language module replaces them.
// Every control carries its dialog item id (3233 the modes, 5000.. the
// buttons in list order, 2220 the hint, 1940 "Übernehmen", 2 "Abbrechen",
// 3234 and 3235 each address panel's check box and list).
TEST(OperatingModeRules, TextsComeFromTheStringTableAndControlsCarryTheirIds)
{
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 885: return L"DT6 (independent channels)";
        case 932: return L"DT7 (independent channels)";
        case 886: return L"DT8 - RGBWAF colour";
        case 887: return L"Colour and dim";
        case 883: return L"Balance and dim";
        case 884: return L"Warm dimming";
        case 1857: return L"DT4 (independent channels)";
        case 1699: return L"DALI address";
        case 934: return L"The %s mode needs %d more addresses.";
        case 935: return L"The %s mode needs one more address.";
        default: return std::nullopt;
        }
    };
    install_string_tables(std::move(strings));
    colour_driver t;
    {
        DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
        const std::pair<uint8_t, const char*> buttons[] = {
            {dt6, "DT6 (independent channels)"}, {dt7, "DT7 (independent channels)"}, {dt8, "DT8 - RGBWAF colour"},
            {colour_dim, "Colour and dim"},      {balance_dim, "Balance and dim"},    {vor2ezir, "Warm dimming"},
            {dt4, "DT4 (independent channels)"}};
        for (const auto& [mode, text] : buttons) {
            SCOPED_TRACE(mode);
            ASSERT_TRUE(t.button_of(dialog, mode));
            EXPECT_EQ(t.button_of(dialog, mode)->text(), QString::fromUtf8(text));
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dialog.address_panels()[i]->use()->text(), QStringLiteral("DALI address %1").arg(i));
        t.choose(dialog, dt6);
        // The mode name is the string table's too (885, 887).
        EXPECT_EQ(dialog.hint()->text(), QStringLiteral("The DT6 (independent channels) mode needs 3 more addresses."));
        t.choose(dialog, colour_dim);
        EXPECT_EQ(dialog.hint()->text(), QStringLiteral("The Colour and dim mode needs one more address."));

        EXPECT_TRUE(dynamic_cast<QGroupBox*>(find_dlg_item(&dialog, 3233)));
        EXPECT_EQ(find_dlg_item(&dialog, 2220), dialog.hint());
        EXPECT_EQ(find_dlg_item(&dialog, 1940), dialog.apply_button());
        EXPECT_EQ(get_dialog_template_id(&dialog), 367);
        EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
        for (d2ld_address_panel* p : dialog.address_panels()) EXPECT_EQ(get_dialog_template_id(p), 614);
        auto* cancel = dynamic_cast<QPushButton*>(find_dlg_item(&dialog, 2));
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->text(), QStringLiteral("Abbrechen"));
        for (size_t i = 0; i < dialog.mode_buttons().size(); ++i)
            EXPECT_EQ(find_dlg_item(&dialog, 5000 + static_cast<int>(i)), dialog.mode_buttons()[i]) << i;
        for (d2ld_address_panel* p : dialog.address_panels()) {
            EXPECT_EQ(find_dlg_item(p, 3234), p->use());
            EXPECT_EQ(find_dlg_item(p, 3235), p->address());
        }
    }
    install_string_tables({});
}

// The mode buttons stand 7 pixels apart in their group, 10 pixels in from
// its sides; the first address panel sits at the hint's left edge 14 pixels
// below it, each further panel 7 pixels below the one before.
TEST(OperatingModeRules, ButtonsAndAddressPanelsKeepTheirDistances)
{
    colour_driver t;
    DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
    t.choose(dialog, dt6);
    dialog.show();
    QApplication::processEvents();
    const std::vector<QRadioButton*>& b = dialog.mode_buttons();
    ASSERT_GE(b.size(), 2u);
    for (size_t i = 1; i < b.size(); ++i)
        EXPECT_EQ(b[i]->y() - (b[i - 1]->y() + b[i - 1]->height()), 7) << i;
    const QRect content = dialog.findChild<QGroupBox*>()->contentsRect();
    EXPECT_EQ(b[0]->x() - content.left(), 10);
    const std::vector<d2ld_address_panel*>& p = dialog.address_panels();
    QLabel* hint = dialog.hint();
    EXPECT_EQ(p[0]->x(), hint->x());
    EXPECT_EQ(p[0]->y() - (hint->y() + hint->height()), 14);
    EXPECT_EQ(p[1]->y() - (p[0]->y() + p[0]->height()), 7);
    EXPECT_EQ(p[2]->y() - (p[1]->y() + p[1]->height()), 7);
}

// The driver of t moved behind a slave bridge (type 441, paired with the
// master at 5 as its first slave), with a part of the same driver at 20
// behind the bridge and another gear at 20 on the line.
struct behind_bridge {
    explicit behind_bridge(colour_driver& t)
    {
        tree_services().bridge_mode = zephal_bridge_mode;
        auto owned = make_sim_zephal_bridge(5);
        bridge_twin = owned.get();
        t.bench->bus->add_device(std::move(owned));
        sim24_bank(*bridge_twin, 0)[2] = 29;
        for (uint8_t bank = 8; bank <= 29; ++bank) {
            DALI2MemoryBank& f = sim24_bank(*bridge_twin, bank);
            f[0] = bank == 8 ? 0x50 : 0x19;
            f[2] = 0xFF;
            for (int c = 3; c <= f[0].value(); ++c) f[c] = 0;
        }

        const device_ptr master = t.bench->network->get_or_add_sub_device(441, 5, device_class::dali2_control_device);
        master->type = 441;
        master->short_address = 5;
        master_settings = std::make_shared<Zephal2Bridge_DeviceSettings>();
        DALI2MemoryBank& pairing = master_settings->get_memory_bank(5);
        pairing[3] = 1;
        set_radio_entry(pairing, 0, {0xBBBB0002, 0x5A, 0});
        master_settings->get_memory_bank(7)[3] = 1;  // master mode
        master->settings = master_settings;
        slave = master->get_or_add_sub_device(441, 240, device_class::dali2_control_device);
        slave->type = 441;
        slave->ident_low = 0xBBBB0002;
        slave->set_valid(device_valid::ident);
        auto slave_settings = std::make_shared<Zephal2Bridge_DeviceSettings>();
        slave_settings->get_memory_bank(7)[3] = 0;  // slave mode
        slave->settings = slave_settings;
        t.bench->network->remove_child_by_id(t.device->id);
        slave->add_child(t.device);

        const device_ptr part = slave->get_or_add_sub_device(t.device->type, 20, device_class::control_gear);
        part->type = t.device->type;
        part->ident_low = t.device->ident_low;
        part->ident_high = t.device->ident_high;
        part->article_number = t.device->article_number;
        part->article_suffix = t.device->article_suffix;
        const device_ptr other = t.bench->network->get_or_add_sub_device(1, 20, device_class::control_gear);
        other->type = 1;
        other->ident_low = 0x12345678;
        t.held().bank2->cells[0x22] = uint8_t{2 * 20 + 1};
        t.held().bank2->cells[0x23] = uint8_t{2 * 21 + 1};
    }
    ~behind_bridge() { tree_services().bridge_mode = nullptr; }
    SimDeviceInterface* bridge_twin = nullptr;
    std::shared_ptr<Zephal2Bridge_DeviceSettings> master_settings;
    device_ptr slave;
};

// The slave's table on the master (filter bank 10, gear addresses as bits of
// cells 11..18) once it holds the driver at 9, its part at 20 and new
// channels at 30 and 31.
struct table_cell {
    int cell, value;
};
constexpr table_cell table_with_channels[] = {{11, 0x00}, {12, 0x02}, {13, 0x10}, {14, 0xC0},
                                              {15, 0x00}, {16, 0x00}, {17, 0x00}, {18, 0x00}};

// A channel's address is looked up on the bus behind the bridge first.
// Channel 1 at 20, where a part of this driver sits behind the bridge and
// another gear on the line, keeps its address; channel 2 at 21, where
// nothing answers, needs a new one. After the change the slave's table on
// the master holds the driver's addresses, the new channels' among them.
TEST(OperatingModeChange, BehindAWirelessBridgeTheBridgesBusIsAskedAndItsTableRefreshed)
{
    colour_driver t;
    behind_bridge b(t);
    ASSERT_TRUE(t.device->is_behind_bridge());
    EXPECT_EQ(compute_channel_roles(*t.device, dt6), (std::vector<uint8_t>{0, 0, 1, 1}));

    t.bench->clear();
    ASSERT_TRUE(run_operating_mode_change(nullptr, t.device, {dt6, {uint8_t{30}, uint8_t{31}}}));
    ASSERT_TRUE(b.slave->get_immediate_sub_device_at_address(30, device_class::control_gear));
    ASSERT_TRUE(b.slave->get_immediate_sub_device_at_address(31, device_class::control_gear));
    const DALI2MemoryBank& table = sim24_bank(*b.bridge_twin, 10);
    for (const table_cell& e : table_with_channels) EXPECT_EQ(table[e.cell].value_or(-1), e.value) << "cell " << e.cell;
}

// Behind the bridge, an address that no part of this driver holds behind
// the bridge but that a device holds on the driver's network keeps its own
// address (role 2), and the dialog offers a panel for it.
TEST(OperatingModeChange, BehindAWirelessBridgeAnAddressHeldOnTheNetworkKeepsItsPanel)
{
    colour_driver t;
    behind_bridge b(t);
    const device_ptr part = t.bench->network->get_or_add_sub_device(t.device->type, 21, device_class::control_gear);
    part->type = t.device->type;
    part->ident_low = t.device->ident_low;
    part->ident_high = t.device->ident_high;
    part->article_number = t.device->article_number;
    part->article_suffix = t.device->article_suffix;
    ASSERT_TRUE(t.device->is_same_physical_device(part));
    EXPECT_EQ(compute_channel_roles(*t.device, dt6), (std::vector<uint8_t>{0, 0, 2, 1}));
    DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
    t.choose(dialog, dt6);
    int shown = 0;
    for (d2ld_address_panel* p : dialog.address_panels()) shown += p->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 2) << "channels 2 and 3";
}

// Offline behind the bridge nothing goes to the bus, and the master's image
// of the slave's table learns the new channels' addresses, so that a later
// write to the master brings them to the bridge.
TEST(OperatingModeChange, OfflineBehindAWirelessBridgeTheTableImageLearnsTheChannels)
{
    colour_driver t;
    behind_bridge b(t);
    t.device->set_offline(true);
    t.bench->clear();
    ASSERT_TRUE(run_operating_mode_change(nullptr, t.device, {dt6, {uint8_t{30}, uint8_t{31}}}));
    EXPECT_TRUE(t.sent().empty());
    ASSERT_TRUE(b.slave->get_immediate_sub_device_at_address(30, device_class::control_gear));
    ASSERT_TRUE(b.master_settings->has_memory_bank(10));
    const DALI2MemoryBank& image = b.master_settings->get_memory_bank(10);
    for (const table_cell& e : table_with_channels) EXPECT_EQ(image[e.cell].value_or(-1), e.value) << "cell " << e.cell;
}

TEST(OperatingModeChange, OfflineToVor2EzirAndBack)
{
    colour_driver t;
    t.held().get_led_dimmer_bank0().cells[current_mode_cell] = dt6;
    t.held().bank2->cells[mode_cell] = dt6;
    for (uint8_t c = 0; c < 4; ++c) t.held().bank2->cells[first_address_cell + c] = static_cast<uint8_t>(2 * (sa + c) + 1);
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

// Offline nothing reads the parts again: the change marks them as needing a
// read and keeps their parameter image (the scene levels in cells 30..45).
TEST(OperatingModeChange, OfflineTheSceneLevelsStayAndAReadIsRequired)
{
    colour_driver t;
    t.device->set_offline(true);
    for (uint8_t n = 0; n < 16; ++n) t.held().parameters.cells[30 + n] = static_cast<uint8_t>(10 + n);
    t.held().clear_read_required();
    ASSERT_FALSE(t.held().is_read_required());
    ASSERT_TRUE(run_operating_mode_change(nullptr, t.device, {vor2ezir, {}}));
    EXPECT_TRUE(t.held().is_read_required());
    for (uint8_t n = 0; n < 16; ++n)
        EXPECT_EQ(t.held().parameters.cells[30 + n], optional_byte(static_cast<uint8_t>(10 + n))) << "scene " << int{n};
}

TEST(OperatingModeChange, OfflineChannelsGetTheFactoryValuesAndKeepTheNewMode)
{
    colour_driver t;
    install_dali2_dimmer_services();
    const offline_settings_services saved = offline_settings_hooks();
    offline_settings_hooks().apply_offline_defaults = [](CDALIDevice& d) { apply_article_defaults(d); };
    t.device->set_offline(true);
    t.device->set_firmware_version(0x050216);
    // The driver's production data: week, year, board and assembly.
    t.device->prod_week = 23;
    t.device->prod_year = 21;
    t.device->pcb = 4;
    t.device->assembly = 'C';
    const uint32_t production = device_valid::prod_week | device_valid::prod_year | device_valid::pcb |
                                device_valid::assembly;
    t.device->set_valid(production);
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
        EXPECT_EQ(part->oem_code & 1, 1) << "a channel of the maker's driver";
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
        EXPECT_EQ(part->prod_week, 23);
        EXPECT_EQ(part->prod_year, 21);
        EXPECT_EQ(part->pcb, 4);
        EXPECT_EQ(part->assembly, 'C');
        EXPECT_TRUE(part->is_valid(production));
        // The driver's shared memory, with the mode just chosen.
        EXPECT_EQ(s->bank2->cells[mode_cell], optional_byte(dt6));
    }
    offline_settings_hooks() = saved;
}

// Every channel the change adds has bit 0 of its maker feature word set,
// also where the driver's own word (which an offline channel copies)
// lacks it.
TEST(OperatingModeChange, NewChannelsAreMarkedAsTheMakersDevices)
{
    colour_driver t;
    t.device->oem_code = 0x400;
    t.device->set_valid(device_valid::oem_code);
    t.device->set_offline(true);
    change_choices to_channels{dt6, {}};
    for (uint8_t i = 0; i < panel_count; ++i) to_channels.addresses[i] = uint8_t(i + 1);
    ASSERT_TRUE(run_operating_mode_change(nullptr, t.device, to_channels));
    for (uint8_t a = 1; a <= panel_count; ++a) {
        const device_ptr part = t.bench->network->get_immediate_sub_device_at_address(a, device_class::control_gear);
        ASSERT_TRUE(part) << int{a};
        EXPECT_EQ(part->oem_code, 0x401) << int{a};
    }
}

TEST(OperatingModeChange, OnlineWritesTheAddressesSwitchesAndAddsTheChannels)
{
    colour_driver t;
    DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
    t.choose(dialog, dt6);
    t.bench->clear();
    dialog.OnOK();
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
        EXPECT_EQ(part->oem_code & 1, 1) << "a channel of the maker's driver";
    }
}

// From independent channels to colour and dim (two units): the driver
// drops the addresses of channels 3 and 4 when it switches, and the settings keep what it read
// back after the switch, not the addresses held before it.
TEST(OperatingModeChange, TheSettingsKeepTheAddressesTheDriverHoldsAfterTheSwitch)
{
    colour_driver t;
    {
        DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
        t.choose(dialog, dt6);
        dialog.OnOK();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(t.held().bank2->cells[0x22], optional_byte(1));
    DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
    t.choose(dialog, colour_dim);
    t.bench->clear();
    dialog.OnOK();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(t.held().bank2->cells[0x21], optional_byte(2 * sa + 1));
    EXPECT_EQ(t.held().bank2->cells[0x22], optional_byte(t.device_byte(2, 0x22)));
    for (uint8_t cell = 0x23; cell <= 0x24; ++cell) {
        EXPECT_EQ(t.device_byte(2, cell), 0xFF) << "the driver's own " << int{cell};
        EXPECT_EQ(t.held().bank2->cells[cell], optional_byte(0xFF)) << int{cell};
    }
}

// The progress counts 40 steps and starts again at 0 once it has passed
// them; a position set is stepped once from.
TEST(OperatingModeChange, TheProgressCountsFortyStepsAndStartsAgain)
{
    change_progress p;
    EXPECT_EQ(p.get_range(), 40);
    for (int i = 0; i < 40; ++i) p.advance();
    EXPECT_EQ(p.position(), 40);
    p.advance();
    EXPECT_EQ(p.position(), 0) << "past the range";
    p.set_position(5);
    EXPECT_EQ(p.position(), 6);
}

// While the change runs, the network of the driver counts every frame in
// the change's progress; its end stays on screen 200 ms before the window
// closes; afterwards the network counts nothing.
TEST(OperatingModeChange, EveryFrameStepsTheProgressAndItsEndStaysAMoment)
{
    colour_driver t;
    DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
    t.choose(dialog, dt6);
    t.bench->clear();
    ASSERT_EQ(t.device->get_parent(), t.bench->network);
    std::vector<int> positions;
    bool counted = true;
    std::chrono::steady_clock::time_point last_frame;
    t.bench->bus->before = [&](size_t) {
        auto* progress = dynamic_cast<change_progress*>(t.bench->network->progress_tracker);
        counted = counted && progress && progress->get_range() == 40;
        if (progress) positions.push_back(progress->position());
        last_frame = std::chrono::steady_clock::now();
    };
    ASSERT_TRUE(run_operating_mode_change(nullptr, t.device, dialog.choices()));
    const auto after_last = std::chrono::steady_clock::now() - last_frame;
    t.bench->bus->before = nullptr;
    EXPECT_TRUE(counted) << "a frame went out uncounted";
    ASSERT_GT(positions.size(), 41u);
    EXPECT_EQ(positions.front(), 0);
    // Each frame one step: 0, 1, ... 40, then 0 again.
    EXPECT_EQ(positions[1], 1);
    EXPECT_EQ(positions[40], 40);
    EXPECT_EQ(positions[41], 0);
    EXPECT_GE(after_last, std::chrono::milliseconds(200));
    EXPECT_EQ(t.bench->network->progress_tracker, nullptr);
}

TEST(OperatingModeChange, AFailedOrAbortedAddressWriteChangesNothing)
{
    colour_driver t;
    DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
    t.choose(dialog, dt6);
    t.twin->set_part_short_address(0, 30);  // nobody answers at the driver's address
    dialog.OnOK();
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
    dialog->OnOK();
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

// The change is one sequence: from the address write to the new channels'
// identification no other operation gets the bus, not even in the moments
// the tree learns the new channels between the steps.
TEST(OperatingModeChange, NoOtherOperationGetsTheBusBetweenItsSteps)
{
    colour_driver t;
    DALI2LD_OperationModeChangeDialog dialog(nullptr, t.device);
    t.choose(dialog, dt6);
    t.bench->clear();
    // The frames sent when another operation first got the token: once the
    // change has ended it may, but no frame of the change may follow.
    std::atomic<bool> started{false}, done{false};
    std::atomic<size_t> frames{0}, frames_when_in{0};
    t.bench->bus->before = [&](size_t index) {
        frames = index + 1;
        started = true;
    };
    std::thread other([&] {
        while (!started) std::this_thread::yield();
        while (!done) {
            io_operation_lock token(t.bench->bus, "Another operation", io_token_once);
            if (token && frames_when_in == 0) frames_when_in = frames.load();
        }
    });
    const bool changed = run_operating_mode_change(nullptr, t.device, dialog.choices());
    done = true;
    other.join();
    t.bench->bus->before = nullptr;
    ASSERT_TRUE(changed);
    if (frames_when_in != 0)
        EXPECT_EQ(frames_when_in, frames) << "another operation held the bus in the middle of the change";
    // The channels were read after the switch, inside the same hold.
    const texts sent = t.sent();
    const auto mode = std::find(sent.begin(), sent.end(), "D16x2 DTR(90) 1323");
    ASSERT_NE(mode, sent.end());
    EXPECT_GT(sent.end() - mode, 2) << "identification queries follow the switch";

    // A bus held by another operation refuses the change before a frame is sent.
    t.bench->clear();
    {
        io_operation_lock held(t.bench->bus, "Another operation");
        ASSERT_TRUE(held);
        std::wstring told;
        bus_busy_box previous = set_bus_busy_box([&](QWidget*, const std::wstring& text, unsigned) { told = text; });
        EXPECT_FALSE(run_operating_mode_change(nullptr, t.device, dialog.choices()));
        set_bus_busy_box(previous);
        EXPECT_NE(told.find(L"Another operation"), std::wstring::npos);
    }
    EXPECT_TRUE(t.sent().empty());
}
