// The scenes panel of colour gear: its text rules, the rows on the page's
// edit copy, the menus, the scene-set files and a Write of an edited scene
// to a simulated gear.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QFontMetrics>

#include "configurator/ui/hint_pictures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QLayout>
#include <QToolButton>

#include <cwchar>
#include <filesystem>
#include <fstream>

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/dali2_device_io.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/gear_io.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/charts.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/tests/test_png.h"
#include "platform/keyboard/tests/native_control_keys.h"

namespace {

namespace ct = dt8_colour_type;

std::wstring text_of(QLineEdit* e) { return e->text().toStdWString(); }

// QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for input by the user.
// Emitting it by hand runs whatever a row does while someone types, such as marking the panel
// modified; with setText alone a test would only change the shown text.
void type_into(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

// A host that lists no panels of its own, so the only panel under it is the one the bench makes by
// id with create_panel.
class scenes_host : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    void get_panel_list(std::vector<panel_entry>&) override {}
};

// A DALI-2 gear page whose edit copy carries a colour part with the given
// type features and channel colours; the scenes panel made by its id.
struct scenes_bench {
    // The settings go onto the device before the page is activated, since the page makes its edit
    // copy from them. Features left empty keep the feature byte unknown, which differs from a
    // known byte of 0. With with_colour false the gear gets no colour part at all, and then
    // features and channels are ignored.
    explicit scenes_bench(std::optional<uint8_t> features, std::vector<uint8_t> channels = {}, bool with_colour = true)
        : b(false)
    {
        auto settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        if (with_colour) {
            // get_dt8_settings is used without a null check, unlike find_dt8_settings in colour(),
            // whose null result means there is no colour part. It is therefore called only when
            // the test wants that part to exist.
            DALIDT8_DeviceSettings* dt8 = get_dt8_settings(*settings);
            if (features) dt8->set_colour_type_features(*features);
            for (size_t i = 0; i < channels.size(); ++i) dt8->set_cell(DALIDT8_DeviceSettings::channel_assignment + i, channels[i]);
        }
        b.device->settings = settings;
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = std::make_unique<scenes_host>(page.get(), page->panel_area());
        std::string error;
        panel = dynamic_cast<DT8_scenes_panel*>(create_panel(DT8_scenes_panel::panel_id, host.get(), &error));
        EXPECT_TRUE(panel) << error;
        // Messages are collected as text instead of being shown, so a test can compare the last
        // one or check that none was added.
        panel->show_message = [this](const std::wstring& text, unsigned) { messages.push_back(text); };
    }
    // The edit copy is asked for on each call and not kept, so the helpers below work on the copy
    // the panel uses at that moment.
    BaseDeviceSettings* edit_copy() { return panel->get_device_settings(); }
    // Null when the gear has no colour part. Tests of colour gear dereference the result directly,
    // so they need a bench built with with_colour true.
    DALIDT8_DeviceSettings* colour()
    {
        auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(edit_copy());
        return gear ? find_dt8_settings(*gear) : nullptr;
    }
    dali_scenes_adapter scenes() { return dali_scenes_adapter(edit_copy()); }
    // Takes every pending store error off the page; an empty string ends the loop. The page hands
    // back the newest first, so each one is put in front and the result reads in the order of
    // reporting: the refused value, then the scene. A second call returns only what was reported
    // since.
    std::vector<std::wstring> store_errors()
    {
        std::vector<std::wstring> all;
        for (std::wstring e = page->pop_store_error(); !e.empty(); e = page->pop_store_error()) all.insert(all.begin(), e);
        return all;
    }

    // Members are destroyed in reverse order: the host goes before the page it was built on, and
    // the page before the bench with its device and network. The panel is a plain pointer to an
    // object created under the host, so it is not deleted here.
    page_bench b;
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<scenes_host> host;
    DT8_scenes_panel* panel = nullptr;
    std::vector<std::wstring> messages;
};

// Bits of the DT8 feature byte: bit 0 is xy, bit 1 is Tc, and the top three bits hold the number
// of RGBWAF channels, so four channels give 4 << 5 = 0x80. Combined with |, a gear with all three
// has 0x83.
constexpr uint8_t tc_only = 0x02, xy_only = 0x01, rgbw = 4 << 5;

}  // namespace

// Checks the two conversions from text or number to the 16-bit words a gear holds, both of which
// keep 0xFFFF for MASK.
TEST(DT8SceneTexts, KelvinAndCoordinates)
{
    // MASK is accepted in either case, and a number with anything after it is refused. 0 gives 0
    // without a division. 16 K is the lowest other value accepted, as 1000000 / 16 = 62500, while
    // 15 K would give 66667, more than 16 bits hold. 65536 is refused although its quotient, about
    // 15, would fit.
    const struct {
        const wchar_t* text;
        std::optional<uint16_t> mirek;
    } kelvin[] = {{L"2700", 370}, {L"0", 0}, {L"MASK", 0xFFFF}, {L"mask", 0xFFFF}, {L"27a", std::nullopt},
                  {L"", std::nullopt}, {L"65536", std::nullopt}, {L"15", std::nullopt}, {L"16", 62500}, {L"-5", std::nullopt},
                  // 1000000 / K to the nearest mirek: 153.85, 344.83 and 333.33.
                  {L"6500", 154}, {L"2900", 345}, {L"3000", 333}};
    for (const auto& c : kelvin) EXPECT_EQ(dt8_kelvin_text_to_mirek(c.text), c.mirek) << std::string(c.text, c.text + wcslen(c.text));

    // A coordinate is scaled to the 16-bit range: 0.3127 x 65536 = 20493.1 and 0.329 x 65536 =
    // 21561.3. The top end stops at 65534, because 65535 would read back as "no value".
    EXPECT_EQ(dt8_xy_to_word(0.3127), 20493);
    EXPECT_EQ(dt8_xy_to_word(0.329), 21561);
    EXPECT_EQ(dt8_xy_to_word(0.0), 0);
    EXPECT_EQ(dt8_xy_to_word(1.0), 65534) << "1 never becomes the MASK word";
}

