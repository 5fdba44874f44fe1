#include "configurator/pages/dali2_control/qvswitch/qv_measuring_popup.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "configurator/adapters/control_device_adapters.h"
#include "configurator/adapters/instance_adapters.h"
#include "configurator/adapters/polling_adapters.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/base_device_io.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/qvswitch_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/products/features.h"
#include "configurator/sending/network_list.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace qvswitch {

namespace {

constexpr uint8_t settings_bank = 3;
constexpr size_t threshold_report_entry = 37, light_report_entry = 42;

struct kind_texts {
    int caption_id;
    const wchar_t* caption;
    const wchar_t* unit;
};

const kind_texts* texts_of(int kind)
{
    static const kind_texts table[4] = {{1832, L"aktueller Temperaturwert", L"°C"},
                                        {1833, L"aktueller Luftfeuchtigkeitswert", L"%"},
                                        {1834, L"aktueller Luftdruckwert", L"hPa"},
                                        {1835, L"aktueller Luftqualitätswert", L""}};
    return kind >= 3 && kind <= 6 ? &table[kind - 3] : nullptr;
}

uint8_t event_instance(int kind) { return kind == 1 ? 30 : 31; }

// How switching the reporting cells ended. A read that fails ends the start
// without a word (the device may simply be busy measuring), but a write that
// fails after a good read leaves the device in a state nobody asked for, and
// the user has to hear of it.
enum class report_switch { done, unread, unwritten };

// The two reporting cells read, changed and written back (device I/O
// session with quiet mode, under the token the action holds). The kind's
// bit 0 is set when on, both are cleared when off.
report_switch switch_light_reports(const std::shared_ptr<CDALIDevice>& device, int kind, bool on)
{
    device_io_session session(device, true);
    DALI2MemoryBank image(settings_bank);
    const DALI2_QV_settings_bank_adapter layout(&image, *device);
    const bank_location threshold = layout.field(threshold_report_entry), light = layout.field(light_report_entry);
    std::vector<bank_cell_address> cells;
    for (const bank_location& l : {threshold, light})
        if (l.bank == settings_bank) cells.push_back({settings_bank, l.cell});
    if (cells.empty() || !read_device_bank_cell_list(*device, image, cells)) return report_switch::unread;
    for (const bank_cell_address& c : cells) {
        uint8_t v = image[c.offset].value_or(0);
        const bool mine = (kind == 1 && c.offset == threshold.cell) || (kind == 2 && c.offset == light.cell);
        if (!on)
            v &= 0xFE;
        else if (mine)
            v |= 0x01;
        image[c.offset] = v;
    }
    return write_device_bank_cells(device, image, cells) ? report_switch::done : report_switch::unwritten;
}

// Switching reporting off has to reach the device even while another
// operation holds the bus: otherwise the device goes on sending its events
// with nobody listening. So the switch-off is queued rather than dropped:
// an attempt refused as busy is posted again until it gets the token. It
// waits for the token like every other sequence (the read and the write of
// the two cells must not be split by another sequence's frames), and it lives
// on without the popup, which may be gone by then. It gives up when the
// device is gone or can no longer send, or when reporting was switched on
// again meanwhile (superseded). Errors of the switch-off itself are of no
// consequence to the user and are not told.
constexpr std::chrono::milliseconds switch_off_retry{100};

void queue_light_reports_off(std::weak_ptr<CDALIDevice> weak, int kind, std::shared_ptr<std::atomic<bool>> superseded)
{
    const std::shared_ptr<CDALIDevice> d = weak.lock();
    QCoreApplication* app = QCoreApplication::instance();
    if (!d || !d->can_send() || *superseded || !app) return;
    post_bus_action<report_switch>(
        app, bus_action::on(*d, "polling DALI-2 QV sensors"),
        [d, kind, superseded](bus_action_progress&) {
            return *superseded ? report_switch::done : switch_light_reports(d, kind, false);
        },
        [weak, kind, superseded](bus_action_outcome<report_switch> outcome) {
            if (outcome.end != bus_action_end::busy) return;
            QTimer::singleShot(switch_off_retry, QCoreApplication::instance(),
                               [weak, kind, superseded] { queue_light_reports_off(weak, kind, superseded); });
        });
}

}  // namespace

void show_brightness_icon(click_hint_pic* picture, double millimetres)
{
    if (!picture) return;
    const int side = std::max(12, mm_to_pixels(millimetres));
    picture->setFixedSize(side, side);
    shared_picture icon;
    draw_builtin_picture(icon, 33, false, QSize(side, side));
    if (!icon.has_image()) return;  // no picture registry: the plain picture stays
    picture->clear_pictures();
    picture->set_shared_picture_and_fit(icon, true);
    picture->setFixedSize(side, side);
}

uint8_t measuring_quantity_code(int kind)
{
    switch (kind) {
    case 4: return 12;
    case 5: return 15;
    case 6: return 16;
    default: return 0;
    }
}

