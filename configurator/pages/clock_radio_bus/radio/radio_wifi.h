#pragma once
// The radio gear's WiFi panel (114): the address the radio has in its WiFi
// network, the dialog that writes the network's name and key to the radio at
// once, and the poll that asks the radio for its address every three seconds
// (with a running refresh icon) until it has one.
//
// The key is never kept nor shown: the dialog opens with an empty key field.
// Left empty under the name the dialog showed, the key in the radio stays as
// it is (only the name is written); left empty under a new name, the empty
// key is written too, which moves the radio to an open network. After a
// write only the network name goes into the settings.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/adapters/polling_adapters.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/clock_radio_bus/radio/radio_banks.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/ui/animation_control.h"
#include "configurator/ui/shared_picture.h"

class CDALIDevice;
class QLabel;
class QLineEdit;
class QPushButton;

// The polyline of one busy frame of an s x s icon: from the border point of
// angle degrees along the square's border to the point 160 degrees further.
std::vector<QPointF> wifi_busy_frame_line(int s, double angle_degrees);

// The thirty busy frames of an s x s refresh icon, for 0, 12, ..., 348
// degrees: each the line above as a polyline drawn 5.5 px wide in 0xFF22CDFF
// with round caps, rendered to an s x s picture.
std::vector<shared_picture> wifi_busy_frames(int s);

// The refresh icon: an animation control that shows the program's embedded
// picture 32 at rest and plays the busy frames while the address is polled;
// it shows the hand cursor and tells a click through `clicked`.
class wifi_refresh_icon : public animation_control {
public:
    static constexpr int control_id_value = 3190;
    explicit wifi_refresh_icon(QWidget* parent);
    // Makes the icon an s x s square: the still picture is fitted into it and
    // the busy frames are made for that side (once, before the first start).
    void set_side(int s);
    const shared_picture& still() const { return still_; }
    std::function<void()> clicked;

private:
    shared_picture still_;
};

// The WiFi bank's image the dialog writes: the name and the key, each ended by
// a zero cell when shorter than its 33 cells. An empty key is written only when
// the name differs from shown_ssid (the name the dialog opened with): an open
// network; under the same name its cells stay absent (the radio keeps its key).
// Empty: a text is too long for its field (nothing to write).
std::optional<DALI2_Radio_WifiBank> wifi_access_image(const std::string& ssid, const std::string& key,
                                                  const std::string& shown_ssid);

class d2radio_wifi_settings_dialog : public QDialog {
public:
    d2radio_wifi_settings_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent);
    // "Ändern": false when refused or the write failed (the dialog stays).
    bool apply();
    QLineEdit* ssid() const { return ssid_; }
    QLineEdit* key() const { return key_; }
    QLabel* address() const { return address_; }
    const std::wstring& last_error() const { return last_error_; }

private:
    std::shared_ptr<CDALIDevice> device_;
    QLineEdit* ssid_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLabel* address_ = nullptr;
    std::string shown_ssid_;  // the name the dialog opened with
    std::wstring last_error_;
};

class d2radio_wifi_settings_panel : public default_panel {
public:
    static constexpr int panel_id = 114;
    static constexpr int poll_message = 1192;
    d2radio_wifi_settings_panel(CommonDeviceMainPage* page, QWidget* parent);
    ~d2radio_wifi_settings_panel() override;
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    void start_polling();
    void stop_polling();
    bool polling() const { return poller_.is_running(); }
    // The poll's report (status 0: address read, 1: the poll failed).
    void poll_result(uint32_t address, int status);
    // One poll on the calling thread (the poller's worker; tests).
    void poll_once();
    void open_dialog();

    QLabel* address() const { return address_; }
    QPushButton* change_button() const { return change_; }
    wifi_refresh_icon* icon() const { return icon_; }
    // Opens the dialog; true when it wrote (tests replace it).
    std::function<bool(std::shared_ptr<CDALIDevice>)> run_dialog;

protected:
    bool event(QEvent* event) override;

private:
    QLabel* address_ = nullptr;
    QPushButton* change_ = nullptr;
    wifi_refresh_icon* icon_ = nullptr;
    std::shared_ptr<CDALIDevice> polled_;  // the poll's device, set before it starts
    periodic_task poller_;
};