// One edit holds red, green and blue, the other white, amber and the free colour. Which numbers
// belong in them depends on the channel codes assigned to the gear, here red, green, blue and
// white.
TEST(DT8SceneTexts, RgbwafTextsFollowTheAssignedColours)
{
    const std::vector<uint8_t> rgbw_codes = {1, 2, 3, 4};
    // A missing number or an empty text counts as MASK: "255,128" leaves blue at 255, and an empty
    // second text leaves white at 255. Blanks round the commas are allowed. An error text quotes
    // the offending part in capitals, so "x2" is reported as "X2".
    const struct {
        const wchar_t* rgb;
        const wchar_t* waf;
        bool ok;
        std::array<uint8_t, 4> bytes;
        const wchar_t* error;
    } cases[] = {
        {L"255,128", L"MASK", true, {255, 128, 255, 255}, L""},
        {L"10, 20 ,30", L"40", true, {10, 20, 30, 40}, L""},
        {L"mask", L"7", true, {255, 255, 255, 7}, L""},
        {L"1,MASK,3", L"", true, {1, 255, 3, 255}, L""},
        {L"300,0,0", L"MASK", false, {}, L"Farbwert 300 muss zwischen 0 und 255 sein!"},
        {L"1,x2,3", L"MASK", false, {}, L"\"X2\" ist kein gültiger Farbwert!"},
        {L"1,-4,3", L"MASK", false, {}, L"Farbwert -4 muss zwischen 0 und 255 sein!"},
    };
    for (const auto& c : cases) {
        dt8_colour_bytes v;
        // The bytes start at 0x11, a value none of the cases enters, so a byte the reader leaves
        // alone can be told from one it set to 0 or 255.
        v.fill(0x11);
        std::wstring error;
        EXPECT_EQ(dt8_read_rgbwaf_texts(c.rgb, c.waf, rgbw_codes, v, error), c.ok);
        if (c.ok) {
            for (size_t i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.bytes[i]) << i;
            EXPECT_EQ(v[4], 0x11) << "amber is not assigned: its byte stays";
        } else {
            EXPECT_EQ(error, c.error);
        }
    }

    // The way back to text. Red is 255 here and is still printed as a number beside 128 and 0,
    // while white, alone in its edit and also 255, is printed as MASK.
    dt8_colour_bytes v;
    v.fill(0xFF);
    v[0] = 255, v[1] = 128, v[2] = 0;
    std::wstring rgb, waf;
    dt8_format_rgbwaf_texts(v, rgbw_codes, rgb, waf);
    EXPECT_EQ(rgb, L"255,128,0");
    EXPECT_EQ(waf, L"MASK");
    // The two strings are used again, now for the labels. The second is only "W", since no amber
    // or free-colour channel is assigned.
    dt8_channel_labels(rgbw_codes, rgb, waf);
    EXPECT_EQ(rgb, L"RGB");
    EXPECT_EQ(waf, L"W");
}

// The first part looks at a row that has no stored level, type or colour; the second builds a gear
// for each set of features and compares the menu ids in order.
TEST(DT8ScenesPanel, ATcOnlyGearShowsTcControlsWithMaskAndTheMenuFollowsTheFeatures)
{
    scenes_bench s(tc_only);
    s.panel->load_from_settings(0);
    DT8ScenePanel* row = s.panel->row(4);
    EXPECT_EQ(row->colour_type(), ct::tc) << "the only type the gear has";
    EXPECT_EQ(get_dialog_template_id(row), 506);
    EXPECT_EQ(get_dialog_template_id(s.panel), 507);
    // isVisibleTo asks whether the control would be seen if the panel were shown. The panel is not
    // shown in this test, so isVisible would be false for every control.
    EXPECT_TRUE(row->first_edit()->isVisibleTo(s.panel));
    EXPECT_TRUE(row->kelvin_label()->isVisibleTo(s.panel));
    EXPECT_FALSE(row->second_edit()->isVisibleTo(s.panel));
    EXPECT_EQ(text_of(row->first_edit()), L"MASK");
    EXPECT_FALSE(row->active()) << "no level and no colour";
    // The kelvin edit is measured from "10000", the RGB edits from "254,254,254".
    const QFontMetrics metrics(row->first_edit()->font());
    // The two edits are sized for different texts: wide enough for five digits, yet narrower than
    // the three-number text that the second edit must hold even while it is not visible.
    EXPECT_GE(row->first_edit()->width(), metrics.horizontalAdvance("10000"));
    EXPECT_LT(row->first_edit()->width(), metrics.horizontalAdvance("254,254,254"));
    EXPECT_GE(row->second_edit()->width(), metrics.horizontalAdvance("254,254,254"));

    // The ids are those passed to menu_choice: 5 is xy, 4 RGBWAF, 3 Tc, 2 DAP only and 1 Clear.
    // The middle entry is a known feature byte of 0, not an unknown one, and it leaves only Clear.
    const struct {
        std::optional<uint8_t> features;
        std::vector<int> ids;
    } menus[] = {
        {xy_only, {5, 2, 0, 1}},
        {std::optional<uint8_t>(uint8_t{0}), {1}},
        {uint8_t{tc_only | xy_only | rgbw}, {3, 4, 5, 2, 0, 1}},
    };
    for (const auto& m : menus) {
        scenes_bench t(m.features, {1, 2, 3, 4});
        t.panel->load_from_settings(0);
        std::vector<int> ids;
        for (const auto& e : t.panel->row(0)->type_menu()) ids.push_back(e.id);
        EXPECT_EQ(ids, m.ids);
    }
}

// Takes one row through Tc, a cleared state, xy and RGBW, and reads the edit copy after each
// store. The steps build on one another: the level 180 typed first is the one that comes back when
// the row is ticked again.
TEST(DT8ScenesPanel, RowsLoadAndStoreLevelsAndColoursOfTheEditCopy)
{
    scenes_bench s(uint8_t{tc_only | xy_only | rgbw}, {1, 2, 3, 4});
    s.scenes().set_scene_level(3, 200);
    s.colour()->set_scene_colour_type(3, ct::tc);
    s.colour()->set_scene_colour_word(3, 370);
    s.panel->load_from_settings(0);
    DT8ScenePanel* row = s.panel->row(3);
    EXPECT_TRUE(row->active());
    EXPECT_EQ(row->colour_type(), ct::tc);
    // 1000000 / 370 = 2702.7 is shown cut to 2702, not rounded. Read back, 2702 K gives 370.1 and
    // so 370 mirek again, so showing and storing a value does not shift it.
    EXPECT_EQ(text_of(row->first_edit()), L"2702");

    // Number mode makes the level exact.
    row->set_percent_mode(false);
    EXPECT_EQ(text_of(row->level_edit()), L"200");
    type_into(row->level_edit(), "180");
    // Ends the typing of the level. The store itself also takes a level that was only typed, as
    // the extended-scenes test shows with its 44.
    row->level_edited();
    type_into(row->first_edit(), "3000");
    EXPECT_TRUE(s.panel->modified) << "an edit marks the panel";
    EXPECT_TRUE(s.panel->store_to_settings(0));
    EXPECT_EQ(s.scenes().get_scene_level(3), 180);
    EXPECT_EQ(s.colour()->get_scene_colour_word(3), 333);

    // A cleared row stores MASK; ticked again it shows the level it had.
    row->number_clicked(false);
    EXPECT_FALSE(row->active());
    EXPECT_EQ(text_of(row->level_edit()), L"MASK");
    EXPECT_FALSE(row->level_edit()->isEnabled());
    EXPECT_TRUE(s.panel->store_to_settings(0));
    EXPECT_EQ(s.scenes().get_scene_level(3), 255);
    EXPECT_EQ(s.colour()->get_scene_colour_word(3), 0xFFFF);
    EXPECT_EQ(s.colour()->get_scene_colour_type(3), ct::tc) << "the type stays";
    row->number_clicked(false);
    EXPECT_EQ(text_of(row->level_edit()), L"180");

    // xy through the type menu: the slot changes at once.
    row->menu_choice(5);
    EXPECT_EQ(s.colour()->get_scene_colour_type(3), ct::xy);
    type_into(row->first_edit(), "0.3127");
    type_into(row->second_edit(), "0.329");
    EXPECT_TRUE(s.panel->store_to_settings(0));
    // The slot keeps each word low byte first, x in bytes 0 and 1 and y in bytes 2 and 3, so the
    // shifts put the words together again.
    dt8_colour_bytes v = dt8_slot::value(*s.colour(), 3);
    EXPECT_EQ(v[0] | v[1] << 8, 20493);
    EXPECT_EQ(v[2] | v[3] << 8, 21561);

    // RGBW: two numbers and MASK.
    row->menu_choice(4);
    type_into(row->first_edit(), "255,128");
    type_into(row->second_edit(), "MASK");
    EXPECT_TRUE(s.panel->store_to_settings(0));
    v = dt8_slot::value(*s.colour(), 3);
    EXPECT_EQ(s.colour()->get_scene_colour_type(3), ct::rgbwaf);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Blue is 255 because only two numbers were typed.
    EXPECT_EQ((std::array<uint8_t, 4>{v[0], v[1], v[2], v[3]}), (std::array<uint8_t, 4>{255, 128, 255, 255}));
}

