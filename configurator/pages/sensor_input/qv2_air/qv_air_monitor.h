#pragma once
// The QV Air sensor's overview tab (sub-page 45) and its live-values panel
// (panel 58): motion, light, temperature, humidity, air pressure, air
// quality index and eCO2, each read from its input-device instance while
// "Werte abfragen" is ticked. Each quantity is asked on its own interval;
// every ask is one poll of the bus-action runner, so a tick falls out while
// a page's Read or Write or another operation holds the bus, and the panel
// keeps what it shows.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "configurator/pages/framework/panels.h"

class BaseDeviceSettings;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class qv_air_offset_popup;

namespace qv_air_monitor {

enum quantity : int { motion, light, temperature, humidity, air_pressure, air_quality, eco2, quantity_count };

inline constexpr uint8_t no_instance = 255;
// The instance number of each quantity, in the order above (255: none).
using qv_air_instance_map = std::array<uint8_t, quantity_count>;
qv_air_instance_map find_qv_air_instances(const BaseDeviceSettings* settings);

// The air-quality and eCO2 category (0..6) of a value: the number of the
// quantity's thresholds below the value rounded half away from zero.
int category_of(quantity q, double value);
const wchar_t* category_text(int category);
// 0xRRGGBB of the category's swatch.
uint32_t category_colour(quantity q, int category);
inline constexpr uint32_t no_value_colour = 0xC0C0C0;

// How often each quantity is asked (ms).
inline constexpr std::array<int, quantity_count> poll_interval_ms = {1000, 1200, 2600, 5100, 3300, 4500, 3800};

// The order of the asks: one due time per quantity, all due at the start;
// the entry asked goes behind by its interval.
class poll_schedule {
public:
    explicit poll_schedule(int64_t start_ms = 0);
    // The quantity due at that time, the earliest first; none when the
    // first is not yet due.
    std::optional<quantity> due(int64_t now_ms) const;
    void asked(quantity q, int64_t now_ms);

private:
    std::array<std::pair<int64_t, quantity>, quantity_count> entries_;
};

}  // namespace qv_air_monitor

// Panel 58.
class dali_qv_air_view_panel : public default_panel {
public:
    static constexpr int panel_id = 58;
    dali_qv_air_view_panel(CommonDeviceMainPage* page, QWidget* parent);
    ~dali_qv_air_view_panel() override;

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }
    void set_active(bool on) override;

    // Shows an answer of a quantity's instance (raw -1: no value).
    void show_value(qv_air_monitor::quantity q, int64_t raw);
    void start_polling();
    void stop_polling();
    bool polling() const;
    // One step of the poll timer (what the timer does every 50 ms).
    void tick();
    void open_offset_popup(bool humidity);

    struct row {
        QLabel* caption = nullptr;
        QLineEdit* value = nullptr;
        QLabel* unit = nullptr;  // swatch of the air quality and eCO2 rows
        QLabel* state = nullptr;
    };
    std::array<row, qv_air_monitor::quantity_count> rows;
    QCheckBox* poll_box = nullptr;
    QPushButton* temperature_offset = nullptr;
    QPushButton* humidity_offset = nullptr;
    std::shared_ptr<qv_air_offset_popup> temperature_popup, humidity_popup;
    qv_air_monitor::qv_air_instance_map instances{};

private:
    void set_swatch(QLabel* swatch, std::optional<double> value, qv_air_monitor::quantity q);
    static void set_text_if_changed(QLineEdit* box, const std::wstring& text);

    int last_device_type_ = -1;
    QTimer* timer_ = nullptr;
    // What the running poll took at its start.
    uint32_t polled_device_ = 0;
    qv_air_monitor::qv_air_instance_map polled_instances_{};
    std::array<uint8_t, qv_air_monitor::quantity_count> resolutions_{};
    std::unique_ptr<qv_air_monitor::poll_schedule> schedule_;
    int64_t clock_start_ms_ = 0;
    bool in_flight_ = false;
    // Bumped at each start and stop: an answer of an earlier poll is dropped.
    unsigned generation_ = 0;
};

// Sub-page 45: a modular page holding panel 58 alone.
class dali_qv_air_monitor_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 45;
    dali_qv_air_monitor_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;

protected:
    // The view panel edits nothing: its notices end here.
    void on_child_modified(intptr_t, intptr_t) override {}
};

void install_qv_air_monitor();
