/*
 * Holds the fixed shapes of the offline dialog's firmware catalogues and the catalogues installed
 * against them. The dialog's choices are first mapped to a catalogue id, by family or by the
 * electrical data of a dimmer; the id then leads to the installed catalogue, from which
 * fill_catalogue_lists makes the two lists. Installation goes through check_firmware_catalogue, so
 * whatever a slot holds has the expected ids, order and version counts. Shapes and slots are
 * function statics indexed by the enum value, and the slots have no lock of their own.
 */
#include "configurator/catalogue/firmware_catalogue.h"

#include <array>
#include <algorithm>
#include <cwctype>
#include <fmt/format.h>

namespace {

using shape = std::vector<catalogue_shape_row>;

catalogue_shape_row row(std::int32_t id, int versions) { return {id, versions, false}; }
// The count includes the "latest" entry: latest(16, 3) stands for "latest" and two numbered
// versions.
catalogue_shape_row latest(std::int32_t id, int versions) { return {id, versions, true}; }
// The last argument is a row index, not an id. In c10, same(0, 3, 0) gives id 0 the list of the
// row at index 0, whose id is 1.
catalogue_shape_row same(std::int32_t id, int versions, int as) { return {id, versions, false, as}; }

// Thirteen rows: ids 1 to 11 repeat the eight versions of row 0, and id 12 offers five that must
// all occur in row 0.
shape c5_shape()
{
    shape s{row(0, 8)};
    for (std::int32_t id = 1; id <= 11; ++id) s.push_back(same(id, 8, 0));
    s.push_back({12, 5, false, -1, 0});
    return s;
}

// The position in this array is the enum value, so the entries must stay in the order of
// firmware_catalogue_id. The numbers of versions here bind the code that builds the catalogues.
const std::array<shape, firmware_catalogue_count>& shapes()
{
    static const std::array<shape, firmware_catalogue_count> all = {
        shape{row(0, 1)},
        shape{row(1, 1), row(2, 1), row(3, 1), row(7, 1), row(13, 1), row(12, 1), row(15, 1)},
        shape{row(0, 4), same(1, 4, 0)},
        shape{row(0, 11), row(1, 8), row(2, 6), row(3, 7), row(4, 5), row(5, 5), row(6, 3), row(7, 3), row(8, 2),
              row(9, 2), row(10, 1)},
        c5_shape(),
        shape{row(7, 3), row(8, 3), row(9, 3), row(10, 1), row(11, 1), row(13, 1), row(15, 1), row(25, 1)},
        shape{row(1, 3), row(2, 3), row(3, 3), row(12, 1), row(14, 1), row(23, 1), latest(16, 3), latest(17, 2)},
        shape{latest(0, 1), latest(1, 1)},
        shape{latest(1, 5)},
        shape{row(1, 3), same(0, 3, 0), row(2, 3)},
        // The generation catalogues: newest generation first.
        shape{row(1, 4), row(0, 1)},
        shape{row(3, 2), row(2, 2), row(1, 6), row(0, 6)},
        shape{row(1, 5), row(0, 6)},
        shape{row(4, 1), row(2, 2), row(1, 4)},
        shape{row(4, 1), row(1, 5), row(0, 6)},
        shape{row(4, 1), row(2, 2), row(1, 3)},
        shape{row(4, 1), row(3, 1), row(2, 4), row(1, 3), row(0, 3)},
        shape{row(1, 3)},
        shape{row(4, 1), row(3, 1), row(2, 6), row(1, 3), row(0, 3)},
        shape{row(4, 1), row(3, 2), row(2, 1), row(1, 3), row(0, 5)},
    };
    return all;
}

// An empty optional means that nothing was installed for that id.
std::array<std::optional<firmware_catalogue>, firmware_catalogue_count>& slots()
{
    static std::array<std::optional<firmware_catalogue>, firmware_catalogue_count> installed;
    return installed;
}

bool same_text_ignoring_case(std::wstring_view a, std::wstring_view b)
{
    // The sizes are compared first because std::equal takes the length from a alone and would
    // otherwise read past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

// Returns -1 for an empty list, the first entry with the shown text, or else 0, so a list with
// entries always has a selection.
template <class List, class Text>
int reselect(const List& list, std::wstring_view shown, Text text_of)
{
    if (list.empty()) return -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (same_text_ignoring_case(text_of(list[i]), shown)) return static_cast<int>(i);
    return 0;
}

}  // namespace

// The span refers to static data and stays valid to the end of the program. The id is used as an
// index without a range check.
std::span<const catalogue_shape_row> firmware_catalogue_shape(firmware_catalogue_id id)
{
    return shapes()[static_cast<std::size_t>(id)];
}

// The two lists number their families independently: 28 is c2 in the gear list but has no
// catalogue in the control-device list.
std::optional<firmware_catalogue_id> model_catalogue_for(bool control_list, int family)
{
    using enum firmware_catalogue_id;
    if (!control_list) {
        switch (family) {
        case 30: return c1;
        case 28: return c2;
        default: return std::nullopt;
        }
    }
    switch (family) {
    case 26: return c3;
    case 11: return c4;
    case 21: return c5;
    case 25: return c6;
    case 16: return c7;
    case 32: return c8;
    case 31: return c9;
    case 27: return c10;
    default: return std::nullopt;
    }
}

// Texts are compared exactly as the dialog shows them, so "24V" matches and "24 V" would not. A
// combination without a catalogue gives nullopt.
std::optional<firmware_catalogue_id> generation_catalogue_for(bool constant_current, bool ac_supply,
                                                              std::wstring_view step, std::wstring_view housing)
{
    using enum firmware_catalogue_id;
    // With constant current and an AC supply, step and housing play no part.
    if (constant_current && ac_supply) return g1;
    if (!constant_current && ac_supply) {
        if (step == L"24V") return g2;
        if (step == L"36V") return g3;
        return std::nullopt;
    }
    if (constant_current) {
        // Housing matters only for steps sold in several forms: 1500mA is g4 in "Breit" and g6 in
        // "DE", while 2000mA is g4 in any housing.
        if ((step == L"1500mA" && housing == L"Breit") || step == L"2000mA" || step == L"2500mA") return g4;
        if (step == L"350mA" || step == L"500mA" || (step == L"700mA" && housing == L"Dose")) return g5;
        if ((step == L"700mA" && housing == L"DE") || step == L"1000mA" || (step == L"1500mA" && housing == L"DE"))
            return g6;
        return std::nullopt;
    }
    if (step == L"10A") return g7;
    if (step == L"16A" && housing == L"HS") return g8;
    if (step == L"16A" && housing == L"DE") return g9;
    if (step == L"4A") return g10;
    return std::nullopt;
}

// Cuts the text at the dots and checks each part. "5.0.55" passes; "5.0" has too few parts, and
// "5.0.123" has a part that is too long.
bool is_catalogue_version_text(std::wstring_view text)
{
    if (text == L"latest") return true;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        // After the last dot find gives npos, which min turns into the end of the text, so the
        // last part is handled like the others.
        const std::size_t end = std::min(text.find(L'.', start), text.size());
        const std::wstring_view part = text.substr(start, end - start);
        // An empty part catches an empty text, two dots in a row and a dot at the end.
        if (part.empty() || part.size() > 2) return false;
        int value = 0;
        for (wchar_t c : part) {
            if (c < L'0' || c > L'9') return false;
            value = value * 10 + (c - L'0');
        }
        if (value > 255) return false;
        ++parts;
        if (end == text.size()) break;
        start = end + 1;
    }
    return parts == 3;
}