// Row 2 is given a value the store must refuse and row 5 a valid change. Rows are stored in
// ascending order and the first refusal ends the store, so scene 5 must keep its old level.
TEST(DT8ScenesPanel, RejectedValuesNameTheSceneAndStoreNothingAfterIt)
{
    // A null message means that only the line naming the scene is expected: a row of the primary
    // type is refused as a whole, without a text to blame. The Tc case leaves the second text
    // empty because its one value is in the first edit.
    const struct {
        uint8_t type;
        const char* first;
        const char* second;
        const wchar_t* message;
    } cases[] = {
        {ct::xy, "1.2", "0.3", L"X Colour value must be between 0 and 1!"},
        {ct::xy, "0.3", "abc", L"Nicht gültiger Y Farbwert: \"abc\""},
        {ct::tc, "27k", "", L"\"27k\" ist kein gültiger Farbtemperaturwert!"},
        {ct::rgbwaf, "300,0,0", "MASK", L"Farbwert 300 muss zwischen 0 und 255 sein!"},
        {ct::primary, "", "", nullptr},
    };
    for (const auto& c : cases) {
        // 0x04 sets the number of primaries to 1, in bits 2 to 4 of the feature byte, so the gear
        // has every type used in the table. The whole byte is 0x87.
        scenes_bench s(uint8_t{tc_only | xy_only | rgbw | 0x04}, {1, 2, 3, 4});
        s.colour()->set_scene_colour_type(2, c.type);
        s.scenes().set_scene_level(2, 100);
        s.scenes().set_scene_level(5, 100);
        s.panel->load_from_settings(0);
        DT8ScenePanel* row = s.panel->row(2);
        // In number mode "50" means level 50 exactly, so a store that ran on past row 2 would show
        // up as 50 in place of 100.
        s.panel->row(5)->set_percent_mode(false);
        type_into(s.panel->row(5)->level_edit(), "50");
        if (c.type != ct::primary) {
            type_into(row->first_edit(), c.first);
            type_into(row->second_edit(), c.second);
        }
        EXPECT_FALSE(s.panel->store_to_settings(0)) << c.first;
        std::vector<std::wstring> expected;
        if (c.message) expected.push_back(c.message);
        expected.push_back(L"Fehler in Szenen 2 Einstellungen.");
        EXPECT_EQ(s.store_errors(), expected) << c.first;
        EXPECT_EQ(s.scenes().get_scene_level(5), 100) << "rows after the refused one are not stored";
    }
}

// Nothing has been read from this gear, yet the rows already show MASK and the Tc type. A store
// must not turn these displayed defaults into known values, or the edit copy would claim levels
// and types that nobody read or entered.
TEST(DT8ScenesPanel, AStoreWithoutEditsMakesNoUnreadValueKnown)
{
    scenes_bench s(tc_only);
    s.panel->load_from_settings(0);
    ASSERT_TRUE(s.panel->store_to_settings(0));
    for (uint8_t n = 0; n < 16; ++n) {
        EXPECT_FALSE(s.scenes().has_scene_level(n)) << int(n);
        EXPECT_FALSE(dt8_slot::has_type(*s.colour(), n)) << int(n);
    }
}

// Without a colour part a row is reduced to its level: no colour edits, and a menu with the single
// entry Clear.
TEST(DT8ScenesPanel, AGearWithoutColourPartShowsLevelsOnly)
{
    scenes_bench s(std::nullopt, {}, false);
    s.scenes().set_scene_level(0, 254);
    s.panel->load_from_settings(0);
    DT8ScenePanel* row = s.panel->row(0);
    EXPECT_TRUE(row->active());
    EXPECT_TRUE(row->level_edit()->isVisibleTo(s.panel));
    EXPECT_FALSE(row->first_edit()->isVisibleTo(s.panel));
    EXPECT_EQ(row->type_menu().size(), 1u) << "only Clear";
    // Clear writes 255 into the edit copy at once, before the store on the line after next.
    row->menu_choice(1);
    EXPECT_EQ(s.scenes().get_scene_level(0), 255);
    EXPECT_TRUE(s.panel->store_to_settings(0));
    // colour() only looks the part up, so a null here shows that neither loading, clearing nor
    // storing created one.
    EXPECT_FALSE(s.colour()) << "no colour part is made by levels";
}

