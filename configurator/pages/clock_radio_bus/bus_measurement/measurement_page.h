#pragma once
// The bus measurement page (62) of a bus node: while it is the active tab a
// worker polls the interface every 250 ms (skipping a tick while another
// operation holds the bus) and tells the page which values changed; five
// panels show the cache: status (180), utilisation (181), voltage with its
// gauge (182), signal integrity (183) and the current tests (184). Values the
// interface has not given show as "–" and count neither as warning nor error.

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "configurator/adapters/polling_adapters.h"
#include "configurator/pages/clock_radio_bus/bus_measurement/measurements_io.h"
#include "configurator/pages/framework/panels.h"

class CDALINetwork;
class QLabel;
class QPushButton;

// 0 normal, 1 warning, 2 error, by the bound list (values at or above a bound).
struct value_band {
    int band;
    int state;
};
value_band voltage_band(uint16_t millivolts);
value_band utilisation_band(uint16_t permyriad);
// "a.bV", or "–" for an absent value.
std::wstring volts_text(uint16_t millivolts);
std::wstring percent_of_text(uint32_t part, uint32_t total);
// The current panel's reserve text from the load test.
std::wstring current_reserve_text(const std::optional<kirtp::measurements::sys_voltage_test_t>& test);

// The needle gauge: 5.2 V points left, 16.7 V up, 28.2 V right.
class bus_voltage_gauge : public QWidget {
public:
    explicit bus_voltage_gauge(QWidget* parent);
    // Repaints only when the voltage changed.
    void set_voltage(uint16_t millivolts);
    uint16_t voltage() const { return millivolts_; }
    static double needle_angle(double volts) { return (volts - 5.2) / 23.0 * 180.0 - 90.0; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    uint16_t millivolts_ = 0xFFFF;
};

class measurement_panel : public default_panel {
public:
    measurement_panel(CommonDeviceMainPage* page, QWidget* parent, const QString& title);
    bool store_to_settings(int) override { return true; }

protected:
    QLabel* add_row(const QString& label, QPushButton* button = nullptr);
    QWidget* body_ = nullptr;
};

class bus_status_panel : public measurement_panel {
public:
    static constexpr int panel_id = 180;
    bus_status_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int) override;
    // "Reset all": the interface's counters at the next poll, the current
    // tests' results at once.
    void reset_all();
    QLabel* errors() const { return errors_; }
    QLabel* warnings() const { return warnings_; }
    // 0 no errors or warnings, 1 warnings only, 2 errors.
    int state() const { return state_; }

private:
    QLabel* symbol_ = nullptr;
    QLabel* errors_ = nullptr;
    QLabel* warnings_ = nullptr;
    int state_ = -1;
};

// The band of the longest time the bus stayed occupied: below 300 ms normal,
// below 1000 ms warning, else error.
int occupied_time_band(uint32_t ms);
// "250ms", "1.5s", "2.0min", "1.5h", "2.0days", ">30days".
std::wstring short_duration_text(uint32_t ms);

// A wedge over 0..100 % with a marker that climbs it as the utilisation
// rises, coloured by band; redraws only when the value changed.
class bus_utilization_indicator : public QWidget {
public:
    explicit bus_utilization_indicator(QWidget* parent);
    // False when the value is the one shown (nothing redrawn) or absent.
    bool set_sample(uint16_t permyriad);
    double shown_percent() const { return shown_percent_; }
    int band() const { return band_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double shown_percent_ = -1.0;
    int band_ = -1;
};

class bus_utilization_panel : public measurement_panel {
public:
    static constexpr int panel_id = 181;
    bus_utilization_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int) override;
    QLabel* now() const { return now_; }
    QLabel* last_minute() const { return minute_; }
    QLabel* maximum() const { return maximum_; }
    QLabel* occupied() const { return occupied_; }
    bus_utilization_indicator* indicator(int i) const { return indicators_[size_t(i)]; }

private:
    std::array<bus_utilization_indicator*, 3> indicators_{};
    QLabel* now_ = nullptr;
    QLabel* minute_ = nullptr;
    QLabel* maximum_ = nullptr;
    QLabel* occupied_ = nullptr;
};

class bus_voltage_panel : public measurement_panel {
public:
    static constexpr int panel_id = 182;
    bus_voltage_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int) override;
    bus_voltage_gauge* gauge() const { return gauge_; }
    QLabel* minimum() const { return min_; }
    QLabel* maximum() const { return max_; }

private:
    bus_voltage_gauge* gauge_ = nullptr;
    QLabel* min_ = nullptr;
    QLabel* max_ = nullptr;
};

class bus_signal_integrity_panel : public measurement_panel {
public:
    static constexpr int panel_id = 183;
    bus_signal_integrity_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int) override;
    QLabel* high_level() const { return high_; }
    QLabel* low_level() const { return low_; }
    QLabel* frame_row(int i) const { return frames_[size_t(i)]; }

private:
    QLabel* high_ = nullptr;
    QLabel* low_ = nullptr;
    std::array<QLabel*, 4> frames_{};  // multimaster, singlemaster, invalid timing, collisions a / b
};

class bus_current_panel : public measurement_panel {
public:
    static constexpr int panel_id = 184;
    bus_current_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int) override;
    QLabel* max_current() const { return max_current_; }
    QLabel* reserve() const { return reserve_; }
    QPushButton* max_current_test() const { return max_test_; }
    QPushButton* load_test() const { return load_test_; }

private:
    QLabel* max_current_ = nullptr;
    QLabel* reserve_ = nullptr;
    QPushButton* max_test_ = nullptr;
    QPushButton* load_test_ = nullptr;
};

class dali_bus_measurement_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 62;
    static constexpr int changed_message = 1192;
    dali_bus_measurement_page(CommonDeviceMainPage* page, QWidget* parent);
    ~dali_bus_measurement_page() override;
    void get_panel_list(std::vector<panel_entry>& list) override;
    void set_active(bool on) override;
    void disable_controls() override {}
    void enable_controls() override {}
    // One poll on the worker (tests call it on their own thread).
    void poll_measurements();
    // The change notice of the poll: reloads the panel and the status.
    void values_changed(int which);
    bool polling() const { return task_.is_running(); }

protected:
    bool event(QEvent* event) override;

private:
    std::shared_ptr<CDALINetwork> network_;  // held by the poll, never looked up from the worker
    periodic_task task_;
};

void install_bus_measurement_page();
