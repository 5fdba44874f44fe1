/*
 * Pins the 25-bit and 24-bit frame builders to known frame values and checks the settings-bit,
 * probe-key and rounding helpers beside them. The builders fill a frame passed by reference, and
 * the tests reuse one frame across calls, so each call has to overwrite what the last one left.
 * Expected values are whole words with the opcode in the lowest byte.
 */
#include <gtest/gtest.h>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/frame_builders.h"

namespace {

class plain_settings : public BaseDeviceSettings {
public:
    bool assign(const BaseDeviceSettings&) override { return false; }
};

}  // namespace

TEST(FrameBuilders, TwentyFiveBitWritesAndQueries)
{
    dali25_bit_frame f;
    make_dali25_write_212(f, 7, 0x01, 0x10);
    EXPECT_TRUE(f.valid);
    EXPECT_TRUE(f.send_twice);
    // 0x01 is the top byte, 0x10 gains the command bit and becomes 0x11, and 0xD4 is 212. The
    // value 7 travels in dtr, outside the frame.
    EXPECT_EQ(f.frame_value, 0x0111D4u);
    EXPECT_EQ(f.dtr, 7);
    make_dali25_write_216(f, 1, 0x02, 0xFB);
    EXPECT_EQ(f.frame_value, 0x02FBD8u);
    for (uint8_t a : {0x80, 0x9F, 0xFC, 0xFE, 0xFA, 0x7C}) {
        make_dali25_write_212(f, 0, 1, a);
        EXPECT_TRUE(f.valid) << int(a);
    }
    for (uint8_t a : {0xA3, 0xC1, 0xE5}) {
        make_dali25_write_212(f, 0, 1, a);
        EXPECT_FALSE(f.valid) << int(a);
        EXPECT_EQ(f.frame_value, 0u);
    }
    make_dali25_query_213(f, 3, 0x20);
    EXPECT_EQ(f.frame_value, 0x0321D5u);
    EXPECT_TRUE(f.answer_required);
    make_dali25_query_217(f, 3, 0x20);
    EXPECT_EQ(f.frame_value & 0xFF, 217u);
}

TEST(FrameBuilders, InstanceCommandsAndTheirRepeats)
{
    dali24_bit_frame f;
    make_dali24_instance_command(f, 300, 0xFB, 1, 1);
    EXPECT_FALSE(f.valid);
    make_dali24_instance_command(f, 1792, 0xFB, 1, 1);
    EXPECT_FALSE(f.valid);
    make_dali24_instance_command(f, 0x62, 0xFB, 0x21, 1);
    EXPECT_TRUE(f.valid);
    EXPECT_TRUE(f.send_twice);
    EXPECT_EQ(f.frame_value, 0xFB2162u);
    make_dali24_instance_command(f, 0x80, 0x03, 0x01, 0);
    EXPECT_TRUE(f.valid);
    EXPECT_FALSE(f.send_twice);
    make_dali24_instance_command(f, 0x80, 0x02, 0x01, 0);  // bit 0 clear: an event address
    EXPECT_FALSE(f.valid);
}

TEST(FrameBuilders, ValidityBitsProbeKeysAndRounding)
{
    plain_settings s;
    set_settings_valid_bit(&s, 5, true);
    EXPECT_TRUE(s.validity.test(5));
    // Index 2048 has to be ignored, as does the null settings pointer; none() below shows that no
    // stray bit was left behind.
    set_settings_valid_bit(&s, 2048, true);
    set_settings_valid_bit(nullptr, 1, true);
    set_settings_valid_bit(&s, 5, false);
    EXPECT_TRUE(s.validity.none());

    uint8_t keys = 0;
    mark_probe_key_present(keys, 0x94);
    mark_probe_key_present(keys, 0x5A);
    mark_probe_key_present(keys, 0x73);  // not a key
    EXPECT_EQ(keys, 0b10001);
    // The list does not follow the order of marking: 0x94 was marked first but comes out last.
    EXPECT_EQ(present_probe_keys(keys), (std::vector<uint8_t>{0x5A, 0x94}));
    EXPECT_TRUE(present_probe_keys(0).empty());

    // 2.125 is exact in binary, so this is a true tie, and ties go away from zero for both signs.
    EXPECT_DOUBLE_EQ(round_to_step(2.125, 0.01), 2.13);
    EXPECT_DOUBLE_EQ(round_to_step(-2.125, 0.01), -2.13);
    EXPECT_DOUBLE_EQ(round_to_step(95.44, 0.1), 95.4);
}
