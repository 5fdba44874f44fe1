#pragma once
// The page of the DALI-1 switching gear (device type 7): three buttons that
// switch the device, and three tabs, each read and written on its own: the
// gear parameters, the four switching thresholds with the poll of the
// virtual dim level, and, for devices with the maker's extension, its
// broadcast option. Every read first asks the device-type-7 features and
// the maker's capability word; the read of all devices reads every tab.
//
// The thresholds are editable and written only by gear whose features
// offer them. The poll stores the actual level in the DTR and asks the DTR
// back as one bus action, so no other sequence's DTR falls between the two
// frames.

#include <array>
#include <optional>
#include <string>

#include "configurator/pages/colour_gear/dali1_gear_page.h"
#include "configurator/pages/colour_gear/dt7/dt7_steps.h"

class CEnhancedSliderCtrl;
class CPictureCtrl;
class QRadioButton;
class QTabWidget;
class QTimer;

class DALI_DT7MainPage;

// The page's three tabs: the gear parameters ("Einstellungen"), the
// switching thresholds ("DT7-Einstellungen") and the maker's extension.
// The gear parameters' controls and bus steps are the main page's (the
// DALI-1 gear rows every gear page of this kind shares, so that load,
// store and the enable rules are written once); the
// thresholds tab holds its four sliders and value texts, shows the device's
// thresholds and stores into the main page's copy.
class DALIDT7GeneralPage : public QWidget {
public:
    using QWidget::QWidget;
    // Worker side: the gear parameters (dt7_steps).
    static bool read_gear_parameters(CDALIDevice& device, DALIDT7_DeviceSettings& s,
                                     const dt7_steps::device_features& features, const dt7_steps::progress_step& step,
                                     std::wstring& skipped)
    {
        return dt7_steps::read_gear_parameters(device, s, features, step, skipped);
    }
    static bool write_gear_parameters(CDALIDevice& device, const DALIDT7_DeviceSettings& values,
                                      const DALIDT7_DeviceSettings& known, const dt7_steps::device_features& features,
                                      const dt7_steps::progress_step& step, std::wstring& failed)
    {
        return dt7_steps::write_gear_parameters(device, values, known, features, step, failed);
    }
};
class DALI_DT7SettingsPage : public QWidget {
public:
    DALI_DT7SettingsPage(DALI_DT7MainPage& main_page, QWidget* parent) : QWidget(parent), main_page_(main_page) {}
    // From the device's settings (not the working copy): unknown
    // thresholds turn the list off (and clear the poll box); otherwise the
    // four sliders with their texts, the list on only when the gear's
    // feature bits offer the thresholds.
    void load_from_settings();
    // The four slider positions into the copy's thresholds (only when they
    // can be edited: the write sends no others).
    void store_to_settings();
    // The list off, the poll box cleared.
    void disable_controls();
    void enable_controls();
    // Worker side: the four thresholds (dt7_steps).
    static bool read_thresholds(CDALIDevice& device, DALIDT7_DeviceSettings& s, const dt7_steps::progress_step& step)
    {
        return dt7_steps::read_thresholds(device, s, step);
    }
    static bool write_thresholds(CDALIDevice& device, const DALIDT7_DeviceSettings& values,
                                 const DALIDT7_DeviceSettings& known, const dt7_steps::progress_step& step)
    {
        return dt7_steps::write_thresholds(device, values, known, step);
    }

