// The multi-channel dimmer's composite sub-page on the simulated four-
// channel dimmer: Read takes bank 3 and the channel configuration bank it
// names; choosing colour dim writes the mode, the enable mask and the
// broadcast mask from cell 4 and takes the parts of channels 3 and 4 out of
// the tree; no channel enabled is refused; a device not read gets the
// default images.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "configurator/pages/colour_gear/multichannel_dimmer/multichannel_subpage.h"
#include "configurator/pages/framework/composite_page.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/simulation/sim_dali1_mc_dimmer.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"

namespace {

using namespace multichannel_images;
constexpr uint8_t config_bank = 5;

struct multichannel_bench {
    explicit multichannel_bench(int channels = 4, uint8_t mode = 0)
    {
        page_test_app();
        bus->slow_mode = false;
        auto d = std::make_unique<SimDALIMCDimmer>();
        d->variant = channels == 2 ? 1 : 10;
        d->channel_short_address = {5, 6, 7, 8};
        for (int c = channels; c < 4; ++c) d->channel_short_address[static_cast<size_t>(c)] = 255;
        std::vector<uint8_t> bank3(15, 0), config(12, 0);
        bank3[0] = 14;
        bank3[2] = 0xFF;
        bank3[12] = config_bank;
        config[0] = 11;
        config[2] = 0xFF;
        config[4] = mode;
        config[5] = static_cast<uint8_t>((1u << channels) - 1);
        config[7] = 0xE4;
        config[8] = 10;
        config[9] = 20;
        config[10] = 30;
        config[11] = 40;
        d->bank_at(3).bytes = bank3;
        d->bank_at(config_bank).bytes = config;
        twin = d.get();
        bus->add_device(std::move(d));
        network->set_bus_interface(bus);
        for (int channel = 1; channel <= channels; ++channel) {
            device_ptr part = network->get_or_add_sub_device(0, 4 + channel, device_class::control_gear);
            part->short_address = 4 + channel;
            part->features = channel;
            part->type = 269;
            part->firmware = 0x0302;
            part->ident_low = 77;
            part->info_block[0] = static_cast<uint8_t>(channels);
            part->set_valid(device_valid::firmware | device_valid::part_count);
            part->settings = std::make_shared<BaseClass0_DeviceSettings>();
            parts.push_back(part);
        }
        shown = parts[0];
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page = std::make_unique<DALIMCHDimmersCompositePageV3>(nullptr, [this] { return shown; });
        page->warn = [this](const std::wstring& text) { warnings.push_back(text); };
    }
    ~multichannel_bench()
    {
        page.reset();
        set_io_document_networks(nullptr);
    }
    MultiChannelDimmer_DeviceSettings* held() const
    {
        return dynamic_cast<MultiChannelDimmer_DeviceSettings*>(shown->settings.get());
    }
    void read()
    {
        ASSERT_TRUE(page->do_read_device());
        page->on_after_read();
    }

