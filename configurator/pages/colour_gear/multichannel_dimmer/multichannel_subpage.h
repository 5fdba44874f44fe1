#pragma once
// The sub-page the composite device page shows for every part of a
// multi-channel LED dimmer: the channels' operating mode (independent
// channels, colour dim or tunable white, Vor2Ezir), which channels are on
// the bus, which ignore broadcast commands, and the channels' white points.
// They live in the physical device's banks: bank 3 names the channel
// configuration bank (cell 12) and the Vor2Ezir table bank (cell 14); the
// configuration bank holds the mode (cell 4), the enable mask (5), the
// broadcast mask (6) and the white points (8..11). After a write the parts
// of channels the mode switched off leave the device tree.
//
// The settings keep the images in their value lists (0 bank 3, 2 the
// configuration, 4 the Vor2Ezir table) and the flag word of the known
// images in their channel value.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "configurator/pages/framework/composite_subpage.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"

class CDALIDevice;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpacerItem;

namespace multichannel_images {
inline constexpr uint32_t bank3_known = 0x400, config_known = 0x1000, vor2ezir_known = 0x4000, defaults = 0x100000;
inline constexpr uint32_t cleared_by_read = 0xFFEF83FF;
inline constexpr uint8_t mode_cell = 4, enable_cell = 5, broadcast_cell = 6, first_white_point_cell = 8;
inline constexpr uint8_t fixed_mode = 64;
std::vector<uint8_t>& bank3(MultiChannelDimmer_DeviceSettings& s);
std::vector<uint8_t>& config(MultiChannelDimmer_DeviceSettings& s);
std::vector<uint8_t>& vor2ezir(MultiChannelDimmer_DeviceSettings& s);
uint32_t flags(const MultiChannelDimmer_DeviceSettings& s);
void set_flags(MultiChannelDimmer_DeviceSettings& s, uint32_t value);
// Cell k of the configuration when it is known and holds the cell, else
// the default.
uint8_t config_byte(const MultiChannelDimmer_DeviceSettings& s, size_t k, uint8_t fallback);
// The images a device that was not read starts from (for channels
// channels, all of them enabled).
void put_defaults(MultiChannelDimmer_DeviceSettings& s, int channels);
}  // namespace multichannel_images

class DALIMCHDimmersCompositePageV3 : public QWidget, public CompositeDeviceSubpageInterface {
public:
    using device_lookup = std::function<std::shared_ptr<CDALIDevice>()>;
    DALIMCHDimmersCompositePageV3(QWidget* parent, device_lookup device);

    bool do_read_device() override;
    bool do_write_device() override;
    void on_read_skipped() override { prepare_defaults(); }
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
    int get_bus_update_buttons() override { return 3; }
    void show(bool on) override { setVisible(on); }
    // Its parts never need more than the host's own read.
    bool is_full_read_required() override { return false; }
    void prepare_defaults() override;
    void load_from_settings() override;
    void fetch_settings() override;
    void apply_settings() override;

    // The part's settings, made multi-channel settings when they are still
    // those of plain DALI-1 gear; null without a device or for another class.
    MultiChannelDimmer_DeviceSettings* get_multichannel_settings() const;
    int channel_count() const;

    MultiChannelDimmer_DeviceSettings working;
    firmware_version_gate gate;
    QGroupBox* mode_box = nullptr;
    QRadioButton* independent = nullptr;
    QRadioButton* colour_dim = nullptr;
    QRadioButton* vor2ezir_mode = nullptr;
    QGroupBox* broadcast_box = nullptr;
    std::array<QCheckBox*, 4> broadcast_boxes{};
    QGroupBox* enable_box = nullptr;
    std::array<QCheckBox*, 4> enable_boxes{};
    QGroupBox* white_points_box = nullptr;
    std::array<QSlider*, 4> white_point_sliders{};
    std::array<QLineEdit*, 4> white_point_edits{};
    std::array<QLabel*, 4> white_point_labels{};
    QPushButton* edit_vor2ezir = nullptr;
    // Which channel drives each output: kept hidden, neither loaded nor
    // stored; choosing a channel another output has moves that output to
    // the first free channel.
    QGroupBox* outputs_box = nullptr;
    std::array<QComboBox*, 4> output_combos{};
    std::array<QLabel*, 4> output_labels{};
    void assign_output(size_t k);
    // The direct level of each channel: "Übernehmen" sends DIRECT ARC
    // POWER with the slider's level to that channel's part (a bus action).
    std::array<QGroupBox*, 4> level_boxes{};
    std::array<QSlider*, 4> level_sliders{};
    std::array<QLineEdit*, 4> level_edits{};
    std::array<QPushButton*, 4> level_buttons{};
    // Tunable white on two channels: channel 1's share beside channel 2's.
    QLabel* share_label = nullptr;
    QLineEdit* share_edit = nullptr;
    QLabel* share_unit = nullptr;
    QLabel* channel2_label = nullptr;
    // Between channel 1's share and channel 2's slider while they are shown.
    QSpacerItem* share_gap = nullptr;
    std::array<QLabel*, 4> level_units{};
    // The part of channel 1..4 among the device's parts.
    std::shared_ptr<CDALIDevice> part_of_channel(int channel) const;
    // The question after a write that left parts missing (replaceable so
    // that a test sees it).
    std::function<void(const std::wstring&)> warn;

private:
    void apply_enable_rule();
    // The controls of channel n (0-based) beyond the first two: its output
    // row, broadcast and enable boxes and its white-point row.
    void enable_channel_extras(size_t n, bool on);
    void lay_out_channels(uint8_t mode);
    // Channel 2's slider mixes the two channels (tunable white or Vor2Ezir
    // on a two-channel device): its edits show linear shares.
    bool mixes_two_channels() const;
    // The working copy's channel mode (the mix mode of the level controls);
    // none while its configuration is not known.
    std::optional<uint8_t> channel_mode() const;
    // Mix mode 1 or 2 (colour dim or Vor2Ezir) with a count other than 2.
    bool mixes_other_count() const;
    void show_level_text(size_t n);
    bool updating_edits = false;
    void send_level(int channel);
    void open_vor2ezir_editor();
    device_lookup device_;
    bool parts_changed = false;
};

// Registers the sub-page with the composite page for the parts of the
// multi-channel dimmers.
void install_multichannel_subpage();