// True as the argument of a click handler stands for a held Ctrl key and applies the click to the
// other rows too; false keeps it to the row itself. Row 7 is switched off first, to see which of
// these actions still reach a disabled row.
TEST(DT8ScenesPanel, CtrlClicksChangeAllRowsAndOtherPanelsSwitchARow)
{
    scenes_bench s(uint8_t{tc_only | xy_only});
    for (uint8_t n = 0; n < 16; ++n) s.scenes().set_scene_level(n, 254);
    s.panel->load_from_settings(0);
    // 16 + 7 lands on row 7: only the low four bits choose the row, 23 & 15 = 7.
    s.panel->set_scene_row_enabled(16 + 7, false);
    EXPECT_FALSE(s.panel->row(7)->isEnabled());
    EXPECT_FALSE(s.panel->row(7)->active()) << "disabling clears the box";

    s.panel->row(0)->percent_clicked(true);
    // The loop includes row 7: a disabled row still changes its display mode.
    for (unsigned n = 0; n < 16; ++n) EXPECT_FALSE(s.panel->row(n)->percent_mode()) << n;
    EXPECT_EQ(text_of(s.panel->row(9)->level_edit()), L"254");

    s.panel->row(1)->icon_clicked(true);  // none -> Tc, the first the gear has, on every row
    for (unsigned n = 0; n < 16; ++n) EXPECT_EQ(s.panel->row(n)->colour_type(), ct::tc) << n;
    // The type reached the edit copy of another row's scene without any store.
    EXPECT_EQ(s.colour()->get_scene_colour_type(12), ct::tc);
    s.panel->row(1)->icon_clicked(false);  // Tc -> xy on this row
    EXPECT_EQ(s.panel->row(1)->colour_type(), ct::xy);
    EXPECT_EQ(s.panel->row(2)->colour_type(), ct::tc);

    // setChecked does not emit clicked, so the handler is called by hand. The order matters: the
    // box must already have its new state, which the handler then copies to the other rows.
    s.panel->row(0)->active_box()->setChecked(false);
    s.panel->row(0)->active_clicked(true);
    for (unsigned n = 0; n < 16; ++n) EXPECT_FALSE(s.panel->row(n)->active()) << n;
    s.panel->activate_all(true);
    for (unsigned n = 0; n < 16; ++n) EXPECT_EQ(s.panel->row(n)->active(), n != 7) << "disabled rows stay";
}

// A click on a row's active box with the left Ctrl key held sets every
// row; with the right Ctrl key only its own row (the keys as X11 and
// Windows report them: key symbols, scan codes with the extended bit).
TEST(DT8ScenesPanel, OnlyTheLeftCtrlKeyActsOnAllRows)
{
    scenes_bench s(tc_only);
    for (uint8_t n = 0; n < 16; ++n) s.scenes().set_scene_level(n, 254);
    s.panel->load_from_settings(0);
    for (const native_control_key& k : native_control_keys) {
        SCOPED_TRACE(k.name);
        const bool all_rows = k.left;
        // Each pass starts with all rows ticked, so what the previous key did does not affect this
        // one.
        s.panel->activate_all(true);
        QCheckBox* box = s.panel->row(4)->active_box();
        // The key is pressed before the click and released after it. Without the release the key
        // would still count as held in the next pass, and a right Ctrl key could then seem to act
        // on all rows.
        send_control_key(*box, k, true);
        box->click();
        send_control_key(*box, k, false);
        // Row 4 is switched off in either case. With a left key the right-hand side is false for
        // every row; with a right key it is false for row 4 alone.
        for (unsigned n = 0; n < 16; ++n) EXPECT_EQ(s.panel->row(n)->active(), !(n == 4 || all_rows)) << n;
    }
}

// Exports a full set, clears everything, imports it again, and then tries a wrong file and a
// cancelled dialog. The same path serves export and import, through the replaced file chooser.
TEST(DT8ScenesPanel, MenuClearsAndSceneSetFilesRoundTrip)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dt8_scenes_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "set.xml";

    scenes_bench s(tc_only);
    // Each scene gets its own level, 100 to 115, and its own word, 200 to 215, so scenes exchanged
    // or shifted in the file would be noticed.
    for (uint8_t n = 0; n < 16; ++n) {
        s.scenes().set_scene_level(n, static_cast<uint8_t>(100 + n));
        s.colour()->set_scene_colour_type(n, ct::tc);
        s.colour()->set_scene_colour_word(n, static_cast<uint16_t>(200 + n));
    }
    s.panel->load_from_settings(0);
    s.panel->choose_file = [&](QWidget*, bool) { return std::optional<std::filesystem::path>(file); };
    ASSERT_TRUE(s.panel->export_scenes());
    EXPECT_EQ(s.messages.back(), L"Die Szenen wurden erfolgreich exportiert.");

    // Both calls change the edit copy and load the rows again. The levels become 255 and the types
    // none, so the values found after the import can only come from the file.
    s.panel->clear_levels();
    s.panel->clear_colours();
    EXPECT_EQ(s.scenes().get_scene_level(4), 255);
    EXPECT_EQ(s.colour()->get_scene_colour_type(4), ct::none);
    EXPECT_FALSE(s.panel->row(4)->active()) << "the panel loaded again";
    EXPECT_TRUE(s.panel->modified);

    ASSERT_TRUE(s.panel->import_scenes());
    EXPECT_EQ(s.messages.back(), L"Die Szenen wurden erfolgreich importiert.");
    for (uint8_t n = 0; n < 16; ++n) {
        EXPECT_EQ(s.scenes().get_scene_level(n), 100 + n);
        EXPECT_EQ(s.colour()->get_scene_colour_type(n), ct::tc);
        EXPECT_EQ(s.colour()->get_scene_colour_word(n), 200 + n);
    }
    EXPECT_TRUE(s.panel->row(4)->active());

    // A file that is no scene set changes nothing and says so.
    { std::ofstream(file) << "<other/>"; }
    // 42 differs from the 104 that was exported for scene 4, so a leftover of the earlier import
    // could not pass for an unchanged level.
    s.scenes().set_scene_level(4, 42);
    s.panel->load_from_settings(0);
    EXPECT_FALSE(s.panel->import_scenes());
    EXPECT_EQ(s.messages.back(), L"Fehler beim Importieren der Szenen.");
    EXPECT_EQ(s.scenes().get_scene_level(4), 42);
    // Cancel in the file dialog: no message.
    s.panel->choose_file = [](QWidget*, bool) { return std::optional<std::filesystem::path>(); };
    const size_t shown = s.messages.size();
    EXPECT_FALSE(s.panel->export_scenes());
    EXPECT_EQ(s.messages.size(), shown);
    std::filesystem::remove_all(dir);
}

// The presets button asks a hook for sixteen entries. What it returns goes into the edit copy and
// is then shown in the rows, without a store by the test.
TEST(DT8ScenesPanel, TheDefaultScenesDialogFillsLevelsAndColours)
{
    scenes_bench s(tc_only);
    s.panel->load_from_settings(0);
    // The hook is global and takes the place of a dialog that would wait for the user. It runs
    // inside the click, so it can be reset directly after it, and other tests do not find it set.
    dt8_scenes_hooks().run_default_scenes_dialog = [](QWidget*, std::shared_ptr<CDALIDevice>) {
        std::array<scene_preset_entry, 16> set;
        for (unsigned n = 0; n < 16; ++n) {
            set[n].level = static_cast<uint8_t>(10 * n);
            set[n].colour_type = ct::tc;
            set[n].colour.fill(0xFF);
            // The word is low byte first: for scene 6 the low byte is 156 and the high byte 1,
            // together 256 + 156 = 412 mirek, which the row shows as 1000000 / 412 = 2427 K. The
            // remaining bytes stay 0xFF.
            set[n].colour[0] = static_cast<uint8_t>(150 + n);
            set[n].colour[1] = 1;
        }
        return std::optional<std::array<scene_preset_entry, 16>>(set);
    };
    s.panel->presets_button()->click();
    dt8_scenes_hooks().run_default_scenes_dialog = nullptr;
    EXPECT_EQ(s.scenes().get_scene_level(6), 60);
    EXPECT_EQ(s.colour()->get_scene_colour_word(6), 256 + 156);
    EXPECT_EQ(text_of(s.panel->row(6)->first_edit()), std::to_wstring(1000000 / 412));
}

