#include "configurator/pages/multi_device/oper_mode_dialog.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/control_device_adapters.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/profile/offline_state.h"
#include "configurator/sending/progress_tracker.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"

namespace {

constexpr unsigned capabilities_cell = 7;
constexpr unsigned attempts = 3;

using control_cells = BaseDALI2ControlDeviceSettings;

// The device's tracker for the length of a scope, the previous one after.
struct tracker_in_place {
    tracker_in_place(CDALIDevice& d, ProgressTrackerInterface* t) : device(d), previous(d.progress_tracker)
    {
        device.progress_tracker = t;
    }
    ~tracker_in_place() { device.progress_tracker = previous; }
    CDALIDevice& device;
    ProgressTrackerInterface* previous;
};

}  // namespace

void DALI24_OperationModeChangeDialog::advance()
{
    if (++position_ > range_) position_ = 0;
    if (shown_ && range_ != 0) shown_->set_position(position_ * 100 / range_);
}

void DALI24_OperationModeChangeDialog::set_position(int position)
{
    position_ = position;
    advance();
}

void DALI24_OperationModeChangeDialog::set_range(int range) { range_ = range; }

operating_mode_change send_operating_mode(CDALIDevice& device, uint8_t mode)
{
    operating_mode_change change;
    send_operating_mode(device, mode, change);
    return change;
}

void send_operating_mode(CDALIDevice& device, uint8_t mode, operating_mode_change& change)
{
    change = {};
    change.requested = mode;
    change.sent = true;
    // Without a short address the frames would have to go to every device.
    if (device.short_address >= 64) return;
    device.send_frame_with_retries(dali24_bit_frame(0xC1, 0x30, mode, false, false), attempts);  // DTR0
    // 0xFB: the device's own address; a configuration command, sent twice.
    device.send_frame_with_retries(dali24_bit_frame(0xFB, 0xFE, 0x18, true, false), attempts);
    using DALI = dali_utilities::DALI;
    uint8_t value = 0;
    if (!DALI::query_operating_mode(device, value)) return;
    change.mode = value;
    if (DALI::query_number_of_instances(device, value)) change.instances = value;
    if (DALI::query_application_controller_enabled(device, value)) change.controller_enabled = value;
}

bool store_operating_mode_change(BaseDeviceSettings& settings, const operating_mode_change& change)
{
    auto* cells = dynamic_cast<BaseDALI2DeviceSettings*>(&settings);
    if (!cells) return false;
    if (!change.sent) {
        cells->set_parameter(control_cells::operating_mode_cell, change.requested);
        return true;
    }
    if (change.mode) {
        const auto& held_mode = cells->parameters.cells[control_cells::operating_mode_cell];
        const bool mode_changed = !held_mode.has_value() || held_mode.value() != *change.mode;
        cells->set_parameter(control_cells::operating_mode_cell, *change.mode);
        if (mode_changed && !change.instances) {
            // A new mode without its number of instances: the count and the
            // capabilities held are the old mode's, so both are forgotten
            // and the device is read again.
            cells->parameters.cells[control_cells::instance_count_cell].reset();
            cells->parameters.cells[capabilities_cell].reset();
            cells->read_required = true;
        }
    }
    if (change.instances) {
        const auto& held = cells->parameters.cells[control_cells::instance_count_cell];
        if (!held.has_value() || held.value() != *change.instances) {
            cells->set_parameter(control_cells::instance_count_cell, *change.instances);
            cells->parameters.cells[capabilities_cell].reset();
            cells->read_required = true;
        }
    }
    if (change.controller_enabled && (*change.controller_enabled == 0 || *change.controller_enabled == 255))
        cells->set_parameter(control_cells::application_controller_cell, *change.controller_enabled);
    return true;
}

