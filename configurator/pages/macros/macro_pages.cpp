#include "configurator/pages/macros/macro_pages.h"

#include "configurator/catalogue/macro_texts.h"
#include "configurator/catalogue/names.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_edit_popup.h"
#include "configurator/pages/macros/macro_step_pages.h"

void install_macro_pages()
{
    // A line of a user-defined command macro's summary is the command's own
    // one-line text. The delay is left out: the step's bytes do not say
    // whether their delay byte counts tenths of a second or is a delay code,
    // so any time read from it would be wrong for one of the two hosts.
    macro_text_hooks().bus_command_text = [](int kind, uint32_t frame, int delay_ms) {
        std::wstring line;
        get_bus_command_text(line, BusCommand{static_cast<uint16_t>(kind), frame, 0, delay_ms});
        return line;
    };

    // The command selections edit their macro steps in the macro popup.
    macro_editor_services& editor = macro_editor_hooks();
    editor.has_editor = macro_type_has_editor;
    editor.create_popup = [](QWidget* parent) -> base_popup_dialog* { return new MacroEditPopupPanel(parent); };
    editor.default_bytes = [](int macro_type) {
        std::vector<uint8_t> bytes;
        set_default_macro_parameters(macro_type, bytes);
        return bytes;
    };
    editor.set_macro = [](base_popup_dialog* popup, int macro_type, const std::vector<uint8_t>& bytes, int option) {
        if (auto* p = dynamic_cast<MacroEditPopupPanel*>(popup)) p->set_macro(macro_type, bytes, option);
    };
    editor.show = [](base_popup_dialog* popup, QWidget* owner, const QRect& anchor) {
        if (auto* p = dynamic_cast<MacroEditPopupPanel*>(popup)) p->show_at_rect(owner, anchor);
    };
    editor.get_result = [](base_popup_dialog* popup, int& macro_type, std::vector<uint8_t>& bytes) {
        auto* p = dynamic_cast<MacroEditPopupPanel*>(popup);
        return p && p->get_result(macro_type, bytes);
    };
}
