#include "configurator/pages/multi_device/tab_list.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <initializer_list>
#include <typeinfo>

#include "configurator/adapters/control_device_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/products/device_queries.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/gateways/kirt_network.h"

namespace {

// When an entry of a row is listed.
enum class when {
    always,
    has_instances,        // capabilities say instances
    adapter_instances,    // adapter valid and capabilities say instances
    feature_9,            // extended scenes
    dt7,                  // device type 7 supported
    app_enabled,          // adapter valid, application-controller-enabled cell present and non-zero
    instance_cell,        // adapter valid, number-of-instances cell present and non-zero
    settings_instances,   // the row's settings class, its cell 25 present and non-zero
    enocean_435,          // type 435 with the NFC settings
    app_not_a4,           // adapter valid, application controller, operating mode not 0xA4
    mode_a4,              // adapter valid, operating-mode cell present and 0xA4
    mode_present_not_a4,  // adapter valid, operating-mode cell present and not 0xA4
};

struct entry {
    int subpage;
    int tab_id;  // -1: a tool panel
    const wchar_t* title;
    bool is_default = false;
    when condition = when::always;
    int number = 0;  // put for the title's %d
    int string_id = 0;  // the title's text in the string table; 0: by the title (title_texts)
};

constexpr int tool = -1;

struct row {
    std::initializer_list<int> types;
    std::initializer_list<entry> entries;
    // Entries in extended mode (the item carries parts) instead of the above;
    // empty: the same in both modes.
    std::initializer_list<entry> extended = {};
    bool dali2_settings_only = false;
    bool draws_picture = true;
    const char* settings_class = nullptr;  // the class of when::settings_instances
};

constexpr int operating_mode_a4 = 0xA4;

const row rows[] = {
    {{245, 358}, {{16, 1001, L"Allgemein", true}, {34, 1002, L"Instanzen", false, when::has_instances}}, {}, true},
    {{247, 251}, {{40, 1016, L"Geräteparameter", true}, {79, tool, L""}}},
    {{266, 275, 301, 324, 403, 439}, {{69, 1037, L"Geräteparameter", true}, {59, 1038, L"DT5-Einstellungen"}, {79, tool, L""}}},
    {{328}, {{46, 1029, L"Scheduler"}, {81, tool, L""}}},
    {{355},
     {{16, 1001, L"Allgemein"}, {34, 1002, L"Instanzen", false, when::adapter_instances}, {41, 1043, L"Einstellungen", true}}},
    {{359, 363, 364, 365, 385, 386, 387, 390, 406, 445, 466, 469},
     {{36, 1013, L"Geräteparameter", true}, {37, 1014, L"Erweiterte Szenen", false, when::feature_9}, {79, tool, L""}}},
    {{360, 361, 362, 366, 367, 368, 369, 370, 371, 372, 373, 374, 375, 378, 379, 388, 446, 447, 448, 449, 460, 467, 470, 471},
     {{36, 1013, L"Geräteparameter", true},
      {37, 1014, L"Erweiterte Szenen", false, when::feature_9},
      {60, 1030, L"DT7-Einstellungen", false, when::dt7},
      {79, tool, L""}},
     {{35, 1012, L"Geräteparameter", true}}},
    {{376, 380, 382},
     {{16, 1001, L"Allgemein", true},
      {22, 1009, L"Anwendung", false, when::app_enabled, 0, 1133},
      {34, 1002, L"Instanzen", false, when::instance_cell}}},
    {{383, 411, 433, 435, 456, 457, 478, 487},
     {{16, 1001, L"Allgemein", true},
      {10, 1007, L"Anwendung"},
      {34, 1002, L"Instanzen", false, when::settings_instances},
      {15, 1032, L"EnOcean - Kopplung", false, when::enocean_435}},
     {}, false, true, "DALIZR_NFCDeviceSettings"},
    {{384}, {{16, 1001, L"Allgemein", true}, {17, 1004, L"Anwendung"}}},
    {{405}, {{36, 1013, L"Allgemein"}, {4, 1025, L"Device Status", true}, {5, 1026, L"Geräteparameter"}, {79, tool, L""}}},
    {{408},
     {{16, 1001, L"Allgemein", true},
      {18, 1005, L"Anwendung", false, when::app_not_a4},
      {34, 1002, L"Instanzen", false, when::mode_a4}}},
    {{412}, {{16, 1001, L"Allgemein", true}, {34, 1002, L"Instanzen"}}},
    {{413, 468},
     {{16, 1001, L"Allgemein", true}, {20, 1008, L"Anwendung"}, {34, 1002, L"Instanzen", false, when::settings_instances}},
     {}, false, false, "DALITP2_DeviceSettings"},
    {{414}, {{16, 1001, L"Allgemein", true}, {24, 1010, L"Anwendung", false, when::always, 0, 1133}}},
    {{415}, {{36, 1013, L"Geräteparameter", true}, {25, 1011, L"Einstellungen"}}},
    {{420, 428, 429, 441, 453, 462, 463, 464}, {{16, 1001, L"Allgemein", true}}},
    {{427}, {{39, 1015, L"Geräteparameter", true}, {78, tool, L""}}, {{1, 1012, L"", true}}},
    {{430}, {{16, 1001, L"Allgemein", true}, {42, 1027, L"Anwendung"}, {34, 1002, L"Instanzen"}}, {}, false, false},
    {{431, 432, 481}, {{16, 1001, L"Allgemein", true}, {34, 1002, L"Instanzen"}, {45, 1028, L"Übersicht"}}},
    {{437},
     {{16, 1001, L"Allgemein", true},
      {64, 1034, L"Channel %d", false, when::always, 1},
      {65, 1035, L"Channel %d", false, when::always, 2}}},
    {{438}, {{66, 1036, L"Geräteparameter", true}, {60, 1030, L"DT7-Einstellungen", false, when::dt7}, {79, tool, L""}}},
    {{440}, {{70, 1039, L"Geräteparameter", true}, {79, tool, L""}}},
    {{442}, {{71, 1040, L"Geräteparameter"}, {73, 1041, L"Toneinstellungen"}, {79, tool, L""}}},
    {{443, 482}, {{67, 1042, L"Geräteparameter", true}, {60, 1030, L"DT7-Einstellungen", false, when::dt7}, {79, tool, L""}}},
    {{452}, {{16, 1001, L"Allgemein", true}, {84, 1047, L"Anwendung"}}},
    {{454}, {{36, 1013, L"Geräteparameter", true}, {83, 1044, L"Tavrish extensions"}, {79, tool, L""}}},
    {{455, 483, 485}, {{67, 1042, L"Geräteparameter", true}, {59, 1038, L"DT5-Einstellungen"}, {79, tool, L""}}},
    {{459}, {{68, 1045, L"Geräteparameter", true}, {82, tool, L""}}},
    {{461},
     {{16, 1001, L"Allgemein"}, {34, 1002, L"Instanzen", false, when::has_instances}, {47, 1046, L"Einstellungen", true}, {81, tool, L""}}},
    {{472}, {{16, 1001, L"Allgemein", true}, {49, 1048, L"Einstellungen"}, {50, 1049, L"Status"}}},
    {{473},
     {{16, 1001, L"Allgemein", true},
      {44, 1006, L"Anwendung", false, when::mode_present_not_a4},
      {34, 1002, L"Instanzen", false, when::instance_cell}}},
    {{474},
     {{16, 1001, L"Allgemein"}, {34, 1002, L"Instanzen", false, when::has_instances}, {48, 1050, L"Einstellungen", true}, {81, tool, L""}}},
    {{475, 486}, {{67, 1042, L"Geräteparameter", true}, {60, 1030, L"DT7-Einstellungen"}, {79, tool, L""}}, {{74, 1051, L"Geräteparameter", true}}},
    {{476, 488}, {{16, 1001, L"Allgemein", true}, {77, 1052, L"Einstellungen"}}},
};

// The device types of the rows with rules of their own.
constexpr int bus_node_types[] = {393, 395, 397, 416, 425, 436, 444, 450, 458, 465};
constexpr int sensor_types[] = {426, 477};
constexpr int sequencer_type = 434;
constexpr int bootloader_type = 480;

bool has(std::initializer_list<int> list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }
template <size_t N>
bool has(const int (&list)[N], int value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool non_zero(const std::optional<int>& v) { return v && *v != 0; }

bool holds(const device_facts& f, const row& r, when condition)
{
    switch (condition) {
    case when::always: return true;
    case when::has_instances: return f.has_instances;
    case when::adapter_instances: return f.adapter_valid && f.has_instances;
    case when::feature_9: return f.features.contains(9);
    case when::dt7: return f.supports_dt7;
    case when::app_enabled: return f.adapter_valid && non_zero(f.app_controller_enabled);
    case when::instance_cell: return f.adapter_valid && non_zero(f.instance_count);
    case when::settings_instances:
        return r.settings_class && f.settings_class == r.settings_class && non_zero(f.settings_instance_count);
    case when::enocean_435: return f.device_type == 435 && f.settings_class == "DALIZR_NFCDeviceSettings";
    case when::app_not_a4:
        return f.adapter_valid && f.has_application_controller && f.operating_mode.value_or(0) != operating_mode_a4;
    case when::mode_a4: return f.adapter_valid && f.operating_mode && *f.operating_mode == operating_mode_a4;
    case when::mode_present_not_a4: return f.adapter_valid && f.operating_mode && *f.operating_mode != operating_mode_a4;
    }
    return false;
}

// The titles the string table holds, by their built-in text; a title
// without an id here is shown as written.
struct title_text {
    const wchar_t* text;
    int string_id;
};
constexpr title_text title_texts[] = {
    {L"Allgemein", 371},         {L"Einstellungen", 444},      {L"DT5-Einstellungen", 539},
    {L"DT7-Einstellungen", 550}, {L"Tavrish extensions", 693}, {L"Channel %d", 707},
    {L"Scheduler", 836},         {L"Taste %d", 237},           {L"DALI Bus Steuerung", 1532},
};

// The title in the running language, with number for its %d: the string
// table's text of string_id, else of the title's own id when it has one.
std::wstring title_of(const wchar_t* text, int number = 0, int string_id = 0)
{
    std::wstring title = text;
    if (string_id != 0)
        title = page_text(string_id, text);
    else
        for (const title_text& t : title_texts)
            if (title == t.text) {
                title = page_text(t.string_id, t.text);
                break;
            }
    if (const size_t at = title.find(L"%d"); at != std::wstring::npos) title.replace(at, 2, std::to_wstring(number));
    return title;
}

void append(std::vector<tab_descriptor>& out, const entry& e)
{
    tab_descriptor d;
    d.subpage_id = e.subpage;
    d.is_tool_panel = e.tab_id == tool;
    d.tab_id = d.is_tool_panel ? 0 : e.tab_id;
    d.title = d.is_tool_panel ? L"" : title_of(e.title, e.number, e.string_id);
    d.is_default = e.is_default;
    out.push_back(std::move(d));
}

void add(std::vector<tab_descriptor>& out, int subpage, int tab_id, const wchar_t* title, bool is_default = false,
         int number = 0)
{
    out.push_back({subpage, tab_id, title_of(title, number), is_default, false});
}

void bus_node_tabs(const device_facts& f, std::vector<tab_descriptor>& out)
{
    add(out, 61, 1056, L"DALI Bus Steuerung");
    if ((f.device_type == 436 || f.device_type == 465) && f.iot_gateway_article) {
        add(out, 75, 1053, L"Allgemein");
        add(out, 76, 1054, L"Trigger Actions");
    }
    if (f.bus_supports_measurement) {
        std::wstring title = get_localized_text(206, f.german ? 0 : 1);
        if (title.empty()) title = f.german ? L"DALI-Bus Messung" : L"DALI Bus Measurement";
        out.push_back({62, 1055, std::move(title), false, false});
    }
}

// A sensor of type 477 without synchronisation (neither feature 124 nor 125).
bool is_plain_sensor(const device_facts& f)
{
    return f.device_type == 477 && !f.features.contains(124) && !f.features.contains(125);
}

void sensor_tabs(const device_facts& f, std::vector<tab_descriptor>& out)
{
    const bool pro = f.features.contains(121) && f.dali2qv_pro_mode != 1;
    add(out, 16, 1001, L"Allgemein", true);
    if (!pro) add(out, 34, 1002, L"Instanzen");
    if (f.adapter_valid && f.has_application_controller && non_zero(f.app_controller_enabled)) {
        add(out, 28, 1017, L"Wirkbereich");
        // A sensor without synchronisation works without the light-control
        // and synchronisation modes: its mode byte counts as if bits 4 and 5
        // were clear (settle_plain_sensor clears them in the edit copy).
        const bool plain = is_plain_sensor(f);
        if (!pro && !plain) add(out, 29, 1018, L"Synchronisation");
        if (f.bank3_available && f.sensor_mode_byte) {
            const int mode = plain ? (*f.sensor_mode_byte & ~0x30) : *f.sensor_mode_byte;
            if (mode & 0x10)
                add(out, 31, 1020, L"Lichtregelung");
            else
                add(out, 30, 1019, L"Bewegungsmelder");
        }
        if (f.product_code == 153 || f.product_code == 167 || f.product_code == 152) {
            add(out, 32, 1021, L"Temperatur");
            add(out, 32, 1022, L"Feuchte");
            add(out, 32, 1023, L"Druck");
            if (f.product_code != 152) add(out, 32, 1024, L"Luftqualität");
        }
    }
    if (std::wstring(L"KLST").find(static_cast<wchar_t>(f.product_code_letter)) != std::wstring::npos &&
        f.product_code_letter != 0)
        add(out, 45, 1028, L"Übersicht");
}

// Device types of no row.
void unlisted_tabs(const device_facts& f, std::vector<tab_descriptor>& out)
{
    if (!f.has_device) {
        // A network node.
        if (f.has_network && f.device_class <= 0) add(out, 61, 1056, L"DALI Bus Steuerung");
        return;
    }
    if (f.device_class == 257) {
        if (!f.dali2_settings) return;
        add(out, 16, 1001, L"Allgemein", true);
        if (f.has_instances) add(out, 34, 1002, L"Instanzen");
        return;
    }
    if (f.device_class == 5) {
        if (f.device_type == 5) {
            add(out, 6, 1000, L"Einstellungen", true);
            for (int n = 0; n < f.input_count; ++n) add(out, 7, n, L"Taste %d", false, n + 1);
        } else if (f.device_type == 33 && f.first_type_word == 1015) {
            add(out, 8, 1003, L"Einstellungen", true);
            const std::wstring room = page_text(1094, L"Raum %d");
            for (int n = 0; n < 8; ++n) {
                std::wstring title = room;
                if (const size_t at = title.find(L"%d"); at != std::wstring::npos) title.replace(at, 2, std::to_wstring(n + 1));
                out.push_back({9, n, std::move(title), false, false});
            }
        }
    }
    // Other device classes and control gear of an unlisted type: no tabs.
}

const row* find_row(int type)
{
    for (const row& r : rows)
        if (has(r.types, type)) return &r;
    return nullptr;
}

}  // namespace

tab_list build_tab_list(const device_facts& f)
{
    tab_list list;
    std::vector<tab_descriptor>& out = list.entries;
    if (f.item_kind == 3 || f.item_kind == 4) {
        add(out, 63, 1000, L"Allgemein", true);
        return list;
    }
    if (!f.has_device && !f.has_network) return list;

    const int type = f.device_type;
    if (has(bus_node_types, type)) {
        bus_node_tabs(f, out);
    } else if (has(sensor_types, type)) {
        sensor_tabs(f, out);
    } else if (type == sequencer_type) {
        add(out, 16, 1001, L"Allgemein", true);
        add(out, 51, 1031, L"Einstellungen");
        // "Sequenz {}" / "Sequence {}" of the two-language table, with the
        // sequence's letter.
        std::wstring sequence = get_localized_text(115, f.german ? 0 : 1);
        if (sequence.find(L"{}") == std::wstring::npos) sequence = f.german ? L"Sequenz {}" : L"Sequence {}";
        for (int n = 0; n < 4; ++n) {
            std::wstring title = sequence;
            title.replace(title.find(L"{}"), 2, std::wstring(1, static_cast<wchar_t>(L'A' + n)));
            out.push_back({52, n, std::move(title), false, false});
        }
    } else if (type == bootloader_type) {
        out.push_back({85, 1033, get_localized_text(234, f.german ? 0 : 1), false, false});
    } else if (const row* r = find_row(type)) {
        if (r->draws_picture == false) list.page_draws_picture = false;
        if (!r->dali2_settings_only || f.dali2_settings) {
            const bool extended = f.extended_mode && r->extended.size() > 0;
            for (const entry& e : extended ? r->extended : r->entries)
                if (holds(f, *r, e.condition)) append(out, e);
        }
    } else {
        unlisted_tabs(f, out);
    }

    // A DALI-2 control device with instances shows them after "Allgemein".
    if (f.device_class == 257 && !has(sensor_types, type) && f.adapter_valid &&
        (f.has_instances || non_zero(f.instance_count))) {
        const auto same = [](int subpage, int tab) {
            return [=](const tab_descriptor& d) { return !d.is_tool_panel && d.subpage_id == subpage && d.tab_id == tab; };
        };
        if (std::none_of(out.begin(), out.end(), same(34, 1002))) {
            const bool was_empty = out.empty();
            auto at = std::find_if(out.begin(), out.end(), same(16, 1001));
            at = at == out.end() ? out.end() : at + 1;
            out.insert(at, {34, 1002, L"Instanzen", was_empty, false});
        }
    }
    return list;
}

bool is_bus_node_type(int device_type) { return has(bus_node_types, device_type); }

std::vector<int> tab_list_subpage_ids()
{
    std::set<int> ids{4, 5, 6, 7, 8, 9, 15, 16, 28, 29, 30, 31, 32, 34, 45, 51, 52, 61, 62, 63, 75, 76, 85};
    for (const row& r : rows) {
        for (const entry& e : r.entries) ids.insert(e.subpage);
        for (const entry& e : r.extended) ids.insert(e.subpage);
    }
    // Ids 1 and 7 name no sub-page: their tabs are empty by design.
    ids.erase(1);
    ids.erase(7);
    return {ids.begin(), ids.end()};
}

std::vector<int> unregistered_tab_subpages()
{
    std::vector<int> open;
    for (int id : tab_list_subpage_ids())
        if (!find_subpage_factory(static_cast<unsigned>(id))) open.push_back(id);
    return open;
}

bool settle_plain_sensor(const device_facts& f, BaseDeviceSettings& edit)
{
    if (f.device_class != 257 || !is_plain_sensor(f) || !f.adapter_valid || !f.has_application_controller ||
        !non_zero(f.app_controller_enabled) || !f.bank3_available)
        return false;
    DALI2MemoryBank* bank3 = memory_bank_adapter(3, &edit).get_existing_settings_bank();
    dali24_device_parameters_adapter adapter(&edit);
    if (!bank3 || !adapter.is_valid()) return false;
    bool changed = false;
    try {
        if (const optional_byte mode = (*bank3)[3]; mode && (mode.value() & 0x30)) {
            (*bank3)[3] = optional_byte(static_cast<uint8_t>(mode.value() & ~0x30));
            changed = true;
        }
        if (!adapter.has_application_controller_enabled() || adapter.get_application_controller_enabled() != 255) {
            adapter.set_application_controller_enabled(255);
            changed = true;
        }
    } catch (const std::exception&) {
        return changed;
    }
    // Only the settings take these values; they are no edit of the user's and
    // are not marked for a write, so the page stays unmodified and a Write
    // without edits takes the kind for unchanged settings.
    return changed;
}

device_facts device_facts_of(int item_kind, const CDALIDevice* device, const CDALINetwork* network)
{
    device_facts f;
    f.item_kind = item_kind;
    f.extended_mode = item_kind == 5;
    f.german = settings().language_id == 0;
    // The view the user chose in this run (the profile keeps it at exit).
    f.dali2qv_pro_mode = settings().dali2qv_pro_mode ? 1 : 0;
    const CDALIDevice* node = device ? device : network;
    f.has_device = device != nullptr;
    f.has_network = !device && network;
    if (!node) return f;
    f.device_class = node->device_class;
    f.device_type = node->type;
    f.product_code = node->is_valid(device_valid::product_code) ? node->product_code : -1;
    // The settings the page shows and edits: its edit copy once it made one
    // (of the settings' class), so that the tabs follow a mode the user
    // chose before writing it.
    BaseDeviceSettings* settings = node->settings.get();
    if (const BaseDeviceSettings* edited = node->settings_backup.get();
        edited && settings && typeid(*edited) == typeid(*settings))
        settings = node->settings_backup.get();
    f.dali2_settings = dynamic_cast<BaseDALI2DeviceSettings*>(settings) != nullptr;
    if (settings) f.settings_class = settings->GetRuntimeClass()->m_lpszClassName;
    if (auto* dali2 = dynamic_cast<BaseDALI2DeviceSettings*>(settings)) {
        const auto& cells = dali2->parameters.cells;
        if (cells.size() > 25 && cells[25].has_value()) f.settings_instance_count = cells[25].value();
    }
    if (f.device_class == 257 && settings) {
        dali24_device_parameters_adapter adapter(settings);
        f.adapter_valid = adapter.is_valid();
        if (f.adapter_valid) {
            try {
                f.has_instances = adapter.has_instances();
                f.has_application_controller = adapter.has_application_controller();
                if (adapter.has_number_of_instances()) f.instance_count = adapter.get_number_of_instances();
                if (adapter.has_application_controller_enabled())
                    f.app_controller_enabled = adapter.get_application_controller_enabled();
                if (adapter.has_operating_mode()) f.operating_mode = adapter.get_operating_mode();
            } catch (const std::exception&) {
                f.adapter_valid = false;
            }
        }
    }
    for (int feature : {9, 121, 124, 125})
        if (device && device_supports_feature(*device, feature)) f.features.insert(feature);
    if (device && device->has_device_type_list()) {
        try {
            f.supports_dt7 = device->supports_device_type(7);
        } catch (const std::out_of_range&) {
        }
    }
    if (device && f.device_class == 5) {
        f.input_count = std::max(0, get_device_input_count(*device));
        f.first_type_word = device->extype();
    }
    // The stored product-code letter of the sensors with an overview.
    if (device && device->is_valid(device_valid::product_code) && device->product_code >= 'A' && device->product_code <= 'Z')
        f.product_code_letter = static_cast<char>(device->product_code);
    if (settings && f.device_class == 257) {
        if (const DALI2MemoryBank* bank3 = memory_bank_adapter(3, settings).get_existing_settings_bank()) {
            f.bank3_available = true;
            // The sensors' general flags (bit 4 light control, bit 5 constant
            // light) sit in cell 3 in both layouts of their bank 3.
            if (const optional_byte flags = (*bank3)[3]) f.sensor_mode_byte = flags.value();
        }
    }
    // The IoT gateway by its catalogue article (the build's configuration).
    if (const std::optional<int32_t> article = kirt_network_hooks().iot_gateway_article;
        article && node->is_valid(device_valid::article_number))
        f.iot_gateway_article = node->article_number == *article;
    // What the network's bus settings keep of its interface. Asking the
    // interface is bus traffic, which the tab list (built on the user-
    // interface thread) does not make: the bus tab asks it on a worker and
    // has the tabs rebuilt when the answer is new.
    const std::shared_ptr<CDALINetwork> holder = device && !network ? device->get_network() : nullptr;
    const CDALINetwork* bus_node = network ? network : holder.get();
    if (const auto* bus = bus_node ? dynamic_cast<const DALIBusSettings*>(bus_node->settings.get()) : nullptr)
        if (const optional_byte kept = bus->parameters[bus_settings_cell::bus_measurement]) f.bus_supports_measurement = kept.value() != 0;
    return f;
}