DALI24_OperationModeChangeDialog::DALI24_OperationModeChangeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("operation_mode_change_dialog");
    // Template 445 in Tahoma 8; its size follows the modes listed.
    apply_dialog_template(this, {445, 0, 0, L"Tahoma", 8});
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    setWindowTitle(QStringLiteral("Operation Mode set"));
    auto* outer = new QVBoxLayout(this);
    outer_layout_ = outer;
    group_ = new QGroupBox(QStringLiteral("Betriebsarten"), this);
    group_->setProperty("dlg_item_id", 2685);
    group_layout_ = new QVBoxLayout(group_);
    outer->addWidget(group_);
    // "Abbrechen" right-aligned with the group, "Einstellen" to its left.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    set_ = new QPushButton(QStringLiteral("Einstellen"), this);
    set_->setObjectName("operation_mode_set");
    set_->setProperty("dlg_item_id", 1940);
    set_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel_->setObjectName("operation_mode_cancel");
    cancel_->setProperty("dlg_item_id", 2);
    buttons->addWidget(set_);
    buttons->addWidget(cancel_);
    outer->addLayout(buttons);
    connect(set_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    place_controls();
}

void DALI24_OperationModeChangeDialog::place_controls()
{
    // The first radio 20 px right of and 25 px below the group's corner,
    // 10 px to the group's right edge and between radios; the group ends
    // 4 dialog units below the last radio, the buttons follow 5 units below
    // the group, and the dialog ends 32 units below the last radio.
    const QMargins frame = group_->contentsMargins();
    const int below_last = dialog_units_to_pixels_y(this, 4);
    group_layout_->setContentsMargins(std::max(0, 20 - frame.left()), std::max(0, 25 - frame.top()),
                                      std::max(0, 10 - frame.right()), std::max(0, below_last - frame.bottom()));
    group_layout_->setSpacing(10);
    const int gap = dialog_units_to_pixels_y(this, 5);
    outer_layout_->setSpacing(gap);
    const int button_height = std::max(set_->sizeHint().height(), cancel_->sizeHint().height());
    set_->setFixedHeight(button_height);
    cancel_->setFixedHeight(button_height);
    const int client_below_last = dialog_units_to_pixels_y(this, 32);
    const int bottom = std::max(0, client_below_last - below_last - gap - button_height);
    const QMargins m = outer_layout_->contentsMargins();
    outer_layout_->setContentsMargins(m.left(), m.top(), m.right(), bottom);
    outer_layout_->setSizeConstraint(QLayout::SetFixedSize);
}

void DALI24_OperationModeChangeDialog::set_device(std::shared_ptr<CDALIDevice> device)
{
    std::vector<operating_mode_entry> modes;
    if (device) get_device_operating_modes(*device, modes);
    set_device(std::move(device), std::move(modes));
}

void DALI24_OperationModeChangeDialog::set_device(std::shared_ptr<CDALIDevice> device, std::vector<operating_mode_entry> modes)
{
    device_ = std::move(device);
    modes_ = std::move(modes);
    current_ = 0;
    if (device_) {
        if (const auto* cells = dynamic_cast<const BaseDALI2DeviceSettings*>(device_->settings.get())) {
            const auto& held = cells->parameters.cells[control_cells::operating_mode_cell];
            if (held.has_value()) current_ = held.value();
        }
    }
    rebuild_buttons();
}

void DALI24_OperationModeChangeDialog::rebuild_buttons()
{
    for (QRadioButton* b : buttons_) delete b;
    buttons_.clear();
    for (size_t i = 0; i < modes_.size(); ++i) {
        const operating_mode_entry& m = modes_[i];
        auto* b = new QRadioButton(QString::fromStdWString(fmt::format(L"{} - {}", int{m.mode}, m.name)), group_);
        b->setObjectName(QStringLiteral("operation_mode_%1").arg(5000 + static_cast<int>(i)));
        b->setProperty("dlg_item_id", 5000 + static_cast<int>(i));
        if (g_picture_registry) b->setFont(g_picture_registry->message_font);
        // As high as its text.
        b->setFixedHeight(QFontMetrics(b->font()).height());
        b->setChecked(int{m.mode} == current_ || (i == 0 && current_ == 0));
        group_layout_->addWidget(b);
        buttons_.push_back(b);
    }
    place_controls();
}

