#include "configurator/pages/clock_radio_bus/bus_measurement/measurement_page.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/model/dali_network.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/pages/framework/page_texts.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/framework/static_tables.h"
#include "platform/logging/logger.h"

namespace km = kirtp::measurements;
namespace mio = measurements_io;

namespace {

constexpr uint16_t absent16 = 0xFFFF;
constexpr uint32_t absent32 = 0xFFFFFFFF;
const wchar_t* const absent_text = L"\u2013";

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

std::wstring table_text(uint16_t id, const wchar_t* german, const wchar_t* english)
{
    return running_language_text(id, german, english);
}

const char* colour_of(int state) { return state == 2 ? "#FF0000" : state == 1 ? "#FFA500" : "#000000"; }

void show_value(QLabel* label, const std::wstring& text, std::optional<int> state)
{
    label->setText(q(text));
    label->setStyleSheet(QStringLiteral("color: %1").arg(colour_of(state.value_or(0))));
}

// The state of a value into the status sets; an absent value counts as none.
void set_state(std::optional<int> state, unsigned index) { mio::set_measurement_state(state.value_or(0), index); }

template <class Record>
std::optional<Record> snapshot(const std::shared_ptr<Record>& slot)
{
    std::lock_guard guard(measurement_cache::instance().mutex);
    return slot ? std::optional<Record>(*slot) : std::nullopt;
}

std::wstring utilisation_text(uint16_t v) { return v == absent16 ? absent_text : fmt::format(L"{:.2f}%", v / 100.0); }
std::optional<int> utilisation_state(uint16_t v)
{
    return v == absent16 ? std::nullopt : std::optional<int>(utilisation_band(v).state);
}

}  // namespace

value_band voltage_band(uint16_t mv)
{
    if (mv < 11000) return {0, 2};
    if (mv < 13000) return {1, 1};
    if (mv < 20500) return {2, 0};
    if (mv < 22500) return {3, 1};
    return {4, 2};
}

value_band utilisation_band(uint16_t permyriad)
{
    const float percent = utilisation_percent(permyriad);
    return {band_of(bus_band_list::utilisation, percent), rate_bus_value(bus_band_list::utilisation, percent)};
}

std::wstring volts_text(uint16_t mv) { return mv == absent16 ? absent_text : fmt::format(L"{:.1f}V", mv / 1000.0); }

std::wstring percent_of_text(uint32_t part, uint32_t total)
{
    if (part == absent32 || total == absent32 || total == 0) return absent_text;
    return fmt::format(L"{:.2f}%", double(part) * 100.0 / double(total));
}

std::wstring current_reserve_text(const std::optional<km::sys_voltage_test_t>& t)
{
    if (!t) return L"-";
    if (t->reading(0) == 0xFF && t->reading(1) == 0xFF && t->reading(2) == 0xFF) return L"testing\u2026";
    // A step passes with a reading of 120 or more; the reserve is the highest step passed.
    for (int step = 2; step >= 0; --step)
        if (t->reading(step) >= 120)
            return fmt::format(fmt::runtime(table_text(241, L"mindestens {}mA", L"at least {}mA")), t->current_ma(step));
    return L"<24mA";
}

// ---- gauge ----

bus_voltage_gauge::bus_voltage_gauge(QWidget* parent) : QWidget(parent) { setMinimumSize(160, 100); }

void bus_voltage_gauge::set_voltage(uint16_t mv)
{
    if (mv == millivolts_) return;
    millivolts_ = mv;
    update();
}

void bus_voltage_gauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const double r = std::min(w / 2.0, h * 0.85) - 4;
    const QPointF pivot(w / 2.0, h * 0.9);
    // The dial: red, orange, black, orange, red over 5.2 .. 28.2 V.
    const struct {
        double from, to;
        QColor colour;
    } arcs[] = {{5.2, 11.0, Qt::red}, {11.0, 13.0, QColor(0xFF, 0xA5, 0x00)}, {13.0, 20.5, QColor(0x43, 0xA0, 0x47)},
                {20.5, 22.5, QColor(0xFF, 0xA5, 0x00)}, {22.5, 28.2, Qt::red}};
    const QRectF dial(pivot.x() - r, pivot.y() - r, 2 * r, 2 * r);
    for (const auto& a : arcs) {
        p.setPen(QPen(a.colour, 6, Qt::SolidLine, Qt::FlatCap));
        const double start = 90.0 - needle_angle(a.from), end = 90.0 - needle_angle(a.to);
        p.drawArc(dial, int(start * 16), int((end - start) * 16));
    }
    const bool present = millivolts_ != absent16;
    if (present) {
        p.save();
        p.translate(pivot);
        p.rotate(needle_angle(millivolts_ / 1000.0));
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::black);
        QPainterPath needle;
        needle.moveTo(-3, 0);
        needle.lineTo(0, -(r - 8));
        needle.lineTo(3, 0);
        needle.closeSubpath();
        p.drawPath(needle);
        p.restore();
    }
    p.setPen(Qt::black);
    QFont f = font();
    f.setPointSizeF(std::max(8.0, h * 0.12));
    p.setFont(f);
    p.drawText(QRectF(0, h * 0.45, w, h * 0.3), Qt::AlignCenter, q(volts_text(millivolts_)));
}

