#include "configurator/pages/led_driver/led_calibration_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/led_driver/channel_calibration_panel.h"
#include "configurator/pages/led_driver/led_calibration_worker.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/progress_dialog.h"

namespace led_calibration {

namespace {
QString channel_text(int n) { return QString::asprintf("Channel %u ", static_cast<unsigned>(n)); }
}  // namespace

std::vector<tab> tabs(const device_facts& d, int& first_channel)
{
    std::vector<tab> out;
    first_channel = 0;
    if (d.parts.empty()) return out;
    if (!d.dimmer_settings) {
        out.push_back({QString()});
        return out;
    }
    if (d.operating_mode == all_channels_mode) {
        const int n = std::clamp(d.channel_count, 0, 4);
        for (int i = 1; i <= n; ++i) out.push_back({channel_text(i)});
        return out;
    }
    for (const part& p : d.parts) out.push_back({channel_text(p.channel_number)});
    first_channel = d.parts.front().channel_number - 1;
    return out;
}

std::optional<tab_view> view_of(const device_facts& d, int t)
{
    if (t < 0 || d.parts.empty()) return std::nullopt;
    const int count = static_cast<int>(d.parts.size());
    tab_view v;
    v.channel = t < count ? d.parts[static_cast<size_t>(t)].channel_number - 1 : t < 4 ? t : 0;
    v.levels_locked = t >= count;
    if (d.dimmer_settings && d.type_460 && d.operating_mode == all_channels_mode && d.channel_count == 4)
        v.levels_locked = (t & 1) != 0;
    v.part = t < count ? static_cast<size_t>(t) : 0;
    return v;
}

std::optional<target> target_of(const device_facts& d, int t)
{
    if (t < 0 || d.parts.empty()) return std::nullopt;
    const size_t count = d.parts.size();
    if (d.type_460) {
        const size_t p = static_cast<size_t>(t) / 2;
        if (p >= count) return std::nullopt;
        return target{p, d.parts[p].short_address, static_cast<uint8_t>(t & 1)};
    }
    if (static_cast<size_t>(t) < count) {
        const part& p = d.parts[static_cast<size_t>(t)];
        return target{static_cast<size_t>(t), p.short_address, static_cast<uint8_t>(p.channel_number - 1)};
    }
    if (t < 4) return target{0, d.parts.front().short_address, static_cast<uint8_t>(t)};
    return std::nullopt;
}

std::vector<std::shared_ptr<CDALIDevice>> parts_of(const std::shared_ptr<CDALIDevice>& device)
{
    if (!device) return {};
    std::vector<std::shared_ptr<CDALIDevice>> parts = device->get_all_device_parts();
    std::erase(parts, nullptr);
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
        return a->part_index() < b->part_index();
    });
    return parts;
}

bool is_device_type_460(const CDALIDevice& device) { return device.type == 460; }

device_facts facts_of(const std::vector<std::shared_ptr<CDALIDevice>>& parts)
{
    device_facts d;
    for (const auto& p : parts) d.parts.push_back({p->part_index(), p->short_address});
    if (parts.empty()) return d;
    const CDALIDevice& first = *parts.front();
    const std::shared_ptr<BaseDeviceSettings> keep = first.settings;
    const auto* dimmer = dynamic_cast<const DALI2DimmerDeviceSettings*>(keep.get());
    d.dimmer_settings = dimmer != nullptr;
    d.type_460 = is_device_type_460(first);
    d.channel_count = first.part_count();
    if (dimmer) {
        const optional_byte n = dimmer->bank0 ? dimmer->bank0->cells[DALI2LedDimmerBank0::channel_count_cell] : optional_byte{};
        if (n.has_value()) d.channel_count = n.value();
        d.operating_mode = dimmer->bank2 ? dimmer->bank2->cells[4].value_or(0) : 0;
    }
    // A part that was never identified carries channel number 0. The only
    // part of a device with at most one channel can only be that channel;
    // any other keeps 0: its tab says so and it names no channel of the
    // device (0 - 1, see queue_command) rather than passing for the first
    // channel, which may be another part's.
    if (d.parts.size() == 1 && d.parts.front().channel_number == 0 && d.channel_count <= 1)
        d.parts.front().channel_number = 1;
    return d;
}

}  // namespace led_calibration

DALI2LD_LEDCalibrationDialog::DALI2LD_LEDCalibrationDialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : bus_worker_dialog(parent), device_(std::move(device)), parts_(led_calibration::parts_of(device_)),
      facts_(led_calibration::facts_of(parts_)), facts_from_parts_(true)
{
    build();
}

DALI2LD_LEDCalibrationDialog::DALI2LD_LEDCalibrationDialog(std::shared_ptr<CDALIDevice> device,
                                                           led_calibration::device_facts facts, QWidget* parent)
    : bus_worker_dialog(parent), device_(std::move(device)), facts_(std::move(facts))
{
    build();
}