    std::shared_ptr<logging_bus> bus = std::make_shared<logging_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    std::vector<device_ptr> parts;
    device_ptr shown;
    SimDALIMCDimmer* twin = nullptr;
    std::vector<std::wstring> warnings;
    std::unique_ptr<DALIMCHDimmersCompositePageV3> page;
};

TEST(MultichannelSubpage, ReadShowsTheConfigurationAndColourDimLeavesTwoParts)
{
    multichannel_bench t;
    t.read();
    ASSERT_TRUE(t.held()) << "the part's plain settings were taken over";
    EXPECT_TRUE(flags(*t.held()) & config_known);
    EXPECT_TRUE(t.page->independent->isChecked());
    EXPECT_EQ(t.page->colour_dim->text(), "Colour&&Dim");
    EXPECT_TRUE(t.page->vor2ezir_mode->isHidden()) << "four channels";
    for (QCheckBox* box : t.page->enable_boxes) {
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(box->isEnabled());
    }
    EXPECT_EQ(t.page->white_point_sliders[3]->value(), 40);
    EXPECT_FALSE(t.page->white_points_box->isEnabled()) << "white points in colour dim only";
    EXPECT_EQ(t.page->level_boxes[2]->title(), "Channel 3 Control (A7)");

    // "Übernehmen" sends DIRECT ARC POWER to that channel's part alone.
    t.page->level_sliders[1]->setValue(200);
    t.bus->clear();
    t.page->level_buttons[1]->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    ASSERT_EQ(t.bus->log().size(), 1u);
    EXPECT_EQ(t.bus->log()[0].word, 0x0CC8) << "short address 6, level 200";

    t.page->colour_dim->click();
    EXPECT_TRUE(t.page->modified);
    EXPECT_FALSE(t.page->enable_boxes[0]->isEnabled());
    EXPECT_FALSE(t.page->white_points_box->isEnabled()) << "the white points follow the written mode";
    ASSERT_TRUE(t.page->store_to_settings());
    t.bus->clear();
    ASSERT_TRUE(t.page->do_write_device());
    // Bank 5 from cell 4: mode 1, channels 1 and 2, no broadcast mask, the
    // output byte (four cells: the device was not in colour dim before).
    std::vector<uint8_t> written;
    bool bank = false;
    for (const logging_bus::frame& f : t.bus->distinct()) {
        if (f.word == (0xC300 | config_bank)) bank = true;
        if ((f.word >> 8) == 0xC7 && (f.word & 0xFF) != 0x55 && (f.word & 0xFF) != 0xFF)
            written.push_back(static_cast<uint8_t>(f.word));
    }
    EXPECT_TRUE(bank);
    EXPECT_EQ(written, (std::vector<uint8_t>{0x01, 0x03, 0x00, 0xE4}));
    t.page->on_after_write();
    EXPECT_EQ(config_byte(*t.held(), mode_cell, 0), 1);
    EXPECT_TRUE(t.page->white_points_box->isEnabled()) << "colour dim written";
    EXPECT_EQ(t.page->level_boxes[0]->title(), "Intensity Control (A5)");
    EXPECT_EQ(t.page->level_boxes[1]->title(), "Colour Control (A6)");
    EXPECT_TRUE(t.page->share_edit->isHidden()) << "channel 2's slider lines up with channel 1's";
    EXPECT_TRUE(t.page->share_unit->isHidden());
    EXPECT_EQ(t.page->level_units[1]->text(), "");
    EXPECT_EQ(t.network->filter_subdevices([](const device_ptr&) { return true; }).size(), 2u)
        << "the parts of channels 3 and 4 left the tree";

    // Independent channels again, with channels 3 and 4 no longer there.
    t.page->independent->click();
    for (QCheckBox* box : t.page->enable_boxes) box->setChecked(true);
    ASSERT_TRUE(t.page->store_to_settings());
    t.page->on_after_write();
    ASSERT_EQ(t.warnings.size(), 1u);
    EXPECT_NE(t.warnings[0].find(L"Not all subdevices"), std::wstring::npos);
}

TEST(MultichannelSubpage, NoEnabledChannelIsRefusedAndDefaultsStartIndependent)
{
    multichannel_bench t;
    t.read();
    for (QCheckBox* box : t.page->enable_boxes) box->setChecked(false);
    EXPECT_FALSE(t.page->store_to_settings());

    multichannel_bench offline;
    offline.page->prepare_defaults();
    offline.page->fetch_settings();
    offline.page->load_from_settings();
    ASSERT_TRUE(offline.held());
    EXPECT_TRUE(flags(*offline.held()) & defaults);
    EXPECT_TRUE(offline.page->independent->isChecked());
    EXPECT_EQ(config_byte(*offline.held(), enable_cell, 0), 0x0F);
    const std::vector<int> points{offline.page->white_point_sliders[0]->value(), offline.page->white_point_sliders[1]->value(),
                                  offline.page->white_point_sliders[2]->value(), offline.page->white_point_sliders[3]->value()};
    EXPECT_EQ(points, (std::vector<int>{0, 0, 0, 254})) << "255 kept at the slider's end";
    // A read then starts from nothing.
    ASSERT_TRUE(offline.page->do_read_device());
    EXPECT_FALSE(flags(*offline.held()) & defaults);
    EXPECT_EQ(config_byte(*offline.held(), 8, 0), 10);
}

// Tunable white on two channels: channel 2's slider mixes both, its edit
// and channel 1's show the linear shares, and either edit moves it.
// The controls of channels 3 and 4 follow the channel count: the output
// row, the broadcast and enable boxes and the whole white-point row (label,
// slider, value) are on for a channel the device has and off otherwise.
TEST(MultichannelSubpage, TheThirdAndFourthChannelsControlsFollowTheCount)
{
    struct count_case {
        int channels;
        bool third, fourth;
    };
    for (const count_case& c : {count_case{2, false, false}, count_case{3, true, false}, count_case{4, true, true}}) {
        SCOPED_TRACE(c.channels);
        multichannel_bench t(c.channels);
        t.read();
        for (size_t n : {size_t{2}, size_t{3}}) {
            SCOPED_TRACE(n + 1);
            const bool on = n == 2 ? c.third : c.fourth;
            for (QWidget* w : {static_cast<QWidget*>(t.page->output_labels[n]), static_cast<QWidget*>(t.page->output_combos[n]),
                               static_cast<QWidget*>(t.page->broadcast_boxes[n]), static_cast<QWidget*>(t.page->enable_boxes[n]),
                               static_cast<QWidget*>(t.page->white_point_labels[n]),
                               static_cast<QWidget*>(t.page->white_point_sliders[n]),
                               static_cast<QWidget*>(t.page->white_point_edits[n])})
                EXPECT_EQ(w->isEnabledTo(w->parentWidget()), on) << w->metaObject()->className();
        }
    }
}

// The channel captions and the mode texts come from the string table: a
// translated table shows in the boxes, the output lists, the level groups'
// titles and the colour-dim radio button.
TEST(MultichannelSubpage, TheTextsComeFromTheStringTable)
{
    const table_texts texts({{707, "Kanal %d"},
                             {799, "Farbtemperatur (A%d)"},
                             {800, "Helligkeit (A%d)"},
                             {801, "Kanal %d Steuerung (A%d)"},
                             {802, "Farbe (A%d)"},
                             {815, "Farbe und Helligkeit"},
                             {816, "Weißton"}});
    struct text_case {
        int channels;
        uint8_t mode;
        const char* radio;
        std::vector<const char*> titles;  // of the level groups shown, channel 1 first
    };
    const text_case cases[] = {
        {4, 0, "Farbe und Helligkeit", {"Kanal 1 Steuerung (A5)", "Kanal 2 Steuerung (A6)", "Kanal 3 Steuerung (A7)", "Kanal 4 Steuerung (A8)"}},
        {4, 1, "Farbe und Helligkeit", {"Helligkeit (A5)", "Farbe (A6)"}},
        {2, 1, "Weißton", {"Helligkeit (A5)", "Farbtemperatur (A6)"}},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, mode " + std::to_string(c.mode));
        multichannel_bench t(c.channels, c.mode);
        t.read();
        EXPECT_EQ(t.page->enable_boxes[2]->text(), "Kanal 3");
        EXPECT_EQ(t.page->output_combos[0]->itemText(3), "Kanal 4");
        EXPECT_EQ(t.page->colour_dim->text(), QString::fromUtf8(c.radio));
        for (size_t n = 0; n < c.titles.size(); ++n)
            EXPECT_EQ(t.page->level_boxes[n]->title(), QString::fromUtf8(c.titles[n])) << n + 1;
    }
}

TEST(MultichannelSubpage, TunableWhiteOnTwoChannelsShowsBothShares)
{
    multichannel_bench t(2, 1);
    t.read();
    EXPECT_EQ(t.page->colour_dim->text(), "Tunable White");
    EXPECT_EQ(t.page->level_boxes[1]->title(), "Colour Temp Control (A6)");
    ASSERT_FALSE(t.page->share_edit->isHidden());
    EXPECT_FALSE(t.page->share_unit->isHidden());
    EXPECT_FALSE(t.page->channel2_label->isHidden());
    EXPECT_EQ(t.page->level_units[1]->text(), "%");
    // The slider sits between channel 1's share and channel 2's.
    QLayout* row = t.page->level_boxes[1]->layout();
    EXPECT_LT(row->indexOf(t.page->share_unit), row->indexOf(t.page->level_sliders[1]));
    EXPECT_LT(row->indexOf(t.page->level_sliders[1]), row->indexOf(t.page->level_edits[1]));
    t.page->level_sliders[1]->setValue(127);
    EXPECT_EQ(t.page->level_edits[1]->text(), "50.0");
    EXPECT_EQ(t.page->share_edit->text(), "50.0");
    // 70 % of 254 is 177.8, 25 % is 63.5: the nearest positions.
    t.page->share_edit->textEdited("30");
    EXPECT_EQ(t.page->level_sliders[1]->value(), 178);
    EXPECT_EQ(t.page->level_edits[1]->text(), "70.0");
    t.page->level_edits[1]->textEdited("25");
    EXPECT_EQ(t.page->level_sliders[1]->value(), 64);
    EXPECT_EQ(t.page->share_edit->text(), "75.0");
}

// The level edits follow the mix mode and the channel count: raw positions
// where the device mixes by level (channel 2's colour with a count other
// than two, channel 1 in Vor2Ezir on two channels), else the percent on the
// DALI curve (IEC 62386-102: level 200 is 22.89 %, 253 is 97.31 %, shown
// with one decimal from 95 %; 50 % is level 229). Tunable white on two
// channels reads channel 2's share x as the nearest position to
// x × 254 / 100: 3.1 (7.874) is 8, the position that shows as 3.1, -0.1
// (-0.254) is 0 and -0.3 (-0.762) lies outside 0..254. The level typed is
// the level "Übernehmen" sends.
TEST(MultichannelSubpage, LevelEditsFollowTheMixModeAndTheChannelCount)
{
    struct slider_case {
        int channels;
        uint8_t mode;
        size_t channel;  // 0: channel 1 (1238 / 1111), 1: channel 2 (1237 / 1990)
        int position;
        const char* shown;
    };
    const slider_case slider_cases[] = {
        {2, 2, 0, 200, "200"},     {4, 0, 0, 200, "22.89"},  {4, 0, 0, 253, "97.3"}, {4, 0, 0, 254, "100"},
        {4, 1, 0, 253, "97.3"},    {4, 1, 1, 200, "200"},    {4, 0, 1, 200, "22.89"},
    };
    for (const slider_case& c : slider_cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, mode " + std::to_string(c.mode) + ", position " +
                     std::to_string(c.position));
        multichannel_bench t(c.channels, c.mode);
        t.read();
        t.page->level_sliders[c.channel]->setValue(c.position);
        EXPECT_EQ(t.page->level_edits[c.channel]->text(), c.shown);
    }

