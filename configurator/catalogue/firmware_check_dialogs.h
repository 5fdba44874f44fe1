#pragma once
// The windows of the firmware batch check and its loader: the marquee while
// versions are refreshed, the question, the update progress with its Cancel
// button and the closing report, all Qt views over the run and
// special_progress_model; the loader is the firmware updater over the
// devices of one group.

#include <functional>
#include <memory>

#include "configurator/catalogue/firmware_check.h"
#include "configurator/firmware/firmware_updater.h"

class QWidget;

// The update progress window: the merged bar, the queued state texts on
// their timer and Cancel (which asks the workers to stop and waits for
// them; the worker closes the window).
class special_progress_view;

// The answers of the question's three buttons.
enum class firmware_question_button { update_all, choose, cancel };

// The run's windows owned by parent. The question's buttons are pressed by
// the user; `choose` opens the device selection of the firmware update.
firmware_check_ui make_firmware_check_ui(QWidget* parent, DALINetworkList& networks);

// Loads one group through the firmware updater for all devices of the
// group's kind on the bus (address 255); its reports go to post with the
// group's progress key. Result: the updater's (0 done, 2 devices left in
// their bootloader, i.e. without software).
group_loader make_firmware_group_loader(std::function<updater_environment()> environment,
                                        std::function<void(unsigned wparam, uint32_t lparam)> post);

// The whole check with the windows above, the updater's loader and the
// private folder of the firmware environment; parent null: the active
// window. environment empty: the
// default updater environment.
firmware_check_result run_recommended_device_updates(DALINetworkList& networks, QWidget* parent,
                                                     std::function<updater_environment()> environment = {});
