// The ZR NFC multi-controller's settings import: the sections it offers,
// the user description and the input banks a file gives, the memory-bank
// list as the fallback for what those keys do not give, and a file that is
// refused changing nothing.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/io/control/zr_settings.h"
#include "configurator/settings/cell_image_xml.h"

namespace {

using Zr = DALIZR_NFCDeviceSettings;

// A multi-controller with something in the description, macro and input banks.
Zr filled(uint8_t seed)
{
    Zr s;
    s.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell] = uint8_t{0};
    for (uint8_t bank = 2; bank <= 7; ++bank) {
        DALI2MemoryBank& b = s.get_memory_bank(bank);
        b[0] = 38;
        b[2] = 0xFF;
        for (unsigned c = 3; c < 32; ++c) b[c] = static_cast<uint8_t>(seed + bank * 16 + c);
    }
    return s;
}

struct exported {
    pugi::xml_document doc;
    pugi::xml_node node;
};

// The export of source (its banks in "dali-memory-banks"), to which the
// tests add the import-only keys.
std::unique_ptr<exported> export_of(const Zr& source)
{
    auto e = std::make_unique<exported>();
    e->node = e->doc.append_child("device-settings");
    source.export_xml(e->node);
    return e;
}

void choose(Zr& s, std::initializer_list<int32_t> ids)
{
    std::vector<parameter_section> sections = s.get_parameter_sections();
    for (parameter_section& p : sections)
        p.selected = std::find(ids.begin(), ids.end(), p.get_id()) != ids.end();
    s.set_parameter_sections(sections);
}

// An "inputs" element holding bank images of the given number, each with
// cell 3 = marker.
void add_inputs(pugi::xml_node node, std::initializer_list<std::pair<unsigned, uint8_t>> banks)
{
    pugi::xml_node inputs = node.append_child("inputs");
    for (const auto& [number, marker] : banks) {
        DALI2MemoryBank b(number);
        b[0] = 38;
        b[3] = marker;
        save_to_xml(inputs.append_child("bank"), b);
    }
}

std::string description_of(const Zr& s)
{
    std::string text;
    for (unsigned c = 3; c < 32 && s.find_bank(2)[c].value_or(0) != 0; ++c)
        text.push_back(static_cast<char>(s.find_bank(2)[c].value()));
    return text;
}

bool same(const Zr& a, const Zr& b)
{
    return static_cast<const BaseDALI2ControlDeviceSettings&>(a) == b;
}

}  // namespace

TEST(ZrNfcSettings, SectionsWithoutTheApplicationControllerThenDescriptionAndInputs)
{
    const std::vector<parameter_section> sections = Zr().get_parameter_sections();
    std::vector<parameter_section> base = BaseDALI2ControlDeviceSettings().get_parameter_sections();
    std::erase_if(base, [](const parameter_section& p) {
        return p.get_id() == BaseDALI2ControlDeviceSettings::application_controller_section;
    });
    ASSERT_EQ(sections.size(), base.size() + 2);
    EXPECT_TRUE(std::equal(base.begin(), base.end(), sections.begin()));
    EXPECT_EQ(sections[base.size()], parameter_section(5, L"Description", false));
    EXPECT_EQ(sections[base.size() + 1], parameter_section(15, L"Eing\u00E4nge", true));
}

