// The extended scene panel over bank 10 of a DALI-2 dimmer's edit copy: the
// 128 durations, what a load shows, the enabling rules, and what a store
// writes, switched on and off.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/pages/device_info/device_details_page.h"
#include "configurator/pages/device_info/extended_scene_panel.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/dali2_dimmer_settings.h"

using namespace extended_scene;

namespace {

struct dimmer_bench {
    dimmer_bench()
    {
        page_test_app();
        b.device->settings = std::make_shared<DALI2DimmerDeviceSettings>();
        b.device->settings_backup = std::make_shared<DALI2DimmerDeviceSettings>();
        page.activate(b.device->id, b.network);
    }
    DALI2DimmerExtendedScenesBank& bank() { return static_cast<DALI2DimmerDeviceSettings&>(*b.device->settings_backup).bank10; }
    int cell(unsigned scene, uint8_t byte) { return bank()[DALI2DimmerExtendedScenesBank::cell(static_cast<uint8_t>(scene), byte)].value_or(-1); }
    void set_record(unsigned scene, std::array<uint8_t, 5> bytes)
    {
        for (uint8_t i = 0; i < 5; ++i) bank()[DALI2DimmerExtendedScenesBank::cell(static_cast<uint8_t>(scene), i)] = bytes[i];
    }
    page_bench b;
    CommonDeviceMainPage page;
};

}  // namespace

TEST(ExtendedScene, TheDurationTableHasTheBanksOneHundredAndTwentyEightValues)
{
    ASSERT_EQ(durations().size(), 128u);
    EXPECT_EQ(durations().back(), 245760);  // 6 h 49 min 36.0 s
    EXPECT_EQ(split(245760), (hms{6, 49, 360}));
    EXPECT_EQ(code_of(245760), 239);
    EXPECT_EQ(code_of(0), 0);
    EXPECT_EQ(code_of(16), 0x18);
    EXPECT_FALSE(code_of(17));
    for (uint8_t code : {uint8_t{0}, uint8_t{0x0F}, uint8_t{0x18}, uint8_t{0x28}, uint8_t{0xEF}})
        EXPECT_EQ(code_of(tenths_of(code)), code);
    // 0.0 s only for the start delay.
    EXPECT_EQ(tenths_for(0, 0, true).front(), 0);
    EXPECT_EQ(tenths_for(0, 0, false).front(), 1);
    EXPECT_EQ(minutes_for(6, false), (std::vector<int>{22, 49}));
}

// The follow-up list: "Dimm Off" (data 100), then the scenes 0..15 (data
// 0..15), all of them the language's texts 1539 and 380..395.
TEST(ExtendedScene, TheFollowUpListIsTheLanguagesTexts)
{
    for (const bool translated : {false, true}) {
        SCOPED_TRACE(translated);
        string_table_services strings;
        if (translated)
            strings.language_module = [](int id) -> std::optional<std::wstring> {
                if (id == 1539) return L"Dim off";
                if (id >= 380 && id <= 395) return L"Scene " + std::to_wstring(id - 380);
                return std::nullopt;
            };
        install_string_tables(std::move(strings));
        struct restore_texts {
            ~restore_texts() { install_string_tables({}); }
        } restore;
        dimmer_bench t;
        ExtendedScenePanel p(&t.page, 0, &t.page);
        ASSERT_EQ(p.follow_up->count(), 17);
        EXPECT_EQ(p.follow_up->itemText(0), translated ? QString("Dim off") : QString("Dimm Off"));
        EXPECT_EQ(p.follow_up->itemData(0).toInt(), 100);
        for (int s = 0; s < 16; ++s) {
            EXPECT_EQ(p.follow_up->itemText(1 + s), (translated ? QString("Scene %1") : QString("Szene %1")).arg(s));
            EXPECT_EQ(p.follow_up->itemData(1 + s).toInt(), s);
        }
    }
}

