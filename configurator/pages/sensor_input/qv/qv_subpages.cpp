#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/sensor_input/qv/qv_page.h"
#include "configurator/pages/sensor_input/shared/korrel_rows.h"
#include "configurator/pages/sensor_input/shared/sensor_command.h"
#include "configurator/products/features.h"
#include "configurator/ui/message_boxes.h"

namespace {

using S = DALIQV_DeviceSettings;

QString qs(const std::wstring& t) { return QString::fromStdWString(t); }

QString format(const char* pattern, double v)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, v);
    return QString::fromUtf8(text);
}

std::wstring text_of(const QLineEdit* edit) { return edit->text().toStdWString(); }

std::array<uint8_t, 4> head(const korrel_parameter_block& b)
{
    return {static_cast<uint8_t>(b.values[0]), static_cast<uint8_t>(b.values[1]), static_cast<uint8_t>(b.values[2]),
            static_cast<uint8_t>(b.values[3])};
}

void put_head(korrel_parameter_block& b, const std::array<uint8_t, 4>& bytes)
{
    for (size_t i = 0; i < 4; ++i) b.values[i] = bytes[i];
}

// A command group's store into two values; false after the error was given
// to the page.
bool store_command(const korrel_command_group* group, korrel_parameter_block& b, size_t value, size_t flags,
                   CommonDeviceMainPage* page)
{
    std::wstring error;
    const auto r = group->store(error);
    if (!r) {
        if (page) page->add_store_error(error);
        return false;
    }
    if (!r->selected) return true;
    b.values[value] = r->command.value;
    b.values[flags] = r->command.flags;
    return true;
}

const std::vector<int> motion_x_codes = [] {
    std::vector<int> c{32, 999, 997, 5, 6, 8};
    for (int k = 16; k <= 31; ++k) c.push_back(k);
    c.push_back(-1);
    return c;
}();
const std::vector<int> motion_y_codes = [] {
    std::vector<int> c{32, 999, 997, 0};
    for (int k = 16; k <= 31; ++k) c.push_back(k);
    c.push_back(-1);
    return c;
}();

}  // namespace

namespace qv_page {

temperature_entry temperature_values(double t, double h)
{
    temperature_entry e;
    h = std::clamp(h, 0.0, 25.5);
    const double half = h * 0.5;
    if (t - half < -20) t = half - 20;
    if (t + half > 70) t = 70 - half;
    // A tiny bias keeps decimal inputs such as 0.3 from truncating one low.
    e.hysteresis = static_cast<uint8_t>(std::clamp(std::floor(h * 10 + 1e-9), 0.0, 255.0));
    e.threshold = static_cast<uint8_t>(std::clamp(std::floor((t + 40) * 2 + 1e-9), 0.0, 255.0));
    e.shown_threshold = t;
    e.shown_hysteresis = h;
    return e;
}

int8_t temperature_correction_byte(double degrees)
{
    degrees = std::clamp(degrees, -12.8, 12.7);
    return static_cast<int8_t>(std::trunc(degrees * 10 + (degrees >= 0 ? 1e-9 : -1e-9)));
}

std::wstring temperature_text(int answer)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%0.1f °C", (answer - 80) * 0.5);
    return text;
}

uint8_t motion_threshold_byte(long lux, bool four_lux_steps)
{
    const long step = four_lux_steps ? 4 : 8;
    return static_cast<uint8_t>(std::clamp<long>(lux / step, 0, 255));
}

}  // namespace qv_page

// ---- the sub-page base ----

qv_sensor_subpage::qv_sensor_subpage(DALIQVProperties* h, int k, int t)
    : default_panel(h, h->panel_area()), host(h), kind(k), table(t)
{
}

DALIQV_DeviceSettings& qv_sensor_subpage::device_settings() const
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<S*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

DALIQV_DeviceSettings& qv_sensor_subpage::edit_settings() const
{
    if (!host->get_device()) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<S*>(get_device_settings());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

bool qv_sensor_subpage::feature(int number) const
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    return device && device_supports_feature(device.get(), number);
}