void DALI2LD_LEDCalibrationDialog::build()
{
    // A command whose frames end in a bus error is sent again until it goes
    // through or the dialog closes.
    retry_policy.until_through = true;
    // A command the device refuses (a bank write whose cells are not echoed,
    // a fade time nobody answers) is not sent again: its frames already went
    // with the sender's attempts, a refusal repeats itself, and the newer
    // values of a dragged slider would wait behind it. It is shown in the
    // status line, so the user does not take it for stored.
    retry_policy.retries = 0;
    apply_dialog_template(this, {489, 395, 252, L"Segoe UI", 9});
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    setWindowTitle(QString::fromUtf8("LED Kalibration "));
    // Placed as its template places them (dialog units of its own font).
    const auto x = [this](int units) { return dialog_units_to_pixels_x(this, units); };
    const auto y = [this](int units) { return dialog_units_to_pixels_y(this, units); };
    auto* heading = new QLabel(QString::fromUtf8("Physikalische Parameter des Leuchtmittels einstellen und abgleichen:"), this);
    heading->setGeometry(x(2), y(6), x(389), y(10));
    // The tab control: the channel tabs, and below them the channel panel
    // 2 pixels in and 1.8 text heights down, at the panel's own size.
    tab_control_ = new QWidget(this);
    tab_control_->setObjectName("tab_control");
    tab_control_->setProperty("dlg_item_id", 1909);
    tab_control_->setGeometry(x(2), y(19), x(389), y(204));
    const int panel_top = static_cast<int>(1.8 * measure_text_in_window_font(this, QStringLiteral("|Qjf|")).height());
    tabs_ = new QTabBar(tab_control_);
    tabs_->setObjectName("channels");
    tabs_->setGeometry(0, 0, tab_control_->width(), panel_top);
    panel_area_ = new QWidget(tab_control_);
    panel_area_->setObjectName("panel_area");
    panel_area_->setGeometry(2, panel_top, x(366), y(186));
    panel_area_->hide();
    auto* area = new QVBoxLayout(panel_area_);
    area->setContentsMargins(0, 0, 0, 0);
    panel_ = new OmbrelChannelCalibrationPanel(panel_area_);
    // The panel's commands are posted to the dialog: each is queued from the
    // event loop once the slider's or button's handler has returned.
    panel_->post_command = [this](uint8_t kind, uint16_t value) {
        QMetaObject::invokeMethod(this, [this, kind, value] { queue_command(kind, value); }, Qt::QueuedConnection);
    };
    area->addWidget(panel_);
    auto* status = new QLabel(this);
    status->setObjectName("status");
    status->setGeometry(x(2), y(228), x(330), y(16));
    status->setWordWrap(true);
    set_status_label(status);
    auto* close = new QPushButton(QString::fromUtf8("Close"), this);
    close->setProperty("dlg_item_id", 2);
    close->setGeometry(x(395 - 4 - 50), y(252 - 6 - 14), x(50), y(14));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(tabs_, &QTabBar::currentChanged, this, &DALI2LD_LEDCalibrationDialog::on_tab_changed);
    resize(x(395), y(252));
}

DALI2LD_LEDCalibrationDialog::~DALI2LD_LEDCalibrationDialog() { stop_worker(); }

bus_action DALI2LD_LEDCalibrationDialog::worker_action()
{
    if (!device_) return bus_action{};
    return bus_action::on(*device_, "Calibrating the LED channels");
}

bool DALI2LD_LEDCalibrationDialog::read_device()
{
    if (!device_ || facts_.parts.empty()) return false;
    if (read_calibration) return read_calibration(*device_);
    if (parts_.empty()) return false;
    worker_ = std::make_unique<led_calibration::worker>(parts_, saved_fade_times_);
    // A level the device took reaches the part's settings on this thread.
    worker_->level_taken = [](const std::shared_ptr<CDALIDevice>& part, uint8_t kind, uint8_t level) {
        bus_action_detail::post([part, kind, level] {
            const std::shared_ptr<BaseDeviceSettings> keep = part->settings;
            dali_parameters_adapter parameters(keep.get());
            if (!parameters.is_valid()) return;
            if (kind == led_calibration::kind::set_min_level) parameters.set_min_level(level);
            else parameters.set_max_level(level);
        });
    };
    return worker_->read();
}

bool DALI2LD_LEDCalibrationDialog::begin_commands() { return !worker_ || worker_->begin_commands(); }

bool DALI2LD_LEDCalibrationDialog::execute(const calibration_command& c)
{
    if (execute_command) return device_ && execute_command(*device_, c);
    return worker_ && worker_->execute(c);
}

void DALI2LD_LEDCalibrationDialog::end_run()
{
    if (worker_) worker_->end();
}

// The worker goes on the user-interface thread: destroying it commits its
// adapter into the device's settings, which only this thread changes.
void DALI2LD_LEDCalibrationDialog::after_run() { worker_.reset(); }