// ---- panels ----

measurement_panel::measurement_panel(CommonDeviceMainPage* page, QWidget* parent, const QString& title)
    : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(title, this);
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    body_ = new QWidget(group);
    new QGridLayout(body_);
    layout->addWidget(body_);
}

QLabel* measurement_panel::add_row(const QString& label, QPushButton* button)
{
    auto* grid = static_cast<QGridLayout*>(body_->layout());
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label, body_), row, 0);
    auto* value = new QLabel(q(absent_text), body_);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(value, row, 1);
    if (button) {
        button->setParent(body_);
        grid->addWidget(button, row, 2);
    }
    return value;
}

bus_status_panel::bus_status_panel(CommonDeviceMainPage* page, QWidget* parent)
    : measurement_panel(page, parent, q(table_text(233, L"DALI-Bus Status", L"DALI Bus Status")))
{
    auto* grid = static_cast<QGridLayout*>(body_->layout());
    symbol_ = new QLabel(body_);
    symbol_->setFixedSize(28, 28);
    errors_ = new QLabel(QStringLiteral("0 Errors"), body_);
    warnings_ = new QLabel(QStringLiteral("0 Warnings"), body_);
    QFont big = errors_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setWeight(QFont::Medium);
    errors_->setFont(big);
    warnings_->setFont(big);
    auto* reset = new QPushButton(q(table_text(236, L"Alles zur\u00fccksetzen", L"Reset all")), body_);
    grid->addWidget(symbol_, 0, 0, 2, 1);
    grid->addWidget(errors_, 0, 1);
    grid->addWidget(warnings_, 1, 1);
    grid->addWidget(reset, 0, 2, 2, 1);
    grid->setColumnStretch(1, 1);
    connect(reset, &QPushButton::clicked, this, [this] { reset_all(); });
}

void bus_status_panel::reset_all()
{
    mio::reader().reset_utilisation_requested = true;
    mio::reader().reset_voltage_requested = true;
    mio::reader().reset_counters_requested = true;
    {
        measurement_cache& c = measurement_cache::instance();
        std::lock_guard guard(c.mutex);
        c.sys_test.reset();
        c.max_current_valid = false;
    }
    // The page reloads the current panel and this one.
    if (QWidget* page = parentWidget())
        QCoreApplication::postEvent(page, new page_notice(dali_bus_measurement_page::changed_message, 5, 0));
}

void bus_status_panel::load_from_settings(int)
{
    measurement_cache& c = measurement_cache::instance();
    size_t errors = 0, warnings = 0;
    {
        std::lock_guard guard(c.mutex);
        errors = c.bus_condition_errors.count();
        warnings = c.bus_condition_warnings.count();
    }
    const auto counted = [](size_t n, uint16_t one, const wchar_t* de1, const wchar_t* en1, uint16_t other,
                            const wchar_t* de, const wchar_t* en) {
        if (n == 1) return table_text(one, de1, en1);
        std::wstring text = table_text(other, de, en);
        if (const size_t at = text.find(L"{}"); at != std::wstring::npos) text.replace(at, 2, std::to_wstring(n));
        return text;
    };
    show_value(errors_, counted(errors, 237, L"1 Fehler", L"1 Error", 238, L"{} Fehler", L"{} Errors"),
               errors ? 2 : 0);
    show_value(warnings_, counted(warnings, 239, L"1 Warnung", L"1 Warning", 240, L"{} Warnungen", L"{} Warnings"),
               warnings ? 1 : 0);
    state_ = errors ? 2 : warnings ? 1 : 0;
    const char* fill = state_ == 2 ? "#FF0000" : state_ == 1 ? "#FFA500" : "#43A047";
    symbol_->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px").arg(fill));
}

int occupied_time_band(uint32_t ms) { return ms < 300 ? 0 : ms < 1000 ? 1 : 2; }

