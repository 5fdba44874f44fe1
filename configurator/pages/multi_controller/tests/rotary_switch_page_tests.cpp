// The rotary switch main page offscreen against a simulated DALI-2 control
// device: Read fills the destination and the commands tab, an edit marks the
// page modified, Write sends the settings bank, group clicks go out at once.

#include "configurator/ui/dialog_template.h"
#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/text/text.h"
#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/controllers/rotary/rotary_page.h"
#include "configurator/pages/controllers/shared/dali2_group_buttons.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/pages/multi_controller/multi_controller_pages.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_commands_panel.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_instance_panel.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_switch_page.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_switch_page_logic.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/tree/tab_and_dialog_helpers.h"
#include "platform/logging/logger.h"

class RotarySwitchOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_rotary_switch_page();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        auto owned = make_sim24_device(5);
        sim = owned.get();
        sim24_bank(*sim, 0)[2] = 3;
        DALI2MemoryBank& bank = sim24_bank(*sim, 2);
        DDGSettingsBank::set_defaults(bank);
        bank[0] = 0x20;
        bank[2] = 0xFF;
        bank[3] = 0x0A;  // short address 5
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, 5, device_class::dali2_control_device);
        device->short_address = 5;
        device->type = 408;
        device->ident_read = true;
        device->settings = std::make_shared<DALIROT_DeviceSettings>();
        page = std::make_unique<DALI_RotSwitchMainPage>();
        page->resize(900, 700);
        page->activate(device->id, b.network);
    }
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }
    DALI2MemoryBank& twin(uint8_t n) { return sim24_bank(*sim, n); }

    page_bench b{false};
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
    std::unique_ptr<DALI_RotSwitchMainPage> page;
};

TEST_F(RotarySwitchOnTheBus, ReadFillsAnEditMarksAndWriteSendsTheSettingsBank)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->destination->selected_byte(), 0x0A);
    EXPECT_EQ(p->tabs->count(), 0) << "without the mode feature no tab";
    EXPECT_FALSE(p->commands->isHidden());
    EXPECT_FALSE(p->address_box->isHidden());
    EXPECT_FALSE(page->is_modified());

    p->destination->kinds->setCurrentIndex(0);  // broadcast
    emit p->destination->kinds->activated(0);
    EXPECT_TRUE(page->is_modified());
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin(2)[3].value(), 254);
    EXPECT_EQ(twin(2)[7].value(), 5) << "the ON command written back as it was read";
    EXPECT_FALSE(page->is_modified());
}

// A Write whose ON level is no number is refused with a message before any
// frame, and the device keeps its ON command; a percentage goes out as the
// nearest level of IEC 62386-102's curve (50 % is level 229).
TEST_F(RotarySwitchOnTheBus, AnOnLevelThatIsNoNumberRefusesTheWrite)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    const optional_byte kind = twin(2)[6], value = twin(2)[7];
    ASSERT_TRUE(kind && value);
    p->commands->on_command->setCurrentIndex(p->commands->on_command->findData(999));
    p->commands->on_level->setText(QStringLiteral("abc"));
    p->mark_modified(true);
    write();
    EXPECT_NE(page->last_message().find(L"Invalid ON level"), std::wstring::npos) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin(2)[6], kind);
    EXPECT_EQ(twin(2)[7], value);
    EXPECT_TRUE(page->is_modified()) << "the edit waits for a level";

    p->commands->on_level->setText(QStringLiteral("50"));
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin(2)[6].value(), 0) << "direct arc power";
    EXPECT_EQ(twin(2)[7].value(), 229);
}

