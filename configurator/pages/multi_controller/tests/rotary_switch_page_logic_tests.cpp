// The rotary switch main page's decisions apart from its widgets: the tabs
// of each shape, the operating-mode texts and what a skipped read fills in.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_switch_page_logic.h"
#include "platform/archive/tests/hex.h"

using namespace rotary_switch_page;

namespace {

DALIROT_DeviceSettings with_instances(std::optional<uint8_t> mode, std::optional<uint8_t> count,
                                      std::initializer_list<std::pair<uint8_t, std::optional<uint8_t>>> types)
{
    DALIROT_DeviceSettings s;
    if (mode) s.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell] = *mode;
    if (count) s.parameters.cells[BaseDALI2ControlDeviceSettings::instance_count_cell] = *count;
    for (const auto& [number, type] : types) {
        instance_parameters& p = s.get_instance_parameters(number);
        if (type) p.cells[0] = *type;
    }
    return s;
}

}  // namespace

TEST(RotarySwitchPage, TabsOfEachShape)
{
    const tab_item commands = make_tab(commands_tab, L"", 0);
    {
        // Without the mode feature the instance mode cell does not count:
        // no tab, the commands panel and the address shown.
        const tab_layout l = layout_tabs(with_instances(0xA4, 2, {{0, 1}, {1, 2}}), false);
        EXPECT_TRUE(l.tabs.empty());
        EXPECT_TRUE(l.commands_without_tab);
        EXPECT_FALSE(l.show_mode);
        EXPECT_TRUE(l.show_address);
    }
    {
        // The instance mode without a count keeps the commands tab and the address.
        const tab_layout l = layout_tabs(with_instances(0xA4, std::nullopt, {{0, 1}}), true);
        EXPECT_EQ(l.tabs, std::vector<tab_item>{commands});
        EXPECT_TRUE(l.show_mode);
        EXPECT_TRUE(l.show_address);
    }
    {
        const tab_layout l = layout_tabs(with_instances(0xA4, 0, {{0, 1}}), true);
        EXPECT_TRUE(l.tabs.empty()) << "a count of 0: no tab at all";
        EXPECT_FALSE(l.commands_without_tab) << "and neither panel";
        EXPECT_FALSE(l.show_address);
    }
    {
        // Types 3 and above and instances the settings lack get no tab; a
        // missing type cell is type 0; instances beyond the count are left out.
        const tab_layout l =
            layout_tabs(with_instances(0xA4, 5, {{0, 1}, {1, std::nullopt}, {2, 3}, {4, 2}, {5, 1}}), true);
        const std::vector<tab_item> expected{make_tab(push_button_instance_tab, L"Push Button Input", 0),
                                             make_tab(type0_instance_tab, L"Type 0", 1),
                                             make_tab(absolute_input_instance_tab, L"Absolute Input", 4)};
        EXPECT_EQ(l.tabs, expected);
        EXPECT_EQ(l.tabs[2].data(), static_cast<int32_t>(0xFFFF0004u)) << "the extra field is -1";
        EXPECT_FALSE(l.show_address);
    }
    {
        const tab_layout l = layout_tabs(with_instances(0xA1, 2, {{0, 1}}), true);
        EXPECT_EQ(l.tabs, std::vector<tab_item>{commands});
        EXPECT_TRUE(l.show_address);
    }
}

TEST(RotarySwitchPage, ModeTexts)
{
    const struct {
        std::optional<uint8_t> cell;
        const wchar_t* text;
    } cases[] = {{0x00, L"Switch/Dim"},
                 {0xA0, L"Switch/Dim"},
                 {0xA1, L"Switch/Dim/Tunable White"},
                 {0xA2, L"Switch/Dim/RGB"},
                 {0xA3, L"Switch/Dim/RGBW"},
                 {0xA4, L"DALI-2 Instance Mode"},
                 {0xA5, L"Unknown mode"},
                 {0x01, L"Unknown mode"},
                 {std::nullopt, L"Unknown mode"}};
    for (const auto& c : cases) {
        const optional_byte cell = c.cell ? optional_byte(*c.cell) : optional_byte();
        EXPECT_EQ(mode_text(cell), c.text) << (c.cell ? int(*c.cell) : -1);
    }
    EXPECT_EQ(settings_bank(nullptr), 2) << "no device: bank 2";
}

TEST(RotarySwitchPage, ASkippedReadFillsTheGroupsAndTheDefaultBankOnlyWhereNothingIsKnown)
{
    CDALIDevice device;
    device.groups = 0x0105;
    DALIROT_DeviceSettings s;
    ASSERT_TRUE(fill_skipped_read(device, s));
    uint32_t mask = 0;
    ASSERT_TRUE(s.get_groups(mask));
    EXPECT_EQ(mask, 0x0105u);
    EXPECT_TRUE(s.validity.test(0));
    const DALI2MemoryBank& bank = s.find_bank(2);
    std::vector<uint8_t> cells;
    for (unsigned c = 3; c <= 13; ++c) cells.push_back(bank[c].value_or(0xEE));
    EXPECT_EQ(archive_test::to_hex(cells), archive_test::to_hex({0xFE, 0xFE, 0x00, 0x01, 0x05, 0x01, 0x00, 0x01, 0x00,
                                                                 0x02, 0x10}));
    EXPECT_EQ(bank[0], optional_byte(uint8_t{0x0D}));
    size_t present = 0;
    for (size_t c = 0; c < memory_bank_cells; ++c) present += bank[c].has_value();
    EXPECT_EQ(present, 12u) << "all other cells absent";

    // Nothing to fill: a bank 2 with one cell and known groups stay as they are.
    DALIROT_DeviceSettings known;
    known.set_parameter_u32(0, 0x80000001u);
    known.get_memory_bank(2)[7] = 0x33;
    EXPECT_FALSE(fill_skipped_read(device, known));
    ASSERT_TRUE(known.get_groups(mask));
    EXPECT_EQ(mask, 0x80000001u);
    EXPECT_EQ(known.find_bank(2)[7], optional_byte(uint8_t{0x33}));
    EXPECT_FALSE(known.find_bank(2)[3].has_value());
    EXPECT_FALSE(known.validity.test(0));
}
