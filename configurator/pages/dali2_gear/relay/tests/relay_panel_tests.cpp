// The relay module's parameters tab against the relay twin on the simulated
// bus: Read fills the panels, an edit marks the page modified, Write sends
// the edited values into the module, a failing frame fails the write; and
// the panels' own rules (store refusals, standby, line frequency, the
// time-delayed switching list and its scene swaps).

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/layout.h"

#include "configurator/ui/hint_pictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QAbstractItemModel>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/relay_module_io.h"
#include "configurator/pages/dali2_gear/relay/delayed_switching_panel.h"
#include "configurator/pages/dali2_gear/relay/relay_panels.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/simulation/sim_dali2_leaves.h"

namespace {

constexpr uint8_t sa = 5;

std::set<int>& features()
{
    static std::set<int> f;
    return f;
}

void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The text of a cell of the delayed switching list, and a row chosen as a
// click on it chooses it.
QString cell(const d2_rmx_del_switching_panel& panel, int row, int column)
{
    return panel.list()->model()->index(row, column).data().toString();
}
void select_row(d2_rmx_del_switching_panel& panel, int row)
{
    panel.list()->setCurrentIndex(panel.list()->model()->index(row, 0));
}

// The main device page with the relay module's tab only.
class relay_page : public dali_gear_main_page {
public:
    relay_page() { set_tabs({{L"Geräteparameter", relay_panel_id::parameters}}); }
};

class RelayPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_dali2_relay_pages();
            return true;
        }();
        (void)installed;
        features() = {133, 134, 135, 136};
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        simulation_hooks().is_feature_supported_by_version = [](int, uint32_t, int f, uint64_t) {
            return features().count(f) > 0;
        };
        page_services().device_io = [](CDALIDevice& d) -> std::shared_ptr<BaseDeviceIO> {
            if (dynamic_cast<DALI2_RM_DeviceSettings*>(d.settings.get())) return std::make_shared<dali2_rm_io>();
            return nullptr;
        };

        auto twin = std::make_unique<SimDALI_RM8_NVT>(0, 0x1234);
        twin->set_short_address(sa);
        sim = twin.get();
        DALI2MemoryBank& b2 = sim->get_bank(2);
        b2[6] = 25;    // 2.5 s
        b2[7] = 0x04;  // standby on
        b2[22] = 50;
        DALI2MemoryBank& b4 = sim->get_bank(4);
        for (unsigned n = 0; n < 16; ++n) b4[3 + 5 * n] = 0x80;
        b4[3 + 5 * 2] = 0x05;
        b4[3 + 5 * 2 + 2] = 74;
        b.bus->add_device(std::move(twin));

        device = b.network->get_or_add_sub_device(0, sa, device_class::control_gear);
        device->short_address = sa;
        device->type = 443;
        device->version_number = 0x08;
        device->settings = std::make_shared<DALI2_RM_DeviceSettings>();
        page = std::make_unique<relay_page>();
        page->resize(1000, 700);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        adapter_services().device_supports_feature = nullptr;
        simulation_hooks().is_feature_supported_by_version = nullptr;
        page_services().device_io = nullptr;
    }

    dali2_rm_parameters_panel* tab() const
    {
        return dynamic_cast<dali2_rm_parameters_panel*>(page->get_panel(relay_panel_id::parameters));
    }
    template <class T>
    T* child(int id) const
    {
        return tab() ? dynamic_cast<T*>(tab()->get_or_create_panel(id).get()) : nullptr;
    }
    void read()
    {
        page->bus_command(page_command::read);
        settle();
    }
    DALI2_RM_DeviceSettings& edit() { return *static_cast<DALI2_RM_DeviceSettings*>(device->settings_backup.get()); }

    page_bench b{false};
    SimDALI_RM8_NVT* sim = nullptr;
    device_ptr device;
    std::unique_ptr<relay_page> page;
};