std::wstring short_duration_text(uint32_t ms)
{
    if (ms < 1000) return fmt::format(L"{}ms", ms);
    const double s = ms / 1000.0;
    if (s < 60) return fmt::format(L"{:.1f}s", s);
    if (s < 3600) return fmt::format(L"{:.1f}min", s / 60);
    if (s < 86400) return fmt::format(L"{:.1f}h", s / 3600);
    if (s < 30 * 86400.0) return fmt::format(L"{:.1f}days", s / 86400);
    return L">30days";
}

bus_utilization_indicator::bus_utilization_indicator(QWidget* parent) : QWidget(parent) { setMinimumSize(90, 22); }

bool bus_utilization_indicator::set_sample(uint16_t permyriad)
{
    if (permyriad == absent16) return false;
    const double p = std::min(100.0, permyriad / 100.0);
    if (p == shown_percent_) return false;
    shown_percent_ = p;
    band_ = utilisation_band(permyriad).state;
    update();
    return true;
}

void bus_utilization_indicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width() - 6.0, h = height() - 4.0;
    QPainterPath wedge;
    wedge.moveTo(3, 2 + h);
    wedge.lineTo(3 + w, 2 + h);
    wedge.lineTo(3 + w, 2);
    wedge.closeSubpath();
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(QColor(0xE0, 0xE0, 0xE0));
    painter.drawPath(wedge);
    if (shown_percent_ < 0) return;
    const QColor colour = band_ == 2 ? QColor(0xFF, 0, 0) : band_ == 1 ? QColor(0xFF, 0xA5, 0) : QColor(0, 0, 0);
    // The filled part of the wedge up to the value, the marker on its edge.
    const double x = 3 + w * shown_percent_ / 100.0, y = 2 + h - h * shown_percent_ / 100.0;
    QPainterPath filled;
    filled.moveTo(3, 2 + h);
    filled.lineTo(x, 2 + h);
    filled.lineTo(x, y);
    filled.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(filled);
    painter.setPen(QPen(colour, 3));
    painter.drawLine(QPointF(x, 2), QPointF(x, 2 + h));
}

bus_utilization_panel::bus_utilization_panel(CommonDeviceMainPage* page, QWidget* parent)
    : measurement_panel(page, parent, QStringLiteral("DALI Bus Utilization"))
{
    auto* reset = new QPushButton(q(table_text(216, L"Zur\u00fccksetzen", L"Reset")));
    now_ = add_row(q(table_text(212, L"Jetzt", L"Now")));
    minute_ = add_row(q(table_text(213, L"Letzte Minute", L"Last Minute")));
    maximum_ = add_row(q(table_text(214, L"Maximal", L"Maximum")), reset);
    occupied_ = add_row(q(table_text(215, L"Maximal belegte Zeit", L"Max Occupied Time")));
    auto* grid = static_cast<QGridLayout*>(body_->layout());
    // Each wedge in the row of its value.
    const QLabel* values[] = {now_, minute_, maximum_};
    for (int i = 0; i < 3; ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(values[i]), &row, &column, &rows, &columns);
        indicators_[size_t(i)] = new bus_utilization_indicator(body_);
        grid->addWidget(indicators_[size_t(i)], row, 3);
    }
    connect(reset, &QPushButton::clicked, this, [] { mio::reader().reset_utilisation_requested = true; });
}

void bus_utilization_panel::load_from_settings(int)
{
    const km::bus_utilisation_report_t r = snapshot(measurement_cache::instance().utilisation).value_or(km::bus_utilisation_report_t{});
    show_value(now_, utilisation_text(r.now_permyriad), utilisation_state(r.now_permyriad));
    show_value(minute_, utilisation_text(r.last_minute_permyriad), utilisation_state(r.last_minute_permyriad));
    show_value(maximum_, utilisation_text(r.maximum_permyriad), utilisation_state(r.maximum_permyriad));
    indicators_[0]->set_sample(r.now_permyriad);
    indicators_[1]->set_sample(r.last_minute_permyriad);
    indicators_[2]->set_sample(r.maximum_permyriad);
    const std::optional<int> occupied_state =
        r.max_occupied_ms == absent32 ? std::nullopt : std::optional<int>(occupied_time_band(r.max_occupied_ms));
    show_value(occupied_, r.max_occupied_ms == absent32 ? absent_text : short_duration_text(r.max_occupied_ms),
               occupied_state);
    set_state(occupied_state, measurement_state::max_occupied);
    set_state(utilisation_state(r.now_permyriad), measurement_state::utilisation_now);
    set_state(utilisation_state(r.last_minute_permyriad), measurement_state::utilisation_last_minute);
    set_state(utilisation_state(r.maximum_permyriad), measurement_state::utilisation_maximum);
}

