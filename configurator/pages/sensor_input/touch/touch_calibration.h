#pragma once
// The touch panel's calibration dialog: an opening frame when it opens, a
// reset on request, the four calibration values asked every half second
// and shown in colour (green inside their range, red outside or without an
// answer, blue "-" for a corner not pressed yet), TERMINATE when it closes.
// Every exchange is one run of the bus-action runner: a poll whose bus is
// held by another operation falls out and the values stay as shown.

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CDALIDevice;
class CPictureCtrl;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace touch_calibration {
// Values: 0 top, 1 left, 2 bottom, 3 right (the "which" of a report is the
// index + 1).
inline constexpr int value_count = 4;
inline constexpr int no_answer = 0x10000;
// The byte indexes (high, low) of a value and its valid range.
struct value_info {
    int high_index;
    int min, max;
};
const value_info& info(int value);
// The order the values are asked in: top, bottom, left, right.
inline constexpr std::array<int, value_count> poll_order = {0, 2, 1, 3};
// What an edit shows for a value, and its colour (0xRRGGBB).
struct shown {
    std::wstring text;
    uint32_t colour;
};
shown show(int value, int raw);
// The status text of the four stored values (-1 none).
std::wstring status_text(const std::array<int, value_count>& values);
}  // namespace touch_calibration

class DALITouchCallibrate : public QDialog {
public:
    // short_address: the panel's; bus_node: the node every frame goes
    // through (the page's network).
    DALITouchCallibrate(uint8_t short_address, std::shared_ptr<CDALIDevice> bus_node, QWidget* parent = nullptr);
    ~DALITouchCallibrate() override;

    // 0: reset with command 177, 1 with 169.
    int reset_mode = 0;

    // Dialog 141 with the corner picture, hidden.
    void OnInitDialog();

    // Sends the opening frames and starts the poll; false without a bus node
    // or a usable address (nothing sent).
    bool open_session();
    // Stops the poll and sends TERMINATE (once).
    void close_session();
    // A value report (which 1..4, raw value or 0x10000 for no answer).
    void on_value(int which, int raw);
    void on_reset();
    // One round of the poll worker now (what the timer does): the round
    // runs as a bus action under the bus's I/O token, and the timer starts
    // the next one after its pause, so the worker is no thread of its own.
    void poll_thread();
    bool polling() const;

    std::array<int, touch_calibration::value_count> values{-1, -1, -1, -1};
    std::array<QLineEdit*, touch_calibration::value_count> edits{};
    QLabel* status = nullptr;
    QPushButton* reset = nullptr;
    CPictureCtrl* picture = nullptr;

    // Without a bus node the dialog does not open: -1 at once.
    int exec() override;

protected:
    void done(int result) override;
    void showEvent(class QShowEvent* event) override;

private:
    uint8_t address_byte() const;
    uint8_t short_address_;
    std::shared_ptr<CDALIDevice> node_;
    QTimer* timer_ = nullptr;
    // Reset presses so far, and those a finished round has sent.
    unsigned reset_requests_ = 0;
    unsigned reset_requests_sent_ = 0;
    bool in_flight_ = false;
    // An open was tried (it is tried once per dialog).
    bool opened_ = false;
    // The opening frames went out: the panel is in its calibration session
    // until it hears TERMINATE.
    bool session_open_ = false;
    bool closed_ = false;
    std::wstring last_status_;
};
