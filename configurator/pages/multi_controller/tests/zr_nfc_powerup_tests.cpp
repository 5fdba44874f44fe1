// The ZR NFC input's power-up behaviour in its input bank (the simple byte,
// the advanced command both ways) and the feedback range entries.

#include <gtest/gtest.h>

#include <QGroupBox>

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_powerup.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_powerup_panels.h"
#include "configurator/ui/control_helpers.h"

using namespace zr_nfc;

TEST(ZrNfcPowerUp, SimpleByteAndFeedbackEntries)
{
    EXPECT_EQ(simple_powerup_byte(7, 5), uint8_t{61}) << "GOTO SCENE 3 after 5 s";
    EXPECT_EQ(simple_powerup_byte(2, 0), uint8_t{16});
    EXPECT_FALSE(simple_powerup_byte(7, 8)) << "a delay of 8 s is refused";
    EXPECT_FALSE(simple_powerup_byte(4, 0));

    const struct {
        const wchar_t* text;
        bool maximum;
        std::optional<uint8_t> level;
    } entries[] = {{L"100", true, 254}, {L"0", true, std::nullopt}, {L"0", false, 0}, {L"1", false, 85},
                   {L"100", false, std::nullopt}, {L"abc", true, std::nullopt}, {L"50,5", true, std::nullopt}};
    for (const auto& e : entries) EXPECT_EQ(feedback_entry_level(e.text, e.maximum), e.level) << int(e.maximum);
}

TEST(ZrNfcPowerUp, AdvancedCommandsGoIntoTheBankAndBack)
{
    const auto command = [](uint8_t code, uint8_t flags, int kind = command_data::no_kind) {
        command_data c;
        c.code = code;
        c.flags = flags;
        c.kind = kind;
        return c;
    };
    const struct {
        command_data in;
        uint8_t cell9, cell15;
    } cases[] = {
        {command(5, 0x40), 5, 0x50},         // RECALL MAX: a command, no fade
        {command(1, 0x40 | 0x80 | 3), 1, 0xD3},  // UP with fade 3
        {command(1, 0x40 | 0x80 | 0), 1, 0x50},  // UP takes no fade 0
        {command(16, 0x40 | 0x80 | 0), 16, 0xD0},  // GO TO SCENE 0 with fade 0
        {command(200, 0x80 | 2), 200, 0x92},     // direct arc power 200, fade 2
    };
    for (const auto& c : cases) {
        DALI2MemoryBank bank(5);
        bank[powerup_feedback_cell] = 0x08;
        ASSERT_TRUE(store_power_up_command(bank, c.in));
        EXPECT_EQ(bank[powerup_code_cell], optional_byte(c.cell9)) << int(c.in.code);
        EXPECT_EQ(bank[powerup_cell], optional_byte(c.cell15)) << int(c.in.code);
        const command_data back = make_power_up_command(bank, true);
        EXPECT_EQ(back.code, c.in.code);
        EXPECT_EQ(back.flags & 0x40, c.in.flags & 0x40);
    }

    DALI2MemoryBank bank(4);
    bank[powerup_code_cell] = 0x33;
    ASSERT_TRUE(store_power_up_command(bank, command(0, 0x20, command_data::analog_feedback_kind)));
    EXPECT_EQ(bank[powerup_cell], optional_byte(0x10));
    EXPECT_EQ(bank[powerup_feedback_cell], optional_byte(0x08));
    EXPECT_EQ(bank[powerup_code_cell], optional_byte(0x33)) << "the feedback keeps the code cell";
    EXPECT_EQ(make_power_up_command(bank, true).kind, command_data::analog_feedback_kind);
    EXPECT_NE(make_power_up_command(bank, false).kind, command_data::analog_feedback_kind)
        << "without the feature the bank shows the plain command";

    ASSERT_TRUE(store_power_up_command(bank, command_data{}));
    EXPECT_EQ(bank[powerup_cell], optional_byte(0x00)) << "none clears bit 4 only";
    EXPECT_EQ(make_power_up_command(bank, true), make_empty_command());

    // A macro-flagged command of code 0 is the feedback from kind 12001 on;
    // below, it is another command, which sets bit 4 of cell 15 alone.
    const struct {
        int kind;
        uint8_t cell15, cell12;
    } kinds[] = {{12000, 0x55, 0x00}, {12001, 0x10, 0x08}, {12002, 0x10, 0x08}, {11999, 0x55, 0x00}};
    for (const auto& k : kinds) {
        DALI2MemoryBank input(4);
        input[powerup_cell] = 0x45;
        input[powerup_feedback_cell] = 0x00;
        input[powerup_code_cell] = 0x21;
        ASSERT_TRUE(store_power_up_command(input, command(0, 0x20, k.kind)));
        EXPECT_EQ(input[powerup_cell], optional_byte(k.cell15)) << k.kind;
        EXPECT_EQ(input[powerup_feedback_cell], optional_byte(k.cell12)) << k.kind;
        EXPECT_EQ(input[powerup_code_cell], optional_byte(0x21)) << k.kind;
    }
}