// Only commands for the same part and channel merge: a command of the same
// kind for another channel replaced by this one would lose the newest value
// the user set for that channel.
bool DALI2LD_LEDCalibrationDialog::same_key(const calibration_command& a, const calibration_command& b) const
{
    return a.kind == b.kind && a.address == b.address && a.channel == b.channel;
}

// The first command of a kind goes out at once; only what queues up behind
// a kind the worker has just executed (a dragged slider) is merged.
bool DALI2LD_LEDCalibrationDialog::merges_burst(const calibration_command& c, const calibration_command* last) const
{
    return last && last->kind == c.kind;
}

bool DALI2LD_LEDCalibrationDialog::same_command(const calibration_command& a, const calibration_command& b) const
{
    return same_key(a, b) && a.value == b.value;
}

QString DALI2LD_LEDCalibrationDialog::describe(const calibration_command& c) const
{
    return QString::asprintf("command %u, channel %u, value %u", c.kind, c.channel + 1u, c.value);
}

void DALI2LD_LEDCalibrationDialog::calibration_worker_thread() { run_worker_thread(); }

bool DALI2LD_LEDCalibrationDialog::run_calibration() { return run_command_loop(); }

void DALI2LD_LEDCalibrationDialog::before_run(bool first)
{
    if (first) on_show_progress();
}

void DALI2LD_LEDCalibrationDialog::on_show_progress()
{
    // The first read runs behind the modal progress window; it stays up
    // through the retry question until a read is done or the dialog ends.
    if (progress_ || !isVisible()) return;
    progress_ = new CLongOperationProgressDialog(this);
    progress_->setWindowTitle(windowTitle());
    progress_->set_text(L"Reading device data");
    progress_->set_marquee(true);
    // The dialog's own window, modal as every progress window is, shown
    // without a loop of its own so that the run starts behind it.
    progress_->show();
}

void DALI2LD_LEDCalibrationDialog::on_read_failed()
{
    // The retry question; No ends the dialog, which closes the progress
    // window with it.
    bus_worker_dialog::on_read_failed();
}

void DALI2LD_LEDCalibrationDialog::close_progress()
{
    if (!progress_) return;
    progress_->close(0);
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
}

void DALI2LD_LEDCalibrationDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto* focused = qobject_cast<const QPushButton*>(focusWidget());
    if (enter && !(focused && focused->autoDefault())) {
        accept();
        return;
    }
    bus_worker_dialog::keyPressEvent(event);
}

void DALI2LD_LEDCalibrationDialog::done(int result)
{
    close_progress();
    bus_worker_dialog::done(result);
}

void DALI2LD_LEDCalibrationDialog::on_read_done()
{
    close_progress();
    // The read brought the mode and channel count.
    if (facts_from_parts_) facts_ = led_calibration::facts_of(parts_);
    if (QLabel* status = findChild<QLabel*>("status")) status->clear();
    // A retry after an earlier read starts the tabs afresh.
    int first_channel = 0;
    {
        const QSignalBlocker quiet(tabs_);
        while (tabs_->count() > 0) tabs_->removeTab(0);
        for (const led_calibration::tab& t : led_calibration::tabs(facts_, first_channel)) tabs_->addTab(t.text);
        tabs_->setCurrentIndex(tabs_->count() > 0 ? 0 : -1);
    }
    panel_area_->show();
    if (facts_.parts.empty()) return;
    shown_ = led_calibration::tab_view{first_channel, false, 0};
    show_view(*shown_);
}

void DALI2LD_LEDCalibrationDialog::on_tab_changed(int t)
{
    shown_ = led_calibration::view_of(facts_, t);
    if (shown_) show_view(*shown_);
}

void DALI2LD_LEDCalibrationDialog::show_view(const led_calibration::tab_view& v)
{
    if (load_channel) {
        load_channel(v);
        return;
    }
    panel_->set_channel(static_cast<uint8_t>(v.channel), v.levels_locked);
    if (v.part < parts_.size()) panel_->load_channel(*parts_[v.part]);
    panel_->update();
}

void DALI2LD_LEDCalibrationDialog::queue_command(uint8_t kind, uint16_t value)
{
    const std::optional<led_calibration::target> to = led_calibration::target_of(facts_, tabs_->currentIndex());
    if (!to) return;
    // Never a broadcast in place of a part without an address.
    if (to->address > 63) {
        if (QLabel* status = findChild<QLabel*>("status"))
            status->setText(QString::fromUtf8("The channel has no short address: nothing is sent."));
        return;
    }
    // A part without a channel number names channel 0xFF, no channel of the
    // device: a calibration value stored or driven there would either go
    // nowhere or land on a channel nobody chose. The part's own level and
    // drive commands still go to its address.
    if (to->channel >= led_calibration_cells::channels && led_calibration::names_channel(kind)) {
        if (QLabel* status = findChild<QLabel*>("status"))
            status->setText(QString::fromUtf8("The part has no channel number: nothing is sent."));
        return;
    }
    queue_command({kind, to->address, to->channel, value});
}