void qv_sensor_subpage::load_from_settings(int)
{
    try {
        const S& s = device_settings();
        korrel_parameter_block block;
        block.table = table;
        if (const auto it = s.tables.find(static_cast<uint32_t>(table)); it != s.tables.end())
            block.assign_bytes(it->second);
        loading = true;
        load_from_block(block);
        loading = false;
        apply_slave_mode();
    } catch (const std::runtime_error&) {
        loading = false;
    }
}

bool qv_sensor_subpage::store_to_settings(int)
{
    S* edit = dynamic_cast<S*>(get_device_settings());
    if (!edit || !host->get_device()) return false;
    korrel_parameter_block block = korrel_parameter_block::for_store(table);
    if (!store_to_block(block)) return false;
    parameter_block_to_bytes(block, edit->tables[static_cast<uint32_t>(table)], 0, -1);
    return true;
}

void qv_sensor_subpage::show(bool on)
{
    DeviceSubpageInterface::show(on);
    if (on) {
        on_show();
    } else if (poller) {
        poller->stop();
    }
}

void qv_sensor_subpage::on_show()
{
    if (destinations) destinations->attach(host->get_network());
    if (destinations) {
        try {
            const S& s = device_settings();
            korrel_parameter_block block;
            if (const auto it = s.tables.find(static_cast<uint32_t>(table)); it != s.tables.end())
                block.assign_bytes(it->second);
            destinations->load(head(block));
        } catch (const std::runtime_error&) {
        }
    }
    if (poller) poller->on_show();
}

std::vector<QWidget*> qv_sensor_subpage::all_controls() const
{
    std::vector<QWidget*> out;
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) out.push_back(w);
    return out;
}

void qv_sensor_subpage::disable_controls()
{
    for (QWidget* w : all_controls()) w->setEnabled(false);
}

void qv_sensor_subpage::enable_controls()
{
    for (QWidget* w : all_controls()) w->setEnabled(true);
    load_from_settings(0);
}

void qv_sensor_subpage::apply_slave_mode()
{
    try {
        if ((device_settings().mode_byte & 0x0F) != 0) return;
    } catch (const std::runtime_error&) {
        return;
    }
    for (QWidget* w : all_controls()) w->setEnabled(false);
    if (live_box) live_box->setEnabled(true);
    if (live_text) live_text->setEnabled(true);
}

// ---- motion ----