TEST_F(RotarySwitchOnTheBus, AGroupClickGoesOutAtOnceAndAFailedReadShows)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    b.bus->clear();
    p->groups->button(3)->click();
    bool dtr = false, add = false;
    for (const auto& f : b.bus->sent()) {
        if (f.data == 0xC90008) dtr = true;
        if (f.data > 0xFFFF && (f.data & 0xFFFF) == 0xFE19) add = true;
    }
    EXPECT_TRUE(dtr && add) << "DTR2:DTR1 and ADD TO DEVICE GROUPS 0-15";
    uint32_t mask = 0;
    ASSERT_TRUE(device->settings->get_groups(mask));
    EXPECT_EQ(mask & 8u, 8u);

    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    read();
    EXPECT_EQ(page->operation_result, 0) << "no answer is no read";
    EXPECT_FALSE(page->last_message().empty());
    // Only a read that succeeded is shown: the controls stay locked.
    EXPECT_FALSE(p->group_box->isEnabled());
    EXPECT_FALSE(p->address_box->isEnabled());
}

TEST_F(RotarySwitchOnTheBus, AWriteTheDeviceDoesNotTakeIsNoSuccess)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    p->destination->kinds->setCurrentIndex(0);
    emit p->destination->kinds->activated(0);
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    write();
    EXPECT_EQ(page->operation_result, 0);
    // Neither the write nor the I/O gave a reason: the saving error is told.
    EXPECT_EQ(page->last_message(), L"An Error occured during saving!");
    b.bus->intercept = nullptr;
    EXPECT_EQ(twin(2)[3].value(), 0x0A) << "the device kept its destination";
}

TEST_F(RotarySwitchOnTheBus, TheInstancePanelEditsOneInstanceOfTheEditCopy)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    DALIROT_InstancePanel* panel = page->body()->instance;
    ASSERT_TRUE(panel);
    DALIROT_DeviceSettings s;
    // Instance 0: a push button with every variable; 1: type 0; 2: type 2;
    // 3: type unknown.
    instance_parameters& button = s.get_instance_parameters(0);
    button[0] = 1;
    button[3] = 0xFF;
    button[4] = 31;
    button[5] = 0xFF;
    button[6] = 40;
    button[8] = 2;
    for (unsigned c = 9; c <= 12; ++c) button[c] = c == 9 ? 0x05 : 0;
    button[55] = 25;
    button[56] = 10;
    button[57] = 12;
    button[59] = 8;
    button[60] = 30;
    s.get_instance_parameters(1)[0] = 0;
    s.get_instance_parameters(2)[0] = 2;
    s.get_instance_parameters(3);

    panel->set_instance(0);
    panel->load_instance(s);
    EXPECT_TRUE(panel->enabled->isChecked());
    EXPECT_EQ(panel->groups[0]->currentText(), "iG31");
    EXPECT_EQ(panel->groups[1]->currentIndex(), 0) << "0xFF is none";
    EXPECT_EQ(panel->groups[2]->currentIndex(), 0) << "32 and above are none";
    EXPECT_EQ(panel->scheme->currentData().toInt(), 2);
    EXPECT_TRUE(panel->filters[0]->isChecked());
    EXPECT_FALSE(panel->filters[1]->isChecked());
    EXPECT_TRUE(panel->filters[2]->isChecked());
    EXPECT_EQ(panel->timers[0]->value(), 25);
    EXPECT_EQ(panel->timer_values[0]->text(), "500") << "20 ms steps";
    EXPECT_EQ(panel->timer_values[3]->text(), "30") << "the stuck timer in seconds";
    panel->timers[0]->setValue(3);
    EXPECT_EQ(panel->timers[0]->value(), 10) << "the device's minimum is the lower end";
    panel->groups[0]->setCurrentIndex(0);
    panel->filters[1]->setChecked(true);
    ASSERT_TRUE(panel->store_instance(s));
    const instance_parameters& stored = s.get_instance_parameters(0);
    EXPECT_EQ(stored[4].value(), 0xFF) << "none is stored as 0xFF";
    EXPECT_EQ(stored[9].value(), 0x07);
    EXPECT_EQ(stored[55].value(), 10);
    EXPECT_EQ(stored[57].value(), 12);

    // Type 0 hides the events and timers and stores the flag and groups only;
    // so does any known type other than 1.
    for (const uint8_t n : {1, 2}) {
        panel->set_instance(n);
        panel->load_instance(s);
        EXPECT_TRUE(panel->event_box->isHidden() == (n == 1)) << int(n);
        panel->groups[1]->setCurrentIndex(4);
        ASSERT_TRUE(panel->store_instance(s));
        const instance_parameters& c = s.get_instance_parameters(n);
        EXPECT_EQ(c[5].value(), 3) << int(n);
        EXPECT_EQ(c[3].value(), 0);
        EXPECT_FALSE(c[8].has_value()) << int(n);
        EXPECT_FALSE(c[55].has_value()) << int(n);
    }
    // An unknown type keeps what is shown and stores every cell.
    panel->set_instance(3);
    panel->load_instance(s);
    ASSERT_TRUE(panel->store_instance(s));
    const instance_parameters& unknown = s.get_instance_parameters(3);
    for (const unsigned c : {3u, 4u, 5u, 6u, 8u, 9u, 10u, 11u, 12u, 55u, 57u, 59u, 60u})
        EXPECT_TRUE(unknown[c].has_value()) << c;
    EXPECT_FALSE(unknown[56].has_value());

    // A missing instance disables its controls and keeps their values.
    const int group = panel->groups[1]->currentIndex();
    panel->set_instance(9);
    panel->load_instance(s);
    EXPECT_FALSE(panel->groups[1]->isEnabled());
    EXPECT_FALSE(panel->timers[0]->isEnabled());
    EXPECT_FALSE(find_dlg_item(panel, 1952)->isEnabled()) << "a timer caption is one of the twelve";
    EXPECT_FALSE(panel->timer_values[3]->isEnabled());
    for (const int unit : {2521, 2522, 2523, 2524})
        EXPECT_TRUE(find_dlg_item(panel, unit)->isEnabled()) << "the units follow the instance type only: " << unit;
    EXPECT_EQ(panel->groups[1]->currentIndex(), group);
    EXPECT_FALSE(s.has_instance(9));
}

