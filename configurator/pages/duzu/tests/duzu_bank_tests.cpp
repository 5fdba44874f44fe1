// Bank 2 of the DUZU dual-DALI device and its "dual-dali-settings" element:
// the accessors over hand-written cells, the export, and an import that
// checks every attribute (a destination outside the address ranges is
// refused, never read as broadcast).

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "configurator/pages/duzu/duzu_bank.h"

namespace {

// Builds a bank from (cell, value) pairs. The address {2, cell, 1} names bank 2 and the cell, and
// a cell not in the list stays absent rather than zero; the default values and the "-1"
// expectations below rest on that. Each number is cast to one byte, so a list must keep to 0..255:
// 0x101 would be stored as 0x01.
HATODD_ConfigBank bank_of(std::initializer_list<std::pair<int, int>> cells)
{
    HATODD_ConfigBank b;
    for (const auto& [cell, value] : cells) b.set_u8({2, static_cast<uint8_t>(cell), 1}, static_cast<uint8_t>(value));
    return b;
}

// Parses a test's XML text. A parse error is recorded with EXPECT_TRUE, because the ASSERT macros
// return without a value and cannot stand in a function that returns a document; the test then
// goes on with whatever was parsed.
pugi::xml_document parsed(const char* text)
{
    pugi::xml_document d;
    EXPECT_TRUE(d.load_string(text));
    return d;
}

}  // namespace

TEST(DuzuConfigBank, AccessorsReadTheCells)
{
    // Cells 4 and 5 hold the curve in the low bits and the inverted flag in bit 7: 0x81 reads as
    // curve 1 inverted, 0x05 as curve 5 not inverted. Cells 7, 13, 14 and 16 are left out so that
    // the absent answers can be checked in the same bank.
    HATODD_ConfigBank b = bank_of({{4, 0x81}, {5, 0x05}, {6, 0x0A}, {11, 0xC4}, {12, 0x09}, {15, 10}, {17, 1}, {18, 10}});
    EXPECT_EQ(b.get_channel_curve(0), 1);
    EXPECT_TRUE(b.is_channel_inverted(0));
    EXPECT_EQ(b.get_channel_curve(1), 5);
    EXPECT_FALSE(b.is_channel_inverted(1));
    EXPECT_TRUE(b.has_channel_curves());
    EXPECT_EQ(b.get_channel_destination(0), 0x0A);
    EXPECT_EQ(b.get_channel_destination(1), 0xFE);  // absent
    EXPECT_TRUE(b.has_tc_min());
    EXPECT_EQ(b.get_tc_min(), 2500);  // 0x09C4, low byte first
    EXPECT_FALSE(b.has_tc_max());
    EXPECT_EQ(b.get_max_level(), 0xFE);  // absent
    EXPECT_TRUE(b.has_off_behaviour());
    EXPECT_FALSE(b.is_off_dap());
    // Setters keep the other bits of the curve cell.
    b.set_channel_curve(0, 0);
    // Curve 0 clears only the curve bits, so 0x81 becomes 0x80 and the channel stays inverted.
    EXPECT_EQ(b.get_u8({2, 4, 1}, 0), 0x80);
    // The flag is added to the curve already there: 0x05 | 0x80 = 0x85.
    b.set_channel_inverted(1, true);
    EXPECT_EQ(b.get_u8({2, 5, 1}, 0), 0x85);
    // Cell 17 counts the other way round from the setter's argument: 0 means direct arc power, 1
    // the off command.
    b.set_off_dap(true);
    EXPECT_EQ(b.get_u8({2, 17, 1}, 0), 0);
    // 6500 is 0x1964, split low byte first: 0x64 goes to cell 13 and 0x19 to cell 14.
    b.set_tc_max(6500);
    EXPECT_EQ(b.get_u8({2, 13, 1}, 0), 0x64);
    EXPECT_EQ(b.get_u8({2, 14, 1}, 0), 0x19);
}

