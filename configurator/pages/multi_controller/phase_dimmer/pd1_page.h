#pragma once
// The page of the maker's DALI-1 phase dimmers (page kind 32): the shared
// DALI-1 gear page (groups, scenes, levels and fades, MAX, MIN, OFF and a
// level to send) on the "Einstellungen" tab, the four switching thresholds
// of device type 7 on "DT7-Einstellungen" (shown when the device offers
// them) and the maker's mode byte (device type 4 or 7, broadcast disabled)
// on the extensions tab (shown once bank 3 was read). Each tab is read and
// written on its own (the read of all devices reads every tab, a full
// write writes every tab); every read also asks the device-type 4 status
// values, the device-type 7 features until they answered once and the
// maker's bytes until they were read.

#include <array>
#include <cstdint>
#include <optional>

#include "configurator/pages/colour_gear/dali1_gear_page.h"
#include "configurator/settings/phase_dimmer_settings.h"
#include "configurator/ui/controls.h"

class CPictureCtrl;
class QLabel;
class QRadioButton;
class QTabWidget;

struct pd1_traits {
    using settings = DALIPD_DeviceSettings;
    using S = DALIPD_DeviceSettings;
    static constexpr gear_block_bits bits{S::groups_bit,         S::scenes_bit,     S::max_level_bit,
                                          S::min_level_bit,      S::power_on_level_bit,
                                          S::system_failure_level_bit, S::fade_time_bit, S::fade_rate_bit};
    // The general tab's own value beside the block, the physical minimum, is
    // not cleared before the read: it is a fixed property of the gear, set
    // when the query answers, and a query that goes unanswered keeps the one
    // known (MIN then still cannot be set below it). The other tabs' values
    // and the status values are the page's to read.
    static constexpr uint32_t extra_bits = 0;
    static constexpr int page_kind = 32;
    static constexpr int template_id = 308;
    static constexpr int read_steps = 36;
    static constexpr int write_steps = 22;
    static constexpr const char* object_name = "pd1_page";
    static constexpr size_t columns = 0;
    static constexpr uint16_t colour_mask = 0;
    using colour = std::array<uint16_t, 0>;
    static constexpr std::array<const char*, 0> column_heads{};
    static constexpr const char* colour_caption = "";

    template <class T> static auto& groups(T& s) { return s.groups; }
    template <class T> static auto& scene_level(T& s, size_t n) { return s.parameters[S::scene_levels_index + n]; }
    template <class T> static auto& min_level(T& s) { return s.parameters[S::min_level_index]; }
    template <class T> static auto& max_level(T& s) { return s.parameters[S::max_level_index]; }
    template <class T> static auto& power_on_level(T& s) { return s.parameters[S::power_on_level_index]; }
    template <class T> static auto& system_failure_level(T& s) { return s.parameters[S::system_failure_level_index]; }
    template <class T> static auto& fade_time(T& s) { return s.parameters[S::fade_time_index]; }
    template <class T> static auto& fade_rate(T& s) { return s.parameters[S::fade_rate_index]; }

    static QString colour_text(uint16_t) { return {}; }
    static std::optional<uint16_t> colour_value(const QString&) { return uint16_t{0}; }
    static colour scene_colour(const S&, size_t) { return {}; }
    static void set_scene_colour(S&, size_t, const colour&) {}
    static colour power_on_colour(const S&) { return {}; }
    static void set_power_on_colour(S&, const colour&) {}
    // Only the hardware types with a system-failure level are asked for it.
    static bool reads_system_failure(const CDALIDevice& device);
    static colour system_failure_colour(const S&) { return {}; }
    static void set_system_failure_colour(S&, const colour&) {}
    static std::optional<colour> query_stored_colour(CDALIDevice&) { return colour{}; }
    static bool set_temporary(CDALIDevice&, const colour&) { return true; }

    // The general write sends each store once: a store the bus did not
    // carry fails the write there.
    static constexpr unsigned store_attempts = 1;
    // A skipped read takes groups, scenes, MAX, MIN, POWER ON and the fades
    // from the device object; the system-failure level is known only from
    // a read of the device.
    static constexpr bool fills_system_failure_on_skip = false;
    // The page shows no actual level, so the read does not ask it.
    static constexpr bool reads_actual_level = false;
    // QUERY PHYSICAL MINIMUM LEVEL, right after the group mask.
    static void read_after_groups(CDALIDevice& device, S& s, const dali1_gear_core::progress_step& step);
    // The system-failure level stays unknown on devices without one.
    static void read_extras(CDALIDevice& device, S& s, const dali1_gear_core::progress_step& step);
    // Written only to devices that have the level (as read).
    static bool writes_system_failure(const CDALIDevice& device) { return reads_system_failure(device); }
    // MAX and MIN: gear answering as device type 4, or as 7 with the
    // thresholds offered (pd1::max_min_apply).
    static bool writes_max_min(const CDALIDevice& device, const S& known);
    static bool write_extras(CDALIDevice&, const S&, const S&, const dali1_gear_core::progress_step&) { return true; }
};

