#include "configurator/pages/sensor_input/shared/macro_settings.h"

#include <QComboBox>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_page.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

namespace {

bool has_editor(int kind)
{
    switch (kind) {
    case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 12: case 13: case 14: case 15: case 16:
    case 17: case 18: case 19: case 20: case 21: case 22: case 25: return true;
    default: return false;
    }
}

int fixed_count(int kind, bool extended)
{
    switch (kind) {
    case 1: case 6: case 15: case 16: case 21: return 2;
    case 3: case 14: case 19: case 20: return 3;
    case 4: return 9;
    case 5: case 7: case 9: return 1;
    case 13: return 33;
    case 17: case 18: return extended ? 3 : 1;
    case 22: return 4;
    case 8: case 12: case 25: return -1;
    default: return 0;
    }
}

// A command list's bytes from the position: whole entries up to the one
// whose first byte has bit 7, that end marker included. With end_value, a
// list cut short by the end of the block still ends with the one value at
// the position reached (when there is one), as the device reads the list:
// entries, then the byte that ends them.
std::vector<uint8_t> list_bytes(const korrel_parameter_block& b, int at, int entry, bool end_value)
{
    std::vector<uint8_t> out;
    while (at < korrel_parameter_block::capacity) {
        const int head = b.values[size_t(at)];
        if (head & 0x80) {
            out.push_back(static_cast<uint8_t>(head));
            break;
        }
        if (at + entry > korrel_parameter_block::capacity) {
            if (end_value) out.push_back(static_cast<uint8_t>(head));
            break;
        }
        for (int k = 0; k < entry; ++k) out.push_back(static_cast<uint8_t>(b.values[size_t(at + k)]));
        at += entry;
    }
    return out;
}

}  // namespace

DALIQVMacroSettings::DALIQVMacroSettings(QWidget* parent) : QWidget(parent)
{
    setObjectName("DALIQVMacroSettings");
    new QVBoxLayout(this);
    // Template 152: starts at 279 x 95 dialog units; the owner's tab lays
    // it out from there.
    apply_dialog_template(this, {152, 279, 95});
    // The editor pages are made when their kind is first shown, not all
    // nineteen here: each carries the dialog ids of its own controls (1110,
    // 1355, 1357, ...), which the owner pages use for theirs too, so hidden
    // editors made in advance would give a lookup of the owner's control by
    // its id several controls to choose from, most of them a hidden editor's.
}

macro_step_page* DALIQVMacroSettings::page_for_kind(int kind)
{
    if (!has_editor(kind)) return nullptr;
    const int key = kind == 12 ? 8 : kind;
    auto it = pages_.find(key);
    if (it == pages_.end()) {
        std::shared_ptr<macro_step_page> page = make_themed_macro_step_page(key, this);
        if (!page) return nullptr;
        layout()->addWidget(page.get());
        page->setVisible(false);
        it = pages_.emplace(key, std::move(page)).first;
    }
    if (auto* list = dynamic_cast<MacroCustomCommandsPage*>(it->second.get())) list->set_entry_format(kind == 12);
    if (auto* tc = dynamic_cast<MacroWarmerPage*>(it->second.get())) tc->set_limit_visible(extended_option_);
    return it->second.get();
}

// The option lives on the form and goes to its kind-17 page: that page is
// made only when first shown, and the parameter count of kinds 17 and 18
// is needed before then.
void DALIQVMacroSettings::set_extended_option(bool on)
{
    extended_option_ = on;
    for (auto& [k, page] : pages_)
        if (auto* tc = dynamic_cast<MacroWarmerPage*>(page.get())) tc->set_limit_visible(on);
}

void DALIQVMacroSettings::show_controls_for_kind(int kind)
{
    macro_step_page* shown = page_for_kind(kind);
    for (auto& [k, page] : pages_) page->setVisible(page.get() == shown);
    shown_kind_ = shown ? kind : -1;
}

void CMacroSettings::create_in(QWidget* parent)
{
    for (int i = 0; i < form_count; ++i)
        if (!forms_.count(i)) forms_[i] = new DALIQVMacroSettings(parent);
}

DALIQVMacroSettings* CMacroSettings::get_form(int index) const
{
    const auto it = forms_.find(index);
    return it == forms_.end() ? nullptr : it->second;
}

void CMacroSettings::show_controls_for_kind(int form, int kind)
{
    if (DALIQVMacroSettings* f = get_form(form)) f->show_controls_for_kind(kind);
}

int CMacroSettings::macro_parameter_count(int kind) const
{
    const DALIQVMacroSettings* form = get_form(0);
    return get_macro_size(kind, form && form->extended_option());
}

int CMacroSettings::get_macro_size(int kind, bool extended) { return fixed_count(kind, extended); }

void CMacroSettings::set_extended_option(bool on)
{
    for (auto& [i, form] : forms_) form->set_extended_option(on);
}