    struct edit_case {
        int channels;
        uint8_t mode;
        size_t channel;
        const char* typed;
        int position;  // -1: the slider stays where it was
    };
    const edit_case edit_cases[] = {
        {2, 2, 0, "50", 50},    {2, 2, 0, "300", 254},   {2, 2, 0, "-7", 0},     {2, 2, 0, "12.5", -1},
        {2, 2, 0, "abc", -1},   {4, 0, 0, "50", 229},    {4, 1, 1, "120", 120},  {4, 1, 1, "254.7", 254},
        {4, 1, 1, "255", -1},   {4, 0, 1, "50", 229},    {2, 1, 1, "3.1", 8},    {2, 1, 1, "-0.1", 0},
        {2, 1, 1, "-0.3", -1},  {2, 1, 1, "100.1", 254}, {2, 1, 1, "100.3", -1},
    };
    for (const edit_case& c : edit_cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, mode " + std::to_string(c.mode) + ", typed " + c.typed);
        multichannel_bench t(c.channels, c.mode);
        t.read();
        t.page->level_sliders[c.channel]->setValue(17);
        t.page->level_edits[c.channel]->setText(c.typed);
        t.page->level_edits[c.channel]->textEdited(c.typed);
        EXPECT_EQ(t.page->level_sliders[c.channel]->value(), c.position < 0 ? 17 : c.position);
        EXPECT_EQ(t.page->level_edits[c.channel]->text(), c.typed) << "the typed text stays";
        if (c.position < 0) continue;
        t.bus->clear();
        t.page->level_buttons[c.channel]->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        ASSERT_EQ(t.bus->log().size(), 1u);
        const uint16_t address_byte = static_cast<uint16_t>((5 + c.channel) << 1);
        EXPECT_EQ(t.bus->log()[0].word, address_byte << 8 | c.position) << "DIRECT ARC POWER";
    }

