/*
 * Holds the dialog texts as a constant UTF-8 table and serves them as wide strings. The first
 * valid lookup converts the whole table in both languages; later lookups return references into
 * that result. One atomic setting picks the language for callers that pass none, and the cloud
 * error codes are mapped onto a run of table entries. Callers use bare index numbers, so the order
 * of the table must not change.
 */
#include "access_library/dialogs/library_texts.h"

#include <array>
#include <atomic>

#include "common/text/text.h"

namespace ostrevan {
namespace {

struct text_pair {
    const char* german;
    const char* english;
};

// UTF-8. Entry 1 writes its umlaut decomposed (a + U+0308) on purpose: that
// is the form the dialogs have always shown and that callers compare with.
constexpr std::array<text_pair, library_text_count> text_table{{
    {"N", "N"},
    {"IOT Gera\xCC\x88te-ID", "IOT Device ID"},
    {"Name", "Name"},
    {"Online", "Online"},
    {"DALI Bus Interface", "DALI Bus Interface"},
    {"Typ", "type"},
    {"W\xC3\xA4hlen Sie Cloud-verbundenes Ger\xC3\xA4t", "Select cloud-connected device"},
    {"Suche nach DALI-Hollin Ger\xC3\xA4ten", "Search for DALI-Hollin devices"},
    {"Suche nach DALI-2 Tessaly Ger\xC3\xA4ten", "Search for DALI-2 Tessaly devices"},
    {"Ung\xC3\xBCltiger Benutzername oder Passwort", "Invalid username or password"},
    {"Analysefehler Serverantwort", "Error parsing server response"},
    {"Anfrage an Server fehlgeschlagen", "Request to server failed"},
    {"Die offene Anfrage an den Server ist fehlgeschlagen", "Open request to server failed"},
    {"Unbekannte Antwort des IoT-Servers", "Unknown response of the IoT server"},
    {"Allgemeiner Fehler", "Generic error"},
    {"PLC Next DALI Bus Konfiguration", "PLC Next DALI Bus configuration"},
    {"Braxmoor FB-Knotenpfade:", "Braxmoor FB node paths:"},
    {"W\xC3\xA4hlen Sie eine COM Schnittstelle, USB oder Netzwerk:\n\nDie Schnittstelle wird dann "
     "ge\xC3\xB6" "ffnet, gepr\xC3\xBC" "ft und das Ergebnis angezeigt. Best\xC3\xA4tigen Sie mit OK um die "
     "entsprechende Schnittstelle auszuw\xC3\xA4hlen.",
     "Please choose a COM port, USB or Network:\n\nThe interface will be opened, checked and the result will "
     "be displayed. Click OK to use the selected DALI interface."},
    {"Netzwerk:", "Network:"},
    {"IP- Adresse:", "IP Address:"},
    {"Task && Funktion:", "Task && Function:"},
    {"Versions- Info:", "Version Inf.:"},
    {"Abbrechen", "Cancel"},
    {"Adresse:", "Address:"},
    {"Port:", "Port:"},
    {"URL(IP- Adresse):", "URL(IP Address):"},
    {"Ger\xC3\xA4t:", "Device:"},
}};

// Both languages are converted together, so a change of language needs no new conversion and
// leaves references handed out earlier valid.
struct converted_texts {
    std::array<std::wstring, library_text_count> german;
    std::array<std::wstring, library_text_count> english;

    converted_texts() {
        for (int i = 0; i < library_text_count; ++i) {
            german[i] = utf8_to_wstring(text_table[i].german);
            english[i] = utf8_to_wstring(text_table[i].english);
        }
    }
};

const converted_texts& texts() {
    // C++ initialises a local static once even when several threads arrive together; after that
    // the object is const and can be read without a lock.
    static const converted_texts converted;
    return converted;
}

// Starts as 0, which reads as English until a caller sets a language.
std::atomic<int32_t> current_language{0};

// Entries 9 to 14 must stay in the order of the codes -1 to -6, because cloud_error_text computes
// the index from the code.
constexpr int first_cloud_error_entry = 9;
constexpr int generic_error_entry = 14;

}  // namespace

const std::wstring& library_text(int index, int32_t language) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::wstring empty;
    if (index < 0 || index >= library_text_count) return empty;
    const converted_texts& all = texts();
    return language == library_language_german ? all.german[index] : all.english[index];
}

const std::wstring& library_text(int index) { return library_text(index, library_language()); }

// Zero and negative values are stored as given: 5 becomes 0 while -3 stays -3, and both select
// English because lookups compare with 1 alone.
void set_library_language(int32_t language) { current_language.store(language > 1 ? 0 : language); }

int32_t library_language() { return current_language.load(); }

std::wstring cloud_error_text(int code) {
    // Code -1 gives 9 - 1 + 1 = entry 9 and code -6 gives 9 - 1 + 6 = entry 14, the generic error
    // that codes outside the range, such as 0 or -7, also get.
    if (code >= -6 && code <= -1) return library_text(first_cloud_error_entry - 1 - code);
    return library_text(generic_error_entry);
}

}  // namespace ostrevan
