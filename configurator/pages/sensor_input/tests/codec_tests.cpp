// The values the DALI-1 sensor and input pages compute without a device:
// the block codec, the command flag byte, the level, temperature and
// threshold conversions, as one table of edge cases per codec.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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
    // Only a whole integer text is a level: trailing characters refuse it.
    for (const wchar_t* text : {L"12a", L"12.5", L"12,5", L"1 2", L"-", L"  "})
        EXPECT_FALSE(sensor_command::level_of_percent_text(text)) << text;
    // 12 % is arc power level 176 (IEC 62386-102); where fractions are taken,
    // 12.5 % is the nearest level, 178.
    EXPECT_EQ(sensor_command::level_of_percent_text(L" 12 "), 176);
    EXPECT_EQ(sensor_command::level_of_percent_text(L"12.5", true), 178);
    EXPECT_EQ(sensor_command::parse_integer(L"  42x"), 42);
    EXPECT_EQ(*sensor_command::parse_decimal(L"-2,35"), -2.35);
}

TEST(QvTemperature, ThresholdHysteresisAndCorrection)
{
    struct row {
        double t, h;
        uint8_t threshold, hysteresis;
        double shown;
        double shown_h = -1;  // the hysteresis edit afterwards, where it changes
    };
    const row rows[] = {
        {21.5, 1.0, 123, 10, 21.5},
        {-30, 4, 44, 40, -18.0},
        {80, 4, 216, 40, 68.0},
        {20, 30, 120, 255, 20, 25.5},
        {20, -1, 120, 0, 20, 0.0},
        // 1,27 K is 12.7 tenths: the nearest, 13.
        {20, 1.27, 120, 13, 20},
        {20, 0.3, 120, 3, 20},
        // The nearest step, not the one below: 21.8 °C is 123.6 half degrees
        // from -40 °C, 0.26 K 2.6 tenths.
        {21.8, 0.26, 124, 3, 21.8},
        {21.7, 0.24, 123, 2, 21.7},
    };
    for (const row& r : rows) {
        const qv_page::temperature_entry e = qv_page::temperature_values(r.t, r.h);
        EXPECT_EQ(e.threshold, r.threshold) << r.t;
        EXPECT_EQ(e.hysteresis, r.hysteresis) << r.h;
        EXPECT_DOUBLE_EQ(e.shown_threshold, r.shown) << r.t;
        if (r.shown_h >= 0) EXPECT_DOUBLE_EQ(e.shown_hysteresis, r.shown_h) << r.h;
    }
    EXPECT_EQ(qv_page::temperature_correction_byte(1.27), 13);
    EXPECT_EQ(qv_page::temperature_correction_byte(13), 127);
    // -23.5 tenths: the half step goes toward zero; -2,36 is nearer -24.
    EXPECT_EQ(static_cast<uint8_t>(qv_page::temperature_correction_byte(-2.35)), 0xE9);
    EXPECT_EQ(static_cast<uint8_t>(qv_page::temperature_correction_byte(-2.36)), 0xE8);
    EXPECT_EQ(qv_page::temperature_correction_byte(2.36), 24);
    EXPECT_EQ(qv_page::temperature_correction_byte(0.26), 3);
    EXPECT_EQ(qv_page::temperature_correction_byte(-12.8), -128);
    EXPECT_EQ(qv_page::temperature_text(80), L"0.0 °C");
    EXPECT_EQ(qv_page::temperature_text(0), L"-40.0 °C");
}

// Lux become the nearest step of the sensor, never one cut off.
TEST(QvMotion, ThresholdSteps)
{
    EXPECT_EQ(qv_page::motion_threshold_byte(100, false), 13);  // 12.5 steps of 8 lux
    EXPECT_EQ(qv_page::motion_threshold_byte(99, false), 12);
    EXPECT_EQ(qv_page::motion_threshold_byte(100, true), 25);
    EXPECT_EQ(qv_page::motion_threshold_byte(103, true), 26);
    EXPECT_EQ(qv_page::motion_threshold_byte(5000, true), 255);
    EXPECT_EQ(qv_page::motion_threshold_byte(-3, true), 0);
    EXPECT_EQ(qv_page::lux_to_steps(1021.0, 4), 255);
    EXPECT_EQ(qv_page::lux_to_steps(1e300, 4), 255);
    EXPECT_EQ(qv_page::lux_to_steps(std::nan(""), 4), 0);
    EXPECT_EQ(qv_page::lux_to_steps(13.0, 8), 2);
}

#include <pugixml.hpp>

#include "configurator/io/control/korrel_input_settings.h"
#include "configurator/model/csv_data.h"
#include "platform/archive/archive.h"