    // Channel 1's share acts in every mix mode, not only with two channels.
    for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(mode);
        multichannel_bench t(4, mode);
        t.read();
        t.page->level_sliders[1]->setValue(17);
        t.page->share_edit->textEdited("30");
        EXPECT_EQ(t.page->level_sliders[1]->value(), mode == 0 ? 17 : 178);
        if (mode != 0) EXPECT_EQ(t.page->level_edits[1]->text(), "70.0");
        // Channel 1 at 100.1 % leaves -0.1 % to channel 2: position 0.
        t.page->share_edit->textEdited("100.1");
        EXPECT_EQ(t.page->level_sliders[1]->value(), mode == 0 ? 17 : 0);
    }
}

// A white point can be typed: the slider takes its whole part, the edit
// keeps the text, the page is modified and the white point is stored.
TEST(MultichannelSubpage, AWhitePointCanBeTyped)
{
    multichannel_bench t(4, 1);
    t.read();
    QLineEdit* edit = t.page->white_point_edits[2];
    EXPECT_FALSE(edit->isReadOnly());
    t.page->modified = false;
    struct typed_case {
        const char* text;
        int position;
    };
    for (const typed_case c : {typed_case{"120.6", 120}, typed_case{"0", 0}, typed_case{"254", 254},
                               typed_case{"255", 254}, typed_case{"x", 254}}) {
        SCOPED_TRACE(c.text);
        edit->setText(c.text);
        edit->textEdited(c.text);
        EXPECT_EQ(t.page->white_point_sliders[2]->value(), c.position);
        EXPECT_EQ(edit->text(), c.text);
    }
    edit->setText("99");
    edit->textEdited("99");
    EXPECT_TRUE(t.page->modified);
    ASSERT_TRUE(t.page->store_to_settings());
    EXPECT_EQ(config(t.page->working)[first_white_point_cell + 2], 99);
}