DALIQV_MotionProperties::DALIQV_MotionProperties(DALIQVProperties* h) : qv_sensor_subpage(h, qv_page::motion, 8)
{
    setObjectName("DALIQV_MotionProperties");
    auto* grid = new QGridLayout(this);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { changed(); };
    grid->addWidget(destinations, 0, 0, 2, 1);
    auto* live_row = new QHBoxLayout;
    live_row->addWidget(new QLabel("Aktuellen Zustand", this));
    live_box = new QCheckBox("periodisch abfragen", this);
    live_text = new QLabel("--", this);
    QFont bold = live_text->font();
    bold.setBold(true);
    live_text->setFont(bold);
    live_row->addWidget(live_box);
    live_row->addWidget(live_text);
    grid->addLayout(live_row, 2, 0);
    cmd_x = new korrel_command_group("Cmd X  (ON Cmd)", motion_x_codes, this);
    cmd_y = new korrel_command_group("Cmd Y  (OFF Cmd)", motion_y_codes, this);
    cmd_x->changed = [this] { changed(); };
    cmd_y->changed = [this] { changed(); };
    grid->addWidget(cmd_x, 0, 1);
    grid->addWidget(cmd_y, 1, 1);
    auto* delay_row = new QHBoxLayout;
    delay_row->addWidget(new QLabel("delay Y:", this));
    delay_minutes = new QComboBox(this);
    for (int m = 0; m <= 63; ++m) delay_minutes->addItem(QString("%1min").arg(m));
    delay_seconds = new QComboBox(this);
    for (int s : {0, 15, 30, 45}) delay_seconds->addItem(QString("%1sec").arg(s));
    delay_row->addWidget(delay_minutes);
    delay_row->addWidget(delay_seconds);
    grid->addLayout(delay_row, 2, 1);
    auto* light = new QGroupBox("Lichtsensor ", this);
    auto* lg = new QGridLayout(light);
    day = new QRadioButton("Cmd X nur senden, wenn Lichtsensor >Schwellwert (d.h. Tag)", light);
    night = new QRadioButton("Cmd X nur senden, wenn Lichtsensor<Schwellwert (d.h. Nacht)", light);
    independent = new QRadioButton("Cmd X ist unabhängig vom Lichtsensor", light);
    lg->addWidget(day, 0, 0, 1, 3);
    lg->addWidget(night, 1, 0, 1, 3);
    lg->addWidget(independent, 2, 0, 1, 3);
    auto* l1 = new QLabel("Schwelle:", light);
    threshold = new QLineEdit(light);
    auto* u1 = new QLabel("Lux", light);
    auto* l2 = new QLabel("Hysterese:", light);
    hysteresis = new QLineEdit(light);
    auto* u2 = new QLabel("Lux", light);
    lg->addWidget(l1, 3, 0);
    lg->addWidget(threshold, 3, 1);
    lg->addWidget(u1, 3, 2);
    lg->addWidget(l2, 4, 0);
    lg->addWidget(hysteresis, 4, 1);
    lg->addWidget(u2, 4, 2);
    threshold_controls_ = {l1, threshold, u1, l2, hysteresis, u2};
    grid->addWidget(light, 3, 0, 1, 2);
    red_led = new QCheckBox("rote LED bei Bewegung einschalten", this);
    grid->addWidget(red_led, 4, 0, 1, 2);

    for (QRadioButton* r : {day, night, independent})
        connect(r, &QRadioButton::clicked, this, [this] {
            update_command_controls();
            changed();
        });
    connect(red_led, &QCheckBox::clicked, this, [this] { changed(); });
    connect(threshold, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(hysteresis, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(delay_minutes, &QComboBox::activated, this, [this] { delay_changed(); });
    connect(delay_seconds, &QComboBox::activated, this, [this] { delay_changed(); });

    LiveValuePoller::spec spec;
    spec.period_ms = 1000;
    spec.frames = {qv_page::motion_state_query};
    spec.decode = [](const std::vector<int>& a) { return std::to_wstring(a[0]); };
    spec.no_value = L"--";
    spec.operation = "QV motion state";
    poller = new LiveValuePoller(this, host, live_box, live_text, spec);
}

void DALIQV_MotionProperties::delay_changed()
{
    // No delay at all cannot be chosen: the least is 15 s.
    if (delay_minutes->currentIndex() == 0 && delay_seconds->currentIndex() == 0) delay_seconds->setCurrentIndex(1);
    // A changed delay is an edit like any other: leaving the tab asks.
    changed();
}

void DALIQV_MotionProperties::load_from_block(const korrel_parameter_block& b)
{
    destinations->load(head(b));
    cmd_x->load(static_cast<uint8_t>(b.values[4]), static_cast<uint8_t>(b.values[6]));
    cmd_y->load(static_cast<uint8_t>(b.values[5]), static_cast<uint8_t>(b.values[7]));
    const QSignalBlocker b1(delay_minutes), b2(delay_seconds);
    delay_minutes->setCurrentIndex(b.values[9] / 4);
    delay_seconds->setCurrentIndex(b.values[9] % 4);
    const int options = b.values[10];
    if (options & 1) night->setChecked(true);
    else if (options & 2) day->setChecked(true);
    else independent->setChecked(true);
    red_led->setChecked(options & 0x40);
    if (feature(13)) {
        threshold->setText(QString::number(b.values[12] * (feature(21) ? 4 : 8)));
        hysteresis->setText(QString::number(b.values[13]));
    } else {
        threshold->clear();
        hysteresis->clear();
    }
    update_command_controls();
}

bool DALIQV_MotionProperties::store_to_block(korrel_parameter_block& b)
{
    put_head(b, destinations->bytes());
    if (!store_command(cmd_x, b, 4, 6, host) || !store_command(cmd_y, b, 5, 7, host)) return false;
    b.values[9] = (delay_minutes->currentIndex() * 4 + delay_seconds->currentIndex()) & 0xFF;
    b.values[10] = day->isChecked() ? 2 : night->isChecked() ? 1 : 0;
    if (feature(13)) {
        const bool four = feature(21);
        const uint8_t t = qv_page::motion_threshold_byte(sensor_command::parse_integer(text_of(threshold)).value_or(0), four);
        threshold->setText(QString::number(t * (four ? 4 : 8)));
        b.values[12] = t;
        long h = sensor_command::parse_integer(text_of(hysteresis)).value_or(0);
        if (h >= 256) {
            h = 255;
            hysteresis->setText("255");
        } else if (h < 0) {
            h = 0;
            hysteresis->setText("0");
        }
        b.values[13] = static_cast<int>(h);
    }
    if (red_led->isChecked()) b.values[10] |= 0x40;
    b.values[11] = 0;
    if (b.count < 0) b.count = 14;
    return true;
}

void DALIQV_MotionProperties::update_command_controls()
{
    cmd_x->update_controls();
    cmd_y->update_controls();
    const bool on = feature(13) && !independent->isChecked();
    for (QWidget* w : threshold_controls_) w->setEnabled(on);
}

// ---- light ----

DALIQV_LightProperties::DALIQV_LightProperties(DALIQVProperties* h) : qv_sensor_subpage(h, qv_page::light, 9)
{
    setObjectName("DALIQV_LightProperties");
    auto* grid = new QGridLayout(this);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { changed(); };
    grid->addWidget(destinations, 0, 0);
    auto* live_row = new QHBoxLayout;
    live_box = new QCheckBox("Aktuellen Lichtwert", this);
    live_box->setChecked(true);
    live_text = new QLabel("-- Lux", this);
    QFont bold = live_text->font();
    bold.setBold(true);
    live_text->setFont(bold);
    live_row->addWidget(live_box);
    live_row->addWidget(live_text);
    grid->addLayout(live_row, 1, 0);

    clc_group = new QGroupBox("Konstantlichtregelung (CLC)", this);
    auto* cg = new QGridLayout(clc_group);
    clc_enable = new QCheckBox("Enable", clc_group);
    cg->addWidget(clc_enable, 0, 0);
    cg->addWidget(new QLabel("Helligkeit Sollwert:", clc_group), 1, 0);
    reference = new QLineEdit(clc_group);
    cg->addWidget(reference, 1, 1);
    cg->addWidget(new QLabel("Lux", clc_group), 1, 2);
    dimming_group = new QGroupBox("Temporäres Verhalten bei manuellem Dimmen", clc_group);
    auto* dg = new QVBoxLayout(dimming_group);
    disable_clc = new QRadioButton("Disable CLC", dimming_group);
    track_setpoint = new QRadioButton("Nachführung Sollwert Licht", dimming_group);
    dg->addWidget(disable_clc);
    dg->addWidget(track_setpoint);
    cg->addWidget(dimming_group, 2, 0, 1, 3);
    grid->addWidget(clc_group, 2, 0);

    auto* filter_row = new QHBoxLayout;
    filter_row->addWidget(new QLabel("Filter rise time:", this));
    filter = new QComboBox(this);
    for (const char* t : {"108ms", "218ms", "437ms", "875ms", "1750ms", "3500ms"}) filter->addItem(t);
    filter_row->addWidget(filter);
    grid->addLayout(filter_row, 3, 0);

    auto* sw = new QWidget(this);
    auto* sg = new QGridLayout(sw);
    sg->setContentsMargins(0, 0, 0, 0);
    auto* l1 = new QLabel("Schwelle:", sw);
    threshold = new QLineEdit(sw);
    auto* u1 = new QLabel("Lux", sw);
    auto* l2 = new QLabel("Hysterese:", sw);
    hysteresis = new QLineEdit(sw);
    auto* u2 = new QLabel("Lux", sw);
    sg->addWidget(l1, 0, 0);
    sg->addWidget(threshold, 0, 1);
    sg->addWidget(u1, 0, 2);
    sg->addWidget(l2, 1, 0);
    sg->addWidget(hysteresis, 1, 1);
    sg->addWidget(u2, 1, 2);
    grid->addWidget(sw, 0, 1);
    cmd_x = new korrel_command_group("Cmd X  (ON Cmd)", sensor_command::light_codes(), this);
    cmd_y = new korrel_command_group("Cmd Y  (OFF Cmd)", sensor_command::light_codes(), this);
    cmd_x->changed = [this] { changed(); };
    cmd_y->changed = [this] { changed(); };
    grid->addWidget(cmd_x, 1, 1, 2, 1);
    grid->addWidget(cmd_y, 3, 1, 2, 1);
    invert = new QCheckBox("invertierte Funktion (Cmd X/Cmd Y vertauscht)", this);
    grid->addWidget(invert, 5, 1);
    switching_controls_ = {sw, cmd_x, cmd_y, invert};

    // Every edit marks the page, so that leaving the tab asks for Write.
    connect(threshold, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(hysteresis, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(reference, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(invert, &QCheckBox::clicked, this, [this] { changed(); });
    connect(filter, &QComboBox::activated, this, [this] { changed(); });
    connect(clc_enable, &QCheckBox::clicked, this, [this] {
        update_clc_controls();
        changed();
    });
    for (QRadioButton* r : {disable_clc, track_setpoint})
        connect(r, &QRadioButton::clicked, this, [this] {
            update_clc_controls();
            changed();
        });

    LiveValuePoller::spec spec;
    spec.period_ms = 1500;
    spec.frames = {qv_page::lux_low_query, qv_page::lux_high_query};
    spec.decode = [](const std::vector<int>& a) { return std::to_wstring(a[0] + a[1] * 256) + L" Lux"; };
    spec.no_value = L"-- Lux";
    spec.operation = "QV light value";
    poller = new LiveValuePoller(this, host, live_box, live_text, spec);
}

bool DALIQV_LightProperties::switching() const
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    if (!device) return true;
    const int32_t id = korrel_sub_id(*device);
    return id != 1012 && id != 1026;
}

void DALIQV_LightProperties::load_from_block(const korrel_parameter_block& b)
{
    destinations->load(head(b));
    const bool sw = switching();
    for (QWidget* w : switching_controls_) w->setVisible(sw);
    if (sw) {
        cmd_x->load(static_cast<uint8_t>(b.values[4]), static_cast<uint8_t>(b.values[6]));
        cmd_y->load(static_cast<uint8_t>(b.values[5]), static_cast<uint8_t>(b.values[7]));
        threshold->setText(QString::number(b.values[8] * 4));
        hysteresis->setText(QString::number(b.values[9]));
        invert->setChecked(b.values[10] & 1);
    }
    const QSignalBlocker b1(clc_enable), b2(disable_clc), b3(track_setpoint);
    if (feature(14)) {
        const S& s = device_settings();
        const bool valid = s.validity.test(S::auto_control_bit);
        const uint8_t mode = s.auto_control;
        clc_enable->setChecked(valid && mode != 0);
        track_setpoint->setChecked(valid && mode == 2);
        disable_clc->setChecked(!(valid && mode == 2));
        if (s.validity.test(S::reference_level_bit))
            reference->setText(QString::number(s.reference_light_level * 8));
        else
            reference->clear();
    } else {
        reference->clear();
    }
    filter->setCurrentIndex(feature(16) ? std::clamp(b.values[12] - 5, -1, 5) : -1);
    update_command_controls();
}

bool DALIQV_LightProperties::store_to_block(korrel_parameter_block& b)
{
    if (!host->get_device()) return false;
    put_head(b, destinations->bytes());
    if (switching()) {
        if (!store_command(cmd_x, b, 4, 6, host) || !store_command(cmd_y, b, 5, 7, host)) return false;
        long t = sensor_command::parse_integer(text_of(threshold)).value_or(0) / 4;
        if (t > 255) {
            t = 255;
            threshold->setText("1020");
        } else if (t < 0) {
            t = 0;
            threshold->setText("0");
        }
        b.values[8] = static_cast<int>(t);
        long h = sensor_command::parse_integer(text_of(hysteresis)).value_or(0);
        if (h > 255) {
            h = 255;
            hysteresis->setText("255");
        } else if (h < 0) {
            h = 0;
            hysteresis->setText("0");
        }
        b.values[9] = static_cast<int>(h);
        b.values[10] = invert->isChecked() ? 1 : 0;
    }
    if (feature(14)) {
        S& edit = edit_settings();
        if (clc_enable->isChecked()) {
            edit.auto_control = feature(19) && track_setpoint->isChecked() ? 2 : 1;
            edit.validity.set(S::auto_control_bit);
            const long lux = std::clamp<long>(sensor_command::parse_integer(text_of(reference)).value_or(0), 0, 2040);
            edit.reference_light_level = static_cast<uint8_t>(lux / 8);
            edit.validity.set(S::reference_level_bit);
            reference->setText(QString::number(edit.reference_light_level * 8));
        } else {
            edit.auto_control = 0;
            edit.validity.set(S::auto_control_bit);
        }
    }
    if (feature(16)) b.values[12] = std::max(filter->currentIndex(), 0) + 5;
    b.values[11] = 0;
    if (b.count < 0) b.count = 14;
    return true;
}

void DALIQV_LightProperties::update_command_controls()
{
    if (switching()) {
        cmd_x->update_controls();
        cmd_y->update_controls();
    }
    clc_group->setVisible(feature(14));
    dimming_group->setVisible(feature(14) && feature(19));
    if (feature(14)) update_clc_controls();
    filter->setEnabled(feature(16));
}

void DALIQV_LightProperties::update_clc_controls()
{
    const bool on = clc_enable->isChecked();
    const bool f19 = feature(19);
    dimming_group->setVisible(f19);
    dimming_group->setEnabled(on);
    if (feature(29)) {
        clc_group->setTitle("Konstantlichtregelung (CLC)");
        disable_clc->setText("Disable CLC");
        track_setpoint->setText("Nachführung Sollwert Licht");
        dimming_group->setTitle("Temporäres Verhalten bei manuellem Dimmen");
        reference->setEnabled(on);
    } else {
        clc_group->setTitle("Automatische Lichtregelung");
        disable_clc->setText("Fixed");
        track_setpoint->setText("Auto Adjust");
        dimming_group->setTitle("Reference Light Level");
        reference->setEnabled(on && !(f19 && track_setpoint->isChecked()));
    }
    // Under constant-light control the sensor does not switch.
    for (QWidget* w : switching_controls_) w->setEnabled(!on);
    if (!on) {
        cmd_x->update_controls();
        cmd_y->update_controls();
    }
}

// ---- temperature ----

DALIQV_TemperatureProperties::DALIQV_TemperatureProperties(DALIQVProperties* h)
    : qv_sensor_subpage(h, qv_page::temperature, 10)
{
    setObjectName("DALIQV_TemperatureProperties");
    auto* grid = new QGridLayout(this);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { changed(); };
    grid->addWidget(destinations, 0, 0, 2, 1);
    auto* live_row = new QHBoxLayout;
    live_row->addWidget(new QLabel("Aktuelle Temperatur ", this));
    live_box = new QCheckBox("periodisch abfragen", this);
    live_box->setChecked(true);
    live_text = new QLabel("-- °C", this);
    QFont bold = live_text->font();
    bold.setBold(true);
    live_text->setFont(bold);
    live_row->addWidget(live_box);
    live_row->addWidget(live_text);
    grid->addLayout(live_row, 2, 0);
    auto* values = new QGridLayout;
    values->addWidget(new QLabel("Schwelle:", this), 0, 0);
    threshold = new QLineEdit(this);
    values->addWidget(threshold, 0, 1);
    values->addWidget(new QLabel("°C", this), 0, 2);
    values->addWidget(new QLabel("Hysterese:", this), 1, 0);
    hysteresis = new QLineEdit(this);
    values->addWidget(hysteresis, 1, 1);
    values->addWidget(new QLabel("°C", this), 1, 2);
    grid->addLayout(values, 3, 0);
    cmd_x = new korrel_command_group("Cmd X  (ON Cmd)", sensor_command::light_codes(), this);
    cmd_y = new korrel_command_group("Cmd Y  (OFF Cmd)", sensor_command::light_codes(), this);
    cmd_x->changed = [this] { changed(); };
    cmd_y->changed = [this] { changed(); };
    grid->addWidget(cmd_x, 0, 1);
    grid->addWidget(cmd_y, 1, 1);
    invert = new QCheckBox("invertierte Funktion (Cmd X/Cmd Y vertauscht)", this);
    grid->addWidget(invert, 2, 1);
    auto* corr = new QHBoxLayout;
    corr->addWidget(new QLabel("Temperatur Korrekturwert (Offset):", this));
    correction = new QLineEdit(this);
    corr->addWidget(correction);
    corr->addWidget(new QLabel("°C", this));
    apply_correction = new QPushButton("Wert ändern", this);
    corr->addWidget(apply_correction);
    grid->addLayout(corr, 4, 0, 1, 2);
    connect(threshold, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(hysteresis, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(invert, &QCheckBox::clicked, this, [this] { changed(); });
    connect(apply_correction, &QPushButton::clicked, this, [this] { apply_temperature_correction(); });

    LiveValuePoller::spec spec;
    spec.period_ms = 1500;
    spec.frames = {qv_page::temperature_query};
    spec.decode = [](const std::vector<int>& a) { return qv_page::temperature_text(a[0]); };
    spec.no_value = L"-- °C";
    spec.operation = "QV temperature";
    poller = new LiveValuePoller(this, host, live_box, live_text, spec);
}

void DALIQV_TemperatureProperties::load_from_block(const korrel_parameter_block& b)
{
    destinations->load(head(b));
    cmd_x->load(static_cast<uint8_t>(b.values[4]), static_cast<uint8_t>(b.values[6]));
    cmd_y->load(static_cast<uint8_t>(b.values[5]), static_cast<uint8_t>(b.values[7]));
    threshold->setText(format("%0.1f", (b.values[8] - 80) * 0.5));
    hysteresis->setText(format("%0.1f", b.values[9] / 10.0));
    invert->setChecked(b.values[10] & 1);
    correction->setText(format("%0.1f", static_cast<int8_t>(device_settings().temperature_correction) / 10.0));
    cmd_x->update_controls();
    cmd_y->update_controls();
}

bool DALIQV_TemperatureProperties::store_to_block(korrel_parameter_block& b)
{
    put_head(b, destinations->bytes());
    if (!store_command(cmd_x, b, 4, 6, host) || !store_command(cmd_y, b, 5, 7, host)) return false;
    const double t = sensor_command::parse_decimal(text_of(threshold)).value_or(0);
    const double h = sensor_command::parse_decimal(text_of(hysteresis)).value_or(0);
    const qv_page::temperature_entry e = qv_page::temperature_values(t, h);
    if (e.shown_hysteresis != h) hysteresis->setText(format("%0.1f", e.shown_hysteresis));
    if (e.shown_threshold != t) threshold->setText(format("%0.1f", e.shown_threshold));
    b.values[8] = e.threshold;
    b.values[9] = e.hysteresis;
    b.values[10] = invert->isChecked() ? 1 : 0;
    b.values[11] = 0;
    b.count = 12;
    return true;
}

void DALIQV_TemperatureProperties::apply_temperature_correction()
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    if (!device) return;
    const double value = sensor_command::parse_decimal(text_of(correction)).value_or(0);
    if (value > 12.7) correction->setText("12.7");
    if (value < -12.8) correction->setText("-12.8");
    const auto byte = static_cast<uint8_t>(qv_page::temperature_correction_byte(value));
    if (host->is_offline()) {
        device_settings().temperature_correction = byte;
        edit_settings().temperature_correction = byte;
        return;
    }
    if (device->short_address >= 64) {
        // Without an own address the command would reach every sensor.
        app_message_box(L"Der Sensor hat keine Kurzadresse.", MB_OK | MB_ICONERROR, 0, this);
        return;
    }
    post_bus_action<int>(
        this, bus_action::on(*device, "QV temperature correction"),
        [device, byte](bus_action_progress&) {
            dali25_bit_frame frame;
            frame.set_frame(qv_page::temperature_correction_command);
            frame.dtr = byte;
            return device->send_frame(frame);
        },
        [this](bus_action_outcome<int> outcome) {
            if (outcome.end == bus_action_end::busy)
                app_message_box(L"Der Bus ist belegt: der Korrekturwert wurde nicht gesendet.", MB_OK | MB_ICONWARNING, 0, this);
            else if (outcome.end != bus_action_end::done || (outcome.value && *outcome.value < -2))
                app_message_box(L"Der Korrekturwert konnte nicht gesendet werden.", MB_OK | MB_ICONERROR, 0, this);
        });
}
