/*
 * Checks how firmware catalogues are chosen, shaped, validated, installed and turned into dialog
 * lists. A catalogue's expected layout comes from its shape rows; a helper fills such a shape with
 * invented labels and versions, and the tests pass the result to the checking, installing and
 * list-filling functions, or spoil one detail to see it refused. Installed catalogues are state
 * that outlives a test, so the tests that install also clear, and the dialog test installs before
 * it builds its model. Row position, row id and packed version are separate values and must not be
 * mixed up.
 */
#include "configurator/catalogue/firmware_catalogue.h"

#include <gtest/gtest.h>

#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/model/dali_network.h"

namespace {

// A catalogue of made-up labels and versions in the shape of `id`.
firmware_catalogue made_up(firmware_catalogue_id id)
{
    firmware_catalogue c;
    // Rows are built in shape order, and a row that borrows versions reads them from the part
    // already built. A borrowed index must therefore point to an earlier row; a negative index
    // means the row borrows nothing that way.
    for (const catalogue_shape_row& s : firmware_catalogue_shape(id)) {
        firmware_catalogue_row r{L"Model " + std::to_wstring(s.id), s.id, {}};
        if (s.same_versions_as >= 0) {
            r.versions = c[static_cast<std::size_t>(s.same_versions_as)].versions;
        } else if (s.versions_from >= 0) {
            // Takes only the first s.versions entries of the source row, which must hold at least
            // that many. In c5 the last row gets 1.0.0 to 1.0.4 out of a list that runs to 1.0.7.
            const auto& from = c[static_cast<std::size_t>(s.versions_from)].versions;
            r.versions.assign(from.begin(), from.begin() + s.versions);
        } else {
            // Own versions carry the row id in the middle, so lists of different rows can be told
            // apart: id 4 gives 1.4.0, 1.4.1 and so on. With latest_first the word replaces number
            // 0 and the count goes on at 1, so id 16 with three versions gives latest, 1.16.1,
            // 1.16.2.
            for (int v = 0; v < s.versions; ++v)
                r.versions.push_back(v == 0 && s.latest_first ? L"latest" : L"1." + std::to_wstring(s.id) + L"." + std::to_wstring(v));
        }
        c.push_back(std::move(r));
    }
    return c;
}

}  // namespace

