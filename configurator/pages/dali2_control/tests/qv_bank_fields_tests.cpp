// The QVSwitch's bank-3 fields over both layouts, the command triples, the
// take-over of bank 3 between layouts, the panel lists and choice lists of
// its pages, and the sensor contexts.

#include <gtest/gtest.h>

#include "configurator/pages/dali2_control/qvswitch/qv_bank_fields.h"
#include "configurator/pages/dali2_control/qvswitch/qvswitch_panels.h"

using namespace qvswitch;

namespace {

// Neighbouring versions on either side of the layout switch, so a threshold moved by one in either
// direction fails the tests.
constexpr uint32_t older = 0x050037, newer = 0x050038;

// Reduces a panel list to (id, flags) pairs that compare with ==. The order is kept, so the
// expectations also fix the sequence of the panels.
std::vector<std::pair<int, uint32_t>> pairs(const std::vector<panel_entry>& list)
{
    std::vector<std::pair<int, uint32_t>> out;
    for (const panel_entry& e : list) out.emplace_back(e.id, e.flags);
    return out;
}
using pair_list = std::vector<std::pair<int, uint32_t>>;

}  // namespace

TEST(QvBankFields, LayoutThresholdAndShiftedEntries)
{
    DALI2MemoryBank image(3);
    // Both views lie over the same empty image, so any difference in the cell numbers comes from
    // the version alone.
    const qv_bank3 a(image, older), b(image, newer);
    EXPECT_FALSE(a.layout().is_newer_layout());
    EXPECT_TRUE(b.layout().is_newer_layout());
    EXPECT_EQ(a.cell_of(entry::clc_setpoint), 158);
    // Six cells further on than in the older layout (158 + 6), the same shift the import test
    // checks for cells 141 to 165.
    EXPECT_EQ(b.cell_of(entry::clc_setpoint), 164);
    EXPECT_FALSE(a.cell_of(entry::time_hysteresis));
    EXPECT_EQ(b.cell_of(entry::time_hysteresis), 86);
    EXPECT_EQ(a.cell_of(entry::thresholds, 9), 111) << "an element past the range is its last cell";
    EXPECT_FALSE(qv_bank3(image, 0).layout().is_newer_layout()) << "no version: the older layout";
}