void DALI24_OperationModeChangeDialog::accept()
{
    if (!device_) return;
    size_t chosen = buttons_.size();
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) {
            chosen = i;
            break;
        }
    if (chosen >= buttons_.size() || chosen >= modes_.size()) {
        app_message_box(L"Please select mode!", MB_ICONERROR);
        return;
    }
    const uint8_t mode = modes_[chosen].mode;
    const std::shared_ptr<CDALIDevice> device = device_;
    // Only a control device's settings hold its operating mode: for any
    // other class the mode can be neither sent nor kept. The box tells it:
    // a failed set says so.
    if (!dali24_device_parameters_adapter(device->settings.get()).is_valid()) {
        app_message_box(L"Die Betriebsart konnte nicht gesetzt werden.", MB_ICONERROR);
        reject();
        return;
    }
    operating_mode_change change;
    change.requested = mode;
    bool failed = false;   // a bus error or a stop ended the sequence
    bool stopped = false;  // the user's Cancel or an abort reached a send
    if (work_offline.load() || device->is_offline()) {
        // Nothing is sent: the settings take the mode.
        change.sent = false;
    } else {
        if (device->short_address >= 64) {
            app_message_box(L"Das Gerät hat keine Kurzadresse; seine Betriebsart kann nicht gesetzt werden.", MB_ICONERROR);
            return;
        }
        // The sends run on a worker behind the progress dialog, so the
        // window stays alive while the device answers; its Cancel stops the
        // sequence between frames and leaves this dialog open to try again.
        change.sent = true;
        const bus_action_end end = run_bus_action_with_progress(
            this, L"Setting Operation mode", bus_action::on(*device, "Setting the operating mode"),
            [&](bus_action_progress& progress) {
                // The device settles in its new mode before the dialog ends,
                // also after a bus error (not after the user's abort).
                const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
                show_progress_on(&progress);
                progress.set_range(100);
                set_range(3);
                position_ = 0;
                try {
                    const tracker_in_place in_place(*device, this);
                    // Filled answer by answer: a bus error later in the
                    // sequence keeps what the device told before it.
                    send_operating_mode(*device, mode, change);
                } catch (const DALIOperationAborted&) {
                    throw;
                } catch (...) {
                    settle();
                    throw;
                }
                settle();
            });
        show_progress_on(nullptr);
        // Refused (the box has told it): nothing ran, the dialog stays open.
        if (end == bus_action_end::busy) return;
        failed = end != bus_action_end::done;
        stopped = end == bus_action_end::cancelled;
    }
    // What the device told goes into its settings and the page's edit copy,
    // also what it answered before a bus error or a stop.
    if (device->settings) store_operating_mode_change(*device->settings, change);
    if (BaseDeviceSettings* edit = get_device_settings(*device); edit && edit != device->settings.get())
        store_operating_mode_change(*edit, change);
    reported_ = change.sent ? change.mode : std::optional<uint8_t>(mode);
    // Stopped: the dialog stays open to try again.
    if (stopped) return;
    if (!failed && change.succeeded()) {
        QDialog::accept();
        return;
    }
    // Told on purpose: the dialog closes as if cancelled, and the property
    // view shows the mode the device reported, which may look like a choice
    // taken; without this box the user would not learn that the device did
    // not take the mode.
    if (change.sent && change.mode && *change.mode == change.requested)
        // The device took the mode, but not all its answers came.
        app_message_box(L"Die Betriebsart wurde gesetzt, das Gerät hat aber nicht alle Werte gemeldet. Bitte das Gerät neu lesen.",
                        MB_ICONWARNING);
    else
        app_message_box(L"Die Betriebsart konnte nicht gesetzt werden.", MB_ICONERROR);
    reject();
}

bool open_operating_mode_dialog(QWidget& parent, const std::shared_ptr<CDALIDevice>& device)
{
    if (!device) return false;
    DALI24_OperationModeChangeDialog dialog(&parent);
    dialog.set_device(device);
    return dialog.exec() == QDialog::Accepted;
}
