#pragma once
// The channel panels of the DALI-2 LED dimmer pages: "General" (scene
// levels, MIN, MAX, power-on and system-failure levels, fades, PWM
// frequency, digital dimming at low levels, disabling broadcast) and the
// tunable-white panel of a two-channel dimmer working as colour gear (the
// same levels with a colour temperature each, the colour-temperature limits
// and step size). Both are rows over the edit copy of the dimmer settings;
// which rows a device shows and which PWM frequencies it offers follow from
// the device's facts alone (general_panel_layout_of). The general panel's
// "LED Calibration…" and reset-behaviour buttons sit below its rows and are
// shown by the same rule (the reset behaviour for one-unit devices with
// feature 6 only).
//
// Both panels are binding panels registered as sub-pages, so that the page
// framework lays them out, enables them and tracks their changes as it does
// every tab; the dimmer pages still call load_from_device and
// store_to_settings on them directly. Each level is the list of its level
// texts with its slider beside it: the list steps through the same positions
// and shows the same text as a slider with a read-only edit would, and lets
// the level be picked from the keyboard as well.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"

class CDALIDevice;
class DALI2DimmerDeviceSettings;

namespace dimmer_panel_id {
inline constexpr int general = 19103;
inline constexpr int tunable_white = 19104;
inline constexpr int rgb = 19121;
inline constexpr int rgbw = 19129;
inline constexpr int dt7 = 19122;
}  // namespace dimmer_panel_id

using choice_list = std::vector<std::pair<int, std::wstring>>;

// What decides the rows of the general panel.
struct general_panel_facts {
    bool extended_model = false;   // the dimmers with digital dimming at low levels
    bool switching_gear = false;   // device types read, device type 7 among them
    bool pwm_range = false;        // feature 2: PWM frequency range in bank 0
    bool quality_list = false;     // feature 5
    bool calibration = false;      // feature 7
    bool reset_behaviour = false;  // feature 6
    unsigned units = 1;
    optional_byte pwm_range_cell;  // bank 0 cell 177
    optional_byte pwm_cell;        // bank 2 cell 12
};
general_panel_facts general_panel_facts_of(const CDALIDevice& device, const DALI2DimmerDeviceSettings* settings);

// Which PWM frequency list the panel offers and how bank 2 cell 12 selects in it.
enum class pwm_list_kind { none, full, basic, quality };

struct general_panel_layout {
    bool pwm_shown = false;
    bool pwm_enabled = false;
    pwm_list_kind pwm_list = pwm_list_kind::none;
    choice_list pwm_choices;
    bool digital_dimming_shown = false;
    bool calibration_shown = false;
    bool reset_behaviour_shown = false;
    bool operator==(const general_panel_layout&) const = default;
};
general_panel_layout general_panel_layout_of(const general_panel_facts& facts);

// The full PWM list ("122Hz" 0 .. "8kHz" 6), limited to first..last when
// bank 0 cell 177 has bit 7 set and first <= last <= 6.
choice_list pwm_frequency_choices(optional_byte range_cell);
// The basic list ("Auto" 255, "122Hz" 0 .. "976Hz" 3) and the quality list
// in the program's language. The general panel writes the quality texts with
// an en dash, the driver's composite page with a plain hyphen.
enum class pwm_dash { en_dash, hyphen };
choice_list basic_pwm_choices();
choice_list quality_pwm_choices(bool german, pwm_dash dash = pwm_dash::en_dash);

// The level entries 0..254 as percent texts, with 255 "MASK" when asked.
choice_list dimmer_level_choices(bool with_mask);

// The general panel's rows (scene_0..scene_15, min_level, max_level,
// power_on, system_failure, fade_time, fade_rate, pwm_frequency,
// disable_broadcast, digital_dimming).
std::vector<control_binding> dimmer_general_rows();

// What a panel loaded by load_from_device shows (that device and its held
// settings, else the page's device and its edit copy), and the settings a
// store into given settings writes to. The device is held, not looked up by
// its key when a handler runs: it stays alive while the panel shows it, so
// a handler never meets a key that no longer finds its device.
struct given_device_binding {
    std::shared_ptr<CDALIDevice> device;
    std::shared_ptr<BaseDeviceSettings> settings;
    BaseDeviceSettings* store_target = nullptr;