TEST(QvBankFields, AccessorEdgesOnBothLayouts)
{
    for (const uint32_t version : {older, newer}) {
        DALI2MemoryBank image(3);
        qv_bank3 f(image, version);
        // The cell is a byte in steps of 4 lux, so 255 * 4 = 1020 is the most it can hold, and the
        // caller's default of 2000 is cut to that.
        EXPECT_EQ(f.get_threshold_lux(2000), 1020u) << "absent: the default capped";
        EXPECT_EQ(f.get_hysteresis_lux(300), 255u);
        // The limit applies to the lux value before rounding: the nearest step to 1021 would be
        // 255, which fits, yet the call is refused.
        EXPECT_FALSE(f.set_threshold_lux(1021));
        EXPECT_FALSE(image[44].has_value()) << "a refused value leaves the cell";
        // Lux to the cell's steps of 4 (8 for the set point) rounds to the
        // nearest step: 1019 lux is 1020, not 1016; 1017 is 1016.
        EXPECT_TRUE(f.set_threshold_lux(1019));
        EXPECT_EQ(image[44].value(), 255);
        EXPECT_EQ(f.get_threshold_lux(0), 1020u);
        EXPECT_TRUE(f.set_threshold_lux(1017));
        EXPECT_EQ(f.get_threshold_lux(0), 1016u);
        EXPECT_FALSE(f.set_hysteresis_lux(300)) << "a hysteresis above a byte is refused, not dropped";
        EXPECT_FALSE(f.set_clc_setpoint_lux(2001));
        EXPECT_FALSE(f.set_clc_setpoint_lux(-8)) << "a negative set point would wrap";
        // 499 / 8 is 62.4, which gives step 62 and 496 lux; 500 / 8 is exactly 62.5, which gives
        // step 63 and 504 lux.
        EXPECT_TRUE(f.set_clc_setpoint_lux(499));
        EXPECT_EQ(f.get_clc_setpoint_lux(0), 496u) << "the nearest 8-lux step";
        EXPECT_TRUE(f.set_clc_setpoint_lux(500));
        EXPECT_EQ(f.get_clc_setpoint_lux(0), 504u) << "a half step goes up";
        EXPECT_TRUE(f.set_clc_setpoint_lux(2000));
        EXPECT_EQ(f.get_clc_setpoint_lux(0), 2000u);
        EXPECT_TRUE(f.set_clc_setpoint_lux(1003));
        EXPECT_EQ(f.get_clc_setpoint_lux(0), 1000u);
        // The backlight, on-state and backlight hysteresis (steps of 4 lux)
        // and the six light thresholds (steps of 8) round the same way.
        const struct {
            // The value set, then what a 4-lux cell and an 8-lux cell give back. 1004 is exact in
            // steps of 4 (251) but a half step in steps of 8 (125.5), so it reads back as 1008; 2
            // is a half step of 4 and becomes 4, but only a quarter step of 8 and becomes 0.
            unsigned lux, kept_4, kept_8;
        } steps[] = {{1019, 1020, 1016}, {1017, 1016, 1016}, {1003, 1004, 1000}, {1004, 1004, 1008}, {2, 4, 0}, {1, 0, 0}};
        for (const auto& c : steps) {
            SCOPED_TRACE(c.lux);
            f.set_backlight_threshold_lux(c.lux);
            EXPECT_EQ(f.get_backlight_threshold_lux(), c.kept_4);
            f.set_on_state_threshold_lux(c.lux);
            EXPECT_EQ(f.get_on_state_threshold_lux(), c.kept_4);
            f.set_backlight_hysteresis_lux(c.lux);
            EXPECT_EQ(f.get_backlight_hysteresis_lux(), c.kept_4);
            f.set_threshold_level(5, c.lux);
            EXPECT_EQ(f.get_threshold_level(5), c.kept_8);
        }
        // A row past the last one is ignored on writing and reads as 0. The cells 50 to 53 must
        // stay absent, so the write may not be redirected to the last row, unlike cell_of, which
        // clamps its element.
        f.set_row_scene(7, 3);
        EXPECT_EQ(f.get_row_scene(4), 0);
        for (unsigned c = 50; c <= 53; ++c) EXPECT_FALSE(image[c].has_value());
        f.set_row_matrix(3, 3, 9);
        EXPECT_EQ(image[85].value(), 9);

        // Bit fields keep the other bits; the configuration entry starts from 1.
        f.set_ext_command_flag(true);
        // The absent cell counts as 0x01, and the flag adds 0x20. The next setter then adds 0x04
        // to the stored 0x21 and gives 0x25.
        EXPECT_EQ(image[4].value(), 0x21);
        f.set_config_bit2(true);
        EXPECT_EQ(image[4].value(), 0x25);
        image[3] = 0x0C;
        f.set_clc_mode(true);
        EXPECT_EQ(image[3].value(), 0x2C);
        EXPECT_TRUE(f.get_red_led_on_motion());
        EXPECT_TRUE(f.get_korrel_sync());
        // One cell holds two settings: the on behaviour in the low four bits (0xA) and the off
        // behaviour in the high four (0x5). Writing 2 to the off half must leave the 0xA in place.
        image[47] = 0x5A;
        EXPECT_EQ(f.get_ext_on_behavior(), 0x0A);
        EXPECT_EQ(f.get_ext_off_behavior(), 0x05);
        f.set_ext_off_behavior(2);
        EXPECT_EQ(image[47].value(), 0x2A);
    }
}

