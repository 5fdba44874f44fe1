/*
 * Holds the state of a form that adds a DALI device to a network model from a chosen family, its
 * options and a free short address. A change of list, category or deciding option goes through
 * refresh(), which rebuilds the option rows and, for control devices, the free addresses.
 * make_request() turns the current selections into a request; add() hands it to the replaceable
 * build hook, numbers a device that has no identification and refills the addresses. What a row
 * index means depends on the category, so the code that fills rows and make_request() must change
 * together.
 */
#include "configurator/catalogue/offline_devices_model.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <atomic>
#include <cwctype>

#include "configurator/catalogue/firmware_catalogue.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/model/dali_network.h"

namespace {

using entries = std::vector<option_entry>;

// Numbers the entries by position, so {"6", "8"} gets the values 0 and 1. Inserting a text in the
// middle of such a list shifts the numbers that gear_options() and make_request() compare against.
entries texts(std::initializer_list<const wchar_t*> list)
{
    entries out;
    int i = 0;
    for (const wchar_t* t : list) out.push_back({t, i++});
    return out;
}

const entries output_type{{L"Constant Current", 0}, {L"Constant Voltage", 1}};
// The values are not positions here: AC is 2 in both supply lists, so a test for 2 finds an AC
// supply whichever list the row holds.
const entries supply_a{{L"DC 12-28V", 0}, {L"AC 230V 25W", 2}};
const entries supply_b{{L"DC 12V-48V", 1}, {L"AC 230V 25W", 2}};
const entries housing_a{{L"DE", 1}, {L"HS", 3}};
const entries housing_b{{L"Dose", 0}, {L"DE", 1}};
const entries housing_c{{L"DE", 1}, {L"Breit", 2}};
const entries device_type_1 = texts({L"6"});
const entries device_type_2 = texts({L"6", L"8"});
const entries device_type_3 = texts({L"6", L"7", L"8"});
const entries common_1 = texts({L"gem+"});
const entries common_2 = texts({L"gem+", L"gem-"});
// The order of the current lists matters, because gear_options() picks the housing choices by
// index: in this list index 2 is 700mA and index 4 is 1500mA.
const entries current_1 = texts({L"350mA", L"500mA", L"700mA", L"1000mA", L"1500mA", L"2000mA", L"2500mA"});
const entries current_2 = texts({L"250mA", L"350mA", L"500mA", L"700mA", L"1050mA"});
const entries current_3 = texts({L"350mA", L"500mA", L"700mA", L"1000mA"});
const entries current_4 = texts({L"350mA", L"500mA", L"800mA", L"1000mA"});
const entries current_5 = texts({L"100mA", L"250mA", L"350mA", L"500mA", L"700mA"});
const entries current_6 = texts({L"100mA", L"250mA", L"350mA", L"500mA"});
const entries load_current_1 = texts({L"4A", L"8A", L"10A", L"16A"});
const entries load_current_2 = texts({L"8A", L"10A", L"16A"});
const entries load_current_3 = texts({L"16A"});
const entries voltage = texts({L"24V", L"36V"});
const entries switch_model = texts({L"Korrel", L"DALI 24-bit"});
// The position in this list is the index into the suffixes table in make_request(), so both need
// the same twelve places in the same order.
const entries rotary_variants = texts({L"", L"-CH", L"-TW", L"-TW-CH", L"-RGB", L"-RGB-CH", L"-RGBW", L"-RGBW-CH", L"NFC",
                                       L"-D2", L"-3T", L"-5T"});
const entries converter_models = texts({L"1 channel", L"2 channel", L"3 channel"});

constexpr int gear_categories[] = {1, 2, 3, 4, 5, 6, 28, 30};
constexpr int control_categories[] = {13, 8, 9, 10, 11, 12, 14, 16, 17, 19, 21, 22, 23, 24, 25, 26, 27, 31, 32};
constexpr int lcd_category = 15;
// After the catalogue's categories: the builders' kinds that had no entry
// (expander, horticulture luminaire, dim-to-warm gear, DT8-to-DT6
// converter), then the further families, so that every family with a page of
// its own can be prepared offline.
constexpr int further_gear_categories[] = {7, 18, 20, 29};

// Splits the plain families between the two lists: class 0 goes to the gear list and any other
// class to the control list.
std::vector<int> further_families(bool control)
{
    std::vector<int> out;
    for (const offline_plain_family& f : offline_plain_families())
        if ((f.device_class != 0) == control) out.push_back(f.category);
    return out;
}

// The fixed names come first and the plain family table is asked only for other numbers. An
// unknown category gives an empty name, not a null pointer, so callers can build a std::wstring
// from the result directly.
const wchar_t* plain_family_name(int category)
{
    switch (category) {
    case 1: return L"LED dimmer, 1 channel";
    case 2: return L"LED dimmer, 2 channels";
    case 3: return L"LED dimmer, 3 channels";
    case 4: return L"LED dimmer, 4 channels";
    case 5: return L"Real-time clock";
    case 6: return L"Circadian controller";
    case 28: return L"DALI-2 relay module";
    case 30: return L"Blinds actuator";
    case 13: return L"Bus power supply";
    case 8: return L"Switch coupler";
    case 9: return L"Multi-input coupler";
    case 10: return L"Rotary dimmer";
    case 11: return L"Sensor";
    case 12: return L"One-line multi-input coupler";
    case 14: return L"0-10 V to DALI converter";
    case 15: return L"LCD panel";
    case 16: return L"DALI-2 multi-input coupler";
    case 17: return L"DALI-2 touch panel";
    case 19: return L"Softstart module";
    case 21: return L"DALI-2 sensor";
    case 22: return L"Wireless group transmitter";
    case 23: return L"Wireless group receiver";
    case 24: return L"DALI-2 air-quality sensor";
    case 25: return L"DALI-2 four-line multi-input coupler";
    case 26: return L"DALI-2 sequencer";
    case 27: return L"JT device";
    case 31: return L"DALI-2 real-time clock timer";
    case 32: return L"DALI-2 real-time clock sequencer";
    case 7: return L"DALI-1 expander";
    case 18: return L"Horticulture luminaire";
    case 20: return L"Dim-to-warm LED driver";
    case 29: return L"DT8 to DT6 converter";
    default:
        if (const offline_plain_family* f = find_offline_plain_family(category)) return f->name;
        return L"";
    }
}

// Starts at 1 because add() reads an identification of zero as not yet set. The count lives only
// as long as the process.
std::atomic<uint64_t> identification_counter{1};

// Gear categories the builder makes as control gear; the rest are control devices.
bool is_gear_category(int category)
{
    for (int c : gear_categories)
        if (c == category) return true;
    return offline_category_class(category) == 0;
}

}  // namespace

