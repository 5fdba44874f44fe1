// The switching panels of device type 7 on a DALI-2 gear page's edit copy,
// and the thresholds they store read from and written to a simulated relay
// module unit (a DALI-2 gear with the switching part).

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <memory>
#include <optional>
#include <set>

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/pages/device_types/dt7_panels.h"
#include "configurator/pages/device_types/install.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_library.h"

namespace {

// A DALI-2 gear page over a simulated relay unit at address 5 whose
// settings carry a DT7 part with the given cells.
struct dt7_bench {
    // Builds the bench from the inside out. Each pair is a DT7 cell index and its value, and a
    // cell not listed stays absent, so {} gives a gear whose DT7 cells have not been read. The
    // settings go onto the device before the page is activated, because the panels work on the
    // edit copy the page holds from then on. The host panel comes last, as it needs the page and
    // its panel area.
    explicit dt7_bench(std::vector<std::pair<size_t, uint8_t>> cells, std::optional<uint8_t> fade_time = std::nullopt)
        : b(false)
    {
        // The function-local static runs the registration once per process, however many benches
        // the tests make; the panels are later created by id from what it registers.
        static const bool installed = [] {
            install_device_type_pages();
            return true;
        }();
        (void)installed;
        auto unit = std::make_unique<SimDALI_RM8_NVT>(0);  // a relay unit: switching part
        unit->set_short_address(5);
        // Taken before the move below, which hands the unit to the bus. The pointer does not own
        // the unit and is good only while the bus keeps it.
        sim = unit.get();
        b.bus->add_device(std::move(unit));
        auto settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        DT7_DeviceSettings* dt7 = get_dt7_settings(*settings);
        for (const auto& [cell, value] : cells) dt7->set_cell(cell, value);
        // Without a fade time the settings keep it unset. Only the test of the delay texts passes
        // one, since the delays are worked out from it.
        if (fade_time) dali_parameters_adapter(settings.get()).set_fade_time(*fade_time);
        b.device->settings = settings;
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = std::make_unique<DT7_parameters_panel>(page.get(), page->panel_area());
    }
    // Gives the DT7 part the panels store into, which is the host's settings and not the object
    // filled in the constructor. Checks on stored cells must go through here.
    DT7_DeviceSettings* edit_dt7() { return dt7_part(host->get_device_settings()); }
    // Creates the panel by its id on the current host and loads it at once, so a test sees the
    // cells as shown. An unknown id or a wrong Panel type gives null after a recorded failure with
    // the factory's error text; the caller must still ASSERT on the result before using it.
    template <class Panel>
    Panel* panel(int id)
    {
        std::string error;
        auto* made = dynamic_cast<Panel*>(create_panel(static_cast<unsigned>(id), host.get(), &error));
        EXPECT_TRUE(made) << error;
        if (made) made->load_from_settings(0);
        return made;
    }