TEST(CorridorSettings, HoldTimeCodes)
{
    struct row {
        int seconds;
        uint8_t code;
    };
    const row extended[] = {{0, 0}, {10, 10}, {11, 11}, {14, 11}, {15, 11}, {60, 20}, {61, 21}, {600, 74}, {10800, 244}};
    for (const row& r : extended) EXPECT_EQ(corridor_hold_code(r.seconds, true), r.code) << r.seconds;
    EXPECT_EQ(corridor_hold_seconds(255, true), 11460);
    EXPECT_EQ(corridor_hold_seconds(244, true), 10800);
    EXPECT_EQ(corridor_hold_seconds(20, true), 60);
    EXPECT_EQ(corridor_hold_code(3825, false), 255);
    EXPECT_EQ(corridor_hold_seconds(4, false), 60);
}

TEST(CorridorSettings, RecordAndXml)
{
    DALICorridorModule_DeviceSettings s;
    s.parameters = {0x0F, 0x81, 0xFF, 0, 254, 229, 0, 0x80, 0, 0x40, 244, 3, 0x11};
    s.power_up = {5, 0x40};
    platform::CArchive out;
    s.Serialize(out);
    DALICorridorModule_DeviceSettings back;
    platform::CArchive in(out.buffer());
    back.Serialize(in);
    EXPECT_EQ(back.parameters, s.parameters);
    EXPECT_EQ(back.power_up, s.power_up);
    // Version 1 has no power-up block; version 3 is refused.
    platform::CArchive v1;
    s.BaseDeviceSettings::Serialize(v1);
    v1.write_u32(1);
    v1.write_u32(1);
    v1.write_u8(7);
    DALICorridorModule_DeviceSettings old;
    platform::CArchive v1_in(v1.buffer());
    old.Serialize(v1_in);
    EXPECT_EQ(old.parameters, (std::vector<uint8_t>{7}));
    EXPECT_TRUE(old.power_up.empty());
    platform::CArchive base;
    s.BaseDeviceSettings::Serialize(base);
    std::vector<uint8_t> newer = out.buffer();
    newer[base.buffer().size()] = 3;
    platform::CArchive newer_in(newer);
    EXPECT_THROW(old.Serialize(newer_in), platform::CUserException);

    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    s.export_xml(node);
    EXPECT_STREQ(node.child("destinations").first_child().text().get(), "A7");
    EXPECT_STREQ(node.child("max-level-time").text().get(), "244");
    node.child("max-level-command").text() = "300";  // the low byte
    node.remove_child("pwron-flags");
    DALICorridorModule_DeviceSettings imported;
    ASSERT_TRUE(imported.import_xml(node));
    EXPECT_EQ(imported.parameters[4], 44);
    EXPECT_EQ(imported.parameters[0], 0x0F);
    EXPECT_EQ(imported.power_up, (std::vector<uint8_t>{5, 0xFF}));
}

// The corridor module's CSV row: fields 109..111 are 0; a read parameter
// block gives its first 16 bytes (or fewer) and their count. A module gives
// one row only.
TEST(CorridorSettings, CsvRowOfTheParameterBlock)
{
    struct row {
        std::vector<uint8_t> block;
        bool read;
        size_t expected_count;  // 0: no values field
    };
    const std::vector<uint8_t> thirteen = {0x0F, 0x81, 0xFF, 0, 254, 229, 0, 0x80, 0, 0x40, 244, 3, 0x11};
    std::vector<uint8_t> twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<uint8_t>(100 + i);
    const row cases[] = {{thirteen, true, 13}, {twenty, true, 16}, {thirteen, false, 0}};
    for (const row& c : cases) {
        SCOPED_TRACE(c.block.size());
        DALICorridorModule_DeviceSettings s;
        s.parameters = c.block;
        if (c.read) s.validity.set(0);
        CommonCSVData* made = nullptr;
        ASSERT_TRUE(s.make_csv_data(made, 0));
        std::unique_ptr<CommonCSVData> owned(made);
        auto* record = dynamic_cast<DALIControlsData*>(owned.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->dali2, 0);
        EXPECT_EQ(record->instance_number, 0);
        EXPECT_EQ(record->instance_type, 0);
        for (int32_t field : {109, 110, 111}) EXPECT_TRUE(record->is_field_valid(field)) << field;
        EXPECT_EQ(record->is_field_valid(140), c.expected_count != 0);
        EXPECT_EQ(record->is_field_valid(145), c.expected_count != 0);
        if (c.expected_count) {
            EXPECT_EQ(record->counts[0], static_cast<int32_t>(c.expected_count));
            for (size_t i = 0; i < c.expected_count; ++i) EXPECT_EQ(record->function_values[i], c.block[i]) << i;
        }
        CommonCSVData* second = nullptr;
        EXPECT_FALSE(s.make_csv_data(second, 1));
    }
}

