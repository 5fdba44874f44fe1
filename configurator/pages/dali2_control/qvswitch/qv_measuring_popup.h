#pragma once
// The QVSwitch's live sensor value in a small popup beside an information
// picture: measuring runs while the popup is the active window. Light
// levels (kinds 1 and 2) come from the device's event messages of instance
// 30 or 31: firmware with report requests is asked every 500 ms, older
// firmware has reporting switched on in bank 3 while the popup is active.
// Environment values (kinds 3..6) are polled from the matching general
// purpose instance once a second. Bus work runs as bus actions; the events
// are picked up from the bus interface's ring on the user-interface thread.

#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/ui/hint_pictures.h"
#include "platform/messages/window_messages.h"

class CDALIDevice;
class QGroupBox;
class QLabel;
class QTimer;
class CPictureCtrl;
class periodic_task;
class sensor_polling_adapter;

namespace qvswitch {

class d2_qv_sensor_value_measuring_popup : public base_popup_dialog {
public:
    static constexpr int dialog_id = 524;
    enum class source { none, instance_polling, report_requests, legacy_reporting };

    explicit d2_qv_sensor_value_measuring_popup(QWidget* parent);
    ~d2_qv_sensor_value_measuring_popup() override;

    void set_sensor(uint32_t device_id, int kind);
    // What activation and deactivation do.
    void start_measuring();
    void stop_measuring();
    source measuring_source() const;
    // One pick-up of the event messages since the last one.
    void pick_up_events();
    // A value the instance poller read.
    void show_polled_value(uint32_t raw);

    QGroupBox* box = nullptr;   // 1602
    QLabel* value = nullptr;    // 2910
    QLabel* unit = nullptr;     // 2911
    CPictureCtrl* close_picture = nullptr;  // 2975: a click hides the popup
    uint32_t device_id = 0;
    int kind = 0;
    uint32_t firmware = 0;
    int short_address = -1;
    std::chrono::milliseconds request_period{500};

protected:
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<CDALIDevice> device() const;
    void set_value_text(const QString& text);

    std::chrono::system_clock::time_point last_pick_up_{};
    std::unique_ptr<periodic_task> requests_;
    std::unique_ptr<sensor_polling_adapter> poller_;
    uint8_t polled_instance_ = 0;
    QTimer* timer_ = nullptr;
    platform::HWND window_ = 0;
    // Legacy reporting: not started, being switched on, switched off once
    // the switching on has ended (a quick deactivation), or started (the
    // switching on has ended, however it went; the deactivation switches off).
    enum class legacy { off, starting, stop_when_started, started } legacy_ = legacy::off;
    // Firmware without report requests: reporting switched on in bank 3 as
    // a bus action, and switched off again (queued until it reaches the bus).
    void enable_light_reports(const std::shared_ptr<CDALIDevice>& d);
    void disable_light_reports();
    // The switch-off queued last (set: overtaken by a new start).
    std::shared_ptr<std::atomic<bool>> pending_off_;
};

// What a panel's information picture opens: the panel's measuring popup,
// shown beside the picture, with no hint balloon of its own.
class measuring_popup_link : public hint_popup {
public:
    measuring_popup_link(QWidget* owner, d2_qv_sensor_value_measuring_popup* popup) : owner_(owner), popup_(popup) {}
    QWidget* window() override { return popup_; }
    void show_next_to(QWidget*, const QRect& anchor) override
    {
        if (popup_) popup_->show_near(owner_, anchor);
    }
    std::pair<std::wstring, std::wstring> hint_texts() override { return {}; }

private:
    QWidget* owner_;
    QPointer<d2_qv_sensor_value_measuring_popup> popup_;
};

// The picture that opens a panel's measuring popup: the brightness icon at
// the size in millimetres.
void show_brightness_icon(click_hint_pic* picture, double millimetres);

// Kinds 3..6: the quantity code of the general purpose instance (kind 3 0,
// 4 12, 5 15, 6 16; others 0), the caption and the unit.
uint8_t measuring_quantity_code(int kind);

}  // namespace qvswitch