// Returns a reference in both cases, so the fallback has to be a static string. An index of -1 or
// one past the end gives that empty text, which lets callers read a row with nothing selected.
const std::wstring& option_row::text() const
{
    static const std::wstring empty;
    return selected >= 0 && selected < static_cast<int>(entries.size()) ? entries[selected].text : empty;
}

// Returns a reference to one shared set of hooks, so a caller can replace its members and the
// model uses the new ones from its next call. The defaults are built once, on first use.
offline_catalogue_services& offline_catalogue_hooks()
{
    static offline_catalogue_services services = [] {
        offline_catalogue_services s;
        s.family_name = [](int category) { return std::wstring(plain_family_name(category)); };
        s.models = [](int) { return std::vector<catalogue_model>{{L"Standard", 0, {L"latest"}}}; };
        s.build = [](CDALINetwork& network, const offline_device_request& r) -> std::shared_ptr<CDALIDevice> {
            const int device_class = is_gear_category(r.category) ? device_class::control_gear : device_class::dali2_control_device;
            auto device = network.get_or_add_sub_device(0, r.address, device_class);
            if (!device) return nullptr;
            device->short_address = r.address;
            device->name = std::wstring(plain_family_name(r.category)) + r.suffix;
            // A zero identification leaves it to add() to assign a number once the hook has
            // returned.
            device->ident_low = 0;
            device->ident_high = 0;
            return device;
        };
        return s;
    }();
    return services;
}

