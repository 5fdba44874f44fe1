// The physical warm and cold white setup: entries and their messages, the
// store of the two physical Tc limits on the simulated tunable-white driver
// and the read-back of all four limits into its settings.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "configurator/adapters/edit_settings.h"
#include "configurator/pages/led_driver/tests/led_driver_twin_bench.h"
#include "configurator/pages/led_driver/warm_cold_setup_dialog.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/dialog_template.h"

using namespace warm_cold_setup;

TEST(WarmColdSetup, EntriesBecomeMirekOrAMessage)
{
    const struct {
        const char* text;
        std::variant<uint16_t, std::wstring> result;
    } rows[] = {
        {"2700", uint16_t{370}},
        {"6500", uint16_t{154}},  // 153.85: the nearest mirek, not the one cut off
        {"7000", uint16_t{143}},  // 142.86
        {"3200", uint16_t{313}},  // 312.5
        {"6999.6", uint16_t{143}},
        {"100", uint16_t{10000}},
        {"20000", uint16_t{50}},
        {"2700.9", uint16_t{370}},
        {"99", std::wstring(L"LED Warm is outside limits (100K - 20000K).")},
        {"20001", std::wstring(L"LED Warm is outside limits (100K - 20000K).")},
        {"27OO", std::wstring(L"LED Warm is not a valid number.")},
        {"", std::wstring(L"LED Warm is not a valid number.")},
        // The whole text is the number: nothing may follow it.
        {"2700 ", std::wstring(L"LED Warm is not a valid number.")},
        {" 2700 ", std::wstring(L"LED Warm is not a valid number.")},
        {"2700\t", std::wstring(L"LED Warm is not a valid number.")},
        {"2700 K", std::wstring(L"LED Warm is not a valid number.")},
        {"2,5", std::wstring(L"LED Warm is not a valid number.")},
        {" ", std::wstring(L"LED Warm is not a valid number.")},
        {" 2700", uint16_t{370}},  // blanks before the number are skipped
    };
    for (const auto& r : rows) EXPECT_EQ(mirek_of_entry(r.text, L"LED Warm"), r.result) << r.text;
    EXPECT_EQ(mirek_of_entry("1e9", L"LED Cool"), (std::variant<uint16_t, std::wstring>(
                                                      std::wstring(L"LED Cool is outside limits (100K - 20000K)."))));
    EXPECT_EQ(kelvin_of_mirek(370), 2702);
    EXPECT_EQ(kelvin_of_mirek(153), 6535);
    EXPECT_EQ(kelvin_of_mirek(0), 0);
}