TEST(ZrNfcSettings, TheUserDescriptionGoesIntoBankTwoUpToTwentyNineBytes)
{
    const struct {
        const char* text;  // UTF-8
        bool chosen;
        bool imports;
        const char* kept;  // what bank 2 then holds
    } rows[] = {
        {"Flur Ost", true, true, "Flur Ost"},
        // 27 ASCII bytes and one two-byte letter: exactly 29.
        {"abcdefghijklmnopqrstuvwxyz0\xC3\xA4", true, true, "abcdefghijklmnopqrstuvwxyz0\xC3\xA4"},
        {"abcdefghijklmnopqrstuvwxyz01\xC3\xA4", true, false, nullptr},  // 30 bytes
        {"abcdefghijklmnopqrstuvwxyz0123", true, false, nullptr},        // 30 bytes
        {"Flur Ost", false, true, nullptr},                              // section 5 not chosen
    };
    const Zr source = filled(1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto e = export_of(source);
        e->node.append_child("user-description").text() = row.text;
        Zr s = filled(100);
        if (row.chosen) choose(s, {Zr::description_section, Zr::inputs_section});
        else choose(s, {Zr::inputs_section});
        const Zr before = s;
        ASSERT_EQ(s.import_xml(e->node), row.imports);
        if (!row.imports) {
            EXPECT_TRUE(same(s, before)) << "a refused file changes nothing";
            continue;
        }
        if (row.kept) {
            EXPECT_EQ(description_of(s), row.kept);
            // Zero-terminated when shorter: the cells after the zero keep
            // what the bank held.
            const unsigned end = 3 + static_cast<unsigned>(std::string(row.kept).size());
            if (end < 32) EXPECT_EQ(s.find_bank(2)[end], optional_byte(uint8_t{0}));
            for (unsigned c = end + 1; c < 32; ++c) EXPECT_EQ(s.find_bank(2)[c], before.find_bank(2)[c]) << c;
            EXPECT_EQ(s.find_bank(2)[0], before.find_bank(2)[0]) << "the header stays";
        } else {
            EXPECT_TRUE(s.find_bank(2) == before.find_bank(2)) << "neither the text nor the file's bank 2";
        }
        EXPECT_TRUE(s.find_bank(4) == source.find_bank(4)) << "the file's input banks, no \"inputs\" given";
    }
}

TEST(ZrNfcSettings, InputsTakeBanksThreeToSevenAndTheBankListServesWhatTheyDoNotGive)
{
    const Zr source = filled(1);
    const Zr start = filled(100);

    {
        // "inputs": id 3 replaces the macro bank, id 5 its input bank, id 8
        // (and 2) are ignored; the list's banks 3..7 are not read, its bank 2
        // is (section 5 chosen, no description).
        const auto e = export_of(source);
        add_inputs(e->node, {{3, 0x33}, {5, 0x55}, {8, 0x88}, {2, 0x22}});
        Zr s = start;
        choose(s, {Zr::description_section, Zr::inputs_section});
        ASSERT_TRUE(s.import_xml(e->node));
        EXPECT_EQ(s.find_bank(3)[3], optional_byte(uint8_t{0x33}));
        EXPECT_FALSE(s.find_bank(3)[4].has_value()) << "the whole bank replaced";
        EXPECT_EQ(s.find_bank(5)[3], optional_byte(uint8_t{0x55}));
        for (uint8_t b : {4, 6, 7}) EXPECT_TRUE(s.find_bank(b) == start.find_bank(b)) << int(b);
        EXPECT_FALSE(s.has_memory_bank(8));
        EXPECT_TRUE(s.find_bank(2) == source.find_bank(2));
    }
    {
        // A description in the file: the list's bank 2 is not read.
        const auto e = export_of(source);
        add_inputs(e->node, {});
        e->node.append_child("user-description").text() = "Treppe";
        Zr s = start;
        choose(s, {Zr::description_section, Zr::inputs_section});
        ASSERT_TRUE(s.import_xml(e->node));
        EXPECT_EQ(description_of(s), "Treppe");
        for (uint8_t b = 3; b <= 7; ++b) EXPECT_TRUE(s.find_bank(b) == start.find_bank(b)) << int(b);
    }
    {
        // No "inputs": the list gives banks 3..7; bank 2 only with section 5.
        const auto e = export_of(source);
        Zr s = start;
        choose(s, {Zr::inputs_section});
        ASSERT_TRUE(s.import_xml(e->node));
        for (uint8_t b = 3; b <= 7; ++b) EXPECT_TRUE(s.find_bank(b) == source.find_bank(b)) << int(b);
        EXPECT_TRUE(s.find_bank(2) == start.find_bank(2));
    }
    {
        // Section 15 not chosen: neither "inputs" nor the list's banks 3..7.
        const auto e = export_of(source);
        add_inputs(e->node, {{4, 0x44}});
        Zr s = start;
        choose(s, {Zr::description_section});
        ASSERT_TRUE(s.import_xml(e->node));
        for (uint8_t b = 3; b <= 7; ++b) EXPECT_TRUE(s.find_bank(b) == start.find_bank(b)) << int(b);
        EXPECT_TRUE(s.find_bank(2) == source.find_bank(2));
    }
}

