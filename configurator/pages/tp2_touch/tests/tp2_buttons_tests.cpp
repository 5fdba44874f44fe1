// The TP2 button model: a new button's image, deleting with the later
// buttons moving down and bank 3 packed anew (the palm entry's bytes kept),
// failures that change nothing, the key beep and the command runs of bank 3.

#include <gtest/gtest.h>

#include "configurator/model/dali_device.h"
#include "configurator/pages/tp2_touch/tp2_buttons.h"

namespace {

using namespace tp2_buttons;

// A button at bank 4 + index with CmdX = command byte `command` whose extra
// bytes lie at bank 3 offset `offset`.
void put_button(DALITP2_DeviceSettings& s, uint8_t index, uint8_t function, uint8_t command, uint8_t offset)
{
    DALI2MemoryBank& b = s.get_memory_bank(static_cast<uint8_t>(first_button_bank + index));
    for (size_t c = 0; c < default_button_image.size(); ++c) b.cells[c] = default_button_image[c];
    b.cells[3] = static_cast<uint8_t>(10 * index);
    b.cells[17] = function;
    b.cells[11] = command;
    b.cells[14] = 0x60;  // a DALI command with extra bytes
    b.cells[20] = offset;
    b.cells[key_beep_cell] = index;
}

void put_macro(DALITP2_DeviceSettings& s, unsigned first, std::initializer_list<uint8_t> bytes)
{
    DALI2MemoryBank& m = s.get_memory_bank(macro_bank);
    for (uint8_t v : bytes) m.cells[first++] = v;
}

std::vector<uint8_t> macro_bytes(const DALITP2_DeviceSettings& s, unsigned first, unsigned count)
{
    std::vector<uint8_t> out;
    for (unsigned c = first; c < first + count; ++c) out.push_back(s.find_bank(macro_bank).cells[c].value_or(0xEE));
    return out;
}

}  // namespace

TEST(Tp2Buttons, ANewButtonHasTheDefaultImageAndItsGeometry)
{
    DALITP2_DeviceSettings s;
    const std::optional<uint8_t> bank = add_button(s);
    ASSERT_EQ(bank, first_button_bank);
    const DALI2MemoryBank& b = s.find_bank(*bank);
    for (unsigned c = 0; c < 35; ++c) {
        if (c == 1) {
            EXPECT_FALSE(b.cells[1].has_value());
            continue;
        }
        if (c == key_beep_cell) continue;
        EXPECT_EQ(b.cells[c], default_button_image[c]) << c;
    }
    EXPECT_EQ(b.cells[key_beep_cell], 0xFF) << "no key beep in empty settings";
    EXPECT_EQ(s.geometry.at(0), (tp2_button_geometry{40, 40, 80, 80}));
    EXPECT_EQ(count_buttons(s), 1);

    for (int i = 1; i < 16; ++i) ASSERT_TRUE(add_button(s));
    EXPECT_FALSE(add_button(s)) << "sixteen buttons at most";
}

// Buttons 0, 1, 2 with extra bytes at offsets 20, 0, 40 and the palm entry
// with a record list: deleting button 0 moves 1 and 2 to banks 4 and 5,
// renumbers their key beep, packs their bytes from cell 3 in order, keeps
// the palm's records after them and frees bank 6.
TEST(Tp2Buttons, DeleteMovesTheLaterButtonsDownAndPacksBank3)
{
    DALITP2_DeviceSettings s;
    put_button(s, 0, 1, 1, 20);  // Go Home: 2 bytes
    put_button(s, 1, 1, 2, 0);   // sequential scenes: 3 bytes
    put_button(s, 2, 2, 4, 40);  // save level as scene: 1 byte
    put_macro(s, 23, {0xA1, 0xA2});
    put_macro(s, 3, {0xB1, 0xB2, 0xB3});
    put_macro(s, 43, {0xC1});
    DALI2MemoryBank& palm = s.get_memory_bank(palm_bank);
    palm.cells[17] = 1;
    palm.cells[11] = 5;
    palm.cells[14] = 0x60;
    palm.cells[20] = 100;
    put_macro(s, 103, {0x01, 2, 3, 4, 5, 0x81, 0, 0, 0, 0});
    s.geometry[1] = {1, 2, 3, 4};

    ASSERT_TRUE(delete_button(s, 0));
    EXPECT_EQ(count_buttons(s), 2);
    EXPECT_EQ(s.find_bank(4).cells[11], 2);
    EXPECT_EQ(s.find_bank(4).cells[20], 0);
    EXPECT_EQ(s.find_bank(4).cells[key_beep_cell], 0);
    EXPECT_EQ(s.find_bank(5).cells[11], 4);
    EXPECT_EQ(s.find_bank(5).cells[20], 3);
    EXPECT_EQ(s.find_bank(5).cells[key_beep_cell], 1);
    EXPECT_EQ(s.find_bank(6).cells[3], 0xFF);
    EXPECT_EQ(s.find_bank(6).cells[4], 0xFF);
    EXPECT_EQ(macro_bytes(s, 3, 4), (std::vector<uint8_t>{0xB1, 0xB2, 0xB3, 0xC1}));
    EXPECT_EQ(s.find_bank(palm_bank).cells[20], 4);
    EXPECT_EQ(macro_bytes(s, 7, 10), (std::vector<uint8_t>{0x01, 2, 3, 4, 5, 0x81, 0, 0, 0, 0}));
    EXPECT_FALSE(s.find_bank(macro_bank).cells[17].has_value()) << "bank 3 holds only the packed runs";
    EXPECT_EQ(s.geometry.at(0), (tp2_button_geometry{1, 2, 3, 4})) << "the geometry moves with its button";
    EXPECT_EQ(s.geometry.at(2), (tp2_button_geometry{40, 20, 80, 60})) << "index 2 keeps its rectangle";
    EXPECT_EQ(s.geometry.size(), 16u) << "every index has its rectangle";
}