TEST(DuzuConfigBank, DestinationTexts)
{
    // A short address n is the byte 2n (A5 is 0x0A, A63 is 0x7E) and a group g is 0x80 + 2g (G3 is
    // 0x86, G15 is 0x9E). An empty optional marks a text that must be refused, which keeps a
    // refusal apart from A0, whose byte is 0x00.
    const struct {
        const char* text;
        std::optional<uint8_t> byte;
    } cases[] = {{"A5", 0x0A}, {"G3", 0x86}, {"B", 0xFE}, {"A0", 0x00}, {"A63", 0x7E}, {"G15", 0x9E},
                 {"A70", {}},  {"A64", {}},  {"G16", {}}, {"X1", {}},   {"A", {}},     {"A-1", {}},
                 {"A5 ", {}},  {"", {}},     {"BB", {}}};
    for (const auto& c : cases) EXPECT_EQ(duzu_destination_from_text(c.text), c.byte) << c.text;
    EXPECT_EQ(duzu_destination_text(0x0A), "A5");
    EXPECT_EQ(duzu_destination_text(0x86), "G3");
    // Both 0xFE and 0xFF are shown as "B", but "B" reads back as 0xFE, so 0xFF does not survive a
    // round trip through its text.
    EXPECT_EQ(duzu_destination_text(0xFF), "B");
}

TEST(DuzuConfigBank, ExportWritesOnlyPresentCells)
{
    // Channel 1 gets all its cells, while channel 2 gets only the Tc Max pair 13 and 14, so one
    // export shows both written and omitted attributes.
    const HATODD_ConfigBank b = bank_of({{3, 7}, {4, 0x81}, {6, 0x0A}, {15, 10}, {16, 200}, {17, 0}, {18, 12}, {13, 0x64}, {14, 0x19}});
    pugi::xml_document d;
    export_dual_dali_settings(b, d);
    const pugi::xml_node root = d.child("dual-dali-settings");
    EXPECT_EQ(root.attribute("mode").as_int(), 7);
    const pugi::xml_node c1 = root.child("channel-1");
    EXPECT_EQ(c1.attribute("dimming-curve").as_int(), 1);
    EXPECT_EQ(c1.attribute("inverted").as_int(), 1);
    EXPECT_STREQ(c1.attribute("dest").value(), "A5");
    EXPECT_EQ(c1.attribute("min").as_int(), 10);
    EXPECT_EQ(c1.attribute("max").as_int(), 200);
    // Cell 17 decides under which name the level in cell 18 goes out: with 0 it is "off-dap", and
    // "off-command" must then be missing.
    EXPECT_EQ(c1.attribute("off-dap").as_int(), 12);
    EXPECT_FALSE(c1.attribute("off-command"));
    const pugi::xml_node c2 = root.child("channel-2");
    // as_int() gives 0 for a missing attribute, so absence is tested on the attribute itself. The
    // tc-max check at the end shows that the channel-2 element is really there.
    EXPECT_FALSE(c2.attribute("dimming-curve"));
    EXPECT_FALSE(c2.attribute("dest"));
    EXPECT_FALSE(c2.attribute("tc-min"));
    EXPECT_EQ(c2.attribute("tc-max").as_int(), 6500);
}