// The output combos stay hidden; a channel another output holds moves that
// output to the first free channel, and nothing moves without one.
TEST(MultichannelSubpage, OutputAssignmentKeepsEveryChannelOnce)
{
    multichannel_bench t;
    t.read();
    EXPECT_TRUE(t.page->outputs_box->isHidden());
    ASSERT_EQ(t.page->output_combos[0]->count(), 4);
    EXPECT_EQ(t.page->output_combos[3]->itemText(3), "Channel 4");
    const auto choose = [&t](std::array<int, 4> start, size_t k, int value) {
        for (size_t n = 0; n < 4; ++n) t.page->output_combos[n]->setCurrentIndex(start[n]);
        t.page->output_combos[k]->setCurrentIndex(value);
        t.page->assign_output(k);
        std::array<int, 4> out{};
        for (size_t n = 0; n < 4; ++n) out[n] = t.page->output_combos[n]->currentIndex();
        return out;
    };
    EXPECT_EQ(choose({0, 1, 2, 3}, 3, 0), (std::array<int, 4>{3, 1, 2, 0}));
    EXPECT_EQ(choose({0, 1, -1, -1}, 2, 1), (std::array<int, 4>{0, 2, 1, -1})) << "the smallest free channel";
    EXPECT_EQ(choose({0, 1, 2, -1}, 3, 2), (std::array<int, 4>{0, 1, 3, 2}));
    EXPECT_EQ(choose({0, 1, -1, -1}, 2, 3), (std::array<int, 4>{0, 1, 3, -1})) << "no other holds it";
    t.page->disable_controls();
    t.page->enable_controls();
    EXPECT_FALSE(t.page->outputs_box->isEnabled()) << "enabling leaves the outputs alone";
}

// Colour dim shown from channel 3's part: that part leaves the tree and the
// host page goes on with channel 1's.
TEST(MultichannelSubpage, ThePageGoesOnWithTheFirstKeptPartWhenItsOwnLeaves)
{
    multichannel_bench t;
    DALICompositePage host;
    host.activate(t.parts[2]->id, t.network);
    ASSERT_EQ(host.get_device(), t.parts[2]);
    t.shown = t.parts[2];
    DALIMCHDimmersCompositePageV3 page(nullptr, [&host] { return host.get_device(); });
    page.parent_page = &host;
    page.warn = [&t](const std::wstring& text) { t.warnings.push_back(text); };
    ASSERT_TRUE(page.do_read_device());
    page.on_after_read();
    page.colour_dim->click();
    ASSERT_TRUE(page.store_to_settings());
    ASSERT_TRUE(page.do_write_device());
    page.on_after_write();
    EXPECT_EQ(host.device_id, t.parts[0]->id);
    EXPECT_EQ(host.get_device(), t.parts[0]);
    EXPECT_EQ(t.network->filter_subdevices([](const device_ptr&) { return true; }).size(), 2u);
    EXPECT_TRUE(t.warnings.empty());
}

