/*
 * Forwards page requests to the shared framework code. Both registration calls end in the same
 * sub-page registry, so main-page and tab-page ids draw on one set of numbers. Queueing and grid
 * layout pass their arguments on as they come; only the host search and the radio index work out a
 * result here.
 */
#include "configurator/pages/framework/page_lookups.h"

#include <QWidget>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"

BaseDevicePage* find_host_device_page(QWidget* window)
{
    // The search starts at the window itself, and a null window skips the loop.
    for (QWidget* w = window; w; w = w->parentWidget())
        if (auto* page = dynamic_cast<BaseDevicePage*>(w)) return page;
    return nullptr;
}

unsigned register_main_page_subpage(unsigned id, subpage_factory factory)
{
    return register_subpage_factory(id, std::move(factory));
}

unsigned register_tab_page_factory(unsigned id, subpage_factory factory)
{
    return register_subpage_factory(id, std::move(factory));
}

bool queue_background_command_with_device(CommonDeviceMainPage& page,
                                          std::function<void(std::shared_ptr<CDALIDevice>)> command,
                                          std::shared_ptr<CDALIDevice> device)
{
    return page.queue_background_command_for(std::move(device), std::move(command));
}

layout_rect& layout_control_grid(layout_rect& out, QWidget* dialog, const std::vector<control_row_entry>& cells,
                                 const layout_rect& origin)
{
    return layout_control_rows(out, dialog, cells, origin);
}

int out_mode_radio_index(const uint8_t* value) { return value && *value == 1 ? 1 : 0; }