    std::shared_ptr<CDALIDevice> shown_device(const DeviceSubpageInterface& panel) const
    {
        return device ? device : panel.get_device();
    }
    BaseDeviceSettings* shown_settings(const DeviceSubpageInterface& panel) const
    {
        return settings ? settings.get() : panel.get_device_settings();
    }
    BaseDeviceSettings* bound_settings(const DeviceSubpageInterface& panel) const
    {
        return store_target ? store_target : shown_settings(panel);
    }
    void take(CDALIDevice& given);
    void forget()
    {
        device.reset();
        settings.reset();
    }
    // Runs store with the target pointed at the given settings (also when it
    // throws, the target is reset afterwards).
    template <class Store>
    bool store_into(BaseDeviceSettings& target, Store&& store)
    {
        struct reset {
            BaseDeviceSettings*& slot;
            ~reset() { slot = nullptr; }
        } back{store_target};
        store_target = &target;
        return store();
    }
};

class DALI2DimmersGeneralPanel : public binding_panel {
public:
    DALI2DimmersGeneralPanel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    void enable_controls() override;
    void disable_controls() override;
    // The controls from the device's settings; the device is remembered for
    // the panel's dialogs and PWM choice until the next load.
    void load_from_device(CDALIDevice& device);
    // The controls into the given settings (the page's working copy) for
    // the device; false when an entry is refused.
    bool store_to_settings(DALI2DimmerDeviceSettings& settings, CDALIDevice& device);
    using binding_panel::store_to_settings;

    const general_panel_layout& layout_shown() const { return layout_; }
    // The lowest MIN LEVEL the panel accepts now.
    int min_level_floor() const { return *floor_; }

protected:
    BaseDeviceSettings* bound_settings() const override;

private:
    DALI2DimmersGeneralPanel(CommonDeviceMainPage* page, QWidget* parent, std::shared_ptr<int> floor,
                             std::shared_ptr<pwm_list_kind> kind, std::shared_ptr<int> unit_index);
    // The device and settings the panel shows: those given to
    // load_from_device, else the page's device and its edit copy.
    std::shared_ptr<CDALIDevice> shown_device() const { return given_.shown_device(*this); }
    BaseDeviceSettings* shown_settings() const { return given_.shown_settings(*this); }
    void load_shown(int context);
    given_device_binding given_;
    void apply_layout();
    void update_floor();
    void pwm_chosen();
    void scene_clicked();
    // The scene check boxes and levels on or off; off clears every box and
    // level on screen (the rows keep their values).
    void enable_scene_controls(bool on);
    void show_scene_states();
    general_panel_layout layout_;
    std::array<class QCheckBox*, 16> scene_checks_{};
    class QLabel* scenes_caption_ = nullptr;
    class QGroupBox* scenes_box_ = nullptr;
    bool controls_on_ = true;
    class QPushButton* calibration_ = nullptr;
    class QPushButton* reset_behaviour_ = nullptr;
    bool scenes_known_ = false;
    std::shared_ptr<int> floor_;
    std::shared_ptr<pwm_list_kind> pwm_kind_;
    std::shared_ptr<int> unit_index_;
    uint8_t digital_dimming_floor_ = 170;
    // Whether the gear's digital-dimming cell was read.
    bool digital_dimming_known_ = false;
    // The physical minimum (parameter cell 5) as MIN's lower bound. The
    // general tab never shows the physical minimum on any device, so it has
    // no control of its own here, only this value.
    uint8_t physical_minimum_ = 1;
};

// ---- tunable white

// Colour-temperature slider positions and kelvin: positions 90..1040 are
// 1000..20000 K, one mirek a step; below 90 ten kelvin a step from 100 K.
int tc_position_to_kelvin(int position);
int tc_kelvin_to_position(int kelvin);
// Kelvin and mirek (1000000 / value, 0 giving 0).
int kelvin_mirek(int value);

