#include "configurator/pages/macros/macro_pages.h"

#include "configurator/catalogue/macro_texts.h"
#include "configurator/catalogue/names.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_edit_popup.h"
#include "configurator/pages/macros/macro_step_pages.h"

void install_macro_pages()
{
    // The lines of a user-defined command macro's summary are the rows the
    // command-list page shows.
    macro_text_hooks().bus_command_text = [](int kind, uint32_t frame, int delay_ms) {
        return macro_command_text(kind, frame, delay_ms);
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
