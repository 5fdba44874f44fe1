// The gear tool panel on the main page of a simulated DALI-2 gear: the
// level slider's range and entry, the commands and the poll that follows
// them, and the actual colour it shows.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QPushButton>

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/gear_tool_panel.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/charts.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/tests/test_png.h"

namespace {

using namespace std::chrono_literals;

// The members rely on declaration order: page comes after b, so it is destroyed first, while the
// device, network and simulated bus it was activated on still exist. tools is a plain pointer
// taken from the page and must not be used once page is gone.
struct tool_bench {
    tool_bench()
    {
        page = std::make_unique<dali_gear_main_page>();
        page->resize(900, 500);
        page->activate(b.device->id, b.network);
        page->show();
        tools = page->tool_panel();
        EXPECT_TRUE(tools);
    }
    // Runs the event loop until the condition holds (at most 3 s).
    template <class F>
    bool until(F done)
    {
        // The 5 ms sleep gives work outside this thread time to progress between event rounds. The
        // condition is evaluated once more after the loop, so one that becomes true in the last
        // round still counts.
        for (int i = 0; i < 600 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
    DALIDT8_DeviceSettings* colour()
    {
        // Yields null when the settings are absent or of another class, so callers assert the
        // result before using it.
        auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(b.device->settings.get());
        return gear ? get_dt8_settings(*gear) : nullptr;
    }

    page_bench b;
    std::unique_ptr<dali_gear_main_page> page;
    common_gear_tool_panel* tools = nullptr;
};

// A picture library for the test: the program's PNG resources are not
// linked here, so resource 862 (the source of the xy scene picture) is a
// small PNG made on the spot.
struct test_pictures : stand_in_picture_library {
    test_pictures() : stand_in_picture_library(862, 64, 0xFF2060A0) {}
};

// Stands in for typing: the text is set first, then user_changed is invoked by hand with the same
// text, so whatever handles an entry finds the field already holding it.
void type_into(CEdit_new* edit, const QString& text)
{
    edit->setText(text);
    edit->user_changed(text);
}

}  // namespace

TEST(GearToolPanel, TheSliderStartsBelowThePhysicalMinimumAndItsLeftEndIsOff)
{
    tool_bench t;
    ASSERT_TRUE(t.tools);
    // The minimum goes into the device's settings, and the slider takes it over only with the load
    // that follows. With 85 stored, position 84 is the extra step that means off.
    dali_parameters_adapter(t.b.device->settings.get()).set_physical_minimum(85);
    t.tools->load_from_settings(0);
    EXPECT_EQ(t.tools->slider()->minimum(), 84);
    EXPECT_EQ(t.tools->slider()->maximum(), 254);

    const struct {
        const char* text;
        int position;  // -1: where it was
    } entries[] = {{"0", 84}, {"100", 254}, {"0.5", -1}, {"dim", -1}, {"50", 229}};
    // The DALI dimming curve gives 254 + log10(percent / 100) * 253 / 3. For 50 % that is 254 -
    // 25.4, rounded to 229. For 0.5 % it is about 60, which lies below the minimum of 85 without
    // being off, so the entry leaves the slider alone, as does text that is no number.
    for (const auto& e : entries) {
        // Starting each entry from 200 makes a refused entry visible as an unchanged position.
        t.tools->slider()->setValue(200);
        type_into(t.tools->level_edit(), e.text);
        EXPECT_EQ(t.tools->slider()->value(), e.position < 0 ? 200 : e.position) << e.text;
    }

    // The left end sends DIRECT ARC POWER 0, not the minimum position.
    t.tools->slider()->setValue(84);
    EXPECT_EQ(t.tools->level_edit()->text(), "0");
    // Forgets earlier frames, so the count below can only come from apply_slider. In 0x0A the
    // short address 5 is shifted left by one, and the clear lowest bit marks a direct level rather
    // than a command.
    t.b.bus->clear();
    ASSERT_TRUE(t.tools->apply_slider());
    EXPECT_TRUE(t.until([&] { return t.b.bus->count(0x0A, 0x00) > 0; })) << "DIRECT ARC POWER 0 to A5";

    // Switching gear has no dimming range.
    t.b.device->set_device_type_list({7});
    // The physical minimum of 85 is still stored here, so a slider starting at 0 shows that the
    // device type takes precedence over it.
    t.tools->load_from_settings(0);
    EXPECT_EQ(t.tools->slider()->minimum(), 0);
}

TEST(GearToolPanel, ACommandIsFollowedByPollsUntilTwoAgree)
{
    tool_bench t;
    ASSERT_TRUE(t.tools);
    // The remembered answers live outside the panel and outlast a test. Left over, they could
    // match the first answer and end the polling after one poll instead of two.
    reset_gear_tool_poll_cache();
    QPushButton* max = t.page->findChild<QPushButton*>("tool_max");
    ASSERT_TRUE(max);
    max->click();
    EXPECT_TRUE(t.tools->poll_pending());
    // Both conditions are needed: between two polls the count is still too low, and after the
    // second one its answer may still be outstanding.
    ASSERT_TRUE(t.until([&] { return t.tools->polls_sent() >= 2 && !t.tools->poll_pending(); }));
    // Give a third poll the chance to show up if the panel kept polling.
    for (int i = 0; i < 120; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(t.tools->polls_sent(), 2) << "the first answer counts as a change, the second agrees";
    // The answer has to arrive in three places: the valid flag, the stored level and the label,
    // which shows it as a percentage.
    EXPECT_TRUE(t.b.device->is_valid(device_valid::actual_level));
    EXPECT_EQ(t.b.device->actual_level, 200) << "the gear's maximum";
    EXPECT_EQ(t.tools->level_label()->text().toStdWString(), dali_utilities::DALI::arc_power_percent_string(200, true));

    // A click on the colour value asks again, unless a firmware update
    // dialog is open.
    int before = t.tools->polls_sent();
    {
        // The mere existence of the model counts as an open dialog, so the inner scope matters: it
        // is destroyed before the next poll is requested.
        firmware_download_model update_dialog(5);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(t.tools->first_value(), &press);
        // The click still schedules a poll; the dialog is only taken into account when the poll
        // falls due, which then ends without sending.
        EXPECT_TRUE(t.tools->poll_pending());
        ASSERT_TRUE(t.until([&] { return !t.tools->poll_pending(); }));
        EXPECT_EQ(t.tools->polls_sent(), before) << "nothing sent while the firmware dialog is open";
    }
    t.tools->poll_now();
    // poll_now counts the poll before it returns, so no event loop is needed here or for the
    // hidden panel below.
    EXPECT_EQ(t.tools->polls_sent(), before + 1);
    // 0x0B is address 5 with the command bit set, and 0xA0 is QUERY ACTUAL LEVEL. The bus was not
    // cleared, so the two polls after the click on the maximum button count towards the three.
    ASSERT_TRUE(t.until([&] { return t.b.bus->count(0x0B, 0xA0) >= 3; }));

    // A hidden panel does not poll.
    before = t.tools->polls_sent();
    t.tools->hide();
    t.tools->poll_now();
    EXPECT_EQ(t.tools->polls_sent(), before);
}

TEST(GearToolPanel, TheSlidersLevelGetsThreeAttempts)
{
    tool_bench t;
    ASSERT_TRUE(t.tools);
    t.tools->hide();  // no poll frames in between
    // DIRECT ARC POWER 77 to A5 fails twice on the bus; the third gets through.
    t.b.bus->fail_frames(0x0A4D, 2);
    // The return value only says that the sending was taken on, not that the gear received the
    // level: the 64 further down also returns true although it never arrives. 77 is 0x4D, the low
    // byte of the failing frame.
    ASSERT_TRUE(t.tools->send_level(77));
    EXPECT_TRUE(t.until([&] { return t.b.sim->cell(gear_cell::actual) == 77; })) << "the gear got the level";
    // Failed frames are counted too: two failures and one success make three.
    EXPECT_EQ(t.b.bus->count(0x0A, 77), 3u);

    // A level that never gets through is given up after three attempts.
    t.b.bus->clear();
    // Ten failures are more than the three attempts can use up, so no attempt at 64 (0x40)
    // succeeds.
    t.b.bus->fail_frames(0x0A40, 10);
    ASSERT_TRUE(t.tools->send_level(64));
    EXPECT_TRUE(t.until([&] { return t.b.bus->count(0x0A, 64) >= 3; }));
    // Waits at least 200 ms more, so that a fourth attempt would show up in the count.
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(t.b.bus->count(0x0A, 64), 3u);
    EXPECT_EQ(t.b.sim->cell(gear_cell::actual), 77);
}

TEST(GearToolPanel, APollAnswerGoesOnlyToTheDevicePolled)
{
    tool_bench t;
    ASSERT_TRUE(t.tools);
    // A second gear on the bus, which the reused page shows next.
    auto g = std::make_unique<SimDALI2Gear>();
    g->set_short_address(6);
    g->set_cell(gear_cell::actual, 50);
    t.b.bus->add_device(std::move(g));
    device_ptr other = t.b.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    other->short_address = 6;
    other->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    // 123 differs from the 50 of the second gear, so a level that ends up in the wrong device can
    // be told from one it was asked for itself.
    t.b.sim->set_cell(gear_cell::actual, 123);

    // Slows the bus so that the poll of A5 is still underway when the page moves on to A6.
    t.b.bus->delay = 30ms;
    t.tools->poll_now();
    t.page->activate(other->id, t.b.network);
    ASSERT_TRUE(t.until([&] { return t.b.bus->count(0x0B, 0xA0) >= 1; }));
    for (int i = 0; i < 60; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(5ms);
    }
    // The second device may have no level yet or one of its own; only the 123 from A5 is wrong.
    EXPECT_FALSE(other->is_valid(device_valid::actual_level) && other->actual_level == 123)
        << "the level of A5 was stored into A6";
    EXPECT_NE(t.tools->level_label()->text().toStdWString(), dali_utilities::DALI::arc_power_percent_string(123, true));
}

TEST(GearToolPanel, ALevelTypedForOneDeviceIsNotOfferedForTheNext)
{
    tool_bench t;
    ASSERT_TRUE(t.tools);
    device_ptr other = t.b.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    other->short_address = 6;
    other->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();

    type_into(t.tools->level_edit(), "50");
    ASSERT_EQ(t.tools->slider()->value(), 229);
    t.tools->load_from_settings(0);
    EXPECT_EQ(t.tools->slider()->value(), 229) << "the same device keeps what was typed";

    // Goes to the other device and back again, so returning to the first device must not bring
    // back its earlier entry either.
    for (const device_ptr& next : {other, t.b.device}) {
        type_into(t.tools->level_edit(), "50");
        t.page->activate(next->id, t.b.network);
        // The page keeps its panel across the switch, which is why leftovers of the previous
        // device have to be cleared explicitly.
        ASSERT_EQ(t.tools, t.page->tool_panel());
        EXPECT_EQ(t.tools->slider()->value(), t.tools->slider()->minimum()) << next->short_address;
        EXPECT_EQ(t.tools->level_edit()->text(), "0") << next->short_address;
    }
}

TEST(GearToolPanel, APageClosedWithAPollUnderwayIsLeftAlone)
{
    auto t = std::make_unique<tool_bench>();
    ASSERT_TRUE(t->tools);
    t->b.bus->delay = 30ms;
    t->tools->poll_now();
    // The page waits for its running command; the answer posted after it
    // finds no panel.
    t->page.reset();
    // Delivers what was posted to the event loop after the panel went away; getting through these
    // rounds without a crash is the whole check.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    SUCCEED();
}

TEST(GearToolPanel, ShowsTheActualColourOfColourGear)
{
    tool_bench t;
    ASSERT_TRUE(t.tools);
    DALIDT8_DeviceSettings* dt8 = t.colour();
    ASSERT_TRUE(dt8);
    DALIDT8_DeviceSettings::colour_value value{};
    value.fill(0xFF);

    dt8->set_actual_colour_type(32);
    // The value is stored low byte first: 250, 0 is 250 mirek, shown as 1,000,000 / 250 = 4000 K.
    // Both bytes at 0xFF make 0xFFFF, which is MASK.
    value[0] = 250;
    value[1] = 0;
    dt8->set_actual_colour_value(value);
    t.tools->load_from_settings(0);
    EXPECT_EQ(t.tools->first_label()->text(), "Tc:");
    EXPECT_EQ(t.tools->first_value()->text(), "4000");
    value[0] = value[1] = 0xFF;
    dt8->set_actual_colour_value(value);
    t.tools->load_from_settings(0);
    EXPECT_EQ(t.tools->first_value()->text(), "MASK");

    // RGBW: four channels show the second row; hexadecimal on request.
    for (size_t i = 0; i < 4; ++i) dt8->set_cell(DALIDT8_DeviceSettings::channel_assignment + i, static_cast<uint8_t>(i + 1));
    dt8->set_actual_colour_type(128);
    value.fill(0xFF);
    value[0] = 255;
    value[1] = 16;
    value[2] = 0;
    value[3] = 64;
    dt8->set_actual_colour_value(value);
    t.tools->load_from_settings(0);
    EXPECT_EQ(t.tools->first_label()->text(), "RGB:");
    EXPECT_EQ(t.tools->first_value()->text(), "255,16,0");
    EXPECT_EQ(t.tools->second_value()->text(), "64");
    EXPECT_TRUE(t.tools->second_value()->isVisibleTo(t.tools));
    EXPECT_FALSE(t.tools->swatch()->fill_colour_known) << "a channel at 255 is MASK";
    // The load after the toggle writes the texts anew: 255, 16 and 0 become FF, 10 and 00.
    t.tools->toggle_hexadecimal();
    t.tools->load_from_settings(0);
    EXPECT_EQ(t.tools->first_value()->text(), "FF,10,00");

    // The fourth value byte still holds 64, so the second row depends on the channel assignment
    // and not on the value.
    dt8->clear_cell(DALIDT8_DeviceSettings::channel_assignment + 3);
    t.tools->load_from_settings(0);
    EXPECT_FALSE(t.tools->second_value()->isVisibleTo(t.tools)) << "three channels: one row";

    // An xy colour with its swatch.
    dt8->set_actual_colour_type(16);
    value.fill(0xFF);
    // Each coordinate is split low byte first: 20493 is 0x500D, stored as 0x0D, 0x50. In units of
    // 1/65536 the pair is about x 0.3127, y 0.3290. With no part at MASK, the swatch has a colour
    // to show.
    value[0] = 20493 & 0xFF;
    value[1] = 20493 >> 8;
    value[2] = 21561 & 0xFF;
    value[3] = 21561 >> 8;
    dt8->set_actual_colour_value(value);
    t.tools->load_from_settings(0);
    EXPECT_EQ(t.tools->first_label()->text(), "X:");
    EXPECT_EQ(t.tools->first_value()->text(), xy_coordinate_text(20493));
    EXPECT_TRUE(t.tools->swatch()->fill_colour_known);
}

TEST(GearToolPanel, TheColourTypePictureFollowsTheGearsColourType)
{
    // Declared before the bench so that the pictures are available while the page is built and
    // until it is destroyed.
    test_pictures pictures;
    tool_bench t;
    ASSERT_TRUE(t.tools);
    DALIDT8_DeviceSettings* dt8 = t.colour();
    ASSERT_TRUE(dt8);
    for (size_t i = 0; i < 4; ++i) dt8->set_cell(DALIDT8_DeviceSettings::channel_assignment + i, static_cast<uint8_t>(i + 1));
    DALIDT8_DeviceSettings::colour_value value{};
    value.fill(0x10);
    dt8->set_actual_colour_value(value);

    // Draws the expected picture separately and keeps only its key, so the comparison needs no
    // pixels.
    const auto builtin = [](int number) {
        shared_picture key;
        draw_builtin_picture(key, number, true, QSize(32, 32));
        return key.key;
    };
    const auto channel_icon = [](std::vector<uint8_t> codes) {
        shared_picture key;
        make_channel_colour_icon(key, codes, true, 32);
        return key.key;
    };
    const struct {
        uint8_t type;
        sha1_digest picture;
    } cases[] = {
        {128, channel_icon({1, 2, 3, 4})},  // first, while no picture is shown yet
        {16, builtin(27)},
        {32, builtin(24)},
        {128, channel_icon({1, 2, 3, 4})},
    };
    for (const auto& c : cases) {
        dt8->set_actual_colour_type(c.type);
        t.tools->load_from_settings(0);
        CPictureCtrl* picture = t.tools->colour_type_picture();
        // A new type must replace the picture; adding to the list would make the count grow from
        // case to case.
        ASSERT_EQ(picture->picture_count(), 1) << int{c.type};
        const shared_picture* shown = picture->picture_at(picture->current_index());
        ASSERT_TRUE(shown && shown->has_image()) << int{c.type};
        EXPECT_EQ(shown->key, c.picture) << int{c.type};
        EXPECT_EQ(shown->width(), 32) << int{c.type};
    }
}

TEST(GearToolPanel, TheSwatchTooltipIsTheProgramsText)
{
    string_table_services strings;
    strings.program_module = [](int id) -> std::optional<std::wstring> {
        if (id == 1477) return L"Aktuelle Farbe des Betriebsgeräts";
        return std::nullopt;
    };
    // The tables go in before the panel is built. The inner scope destroys the panel before they
    // are emptied again, so later tests do not see this text.
    install_string_tables(std::move(strings));
    {
        tool_bench t;
        ASSERT_TRUE(t.tools);
        EXPECT_EQ(t.tools->swatch()->toolTip(), QString::fromUtf8("Aktuelle Farbe des Betriebsgeräts"));
    }
    install_string_tables({});
}
