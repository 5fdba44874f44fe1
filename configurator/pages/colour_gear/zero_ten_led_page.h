#pragma once
// The page of the DALI-1 0-10 V LED interface (page kind 20): a picture,
// the three switch buttons and up to four tabs, each read and written on
// its own: the gear values ("Einstellungen"), the emergency part of the
// product with it ("DT1 Settings"), the converter settings of device type 5
// (output range, dimming curve, physical minimum, the converter's reset)
// and the maker's extension where the product and its firmware have it
// (customised range with its output test, calibration, inverted PWM).
//
// Which tabs and controls exist follows the product variant (its type
// code) and the firmware version, which the page learns with each read:
// before the first read no firmware-dependent control is offered. Every
// read first asks the product's feature word (once, while it is not
// known). A page found with plain gear settings on the device takes them
// over into the interface's settings at its first access to them.

#include <atomic>
#include <map>
#include <optional>

#include "configurator/pages/colour_gear/dali1_gear_page.h"
#include "configurator/pages/colour_gear/zero_ten_led_extension.h"

class CPictureCtrl;
class DALI0_10LE_DT1Page;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

class DALI0_10LEProperties;

// The general tab ("Einstellungen"): the page's gear rows (groups, scenes,
// MIN, MAX and power-on level, fade time and rate and, where the firmware
// keeps it, the system-failure level). The values live in the main page's
// copy and the device's settings; the tab shows, stores, reads and writes
// them for its main page.
class DALI0_10LEGeneralPage : public QWidget {
public:
    explicit DALI0_10LEGeneralPage(DALI0_10LEProperties& main_page);
    // The system-failure choice from the main page's copy (the rows are
    // shown with the main page's refresh).
    void load_from_settings();
    // The rows into the main page's copy; false (with a message) when an
    // entry is no value.
    bool store_to_settings();
    // Worker: the gear values into s; true when any of them answered (an
    // earlier read of another tab does not count). skipped names those
    // that did not.
    static bool read_from_device(CDALIDevice& device, DALI0_10LEDeviceSettings& s,
                                 const dali1_gear_core::progress_step& step, std::wstring& skipped);
    // Worker: the main page's copy to the device, what the device holds as
    // read.
    bool write_to_device();
    void disable_controls();
    void enable_controls();

private:
    DALI0_10LEProperties& main_page_;
};
// The device-type-5 tab ("DT5-Einstellungen", template 260): output range,
// dimming curve and physical minimum of the converter. Its controls are
// the main page's; the tab shows, stores, reads and writes them for its
// main page.
class DALI0_10LE_DT5Page : public QWidget {
public:
    DALI0_10LE_DT5Page(DALI0_10LEProperties& main_page, QWidget* parent);
    // The main page's copy into the controls: each group enabled while its
    // value is known.
    void load_from_settings();
    // The controls into the main page's copy (each value where it is known).
    bool store_to_settings();
    // Worker: the converter values into s; true when the range, the curve
    // or the physical minimum answered.
    static bool read_from_device(CDALIDevice& device, DALI0_10LEDeviceSettings& s,
                                 const dali1_gear_core::progress_step& step);
    // Worker: the main page's copy to the device, the values the device
    // holds as read; false when the device did not take them.
    bool write_to_device(CDALIDevice& device, const DALI0_10LEDeviceSettings& known,
                         const dali1_gear_core::progress_step& step);
    void disable_controls();
    void enable_controls();

private:
    DALI0_10LEProperties& main_page_;
};
// The maker's extension tab; its controls are the main page's. Its load,
// store, read, write and enable steps stay on the main page too: they use
// the page's output-range tests and the poll that pauses for the page's
// own I/O, which a tab class of its own would only reach back for.
class DALI0_10LE_QXExtPage : public QWidget {
public:
    using QWidget::QWidget;
};

class DALI0_10LEProperties : public dali1_gear_page<led_0_10_traits> {
    friend class DALI0_10LEGeneralPage;
    friend class DALI0_10LE_DT5Page;

public:
    using traits_type = led_0_10_traits;
    DALI0_10LEProperties();

    // The working copy the tabs edit and Write sends: replaced by the
    // device's settings after a read, copied into them after a write.
    DALI0_10LEDeviceSettings& working_settings() { return page_copy; }
    const DALI0_10LEDeviceSettings& working_settings() const { return page_copy; }

    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    void on_read_skipped() override;
    bool is_device_read_required() override;
    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;

    // The tabs, in their order; a tab the device does not have is hidden.
    // The framework's current_tab holds one of these: with the order fixed,
    // a tab's place names it as firmly as its key (tab_key) would.
    enum tab : int { general_tab, dt1_tab, dt5_tab, extension_tab };
    QTabWidget* tabs = nullptr;
    CPictureCtrl* picture = nullptr;
    // The product variant of the device last read (0 before).
    int part = 0;
    // Whether the page's own read or write runs now (the extension tab's
    // status poll then stays off the bus).
    bool busy() const { return operation_running(); }
    // The firmware-dependent controls: 0 the extension tab, 1 the choice of
    // 0-10 V or 1-10 V, 2 inverted PWM, 3 the system-failure level. None
    // is offered before the device's version is known from a read.
    enum control : int { extension_control, range_control, invert_pwm_control, system_failure_control };
    bool control_supported(int control) const;
    // The tabs the device has, as the tab widget shows them.
    QStringList tab_titles() const;
    // The key of each tab the device has (1 general, 2 device type 5, 3 the
    // maker's extension, 4 emergency) to its index among the tabs shown.
    // The tab widget holds all four tabs in a fixed order and hides the ones
    // a device lacks, so the keys are worked out from what is shown.
    std::map<int, int> tab_keys() const;
    static int tab_key(int which);
    void update_picture();
    void take_part(const CDALIDevice& device);
    // A page bound to another device leaves the last one's calibration
    // poll and status behind.
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;