namespace pd1 {
// The thresholds are the device's to set (features bit 3, capability bit 1).
bool thresholds_offered(const DALIPD_DeviceSettings& s);
// The maker's mode byte (bank 3 location 4) was read; a bank filed
// shorter than five bytes holds it as 0.
bool mode_known(const DALIPD_DeviceSettings& s);
std::optional<uint8_t> mode_byte(const DALIPD_DeviceSettings& s);
// The picture the page shows: the device's own for the dimmers that have
// one, else the page's picture.
bool has_own_picture(int type_id);
// The mode byte for the extensions tab's choice; every other bit 0.
uint8_t mode_of(bool device_type_7, bool broadcast_disabled);
// A scene entry: a whole number of percent (at most 20 characters, clamped
// to 0..100) on the logarithmic curve; an empty entry is 0, an entry
// without a number or with anything after the number is MASK (255).
uint8_t scene_level_of_text(const std::wstring& text);
// MIN and MAX are the user's to set: gear answering as device type 4, or
// as 7 with the thresholds offered.
bool max_min_apply(const CDALIDevice& device, const DALIPD_DeviceSettings& s);
// The page's firmware-dependent controls: 0 the factory values a skipped
// read takes (firmware 3.5.0 on), 1 the system-failure level (4.0.0 on).
inline constexpr int factory_values_control = 0, system_failure_control = 1;
extern const firmware_version_gate::min_version firmware_gates[];
// A gate with those minimum versions and the device's firmware.
firmware_version_gate gate_of(const CDALIDevice& device);
// The system-failure level: hardware types 105 and 108 whose gate supports
// control 1 (the page's own gate, or one made from the device).
bool has_system_failure_level(const CDALIDevice& device, const firmware_version_gate& gate);
bool has_system_failure_level(const CDALIDevice& device);
}  // namespace pd1

class DALI_PDMainPage;

// The page's three tabs: the general values, the device-type 7 thresholds
// and the maker's mode byte. Each is the tab's widget and the read its tab
// runs on the page's worker. The general tab's rows are the shared gear
// page's, loaded, stored and written by the page; the other two tabs load,
// store, write and enable their own controls for the page.
class DALI_PDGeneralPanel : public QWidget {
public:
    // The tab's widget, on the tab widget parent; the gear rows are the
    // page's (the shared DALI-1 gear page), moved into this tab: one set of
    // group, scene and level rows for every DALI-1 gear page, so that their
    // texts and edit rules are written once.
    DALI_PDGeneralPanel(DALI_PDMainPage* page, QWidget* parent);
    // The gear block (groups, physical minimum, scenes, levels, fades):
    // true when any of it answered; skipped names what did not.
    static bool read_from_device(CDALIDevice& device, DALIPD_DeviceSettings& s,
                                 const dali1_gear_core::progress_step& step, std::wstring& skipped);
    // After the shared rows were loaded from the working copy: the
    // system-failure choice, MIN's range (from the physical minimum while
    // the gear dims as device type 4) and the MAX and MIN rows only where
    // they are written.
    void load_from_settings();
    // The shared rows and the system-failure choice into the working copy;
    // false when the rows' own checks refuse them.
    bool store_to_settings();
    // The gear block from the working copy; false when a step failed.
    bool write_to_device();
    void disable_controls();
    void enable_controls();

private:
    // The system-failure choice: shown on the devices that have the level,
    // enabled once it was read.
    void show_system_failure();
    void follow_max_min_rows();
    // Box 2056 and its MIN, MAX, power-on and fade rows (label, trackbar,
    // edit and unit).
    void set_parameter_rows_enabled(bool enabled);
    DALI_PDMainPage* page_;
};

class DALI_PDDT7SettingsPage : public QWidget {
public:
    // The thresholds box with its four rows and "No dimensions", on the tab
    // widget parent; page is the owning page.
    DALI_PDDT7SettingsPage(DALI_PDMainPage* page, QWidget* parent);
    // The four thresholds (known only when all four answered), then the
    // switch status, gear type and error hold-off time; true when the
    // thresholds are known.
    static bool read_from_device(CDALIDevice& device, DALIPD_DeviceSettings& s,
                                 const dali1_gear_core::progress_step& step);
    // From the page's working copy: known thresholds on the trackbars, the
    // box enabled only while they are known and the device's to set.
    void load_from_settings();
    // The trackbar positions into the working copy, only while the tab
    // shows them known and editable.
    void store_to_settings();
    // STORE DTR AS UP SWITCH-ON .. DOWN SWITCH-OFF THRESHOLD from the
    // working copy when the device offers the thresholds; false without a
    // device or when a store did not go out.
    bool write_to_device();
    void disable_controls();
    void enable_controls();
    // A trackbar moved: its text; the page modified.
    void on_threshold_moved(size_t k);
    // "No dimensions": the four texts and units anew.
    void on_no_dimensions_clicked();
    // The working copy's thresholds are known and the device's to set.
    bool thresholds_editable() const;