    // The order matters: members are destroyed from last to first, so the host goes before the
    // page it points to, and the page before the device and network in b.
    page_bench b;
    SimDALI_RM8_NVT* sim = nullptr;
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<DT7_parameters_panel> host;
};

// Bit 3 of the features cell: the gear lets its thresholds be changed. Without it the sliders are
// disabled.
constexpr uint8_t adjustable = 0x08;

TEST(DT7Panels, TheModularPanelListsTheThresholds)
{
    dt7_bench t({});
    std::vector<panel_entry> list;
    t.host->get_panel_list(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 67);
    EXPECT_EQ(list[0].flags, 2u);
    EXPECT_NE(find_subpage_factory(DT7_parameters_panel::subpage), nullptr);
}

// The controls carry the ids of dialogs 554 and 555.
TEST(DT7Panels, TheControlsCarryTheirDialogIds)
{
    dt7_bench t({{DT7_DeviceSettings::features, adjustable}});
    auto* thresholds = t.panel<dt7_thresholds_panel>(67);
    auto* status = t.panel<dt7_status_panel>(66);
    ASSERT_TRUE(thresholds && status);
    EXPECT_EQ(get_dialog_template_id(thresholds), 554);
    EXPECT_EQ(get_dialog_template_id(status), 555);
    EXPECT_EQ(get_dialog_template_id(t.host.get()), 491);
    // Slider order is that of cells 0 to 3: up switch-on, up switch-off, down switch-on, down
    // switch-off. The two up thresholds start at 1, the two down thresholds may go to 0.
    const int lowest[4] = {1, 1, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(thresholds->sliders[i]->minimum(), lowest[i]) << i;
        EXPECT_EQ(thresholds->sliders[i]->maximum(), 255) << i;
    }
    const std::vector<int> threshold_ids = {1576, 1572, 1564, 1565, 1933, 1573, 1566, 1567, 1934, 1574, 1568,
                                            1569, 1935, 1575, 1570, 1571, 1936, 3087, 1580, 3088, 3077, 1937,
                                            3078, 3079, 1938, 3080, 3081, 1939, 3082, 3083, 1940};
    for (int id : threshold_ids) EXPECT_NE(find_dlg_item(thresholds, id), nullptr) << id;
    for (int id : {1576, 3076, 3077, 3078, 3079, 3080, 3081, 3082, 3083, 3084, 3085})
        EXPECT_NE(find_dlg_item(status, id), nullptr) << id;
    // Item ids are unique only within one dialog: 3077 is also among the threshold panel's ids
    // above, where it is another control. A lookup therefore has to start from the right panel.
    EXPECT_EQ(find_dlg_item(status, 3077), status->hint);
}

TEST(DT7Panels, ThresholdsShowTheirCellsAndOnlyAdjustableGearLetsThemChange)
{
    // Only the features cell is present, so the sliders fall back to 1, 255, 255 and 0. Showing
    // these defaults is not an edit, hence the check that the panel stays unmodified.
    dt7_bench absent({{DT7_DeviceSettings::features, adjustable}});
    auto* defaults = absent.panel<dt7_thresholds_panel>(67);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->sliders[0]->value(), 1);
    EXPECT_EQ(defaults->sliders[1]->value(), 255);
    EXPECT_EQ(defaults->sliders[2]->value(), 255);
    EXPECT_EQ(defaults->sliders[3]->value(), 0);
    EXPECT_TRUE(defaults->sliders[0]->isEnabled());
    EXPECT_FALSE(defaults->modified);

    // Bit 3 clear locks the sliders, but the switch for the raw display stays usable because it
    // changes only how the values are shown.
    dt7_bench fixed({{DT7_DeviceSettings::features, 0x00}, {0, 10}});
    auto* locked = fixed.panel<dt7_thresholds_panel>(67);
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->sliders[0]->isEnabled());
    EXPECT_TRUE(locked->no_dimensions->isEnabled());

    dt7_bench raw({{DT7_DeviceSettings::features, adjustable}, {0, 100}});
    auto* shown = raw.panel<dt7_thresholds_panel>(67);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->percent_signs[0]->isHidden());
    // The cell holds the raw value 100. Checking the box shows that number itself and hides the
    // percent sign, which would be wrong beside it.
    shown->no_dimensions->setChecked(true);
    EXPECT_EQ(shown->values[0]->text(), "100");
    EXPECT_TRUE(shown->percent_signs[0]->isHidden());
}