TEST_F(RelayPage, ReadFillsThePanels)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
    ASSERT_TRUE(tab());
    std::vector<int> listed;
    for (const panel_entry& e : tab()->listed()) listed.push_back(e.id);
    EXPECT_EQ(listed, (std::vector<int>{7, 87, 23, 138, 9, 187, 110, 137, 139})) << "in layout order";

    auto* delay = child<d2_rmx_powerup_delay_panel>(relay_panel_id::powerup_delay);
    ASSERT_TRUE(delay);
    EXPECT_EQ(delay->delay_edit()->text(), "2.5");
    auto* standby = child<d2rmx_standby_panel>(relay_panel_id::standby);
    ASSERT_TRUE(standby);
    EXPECT_TRUE(standby->standby_box()->isChecked());
    auto* frequency = child<line_frequency_panel>(relay_panel_id::line_frequency);
    ASSERT_TRUE(frequency);
    EXPECT_TRUE(frequency->radio(1)->isChecked());

    auto* switching = child<d2_rmx_del_switching_panel>(relay_panel_id::delayed_switching);
    ASSERT_TRUE(switching);
    // The panel's information picture, with the balloon's layout values.
    ASSERT_TRUE(switching->info_picture());
    EXPECT_EQ(switching->info_picture()->style, 21);
    EXPECT_TRUE(switching->info_picture()->isVisibleTo(switching));
    const delayed_switch_entries& e = switching->entries();
    EXPECT_EQ(e[0], (delayed_switch_entry{0x80, 0, 0}));
    EXPECT_EQ(e[2], (delayed_switch_entry{0x05, 74, 2}));
    EXPECT_EQ(cell(*switching, 2, 0), QString::fromUtf8("\u25CF"));
    EXPECT_EQ(cell(*switching, 2, 4), "00:10:00");
    EXPECT_EQ(cell(*switching, 0, 0), "");
    // Row 0 selected and shown.
    EXPECT_FALSE(switching->active_box()->isChecked());
    EXPECT_EQ(switching->scene_combo()->currentData().toInt(), 16);

    // The active entry's scene is out of the scenes panel; standby keeps the
    // minimum level at 1 and out of reach.
    auto* scenes = child<DT8_scenes_panel>(DT8_scenes_panel::panel_id);
    ASSERT_TRUE(scenes);
    EXPECT_FALSE(scenes->row(2)->isEnabled());
    EXPECT_TRUE(scenes->row(3)->isEnabled());
    auto* general = child<GeneralDALIParamPanel>(page_panel_id::general_parameters_standby);
    ASSERT_TRUE(general);
    ASSERT_TRUE(general->control("min_level"));
    EXPECT_FALSE(general->control("min_level")->isEnabled());
    EXPECT_EQ(edit().get_parameter(BaseDALI2Gear_DeviceSettings::min_level_cell), 1);
    EXPECT_FALSE(page->is_modified()) << "a read is no edit";
}

TEST_F(RelayPage, EditsMarkModifiedAndWriteSendsThem)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    auto* delay = child<d2_rmx_powerup_delay_panel>(relay_panel_id::powerup_delay);
    auto* switching = child<d2_rmx_del_switching_panel>(relay_panel_id::delayed_switching);
    auto* standby = child<d2rmx_standby_panel>(relay_panel_id::standby);
    ASSERT_TRUE(delay && switching && standby);
    delay->delay_edit()->setText("4");
    EXPECT_TRUE(page->is_modified());

    // Entry 1 (scene 1, inactive) becomes active, on at once, off after 15 s.
    select_row(*switching, 1);
    switching->active_box()->click();
    switching->immediate(1)->click();
    switching->delayed(0)->click();
    // The user picks 15 s.
    QComboBox* seconds = switching->delay_pane()->seconds();
    seconds->setCurrentIndex(seconds->findData(15));
    settle();
    EXPECT_EQ(switching->entries()[1], (delayed_switch_entry{0x01, 11, 1}));
    EXPECT_EQ(cell(*switching, 1, 4), "00:00:15");
    standby->standby_box()->click();  // standby off
    settle();

    b.bus->clear();
    page->bus_command(page_command::apply);
    settle();
    ASSERT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
    // The frame log: bank 2 gets its present cells (3, 5, the delay in 6,
    // standby in 7, the line frequency in 22) and bank 4 its 80 record
    // cells, each behind its unlock and followed by the relock.
    std::vector<uint32_t> words;
    for (const recording_bus::frame& f : b.bus->sent()) words.push_back(f.data & 0xFFFF);
    const std::vector<uint32_t> bank2{0xC302, 0xA302, 0x0B81, 0xC755, 0xC700, 0xA305, 0x0B81, 0xC700, 0xC728, 0xC700,
                                      0xA316, 0x0B81, 0xC732, 0xA302, 0x0B81, 0xC7FF};
    EXPECT_NE(std::search(words.begin(), words.end(), bank2.begin(), bank2.end()), words.end());
    const std::vector<uint32_t> bank4_start{0xC304, 0xA302, 0x0B81, 0xC755};
    const auto at = std::search(words.begin(), words.end(), bank4_start.begin(), bank4_start.end());
    ASSERT_NE(at, words.end());
    const auto data = at + static_cast<std::ptrdiff_t>(bank4_start.size());
    ASSERT_GE(words.end() - data, 83);
    EXPECT_TRUE(std::all_of(data, data + 80, [](uint32_t w) { return (w & 0xFF00) == 0xC700; }));
    EXPECT_EQ(*(data + 5), 0xC701u) << "scene 1: on at once, off after the delay";
    EXPECT_EQ(*(data + 7), 0xC70Bu) << "delay code 11";
    EXPECT_EQ(std::vector<uint32_t>(data + 80, data + 83), (std::vector<uint32_t>{0xA302, 0x0B81, 0xC7FF}));
    EXPECT_EQ(std::count(words.begin(), words.end(), 0xC304u), 1) << "bank 4 once";
    DALI2MemoryBank& b2 = sim->get_bank(2);
    DALI2MemoryBank& b4 = sim->get_bank(4);
    EXPECT_EQ(b2[6], 40);
    EXPECT_EQ(b2[7].value_or(0xFF) & 0x04, 0);
    EXPECT_EQ(b4[3 + 5 * 1], 0x01);
    EXPECT_EQ(b4[3 + 5 * 1 + 2], 11);
    EXPECT_EQ(b4[3 + 5 * 2], 0x05);
    EXPECT_EQ(b4[3 + 5 * 2 + 2], 74);
    for (unsigned n : {0u, 3u, 4u, 15u}) EXPECT_EQ(b4[3 + 5 * n], 0x80) << n;
    EXPECT_EQ(b4[0], 82) << "the bank's own cells stay";
    EXPECT_FALSE(b.bus->sent().empty());
}

