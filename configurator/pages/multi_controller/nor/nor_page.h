#pragma once
// The page of the "Dad" LED drivers (page kind 25): five tabs over the
// family's settings, each reading and writing only its own values.
//
//   0 "DALI DT0"                     DALINorDT0Page: groups (written at once), scenes, levels, fades
//   1 "CLO&&OTL"                     DALICLO_OTLPage: constant light, LED lifetime and operating time
//   2 "Bewegungssensor"              DALI_Nor_CorridorPage: the corridor function's three steps
//   3 "Notlichtbetrieb"              DALI_Nor_EmergencyPage: DC detection or bus failure and their levels
//   4 "Weitere Geräteeinstellung "   DALI_Nor_AdditionalSettingsPage: push-button dimming
//
// Read reads the groups and the tab shown (every tab in a bus-wide read-all);
// Write stores and writes the tab shown. A tab change with unsaved edits
// asks whether to write them, and the new tab is read before it is shown.
// The device password (the DC settings, the lamp-time reset) is asked when
// it is needed, used for that one exchange and wiped.

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panels.h"

class CPictureCtrl;
class DALINor_DeviceSettings;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimeEdit;

namespace nor_page {

inline constexpr int tab_count = 5;
inline constexpr int first_panel_id = 25001;  // 25001..25005, the tabs in order
enum tab : int { dt0 = 0, clo = 1, corridor = 2, emergency = 3, further = 4 };
// The corridor tab's picture.
inline constexpr int corridor_picture = 678;

// Progress steps of a read by the tab shown.
int read_steps(int tab);

// The texts beside the sliders: a level ("MASK" above 254, percent with
// three decimals below 2 %, else two), a fade time ("no fade" for 0), the
// constant light intensity (position / 256 * 100).
std::wstring level_text(int level);
std::wstring fade_text(int code);
std::wstring intensity_text(int position);
// A scene entry: a whole number 0..100 (limited) as an arc level; 255 when
// the text is no whole number.
uint8_t scene_entry_level(const std::wstring& text);
// The LED lifetime entry in hours as units of 500 hours (0..255); none for
// a text that is no whole number.
std::optional<uint8_t> lifetime_units(const std::wstring& text);

}  // namespace nor_page

// The password dialog (dialog 285): at most 49 characters are taken.
class DALINorPasswordDialog : public QDialog {
public:
    static constexpr int template_id = 285;
    explicit DALINorPasswordDialog(QWidget* parent = nullptr);
    // The themed dialog background.
    void OnInitDialog();
    // OK: at most 49 characters of 1698 as narrow characters into the
    // password (empty for an empty edit), then the dialog ends with OK.
    void OnOK();
    ~DALINorPasswordDialog() override;
    // Hands the password over; the dialog keeps no copy.
    std::string take_password();
    QLineEdit* edit = nullptr;  // 1698
    void accept() override;

private:
    std::string password_;
};

// What a tab offers its page: load and store (the page's edit copy), and
// disable/enable; the page runs its read and write. A tab loads from the
// edit copy too: the framework sets it from the device's settings after
// every read, so a tab shows what was read, and after a failed write the
// user's edits rather than values the device does not hold.
class nor_tab : public panel_base {
public:
    nor_tab(CommonDeviceMainPage* page, QWidget* parent, int index);
    int get_subpage_id() const override { return nor_page::first_panel_id + index; }
    const int index;

protected:
    DALINor_DeviceSettings* edit() const;
    void changed();
    bool loading_ = false;
};