TEST_F(RotarySwitchOnTheBus, AReadWithOtherGroupsThanTheTreeRebuildsIt)
{
    int rebuilds = 0;
    uint32_t tree_mask = 0x80000000u;
    page_services().rebuild_tree = [&](int, uint32_t) { ++rebuilds; };
    page_services().tree_group_mask = [&](uint32_t) { return tree_mask; };
    read();
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_EQ(rebuilds, 1) << "the tree listed the device under other groups";
    uint32_t read_mask = 0;
    ASSERT_TRUE(device->settings->get_groups(read_mask));
    tree_mask = read_mask;
    read();
    EXPECT_EQ(rebuilds, 1) << "the same groups leave the tree alone";
    page_services().rebuild_tree = nullptr;
    page_services().tree_group_mask = nullptr;
}

TEST_F(RotarySwitchOnTheBus, ATabSwitchStoresTheInstanceShownAndLoadsTheNext)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_switch_main_panel* p = page->body();
    auto& copy = dynamic_cast<DALIROT_DeviceSettings&>(*get_device_settings(*device));
    copy.get_instance_parameters(0)[0] = 1;
    copy.get_instance_parameters(1)[0] = 1;
    copy.get_instance_parameters(1)[3] = 0xFF;
    namespace rsp = rotary_switch_page;
    // The instance mode's tabs, as a read of a device with the mode feature gives them.
    tree_util::update_tab_items(p->tabs, {rsp::make_tab(rsp::push_button_instance_tab, L"Push Button Input", 0),
                                          rsp::make_tab(rsp::push_button_instance_tab, L"Push Button Input", 1)});
    p->tabs->setCurrentIndex(1);
    p->tabs->setCurrentIndex(0);
    ASSERT_FALSE(p->instance->isHidden());
    EXPECT_TRUE(p->commands->isHidden());
    EXPECT_EQ(p->instance->instance(), 0);
    p->instance->enabled->setChecked(true);
    p->tabs->setCurrentIndex(1);
    EXPECT_EQ(copy.get_instance_parameters(0)[3].value_or(0), 0xFF) << "the instance left is stored";
    EXPECT_EQ(p->instance->instance(), 1);
    EXPECT_TRUE(p->instance->enabled->isChecked()) << "instance 1 is loaded";
    p->instance->enabled->setChecked(false);
    ASSERT_TRUE(p->store_to_settings(0));
    EXPECT_EQ(copy.get_instance_parameters(1)[3].value_or(0xAA), 0) << "Write stores the instance shown";
}