TEST(ZrSettings, RecordRoundTripAndNewerRefused)
{
    DALIZR_DeviceSettings s;
    s.variant = 4;
    s.power_up = 0x12;
    for (int i = 0; i < 64; ++i) s.macro_bytes.push_back(static_cast<uint8_t>(i));
    platform::CArchive out;
    s.Serialize(out);
    DALIZR_DeviceSettings back;
    back.macro_bytes.assign(100, 9);
    platform::CArchive in(out.buffer());
    back.Serialize(in);
    EXPECT_EQ(back.macro_bytes, s.macro_bytes);
    EXPECT_EQ(back.power_up, 0x12);
    platform::CArchive base;
    s.BaseDeviceSettings::Serialize(base);
    std::vector<uint8_t> newer = out.buffer();
    newer[base.buffer().size()] = 2;
    platform::CArchive newer_in(newer);
    EXPECT_THROW(back.Serialize(newer_in), platform::CUserException);
    DALICorridorModule_DeviceSettings other;
    EXPECT_FALSE(back.assign(other));
    EXPECT_TRUE(back.assign(back));
}

// A fresh object saves as the root's part, then version 1 (little-endian),
// nine zero bytes and a macro count of 0; with bytes set they follow in the
// record's order, and the count and list close the record.
TEST(ZrSettings, RecordBytesBehindTheRootPart)
{
    struct row {
        const char* name;
        std::function<void(DALIZR_DeviceSettings&)> fill;
        std::vector<uint8_t> tail;
    };
    const row rows[] = {
        {"fresh", [](DALIZR_DeviceSettings&) {},
         {0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00}},
        {"filled",
         [](DALIZR_DeviceSettings& s) {
             s.variant = 4;
             s.destination_address = 0x85;
             s.input_function = 3;
             s.staircase_delay = 12;
             s.cmd_x_value = 254;
             s.cmd_x_flags = 0x87;
             s.cmd_y_value = 0;
             s.cmd_y_flags = 0x40;
             s.power_up = 0x12;
             s.macro_bytes = {0xA1, 0xB2, 0xC3};
         },
         {0x01, 0x00, 0x00, 0x00, 4, 0x85, 3, 12, 254, 0x87, 0, 0x40, 0x12, 0x03, 0x00, 0x00, 0x00, 0xA1, 0xB2, 0xC3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        DALIZR_DeviceSettings s;
        r.fill(s);
        platform::CArchive out, base;
        s.Serialize(out);
        s.BaseDeviceSettings::Serialize(base);
        const std::vector<uint8_t>& all = out.buffer();
        const std::vector<uint8_t>& head = base.buffer();
        ASSERT_EQ(all.size(), head.size() + r.tail.size());
        EXPECT_TRUE(std::equal(head.begin(), head.end(), all.begin())) << "the root's part comes first";
        EXPECT_EQ(std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(head.size()), all.end()), r.tail);
        DALIZR_DeviceSettings back;
        platform::CArchive in(all);
        back.Serialize(in);
        platform::CArchive again;
        back.Serialize(again);
        EXPECT_EQ(again.buffer(), all) << "loads back equal";
    }
}

// Clone and assign copy the macro list itself: changing the copy's list
// leaves the source's list as it was.
TEST(ZrSettings, CloneAndAssignCopyTheMacroList)
{
    DALIZR_DeviceSettings source;
    source.input_function = 7;
    source.macro_bytes = {1, 2, 3};
    std::unique_ptr<BaseDeviceSettings> cloned = source.clone();
    auto* copy = dynamic_cast<DALIZR_DeviceSettings*>(cloned.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->input_function, 7);
    copy->macro_bytes.push_back(4);
    copy->macro_bytes[0] = 9;
    EXPECT_EQ(source.macro_bytes, (std::vector<uint8_t>{1, 2, 3}));

    DALIZR_DeviceSettings target;
    target.macro_bytes.assign(10, 0xEE);
    ASSERT_TRUE(target.assign(source));
    EXPECT_EQ(target.input_function, 7);
    EXPECT_EQ(target.macro_bytes, (std::vector<uint8_t>{1, 2, 3})) << "exactly the source's bytes";
    target.macro_bytes[1] = 0x55;
    EXPECT_EQ(source.macro_bytes, (std::vector<uint8_t>{1, 2, 3}));
}

#include "configurator/io/gear_bank_transfer.h"

TEST(MemoryBankEditor, WritesOnlyItsOwnChanges)
{
    DALI2MemoryBank target(5);
    target[1] = 1;
    target[2] = 2;
    target[3] = 3;
    {
        memory_bank_editor<> editor(target, true);
        editor.working()[1] = 0x11;  // changed
        editor.working()[2].reset();  // dropped: present bit cleared, value kept
        editor.working()[4] = 4;      // new
        editor.working()[3] = 3;      // the snapshot's value: not written
        target[3] = 0x33;             // the target's own change meanwhile
    }
    EXPECT_EQ(target[1], optional_byte(0x11));
    EXPECT_FALSE(target[2].has_value());
    EXPECT_EQ(target[2].word() & 0xFF, 2);
    EXPECT_EQ(target[3], optional_byte(0x33));
    EXPECT_EQ(target[4], optional_byte(4));

    memory_bank_editor<> editor(target, false);
    target[6] = 6;
    editor.commit();  // nothing changed: nothing written, the copies re-based
    EXPECT_EQ(target[6], optional_byte(6));
    EXPECT_EQ(editor.working()[6], optional_byte(6));
    EXPECT_EQ(editor.working().bank_number(), 5);
    editor.working()[7] = 7;
    {
        memory_bank_editor<> untouched(target, false);
        untouched.working()[8] = 8;
    }
    EXPECT_FALSE(target[8].has_value());
}

// An editor opened on no bank holds no edit: its commit, also on destroy,
// changes nothing.
TEST(MemoryBankEditor, WithoutABankACommitDoesNothing)
{
    memory_bank_editor<> none(static_cast<base_memory_bank*>(nullptr), true);
    EXPECT_FALSE(none.has_target());
    none.working()[1] = 1;
    none.commit();
    EXPECT_EQ(none.working()[1], optional_byte(1)) << "nothing re-based from a bank that is not there";
    DALI2MemoryBank bank(3);
    memory_bank_editor<> open(&bank, false);
    EXPECT_TRUE(open.has_target());
    open.working()[2] = 2;
    open.commit();
    EXPECT_EQ(bank[2], optional_byte(2));
}

#include "configurator/io/control/qv_air_bank.h"
#include "configurator/pages/sensor_input/qv2_air/qv2_air_panels.h"
#include "common/text/text.h"

TEST(QvAirBank, FilterWindowAndAirCategories)
{
    using namespace ambient_sensor_settings_ns;
    struct filter_row {
        int seconds;
        uint8_t code;
    };
    // To the nearest 3 s step (3 * code + 57 s).
    for (const filter_row& r : {filter_row{60, 1}, {600, 181}, {61, 1}, {62, 2}, {63, 2}, {598, 180}, {599, 181}, {0, 0}})
        EXPECT_EQ(DQVAir_DevSet_Bank::filter_code(r.seconds), r.code) << r.seconds;
    DQVAir_DevSet_Bank bank;
    EXPECT_FALSE(bank.filter_seconds());
    bank.set_filter_seconds(61);
    EXPECT_EQ(bank.filter_seconds(), 60);
    bank.set_led_bit(DQVAir_DevSet_Bank::led_on_bit, true);
    EXPECT_EQ(bank[3], optional_byte(0x08));

    struct category_row {
        double value;
        int aqi, eco2;
    };
    for (const category_row& r : {category_row{50, 0, 0}, {51, 1, 0}, {350, 5, 0}, {351, 6, 1}, {5000, 6, 5},
                                  {5001, 6, 6}, {50.4, 0, 0}, {50.5, 1, 0}})
    {
        EXPECT_EQ(air_quality_category(r.value), r.aqi) << r.value;
        EXPECT_EQ(eco2_category(r.value), r.eco2) << r.value;
    }
    EXPECT_STREQ(air_category_text(6), L"Extremely polluted");
    EXPECT_EQ(air_quality_colour(0), 0x00E200u);
    EXPECT_EQ(eco2_colour(6), 0x700000u);
}

TEST(QvAirFilterPanel, StoreRulesAndErrors)
{
    EXPECT_EQ(filter_cell_of(true, L"60", 1).cell, 1);
    EXPECT_EQ(filter_cell_of(true, L"600", 1).cell, 181);
    EXPECT_EQ(filter_cell_of(true, L"62", 1).cell, 2);  // 63 s is the nearest window
    EXPECT_EQ(filter_cell_of(false, L"12a", 1).cell, 0);  // off stores 0 whatever the text
    for (const wchar_t* bad : {L"59", L"601"}) {
        const filter_store_result r = filter_cell_of(true, bad, 1);
        EXPECT_FALSE(r.cell);
        EXPECT_NE(r.error.find(L"60"), std::wstring::npos) << r.error;
    }
    for (const wchar_t* bad : {L"", L"12a", L"-70"}) EXPECT_FALSE(filter_cell_of(true, bad, 1).cell);

    // The whole text as an unsigned 32-bit number: leading zeros count for
    // nothing, a number too large for the window is out of range, and only
    // one beyond 32 bits is no number at all.
    const struct {
        const wchar_t* text;
        std::optional<uint8_t> cell;
        const wchar_t* error;
    } whole[] = {{L"0000000060", 1, L""},
                 {L"000000000600", 181, L""},
                 {L"4000000000", std::nullopt, L"Filter value must be between 60 and 600 seconds."},
                 {L"4294967295", std::nullopt, L"Filter value must be between 60 and 600 seconds."},
                 {L"4294967296", std::nullopt, L"Filter value must be a number."},
                 {L" 60", std::nullopt, L"Filter value must be a number."}};
    for (const auto& c : whole) {
        const filter_store_result r = filter_cell_of(true, c.text, 1);
        EXPECT_EQ(r.cell, c.cell) << wstring_to_utf8(c.text);
        EXPECT_EQ(r.error, c.error) << wstring_to_utf8(c.text);
    }
}

#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/sensor_input/shared/macro_settings.h"
#include "configurator/pages/macros/macro_page.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/control_helpers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "configurator/pages/framework/main_page.h"

// The filter panel takes the whole room of its host (width code 12), now
// and when the host grows, its group stretched across it.
TEST(QvAirFilterPanel, FillsTheWidthOfItsHost)
{
    page_test_app();
    CommonDeviceMainPage page;
    page.resize(900, 500);
    page.panel_area()->setFixedWidth(600);
    page.panel_area()->resize(600, 300);
    auto* panel = new dali2_gpi_sensor_filter_panel(&page, page.panel_area());
    const int margin = panel->dialog_units_to_pixels_x(12);
    ASSERT_GT(margin, 0);
    EXPECT_EQ(panel->width(), 600 - margin);
    auto* group = panel->findChild<QGroupBox*>();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->width(), 600 - margin - 2 * panel->dialog_units_to_pixels_x(4));
    page.show();
    page.panel_area()->setFixedWidth(800);
    page.panel_area()->resize(800, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->width(), 800 - margin) << "follows the host";
}