TEST(QvBankFields, CommandTriplesRoundTrip)
{
    // {kind, value, extra} -> record -> the same triple.
    const struct {
        // The low four bits of kind choose the command and the high four carry a scene number, so
        // scene 5 gives code 16 + 5 = 21. Flag 0x40 marks a command code as opposed to a level. In
        // extra, 0x10 and 0x20 become flag bits 0 and 1, and 0x01 becomes bit 7: 0x21 on RECALL
        // MAX gives 0x80 + 0x40 + 0x02 = 0xC2. State and threshold commands number their kinds
        // differently; a direct level is 2 in one and 1 in the other.
        uint8_t kind, value, extra;
        uint8_t code, flags;
        bool threshold;
    } cases[] = {
        {2, 128, 0x10, 128, 0x01, false},     // direct level with fade option bit 0
        {1, 0, 0, 0, 0x40, false},            // OFF
        {3, 0, 0x21, 5, 0xC2, false},         // RECALL MAX with flag bits 1 and 7
        {6 | 5 << 4, 0, 0, 21, 0x40, false},  // GO TO SCENE 5
        {5, 0, 0, 10, 0x40, false},           // GO TO LAST ACTIVE LEVEL
        {1, 77, 0x30, 77, 0x03, true},        // threshold: direct level
        {2, 0xFF, 0, 0xFF, 0x00, true},       // threshold: MASK
        {11, 0, 0, 8, 0x40, true},            // ON AND STEP UP
        {12 | 15 << 4, 0, 0x10, 31, 0x41, true},
    };
    for (const auto& c : cases) {
        const command_data r = c.threshold ? make_threshold_command(c.kind, c.value, c.extra)
                                           : make_state_command(c.kind, c.value, c.extra);
        EXPECT_EQ(r.code, c.code) << int(c.kind);
        EXPECT_EQ(r.flags, c.flags) << int(c.kind);
        EXPECT_TRUE(r.parameters.empty());
        EXPECT_EQ(r.kind, command_data::no_kind);
        // No case uses kind 0, so a split has to write the kind to pass. The value starts as the
        // expected one, because a split may leave it alone.
        uint8_t kind = 0, value = c.value, extra = 0;
        ASSERT_TRUE(c.threshold ? split_threshold_command(r, kind, value, extra) : split_state_command(r, kind, value, extra));
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(extra, c.extra) << int(c.kind);
    }
    // Kind 0 drops the value passed with it: the 9 does not appear in the record, which gets code
    // 0xFF with the command flag.
    EXPECT_EQ(make_state_command(0, 9, 0), (command_data{0xFF, 0x40, {}, command_data::no_kind}));
    // A record with parameter bytes and a kind of its own has no place for them in a triple, so
    // both splits refuse it.
    command_data with_bytes{1, 0x20, {1, 2}, 3};
    uint8_t k = 0, v = 0, e = 0;
    EXPECT_FALSE(split_state_command(with_bytes, k, v, e));
    EXPECT_FALSE(split_threshold_command(with_bytes, k, v, e));
}

TEST(QvBankFields, ImportMovesTheLaterCellsToTheNewerLayout)
{
    DALI2MemoryBank exported(3), target(3);
    // Each exported cell holds its own number, so a value found in the target tells which cell it
    // came from.
    for (unsigned c = 3; c <= 165; ++c) exported[c] = static_cast<uint8_t>(c);
    // Marks in the target cells that have no counterpart in the older layout; the import must
    // leave them as they are.
    target[86] = 0xA1;
    for (unsigned c = 139; c <= 144; ++c) target[c] = 0xB0;
    const qv_bank3 from(exported, 0x040A10);
    qv_bank3 to(target, 0x050038);
    take_over_bank3(from, to);
    for (unsigned c = 3; c <= 85; ++c) EXPECT_EQ(target[c].value(), c) << c;
    for (unsigned c = 90; c <= 138; ++c) EXPECT_EQ(target[c].value(), c) << c;
    // The shifted part: the set point, for example, goes from cell 158 to cell 164.
    for (unsigned c = 141; c <= 165; ++c) EXPECT_EQ(target[c + 6].value(), c) << c;
    EXPECT_EQ(target[86].value(), 0xA1) << "the older layout has no time hysteresis";
    for (unsigned c = 139; c <= 144; ++c) EXPECT_EQ(target[c].value(), 0xB0) << c;
    EXPECT_FALSE(target[145].has_value()) << "entry 39 is not taken over";

    // Between two devices of one layout every field stays where it was.
    DALI2MemoryBank same(3);
    // The two versions differ but both lie above the switch, so the copy is made without a shift
    // and includes cells 86, 139 and 144, which an import from the older layout leaves alone.
    qv_bank3 alike(same, 0x05003A);
    DALI2MemoryBank newer_export(3);
    for (unsigned c = 3; c <= 171; ++c) newer_export[c] = static_cast<uint8_t>(c);
    take_over_bank3(qv_bank3(newer_export, 0x05003B), alike);
    for (unsigned c : {86u, 90u, 139u, 144u, 147u, 171u}) EXPECT_EQ(same[c].value(), c) << c;
    EXPECT_FALSE(same[145].has_value());
}