// The four limit sliders; positions grow toward cooler light.
struct tc_limit_positions {
    int physical_coolest = 0, physical_warmest = 0, coolest = 0, warmest = 0;
    bool operator==(const tc_limit_positions&) const = default;
    // One slider moved to p; the others follow so that the order
    // physical warmest < warmest < coolest < physical coolest holds where
    // the moved slider's rule says.
    tc_limit_positions physical_coolest_moved(int p) const;
    tc_limit_positions physical_warmest_moved(int p) const;
    tc_limit_positions coolest_moved(int p) const;
    tc_limit_positions warmest_moved(int p) const;
};
// The first limit rule the positions break (the message shown), empty when
// they fit.
std::wstring tc_limit_error(const tc_limit_positions& positions);

// The tunable-white panel's rows: the general panel's levels and fades,
// scene_tc_0..15 and power_on_tc / system_failure_tc (kelvin, empty = no
// value), the limits tc_physical_coolest, tc_physical_warmest, tc_coolest,
// tc_warmest (kelvin) and tc_step_size (bank 2 cell 13). The panel adds
// pwm_frequency and, with the PWM range (feature 2), physical_minimum (shown
// from parameter cell 5, stored into bank 2 cell 16).
std::vector<control_binding> dimmer_tunable_white_rows();
std::vector<binding_check> dimmer_tunable_white_checks();

class DALI2DimmersCWWWPanel : public binding_panel {
public:
    DALI2DimmersCWWWPanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    // The controls from the device's settings; the device is remembered for
    // the panel's dialogs and PWM choice until the next load.
    void load_from_device(CDALIDevice& device);
    // The controls into the given settings (the page's working copy) for
    // the device; false when a colour-temperature limit rule fails or an
    // entry is refused (nothing is stored then).
    bool store_to_settings(DALI2DimmerDeviceSettings& settings, CDALIDevice& device);
    // The message boxes of the store (a test answers them).
    std::function<int(const std::wstring& text, unsigned type)> message;

    // A scene's check box ("scene_N_check", in place of its caption): a
    // scene in use; cleared, level and colour temperature are MASK. The
    // power-on and system-failure colour temperatures' boxes
    // ("power_on_tc_check", "system_failure_tc_check"): cleared, MASK;
    // ticked again, the colour temperature read shows.
    std::array<class QCheckBox*, 16> scene_checks{};
    class QCheckBox* power_on_tc_check = nullptr;
    class QCheckBox* system_failure_tc_check = nullptr;

    // The limit sliders (QSlider objects "..._slider") and how they couple.
    tc_limit_positions slider_positions() const;
    void move_limit_slider(const std::string& row, int position);

    // The lowest values the panel accepts now for MIN and, with the PWM
    // range, for the physical minimum.
    struct level_floors {
        bool ranged = false;             // feature 2: the physical-minimum row is shown
        int physical_minimum_held = 1;   // parameter cell 5, 1 when not read
        int physical_minimum_floor = 1;  // the device's minimum at the chosen PWM frequency
    };
    const level_floors& floors() const { return *floors_; }

protected:
    BaseDeviceSettings* bound_settings() const override;

private:
    DALI2DimmersCWWWPanel(CommonDeviceMainPage* page, QWidget* parent, std::shared_ptr<pwm_list_kind> kind,
                          std::shared_ptr<level_floors> floors);
    // The device and settings the panel shows: those given to
    // load_from_device, else the page's device and its edit copy.
    std::shared_ptr<CDALIDevice> shown_device() const { return given_.shown_device(*this); }
    BaseDeviceSettings* shown_settings() const { return given_.shown_settings(*this); }
    void load_shown(int context);
    given_device_binding given_;
    void show_positions(const tc_limit_positions& p, const std::string& moved);
    // A PWM frequency chosen: the device's minimum at that frequency is the
    // physical minimum's floor.
    void pwm_chosen();
    void physical_minimum_moved();
    void add_check_boxes();
    void scene_checked(unsigned clicked);
    void tc_checked(int which);  // 0 power on, 1 system failure
    void show_check_states();
    // Rows whose cells were not read out of use (with the controls enabled).
    void show_row_states();
    // Whether the PWM list can be chosen from with these settings.
    bool pwm_row_open(const DALI2DimmerDeviceSettings* held) const;
    void set_edit_text(const std::string& name, const QString& text, bool as_user);
    std::array<bool, 16> scene_known_{};
    // The colour temperatures (mirek) of power on and system failure as read.
    std::array<uint16_t, 2> tc_read_{0xFFFF, 0xFFFF};
    std::array<bool, 2> tc_known_{};
    bool controls_enabled_ = true;
    bool writing_ = false;
    std::shared_ptr<pwm_list_kind> pwm_kind_;
    std::shared_ptr<level_floors> floors_;
    class QPushButton* reset_behaviour_ = nullptr;
    // The scenes' box (1017), its title with the colour-temperature range
    // (warmest to coolest kelvin) of the limits last held.
    class QGroupBox* scenes_box_ = nullptr;
    int range_warmest_ = 2500, range_coolest_ = 7042;
};