void CMacroSettings::show_macro(int form, int p, const korrel_parameter_block& b, int kind)
{
    DALIQVMacroSettings* f = get_form(form);
    if (!f || kind == 25 || p < 0 || p >= korrel_parameter_block::capacity) return;
    macro_step_page* page = f->page_for_kind(kind);
    if (!page) return;
    std::vector<uint8_t> bytes;
    const int n = macro_parameter_count(kind);
    if (auto* tc = dynamic_cast<MacroWarmerPage*>(page)) {
        // The colour-temperature pages keep their values in the word form
        // only (speed, then the limit's mirek high and low byte).
        std::vector<int32_t> words(size_t(3 + std::max(n, 0)), 0);
        for (int i = 0; i < n && p + i < korrel_parameter_block::capacity; ++i) words[size_t(3 + i)] = b.values[size_t(p + i)];
        tc->load_parameter_words(words, 0);
        return;
    }
    if (n > 0) {
        for (int i = 0; i < n && p + i < korrel_parameter_block::capacity; ++i) bytes.push_back(static_cast<uint8_t>(b.values[size_t(p + i)]));
    } else if (kind == 8 || kind == 12) {
        bytes = list_bytes(b, p, kind == 12 ? 5 : 4, false);
    }
    page->load_parameters(bytes);
}

int CMacroSettings::read_macro(int form, int p, korrel_parameter_block& b, int kind, bool* fitted)
{
    if (fitted) *fitted = true;
    DALIQVMacroSettings* f = get_form(form);
    if (!f) return p;
    macro_step_page* page = f->page_for_kind(kind);
    if (!page) {
        b.count = p;
        return p;
    }
    std::vector<uint8_t> bytes;
    const int n = macro_parameter_count(kind);
    if (auto* tc = dynamic_cast<MacroWarmerPage*>(page)) {
        std::vector<int32_t> words;
        tc->store_parameter_words(words, 0);
        for (int i = 0; i < n; ++i) bytes.push_back(size_t(3 + i) < words.size() ? static_cast<uint8_t>(words[size_t(3 + i)] & 0xFF) : 0);
    } else if (auto* list = dynamic_cast<MacroCustomCommands2Page*>(page)) {
        // The sensors' command lists: the records alone, no repeat flag and
        // no stop byte; an empty list or one of more than 50 commands gives
        // none. More than 50 commands is a macro that does not fit, not an
        // empty one: the caller tells the user instead of storing nothing.
        if (!list->get_command_list_bytes(bytes) && !list->commands()->commands().empty()) {
            if (fitted) *fitted = false;
            b.count = p;
            return p;
        }
    } else {
        page->store_parameters(bytes);
    }
    if (n > 0) bytes.resize(size_t(n), 0);
    if (kind == 1) {
        // The Go Home values are the lists' item numbers as they stand: a
        // list without a selection (a value read that is no fade time) keeps
        // 0xFF, the low byte of "no item", instead of becoming the fastest
        // fade time on a store the user never touched.
        for (int i = 0; i < 2; ++i)
            if (const auto* list = page->control_as<QComboBox>(1112 + i); list && list->currentIndex() < 0)
                bytes[size_t(i)] = 0xFF;
    }
    if (p + static_cast<int>(bytes.size()) > korrel_parameter_block::capacity) {
        // A macro that does not fit is not written, and the count stays at
        // the position: a count past the block's last value would have the
        // callers, which copy `count` values out of the block, read past it
        // and send values that are not the macro's (this holds for the
        // command bytes of kind 25 too).
        if (fitted) *fitted = false;
        b.count = p;
        return p;
    }
    for (size_t i = 0; i < bytes.size(); ++i) b.values[size_t(p) + i] = bytes[i];
    b.count = p + static_cast<int>(bytes.size());
    return b.count;
}

std::wstring CMacroSettings::input_error(int form, int kind) const
{
    DALIQVMacroSettings* f = get_form(form);
    macro_step_page* page = f && kind != 25 ? f->page_for_kind(kind) : nullptr;
    return page ? page->input_error() : std::wstring();
}

void CMacroSettings::show_macro_at_base(int form, const korrel_parameter_block& b, int kind)
{
    show_macro(form, base_position + (form == 1 ? b.values[11] : 0), b, kind);
}

int CMacroSettings::read_macro_at_base(int form, korrel_parameter_block& b, int kind, bool* fitted)
{
    if (fitted) *fitted = true;
    const int p = base_position + (form == 1 ? b.values[11] : 0);
    if (kind == 25) return p;
    return read_macro(form, p, b, kind, fitted);
}

void CMacroSettings::macro_to_bytes(const korrel_parameter_block& b, std::vector<uint8_t>& out, int kind) const
{
    const int s = std::max(b.first_index, 0);
    const int n = macro_parameter_count(kind);
    if (n > 0) {
        for (int i = 0; i < n && s + i < korrel_parameter_block::capacity; ++i) out.push_back(static_cast<uint8_t>(b.values[size_t(s + i)]));
        return;
    }
    if (kind == 8 || kind == 12) {
        const std::vector<uint8_t> list = list_bytes(b, s, kind == 12 ? 5 : 4, true);
        out.insert(out.end(), list.begin(), list.end());
    }
}

bool macros_fit(int count, int limit, std::initializer_list<bool> fitted)
{
    for (bool f : fitted)
        if (!f) return false;
    return count <= limit;
}
