// The BT40 general panel's value rules: power-up, PIN, proximity event.

#include <gtest/gtest.h>

#include "configurator/pages/bt40_touch/bt40_general.h"

namespace {

using S = DALITouchBT40DeviceSettings;
using namespace bt40_general;

S panel(uint8_t slot_count = 32, uint8_t bt_version = 18)
{
    // The PIN's validity bit starts clear, so finding it set after a store shows that the store
    // set it.
    S s;
    s.layout_slot_count = slot_count;
    s.bt_version = bt_version;
    s.validity.set(S::slot_count_read);
    s.validity.set(S::bt_version_read);
    return s;
}

}  // namespace

TEST(Bt40General, PowerUpAndPin)
{
    struct power_case {
        int index;
        const wchar_t* delay;
        uint8_t code;
    };
    // Each case is checked in both directions. Index 17 gives 0xFF whatever the delay says, and
    // "-4" adds no delay to 0x08. The delay does not disturb the way back: 0x03 is still index 0.
    for (const power_case& c : {power_case{17, L"9", 0xFF}, {0, L"3", 0x03}, {1, L"", 0x10}, {2, L"-4", 0x08}}) {
        EXPECT_EQ(power_up_code(c.index, c.delay), c.code) << c.index;
        EXPECT_EQ(power_up_index(c.code), c.index) << c.index;
    }
    EXPECT_EQ(power_up_index(0x40), 0) << "no behaviour the combo knows";

    // The form and the settings carry over from one store to the next, so the order of the steps
    // below matters.
    S working = panel();
    form f;
    f.pin_enabled = true;
    f.pin_text = L"7";
    f.power_up_index = 3;
    ASSERT_EQ(store(f, false, working), store_result::stored);
    EXPECT_EQ(working.pin_code, 7);
    EXPECT_TRUE(working.validity.test(S::pin_read));
    EXPECT_EQ(working.feature_flags, S::pin_enabled);
    EXPECT_EQ(working.power_up, 0x18);

    // A five-digit PIN is refused: the PIN counts as not known (section bit
    // 3 cleared), the behaviour after mains return ("AUS", 0x10, to group 2)
    // stays stored, everything else (PIN value, LED, flags) as it was.
    S before = working;
    // The LED is switched on in the same form to show that a refused PIN leaves the feature flags
    // untouched, although the power-up values are taken over.
    f.pin_text = L"12345";
    f.power_up_index = 1;
    f.power_up_destination = 0x85;
    f.led = true;
    EXPECT_EQ(store(f, false, working), store_result::bad_pin);
    before.power_up = 0x10;
    before.power_up_destination = 0x85;
    before.validity.reset(S::pin_read);
    // Comparing with a copy that has just the three expected changes also catches a change to a
    // field that no single check names.
    EXPECT_EQ(working, before);
    EXPECT_EQ(working.pin_code, 7);
    EXPECT_EQ(working.feature_flags, S::pin_enabled);
    EXPECT_STREQ(store_message(store_result::bad_pin), L"Invalid length of the PIN code!");
    f.power_up_destination = 0;

    // No number is 0; a panel without PIN clears the PIN's bit.
    f.pin_text = L"abc";
    ASSERT_EQ(store(f, false, working), store_result::stored);
    EXPECT_EQ(working.pin_code, 0);
    // The form still asks for the PIN here; the true argument overrides it, so led_on is the one
    // flag left.
    ASSERT_EQ(store(f, true, working), store_result::stored);
    EXPECT_FALSE(working.validity.test(S::pin_read));
    EXPECT_EQ(working.feature_flags, S::led_on);
}

TEST(Bt40General, ProximityEvent)
{
    // Support needs all three conditions, so each refusal below changes one of them from this
    // accepted case.
    EXPECT_TRUE(proximity_supported(panel(), true));
    EXPECT_FALSE(proximity_supported(panel(), false));
    EXPECT_FALSE(proximity_supported(panel(4), true)) << "an older panel";
    EXPECT_FALSE(proximity_supported(panel(32, 15), true)) << "below version 1.0";

    S working = panel();
    form f;
    f.proximity = true;
    f.destinations = {0x07, 0x81, 0};
    f.command.entry = level_entry;
    f.level_text = L"100";
    ASSERT_EQ(store(f, false, working), store_result::stored);
    const layout_record& r = working.proximity_record();
    // Byte 0 is the length in use: 4 header bytes and 16 for the single button make 20, with no
    // macro behind them.
    EXPECT_EQ(r.image[0], 20);
    EXPECT_EQ(r.image[2], 1);
    EXPECT_EQ(r.image[1], 0xFF);
    // The level is stored on a scale up to 254, not as a percentage: 100 becomes 254, and decoding
    // must bring back 100.
    EXPECT_EQ(r.image[command_x], 254);
    EXPECT_EQ(r.image[flags_x], 0);
    EXPECT_EQ(r.image[destination_1 + 1], 0x81);
    EXPECT_EQ(working.feature_flags, S::proximity_enabled);
    EXPECT_EQ(decode_proximity(r).entry, level_entry);
    EXPECT_EQ(decode_proximity(r).level_percent, 100);
    f.level_text = L"0";
    ASSERT_EQ(store(f, false, working), store_result::stored);
    EXPECT_EQ(working.proximity_record().image[command_x], 0);

    // GOTO SCENE 3 with a fade time; a macro with its bytes at 20.
    f.command = {19, false, 0, 0, true, 5};
    ASSERT_EQ(store(f, false, working), store_result::stored);
    // The fade index 5 sits in the low bits of the flags, 0xC0 + 5, and is read back from there
    // below.
    EXPECT_EQ(working.proximity_record().image[flags_x], 0xC5);
    const proximity_choice scene = decode_proximity(working.proximity_record());
    EXPECT_EQ(scene.entry, 19);
    EXPECT_TRUE(scene.fade);
    EXPECT_EQ(scene.fade_index, 5);

    // Resetting the whole command drops the scene's fade settings, which would otherwise still be
    // in the form when the macro is stored.
    f.command = {};
    f.command.macro = true;
    f.command.macro_number = 12;
    f.macro_bytes = {1, 2, 3};
    ASSERT_EQ(store(f, false, working), store_result::stored);
    // The three macro bytes take positions 20 to 22, so the length becomes 23 and the last byte,
    // 3, lies at 22.
    EXPECT_EQ(working.proximity_record().image[0], 23);
    EXPECT_EQ(working.proximity_record().image[22], 3);
    EXPECT_EQ(working.proximity_record().image[flags_x], 0x60);
    EXPECT_TRUE(decode_proximity(working.proximity_record()).macro);
    EXPECT_EQ(decode_proximity(working.proximity_record()).macro_number, 12);

    // 221 macro bytes do not fit: refused, the record as it was.
    const S before = working;
    f.macro_bytes.assign(221, 0x11);
    EXPECT_EQ(store(f, false, working), store_result::macro_too_big);
    // Unlike a bad PIN, an oversized macro leaves the entire settings object equal to the copy,
    // not just the proximity record.
    EXPECT_EQ(working, before);
    // 220 is the largest size that fits: 20 + 220 fills the 240-byte image exactly, while 221
    // would need 241.
    f.macro_bytes.assign(220, 0x11);
    EXPECT_EQ(store(f, false, working), store_result::stored);
    EXPECT_EQ(working.proximity_record().image[0], 240);
}