// The instance mode of a device without instances shows no tab: a store
// still takes the destination and the commands into the settings bank.
TEST_F(RotarySwitchOnTheBus, WithoutATabTheStoreTakesTheDestinationAndCommands)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_switch_main_panel* p = page->body();
    auto& copy = dynamic_cast<DALIROT_DeviceSettings&>(*get_device_settings(*device));
    tree_util::update_tab_items(p->tabs, {});
    ASSERT_EQ(p->tabs->count(), 0);
    p->destination->kinds->setCurrentIndex(0);  // broadcast
    emit p->destination->kinds->activated(0);
    copy.get_memory_bank(2)[3] = 0x0A;
    copy.get_memory_bank(2)[7] = 9;
    ASSERT_TRUE(p->store_to_settings(0));
    EXPECT_EQ(copy.get_memory_bank(2)[3].value_or(0), 254) << "cell 3 takes the destination shown";
    EXPECT_EQ(copy.get_memory_bank(2)[7].value_or(0), 5) << "the commands are stored as shown";
}

TEST_F(RotarySwitchOnTheBus, TheDestinationNamesTheNetworksGear)
{
    // A lamp at short address 5 on the same network: the value combo names
    // it, both after a read (cell 3 = 0x0A, short address 5) and when the
    // user switches the kind back to short addresses.
    device_ptr lamp = b.network->get_or_add_sub_device(7, 5, device_class::control_gear);
    lamp->name = L"Hall lamp";
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    QComboBox* numbers = p->destination->numbers;
    EXPECT_TRUE(numbers->currentText().contains("Hall lamp")) << numbers->currentText().toStdString();

    QComboBox* kinds = p->destination->kinds;
    const auto pick_kind = [kinds](int kind) {
        const int i = kinds->findData(kind);
        ASSERT_GE(i, 0);
        kinds->setCurrentIndex(i);
        emit kinds->activated(i);
    };
    pick_kind(0);  // broadcast
    pick_kind(2);  // short address
    const int at = numbers->findData(5);
    ASSERT_GE(at, 0);
    EXPECT_TRUE(numbers->itemText(at).contains("Hall lamp")) << numbers->itemText(at).toStdString();
    EXPECT_EQ(numbers->itemText(numbers->findData(6)), "(A6)");
}

// The instance tab's event schemes are strings 912..916 of the string table;
// its controls answer to their dialog ids.
TEST(RotaryInstancePanel, SchemesFromTheStringTableAndControlsByTheirIds)
{
    page_test_app();
    const table_texts texts({{912, "S0"}, {913, "S1"}, {914, "S2"}, {915, "S3"}, {916, "S4"}});
    DALIROT_InstancePanel panel(nullptr, nullptr);
    ASSERT_EQ(panel.scheme->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(panel.scheme->itemText(i).toStdString(), "S" + std::to_string(i));
        EXPECT_EQ(panel.scheme->itemData(i).toInt(), i);
    }
    const struct {
        int id;
        QWidget* control;
    } ids[] = {{1580, panel.enabled},      {1948, panel.groups[0]},    {1949, panel.groups[1]},
               {1950, panel.groups[2]},    {1951, panel.scheme},       {1581, panel.filters[0]},
               {1583, panel.filters[1]},   {1589, panel.filters[7]},   {1953, panel.timers[0]},
               {1259, panel.timers[1]},    {1260, panel.timers[2]},    {1261, panel.timers[3]},
               {1954, panel.timer_values[0]}, {1214, panel.timer_values[1]}, {1215, panel.timer_values[2]},
               {1216, panel.timer_values[3]}, {2519, panel.event_box}, {2520, panel.timer_box}};
    for (const auto& c : ids) EXPECT_EQ(find_dlg_item(&panel, c.id), c.control) << c.id;
    // The timer rows' units.
    const std::pair<int, const char*> units[] = {{2521, "ms"}, {2522, "ms"}, {2523, "ms"}, {2524, "s"}};
    for (const auto& [id, text] : units) {
        auto* unit = qobject_cast<QLabel*>(find_dlg_item(&panel, id));
        ASSERT_TRUE(unit) << id;
        EXPECT_EQ(unit->text(), QString::fromLatin1(text)) << id;
    }
    EXPECT_EQ(get_dialog_template_id(&panel), 418);
    EXPECT_EQ(panel.font().pointSize(), 8);
    EXPECT_EQ(get_theme_dialog_texture(&panel), theme_texture::enable_aero_wizard_tab);
    ASSERT_EQ(panel.groups[0]->count(), 33);
    EXPECT_EQ(panel.groups[0]->itemText(0), "none");
    EXPECT_EQ(panel.groups[0]->itemText(32), "iG31");
    const std::pair<int, int> ranges[] = {{0, 255}, {0, 100}, {5, 100}, {5, 255}};
    for (size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(panel.timers[r]->minimum(), ranges[r].first) << r;
        EXPECT_EQ(panel.timers[r]->maximum(), ranges[r].second) << r;
    }
}