// The filter panel is dialog 644, its controls answer to their dialog ids.
TEST(QvAirFilterPanel, ControlsCarryTheirDialogIds)
{
    page_test_app();
    CommonDeviceMainPage page;
    auto* panel = new dali2_gpi_sensor_filter_panel(&page, page.panel_area());
    EXPECT_EQ(get_dialog_template_id(panel), 644);
    EXPECT_EQ(find_dlg_item(panel, 1602), static_cast<QWidget*>(panel->findChild<QGroupBox*>()));
    EXPECT_EQ(find_dlg_item(panel, 3382), static_cast<QWidget*>(panel->active));
    EXPECT_EQ(find_dlg_item(panel, 1680), static_cast<QWidget*>(panel->window_label));
    EXPECT_EQ(find_dlg_item(panel, 1565), static_cast<QWidget*>(panel->window));
    EXPECT_EQ(find_dlg_item(panel, 3314), static_cast<QWidget*>(panel->range_label));
}

TEST(MacroSettings, FormsMoveMacrosBetweenBlockAndEditors)
{
    page_test_app();
    QWidget host;
    CMacroSettings m;
    m.create_in(&host);
    ASSERT_TRUE(m.get_form(0));
    ASSERT_TRUE(m.get_form(1));
    EXPECT_EQ(m.get_form(2), nullptr);
    // Each form starts at its template's 279 x 95 dialog units.
    for (int f : {0, 1})
        EXPECT_EQ(m.get_form(f)->size(),
                  QSize(dialog_units_to_pixels_x(m.get_form(f), 279), dialog_units_to_pixels_y(m.get_form(f), 95)));

    // Each editor page draws on the theme's dialog texture (enable | aero
    // wizard tab) when the program is themed.
    for (int kind : {1, 3, 4, 6, 8, 13, 17}) {
        QWidget* editor = m.get_form(0)->page_for_kind(kind);
        ASSERT_TRUE(editor) << kind;
        EXPECT_EQ(get_theme_dialog_texture(editor), 10u) << kind;
    }

    // Kind 2 has no editor: every page of the form is hidden.
    m.show_controls_for_kind(0, 3);
    EXPECT_EQ(m.get_form(0)->shown_kind(), 3);
    m.show_controls_for_kind(0, 2);
    EXPECT_EQ(m.get_form(0)->shown_kind(), -1);

    // Kind 3: the scene mask 0x8001 and the option byte travel unchanged.
    korrel_parameter_block b;
    b.values[16] = 0x01;
    b.values[17] = 0x80;
    b.values[18] = 0x81;
    m.show_macro_at_base(0, b, 3);
    korrel_parameter_block out;
    EXPECT_EQ(m.read_macro_at_base(0, out, 3), 19);
    EXPECT_EQ(out.values[16], 0x01);
    EXPECT_EQ(out.values[17], 0x80);
    EXPECT_EQ(out.count, 19);

    // Form 1 starts at the base plus value 11.
    korrel_parameter_block y;
    y.values[11] = 3;
    EXPECT_EQ(m.read_macro_at_base(1, y, 5), 20);
    // A kind without an editor only sets the count.
    EXPECT_EQ(m.read_macro(0, 30, y, 2), 30);
    EXPECT_EQ(y.count, 30);

    EXPECT_EQ(m.macro_parameter_count(13), 33);
    EXPECT_EQ(m.macro_parameter_count(12), -1);
    EXPECT_EQ(m.macro_parameter_count(17), 1);
    m.set_extended_option(true);
    EXPECT_EQ(m.macro_parameter_count(17), 3);
    EXPECT_EQ(m.macro_parameter_count(2), 0);

    // A command list whose first entry ends it gives one byte.
    korrel_parameter_block l;
    l.first_index = 16;
    l.values[16] = 0x80;
    std::vector<uint8_t> bytes;
    m.macro_to_bytes(l, bytes, 8);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x80}));
    l.values[16] = 0x01;
    l.values[20] = 0x81;
    bytes.clear();
    m.macro_to_bytes(l, bytes, 8);
    EXPECT_EQ(bytes.size(), 5u) << "one entry of four bytes and the end marker";
}

