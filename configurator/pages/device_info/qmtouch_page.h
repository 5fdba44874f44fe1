#pragma once
// The property page of the QMTouch touch panel (page kind 6): its firmware
// version, the beeper test, the eight status LEDs with their brightness.
// The page keeps no settings: every button sends its 25-bit frames at once,
// as one action of the bus-action runner.
//
// The frames go to the panel's own short address. A panel without one is
// reached only by broadcast, and only when the user agrees to address every
// touch panel of the bus.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "configurator/model/frames.h"
#include "configurator/pages/framework/page_base.h"

class CDALIDevice;
class CPictureCtrl;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;

namespace qmtouch {

inline constexpr uint8_t class_byte = 0x05;
inline constexpr uint8_t beeper_opcode = 0xC3;
inline constexpr uint8_t led_pattern_opcode = 0xC5;
inline constexpr uint8_t brightness_opcode = 0xC7;
inline constexpr int version_command = 50;
inline constexpr uint8_t broadcast_byte = 254;

// The address byte of the device's frames (short address × 2); none for a
// device without a short address.
std::optional<uint8_t> own_address_byte(const CDALIDevice& device);

dali25_bit_frame version_query(uint8_t address_byte);
dali25_bit_frame beeper_frame(uint8_t address_byte);
dali25_bit_frame led_pattern_frame(uint8_t address_byte, uint8_t mask);
dali25_bit_frame brightness_frame(uint8_t address_byte, uint8_t level);

// "V2.3" for an answer of 0x23.
std::wstring version_text(int answer);
// Bit n set for the box captioned n (boxes[n]).
uint8_t led_mask(const std::array<bool, 8>& boxes);

}  // namespace qmtouch

class QMTouchProperties : public BaseDevicePage {
public:
    static constexpr int page_kind = 6;
    static constexpr int template_id = 146;
    // The picture of the panel beside the version (control and picture
    // resource 1163).
    static constexpr int panel_picture = 1163;
    // The pictures at the head of the beeper, LED and calibration groups
    // (control and picture resource alike).
    static constexpr int beeper_picture = 1161;
    static constexpr int leds_picture = 1160;
    static constexpr int calibration_picture = 1122;

    explicit QMTouchProperties(QWidget* parent = nullptr);
    // Shows "Start Calibration...", the brightness slider 0..255 at 255 and
    // the all-LEDs toggle cleared.
    void OnInitDialog();

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // Nothing to read or write: the panel is driven directly.
    int do_read_device() override { return 1; }

    void on_test_clicked();
    void on_set_clicked();
    void on_all_leds_clicked();
    // "Start Calibration...": the touch calibration of this panel (of every
    // panel only when it has no short address and the user agrees).
    void on_calibration_clicked();
    // The page becomes active: with a device shown, its version is asked
    // and shown in the version text. False without an open document.
    bool OnSetActive();

    CPictureCtrl* picture = nullptr;
    QLabel* version_label = nullptr;
    QPushButton* test_button = nullptr;
    // led_boxes[n] is the box captioned n.
    std::array<QCheckBox*, 8> led_boxes{};
    QPushButton* all_leds_button = nullptr;
    QSlider* brightness = nullptr;
    QPushButton* set_button = nullptr;
    QPushButton* calibration_button = nullptr;

private:
    // The address byte the frames go to; none when the user declined the
    // broadcast or the page has no device.
    std::optional<uint8_t> target();
    bool all_leds_ = false;
};

// Which devices the page is for: the catalogue's touch panels of this kind
// (unfilled: none).
struct qmtouch_page_services {
    std::function<bool(const CDALIDevice&)> serves;
    // Runs the touch calibration dialog modally for the panel's short address
    // (255: every panel, reset mode 1) through the device as bus node; filled
    // by the touch pages (unfilled: the button stays disabled).
    std::function<void(uint8_t short_address, const std::shared_ptr<CDALIDevice>& node, QWidget* parent)> calibrate;
};
qmtouch_page_services& qmtouch_page_hooks();

void register_qmtouch_page();