// Settings bank cell 3 absent: the destination combos are filled anew, as a
// fresh page has them (broadcast, group, short address offered; broadcast
// chosen), instead of being left without a choice.
TEST_F(RotarySwitchOnTheBus, AnAbsentDestinationCellFillsTheCombosAnew)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    auto& copy = dynamic_cast<DALIROT_DeviceSettings&>(*get_device_settings(*device));
    copy.get_memory_bank(2)[3].reset();
    p->load_from_settings(0);
    QComboBox* kinds = p->destination->kinds;
    ASSERT_EQ(kinds->count(), 3) << "broadcast, group and short address";
    EXPECT_EQ(kinds->currentIndex(), 0) << "broadcast chosen";
    EXPECT_EQ(p->destination->selected_byte(), 254);
}

// The page's controls (dialog 393) and the commands panel's (394) carry
// their dialog ids.
TEST_F(RotarySwitchOnTheBus, ThePageAndCommandsControlsCarryTheirDialogIds)
{
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    EXPECT_EQ(get_dialog_template_id(page.get()), 393);
    const auto with_id = [](QWidget* in, int id) {
        std::vector<QWidget*> out;
        for (QWidget* w : in->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) out.push_back(w);
        return out;
    };
    const struct {
        QWidget* in;
        int id;
        const char* kind;
        const char* text;
    } rows[] = {
        {p, 1909, "QTabBar", nullptr},
        {p, 1000, "QGroupBox", "Zugehoerigkeit zu Gruppen fuer DALI-2 Steuergeraete"},
        {p, 1207, "QLabel", "Destination Address:"},
        {p, 2365, "QComboBox", nullptr},
        {p, 2364, "QComboBox", nullptr},
        {p, 1208, "QLabel", "Operating mode:"},
        {p, 2515, "QLabel", nullptr},
        {p, 2164, "QPushButton", "Change…"},
        {p->commands, 1142, "QGroupBox", "ON Command"},
        {p->commands, 2251, "QComboBox", nullptr},
        {p->commands, 2252, "QLabel", "Lichtpegel:"},
        {p->commands, 2253, "QLineEdit", nullptr},
        {p->commands, 2254, "QLabel", "%"},
        {p->commands, 1143, "QGroupBox", "Off Command"},
        {p->commands, 2255, "QComboBox", nullptr},
        {p->commands, 2256, "QLabel", "Lichtpegel:"},
        {p->commands, 1123, "QLineEdit", nullptr},
        {p->commands, 2257, "QLabel", "%"},
        {p->commands, 2052, "QCheckBox", nullptr},
    };
    for (const auto& r : rows) {
        const std::vector<QWidget*> found = with_id(r.in, r.id);
        ASSERT_EQ(found.size(), 1u) << r.id;
        EXPECT_TRUE(found[0]->inherits(r.kind)) << r.id;
        if (r.text) {
            const QVariant text = found[0]->property(found[0]->inherits("QGroupBox") ? "title" : "text");
            EXPECT_EQ(text.toString().toStdString(), r.text) << r.id;
        }
    }
    EXPECT_EQ(with_id(p, 1909).front(), p->tabs);
    EXPECT_EQ(with_id(p, 2365).front(), p->destination->kinds);
    EXPECT_EQ(with_id(p, 2515).front(), p->mode_text);
    // Group n is button 2040 + n (the commands panel is a dialog of its own:
    // its 2052 is the turn action).
    for (int n = 0; n < 32; ++n) {
        const std::vector<QWidget*> found = with_id(p->group_box, 2040 + n);
        ASSERT_EQ(found.size(), 1u) << n;
        EXPECT_EQ(found[0], p->groups->button(n)) << n;
    }
}