TEST(QvPages, PanelListsFollowModeFirmwareAndFeatures)
{
    EXPECT_EQ(pairs(wb_page_panels({true, true, false})), (pair_list{{36, 1}, {37, 2}, {35, 4}}));
    // The third feature adds panel 45 at the end of the list although its flags value is 3: the
    // list is not sorted by flags.
    EXPECT_EQ(pairs(wb_page_panels({true, true, true})), (pair_list{{36, 1}, {37, 2}, {35, 4}, {45, 3}}));
    EXPECT_EQ(pairs(wb_page_panels({false, false, false})), (pair_list{{36, 1}, {37, 2}, {35, 4}}));
    EXPECT_EQ(pairs(synchronization_page_panels({true, false, false})), (pair_list{{39, 1}, {41, 3}}));
    // With all three set, panel 40 stands alone; without the third, panel 41 takes its place, with
    // flags 2 here and 3 when it follows panel 39.
    EXPECT_EQ(pairs(synchronization_page_panels({true, true, true})), (pair_list{{40, 1}}));
    EXPECT_EQ(pairs(synchronization_page_panels({true, true, false})), (pair_list{{41, 2}}));
    EXPECT_TRUE(synchronization_page_panels({false, false, false}).empty());

    EXPECT_EQ(pairs(motion_page_panels(true, 0x050038, 477, false, false)), (pair_list{{42, 1}, {46, 4}}));
    // Panel 44 needs type 477 and the last argument together; type 426 does not get it with the
    // same argument.
    EXPECT_EQ(pairs(motion_page_panels(true, 0x050038, 477, false, true)), (pair_list{{42, 1}, {46, 4}, {44, 2}}));
    EXPECT_EQ(pairs(motion_page_panels(true, 0x050038, 426, true, false)), (pair_list{{42, 1}, {46, 4}}));
    EXPECT_EQ(pairs(motion_page_panels(true, 0x050038, 426, false, true)), (pair_list{{42, 1}, {46, 4}}))
        << "another type never shows an activation panel";
    EXPECT_EQ(pairs(motion_page_panels(true, 0x050038, 426, true, true)), (pair_list{{42, 1}, {46, 4}}));
    // One version lower, panel 43 is listed and panel 44 is not, whatever the type and the last
    // two arguments allow. With the first argument false the same list comes back even for version
    // 0x050040.
    EXPECT_EQ(pairs(motion_page_panels(true, 0x050037, 477, true, true)), (pair_list{{42, 1}, {43, 2}, {46, 4}}));
    EXPECT_EQ(pairs(motion_page_panels(false, 0x050040, 426, true, true)), (pair_list{{42, 1}, {43, 2}, {46, 4}}));
}