    QGroupBox* thresholds_box = nullptr;
    // Trackbars 1564, 1566, 1568 and 1570.
    std::array<CEnhancedSliderCtrl*, 4> threshold_sliders{};
    std::array<QLineEdit*, 4> threshold_edits{};
    // "%" behind each edit, empty with "No dimensions".
    std::array<QLabel*, 4> threshold_units{};
    QCheckBox* no_dimensions = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void update_threshold_text(size_t k);
    // Each unit over its slot in the box's row.
    void place_units();
    std::array<QWidget*, 4> unit_slots_{};
    DALI_PDMainPage* page_;
    bool loading_ = false;
};

class DALI_PD_DT7_QXExtPage : public QWidget {
public:
    // Box 1801 and the "Active Mode" choice, on the tab widget parent; page
    // is the owning page.
    DALI_PD_DT7_QXExtPage(DALI_PDMainPage* page, QWidget* parent);
    // The maker's bytes at bank 3 locations 3 and 4.
    static bool read_from_device(CDALIDevice& device, DALIPD_DeviceSettings& s,
                                 const dali1_gear_core::progress_step& step);
    // From the page's working copy: 1801 enabled and both choices set while
    // the mode byte is known.
    void load_from_settings();
    // The mode byte of the working copy (its maker bank grown to five
    // bytes) from the choices, while the device's settings hold the bytes.
    void store_to_settings();
    // Location 4 of bank 3 from the working copy, then the device types and
    // the levels that follow the mode asked again; false without a device
    // or when the bank write failed.
    bool write_to_device();
    void disable_controls();
    void enable_controls();
    // 1801 or a mode clicked: the page modified.
    void on_changed();

    QCheckBox* broadcast_disable = nullptr;  // 1801
    QRadioButton* mode_dt4 = nullptr;        // 1905
    QRadioButton* mode_dt7 = nullptr;        // 1906

private:
    DALI_PDMainPage* page_;
};

class DALI_PDMainPage : public dali1_gear_page<pd1_traits> {
public:
    using traits_type = pd1_traits;
    DALI_PDMainPage();
    // The page's set-up: the picture, the lamp buttons and the level to
    // send beside it, the three tab panels in the tab control 1175, the
    // dialog item ids.
    void OnInitDialog();

    void refresh_page() override;
    void read_device() override;
    // A failed read leaves the rows as it disabled them: a refresh would
    // bring back the values of the device shown before, ready to be edited.
    bool refresh_after_failed_read() const override { return false; }
    void disable_controls() override;
    void enable_controls() override;
    // Scenes not read: only the scene rows are taken out of use; the
    // parameter rows follow their own values.
    void show_scenes_unknown() override { disable_scene_rows(); }
    int do_read_device() override;
    // The current tab's values.
    int do_write_device() override;
    // The general values, the thresholds when their tab is shown, then,
    // when these were taken, the mode when its tab is shown.
    int do_write_all_device() override;
    // The tab entered lacks values of its own (or the device features).
    bool is_device_read_required() override;
    // A read skipped (offline, or nothing to read): the gear values from
    // the device object; from firmware 3.5.0 on also what such a dimmer
    // holds from the factory (all switching features, thresholds 0, the
    // maker's bytes C0 00), and the device type its mode byte gives.
    void on_read_skipped() override;

    enum tab : int { general_tab, thresholds_tab, extension_tab };
    QTabWidget* tabs = nullptr;
    DALI_PDGeneralPanel* general_panel = nullptr;
    DALI_PDDT7SettingsPage* thresholds_panel = nullptr;
    DALI_PD_DT7_QXExtPage* extensions_panel = nullptr;
    CPictureCtrl* picture = nullptr;
    // MAX, MIN, OFF and the level of the slider: one frame each to the
    // device's own address (the actual level is not shown on this page).
    void send_lamp_command(uint16_t frame_tail, bool arc_power);

protected:
    bool store_controls() override;
    int read_progress_steps() const override;
    QString scene_text(uint8_t level) const override;
    std::optional<uint8_t> scene_level(const std::wstring& text) const override;

private:
    friend class DALI_PDGeneralPanel;
    void show_picture();
};

void install_pd1_page();