TEST(WarmColdSetup, StoresThePhysicalLimitsAndReadsAllFourBack)
{
    led_driver_twin t(7403, "TW");
    t.parts[0]->set_device_type_list({8});
    DALIDT8_DeviceSettings* colour = t.held().get_or_create_dt8();
    colour->set_tc_coolest(200);
    // The page's edit copy, made while older physical limits were known:
    // 2000 K (500 mirek) and 8000 K (125 mirek).
    auto* edited = dynamic_cast<DALI2DimmerDeviceSettings*>(get_device_settings(*t.parts[0]));
    ASSERT_TRUE(edited);
    edited->get_or_create_dt8()->set_tc_physical_warmest(500);
    edited->get_or_create_dt8()->set_tc_physical_coolest(125);
    // A coolest limit changed on the page and not written yet (4000 K).
    edited->get_or_create_dt8()->set_tc_coolest(250);
    std::vector<std::wstring> messages;
    {
        PhysicalWarmCold_SetupDialog dialog(t.parts[0]);
        EXPECT_TRUE(dialog.warm_edit()->text().isEmpty()) << "no physical limits known yet";
        dialog.message = [&](const std::wstring& text, unsigned) { messages.push_back(text); };
        dialog.warm_edit()->setText("2700");
        dialog.cool_edit()->setText("6500");
        t.clear();
        dialog.O_apply_click();
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : std::string(messages[0].begin(), messages[0].end()));
    }
    // Between the session's quiet-mode frames: cool (6500 K is 153.85 mirek,
    // sent as the nearest, 154 = 0x009A) as the physical coolest, warm
    // (370 = 0x0172) as the physical warmest, then the four limits asked back.
    const texts expected{
        "D16 DTR(9A) C300", "D16 C502", "D16x2 DT8 13F2", "D16 DTR(72) C301", "D16 C503", "D16x2 DT8 13F2",
        "D16 DT8 DTR(81) 13FA", "D16 1398", "D16 DT8 DTR(83) 13FA", "D16 1398",
        "D16 DT8 DTR(80) 13FA", "D16 1398", "D16 DT8 DTR(82) 13FA", "D16 1398",
    };
    const texts sent = t.sent();
    ASSERT_EQ(sent.size(), expected.size() + 4);
    EXPECT_EQ(texts(sent.begin() + 2, sent.end() - 2), expected);
    colour = t.held().get_dt8_settings();
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->get_tc_physical_warmest(), 370);
    EXPECT_EQ(colour->get_tc_physical_coolest(), 154);
    EXPECT_TRUE(colour->has_tc_coolest()) << "the coolest limit as the driver gave it back";
    // The edit copy holds what the driver now holds, so that the page's next
    // write does not store the old limits again.
    ASSERT_TRUE(edited->get_dt8_settings());
    EXPECT_EQ(edited->get_dt8_settings()->get_tc_physical_warmest(), 370);
    EXPECT_EQ(edited->get_dt8_settings()->get_tc_physical_coolest(), 154);
    // The user's unwritten coolest limit stays; the warmest, untouched on
    // the page, is the driver's.
    EXPECT_EQ(edited->get_dt8_settings()->get_tc_coolest(), 250);
    EXPECT_EQ(edited->get_dt8_settings()->has_tc_warmest(), colour->has_tc_warmest());
    if (colour->has_tc_warmest()) EXPECT_EQ(edited->get_dt8_settings()->get_tc_warmest(), colour->get_tc_warmest());
    EXPECT_NE(colour->get_tc_coolest(), 250);
    PhysicalWarmCold_SetupDialog reopened(t.parts[0]);
    EXPECT_EQ(reopened.warm_edit()->text(), "2702");
    EXPECT_EQ(reopened.cool_edit()->text(), "6493");
}

TEST(WarmColdSetup, NothingIsSentForARefusedEntryOrSettingsWithoutColour)
{
    led_driver_twin t(7403, "TW");
    std::vector<std::wstring> messages;
    PhysicalWarmCold_SetupDialog dialog(t.parts[0]);
    dialog.message = [&](const std::wstring& text, unsigned) { messages.push_back(text); };
    dialog.warm_edit()->setText("2700");
    dialog.cool_edit()->setText("27OO");
    t.clear();
    dialog.O_apply_click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"LED Cool is not a valid number.");
    EXPECT_TRUE(t.sent().empty());

    // A driver without a short address: refused, no own-address frame
    // goes out as a broadcast.
    t.parts[0]->short_address = 255;
    dialog.cool_edit()->setText("6500");
    messages.clear();
    dialog.O_apply_click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Error setting LED parameters: the device has no short address.");
    EXPECT_TRUE(t.sent().empty());
    t.parts[0]->short_address = 9;

    t.parts[0]->settings = std::make_shared<DALIDT8_DeviceSettings>();  // no gear settings around it
    messages.clear();
    dialog.cool_edit()->setText("6500");
    dialog.O_apply_click();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(t.sent().empty());
}

