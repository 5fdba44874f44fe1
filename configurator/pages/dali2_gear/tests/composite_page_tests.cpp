// The composite page of the DALI-2 LED drivers: the row plan, the parts that
// stay, the output-mode texts, the store rules and the colour limits as
// tables; then the page offscreen against a simulated four-channel driver
// whose four parts lie in the tree: Read fills, an edit marks the page
// modified, Write sends the family's write of the working copy and nothing
// more, a failed and an aborted write are told as such, a channel mask that
// drops parts takes them out of the tree.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <set>
#include <thread>

#include "common/text/text.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/model/device_names.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/pages/dali2_gear/dali2_gear_pages.h"
#include "configurator/pages/dali2_gear/dimmer/composite_page.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_page.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_panels.h"
#include "configurator/pages/dali2_gear/dimmer/vor2ezir_dialog.h"
#include "configurator/pages/device_types/dim_to_warm_table_panels.h"
#include "configurator/pages/dali2_gear/analogue/dali2_010v_pages.h"
#include "configurator/pages/dali2_gear/usb_bootloader/usb_bootloader_page.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/composite_page.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/gear_tool_panel.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/tree/device_tree_model.h"
#include "configurator/profile/offline_state.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/catalogue/pictures.h"

namespace {

using settings_t = DALI2DimmerDeviceSettings;

void ensure_pages_installed()
{
    static bool installed = [] {
        page_test_app();
        install_dali2_gear_pages();
        return true;
    }();
    (void)installed;
}

TEST(CompositeModel, RowPlanFollowsChannelsAndMode)
{
    const std::array<int, 4> a{9, 10, 11, 12};
    struct row {
        unsigned n;
        uint8_t mode;
        std::array<bool, 4> shown;
        int boxes;
        std::wstring first, second;
        bool colour, balance, percent_off;
    };
    const row rows[] = {
        {4, 0x90, {true, true, true, true}, 4, L"Channel 1 Control (A9)", L"Channel 2 Control (A10)", false, false, false},
        {4, 0x92, {true, false, false, false}, 1, L"Intensity Control (A9)", L"Channel 2 Control (A10)", true, false, true},
        {4, 0x93, {true, true, false, false}, 2, L"Intensity Control (A9)", L"Colour Control (A10)", false, false, true},
        {3, 0x91, {true, true, true, false}, 3, L"Channel 1 Control (A9)", L"Channel 2 Control (A10)", false, false, false},
        {2, 0x94, {true, true, false, false}, 1, L"Intensity Control (A9)", L"Balance Control (A10)", false, true, false},
        {2, 0x95, {true, true, false, false}, 2, L"Vor2Ezir Control (A9)", L"Channel 2 Control (A10)", false, false, false},
        {2, 0x92, {true, false, false, false}, 1, L"Intensity Control (A9)", L"Channel 2 Control (A10)", true, false, false},
    };
    for (const row& r : rows) {
        const composite_row_plan p = composite_row_plan_of(r.n, r.mode, a);
        SCOPED_TRACE(testing::Message() << r.n << " channels, mode " << int(r.mode));
        EXPECT_EQ(p.rows_shown, r.shown);
        EXPECT_EQ(p.broadcast_boxes, r.boxes);
        EXPECT_EQ(p.labels[0], r.first);
        EXPECT_EQ(p.labels[1], r.second);
        EXPECT_EQ(p.colour, r.colour);
        EXPECT_EQ(p.balance, r.balance);
        EXPECT_EQ(p.percent_off, r.percent_off);
    }
    // A part missing at a channel hides its row.
    EXPECT_EQ(composite_row_plan_of(4, 0x90, {9, -1, 11, -1}).rows_shown, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(composite_row_plan_of(4, 0x90, a).labels[3], L"Channel 4 Control (A12)");
}

TEST(CompositeModel, PartsStayByModeAndChannelMask)
{
    struct row {
        uint8_t mode, mask;
        std::array<bool, 4> stays;
    };
    const row rows[] = {
        {0x90, 0x0F, {true, true, true, true}},   {0x90, 0x01, {true, false, false, false}},
        {0x92, 0x0F, {true, false, false, false}}, {0x93, 0x0F, {true, true, false, false}},
        {0x93, 0x02, {false, true, false, false}}, {0x94, 0x0A, {false, true, false, true}},
    };
    for (const row& r : rows)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(composite_part_stays(r.mode, r.mask, c), r.stays[c - 1]) << int(r.mode) << " " << int(r.mask) << " " << c;
}

TEST(CompositeModel, StoreRaisesTheMinimumTheFrequencyAsksFor)
{
    const auto with_minimums = [] {
        settings_t s;
        for (unsigned c = 178; c <= 184; ++c) s.bank0->cells[c] = static_cast<uint8_t>(10 * (c - 177));
        s.bank0->cells[180] = 40;
        return s;
    };
    composite_store_values v;
    v.units = 2;
    v.broadcast_disabled = {false, true, true, true};
    v.pwm_choice = 2;  // 488 Hz
    v.per_frequency_minimum = true;

    settings_t s = with_minimums();
    store_composite_values(s, v);
    EXPECT_EQ(s.bank2->cells[6], optional_byte(2)) << "only the driver's two units";
    EXPECT_EQ(s.bank2->cells[12], optional_byte(2));
    EXPECT_EQ(s.bank2->cells[16], optional_byte(40));
    EXPECT_EQ(s.get_parameter(6), 40);

    s = with_minimums();
    s.bank2->cells[16] = 45;
    s.set_parameter(6, 20);
    store_composite_values(s, v);
    EXPECT_EQ(s.bank2->cells[16], optional_byte(45)) << "a floor already high enough stays";
    EXPECT_EQ(s.get_parameter(6), 20);

    s = with_minimums();
    s.bank2->cells[16] = 10;
    s.set_parameter(6, 60);
    store_composite_values(s, v);
    EXPECT_EQ(s.bank2->cells[16], optional_byte(40));
    EXPECT_EQ(s.get_parameter(6), 60) << "MIN LEVEL is only raised";

    v.pwm_choice = -1;
    s = with_minimums();
    store_composite_values(s, v);
    EXPECT_EQ(s.bank2->cells[12], optional_byte(255));
    EXPECT_FALSE(s.bank2->cells[16].has_value());
}

TEST(CompositeModel, KelvinLimitsAndLevelCurve)
{
    EXPECT_EQ(driver_kelvin_limits(nullptr), (std::pair<int, int>{2500, 7042}));
    settings_t s;
    EXPECT_EQ(driver_kelvin_limits(&s), (std::pair<int, int>{2500, 7042}));
    s.get_or_create_dt8()->set_tc_physical_coolest(0);
    s.get_dt8_settings()->set_tc_physical_warmest(370);
    EXPECT_EQ(driver_kelvin_limits(&s), (std::pair<int, int>{2702, 0})) << "0 mirek gives 0 K: every value refused";

    const std::pair<double, int> curve[] = {{0, 0},    {-1, 0},   {0.05, 0}, {0.1, 1},    {0.5, 60},  {1, 85},
                                            {3, 126},  {10, 170}, {50, 229}, {99, 254},  {100, 254}, {150, 254}};
    for (const auto& [percent, level] : curve)
        EXPECT_EQ(dali_utilities::DALI::percent_to_arc_power(percent), level) << percent;
}

// ---- the page against the simulated driver

constexpr uint8_t first_address = 9;

std::set<int>& features()
{
    static std::set<int> f;
    return f;
}

class CompositePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensure_pages_installed();
        features().clear();
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        page_services().read_devices_on_select = [] { return false; };
    }
    void TearDown() override
    {
        page.reset();
        bench.reset();
        adapter_services().device_supports_feature = nullptr;
        page_services().read_devices_on_select = nullptr;
    }
    // A four-channel driver (7402 "RGBW") whose parts answer at 9..12.
    void make(std::set<int> with = {}) { make_driver(7402, "RGBW", 4, std::move(with)); }
    // A driver of the article with that many channels, its parts at 9 on.
    void make_driver(int article, const char* suffix, int channels, std::set<int> with = {})
    {
        features() = std::move(with);
        auto owned = std::make_unique<SimCompositeDALI2Dimmer>(article, suffix);
        twin = owned.get();
        twin->set_firmware_version(4, 2, 0);
        for (int k = 0; k < channels; ++k)
            twin->set_part_short_address(static_cast<uint8_t>(k), static_cast<uint8_t>(first_address + k));
        bench = std::make_unique<gear_test_bench>(std::move(owned), first_address, std::vector<uint8_t>{6});
        parts.clear();
        for (int k = 0; k < channels; ++k) {
            device_ptr d = k == 0 ? bench->device
                                  : bench->network->get_or_add_sub_device(1, static_cast<uint8_t>(first_address + k),
                                                                          device_class::control_gear);
            d->type = 360;
            d->version_number = 0x08;
            d->set_valid(device_valid::version_number);
            d->features = static_cast<uint32_t>(k + 1);
            d->set_device_type_list({6});
            d->settings = std::make_shared<settings_t>();
            d->settings_backup = std::make_shared<settings_t>();
            parts.push_back(d);
        }
        page = std::make_unique<DALICompositePage>();
        page->resize(1000, 760);
        page->activate(bench->device->id, bench->network);
    }
    void read()
    {
        page->bus_command(page_command::read);
        // The parts are one physical driver: they carry the identity the
        // shown part has read.
        for (const device_ptr& d : parts) {
            if (d == bench->device) continue;
            d->ident_low = bench->device->ident_low;
            d->ident_high = bench->device->ident_high;
            d->article_number = bench->device->article_number;
            d->article_suffix = bench->device->article_suffix;
        }
        page->update_device_view();
        bench->clear();
    }
    DALI2DimmersCompositePage& sub() { return *dynamic_cast<DALI2DimmersCompositePage*>(page->current_subpage()); }
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    template <class T>
    T* find(const char* name)
    {
        T* w = page->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    size_t parts_in_tree() const { return bench->network->get_children().size(); }

    SimCompositeDALI2Dimmer* twin = nullptr;
    std::unique_ptr<gear_test_bench> bench;
    std::vector<device_ptr> parts;
    std::unique_ptr<DALICompositePage> page;
};

TEST_F(CompositePage, TheDriversPartsFolderGetsTheCompositePage)
{
    make();
    EXPECT_EQ(composite_kind_for(*bench->device), composite_kind::dali2_dimmer_part);
    ASSERT_NE(page->current_subpage(), nullptr);
    EXPECT_EQ(page->current_kind(), composite_kind::dali2_dimmer_part);
    EXPECT_EQ(page->button_mask(), 3);
    // The sub-page's own size is 381 x 404 dialog units.
    EXPECT_EQ(sub().sizeHint(), QSize(dialog_units_to_pixels_x(&sub(), 381), dialog_units_to_pixels_y(&sub(), 404)));
    // A plain gear is no composite.
    CDALIDevice plain;
    plain.type = 1;
    EXPECT_EQ(composite_kind_for(plain), 0);
}

TEST_F(CompositePage, ReadFillsAnEditMarksModifiedAndWriteSendsTheFamilysWrite)
{
    make();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(held().bank2->cells[5].has_value());
    EXPECT_EQ(parts_in_tree(), 4u) << "every channel owns an address";
    for (int k = 1; k <= 4; ++k) {
        const auto* row = find<QGroupBox>(("row_" + std::to_string(k)).c_str());
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->isHidden()) << k;
        EXPECT_EQ(row->title().toStdWString(),
                  L"Channel " + std::to_wstring(k) + L" Control (A" + std::to_wstring(first_address + k - 1) + L")");
        EXPECT_FALSE(find<QCheckBox>(("broadcast_" + std::to_string(k)).c_str())->isHidden());
    }
    EXPECT_TRUE(find<QGroupBox>("colour_box")->isHidden()) << "independent channels";
    EXPECT_TRUE(find<QPushButton>("vor2ezir_edit")->isHidden()) << "no dim-to-warm curve outside its mode";
    EXPECT_FALSE(sub().modified);

