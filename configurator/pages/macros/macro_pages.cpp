#include "configurator/pages/macros/macro_pages.h"

#include "configurator/catalogue/macro_texts.h"
#include "configurator/pages/macros/macro_command_list.h"

void install_macro_pages()
{
    // The lines of a user-defined command macro's summary are the rows the
    // command-list page shows.
    macro_text_hooks().bus_command_text = [](int kind, uint32_t frame, int delay_ms) {
        return macro_command_text(kind, frame, delay_ms);
    };
}
