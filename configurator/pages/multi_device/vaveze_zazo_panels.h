#pragma once
// The tab panels of the VavezeZazo horticulture luminaire: the lamp
// parameters of bank 2 with the power setting of bank 3 (sub-page 5), and
// the status panel with identification, live values, counters, the gear
// status, the PSU alarms and the unit, alarm, counter and firmware commands
// (sub-page 4).

#include <QDialog>

#include <array>
#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"

#include "configurator/ui/shared_picture.h"

class CPictureCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class VavezeZazoDeviceSettings;
class DALIVavezeZazoIO;

// The settings when they are the horticulture luminaire's, else null. It
// takes the settings, not the device: the panels pass the page's edit copy,
// which is not the device's own settings object.
VavezeZazoDeviceSettings* get_vavezezazo_settings(BaseDeviceSettings* settings);

// One lamp parameter: a bank-2 cell shown as cell x scale; 0 is always
// accepted, any other value must lie in low..high.
struct vaveze_zazo_parameter {
    const char* name;
    const wchar_t* label;
    const wchar_t* unit;  // empty: no unit
    uint8_t cell;
    int scale;
    int low;
    int high;
    const wchar_t* message;
};
const std::vector<vaveze_zazo_parameter>& vaveze_zazo_parameters();

class VavezeZazoPanel : public subpage<VavezeZazoPanel, 5> {
public:
    VavezeZazoPanel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    // The rows are stored in table order, the power setting last; the first
    // row that fails leaves its message in the page's store errors and ends
    // the store: the rows before it keep their new values, the rows after
    // it are not stored.
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    QLineEdit* field(const std::string& name) const;
    QLineEdit* power_field() const { return power_; }

private:
    struct row {
        const vaveze_zazo_parameter* parameter;
        QLabel* label;
        QLineEdit* edit;
        QLabel* unit;
    };
    void set_row_enabled(row& r, bool on);
    std::vector<row> rows_;
    row power_row_{};
    QLineEdit* power_ = nullptr;
    bool loading_ = false;
};

// The dialog behind "Clear Counters…": bit 0x01 Plug-In Time, 0x02 Lamp ON
// Time, 0x04 Starts Count, 0x10 Peak Temperature.
class VavezeZazoCountersSelectDialog : public QDialog {
public:
    static constexpr int dialog_id = 463;
    explicit VavezeZazoCountersSelectDialog(QWidget* parent = nullptr);
    uint32_t flags = 0;
    // "Clear selected": false (with the message) when nothing is ticked.
    bool accept_selection();
    std::array<QCheckBox*, 4> boxes{};
    QPushButton* clear_button = nullptr;
    // The text of the last refusal (also shown in a message box).
    std::wstring refusal;
};

// The status panel's indicator pictures, 16 x 16: alarm (true) or gear
// status bit; state 1 set, 0 clear, -1 not known. Empty without the
// program's pictures.
inline constexpr int indicator_size = 16;
shared_picture vaveze_zazo_indicator_picture(bool alarm, int state);

class VavezeZazoIndicatorsPanel : public subpage<VavezeZazoIndicatorsPanel, 4> {
public:
    static constexpr int poll_period_ms = 2000;
    VavezeZazoIndicatorsPanel(CommonDeviceMainPage* page, QWidget* parent);
    ~VavezeZazoIndicatorsPanel() override;

    void load_from_settings(int context) override;
    void show(bool on) override;

    // One poll: alarms, live values, status and actual level under the
    // bus's token on a worker (a tick while the token is held is skipped).
    void poll();
    void clear_alarms();
    // The counters chosen in the dialog (tests call it with the flags).
    void clear_counters(uint32_t flags);
    void enable_unit();
    void disable_unit();
    void update_firmware();
    // The update from the chosen HEX file, after the user's Yes.
    void update_firmware_from(const std::wstring& file);
    // The updater's pauses and the wait before the progress dialog closes
    // (unset: real time).
    std::function<void(std::chrono::milliseconds)> firmware_pause;

    // Indicator state: 1 set, 0 clear, -1 not known.
    int alarm_state(int index) const { return alarm_state_[size_t(index)]; }
    int status_state(int bit) const { return status_state_[size_t(bit)]; }
    QLineEdit* value_field(const std::string& name) const;
    // Alarm indicators in the order of alarm_state, status by bit.
    CPictureCtrl* alarm_indicator(int index) const { return alarms_[size_t(index)]; }
    CPictureCtrl* status_indicator(int bit) const { return status_[size_t(bit)]; }
    QCheckBox* poll_box() const { return poll_box_; }
    QPushButton* enable_button() const { return enable_; }
    QPushButton* disable_button() const { return disable_; }
    QTimer* timer() const { return timer_; }
    // Set once an action's outcome was shown (tests wait for it).
    int finished_actions = 0;
    // The last message shown by a command.
    std::wstring last_message;

private:
    void show_alarms(const VavezeZazoDeviceSettings& s);
    void show_status();
    void show_values(const VavezeZazoDeviceSettings& s);
    void update_timer();
    // Shown (also with its tab or page) the panel polls when the box is
    // ticked; hidden it stops at once, not only at its next tick.
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void report(bool ok, const std::wstring& io_message, const wchar_t* failure);
    // One command on a worker; on success the device's `cells` of bank 2 are
    // copied to the page's settings and `show_copied` shows them; then the
    // failure (if any) is reported and, with `reload`, the panel reloaded.
    void run_command(const char* title, std::function<bool(DALIVavezeZazoIO&, CDALIDevice&)> command,
                     std::vector<uint8_t> cells, const wchar_t* failure,
                     std::function<void(const VavezeZazoDeviceSettings&)> show_copied, bool reload);
    VavezeZazoDeviceSettings* page_settings() const;

    std::vector<std::pair<std::string, QLineEdit*>> fields_;
    std::array<CPictureCtrl*, 13> alarms_{};
    std::array<CPictureCtrl*, 8> status_{};
    std::array<int, 13> alarm_state_{};
    std::array<int, 8> status_state_{};
    QPushButton *clear_alarms_ = nullptr, *clear_counters_ = nullptr, *enable_ = nullptr, *disable_ = nullptr,
                *update_ = nullptr;
    QCheckBox* poll_box_ = nullptr;
    QTimer* timer_ = nullptr;
    // Wait cursors shown for commands still on the bus; a panel destroyed
    // before their outcome takes them back.
    int wait_cursors_ = 0;
};