TEST_F(RelayPage, AFailingFrameFailsTheWrite)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    auto* delay = child<d2_rmx_powerup_delay_panel>(relay_panel_id::powerup_delay);
    ASSERT_TRUE(delay);
    delay->delay_edit()->setText("4");
    // The new power-up delay never reaches the twin: its WRITE MEMORY LOCATION fails.
    b.bus->fail_frames(0xC728, 50);
    page->bus_command(page_command::apply);
    settle();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty()) << "the failure is told";
    EXPECT_EQ(sim->get_bank(2)[6], 25) << "the module keeps its delay";
}

TEST_F(RelayPage, AnAbortMidWriteIsToldAsAnAbort)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    auto* delay = child<d2_rmx_powerup_delay_panel>(relay_panel_id::powerup_delay);
    ASSERT_TRUE(delay);
    delay->delay_edit()->setText("4");
    // Cancel pressed as bank 4 is opened.
    b.bus->intercept = [this](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0xC304) b.bus->abort_flag = true;
        return std::nullopt;
    };
    page->bus_command(page_command::apply);
    settle();
    b.bus->intercept = nullptr;
    EXPECT_EQ(page->operation_result, 0);
    const std::wstring message = page->last_message();
    EXPECT_NE(message.find(L"abgebrochen"), std::wstring::npos) << std::string(message.begin(), message.end());
    EXPECT_FALSE(b.bus->abort_flag);
}

TEST_F(RelayPage, StoreRefusesABadPowerupDelay)
{
    read();
    auto* delay = child<d2_rmx_powerup_delay_panel>(relay_panel_id::powerup_delay);
    ASSERT_TRUE(delay);
    for (const char* text : {"10.05", "zwei", "1s"}) {
        delay->delay_edit()->setText(text);
        EXPECT_FALSE(delay->store_to_settings(0)) << text;
        EXPECT_FALSE(page->pop_store_error().empty()) << text;
        EXPECT_EQ(edit().get_memory_bank(2).cells[6].value_or(0), 25) << "the cell keeps its value";
    }
    delay->delay_edit()->setText("2.5");
    EXPECT_TRUE(delay->store_to_settings(0));
    EXPECT_EQ(edit().get_memory_bank(2).cells[6].value_or(0), 25);
}

