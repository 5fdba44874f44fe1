#pragma once
// The macro forms of the DALI-1 input pages: a form shows the editor of one
// macro kind at a time; CMacroSettings keeps two forms (index 0 and 1, the
// macros of Cmd X and Cmd Y) and moves a macro's parameters between a
// korrel_parameter_block and the editors, at a position the owner chooses
// (the base position, plus value 11 of the block for form 1).

#include <QWidget>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configurator/pages/sensor_input/shared/korrel_block.h"

class macro_step_page;

// The refusal of macros that do not fit the block they are stored into.
inline constexpr const wchar_t* macro_too_big_text = L"Macro commands list is too big!";
// Whether macros read into a block end within it: every read_macro said
// they fitted, and the count reached is at most `limit` (the end of the
// macro area the host's device keeps). A host refuses its store with
// macro_too_big_text otherwise and writes nothing, so that no macro reaches
// the device without its parameters, or not at all.
bool macros_fit(int count, int limit, std::initializer_list<bool> fitted);

class DALIQVMacroSettings : public QWidget {
public:
    explicit DALIQVMacroSettings(QWidget* parent);
    // The editor of the kind (kinds 8 and 12 share one), null for a kind
    // without parameters.
    macro_step_page* page_for_kind(int kind);
    void show_controls_for_kind(int kind);
    int shown_kind() const { return shown_kind_; }
    // The option of the colour-temperature pages (kinds 17 and 18): with it
    // they show and keep the limit, three bytes instead of one.
    void set_extended_option(bool on);
    bool extended_option() const { return extended_option_; }

private:
    std::map<int, std::shared_ptr<macro_step_page>> pages_;
    int shown_kind_ = -1;
    bool extended_option_ = false;
};

// The two macro forms of a page, one per tab. They are not a sub-form
// collection with placement of their own: the owner puts each form into a
// page of its QTabWidget, whose layout places it in the tab's area and
// sizes it to fit, and the tab widget shows one form at a time. A form set
// by hand below the tab bar (a fixed offset guessed from the text height)
// would cover the tab bar or leave a gap under another style or font, and
// would not follow the tab widget when it is resized.
class CMacroSettings {
public:
    static constexpr int form_count = 2;
    // Creates both forms as children of the parent.
    void create_in(QWidget* parent);
    DALIQVMacroSettings* get_form(int index) const;

    void show_controls_for_kind(int form, int kind);
    void show_macro(int form, int position, const korrel_parameter_block& block, int kind);
    // Stores the editor into the block at the position; the block's count
    // becomes the position after the macro, which is returned. A macro that
    // does not fit behind the position is not written, the count stays at
    // the position, and *fitted (when given) becomes false, so that the
    // owner can refuse its store rather than send the macro without it.
    int read_macro(int form, int position, korrel_parameter_block& block, int kind, bool* fitted = nullptr);
    // Why the form's editor of the kind cannot be stored (the user's
    // message); empty when it can. Hosts ask before read_macro and refuse
    // their store with it, so that no made-up value reaches the device.
    std::wstring input_error(int form, int kind) const;
    // show_macro / read_macro at the base position (plus value 11 of the
    // block for form 1); kind 25 is not read.
    void show_macro_at_base(int form, const korrel_parameter_block& block, int kind);
    int read_macro_at_base(int form, korrel_parameter_block& block, int kind, bool* fitted = nullptr);
    // The names the push-button pages know them by.
    void show_button_macro(int form, const korrel_parameter_block& block, int kind)
    {
        show_macro_at_base(form, block, kind);
    }
    int read_button_macro(int form, korrel_parameter_block& block, int kind, bool* fitted = nullptr)
    {
        return read_macro_at_base(form, block, kind, fitted);
    }
    // Parameter bytes of a kind: -1 for the command lists (8, 12, 25), 0
    // for kinds without parameters; 17 and 18: 3 when form 0's pages have
    // the extended option (the limit), else 1.
    int macro_parameter_count(int kind) const;
    // The same count for a given extended option, without forms.
    static int get_macro_size(int kind, bool extended = false);
    // Gives both forms' colour-temperature pages the option.
    void set_extended_option(bool on);
    // The macro's bytes from the block's first index, appended.
    void macro_to_bytes(const korrel_parameter_block& block, std::vector<uint8_t>& out, int kind) const;

    int base_position = 16;

private:
    std::map<int, DALIQVMacroSettings*> forms_;
};
