#pragma once
// The panels of the three-channel 0-10 V converter's page, each a table of
// rows over the edit copy of the converter's settings:
//
// - the general panel: the operating mode as three buttons (1 independent channels, 17
//   balance and dim, 33 colour and dim);
// - the channel panel of one input: four destinations, the input function,
//   the custom minimum level (shown with input function 4 only), the
//   low-voltage behaviour, the fade flag and the fade time (the list is
//   enabled with the flag);
// - the balance and dim panel: the channel panel of input 1 and the colour-
//   temperature range (kelvin) that input 2 runs through;
// - the colour and dim panel: the channel panel of input 1 and the colour
//   band that input 2 runs along.
//
// In the two paired modes input 2 follows input 1: storing a paired panel
// copies channel 0's table into channel 1 (the balance panel keeps channel
// 1's range in cells 7-10). The panels never reach the bus; a change tells
// the page through the framework's "modified" notice.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/bindings.h"

class CDALIDevice;
class CPictureCtrl;
class KorrelParameterTable;
class _3x0_10v_DALI_DeviceSettings;

// The fields of the rows: a cell (or the bits of a cell) of one channel's
// table, a destination (known only when all four are), the colour-
// temperature range of channel 1 (two cells, low byte first) and the mode
// (1 while it is not known).
// Storing a value clears the bits of `cleared` as well (bits of the cell
// that no row shows and that the cell must not carry).
settings_field three_channel_cell_field(unsigned channel, unsigned cell, uint8_t mask = 0xFF, uint8_t cleared = 0);
settings_field three_channel_destination_field(unsigned channel, unsigned row);
settings_field three_channel_kelvin_field(unsigned low_cell);
settings_field three_channel_mode_field();

// The rows of the panels.
std::vector<control_binding> three_channel_input_rows(unsigned channel);
std::vector<control_binding> three_channel_range_rows();
std::vector<binding_check> three_channel_range_checks();

// The input functions a device offers, in list order (0, 1, 3, 2, 4): 3
// with feature 83, 4 with feature 84.
std::vector<int> offered_input_functions(const CDALIDevice& device);
inline constexpr int custom_level_function = 4;

// Channel 1 becomes channel 0's table (cells, presence and entry count)
// numbered 1; with keep_range cells 7-10 of channel 1 stay as they were.
void follow_first_channel(_3x0_10v_DALI_DeviceSettings& settings, bool keep_range);

// The two colour-temperature sliders of the balance panel (tens of kelvin,
// 100..1000) and how they follow each other and their edits: a slider
// moved past the other pushes it along; a kelvin typed into an edit
// (1000..10000) moves its slider and pushes the other one, which goes back
// to where it stood before the typing began (a pause of over five seconds
// begins a new typing) once the value no longer needs the push. Each step
// says which edits get which kelvin.
class tc_range_sliders {
public:
    using time_point = std::chrono::steady_clock::time_point;
    struct edit_texts {
        std::optional<int> min_kelvin, max_kelvin;
    };
    static constexpr int lowest = 100, highest = 1000;

    // Absent values put the sliders at their ends.
    void load(std::optional<int> min_kelvin, std::optional<int> max_kelvin);
    edit_texts slider_moved(bool min_slider, int position);
    edit_texts edit_typed(bool min_edit, const std::wstring& text);

    int min_position = lowest;
    int max_position = highest;
    std::function<time_point()> now = [] { return std::chrono::steady_clock::now(); };

private:
    struct typing {
        std::optional<time_point> last;
        int other_position = 0;
    };
    void begin_typing(typing& t, int other_position);
    typing min_typing_, max_typing_;
};

// The operating mode as three radio buttons (object names "mode_1",
// "mode_17", "mode_33"); a click marks the panel modified and tells the
// page, which then takes the mode and shows its tabs.
class _3x0_10VDALI_GeneralPanel : public default_panel {
public:
    _3x0_10VDALI_GeneralPanel(CommonDeviceMainPage* page, QWidget* parent);

    // A known mode checks its button (another value none); an unknown one
    // shows independent channels.
    void load_from_settings(int context) override;
    // The checked mode, once the user chose one; a mode never read nor
    // chosen stays unknown.
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return subpage_id; }
    class QRadioButton* mode_button(int mode) const;

    int subpage_id = static_cast<int>(simple_panel_id);