// The device-type list is taken anew on every read of the sub-page: the
// composite page that hosts it asks the part shown for its device types
// (QUERY DEVICE TYPE, 153) before the sub-page reads bank 3 (DTR1 := 3).
TEST(MultichannelSubpage, EveryReadTakesTheDeviceTypesBeforeTheBanks)
{
    static const bool once = [] {
        install_multichannel_subpage();
        return true;
    }();
    (void)once;
    multichannel_bench t;
    DALICompositePage host;
    host.activate(t.parts[1]->id, t.network);
    ASSERT_NE(dynamic_cast<DALIMCHDimmersCompositePageV3*>(host.current_subpage()), nullptr);
    // The twin leaves the query unanswered: the part answers LED gear (6).
    t.bus->intercept = [](uint16_t word) -> std::optional<int> {
        return word == 0x0D99 ? std::optional<int>(6) : std::nullopt;
    };
    ASSERT_EQ(host.do_read_device(), 1);
    const std::vector<logging_bus::frame> log = t.bus->log();
    const auto at = [&](uint16_t word) {
        return std::find_if(log.begin(), log.end(), [word](const logging_bus::frame& f) { return f.word == word; });
    };
    const auto types = at(0x0D99);  // part at short address 6
    const auto bank3 = at(0xC303);
    ASSERT_NE(types, log.end());
    ASSERT_NE(bank3, log.end());
    EXPECT_LT(types - log.begin(), bank3 - log.begin());
    std::vector<uint8_t> listed;
    t.parts[1]->get_device_type_list(listed);
    EXPECT_EQ(listed, std::vector<uint8_t>{6});
}

// Before any load the four level groups carry their dialog captions:
// channel 2's is the colour group.
TEST(MultichannelSubpage, TheLevelGroupsStartWithTheirOwnCaptions)
{
    multichannel_bench t;
    const std::array<const char*, 4> titles{"Set Intensity", "Set Colour", "Set Intensity", "Set Intensity"};
    for (size_t n = 0; n < 4; ++n) EXPECT_EQ(t.page->level_boxes[n]->title(), titles[n]) << "channel " << n + 1;
}

// The sub-page's own read asks the part shown for its device types (QUERY
// DEVICE TYPE, 153, then QUERY NEXT DEVICE TYPE, 167, until 254) before it
// reads bank 3 (DTR1 := 3), and the part keeps the list it answered.
TEST(MultichannelSubpage, TheSubpageReadTakesTheDeviceTypesBeforeBank3)
{
    struct types_case {
        std::vector<int> answers;  // to QUERY DEVICE TYPE, then to each QUERY NEXT DEVICE TYPE
        std::vector<uint8_t> listed;
    };
    const std::vector<types_case> cases{{{6}, {6}}, {{255, 6, 8, 254}, {6, 8}}};
    for (const types_case& c : cases) {
        multichannel_bench t;
        size_t next = 0;
        t.bus->intercept = [&](uint16_t word) -> std::optional<int> {
            if (word == 0x0B99 || word == 0x0BA7) return next < c.answers.size() ? c.answers[next++] : -2;
            return std::nullopt;
        };
        ASSERT_TRUE(t.page->do_read_device());
        const std::vector<logging_bus::frame> log = t.bus->log();
        const auto at = [&](uint16_t word) {
            return std::find_if(log.begin(), log.end(), [word](const logging_bus::frame& f) { return f.word == word; });
        };
        const auto types = at(0x0B99);  // part at short address 5
        const auto bank3 = at(0xC303);
        ASSERT_NE(types, log.end());
        ASSERT_NE(bank3, log.end());
        EXPECT_LT(types - log.begin(), bank3 - log.begin());
        EXPECT_EQ(next, c.answers.size());
        std::vector<uint8_t> listed;
        t.parts[0]->get_device_type_list(listed);
        EXPECT_EQ(listed, c.listed);
    }
}

