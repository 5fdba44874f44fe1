/*
 * Converts between program settings and the options dialog's values, and works out what a
 * software-update tab shows, without touching a window. For a tab, the version records are looked
 * up by tab index, then turned into a status line, a change log and links. The first record is
 * taken as the newest throughout, so their order matters.
 */
#include "configurator/app/app_dialogs_logic.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/text/text.h"
#include "configurator/profile/profile_settings.h"

options_model options_model::from_settings(const presdan_settings& s)
{
    // Language ids other than 1 become entry 0, so a stored 7 is written back as 0 by apply.
    options_model m;
    m.language_entry = s.language_id == 1 ? 1 : 0;
    m.read_on_select = s.read_devices_on_select != 0;
    m.auto_open_last_file = s.auto_open_last_file != 0;
    m.show_help_hints = s.show_help_hints != 0;
    return m;
}

void options_model::apply(presdan_settings& s) const
{
    s.language_id = language_entry == 1 ? 1 : 0;
    s.read_devices_on_select = read_on_select ? 1 : 0;
    s.auto_open_last_file = auto_open_last_file ? 1 : 0;
    s.show_help_hints = show_help_hints ? 1 : 0;
}

std::wstring update_change_log(const std::vector<version_record>& records)
{
    std::wstring out;
    for (size_t i = 0; i < records.size(); ++i) {
        const version_record& r = records[i];
        // The heading goes in once, before the second record; a single record gets none.
        if (i == 1) out += L"Previous versions:\r\n\r\n";
        out += fmt::format(L"Version {}.{}.{}\r\n\r\n", r.major, r.minor, r.maintenance);
        for (const std::wstring& line : r.changes) out += L"\u25CF  " + line + L"\r\n";
        out += L"\r\n\r\n";
    }
    return out;
}

namespace {

void add_links(update_tab_view& view, const version_record& newest)
{
    // The limit counts accepted links, so a skipped address uses up no place. Caption and address
    // share the index i; where the captions run out, the address serves as its own caption.
    for (size_t i = 0; i < newest.link_urls.size() && view.links.size() < 2; ++i) {
        const std::wstring& url = newest.link_urls[i];
        // The links come from a remote document: only https ones are offered.
        if (url.rfind(L"https://", 0) != 0) continue;
        view.links.emplace_back(i < newest.link_texts.size() ? newest.link_texts[i] : url, url);
    }
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

update_tab_view updates_tab(const update_info& info, int tab, std::optional<std::array<int, 4>> own,
                            std::optional<std::array<int, 4>> latest)
{
    update_tab_view view;
    if (tab < 0 || static_cast<size_t>(tab) >= info.names.size()) {
        view.panel_visible = false;
        return view;
    }
    const auto it = info.versions.find(tab);
    // Static, because the reference below may bind to it and no record list is copied.
    static const std::vector<version_record> none;
    const std::vector<version_record>& records = it == info.versions.end() ? none : it->second;
    // Only tab 0 is compared with the running program; the others show just their log and links.
    if (tab != 0) {
        view.status_visible = false;
        view.change_log = update_change_log(records);
        if (!records.empty()) add_links(view, records.front());
        return view;
    }
    if (!own || records.empty()) {
        view.status = L"No information about new version.";
        return view;
    }
    if (!latest || !is_newer_version(*own, *latest)) {
        view.status = L"You are using the latest version.";
        view.change_log = update_change_log(records);
        return view;
    }
    const version_record& n = records.front();
    view.picture_visible = true;
    const std::string& phase = n.phase;
    const char* format = nullptr;
    if (phase.empty() || contains(phase, "release")) format = "New version available (V{}.{}.{}.{}).";
    else if (contains(phase, "alpha")) format = "New alpha version available (V{}.{}.{}.{}).";
    else if (contains(phase, "beta")) format = "New beta version available (V{}.{}.{}.{}).";
    if (format) view.status = utf8_to_wstring(fmt::format(fmt::runtime(format), n.major, n.minor, n.maintenance, n.build));
    add_links(view, n);
    view.change_log = update_change_log(records);
    return view;
}