TEST(FirmwareCatalogue, FamiliesPickTheirCatalogues)
{
    using enum firmware_catalogue_id;
    struct family_case {
        bool control;
        int family;
        std::optional<firmware_catalogue_id> catalogue;
    };
    // The control flag counts as much as the family number: 26 has a catalogue only as a control
    // device, 30 only as a device that is not one.
    const family_case cases[] = {
        {false, 30, c1}, {false, 28, c2}, {true, 26, c3}, {true, 11, c4},  {true, 21, c5},      {true, 25, c6},
        {true, 16, c7},  {true, 32, c8},  {true, 31, c9}, {true, 27, c10}, {false, 26, std::nullopt},
        {true, 30, std::nullopt}, {false, 1, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(model_catalogue_for(c.control, c.family), c.catalogue) << c.family;

    struct generation_case {
        bool constant_current, ac;
        const wchar_t* step;
        const wchar_t* housing;
        std::optional<firmware_catalogue_id> catalogue;
    };
    // The housing decides only together with the step. At DC constant current, 1500mA leads to g4
    // with "Breit", to g6 with "DE" and to nothing with "HS"; 700mA with an empty housing has no
    // catalogue, although 500mA with an empty housing has g5.
    const generation_case generations[] = {
        {true, true, L"350mA", L"", g1},        {false, true, L"24V", L"", g2},
        {false, true, L"36V", L"", g3},         {false, true, L"48V", L"", std::nullopt},
        {true, false, L"1500mA", L"Breit", g4}, {true, false, L"2000mA", L"", g4},
        {true, false, L"2500mA", L"", g4},      {true, false, L"350mA", L"", g5},
        {true, false, L"500mA", L"", g5},       {true, false, L"700mA", L"Dose", g5},
        {true, false, L"700mA", L"DE", g6},     {true, false, L"1000mA", L"", g6},
        {true, false, L"1500mA", L"DE", g6},    {true, false, L"1500mA", L"HS", std::nullopt},
        {true, false, L"700mA", L"", std::nullopt}, {false, false, L"10A", L"", g7},
        {false, false, L"16A", L"HS", g8},      {false, false, L"16A", L"DE", g9},
        {false, false, L"16A", L"Dose", std::nullopt}, {false, false, L"4A", L"", g10},
        {false, false, L"8A", L"", std::nullopt},
    };
    for (const auto& g : generations)
        EXPECT_EQ(generation_catalogue_for(g.constant_current, g.ac, g.step, g.housing), g.catalogue)
            << (g.constant_current ? "CC " : "CV ") << (g.ac ? "AC " : "DC ") << std::wstring(g.step).size();
}

TEST(FirmwareCatalogue, ShapesHoldTheGivenRows)
{
    using enum firmware_catalogue_id;
    // `row` is the position in the shape and `row_id` the id stored there. They can differ:
    // position 7 of c7 holds id 17, and position 0 of g1 holds id 1.
    struct shape_case {
        firmware_catalogue_id id;
        std::size_t rows;
        std::size_t row;  // a row to look at
        std::int32_t row_id;
        int versions;
        bool latest_first;
    };
    const shape_case cases[] = {
        {c1, 1, 0, 0, 1, false},  {c2, 7, 5, 12, 1, false}, {c3, 2, 1, 1, 4, false}, {c4, 11, 0, 0, 11, false},
        {c4, 11, 10, 10, 1, false}, {c5, 13, 12, 12, 5, false}, {c5, 13, 11, 11, 8, false}, {c6, 8, 7, 25, 1, false},
        {c7, 8, 6, 16, 3, true},  {c7, 8, 7, 17, 2, true},   {c8, 2, 1, 1, 1, true},   {c9, 1, 0, 1, 5, true},
        {c10, 3, 1, 0, 3, false}, {g1, 2, 0, 1, 4, false},  {g2, 4, 2, 1, 6, false},  {g3, 2, 1, 0, 6, false},
        {g4, 3, 2, 1, 4, false},  {g5, 3, 2, 0, 6, false},  {g6, 3, 1, 2, 2, false},  {g7, 5, 2, 2, 4, false},
        {g8, 1, 0, 1, 3, false},  {g9, 5, 2, 2, 6, false},  {g10, 5, 4, 0, 5, false},
    };
    for (const auto& c : cases) {
        const auto shape = firmware_catalogue_shape(c.id);
        // Has to stop the test on a mismatch, because the next lines index the shape with c.row.
        ASSERT_EQ(shape.size(), c.rows) << static_cast<int>(c.id);
        EXPECT_EQ(shape[c.row].id, c.row_id) << static_cast<int>(c.id);
        EXPECT_EQ(shape[c.row].versions, c.versions) << static_cast<int>(c.id);
        EXPECT_EQ(shape[c.row].latest_first, c.latest_first) << static_cast<int>(c.id);
    }
    // Generation catalogues stand newest generation first; ids are unique everywhere.
    for (int i = 0; i < firmware_catalogue_count; ++i) {
        // Walks the enumeration by number, so the enumerators must run from 0 without gaps up to
        // the count.
        const auto id = static_cast<firmware_catalogue_id>(i);
        const auto shape = firmware_catalogue_shape(id);
        for (std::size_t a = 0; a < shape.size(); ++a)
            for (std::size_t b = a + 1; b < shape.size(); ++b) {
                EXPECT_NE(shape[a].id, shape[b].id) << i;
                // Relies on the enumerators g1 and up standing after c1 to c10. Comparing every
                // later row with every earlier one demands strictly falling ids, as in 4, 1, 0 for
                // g5.
                if (id >= g1) {
                    EXPECT_GT(shape[a].id, shape[b].id) << i;
                }
            }
        // An empty text from the check means accepted. This also proves that the helper builds
        // valid catalogues, on which the refusal cases of the next test depend.
        EXPECT_TRUE(check_firmware_catalogue(id, made_up(id)).empty()) << i << check_firmware_catalogue(id, made_up(id));
    }
}

TEST(FirmwareCatalogue, VersionTextsAndInstallChecks)
{
    struct text_case {
        const wchar_t* text;
        bool valid;
        // One byte per part, the first part highest: 99.0.12 becomes 0x63, 0x00, 0x0C, and
        // "latest" becomes -1. The 0 in the invalid rows is a filler that is not compared.
        std::int64_t packed;  // as the dialog packs it
    };
    const text_case texts[] = {
        {L"latest", true, -1}, {L"1.2.3", true, 0x010203}, {L"01.02.03", true, 0x010203}, {L"99.0.12", true, 0x63000C},
        {L"1.2", false, 0},    {L"1.2.3.4", false, 0},     {L"100.0.0", false, 0},        {L"1..3", false, 0},
        {L"1.2.x", false, 0},  {L"Latest", false, 0},      {L"", false, 0},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(is_catalogue_version_text(t.text), t.valid) << std::wstring(t.text).size();
        if (t.valid) {
            EXPECT_EQ(version_form_b(t.text), t.packed);
        }
    }

    using enum firmware_catalogue_id;
    // Start from nothing installed, whatever ran earlier in this process.
    clear_firmware_catalogues();
    EXPECT_EQ(installed_firmware_catalogue(c7), nullptr);  // nothing until the device catalogue installs it

    // Each spoiled catalogue departs from a valid one in one respect, so its refusal can be put
    // down to that. The replacement texts are well formed, which means a check of the text alone
    // would let them pass.
    auto missing_row = made_up(c7);
    missing_row.pop_back();
    auto wrong_order = made_up(c10);
    std::swap(wrong_order[0], wrong_order[1]);
    auto latest_missing = made_up(c7);
    // Row 6 of c7 (id 16) must open with "latest"; an ordinary version in that place is refused.
    latest_missing[6].versions[0] = L"2.0.0";
    auto latest_misplaced = made_up(c4);
    // The reverse case: row 0 of c4 is not a latest-first row, so the word may not appear in it.
    latest_misplaced[0].versions[3] = L"latest";
    auto different_copy = made_up(c3);
    // Row 1 of c3 takes its versions from row 0, so changing one of them breaks the match between
    // the two rows.
    different_copy[1].versions[2] = L"9.9.9";
    auto foreign_version = made_up(c5);
    // The last of the five versions that row 12 of c5 borrows; the row it borrows from has no
    // 9.9.9.
    foreign_version[12].versions[4] = L"9.9.9";
    const std::pair<firmware_catalogue_id, const firmware_catalogue*> refused[] = {
        {c7, &missing_row},      {c10, &wrong_order},    {c7, &latest_missing},
        {c4, &latest_misplaced}, {c3, &different_copy}, {c5, &foreign_version},
    };
    for (const auto& [id, bad] : refused) EXPECT_FALSE(check_firmware_catalogue(id, *bad).empty()) << static_cast<int>(id);
    // A refused install must leave the slot as it was, here still empty.
    EXPECT_FALSE(install_firmware_catalogue(c7, missing_row));
    EXPECT_EQ(installed_firmware_catalogue(c7), nullptr);
    ASSERT_TRUE(install_firmware_catalogue(c7, made_up(c7)));
    ASSERT_NE(installed_firmware_catalogue(c7), nullptr);
    EXPECT_EQ(installed_firmware_catalogue(c7)->size(), 8u);
    clear_firmware_catalogues();
}

TEST(FirmwareCatalogue, ListsKeepWhatWasShown)
{
    // The local name hides the enumerator, which is why the id is written out in full.
    const firmware_catalogue c5 = made_up(firmware_catalogue_id::c5);

    // First fill: the first row and its first version.
    auto lists = fill_catalogue_lists(c5, L"", L"");
    ASSERT_EQ(lists.models.size(), 13u);
    EXPECT_EQ(lists.model_selected, 0);
    EXPECT_EQ(lists.chosen_id, 0);
    EXPECT_EQ(lists.versions.size(), 8u);
    EXPECT_EQ(lists.version_selected, 0);

    // Another row offering the shown version keeps it (labels match case-blind).
    lists = fill_catalogue_lists(c5, L"MODEL 3", L"1.0.5");
    EXPECT_EQ(lists.model_selected, 3);
    EXPECT_EQ(lists.chosen_id, 3);
    EXPECT_EQ(lists.versions[static_cast<std::size_t>(lists.version_selected)], L"1.0.5");

    // The last row lacks it: back to its first entry.
    lists = fill_catalogue_lists(c5, L"Model 12", L"1.0.6");
    EXPECT_EQ(lists.chosen_id, 12);
    // The five versions end at 1.0.4, so 1.0.6 cannot be kept and the selection falls back to
    // index 0, while the model itself stays chosen.
    EXPECT_EQ(lists.versions.size(), 5u);
    EXPECT_EQ(lists.version_selected, 0);

    // A label another catalogue does not hold: its first row.
    const firmware_catalogue c7 = made_up(firmware_catalogue_id::c7);
    lists = fill_catalogue_lists(c7, L"Model 5", L"1.0.0");
    EXPECT_EQ(lists.model_selected, 0);
    // The first row of c7 has id 1, so the selected index 0 and the chosen id differ here.
    EXPECT_EQ(lists.chosen_id, 1);
    lists = fill_catalogue_lists(c7, L"Model 16", L"");
    EXPECT_EQ(lists.versions.front(), L"latest");
    EXPECT_EQ(version_form_b(lists.versions[static_cast<std::size_t>(lists.version_selected)]), -1);

    // Both rows of the last catalogue offer "latest" only: the device gets -1.
    for (const wchar_t* shown : {L"Model 0", L"Model 1"}) {
        lists = fill_catalogue_lists(made_up(firmware_catalogue_id::c8), shown, L"1.0.0");
        ASSERT_EQ(lists.versions.size(), 1u);
        EXPECT_EQ(version_form_b(lists.versions[0]), -1);
    }

    // An empty catalogue: no choice at all.
    lists = fill_catalogue_lists({}, L"Model 0", L"latest");
    EXPECT_TRUE(lists.models.empty());
    EXPECT_EQ(lists.model_selected, -1);
    EXPECT_EQ(lists.chosen_id, -1);
    EXPECT_TRUE(lists.versions.empty());
    EXPECT_EQ(lists.version_selected, -1);
}

namespace {

// The ASSERT leaves only this helper, not the calling test; it also needs the helper to return
// void.
void install_made_up_catalogues()
{
    for (int c = 0; c < firmware_catalogue_count; ++c) {
        const auto id = static_cast<firmware_catalogue_id>(c);
        ASSERT_TRUE(install_firmware_catalogue(id, made_up(id)));
    }
}

std::vector<std::wstring> texts_of(const option_row& row)
{
    std::vector<std::wstring> out;
    for (const option_entry& e : row.entries) out.push_back(e.text);
    return out;
}

}  // namespace

// The offline devices dialog takes models, generations and versions from the
// installed catalogue, and shows the generation rows only where the chosen
// options have a catalogue.
TEST(FirmwareCatalogue, OfflineDialogRowsComeFromTheCatalogue)
{
    install_made_up_catalogues();
    offline_devices_model m(std::make_shared<CDALINetwork>(), false);
    ASSERT_EQ(m.category(), 1);

    // Constant current, DC supply, 350 mA: the generations of G5, newest first.
    const option_row& generation = m.rows()[6];
    const option_row& version = m.rows()[7];
    ASSERT_TRUE(generation.shown);
    EXPECT_EQ(generation.label, L"Generation:");
    EXPECT_EQ(texts_of(generation), (std::vector<std::wstring>{L"Model 4", L"Model 1", L"Model 0"}));
    ASSERT_TRUE(version.shown);
    EXPECT_EQ(version.label, L"FW Version:");
    // The newest generation, id 4, has a single version, hence 1.4.0.
    EXPECT_EQ(texts_of(version), (std::vector<std::wstring>{L"1.4.0"}));
    m.select_option(6, 1);
    EXPECT_EQ(version.entries.size(), 5u) << "generation 1 of G5 offers five versions";
    // Entry 2 of generation 1 is 1.1.2, which packs to 0x010102 in the request.
    m.select_option(7, 2);
    offline_device_request r;
    ASSERT_TRUE(m.make_request(r));
    EXPECT_EQ(r.variant, 1) << "the generation's id";
    EXPECT_EQ(r.firmware, 0x010102u) << "1.1.2";

    // Constant voltage with 8 A has no generation catalogue: both rows hidden.
    m.select_option(0, 1);
    // Confirms which current the option stands for before the hidden or shown state is judged by
    // it.
    ASSERT_EQ(m.rows()[2].text(), L"4A");
    EXPECT_TRUE(generation.shown) << "4 A: G10";
    EXPECT_EQ(generation.entries.size(), 5u);
    m.select_option(2, 1);
    ASSERT_EQ(m.rows()[2].text(), L"8A");
    EXPECT_FALSE(generation.shown);
    EXPECT_FALSE(version.shown);
    ASSERT_TRUE(m.make_request(r));
    // With both rows hidden the request carries zeros, not the generation and version picked
    // earlier.
    EXPECT_EQ(r.variant, 0);
    EXPECT_EQ(r.firmware, 0u);

    // Control devices: the models of their catalogue and the chosen model's versions.
    struct family {
        int index;     // in the control-device list
        int category;
        std::size_t models;
        int model;     // row chosen
        std::size_t versions;
        // For model row 3 of C4 the first version is 1.3.0, or 0x010300. The -1 for "latest"
        // becomes 0xFFFFFFFF in this unsigned field.
        std::uint32_t firmware;  // of the first version
    } families[] = {
        {4, 11, 11, 3, 7, 0x010300u},        // C4
        {10, 21, 13, 12, 5, 0x010000u},      // C5: the last row lacks the newer versions
        {15, 26, 2, 1, 4, 0x010000u},        // C3
        {18, 32, 2, 1, 1, 0xFFFFFFFFu},      // C8: "latest" only
    };
    m.set_control_list(true);
    for (const family& f : families) {
        m.select_category(f.index);
        ASSERT_EQ(m.category(), f.category);
        ASSERT_TRUE(m.rows()[0].shown) << f.category;
        EXPECT_EQ(m.rows()[0].label, L"Modell:");
        EXPECT_EQ(m.rows()[0].entries.size(), f.models) << f.category;
        // The model goes first, because the version list read next depends on it.
        m.select_option(0, f.model);
        EXPECT_EQ(m.rows()[1].entries.size(), f.versions) << f.category;
        m.select_option(1, 0);
        ASSERT_TRUE(m.make_request(r));
        EXPECT_EQ(r.firmware, f.firmware) << f.category;
    }

    // Nothing installed: the catalogue's families show no model rows.
    clear_firmware_catalogues();
    // Choosing the family again makes the model look at the now empty installation; the same index
    // showed eleven models above.
    m.select_category(4);
    EXPECT_FALSE(m.rows()[0].shown);
    EXPECT_FALSE(m.rows()[1].shown);
}