// Packs up to three dotted parts into one number, eight bits each: "4.13.13" becomes 4, then
// 4*256+13 = 1037, then 1037*256+13 = 0x040D0D. Further parts are ignored, and "latest" gives the
// all-ones value.
uint32_t version_form_a(const std::wstring& text)
{
    if (text == L"latest") return 0xFFFFFFFFu;
    uint32_t x = 0;
    size_t start = 0;
    for (int part = 0; part < 3 && start <= text.size(); ++part) {
        const size_t end = std::min(text.find(L'.', start), text.size());
        const std::wstring piece = text.substr(start, end - start);
        // std::stoul throws on a part that does not begin with a number. Such a part is skipped
        // without shifting the result, so "1.x.2" gives 1*256+2 = 258, and an empty text gives 0.
        try {
            size_t used = 0;
            const unsigned long v = std::stoul(piece, &used, 10);
            if (used > 0) x = x * 256 + static_cast<uint32_t>(v);
        } catch (const std::exception&) {
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return x;
}

int64_t version_form_b(const std::wstring& text)
{
    if (text == L"latest") return -1;
    int64_t x = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find(L'.', start), text.size());
        const std::wstring piece = text.substr(start, end - start);
        if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](wchar_t c) { return std::iswdigit(c); })) return 0;
        x = x * 256 + std::stoll(piece);
        if (end == text.size()) return x;
        start = end + 1;
    }
}

// Builds the name suffix in the order rating, common pole, housing. Two channels at 500 with
// common minus and DE housing on constant-current DC give "-500", then "-500GM", then "-500GMDE".
std::wstring led_dimmer_suffix(const led_dimmer_identity& d)
{
    std::wstring s;
    const int r = d.rating;
    if (d.constant_current && !d.ac_supply) {
        if (d.channels == 1) {
            // With one channel on constant-current DC, only 700 and 1500 look at the housing.
            // Ratings between them get DE regardless, so 1000 gives "-1000DE", while 350 and 2000
            // stay "-350" and "-2000".
            const bool de = d.housing == L"DE";
            if (r == 700 || r == 1500) s = de ? fmt::format(L"-{}DE", r) : fmt::format(L"-{}", r);
            else if (r > 700 && r < 1500) s = fmt::format(L"-{}DE", r);
            else s = fmt::format(L"-{}", r);
        } else {
            s = fmt::format(L"-{}", r);
        }
    } else if (d.constant_current && d.ac_supply) {
        if (d.channels == 1) s = fmt::format(L"-{}", r);
        else if (d.channels == 2) s = d.device_type == 8 ? fmt::format(L"-CWW-{}", r) : fmt::format(L"-2Ch-{}", r);
    } else if (!d.constant_current && d.ac_supply) {
        if (d.channels == 1) s = r == 36 ? fmt::format(L"-1Ch-{}V", r) : fmt::format(L"-{}V", r);
        else if (d.channels == 2) s = d.device_type == 8 ? fmt::format(L"-CWW-{}V", r) : fmt::format(L"-2Ch-{}V", r);
    }
    // Constant voltage on DC adds no rating, so the suffix can still be empty here. The first
    // piece then brings the hyphen itself: "-GM" alone, or "-GMHS" with the housing after it.
    if (d.common_minus) s += s.empty() ? L"-GM" : L"GM";
    // DE is added here only for two-channel constant current. The one-channel case has already
    // dealt with it above, and a wider condition would write it twice.
    if (d.housing == L"HS" || (d.housing == L"DE" && d.channels == 2 && d.constant_current)) {
        const std::wstring h = d.housing;
        s += s.empty() ? L"-" + h : h;
    }
    return s;
}

// The network may be null: the address list then stays empty and make_request() refuses.
offline_devices_model::offline_devices_model(std::shared_ptr<CDALINetwork> network, bool lcd_enabled)
    : network_(std::move(network)), lcd_(lcd_enabled)
{
    refresh();
}

void offline_devices_model::set_control_list(bool control)
{
    control_ = control;
    refresh();
}

