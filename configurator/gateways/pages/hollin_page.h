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

    // One tick of the shown clock (the timer's, every second): the clock
    // advances by a second and is read from the gateway on every eleventh.
    void clock_tick();
    QString date_text() const;
    QString time_text() const;
    bool clock_running() const;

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
    void done(const hollin_page_logic::outcome& o);
    void show_clock();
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
    std::array<QCheckBox*, 4> polling_{};
    std::array<std::array<QComboBox*, 4>, 15> zones_{};
    std::atomic<bool> running_{false};
};

// The slot through which the page framework hosts the page.
struct gateway_page_services {
    std::function<QWidget*(std::shared_ptr<CDALIDevice> node, QWidget* parent)> make_page;
    // The flag the library's interface selection takes (1 when the
    // program's language setting is 0); unset: 0.
    std::function<int()> interface_selection_flag;
};
gateway_page_services& gateway_page_hooks();
void install_gateway_pages();
