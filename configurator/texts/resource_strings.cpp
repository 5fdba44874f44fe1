/*
 * Resolves a numeric id to a wide text from two sources: a map filled from a strings file and a
 * German table compiled into the program. load_english_strings parses the file into a map of its
 * own and then replaces the shared one, which load_resource_string searches before it falls back
 * to the table. The language is therefore no parameter but follows from whether a load has
 * succeeded, so texts fetched before the first load are German. The shared map has no lock, so a
 * load must not run while other threads look texts up.
 */
#include "configurator/texts/resource_strings.h"

#include <fstream>
#include <map>

#include "common/text/text.h"
#include "platform/system/folders.h"

namespace {

// One row of the German table; the literal stays narrow UTF-8 and is widened anew at each lookup.
struct resource_text {
    unsigned id;
    const char* text;
};

// Searched from the top, so the order of the rows matters only if an id were repeated: the first
// row would win. These texts do not pass through unescape; their tabs and line breaks are already
// real characters.
constexpr resource_text german_texts[] = {
    {resource_id::restart_for_language,
     "Das Programm muss geschlossen und neu gestartet werden, damit die Sprachumschaltung wirksam wird."},
    {resource_id::app_title, "DALI-Presdan"},
    {resource_id::menu_file, "&Datei"},
    {resource_id::menu_language, "&Sprache"},
    {resource_id::menu_help, "&Hilfe"},
    {resource_id::command_new, "&Neu\tStrg+N"},
    {resource_id::command_export, "Export networks…\tStrg+E"},
    {resource_id::command_exit, "&Beenden"},
    {resource_id::command_german, "Deutsch"},
    {resource_id::command_english, "Englisch"},
    {resource_id::command_about, "Inf&o über DALI-Presdan..."},
    {resource_id::offline_caption, "Offline-Start"},
    {resource_id::offline_demo, "Demo-Dateien öffnen…"},
    {resource_id::offline_open, "Netzwerkdatei öffnen…"},
    {resource_id::offline_virtual, "Virtueller DALI-Bus"},
    {resource_id::about_caption, "Info über DALI-Presdan"},
    {resource_id::about_notice, "Konfigurationsprogramm für DALI-Installationen"},
    {resource_id::about_updates, "Programmupdates siehe:"},
    {resource_id::menu_dali_bus, "DALI &Bus"},
    {resource_id::menu_settings, "&Einstellungen"},
    {resource_id::menu_recent, "&Zuletzt geöffnet"},
    {resource_id::command_open, "Ö&ffnen…\tStrg+O"},
    {resource_id::command_save, "&Speichern\tStrg+S"},
    {resource_id::command_save_as, "Speichern &unter…"},
    {resource_id::command_print, "&Drucken…\tStrg+P"},
    {resource_id::command_bus_interface, "Bus &Interface…\tStrg+B"},
    {resource_id::command_virtual_bus, "Add &Virtual DALI Bus"},
    {resource_id::command_offline, "&Offline Arbeiten"},
    {resource_id::command_offline_devices, "Add Offline &Devices…"},
    {resource_id::command_addressing, "&Adressierung…\tF3"},
    {resource_id::command_dali_commands, "DALI &Befehle…\tF9"},
    {resource_id::command_memory_bank_tool, "&Memory Bank Tool…\tF10"},
    {resource_id::command_read_all, "Alle &lesen…"},
    {resource_id::command_scenes, "S&zenen Konfiguration…"},
    {resource_id::command_physical_list, "Show &Physical Selection List…"},
    {resource_id::command_spatial, "Leuchtmittel &räumlich zuordnen…"},
    {resource_id::command_firmware_update, "&Firmware Update…"},
    {resource_id::command_options, "&Options…"},
    {resource_id::command_updates, "Check for software &updates.\nUpdates"},
    {resource_id::read_button, "auslesen"},
    {resource_id::write_button, "speichern"},
    {resource_id::presets_button, "set presets"},
    {resource_id::read_tooltip, "Parameter vom Gerät am Bus auslesen"},
    {resource_id::write_tooltip, "Parameter in's Gerät am Bus speichern"},
    {resource_id::presets_tooltip, "Reset configuration to factory settings"},
    {resource_id::language_german, "Deutsch"},
    {resource_id::language_english, "Englisch"},
    {resource_id::localize_box, "lokalisieren"},
    {resource_id::offline_label, "OFFLINE"},
    {resource_id::options_caption, "Options"},
    {resource_id::options_language, "Interface-Sprache:"},
    {resource_id::options_read_on_select, "Read devices on selection"},
    {resource_id::options_auto_open, "Auto open the last network file"},
    {resource_id::options_hints, "Show help hints"},
    {resource_id::options_note, "• Das Programm muss geschlossen und neu gestartet werden, damit die Sprachumschaltung wirksam wird."},
    {resource_id::crash_offer, "Das Programm wurde zuletzt nicht ordnungsgemäß beendet.\nSoll das zuletzt automatisch gesicherte Netzwerk geladen werden?"},
    {resource_id::loading_file, "Netzwerkdatei wird geladen…"},
    {resource_id::saving_file, "Netzwerkdatei wird gespeichert…"},
    {resource_id::reading_device, "Gerät wird ausgelesen…"},
    {resource_id::untitled, "Unbenannt"},
    {resource_id::offline_start_caption, "Offline Mode"},
    {resource_id::bus_selection_hint, "Bitte schließen Sie das USB- oder serielle Businterface an und wählen Sie dann den Busadapter aus."},
    {resource_id::offline_work_button, "Offline Arbeiten"},
    {resource_id::choose_interface_button, "Auswahl Businterface"},
    {resource_id::offline_options_group, "Please choose how to continue"},
    {resource_id::offline_demo_choice, "Load Demo File"},
    {resource_id::offline_project_choice, "Load existing project file"},
    {resource_id::offline_virtual_choice, "Add Virtual Bus and Offline Devices"},
    {resource_id::updates_caption, "Software Updates"},
    {resource_id::updates_check, "Check"},
    {resource_id::close_button, "Schließen"},
    {resource_id::print_nothing, "Es ist kein Drucker verfügbar; die Seite wird als PDF gespeichert."},
    {resource_id::unsaved_changes, "Die Änderungen am Netzwerk sind nicht gespeichert. Sollen sie gespeichert werden?"},
    // Destination kinds of the address rows.
    {254, "Alle (DALI Broadcast)"},
    {255, "Gruppe"},
    {256, "Einzeladresse"},
    {257, "keine"},
    {948, "Alle (nicht adressiert)"},
    // Command lists and their destinations.
    {276, "Lichtpegel  (DAP)"},
    {624, "Keiner"},
    {resource_id::destinations_group, "Zieladressen"},
    // First entries of the fade time and fade rate lists.
    {322, "schnellste"},
    {1151, "Nicht verwendet"},
    // Trigger/action dialog titles of the multi-line gateway.
    {1075, "New DALIHollin Trigger/Actions from Template"},
    {1076, "Edit DALIHollin Trigger/Actions"},
    // Tooltip of the gear tool's colour swatch.
    {1477, "Actual Gear Colour"},
    // Results of a page's own bus work.
    {439, "Beim Speichern ist ein Fehler aufgetreten!"},
    // The bus-fault text reads the same in both languages.
    {797, "DALI Bus Error!"},
    // The busy text reads the same in both languages.
    {1387, "Another DALI Bus operation is in progress"},
    // The question before the converter's settings are reset.
    {1554, "Die DT5-Einstellungen werden auf die Standardeinstellungen zurückgesetzt!\nMöchten Sie den Vorgang fortsetzen?"},
    // The time switch's schedule list: time types and weekdays.
    {1711, "Uhrzeit"},
    {1712, "SA+"},
    {1713, "SA-"},
    {1714, "SU+"},
    {1715, "SU-"},
    {639, "Mo"},
    {640, "Di"},
    {641, "Mi"},
    {642, "Do"},
    {643, "Fr"},
    {644, "Sa"},
    {645, "So"},
    // Hints of the control device's main parameters.
    {1235, "/s26/bApplication Controller////"},
    {1236, "/bDer Application Controller// führt zu direkten DALI Steuerbefehlen, die von den DALI-Treibern unmittelbar "
           "ausgeführt werden. Wenn deaktiviert werden nur Event Messages gesendet."},
    {1429, "/s26/bPower cycle notification////"},
    {1430, "sendet Benachrichtigung nach PowerUp"},
    // Macro titles and the device's own entries of the command lists.
    {979, "Go Home"},
    {980, "Sequenzieller Szenenaufruf"},
    {981, "Dynamische Szene"},
    {982, "DALI-Reset"},
    {983, "e-Power ON Level"},
    {984, "PCA- Kompatibilität"},
    {985, "Benutzerdefinierte DALI- Befehle"},
    {986, "Sequenzielle Adressen"},
    {987, "DT8 COOLER X3"},
    {988, "DT8 WARMER X3"},
    {989, "Benutzerdefinierte DALI- Befehle"},
    {990, "Dynamische Szene"},
    {991, "Switch On"},
    {992, "Switch Off"},
    {993, "Dim Up"},
    {994, "Colour Temp Warmer"},
    {995, "Colour Temp Cooler"},
    {996, "Memory Function Scene X"},
    {997, "Send RGB"},
    {998, "Send Tc"},
    {999, "Send XY Colour"},
    {1000, "Send RGB-"},
    {1001, "Send RGB+"},
    {1002, "Benutzerdefinierte DALI- Befehle"},
    {1116, "Save Act Level as Scene"},
    {1149, "Verzögertes Ausschalten"},
    {1198, "Makro M8: Send RGB-"},
    {1199, "Makro M9: Send RGB+"},
    {1545, "Analog Eingang des Potentiometer"},
    {resource_id::instance_type_generic, "Generic"},
    {resource_id::instance_type_push_button, "Push button"},
    {resource_id::instance_type_absolute_input, "Absolute input device"},
    {resource_id::instance_type_occupancy_sensor, "Occupancy sensor"},
    {resource_id::instance_type_light_sensor, "Light sensor"},
    {resource_id::instance_type_unknown, "Unbekannt"},
};

// The map the last successful load left behind, empty until then. As a function-local static it is
// built at the first call, so it can be used even during the start-up initialisation of other
// source files.
std::map<unsigned, std::wstring>& english()
{
    static std::map<unsigned, std::wstring> texts;
    return texts;
}

// Turns the two-character sequences \n and \t into a real line break and tab; a raw line break in
// the file would end the entry. Any other backslash is copied unchanged, also one at the very end.
// The backslash has no escape of its own, so \\n gives a backslash followed by a line break.
std::wstring unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            // Steps over the letter already used up with its backslash; without this it would
            // appear in the output as well.
            ++i;
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
            out += '\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    // Converting after the scan is sound because the bytes of a multi-byte UTF-8 character are all
    // 0x80 or above and cannot be mistaken for a backslash.
    return utf8_to_wstring(out);
}

}  // namespace