// Turns an index outside the list into category 0, for which the option methods fall to their
// default case and show no rows. This is why select_category() can store the index unchecked.
int offline_devices_model::category() const
{
    return category_index_ >= 0 && category_index_ < static_cast<int>(categories_.size()) ? categories_[category_index_] : 0;
}

void offline_devices_model::select_category(int index)
{
    category_index_ = index;
    refresh();
}

// Stores the index as given, since option_row::text() copes with one out of range. A row number
// outside the form is ignored.
void offline_devices_model::select_option(int row, int index)
{
    if (row < 0 || row >= option_rows) return;
    rows_[row].selected = index;
    const int c = category();
    // On the gear list, categories 1 to 4 are also the channel counts of the LED dimmers;
    // make_request() relies on the same equality.
    const bool gear_led = !control_ && c >= 1 && c <= 4;
    // Only rows that decide the content of other rows lead to a refresh. For a one-channel dimmer,
    // the current in row 2 steers supply and housing, rows 4 and 5 help choose the generation
    // catalogue, and row 6 picks the firmware list. The common pole in row 3 changes nothing else,
    // so it is just stored.
    const bool again = row == 0 || row == 1 || (row == 2 && gear_led) || (row == 4 && !control_ && c == 1) ||
                       (row == 5 && !control_ && (c == 1 || c == 2)) || (row == 6 && !control_ && c == 1);
    // A model row also picks the firmware list.
    if (again || (row == 0 && control_)) refresh();
}

void offline_devices_model::refresh()
{
    const int kind = control_ ? 2236 : 2235;
    // Categories, rows and the chosen address are reset only when the form moves between the gear
    // and control lists. Other refreshes keep the selections, which fill() then carries over by
    // text.
    if (kind != list_kind_) {
        list_kind_ = kind;
        categories_.clear();
        if (control_) {
            categories_.assign(std::begin(control_categories), std::end(control_categories));
            if (lcd_) categories_.push_back(lcd_category);
        } else {
            categories_.assign(std::begin(gear_categories), std::end(gear_categories));
            categories_.insert(categories_.end(), std::begin(further_gear_categories), std::end(further_gear_categories));
        }
        const std::vector<int> further = further_families(control_);
        categories_.insert(categories_.end(), further.begin(), further.end());
        category_index_ = 0;
        address_index_ = -1;
        // The rows must be blanked on a list change, or fill() could carry over a text from the
        // other list that happens to match.
        for (option_row& r : rows_) r = option_row{};
        fill_addresses();
    }
    if (control_) {
        // The address form follows the model the option rows now show (the
        // switch coupler's Korrel and 24-bit models live apart).
        control_options();
        // Has to come after control_options(), because the address class of some categories
        // depends on the model in row 0. The gear list needs no such step: its address class is
        // the same for each category.
        fill_addresses();
    } else {
        gear_options();
    }
}

// Changes visibility only. A row hidden this way keeps its old entries and selection, so readers
// must check shown where a row is optional; hide() clears the row as well.
void offline_devices_model::show_rows(int n)
{
    for (int r = 0; r < option_rows; ++r) rows_[r].shown = r < n;
}

void offline_devices_model::fill(int row, const std::wstring& label, std::vector<option_entry> list)
{
    option_row& r = rows_[row];
    // Copied before the entries are replaced, because text() returns a reference into them.
    const std::wstring previous = r.text();
    r.shown = true;
    r.label = label;
    r.entries = std::move(list);
    // The first entry is the default, and the loop below moves the selection to the entry with the
    // previous text. Going from a list with 500mA at index 1 to one with it at index 2 keeps 500mA
    // selected, not index 1.
    r.selected = r.entries.empty() ? -1 : 0;
    for (size_t i = 0; i < r.entries.size(); ++i)
        if (r.entries[i].text == previous) r.selected = static_cast<int>(i);
}

void offline_devices_model::hide(int row)
{
    rows_[row].shown = false;
    rows_[row].entries.clear();
    rows_[row].selected = -1;
}