// After a read that failed the channel level controls are off with the rest
// of the page: "Übernehmen" sends no DIRECT ARC POWER to a device whose
// state is unknown; the next good read turns them on again.
TEST(MultichannelSubpage, AFailedReadLeavesNoLevelToSend)
{
    static const bool once = [] {
        install_multichannel_subpage();
        return true;
    }();
    (void)once;
    multichannel_bench t;
    DALICompositePage host;
    host.activate(t.parts[1]->id, t.network);
    auto* sub = dynamic_cast<DALIMCHDimmersCompositePageV3*>(host.current_subpage());
    ASSERT_NE(sub, nullptr);
    const auto answer_types = [&t](bool answer) {
        t.bus->intercept = [answer](uint16_t word) -> std::optional<int> {
            return word == 0x0D99 && answer ? std::optional<int>(6) : std::nullopt;
        };
    };
    batch_read_active = true;  // the failure's message box is not shown
    answer_types(true);
    host.read_device();
    ASSERT_NE(host.operation_result, 0);
    EXPECT_TRUE(sub->level_buttons[0]->isEnabled());
    sub->level_sliders[1]->setValue(200);
    t.bus->clear();
    sub->level_buttons[1]->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    ASSERT_EQ(t.bus->log().size(), 1u);
    // DIRECT ARC POWER (address byte with bit 0 clear), level 200.
    EXPECT_EQ(t.bus->log()[0].word & 0x01FF, 0x00C8);

    answer_types(false);  // the part no longer answers: the read fails
    host.read_device();
    ASSERT_EQ(host.operation_result, 0);
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_FALSE(sub->level_buttons[n]->isEnabled()) << n;
        EXPECT_FALSE(sub->level_sliders[n]->isEnabled()) << n;
    }
    t.bus->clear();
    sub->level_buttons[1]->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.bus->log().empty()) << "a level after a failed read";

    answer_types(true);
    host.read_device();
    batch_read_active = false;
    ASSERT_NE(host.operation_result, 0);
    EXPECT_TRUE(sub->level_buttons[1]->isEnabled());
    EXPECT_TRUE(sub->level_sliders[1]->isEnabled());
}

}  // namespace

