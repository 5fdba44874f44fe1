#pragma once
// The page of one channel of the maker's multi-channel LED dimmers: the
// gear-levels page (groups, scenes, levels, fades, direct commands and the
// actual level) with the dimmer's own rows below it: "No dimensions" for
// the scene and level entries, the four device-type-7 thresholds, and the
// channel's broadcast-disable bit of the dimmer's configuration bank.
//
// The controls edit a page copy of the channel's settings
// (MultiChannelDimmer_DeviceSettings); Read fills it after a successful
// read, Write stores the controls into it, sends what is present on the
// page's worker and gives the copy to the device's settings when the write
// succeeded. The read and write themselves are led_dimmer_channel.h's.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "configurator/pages/device_info/gear_levels_page.h"
#include "configurator/pages/generic/led_dimmer_channel.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"

class CEnhancedSliderCtrl;
class CPictureCtrl;

class LEDDimmerPage : public gear_levels_page {
public:
    explicit LEDDimmerPage(QWidget* parent = nullptr);
    ~LEDDimmerPage() override;

    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    void on_read_skipped() override;
    void refresh_page() override;
    // A failed read leaves the page copy as it was, which may be the channel
    // shown before this one: refreshed from it, the rows would open on that
    // channel's values and a Write on leaving would send them to this one.
    bool refresh_after_failed_read() const override { return false; }
    void disable_controls() override;
    void enable_controls() override;
    void write_from_controls() override;
    // Read and Write of the bus bar end by posting the page its repaint
    // message.
    void bus_command(int command) override;
    // The device picture is renewed on every activation (and after each
    // read, which may tell the channel's position).
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;

    // The page device's settings; std::runtime_error "missing selected
    // device" without a device and "missing device settings" for settings
    // of another class. Plain gear settings are taken over into a new
    // dimmer settings object first (on the user-interface thread only).
    MultiChannelDimmer_DeviceSettings& get_dimmer_settings();
    MultiChannelDimmer_DeviceSettings& dimmer_settings() const;

    MultiChannelDimmer_DeviceSettings page_copy;
    // How the channel's rows are shown, decided by refresh_page.
    led_dimmer::channel_view view;
    int variant_code = 0;

    // The dimmer's picture with this channel marked; the placeholder
    // picture until the device's is known.
    CPictureCtrl* device_picture = nullptr;
    static constexpr int placeholder_picture = 180;
    // The channel's position on the dimmer (1..4): its two bits of
    // configuration cell 7 (0..3) plus one, the channel number while the
    // configuration is not known.
    int channel_position() const;
    void show_device_picture();

    QCheckBox* no_dimensions = nullptr;          // scenes and levels as plain levels
    QGroupBox* thresholds_box = nullptr;
    std::array<CEnhancedSliderCtrl*, 4> threshold_sliders{};
    std::array<QLineEdit*, 4> threshold_edits{};
    std::array<QLabel*, 4> threshold_units{};
    QCheckBox* thresholds_no_dimensions = nullptr;
    QCheckBox* broadcast_disable = nullptr;

protected:
    QString scene_text(uint8_t level) const override;
    std::optional<uint8_t> scene_level(const std::wstring& text) const override;
    std::wstring level_row_text(int position) const override;
    QString checked_scene_entry() const override;
    // A colour-temperature pair enters its share in percent, any other
    // pair the second channel's level.
    bool set_level_is_share() const override { return variant_code == 2; }
    // A percentage whose level lies beyond 0..254 leaves the slider where it
    // is.
    gear_levels::level_entry_kind percent_entry_kind() const override
    {
        return gear_levels::level_entry_kind::percent_in_range;
    }
    void take_groups(uint16_t mask) override { page_copy.set_groups(mask); }
    // Without the scenes only the scene rows are emptied and locked: each
    // level and fade row follows its own value.
    void show_scenes_unknown() override { disable_scene_rows(); }

private:
    void build_rows();
    void set_dialog_ids();
    std::array<QLabel*, 4> threshold_captions_{};
    void on_no_dimensions();
    void update_threshold_text(size_t k);
    bool scenes_as_levels() const;
    bool remembered_no_dimensions_ = false;
    // What the write found out, taken into the page copy after it.
    led_dimmer::write_result last_write_;
};

// Page kind 35 of the properties bar's host: this page for the channels of
// the LED dimmers.
void install_led_dimmer_page();