TEST_F(RelayPage, StandbyAndLineFrequency)
{
    read();
    auto* standby = child<d2rmx_standby_panel>(relay_panel_id::standby);
    auto* general = child<GeneralDALIParamPanel>(page_panel_id::general_parameters_standby);
    ASSERT_TRUE(standby && general);
    // Switching it off gives the minimum level back; on again, it is 1.
    standby->standby_box()->click();
    settle();
    EXPECT_TRUE(general->control("min_level")->isEnabled());
    edit().set_parameter(BaseDALI2Gear_DeviceSettings::min_level_cell, 30);
    // With switching settings the thresholds follow.
    dt7_settings_adapter dt7(&edit());
    auto* switching = dynamic_cast<DT7_DeviceSettings*>(dt7.get_settings(true));
    ASSERT_TRUE(switching);
    standby->standby_box()->click();
    settle();
    EXPECT_FALSE(general->control("min_level")->isEnabled());
    EXPECT_EQ(edit().get_parameter(BaseDALI2Gear_DeviceSettings::min_level_cell), 1);
    EXPECT_EQ(switching->get_upswon_threshold().value_or(0), 1);
    EXPECT_EQ(switching->get_upswoff_threshold().value_or(0), 255);
    EXPECT_EQ(switching->get_dnswon_threshold().value_or(0), 255);
    EXPECT_EQ(switching->get_dnswoff_threshold().value_or(1), 0);
    EXPECT_TRUE(standby->store_to_settings(0));
    EXPECT_EQ(edit().get_memory_bank(2).cells[7].value_or(0) & 0x04, 0x04);

    // A frequency of 55 selects nothing and is left as it is.
    auto* frequency = child<line_frequency_panel>(relay_panel_id::line_frequency);
    ASSERT_TRUE(frequency);
    edit().get_memory_bank(2).cells[22] = uint8_t(55);
    frequency->load_from_settings(0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(frequency->radio(i)->isChecked()) << i;
    EXPECT_TRUE(frequency->store_to_settings(0));
    EXPECT_EQ(edit().get_memory_bank(2).cells[22].value_or(0), 55);
    frequency->radio(2)->setChecked(true);
    EXPECT_TRUE(frequency->store_to_settings(0));
    EXPECT_EQ(edit().get_memory_bank(2).cells[22].value_or(0), 60);
}

// The small panels' texts: the string table's (an English strings file
// replaces them) and the line frequency's of the two-language table in the
// language the program runs in; without a strings file the German texts.
TEST_F(RelayPage, SmallPanelTextsComeFromTheTextTables)
{
    struct text_case {
        const char* what;
        int language;
        bool english_strings;
        const char* group, *caption, *standby, *frequency;
    };
    const text_case cases[] = {
        {"German", 0, false, "Verhalten bei Power-Up", "Schaltverzögerung:", "Standby-Funktion aktivieren",
         "Linienfrequenz"},
        {"English", 1, true, "Power-up behaviour", "Switching delay:", "Enable standby function", "Line frequency"},
    };
    const int language = settings().language_id;
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        settings().language_id = c.language;
        string_table_services strings;
        if (c.english_strings)
            strings.language_module = [](int id) -> std::optional<std::wstring> {
                switch (id) {
                case 1846: return L"Power-up behaviour";
                case 1847: return L"Switching delay:";
                case 1885: return L"Enable standby function";
                default: return std::nullopt;
                }
            };
        install_string_tables(std::move(strings));
        page = std::make_unique<relay_page>();
        page->resize(1000, 700);
        page->activate(device->id, b.network);
        read();
        auto* delay = child<d2_rmx_powerup_delay_panel>(relay_panel_id::powerup_delay);
        auto* standby = child<d2rmx_standby_panel>(relay_panel_id::standby);
        auto* frequency = child<line_frequency_panel>(relay_panel_id::line_frequency);
        ASSERT_TRUE(delay && standby && frequency);
        auto* group = dynamic_cast<QGroupBox*>(find_dlg_item(delay, 1602));
        auto* caption = dynamic_cast<QLabel*>(find_dlg_item(delay, 1680));
        auto* unit = dynamic_cast<QLabel*>(find_dlg_item(delay, 3314));
        ASSERT_TRUE(group && caption && unit);
        EXPECT_EQ(group->title(), QString::fromUtf8(c.group));
        EXPECT_EQ(caption->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(unit->text(), "[0..10 sec]");
        EXPECT_EQ(standby->standby_box()->text(), QString::fromUtf8(c.standby));
        auto* frequency_group = dynamic_cast<QGroupBox*>(find_dlg_item(frequency, 1602));
        ASSERT_TRUE(frequency_group);
        EXPECT_EQ(frequency_group->title(), QString::fromUtf8(c.frequency));
        const char* radios[] = {"DC", "50Hz", "60Hz"};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(frequency->radio(i)->text(), radios[i]) << i;
    }
    install_string_tables({});
    settings().language_id = language;
}

// Power-up delay 49, standby 20 and line frequency 60 dialog units high,
// each half as wide as the tab gives room for (less the 12 dialog units the
// panels keep from its edges), also after the page is resized; the group
// boxes fill their panel less 4 dialog units; the radios sit 5 dialog units
// inside their group's frame.
TEST_F(RelayPage, SmallPanelsTakeHalfTheTabsWidth)
{
    read();
    page->show();
    settle();
    auto* delay = child<d2_rmx_powerup_delay_panel>(relay_panel_id::powerup_delay);
    auto* standby = child<d2rmx_standby_panel>(relay_panel_id::standby);
    auto* frequency = child<line_frequency_panel>(relay_panel_id::line_frequency);
    ASSERT_TRUE(delay && standby && frequency);
    const auto du_x = [&](int n) { return dialog_units_to_pixels_x(delay, n); };
    const auto du_y = [&](int n) { return dialog_units_to_pixels_y(delay, n); };
    struct panel_case {
        const char* what;
        QWidget* panel;
        int height_units;
        bool group;
        int template_id;
    };
    const panel_case panels[] = {{"power-up delay", delay, 49, true, 628},
                                 {"standby", standby, 20, false, 583},
                                 {"line frequency", frequency, 60, true, 526}};
    for (const panel_case& c : panels) EXPECT_EQ(get_dialog_template_id(c.panel), c.template_id) << c.what;
    for (const QSize size : {QSize(1000, 700), QSize(1400, 700)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        settle();
        const int half = (tab()->width() - du_x(12)) / 2;
        for (const panel_case& c : panels) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.panel->height(), du_y(c.height_units));
            EXPECT_NEAR(c.panel->width(), half, 1);
            if (!c.group) continue;
            QWidget* group = find_dlg_item(c.panel, 1602);
            ASSERT_TRUE(group);
            EXPECT_EQ(group->geometry().left(), du_x(4));
            EXPECT_EQ(group->width(), c.panel->width() - 2 * du_x(4));
        }
        // Inside the group's frame.
        const QRect inside = find_dlg_item(frequency, 1602)->contentsRect();
        EXPECT_EQ(frequency->radio(0)->geometry().left(), inside.left() + du_x(5));
        EXPECT_EQ(frequency->radio(0)->width(), inside.width() - 2 * du_x(5));
    }
}