    // Widgets within the page's tabs: Qt destroys them with the page.
    DALI0_10LEGeneralPage* general_page = nullptr;
    DALI0_10LE_DT5Page* dt5_page = nullptr;
    DALI0_10LE_QXExtPage* extension_page = nullptr;
    DALI0_10LE_DT1Page* emergency_tab = nullptr;
    // Device type 5. The customised range is shown, never chosen.
    QGroupBox* dt5_box = nullptr;
    QWidget* dt5_values = nullptr;
    QGroupBox* range_box = nullptr;
    QGroupBox* curve_box = nullptr;
    QLabel* physical_min_label = nullptr;
    QRadioButton* range_0_10 = nullptr;
    QRadioButton* range_1_10 = nullptr;
    QRadioButton* range_customised = nullptr;
    QRadioButton* curve_logarithmic = nullptr;
    QRadioButton* curve_linear = nullptr;
    QSlider* physical_min_slider = nullptr;
    QLineEdit* physical_min_edit = nullptr;
    QPushButton* reset_converter = nullptr;
    // "Reset settings": asked first; RESET CONVERTER SETTINGS as a bus
    // action, then the page reads the device again.
    void reset_converter_settings();

    // The maker's extension: the customised output range with its tests,
    // the automatic calibration and the inverted PWM output.
    QGroupBox* extension_box = nullptr;
    QGroupBox* custom_range_box = nullptr;
    QCheckBox* custom_range_enable = nullptr;
    QSlider* custom_min_slider = nullptr;
    QLineEdit* custom_min_edit = nullptr;
    QPushButton* test_min = nullptr;
    QSlider* custom_max_slider = nullptr;
    QLineEdit* custom_max_edit = nullptr;
    QPushButton* test_max = nullptr;
    QGroupBox* calibration_box = nullptr;
    QCheckBox* calibration_enable = nullptr;
    QLabel* calibration_status_text = nullptr;
    QCheckBox* calibration_poll = nullptr;
    QPushButton* calibration_button = nullptr;
    QCheckBox* invert_pwm = nullptr;
    QTimer* calibration_timer = nullptr;
    // The last calibration status read (none: not known).
    std::optional<int> calibration_status;
    // Whether the product and its firmware have the extension.
    bool extension_offered() const;
    // One tick of the status poll; "Start calibration" as a bus action.
    void poll_calibration_status();
    void toggle_calibration();
    // "Test": the output test dialog, then the tested value is kept.
    void run_output_test(DALI0_10LE_OutputTestDialog::limit which);

protected:
    // Scenes not read: their rows are disabled and emptied, not left as they
    // stand: the page serves the next device of its kind too, and ticks and
    // levels left standing would show, and store into this device's
    // settings, the scenes of the device shown before.
    // A node of type code 254 leaves its scene rows as they stand.
    bool keeps_scene_rows() const override
    {
        const std::shared_ptr<CDALIDevice> device = get_device();
        return device && device->type == 254;
    }
    bool store_controls() override;
    // The page shows what a read or a write the gear took brought: a read
    // that failed leaves the controls off (the copy may hold another gear
    // of this kind, shown before), and a write that failed leaves the tab
    // as the user left it, still marked as changed.
    bool refresh_after_failed_read() const override { return false; }
    bool refreshes_after_failed_write() const override { return false; }
    int ask_save_changes() override;
    int read_progress_steps() const override;
    int write_progress_steps() const override { return 22; }
    settings_t* adopt_settings(CDALIDevice& device) const override;
    // Scenes in whole percent.
    QString scene_text(uint8_t level) const override;
    std::optional<uint8_t> scene_level(const std::wstring& text) const override;
    // Runs the output test dialog (modal).
    virtual int exec_output_test(DALI0_10LE_OutputTestDialog& dialog);

private:
    void build_dt5(QWidget* tab);
    void build_extension(QWidget* tab);
    void show_tabs();
    void show_system_failure();
    void show_extension();
    void enable_extension(bool on);
    void show_calibration_status();
    void store_extension();
    // The worker's steps of one tab; true when the tab was read or written.
    bool read_tab(int which, CDALIDevice& device, settings_t& s, std::wstring& skipped);
    bool has_tab(int which) const;
    bool loading_tab_ = false;
    // The device whose version a read or a skipped read gave (0: none).
    std::atomic<uint32_t> version_device_{0};
    // Set by the worker: the calibration status read and the minimum the
    // product applies after a write.
    std::optional<int> read_status_;
    // Whether the read asked for the status (an empty status then means
    // that it did not answer).
    bool read_asked_status_ = false;
    std::optional<uint16_t> applied_minimum_;
};
