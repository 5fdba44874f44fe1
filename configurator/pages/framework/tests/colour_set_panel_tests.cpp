// The colour setting of device-type-8 gear against a simulated colour gear
// (xy, colour temperature and RGBW) on the simulated bus, and the power-up
// panel base.

#include <gtest/gtest.h>

#include <QLabel>

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/addressing/addressing_wizard.h"
#include "configurator/pages/framework/dt8_colour_set_panel.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tc_limits_panel.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"

namespace {

using namespace std::chrono_literals;

namespace features {
inline constexpr uint8_t xy = 0x01, tc = 0x02;
// The channel count sits in the top three bits, so channels(3) is 0x60 and channels(4) is 0x80.
// Counts above 7 do not fit: 8 would be cut to 0 by the cast.
inline constexpr uint8_t channels(int n) { return static_cast<uint8_t>(n << 5); }
}  // namespace features

// One colour gear at short address 5 whose settings carry a colour part
// with the given colour type features and channel colours.
struct colour_bench {
    // type_features and channel_codes go only into the stored settings; the simulated gear keeps
    // its own fixed feature byte. The tests can thus limit what the panel believes is supported
    // without changing the gear. address changes only the device entry, while the gear itself
    // stays at 5.
    explicit colour_bench(uint8_t type_features, std::vector<uint8_t> channel_codes = {}, uint8_t address = 5)
    {
        page_test_app();
        bus->slow_mode = false;
        auto g = std::make_unique<SimMultiDT8Gear>();
        g->colour_image = sim_colour::rgb_image(true);
        // The simulated gear offers xy, Tc and four channels (0x83) in every test, so a colour
        // sent in any of the three modes has somewhere to land.
        g->colour_image[colour_cell::type_features] = 0xFF & (features::xy | features::tc | features::channels(4));
        g->set_short_address(5);
        // The raw pointer is taken before the move, because the unique_ptr is empty once the bus
        // has the gear.
        sim = g.get();
        bus->add_device(std::move(g));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(0, 5, device_class::control_gear);
        // This comes after the lookup under address 5, so a bench built with 255 still has its
        // device entry but no usable short address in it.
        device->short_address = address;
        auto settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        dt8 = get_dt8_settings(*settings);
        dt8->set_colour_type_features(type_features);
        // The codes fill consecutive cells from channel_assignment on: {1, 2, 3, 4} gives channel
        // 0 the code 1 and channel 3 the code 4. With an empty list these cells are not written.
        for (size_t i = 0; i < channel_codes.size(); ++i)
            dt8->set_cell(DALIDT8_DeviceSettings::channel_assignment + i, channel_codes[i]);
        device->settings = settings;
        list.networks.push_back(network);
        // The registration hands out a plain pointer to the list member, so the destructor has to
        // withdraw it before the list is gone.
        set_io_document_networks(&list);
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(device->id, network);
        // The panel is made through the factory registered for its id, so a missing registration
        // fails here too, not only a faulty panel.
        const subpage_factory* make = find_subpage_factory(dt8_rgbwaf_set_tool_panel::panel_id);
        EXPECT_TRUE(make);
        panel = dynamic_cast<dt8_rgbwaf_set_tool_panel*>((*make)(page.get()));
        EXPECT_TRUE(panel);
        // Counts the panel's notifications, so a test can tell that a colour was sent and also
        // that a refused one was not announced.
        panel->colour_sent = [this] { ++sent; };
    }
    ~colour_bench()
    {
        // The page goes first, while the networks are still registered; after this the panel
        // pointer must not be used.
        page.reset();
        set_io_document_networks(nullptr);
    }
    // Stores the colour type as if it had been read from the gear; nothing goes over the bus. The
    // panel takes notice at its next load_from_settings.
    void report(uint8_t type) { dt8->set_actual_colour_type(type); }
    // Waits (bounded) for ACTIVATE and the background command to end.
    bool activated()
    {
        // At most 400 rounds of 5 ms, about two seconds. The address byte 0x0B is short address 5
        // with the command bit set (5 * 2 + 1), so this works only for a gear at 5. The count
        // covers everything recorded since the last clear, so a test that sends twice must call
        // bus->clear() in between, or the earlier ACTIVATE ends the wait at once.
        for (int i = 0; i < 400; ++i) {
            if (bus->count(0x0B, 0xE2) > 0) {
                // ACTIVATE shows up on the bus before the background command has returned; the
                // pause lets it finish before the test reads the gear.
                std::this_thread::sleep_for(10ms);
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Coordinates and colour temperature take two bytes per slot, hence the factor 2 on the slot
    // number.
    uint16_t actual(size_t first) const { return sim->colour_value(first + 2 * colour_cell::slot_actual); }
    // Channel levels are single bytes, with three slots for each channel, so channel k starts 3 *
    // k bytes into the block.
    uint8_t actual_channel(size_t k) const { return sim->colour_byte(colour_cell::rgbwaf + 3 * k + colour_cell::slot_actual); }

    // Members are destroyed from the last to the first, so bus and network outlive the device and
    // the list that refer to them.
    std::shared_ptr<recording_bus> bus = std::make_shared<recording_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    // Not owned: it belongs to the settings object that the device keeps alive.
    DALIDT8_DeviceSettings* dt8 = nullptr;
    // Not owned: the bus holds the gear, and this pointer lets the tests look at its memory
    // directly.
    SimMultiDT8Gear* sim = nullptr;
    std::unique_ptr<CommonDeviceMainPage> page;
    dt8_rgbwaf_set_tool_panel* panel = nullptr;
    int sent = 0;
};

// Sets the text and then reports it as user input, so that the slider and the swatch follow. Tests
// that call setText alone only need the text to be there when set_colour or a picker reads it.
void type_into(CEdit_new* edit, const QString& text)
{
    edit->setText(text);
    edit->user_changed(text);
}

}  // namespace

TEST(ColourSetPanel, TheModeFollowsWhatTheGearSupportsAndReports)
{
    // The reported type picks the mode only if the features allow it. 16 selects xy and 32 colour
    // temperature; 128 asks for channels the third feature-less row lacks, so xy is used instead.
    // With 255, no known type, the channels win if present, else the supported mode is taken.
    // Arrows need at least two modes to step between.
    const struct {
        uint8_t features;
        uint8_t reported;
        int mode;
        bool arrows;
    } cases[] = {
        {features::xy | features::tc, 16, colour_mode::xy, true},
        {features::xy | features::tc, 32, colour_mode::colour_temperature, true},
        {features::xy | features::tc | features::channels(3), 255, colour_mode::rgbwaf, true},
        {features::xy | features::tc, 128, colour_mode::xy, true},
        {features::tc, 255, colour_mode::colour_temperature, false},
        {0, 255, colour_mode::none, false},
    };
    for (const auto& c : cases) {
        // A new bench for each row, because a panel holds on to a mode once it was requested.
        colour_bench b(c.features);
        b.report(c.reported);
        b.panel->load_from_settings(0);
        EXPECT_EQ(b.panel->current_mode(), c.mode) << int(c.features) << " " << int(c.reported);
        EXPECT_EQ(b.panel->arrows_shown(), c.arrows) << int(c.features);
    }
    // The arrows step to the next supported mode and around.
    colour_bench b(features::xy | features::tc);
    b.report(16);
    b.panel->load_from_settings(0);
    b.panel->next_mode();
    EXPECT_EQ(b.panel->current_mode(), colour_mode::colour_temperature) << "RGBWAF is not supported";
    b.panel->next_mode();
    EXPECT_EQ(b.panel->current_mode(), colour_mode::xy);
    b.panel->previous_mode();
    EXPECT_EQ(b.panel->current_mode(), colour_mode::colour_temperature);
    // The settings still report type 16, xy, yet the load keeps colour temperature: a mode chosen
    // with the arrows outranks the reported one.
    b.panel->load_from_settings(0);
    EXPECT_EQ(b.panel->current_mode(), colour_mode::colour_temperature) << "the requested mode stays";

    // An unknown features byte: nothing to set, nothing sent.
    colour_bench unknown(0);
    // The constructor stored a known 0, which the table above already covers; clearing the cell
    // makes the value unknown instead.
    unknown.dt8->clear_cell(DALIDT8_DeviceSettings::colour_type_features);
    unknown.panel->load_from_settings(0);
    EXPECT_EQ(unknown.panel->current_mode(), colour_mode::none);
    EXPECT_FALSE(unknown.panel->set_colour());
}

TEST(ColourSetPanel, ColourTemperatureByKelvinAndSlider)
{
    // Mirek is one million divided by kelvin: 1000000 / 4000 = 250, and 2700 gives 370.4, stored
    // as 370. Zero is accepted and yields 0 instead of a division; negative, empty or non-numeric
    // text yields no value.
    const struct {
        const char* text;
        std::optional<uint16_t> mirek;
    } cases[] = {{"4000", 250}, {"0", 0}, {"2700", 370}, {"warm", std::nullopt}, {"-5", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(dt8_rgbwaf_set_tool_panel::kelvin_text_to_mirek(c.text), c.mirek) << c.text;

    colour_bench b(features::tc);
    b.panel->load_from_settings(0);
    ASSERT_EQ(b.panel->current_mode(), colour_mode::colour_temperature);
    EXPECT_EQ(b.panel->first_slider()->minimum(), 142) << "default limits";
    EXPECT_EQ(b.panel->first_slider()->maximum(), 400);
    EXPECT_EQ(b.panel->first_label()->text(), "Tc:");
    // The slider counts in mirek but runs mirrored: mirek = minimum + maximum - position. At
    // position 142 that is 400 mirek, or 2500 K; at position 400 it is 142 mirek, or 7042 K.
    b.panel->first_slider()->setValue(142);
    EXPECT_EQ(b.panel->first_edit()->text(), "2500") << "the left end is the warm end";
    b.panel->first_slider()->setValue(400);
    EXPECT_EQ(b.panel->first_edit()->text(), "7042");
    type_into(b.panel->first_edit(), "4000");
    // 4000 K is 250 mirek, so the mirrored position is 292.
    EXPECT_EQ(b.panel->first_slider()->value(), 142 + 400 - 250);
    EXPECT_EQ(b.panel->first_edit()->text(), "4000") << "typing is not overwritten by the slider";

    ASSERT_TRUE(b.panel->set_colour());
    // The notification has already arrived when set_colour returns, while the commands themselves
    // run in the background; only activated() tells that the gear has the colour.
    EXPECT_EQ(b.sent, 1) << "the gear tool is told to poll";
    ASSERT_TRUE(b.activated());
    EXPECT_EQ(b.actual(colour_cell::tc), 250);

    // Physical limits known: the slider runs between them.
    b.dt8->set_tc_physical_coolest(153);
    b.dt8->set_tc_physical_warmest(370);
    b.panel->load_from_settings(0);
    EXPECT_EQ(b.panel->first_slider()->minimum(), 153);
    EXPECT_EQ(b.panel->first_slider()->maximum(), 370);
    b.bus->clear();
    b.panel->first_edit()->setText("hot");
    EXPECT_FALSE(b.panel->set_colour());
    // Sending happens in the background, so an unwanted frame could come after set_colour
    // returned; the pause gives it time to appear before the bus is checked.
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(b.bus->sent().empty());
}

TEST(ColourSetPanel, RgbwChannelsTakeTheEntriesInChannelOrder)
{
    colour_bench b(features::channels(4), {1, 2, 3, 4});
    b.panel->load_from_settings(0);
    ASSERT_EQ(b.panel->current_mode(), colour_mode::rgbwaf);
    EXPECT_EQ(b.panel->first_label()->text(), "RGB");
    EXPECT_EQ(b.panel->second_label()->text(), "W");
    // isVisibleTo asks whether the control would show if the panel did, so the check does not
    // depend on the window being on screen.
    EXPECT_TRUE(b.panel->first_slider()->isVisibleTo(b.panel)) << "the hue slider";
    EXPECT_EQ(b.panel->first_slider()->maximum(), 100);
    EXPECT_TRUE(b.panel->second_slider()->isVisibleTo(b.panel)) << "one white channel: its slider";
    // Level 255 is MASK, "no change", so the slider's top position is shown as that word and not
    // as a number.
    b.panel->second_slider()->setValue(255);
    EXPECT_EQ(b.panel->second_edit()->text(), "MASK");
    type_into(b.panel->second_edit(), "64");
    EXPECT_EQ(b.panel->second_slider()->value(), 64);
    b.panel->first_slider()->setValue(50);
    // The slider's middle gives pure green. Its full level is 254, since 255 would mean MASK.
    EXPECT_EQ(b.panel->first_edit()->text(), "0,254,0") << "the hue at the slider";
    type_into(b.panel->first_edit(), "255,128,0");
    EXPECT_FALSE(b.panel->swatch()->fill_colour_known) << "255 is MASK";
    type_into(b.panel->first_edit(), "200,128,0");
    EXPECT_TRUE(b.panel->swatch()->fill_colour_known);
    // The swatch colour has red in the lowest byte: 200 is 0xC8, green 128 is 0x80 and blue is 0.
    EXPECT_EQ(b.panel->swatch()->fill_colour, 0x0080C8u);
    // Runs the slider's handler with the slider still at 50, where the hue would be 0,254,0; the
    // typed text has to survive that.
    b.panel->first_slider_moved();
    EXPECT_EQ(b.panel->first_edit()->text(), "200,128,0") << "a refresh keeps what the user typed";

    // Read before sending, because the test compares these two channels with what the gear held
    // beforehand.
    const uint8_t amber = b.actual_channel(4), free_colour = b.actual_channel(5);
    ASSERT_TRUE(b.panel->set_colour());
    ASSERT_TRUE(b.activated());
    // Amber and free colour go out as MASK: the gear keeps them.
    const uint8_t expected[6] = {200, 128, 0, 64, amber, free_colour};
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(b.actual_channel(k), expected[k]) << k;

    b.bus->clear();
    b.panel->first_edit()->setText("orange");
    EXPECT_FALSE(b.panel->set_colour()) << "an RGB text that does not read sends nothing";

    // Red and green only: no hue slider, and a refresh leaves the entry.
    colour_bench rg(features::channels(2), {1, 2});
    rg.panel->load_from_settings(0);
    EXPECT_EQ(rg.panel->first_label()->text(), "RG");
    EXPECT_FALSE(rg.panel->first_slider()->isVisibleTo(rg.panel));
    EXPECT_FALSE(rg.panel->second_edit()->isVisibleTo(rg.panel));
    rg.panel->first_edit()->setText("10,20,0");
    rg.panel->load_from_settings(0);
    EXPECT_EQ(rg.panel->first_edit()->text(), "10,20,0");
}

TEST(ColourSetPanel, XyEntriesAndThePickers)
{
    // Coordinates count in steps of 1/65536: 0.3127 gives 20493 and 0.3290 gives 21561. The text 1
    // is refused, as 65536 does not fit into 16 bits.
    const struct {
        const char* text;
        std::optional<uint16_t> value;
    } cases[] = {{"0.3127", 20493}, {"0.3290", 21561}, {"1.5", std::nullopt}, {"1", std::nullopt},
                 {"-0.1", std::nullopt}, {"x", std::nullopt}, {"0", 0}};
    for (const auto& c : cases) EXPECT_EQ(dt8_rgbwaf_set_tool_panel::xy_text_to_coordinate(c.text), c.value) << c.text;
    EXPECT_EQ(xy_coordinate_text(0xFFFF), "MASK");

    colour_bench b(features::xy);
    b.panel->load_from_settings(0);
    ASSERT_EQ(b.panel->current_mode(), colour_mode::xy);
    EXPECT_EQ(b.panel->first_edit()->text(), "MASK") << "nothing entered yet";
    EXPECT_EQ(b.panel->first_label()->text(), "X:");
    // Only the second entry reports a change; the swatch is then worked out from both, so x has to
    // be in place first.
    b.panel->first_edit()->setText("0.3127");
    type_into(b.panel->second_edit(), "0.3290");
    EXPECT_TRUE(b.panel->swatch()->fill_colour_known) << "D65 lies inside the gamut";
    ASSERT_TRUE(b.panel->set_colour());
    ASSERT_TRUE(b.activated());
    EXPECT_EQ(b.actual(colour_cell::x), 20493);
    EXPECT_EQ(b.actual(colour_cell::y), 21561);

    // An unreadable coordinate goes out as MASK, which the gear ignores.
    b.bus->clear();
    b.panel->second_edit()->setText("1.5");
    // Unlike an unreadable kelvin or RGB text, an unreadable coordinate does not stop the sending:
    // x still goes out and y keeps its 21561 in the gear.
    ASSERT_TRUE(b.panel->set_colour());
    ASSERT_TRUE(b.activated());
    EXPECT_EQ(b.actual(colour_cell::y), 21561);

    // The swatch opens the xy picker with the entries; OK fills them.
    std::optional<std::pair<double, double>> started;
    // The picker is a replaceable function, so the test needs no modal dialog. This one notes the
    // start value and answers as if OK had been pressed.
    b.panel->run_xy_picker = [&](QWidget*, std::optional<std::pair<double, double>> start) {
        started = start;
        return std::optional<std::pair<double, double>>{{0.5, 0.25}};
    };
    // Replaces the unreadable 1.5, so that both entries read and the picker gets a start point.
    b.panel->second_edit()->setText("0.25");
    b.panel->pick_colour();
    ASSERT_TRUE(started);
    EXPECT_NEAR(started->first, 0.3127, 1e-4);
    EXPECT_EQ(b.panel->first_edit()->text(), "0.5");
    EXPECT_EQ(b.panel->second_edit()->text(), "0.25");
    // An empty result stands for Cancel.
    b.panel->run_xy_picker = [](QWidget*, auto) { return std::optional<std::pair<double, double>>{}; };
    b.panel->pick_colour();
    EXPECT_EQ(b.panel->first_edit()->text(), "0.5") << "Cancel changes nothing";

    // In RGBWAF mode the RGB picker fills the first entry.
    colour_bench rgb(features::channels(3), {1, 2, 3});
    rgb.panel->load_from_settings(0);
    int start = 0;
    // Picker colours also have red in the lowest byte. The entry 1,2,3 arrives as 0x030201, and
    // the returned 0x00FF8040 reads back as red 64, green 128 and blue 255.
    rgb.panel->run_rgb_picker = [&](QWidget*, int s) {
        start = s;
        return std::optional<uint32_t>{0x00FF8040u};
    };
    rgb.panel->first_edit()->setText("1,2,3");
    rgb.panel->pick_colour();
    EXPECT_EQ(start, 0x030201);
    EXPECT_EQ(rgb.panel->first_edit()->text(), "64,128,255");
}

TEST(ColourSetPanel, AGearWithoutShortAddressGetsNothing)
{
    // The device entry has 255, no short address, although the simulated gear still listens at 5;
    // any frame sent would be recorded.
    colour_bench b(features::tc, {}, 255);
    b.panel->load_from_settings(0);
    b.panel->first_edit()->setText("4000");
    EXPECT_FALSE(b.panel->set_colour());
    EXPECT_EQ(b.sent, 0);
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(b.bus->sent().empty()) << "no broadcast in its stead";
}

TEST(PowerUpPanel, OffersDaliAndKorrelCommandsUnderItsCaption)
{
    page_test_app();
    // Declared before the panels, so they are destroyed first and detach from it; in the other
    // order the host would try to delete panels that live on the stack.
    QWidget host;
    base_adv_powerup_panel narrow(nullptr, &host), wide(nullptr, &host);
    narrow.resize(200, 300);
    wide.resize(800, 300);
    auto* caption = narrow.findChild<QLabel*>("powerup_caption");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "Actions After Power Up:");
    const int text_width = caption->fontMetrics().horizontalAdvance(caption->text());
    // The caption is as wide as its text plus 10 pixels; two panels of 200 and 800 pixels show
    // that the panel's width plays no part.
    EXPECT_EQ(caption->width(), text_width + 10);
    EXPECT_EQ(wide.findChild<QLabel*>("powerup_caption")->width(), text_width + 10) << "whatever the panel's width";

    CommandSelectionPanel* commands = narrow.command_panel();
    ASSERT_TRUE(commands);
    EXPECT_TRUE(commands->is_type_allowed(command_type::dali));
    EXPECT_TRUE(commands->is_type_allowed(command_type::korrel));
    for (int t : {command_type::dali24, command_type::dsi, command_type::dali32}) EXPECT_FALSE(commands->is_type_allowed(t)) << t;

    const int own = commands->sizeHint().height();
    // Before layout(true) the minimum height is 2.1 times the command panel's own size hint,
    // rounded: a hint of 100 would give 210. layout(true) then sets it to the hint itself.
    EXPECT_EQ(commands->minimumHeight(), static_cast<int>(std::lround(own * 2.1))) << "collapsed";
    narrow.layout(true);
    EXPECT_EQ(commands->minimumHeight(), own);
}

namespace {

// A bare parent for the panel under test. Its panel list stays empty, so the bench alone decides
// which panel is created in it.
class limits_host : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    void get_panel_list(std::vector<panel_entry>&) override {}
};

struct limits_bench : colour_bench {
    limits_bench() : colour_bench(features::tc)
    {
        host = std::make_unique<limits_host>(page.get(), page->panel_area());
        std::string error;
        panel_ = dynamic_cast<tc_limits_panel*>(create_panel(tc_limits_panel::panel_id, host.get(), &error));
        EXPECT_TRUE(panel_) << error;
        // Collects messages instead of showing them, so a test can require that a store raised
        // none.
        panel_->show_error = [this](const std::wstring& text) { errors.push_back(text); };
    }
    // The edit copy the page's panels work on.
    DALIDT8_DeviceSettings* edit_copy()
    {
        auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(panel_->get_device_settings());
        return gear ? find_dt8_settings(*gear) : nullptr;
    }
    // All four values are in mirek, so a cooler limit is the smaller number and an ordered pair
    // has coolest below warmest.
    void limits(uint16_t physical_coolest, uint16_t physical_warmest, uint16_t coolest, uint16_t warmest)
    {
        DALIDT8_DeviceSettings* d = edit_copy();
        ASSERT_TRUE(d);
        d->set_tc_physical_coolest(physical_coolest);
        d->set_tc_physical_warmest(physical_warmest);
        d->set_tc_coolest(coolest);
        d->set_tc_warmest(warmest);
    }
    // Destroyed before the base bench's destructor resets the page, in whose panel area it sits.
    std::unique_ptr<limits_host> host;
    tc_limits_panel* panel_ = nullptr;
    std::vector<std::wstring> errors;
};

}  // namespace

TEST(TcLimitsPanel, TheKelvinScale)
{
    using namespace tc_kelvin_scale;
    // The scale starts at 100 K and ends at 20000 K, or 50 mirek. It rises by single kelvins up to
    // 1031 at index 931, then skips values that no whole mirek yields: 969 mirek is 1031 K and 968
    // is already 1033 K.
    EXPECT_EQ(kelvin_at(0), 100);
    EXPECT_EQ(kelvin_at(931), 1031);
    EXPECT_EQ(kelvin_at(932), 1033);
    EXPECT_EQ(mirek_at(932), 968);
    EXPECT_EQ(kelvin_at(last_index), 20000);
    EXPECT_EQ(mirek_at(last_index), 50);
    // Values outside the scale are held at its ends, and one between two entries takes the higher:
    // 1032 gives the index of 1033.
    EXPECT_EQ(index_of_kelvin(20001), last_index);
    EXPECT_EQ(index_of_kelvin(99), 0);
    EXPECT_EQ(index_of_kelvin(1032), 932) << "the first entry not below";
}

TEST(TcLimitsPanel, ShowsTheLimitsAndKeepsThemInOrder)
{
    limits_bench b;
    ASSERT_TRUE(b.panel_);
    b.panel_->load_from_settings(0);
    EXPECT_FALSE(b.panel_->limits_loaded()) << "no limits read: disabled";
    EXPECT_FALSE(b.panel_->slider(tc_limits_panel::tc_coolest)->isEnabledTo(b.panel_));
    // Storing with no limits loaded counts as success but writes nothing, so unread limits do not
    // become known through a mere store.
    EXPECT_TRUE(b.panel_->store_to_settings(0));
    EXPECT_FALSE(b.edit_copy()->has_tc_coolest()) << "a disabled panel stores nothing";

    b.limits(153, 370, 200, 300);
    b.panel_->load_from_settings(0);
    ASSERT_TRUE(b.panel_->limits_loaded());
    using row = tc_limits_panel::row;
    // Kelvin is cut, not rounded: 1000000 / 153 = 6535.9 shows as 6535, and 370 mirek as 2702.
    EXPECT_EQ(b.panel_->field(row::led_coolest)->text(), "6535");
    EXPECT_EQ(b.panel_->field(row::led_warmest)->text(), "2702");
    EXPECT_EQ(b.panel_->slider(row::led_coolest)->value(), tc_kelvin_scale::index_of_kelvin(6535));
    // The two kinds of slider differ in unit: the Tc sliders run in mirek between the LED limits,
    // the LED sliders in indexes of the kelvin scale.
    EXPECT_EQ(b.panel_->slider(row::tc_coolest)->minimum(), 153);
    EXPECT_EQ(b.panel_->slider(row::tc_coolest)->maximum(), 370);
    EXPECT_EQ(b.panel_->tc_mirek(row::tc_coolest), 200);
    EXPECT_EQ(b.panel_->field(row::tc_coolest)->text(), "5000");
    EXPECT_EQ(b.panel_->field(row::tc_warmest)->text(), "3333");

    // The Tc coolest limit stops one mirek cooler than the warmest.
    QSlider* coolest = b.panel_->slider(row::tc_coolest);
    // The Tc sliders are mirrored, so the minimum is the warm end at 370 mirek. The warmest limit
    // stands at 300, which holds the coolest at 299.
    coolest->setValue(coolest->minimum());
    EXPECT_EQ(b.panel_->tc_mirek(row::tc_coolest), 299);
    EXPECT_TRUE(b.panel_->modified);

    // Dragging LED coolest past LED warmest: one mirek cooler, and the Tc
    // limits follow into the new range.
    QSlider* led = b.panel_->slider(row::led_coolest);
    // Index 0 is 100 K, far warmer than LED warmest at 370 mirek, so the panel has to push the
    // slider back.
    led->setValue(0);
    const uint16_t led_warmest = tc_kelvin_scale::mirek_at(b.panel_->slider(row::led_warmest)->value());
    EXPECT_LT(tc_kelvin_scale::mirek_at(led->value()), led_warmest);
    EXPECT_EQ(b.panel_->slider(row::tc_coolest)->maximum(), led_warmest);
    // The pair loaded as 200 and 300 mirek no longer fits the narrowed range; both limits move
    // into it and must still differ.
    EXPECT_LT(b.panel_->tc_mirek(row::tc_coolest), b.panel_->tc_mirek(row::tc_warmest));

    ASSERT_TRUE(b.panel_->store_to_settings(0));
    EXPECT_TRUE(b.errors.empty());
    DALIDT8_DeviceSettings* stored = b.edit_copy();
    EXPECT_EQ(stored->get_tc_coolest(), b.panel_->tc_mirek(row::tc_coolest));
    EXPECT_EQ(stored->get_tc_warmest(), b.panel_->tc_mirek(row::tc_warmest));
    EXPECT_EQ(stored->get_tc_physical_warmest(), led_warmest);
}

// The rows' controls carry their dialog ids; the panel follows its window's
// enabling, and without limits loaded its sliders stay disabled (their
// positions hold no values of the device and would not be stored).
TEST(TcLimitsPanel, ControlIdsAndTheWindowsEnabling)
{
    limits_bench b;
    ASSERT_TRUE(b.panel_);
    using row = tc_limits_panel::row;
    const struct {
        row r;
        int slider, field, unit;
        const char* label;
        int label_id;
    } rows[] = {{row::led_warmest, 3076, 3077, 3078, "LED Warmest", 2971},
                {row::led_coolest, 3079, 3080, 3081, "LED Coolest", 2972},
                {row::tc_warmest, 3070, 3071, 3072, "Tc Warmest", 2970},
                {row::tc_coolest, 3073, 3074, 3075, "Tc Coolest", 2969}};
    EXPECT_TRUE(find_dlg_item(b.panel_, 3069)) << "the group box";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(b.panel_->slider(r.r)->property("dlg_item_id").toInt(), r.slider);
        EXPECT_EQ(b.panel_->field(r.r)->property("dlg_item_id").toInt(), r.field);
        auto* unit = qobject_cast<QLabel*>(find_dlg_item(b.panel_, r.unit));
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->text(), "K");
        auto* label = qobject_cast<QLabel*>(find_dlg_item(b.panel_, r.label_id));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), r.label);
    }

    b.panel_->load_from_settings(0);
    // Disabling first matters: enabling a widget that is already enabled causes no change event,
    // and the panel would have nothing to react to.
    b.host->setEnabled(false);
    b.host->setEnabled(true);
    EXPECT_FALSE(b.panel_->slider(row::tc_coolest)->isEnabledTo(b.panel_)) << "no limits: stays disabled";

    b.limits(153, 370, 200, 300);
    b.panel_->load_from_settings(0);
    b.panel_->disable_controls();
    b.host->setEnabled(false);
    b.host->setEnabled(true);
    // isEnabledTo leaves the state of the panel and its parents out of account, so this sees
    // whether the slider itself was enabled again after disable_controls.
    EXPECT_TRUE(b.panel_->slider(row::tc_coolest)->isEnabledTo(b.panel_)) << "the window's enabling runs enable_controls";
}

