#pragma once
// The page of plain DALI-1 control gear that has no family page of its own:
// group membership, the 16 scene levels (MASK for a scene the gear is not
// in), MIN, MAX, power-on and system-failure levels, fade time and rate;
// the direct commands MAX, MIN and OFF with the actual level shown, and a
// level (or, on the second unit of two-channel gear, the channels' ratio)
// to send.
//
// The window is the gear-levels page's. The controls edit a page copy of
// the device's settings; Read fills it after a successful read, Write
// stores the controls into it, sends it on the page's worker and gives it
// to the device's settings when the write succeeded. A failed read takes
// the Write button of the bar under the page away until a read succeeds.
// The direct commands and the actual-level poll are bus actions (token
// held, off the user-interface thread).

#include <memory>
#include <optional>
#include <utility>

#include "configurator/pages/device_info/gear_levels_page.h"
#include "configurator/settings/class0_gear_settings.h"

class CDeviceDetails : public gear_levels_page {
public:
    explicit CDeviceDetails(QWidget* parent = nullptr);
    ~CDeviceDetails() override;

    // The firmware feature that the gear keeps its channel mode in bank 4.
    static constexpr int channel_mode_feature = 0;

    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    void on_read_skipped() override;
    void refresh_page() override;
    // Activation and a failed read keep what the page shows: nothing of a
    // device read before (the page is kept for the next device).
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    bool refresh_after_failed_read() const override { return false; }

    // The page's controls carry the ids of their dialog.
    void set_dialog_ids();
    // After every read: the labels of the fade rows and the direct commands
    // by the device's type.
    void configure_for_device_type();
    // The Write command: the controls into the page copy, then the write.
    void write_from_controls() override;

    BaseClass0_DeviceSettings page_copy;
    int hide_system_failure = 0;
    // The gear's picture, chosen by its type after every read (the plain
    // gear's picture 180 until then).
    class CPictureCtrl* picture = nullptr;

protected:
    void take_groups(uint16_t mask) override { page_copy.set_groups(mask); }

private:
    std::shared_ptr<CDALIDevice> get_other_device_part() const;
    void show_type_picture(const CDALIDevice& device);
    // The scene whose read-back differed and what the gear answered.
    std::optional<std::pair<int, uint8_t>> mismatched_scene_;
};

// Page kind 1 of the properties bar's host: this page for plain DALI-1 gear.
void install_device_info_pages();