TEST(ZrNfcSettings, TheExportWritesOnlyTheControlDeviceKeys)
{
    const auto e = export_of(filled(1));
    EXPECT_FALSE(e->node.child("user-description"));
    EXPECT_FALSE(e->node.child("inputs"));
    for (unsigned b = 2; b <= 7; ++b)
        EXPECT_TRUE(find_bank_element(e->node.child("dali-memory-banks"), static_cast<uint8_t>(b))) << b;
}

TEST(ZrNfcSettings, ARefusedFileChangesNothing)
{
    const Zr source = filled(1);
    Zr s = filled(100);
    s.set_groups(0x0F);
    choose(s, {0, 1, 3, 4, Zr::description_section, Zr::inputs_section});
    const Zr before = s;
    {
        // The inputs come first in the file, the too long description after.
        const auto e = export_of(source);
        add_inputs(e->node, {{4, 0x44}});
        e->node.append_child("user-description").text() = std::string(30, 'x').c_str();
        EXPECT_FALSE(s.import_xml(e->node));
        EXPECT_TRUE(same(s, before));
    }
    {
        // The control-device part refuses a parameter image under another id.
        const auto e = export_of(source);
        add_inputs(e->node, {{4, 0x44}});
        e->node.remove_child("device-parameters");
        e->node.append_child("device-parameters").append_child("raw").append_attribute("id") = 9;
        EXPECT_FALSE(s.import_xml(e->node));
        EXPECT_TRUE(same(s, before));
    }
}

namespace {

// Instances of the given types, every cell known; input banks 4.. complete
// for the push buttons among them.
Zr with_instances(std::initializer_list<uint8_t> types)
{
    Zr s;
    s.parameters.cells[BaseDALI2ControlDeviceSettings::instance_count_cell] = static_cast<uint8_t>(types.size());
    uint8_t i = 0, input = 0;
    for (uint8_t type : types) {
        instance_parameters& p = s.get_instance_parameters(i++);
        for (unsigned c = 0; c < 120; ++c) p.cells[c] = uint8_t{0};
        p.cells[0] = type;
        if (type != 1) continue;
        DALI2MemoryBank& bank = s.get_memory_bank(static_cast<uint8_t>(4 + input++));
        for (unsigned c = 0; c < 39; ++c) bank[c] = uint8_t{0};
        bank[1].reset();
    }
    return s;
}

}  // namespace

TEST(ZrNfcSettings, ReadRequiredWhileAnInputBankOrAnInstanceIsIncomplete)
{
    const struct {
        const char* what;
        std::function<void(Zr&)> change;
        bool required;
    } rows[] = {
        {"everything known", [](Zr&) {}, false},
        {"the stored flag", [](Zr& s) { s.set_read_required(); }, true},
        {"input 2 lacks cell 32", [](Zr& s) { s.get_memory_bank(5)[32].reset(); }, true},
        {"input 1 lacks cell 0", [](Zr& s) { s.get_memory_bank(4)[0].reset(); }, true},
        {"input 2 lacks cell 33 (optional)", [](Zr& s) { s.get_memory_bank(5)[33].reset(); }, false},
        {"no bank of input 2", [](Zr& s) { s.banks.erase(5); }, true},
        {"an incomplete instance, mode unknown", [](Zr& s) { s.get_instance_parameters(2).cells[55].reset(); }, false},
        {"an incomplete instance, mode known",
         [](Zr& s) {
             s.get_instance_parameters(2).cells[55].reset();
             s.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell] = uint8_t{0};
         },
         true},
    };
    for (const auto& row : rows) {
        Zr s = with_instances({1, 1, 2});
        row.change(s);
        EXPECT_EQ(s.is_read_required(), row.required) << row.what;
    }
    // Without push-button instances the input banks do not count.
    EXPECT_FALSE(with_instances({2, 2}).is_read_required());
    EXPECT_FALSE(Zr().is_read_required());
}