// The framework's DALI-2 I/O followed by the gear families' scene write.
class scene_writing_io : public BaseDALI2DeviceIO {
public:
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        const io_results_t r = BaseDALI2DeviceIO::write_device(device, settings);
        if (r != io_success) return r;
        // Only io_command_failed from the scene step counts as a failure; any other result of that
        // step is reported as success.
        return dali2_gear_steps::write_gear_scenes(device, settings) == io_command_failed ? io_command_failed : io_success;
    }
};

// Goes the whole way through a page: read the gear, edit one row, apply, then look at the
// simulated gear and at the frames on the bus. Only the changed scene may cause store or remove
// commands.
TEST(DT8ScenesPanel, AnEditedSceneIsWrittenToTheGearAlone)
{
    page_test_app();
    page_bench b;
    auto previous_io = page_services().device_io;
    page_services().device_io = [](CDALIDevice&) -> std::shared_ptr<BaseDeviceIO> { return std::make_shared<scene_writing_io>(); };
    // Puts the I/O factory back when the test ends, also when an ASSERT leaves it early. It holds
    // a reference to previous_io, which is declared before it and so outlives it. The page is
    // declared after it and is gone before the factory changes back.
    struct restore {
        decltype(previous_io)& io;
        ~restore() { page_services().device_io = io; }
    } restore_io{previous_io};
    auto page = std::make_unique<dali_gear_main_page>();
    page->resize(1200, 700);
    page->activate(b.device->id, b.network);
    // The read comes first, so that the Write has known values to compare the edit with and can
    // leave the other scenes alone.
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    auto* row = page->findChild<DT8ScenePanel*>("dt8_scene_row_3");
    ASSERT_TRUE(row) << "the gear parameters list the scenes panel";
    row->set_percent_mode(false);
    // A cleared row has its level edit disabled, so the row is ticked before a level is typed.
    if (!row->active()) row->number_clicked(false);
    type_into(row->level_edit(), "123");
    EXPECT_TRUE(page->is_modified());
    // Drops the frames of the read; the counts below then cover the Write alone.
    b.bus->clear();
    page->bus_command(page_command::apply);
    EXPECT_EQ(page->operation_result, 1);
    EXPECT_EQ(b.sim->cell(gear_cell::scene0 + 3), 123);
    // 0x0B is a command to short address 5 (5 x 2 + 1), and 0x43 is 0x40 + 3.
    EXPECT_EQ(b.bus->count(0x0B, 0x43), 1u) << "STORE DTR AS SCENE 3";
    for (uint8_t n = 0; n < 16; ++n) {
        if (n == 3) continue;
        // 0x40 + n stores a scene and 0x50 + n removes the gear from it; neither may be sent for
        // the other fifteen scenes.
        EXPECT_EQ(b.bus->count(0x0B, static_cast<uint8_t>(0x40 + n)) + b.bus->count(0x0B, static_cast<uint8_t>(0x50 + n)), 0u) << int(n);
    }
}

// The general gear parameters carry the power-on and the system-failure
// colour as colour rows (no scene number, no level of their own). A Tc of
// 2700 K typed into the power-on row reaches the gear on Write as 370 mirek
// (1000000 / 2700) under STORE DTR AS POWER ON LEVEL with the level read.
TEST(DT8ScenesPanel, ThePowerOnColourRowOfTheGeneralParametersIsWrittenToTheGear)
{
    page_bench b{false};
    auto g = std::make_unique<SimMultiDT8Gear>();
    g->colour_image = sim_colour::tunable_white_image();
    // With short address 5 the gear's command frames begin with 0x0B (5 x 2 + 1), as do the words
    // searched for at the end.
    g->set_short_address(5);
    // The two levels differ, so a Write that stored the colour with the wrong level would be seen
    // in the power-on cell.
    g->set_cell(gear_cell::power_on, 200);
    g->set_cell(gear_cell::system_failure, 100);
    // The bus takes ownership in the next line; this pointer is for looking into the gear and is
    // valid as long as the bus keeps it.
    SimMultiDT8Gear* sim = g.get();
    b.bus->add_device(std::move(g));
    b.device->device_types.set(8);
    b.device->set_valid(device_valid::device_types);
    gear_extension_io& parts = gear_extension_io_service();
    const gear_extension_io previous = parts;
    // parts refers to the service itself and previous is a copy of it, so the destructor can undo
    // the two assignments below, also after a failed ASSERT.
    struct restore {
        gear_extension_io& parts;
        const gear_extension_io& previous;
        ~restore() { parts = previous; }
    } restore_parts{parts, previous};
    // The page reads and writes the colour part through these two functions; here they lead to the
    // DT8 I/O.
    parts.read_dt8 = [](CDALIDevice& d) { return DT8DeviceIO().read_device_specific(d); };
    parts.write_dt8_specific = [](CDALIDevice& d, BaseDeviceSettings& s) { return DT8DeviceIO().write_device_specific(d, s); };

    auto page = std::make_unique<dali_gear_main_page>();
    page->resize(1200, 700);
    page->activate(b.device->id, b.network);
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    auto* general = dynamic_cast<GeneralDALIParamPanel*>(page->findChild<QWidget*>("GeneralDALIParamPanel"));
    ASSERT_TRUE(general);
    DT8ScenePanel* rows[2] = {general->power_on_colour_row(), general->system_failure_colour_row()};
    ASSERT_TRUE(rows[0] && rows[1]);
    for (unsigned i = 0; i < 2; ++i) {
        DT8ScenePanel* row = rows[i];
        // Slots 16 and 17 follow the sixteen scenes: first the power-on colour, then the
        // system-failure colour.
        EXPECT_EQ(row->slot(), 16u + i);
        // The cast is unchecked and relies on the label of the scene number being the first entry
        // of control_list().
        EXPECT_EQ(static_cast<QLabel*>(row->control_list()[0])->text(), QString()) << "no scene number";
        EXPECT_FALSE(row->level_edit()->isVisibleTo(row)) << "the level is the parameter's own";
        EXPECT_FALSE(row->active_box()->isVisibleTo(row));
        EXPECT_EQ(row->colour_type(), ct::tc) << "a Tc-only gear";
        EXPECT_EQ(row->first_label()->text(), "Tc:");
        EXPECT_TRUE(row->first_edit()->isVisibleTo(row));
        EXPECT_TRUE(row->kelvin_label()->isVisibleTo(row));
        EXPECT_EQ(text_of(row->first_edit()), L"MASK") << "the gear holds no power-on / failure colour";
    }
    type_into(rows[0]->first_edit(), "2700");
    EXPECT_TRUE(page->is_modified());
    b.bus->clear();
    page->bus_command(page_command::apply);
    EXPECT_EQ(page->operation_result, 1);
    EXPECT_EQ(sim->colour_byte(colour_cell::power_on_type), 0x20) << "colour temperature";
    EXPECT_EQ(sim->colour_value(colour_cell::power_on_type + 1), 370);
    // STORE DTR AS POWER ON LEVEL stores a level along with the colour, so the old 200 has to be
    // sent with it for the level to survive.
    EXPECT_EQ(sim->cell(gear_cell::power_on), 200);
    EXPECT_EQ(sim->colour_byte(colour_cell::failure_type), 0xFF) << "the failure colour was not touched";
    // DTR1 = 0x01 (370 = 0x0172), SET TEMPORARY COLOUR TEMPERATURE, then
    // STORE DTR AS POWER ON LEVEL (one frame sent twice: the gear stores
    // the colour only on the repeat), in that order.
    std::vector<uint16_t> words;
    // The low 16 bits of a frame are its address byte and its command byte, which makes it
    // comparable with words such as 0x0BE7.
    for (const auto& f : b.bus->sent()) words.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
    const auto dtr1 = std::find(words.begin(), words.end(), uint16_t{0xC301});
    ASSERT_NE(dtr1, words.end());
    // Each search starts at the previous hit, so the test fails if the commands are present but in
    // another order.
    const auto set_tc = std::find(dtr1, words.end(), uint16_t{0x0BE7});
    ASSERT_NE(set_tc, words.end());
    EXPECT_NE(std::find(set_tc, words.end(), uint16_t{0x0B2D}), words.end());
    // These are the settings held by the device, not the page's edit copy: after a successful
    // Write they must contain the new colour as well, 370 = 0x0172 with the low byte first.
    const DALIDT8_DeviceSettings* held =
        find_dt8_settings(*dynamic_cast<BaseDALI2Gear_DeviceSettings*>(b.device->settings.get()));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->get_cell(DALIDT8_DeviceSettings::power_on_colour_type), optional_byte(0x20));
    EXPECT_EQ(held->get_cell(DALIDT8_DeviceSettings::power_on_colour_value), optional_byte(0x72));
    EXPECT_EQ(held->get_cell(DALIDT8_DeviceSettings::power_on_colour_value + 1), optional_byte(0x01));
}