TEST(QvPages, ExternalCommandChoices)
{
    const auto values = [](const choice_list& l) {
        std::vector<int> out;
        for (const auto& [text, v] : l) out.push_back(v);
        return out;
    };
    using ints = std::vector<int>;
    // The first argument adds 2 and a false second one adds 1, which gives the modes 0 to 3 used
    // below.
    EXPECT_EQ(ext_mode_index(false, true), 0);
    EXPECT_EQ(ext_mode_index(false, false), 1);
    EXPECT_EQ(ext_mode_index(true, true), 2);
    EXPECT_EQ(ext_mode_index(true, false), 3);
    EXPECT_EQ(values(ext_on_choices(0, true)), (ints{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(values(ext_on_choices(1, false)), (ints{0, 1, 2}));
    // Order matters here, since the lists are compared entry by entry: in mode 2 the on choices
    // run downwards, and the second argument turns the off choices round.
    EXPECT_EQ(values(ext_on_choices(2, true)), (ints{2, 1, 0})) << "no influence is 2 under CLC";
    EXPECT_EQ(values(ext_off_choices(2, false)), (ints{1, 0}));
    EXPECT_EQ(values(ext_off_choices(2, true)), (ints{0, 1}));
    for (int mode : {3}) {
        EXPECT_EQ(values(ext_on_choices(mode, true)), (ints{0}));
        EXPECT_EQ(values(ext_off_choices(mode, true)), (ints{0}));
        EXPECT_EQ(values(ext_dim_choices(mode)), (ints{0}));
    }
    EXPECT_EQ(ext_off_choices(2, false)[0].first, L"kein Einfluss auf das Sensor Verhalten");
}

TEST(QvPages, SensorContexts)
{
    EXPECT_FALSE(is_environment_sensor_context(1020));
    for (int c : {1021, 1022, 1023, 1024}) EXPECT_TRUE(is_environment_sensor_context(c));
    // Key 0 is also a quantity with a scale of its own (see ThresholdUnits), so a 0 does not mean
    // "no quantity"; is_environment_sensor_context makes that distinction.
    EXPECT_EQ(sensor_quantity_key(1020), 0);
    EXPECT_EQ(sensor_quantity_key(1022), 12);
    EXPECT_EQ(sensor_quantity_key(1024), 16);
    EXPECT_EQ(sensor_ctrl_bank_number(15), 7);
    EXPECT_EQ(sensor_ctrl_bank_number(16), 8);
    EXPECT_FALSE(sensor_ctrl_bank_number(3));
}

TEST(QvBankFields, SensorCaptionIds)
{
    // The ids run in blocks of four contexts: 1828 + 4 * index + (context - 1021). Context 1023
    // with index 2 gives 1828 + 8 + 2 = 1838. Index 3 has no block and gives 0.
    EXPECT_EQ(sensor_caption_id(1021, 0), 1828);
    EXPECT_EQ(sensor_caption_id(1024, 0), 1831);
    EXPECT_EQ(sensor_caption_id(1022, 1), 1833);
    EXPECT_EQ(sensor_caption_id(1023, 2), 1838);
    EXPECT_EQ(sensor_caption_id(1020, 0), 0) << "the light sensor has captions of its own";
    EXPECT_EQ(sensor_caption_id(1021, 3), 0);
    EXPECT_FALSE(is_environment_sensor_context(1020));
    EXPECT_EQ(sensor_quantity_key(1020), 0);
}

TEST(QvBankFields, ThresholdUnits)
{
    // Each key has its own scale and offset. Key 0 fits (value + 20) * 10, so -5 becomes 150; key
    // 15 fits (value - 600) * 2, so 1013.5 becomes 827.
    const struct {
        int key;
        double value;
        int raw;
    } cases[] = {{15, 1013.5, 827}, {0, -5, 150}, {0, 22.5, 425}, {15, 700, 200}, {12, 45.5, 455}, {16, 300, 600}};
    for (const auto& c : cases) {
        EXPECT_EQ(level_to_raw(c.key, c.value), c.raw) << c.key << " " << c.value;
        EXPECT_NEAR(raw_to_level(c.key, static_cast<uint32_t>(c.raw)), c.value, 1e-3) << c.key;
    }
    // By that scale -40 would be -200, which an unsigned cell cannot hold. Key 12 counts tenths,
    // so 7000 would be 70000, more than 16 bits.
    EXPECT_FALSE(level_to_raw(0, -40)) << "below the range of the cells: refused, not wrapped";
    EXPECT_FALSE(level_to_raw(12, 7000));
    EXPECT_EQ(std::wstring(unit_text(15)), L"hPa");
}

TEST(QvBankFields, DestinationAddressBytes)
{
    // A row is {kind, number}, with -1 where the kind has no number. 0x0B is 5 * 2 + 1, short
    // address 5; 0x85 is 0x80 + 2 * 2 + 1, group 2; 0xFF is broadcast. Bytes that fit none of
    // these, such as 0xFE and 0xA1, read as none, so encoding the row again stores 0x00 and the
    // old byte is lost.
    const struct {
        uint8_t byte;
        address_row row;
        uint8_t stored;
    } cases[] = {{0xFF, {1, -1}, 0xFF}, {0x0B, {3, 5}, 0x0B}, {0x85, {2, 2}, 0x85},
                 {0x00, {0, -1}, 0x00}, {0xFE, {0, -1}, 0x00}, {0xA1, {0, -1}, 0x00}};
    for (const auto& c : cases) {
        EXPECT_EQ(decode_address_byte(c.byte), c.row) << int(c.byte);
        EXPECT_EQ(encode_address_byte(c.row), c.stored) << int(c.byte);
    }
    EXPECT_EQ(decode_address_byte(std::nullopt), (address_row{0, -1})) << "an absent cell reads as none";
}