TEST(DuzuConfigBank, ExportedDestinationTextsReadBack)
{
    // Short address 0 goes out as an empty "dest"; every text reads back as
    // the byte it came from.
    const struct {
        uint8_t byte;
        const char* text;
    } cases[] = {{0x00, ""}, {0x02, "A1"}, {0x7E, "A63"}, {0x80, "G0"}, {0x9E, "G15"}, {0xFE, "B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const HATODD_ConfigBank b = bank_of({{6, c.byte}, {7, c.byte}});
        pugi::xml_document d;
        export_dual_dali_settings(b, d);
        for (const char* ch : {"channel-1", "channel-2"}) {
            const pugi::xml_attribute dest = d.child("dual-dali-settings").child(ch).attribute("dest");
            // value() on a missing attribute returns a text instead of failing, so presence is
            // asserted before the text is compared.
            ASSERT_TRUE(dest) << ch;
            EXPECT_STREQ(dest.value(), c.text) << ch;
        }
        // The target starts with 0x44, a byte none of the cases uses, so an import that left the
        // cells alone could not pass.
        HATODD_ConfigBank back = bank_of({{6, 0x44}, {7, 0x44}});
        // The import is handed the parent of "dual-dali-settings", here the document itself.
        ASSERT_TRUE(import_dual_dali_settings(d, true, true, back));
        EXPECT_EQ(back.get_channel_destination(0), c.byte);
        EXPECT_EQ(back.get_channel_destination(1), c.byte);
    }
}

TEST(DuzuConfigBank, ImportChecksEveryAttribute)
{
    struct import_case {
        const char* name;
        const char* xml;
        bool brightness, colour;
        bool accepted;
        std::vector<std::pair<int, int>> cells;  // cell, value (-1 absent) after the import
    };
    // A refused case also lists cells whose attributes were valid: with dest="A70" neither
    // mode="4" nor min="5" may reach cells 3 and 15, so nothing is written before every attribute
    // has passed. With colour alone, channel 1 is ignored but the mode is still taken, and tc-min
    // 2700 = 0x0A8C lands as 0x8C in cell 11 and 0x0A in cell 12.
    const std::vector<import_case> cases = {
        {"destinations", R"(<r><dual-dali-settings><channel-1 dest="A5"/><channel-2 dest="G3"/></dual-dali-settings></r>)",
         true, true, true, {{6, 0x0A}, {7, 0x86}}},
        {"broadcast", R"(<r><dual-dali-settings><channel-1 dest="B"/></dual-dali-settings></r>)", true, true, true, {{6, 0xFE}}},
        {"empty dest is short address 0", R"(<r><dual-dali-settings><channel-1 dest=""/></dual-dali-settings></r>)", true,
         true, true, {{6, 0x00}}},
        {"A70 refused, not broadcast", R"(<r><dual-dali-settings mode="4"><channel-1 dest="A70" min="5"/></dual-dali-settings></r>)",
         true, true, false, {{6, 0x20}, {3, -1}, {15, -1}}},
        {"level out of range", R"(<r><dual-dali-settings><channel-1 max="300"/></dual-dali-settings></r>)", true, true,
         false, {{16, -1}}},
        {"negative curve", R"(<r><dual-dali-settings><channel-2 dimming-curve="-1"/></dual-dali-settings></r>)", true,
         true, false, {{5, -1}}},
        {"not a number", R"(<r><dual-dali-settings mode="7x"/></r>)", true, true, false, {{3, -1}}},
        {"colour alone keeps channel 1, takes mode",
         R"(<r><dual-dali-settings mode="2"><channel-1 min="9" dest="A1"/><channel-2 tc-min="2700" inverted="1"/></dual-dali-settings></r>)",
         false, true, true, {{3, 2}, {15, -1}, {6, 0x20}, {11, 0x8C}, {12, 0x0A}, {5, 0x80}}},
        // "inverted" is non-zero = inverted; the curve bits stay.
        {"inverted 255 and -1", R"(<r><dual-dali-settings><channel-1 inverted="255"/><channel-2 inverted="-1"/></dual-dali-settings></r>)",
         true, true, true, {{4, 0x80}, {5, 0x80}}},
        {"inverted 0 clears", R"(<r><dual-dali-settings><channel-1 dimming-curve="1" inverted="0"/></dual-dali-settings></r>)",
         true, false, true, {{4, 0x01}}},
        {"inverted no number", R"(<r><dual-dali-settings mode="1"><channel-1 inverted="yes"/></dual-dali-settings></r>)",
         true, true, false, {{4, -1}, {3, -1}}},
        {"off command", R"(<r><dual-dali-settings><channel-1 off-command="0"/></dual-dali-settings></r>)", true, false,
         true, {{17, 1}, {18, 0}}},
        {"no element", R"(<r/>)", true, true, true, {{6, 0x20}}},
    };
    for (const import_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cell 6 starts as 0x20 (A16), so a refused import, an unselected channel or a missing
        // element can be seen to leave the old destination in place.
        HATODD_ConfigBank b = bank_of({{6, 0x20}});
        const pugi::xml_document d = parsed(c.xml);
        EXPECT_EQ(import_dual_dali_settings(d.child("r"), c.brightness, c.colour, b), c.accepted);
        for (const auto& [cell, value] : c.cells) {
            // Presence is read from the cell itself, since get_u8 would hide an absent cell behind
            // its fallback. Where a value is expected, the fallback 0xEE matches no case and so
            // shows up as a failure.
            const bool present = b[static_cast<size_t>(cell)].has_value();
            if (value < 0) EXPECT_FALSE(present) << "cell " << cell;
            else EXPECT_EQ(b.get_u8({2, static_cast<uint8_t>(cell), 1}, 0xEE), value) << "cell " << cell;
        }
    }
}