// A command without extra bytes (DT8 COOLER X3, command byte 6) still takes
// the offset where the packed run has got to: cell 20 := next offset - 3.
// Banks the settings never held are not made by the delete.
TEST(Tp2Buttons, AMovedCommandWithoutExtraBytesTakesTheNextOffset)
{
    struct row {
        const char* name;
        int buttons;   // buttons 0..n-1: 0 Go Home (2 bytes at offset 0), 1 sequential scenes (3 bytes at
                       // offset 10), the last DT8 COOLER X3 (no bytes, offset 7)
        int deleted;
        uint8_t moved_bank;  // where the COOLER X3 button lands
        uint8_t offset;      // its cell 20 afterwards
    };
    for (const row& r : {row{"two buttons, first deleted", 2, 0, 4, 0}, row{"three buttons, second deleted", 3, 1, 5, 2}}) {
        SCOPED_TRACE(r.name);
        DALITP2_DeviceSettings s;
        put_button(s, 0, 1, 1, 0);
        put_macro(s, 3, {0xA1, 0xA2});
        if (r.buttons == 3) {
            put_button(s, 1, 1, 2, 10);
            put_macro(s, 13, {0xB1, 0xB2, 0xB3});
        }
        put_button(s, static_cast<uint8_t>(r.buttons - 1), 1, 6, 7);
        ASSERT_TRUE(delete_button(s, r.deleted));
        EXPECT_EQ(count_buttons(s), r.buttons - 1);
        EXPECT_EQ(s.find_bank(r.moved_bank).cells[11], 6);
        EXPECT_EQ(s.find_bank(r.moved_bank).cells[20], r.offset);
        const uint8_t freed = static_cast<uint8_t>(first_button_bank + r.buttons - 1);
        EXPECT_EQ(s.find_bank(freed).cells[3], 0xFF);
        EXPECT_EQ(s.find_bank(freed).cells[4], 0xFF);
        for (uint8_t b = static_cast<uint8_t>(freed + 1); b <= 19; ++b)
            EXPECT_FALSE(s.has_memory_bank(b)) << "bank " << int(b) << " was never held";
    }
}

// Extra bytes that are not all read, or that would run past cell 253 when
// packed, refuse the delete and leave every bank as it was.
TEST(Tp2Buttons, AFailedDeleteChangesNothing)
{
    DALITP2_DeviceSettings s;
    put_button(s, 0, 1, 1, 0);
    put_button(s, 1, 1, 1, 10);
    put_macro(s, 3, {1, 2});  // button 1's bytes at cell 13 are missing
    const DALITP2_DeviceSettings before = s;
    EXPECT_FALSE(delete_button(s, 0));
    EXPECT_EQ(s.banks, before.banks);

    // Dynamic scenes (33 bytes each): eight left after a delete need cells
    // 3..266, more than bank 3 holds below cell 254; seven fit.
    DALITP2_DeviceSettings full;
    for (uint8_t i = 0; i < 9; ++i) put_button(full, i, 1, 3, 0);
    for (unsigned c = 3; c < 36; ++c) full.get_memory_bank(macro_bank).cells[c] = static_cast<uint8_t>(c);
    const DALITP2_DeviceSettings kept = full;
    EXPECT_FALSE(delete_button(full, 8));
    EXPECT_EQ(full.banks, kept.banks);
    full.get_memory_bank(12).cells[3] = 0xFF;  // button 8 gone: eight buttons
    full.get_memory_bank(12).cells[4] = 0xFF;
    ASSERT_TRUE(delete_button(full, 0));
    EXPECT_EQ(count_buttons(full), 7);
    EXPECT_EQ(full.find_bank(10).cells[20], 6 * 33);
}