// Both fade lists: "[n]" and six blanks before each of the sixteen standard
// fade times, the two-digit numbers too; item data n.
TEST(ExtendedScene, TheFadeListsGiveEveryNumberSixBlanks)
{
    const char* const times[16] = {"schnellste", "0,7sec", "1sec",  "1,4sec", "2sec",  "2,8sec", "4sec",  "5,6sec",
                                   "8sec",       "11sec",  "16sec", "23sec",  "32sec", "45sec",  "64sec", "90sec"};
    dimmer_bench t;
    ExtendedScenePanel p(&t.page, 0, &t.page);
    for (QComboBox* list : {p.fade, p.second_fade}) {
        ASSERT_EQ(list->count(), 16);
        for (int n = 0; n < 16; ++n) {
            EXPECT_EQ(list->itemText(n), QString("[%1]      %2").arg(n).arg(times[n])) << n;
            EXPECT_EQ(list->itemData(n).toInt(), n);
        }
    }
}

TEST(ExtendedScene, ALoadShowsTheRecordAndAStoreWritesItBack)
{
    dimmer_bench t;
    // Scene 3: level and colour of scene 5 after the hold, fade 2 and 7,
    // start delay 2.0 s, hold 3.2 s, no repeat.
    t.set_record(3, {0x80 | 0x10 | 5, 0x72, 0x1A, 0x28, 0});
    ExtendedScenePanel p(&t.page, 3, &t.page);
    EXPECT_EQ(get_dialog_template_id(&p), 568);
    p.set_extended_enabled(true);
    p.load_from_settings(0);
    EXPECT_EQ(p.fade->currentData().toInt(), 2);
    EXPECT_EQ(p.second_fade->currentData().toInt(), 7);
    EXPECT_EQ(p.follow_up->currentData().toInt(), 5);
    EXPECT_TRUE(p.level_box->isChecked());
    EXPECT_TRUE(p.colour_box->isChecked());
    EXPECT_EQ(ExtendedScenePanel::read_duration(p.start_delay), 20);
    EXPECT_TRUE(p.hold_box->isChecked());
    EXPECT_EQ(ExtendedScenePanel::read_duration(p.hold), 32);
    EXPECT_FALSE(p.repeat_box->isChecked());
    EXPECT_TRUE(p.repeat_box->isEnabled());
    EXPECT_FALSE(p.repeat.hours->isEnabled());
    EXPECT_FALSE(p.modified);

    // Colour only, then the store.
    p.level_box->setChecked(false);
    EXPECT_TRUE(p.modified);
    ASSERT_TRUE(p.store_to_settings(0));
    EXPECT_EQ(t.cell(3, 0), 0x40 | 0x10 | 5);
    EXPECT_EQ(t.cell(3, 1), 0x72);
    EXPECT_EQ(t.cell(3, 2), 0x1A);
    EXPECT_EQ(t.cell(3, 3), 0x28);
    EXPECT_EQ(t.cell(3, 4), 0);
    // Unchecking the other box too checks the first again.
    p.colour_box->setChecked(false);
    EXPECT_TRUE(p.level_box->isChecked());
}

// A byte that is none of the 128 duration codes (exponent 1..14 with a
// mantissa below 8, or exponent 15) leaves the start-delay lists without a
// selection, even where its value equals that of another code; the hold
// lists then get the remembered hold time (0.1 s) by the enabling rules.
TEST(ExtendedScene, AByteThatIsNoDurationCodeShowsNoSelection)
{
    const struct {
        uint8_t code;
        int start_delay, hold;  // tenths; -1: no selection
    } cases[] = {{0x13, -1, 1}, {0x17, -1, 1}, {0xF8, -1, 1}, {0xE7, -1, 1}, {0x06, 6, 6}, {0x18, 16, 16}, {0xEF, 245760, 245760}};
    for (const auto& c : cases) {
        dimmer_bench t;
        t.set_record(2, {0x10, 0x00, c.code, c.code, 0});
        ExtendedScenePanel p(&t.page, 2, &t.page);
        p.set_extended_enabled(true);
        p.load_from_settings(0);
        const auto shown = [](const ExtendedScenePanel::duration_lists& l) {
            const bool any = l.hours->currentIndex() >= 0 || l.minutes->currentIndex() >= 0 || l.seconds->currentIndex() >= 0;
            return any ? ExtendedScenePanel::read_duration(l) : -1;
        };
        EXPECT_EQ(shown(p.start_delay), c.start_delay) << std::hex << int(c.code);
        EXPECT_EQ(shown(p.hold), c.hold) << std::hex << int(c.code);
        EXPECT_TRUE(p.hold_box->isChecked()) << "a hold byte that is not 0 still means a hold";
    }
    EXPECT_TRUE(is_duration_code(0x0F));
    EXPECT_FALSE(is_duration_code(0x10));
}