TEST_F(RelayPage, SceneChoiceSwapsOrLoadsTheRecord)
{
    read();
    auto* switching = child<d2_rmx_del_switching_panel>(relay_panel_id::delayed_switching);
    auto* scenes = child<DT8_scenes_panel>(DT8_scenes_panel::panel_id);
    ASSERT_TRUE(switching && scenes);
    // Entry 0 (scene 0, inactive) takes scene 2, held by the active entry 2:
    // the two swap, and scene 0 is now the active one's.
    select_row(*switching, 0);
    const auto choose = [&](int scene) {
        QComboBox* combo = switching->scene_combo();
        combo->setCurrentIndex(combo->findData(16 + scene));
        switching->on_scene_change();
        settle();
    };
    choose(2);
    EXPECT_EQ(switching->entries()[0].scene, 2);
    EXPECT_EQ(switching->entries()[2].scene, 0);
    EXPECT_TRUE(switching->entries()[2].active());
    EXPECT_FALSE(scenes->row(0)->isEnabled());
    EXPECT_TRUE(page->is_modified());

    // A free scene brings its stored record along.
    edit().get_memory_bank(4).cells[3 + 5 * 9] = uint8_t(0x81);
    edit().get_memory_bank(4).cells[3 + 5 * 9 + 2] = uint8_t(255);
    choose(9);
    EXPECT_EQ(switching->entries()[0], (delayed_switch_entry{0x81, 255, 9}));
    EXPECT_EQ(cell(*switching, 0, 4), "03:11:00");

    // Storing writes the four entries and makes every other scene inactive.
    ASSERT_TRUE(switching->store_to_settings(0));
    const DALI2MemoryBank& b4 = edit().get_memory_bank(4);
    EXPECT_EQ(b4.cells[3 + 5 * 0].value_or(0), 0x05);
    EXPECT_EQ(b4.cells[3 + 5 * 2].value_or(0), 0x85) << "no entry any more: inactive, its bits kept";
    EXPECT_EQ(b4.cells[3 + 5 * 9].value_or(0), 0x81);
    EXPECT_EQ(b4.cells[3 + 5 * 9 + 2].value_or(0), 255);
}

