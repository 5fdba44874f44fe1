/*
 * Looks up program texts by id, first in the map filled from the English file and then in the
 * built-in German table. With no file loaded the map is empty, so every lookup falls through to
 * German. Both sources are UTF-8 and are widened on the way out.
 */
#include "configurator/app/resource_strings.h"

#include <fstream>
#include <map>

#include "common/text/text.h"
#include "platform/system/folders.h"

namespace {

struct resource_text {
    unsigned id;
    const char* text;
};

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
};

std::map<unsigned, std::wstring>& english()
{
    static std::map<unsigned, std::wstring> texts;
    return texts;
}

// Turns the two-character sequences \n and \t into real control characters; any other backslash
// stays as it is, also one at the end. Working on single bytes is sound because no byte of a
// multi-byte UTF-8 character equals a backslash.
std::wstring unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
            out += '\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    return utf8_to_wstring(out);
}

}  // namespace

std::filesystem::path english_strings_path() { return platform::executable_folder() / "DALI-PresdanEn.strings"; }

bool load_english_strings(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Returning here leaves the texts of an earlier load in force.
    if (!in) return false;
    std::map<unsigned, std::wstring> texts;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the carriage return of a Windows line ending has
        // to be dropped by hand.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        try {
            // Only the first tab separates id and text, and when an id occurs twice the later line
            // wins. stoul throws for an id without digits or out of its range, which skips just
            // that line.
            texts[static_cast<unsigned>(std::stoul(line.substr(0, tab)))] = unescape(line.substr(tab + 1));
        } catch (const std::exception&) {
            continue;
        }
    }
    english() = std::move(texts);
    return true;
}

std::wstring load_resource_string(unsigned id)
{
    if (auto it = english().find(id); it != english().end()) return it->second;
    for (const resource_text& t : german_texts)
        if (t.id == id) return utf8_to_wstring(t.text);
    return {};
}