#include <QLineEdit>

#include "configurator/pages/macros/macro_page.h"
#include "configurator/pages/macros/macro_step_pages.h"

#include <QRadioButton>

// A command list cut short by the end of the 255 values: the whole entries
// that fit, then the one value at the position reached, when that position
// is still a value of the block.
TEST(MacroSettings, CommandListCutByTheBlockEndStillEndsWithTheValueReached)
{
    page_test_app();
    QWidget host;
    CMacroSettings m;
    m.create_in(&host);
    struct row {
        int kind, first;
        std::vector<uint8_t> expected;
    } rows[] = {
        // kind 8 (4-byte entries): 250..253 fits, 254 does not take an entry.
        {8, 250, {0x10, 0x11, 0x12, 0x13, 0x14}},
        // kind 12 (5-byte entries): 247..251 fits, 252 does not take one.
        {12, 247, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
        // kind 12: 245..249 and 250..254 fit; no value is left after them.
        {12, 245, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}},
        // kind 8: the entry at 252 does not fit; its first value ends the list.
        {8, 252, {0x10}},
    };
    for (const row& r : rows) {
        korrel_parameter_block b;
        b.first_index = r.first;
        for (int i = r.first; i < korrel_parameter_block::capacity; ++i) b.values[size_t(i)] = 0x10 + (i - r.first);
        std::vector<uint8_t> bytes{0xAA};
        m.macro_to_bytes(b, bytes, r.kind);
        std::vector<uint8_t> expected{0xAA};
        expected.insert(expected.end(), r.expected.begin(), r.expected.end());
        EXPECT_EQ(bytes, expected) << "kind " << r.kind << " from " << r.first;
    }
}