TEST(Tp2Buttons, KeyBeepFollowsTheButtons)
{
    DALITP2_DeviceSettings none;
    EXPECT_FALSE(is_key_beep_enabled(none));
    set_key_beep(none, true);
    EXPECT_EQ(none.find_bank(4).cells[key_beep_cell], 0) << "without buttons bank 4 keeps the setting";
    EXPECT_TRUE(is_key_beep_enabled(none));

    DALITP2_DeviceSettings s;
    ASSERT_TRUE(add_button(s));
    set_key_beep(s, true);
    ASSERT_EQ(add_button(s), 5);
    EXPECT_EQ(s.find_bank(5).cells[key_beep_cell], 0) << "a new button takes 0 while the beep is on";
    set_key_beep(s, true);
    EXPECT_EQ(s.find_bank(5).cells[key_beep_cell], 1);
    set_key_beep(s, false);
    EXPECT_FALSE(is_key_beep_enabled(s));
    set_key_beep(s, true);
    ASSERT_TRUE(delete_button(s, 0));
    ASSERT_TRUE(delete_button(s, 0));
    EXPECT_EQ(count_buttons(s), 0);
    EXPECT_EQ(s.find_bank(4).cells[key_beep_cell], 0) << "the last delete leaves the setting in bank 4";
    EXPECT_TRUE(is_key_beep_enabled(s));
}

TEST(Tp2Buttons, CommandRunsOfBank3)
{
    DALITP2_DeviceSettings s;
    put_macro(s, 3, {0x01, 2, 3, 4, 5, 0x81, 0, 0, 0, 0});
    const base_memory_bank& m = s.find_bank(macro_bank);
    std::vector<uint8_t> out;
    ASSERT_TRUE(read_command_data(m, 3, 5, out));
    EXPECT_EQ(out.size(), 10u);
    EXPECT_TRUE(read_command_data(m, 3, 6, out)) << "DT8 COOLER X3 has no extra bytes";
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(read_command_data(m, 3, 11, out)) << "no special command";
    EXPECT_FALSE(read_command_data(m, 12, 1, out)) << "cell 13 is absent";
    EXPECT_FALSE(read_command_data(m, 250, 5, out));
    // Without a closing record the list runs over every whole record.
    DALI2MemoryBank all(macro_bank);
    for (unsigned c = 3; c < 255; ++c) all.cells[c] = 0;
    ASSERT_TRUE(read_command_data(all, 3, 5, out));
    EXPECT_EQ(out.size(), 250u);
    EXPECT_EQ(command_data_length(3), 33);
    EXPECT_EQ(command_data_length(5), -1);
    EXPECT_EQ(command_data_length(0x20), -2);
}

TEST(Tp2Buttons, TheDefaultConfigurationLeavesTheButtonsAlone)
{
    auto device = std::make_shared<CDALIDevice>(413, 3, 257);
    auto settings = std::make_shared<DALITP2_DeviceSettings>();
    device->settings = settings;
    settings->set_groups(0x00010004);
    put_button(*settings, 0, 1, 0x20, 0);
    put_macro(*settings, 3, {1, 2, 3});
    settings->get_memory_bank(2)[40] = 0x55;
    apply_tp2_default_configuration(*device);

    EXPECT_EQ(settings->get_parameter_u32(0), 0u) << "no groups";
    for (auto [cell, value] : {std::pair{4u, 0}, {5u, 0xFF}, {6u, 0}, {7u, 3}}) {
        ASSERT_TRUE(settings->has_parameters(cell, 1)) << cell;
        EXPECT_EQ(settings->get_parameter(cell), value) << cell;
    }
    const DALI2MemoryBank& description = settings->find_bank(2);
    EXPECT_EQ(description[0], uint8_t{0x1F});
    EXPECT_FALSE(description[1].has_value());
    EXPECT_EQ(description[2], uint8_t{0xFF});
    EXPECT_EQ(description[31], uint8_t{0});
    EXPECT_EQ(description[40], uint8_t{0x55}) << "beyond the factory image nothing changes";
    const DALI2MemoryBank& macro = settings->find_bank(macro_bank);
    EXPECT_FALSE(macro[1].has_value());
    EXPECT_EQ(macro_bytes(*settings, 3, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(macro[254], uint8_t{0});
    EXPECT_EQ(settings->find_bank(first_button_bank)[17], uint8_t{1}) << "the buttons are not touched";

    // Settings of another family are left alone.
    auto other = std::make_shared<CDALIDevice>(413, 4, 257);
    other->settings = std::make_shared<BaseDALI2ControlDeviceSettings>();
    apply_tp2_default_configuration(*other);
    EXPECT_FALSE(static_cast<BaseDALI2ControlDeviceSettings&>(*other->settings).has_memory_bank(2));
}