// The three panels' items carry the ids of dialogs 558, 526 and 573.
TEST(ZrNfcPowerUp, ThePanelsItemsCarryTheirDialogIds)
{
    page_test_app();
    const auto text_of = [](const QWidget* w) {
        return w->property("text").isValid() ? w->property("text").toString() : w->property("title").toString();
    };
    d2zr_powerup_panel simple(nullptr, nullptr);
    const struct {
        int id;
        const char* text;
    } simple_items[] = {{2476, "Power Up"}, {2926, "Aktion bei Power Up:"}, {1972, "Verzögerung:"}, {3092, "[0..7sec]"}};
    for (const auto& i : simple_items) {
        QWidget* w = find_dlg_item(&simple, i.id);
        ASSERT_TRUE(w) << i.id;
        EXPECT_EQ(text_of(w), QString::fromUtf8(i.text)) << i.id;
    }
    EXPECT_EQ(find_dlg_item(&simple, 3091), simple.control("powerup_action"));
    EXPECT_EQ(find_dlg_item(&simple, 1565), simple.control("powerup_delay"));

    d2zr_adv_powerup_panel advanced(nullptr, nullptr);
    ASSERT_TRUE(find_dlg_item(&advanced, 1602));

    AnalogFeedbackPanel feedback(nullptr, nullptr);
    const struct {
        int id;
        QWidget* widget;
    } feedback_controls[] = {{3125, feedback.direct},
                             {3157, feedback.minimum},
                             {3158, feedback.minimum_edit},
                             {2873, feedback.maximum},
                             {2874, feedback.maximum_edit}};
    for (const auto& c : feedback_controls) EXPECT_EQ(find_dlg_item(&feedback, c.id), c.widget) << c.id;
    const struct {
        int id;
        const char* text;
    } feedback_texts[] = {{3132, "Analog Eingang des Potentiometer"},
                          {3160, "Minimum value"},
                          {3159, "%"},
                          {1964, "Maximum value"},
                          {2875, "%"}};
    for (const auto& i : feedback_texts) {
        QWidget* w = find_dlg_item(&feedback, i.id);
        ASSERT_TRUE(w) << i.id;
        EXPECT_EQ(text_of(w), QString::fromUtf8(i.text)) << i.id;
    }
    // Each limit is a group box that holds its slider, edit and "%".
    const struct {
        int box, slider, edit, percent;
    } limits[] = {{3160, 3157, 3158, 3159}, {1964, 2873, 2874, 2875}};
    for (const auto& l : limits) {
        auto* box = qobject_cast<QGroupBox*>(find_dlg_item(&feedback, l.box));
        ASSERT_TRUE(box) << l.box << " is a group box";
        for (const int inside : {l.slider, l.edit, l.percent})
            EXPECT_TRUE(box->isAncestorOf(find_dlg_item(&feedback, inside))) << inside << " in " << l.box;
    }
    // Disabling greys the check box and both limit boxes with their rows;
    // the frame around them stays enabled.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "enabled" : "disabled");
        if (on) feedback.enable_all();
        else feedback.disable_all();
        for (const int id : {3125, 3160, 3157, 3158, 3159, 1964, 2873, 2874, 2875})
            EXPECT_EQ(find_dlg_item(&feedback, id)->isEnabled(), on) << id;
        EXPECT_TRUE(find_dlg_item(&feedback, 3132)->isEnabled());
    }
}

// Without ZR NFC settings to load from, the advanced selector still offers
// the power-up choices: direct arc power, OFF, RECALL MAX, RECALL MIN, GO TO
// LAST ACTIVE LEVEL and GO TO SCENE 0..15 (no feature adds the analog entry
// without a device).
TEST(ZrNfcPowerUp, TheAdvancedSelectorOffersThePowerUpChoicesWhereItStaysDisabled)
{
    page_test_app();
    std::vector<int> expected{999, 0, 5, 6, 10};
    for (int scene = 0; scene < 16; ++scene) expected.push_back(16 + scene);
    for (const int input : {0, 5}) {
        d2zr_adv_powerup_panel advanced(nullptr, nullptr);
        advanced.load_from_settings(input);
        std::vector<int> offered;
        for (const command_choice& c : advanced.command()->command_list())
            offered.push_back(c.dali_command ? *c.dali_command : -1);
        EXPECT_EQ(offered, expected) << input;
    }
}