// The delay edits of the four-step dynamic scene hold whole seconds of one
// byte (0..255); an empty edit is no delay. A text that is no such number is
// refused with a message and the block is not written.
TEST(MacroSettings, FourStepDynamicSceneDelaysOutsideOneByteAreRefused)
{
    page_test_app();
    QWidget host;
    CMacroSettings m;
    m.create_in(&host);
    korrel_parameter_block shown;
    for (int k = 0; k < 9; ++k) shown.values[size_t(20 + k)] = 0;
    m.show_controls_for_kind(0, 4);
    m.show_macro(0, 20, shown, 4);
    macro_step_page* page = m.get_form(0)->page_for_kind(4);
    ASSERT_TRUE(page);
    auto* edit = page->control_as<QLineEdit>(1337);
    ASSERT_TRUE(edit);
    struct row {
        const char* typed;
        int stored;  // -1: refused
    };
    const row rows[] = {
        {"0", 0}, {"255", 255}, {" 120 ", 120}, {"", 0},
        {"256", -1}, {"300", -1}, {"-1", -1}, {"12 s", -1}, {"abc", -1}, {"1.5", -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.typed);
        edit->setText(QString::fromUtf8(r.typed));
        const std::wstring error = m.input_error(0, 4);
        if (r.stored < 0) {
            EXPECT_EQ(error, L"Invalid delay: enter whole seconds from 0 to 255!");
            continue;
        }
        EXPECT_TRUE(error.empty());
        korrel_parameter_block b;
        b.values[22] = 0x5A;
        EXPECT_EQ(m.read_macro(0, 20, b, 4), 29);
        EXPECT_EQ(b.values[22], r.stored);
    }
}

