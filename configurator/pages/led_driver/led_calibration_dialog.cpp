#include "configurator/pages/led_driver/led_calibration_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/model/dali_device.h"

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

}  // namespace led_calibration

DALI2LD_LEDCalibrationDialog::DALI2LD_LEDCalibrationDialog(std::shared_ptr<CDALIDevice> device,
                                                           led_calibration::device_facts facts, QWidget* parent)
    : bus_worker_dialog(parent), device_(std::move(device)), facts_(std::move(facts))
{
    setWindowTitle(QString::fromUtf8("LED Kalibration "));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QString::fromUtf8("Physikalische Parameter des Leuchtmittels einstellen und abgleichen:"), this));
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("channels");
    outer->addWidget(tabs_);
    panel_area_ = new QWidget(this);
    panel_area_->setObjectName("panel_area");
    panel_area_->setMinimumSize(560, 300);
    panel_area_->hide();
    outer->addWidget(panel_area_, 1);
    auto* status = new QLabel(this);
    status->setObjectName("status");
    outer->addWidget(status);
    set_status_label(status);
    auto* close = new QPushButton(QString::fromUtf8("Close"), this);
    outer->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int t) { tab_changed(t); });
}

DALI2LD_LEDCalibrationDialog::~DALI2LD_LEDCalibrationDialog() { stop_worker(); }

bus_action DALI2LD_LEDCalibrationDialog::worker_action()
{
    if (!device_) return bus_action{};
    return bus_action::on(*device_, "Calibrating the LED channels");
}

bool DALI2LD_LEDCalibrationDialog::read_device()
{
    if (!device_ || facts_.parts.empty() || !read_calibration) return false;
    return read_calibration(*device_);
}

bool DALI2LD_LEDCalibrationDialog::execute(const calibration_command& c)
{
    return device_ && execute_command && execute_command(*device_, c);
}

bool DALI2LD_LEDCalibrationDialog::same_key(const calibration_command& a, const calibration_command& b) const
{
    return a.kind == b.kind && a.address == b.address && a.channel == b.channel;
}

bool DALI2LD_LEDCalibrationDialog::same_command(const calibration_command& a, const calibration_command& b) const
{
    return same_key(a, b) && a.value == b.value;
}

QString DALI2LD_LEDCalibrationDialog::describe(const calibration_command& c) const
{
    return QString::asprintf("command %u, channel %u, value %u", c.kind, c.channel + 1u, c.value);
}

void DALI2LD_LEDCalibrationDialog::on_read_done()
{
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
    if (load_channel) load_channel(*shown_);
}

void DALI2LD_LEDCalibrationDialog::tab_changed(int t)
{
    shown_ = led_calibration::view_of(facts_, t);
    if (shown_ && load_channel) load_channel(*shown_);
}

void DALI2LD_LEDCalibrationDialog::queue_panel_command(uint8_t kind, uint16_t value)
{
    const std::optional<led_calibration::target> to = led_calibration::target_of(facts_, tabs_->currentIndex());
    if (!to) return;
    queue_command({kind, to->address, to->channel, value});
}