TEST(ExtendedScene, WithoutHoldTheFollowUpAndRepeatAreOffAndStoredAsZero)
{
    dimmer_bench t;
    t.set_record(0, {0x20 | 0x10 | 2, 0x11, 0, 0x28, 0x18});
    ExtendedScenePanel p(&t.page, 0, &t.page);
    p.set_extended_enabled(true);
    p.load_from_settings(0);
    EXPECT_TRUE(p.repeat_box->isChecked());
    p.hold_box->setChecked(false);
    EXPECT_FALSE(p.follow_up->isEnabled());
    EXPECT_FALSE(p.second_fade->isEnabled());
    EXPECT_FALSE(p.repeat_box->isEnabled());
    EXPECT_FALSE(p.hold.hours->isEnabled());
    EXPECT_EQ(p.hold.seconds->currentIndex(), -1);  // a disabled list loses its choice
    ASSERT_TRUE(p.store_to_settings(0));
    EXPECT_EQ(t.cell(0, 3), 0);
    EXPECT_EQ(t.cell(0, 4), 0);
    // Checked again: the hold time comes back as it was.
    p.hold_box->setChecked(true);
    EXPECT_EQ(ExtendedScenePanel::read_duration(p.hold), 32);
}

TEST(ExtendedScene, ASwitchedOffPanelStoresOnlyFollowUpKindZero)
{
    dimmer_bench t;
    t.set_record(7, {0x80 | 0x10 | 9, 0x33, 0x05, 0x28, 0x18});
    ExtendedScenePanel p(&t.page, 7, &t.page);
    p.load_from_settings(0);
    EXPECT_FALSE(p.follow_up->isEnabled());
    ASSERT_TRUE(p.store_to_settings(0));
    EXPECT_EQ(t.cell(7, 0), 0x10 | 9);
    EXPECT_EQ(t.cell(7, 1), 0x33);
    EXPECT_EQ(t.cell(7, 2), 0x05);
    EXPECT_EQ(t.cell(7, 3), 0x28);
    EXPECT_EQ(t.cell(7, 4), 0x18);
}

// A bank 10 that holds nothing read gains no cell, so a write has nothing
// made up to send: untouched, the panel stores nothing and lets the page's
// other edits go out; changed, it refuses with a message. In a bank that was
// read, a scene without a record yet is stored.
TEST(ExtendedScene, AStoreIntoABankNeverReadIsRefused)
{
    const std::wstring refused = L"memory bank adapter: bank not available";
    const struct {
        bool read, edited, stored;
        const wchar_t* error;
    } cases[] = {{false, false, true, L""}, {false, true, false, refused.c_str()}, {true, true, true, L""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.read) + std::to_string(c.edited));
        dimmer_bench t;
        if (c.read) t.set_record(0, {0, 0, 0, 0, 0});
        ExtendedScenePanel p(&t.page, 4, &t.page);
        p.set_extended_enabled(true);
        p.load_from_settings(0);
        if (c.edited) p.hold_box->click();
        EXPECT_EQ(p.store_to_settings(0), c.stored);
        EXPECT_EQ(t.page.pop_store_error(), c.error);
        if (c.read) EXPECT_EQ(t.cell(4, 0), 0x20) << "follow-up \"Dimm Off\"";
        else
            for (size_t i = 0; i < DALI2DimmerExtendedScenesBank::size(); ++i) EXPECT_FALSE(t.bank()[i].has_value()) << i;
    }
}

TEST(ExtendedScene, OtherSettingsAreRefused)
{
    dimmer_bench t;
    t.b.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    t.b.device->settings_backup = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    ExtendedScenePanel p(&t.page, 0, &t.page);
    p.set_extended_enabled(true);
    p.load_from_settings(0);
    EXPECT_FALSE(p.fade->isEnabled());
    EXPECT_FALSE(p.store_to_settings(0));
}