// The completeness queries on their own: an input bank needs cell 0 and
// cells 3..32 (cells 1, 2 and 33.. do not count); the input banks are
// complete without push-button inputs; the instances 0 .. cell 25 - 1.
TEST(ZrNfcSettings, CompletenessOfInputBanksAndInstances)
{
    const struct {
        const char* what;
        std::function<void(Zr&)> change;
        bool input_1, input_2, banks, instances;
    } rows[] = {
        {"everything known", [](Zr&) {}, true, true, true, true},
        {"input 2 lacks cell 3", [](Zr& s) { s.get_memory_bank(5)[3].reset(); }, true, false, false, true},
        {"input 2 lacks cell 32", [](Zr& s) { s.get_memory_bank(5)[32].reset(); }, true, false, false, true},
        {"input 1 lacks cell 0", [](Zr& s) { s.get_memory_bank(4)[0].reset(); }, false, true, false, true},
        {"input 1 lacks cells 2 and 33", [](Zr& s) {
             s.get_memory_bank(4)[2].reset();
             s.get_memory_bank(4)[33].reset();
         }, true, true, true, true},
        {"no bank of input 2", [](Zr& s) { s.banks.erase(5); }, true, false, false, true},
        {"instance 2 lacks a cell", [](Zr& s) { s.get_instance_parameters(2).cells[55].reset(); }, true, true, true, false},
        {"instance 2 past the instance count", [](Zr& s) {
             s.get_instance_parameters(2).cells[55].reset();
             s.parameters.cells[BaseDALI2ControlDeviceSettings::instance_count_cell] = uint8_t{2};
         }, true, true, true, true},
    };
    for (const auto& row : rows) {
        Zr s = with_instances({1, 1, 2});
        row.change(s);
        EXPECT_EQ(s.is_input_bank_complete(0), row.input_1) << row.what;
        EXPECT_EQ(s.is_input_bank_complete(1), row.input_2) << row.what;
        EXPECT_EQ(s.are_input_banks_complete(), row.banks) << row.what;
        EXPECT_EQ(s.are_instances_complete(), row.instances) << row.what;
    }
    // No push-button input: the input banks are complete though none is held.
    const Zr no_inputs = with_instances({2, 2});
    EXPECT_TRUE(no_inputs.are_input_banks_complete());
    EXPECT_FALSE(no_inputs.is_input_bank_complete(0));
}

// The number of instances is parameter cell 25, four while it is unknown;
// the enable state over those instances is 0 when none has instance cell 3
// at 0xFF, 1 when all have, 2 when they differ or there is no instance.
TEST(ZrNfcSettings, InstanceCountAndEnableStateOverTheInstances)
{
    const struct {
        const char* what;
        std::optional<uint8_t> count;          // parameter cell 25
        std::vector<std::optional<uint8_t>> enable;  // instance cell 3 of instances 0..
        int count_or_default, state;
    } rows[] = {
        {"count unknown, four enabled", std::nullopt, {0xFF, 0xFF, 0xFF, 0xFF}, 4, 1},
        {"count unknown, three of four enabled", std::nullopt, {0xFF, 0xFF, 0xFF, 0x00}, 4, 2},
        {"two instances, both off", uint8_t{2}, {0x00, 0x00, 0xFF}, 2, 0},
        {"two instances, both on, a third ignored", uint8_t{2}, {0xFF, 0xFF, 0x00}, 2, 1},
        {"two instances, one cell absent", uint8_t{2}, {0xFF, std::nullopt}, 2, 2},
        {"one instance, cell absent", uint8_t{1}, {std::nullopt}, 1, 0},
        {"no instance", uint8_t{0}, {0xFF}, 0, 2},
    };
    for (const auto& row : rows) {
        Zr s;
        if (row.count) s.parameters.cells[BaseDALI2ControlDeviceSettings::instance_count_cell] = *row.count;
        for (size_t i = 0; i < row.enable.size(); ++i)
            s.get_instance_parameters(static_cast<uint8_t>(i)).cells[3] = row.enable[i] ? optional_byte(*row.enable[i]) : optional_byte();
        EXPECT_EQ(s.get_instance_count_or_default(), row.count_or_default) << row.what;
        EXPECT_EQ(s.get_instance_flag_state(), row.state) << row.what;
    }
}