bus_voltage_panel::bus_voltage_panel(CommonDeviceMainPage* page, QWidget* parent)
    : measurement_panel(page, parent, q(table_text(217, L"DALI-Bus Spannung", L"DALI Bus Voltage")))
{
    gauge_ = new bus_voltage_gauge(body_);
    static_cast<QGridLayout*>(body_->layout())->addWidget(gauge_, 0, 0, 1, 3);
    auto* reset = new QPushButton(q(table_text(216, L"Zur\u00fccksetzen", L"Reset")));
    min_ = add_row(q(table_text(218, L"Min", L"Min")));
    max_ = add_row(q(table_text(219, L"Max", L"Max")), reset);
    connect(reset, &QPushButton::clicked, this, [] { mio::reader().reset_voltage_requested = true; });
}

void bus_voltage_panel::load_from_settings(int)
{
    const km::bus_voltage_t v = snapshot(measurement_cache::instance().voltage).value_or(km::bus_voltage_t{});
    gauge_->set_voltage(v.voltage_mv);
    const auto state = [](uint16_t mv) {
        return mv == absent16 ? std::nullopt : std::optional<int>(voltage_band(mv).state);
    };
    show_value(min_, volts_text(v.min_mv), state(v.min_mv));
    show_value(max_, volts_text(v.max_mv), state(v.max_mv));
    set_state(state(v.min_mv), measurement_state::min_voltage);
    set_state(state(v.max_mv), measurement_state::max_voltage);
}

bus_signal_integrity_panel::bus_signal_integrity_panel(CommonDeviceMainPage* page, QWidget* parent)
    : measurement_panel(page, parent, q(table_text(223, L"DALI-Bus Signalintegrit\u00e4t", L"DALI Bus Signal Integrity")))
{
    auto* reset = new QPushButton(q(table_text(216, L"Zur\u00fccksetzen", L"Reset")));
    high_ = add_row(q(table_text(220, L"Hoch Level", L"High Level")));
    low_ = add_row(q(table_text(221, L"Niedrig Level", L"Low Level")), reset);
    // The frame statistics under their heading; both collision counts share one row.
    add_row(q(table_text(222, L"Frame Health", L"Frame Health")))->clear();
    const QString names[] = {q(table_text(224, L"Multimaster Timing:", L"Multimaster Timing:")),
                             q(table_text(225, L"Singlemaster Timing:", L"Singlemaster Timing:")),
                             q(table_text(226, L"Ung\u00fcltiges Timing:", L"Invalid Timing:")),
                             q(table_text(227, L"Kollision:", L"Collision:"))};
    for (size_t i = 0; i < frames_.size(); ++i) frames_[i] = add_row(names[i]);
    connect(reset, &QPushButton::clicked, this, [] { mio::reader().reset_counters_requested = true; });
}

void bus_signal_integrity_panel::load_from_settings(int)
{
    const km::bus_voltage_range_t r = snapshot(measurement_cache::instance().voltage_range).value_or(km::bus_voltage_range_t{});
    const km::frame_count_t f = snapshot(measurement_cache::instance().frame_count).value_or(km::frame_count_t{});
    const auto level = [](uint16_t a, uint16_t b) {
        const auto one = [](uint16_t v) { return v == absent16 || v == 0 ? std::wstring(absent_text) : volts_text(v); };
        return one(a) + L" / " + one(b);
    };
    show_value(high_, level(r.high_level_1_mv, r.high_level_2_mv), 0);
    show_value(low_, level(r.low_level_1_mv, r.low_level_2_mv), 0);
    const uint32_t parts[] = {f.multimaster_timing, f.singlemaster_timing, f.invalid_timing};
    for (size_t i = 0; i < std::size(parts); ++i) show_value(frames_[i], percent_of_text(parts[i], f.total_frames), 0);
    show_value(frames_[3],
               percent_of_text(f.collisions_a, f.total_frames) + L" / " + percent_of_text(f.collisions_b, f.total_frames), 0);
}

bus_current_panel::bus_current_panel(CommonDeviceMainPage* page, QWidget* parent)
    : measurement_panel(page, parent, q(table_text(231, L"DALI-Bus Strom", L"DALI Bus Current")))
{
    max_test_ = new QPushButton(q(table_text(228, L"Jetzt testen", L"Test now")));
    load_test_ = new QPushButton(q(table_text(228, L"Jetzt testen", L"Test now")));
    max_current_ = add_row(q(table_text(229, L"Maximaler Systemstrom:", L"Maximum System Current:")), max_test_);
    reserve_ = add_row(q(table_text(230, L"Systemstromreservierung:", L"System Current Reserve:")), load_test_);
    max_current_->setText(QStringLiteral("-"));
    reserve_->setText(QStringLiteral("-"));
    connect(max_test_, &QPushButton::clicked, this, [this] {
        mio::reader().start_max_current_requested = true;
        max_current_->setText(q(L"testing\u2026"));
    });
    connect(load_test_, &QPushButton::clicked, this, [this] {
        mio::reader().start_load_test_requested = true;
        reserve_->setText(q(L"testing\u2026"));
    });
}