namespace {

class extended_scenes_tab : public base_modular_device_panel {
public:
    extended_scenes_tab(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
    {
        subpage_id = 37;
    }
    void get_panel_list(std::vector<panel_entry>&) override {}
};

}  // namespace

// On the extended scenes tab each scene row of a dimmer with extended scenes
// holds the extended scene panel of its scene: it loads with the row, follows
// the extended box and is stored with the row.
TEST(ExtendedScene, TheScenesTabsRowsHoldTheirScenesPanel)
{
    dimmer_bench t;
    static const bool installed = [] {
        install_dali2_dimmer_services();
        install_device_info_pages();
        return true;
    }();
    (void)installed;
    auto previous = adapter_services().device_supports_feature;
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 9; };
    bool extended_on = true;
    dt8_scenes_hooks().extended_scenes_state = [&](BaseDeviceSettings*) { return std::optional<bool>(extended_on); };
    struct restore {
        decltype(previous)& p;
        ~restore()
        {
            adapter_services().device_supports_feature = p;
            dt8_scenes_hooks().extended_scenes_state = nullptr;
        }
    } restore_hooks{previous};

    t.set_record(3, {0x80 | 0x10 | 5, 0x72, 0x1A, 0x28, 0});
    extended_scenes_tab tab(&t.page, t.page.panel_area());
    std::string error;
    auto* scenes = dynamic_cast<DT8_scenes_panel*>(create_panel(DT8_scenes_panel::panel_id, &tab, &error));
    ASSERT_NE(scenes, nullptr) << error;
    scenes->load_from_settings(0);
    for (unsigned scene = 0; scene < 16; ++scene)
        ASSERT_NE(dynamic_cast<ExtendedScenePanel*>(scenes->row(scene)->extended_panel()), nullptr) << scene;
    auto* three = static_cast<ExtendedScenePanel*>(scenes->row(3)->extended_panel());
    EXPECT_EQ(three->fade->currentData().toInt(), 2);
    EXPECT_EQ(ExtendedScenePanel::read_duration(three->hold), 32);
    EXPECT_TRUE(three->fade->isEnabled());

    three->level_box->setChecked(false);
    ASSERT_TRUE(scenes->store_to_settings(0));
    EXPECT_EQ(t.cell(3, 0), 0x40 | 0x10 | 5) << "the row stores its scene's panel";

    // The box cleared: the panels are switched off.
    scenes->extended_box()->click();
    EXPECT_FALSE(three->fade->isEnabled());

    // Outside the tab the rows have no such panel.

    {
        class plain_host : public base_modular_device_panel {
        public:
            using base_modular_device_panel::base_modular_device_panel;
            void get_panel_list(std::vector<panel_entry>&) override {}
        } host(&t.page, t.page.panel_area());
        auto* outside = dynamic_cast<DT8_scenes_panel*>(create_panel(DT8_scenes_panel::panel_id, &host, &error));
        ASSERT_NE(outside, nullptr) << error;
        outside->load_from_settings(0);
        EXPECT_EQ(outside->row(3)->extended_panel(), nullptr);
    }
}

// The panel's controls carry the dialog item ids of template 568.
TEST(ExtendedScene, TheControlsCarryTheirDialogItemIds)
{
    dimmer_bench t;
    ExtendedScenePanel p(&t.page, 0, &t.page);
    const auto item = [&p](int id) -> QWidget* {
        for (QWidget* w : p.findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    const std::pair<int, QWidget*> ids[] = {
        {2590, p.fade},          {2593, p.start_delay.hours}, {2592, p.start_delay.minutes}, {2591, p.start_delay.seconds},
        {3069, p.hold_box},      {2596, p.hold.hours},        {2595, p.hold.minutes},        {2594, p.hold.seconds},
        {2597, p.follow_up},     {2688, p.level_box},         {2689, p.colour_box},          {2601, p.second_fade},
        {3071, p.repeat_box},    {2598, p.repeat.hours},      {2599, p.repeat.minutes},      {2600, p.repeat.seconds},
        {3117, nullptr},         {3118, nullptr},             {3119, nullptr},               {3120, nullptr},
    };
    for (const auto& [id, expected] : ids) {
        SCOPED_TRACE(id);
        QWidget* found = item(id);
        ASSERT_NE(found, nullptr);
        if (expected) EXPECT_EQ(found, expected);
    }
}
