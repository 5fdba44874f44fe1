#pragma once
// The page of the KOLM input device: a device on a DALI line configured
// through 25-bit frames of class 5, which sends scene and dimming commands
// to up to six destinations (and a room address from version 18 on). Each
// item is read with its query; a write sets an item and reads it back.
//
// Items (query / set command): version 50 / -, on/off scene byte 128 / 139,
// fade byte 129 / 140, dim mode byte 130 / 141, destination i (room address
// i = 6) 131 + i / 142 + i. A set carries its byte as DTR0 and is sent twice.
//
// Read and write run on a worker with the bus's token held; a device without
// a short address is neither read nor written (the frames would reach every
// KOLM device on the line).

#include <QPointer>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "configurator/pages/framework/page_base.h"

class CDALINetwork;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace kolm {

inline constexpr uint8_t frame_class = 5;
inline constexpr int destinations = 7;  // six destinations and the room address
// Kinds as the rows' combos list them.
enum kind : int { none = 0, broadcast = 1, group = 2, short_address = 3 };

// none 0, broadcast 255, group g 0x81 + 2g, short address a 2a + 1.
uint8_t encode_destination(int kind, int value);
// An odd byte: 255 broadcast, 128..159 group, below 128 short address; any
// other byte none. {kind, value}; the value 255 for broadcast, 0 for none.
std::pair<int, int> decode_destination(int byte);
inline int row_count(int version) { return version > 17 ? 7 : 6; }

// What a read gives; negative: the query failed with that bus result.
struct configuration {
    int version = 16;
    int on_off = -1, fade = -1, dim = -1;
    std::array<int, destinations> destination{255, 255, 255, 255, 255, 255, 255};
};

}  // namespace kolm

class KOLMProperties : public BaseDevicePage {
public:
    static constexpr int central_test_period_ms = 5000;
    explicit KOLMProperties(QWidget* parent = nullptr);

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // The central test's timer stops when the page is left (or destroyed).
    void deactivate() override;
    // After the page was bound to the selected device: the central test's
    // timer (5000 ms) starts.
    bool OnSetActive();
    // The central test's timer stops.
    bool OnKillActive();
    int button_mask() const override;
    void bus_command(int command) override;
    void read_device() override;
    void write_device() override;

    // The kind rule of row n (0..5 destinations, 6 the room address).
    void apply_kind_rule(int row);
    // The bytes the controls stand for, as a write sends them.
    kolm::configuration configuration_from_controls() const;
    void show_configuration(const kolm::configuration& c);
    // One tick of the central test (frame 05 FF 99 while the box is ticked).
    void central_test_tick();

    QComboBox* on_scene = nullptr;
    QComboBox* off_scene = nullptr;
    QComboBox* dim_mode = nullptr;
    QCheckBox* send_fade = nullptr;
    QComboBox* on_fade = nullptr;
    QComboBox* off_fade = nullptr;
    std::array<QComboBox*, kolm::destinations> kinds{};
    std::array<QLineEdit*, kolm::destinations> values{};
    QLabel* room_label = nullptr;  // "Raumadresse:"
    QCheckBox* central_test = nullptr;
    QLabel* version_text = nullptr;
    QTimer* timer = nullptr;

    // The last read (or successfully written) items.
    kolm::configuration remembered;
    // The messages of the last operation, in the order they were shown.
    std::vector<std::wstring> messages;

private:
    void tell(const std::wstring& text, unsigned type);
    std::optional<uint8_t> address_byte() const;
    // What a read or a write works on. Starting one clears the messages;
    // without a device or network there is none, and without a short
    // address none either once `no_address` is told.
    struct bus_target {
        std::shared_ptr<CDALIDevice> device;
        std::shared_ptr<CDALINetwork> net;
        uint8_t address = 0;
    };
    std::optional<bus_target> begin_operation(const std::wstring& no_address);
};