// The direct level controls carry their dialog item ids: per channel its
// slider, edit and "Übernehmen", channel 1's share of the mixed mode, and
// the white points.
TEST(MultichannelSubpage, TheDirectLevelControlsCarryTheirIds)
{
    multichannel_bench t;
    DALIMCHDimmersCompositePageV3& page = *t.page;
    std::vector<std::pair<int, QWidget*>> items = {
        {1238, page.level_sliders[0]}, {1237, page.level_sliders[1]}, {1243, page.level_sliders[2]},
        {1244, page.level_sliders[3]}, {1111, page.level_edits[0]},   {1990, page.level_edits[1]},
        {1113, page.level_edits[2]},   {1114, page.level_edits[3]},   {1261, page.level_buttons[0]},
        {1403, page.level_buttons[1]}, {1262, page.level_buttons[2]}, {1263, page.level_buttons[3]},
        {1112, page.share_edit}};
    for (int n = 0; n < 4; ++n) {
        items.push_back({1239 + n, page.white_point_sliders[static_cast<size_t>(n)]});
        items.push_back({1565 + n, page.white_point_edits[static_cast<size_t>(n)]});
    }
    for (const auto& [id, widget] : items) {
        SCOPED_TRACE(id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(find_dlg_item(&page, id), widget);
    }
}

// The other items of the dialog are found by their ids too, each with its
// caption: the groups, the mode radios, both check-box rows (channel 1..4),
// the output labels and combos, the white-point labels and the units and
// names beside the level controls.
TEST(MultichannelSubpage, TheDialogsOtherItemsCarryTheirIds)
{
    multichannel_bench t;
    DALIMCHDimmersCompositePageV3& page = *t.page;
    const auto caption = [](const QWidget* w) -> QString {
        if (const auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
        if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
        return qobject_cast<const QComboBox*>(w) ? QString("(combo)") : QString("?");
    };
    const std::vector<std::pair<int, QString>> items = {
        {1961, "Operating Mode"}, {1959, QString::fromUtf8("Unabhängige Kanäle")}, {1989, "Colour Dim"},
        {2001, "Vor2Ezir"}, {1966, "Disable Broadcast  for Arc and Config"}, {1583, "Channel 1"},
        {1581, "Channel 2"}, {1579, "Channel 3"}, {1582, "Channel 4"}, {1965, "Channel Enable"},
        {1580, "Channel 1"}, {1584, "Channel 2"}, {1585, "Channel 3"}, {1586, "Channel 4"},
        {1967, "Channel Outputs Assignment"}, {1995, "Output 1:"}, {1996, "Output 2:"}, {1997, "Output 3:"},
        {1998, "Output 4:"}, {1999, "(combo)"}, {1599, "(combo)"}, {1600, "(combo)"}, {1601, "(combo)"},
        {1968, "Channel White Points"}, {1991, "1:"}, {1992, "2:"}, {1993, "3:"}, {1994, "4:"},
        {1963, "Set Intensity"}, {2000, "%"}, {1956, "Set Colour"}, {1974, "Channel 1"}, {1975, "Channel 2"},
        {1964, "%"}, {1957, "%"}, {1973, "Set Intensity"}, {1960, "%"}, {1976, "Set Intensity"}, {1962, "%"}};
    for (const auto& [id, text] : items) {
        SCOPED_TRACE(id);
        const QWidget* w = find_dlg_item(&page, id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(caption(w), text);
    }
}

// A configuration bank whose cell 0 (its last accessible cell) does not
// answer while cells 3..11 do: the image runs up to the last cell that
// answered, as the LED dimmer page keeps the same shared image, the silent
// ones before it 0, and the page still shows what answered. No cell that
// was never read is kept as a value.
TEST(MultichannelSubpage, AConfigurationBankWithoutItsCell0KeepsTheCellsThatAnswered)
{
    multichannel_bench t;
    int dtr0 = -1, dtr1 = -1;
    t.bus->intercept_with_dtr = [&](uint16_t word, int dtr) -> std::optional<int> {
        if (dtr >= 0) dtr0 = dtr;
        if ((word >> 8) == 0xA3) dtr0 = word & 0xFF;  // DTR0
        if ((word >> 8) == 0xC3) dtr1 = word & 0xFF;  // DTR1
        // READ MEMORY LOCATION to short address 5 at cell 0 of the bank.
        if (word == 0x0BC5 && dtr0 == 0 && dtr1 == config_bank) return -2;
        return std::nullopt;
    };
    t.read();
    ASSERT_TRUE(flags(*t.held()) & config_known);
    const std::vector<uint8_t>& image = config(*t.held());
    ASSERT_EQ(image.size(), 12u) << "cells 0..11";
    EXPECT_EQ(image[0], 0) << "did not answer";
    EXPECT_EQ(image[5], 0x0F);
    EXPECT_EQ(image[7], 0xE4);
    EXPECT_EQ(image[11], 40);
    EXPECT_EQ(t.page->white_point_sliders[3]->value(), 40);
}

// A click on a slider's channel puts the thumb where it was clicked, on
// the level sliders and on the white-point sliders alike (the white points
// take clicks in colour dim, where they are enabled).
TEST(MultichannelSubpage, AClickOnASlidersChannelPutsTheThumbThere)
{
    const auto click_near_the_end = [](QSlider* slider) {
        const QPointF at(slider->width() * 0.9, slider->height() / 2.0);
        const QPointF global = slider->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &press);
        QCoreApplication::sendEvent(slider, &release);
        QCoreApplication::processEvents();
        return slider->value();
    };
    for (const uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        multichannel_bench t(4, mode);
        t.read();
        t.page->resize(700, 900);
        t.page->setVisible(true);
        QCoreApplication::processEvents();
        std::vector<QSlider*> sliders;
        if (mode == 0)
            sliders.assign(t.page->level_sliders.begin(), t.page->level_sliders.end());
        else
            sliders.assign(t.page->white_point_sliders.begin(), t.page->white_point_sliders.end());
        for (QSlider* slider : sliders) {
            ASSERT_TRUE(slider->isVisible() && slider->isEnabled()) << slider->objectName().toStdString();
            slider->setValue(0);
            EXPECT_GT(click_near_the_end(slider), 200) << slider->objectName().toStdString();
        }
    }
}

// Channel 2's slider: 10 pixels after channel 1's "%" while the two
// channels mix, else its left edge lines up with channel 1's slider.
TEST(MultichannelSubpage, ChannelTwosSliderStartsTenPixelsAfterTheShareOrUnderChannelOnes)
{
    struct row {
        int channels;
        uint8_t mode;
        bool beside_the_share;
    };
    for (const row r : {row{2, 1, true}, row{4, 1, false}, row{4, 0, false}}) {
        multichannel_bench t(r.channels, r.mode);
        t.read();
        t.page->resize(700, 900);
        t.page->setVisible(true);
        QCoreApplication::processEvents();
        const QSlider* slider = t.page->level_sliders[1];
        const int left = slider->mapTo(t.page.get(), QPoint(0, 0)).x();
        if (r.beside_the_share) {
            ASSERT_TRUE(t.page->share_unit->isVisible());
            const int share_right = t.page->share_unit->mapTo(t.page.get(), QPoint(0, 0)).x() + t.page->share_unit->width();
            EXPECT_EQ(left - share_right, 10);
        } else {
            EXPECT_EQ(left, t.page->level_sliders[0]->mapTo(t.page.get(), QPoint(0, 0)).x())
                << r.channels << " channels, mode " << int(r.mode);
        }
    }
}