TEST(DT7Panels, ARelayModuleThatLocksItsThresholdsShowsThemReadOnly)
{
    struct lock_case {
        const char* what;
        uint8_t bank2_cell7;
        bool enabled;
    };
    // 0x04 is binary 100 and 0x03 is binary 011, so the second case sets the neighbouring bits and
    // leaves bit 2 clear. It shows that the lock depends on bit 2 alone and not on the cell being
    // nonzero.
    const lock_case cases[] = {{"bit 2 set: locked", 0x04, false}, {"bit 2 clear", 0x03, true}};
    for (const lock_case& c : cases) {
        dt7_bench t({});
        // The relay module (type 443, firmware 1.0) keeps its lock in bank 2.
        auto settings = std::make_shared<DALI2_RM_DeviceSettings>();
        // The thresholds are adjustable by the features cell in both cases, so a disabled slider
        // can only come from the lock in bank 2.
        get_dt7_settings(*settings)->set_cell(DT7_DeviceSettings::features, adjustable);
        settings->get_memory_bank(2)[7] = c.bank2_cell7;
        t.b.device->settings = settings;
        t.b.device->type = 443;
        t.b.device->firmware = 0x0100;
        t.b.device->set_valid(device_valid::firmware);
        // The bench was built over other settings. The page has to be activated again to take up
        // the new settings, type and firmware, and the host made anew on it before the panel is
        // created.
        t.page->activate(t.b.device->id, t.b.network);
        t.host = std::make_unique<DT7_parameters_panel>(t.page.get(), t.page->panel_area());
        auto* thresholds = t.panel<dt7_thresholds_panel>(67);
        ASSERT_TRUE(thresholds);
        EXPECT_EQ(thresholds->sliders[0]->isEnabled(), c.enabled) << c.what;
        EXPECT_TRUE(thresholds->no_dimensions->isEnabled()) << c.what;
    }
}

// The move marks the threshold panel and its tab; the tab keeps the notice,
// so the page's own flag and status line stay as they were.
TEST(DT7Panels, AMovedSliderMarksItsTabAndTheStoreTakesAllFour)
{
    dt7_bench t({{DT7_DeviceSettings::features, adjustable}, {0, 20}, {1, 200}, {2, 180}, {3, 10}});
    auto* thresholds = t.panel<dt7_thresholds_panel>(67);
    ASSERT_TRUE(thresholds);
    // Only the second slider moves, from 200 to 220. The store writes all four cells, and the
    // other three get back the values they were loaded with.
    thresholds->sliders[1]->setValue(220);
    EXPECT_TRUE(thresholds->modified);
    EXPECT_TRUE(t.host->modified);
    EXPECT_EQ(t.page->modified, 0u);
    ASSERT_TRUE(thresholds->store_to_settings(0));
    DT7_DeviceSettings* dt7 = t.edit_dt7();
    EXPECT_EQ(dt7->get_cell(0), optional_byte(20));
    EXPECT_EQ(dt7->get_cell(1), optional_byte(220));
    EXPECT_EQ(dt7->get_cell(2), optional_byte(180));
    EXPECT_EQ(dt7->get_cell(3), optional_byte(10));
}

TEST(DT7Panels, DelayEdgeCases)
{
    struct delay_case {
        const char* what;
        std::array<int, 4> thresholds;
        double e;
        dt7_delay_texts texts;
    };
    // The numbers fit a fade of e seconds over 254 steps, rounded to one decimal. With e = 254 a
    // step is one second: a down switch-on of 200 gives 254 - 200 = 54.0, and from there to 100 is
    // another 100.0. With e = 10 an up switch-on of 50 gives 50 * 10 / 254 = 1.97, shown as 2.0. A
    // threshold of 255 lies beyond the fade and gives "-", as does a hold time whose second
    // threshold is not past its first.
    const delay_case cases[] = {
        {"up switch-on 255 gives no switch-on delay and no on hold time", {255, 255, 200, 100}, 254.0,
         {L"-", L"-", L"54.0", L"100.0"}},
        {"down switch-off equal to down switch-on gives no off hold time", {127, 254, 100, 100}, 254.0,
         {L"127.0", L"127.0", L"154.0", L"-"}},
        {"a fade time of 0 gives delays of 0.0 s", {10, 20, 200, 100}, 0.0, {L"0.0", L"0.0", L"0.0", L"0.0"}},
        {"up switch-off below up switch-on gives no on hold time", {50, 40, 255, 0}, 10.0, {L"2.0", L"-", L"-", L"-"}},
    };
    for (const delay_case& c : cases) {
        const dt7_delay_texts t = dt7_delays(c.thresholds, c.e);
        EXPECT_EQ(t.switch_on_delay, c.texts.switch_on_delay) << c.what;
        EXPECT_EQ(t.on_hold_time, c.texts.on_hold_time) << c.what;
        EXPECT_EQ(t.switch_off_delay, c.texts.switch_off_delay) << c.what;
        EXPECT_EQ(t.off_hold_time, c.texts.off_hold_time) << c.what;
    }
    // The panel shows them once the fade time is known.
    dt7_bench t({{DT7_DeviceSettings::features, adjustable}, {0, 255}, {2, 200}}, 0);
    auto* thresholds = t.panel<dt7_thresholds_panel>(67);
    ASSERT_TRUE(thresholds);
    // The first cell is 255 and so has no delay even at fade time 0, while 200 is within reach and
    // shows 0.0. "-" and "0.0" are different answers.
    EXPECT_EQ(thresholds->delays[0]->text(), "-");
    EXPECT_EQ(thresholds->delays[2]->text(), "0.0");
}

