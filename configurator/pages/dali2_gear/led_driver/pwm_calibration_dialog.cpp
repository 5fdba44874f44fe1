#include "configurator/pages/dali2_gear/led_driver/pwm_calibration_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace pwm_calibration {

namespace {

uint8_t byte_of(double v)
{
    // Nearest, halves away from zero, kept inside a byte.
    return static_cast<uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

constexpr double minimum_top = 49.6, maximum_bottom = 25.0, maximum_span = 75.0;
constexpr int minimum_steps = 100, maximum_steps = 152;

}  // namespace

calibration_bytes bytes_of_levels(double minimum, double maximum)
{
    return {byte_of(minimum * 256.0 / 100.0), byte_of((maximum - minimum) * 128.0 / 100.0)};
}

std::pair<double, double> levels_of_bytes(calibration_bytes bytes)
{
    if (bytes.range == 0) return {0.0, 100.0};
    const double minimum = bytes.minimum * 100.0 / 256.0;
    return {minimum, bytes.range * 100.0 / 128.0 + minimum};
}

}  // namespace pwm_calibration

using namespace pwm_calibration;

namespace {

void set_text_silently(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text) edit->setText(text);
}

}  // namespace

// ---------------------------------------------------------------- panel

UserPWMCalibrationPanel::UserPWMCalibrationPanel(int channel, QWidget* parent) : QWidget(parent), channel_(channel)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QGroupBox(QStringLiteral("Channel %1").arg(channel), this);
    outer->addWidget(box_);
    auto* grid = new QGridLayout(box_);
    minimum_ = new QSlider(Qt::Horizontal, box_);
    maximum_ = new QSlider(Qt::Horizontal, box_);
    minimum_->setRange(0, minimum_steps);
    maximum_->setRange(0, maximum_steps);
    minimum_->setObjectName("minimum_level");
    maximum_->setObjectName("maximum_level");
    minimum_edit_ = new QLineEdit(box_);
    maximum_edit_ = new QLineEdit(box_);
    minimum_edit_->setReadOnly(true);
    maximum_edit_->setReadOnly(true);
    auto* minimum_label = new QLabel(QStringLiteral("Min Ausgangslevel "), box_);
    auto* minimum_percent = new QLabel(QStringLiteral("%"), box_);
    auto* maximum_label = new QLabel(QStringLiteral("Max Ausgangslevel "), box_);
    auto* maximum_percent = new QLabel(QStringLiteral("%"), box_);
    grid->addWidget(minimum_label, 0, 0);
    grid->addWidget(minimum_, 0, 1);
    grid->addWidget(minimum_edit_, 0, 2);
    grid->addWidget(minimum_percent, 0, 3);
    grid->addWidget(maximum_label, 1, 0);
    grid->addWidget(maximum_, 1, 1);
    grid->addWidget(maximum_edit_, 1, 2);
    grid->addWidget(maximum_percent, 1, 3);
    apply_ = new QPushButton(QString::fromUtf8("Übernehmen"), box_);
    apply_->setObjectName("apply");
    // The panel's dialog items by their ids.
    const std::pair<QWidget*, int> items[] = {{box_, 2780},           {minimum_label, 2781}, {minimum_, 2782},
                                              {minimum_edit_, 2783},  {minimum_percent, 2784},
                                              {maximum_label, 2785},  {maximum_, 2786},      {maximum_edit_, 2787},
                                              {maximum_percent, 2788}, {apply_, 2789}};
    for (const auto& [item, id] : items) item->setProperty("dlg_item_id", id);
    grid->addWidget(apply_, 2, 2, 1, 2);
    connect(minimum_, &QSlider::valueChanged, this, [this] { minimum_moved(); });
    connect(maximum_, &QSlider::valueChanged, this, [this] { maximum_moved(); });
    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
    minimum_moved();
    maximum_moved();
}

double UserPWMCalibrationPanel::minimum_level() const
{
    return minimum_->value() / double(minimum_steps) * minimum_top;
}

double UserPWMCalibrationPanel::maximum_level() const
{
    return maximum_->value() / double(maximum_steps) * maximum_span + maximum_bottom;
}