// A read of a device with feature 37 asks the view for a refresh also when
// the device answered no group query (the group cells stay absent).
TEST_F(RotarySwitchOnTheBus, AReshapingDeviceRefreshesTheViewAfterARead)
{
    const auto previous = adapter_services().device_supports_feature;
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 37; };
    int posts = 0;
    page_services().view_refresh = [&] { ++posts; };
    // QUERY DEVICE GROUPS 0-7 .. 24-31 (IEC 62386-103 opcodes 0x41..0x44)
    // of instance byte 0xFE go unanswered.
    b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if (data > 0xFFFF && (data >> 8 & 0xFF) == 0xFE && (data & 0xFF) >= 0x41 && (data & 0xFF) <= 0x44) return -2;
        return std::nullopt;
    };
    read();
    QCoreApplication::processEvents();  // the refresh request is posted
    b.bus->intercept = nullptr;
    page_services().view_refresh = nullptr;
    adapter_services().device_supports_feature = previous;
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(posts, 1);
}

// A group change the device does not confirm is told in a plain box (no
// error icon, so the log holds it below the warning level).
TEST_F(RotarySwitchOnTheBus, UnconfirmedGroupsAreToldInAPlainBox)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    const std::filesystem::path log_path =
        std::filesystem::temp_directory_path() / ("rotary_groups_" + std::to_string(::getpid()) + ".log");
    ASSERT_TRUE(logging::add_log_file(log_path, false, logging::verbosity_warning));
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    p->groups->button(4)->click();
    b.bus->intercept = nullptr;
    logging::remove_log_files();
    EXPECT_EQ(page->last_message(), L"Unable to set groups!");
    std::ifstream log(log_path);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    log.close();
    std::filesystem::remove(log_path);
    EXPECT_EQ(text.find("Unable to set groups!"), std::string::npos) << text;
}

// The read's progress runs over the I/O class's own step count for the device.
TEST_F(RotarySwitchOnTheBus, TheReadProgressHasTheIoClassStepCount)
{
    DALIDrehGIO io;
    const int expected = io.get_read_step_count(*device);
    read();
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_EQ(page->get_range(), expected);
}

// The page's shape follows feature 36 and the operating mode: without the
// feature no tab, the commands panel and the destination shown, the mode
// hidden, whatever the mode cell says; with it and the instance mode, an
// absent instance count keeps the one untitled commands tab and the
// destination, a count of 0 leaves no tab and neither panel.
TEST_F(RotarySwitchOnTheBus, TheShapeFollowsTheModeFeatureAndTheInstanceCount)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_switch_main_panel* p = page->body();
    auto& copy = dynamic_cast<DALIROT_DeviceSettings&>(*get_device_settings(*device));
    const auto previous = adapter_services().device_supports_feature;
    const struct {
        const char* name;
        bool feature;
        std::optional<uint8_t> count;
        int tabs;
        bool commands, mode, address;
    } cases[] = {
        {"no mode feature", false, 2, 0, true, false, true},
        {"instance mode, no count", true, std::nullopt, 1, true, true, true},
        {"instance mode, no instance", true, 0, 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adapter_services().device_supports_feature = [f = c.feature](const CDALIDevice&, int n) { return f && n == 36; };
        copy.parameters.cells[6] = uint8_t{0xA4};
        copy.parameters.cells[25] = c.count ? optional_byte(*c.count) : optional_byte();
        copy.get_instance_parameters(0)[0] = 1;
        copy.get_instance_parameters(1)[0] = 2;
        page->refresh_page();
        EXPECT_EQ(p->tabs->count(), c.tabs);
        if (c.tabs == 1) EXPECT_TRUE(p->tabs->tabText(0).isEmpty());
        EXPECT_EQ(!p->commands->isHidden(), c.commands);
        EXPECT_TRUE(p->instance->isHidden());
        EXPECT_EQ(!p->mode_box->isHidden(), c.mode);
        EXPECT_EQ(!p->address_box->isHidden(), c.address);
    }
    adapter_services().device_supports_feature = previous;
}

