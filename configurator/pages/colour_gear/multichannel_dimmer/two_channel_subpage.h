#pragma once
// The sub-page the composite device page shows for the maker's two-channel
// dimmers (types 269, 289, 303, 309, 310, 342) that are no multi-channel
// composite: the choice between two independent channels and tunable
// white (cell 7 of bank 4 of the channel-1 part, from firmware 1.6.0 on
// type 289 and 2.5.0 on the others), and the direct level controls of both
// channels ("Übernehmen" sends DIRECT ARC POWER to that channel's part as a
// bus action).
//
// The sub-page works on a copy of the part's plain gear settings; the host
// reads and writes through the composite sub-page operations.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include <QWidget>

#include "configurator/pages/framework/composite_subpage.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/class0_gear_settings.h"

class CDALIDevice;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CEnhancedSliderCtrl;

namespace direct_level {
// The edit text of a level slider: "%.3f" of its percent below 2 %, "%.2f"
// from 2 % (the DALI curve).
QString log_text(int position);
// The linear share of a position, p x 100 / 254.
double linear_share(int position);
// The position of a linear share, to the nearest; none outside 0..254.
std::optional<int> position_of_share(double percent);
// The level of a percent on the DALI curve; none for text that is no number
// or a percent the curve does not reach.
std::optional<int> position_of_percent_text(const QString& text);
}  // namespace direct_level

// A text of the string table with its "%d" places filled by the numbers in
// turn (no format string is handed to printf).
QString numbered_page_text(int id, const wchar_t* fallback, std::initializer_list<int> numbers);

class DALI2CHDimmersCompositePage : public QWidget, public CompositeDeviceSubpageInterface {
public:
    using device_lookup = std::function<std::shared_ptr<CDALIDevice>()>;
    DALI2CHDimmersCompositePage(QWidget* parent, device_lookup device);

    bool do_read_device() override;
    bool do_write_device() override;
    void on_read_skipped() override {}
    void update_device_view() override { load_from_settings(); }
    void on_after_read() override
    {
        fetch_settings();
        load_from_settings();
    }
    void on_after_write() override { apply_settings(); }
    bool store_to_settings() override;
    void disable_controls() override;
    void enable_controls() override;
    int get_bus_update_buttons() override;
    void show(bool on) override { setVisible(on); }
    // Its parts never need more than the host's own read.
    bool is_full_read_required() override { return false; }
    void load_from_settings() override;
    void fetch_settings() override;
    void apply_settings() override;

    // The part of channel 1 or 2 among the device's parts.
    std::shared_ptr<CDALIDevice> part_of_channel(int channel) const;
    // Whether the colour slider and its edits work as tunable white: the
    // mode of the working copy, not a choice of the radio buttons not yet
    // written.
    bool tunable_white() const;

    BaseClass0_DeviceSettings working;
    firmware_version_gate gate;
    QGroupBox* mode_box = nullptr;
    QRadioButton* independent = nullptr;
    QRadioButton* tunable_white_mode = nullptr;
    QGroupBox* intensity_box = nullptr;
    CEnhancedSliderCtrl* intensity_slider = nullptr;
    QLineEdit* intensity_edit = nullptr;
    QPushButton* set_intensity = nullptr;
    QGroupBox* colour_box = nullptr;
    QLineEdit* channel1_edit = nullptr;
    CEnhancedSliderCtrl* colour_slider = nullptr;
    QLineEdit* colour_edit = nullptr;
    QPushButton* set_colour = nullptr;
    QLabel* channel1_label = nullptr;
    QLabel* channel2_label = nullptr;
    // The "%" after channel 1's share (tunable white only) and after
    // channel 2's value.
    QLabel* channel1_unit = nullptr;
    QLabel* channel2_unit = nullptr;

private:
    BaseClass0_DeviceSettings* device_settings() const;
    bool is_channel_one() const;
    void show_slider_texts();
    void show_intensity_text();
    void show_colour_texts();
    void layout_for_mode(bool tunable);
    void send_level(int channel, int level);
    device_lookup device_;
    bool updating_edits = false;
};

// The composite page shows this sub-page for the parts of the two-channel
// dimmers that are no multi-channel composite.
void install_two_channel_subpage();