void UserPWMCalibrationPanel::set_minimum_level(double percent)
{
    const double x = std::clamp(percent, 0.0, minimum_top);
    {
        const QSignalBlocker quiet(minimum_);
        minimum_->setValue(static_cast<int>(std::round(x / minimum_top * minimum_steps)));
    }
    minimum_moved();
}

void UserPWMCalibrationPanel::set_maximum_level(double percent)
{
    const double y = std::clamp(percent, maximum_bottom, 100.0);
    {
        const QSignalBlocker quiet(maximum_);
        maximum_->setValue(static_cast<int>(std::round((y - maximum_bottom) / maximum_span * maximum_steps)));
    }
    maximum_moved();
}

void UserPWMCalibrationPanel::minimum_moved()
{
    set_text_silently(minimum_edit_, QString::number(minimum_level(), 'f', 2));
    if (minimum_level() > maximum_level()) set_maximum_level(minimum_level() + 0.5);
}

void UserPWMCalibrationPanel::maximum_moved()
{
    set_text_silently(maximum_edit_, QString::number(maximum_level(), 'f', 2));
    if (maximum_level() < minimum_level()) set_minimum_level(maximum_level() - 0.5);
}

void UserPWMCalibrationPanel::load(calibration_bytes bytes)
{
    bytes_ = bytes;
    const auto [minimum, maximum] = levels_of_bytes(bytes);
    set_minimum_level(minimum);
    set_maximum_level(maximum);
}

void UserPWMCalibrationPanel::apply()
{
    bytes_ = bytes_of_levels(minimum_level(), maximum_level());
    // Called straight away rather than queued: the panel and its dialog share
    // the user-interface thread and the panel does nothing after the call.
    if (applied) applied(channel_, bytes_);
}

// ---------------------------------------------------------------- dialog

DALI2LD_ChannelPWMUserCalibrationDialog::DALI2LD_ChannelPWMUserCalibrationDialog(std::shared_ptr<CDALIDevice> device,
                                                                                 QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    setWindowTitle(QStringLiteral("PWM Calibration"));
    message = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    // The panels paint no background of their own: the whole dialog shows
    // the style's one themed background, as a tabbed page does.
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    // The panels from 5, 5 down, 10 pixels apart, "Close" under the last one
    // and 10 pixels below it the dialog's end.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 10);
    outer->setSpacing(10);
    auto* s = device_ ? dynamic_cast<DALI2DimmerDeviceSettings*>(device_->settings.get()) : nullptr;
    if (s) {
        // One panel per output: the calibration pairs of bank 2 belong to the
        // driver's outputs, whatever the operating mode. The number of
        // logical units the identification tells is no count of them: a
        // four-output driver working as one colour gear is one unit, and
        // counting by it would leave three of its outputs without a panel,
        // so they could not be calibrated at all.
        const unsigned n = std::min<unsigned>(get_led_dimmer_channel_count(*device_), max_channels);
        for (unsigned k = 0; k < n; ++k) {
            auto* panel = new UserPWMCalibrationPanel(static_cast<int>(k), this);
            const optional_byte range = s->bank2->cells[range_cell(k)];
            const optional_byte minimum = s->bank2->cells[minimum_cell(k)];
            panel->load(range.has_value() && minimum.has_value() ? calibration_bytes{minimum.value(), range.value()}
                                                                 : calibration_bytes{});
            panel->applied = [this](int channel, calibration_bytes bytes) { apply_channel(channel, bytes); };
            outer->addWidget(panel);
            panels_.push_back(panel);
        }
    }
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName("close");
    close_->setProperty("dlg_item_id", 2);
    outer->addWidget(close_, 0, Qt::AlignRight);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
}

DALI2LD_ChannelPWMUserCalibrationDialog::~DALI2LD_ChannelPWMUserCalibrationDialog()
{
    // Destroyed without ending (the owner went away): locked all the same.
    if (relock_needed_ || session_) relock(false);
}