// An entry moved to a scene no other entry holds takes that scene's stored
// record; the scenes panel then blocks exactly the scenes of the active
// entries: the scene left behind is free again, the new one is blocked when
// its record is active.
TEST_F(RelayPage, MovingAnEntryToAFreeSceneMovesItsReservation)
{
    const struct {
        const char* what;
        int row;          // entry edited (the read gives scenes 0..3, only 2 active)
        uint8_t record9;  // flags stored for scene 9 before it is chosen
        bool scene_left_open, scene_9_open;
    } cases[] = {
        {"active entry to an inactive record", 2, 0x80, true, true},
        {"inactive entry to an active record", 0, 0x01, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        read();
        auto* switching = child<d2_rmx_del_switching_panel>(relay_panel_id::delayed_switching);
        auto* scenes = child<DT8_scenes_panel>(DT8_scenes_panel::panel_id);
        ASSERT_TRUE(switching && scenes);
        const int left = switching->entries()[static_cast<size_t>(c.row)].scene;
        edit().get_memory_bank(4).cells[3 + 5 * 9] = c.record9;
        select_row(*switching, c.row);
        QComboBox* combo = switching->scene_combo();
        combo->setCurrentIndex(combo->findData(16 + 9));
        switching->on_scene_change();
        settle();
        EXPECT_EQ(switching->entries()[static_cast<size_t>(c.row)].scene, 9);
        EXPECT_EQ(scenes->row(left)->isEnabled(), c.scene_left_open) << "scene " << left;
        EXPECT_EQ(scenes->row(9)->isEnabled(), c.scene_9_open);
    }
}

// In the page the panel takes the tab's whole width; its group box 3319
// fills it less 4 dialog units at the sides and the top, and the panel ends
// 4 dialog units below the group box.
TEST_F(RelayPage, DelayedSwitchingTakesTheWholeWidthBelowItsGroup)
{
    read();
    page->show();
    settle();
    auto* switching = child<d2_rmx_del_switching_panel>(relay_panel_id::delayed_switching);
    ASSERT_TRUE(switching);
    ASSERT_TRUE(switching->isVisible());
    EXPECT_EQ(get_dialog_template_id(switching), 629);
    EXPECT_EQ(switching->font().pointSize(), 9) << "the template's Segoe UI 9";
    const auto du_x = [&](int n) { return dialog_units_to_pixels_x(switching, n); };
    const auto du_y = [&](int n) { return dialog_units_to_pixels_y(switching, n); };
    for (const QSize size : {QSize(1000, 700), QSize(1300, 700)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        settle();
        const int room = tab()->width();
        EXPECT_GE(switching->width(), room - du_x(14)) << "the whole width of the tab less its margins";
        EXPECT_LE(switching->geometry().right(), room);
        QWidget* group = find_dlg_item(switching, 3319);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->geometry().topLeft(), QPoint(du_x(4), du_y(4)));
        EXPECT_EQ(group->width(), switching->width() - 2 * du_x(4));
        EXPECT_EQ(switching->height(), group->geometry().bottom() + 1 + du_y(4));
    }
}

// The list's header texts, alignments and widths (parts of the list's
// client width, to the nearest pixel), also after the page is resized.
TEST_F(RelayPage, DelayedSwitchingColumns)
{
    read();
    page->show();
    settle();
    auto* switching = child<d2_rmx_del_switching_panel>(relay_panel_id::delayed_switching);
    ASSERT_TRUE(switching);
    HighlightedListCtrl* list = switching->list();
    const struct {
        const char* header;
        double fraction;
        bool centred;
    } columns[] = {{"Akt", 0.13, true}, {"sf.", 0.11, false}, {"vz.", 0.12, false}, {"Befehl", 0.40, false},
                   {"Zeit[min]", 0.22, false}};
    for (const QSize size : {QSize(1000, 700), QSize(1400, 700)}) {
        page->resize(size);
        settle();
        const int width = list->viewport()->width();
        ASSERT_GT(width, 100);
        for (int c = 0; c < 5; ++c) {
            const auto& column = columns[c];
            EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), column.header);
            EXPECT_EQ(list->columnWidth(c), static_cast<int>(std::lround(width * column.fraction)))
                << "column " << c << " of " << width;
            EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                      column.centred ? Qt::AlignHCenter : Qt::AlignLeft)
                << c;
        }
    }
}