TEST(DT7Panels, TheStatusRowsFollowTheFeatureBits)
{
    using s = dt7_status_panel;
    dt7_bench t({{DT7_DeviceSettings::features, 0x89}});  // bits 0, 3, 7
    auto* status = t.panel<dt7_status_panel>(66);
    ASSERT_TRUE(status);
    // The rows do not run in bit order: the first follows bit 3 and the second bit 0. Bit 7
    // accounts for the last yes, and the two rows between belong to bits that are clear in 0x89.
    const std::array<int, 5> expected = {s::picture_yes, s::picture_yes, s::picture_no, s::picture_no, s::picture_yes};
    EXPECT_EQ(status->shown, expected);

    dt7_bench unknown({});
    auto* none = unknown.panel<dt7_status_panel>(66);
    ASSERT_TRUE(none);
    // An absent features cell shows every row as unknown, not as "no": nothing has been read that
    // would deny a feature.
    for (int p : none->shown) EXPECT_EQ(p, s::picture_unknown);
}

// The first status picture explains adjustable thresholds in a balloon whose
// text and title are the string table's (the built-in texts without one);
// it is still the row's status picture, drawn whether hints are on or off.
TEST(DT7Panels, TheAdjustableThresholdsPictureExplainsItselfInABalloon)
{
    // The program's picture library, as at its start.
    picture_library_services pictures;
    // A folder that does not exist, so no cached picture can come from it and the result does not
    // depend on the machine.
    pictures.cache_folder = "/nonexistent-dt7-panel-test";
    install_picture_library(pictures);
    // Removes the process-wide library when the test ends, also when an ASSERT leaves it early.
    // Declared before the benches, it is destroyed after them, so their panels never outlive the
    // library.
    struct uninstall {
        ~uninstall() { uninstall_picture_library(); }
    } const uninstalled;
    dt7_bench t({{DT7_DeviceSettings::features, 0x08}});
    auto* status = t.panel<dt7_status_panel>(66);
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->hint);
    EXPECT_EQ(status->hint, status->icons[0]);
    EXPECT_EQ(status->hint->text(),
              L"Die /bGerätetyps&nbsp;7// Schwellenwerte können über die DALI&nbsp;DT7-Befehle geändert werden.");
    EXPECT_EQ(status->hint->title(), L"/s26/bÄnderbare Schwellenfunktion////");
    shared_picture yes, no;
    // Reference pictures for "yes" (39) and "no" (40), drawn in the same size as the status icons
    // for the comparison below.
    draw_builtin_picture(yes, 39, false, QSize(16, 16));
    draw_builtin_picture(no, 40, false, QSize(16, 16));
    EXPECT_TRUE(status->hint->has_picture_at(yes, 0)) << "bit 3 set: the thresholds can be adjusted";
    EXPECT_TRUE(status->icons[1]->has_picture_at(no, 0)) << "bit 0 clear";

    // The balloon is made from the marked-up texts.
    status->hint->show_hint();
    EXPECT_GT(status->hint->balloon_size().width(), 0);
    EXPECT_GT(status->hint->balloon_size().height(), 0);

    // Hints off: the status picture is drawn all the same.
    const int mode = hint_mode();
    // The hint mode is global, so it is saved and put back right after the grab. No ASSERT stands
    // between the two calls that could leave it at 0 for later tests.
    set_hint_mode(0);
    const QImage drawn = status->hint->grab().toImage();
    set_hint_mode(mode);
    std::set<QRgb> colours;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) colours.insert(drawn.pixel(x, y));
    EXPECT_GT(colours.size(), 1u) << "not an empty square";

    // A language module's texts are the ones shown.
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 1660) return L"The /bdevice type&nbsp;7// thresholds can be changed with the DALI DT7 commands.";
        if (id == 1661) return L"/s26/bAdjustable thresholds////";
        return std::nullopt;
    };
    install_string_tables(strings);
    dt7_bench english({{DT7_DeviceSettings::features, 0x08}});
    auto* translated = english.panel<dt7_status_panel>(66);
    // The tables are taken out again before the first ASSERT, so a failure cannot leave them to
    // other tests. The panel made above still shows the English texts, as the checks after this
    // line require.
    install_string_tables({});
    ASSERT_TRUE(translated && translated->hint);
    EXPECT_EQ(translated->hint->text(), L"The /bdevice type&nbsp;7// thresholds can be changed with the DALI DT7 commands.");
    EXPECT_EQ(translated->hint->title(), L"/s26/bAdjustable thresholds////");
}

