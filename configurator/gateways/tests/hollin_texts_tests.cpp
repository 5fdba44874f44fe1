// Texts of the gateway's table rows and the Connect Areas template.

#include <gtest/gtest.h>

#include "configurator/gateways/hollin_texts.h"

namespace {

// Fills the row from byte 0 upwards in list order. A list must be no longer than bytes; a shorter
// one, as in the two-trigger case below, sets just the leading bytes.
hollin_trigger_action row(std::initializer_list<int> b)
{
    hollin_trigger_action r;
    size_t i = 0;
    for (int v : b) r.bytes[i++] = uint8_t(v);
    return r;
}

}  // namespace

TEST(HollinTexts, LineMasksRowsAndSensorTypes)
{
    // The low nibble holds one bit per line, so 0x05 (bits 0 and 2) reads L0,2. With a clear low
    // nibble the high nibble less one is the Z number: 0xF0 gives 15 - 1 = 14. In 0x13 both
    // nibbles are set and the lines win.
    const std::pair<uint8_t, const wchar_t*> masks[] = {
        {0x00, L"none"}, {0x0F, L"L0,1,2,3"}, {0x10, L"Z0"}, {0xF0, L"Z14"}, {0x13, L"L0,1"}, {0x05, L"L0,2"}};
    for (const auto& [mask, text] : masks) EXPECT_EQ(hollin_line_mask_text(mask), text) << int(mask);

    EXPECT_EQ(hollin_trigger_text(row({0xFF, 0, 0x40, 0x01, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
              L"DALI Address Match to B on L0");
    // 0x8B is a DALI group address byte, 100GGGGS in binary: 1000 1011 has GGGG = 0101, hence G5.
    EXPECT_EQ(hollin_trigger_text(row({0xFF, 0, 0xE2, 0x02, 3, 0x8B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
              L"Korrel Frame Match to C3 G5 on L1");
    // Byte 3 is the mask of lines the trigger listens on, byte 10 the mask the action sends on:
    // 0x06 has bits 1 and 2 set, hence L1,2.
    EXPECT_EQ(hollin_trigger_action_summary({row({0xFF, 0, 0x40, 0x01, 0xFF, 0, 0, 0, 0, 2, 0x06, 0, 0, 0, 0, 0})}),
              L"DALI Address Match to B on L0: Repeat frame on L1,2");
    EXPECT_EQ(hollin_trigger_action_summary({row({0xFF, 0, 0x40, 1, 3}), row({0xFF, 0, 0x40, 2, 3})}),
              L"Multiple triggers: multiple actions.");

    EXPECT_EQ(hollin_sensor_kind_text(4), L"Unknown sensor");
    EXPECT_EQ(hollin_sensor_type_text(4), L"Unknown sensor");
    EXPECT_EQ(hollin_sensor_type_text(127), L"Motionsensor (DALI QV)");
    EXPECT_TRUE(is_qv_sensor_type(1));
    EXPECT_FALSE(is_qv_sensor_type(2));
    EXPECT_TRUE(is_motion_sensor_type(127));
}

TEST(HollinTexts, ConnectAreasBuildsAndReadsBack)
{
    hollin_ta_group rows;
    build_connect_areas(rows, {3, 5, -1, -1}, false, false, false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes[3], 0x01);   // seen on line 0
    EXPECT_EQ(rows[0].bytes[10], 0x02);  // repeated on line 1
    EXPECT_EQ(rows[1].bytes[3], 0x02);
    EXPECT_EQ(rows[1].bytes[10], 0x01);
    EXPECT_EQ(is_connect_areas_group(rows), 0x80);

    build_connect_areas(rows, {3, 5, -1, -1}, true, true, true);
    ASSERT_EQ(rows.size(), 2u + 2 + 1);
    const auto a = analyse_connect_areas(rows);
    // Unused areas go in as -1 but come back as 0.
    EXPECT_EQ(a.areas, (std::array<int32_t, 4>{3, 5, 0, 0}));
    EXPECT_TRUE(a.sensors);
    EXPECT_TRUE(a.device_type);
    EXPECT_EQ(hollin_trigger_action_summary(rows).substr(0, 28), L"Connect Areas L0(A1), L1(A2)");

    hollin_ta_group many(18, rows[0]);
    EXPECT_EQ(is_connect_areas_group(many), 0);
    set_template_tag(many, 0);
    EXPECT_EQ(many[17].bytes[1], 0);
}