// Only puts the path together; whether the file exists shows when load_english_strings opens it.
std::filesystem::path english_strings_path() { return platform::executable_folder() / "DALI-PresdanEn.strings"; }

// A file that cannot be opened leaves the texts of an earlier load in force. Malformed lines are
// skipped without failing the load, so an empty file also returns true and, by emptying the map,
// brings the lookups back to German.
bool load_english_strings(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Filled apart from the shared map, so that entries of an earlier load which this file lacks
    // do not survive.
    std::map<unsigned, std::wstring> texts;
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves the carriage return of a Windows line end in place; it would
        // otherwise become the last character of the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Only the first tab separates, so the text may hold further raw tabs. A line of 57600, a
        // tab and "&New\tCtrl+N" gives the key 57600, and unescape makes the written \t a tab.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        try {
            // std::stoul stops at the first character after the digits, so "254 x" counts as 254.
            // A repeated id overwrites the earlier text: here the last line wins.
            texts[static_cast<unsigned>(std::stoul(line.substr(0, tab)))] = unescape(line.substr(tab + 1));
        } catch (const std::exception&) {
            // A key without a leading number or with one too large for std::stoul throws; it costs
            // that line alone.
            continue;
        }
    }
    english() = std::move(texts);
    return true;
}

// The fallback works id by id, so one list can mix both languages when the file is incomplete. A
// file entry with nothing after its tab still counts as found and gives an empty text, not the
// German one.
std::wstring load_resource_string(unsigned id)
{
    // find leaves the map unchanged; operator[] would insert an empty text for a missing id and so
    // hide the German one at the next lookup.
    if (auto it = english().find(id); it != english().end()) return it->second;
    // A linear scan, since the rows are not sorted by id.
    for (const resource_text& t : german_texts)
        if (t.id == id) return utf8_to_wstring(t.text);
    return {};
}