// ---- RGB and RGBW

// The colour panels of three- and four-channel drivers in colour mode: per
// scene the level and its RGBWAF colour, MIN, MAX, the power-on and
// system-failure levels with their colours, the fades. Three channels are
// three edits (rows scene_N_red, _green, _blue, power_on_red, ..); with white
// red, green and blue are one text "r,g,b" (rows scene_N_rgb, power_on_rgb,
// system_failure_rgb: red in the low byte of the value) beside the white
// edit (scene_N_white, ..). The general panel's level and fade rows follow.
std::vector<control_binding> dimmer_rgb_rows(bool white);

// The maker's default colour of scene n (0..15) for RGB drivers: a round of
// the colour wheel from {211, 0, 42} to {254, 0, 0}.
std::array<uint8_t, 3> dimmer_default_rgb_scene(unsigned scene);

// The RGB or RGBW tab: the rows above, "Load Tavrish Default Values" (RGB:
// the built-in colours; RGBW: a set chosen in the default-scenes dialog),
// each scene then MASK with its colour as an edit of the user; and the
// reset-behaviour button where the driver has one.
//
// Each scene has a check box "0".."15" (scene_N_check) in front of its row:
// checked, the scene is in use and its level and colour are edited; cleared,
// the row shows MASK and a Write leaves level and colour MASK (255). A scene
// the driver answered neither a level nor a colour type for stays
// disabled. Each scene, the power-on and the system-failure colour have a
// swatch (scene_N_swatch, power_on_swatch, system_failure_swatch) showing
// the colour while red, green and blue are all set, white as an overlay.
class DALI2DimmersRGBPanel : public binding_panel {
public:
    DALI2DimmersRGBPanel(CommonDeviceMainPage* page, QWidget* parent, bool white);
    // load_from_device with the host page's device.
    void load_from_settings(int context) override;
    // Fills the controls from the device's edit settings and remembers the
    // device's key: the defaults and reset-behaviour buttons find the
    // device by it in the document's networks.
    void load_from_device(const std::shared_ptr<CDALIDevice>& device);
    void enable_controls() override;
    void disable_controls() override;
    // The scenes as the defaults give them (levels MASK), as edits.
    void load_default_values();
    void apply_scene_set(const std::array<scene_preset_entry, 16>& scenes);

    class QPushButton* defaults_button() const { return defaults_; }
    class QPushButton* reset_behaviour_button() const { return reset_behaviour_; }

    // The RGBW default-scenes dialog (replaceable so that a test chooses): the
    // chosen set, nothing after Cancel.
    std::function<std::optional<std::array<scene_preset_entry, 16>>(QWidget*, const std::shared_ptr<CDALIDevice>&)>
        choose_scene_set;

