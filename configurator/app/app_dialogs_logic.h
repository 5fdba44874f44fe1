#pragma once
// What the options and software-update dialogs decide, as plain code.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "configurator/app/update_check.h"

struct presdan_settings;

// The options dialog: the language entry (0 Deutsch, 1 Englisch) and three
// check boxes, read from and written to the program settings.
struct options_model {
    int language_entry = 0;
    bool read_on_select = true;
    bool auto_open_last_file = false;
    bool show_help_hints = true;

    static options_model from_settings(const presdan_settings& s);
    // OK: the settings take the values (language 1 only for entry 1).
    void apply(presdan_settings& s) const;
};

// One tab of the software-update dialog.
struct update_tab_view {
    bool panel_visible = true;
    bool picture_visible = false;
    bool status_visible = true;
    std::wstring status;
    std::wstring change_log;
    // Caption and address of the shown link buttons (0 to 2); only https links.
    std::vector<std::pair<std::wstring, std::wstring>> links;
};

// own: the program's file version (major, minor, build, revision), none
// when it cannot be read; latest: the newest reported version, none when unknown.
update_tab_view updates_tab(const update_info& info, int tab, std::optional<std::array<int, 4>> own,
                            std::optional<std::array<int, 4>> latest);
std::wstring update_change_log(const std::vector<version_record>& records);