// Under the group buttons the mode, the destination and the tab control
// follow 10 pixels apart; the panel under the tab strip stands 5 pixels in
// from the tab control's left edge and 1.8 times the height of "|Qjf|" in
// the picture library's message font (cut to whole pixels) down from its
// top, or right under the headers where these reach lower.
TEST_F(RotarySwitchOnTheBus, TheGroupsStandTenApartAndThePanelUnderTheTabStrip)
{
    install_picture_library();
    const auto previous = adapter_services().device_supports_feature;
    adapter_services().device_supports_feature = [](const CDALIDevice&, int n) { return n == 36; };
    page->show();
    read();
    ASSERT_EQ(page->operation_result, 1);
    QCoreApplication::processEvents();
    rotary_switch_main_panel* p = page->body();
    ASSERT_FALSE(p->mode_box->isHidden());
    ASSERT_FALSE(p->address_box->isHidden());
    const auto top = [p](QWidget* w) { return w->mapTo(p, QPoint(0, 0)).y(); };
    const auto bottom = [&](QWidget* w) { return top(w) + w->height(); };
    EXPECT_EQ(top(p->mode_box), bottom(p->group_box) + 10);
    EXPECT_EQ(top(p->address_box), bottom(p->mode_box) + 10);
    EXPECT_EQ(top(p->tabs), bottom(p->address_box) + 10);

    const auto strip = [] {
        const QFontMetrics m(g_picture_registry->message_font);
        return static_cast<int>(1.8 * m.boundingRect(QRect(), Qt::TextExpandTabs, QStringLiteral("|Qjf|")).height());
    };
    const auto panel_at = [p] { return p->commands->mapTo(p, QPoint(0, 0)) - p->tabs->mapTo(p, QPoint(0, 0)); };
    ASSERT_FALSE(p->commands->isHidden());
    EXPECT_EQ(panel_at(), QPoint(5, std::max(strip(), p->tabs->height())));
    // A larger message font reaches below the headers.
    const QFont before = g_picture_registry->message_font;
    QFont large = before;
    large.setPointSize(before.pointSize() + 12);
    g_picture_registry->message_font = large;
    page->refresh_page();
    QCoreApplication::processEvents();
    ASSERT_GT(strip(), p->tabs->height());
    EXPECT_EQ(panel_at(), QPoint(5, strip()));
    g_picture_registry->message_font = before;
    adapter_services().device_supports_feature = previous;
    page->hide();
    uninstall_picture_library();
}

// Showing the page reads the device only when the framework finds a read
// due: with reading on selection, or when the device's settings ask for
// one. A device read before is not asked again, and the Read command always
// reads.
TEST_F(RotarySwitchOnTheBus, ShowingThePageReadsOnlyWhenAReadIsDue)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    const struct {
        const char* name;
        bool on_select, required, frames;
    } cases[] = {
        {"read before", false, false, false},
        {"read on selection", true, false, true},
        {"settings ask for a read", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page_services().read_devices_on_select = [on = c.on_select] { return on; };
        if (c.required) device->settings->set_read_required();
        b.bus->clear();
        page->activate(device->id, b.network);
        page->read_device();  // as the view does once the page is shown
        EXPECT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(!b.bus->sent().empty(), c.frames);
    }
    page_services().read_devices_on_select = [] { return false; };
    b.bus->clear();
    read();
    EXPECT_FALSE(b.bus->sent().empty()) << "the Read command reads";
}