// Until a load with relay settings fills it, the list holds four empty rows;
// a load without a page changes nothing.
TEST_F(RelayPage, TheListStartsWithFourEmptyRows)
{
    d2_rmx_del_switching_panel panel(nullptr, nullptr);
    panel.load_from_settings(0);
    ASSERT_EQ(panel.list()->model()->rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(cell(panel, r, c), "") << r << "," << c;
}

// Every entry control carries its dialog id; the action radio buttons, found
// by those ids, set the selected entry's action bits by their index.
TEST_F(RelayPage, DelayedSwitchingControlsCarryTheirIdsAndTheRadiosSetTheActionBits)
{
    read();
    auto* switching = child<d2_rmx_del_switching_panel>(relay_panel_id::delayed_switching);
    ASSERT_TRUE(switching);
    const struct {
        int id;
        const char* kind;
        const char* text;
    } controls[] = {{3319, "QGroupBox", "Zeitverzögertes Schalten"}, {2480, "HighlightedListCtrl", ""},
                    {3145, "QCheckBox", "aktiv"},           {1264, "QLabel", "DALI Command:"},
                    {3318, "QComboBox", ""},                {3317, "QGroupBox", "Schalten"},
                    {1681, "QLabel", "sofort:"},            {3315, "QRadioButton", "0%"},
                    {3177, "QRadioButton", "100%"},         {3178, "QRadioButton", "No Change"},
                    {1682, "QLabel", "nach Verzögerung:"},  {3316, "QRadioButton", "0%"},
                    {3179, "QRadioButton", "100%"},         {1972, "QLabel", "Verzögerung:"},
                    {3320, "", ""}};
    for (const auto& c : controls) {
        QWidget* w = find_dlg_item(switching, c.id);
        ASSERT_TRUE(w) << c.id;
        if (*c.kind) EXPECT_TRUE(w->inherits(c.kind)) << c.id;
        const QString text = QString::fromUtf8(c.text);
        if (auto* box = qobject_cast<QGroupBox*>(w)) EXPECT_EQ(box->title(), text) << c.id;
        else if (auto* label = qobject_cast<QLabel*>(w); label && !text.isEmpty()) EXPECT_EQ(label->text(), text) << c.id;
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) EXPECT_EQ(button->text(), text) << c.id;
    }
    select_row(*switching, 1);
    const auto click = [&](int id) {
        auto* radio = qobject_cast<QRadioButton*>(find_dlg_item(switching, id));
        ASSERT_TRUE(radio) << id;
        radio->click();
        settle();
    };
    // Bits 0-1: 0 off, 1 on, 2 no change; bits 2-3: 0 off, 1 on.
    for (const auto& [id, mask, value] : {std::tuple{3178, 0x03, 0x02}, {3177, 0x03, 0x01}, {3315, 0x03, 0x00},
                                          {3179, 0x0C, 0x04}, {3316, 0x0C, 0x00}}) {
        click(id);
        EXPECT_EQ(switching->entries()[1].flags & mask, value) << id;
    }
    EXPECT_TRUE(page->is_modified());
}

// The delay pane's change notice (message 1175, wParam 539, its dialog id)
// is an edit of the selected entry, also when the delay it gives is the one
// the entry holds; showing the entries of other rows in the pane is none.
TEST_F(RelayPage, TheDelayPanesNoticeMarksTheEntryEdited)
{
    read();
    auto* switching = child<d2_rmx_del_switching_panel>(relay_panel_id::delayed_switching);
    ASSERT_TRUE(switching && switching->delay_pane());
    QWidget* pane_parent = switching->delay_pane()->parentWidget();
    ASSERT_TRUE(pane_parent);
    for (int row : {0, 1, 0}) {
        select_row(*switching, row);
        settle();
    }
    ASSERT_FALSE(page->is_modified()) << "rows shown, nothing edited";
    const uint8_t before = switching->entries()[0].delay_code;
    QCoreApplication::postEvent(pane_parent, new window_notice(1175, 539, 0));
    settle();
    EXPECT_TRUE(page->is_modified());
    EXPECT_EQ(switching->entries()[0].delay_code, before);
}

}  // namespace