// Stops at the first mismatch and describes it, with rows and versions counted from 0.
std::string check_firmware_catalogue(firmware_catalogue_id id, const firmware_catalogue& catalogue)
{
    const auto expected = firmware_catalogue_shape(id);
    // Must come first: the loop below uses one index for both lists.
    if (catalogue.size() != expected.size())
        return fmt::format("{} rows, {} expected", catalogue.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const firmware_catalogue_row& r = catalogue[i];
        const catalogue_shape_row& s = expected[i];
        if (r.id != s.id) return fmt::format("row {}: id {}, {} expected", i, r.id, s.id);
        if (r.label.empty()) return fmt::format("row {}: no label", i);
        if (static_cast<int>(r.versions.size()) != s.versions)
            return fmt::format("row {}: {} versions, {} expected", i, r.versions.size(), s.versions);
        for (std::size_t v = 0; v < r.versions.size(); ++v) {
            if (!is_catalogue_version_text(r.versions[v])) return fmt::format("row {}: version {} unreadable", i, v);
            const bool is_latest = r.versions[v] == L"latest";
            // With latest_first the word has to stand at position 0 and nowhere else; without it
            // the word is not allowed at all.
            if (is_latest != (s.latest_first && v == 0))
                return fmt::format("row {}: \"latest\" misplaced at version {}", i, v);
        }
        if (s.same_versions_as >= 0 && r.versions != catalogue[static_cast<std::size_t>(s.same_versions_as)].versions)
            return fmt::format("row {}: versions differ from row {}", i, s.same_versions_as);
        // Tests membership only, so the shorter list may have its versions in another order than
        // the row it draws on.
        if (s.versions_from >= 0) {
            const auto& from = catalogue[static_cast<std::size_t>(s.versions_from)].versions;
            for (const std::wstring& v : r.versions)
                if (std::find(from.begin(), from.end(), v) == from.end())
                    return fmt::format("row {}: a version row {} does not offer", i, s.versions_from);
        }
    }
    return {};
}

