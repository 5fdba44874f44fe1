#pragma once
// The page of a DALI-2 USB interface that started in its bootloader: a
// modular page (sub-page 85) with one panel (186) that tells the user, in
// the program's language, that the interface needs a firmware update. The
// update itself is the firmware dialog's.

#include <string>
#include <vector>

#include "configurator/pages/framework/panels.h"

namespace usb_bootloader_ids {
inline constexpr int page = 85;
inline constexpr int message_panel = 186;
}  // namespace usb_bootloader_ids

// The message for the language setting (0 German, any other English).
std::wstring usb_bootloader_message(int language_id);

class dali2_usb_msg_panel : public default_panel {
public:
    dali2_usb_msg_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The panel's opening: 49 dialog units high across the host, the
    // message in the program's language made anew and laid into the group
    // box.
    void OnInitDialog();
    int get_subpage_id() const override { return usb_bootloader_ids::message_panel; }
    class QLabel* message() const { return message_; }
    class QGroupBox* group_box() const { return box_; }
    static constexpr int group_box_id = 1602;
    static constexpr int message_id = 5001;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The message fills the group box's content less the margins.
    void place_message();
    class QGroupBox* box_ = nullptr;
    class QLabel* message_ = nullptr;
};

class dali2_usb_bootloader_page : public base_modular_device_panel {
public:
    dali2_usb_bootloader_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void update_device_view() override {}
    void disable_controls() override {}
    void enable_controls() override {}
};

void install_usb_bootloader_page();