TEST(DT7Panels, ReadFillsTheThresholdsAndWriteSendsTheFourAndNothingMore)
{
    dt7_bench t({});
    // Replaces the bench's settings with fresh ones, so the thresholds shown later can only have
    // come from the read.
    t.b.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    DT7DeviceIO io;
    ASSERT_TRUE(is_io_success(io.read_device(*t.b.device)));
    // Copy the read settings into the page's edit copy as a read does.
    t.page->activate(t.b.device->id, t.b.network);
    t.host = std::make_unique<DT7_parameters_panel>(t.page.get(), t.page->panel_area());
    auto* thresholds = t.panel<dt7_thresholds_panel>(67);
    ASSERT_TRUE(thresholds);
    EXPECT_EQ(thresholds->sliders[0]->value(), 1);    // the unit's up switch-on
    EXPECT_EQ(thresholds->sliders[1]->value(), 255);  // its up switch-off
    EXPECT_TRUE(thresholds->sliders[0]->isEnabled());

    thresholds->sliders[0]->setValue(30);
    thresholds->sliders[3]->setValue(5);
    ASSERT_TRUE(thresholds->store_to_settings(0));
    // Drops the frames of the read, so that the list below holds the write alone.
    t.b.bus->clear();
    ASSERT_EQ(io.write_device(*t.b.device, *t.host->get_device_settings()), io_success);
    std::vector<uint16_t> sent;
    for (const auto& f : t.b.bus->sent()) sent.push_back(static_cast<uint16_t>(f.data));
    // STORE DTR AS UP SWITCH-ON, UP SWITCH-OFF, DOWN SWITCH-ON, DOWN
    // SWITCH-OFF THRESHOLD (DTR0 and ENABLE DEVICE TYPE 7 travel with each).
    const std::vector<uint16_t> expected = {0x0BE1, 0x0BE2, 0x0BE3, 0x0BE4};
    EXPECT_EQ(sent, expected);
    // The simulated unit numbers its parameters differently from the settings: cell 0 is its entry
    // 3 and cell 3 its entry 6.
    EXPECT_EQ(t.sim->dt7_parameters[3], optional_byte(30));
    EXPECT_EQ(t.sim->dt7_parameters[6], optional_byte(5));
}

}  // namespace