    // The user lets channel 2 ignore broadcast and picks another frequency.
    auto* box = find<QCheckBox>("broadcast_2");
    const bool before = box->isChecked();
    box->click();
    EXPECT_TRUE(sub().modified);
    auto* pwm = find<QComboBox>("pwm_frequency");
    ASSERT_GT(pwm->count(), 1);
    const int other = pwm->currentIndex() == 1 ? 2 : 1;
    pwm->setCurrentIndex(other);
    const int chosen = pwm->itemData(other).toInt();

    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_FALSE(sub().modified);
    const uint8_t mask = held().bank2->cells[6].value_or(0);
    EXPECT_EQ(((mask >> 1) & 1) != 0, !before);
    EXPECT_EQ(held().bank2->cells[12], optional_byte(static_cast<uint8_t>(chosen)));
    EXPECT_EQ(twin->parts.at(0)->get_bank(2)[6].value_or(0xEE), mask) << "the driver holds the new mask";

    // Nothing but the family's write of that working copy went out, inside
    // the page's device session (INITIALISE before; SAVE PERSISTENT
    // VARIABLES and TERMINATE after).
    const texts sent = bench->sent();
    bench->clear();
    settings_t copy = sub().working_copy();
    ASSERT_EQ(DALI2LedDimmersIO().write_device_extended(*bench->device, copy), io_success);
    const texts direct = bench->sent();
    ASSERT_FALSE(direct.empty());
    const texts framed = texts{"D16x2 A500", "D24x2 FFFE1D"} + direct + texts{"D16x2 1322", "D16 A100", "D24x2 FFFE1E"};
    EXPECT_EQ(sent, framed);
}

