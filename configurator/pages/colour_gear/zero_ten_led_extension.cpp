/*
 * Moves the output settings of a DALI LED gear between its memory bank and the settings object,
 * starts and stops calibration, and runs a dialog that tries a minimum or maximum output level
 * live on the device. Every bank write follows the same order: DTR1 picks the bank, the lock cell
 * is opened, DTR0 and ENABLE WRITE MEMORY pick a cell, the bytes go out, and the bank is locked
 * again. The free functions do this within one call, with a guard that relocks after a failure.
 * The dialog instead keeps bank and bus session open from OnInitDialog to done, and its sends in
 * between rely on that.
 */
#include "configurator/pages/colour_gear/zero_ten_led_extension.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/colour_gear/zero_ten_led_settings.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/dialog_template.h"

namespace led_extension {

namespace {

using S = DALI0_10LEDeviceSettings;
// Cell 11 serves two readers: read_calibration_status takes it alone as a status,
// read_applied_minimum takes it with cell 12 as a 16-bit level.
constexpr uint8_t status_bank = 3, status_cell = 11;
constexpr uint8_t enable_write_memory = 129;
constexpr uint8_t lock_cell = 2, unlocked = 0x55, locked = 0xFF;
constexpr uint16_t terminate = 0xA100;
constexpr uint8_t recall_max = 5, recall_min = 6;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Turns the exception of a frame that still fails after its retries into false, so that callers
// can chain frames with && and stop at the first one lost.
bool special(CDALIDevice& device, uint16_t word)
{
    try {
        device.send_frame_with_retries(dali16_bit_frame(word, false), 3);
        return true;
    } catch (const DCException&) {
        return false;
    }
}

// The operand sits in the low byte of the frame: selecting cell 2 sends 0xA302, and writing 0x55
// sends 0xC755.
bool dtr0(CDALIDevice& device, uint8_t v) { return special(device, static_cast<uint16_t>(0xA300 | v)); }
bool write_location(CDALIDevice& device, uint8_t v) { return special(device, static_cast<uint16_t>(0xC700 | v)); }

// DTR0 := cell, ENABLE WRITE MEMORY: the next WRITE MEMORY LOCATION goes to
// cell (each moves DTR0 on).
bool select_cell(CDALIDevice& device, uint8_t cell)
{
    // If DTR0 did not go out, writing is not enabled either; otherwise the next byte could land in
    // whatever cell DTR0 still pointed to.
    return dtr0(device, cell) && gear_bus::send(device, enable_write_memory);
}

// Needs DTR1 to hold the bank already. It leaves DTR0 past the lock cell, so a caller must select
// its own cell again before writing.
bool write_lock(CDALIDevice& device, uint8_t value)
{
    return select_cell(device, lock_cell) && write_location(device, value);
}

// Locks the bank again when the scope ends, whatever ended it.
class relock_guard {
public:
    explicit relock_guard(CDALIDevice& device) : device_(device) {}
    ~relock_guard()
    {
        // Disarmed once the normal path has locked the bank, which saves sending the lock sequence
        // twice.
        if (!armed_) return;
        // A destructor that lets an exception out while another is unwinding ends the program, so
        // a failed relock is swallowed. DTR1 is set again because the failure may have come before
        // or after it was loaded.
        try {
            gear_bus::set_dtr1(device_, bank);
            write_lock(device_, locked);
        } catch (...) {
        }
    }
    void disarm() { armed_ = false; }
    relock_guard(const relock_guard&) = delete;
    relock_guard& operator=(const relock_guard&) = delete;

private:
    CDALIDevice& device_;
    bool armed_ = true;
};

}  // namespace

// How many cells, counted from cell 3, the given part has; 0 for a part not listed, which makes
// read return false without touching the bus.
int bank_cells(int part)
{
    switch (part) {
    case 0: case 2: case 3: case 5: case 8: case 11: return 10;  // cells 3..12
    case 1: case 4: case 10: case 12: return 2;                  // cells 3..4
    default: return 0;
    }
}

// Scales 0..65535 to 0..100 with three decimals: 65535 gives "100.000" and 6554 gives "10.001".
QString percent_text(int value) { return QString::asprintf("%.3f", value * 100.0 / 65535.0); }

// Low byte first: 0x34 in the cell and 0x12 in the next give 0x1234. The cell must not be the last
// of ext_bank, as its neighbour is read too.
uint16_t word_at(const S& s, uint8_t cell)
{
    return static_cast<uint16_t>(s.ext_bank[cell] | s.ext_bank[cell + 1] << 8);
}

void set_word_at(S& s, uint8_t cell, uint16_t value)
{
    s.ext_bank[cell] = static_cast<uint8_t>(value & 0xFF);
    s.ext_bank[cell + 1] = static_cast<uint8_t>(value >> 8);
}

bool read(CDALIDevice& device, S& s, int part)
{
    const int count = bank_cells(part);
    // Without the feature word nothing is asked; what an earlier read found
    // stays known.
    if (!s.validity.test(S::features_bit)) return false;
    // Cleared before the transfer, so a failed read leaves the bank marked unknown instead of
    // passing off old cells as current.
    s.validity.reset(S::ext_bank_bit);
    if (count == 0) return false;
    DALIMemoryBank image(bank);
    if (!read_device_memory_bank_ranges_clipped(device, image, {bank, range_cell, static_cast<uint8_t>(count)}))
        return false;
    // The whole array is refilled, so cells the device did not deliver become 0; for a part with
    // two cells everything after cell 4 is 0.
    for (size_t c = 0; c < S::ext_cells; ++c) s.ext_bank[c] = image[c].value_or(0);
    s.validity.set(S::ext_bank_bit);
    return true;
}

// Empty when the transfer fails, which the texts and the command below treat differently from
// status 0.
std::optional<int> read_calibration_status(CDALIDevice& device)
{
    DALIMemoryBank image(status_bank);
    if (!read_device_memory_bank_ranges_clipped(device, image, {status_bank, status_cell, 1})) return std::nullopt;
    return image[status_cell].value_or(0);
}

std::wstring status_text(std::optional<int> status)
{
    if (!status || *status < 0) return L"-";
    if (*status == 0) return page_text(558, L"Not running");
    if (*status == 1) return page_text(578, L"Waiting");
    std::wstring step = page_text(557, L"Step %d");
    // Replaces the placeholder by hand rather than through a format call, so a translated text
    // without %d is shown unchanged. Status 4 gives "Step 4" with the default text.
    if (const size_t at = step.find(L"%d"); at != std::wstring::npos) step.replace(at, 2, std::to_wstring(*status));
    return step;
}

// An unknown status offers stop, matching send_calibration_command, which starts only when the
// status is known to be 0.
std::wstring button_text(std::optional<int> status)
{
    return status && *status == 0 ? page_text(559, L"Start Calibration") : page_text(560, L"Stop Calibration");
}

bool send_calibration_command(CDALIDevice& device, std::optional<int> status)
{
    const uint8_t command = status && *status == 0 ? calibration_start : calibration_stop;
    // The inner scope makes the guard relock the bank before TERMINATE goes out. TERMINATE is sent
    // even after a failure, and the result is true only if both parts succeeded.
    bool ok = false;
    {
        relock_guard relock(device);
        ok = gear_bus::set_dtr1(device, bank) && write_lock(device, unlocked) && select_cell(device, command_cell) &&
             write_location(device, command) && write_lock(device, locked);
        if (ok) relock.disarm();
    }
    return special(device, terminate) && ok;
}

// A frame that did not go out ends the write as a failure (and the bank is
// locked again), so that the page does not take the values as written.
bool write(CDALIDevice& device, const S& values, const S& known)
{
    // Created before the unlock, so even an unlock that failed halfway is followed by an attempt
    // to lock.
    relock_guard relock(device);
    if (!gear_bus::set_dtr1(device, bank) || !write_lock(device, unlocked)) return false;
    // One selection covers both bytes because DTR0 moves on after each write; this holds only
    // while the options cell directly follows the range cell. Both are written even when
    // unchanged.
    if (!select_cell(device, range_cell) || !write_location(device, values.ext_bank[range_cell]) ||
        !write_location(device, values.ext_bank[options_cell]))
        return false;
    // Finds the smallest span holding all changed cells from 6 up. If cells 6 and 9 differ, 6 to 9
    // are written in one run, including the unchanged 7 and 8, with a 50 ms pause after each. With
    // no difference nothing more is written.
    int first = -1, last = -1;
    for (int c = 6; c < static_cast<int>(S::ext_cells); ++c)
        if (values.ext_bank[static_cast<size_t>(c)] != known.ext_bank[static_cast<size_t>(c)]) {
            if (first < 0) first = c;
            last = c;
        }
    if (first >= 0) {
        if (!select_cell(device, static_cast<uint8_t>(first))) return false;
        for (int c = first; c <= last; ++c) {
            if (!write_location(device, values.ext_bank[static_cast<size_t>(c)])) return false;
            pause_ms(50);
        }
    }
    if (!write_lock(device, locked)) return false;
    relock.disarm();
    return true;
}

// Both bytes must have arrived, since half a word would be a wrong level; otherwise the result is
// empty and the dialog leaves its slider alone.
std::optional<uint16_t> read_applied_minimum(CDALIDevice& device)
{
    DALIMemoryBank image(status_bank);
    if (!read_device_memory_bank_ranges_clipped(device, image, {status_bank, status_cell, 2}) || !image[status_cell] ||
        !image[status_cell + 1])
        return std::nullopt;
    return static_cast<uint16_t>(image[status_cell].value() | image[status_cell + 1].value() << 8);
}

}  // namespace led_extension