bool install_firmware_catalogue(firmware_catalogue_id id, firmware_catalogue catalogue)
{
    // Checked before anything is moved, so a refused catalogue leaves an earlier one in its slot
    // untouched.
    if (!check_firmware_catalogue(id, catalogue).empty()) return false;
    slots()[static_cast<std::size_t>(id)] = std::move(catalogue);
    return true;
}

// The pointer refers into the slot and holds until that catalogue is replaced or cleared.
const firmware_catalogue* installed_firmware_catalogue(firmware_catalogue_id id)
{
    const auto& slot = slots()[static_cast<std::size_t>(id)];
    return slot ? &*slot : nullptr;
}

void clear_firmware_catalogues()
{
    for (auto& slot : slots()) slot.reset();
}

// Meant for a change of family or options: texts still on offer stay selected, others fall back to
// the first entry.
catalogue_lists fill_catalogue_lists(const firmware_catalogue& catalogue, std::wstring_view shown_model,
                                     std::wstring_view shown_version)
{
    catalogue_lists out;
    for (const firmware_catalogue_row& r : catalogue) out.models.push_back({r.label, r.id});
    out.model_selected = reselect(out.models, shown_model, [](const option_entry& e) -> std::wstring_view { return e.text; });
    // Without models there is nothing to choose, and the remaining fields keep their -1 and empty
    // defaults.
    if (out.model_selected < 0) return out;
    out.chosen_id = out.models[static_cast<std::size_t>(out.model_selected)].value;
    const auto chosen = std::find_if(catalogue.begin(), catalogue.end(),
                                     [&](const firmware_catalogue_row& r) { return r.id == out.chosen_id; });
    if (chosen == catalogue.end()) return out;
    out.versions = chosen->versions;
    // If "5.5.0" was shown and the list runs from 5.8.0 down to 5.4.0, index 3 stays selected;
    // "5.3.0" is not in it, so index 0 is taken.
    out.version_selected = reselect(out.versions, shown_version, [](const std::wstring& v) -> std::wstring_view { return v; });
    return out;
}