// Reads rows 0, 2, 4 and 5 for a one-channel dimmer, so gear_options() must have filled them
// before it calls catalogue_rows().
std::optional<firmware_catalogue_id> offline_devices_model::chosen_catalogue() const
{
    const int c = category();
    if (!control_ && c == 1) {
        // The one-channel LED dimmer: its generation catalogue follows from
        // the output type, the supply, the current or voltage step and the
        // housing where that row is shown.
        const bool constant_current = rows_[0].value() == 0;
        const bool ac_supply = rows_[5].shown && rows_[5].value() == 2;
        const std::wstring housing = rows_[4].shown ? rows_[4].text() : std::wstring();
        return generation_catalogue_for(constant_current, ac_supply, rows_[2].text(), housing);
    }
    return model_catalogue_for(control_, c);
}

// Fills a model row and, unless firmware_row is negative, the version row that depends on it.
// Categories with a firmware catalogue take both from there; the others ask the models hook. The
// one-channel dimmer does not fall back to the hook: without a matching catalogue its two rows are
// hidden.
void offline_devices_model::catalogue_rows(int model_row, int firmware_row)
{
    const bool generations = !control_ && category() == 1;
    const std::optional<firmware_catalogue_id> id = chosen_catalogue();
    if (id || generations) {
        // The families of the firmware catalogue: rows, ids and versions as
        // it holds them; no catalogue for the choices (or none installed)
        // hides both rows.
        const firmware_catalogue* catalogue = id ? installed_firmware_catalogue(*id) : nullptr;
        if (!catalogue || catalogue->empty()) {
            hide(model_row);
            if (firmware_row >= 0) hide(firmware_row);
            return;
        }
        const std::wstring shown_version = firmware_row >= 0 ? rows_[firmware_row].text() : std::wstring();
        // The texts shown so far are passed in so that the new lists can be matched against them;
        // both must be read before the rows are overwritten.
        catalogue_lists lists = fill_catalogue_lists(*catalogue, rows_[model_row].text(), shown_version);
        option_row& models = rows_[model_row];
        models.shown = true;
        models.label = generations ? L"Generation:" : L"Modell:";
        models.entries = std::move(lists.models);
        models.selected = lists.model_selected;
        if (firmware_row < 0) return;
        option_row& versions = rows_[firmware_row];
        versions.shown = true;
        versions.label = L"FW Version:";
        versions.entries.clear();
        // The version entries all carry the value 0, so a version has to be read from the row's
        // text, as make_request() does.
        for (std::wstring& v : lists.versions) versions.entries.push_back({std::move(v), 0});
        versions.selected = lists.version_selected;
        return;
    }
    std::vector<catalogue_model> models = offline_catalogue_hooks().models(category());
    if (models.empty()) {
        hide(model_row);
        if (firmware_row >= 0) hide(firmware_row);
        return;
    }
    entries list;
    for (const catalogue_model& m : models) list.push_back({m.text, m.value});
    fill(model_row, L"Modell:", std::move(list));
    if (firmware_row < 0) return;
    // The versions belong to the model that fill() has just selected, so the model row has to be
    // filled first. The list is known not to be empty here, and index 0 is therefore valid.
    const catalogue_model& chosen = models[static_cast<size_t>(std::max(0, rows_[model_row].selected))];
    entries versions;
    int i = 0;
    for (const std::wstring& v : chosen.firmware) versions.push_back({v, i++});
    fill(firmware_row, L"FW Version:", std::move(versions));
}

