// The values the DALI-1 sensor and input pages compute without a device:
// the block codec, the command flag byte, the level, temperature and
// threshold conversions, as one table of edge cases per codec.

#include <gtest/gtest.h>

#include "configurator/pages/sensor_input/qv/qv_page.h"
#include "configurator/pages/sensor_input/shared/korrel_block.h"
#include "configurator/pages/sensor_input/shared/sensor_command.h"

TEST(KorrelBlock, BytesInAndOutByCount)
{
    korrel_parameter_block b;
    b.table = 9;
    b.assign_bytes({1, 2, 0xFF});
    EXPECT_EQ(b.table, 9);
    EXPECT_EQ(b.count, 3);
    std::vector<uint8_t> out;
    parameter_block_to_bytes(b, out, 0, -1);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 0xFF}));
    b.count = 300;  // out of range: the whole block
    parameter_block_to_bytes(b, out, 0, -1);
    EXPECT_EQ(out.size(), 255u);
    parameter_block_to_bytes(b, out, 250, 20);  // never past the last value
    EXPECT_EQ(out.size(), 5u);
    b.values[0] = 0x1234;  // the low byte is the entry
    parameter_block_to_bytes(b, out, 0, 1);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x34}));
    parameter_block_to_bytes(b, out, 0, 0);
    EXPECT_TRUE(out.empty());
}

TEST(SensorCommand, FlagByteCases)
{
    struct row {
        int code;
        uint8_t level;
        bool fade;
        int rate, time;
        uint8_t value, flags;
    };
    const row rows[] = {
        {32, 0, false, 0, 0, 32, 0x40},     // "keine Aktion" is a command
        {997, 0, true, 0, 3, 255, 0x03},    // MASK never carries the fade bit
        {999, 229, true, 0, 4, 229, 0x84},  // a level with its fade time
        {1, 0, true, 7, 2, 1, 0xC7},        // UP takes the fade rate
        {16, 0, false, 5, 9, 16, 0x49},     // a scene takes the fade time
    };
    for (const row& r : rows) {
        const sensor_command::stored s = sensor_command::store(r.code, r.level, r.fade, r.rate, r.time);
        EXPECT_EQ(s.value, r.value) << r.code;
        EXPECT_EQ(s.flags, r.flags) << r.code;
        const sensor_command::shown back = sensor_command::load(s.value, s.flags);
        EXPECT_EQ(back.code, r.code == 999 ? 999 : r.code) << r.code;
    }
    EXPECT_EQ(sensor_command::load(7, 0x20).macro, 7);
}

TEST(SensorCommand, LevelTextsAndNumbers)
{
    EXPECT_EQ(sensor_command::level_of_percent_text(L"150"), sensor_command::level_of_percent_text(L"100"));
    EXPECT_EQ(sensor_command::level_of_percent_text(L"-5"), sensor_command::level_of_percent_text(L"0"));
    EXPECT_EQ(*sensor_command::level_of_percent_text(L"100"), 254);
    EXPECT_EQ(*sensor_command::level_of_percent_text(L"50"), 229);
    EXPECT_EQ(sensor_command::percent_text_of_level(229), L"51");
    // A text without a number is refused, not stored as some level.
    EXPECT_FALSE(sensor_command::level_of_percent_text(L"abc"));
    EXPECT_FALSE(sensor_command::level_of_percent_text(L""));
    EXPECT_EQ(sensor_command::parse_integer(L"  42x"), 42);
    EXPECT_EQ(*sensor_command::parse_decimal(L"-2,35"), -2.35);
}

TEST(QvTemperature, ThresholdHysteresisAndCorrection)
{
    struct row {
        double t, h;
        uint8_t threshold, hysteresis;
        double shown;
    };
    const row rows[] = {
        {21.5, 1.0, 123, 10, 21.5},
        {-30, 4, 44, 40, -18.0},
        {80, 4, 216, 40, 68.0},
        {20, 30, 120, 255, 20},
        {20, -1, 120, 0, 20},
        {20, 0.3, 120, 3, 20},
    };
    for (const row& r : rows) {
        const qv_page::temperature_entry e = qv_page::temperature_values(r.t, r.h);
        EXPECT_EQ(e.threshold, r.threshold) << r.t;
        EXPECT_EQ(e.hysteresis, r.hysteresis) << r.h;
        EXPECT_DOUBLE_EQ(e.shown_threshold, r.shown) << r.t;
    }
    EXPECT_EQ(qv_page::temperature_correction_byte(13), 127);
    EXPECT_EQ(static_cast<uint8_t>(qv_page::temperature_correction_byte(-2.35)), 0xE9);
    EXPECT_EQ(qv_page::temperature_text(80), L"0.0 °C");
    EXPECT_EQ(qv_page::temperature_text(0), L"-40.0 °C");
}

TEST(QvMotion, ThresholdSteps)
{
    EXPECT_EQ(qv_page::motion_threshold_byte(100, false), 12);
    EXPECT_EQ(qv_page::motion_threshold_byte(100, true), 25);
    EXPECT_EQ(qv_page::motion_threshold_byte(5000, true), 255);
    EXPECT_EQ(qv_page::motion_threshold_byte(-3, true), 0);
}
