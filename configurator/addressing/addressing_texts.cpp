/*
 * Holds the addressing texts as German and English pairs in two constant tables and hands them out
 * as wide strings. A lookup finds the pair by text id or by device class, asks the language hook
 * at that moment and converts the chosen UTF-8 side. Texts with "{}" come out unfilled; the caller
 * passes them through format_text to put in numbers or another text. No result is kept, so a
 * change of language shows at the next lookup, while texts already handed out stay as they are.
 */
#include "configurator/addressing/addressing_texts.h"

#include <array>
#include <utility>

#include "common/text/text.h"
#include "configurator/addressing/addressing_engine.h"

namespace {

// Both texts of a pair need the same number of "{}" in the same order, because format_text fills
// them by position and does not know the language.
struct text_pair {
    addressing_text_id id;
    const char* german;
    const char* english;
};

// Entries are found by their id, so their order is free and need not follow the enum. If an id
// stood here twice, the first entry would win. An id without an entry still compiles and gives an
// empty text at run time.
constexpr std::array texts{
    text_pair{addressing_text_id::address_line, "Adresse: {}/{}", "Address: {}/{}"},
    text_pair{addressing_text_id::new_installation_question,
              "Die komplette Neuinstallation l\u00f6scht die Ger\u00e4teliste und alle Adressen am DALI Bus. Das kann "
              "nicht r\u00fcckg\u00e4ngig gemacht werden.\n\nM\u00f6chten Sie fortfahren?",
              "A complete new installation deletes the device list and every address on the DALI bus. This cannot be "
              "undone.\n\nDo you want to continue?"},
    text_pair{addressing_text_id::addressing, "Adressierung...", "Addressing..."},
    text_pair{addressing_text_id::addressing_count, "Adressierung\u2026 ({} Ger\u00e4te)", "Addressing\u2026 ({} devices)"},
    text_pair{addressing_text_id::more_than_64, "Mehr als 64 Ger\u00e4te am Bus!", "More than 64 devices on the bus!"},
    text_pair{addressing_text_id::program_error,
              "Fehler beim Programmieren der DALI Adresse!\n\nDas Ger\u00e4t hat nicht auf die programmierte Adresse "
              "geantwortet.",
              "Error programming the DALI address!\n\nThe device did not answer at the programmed address."},
    text_pair{addressing_text_id::bus_not_connected, "DALI Bus nicht angeschlossen oder Kurzschlu\u00df!",
              "DALI bus not connected or short circuit!"},
    text_pair{addressing_text_id::bus_error, "DALI Bus Error!", "DALI Bus Error!"},
    text_pair{addressing_text_id::offline_mode, "Offline mode active.", "Offline mode active."},
    text_pair{addressing_text_id::leave_offline_mode, "Offline mode is active. Do You want to turn it Off?",
              "Offline mode is active. Do You want to turn it Off?"},
    text_pair{addressing_text_id::bus_busy, "Another DALI Bus operation is in progress",
              "Another DALI Bus operation is in progress"},
    text_pair{addressing_text_id::dali24_title, "Suche DALI24 Ger\u00e4te:", "Searching DALI24 devices:"},
    text_pair{addressing_text_id::checking_devices, "Checking for devices:", "Checking for devices:"},
    text_pair{addressing_text_id::checking_dali_devices, "Checking for DALI devices:", "Checking for DALI devices:"},
    text_pair{addressing_text_id::reading_device_data, "Lesen Ger\u00e4tdaten:", "Reading device data:"},
    text_pair{addressing_text_id::conflict_device, "Conflict device", "Conflict device"},
    text_pair{addressing_text_id::found, "{} found", "{} found"},
    text_pair{addressing_text_id::replace_question,
              "The existing device on address A{} is different from currently discovered!\nDo You want to replace "
              "the old device?",
              "The existing device on address A{} is different from currently discovered!\nDo You want to replace "
              "the old device?"},
    text_pair{addressing_text_id::unaddressed_bridge,
              "A non addressed Zephal-2 Bridge detected. Please address it first.",
              "A non addressed Zephal-2 Bridge detected. Please address it first."},
    text_pair{addressing_text_id::press_button, "Taste druecken (Doppelklick) um das Ger\u00e4t zu adressieren!",
              "Press the button (double click) to address the device!"},
    text_pair{addressing_text_id::more_than_64_of_class, "Mehr als 64 Ger\u00e4te dieser Klasse am Bus!",
              "More than 64 devices of this class on the bus!"},
    text_pair{addressing_text_id::verify_error, "Fehler beim Verifizieren der Kurzadresse!",
              "Error verifying the short address!"},
};

// Here the position is the key: row 3 is the title of device class 3, so rows must not be
// reordered. The size is fixed at 8; taking a row out without lowering it would leave a pair of
// null pointers at the end, which the range check in class_title would let through.
constexpr std::array<std::pair<const char*, const char*>, 8> class_titles{{
    {"Suche DALI Vorschaltger\u00e4te:", "Searching DALI control gear:"},
    {"Suche DALI Master Controller:", "Searching DALI master controllers:"},
    {"Suche Extender / Repeater:", "Searching extenders / repeaters:"},
    {"Suche Lichtsensoren:", "Searching light sensors:"},
    {"Suche Bewegungsmelder:", "Searching motion detectors:"},
    {"Suche nach manuellen Eingabeger\u00e4te:", "Searching manual input devices:"},
    {"Suche automatische Kontrollger\u00e4te: ", "Searching automatic control devices: "},
    {"Suche intelligente Busversorgung:", "Searching intelligent bus power supplies:"},
}};

// With no hook set the answer is German, so the texts work before the program has installed its
// hooks.
bool german()
{
    const auto& hook = addressing_hooks().german_ui;
    return !hook || hook();
}

}  // namespace

