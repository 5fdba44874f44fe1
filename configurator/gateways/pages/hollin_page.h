#pragma once
// The multi-line gateway's page as plain Qt widgets: identity, the network
// settings, clock and gear power dialogs, and the tabs: DALI commands sent
// through the gateway, the general panel's
// line polling, the zones grid, the trigger/action groups, the emergency devices and the circadian
// curve; Read and Write. Reads and writes run on a worker thread that holds
// the bus's I/O token, behind a window with progress and Cancel.

#include <QWidget>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>
#include <QImage>
#include <memory>
#include <thread>

#include "configurator/gateways/pages/hollin_page_logic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class DALIHollinEMDevicesPanel;
class DALIHollinSensorsPanel;
class DALIHollinActionPanel;
class DALIHollinTriggerActionsPanel;
class DALIHollinCircadianConfigPanel;
class DALIHollinSchedulesPanel;

class DALIHollinPage : public QWidget {
    Q_OBJECT
public:
    DALIHollinPage(std::shared_ptr<CDALIDevice> node, QWidget* parent = nullptr);
    ~DALIHollinPage() override;

    hollin_page_logic& logic() { return logic_; }
    // Controls from the edit copy, and back.
    void load();
    void store();
    bool busy() const { return running_; }
    QString status_text() const;

    void start_read();
    void start_write();
    void open_network_settings();
    void open_clock();
    void open_power_ratings();
    void open_firmware_update();
    // The read when the page is shown for a selected gateway: a gateway
    // whose settings hold read data is not read again while the bus is
    // blocked or "Read devices on selection" is off (Read reads).
    // False when it read nothing.
    bool read_on_selection();
    // Edits of the zones, schedules or trigger/actions not yet written.
    bool has_changes();
    // Leaving the page: with changes, asks whether to write them first.
    bool query_close();
    bool firmware_notice_shown() const;
    QString firmware_notice_tooltip() const;
    QLabel* picture() const { return picture_; }
    QPushButton* firmware_button() const { return firmware_button_; }

    // One tick of the shown clock (the timer's, every second): the clock
    // advances by a second and is read from the gateway on every eleventh.
    void clock_tick();
    QString date_text() const;
    QString time_text() const;
    bool clock_running() const;
    // A read of the gateway's clock is under way.
    bool clock_read_running() const { return clock_reading_; }
    QPushButton* write_button() const { return write_; }

    QTabWidget* tabs() const { return tabs_; }
    DALIHollinActionPanel* commands_panel() const { return commands_; }
    DALIHollinTriggerActionsPanel* trigger_actions_panel() const { return triggers_; }
    DALIHollinSensorsPanel* sensors_panel() const { return sensors_; }
    DALIHollinEMDevicesPanel* em_panel() const { return em_; }
    DALIHollinCircadianConfigPanel* circadian_panel() const { return circadian_; }
    DALIHollinSchedulesPanel* schedules_panel() const { return schedules_; }
    QPushButton* network_button() const { return network_; }
    QPushButton* clock_button() const { return clock_; }

signals:
    void finished(bool ok);

private:
    void run(bool write);
    void done(const hollin_page_logic::outcome& o, bool write);
    // The clock may be read: the gateway is online and sending is not
    // blocked for the program.
    bool clock_reachable() const;
    void show_clock();
    void show_firmware_notice();
    void wait_clock_read();
    void clock_read_done(bool ok);

    hollin_page_logic logic_;
    QLabel* address_ = nullptr;
    QLabel* article_ = nullptr;
    QLabel* serial_ = nullptr;
    QLabel* firmware_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* time_ = nullptr;
    class QTimer* clock_timer_ = nullptr;
    int clock_ticks_ = 0;
    std::atomic<bool> clock_reading_{false};
    std::thread clock_worker_;
    QPushButton* read_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* network_ = nullptr;
    QPushButton* clock_ = nullptr;
    QPushButton* power_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* zones_tab_ = nullptr;
    DALIHollinActionPanel* commands_ = nullptr;
    DALIHollinTriggerActionsPanel* triggers_ = nullptr;
    DALIHollinSensorsPanel* sensors_ = nullptr;
    DALIHollinEMDevicesPanel* em_ = nullptr;
    DALIHollinCircadianConfigPanel* circadian_ = nullptr;
    DALIHollinSchedulesPanel* schedules_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* notice_ = nullptr;
    QPushButton* firmware_button_ = nullptr;
    std::array<QCheckBox*, 4> polling_{};
    std::array<std::array<QComboBox*, 4>, 15> zones_{};
    std::atomic<bool> running_{false};
    // The last read failed: Write stays off until a read succeeds.
    bool read_failed_ = false;
};

struct hollin_firmware_version {
    int major = 0, minor = 0, build = 0;
    auto operator<=>(const hollin_firmware_version&) const = default;
};
// The notice shown beside the firmware version: true when the catalogue
// knows a newer firmware than the gateway's.
bool hollin_firmware_is_newer(const std::optional<hollin_firmware_version>& catalogue,
                              const hollin_firmware_version& gateway);
inline constexpr const wchar_t* hollin_new_firmware_text = L"New Firmware Version is Available!";
inline constexpr const wchar_t* hollin_apply_question = L"Do you want to apply your changes ?";

// The slot through which the page framework hosts the page.
struct gateway_page_services {
    std::function<QWidget*(std::shared_ptr<CDALIDevice> node, QWidget* parent)> make_page;
    // Asked before the page is left (the frame's query_close): edits of the
    // zones, schedules or trigger/actions offer to be written first. True:
    // the page may go.
    std::function<bool(QWidget* page)> query_close;
    // The option "Read devices on selection"; unset: on.
    std::function<bool()> read_devices_on_select;
    // The device's picture for the identity header; unset: none shown.
    std::function<QImage(const CDALIDevice& node)> device_picture;
    // The sensor types "add all" gives a device on a gateway line (light 0
    // and temperature 1 for Korrel sensors, 2 and 3 for stand-alone
    // temperature sensors); unset: none.
    std::function<std::vector<uint8_t>(const CDALIDevice& device)> sensor_types;
    // The newest firmware the firmware catalogue lists for a product name;
    // unset or unknown: no notice.
    std::function<std::optional<hollin_firmware_version>(const std::wstring& product)> newest_firmware;
    // The firmware update dialog on the gateway; true when an update ran.
    std::function<bool(QWidget* parent, std::shared_ptr<CDALIDevice> node)> update_firmware;
    // The flag the library's interface selection takes (1 when the
    // program's language setting is 0); unset: 0.
    std::function<int()> interface_selection_flag;
};
gateway_page_services& gateway_page_hooks();
void install_gateway_pages();