    class QCheckBox* scene_check(unsigned n) const { return scene_checks_.at(n); }
    class CPictureCtrl* scene_swatch(unsigned n) const { return scene_swatches_.at(n); }

protected:
    BaseDeviceSettings* bound_settings() const override;

private:
    DALI2DimmersRGBPanel(CommonDeviceMainPage* page, QWidget* parent, bool white, std::shared_ptr<int> floor);
    void edit_row(const std::string& name, int value);
    void edit_text(const std::string& name, const QString& text);
    void add_scene_checks_and_swatches();
    // The names of the colour rows of a scene ("scene_N"), "power_on" or
    // "system_failure".
    std::vector<std::string> colour_rows(const std::string& prefix) const;
    void scene_checked(unsigned n);
    void show_scene_states();
    // The power-on and the system-failure rows, level and colour together:
    // open while the colour is an RGBWAF one or the level was read.
    void show_level_colour_states();
    void update_swatch(const std::string& prefix);
    // The scenes' box and the " DALI Parameter " box.
    std::vector<class QGroupBox*> boxes() const;
    // The device last loaded, looked up again by its key; empty once it is
    // in no network of the document.
    std::shared_ptr<CDALIDevice> remembered_device() const;
    std::optional<uint32_t> device_key_;
    bool white_;
    std::array<bool, 2> level_colour_known_{};
    bool controls_enabled_ = true;
    std::array<class QCheckBox*, 16> scene_checks_{};
    std::array<class CPictureCtrl*, 16> scene_swatches_{};
    std::array<bool, 16> scene_known_{};
    std::map<std::string, class CPictureCtrl*> swatches_;
    // MIN LEVEL may not go below the physical minimum (1 while unknown).
    std::shared_ptr<int> floor_;
    class QPushButton* defaults_ = nullptr;
    class QPushButton* reset_behaviour_ = nullptr;
};

// The four-channel twin: red, green and blue in one "r,g,b" edit and the
// white level in a second one.
class DALI2DimmersRGBWPanel : public DALI2DimmersRGBPanel {
public:
    DALI2DimmersRGBWPanel(CommonDeviceMainPage* page, QWidget* parent) : DALI2DimmersRGBPanel(page, parent, true) {}
};

// ---- DT7 switching thresholds

// The four thresholds of the switching function (up switch-on, up
// switch-off, down switch-on, down switch-off; 255 "MASK": not used), rows
// over the driver's DT7 part; a part without all four shows none of them,
// and storing makes the part. With raw unset or false a threshold shows as
// the percentage of its level, with raw true as the level itself.
std::vector<control_binding> dimmer_dt7_rows(std::shared_ptr<const bool> raw = nullptr);

// The thresholds' tab: the rows above and "No dimensions", which switches
// every threshold between percentage and level without changing it.
// Each threshold is set with a slider over the whole byte (0..255, 255:
// MASK); the edit beside it shows the value and takes no entry.
// A tab panel like the page's others: the page loads and stores it through
// the panel calls over its edit copy, so the thresholds go to the device
// with the rest of that copy on the page's Write.
class DALI2DimmersDT7Panel : public binding_panel {
public:
    DALI2DimmersDT7Panel(CommonDeviceMainPage* page, QWidget* parent);
    void set_no_dimensions(bool raw);
    class QCheckBox* no_dimensions() const { return no_dimensions_; }
    // Threshold 0 up switch-on, 1 up switch-off, 2 down switch-on, 3 down switch-off.
    class QSlider* slider(int threshold) const { return threshold >= 0 && threshold < 4 ? sliders_[threshold] : nullptr; }

    void load_from_settings(int context) override;
    // The four thresholds of the device's edit copy into the sliders, the
    // controls in use only when all four are there.
    void load_from_device(CDALIDevice& device);
    // The four slider positions, into the settings' switching part (made
    // when missing).
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

private:
    DALI2DimmersDT7Panel(CommonDeviceMainPage* page, QWidget* parent, std::shared_ptr<bool> raw);
    void show_value(int threshold);
    // The controls enabled and disabled as one: per threshold its label,
    // slider, value edit and unit, then the group box.
    std::vector<QWidget*> control_list() const;
    std::shared_ptr<bool> raw_;
    class QCheckBox* no_dimensions_ = nullptr;
    class QSlider* sliders_[4] = {};
    std::vector<control_binding> rows_;
    bool loading_ = false;
};

// Registers the panels as sub-pages (ids above).
void install_dimmer_panels();