// Template 550 in Segoe UI 9: 391 dialog units wide; the four rows lie
// inside the panel.
TEST(TcLimitsPanel, TakesItsTemplate)
{
    limits_bench b;
    ASSERT_TRUE(b.panel_);
    EXPECT_EQ(get_dialog_template_id(b.panel_), 550);
    EXPECT_EQ(b.panel_->font().pointSize(), 9);
    // Dialog units depend on the font, so the expected width is computed from the panel's own
    // font.
    EXPECT_EQ(b.panel_->width(), dialog_units_to_pixels_x(b.panel_, 391));
    b.limits(153, 370, 200, 300);
    b.panel_->load_from_settings(0);
    // 3073 is the slider of the Tc Coolest row; its lower edge, mapped into the panel, must not
    // lie below the panel's bottom.
    const QWidget* last = find_dlg_item(b.panel_, 3073);
    ASSERT_TRUE(last);
    EXPECT_LE(last->mapTo(b.panel_, QPoint(0, last->height())).y(), b.panel_->height());
}

TEST(TcLimitsPanel, AReversedStoredPairIsPutInOrderByTheLoad)
{
    limits_bench b;
    ASSERT_TRUE(b.panel_);
    // Coolest 300 and warmest 200 mirek are the wrong way round. No slider is touched afterwards,
    // so the order found in the store comes from the load alone.
    b.limits(153, 370, 300, 200);
    b.panel_->load_from_settings(0);
    using row = tc_limits_panel::row;
    EXPECT_LT(b.panel_->tc_mirek(row::tc_coolest), b.panel_->tc_mirek(row::tc_warmest));
    ASSERT_TRUE(b.panel_->store_to_settings(0));
    EXPECT_LT(b.edit_copy()->get_tc_coolest(), b.edit_copy()->get_tc_warmest()) << "never stored reversed";
    EXPECT_TRUE(b.errors.empty());
}

TEST(TcLimitsPanel, TheGearParametersListItOnlyWithAllFourLimits)
{
    limits_bench b;
    common_gear_parameters_panel parameters(b.page.get(), b.page->panel_area());
    // Asks for the list anew at each call, so it shows how the entries change as limits are added
    // to the edit copy.
    const auto ids = [&] {
        std::vector<panel_entry> list;
        parameters.get_panel_list(list);
        std::vector<int> out;
        for (const panel_entry& e : list) out.push_back(e.id);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<int>{7, 23, 8}));
    DALIDT8_DeviceSettings* d = b.edit_copy();
    d->set_tc_physical_coolest(153);
    d->set_tc_physical_warmest(370);
    d->set_tc_coolest(200);
    EXPECT_EQ(ids(), (std::vector<int>{7, 23, 8})) << "one limit missing";
    d->set_tc_warmest(300);
    // Only the fourth limit brings in entry 64, and it goes to the end without disturbing the
    // others.
    EXPECT_EQ(ids(), (std::vector<int>{7, 23, 8, 64}));
}