private:
    std::array<class QRadioButton*, 3> buttons_{};
};

class _3x0_10VDALI_ChannelPanel : public binding_panel {
public:
    _3x0_10VDALI_ChannelPanel(CommonDeviceMainPage* page, QWidget* parent, unsigned channel);
    // The destination panel (15 rows) above the input's rows; the fade
    // time list filled with the 16 DALI fade times.
    void OnInitDialog();

    // The input-function list holds what the device offers; the value
    // shown stays when it is still offered.
    void fill_input_functions(const CDALIDevice& device);
    void load_from_settings(int context) override;
    // The rows' values, and the four destinations once one was changed.
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    unsigned channel() const { return channel_; }
    class DALIDestinationAddressPanel* destinations() const { return destinations_; }
    // The panel's modified flag; with notify the page is told of the change.
    void set_modified(bool value, bool notify);

protected:
    // Only the destination rows report through the child notice.
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    void follow_choices();
    unsigned channel_;
    bool enabled_ = true;
    class DALIDestinationAddressPanel* destinations_ = nullptr;
    bool destinations_changed_ = false;
    // The custom level (cell 7) as the panel found it at its load.
    std::optional<int> loaded_level_;
};

// What the two paired panels share: the channel panel of input 1 above the
// part of input 2.
class three_channel_paired_panel : public panel_base {
public:
    three_channel_paired_panel(CommonDeviceMainPage* page, QWidget* parent, int subpage_id);

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return subpage_id_; }
    _3x0_10VDALI_ChannelPanel* channel_panel() const { return channel_; }
    // The input-function list of input 1 (the channel panel's).
    void fill_input_functions(const CDALIDevice& device);
    // The modified flag of the panel and of its channel panel; with notify
    // the page is told of the change.
    void set_modified(bool value, bool notify);

protected:
    // A change of either input marks the pair and its channel panel.
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
    // The part of input 2 (a binding panel or null) and whether channel 1
    // keeps its range when it follows channel 0.
    virtual binding_panel* second_input() const { return nullptr; }
    // The other controls of input 2, enabled and disabled with the panel.
    virtual std::vector<QWidget*> second_input_widgets() const { return {}; }
    virtual bool keeps_range() const { return false; }
    class QVBoxLayout* column_ = nullptr;

private:
    _3x0_10VDALI_ChannelPanel* channel_ = nullptr;
    int subpage_id_;
};

class _3x0_10VDALI_BalanceDimPanel : public three_channel_paired_panel {
public:
    _3x0_10VDALI_BalanceDimPanel(CommonDeviceMainPage* page, QWidget* parent, int subpage_id);
    // Both sliders range over 100 to 1000 (tens of kelvin).
    void OnInitDialog();
    binding_panel* range_panel() const { return range_; }
    class QSlider* min_slider() const { return min_slider_; }
    class QSlider* max_slider() const { return max_slider_; }
    tc_range_sliders& sliders() { return sliders_; }
    void load_from_settings(int context) override;
    // Also the range the sliders set, which marks nothing modified.
    bool store_to_settings(int context) override;

protected:
    binding_panel* second_input() const override { return range_; }
    std::vector<QWidget*> second_input_widgets() const override;
    bool keeps_range() const override { return true; }

private:
    void show(const tc_range_sliders::edit_texts& texts);
    binding_panel* range_ = nullptr;
    class QSlider* min_slider_ = nullptr;
    class QSlider* max_slider_ = nullptr;
    tc_range_sliders sliders_;
    bool writing_ = false;
    bool range_followed_ = false;
};

class _3x0_10VDALI_ColorDimPanel : public three_channel_paired_panel {
public:
    _3x0_10VDALI_ColorDimPanel(CommonDeviceMainPage* page, QWidget* parent, int subpage_id);
    // The colour band picture, 60 pixels high.
    void OnInitDialog();
    CPictureCtrl* colour_band() const { return band_; }

protected:
    std::vector<QWidget*> second_input_widgets() const override;

private:
    CPictureCtrl* band_ = nullptr;
    class QLabel* low_end_ = nullptr;
    class QLabel* high_end_ = nullptr;
};