// The device picture stands in the place of item 1205, the identity header
// starts at the left edge of the groups box, and the tools column holds no
// gear tools: the switch is a control device, and their 16-bit frames would
// reach the control gear at its short address (a lamp at 5 here).
TEST_F(RotarySwitchOnTheBus, ThePictureTheHeaderAndNoGearTools)
{
    auto lamp = std::make_unique<SimDALI2Gear>();
    lamp->set_short_address(5);
    b.bus->add_device(std::move(lamp));
    page->show();
    QCoreApplication::processEvents();
    rotary_switch_main_panel* p = page->body();
    EXPECT_EQ(find_dlg_item(page.get(), 1205), page->device_picture());
    QWidget* header = page->info_header;
    ASSERT_TRUE(header);
    EXPECT_EQ(header->mapTo(page.get(), QPoint(header->contentsMargins().left(), 0)).x(),
              p->group_box->mapTo(page.get(), QPoint(0, 0)).x());
    EXPECT_EQ(page->tools_panel(), nullptr);
    for (const QPushButton* button : page->findChildren<QPushButton*>())
        for (const char* tool : {"EIN (MAX)", "MIN", "AUS", "\u00DCbernehmen"})
            EXPECT_NE(button->text().toStdString(), tool);
    b.bus->clear();
    for (QPushButton* button : page->tools_area()->findChildren<QPushButton*>()) button->click();
    QCoreApplication::processEvents();
    // A 16-bit frame is a special command (address byte 0xA1..0xCB, IEC
    // 62386-102) or goes to control gear.
    for (const auto& f : b.bus->sent())
        if (f.data <= 0xFFFF)
            EXPECT_TRUE((f.data >> 8) >= 0xA1 && (f.data >> 8) <= 0xCB) << "a gear frame " << std::hex << f.data;
    page->hide();
}

// Showing the page fills the destination anew before the read: a read that
// answers shows the device's destination (short address 5: byte 0x0A), one
// that fails leaves the fresh choice (broadcast, 254), not the destination
// shown before.
TEST_F(RotarySwitchOnTheBus, ShowingThePageFillsTheDestinationAnewBeforeTheRead)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->destination->selected_byte(), 0x0A);
    const struct {
        const char* name;
        bool answers;
        int result, kind_index, byte;
    } cases[] = {
        {"read fails", false, 0, 0, 254},
        {"read answers", true, 1, 2, 0x0A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answers)
            b.bus->intercept = nullptr;
        else
            b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
        device->settings->set_read_required();
        page->activate(device->id, b.network);
        page->read_device();  // as the view does once the page is shown
        EXPECT_EQ(page->operation_result, c.result);
        if (page->operation_result != 0) page->refresh_page();
        EXPECT_EQ(p->destination->kinds->currentIndex(), c.kind_index);
        EXPECT_EQ(p->destination->selected_byte(), c.byte);
    }
}

// A number picked for a kind is chosen again when the user comes back to
// that kind: group 3 (byte 0x86), then short address 2 (byte 0x04).
TEST_F(RotarySwitchOnTheBus, TheDestinationRemembersTheNumberPickedForEachKind)
{
    read();
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    QComboBox* kinds = p->destination->kinds;
    QComboBox* numbers = p->destination->numbers;
    const auto pick = [](QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    };
    pick(kinds, 1);  // group
    ASSERT_GT(numbers->count(), 3);
    pick(numbers, 3);
    pick(kinds, 2);  // short address
    ASSERT_GT(numbers->count(), 2);
    pick(numbers, 2);
    pick(kinds, 1);
    EXPECT_EQ(p->destination->selected_byte(), 0x86);
    pick(kinds, 2);
    EXPECT_EQ(p->destination->selected_byte(), 0x04);
    EXPECT_TRUE(page->is_modified());
}
