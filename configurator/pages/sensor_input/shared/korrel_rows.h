#pragma once
// What the DALI-1 sensor and input pages share besides the command codec:
// the four destination rows of a table (values 0..3) and the live-value
// poller of a sub-page.

#include <QGroupBox>
#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/pages/framework/page_base.h"

class CDALIDevice;
class CDALINetwork;
class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;

// Group "Treppenhausautomat Abschaltverzögerung:": minutes 0..21 and
// seconds 0..55 in steps of 5, over one byte counting 5-second steps. The
// caption is the group's title, so caption and combos show, hide and grey
// out as one.
class staircase_delay_group : public QGroupBox {
public:
    explicit staircase_delay_group(QWidget* parent);
    void load(int steps);
    int steps() const;
    QComboBox* minutes = nullptr;
    QComboBox* seconds = nullptr;
};

// Group "Zieladresse": rows "1:" .. "4:", each a kind and a number combo
// over one address byte (0xFF broadcast, 0x80 | g << 1 | 1 group, a << 1 | 1
// short address, 0 none).
class korrel_destination_rows : public QGroupBox {
public:
    explicit korrel_destination_rows(QWidget* parent);

    // Binds the rows to the network's devices (with the "keine" entry).
    void attach(std::shared_ptr<CDALINetwork> network);
    void load(const std::array<uint8_t, 4>& bytes);
    std::array<uint8_t, 4> bytes() const;

    // A row's address byte changed by the user.
    std::function<void()> changed;

    std::array<dali_address_selector, 4> selectors;
    std::array<QComboBox*, 4> kinds{};
    std::array<QComboBox*, 4> numbers{};
    // The rows' labels "1:" .. "4:".
    std::array<QLabel*, 4> labels{};
    // The dialog ids of the labels of rows 2..4 (1150..1152 unless set):
    // the push-button coupler family's inputs number them 1153..1155.
    void set_label_ids(int second, int third, int fourth);

private:
    void row_changed(size_t row);
    bool loading_ = false;
};

// A sub-page's periodic query: while its check box is ticked and the page
// is visible, every period the frames are sent to the device as one poll of
// the bus-action runner (skipped while another operation holds the token,
// while a page reads or writes and while the firmware dialog is open) and
// the decoded answers are shown. A device without a short address is not
// asked: its frames would reach every device of its class.
class LiveValuePoller : public QObject {
public:
    struct spec {
        int period_ms = 1000;
        // 25-bit frame values (class and address placeholders 0xFB).
        std::vector<uint32_t> frames;
        // The text for the answers (each 0..255); called only when every
        // frame was answered.
        std::function<std::wstring(const std::vector<int>& answers)> decode;
        std::wstring no_value;
        std::string operation = "Live sensor value";
        // Sends of each frame until it is answered (a lost answer is asked again).
        unsigned attempts = 1;
        // Whether the device offers the value at all; unset: every device.
        // A device that does not is never asked and the poll stops.
        std::function<bool(const CDALIDevice&)> offered;
    };

    LiveValuePoller(QWidget* owner, BaseDevicePage* page, QCheckBox* box, QLabel* text, spec s);

    // The page became visible: starts when the box is ticked.
    void on_show();
    void stop();
    bool running() const;
    // One tick now (what the timer does).
    void tick();
    // Ticks whose query was skipped because the token was held.
    int skipped_ticks = 0;

private:
    void show_no_value();
    QPointer<QWidget> owner_;
    BaseDevicePage* page_;
    QCheckBox* box_;
    QLabel* text_;
    spec spec_;
    QTimer* timer_;
    bool in_flight_ = false;
};