void offline_devices_model::gear_options()
{
    const int c = category();
    // Row 2 is refilled only after the supply row, so the supply choice works from the index held
    // before this pass.
    const int previous_current = rows_[2].selected;
    switch (c) {
    case 1:
    case 2: {
        show_rows(c == 1 ? 8 : 6);
        fill(0, L"Ausgangstyp:", output_type);
        fill(1, L"DALI Gerätetyp:", c == 1 ? device_type_1 : device_type_2);
        const bool cv = rows_[0].value() == 1;
        // For constant voltage the load current limits the supply: index 1 (8A) offers DC 12-28V,
        // index 2 (10A) offers DC 12V-48V. Row 5 comes before row 2 because an AC supply changes
        // what row 2 lists.
        fill(5, L"Stromversorgung:", cv && previous_current < 2 ? supply_a : supply_b);
        const bool ac = rows_[5].value() == 2;
        const bool dt8 = rows_[1].value() == 1;
        if (!cv) fill(2, L"Strom:", c == 1 ? (ac ? current_2 : current_1) : (ac ? current_4 : current_3));
        else if (ac) fill(2, L"Stromspannung:", voltage);
        else fill(2, L"Strom:", load_current_1);
        (void)dt8;
        fill(3, L"Gemeinsam:", c == 1 || ac ? common_1 : common_2);
        // Read again after row 2 has been filled, since the housing must follow the new selection.
        // On DC, constant voltage offers a housing from index 3 (16A), one-channel constant
        // current at 700mA and 1500mA, and two-channel at 350mA and 500mA.
        const int current = rows_[2].selected;
        if (ac) hide(4);
        else if (cv && current > 2) fill(4, L"Gehäuse:", housing_a);
        else if (!cv && c == 1 && current == 2) fill(4, L"Gehäuse:", housing_b);
        else if (!cv && c == 1 && current == 4) fill(4, L"Gehäuse:", housing_c);
        else if (!cv && c == 2 && current < 2) fill(4, L"Gehäuse:", housing_b);
        else hide(4);
        // Comes last because the catalogue choice reads the output type, current, housing and
        // supply rows filled above.
        if (c == 1) catalogue_rows(6, 7);
        break;
    }
    case 3:
    case 4: {
        show_rows(4);
        fill(0, L"Ausgangstyp:", output_type);
        const bool cv = rows_[0].value() == 1;
        fill(1, L"DALI Gerätetyp:", c == 4 && cv ? device_type_3 : device_type_2);
        if (c == 3) fill(2, L"Strom:", cv ? load_current_1 : current_5);
        else fill(2, L"Strom:", cv ? (rows_[1].selected == 1 ? load_current_3 : load_current_2) : current_6);
        fill(3, L"Gemeinsam:", common_2);
        const int current = rows_[2].selected;
        const bool housing = cv && (c == 3 ? current > 2 : (current >= 2 || rows_[1].selected == 1));
        if (housing) fill(4, L"Gehäuse:", housing_a);
        else hide(4);
        break;
    }
    case 5:
        show_rows(0);
        catalogue_rows(0, -1);
        if (rows_[0].shown) {
            // The real-time clock has a firmware row only.
            std::vector<catalogue_model> models = offline_catalogue_hooks().models(c);
            entries versions;
            int i = 0;
            for (const std::wstring& v : models.front().firmware) versions.push_back({v, i++});
            fill(0, L"FW Version:", std::move(versions));
        }
        break;
    case 28:
    case 30:
        show_rows(0);
        catalogue_rows(0, 1);
        break;
    default: show_rows(0); break;
    }
}

void offline_devices_model::control_options()
{
    const int c = category();
    // Hides the rows of the previous category first; fill() and catalogue_rows() then show again
    // just those this category uses.
    show_rows(0);
    switch (c) {
    case 8: fill(0, L"Modell:", switch_model); break;
    case 10: {
        fill(0, L"Modell:", rotary_variants);
        std::vector<catalogue_model> models = offline_catalogue_hooks().models(c);
        entries versions;
        int i = 0;
        if (!models.empty())
            for (const std::wstring& v : models.front().firmware) versions.push_back({v, i++});
        fill(1, L"FW Version:", std::move(versions));
        break;
    }
    case 11: case 16: case 21: case 25: case 26: case 27: case 31: case 32: catalogue_rows(0, 1); break;
    case 14: {
        fill(0, L"Modell:", converter_models);
        std::vector<catalogue_model> models = offline_catalogue_hooks().models(c);
        entries versions;
        int i = 0;
        if (!models.empty())
            for (const std::wstring& v : models.front().firmware) versions.push_back({v, i++});
        fill(1, L"FW Version:", std::move(versions));
        break;
    }
    case 24: fill(0, L"Modell:", texts({L"Presdan air sensor", L"OEM ambient sensor"})); break;
    default: break;
    }
}

