#include "configurator/pages/clock_radio_bus/clock_radio_bus_pages.h"

#include "configurator/bus_io/bus_io.h"
#include "configurator/pages/clock_radio_bus/bus/bus_page.h"
#include "configurator/pages/clock_radio_bus/bus_measurement/measurement_page.h"
#include "configurator/pages/clock_radio_bus/clocks/clock_pages.h"
#include "configurator/pages/clock_radio_bus/radio/radio_pages.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/message_boxes.h"

void install_clock_radio_bus_pages()
{
    install_dali2_clock_pages();
    install_radio_pages();
    install_bus_measurement_page();
    install_bus_page();
    // The interface's flash asks before it formats (the box may be asked from
    // a worker; it is shown by the user-interface thread).
    bus_io_hooks().ask_yes_no = [](unsigned text_id, const std::wstring& text) {
        const std::wstring question = text_id ? page_text(int(text_id), text.c_str()) : text;
        return app_message_box(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    };
}
