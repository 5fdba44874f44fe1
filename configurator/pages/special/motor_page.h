#pragma once
// The page of the motor-control interfaces on the DALI bus (blind and shade
// motors with a position and a slat angle). It talks to the device directly:
// a poll shows position and angle twice a second, Read and Write move the
// sixteen scenes (position as a DALI level, angle) and the ergonomy flag
// (US or EU), two buttons move the motor, the short address is changed on
// the bus (two devices swap through a free address), and the firmware update
// is started for every such interface on the line.
//
// Frames: 25-bit frames of the device's class byte to the address byte 2a
// (a the short address; 254 without one): 192 position, 193 angle, 194
// ergonomy, 220 store the angle of the scene that follows (data byte), 221
// store the ergonomy flag (data byte); 195 to the command form 2a + 1 asks
// the angle of the scene queried just before. 16-bit commands go to the
// command form: QUERY SCENE LEVEL, STORE THE DTR AS SCENE, REMOVE FROM SCENE,
// RECALL MAX LEVEL (up), OFF (down), STORE THE DTR AS SHORT ADDRESS, QUERY
// CONTROL GEAR PRESENT. The firmware version is the answer to 0xFBFB02.
//
// A device without a short address is neither read, written, moved nor
// polled: the frames would reach every motor of the line.
//
// Every bus sequence runs on a worker of the bus-action runner with the
// bus's I/O token held; the poll skips its tick while another operation
// holds it.

#include <QPointer>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/page_base.h"

class CDALINetwork;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace somfy {

inline constexpr int page_kind = 11;
inline constexpr int template_id = 143;
inline constexpr int poll_period_ms = 500;
// The firmware dialog's device kind of the motor interfaces and its question.
inline constexpr int firmware_kind = 13;
inline constexpr int firmware_confirm_text = 215;
inline constexpr uint8_t motor_device_type = 240;

inline constexpr uint8_t query_position = 192, query_angle = 193, query_ergonomy = 194, query_scene_angle = 195,
                         store_scene_angle = 220, store_ergonomy = 221;

// The address byte of the 25-bit frames: 2a for 0..63, else 254.
uint8_t address_byte(uint8_t short_address);
// A scene position (percent closed, 0..100) as the level the device
// stores: 100 % is level 0, 0 % level 254.
uint8_t position_to_level(int position);
// What a scene row shows for a level: "MASK" for 255, else the position.
std::wstring level_position_text(uint8_t level);

// The address entry: delete (empty, a leading space or 255), an address
// 0..63, or refused.
struct address_entry {
    enum kind { refused, delete_address, address } what = refused;
    int value = -1;
    // The entry named 255 (no address): a device that already has none
    // needs no change.
    bool named_no_address = false;
};
address_entry parse_address_entry(const std::wstring& text);

// What Read gives and Write sends.
struct motor_data {
    uint8_t ergonomy = 0;  // 0 US, 1 EU
    std::array<uint8_t, 16> levels{};
    std::array<uint8_t, 16> angles{};
};

}  // namespace somfy

class CSomfyDeviceDetails : public BaseDevicePage {
public:
    explicit CSomfyDeviceDetails(QWidget* parent = nullptr);

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // False without a document (nothing else is done). Otherwise, after the
    // page was bound to the selected device: the copy, the
    // firmware version, the page filled, "ändern!" disabled, the poll
    // (500 ms) started from its first phase.
    bool OnSetActive();
    // The poll stops.
    bool OnKillActive();
    int button_mask() const override;
    void bus_command(int command) override;
    void read_device() override;
    void write_device() override;

    // One tick of the poll (position on one tick, angle on the next).
    void poll_tick();
    void move(bool up);
    // Button "ändern!".
    void change_address();
    void update_firmware();
    void toggle_scene(int scene);
    // The page from the device copy.
    void fill();
    somfy::motor_data data_from_controls() const;

    QLineEdit* address_edit = nullptr;
    QPushButton* change = nullptr;
    QPushButton* version = nullptr;
    QPushButton* up = nullptr;
    QPushButton* down = nullptr;
    QLabel* position = nullptr;
    QLabel* angle = nullptr;
    QRadioButton* us = nullptr;
    QRadioButton* eu = nullptr;
    QLabel* group_text = nullptr;
    std::array<QCheckBox*, 16> scene_boxes{};
    std::array<QLineEdit*, 16> positions{};
    // The "%" labels after a row's position and angle.
    std::array<QLabel*, 16> position_units{};
    std::array<QLabel*, 16> angle_units{};
    std::array<QLineEdit*, 16> angles{};
    QTimer* timer = nullptr;

    // The working copy of the device's data.
    dali_device_fields copy;
    int poll_phase = 0;
    // The messages of the last operation, in order.
    std::vector<std::wstring> messages;

protected:
    void hideEvent(QHideEvent* event) override;
    // Leaving the page (hidden, or bound to another selection) ends its polls.
    void deactivate() override;

private:
    void tell(const std::wstring& text, unsigned type);
    // The device has a short address; else the refusal is told (when given).
    bool addressed(const wchar_t* refusal);
    int ask(const std::wstring& text, unsigned type);
    void show_row(int scene);
    void read_version();
    void take_copy();
    std::shared_ptr<CDALIDevice> selected_;
};

// Registers the page kind; called once at start-up.
void install_motor_page();