// A driver with the three-step frequency table offers it in the program's
// language, each text written with a plain hyphen.
TEST_F(CompositePage, TheThreeStepPwmListIsShownInTheProgramsLanguage)
{
    struct language_guard {
        int before = settings().language_id;
        ~language_guard() { settings().language_id = before; }
    } restore;
    const struct {
        int language;
        std::vector<std::wstring> texts;
    } cases[] = {
        {0, {L"250 Hz - optimale Dimmung", L"500 Hz - ausgewogen", L"1 kHz - max. Qualit\u00e4t"}},
        {1, {L"250 Hz - optimal dimming", L"500 Hz - balanced", L"1 kHz - max. quality"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        settings().language_id = c.language;
        make({5});
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        auto* pwm = find<QComboBox>("pwm_frequency");
        ASSERT_TRUE(pwm);
        std::vector<std::wstring> shown;
        std::vector<int> data;
        for (int i = 0; i < pwm->count(); ++i) {
            shown.push_back(pwm->itemText(i).toStdWString());
            data.push_back(pwm->itemData(i).toInt());
        }
        EXPECT_EQ(shown, c.texts);
        EXPECT_EQ(data, (std::vector<int>{1, 2, 3}));
        page.reset();
        bench.reset();
    }
}

// A frequency code the list does not hold (0 on the three-step table)
// selects nothing, through every refill of the list after the read: the
// first item would otherwise become the choice the next store writes.
TEST_F(CompositePage, AFrequencyTheListLacksSelectsNothing)
{
    make({5});
    twin->parts.at(0)->get_bank(2)[12] = 0;
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    auto* pwm = find<QComboBox>("pwm_frequency");
    ASSERT_TRUE(pwm);
    ASSERT_GT(pwm->count(), 0);
    EXPECT_EQ(pwm->currentIndex(), -1) << pwm->currentText().toStdString();
}

TEST_F(CompositePage, AFailedAndAnAbortedWriteAreToldAsSuch)
{
    make();
    read();
    ASSERT_EQ(page->operation_result, 1);
    find<QCheckBox>("broadcast_3")->click();
    bench->bus->before = [this](size_t index) {
        if (index == 3) bench->bus->abort_flag = true;
    };
    page->bus_command(page_command::apply);
    bench->bus->before = nullptr;
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_NE(page->last_message().find(L"abgebrochen"), std::wstring::npos) << wstring_to_utf8(page->last_message());
    EXPECT_TRUE(sub().modified) << "the edits stay for another try";

    // A driver that answers no more: the write fails and says so.
    for (uint8_t k = 0; k < 4; ++k) twin->set_part_short_address(k, static_cast<uint8_t>(40 + k));
    page->bus_command(page_command::apply);
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
    EXPECT_TRUE(sub().modified);
}

TEST_F(CompositePage, AChannelMaskThatDropsPartsTakesThemOutOfTheTree)
{
    make();
    read();
    ASSERT_EQ(page->operation_result, 1);
    // The driver now owns an address on channel 1 only.
    for (auto& [key, part] : twin->parts) part->get_bank(2)[5] = 0x01;
    held().bank2->cells[5].reset();
    held().set_read_required();
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(held().bank2->cells[5], optional_byte(1));
    EXPECT_EQ(parts_in_tree(), 1u);
    EXPECT_EQ(bench->network->get_children().front()->id, bench->device->id);
    EXPECT_TRUE(find<QGroupBox>("row_2")->isHidden());
}

// The output mode's text and its change button by channel count and bank 2
// cell 14, one step after another: where the mode does not say whether it
// can be changed, the button stays as the step before left it.
TEST_F(CompositePage, TheOutputModeButtonChangesOnlyWhereTheModeSaysSo)
{
    make({1});
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    struct step {
        uint8_t channels;
        optional_byte cell14;
        const wchar_t* text;
        bool button;
    };
    const step steps[] = {
        {4, 9, L"Unknown mode.", true},
        {3, 0, L"All Channels Normalized", false},
        {3, std::nullopt, L"Unknown mode.", false},
        {3, 5, L"Unknown mode.", false},
        {2, 1, L"", false},
        {3, 2, L"All Channels not restricted", true},
        {2, 1, L"", true},
        {3, std::nullopt, L"Unknown mode.", true},
        {4, 1, L"RGB Channels Normalized,\nW channel not restricted", true},
    };
    int i = 0;
    for (const step& st : steps) {
        held().bank0->cells[0xA5] = st.channels;
        held().bank2->cells[14] = st.cell14;
        page->update_device_view();
        EXPECT_FALSE(find<QGroupBox>("output_mode_box")->isHidden()) << i;
        EXPECT_EQ(find<QLabel>("output_mode_name")->text().toStdWString(), st.text) << i;
        EXPECT_EQ(!find<QPushButton>("output_mode_change")->isHidden(), st.button) << i;
        ++i;
    }
}

// The operating mode's name is a label: the catalogue's "&&" (written for a
// button) shows as one "&" there.
TEST_F(CompositePage, TheOperatingModesNameShowsOneAmpersand)
{
    make();
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const std::pair<uint8_t, const char*> modes[] = {{0x93, "Colour&Dim"}, {0x94, "Balance&Dim"}, {0x95, "Vor2Ezir"}};
    for (const auto& [mode, text] : modes) {
        held().bank2->cells[4] = mode;
        page->update_device_view();
        EXPECT_EQ(find<QLabel>("operating_mode_name")->text(), QString::fromUtf8(text)) << int(mode);
    }
}

// An offline driver whose settings hold no channel mask keeps its parts in
// the tree when the page's changes are applied.
TEST_F(CompositePage, ApplyingWithoutAChannelMaskKeepsTheParts)
{
    make();
    bench->network->set_offline(true);
    held().bank2->cells[4] = 0x90;
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_FALSE(sub().working_copy().bank2->cells[5].has_value());
    ASSERT_EQ(parts_in_tree(), 4u);
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(parts_in_tree(), 4u);
}

// In the balance layout the colour row's slider starts 2 pixels right of the
// first channel's "%"; otherwise it starts where row 1's slider does. Its
// right edge is the same in both layouts.
TEST_F(CompositePage, TheBalanceRowsSliderStartsTwoPixelsRightOfItsPercent)
{
    make_driver(7403, "2CH", 2);
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    held().bank0->cells[0xA5] = 2;
    page->show();
    const auto* row1 = find<QSlider>("level_slider_1");
    const auto* row2 = find<QSlider>("level_slider_2");
    const auto* percent = find<QLabel>("balance_percent");
    std::set<int> right_edges;
    for (const uint8_t mode : {uint8_t{0x94}, uint8_t{0x90}}) {
        held().bank2->cells[4] = mode;
        page->update_device_view();
        QApplication::processEvents();
        ASSERT_FALSE(row2->isHidden()) << int(mode);
        if (mode == 0x94) {
            ASSERT_FALSE(percent->isHidden());
            EXPECT_EQ(row2->x() - (percent->x() + percent->width()), 2);
        } else {
            EXPECT_TRUE(percent->isHidden());
            EXPECT_EQ(row2->mapTo(page.get(), QPoint(0, 0)).x(), row1->mapTo(page.get(), QPoint(0, 0)).x());
        }
        right_edges.insert(row2->mapTo(page.get(), QPoint(row2->width(), 0)).x());
    }
    EXPECT_EQ(right_edges.size(), 1u) << "the slider's right edge stays";
}

// The host's enable step puts every control of the page back into use, the
// operating mode's change button too; the view update that follows every
// read puts it out of use again for a driver that offers a single mode.
TEST_F(CompositePage, TheHostsEnableReachesTheModeChangeThatTheViewRules)
{
    make();
    for (auto& [key, part] : twin->parts) part->get_bank(0)[0xA6] = 0x01;  // mode 0x90 only
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_EQ(held().bank0->cells[0xA6], optional_byte(0x01));
    auto* change = find<QPushButton>("operating_mode_change");
    EXPECT_FALSE(change->isEnabled()) << "the read ends with the view's rule";
    page->enable_controls();
    EXPECT_TRUE(change->isEnabled());
    page->update_device_view();
    EXPECT_FALSE(change->isEnabled());
}

TEST_F(CompositePage, TheVor2EzirModeShowsTheDriversCurveAndItsEditor)
{
    // A two-channel driver (7403) working as dim-to-warm gear: one part.
    auto owned = std::make_unique<SimCompositeDALI2Dimmer>(7403, "2CH");
    twin = owned.get();
    twin->set_firmware_version(4, 2, 0);
    for (auto& [key, part] : twin->parts) {
        part->get_bank(2)[4] = 0x95;
        part->get_bank(2)[5] = 0x01;
    }
    twin->set_part_short_address(0, first_address);
    bench = std::make_unique<gear_test_bench>(std::move(owned), first_address, std::vector<uint8_t>{6});
    device_ptr d = bench->device;
    d->type = 360;
    d->version_number = 0x08;
    d->set_valid(device_valid::version_number);
    d->features = 1;
    d->settings = std::make_shared<settings_t>();
    d->settings_backup = std::make_shared<settings_t>();
    parts = {d};
    page = std::make_unique<DALICompositePage>();
    page->resize(1000, 760);
    page->activate(d->id, bench->network);
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_EQ(held().bank2->cells[4], optional_byte(0x95));
    EXPECT_EQ(find<QGroupBox>("row_1")->title().toStdWString(), L"Vor2Ezir Control (A9)");
    EXPECT_FALSE(find<QPushButton>("vor2ezir_edit")->isHidden());
    ASSERT_NE(sub().vor2ezir_curve(), nullptr);
    EXPECT_FALSE(sub().vor2ezir_curve()->isHidden());
    {
        // The curve at its button's left edge, 10 pixels below it.
        page->show();
        QApplication::processEvents();
        const QWidget* button = find<QPushButton>("vor2ezir_edit");
        const QWidget* curve = sub().vor2ezir_curve();
        EXPECT_EQ(curve->x(), button->x());
        EXPECT_EQ(curve->y() - (button->y() + button->height()), 10);
    }
    vor2ezir_table expected;
    ASSERT_TRUE(vor2ezir_bank_to_table(twin->parts.at(0)->get_bank(5), expected));
    EXPECT_EQ(sub().vor2ezir_curve()->points(), expected) << "the driver's table";
    EXPECT_FALSE(sub().vor2ezir_curve()->modified);

    // The editor: point 0's warm share to 40 %, previewed on the curve, saved
    // to the driver; the page's working copy then holds the driver's table.
    bool edited = false, previewed = false;
    QTimer::singleShot(0, [&] {
        auto* editor = dynamic_cast<DALI2Vor2EzirTableEditDialog*>(QApplication::activeModalWidget());
        if (!editor) return;
        editor->message = [](const std::wstring&, unsigned) { return IDOK; };
        EXPECT_FALSE(editor->save_button()->isHidden()) << "the composite page lets it write";
        editor->warm_edit()->setText("40");
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        previewed = std::abs(sub().vor2ezir_curve()->points()[0].first - 0.4) < 1e-4;
        edited = editor->save_to_device();
        editor->close_dialog();
    });
    bench->clear();
    find<QPushButton>("vor2ezir_edit")->click();
    EXPECT_TRUE(edited);
    EXPECT_TRUE(previewed) << "the curve follows the edit";
    const uint16_t warm = static_cast<uint16_t>(static_cast<int>(0.4 * 65535));
    EXPECT_EQ(twin->parts.at(0)->bank_byte(5, 5), warm & 0xFF);
    EXPECT_EQ(twin->parts.at(0)->bank_byte(5, 6), warm >> 8);
    EXPECT_EQ(sub().working_copy().bank5->cells[5], optional_byte(static_cast<uint8_t>(warm & 0xFF)));
    EXPECT_NEAR(sub().vor2ezir_curve()->points()[0].first, 0.4, 1e-4);
}

TEST_F(CompositePage, SettingsThePageCannotShowLeaveItsControlsOutOfUse)
{
    make();
    read();
    ASSERT_EQ(page->operation_result, 1);
    ASSERT_TRUE(find<QGroupBox>("operating_mode_box")->isEnabled());
    // A bank 0 of the plain DALI-2 class: the view cannot ask for the driver's cells.
    held().bank0 = std::make_shared<DALI2Bank0>();
    EXPECT_NO_THROW(page->update_device_view());
    EXPECT_FALSE(find<QGroupBox>("operating_mode_box")->isEnabled());
    EXPECT_FALSE(find<QGroupBox>("row_1")->isEnabled());
}

TEST_F(CompositePage, LevelEditsMoveTheirSliders)
{
    make();
    read();
    auto* edit = find<QLineEdit>("level_edit_1");
    auto* slider = find<QSlider>("level_slider_1");
    const std::pair<const char*, int> rows[] = {{"100", 254}, {"0", 0}, {"0.1", 1}, {"10", 170}};
    for (const auto& [text, level] : rows) {
        edit->setText(text);
        emit edit->textEdited(edit->text());
        EXPECT_EQ(slider->value(), level) << text;
    }
    edit->setText("x");
    emit edit->textEdited(edit->text());
    EXPECT_EQ(slider->value(), 170) << "a text that is no number leaves the slider";

    // Colour and dim (0x93): row 2 takes the raw level as a plain decimal
    // integer, held to 0..254; a blank, a sign "+" or a letter makes the
    // text no number, and the slider stays.
    held().bank2->cells[4] = 0x93;
    page->update_device_view();
    auto* colour_edit = find<QLineEdit>("level_edit_2");
    auto* colour_slider = find<QSlider>("level_slider_2");
    const std::pair<const char*, int> raw[] = {{"300", 254}, {"-5", 0}, {"77", 77}, {" 30", 77}, {"+30", 77},
                                               {"30 ", 77}, {"3x", 77}, {"", 77}};
    for (const auto& [text, level] : raw) {
        colour_edit->setText(text);
        emit colour_edit->textEdited(colour_edit->text());
        EXPECT_EQ(colour_slider->value(), level) << '"' << text << '"';
    }
}

TEST_F(CompositePage, ApplyingALevelSendsDirectArcPowerToThatChannel)
{
    make();
    read();
    find<QSlider>("level_slider_3")->setValue(100);
    find<QPushButton>("level_apply_3")->click();
    for (int i = 0; i < 100 && bench->sent().empty(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    finish_posted_bus_actions();
    EXPECT_EQ(bench->sent(), (texts{"D16 1664"})) << "address 11, level 100";
    EXPECT_EQ(get_dialog_template_id(&sub()), 364);
}

// Every control of the page carries the template's dialog id.
TEST_F(CompositePage, ControlsCarryTheirDialogIds)
{
    make();
    read();
    const struct {
        int id;
        const char* kind;
        const char* text;
    } controls[] = {
        {1961, "QGroupBox", "Operating Mode"}, {2165, "QLabel", nullptr}, {2164, "QPushButton", "Ändern…"},
        {1966, "QGroupBox", "Disable Broadcast  for Arc and Config"}, {1583, "QCheckBox", "Channel 1"},
        {1581, "QCheckBox", "Channel 2"}, {1579, "QCheckBox", "Channel 3"}, {1582, "QCheckBox", "Channel 4"},
        {2226, "QLabel", "PWM Frequency:"}, {2225, "QComboBox", nullptr}, {2171, "QPushButton", nullptr},
        {1962, "QGroupBox", "Output Mode"}, {2168, "QLabel", nullptr}, {2170, "QPushButton", "Ändern…"},
        {1963, "QGroupBox", nullptr}, {2146, "QSlider", nullptr}, {2150, "QLineEdit", nullptr}, {2152, "QLabel", "%"},
        {2151, "QPushButton", "Übernehmen"}, {1956, "QGroupBox", nullptr}, {2147, "QSlider", nullptr},
        {2157, "QLineEdit", nullptr}, {2154, "QLabel", "%"}, {2153, "QPushButton", "Übernehmen"},
        {1974, "QLabel", "Channel 1"}, {1975, "QLabel", "Channel 2"}, {2156, "QLineEdit", nullptr},
        {2155, "QLabel", "%"}, {1973, "QGroupBox", nullptr}, {2148, "QSlider", nullptr}, {2158, "QLineEdit", nullptr},
        {2159, "QLabel", "%"}, {2160, "QPushButton", "Übernehmen"}, {1976, "QGroupBox", nullptr},
        {2149, "QSlider", nullptr}, {2161, "QLineEdit", nullptr}, {2162, "QLabel", "%"},
        {2163, "QPushButton", "Übernehmen"}, {1977, "QGroupBox", "Set DT8 Colour"}, {2207, "QSlider", nullptr},
        {2208, "QSlider", nullptr}, {2167, "QLineEdit", nullptr}, {2169, "QPushButton", "Übernehmen"},
        {2204, "QLabel", nullptr}, {2224, "QWidget", nullptr}, {2166, "QLabel", "K"},
        {2099, "QPushButton", "Vor2Ezir Tabelle Bearbeiten…"}, {2861, "QPushButton", "Verhalten bei DALI Reset Befehl…"}};
    for (const auto& c : controls) {
        QWidget* w = find_dlg_item(&sub(), c.id);
        ASSERT_TRUE(w) << c.id;
        EXPECT_TRUE(w->inherits(c.kind)) << c.id;
        if (!c.text) continue;
        const QString text = QString::fromUtf8(c.text);
        if (auto* box = qobject_cast<QGroupBox*>(w)) EXPECT_EQ(box->title(), text) << c.id;
        else if (auto* label = qobject_cast<QLabel*>(w)) EXPECT_EQ(label->text(), text) << c.id;
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) EXPECT_EQ(button->text(), text) << c.id;
    }
    // Row 3's slider and apply button found by their ids set channel 3's level.
    qobject_cast<QSlider*>(find_dlg_item(&sub(), 2148))->setValue(100);
    qobject_cast<QPushButton*>(find_dlg_item(&sub(), 2160))->click();
    for (int i = 0; i < 100 && bench->sent().empty(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    finish_posted_bus_actions();
    EXPECT_EQ(bench->sent(), (texts{"D16 1664"})) << "address 11, level 100";
}

// A four-channel driver working as colour gear (mode 0x92): the swatch holds
// red | green << 8 | blue << 16 with the white byte on top, whether the
// colour comes from the text or from the hue and white sliders; a text with
// a channel at 255 leaves the colour undefined.
TEST_F(CompositePage, TheRgbwSwatchCarriesTheWhiteByte)
{
    make();
    for (auto& [key, part] : twin->parts) {
        part->get_bank(2)[4] = 0x92;
        part->get_bank(2)[5] = 0x01;
    }
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_EQ(held().bank2->cells[4], optional_byte(0x92));
    auto* swatch = find<CPictureCtrl>("colour_swatch");
    ASSERT_TRUE(swatch);
    EXPECT_FALSE(swatch->isHidden());
    auto* edit = find<QLineEdit>("colour_edit");
    const struct {
        const char* text;
        bool known;
        uint32_t colour;
    } rows[] = {{"10,20,30,40", true, 0x281E140Au}, {"200,0,100,254", true, 0xFE6400C8u}, {"10,20,30,255", false, 0}};
    for (const auto& r : rows) {
        edit->setText(r.text);
        EXPECT_EQ(swatch->fill_colour_known, r.known) << r.text;
        if (r.known) EXPECT_EQ(swatch->fill_colour, r.colour) << r.text;
    }
    find<QSlider>("colour_slider")->setValue(0);
    find<QSlider>("white_slider")->setValue(100);
    ASSERT_TRUE(swatch->fill_colour_known);
    EXPECT_EQ(swatch->fill_colour >> 24, 100u) << "the white slider's position is the fourth byte";
    EXPECT_EQ(edit->text().section(',', 3).toInt(), 100);
}

// The picture library with the program's own picture data, as at start-up.
void ensure_pictures()
{
    if (g_picture_registry) return;
    picture_library_services services;
    services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    install_picture_library(std::move(services));
}

// A driver working as colour gear (mode 0x92), read: only channel 1 keeps
// its part.
void colour_gear_mode(SimCompositeDALI2Dimmer& twin)
{
    for (auto& [key, part] : twin.parts) {
        part->get_bank(2)[4] = 0x92;
        part->get_bank(2)[5] = 0x01;
    }
}

// The temporary colour temperature goes out in mirek rounded to nearest:
// 1000000 / K, so 7000 K is 142.86 and goes out as 143: the low byte in
// DTR0, the high byte in DTR1, then SET TEMPORARY COLOUR TEMPERATURE (231)
// and ACTIVATE (226), each after ENABLE DEVICE TYPE 8.
TEST_F(CompositePage, ATemporaryColourTemperatureGoesOutInMirekRoundedToNearest)
{
    make_driver(7403, "TW", 2);
    colour_gear_mode(*twin);
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_EQ(held().bank2->cells[4], optional_byte(0x92));
    // The driver's range: 400 mirek (2500 K) to 125 mirek (8000 K).
    held().get_or_create_dt8()->set_tc_physical_warmest(400);
    held().get_dt8_settings()->set_tc_physical_coolest(125);
    const struct {
        int kelvin;
        int mirek;
    } rows[] = {{7000, 143}, {6500, 154}, {2700, 370}, {4000, 250}, {2501, 400}, {7999, 125}};
    auto* edit = find<QLineEdit>("colour_edit");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kelvin);
        bench->clear();
        edit->setText(QString::number(r.kelvin));
        find<QPushButton>("colour_apply")->click();
        for (int i = 0; i < 100 && bench->sent().size() < 3; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        finish_posted_bus_actions();
        EXPECT_EQ(bench->sent(), (texts{fmt::format("D16 DTR({:02X}) C3{:02X}", r.mirek & 0xFF, r.mirek >> 8),
                                        "D16 DT8 13E7", "D16 DT8 13E2"}));
    }
}

// A four-channel driver working as colour gear: a colour text that cannot be
// read sends nothing and leaves the swatch undefined, even when some of its
// channels could be read; a text that reads, "MASK" among them, goes out as
// SET TEMPORARY RGB DIMLEVEL (235) and SET TEMPORARY WAF DIMLEVEL (236), then
// ACTIVATE (226), each after ENABLE DEVICE TYPE 8, to channel 1's address 9
// (address byte 0x13).
TEST_F(CompositePage, AColourTextThatCannotBeReadSendsNothing)
{
    make();
    colour_gear_mode(*twin);
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_EQ(held().bank2->cells[4], optional_byte(0x92));
    auto* edit = find<QLineEdit>("colour_edit");
    auto* swatch = find<CPictureCtrl>("colour_swatch");
    ASSERT_TRUE(edit && swatch);
    const struct {
        const char* text;
        bool sent;
    } rows[] = {{"12,x,5,7", false}, {"10,20,30,40,50", false}, {"", false}, {"#12G4", false},
                {"MASK", true},      {"10,20,30,40", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        edit->setText(QString::fromUtf8(r.text));
        if (!r.sent) EXPECT_FALSE(swatch->fill_colour_known);
        bench->clear();
        find<QPushButton>("colour_apply")->click();
        for (int i = 0; i < 50 && bench->sent().size() < 3; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        finish_posted_bus_actions();
        const texts sent = bench->sent();
        if (!r.sent) {
            EXPECT_TRUE(sent.empty()) << (sent.empty() ? std::string() : sent.front());
            continue;
        }
        ASSERT_FALSE(sent.empty());
        const auto has = [&](const char* frame) { return std::find(sent.begin(), sent.end(), frame) != sent.end(); };
        EXPECT_TRUE(has("D16 DT8 13EB"));
        EXPECT_TRUE(has("D16 DT8 13EC"));
        EXPECT_EQ(sent.back(), "D16 DT8 13E2");
    }
}

// The colour slider runs along the warm-to-cool track (picture 186) for a
// two-channel driver and along the hue bar (red at the left end, green half
// way) for three and four; the white slider along the dark-to-white track
// (picture 221).
TEST_F(CompositePage, TheColourSlidersRunAlongTheirTracks)
{
    ensure_pictures();
    const auto same = [](const shared_picture& shown, int id) {
        const shared_picture& own = g_picture_registry->get_cached_bitmap(id);
        return shown.has_image() && own.has_image() && shown.key == own.key;
    };
    const struct {
        int article;
        const char* suffix;
        int channels;
        bool hues;
    } drivers[] = {{7403, "TW", 2, false}, {7401, "RGB", 3, true}, {7402, "RGBW", 4, true}};
    for (const auto& d : drivers) {
        SCOPED_TRACE(d.article);
        make_driver(d.article, d.suffix, d.channels);
        colour_gear_mode(*twin);
        read();
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_FALSE(find<QGroupBox>("colour_box")->isHidden());
        auto* colour = dynamic_cast<CMySliderControl*>(page->findChild<QSlider*>("colour_slider"));
        auto* white = dynamic_cast<CMySliderControl*>(page->findChild<QSlider*>("white_slider"));
        ASSERT_TRUE(colour && white);
        const shared_picture& track = colour->channel_picture();
        ASSERT_TRUE(track.has_image());
        if (d.hues) {
            const QImage& bar = *track.image;
            const int y = bar.height() / 2;
            EXPECT_NEAR(qRed(bar.pixel(0, y)), 254, 1);
            EXPECT_LT(qGreen(bar.pixel(0, y)), 10);
            EXPECT_NEAR(qGreen(bar.pixel(bar.width() / 2, y)), 254, 1);
            EXPECT_LT(qRed(bar.pixel(bar.width() / 2, y)), 10);
        } else {
            EXPECT_TRUE(same(track, 186));
        }
        EXPECT_TRUE(same(white->channel_picture(), 221));
        EXPECT_EQ(white->isVisibleTo(page.get()), d.channels == 4);
        page.reset();
        bench.reset();
    }
}

// A click on a level slider's channel puts the level there (not one page
// step on), and Apply sends it: the right end is full level 254.
TEST_F(CompositePage, AClickOnALevelSlidersChannelPutsTheLevelThere)
{
    make();
    read();
    page->show();
    QApplication::processEvents();
    auto* slider = find<QSlider>("level_slider_1");
    ASSERT_EQ(slider->value(), 0);
    const QPoint end(slider->width() - 2, slider->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(end), slider->mapToGlobal(QPointF(end)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &e);
    }
    QApplication::processEvents();
    EXPECT_EQ(slider->value(), 254);
    bench->clear();
    find<QPushButton>("level_apply_1")->click();
    for (int i = 0; i < 100 && bench->sent().empty(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    finish_posted_bus_actions();
    EXPECT_EQ(bench->sent(), (texts{"D16 12FE"})) << "address 9, level 254";
}

// ---- the device page of one part

TEST(DimmerPageModel, TabsColourModeAndLevelText)
{
    ensure_pages_installed();
    const auto ids = [](const std::vector<CommonDeviceMainPage::tab_entry>& tabs) {
        std::vector<int> out;
        for (const auto& t : tabs) out.push_back(t.panel_id);
        return out;
    };
    EXPECT_EQ(ids(dimmer_page_tabs(6, 1)), (std::vector<int>{dimmer_panel_id::general}));
    EXPECT_EQ(ids(dimmer_page_tabs(8, 2)), (std::vector<int>{dimmer_panel_id::tunable_white}));
    EXPECT_EQ(dimmer_page_tabs(8, 2).front().text, L"DT8 - Tc");
    EXPECT_EQ(ids(dimmer_page_tabs(8, 3)), (std::vector<int>{dimmer_panel_id::rgb}));
    EXPECT_EQ(ids(dimmer_page_tabs(8, 4)), (std::vector<int>{dimmer_panel_id::rgbw}));
    EXPECT_EQ(ids(dimmer_page_tabs(7, 1)), (std::vector<int>{dimmer_panel_id::general, dimmer_panel_id::dt7}));
    EXPECT_TRUE(dimmer_page_tabs(8, 7).empty());

    EXPECT_EQ(dimmer_colour_mode(6, 2, std::nullopt), 0);
    EXPECT_EQ(dimmer_colour_mode(8, 2, std::nullopt), 1);
    EXPECT_EQ(dimmer_colour_mode(8, 3, 0x92), 2);
    EXPECT_EQ(dimmer_colour_mode(8, 4, 0x92), 3);
    EXPECT_EQ(dimmer_colour_mode(8, 4, 0x90), 0) << "a colour driver in another mode shows no colour";

    const std::pair<const wchar_t*, std::optional<int>> texts_and_levels[] = {
        {L"100", 254}, {L"0", 0}, {L"0.1", 1}, {L"1", 85}, {L"10", 170}, {L"-3", 0}, {L"abc", std::nullopt}};
    for (const auto& [text, level] : texts_and_levels) EXPECT_EQ(level_text_to_position(text), level) << wstring_to_utf8(text);
}

TEST(DimmerPageModel, DT7ThresholdsShowAsASetOfFourAndStoreMakesThePart)
{
    const std::vector<control_binding> rows = dimmer_dt7_rows();
    ASSERT_EQ(rows.size(), 4u);
    settings_t s;
    for (const control_binding& r : rows) EXPECT_FALSE(r.field.get(s).has_value()) << "no DT7 part";
    DT7_DeviceSettings* dt7 = s.get_or_create_dt7();
    dt7->set_upswon_threshold(10);
    dt7->set_upswoff_threshold(20);
    dt7->set_dnswon_threshold(255);
    for (const control_binding& r : rows) EXPECT_FALSE(r.field.get(s).has_value()) << "three of four: " << r.name;
    dt7->set_dnswoff_threshold(40);
    EXPECT_EQ(rows[0].field.get(s), std::optional<int>(10));
    EXPECT_EQ(rows[2].field.get(s), std::optional<int>(255)) << "MASK";
    EXPECT_EQ(rows[3].field.get(s), std::optional<int>(40));

    settings_t fresh;
    ASSERT_TRUE(rows[1].field.set(fresh, 77));
    ASSERT_NE(fresh.get_dt7_settings(), nullptr);
    EXPECT_EQ(fresh.get_dt7_settings()->get_upswoff_threshold(), optional_byte(77));
}

TEST(CommonDALIPanelRows, GroupsScenesLevelsAndFadesOfPlainGear)
{
    ensure_pages_installed();  // the settings classes reach their cells through the adapters
    const std::vector<control_binding> rows = common_dali_rows();
    std::set<std::string> names;
    for (const control_binding& r : rows) names.insert(r.name);
    for (int n = 0; n < 16; ++n) {
        EXPECT_TRUE(names.count("group_" + std::to_string(n))) << n;
        EXPECT_TRUE(names.count("scene_" + std::to_string(n))) << n;
    }
    for (const char* name : {"power_on", "system_failure", "fade_time", "fade_rate"}) EXPECT_TRUE(names.count(name)) << name;
    EXPECT_EQ(rows.size(), 36u);

    BaseDALI2Gear_DeviceSettings s;
    s.set_parameter(30 + 3, 255);
    const auto scene3 = std::find_if(rows.begin(), rows.end(), [](const control_binding& r) { return r.name == "scene_3"; });
    ASSERT_NE(scene3, rows.end());
    EXPECT_EQ(scene3->field.get(s), std::optional<int>(255));
    EXPECT_EQ(scene3->special_text, L"MASK");
    ASSERT_TRUE(scene3->field.set(s, 120));
    EXPECT_EQ(s.get_parameter(33), 120);
}

// Laid out at the width it asks for, the panel shows "MASK" whole in every
// scene and level edit, its fade lists take the width they ask for, and it
// asks for no more than the socket's parameters tab (414 dialog units): its
// page fits the view beside the device picture.
TEST(CommonDALIPanelRows, EveryLevelShowsMaskWholeWithinTheTabsWidth)
{
    ensure_pages_installed();
    CommonDeviceMainPage host;
    CommonDALIPanel panel(&host, nullptr);
    panel.resize(panel.minimumSizeHint());
    panel.QWidget::show();
    QCoreApplication::processEvents();
    std::vector<std::string> levels{"power_on", "system_failure"};
    for (int n = 0; n < 16; ++n) levels.push_back("scene_" + std::to_string(n));
    for (const std::string& name : levels) {
        auto* edit = qobject_cast<QLineEdit*>(panel.control(name));
        ASSERT_TRUE(edit) << name;
        const int text = QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("MASK"));
        EXPECT_GE(edit->width(), text + 8) << name << " is " << edit->width() << " pixels wide";
    }
    for (const char* name : {"fade_time", "fade_rate"}) {
        QWidget* list = panel.control(name);
        ASSERT_TRUE(list) << name;
        EXPECT_GE(list->width(), list->minimumSizeHint().width()) << name;
    }
    EXPECT_LE(panel.minimumSizeHint().width(), dialog_units_to_pixels_x(&panel, 414));
}

TEST(UsbBootloaderPage, TheMessagePanelTellsOfTheBootloaderInTheProgramsLanguage)
{
    ensure_pages_installed();
    EXPECT_NE(usb_bootloader_message(0).find(L"Bootloader Modus"), std::wstring::npos);
    EXPECT_NE(usb_bootloader_message(1).find(L"bootloader mode"), std::wstring::npos);

    CommonDeviceMainPage host;
    const subpage_factory* make = find_subpage_factory(usb_bootloader_ids::page);
    ASSERT_NE(make, nullptr);
    std::unique_ptr<DeviceSubpageInterface> tab((*make)(&host));
    auto* modular = dynamic_cast<dali2_usb_bootloader_page*>(tab.get());
    ASSERT_NE(modular, nullptr);
    std::vector<panel_entry> list;
    modular->get_panel_list(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, usb_bootloader_ids::message_panel);

    const int saved = settings().language_id;
    settings().language_id = 1;
    std::unique_ptr<DeviceSubpageInterface> panel(create_panel(usb_bootloader_ids::message_panel, modular));
    auto* message = dynamic_cast<dali2_usb_msg_panel*>(panel.get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->message()->text().toStdWString(), usb_bootloader_message(1));
    settings().language_id = 0;
    host.show();
    modular->widget()->show();
    message->QWidget::show();
    EXPECT_EQ(message->message()->text().toStdWString(), usb_bootloader_message(0)) << "the language of the moment it is shown";
    settings().language_id = saved;
    panel.reset();
    tab.reset();
}

// In the page host the message panel is 49 dialog units high and as wide as
// the host's room; its group box fills it less 4 dialog units, and the
// message fills the group box's content less 5 dialog units at the sides
// and 4 above and below, at any width of the host.
TEST(UsbBootloaderPage, TheMessageFillsTheGroupBoxLessItsMargins)
{
    ensure_pages_installed();
    for (const int host_width : {700, 520}) {
        SCOPED_TRACE(host_width);
        CommonDeviceMainPage host;
        host.resize(host_width + 40, 500);
        std::unique_ptr<DeviceSubpageInterface> tab((*find_subpage_factory(usb_bootloader_ids::page))(&host));
        auto* modular = dynamic_cast<dali2_usb_bootloader_page*>(tab.get());
        ASSERT_NE(modular, nullptr);
        modular->resize(host_width, 300);
        modular->load_from_settings(0);
        host.show();
        modular->show(true);
        QCoreApplication::processEvents();
        auto* panel = modular->findChild<dali2_usb_msg_panel*>();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        const auto du_x = [&](int n) { return dialog_units_to_pixels_x(panel, n); };
        const auto du_y = [&](int n) { return dialog_units_to_pixels_y(panel, n); };
        EXPECT_EQ(panel->height(), du_y(49));
        EXPECT_EQ(get_dialog_template_id(panel), 526);
        EXPECT_GT(panel->width(), host_width - du_x(14)) << "the host's whole room";
        EXPECT_LE(panel->width(), host_width);
        const QRect box = panel->group_box()->geometry();
        EXPECT_EQ(box, QRect(du_x(4), du_y(4), panel->width() - 2 * du_x(4), panel->height() - 2 * du_y(4)));
        const layout_rect content = group_box_content_rect(panel->group_box(), true);
        EXPECT_EQ(panel->message()->geometry(),
                  QRect(content.left + du_x(5), content.top + du_y(4), content.width() - 2 * du_x(5),
                        content.height() - 2 * du_y(4)));
        EXPECT_TRUE(panel->message()->isVisible());
        EXPECT_TRUE(panel->message()->wordWrap());
        tab.reset();
    }
}

TEST(Dali2AnalogueParameters, TheTabListsGroupsParametersAndScenes)
{
    ensure_pages_installed();
    CommonDeviceMainPage host;
    const subpage_factory* make = find_subpage_factory(dali2_010v_panel_id::parameters);
    ASSERT_NE(make, nullptr);
    std::unique_ptr<DeviceSubpageInterface> tab((*make)(&host));
    auto* modular = dynamic_cast<dali2_010v_parameters_panel*>(tab.get());
    ASSERT_NE(modular, nullptr);
    EXPECT_EQ(modular->get_subpage_id(), 69);
    std::vector<panel_entry> list;
    modular->get_panel_list(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, 7);
    EXPECT_EQ(list[1].id, 8);
    EXPECT_EQ(list[2].id, 23);
    for (const panel_entry& e : list) EXPECT_NE(get_panel_factories()[static_cast<size_t>(e.id)], nullptr) << e.id;
    EXPECT_NE(get_panel_factories()[6], nullptr) << "the common DALI parameters of the socket's tab";
    tab.reset();
}

TEST(DimmerPageModel, RgbwRowsKeepTheChannelsOfAnRgbwafColour)
{
    const std::vector<control_binding> rows = dimmer_rgb_rows(true);
    const auto row = [&](const std::string& name) -> const control_binding& {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const control_binding& r) { return r.name == name; });
        EXPECT_NE(it, rows.end()) << name;
        return *it;
    };
    EXPECT_EQ(dimmer_rgb_rows(false).size(), rows.size() + 18u)
        << "red, green and blue one text and a white edit per scene and for both colours";

    settings_t s;
    EXPECT_FALSE(row("scene_4_rgb").field.get(s).has_value()) << "no colour part";
    DALIDT8_DeviceSettings* dt8 = s.get_or_create_dt8();
    DALIDT8_DeviceSettings::colour_value v{};
    v.fill(255);
    v[0] = 10, v[1] = 20, v[2] = 30, v[3] = 40;
    dt8->set_scene_colour_value(4, v);
    EXPECT_FALSE(row("scene_4_rgb").field.get(s).has_value()) << "not an RGBWAF colour";
    dt8->set_scene_colour_type(4, 0x80);
    EXPECT_EQ(row("scene_4_rgb").field.get(s), std::optional<int>(10 | 20 << 8 | 30 << 16)) << "red in the low byte";
    EXPECT_EQ(row("scene_4_rgb").format(10 | 20 << 8 | 30 << 16), L"10,20,30");
    EXPECT_EQ(row("scene_4_white").field.get(s), std::optional<int>(40));

    // A new power-on colour: the other channels are MASK; 300 is refused.
    ASSERT_TRUE(row("power_on_white").field.set(s, 99));
    EXPECT_EQ(row("power_on_white").field.get(s), std::optional<int>(99));
    EXPECT_EQ(row("power_on_rgb").field.get(s), std::optional<int>(0xFFFFFF));
    EXPECT_FALSE(row("power_on_white").field.set(s, 300));
    EXPECT_EQ(row("power_on_white").maximum, 254);
    EXPECT_EQ(row("power_on_white").special_value, 255);
    ASSERT_TRUE(row("power_on_rgb").field.set(s, 1 | 2 << 8 | 3 << 16));
    EXPECT_EQ(row("power_on_white").field.get(s), std::optional<int>(99)) << "white kept";
}

class DimmerDevicePage : public CompositePage {
protected:
    // The two-channel tunable-white driver (7403 "TW") as one colour unit.
    void make_tw() { make_colour_driver(7403, "TW"); }
    // A driver of the article as one colour unit.
    void make_colour_driver(int article, const char* suffix) { make_driver(article, suffix, 8); }
    // A one-channel driver (7404) presenting device type 6.
    void make_plain() { make_driver(7404, "", 6); }
    // A driver of the article at the first address, its one unit presenting
    // `device_type`, its page shown.
    void make_driver(int article, const char* suffix, uint8_t device_type)
    {
        auto owned = std::make_unique<SimCompositeDALI2Dimmer>(article, suffix);
        twin = owned.get();
        twin->set_firmware_version(4, 2, 0);
        twin->set_part_short_address(0, first_address);
        bench = std::make_unique<gear_test_bench>(std::move(owned), first_address, std::vector<uint8_t>{device_type});
        device_ptr d = bench->device;
        d->type = 360;
        d->version_number = 0x08;
        d->set_valid(device_valid::version_number);
        d->features = 1;
        d->settings = std::make_shared<settings_t>();
        d->settings_backup = std::make_shared<settings_t>();
        dimmer = std::make_unique<DALI2DimmersPage>();
        dimmer->resize(1100, 760);
        dimmer->activate(d->id, bench->network);
    }
    // The page shown again for its device, as the property view does when
    // the device is selected.
    void select_again()
    {
        dimmer->activate(bench->device->id, bench->network);
        dimmer->read_device();
    }
    void TearDown() override
    {
        dimmer.reset();
        page_services().tree_group_mask = nullptr;
        page_services().rebuild_tree = nullptr;
        work_offline = false;
        CompositePage::TearDown();
    }
    void pump_until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 300 && !done(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::unique_ptr<DALI2DimmersPage> dimmer;
};

TEST_F(DimmerDevicePage, ATunableWhiteDriverShowsItsColourTabAndSendsATemporaryColour)
{
    make_tw();
    dimmer->bus_command(page_command::read);
    ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
    ASSERT_EQ(dimmer->tab_bar()->count(), 1);
    EXPECT_EQ(dimmer->tab_bar()->tabText(0).toStdWString(), L"DT8 - Tc");
    EXPECT_EQ(dimmer->colour_mode(), 1);
    EXPECT_FALSE(dimmer->colour_box()->isHidden());
    EXPECT_TRUE(dimmer->findChild<QLabel*>("colour_swatch")->isHidden());
    bench->clear();

    // Outside the driver's range nothing goes out.
    auto* edit = dimmer->findChild<QLineEdit*>("colour_edit");
    const auto [warm, cool] = driver_kelvin_limits(&held());
    edit->setText(QString::number(cool + 500));
    dimmer->findChild<QPushButton*>("colour_apply")->click();
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    finish_posted_bus_actions();
    EXPECT_TRUE(bench->sent().empty());

    // Inside it: the colour temperature, ACTIVATE, then the poll until two
    // answers agree.
    const int kelvin = (warm + cool) / 2;
    edit->setText(QString::number(kelvin));
    dimmer->show();
    dimmer->findChild<QPushButton*>("colour_apply")->click();
    pump_until([&] { return dimmer->colour_poll_running(); });
    EXPECT_TRUE(dimmer->colour_poll_running()) << "the poll follows the colour";
    pump_until([&] { return !dimmer->colour_poll_running(); });
    finish_posted_bus_actions();
    const texts sent = bench->sent();
    ASSERT_FALSE(sent.empty());
    const std::string activate = fmt::format("{:02X}E2", 2 * first_address + 1);
    const auto at = std::find_if(sent.begin(), sent.end(), [&](const std::string& f) { return f.find(activate) != std::string::npos; });
    ASSERT_NE(at, sent.end()) << "ACTIVATE";
    const std::string level_query = fmt::format("{:02X}A0", 2 * first_address + 1);
    EXPECT_TRUE(std::any_of(at, sent.end(), [&](const std::string& f) { return f.find(level_query) != std::string::npos; }))
        << "the poll asks the level first, then the colour";
    EXPECT_FALSE(dimmer->colour_poll_running()) << "the poll ends once two answers agree";
    // The page's edit copy holds what the poll read.
    const auto* copy = dynamic_cast<const settings_t*>(bench->device->settings_backup.get());
    ASSERT_TRUE(copy && copy->get_dt8_settings());
    EXPECT_EQ(copy->get_dt8_settings()->get_actual_colour_type(), 0x20);
    EXPECT_TRUE(copy->get_dt8_settings()->has_actual_colour_value());
    EXPECT_NE(copy->get_dt8_settings()->get_actual_colour_word(), 0xFFFF);
}

// The dimmer page's colour temperature goes out as the nearest mirek value
// (10^6 / K): 3200 K is 312.5 and goes out as 313 (0x0139), 6500 K 153.85
// as 154, low byte in DTR0, high byte in DTR1.
TEST_F(DimmerDevicePage, ATypedColourTemperatureGoesOutAsTheNearestMirek)
{
    make_tw();
    dimmer->bus_command(page_command::read);
    ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
    ASSERT_EQ(dimmer->colour_mode(), 1);
    const auto [warm, cool] = driver_kelvin_limits(&held());
    auto* edit = dimmer->findChild<QLineEdit*>("colour_edit");
    dimmer->show();
    const struct {
        int kelvin;
        int mirek;
    } rows[] = {{3200, 313}, {6500, 154}, {2700, 370}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kelvin);
        ASSERT_TRUE(r.kelvin >= std::min(warm, cool) && r.kelvin <= std::max(warm, cool)) << warm << " " << cool;
        bench->clear();
        edit->setText(QString::number(r.kelvin));
        dimmer->findChild<QPushButton*>("colour_apply")->click();
        pump_until([&] { return dimmer->colour_poll_running(); });
        pump_until([&] { return !dimmer->colour_poll_running(); });
        finish_posted_bus_actions();
        const texts sent = bench->sent();
        const std::string colour = fmt::format("D16 DTR({:02X}) C3{:02X}", r.mirek & 0xFF, r.mirek >> 8);
        EXPECT_NE(std::find(sent.begin(), sent.end(), colour), sent.end()) << colour;
    }
}

// The colour tabs from the check box and the edits down to the driver: a
// scene taken out of use goes out as MASK (255) in the level and in each
// colour channel; a colour typed as one "r,g,b" text (four channels) goes
// out as the three channels beside the white.
TEST_F(DimmerDevicePage, TheColourTabsSceneCheckBoxAndColourTextReachTheDriver)
{
    const struct {
        int article;
        const char* suffix;
        const wchar_t* tab;
        const char* panel;
    } drivers[] = {{7401, "COL", L"DT8 - RGB", "DALI2DimmersRGBPanel"},
                   {7402, "COL", L"DT8 - RGBW", "DALI2DimmersRGBWPanel"}};
    const uint8_t a = 2 * first_address + 1;  // the driver's command address byte
    for (const auto& d : drivers) {
        SCOPED_TRACE(d.article);
        make_colour_driver(d.article, d.suffix);
        SimDALI2Dimmer& gear = *twin->parts.at(0);
        gear.set_cell(gear_cell::scene0 + 3, 120);
        gear.set_cell(gear_cell::scene0 + 6, 200);
        dimmer->bus_command(page_command::read);
        ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
        ASSERT_EQ(dimmer->tab_bar()->count(), 1);
        EXPECT_EQ(dimmer->tab_bar()->tabText(0).toStdWString(), d.tab);
        QWidget* panel = dimmer->findChild<QWidget*>(d.panel);
        ASSERT_TRUE(panel);
        auto* check = panel->findChild<QCheckBox*>("scene_3_check");
        ASSERT_TRUE(check);
        ASSERT_TRUE(check->isChecked()) << "scene 3 holds level 120";
        ASSERT_TRUE(check->isEnabled());
        check->click();
        EXPECT_FALSE(panel->findChild<QLineEdit*>("scene_3")->isEnabled());
        const bool white = d.article == 7402;
        if (white) {
            auto* rgb = panel->findChild<QLineEdit*>("scene_6_rgb");
            ASSERT_TRUE(rgb);
            rgb->setText("10,20,30");
            emit rgb->textEdited(rgb->text());
            auto* w = panel->findChild<QLineEdit*>("scene_6_white");
            w->setText("40");
            emit w->textEdited(w->text());
        }
        bench->clear();
        dimmer->bus_command(page_command::apply);
        ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
        const texts sent = bench->sent();
        // The bench logs DTR0 in front of the frame that follows it.
        const std::string to = fmt::format("{:02X}", a);
        const auto starting = [&](const std::string& first) {
            return std::find_if(sent.begin(), sent.end(), [&](const std::string& f) { return f.rfind(first, 0) == 0; });
        };
        // Scene 3: red, green, blue MASK in DTR0, DTR1, DTR2, device type 8
        // and SET TEMPORARY RGB DIMLEVEL (235, 0xEB); with white also DTR0
        // white MASK, DTR1 amber, DTR2 free colour and SET TEMPORARY WAF
        // DIMLEVEL (236, 0xEC); then DTR0 255 and DTR0 AS SCENE 3 (0x43) twice.
        const auto at3 = starting("D16 DTR(FF) C3FF");
        ASSERT_NE(at3, sent.end());
        ASSERT_GE(sent.end() - at3, white ? 7 : 4);
        EXPECT_EQ(at3[1], "D16 C5FF");
        EXPECT_EQ(at3[2], "D16 DT8 " + to + "EB");
        if (white) {
            EXPECT_EQ(at3[3].substr(0, 14), "D16 DTR(FF) C3");
            EXPECT_EQ(at3[4].substr(0, 6), "D16 C5");
            EXPECT_EQ(at3[5], "D16 DT8 " + to + "EC");
        }
        EXPECT_EQ(at3[white ? 6 : 3], "D16x2 DTR(FF) " + to + "43");
        if (white) {
            // Scene 6: 0x0A, 0x14, 0x1E, white 0x28, its level 200 (0xC8).
            const auto at6 = starting("D16 DTR(0A) C314");
            ASSERT_NE(at6, sent.end()) << "scene 6's red and green";
            ASSERT_GE(sent.end() - at6, 7);
            EXPECT_EQ(at6[1], "D16 C51E");
            EXPECT_EQ(at6[2], "D16 DT8 " + to + "EB");
            EXPECT_EQ(at6[3].substr(0, 14), "D16 DTR(28) C3");
            EXPECT_EQ(at6[5], "D16 DT8 " + to + "EC");
            EXPECT_EQ(at6[6], "D16x2 DTR(C8) " + to + "46");
        }
        EXPECT_EQ(gear.cell(gear_cell::scene0 + 3), 255) << "the driver holds MASK for scene 3";
        const size_t colour3 = colour_cell::scene_values + 12 * 3;  // twelve bytes a scene
        for (size_t c = 0; c < (white ? 4u : 3u); ++c) EXPECT_EQ(sim_colour::byte(gear.colour_image, colour3 + c), 255) << c;
        EXPECT_EQ(gear.cell(gear_cell::scene0 + 6), 200) << "scene 6 keeps its level";
        if (white) {
            // The driver's scene 6 colour: twelve bytes a scene.
            const size_t at = colour_cell::scene_values + 12 * 6;
            const int expected[] = {10, 20, 30, 40};
            for (size_t c = 0; c < 4; ++c) EXPECT_EQ(sim_colour::byte(gear.colour_image, at + c), expected[c]) << c;
        }
        dimmer.reset();
        bench.reset();
    }
}

// The page's corner shows the driver's own picture. A driver whose channels
// work on their own (operating mode 0x90, or without a mode any driver but a
// cold-white/warm-white one) has its channel marked; one working as a single
// colour unit is shown whole.
TEST_F(DimmerDevicePage, TheCornerMarksTheChannelOfADriverWithIndependentChannels)
{
    ensure_pictures();
    make_plain();
    device_ptr d = bench->device;
    // A two-channel driver of the current case, the page on its second channel.
    d->type = 359;
    d->article_suffix = "-2CH-350";
    d->prod_year = 25;
    d->prod_week = 1;
    d->set_valid(device_valid::article_suffix | device_valid::prod_year | device_valid::prod_week);
    d->features = 2;
    shared_picture whole, marked;
    get_device_picture_key(whole, *d, 0);
    get_device_picture_key(marked, *d, 2);
    ASSERT_TRUE(whole.key.present());
    ASSERT_FALSE(marked.key == whole.key) << "the second channel's marker is part of the picture";
    const struct {
        std::optional<uint8_t> mode;
        bool cw_ww;
        bool channel_marked;
    } cases[] = {
        {0x90, false, true}, {0x92, false, false}, {std::nullopt, false, true}, {std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (c.mode ? int(*c.mode) : -1) << " cw/ww " << c.cw_ww);
        auto& s = dynamic_cast<settings_t&>(*d->settings);
        if (c.mode) s.set_parameter(4, *c.mode);
        else s.parameters.cells[4].reset();
        name_services().is_cw_ww_device = [cw_ww = c.cw_ww](const CDALIDevice&) { return cw_ww; };
        dimmer->activate(d->id, bench->network);
        name_services().is_cw_ww_device = nullptr;
        CPictureCtrl* corner = dimmer->device_picture();
        ASSERT_TRUE(corner);
        EXPECT_TRUE(corner->has_picture_at(c.channel_marked ? marked : whole, 0));
    }
}

// The colour slider of a tunable-white driver runs along the warm-to-cool
// track (picture 186); that of an RGB or RGBW driver has the hue bar under
// it; the white slider runs along the dark-to-white track (picture 221), the
// level slider along the dark-to-light one (187).
TEST_F(DimmerDevicePage, TheColourSlidersShowTheirTracksAndTheHueBar)
{
    ensure_pictures();
    const auto track_of = [&](const char* name) -> const shared_picture& {
        static const shared_picture none;
        auto* slider = dimmer->findChild<CMySliderControl*>(name);
        EXPECT_TRUE(slider) << name;
        return slider ? slider->channel_picture() : none;
    };
    const auto same = [](const shared_picture& shown, int id) {
        const shared_picture& own = g_picture_registry->get_cached_bitmap(id);
        return shown.has_image() && own.has_image() && shown.key == own.key;
    };
    make_tw();
    dimmer->bus_command(page_command::read);
    ASSERT_EQ(dimmer->colour_mode(), 1);
    EXPECT_TRUE(same(track_of("colour_slider"), 186));
    // The level slider beside them: dark to full light (picture 187).
    EXPECT_TRUE(same(track_of("tool_level_slider"), 187));
    auto* hue = dimmer->findChild<CPictureCtrl*>("hue_bar");
    ASSERT_TRUE(hue);
    EXPECT_TRUE(hue->isHidden());
    dimmer.reset();
    bench.reset();

    make_colour_driver(7402, "COL");
    dimmer->bus_command(page_command::read);
    ASSERT_EQ(dimmer->colour_mode(), 3);
    EXPECT_FALSE(track_of("colour_slider").has_image()) << "the hues are shown under the slider";
    hue = dimmer->findChild<CPictureCtrl*>("hue_bar");
    ASSERT_TRUE(hue);
    EXPECT_FALSE(hue->isHidden());
    EXPECT_EQ(hue->picture_count(), 1);
    EXPECT_TRUE(same(track_of("white_slider"), 221));
}

// The page's own controls carry the dialog item ids of its template: the
// colour group 2206 with its sliders 2207 and 2212, the edit 2208 and its
// "K" 2211, the hue bar 1338 and "Übernehmen" 1403, "Actual Colour:" 1069
// with its edit 1067 and the swatch 2213; the groups box 1000 with the
// group buttons 2040 .. 2055; the tab control 1175.
TEST_F(DimmerDevicePage, TheColourAndGroupControlsCarryTheirDialogIds)
{
    make_colour_driver(7402, "COL");
    auto* side = dimmer->findChild<QWidget*>("dimmer_side_controls");
    ASSERT_TRUE(side);
    const std::pair<int, const char*> items[] = {
        {2206, "colour_box"},  {2207, "colour_slider"}, {2212, "white_slider"},   {2208, "colour_edit"},
        {2211, "kelvin_label"}, {1338, "hue_bar"},      {1403, "colour_apply"},   {1069, "actual_colour_label"},
        {1067, "actual_colour"}, {2213, "colour_swatch"}, {1000, "groups_box"},   {2040, "group_0"},
        {2055, "group_15"}};
    for (const auto& [id, name] : items) {
        QWidget* w = find_dlg_item(side, id);
        ASSERT_TRUE(w) << id;
        EXPECT_EQ(w->objectName().toStdString(), name) << id;
    }
    // The tab control 1175.
    EXPECT_EQ(dimmer->tab_bar()->property("dlg_item_id").toInt(), 1175);
}

// The actual colour of an RGB or RGBW driver is shown from what the poll
// stored in the colour part, as text and in the swatch; with none stored
// the text is "-" and the swatch shows no colour (not the slider's).
TEST_F(DimmerDevicePage, TheActualColourShowsInTextAndSwatchFromTheColourPart)
{
    const struct {
        int article;
        const char* sent;
        const char* shown;
    } drivers[] = {{7401, "10,200,30", "10,200,30"}, {7402, "10,200,30,40", "10,200,30,40"}};
    for (const auto& d : drivers) {
        SCOPED_TRACE(d.article);
        make_colour_driver(d.article, "COL");
        dimmer->bus_command(page_command::read);
        ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
        ASSERT_GE(dimmer->colour_mode(), 2);
        auto* swatch = dimmer->findChild<QLabel*>("colour_swatch");
        auto* actual = dimmer->findChild<QLineEdit*>("actual_colour");
        ASSERT_TRUE(swatch && actual);
        const QColor empty = dimmer->palette().color(QPalette::Window);

        dimmer->show();
        dimmer->findChild<QLineEdit*>("colour_edit")->setText(d.sent);
        dimmer->findChild<QSlider*>("colour_slider")->setValue(0);  // the slider shows red
        dimmer->findChild<QLineEdit*>("colour_edit")->setText(d.sent);
        dimmer->findChild<QPushButton*>("colour_apply")->click();
        pump_until([&] { return dimmer->colour_poll_running(); });
        pump_until([&] { return !dimmer->colour_poll_running(); });
        finish_posted_bus_actions();
        EXPECT_EQ(actual->text(), d.shown);
        EXPECT_EQ(swatch->palette().color(QPalette::Window), QColor(10, 200, 30));

        // Nothing stored: "-" and no colour, whatever the slider shows.
        auto* copy = dynamic_cast<settings_t*>(get_device_settings(*bench->device));
        ASSERT_TRUE(copy && copy->get_dt8_settings());
        copy->get_dt8_settings()->parameters.clear_cell(DALIDT8_DeviceSettings::actual_colour_type);
        dimmer->update_colour_controls();
        EXPECT_EQ(actual->text(), "-");
        EXPECT_EQ(swatch->palette().color(QPalette::Window), empty);
        dimmer.reset();
        bench.reset();
    }
}

// An RGBW driver's colour text goes out only when it reads as a whole
// (up to four numbers, or "MASK"); a text with a token that is no number or
// with more numbers than channels sends nothing and colours no swatch, even
// where its first numbers could be read. What goes out is SET TEMPORARY RGB
// DIMLEVEL (235), SET TEMPORARY WAF DIMLEVEL (236) and ACTIVATE (226).
TEST_F(DimmerDevicePage, AColourTextThatCannotBeReadSendsNothing)
{
    make_colour_driver(7402, "COL");
    dimmer->bus_command(page_command::read);
    ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
    ASSERT_EQ(dimmer->colour_mode(), 3);
    dimmer->show();
    auto* edit = dimmer->findChild<QLineEdit*>("colour_edit");
    auto* swatch = dimmer->findChild<QLabel*>("colour_swatch");
    ASSERT_TRUE(edit && swatch);
    const QColor empty = dimmer->palette().color(QPalette::Window);
    const std::string address = fmt::format("{:02X}", 2 * first_address + 1);
    const struct {
        const char* text;
        bool sent;
    } rows[] = {{"12,x,5,7", false}, {"10,20,30,40,50", false}, {"", false}, {"MASK", true}, {"10,20,30,40", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        edit->setText(QString::fromUtf8(r.text));
        if (!r.sent) EXPECT_EQ(swatch->palette().color(QPalette::Window), empty) << "no colour in the swatch";
        bench->clear();
        dimmer->findChild<QPushButton*>("colour_apply")->click();
        if (r.sent) {
            pump_until([&] { return dimmer->colour_poll_running(); });
            pump_until([&] { return !dimmer->colour_poll_running(); });
        } else {
            for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        finish_posted_bus_actions();
        const texts sent = bench->sent();
        const auto has = [&](const std::string& opcode) {
            return std::any_of(sent.begin(), sent.end(),
                               [&](const std::string& f) { return f.find(address + opcode) != std::string::npos; });
        };
        EXPECT_EQ(has("EB"), r.sent) << "SET TEMPORARY RGB DIMLEVEL";
        EXPECT_EQ(has("EC"), r.sent) << "SET TEMPORARY WAF DIMLEVEL";
        EXPECT_EQ(has("E2"), r.sent) << "ACTIVATE";
        if (!r.sent) EXPECT_TRUE(sent.empty()) << (sent.empty() ? std::string() : sent.front());
    }
}

// With reads on selection off, a driver whose settings a read filled
// completely is not asked again when its page is shown again; settings
// that want a full read or lack the operating mode are read from the
// driver.
TEST_F(DimmerDevicePage, ADriverReadBeforeIsAskedNothingWhenItsPageIsShownAgain)
{
    const struct {
        const char* what;
        std::function<void(CDALIDevice&, settings_t&)> change;
        bool asks;
    } rows[] = {
        {"read before", [](CDALIDevice&, settings_t&) {}, false},
        {"a full read asked for", [](CDALIDevice&, settings_t& s) { s.validity.set(0); }, true},
        {"no operating mode", [](CDALIDevice&, settings_t& s) { s.clear_parameter(4); }, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        make_plain();
        dimmer->bus_command(page_command::read);
        ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
        ASSERT_TRUE(held().has_parameters(4, 1)) << "the read takes the operating mode";
        r.change(*bench->device, held());
        bench->clear();
        select_again();
        EXPECT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
        if (r.asks)
            EXPECT_GT(bench->sent().size(), 10u);
        else
            EXPECT_EQ(bench->sent().size(), 0u) << "first frame: " << (bench->sent().empty() ? "" : bench->sent().front());
        dimmer.reset();
        bench.reset();
    }
}

// A read that finds the driver in other groups than the tree shows rebuilds
// the tree, which then shows the driver in the folders of its groups; a read
// that finds what the tree shows leaves the tree alone.
TEST_F(DimmerDevicePage, AReadThatFindsOtherGroupsRebuildsTheTree)
{
    make_plain();
    SimDALI2Dimmer& gear = *twin->parts.at(0);
    gear.set_cell(gear_cell::groups_low, 0x24);  // groups 2 and 5
    gear.set_cell(gear_cell::groups_high, 0x01); // and 8
    device_tree_model tree(bench->list);
    tree.refresh();
    const auto folders = [&] {
        uint32_t mask = 0;
        for (int g = 0; g < 16; ++g)
            if (tree.find_device_item_in_group(bench->device->id, tree_kind::gear_group, g).isValid()) mask |= 1u << g;
        return mask;
    };
    int rebuilds = 0;
    page_services().tree_group_mask = [&](uint32_t) { return folders(); };
    page_services().rebuild_tree = [&](int, uint32_t) {
        ++rebuilds;
        tree.refresh();
    };
    ASSERT_EQ(folders(), 0u);
    dimmer->bus_command(page_command::read);
    ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(folders(), 0x0124u) << "the tree shows the driver in groups 2, 5 and 8";
    for (int g : {2, 5, 8}) EXPECT_TRUE(dimmer->group_button(g)->isChecked()) << g;

    dimmer->bus_command(page_command::read);
    EXPECT_EQ(rebuilds, 1) << "the same groups again: no rebuild";

    gear.set_cell(gear_cell::groups_low, 0x01);
    gear.set_cell(gear_cell::groups_high, 0x00);
    dimmer->bus_command(page_command::read);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(folders(), 0x0001u);
}

// A read skipped offline: group cells never read take the device's group
// word, so the group buttons show it; cells read before stay.
TEST_F(DimmerDevicePage, OfflineTheGroupsNotReadAreTheDevicesGroupWord)
{
    make_plain();
    work_offline = true;
    bench->device->groups = 0x8003;  // groups 0, 1 and 15
    dimmer->bus_command(page_command::read);
    EXPECT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
    EXPECT_TRUE(bench->sent().empty());
    ASSERT_TRUE(held().has_parameters(0, 4));
    EXPECT_EQ(held().get_parameter_u32(0), 0x8003u);
    EXPECT_TRUE(held().validity.test(0)) << "a full read is still due";
    EXPECT_TRUE(dimmer->group_button(0)->isEnabled());
    for (int g = 0; g < 16; ++g) EXPECT_EQ(dimmer->group_button(g)->isChecked(), g == 0 || g == 1 || g == 15) << g;

    held().set_parameter_u32(0, 0x0010);
    bench->device->groups = 0x0001;
    dimmer->bus_command(page_command::read);
    EXPECT_EQ(held().get_parameter_u32(0), 0x0010u) << "cells read before stay";
    EXPECT_TRUE(dimmer->group_button(4)->isChecked());
    EXPECT_FALSE(dimmer->group_button(0)->isChecked());
}

// The power at 100 % (cells 11..14) is the driver's, not the page's: Write
// keeps in the settings what the device's settings held, or none.
TEST_F(DimmerDevicePage, WriteKeepsThePowerValueTheDeviceHeld)
{
    const struct {
        const char* what;
        std::optional<uint32_t> held;
    } rows[] = {{"held", 0x00008CA0u}, {"none held", std::nullopt}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        make_plain();
        dimmer->bus_command(page_command::read);
        ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
        if (r.held) held().set_parameter_u32(11, *r.held);
        else held().clear_parameter_cells_4(11);
        auto* edit = dynamic_cast<settings_t*>(get_device_settings(*bench->device));
        ASSERT_TRUE(edit);
        edit->set_parameter_u32(11, 0x12345678u);
        dimmer->bus_command(page_command::apply);
        ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
        EXPECT_EQ(held().has_parameters(11, 4), r.held.has_value());
        if (r.held) EXPECT_EQ(held().get_parameter_u32(11), *r.held);
        dimmer.reset();
        bench.reset();
    }
}

// Plain DALI-2 gear settings under the page become dimmer settings with
// the DALI-2 part kept; a device of another settings class or none is
// refused with its error.
TEST_F(DimmerDevicePage, PlainDali2SettingsBecomeDimmerSettings)
{
    make_plain();
    auto plain = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    plain->set_parameter(7, 200);  // MAX LEVEL
    bench->device->settings = plain;
    settings_t& made = dimmer->get_dimmer_settings();
    EXPECT_EQ(bench->device->settings.get(), &made);
    EXPECT_EQ(made.get_parameter(7), 200);
    EXPECT_NE(dynamic_cast<settings_t*>(get_device_settings(*bench->device)), nullptr) << "the edit copy is of that class too";

    const auto error_of = [&] {
        try {
            dimmer->get_dimmer_settings();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("none");
    };
    struct other_settings : BaseDeviceSettings {
        std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<other_settings>(*this); }
        bool assign(const BaseDeviceSettings&) override { return false; }
    };
    bench->device->settings = std::make_shared<other_settings>();
    EXPECT_EQ(error_of(), "missing device settings");
    DALI2DimmersPage empty;
    try {
        empty.get_dimmer_settings();
        ADD_FAILURE() << "no device";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "missing selected device");
    }
    bench->device->settings = std::make_shared<settings_t>();
}

TEST_F(CompositePage, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    make({1, 2, 6});
    read();
    find<QSlider>("level_slider_2")->setValue(170);
    page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "dali2_multichannel_dimmer_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

}  // namespace

TEST_F(DimmerDevicePage, TheActualLevelShowsAsPercentAndLevel)
{
    make_plain();
    DALI_DAPToolsPanel* tools = dimmer->tools_panel();
    ASSERT_NE(tools, nullptr);
    const device_ptr d = bench->device;
    d->set_valid(device_valid::actual_level);
    // Arc power 255 is MASK (IEC 62386-102), no percentage.
    const std::pair<uint8_t, const char*> rows[] = {{254, "100% (254)"}, {0, "0% (0)"}, {255, "MASK (255)"}};
    for (const auto& [level, text] : rows) {
        d->actual_level = level;
        dimmer->show_actual_level();
        EXPECT_EQ(tools->level_label()->text().toStdString(), text);
    }
}

// A Read the driver no longer answers leaves the page's controls off, the
// group buttons among them, though the cells of the earlier read are still
// held; the next Read that is answered puts them back in use.
TEST_F(DimmerDevicePage, AFailedReadLeavesTheGroupButtonsOff)
{
    make_plain();
    dimmer->bus_command(page_command::read);
    ASSERT_EQ(dimmer->operation_result, 1) << wstring_to_utf8(dimmer->last_message());
    ASSERT_TRUE(dimmer->group_button(0)->isEnabled());
    const std::pair<uint8_t, bool> rows[] = {{first_address + 20, false}, {first_address, true}};
    for (const auto& [address, answers] : rows) {
        SCOPED_TRACE(answers ? "answered" : "not answered");
        twin->set_part_short_address(0, address);
        dimmer->bus_command(page_command::read);
        EXPECT_EQ(dimmer->operation_result != 0, answers);
        for (int g : {0, 15}) EXPECT_EQ(dimmer->group_button(g)->isEnabled(), answers) << g;
    }
}

// The driver's level slider covers the whole arc power range, 0..254, even
// with a physical minimum of 170 (10 %) known; a typed percentage moves it
// along the logarithmic curve of IEC 62386-102, and a text that is no
// number leaves it.
TEST_F(DimmerDevicePage, TheLevelSliderRunsFromOffToFullWhateverThePhysicalMinimum)
{
    make_plain();
    for (const auto& s : {bench->device->settings, bench->device->settings_backup})
        static_cast<settings_t&>(*s).set_parameter(5, 170);
    // Shown again, as when the device is selected in the tree, and the
    // tools refreshed, as after an answer to the level poll.
    dimmer->activate(bench->device->id, bench->network);
    DALI_DAPToolsPanel* tools = dimmer->tools_panel();
    ASSERT_NE(tools, nullptr);
    tools->update_device_view();
    EXPECT_EQ(tools->slider()->minimum(), 0);
    EXPECT_EQ(tools->slider()->maximum(), 254);
    CEdit_new* edit = tools->level_edit();
    const std::pair<const char*, int> rows[] = {{"100", 254}, {"0", 0}, {"0.1", 1}, {"1", 85}, {"10", 170}};
    for (const auto& [text, position] : rows) {
        edit->setText(text);
        emit edit->textEdited(edit->text());
        EXPECT_EQ(tools->slider()->value(), position) << text;
    }
    edit->setText("x");
    emit edit->textEdited(edit->text());
    EXPECT_EQ(tools->slider()->value(), 170) << "a text that is no number leaves the slider";
}