// The command bytes of kind 25 go to the block only when they fit below
// value 255; when they do not, nothing is written and the count stays at
// the position, so that a caller copying `count` values never reads past
// the block.
TEST(MacroSettings, CommandBytesThatDoNotFitAreNotWrittenAndNotCounted)
{
    page_test_app();
    QWidget host;
    CMacroSettings m;
    m.create_in(&host);
    macro_step_page* page = m.get_form(0)->page_for_kind(25);
    ASSERT_TRUE(page);
    page->load_parameters({0x03, 0x00, 0xFF, 0x05, 0x14, 0x83, 0x00, 0xFF, 0x06, 0x14});
    std::vector<uint8_t> held;
    page->store_parameters(held);
    const int n = static_cast<int>(held.size());
    ASSERT_GT(n, 0);

    korrel_parameter_block fits;
    EXPECT_EQ(m.read_macro(0, 255 - n, fits, 25), 255);
    EXPECT_EQ(fits.count, 255);
    for (int i = 0; i < n; ++i) EXPECT_EQ(fits.values[size_t(255 - n + i)], held[size_t(i)]) << i;

    korrel_parameter_block over;
    over.values.fill(0x5A);
    EXPECT_EQ(m.read_macro(0, 256 - n, over, 25), 256 - n);
    EXPECT_EQ(over.count, 256 - n);
    for (int v : over.values) ASSERT_EQ(v, 0x5A) << "nothing written";
}

// Kind 25 reads the command list as its 5-byte records (flag 0x03, 0x83 on
// the last): 50 commands are copied; a list of 51 gives no bytes, is told as
// not fitting, and the count stays at the position.
TEST(MacroSettings, CommandListsOfMoreThanFiftyCommandsGiveNoBytes)
{
    page_test_app();
    QWidget host;
    CMacroSettings m;
    m.create_in(&host);
    macro_step_page* page = m.get_form(0)->page_for_kind(25);
    ASSERT_TRUE(page);
    for (const size_t commands : {size_t{50}, size_t{51}}) {
        SCOPED_TRACE(commands);
        std::vector<uint8_t> records;
        for (size_t c = 0; c < commands; ++c)
            records.insert(records.end(), {uint8_t(c + 1 == commands ? 0x83 : 0x03), 0x00, 0xFF, 0x05, 0x14});
        page->load_parameters(records);
        korrel_parameter_block b;
        b.values.fill(0x5A);
        if (commands <= 50) {
            EXPECT_EQ(m.read_macro(0, 0, b, 25), int(records.size()));
            EXPECT_TRUE(std::equal(records.begin(), records.end(), b.values.begin()));
        } else {
            bool fitted = true;
            EXPECT_EQ(m.read_macro(0, 0, b, 25, &fitted), 0);
            EXPECT_FALSE(fitted) << "a list too long is no empty macro";
            for (int v : b.values) ASSERT_EQ(v, 0x5A) << "nothing written";
        }
    }
}

// Kind 1 (Go Home): p and p+1 are the item numbers of the two fade time
// lists (the 16 fade times of IEC 62386-102, codes 0..15). A value that is
// no fade time leaves its list without a selection and stores back as 0xFF.
TEST(MacroSettings, GoHomeStoresTheListItemsAndNoItemAsFF)
{
    page_test_app();
    QWidget host;
    CMacroSettings m;
    m.create_in(&host);
    m.show_controls_for_kind(0, 1);
    const int rows[][4] = {
        // shown p, p+1 -> stored p, p+1
        {3, 7, 3, 7},
        {0, 15, 0, 15},
        {0xFF, 2, 0xFF, 2},
        {16, 0x20, 0xFF, 0xFF},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0]);
        korrel_parameter_block in;
        in.values[16] = r[0];
        in.values[17] = r[1];
        m.show_macro_at_base(0, in, 1);
        korrel_parameter_block out;
        out.values[16] = out.values[17] = 0x5A;
        EXPECT_EQ(m.read_macro_at_base(0, out, 1), 18);
        EXPECT_EQ(out.values[16], r[2]);
        EXPECT_EQ(out.values[17], r[3]);
    }
}