d2_qv_sensor_value_measuring_popup::d2_qv_sensor_value_measuring_popup(QWidget* parent)
    : base_popup_dialog(parent, dialog_id)
{
    setObjectName(QStringLiteral("dali-2_qv_light_level_popup"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    apply_dialog_template(this, {dialog_id, 0, 0, L"Segoe UI", 9});
    auto* outer = new QVBoxLayout(this);
    box = new QGroupBox(QStringLiteral("Current Light Level"), this);
    box->setProperty("dlg_item_id", 1602);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    value = new QLabel(box);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setMinimumWidth(60);
    value->setProperty("dlg_item_id", 2910);
    unit = new QLabel(QStringLiteral("Lux"), box);
    unit->setProperty("dlg_item_id", 2911);
    row->addWidget(value, 1);
    row->addWidget(unit);
    // The close picture, its lighter twin under the pointer.
    close_picture = new CPictureCtrl(box);
    close_picture->setProperty("dlg_item_id", 2975);
    const int side = std::max(10, mm_to_pixels(4.8));
    close_picture->setFixedSize(side, side);
    for (int number : {34, 35}) {
        shared_picture icon;
        draw_builtin_picture(icon, number, false, QSize(side, side));
        if (icon.has_image()) close_picture->add_shared_picture(icon);
    }
    close_picture->hover_swap = true;
    close_picture->click_notify = true;
    close_picture->setCursor(Qt::PointingHandCursor);
    connect(close_picture, &CPictureCtrl::notify, this, [this](std::uint32_t, std::uint32_t code) {
        if (code == picture_notify_down || code == picture_notify_move) return;
        stop_measuring();
        hide();
    });
    row->addWidget(close_picture, 0, Qt::AlignTop);
    // The dialog's size: 123 x 46 dialog units.
    resize(dialog_units_to_pixels_x(this, 123), dialog_units_to_pixels_y(this, 46));
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { pick_up_events(); });
    window_ = platform::CreateWindow([this](platform::HWND, platform::UINT message, platform::WPARAM wparam,
                                            platform::LPARAM) -> platform::LRESULT {
        if (message == sensor_value_message()) show_polled_value(static_cast<uint32_t>(wparam));
        return 0;
    });
    hide();
}

d2_qv_sensor_value_measuring_popup::~d2_qv_sensor_value_measuring_popup()
{
    // Reporting switched on for the popup is switched off again.
    stop_measuring();
    requests_.reset();
    poller_.reset();
    if (window_) platform::DestroyWindow(window_);
}

std::shared_ptr<CDALIDevice> d2_qv_sensor_value_measuring_popup::device() const
{
    // Looked up at every use: the device may be removed while the popup lives.
    DALINetworkList* networks = io_document_networks();
    return device_id && networks ? networks->find_device(device_id) : nullptr;
}

void d2_qv_sensor_value_measuring_popup::set_sensor(uint32_t id, int sensor_kind)
{
    device_id = id;
    kind = sensor_kind;
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d) {
        short_address = -1;
        return;
    }
    short_address = d->short_address;
    if (const std::optional<uint32_t> v = composite_version(*d)) firmware = *v;
    if (const kind_texts* t = texts_of(kind)) {
        box->setTitle(QString::fromStdWString(page_text(t->caption_id, t->caption)));
        unit->setText(QString::fromWCharArray(t->unit));
    }
}

d2_qv_sensor_value_measuring_popup::source d2_qv_sensor_value_measuring_popup::measuring_source() const
{
    if (kind >= 3 && kind <= 6) return source::instance_polling;
    // The sensor's own row of the feature table, whatever the device's type.
    return is_feature_supported_by_version(426, firmware, 120, -1, "", 0) ? source::report_requests
                                                                           : source::legacy_reporting;
}

void d2_qv_sensor_value_measuring_popup::start_measuring()
{
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d || !d->can_send()) return;
    last_pick_up_ = std::chrono::system_clock::now();
    switch (measuring_source()) {
    case source::instance_polling: {
        const dali24_device_parameters_adapter parameters(*d);
        std::vector<uint8_t> found;
        try {
            if (parameters.is_valid()) found = parameters.find_general_purpose_instances(measuring_quantity_code(kind));
        } catch (const std::exception&) {
            found.clear();  // the instance count was never read
        }
        if (found.empty()) return;
        polled_instance_ = found.front();
        poller_ = std::make_unique<sensor_polling_adapter>(polled_instance_, d, 1000, window_);
        poller_->start();
        return;
    }
    case source::report_requests: {
        const std::weak_ptr<CDALIDevice> weak = d;
        const uint8_t instance = event_instance(kind);
        requests_ = std::make_unique<periodic_task>(
            [weak, instance] {
                const std::shared_ptr<CDALIDevice> target = weak.lock();
                if (!target || !target->can_send()) return;
                // One attempt at the token: a tick is skipped while another
                // operation holds the bus.
                bus_action_run run(bus_action::on(*target, "polling DALI-2 QV sensors").poll());
                run.run([&](bus_action_progress&) { target->send_frame(dali24_bit_frame(0xFB, instance, 0x68, true, false)); });
            },
            std::function<void()>{}, static_cast<int32_t>(request_period.count()));
        requests_->start();
        timer_->start(500);
        return;
    }
    case source::legacy_reporting: enable_light_reports(d); return;
    case source::none: return;
    }
}