// While the extended box is ticked, a store passes on only the switch and leaves the levels alone.
// Once it is unticked, the rows are stored again and the extended function of every scene is
// cleared.
TEST(DT8ScenesPanel, ExtendedScenesOutsideTheirTabSwitchTheRowsOff)
{
    scenes_bench s(tc_only);
    auto previous = adapter_services().device_supports_feature;
    std::optional<bool> stored;
    std::vector<unsigned> cleared;
    // Feature 9 is the only one reported, which makes the panel show the extended-scenes box.
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 9; };
    dt8_scenes_hooks().extended_scenes_state = [](BaseDeviceSettings*) { return std::optional<bool>(true); };
    // This hook and the next write into local variables by reference, so they must be gone before
    // those variables are.
    dt8_scenes_hooks().store_extended_scenes_switch = [&](BaseDeviceSettings*, bool on) { stored = on; };
    dt8_scenes_hooks().clear_extended_function = [&](BaseDeviceSettings*, unsigned scene) { cleared.push_back(scene); };
    // Declared after the variables the hooks refer to, so it is destroyed before them and removes
    // the hooks in time. The scene hooks are all reset to empty, while the feature query gets its
    // earlier function back.
    struct restore {
        decltype(previous)& p;
        ~restore()
        {
            adapter_services().device_supports_feature = p;
            dt8_scenes_hooks() = {};
        }
    } restore_hooks{previous};

    s.scenes().set_scene_level(1, 90);
    s.panel->load_from_settings(0);
    EXPECT_TRUE(s.panel->extended_box()->isVisibleTo(s.panel));
    EXPECT_EQ(s.panel->extended_box()->text(), QString::fromUtf8("erweiterte Szenen Funktionen, siehe zweite Tab"));
    EXPECT_TRUE(s.panel->extended_box()->isChecked());
    EXPECT_FALSE(s.panel->row(1)->isEnabled()) << "the extended functions are edited on the second tab";
    // The typed 44 stays in the disabled row's edit. The first store ignores it, and the second,
    // after the box is unticked, writes it.
    s.panel->row(1)->set_percent_mode(false);
    type_into(s.panel->row(1)->level_edit(), "44");
    EXPECT_TRUE(s.panel->store_to_settings(0));
    EXPECT_EQ(stored, std::optional<bool>(true));
    EXPECT_EQ(s.scenes().get_scene_level(1), 90) << "with the box ticked the rows are not stored";

    s.panel->extended_box()->click();
    EXPECT_TRUE(s.panel->row(1)->isEnabled());
    EXPECT_TRUE(s.panel->modified);
    EXPECT_TRUE(s.panel->store_to_settings(0));
    EXPECT_EQ(stored, std::optional<bool>(false));
    EXPECT_EQ(s.scenes().get_scene_level(1), 44);
    EXPECT_EQ(cleared.size(), 16u) << "every scene selects no extended function";
}

// A scene can be claimed by another function and later released. Taking it clears the row; giving
// it back only enables the row and does not restore its level of 254.
TEST(DT8ScenesPanel, AnotherFunctionTakesAndGivesBackAScene)
{
    scenes_bench s(uint8_t{tc_only});
    for (uint8_t n = 0; n < 16; ++n) s.scenes().set_scene_level(n, 254);
    s.panel->load_from_settings(0);
    ASSERT_TRUE(s.panel->row(7)->active());
    s.panel->set_scene_available(0x17, false);  // the scene in the low four bits
    EXPECT_FALSE(s.panel->row(7)->isEnabled());
    EXPECT_FALSE(s.panel->row(7)->active()) << "an unavailable scene is cleared";
    EXPECT_TRUE(s.panel->row(1)->isEnabled());
    s.panel->set_scene_available(7, true);
    EXPECT_TRUE(s.panel->row(7)->isEnabled());
    EXPECT_FALSE(s.panel->row(7)->active()) << "given back, it stays cleared until the user sets it";
    // Enabled again, the row shows its cleared box: the box and the scene
    // number take clicks, the level and the Tc value stay disabled.
    EXPECT_TRUE(s.panel->row(7)->active_box()->isEnabled());
    EXPECT_FALSE(s.panel->row(7)->level_edit()->isEnabled());
    EXPECT_FALSE(s.panel->row(7)->first_edit()->isEnabled());
    EXPECT_EQ(s.panel->row(7)->level_edit()->text(), QString("MASK"));
}