    // Up switch-on, up switch-off, down switch-on, down switch-off
    // (1564, 1566, 1568, 1570) and their read-only value texts.
    std::array<CEnhancedSliderCtrl*, 4> threshold_sliders{};
    std::array<QLineEdit*, 4> threshold_edits{};

private:
    void enable_list(bool enable);
    DALI_DT7MainPage& main_page_;
};
// The maker's extension tab: check box 1801 "Disable Broadcast for Arc
// Power and Config Commands", bit 4 of the main page's copy of bank 4 cell 3,
// offered when the gear has the extension (feature 131), reports the option
// (bank 3 cell 7 bit 4) and the option was read.
class DALI_DT7_QXExtPage : public QWidget {
public:
    DALI_DT7_QXExtPage(DALI_DT7MainPage& main_page, QWidget* parent);
    // Offered: 1801 enabled and checked by bit 4; else disabled, its check
    // state left as it is.
    void load_from_settings();
    // Offered: bit 4 of the copy's option word from 1801, the other bits kept.
    void store_to_settings();
    void disable_controls();
    void enable_controls();
    // Worker side: bank 4 cells 3 and 4 into the settings (nothing read while
    // the capability word is not known); bank 4 cell 3 of the copy written
    // (nothing, and success, when the option is not offered).
    bool read_maker_options(CDALIDevice& device, DALIDT7_DeviceSettings& s, const dt7_steps::progress_step& step);
    bool write_maker_options(CDALIDevice& device, const DALIDT7_DeviceSettings& known);
    QCheckBox* broadcast_disable = nullptr;

private:
    bool available() const;
    DALI_DT7MainPage& main_page_;
};

class DALI_DT7MainPage : public dali1_gear_page<dt7_traits> {
public:
    using traits_type = dt7_traits;
    DALI_DT7MainPage();

    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;
    int do_read_device() override;
    int do_write_device() override;
    void on_read_skipped() override;
    bool is_device_read_required() override;
    // A write the gear did not take leaves the controls as the user left
    // them, still marked as changed.
    bool refreshes_after_failed_write() const override { return false; }
    // The page shows its copy of what the last good read brought.
    bool refresh_after_failed_read() const override { return false; }
    // The page answers its unsaved edits, as every gear page does: a page
    // that answered none would be left, and its edits dropped, without
    // the question whether to write them.
    bool is_modified() const override { return gear_levels_page::is_modified(); }

    // The page device's switching-gear settings (see device_settings()).
    DALIDT7_DeviceSettings& get_dt7_settings() const { return device_settings(); }
    // The working copy the tabs edit and a write sends.
    DALIDT7_DeviceSettings& working_settings() { return page_copy; }
    const DALIDT7_DeviceSettings& working_settings() const { return page_copy; }

    // What the catalogue says the page's device has.
    virtual dt7_steps::device_features device_features() const;
    // Worker side: the device-type-7 features and the maker's capability
    // word (dt7_steps).
    static void read_dt7_features(CDALIDevice& device, DALIDT7_DeviceSettings& s,
                                  const dt7_steps::device_features& features)
    {
        dt7_steps::read_dt7_features(device, s, features);
    }

    // The device's picture (switching gear of the maker's types), else the
    // family's picture.
    CPictureCtrl* picture = nullptr;
    void update_picture();
    // The picture follows the read before its message is shown.
    void on_read_result() override { update_picture(); }

    QTabWidget* tabs = nullptr;
    enum tab : int { general_tab, thresholds_tab, extension_tab };
    DALIDT7GeneralPage* general_page = nullptr;
    DALI_DT7SettingsPage* thresholds_page = nullptr;
    DALI_DT7_QXExtPage* extension_page = nullptr;
    // Whether the page's own read or write runs now (the poll of the
    // virtual level then stays off the bus).
    bool io_in_progress() const { return operation_running(); }

    QGroupBox* thresholds_box = nullptr;
    QCheckBox* no_dimensions = nullptr;
    QCheckBox* poll_level = nullptr;
    QCheckBox* broadcast_disable = nullptr;
    QLabel* virtual_level = nullptr;
    QTimer* level_timer = nullptr;
    // One poll step (the timer's tick).
    void poll_virtual_level();

protected:
    bool store_controls() override;
    int read_progress_steps() const override;
    int write_progress_steps() const override { return 22; }
    // Unknown scenes turn off the scene rows alone: the groups, the levels
    // and the system-failure choice keep what their own values give them.
    void show_scenes_unknown() override { disable_scene_rows(); }
    // Scenes in whole percent.
    QString scene_text(uint8_t level) const override;
    std::optional<uint8_t> scene_level(const std::wstring& text) const override;

private:
    void show_system_failure();
    friend class DALI_DT7SettingsPage;
    friend class DALI_DT7_QXExtPage;
    void update_threshold_text(size_t k);
    bool thresholds_editable() const;
    std::vector<QWidget*> threshold_controls_;
};