std::wstring addressing_text(addressing_text_id id)
{
    for (const auto& t : texts)
        if (t.id == id) return utf8_to_wstring(german() ? t.german : t.english);
    // Reached for an id that has no entry in the table; the caller gets an empty text, not an
    // error.
    return {};
}

std::wstring class_title(int device_class)
{
    // Checked before the cast, because a negative class would turn into a huge index. Classes 0
    // and 7 are the ends of the range; -1 and 8 give an empty title.
    if (device_class < 0 || device_class >= static_cast<int>(class_titles.size())) return {};
    const auto& t = class_titles[static_cast<size_t>(device_class)];
    return utf8_to_wstring(german() ? t.first : t.second);
}

// Fills at most two places from left to right: "Address: {}/{}" with 3 and 64 becomes "Address:
// 3/64". A pattern with one place takes first and ignores second, and a third place would stay as
// it is.
std::wstring format_text(const std::wstring& pattern, int first, int second)
{
    std::wstring out = pattern;
    const int values[2] = {first, second};
    size_t from = 0;
    for (int v : values) {
        const size_t at = out.find(L"{}", from);
        if (at == std::wstring::npos) break;
        const std::wstring number = std::to_wstring(v);
        out.replace(at, 2, number);
        // The search goes on behind the inserted number. For "{}/{}" and 12 the text becomes
        // "12/{}", from is 2, and the next place is found at 3.
        from = at + number.size();
    }
    return out;
}

// Fills the first place and does not search again, so a "{}" inside the inserted text is kept as
// it is.
std::wstring format_text(const std::wstring& pattern, const std::wstring& first)
{
    std::wstring out = pattern;
    const size_t at = out.find(L"{}");
    if (at != std::wstring::npos) out.replace(at, 2, first);
    return out;
}

std::string narrow_text(const std::wstring& text) { return wstring_to_utf8(text); }
std::wstring widen_text(const std::string& text) { return utf8_to_wstring(text); }
