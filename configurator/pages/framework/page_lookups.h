#pragma once
// Small services the device pages of the later families call under these
// names: the page that hosts a window, the framework's registrations and
// queue under the names those pages use, the row layout as a grid of cells,
// and the output-mode radio of the DT8-to-DT6 converter. Each forwards to
// the one implementation in this folder or in configurator/app.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panels.h"

class BaseDevicePage;
class CDALIDevice;
class CommonDeviceMainPage;
class QWidget;

// The device page that holds the window (itself counted), walking up the
// parents; null when none does.
BaseDevicePage* find_host_device_page(QWidget* window);

// The main page's tab sub-pages, as the page families register them.
unsigned register_main_page_subpage(unsigned id, subpage_factory factory);
unsigned register_tab_page_factory(unsigned id, subpage_factory factory);

// Queues the command with that device on the page's background queue;
// false (the command dropped) when the queue is full.
bool queue_background_command_with_device(CommonDeviceMainPage& page,
                                          std::function<void(std::shared_ptr<CDALIDevice>)> command,
                                          std::shared_ptr<CDALIDevice> device);

// The row layout of control cells {weight and placement, gap, control id}.
layout_rect& layout_control_grid(layout_rect& out, QWidget* dialog, const std::vector<control_row_entry>& cells,
                                 const layout_rect& origin);

// 1 for the output mode 1, 0 for 0, any other value and none.
int out_mode_radio_index(const uint8_t* value);