// ---- the output test ----

struct DALI0_10LE_OutputTestDialog::session_state {
    // Held through a shared pointer that the bus actions copy, so an action can fill or release it
    // without reaching into the dialog. The session outlives the action that opens it and is
    // released by the last step of done.
    std::unique_ptr<device_io_session> session;
    // -1 means the gear gave no level, and done then restores none.
    int saved_level = -1;
};

DALI0_10LE_OutputTestDialog::DALI0_10LE_OutputTestDialog(QWidget* parent, std::shared_ptr<CDALIDevice> device,
                                                         limit which, uint16_t start, uint8_t range_cell_value,
                                                         bool applied_minimum)
    : QDialog(parent), device_(std::move(device)), mode(which), range_cell_value_(range_cell_value),
      applied_minimum_(applied_minimum), state_(std::make_shared<session_state>())
{
    using namespace led_extension;
    setWindowTitle("Output range test");
    setObjectName("output_test_dialog");
    auto* layout = new QVBoxLayout(this);
    box = new QGroupBox(which == limit::minimum ? "Adjust Min Level" : "Adjust Max Level", this);
    auto* row = new QHBoxLayout(box);
    slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName("output_test_slider");
    if (which == limit::minimum)
        slider->setRange(minimum_low, minimum_high);
    else
        slider->setRange(maximum_low, maximum_high);
    // Set after the range, so the slider clamps a start outside it, and value is read back to
    // match. The change signal is connected later, so this does not send anything.
    slider->setValue(start);
    value = static_cast<uint16_t>(slider->value());
    edit = new QLineEdit(percent_text(value), box);
    edit->setObjectName("output_test_edit");
    edit->setReadOnly(true);
    row->addWidget(slider);
    row->addWidget(edit);
    row->addWidget(new QLabel("%", box));
    layout->addWidget(box);
    // The dialog item ids of dialog 262.
    box->setProperty("dlg_item_id", 1519);
    slider->setProperty("dlg_item_id", 1545);
    edit->setProperty("dlg_item_id", 1546);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setProperty("dlg_item_id", 1);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(QDialog::Accepted); });
    layout->addWidget(buttons);

    // Only the last position of a quick movement goes to the device.
    send_timer = new QTimer(this);
    send_timer->setSingleShot(true);
    send_timer->setInterval(100);
    connect(send_timer, &QTimer::timeout, this, [this] { send_value(); });
    connect(slider, &QSlider::valueChanged, this, [this](int position) {
        value = static_cast<uint16_t>(position);
        edit->setText(led_extension::percent_text(position));
        // Starting a running timer restarts its 100 ms, so a drag reporting every 40 ms sends
        // nothing until it rests. The value and the text follow at once.
        send_timer->start();
    });
    OnInitDialog();
}