class DALINorDT0Page : public nor_tab {
public:
    DALINorDT0Page(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    std::array<QCheckBox*, 16> groups{};         // 2040..2055
    std::array<QCheckBox*, 16> scene_boxes{};    // 1018 + 3n
    std::array<QLineEdit*, 16> scene_edits{};    // 1019 + 3n
    std::array<QLabel*, 16> scene_units{};       // 1020 + 3n, "%"
    QSlider* min_level = nullptr;                // 2070
    QSlider* max_level = nullptr;                // 2071
    QSlider* power_on = nullptr;                 // 2072
    QSlider* fade_time = nullptr;                // 2074
    QSlider* fade_rate = nullptr;                // 2075
    std::array<QLineEdit*, 5> slider_texts{};    // 1212, 1069, 1075, 1080, 1083

private:
    void show_scene(int n);
    void scene_clicked(int n);
    void group_clicked();
    void update_texts();
    QWidget* group_box_ = nullptr;
    QWidget* scene_box_ = nullptr;
    QWidget* parameter_box_ = nullptr;  // 2056
    std::array<QWidget*, 5> rows_{};
};

class DALICLO_OTLPage : public nor_tab {
public:
    DALICLO_OTLPage(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    // "LED-Brenndauer zurücksetzen": the password, then the reset on the bus
    // behind the progress dialog; the page reads again after it.
    void reset_operating_time();

    QCheckBox* constant_light = nullptr;    // 1580
    QCheckBox* optical_feedback = nullptr;  // 1581
    QSlider* intensity = nullptr;           // 1689
    QLineEdit* intensity_text = nullptr;    // 1690
    QLineEdit* lifetime = nullptr;          // 1567
    QLineEdit* operating_hours = nullptr;   // 1565
    QPushButton* reset = nullptr;           // 1695
    // Replaced by tests: asks the password; false on Cancel.
    std::function<bool(std::string&)> ask_password;

private:
    QWidget* clo_box_ = nullptr;
    QWidget* hours_box_ = nullptr;
};

class DALI_Nor_CorridorPage : public nor_tab {
public:
    DALI_Nor_CorridorPage(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    CPictureCtrl* picture = nullptr;     // 1983
    QCheckBox* active = nullptr;         // 1723
    std::array<QSlider*, 3> fades{};     // 1699, 1709, 1718
    std::array<QSlider*, 3> levels{};    // 1703, 1712, 1721
    std::array<QSlider*, 2> times{};     // 1706, 1715
    std::array<QTimeEdit*, 2> pickers{}; // 1735, 1736
    std::array<QLineEdit*, 6> texts{};   // fade and level texts

private:
    void update_texts();
    void picker_changed(int n);
};

class DALI_Nor_EmergencyPage : public nor_tab {
public:
    DALI_Nor_EmergencyPage(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    QRadioButton* dc_detection = nullptr;   // 1727
    QRadioButton* bus_failure = nullptr;    // 1728
    QSlider* dc_level = nullptr;            // 1730
    QLineEdit* dc_text = nullptr;           // 1731
    QSlider* failure_level = nullptr;       // 1732
    QLineEdit* failure_text = nullptr;      // 1704

private:
    void update_groups();
    void update_texts();
    // Both radios and the two level rows, except the DC row's unit: the
    // tab itself stays enabled.
    void set_controls_enabled(bool enabled);
    QWidget* dc_row_ = nullptr;
    QWidget* failure_row_ = nullptr;
};

class DALI_Nor_AdditionalSettingsPage : public nor_tab {
public:
    DALI_Nor_AdditionalSettingsPage(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    QCheckBox* push_button_dimming = nullptr;  // 1580
};

// The working copy the tabs store into and the writes send from is the main
// page's edit copy (made on a read, handed to the device's settings after a
// write that went through); the tabs' bus work is in nor_bus, run on the
// page's worker, so that no widget is touched off the user-interface thread.
class DALI_NorMainPage : public CommonDeviceMainPage {
public:
    static constexpr int page_kind = 25;
    static constexpr int template_id = 282;
    explicit DALI_NorMainPage(QWidget* parent = nullptr);
    ~DALI_NorMainPage() override;

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // The tab pages stand 5 pixels in from the tab control's left edge and
    // 1.8 times the height of "|Qjf|" (in the picture library's font) and 5
    // pixels down from its top.
    QPoint tab_panel_offset(const DeviceSubpageInterface&) const override { return text_height_offset(5, 1.8, &picture_library_font()) + QPoint(0, 5); }
    // Read, and the read when the page is shown, refresh the tabs only when
    // it succeeded: a failed read leaves the controls disabled, not loaded
    // from validity bits an earlier read of the device left behind.
    bool refresh_after_failed_read() const override { return false; }
    void bus_command(int command) override;
    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    int do_write_all_device() override { return do_write_device(); }
    void on_read_finished() override;
    // The tab captions are taken from the string table again, then the base.
    void refresh_page() override;
    bool on_tab_changing() override;
    void create_tab_subpages() override;
    // Only the tab shown stores: store_current_tab.
    bool store_all_subpages() override;
    // The shown tab's store into the edit copy.
    bool store_current_tab();

    // The device's settings; std::runtime_error "missing selected device"
    // or "missing device settings".
    DALINor_DeviceSettings& get_nor_settings() const;
    // Whether the device takes the password: bank 5 is opened, the
    // characters are written one location each and the bank is locked
    // again; false without a device or for an empty password. Bus work:
    // the caller holds the bus's token.
    bool check_device_password(const std::string& password) const;
    // The index of the tab shown (the one a tab change leaves).
    int shown_tab() const;
    nor_tab* tab_panel(int index) const;
    void select_tab(int index);

    // Replaced by tests: asks the password; false on Cancel.
    std::function<bool(std::string&)> ask_password;

protected:
    void on_read_skipped() override;

private:
    void reread();
    int tab_to_read_ = 0;
    // The tab a tab change reads before it is shown; -1: the tab shown.
    int tab_being_opened_ = -1;
    bool switching_ = false;
    // Typed for the write running now, wiped after it.
    std::string password_;
};

// Opens the password dialog; false on Cancel.
bool ask_nor_password(QWidget* parent, std::string& password);

// Whether the page serves the device: DALI gear with the family's settings.
bool is_nor_device(CDALIDevice& device);

void install_nor_pages();