// Input 4 is the key of another input's alternate configuration when one of
// the device's other inputs (its push-button instances, the fourth left
// out) has cell 19 low nibble 1; a missing bank of such an input ends the
// search with no. Settings without any instance have no such input.
TEST(ZrNfcSettings, InputFourIsAKeyOnlyForTheDevicesOwnInputs)
{
    const struct {
        const char* name;
        std::initializer_list<uint8_t> instances;
        std::function<void(Zr&)> edit;
        bool key;
    } cases[] = {
        {"input 2 activated by input 4", {1, 1, 1, 1}, [](Zr& s) { s.get_memory_bank(5)[19] = 0x21; }, true},
        {"input 3 activated by a scene", {1, 1, 1, 1}, [](Zr& s) { s.get_memory_bank(6)[19] = 0x02; }, false},
        {"input 4's own bank in mode 1", {1, 1, 1, 1}, [](Zr& s) { s.get_memory_bank(7)[19] = 0x01; }, false},
        {"a bank of a third input the device lacks", {1, 1}, [](Zr& s) { s.get_memory_bank(6)[19] = 0x01; }, false},
        {"input 1's bank missing, input 2 activated by input 4", {1, 1, 1, 1},
         [](Zr& s) {
             s.banks.erase(4);
             s.get_memory_bank(5)[19] = 0x01;
         },
         false},
        {"input 3's bank missing after input 2 activated by input 4", {1, 1, 1, 1},
         [](Zr& s) {
             s.banks.erase(6);
             s.get_memory_bank(5)[19] = 0x01;
         },
         true},
        {"input 1's bank missing, the others disabled", {1, 1, 1, 1},
         [](Zr& s) {
             s.banks.erase(4);
             s.get_memory_bank(5)[19] = 0x00;
             s.get_memory_bank(6)[19] = 0x02;
         },
         false},
        {"no push-button instance", {2, 2}, [](Zr& s) { s.get_memory_bank(4)[19] = 0x01; }, false},
        {"instances never read: no input of the device is known", {},
         [](Zr& s) {
             for (uint8_t b = 4; b <= 7; ++b) s.get_memory_bank(b)[19] = 0;
             s.get_memory_bank(6)[19] = 0x01;
         },
         false},
    };
    for (const auto& c : cases) {
        Zr s = with_instances(c.instances);
        c.edit(s);
        EXPECT_EQ(s.uses_input4_as_alt_key(), c.key) << c.name;
    }
}

TEST(ZrNfcSettings, ADamagedBankElementFailsTheImport)
{
    // Each case spoils one "data" element of input bank 4, given once under
    // "inputs" and once in the memory-bank list; the import must fail and
    // leave the settings as they were rather than take a bank with holes.
    struct row {
        const char* offset;  // nullptr: the attribute left out
        const char* text;
    };
    const row rows[] = {
        {"3", "01,ZZ,03"},  // a piece that is no hex byte
        {"3", "01,,03"},    // an empty piece
        {"3", "1FF"},       // more than a byte
        {"3", ""},          // no bytes at all
        {"x", "01"},        // an offset that is no number
        {"3x", "01"},       // an offset with trailing characters
        {"255", "01"},      // past the last cell, 254
        {"254", "01,02"},   // bytes that run past cell 254
        {nullptr, "01"},    // no offset
    };
    const Zr source = filled(1);
    for (const bool in_inputs : {true, false}) {
        for (const row& r : rows) {
            const auto e = export_of(source);
            pugi::xml_node bank;
            if (in_inputs) {
                add_inputs(e->node, {{4, 0x44}});
                bank = e->node.child("inputs").first_child();
            } else {
                bank = find_bank_element(e->node.child("dali-memory-banks"), 4);
            }
            ASSERT_TRUE(bank);
            pugi::xml_node data = bank.append_child("data");
            if (r.offset) data.append_attribute("offset") = r.offset;
            data.text() = r.text;
            Zr s = filled(100);
            choose(s, {Zr::inputs_section});
            const Zr before = s;
            EXPECT_FALSE(s.import_xml(e->node)) << in_inputs << " offset " << (r.offset ? r.offset : "-") << " '"
                                                << r.text << "'";
            EXPECT_TRUE(same(s, before));
        }
    }
}