// Right of the extended-scenes check box stands the information picture
// (control 5018), a square hint picture.
TEST(DT8ScenesPanel, TheExtendedScenesBoxHasTheInformationPicture)
{
    scenes_bench s(tc_only);
    const info_hint_pic* info = nullptr;
    for (const info_hint_pic* p : s.panel->findChildren<info_hint_pic*>())
        if (p->property("dlg_item_id").toInt() == 5018) info = p;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->width(), info->height()) << "a square";
}

TEST(DT8ScenesPanel, ThePanelAndEveryRowCarryTheirDialogIds)
{
    scenes_bench s(tc_only);
    // Counts direct children only, so a control nested inside another does not count. A widget
    // without the property gives 0, which matches none of the ids asked for.
    const auto count = [](const QWidget* parent, int id) {
        int n = 0;
        for (const QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->property("dlg_item_id").toInt() == id) ++n;
        return n;
    };
    EXPECT_EQ(s.panel->presets_button()->property("dlg_item_id").toInt(), 2882);
    EXPECT_EQ(s.panel->extended_box()->property("dlg_item_id").toInt(), 3118);
    const QGroupBox* box = nullptr;
    for (const QGroupBox* b : s.panel->findChildren<QGroupBox*>())
        if (b->property("dlg_item_id").toInt() == 1017) box = b;
    EXPECT_NE(box, nullptr);
    const QWidget* row = s.panel->row(0);
    ASSERT_TRUE(row);
    // Each id must occur exactly once in a row, so both a missing and a doubled control fail.
    for (int id : {2880, 3068, 2879, 2878, 1692, 2204, 2208, 2311, 2209, 2353, 2881}) EXPECT_EQ(count(row, id), 1) << id;
}

// Before any load a new row has its template's 164 x 31 dialog units, in
// its own dialog units.
TEST(DT8ScenesPanel, ANewRowHasItsTemplateSize)
{
    page_bench b;
    CommonDeviceMainPage page;
    page.activate(b.device->id, b.network);
    // The row is a local object with a parent inside the page. Declared after the page, it is
    // destroyed first and leaves its parent in time; the other way round the parent would delete
    // an object it did not allocate.
    DT8ScenePanel row(&page, page.panel_area(), 3);
    // The units are converted for the row itself, since their size in pixels depends on the font
    // of the widget they are measured on.
    EXPECT_EQ(row.size(), QSize(dialog_units_to_pixels_x(&row, 164), dialog_units_to_pixels_y(&row, 31)));
}

// The colour type icon shows the scene-type pictures: 23 DAP only (also
// without a colour part), 24 Tc, 27 xy; RGBWAF the picture drawn of the
// gear's assigned channels.
TEST(DT8ScenesPanel, TheColourTypeIconShowsTheTypesPicture)
{
    // The xy picture's source (resource 862) as a PNG made on the spot: the
    // program's PNG resources are not linked here.
    stand_in_picture_library pictures(862, 64, 0xFF2060A0);
    const std::vector<uint8_t> channels{1, 2, 3, 4};  // red, green, blue, white
    struct row {
        const char* what;
        bool with_colour;
        int menu;     // the type menu's choice, 0 none
        int picture;  // -1: the channel picture
    };
    for (const row& r : {row{"no colour part", false, 0, 23}, row{"DAP only", true, 2, 23}, row{"Tc", true, 3, 24},
                         row{"xy", true, 5, 27}, row{"RGBWAF", true, 4, -1}}) {
        SCOPED_TRACE(r.what);
        scenes_bench s(uint8_t{tc_only | xy_only | rgbw}, channels, r.with_colour);
        s.panel->load_from_settings(0);
        DT8ScenePanel* row = s.panel->row(2);
        // Without a menu choice the row keeps the picture it got on loading.
        if (r.menu) row->menu_choice(r.menu);
        const shared_picture& shown = row->type_picture();
        ASSERT_TRUE(shown.has_image());
        // The expected picture is drawn at the size of the one shown, so the comparison depends on
        // which picture it is and not on the icon's size.
        const int size = shown.width();
        shared_picture expected;
        if (r.picture < 0) make_channel_colour_icon(expected, channels, true, size);
        else draw_builtin_picture(expected, r.picture, true, QSize(size, size));
        // Compares the keys of the pictures, not their pixels.
        EXPECT_TRUE(shown.key == expected.key);
        EXPECT_FALSE(row->type_icon()->icon().isNull());
        EXPECT_TRUE(row->type_icon()->text().isEmpty()) << "a picture, not a text";
    }
}

// Scene rows paint a one-pixel frame in ARGB 0x6F7F7F7F round the row; the
// power-on row does not.
TEST(DT8ScenesPanel, SceneRowsAreFramed)
{
    scenes_bench s(tc_only);
    s.panel->load_from_settings(0);
    // Two rows made directly, without the panel: slot 9 is a scene, and slot 16 is the first slot
    // that is not one. Being local objects, they are destroyed before the page and the host they
    // are attached to.
    DT8ScenePanel scene(s.page.get(), s.host.get(), 9), power_on(s.page.get(), s.host.get(), 16);
    for (DT8ScenePanel* row : {&scene, &power_on}) {
        SCOPED_TRACE(row->slot());
        row->load_from_settings(0);
        // Laid out as shown: the controls keep off the row's edge.
        row->resize(row->sizeHint().expandedTo(QSize(240, 24)));
        // The rows are not shown, so the layout is applied by hand; otherwise the controls could
        // still lie where the edge is sampled.
        row->layout()->activate();
        const int w = row->width(), h = row->height();
        QImage picture(w, h, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // Empty render flags leave out the window background and the children. On the transparent
        // image a sampled pixel then has only the alpha the row itself painted, which is 0 where
        // there is no frame.
        row->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
        // Rendering must not have resized the row, or the points below would no longer lie on its
        // edge.
        ASSERT_EQ(row->size(), QSize(w, h));
        for (const QPoint at : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)}) {
            const QColor c = QColor::fromRgba(picture.pixel(at));
            if (row->slot() < 16) {
                EXPECT_EQ(c.alpha(), 0x6F) << at.x() << "," << at.y();
                // One step of tolerance allows for rounding when a half-transparent colour is
                // converted.
                for (int channel : {c.red(), c.green(), c.blue()}) EXPECT_NEAR(channel, 0x7F, 1);
            } else {
                EXPECT_EQ(c.alpha(), 0) << at.x() << "," << at.y();
            }
        }
    }
}