void bus_current_panel::load_from_settings(int)
{
    measurement_cache& c = measurement_cache::instance();
    std::optional<km::sys_voltage_test_t> test;
    std::optional<uint16_t> max_current;
    {
        std::lock_guard guard(c.mutex);
        if (c.sys_test) test = *c.sys_test;
        if (c.max_current_valid) max_current = c.max_current_ma;
    }
    reserve_->setText(q(current_reserve_text(test)));
    if (max_current) max_current_->setText(q(fmt::format(L"{}mA", *max_current)));
    else if (!mio::reader().start_max_current_requested) max_current_->setText(QStringLiteral("-"));
}

// ---- page ----

dali_bus_measurement_page::dali_bus_measurement_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent), task_([this] { poll_measurements(); }, {}, 250)
{
    subpage_id = page_id;
}

dali_bus_measurement_page::~dali_bus_measurement_page() { task_.stop(); }

void dali_bus_measurement_page::get_panel_list(std::vector<panel_entry>& list)
{
    list = {{180, 10}, {181, 0x801E}, {182, 40}, {183, 50}, {184, 60}};
}

void dali_bus_measurement_page::set_active(bool on)
{
    std::shared_ptr<CDALINetwork> network;
    try {
        network = get_network();
    } catch (const std::exception&) {
    }
    if (network) {
        if (on) {
            measurement_cache& c = measurement_cache::instance();
            bool other = false;
            {
                std::lock_guard guard(c.mutex);
                other = c.network_key != int32_t(network->id);
            }
            if (other) {
                c.reset();
                std::lock_guard guard(c.mutex);
                c.network_key = int32_t(network->id);
            }
            logging::info("start DALI-2 USB polling");
            task_.stop();
            network_ = network;
            task_.start();
        } else {
            logging::info("stop DALI-2 USB polling");
            task_.stop();
        }
    }
    base_modular_device_panel::set_active(on);
}

void dali_bus_measurement_page::poll_measurements()
{
    const std::shared_ptr<CDALINetwork> network = network_;
    if (!network) return;
    uint32_t bits = 0;
    {
        // A tick finds the bus busy: it is skipped, the next one asks again.
        bus_action_run run(bus_action::on(*network, "Reading bus measurements").poll());
        if (!run.started()) return;
        run.run([&](bus_action_progress&) { bits = mio::read_bus_utilization(network, 0); });
    }
    const std::pair<uint32_t, int> order[] = {{mio::voltage_updated, 2},
                                              {mio::utilisation_updated, 1},
                                              {mio::levels_updated, 3},
                                              {mio::load_test_completed, 4},
                                              {mio::max_current_completed, 5}};
    for (const auto& [bit, which] : order)
        if (bits & bit) QCoreApplication::postEvent(this, new page_notice(changed_message, which, 0));
}

void dali_bus_measurement_page::values_changed(int which)
{
    int panel = 0;
    switch (which) {
    case 1: panel = 181; break;
    case 2: panel = 182; break;
    case 3: panel = 183; break;
    case 4:
    case 5: panel = 184; break;
    default: return;
    }
    get_or_create_panel(panel)->load_from_settings(0);
    get_or_create_panel(180)->load_from_settings(0);
}

bool dali_bus_measurement_page::event(QEvent* e)
{
    if (e->type() == QEvent::User + changed_message) {
        if (const auto* n = dynamic_cast<const page_notice*>(e)) values_changed(int(n->wparam));
        return true;
    }
    return base_modular_device_panel::event(e);
}

void install_bus_measurement_page()
{
    modular_subpage_interface<dali_bus_measurement_page, dali_bus_measurement_page::page_id>::register_factory();
    panel_variant<bus_status_panel, bus_status_panel::panel_id>::register_factory();
    panel_variant<bus_utilization_panel, bus_utilization_panel::panel_id>::register_factory();
    panel_variant<bus_voltage_panel, bus_voltage_panel::panel_id>::register_factory();
    panel_variant<bus_signal_integrity_panel, bus_signal_integrity_panel::panel_id>::register_factory();
    panel_variant<bus_current_panel, bus_current_panel::panel_id>::register_factory();
}