void DALI2LD_ChannelPWMUserCalibrationDialog::apply_channel(int channel, calibration_bytes bytes)
{
    const std::shared_ptr<CDALIDevice> device = device_;
    // Channels 0..3 only: a fifth channel's two cells would be bank 2 cells
    // 25 and 26, which hold the output calibration, not a channel's bytes.
    if (!device || channel < 0 || channel >= static_cast<int>(max_channels)) return;
    const std::shared_ptr<BaseDeviceSettings> held = device->settings;
    auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(held.get());
    if (!s) return;
    const auto k = static_cast<unsigned>(channel);
    if (device->can_send()) {
        enum class outcome { none, unlock_failed, write_failed, written } result = outcome::none;
        QPointer<DALI2LD_ChannelPWMUserCalibrationDialog> self(this);
        applying_ = true;
        const bus_action_end end = run_bus_action_with_progress(
            this, L"PWM Calibration", bus_action::on(*device, "Writing the PWM calibration"),
            [&](bus_action_progress&) {
                if (!unlocked_) {
                    if (!session_) session_ = std::make_unique<device_io_session>(device, true);
                    relock_needed_ = true;  // from here on the bank may be open
                    unlocked_ = device->short_address < 64 &&
                                dali_utilities::DALI::unlock_memory_bank(
                                    *device, dali_address_kind::short_address, device->short_address,
                                    DALI2LedDevsetBank::bank, bank_transaction::unlock_value);
                    if (!unlocked_) {
                        result = outcome::unlock_failed;
                        return;
                    }
                }
                base_memory_bank image(DALI2LedDevsetBank::bank);
                image.cells[range_cell(k)] = bytes.range;
                image.cells[minimum_cell(k)] = bytes.minimum;
                const bool ok = dali_utilities::DALI::write_bank_image_cells(*device, image, false, true);
                result = ok ? outcome::written : outcome::write_failed;
            });
        if (!self) return;
        applying_ = false;
        if (pending_end_) {
            // Closed while the write ran: the bytes the driver took are kept, then the end.
            if (end == bus_action_end::done && result == outcome::written) {
                s->bank2->set_byte(range_cell(k), bytes.range);
                s->bank2->set_byte(minimum_cell(k), bytes.minimum);
            }
            done(*pending_end_);
            return;
        }
        // Busy: the runner told who holds the bus. Cancelled: the user
        // stopped it; the bank is locked again when the dialog ends.
        if (end == bus_action_end::busy || end == bus_action_end::cancelled) return;
        if (end != bus_action_end::done || result != outcome::written) {
            message(L"Error accessing device!", MB_OK);
            return;
        }
    }
    s->bank2->set_byte(range_cell(k), bytes.range);
    s->bank2->set_byte(minimum_cell(k), bytes.minimum);
}

void DALI2LD_ChannelPWMUserCalibrationDialog::done(int result)
{
    if (applying_) {
        pending_end_ = result;
        return;
    }
    pending_end_.reset();
    if (relock_needed_ || session_) relock(true);
    QDialog::done(result);
}

void DALI2LD_ChannelPWMUserCalibrationDialog::relock(bool with_progress)
{
    const std::shared_ptr<CDALIDevice> device = device_;
    bool locked = false;
    const auto work = [&](bus_action_progress&) {
        // The session ends after the lock byte, whatever the lock byte did.
        struct session_end {
            std::unique_ptr<device_io_session>& session;
            ~session_end() { session.reset(); }
        } end{session_};
        if (relock_needed_ && device->short_address < 64)
            locked = dali_utilities::DALI::write_bank_lock_byte_and_verify(
                *device, dali_address_kind::short_address, device->short_address, DALI2LedDevsetBank::bank,
                bank_transaction::lock_value);
    };
    // The lock must not be lost to a short wait for the token.
    bus_action action = bus_action::on(*device, "Locking the PWM calibration bank");
    action.token_wait = std::chrono::seconds(10);
    bus_action_end end = bus_action_end::busy;
    if (with_progress) {
        end = run_bus_action_with_progress(this, L"PWM Calibration", action, work);
    } else {
        bus_action_run run(action);
        end = run.run(work);
    }
    if (end != bus_action_end::done || !locked)
        logging::error("PWM calibration: bank 2 of {} may be left open", static_cast<int>(device->short_address));
    relock_needed_ = unlocked_ = false;
    session_.reset();
}