// In number mode a level is shown as its number, 255 included; a cleared
// row says MASK until "%" shows its 255 in the other mode.
TEST(DT8ScenesPanel, NumberModeShowsLevel255AsANumber)
{
    scenes_bench s(tc_only);
    // Level 255 alone would leave the row cleared; the Tc of 370 mirek is what makes it active.
    s.scenes().set_scene_level(5, 255);
    s.colour()->set_scene_colour_type(5, ct::tc);
    s.colour()->set_scene_colour_word(5, 370);
    s.panel->load_from_settings(0);
    DT8ScenePanel* row = s.panel->row(5);
    ASSERT_TRUE(row->active()) << "a colour without a level";
    row->set_percent_mode(false);
    EXPECT_EQ(text_of(row->level_edit()), L"255");
    type_into(row->level_edit(), "254");
    row->level_edited();
    // Clear leaves the box ticked here, so the edit shows the number 255. The click on the scene
    // number that follows unticks it, and only then does the edit say MASK.
    row->menu_choice(1);  // Clear
    EXPECT_EQ(text_of(row->level_edit()), L"255");
    row->number_clicked(false);
    EXPECT_FALSE(row->active());
    EXPECT_EQ(text_of(row->level_edit()), L"MASK");
    // "%" on a cleared row: MASK read as 255, shown in the new mode.
    const struct {
        bool percent;
        const wchar_t* shown;
    } toggles[] = {{true, L"MASK"}, {false, L"255"}, {true, L"MASK"}};
    for (const auto& t : toggles) {
        row->percent_clicked(false);
        EXPECT_EQ(text_of(row->level_edit()), t.shown) << t.percent;
    }
}

// While typing, a kelvin text that is no value adds no message: the store
// reads the edit again, so a text corrected before it stores cleanly and an
// uncorrected one is named once.
TEST(DT8ScenesPanel, TypingAKelvinTextReportsNothing)
{
    scenes_bench s(uint8_t{tc_only | xy_only});
    s.colour()->set_scene_colour_type(2, ct::tc);
    s.scenes().set_scene_level(2, 100);
    s.panel->load_from_settings(0);
    DT8ScenePanel* row = s.panel->row(2);
    type_into(row->first_edit(), "27k");
    type_into(row->first_edit(), "2700");
    EXPECT_TRUE(s.panel->store_to_settings(0));
    EXPECT_TRUE(s.store_errors().empty());
    EXPECT_EQ(s.colour()->get_scene_colour_word(2), 370);
    type_into(row->first_edit(), "27k");
    EXPECT_FALSE(s.panel->store_to_settings(0));
    EXPECT_EQ(s.store_errors(), (std::vector<std::wstring>{L"\"27k\" ist kein gültiger Farbtemperaturwert!",
                                                           L"Fehler in Szenen 2 Einstellungen."}));
}

// A change of the type back to xy writes the remembered point into the slot
// at once: each coordinate is the one its edit shows when the typing ends,
// MASK for a text that is no coordinate.
TEST(DT8ScenesPanel, TheSlotTakesThePointTheXyEditsShow)
{
    // The last text of each edit counts. In the first case x is right, then wrong, then right
    // again and ends as 20493; in the second a wrong x becomes 0xFFFF while y keeps 21561.
    const struct {
        std::vector<std::pair<int, const char*>> typed;  // edit 1 (x) or 2 (y), text
        uint16_t x, y;
    } cases[] = {
        {{{1, "0.3127"}, {2, "0.329"}, {1, "abc"}, {1, "0.3127"}}, 20493, 21561},
        {{{2, "0.329"}, {1, "abc"}}, 0xFFFF, 21561},
        {{{2, "MASK"}, {1, "0.3127"}}, 20493, 0xFFFF},
        {{{1, "0.3127"}, {2, "0.3x"}}, 20493, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.back().second);
        scenes_bench s(uint8_t{tc_only | xy_only});
        s.colour()->set_scene_colour_type(2, ct::tc);
        s.scenes().set_scene_level(2, 100);
        s.panel->load_from_settings(0);
        DT8ScenePanel* row = s.panel->row(2);
        row->menu_choice(5);  // xy
        for (const auto& [edit, text] : c.typed) type_into(edit == 1 ? row->first_edit() : row->second_edit(), text);
        EXPECT_TRUE(s.store_errors().empty()) << "typing reports nothing";
        // There is no store between typing and switching, so the point found afterwards comes from
        // what the row remembered while the texts were typed.
        row->menu_choice(3);  // Tc
        row->menu_choice(5);  // and back to xy
        ASSERT_EQ(s.colour()->get_scene_colour_type(2), ct::xy);
        // A slot has 12 value bytes, so scene 2 starts 24 cells after the first. x is low byte
        // first, then y: 20493 = 0x500D gives 0x0D and 0x50, and 21561 = 0x5439 gives 0x39 and
        // 0x54.
        const size_t v = DALIDT8_DeviceSettings::scene_colour_values + 2 * 12;
        EXPECT_EQ(s.colour()->get_cell(v + 0), optional_byte(static_cast<uint8_t>(c.x & 0xFF)));
        EXPECT_EQ(s.colour()->get_cell(v + 1), optional_byte(static_cast<uint8_t>(c.x >> 8)));
        EXPECT_EQ(s.colour()->get_cell(v + 2), optional_byte(static_cast<uint8_t>(c.y & 0xFF)));
        EXPECT_EQ(s.colour()->get_cell(v + 3), optional_byte(static_cast<uint8_t>(c.y >> 8)));
    }
}

// The rows sit in columns ten horizontal dialog units apart and five pixels
// apart vertically, the group box keeping five dialog units round them.
TEST(DT8ScenesPanel, RowsKeepTheirSpacingInDialogUnits)
{
    scenes_bench s(tc_only);
    s.panel->load_from_settings(0);
    auto* box = s.panel->findChild<QGroupBox*>();
    ASSERT_TRUE(box && box->layout());
    // Relies on the grid of rows being the first item in the group box's layout; with anything
    // placed before it the cast would give null or another layout.
    auto* grid = qobject_cast<QGridLayout*>(box->layout()->itemAt(0)->layout());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->horizontalSpacing(), dialog_units_to_pixels_x(s.panel, 10));
    // The vertical gap is in plain pixels, unlike the other distances here, so it does not change
    // with the font.
    EXPECT_EQ(grid->verticalSpacing(), 5);
    const QMargins m = box->layout()->contentsMargins();
    EXPECT_EQ(m.left(), dialog_units_to_pixels_x(s.panel, 5));
    EXPECT_EQ(m.right(), dialog_units_to_pixels_x(s.panel, 5));
    EXPECT_EQ(m.top(), dialog_units_to_pixels_y(s.panel, 5));
    EXPECT_EQ(m.bottom(), dialog_units_to_pixels_y(s.panel, 5));
}