// Kind 6 (power-on): p = 0x80 with the memory value, | the fade item; p+1 =
// the fixed level's arc power on the logarithmic curve of IEC 62386-102
// (level = 1 + 253/3 * (log10(percent) + 1), to the nearest level). A
// level text that is no number is refused with a message when the fixed
// value is chosen, never sent as MASK.
TEST(MacroSettings, ThePowerOnLevelIsTheArcPowerOfItsPercentOrRefused)
{
    page_test_app();
    QWidget host;
    CMacroSettings m;
    m.create_in(&host);
    m.show_controls_for_kind(0, 6);
    macro_step_page* page = m.get_form(0)->page_for_kind(6);
    ASSERT_TRUE(page);
    auto* memory = page->control_as<QRadioButton>(1116);
    auto* fixed = page->control_as<QRadioButton>(1117);
    auto* fade = page->control_as<QComboBox>(1119);
    auto* level = page->control_as<QLineEdit>(1118);
    ASSERT_TRUE(memory && fixed && fade && level);
    struct row {
        bool fixed_value;
        const char* typed;
        int p;      // -1: refused
        int level;  // p+1
    };
    const row rows[] = {
        {true, "50", 3, 229},     // 1 + 253/3 * 2.699 = 228.6
        {true, "1.6", 3, 103},    // 1 + 253/3 * 1.204 = 102.5: the nearest level, not 1 % (85)
        {true, " 2 ", 3, 111},    // 110.7
        {true, "100", 3, 254},
        {true, "250", 3, 254},    // limited to 100 %
        {true, "0", 3, 0},
        {true, "abc", -1, 0},
        {true, "", -1, 0},
        {true, "1,6", -1, 0},     // C locale: no number
        {true, "MASK", 3, 255},   // how 255 is shown: it reads back as itself
        {false, "", 0x83, 255},   // the memory value: no level given is MASK
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.typed);
        (r.fixed_value ? fixed : memory)->setChecked(true);
        fade->setCurrentIndex(3);
        level->setText(QString::fromUtf8(r.typed));
        korrel_parameter_block b;
        b.values[16] = b.values[17] = 0x5A;
        const std::wstring error = m.input_error(0, 6);
        if (r.p < 0) {
            EXPECT_EQ(error, L"Invalid value for Power-On level!");
            continue;
        }
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(m.read_macro_at_base(0, b, 6), 18);
        EXPECT_EQ(b.values[16], r.p);
        EXPECT_EQ(b.values[17], r.level);
    }
    // A fixed level of 255 loaded from the device shows "MASK" and stores
    // again unchanged.
    korrel_parameter_block loaded;
    loaded.values[16] = 3;
    loaded.values[17] = 255;
    m.show_macro(0, 16, loaded, 6);
    EXPECT_EQ(level->text(), QStringLiteral("MASK"));
    EXPECT_TRUE(m.input_error(0, 6).empty());
    korrel_parameter_block again;
    EXPECT_EQ(m.read_macro_at_base(0, again, 6), 18);
    EXPECT_EQ(again.values[16], 3);
    EXPECT_EQ(again.values[17], 255);
}

#include <QComboBox>

// The light and temperature command combo: 999, 997, 0..8, 16..32 and, with
// macros, the macro entries; items read back as codes and codes select items.
TEST(SensorCommand, SensorCommandComboItemsAndCodes)
{
    page_test_app();
    QComboBox combo;
    fill_sensor_command_combo(&combo, false);
    ASSERT_EQ(combo.count(), 28);
    EXPECT_EQ(combo.itemData(0).toInt(), 999);
    EXPECT_EQ(combo.itemData(1).toInt(), 997);
    combo.setCurrentIndex(-1);
    EXPECT_EQ(get_sensor_command_code(&combo), -3) << "no selection";
    const std::pair<int, int> rows[] = {{0, 999}, {1, 997}, {2, 0}, {10, 8}, {11, 16}, {27, 32}};
    for (const auto& [item, code] : rows) {
        SCOPED_TRACE(item);
        combo.setCurrentIndex(item);
        int macro = -1;
        EXPECT_EQ(get_sensor_command_code(&combo, &macro), code);
        EXPECT_EQ(macro, 0);
        combo.setCurrentIndex(-1);
        select_sensor_command_code(&combo, code, false);
        EXPECT_EQ(combo.currentIndex(), item);
    }
    fill_sensor_command_combo(&combo, true);
    ASSERT_GT(combo.count(), 29);
    combo.setCurrentIndex(29);
    int macro = 0;
    EXPECT_EQ(get_sensor_command_code(&combo, &macro), 2);
    EXPECT_EQ(macro, 2) << "item 29 is macro number 2";
    combo.setCurrentIndex(0);
    select_sensor_command_code(&combo, 1, true);
    EXPECT_EQ(combo.currentIndex(), 28);
}