// Lists the free short addresses in the address space that the category and model belong to. The
// class asked for and the label format are chosen together, so the label shows which space an
// address comes from.
void offline_devices_model::fill_addresses()
{
    const int keep = address_index_;
    addresses_.clear();
    if (!network_) return;
    std::wstring format = L"A{}";
    int device_class = device_class::control_gear;
    if (control_) {
        const int c = category();
        const int model = rows_[0].value();
        const int fixed = offline_category_class(c);
        if (fixed > 0 && fixed != device_class::dali2_control_device) {
            // The Korrel classes are address spaces of their own.
            format = L"kA{}";
            // A class fixed by the category goes before the tests on category and model below.
            device_class = fixed;
        } else if ((c == 8 && model == 0) || c == 9 || c == 14 || c == 15) {
            format = L"kA{}";
            device_class = 5;
        } else if (c == 11 && model != 9) {
            format = L"kA{}";
            device_class = 4;
        } else {
            format = L"A{}\u00B2";
            device_class = device_class::dali2_control_device;
        }
    }
    for (int start = 0; start < 64;) {
        const int a = network_->get_next_free_short_address(device_class, start);
        // Short addresses run from 0 to 63. A result below start also ends the loop, since
        // accepting it would move start backwards and the loop might not finish.
        if (a < start || a > 63) break;
        addresses_.push_back({fmt::format(fmt::runtime(format), a), a});
        start = a + 1;
    }
    // The control list keeps the position, not the address: with 3, 4, 5 free and index 0 chosen,
    // the selection moves to 4 once 3 is taken. The gear list goes back to the first free address.
    address_index_ = addresses_.empty() ? -1 : (control_ && keep >= 0 && keep < static_cast<int>(addresses_.size()) ? keep : 0);
}