void DALI0_10LE_OutputTestDialog::OnInitDialog()
{
    using namespace led_extension;
    apply_dialog_template(this, {262});
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    if (!device_) return;
    // Remembered so that done clears the bit only if this test set it; a range already customised
    // stays on.
    range_was_off = (range_cell_value_ & customised_range_bit) == 0;
    const std::shared_ptr<session_state> state = state_;
    const std::shared_ptr<CDALIDevice> d = device_;
    const bool switch_on = range_was_off;
    const uint8_t cell3 = static_cast<uint8_t>(range_cell_value_ | customised_range_bit);
    // The bank is opened (and the range switched on) for the whole test;
    // what fails here is not told: the test then moves nothing.
    run_bus_action_with_progress(this, L"Output range test", bus_action::on(*d, "Output range test"),
                                 [state, d, switch_on, cell3](bus_action_progress&) {
                                     // The order matters: the level is asked before the test can
                                     // change it, and the bank is unlocked before the range cell
                                     // is written. The bank then stays unlocked for send_value,
                                     // which does no unlocking itself.
                                     state->session = std::make_unique<device_io_session>(d, true);
                                     if (const std::optional<uint8_t> level = gear_bus::ask(*d, 160))
                                         state->saved_level = *level;
                                     if (!gear_bus::set_dtr1(*d, bank) || !led_extension::write_lock(*d, 0x55)) return;
                                     if (switch_on && led_extension::select_cell(*d, range_cell))
                                         led_extension::write_location(*d, cell3);
                                 });
}