void d2_qv_sensor_value_measuring_popup::enable_light_reports(const std::shared_ptr<CDALIDevice>& d)
{
    const int k = kind;
    // A switch-off still waiting for the bus is overtaken by this start.
    if (pending_off_) *pending_off_ = true;
    pending_off_.reset();
    legacy_ = legacy::starting;
    QPointer<d2_qv_sensor_value_measuring_popup> self(this);
    const std::weak_ptr<CDALIDevice> weak = d;
    // The outcome goes to the application object, not to the popup: a
    // popup destroyed while the switching on ran cannot switch off, so
    // reporting is switched off here.
    post_bus_action<report_switch>(
        QCoreApplication::instance(), bus_action::on(*d, "polling DALI-2 QV sensors"),
        [d, k](bus_action_progress&) { return switch_light_reports(d, k, true); },
        [self, weak, k](bus_action_outcome<report_switch> outcome) {
            if (!self) {
                queue_light_reports_off(weak, k, std::make_shared<std::atomic<bool>>(false));
                return;
            }
            const bool stop_now = self->legacy_ == legacy::stop_when_started;
            // Whatever the start came to, the deactivation switches reporting
            // off: a write that failed half way, or a start that never ran,
            // may leave the device reporting from an earlier start, and the
            // switch-off reads the cells before it clears them.
            self->legacy_ = legacy::started;
            if (stop_now) self->stop_measuring();
            if (outcome.end == bus_action_end::busy) {
                logging::warning("Unable to start polling the sensor, because active I/O operation ({})", outcome.holder);
                app_message_box(page_text(1387, L"Another DALI Bus operation is in progress"), MB_OK | MB_ICONERROR, 0,
                                self);
                return;
            }
            if (outcome.end == bus_action_end::failed ||
                (outcome.value && *outcome.value == report_switch::unwritten)) {
                app_message_box(L"Error accesing the device!", MB_OK | MB_ICONERROR, 0, self);
                return;
            }
            if (!outcome.value || *outcome.value != report_switch::done || stop_now) return;
            self->last_pick_up_ = std::chrono::system_clock::now();
            self->timer_->start(500);
        });
}

void d2_qv_sensor_value_measuring_popup::stop_measuring()
{
    requests_.reset();
    poller_.reset();
    timer_->stop();
    if (legacy_ == legacy::starting) {
        legacy_ = legacy::stop_when_started;
        return;
    }
    if (legacy_ != legacy::started) return;
    legacy_ = legacy::off;
    disable_light_reports();
}

void d2_qv_sensor_value_measuring_popup::disable_light_reports()
{
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d || !d->can_send()) return;
    pending_off_ = std::make_shared<std::atomic<bool>>(false);
    queue_light_reports_off(d, kind, pending_off_);
}

void d2_qv_sensor_value_measuring_popup::pick_up_events()
{
    // A hidden popup picks up nothing and stops its timer.
    if (!isVisible()) {
        timer_->stop();
        return;
    }
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d) return;
    const std::shared_ptr<BaseDALIBusInterface> bus = d->get_bus_interface();
    if (!bus) return;
    std::vector<uint32_t> words;
    {
        std::lock_guard guard(bus->lock);
        for (size_t i = 0; i < bus->events.size(); ++i)
            if (bus->events[i].received >= last_pick_up_) words.push_back(bus->events[i].event_word);
    }
    last_pick_up_ = std::chrono::system_clock::now();
    const int wanted = event_instance(kind);
    for (const uint32_t word : words) {
        if ((word >> 24) != 6) continue;  // 24-bit frames only
        int info = 0, scheme = 0, address = 0, form = 0, number = 0;
        if (!dali_utilities::DALI::decode_dali24_event(word & 0xFFFFFF, info, scheme, address, form, number)) continue;
        if (scheme != 10 || address != short_address || form != 1 || number != wanted) continue;
        set_value_text(QString::number(info * 2));
    }
}

void d2_qv_sensor_value_measuring_popup::show_polled_value(uint32_t raw)
{
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d || !d->can_send() || !poller_) return;
    const dali24_gen_purpose_nonstd_adapter a(polled_instance_, d->settings.get());
    double v = 0;
    if (!a.is_valid() || !a.raw_to_physical(raw, v)) return;
    if (kind == 3) v -= 273.15;  // the instance reports kelvin
    set_value_text(QString::fromStdWString(tree_util::format_double_compact(v, 1e-5)));
}

void d2_qv_sensor_value_measuring_popup::set_value_text(const QString& text)
{
    if (value->text() != text) value->setText(text);
}

void d2_qv_sensor_value_measuring_popup::changeEvent(QEvent* event)
{
    base_popup_dialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow())
        start_measuring();
    else
        stop_measuring();
}

}  // namespace qvswitch