namespace {

// The store commands get no answer, so a driver that has left its address
// seems to take them: only the limits asked back tell. A driver that gives
// nothing back is a failure, and the settings stay as they were.
TEST(WarmColdSetup, LimitsTheDriverDoesNotGiveBackAreAFailure)
{
    led_driver_twin t(7403, "TW");
    t.parts[0]->set_device_type_list({8});
    DALIDT8_DeviceSettings* colour = t.held().get_or_create_dt8();
    colour->set_tc_coolest(200);
    std::vector<std::wstring> messages;
    PhysicalWarmCold_SetupDialog dialog(t.parts[0]);
    dialog.message = [&](const std::wstring& text, unsigned) { messages.push_back(text); };
    dialog.warm_edit()->setText("2700");
    dialog.cool_edit()->setText("6500");
    t.twin->set_part_short_address(0, 30);
    dialog.O_apply_click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Error setting LED parameters.");
    colour = t.held().get_dt8_settings();
    ASSERT_TRUE(colour);
    EXPECT_FALSE(colour->has_tc_physical_coolest()) << "nothing the driver took is known";
    EXPECT_FALSE(colour->has_tc_physical_warmest());
    EXPECT_EQ(colour->get_tc_coolest(), 200) << "a limit never asked back successfully is not cleared";
}

// Warm entered cooler than cool: the driver pulls its physical coolest
// limit down to the physical warmest it was given last, so it gives back
// another physical coolest limit than the one sent. That is a failure, yet
// the settings and the page's edit copy hold what the driver now holds,
// and the page's own unwritten coolest limit stays.
TEST(WarmColdSetup, LimitsTheDriverGivesBackOtherwiseAreAFailureAndStillKept)
{
    led_driver_twin t(7403, "TW");
    t.parts[0]->set_device_type_list({8});
    t.held().get_or_create_dt8()->set_tc_physical_coolest(125);
    auto* edited = dynamic_cast<DALI2DimmerDeviceSettings*>(get_device_settings(*t.parts[0]));
    ASSERT_TRUE(edited);
    edited->get_or_create_dt8()->set_tc_coolest(250);  // changed on the page, not written yet
    std::vector<std::wstring> messages;
    PhysicalWarmCold_SetupDialog dialog(t.parts[0]);
    dialog.message = [&](const std::wstring& text, unsigned) { messages.push_back(text); };
    dialog.warm_edit()->setText("6500");
    dialog.cool_edit()->setText("2000");
    dialog.O_apply_click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Error setting LED parameters.");

    const colour_image_t& image = t.twin->parts.at(0)->colour_image;
    const uint16_t coolest = sim_colour::value(image, colour_cell::tc_physical_coolest);
    const uint16_t warmest = sim_colour::value(image, colour_cell::tc_physical_warmest);
    ASSERT_NE(coolest, 500) << "the driver did not keep the physical coolest limit sent";
    for (DALIDT8_DeviceSettings* held : {t.held().get_dt8_settings(), edited->get_dt8_settings()}) {
        ASSERT_TRUE(held);
        EXPECT_EQ(held->get_tc_physical_coolest(), coolest);
        EXPECT_EQ(held->get_tc_physical_warmest(), warmest);
    }
    EXPECT_EQ(t.held().get_dt8_settings()->get_tc_coolest(), sim_colour::value(image, colour_cell::tc_coolest));
    EXPECT_EQ(edited->get_dt8_settings()->get_tc_coolest(), 250);
    PhysicalWarmCold_SetupDialog reopened(t.parts[0]);
    EXPECT_EQ(reopened.cool_edit()->text(), QString::number(kelvin_of_mirek(coolest)));
}

}  // namespace

// The dialog opens at its template's size: 363 x 81 dialog units.
TEST(WarmColdSetup, OpensAtItsTemplateSize)
{
    led_driver_twin t(7403, "TW");
    PhysicalWarmCold_SetupDialog dialog(t.parts[0]);
    EXPECT_EQ(get_dialog_template_id(&dialog), 556);
    EXPECT_EQ(dialog.font().pointSize(), 8) << "Tahoma 8";
    EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
    EXPECT_EQ(dialog.size(), QSize(dialog_units_to_pixels_x(&dialog, 363), dialog_units_to_pixels_y(&dialog, 81)));
}

// The controls of template 556 by their dialog item ids.
TEST(WarmColdSetup, ControlsCarryTheirDialogIds)
{
    led_driver_twin t(7403, "TW");
    PhysicalWarmCold_SetupDialog dialog(t.parts[0]);
    EXPECT_EQ(qobject_cast<QLineEdit*>(find_dlg_item(&dialog, 2971)), dialog.findChild<QLineEdit*>("2971"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(find_dlg_item(&dialog, 1571)), dialog.findChild<QLineEdit*>("1571"));
    for (int id : {2056, 2970, 2972, 2969, 1278, 2973, 2}) EXPECT_NE(find_dlg_item(&dialog, id), nullptr) << id;
}