DALI0_10LE_OutputTestDialog::~DALI0_10LE_OutputTestDialog() = default;

// Writes the current value into the limit cell, low byte first, then recalls that limit so the
// output shows it. The bank is selected anew each time, as reading the applied minimum goes to
// another bank.
void DALI0_10LE_OutputTestDialog::send_value()
{
    using namespace led_extension;
    send_timer->stop();
    if (!device_) return;
    const std::shared_ptr<CDALIDevice> d = device_;
    const bool minimum = mode == limit::minimum;
    const uint16_t v = value;
    const bool follow = minimum && applied_minimum_;
    post_bus_action<std::optional<uint16_t>>(
        this, bus_action::on(*d, "Output range test"),
        [d, minimum, v, follow](bus_action_progress&) -> std::optional<uint16_t> {
            if (!gear_bus::set_dtr1(*d, bank) || !select_cell(*d, minimum ? minimum_cell : maximum_cell) ||
                !write_location(*d, static_cast<uint8_t>(v & 0xFF)) || !write_location(*d, static_cast<uint8_t>(v >> 8)))
                return std::nullopt;
            gear_bus::send(*d, minimum ? recall_min : recall_max);
            if (follow) return read_applied_minimum(*d);
            return std::nullopt;
        },
        [this](bus_action_outcome<std::optional<uint16_t>> outcome) {
            // The outer optional is the action's result, the inner one the applied minimum. The
            // inner one is empty for the maximum, for a part that does not report its minimum, and
            // after a failed write or read.
            if (outcome.end != bus_action_end::done || !outcome.value || !*outcome.value) return;
            // The part with its own minimum applies what it can: the slider
            // follows it.
            const QSignalBlocker block(slider);
            // With signals blocked the valueChanged handler does not run, which would send the
            // adopted value back to the device; value and text are therefore updated by hand here.
            slider->setValue(**outcome.value);
            value = static_cast<uint16_t>(slider->value());
            edit->setText(led_extension::percent_text(value));
        });
}

// Every way of closing a QDialog through accept or reject ends here, so the device is put back for
// Escape as well as for the button. A movement still waiting in the timer is dropped.
void DALI0_10LE_OutputTestDialog::done(int result)
{
    send_timer->stop();
    if (device_ && state_) {
        const std::shared_ptr<session_state> state = state_;
        const std::shared_ptr<CDALIDevice> d = device_;
        const bool switch_off = range_was_off;
        const uint8_t cell3 = static_cast<uint8_t>(range_cell_value_ & ~led_extension::customised_range_bit);
        run_bus_action_with_progress(this, L"Output range test", bus_action::on(*d, "Output range test"),
                                     [state, d, switch_off, cell3](bus_action_progress&) {
                                         using namespace led_extension;
                                         gear_bus::set_dtr1(*d, bank);
                                         // The range bit has to be cleared before the lock, while
                                         // the bank still accepts writes. The limit cell is not
                                         // put back and keeps the last value sent.
                                         if (switch_off && select_cell(*d, range_cell)) write_location(*d, cell3);
                                         write_lock(*d, locked);
                                         if (state->saved_level >= 0)
                                             special(*d, static_cast<uint16_t>(0xFA00 | state->saved_level));
                                         state->session.reset();
                                     });
        // Dropping the state makes a second call skip the device part, so the range and level are
        // restored once.
        state_.reset();
    }
    QDialog::done(result);
}
