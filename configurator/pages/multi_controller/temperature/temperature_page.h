#pragma once
// The page of the stand-alone temperature sensor (page kind 21, device type
// 262): the device's identity, and while "Poll temperature values" is
// ticked the internal and the external temperature every two seconds.
//
// The sensor answers each temperature in two queries (QUERY SCENE LEVEL 0
// and 1 internal, 2 and 3 external): a signed whole part and a fraction in
// 1/256 degrees. The poll is an action of the bus-action runner: it skips
// its tick while another operation holds the bus, and while the page reads.

#include <QTimer>

#include <optional>
#include <string>

#include "configurator/pages/framework/page_base.h"

class QCheckBox;
class QLabel;

namespace temp_sensor {

inline constexpr int device_type = 262;
inline constexpr int poll_period_ms = 2000;

// hi + lo / 256, raised to the next thousandth.
double temperature(uint8_t hi, uint8_t lo);
// "%0.3f °C", or "-- °C" without a value.
std::wstring temperature_text(std::optional<double> t);

}  // namespace temp_sensor

class DALITempProperties : public BaseDevicePage {
public:
    static constexpr int page_kind = 21;
    static constexpr int template_id = 254;
    explicit DALITempProperties(QWidget* parent = nullptr);

    // Read and Write are the bar's own for a device item; the page asks for
    // nothing more.
    int button_mask() const override { return 0; }
    void bus_command(int command) override;
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    void read_device() override;
    int do_read_device() override;
    void refresh_page() override;
    // A failed read leaves the identity header as the page's activation
    // showed it: only a read that succeeded refreshes it.
    bool refresh_after_failed_read() const override { return false; }
    void disable_controls() override;
    void enable_controls() override;

    // One poll now (what the timer does).
    void tick();
    bool polling() const { return timer_.isActive(); }

    QCheckBox* poll = nullptr;       // 1520
    QLabel* internal = nullptr;      // 1183
    QLabel* external = nullptr;      // 1521
    // The sensor's picture (the registry's picture 486).
    class CPictureCtrl* picture = nullptr;
    static constexpr int sensor_picture = 486;
    // The last message the page showed.
    std::wstring last_message;

protected:
    void showEvent(QShowEvent* event) override;
    // The device-information header stands at the left edge of the polling box.
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_sensor_picture();
    // Poll 1520: polling every two seconds starts, or stops and the values
    // show "-- °C".
    void O_poll_click();
    // The read command: the device is read even when reading on selection
    // is off.
    void O_read_click();
    QWidget* box_ = nullptr;
    QTimer timer_;
    bool reading_ = false;
    bool in_flight_ = false;
};

// Whether the page serves the device: the temperature sensor's type.
bool is_temperature_sensor(CDALIDevice& device);

void install_temperature_pages();