// Works on a local request and copies it out only at the end, so out is unchanged when the result
// is false.
bool offline_devices_model::make_request(offline_device_request& out) const
{
    if (!network_ || address_index_ < 0 || address_index_ >= static_cast<int>(addresses_.size())) return false;
    offline_device_request r;
    r.category = category();
    r.address = static_cast<uint8_t>(addresses_[address_index_].value);
    const int c = r.category;
    if (!control_ && c >= 1 && c <= 4) {
        led_dimmer_identity d;
        d.channels = c;
        d.constant_current = rows_[0].value() == 0;
        const int dt_row = rows_[1].value();
        // The same index means different types: 1 is "8" in the two-entry list but "7" in the
        // three-entry list of four-channel constant voltage, which the next line corrects. One
        // channel is always type 6.
        d.device_type = c == 1 ? 6 : (dt_row != 0 ? 8 : 6);
        if (c == 4 && !d.constant_current && dt_row == 1) d.device_type = 7;
        d.ac_supply = (c == 1 || c == 2) && rows_[5].shown && rows_[5].value() == 2;
        const std::wstring& rating = rows_[2].text();
        size_t digits = 0;
        while (digits < rating.size() && std::iswdigit(rating[digits])) ++digits;
        // The rating is the leading number of the row's text, so "1050mA" gives 1050 and "24V"
        // gives 24. Without a digit, as with an empty row, there is no request, and std::stoi is
        // not reached with an empty string.
        if (digits == 0) return false;
        d.rating = std::stoi(rating.substr(0, digits));
        if (rows_[4].shown) d.housing = rows_[4].text();
        d.common_minus = rows_[3].shown && rows_[3].selected == 1;
        r.channels = d.channels;
        r.constant_current = d.constant_current;
        r.device_type = d.device_type;
        r.ac_supply = d.ac_supply;
        r.rating = d.rating;
        r.suffix = led_dimmer_suffix(d);
        // Rows 6 and 7 are shown only for the one-channel dimmer, so two to four channels send
        // variant and firmware 0.
        r.variant = rows_[6].shown ? rows_[6].value() : 0;
        r.firmware = rows_[7].shown ? version_form_a(rows_[7].text()) : 0;
    } else if (!control_ && c == 5) {
        r.firmware = version_form_a(rows_[0].text());
    } else if (!control_ && (c == 28 || c == 30)) {
        r.variant = rows_[0].value();
        r.firmware = version_form_a(rows_[1].text());
    } else if (control_) {
        const int model = rows_[0].value();
        switch (c) {
        case 8:
            if (model == 1) r.suffix = L"-W";
            break;
        case 10: {
            static const wchar_t* const suffixes[] = {L"", L"-CH", L"-TW", L"-TW-CH", L"-RGB", L"-RGB-CH", L"-RGBW",
                                                      L"-RGBW-CH", L"-NFC", L"-D2", L"-3T", L"-5T"};
            r.suffix = model >= 0 && model < 12 ? suffixes[model] : L"";
            r.firmware = version_form_a(rows_[1].text());
            break;
        }
        case 11:
            r.firmware = version_form_a(rows_[1].text());
            r.suffix = model == 3 ? L"-L" : model == 8 ? L"-GL" : model == 9 ? L"-W16-AP" : model == 10 ? L"-IP65" : L"";
            // The limit is 4.13.13 in the packed form, so 4.13.14 (0x040D0E) gets the suffix and
            // 4.13.13 does not. "latest" packs to a larger number than either and has to be
            // excluded by name.
            if (model == 4 && r.firmware > 0x040D0D && r.firmware != 0xFFFFFFFFu) r.suffix = L"-HS";
            r.variant = model;
            break;
        case 12: r.suffix = L"-1L"; break;
        case 14:
            r.suffix = model == 0 ? L"-1-HS" : model == 1 ? L"-2-HS" : model == 2 ? L"-3-HS" : L"";
            r.firmware = version_form_a(rows_[1].text());
            break;
        case 15:
            r.suffix = L"-PA";
            r.firmware = 0x010000;
            break;
        // A model outside 1 to 25 becomes 1. The cases below limit the variant in the same way,
        // each with its own range and fallback.
        case 16: r.variant = model >= 1 && model <= 25 ? model : 1; r.firmware = version_form_a(rows_[1].text()); break;
        case 21: r.variant = model >= 24 ? 0 : model; r.firmware = version_form_a(rows_[1].text()); break;
        case 24: r.variant = model; break;
        case 25: r.variant = model >= 7 && model <= 25 ? model : 7; r.firmware = version_form_a(rows_[1].text()); break;
        case 26: r.suffix = model == 1 ? L"-HS" : L""; r.firmware = version_form_a(rows_[1].text()); break;
        case 27: r.variant = model > 2 ? 0 : model; r.firmware = version_form_a(rows_[1].text()); break;
        case 31:
        case 32:
            r.firmware = static_cast<uint32_t>(version_form_b(rows_[1].text()));
            if (c == 32) r.variant = model;
            break;
        default: break;
        }
    }
    out = r;
    return true;
}

// Returns null when the form yields no request, no build hook is set, or the hook makes no device;
// the address list is then left as it was.
std::shared_ptr<CDALIDevice> offline_devices_model::add()
{
    offline_device_request request;
    if (!make_request(request)) return nullptr;
    const auto& build = offline_catalogue_hooks().build;
    if (!build) return nullptr;
    std::shared_ptr<CDALIDevice> device = build(*network_, request);
    if (!device) return nullptr;
    // Only a device whose two halves are both zero gets a number, so an identification set by the
    // hook is kept. The 64-bit number is split: 1 gives low 1 and high 0.
    if (device->ident_low == 0 && device->ident_high == 0) {
        const uint64_t id = next_identification();
        device->ident_low = static_cast<uint32_t>(id);
        device->ident_high = static_cast<uint32_t>(id >> 32);
    }
    // Run after the build so that an address the network now counts as taken is no longer offered
    // for the next device.
    fill_addresses();
    return device;
}

// The atomic increment gives concurrent callers different numbers, also across several models,
// since the counter is shared by the process.
uint64_t offline_devices_model::next_identification() { return identification_counter.fetch_add(1); }
