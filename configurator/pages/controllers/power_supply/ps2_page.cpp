#include "configurator/pages/controllers/power_supply/ps2_page.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "configurator/bus/bus_interface.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/controllers/lcd/lcd_values.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

namespace ps2 {

std::optional<std::array<int, entries>> table_values(const control_values& v, int firmware)
{
    const bool older = older_layout(firmware);
    // The delay takes a decimal comma as well as a point.
    std::wstring text = v.power_on_delay;
    std::replace(text.begin(), text.end(), L',', L'.');
    const std::optional<double> delay = lcd::parse_number(text);
    if (!delay) return std::nullopt;
    std::array<int, entries> t{};
    t[0] = std::clamp(v.switch_off_delay, 1, 60);
    t[1] = std::clamp(v.query_interval, 1, 10);
    // Seconds to device hundredths round to nearest, never truncate: a
    // typed 0.555 is 56 (not 55), and 0.29 is 29, not the 28 that the
    // binary fraction would truncate to.
    const double seconds = std::clamp(*delay, older ? 0.1 : 0.01, 1.0);
    t[2] = static_cast<int>(std::lround(seconds * 100.0));
    if (older) {
        t[3] = v.standby_disabled;
        t[4] = v.relay_inverted;
        t[5] = v.dali_led_inverted;
        t[6] = v.standby_led_inverted;
        t[7] = v.power_on_zero;
    } else {
        t[3] = std::clamp(v.command_buffer, 1, 10);
        t[4] = v.standby_disabled;
        t[5] = v.relay_inverted;
        t[6] = v.dali_led_inverted;
        t[7] = v.standby_led_inverted;
    }
    return t;
}

}  // namespace ps2

namespace {

constexpr uint8_t own = 0xFB;
constexpr uint8_t query_version = 0x32, query_state = 0xD5, to_standby = 0xD2, to_active = 0xD3;
constexpr uint8_t query_voltage = 0x64, query_current = 0x65;
constexpr uint8_t select_table = 0x50, select_entry = 0x51, write_entry = 0x52;
constexpr int no_answer = -2;

int send_own(CDALIDevice& device, uint8_t opcode, bool answer, std::optional<uint8_t> dtr = std::nullopt,
             bool twice = false)
{
    dali25_bit_frame f;
    f.set_frame(uint32_t{own} << 16 | uint32_t{own} << 8 | opcode);
    f.answer_required = answer ? 1 : 0;
    f.dtr = dtr;
    if (twice) f.send_twice = 1;
    return device.send_frame(f);
}

QString text(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }

int int_of(const QLineEdit* edit)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

// What one read brings.
struct read_result {
    int firmware = -1;
    int state = -1;
    korrel_parameter_list table;
};

// What one poll brings; none for what was not asked.
struct poll_result {
    std::optional<int> state, voltage, current;
};

}  // namespace

DALIPS2Properties::DALIPS2Properties(QWidget* parent) : BaseDevicePage(parent)
{
    apply_dialog_template(this, {template_id, 0, 0, nullptr, 0});
    without_device_info_header();
    auto* outer = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    outer->addLayout(top);
    QFont bold = font();
    bold.setWeight(QFont::Bold);

    top->addWidget(new QLabel(QStringLiteral("Firmware:"), this), 0, 0);
    version_text = new QLabel(QStringLiteral("Vx.x"), this);
    version_text->setObjectName(QStringLiteral("version"));
    top->addWidget(version_text, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Status:"), this), 1, 0);
    state_text = new QLabel(this);
    state_text->setObjectName(QStringLiteral("state"));
    state_text->setFont(bold);
    top->addWidget(state_text, 1, 1);
    // The state switch and the extended-settings button are plain push
    // buttons in the button-face colour: they carry their captions (221 /
    // 222, 223 / 224) and no icon, as the program holds no icon picture of
    // its own for them.
    toggle_button = new QPushButton(this);
    toggle_button->setObjectName(QStringLiteral("toggle_state"));
    top->addWidget(toggle_button, 1, 2);
    auto_status = new QCheckBox(QStringLiteral("Status automatisch aktualisieren"), this);
    auto_status->setChecked(true);
    top->addWidget(auto_status, 2, 0, 1, 3);

    auto* basic = new QGridLayout;
    outer->addLayout(basic);
    basic->addWidget(new QLabel(QStringLiteral("Ausschaltverzögerung:"), this), 0, 0);
    switch_off_delay = new QLineEdit(this);
    switch_off_delay->setObjectName(QStringLiteral("switch_off_delay"));
    basic->addWidget(switch_off_delay, 0, 1);
    basic->addWidget(new QLabel(QStringLiteral("min    [1...60min]"), this), 0, 2);
    standby_disabled = new QCheckBox(QStringLiteral("Standbymode deaktiviert"), this);
    power_on_zero = new QCheckBox(QStringLiteral("Einschaltpegel der Betriebsgeräte mit 0% überschreiben"), this);
    basic->addWidget(standby_disabled, 1, 0, 1, 3);
    basic->addWidget(power_on_zero, 2, 0, 1, 3);
    extended_button = new QPushButton(this);
    extended_button->setObjectName(QStringLiteral("extended"));
    basic->addWidget(extended_button, 3, 0, 1, 3);

    extended_ = new QGroupBox(this);
    auto* ext = new QGridLayout(extended_);
    int row = 0;
    const auto field = [&](const char* label, const char* name, const char* unit, QLabel** label_out = nullptr,
                           QLabel** unit_out = nullptr) {
        auto* l = new QLabel(QString::fromUtf8(label), extended_);
        auto* e = new QLineEdit(extended_);
        e->setObjectName(QString::fromUtf8(name));
        auto* u = new QLabel(QString::fromUtf8(unit), extended_);
        ext->addWidget(l, row, 0);
        ext->addWidget(e, row, 1);
        ext->addWidget(u, row++, 2);
        if (label_out) *label_out = l;
        if (unit_out) *unit_out = u;
        return e;
    };
    query_interval = field("Lichtpegel-Abfrageintervall:", "query_interval", "min    [1..10min]");
    power_on_delay = field("Einschaltverzögerung der Betriebsgeräte:", "power_on_delay", "sec    [0.1 .. 1.0sec]");
    command_buffer = field("Befehlspuffer:", "command_buffer", "[1 .. 10]", &command_buffer_label_, &command_buffer_unit_);
    relay_inverted = new QCheckBox(QStringLiteral("Relaiszustand invertiert"), extended_);
    dali_led_inverted = new QCheckBox(QStringLiteral("DALI LED invertiert"), extended_);
    standby_led_inverted = new QCheckBox(QStringLiteral("Standby- LED invertiert"), extended_);
    for (QCheckBox* b : {relay_inverted, dali_led_inverted, standby_led_inverted}) ext->addWidget(b, row++, 0, 1, 3);
    live_values = new QCheckBox(QStringLiteral("Aktualisieren / aktuelle Werte auslesen:"), extended_);
    live_values->setObjectName(QStringLiteral("live_values"));
    ext->addWidget(live_values, row++, 0, 1, 3);
    voltage_text = new QLabel(extended_);
    current_text = new QLabel(extended_);
    voltage_text->setObjectName(QStringLiteral("voltage"));
    current_text->setObjectName(QStringLiteral("current"));
    voltage_text->setFont(bold);
    current_text->setFont(bold);
    voltage_label_ = new QLabel(QStringLiteral("Busspannung:"), extended_);
    current_label_ = new QLabel(QStringLiteral("Busstrom:"), extended_);
    ext->addWidget(voltage_label_, row, 0);
    ext->addWidget(voltage_text, row++, 1);
    ext->addWidget(current_label_, row, 0);
    ext->addWidget(current_text, row++, 1);
    outer->addWidget(extended_);
    outer->addStretch(1);

    for (QLineEdit* e : {switch_off_delay, query_interval, power_on_delay, command_buffer})
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            mark_modified();
            mark_entry(e);
        });
    for (QCheckBox* b : {standby_disabled, power_on_zero, relay_inverted, dali_led_inverted, standby_led_inverted})
        connect(b, &QCheckBox::clicked, this, [this, b] {
            mark_modified();
            mark_entry(b);
        });
    connect(toggle_button, &QPushButton::clicked, this, &DALIPS2Properties::on_toggle_standby);
    connect(extended_button, &QPushButton::clicked, this, &DALIPS2Properties::on_toggle_extended);
    connect(live_values, &QCheckBox::clicked, this, &DALIPS2Properties::on_live_values_clicked);
    connect(auto_status, &QCheckBox::clicked, this, [this] { update_status(-100); });

    // The ids of dialog 145.
    const std::pair<QWidget*, int> ids[] = {
        {version_text, 1135},      {state_text, 1136},        {toggle_button, 1153},   {auto_status, 1173},
        {switch_off_delay, 1151},  {standby_disabled, 1161},  {power_on_zero, 1162},   {extended_button, 1149},
        {extended_, 1154},         {query_interval, 1158},    {power_on_delay, 1167},  {command_buffer_label_, 1169},
        {command_buffer, 1170},    {command_buffer_unit_, 1171}, {relay_inverted, 1163}, {dali_led_inverted, 1164},
        {standby_led_inverted, 1165}, {live_values, 1156},    {voltage_label_, 1132},  {voltage_text, 1137},
        {current_label_, 1133},    {current_text, 1138}};
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);

    timer = new QTimer(this);
    timer->setInterval(poll_period_ms);
    connect(timer, &QTimer::timeout, this, &DALIPS2Properties::OnTimer);

    OnInitDialog();
}

void DALIPS2Properties::OnInitDialog()
{
    // Automatic status ticked, state standby, live values off, the extended
    // settings shown; the bold font is on 1136, 1137 and 1138 from the build.
    auto_status->setChecked(true);
    state_ = 0;
    live_values->setChecked(false);
    update_status(-100);
    update_readout_controls();
    show_extended_settings(true);
}

DALIPS2Properties::~DALIPS2Properties() { timer->stop(); }

void DALIPS2Properties::mark_modified()
{
    if (!loading_) modified = 1;
}

void DALIPS2Properties::mark_entry(QWidget* control)
{
    if (loading_) return;
    const bool older = ps2::older_layout(firmware_);
    const std::pair<QWidget*, int> entries[] = {
        {switch_off_delay, 0},
        {query_interval, 1},
        {power_on_delay, 2},
        {older ? static_cast<QWidget*>(standby_disabled) : command_buffer, 3},
        {older ? static_cast<QWidget*>(relay_inverted) : standby_disabled, 4},
        {older ? static_cast<QWidget*>(dali_led_inverted) : relay_inverted, 5},
        {older ? static_cast<QWidget*>(standby_led_inverted) : dali_led_inverted, 6},
        {older ? static_cast<QWidget*>(power_on_zero) : standby_led_inverted, 7},
    };
    for (const auto& [widget, entry] : entries)
        if (widget == control) entry_known_[static_cast<size_t>(entry)] = true;
}

int DALIPS2Properties::button_mask() const { return 0x3; }

void DALIPS2Properties::bus_command(int command)
{
    if (command == page_command::read) on_read_command();
    else if (command == page_command::apply) on_write_command();
}

bool DALIPS2Properties::activate(uint32_t id, std::shared_ptr<CDALINetwork> net)
{
    // Without an open document the base binds nothing: no read and no poll.
    if (!BaseDevicePage::activate(id, std::move(net))) return false;
    // The supply keeps no settings: what the page shows comes from the
    // device, so it is read at once whatever "read devices on select" says.
    // Offline too: a device marked offline sends nothing and is shown as
    // unknown rather than with the values of the supply shown before, and an
    // interface lost earlier is asked again.
    if (get_device() && get_network()) read_device();
    timer->start();
    return true;
}

bool DALIPS2Properties::query_close()
{
    timer->stop();
    if (modified && app_message_box(page_text(5723, L"Do you want to apply your changes ?"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        write_device();
    return true;
}

void DALIPS2Properties::update_status(int answer)
{
    if (!auto_status->isChecked()) {
        state_text->setText(QStringLiteral("--"));
        toggle_button->setText(text(234, L"umschalten"));
        return;
    }
    if (answer == 255) {
        state_ = 1;
        state_text->setText(text(218, L"AKTIV"));
    } else if (answer == no_answer) {
        state_ = 0;
        state_text->setText(text(219, L"STANDBY"));
    } else if (answer != -100) {
        state_text->setText(QStringLiteral("?"));
    }
    toggle_button->setText(state_ == 1 ? text(221, L"umschalten auf: Standby") : text(222, L"umschalten auf: Aktiv"));
}

void DALIPS2Properties::show_table(const korrel_parameter_list& list)
{
    const bool older = ps2::older_layout(firmware_);
    power_on_zero->setVisible(older);
    command_buffer->setEnabled(!older);
    command_buffer_label_->setEnabled(!older);
    command_buffer_unit_->setEnabled(!older);
    const auto value = [&](int entry) { return list.values[static_cast<size_t>(entry)]; };
    table_known_ = true;
    for (int e = 0; e < ps2::entries; ++e) {
        entry_known_[static_cast<size_t>(e)] = value(e) >= 0;
        table_known_ = table_known_ && value(e) >= 0;
    }
    // An entry the device did not give is shown empty, never as a number.
    const auto number = [&](QLineEdit* edit, int entry) {
        edit->setText(value(entry) >= 0 ? QString::number(value(entry)) : QString());
    };
    const auto box = [&](QCheckBox* b, int entry) { b->setChecked(value(entry) > 0); };
    number(switch_off_delay, 0);
    number(query_interval, 1);
    power_on_delay->setText(value(2) >= 0 ? QString::asprintf("%.2f", value(2) / 100.0) : QString());
    if (older) {
        box(standby_disabled, 3);
        box(relay_inverted, 4);
        box(dali_led_inverted, 5);
        box(standby_led_inverted, 6);
        box(power_on_zero, 7);
        command_buffer->clear();
    } else {
        number(command_buffer, 3);
        box(standby_disabled, 4);
        box(relay_inverted, 5);
        box(dali_led_inverted, 6);
        box(standby_led_inverted, 7);
    }
}

bool DALIPS2Properties::read_from_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return false;
    read_result r;
    r.table.table = 0;
    r.table.first = 0;
    r.table.count = ps2::entries;
    r.table.values.fill(-1);
    // The frames go out on a worker holding the bus's I/O token, so that no
    // other sequence's frames fall between the table selection and its
    // queries, and the window does not freeze meanwhile.
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Netzteil wird gelesen…", bus_action::on(*device, "Reading the bus power supply"),
        [&](bus_action_progress&) {
            const int version = send_own(*device, query_version, true);
            r.firmware = version < 0 ? -1 : version;
            if (auto_status->isChecked()) r.state = send_own(*device, query_state, true);
            // The table of the device's own class byte and short address; a
            // device without a short address is not asked (the frames would
            // reach every supply on the bus).
            if (device->short_address <= 63)
                device->read_korrel_parameters(device->device_class, r.table, address_mode::short_address,
                                               device->short_address, nullptr);
        });
    if (end != bus_action_end::done || closing()) return false;
    loading_ = true;
    firmware_ = r.firmware;
    version_text->setText(firmware_ < 0 ? QStringLiteral("?")
                                        : QStringLiteral("V%1.%2").arg(firmware_ >> 4).arg(firmware_ & 0x0F));
    update_status(r.state);
    show_table(r.table);
    loading_ = false;
    modified = 0;
    // Table entries left unanswered are told as the other pages tell data
    // read only in part: a silent read would pass an incomplete one off as
    // complete, and the entries not read are not written later.
    if (!table_known_) app_message_box(L"Device data is not complete. Please read the device again.", MB_OK | MB_ICONERROR, 0, this);
    return true;
}

ps2::control_values DALIPS2Properties::values_from_controls() const
{
    ps2::control_values v;
    v.switch_off_delay = int_of(switch_off_delay);
    v.query_interval = int_of(query_interval);
    v.power_on_delay = power_on_delay->text().toStdWString();
    v.command_buffer = int_of(command_buffer);
    v.standby_disabled = standby_disabled->isChecked();
    v.relay_inverted = relay_inverted->isChecked();
    v.dali_led_inverted = dali_led_inverted->isChecked();
    v.standby_led_inverted = standby_led_inverted->isChecked();
    v.power_on_zero = power_on_zero->isChecked();
    return v;
}

int DALIPS2Properties::write_to_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    // Values never read would overwrite the device's own with guesses: only
    // the entries read or set are sent.
    const std::array<bool, ps2::entries> known = entry_known_;
    if (std::none_of(known.begin(), known.end(), [](bool k) { return k; })) {
        app_message_box(L"Device data is not complete. Please read the device again.", MB_OK | MB_ICONERROR, 0, this);
        return 0;
    }
    ps2::control_values controls = values_from_controls();
    if (!known[2]) controls.power_on_delay = L"0.5";  // not sent
    const std::optional<std::array<int, ps2::entries>> values = ps2::table_values(controls, firmware_);
    // A delay text that is no number is refused rather than written as the
    // shortest delay: the device would get a value nobody typed.
    if (!values) {
        app_message_box(ps2::older_layout(firmware_) ? L"Invalid value for the ballast power-on delay (0.1 .. 1.0 s)."
                                                     : L"Invalid value for the ballast power-on delay (0.01 .. 1.0 s).",
                        MB_OK | MB_ICONERROR, 0, this);
        return 0;
    }
    bool delivered = false;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Netzteil wird geschrieben…", bus_action::on(*device, "Writing the bus power supply"),
        [&](bus_action_progress&) {
            // A frame that did not go out ends the table: a value sent after
            // a lost index would land in the entry selected before.
            const auto sent = [](int result) { return send_succeeded(result, false); };
            dali25_bit_frame initialise;
            initialise.set_frame(uint32_t{own} << 16 | 0xA500);
            delivered = sent(device->send_frame(initialise)) && sent(send_own(*device, select_table, false, uint8_t{0}));
            for (int e = 0; delivered && e < ps2::entries; ++e) {
                if (!known[static_cast<size_t>(e)]) continue;
                delivered = sent(send_own(*device, select_entry, false, static_cast<uint8_t>(e))) &&
                            sent(send_own(*device, write_entry, false,
                                          static_cast<uint8_t>((*values)[static_cast<size_t>(e)] & 0xFF)));
            }
            device->send_frame(dali16_bit_frame(uint16_t{0xA100}, false));  // TERMINATE
        });
    if (end != bus_action_end::done) return 0;
    // The page stays modified until a write has reached the device: after a
    // refused or failed write the edits are still not on the device, and
    // leaving the page must still offer to apply them.
    if (!delivered) {
        app_message_box(L"Write failed!", MB_OK | MB_ICONERROR, 0, this);
        return 0;
    }
    modified = 0;
    return 1;
}

void DALIPS2Properties::on_toggle_standby()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const bool ask_first = !auto_status->isChecked();
    int known = state_;
    post_bus_action<int>(
        this, bus_action::on(*device, "Switching the bus power supply"),
        [device, ask_first, known](bus_action_progress&) {
            int state = known;
            if (ask_first) {
                const int answer = send_own(*device, query_state, true);
                if (answer == 255) state = 1;
                else if (answer == no_answer) state = 0;
            }
            send_own(*device, state == 1 ? to_standby : to_active, false, std::nullopt, true);
            return state;
        },
        [this](bus_action_outcome<int> outcome) {
            if (outcome.value) state_ = *outcome.value;
        });
}

void DALIPS2Properties::OnTimer()
{
    // The firmware update owns the bus while its dialog is open.
    if (firmware_dialog_open() || !isVisible()) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return;
    const bool status = auto_status->isChecked();
    const bool readings = extended_on_ && live_values->isChecked();
    if (!status && !readings) {
        update_status(-100);
        return;
    }
    post_bus_action<poll_result>(
        this, bus_action::on(*device, "Polling the bus power supply").poll(),
        [device, status, readings](bus_action_progress&) {
            poll_result r;
            if (status) r.state = send_own(*device, query_state, true);
            if (readings) {
                r.voltage = send_own(*device, query_voltage, true);
                r.current = send_own(*device, query_current, true);
            }
            return r;
        },
        [this](bus_action_outcome<poll_result> outcome) {
            // A tick skipped while another operation held the bus keeps what is shown.
            if (!outcome.value) return;
            const poll_result& r = *outcome.value;
            if (r.state) update_status(*r.state);
            else update_status(-100);
            if (r.voltage && live_values->isChecked())
                voltage_text->setText(*r.voltage < 0 ? QStringLiteral("?") : QString::asprintf("%.1f V", *r.voltage / 10.0));
            if (r.current && live_values->isChecked())
                current_text->setText(*r.current < 0 ? QStringLiteral("?") : QString::asprintf("%d mA", *r.current));
        });
}

void DALIPS2Properties::update_readout_controls()
{
    const bool on = live_values->isChecked();
    for (QLabel* l : {voltage_label_, voltage_text, current_label_, current_text}) l->setEnabled(on);
    if (!on) {
        voltage_text->setText(QStringLiteral("-- V"));
        current_text->setText(QStringLiteral("-- mA"));
    }
}

void DALIPS2Properties::show_extended_settings(bool on)
{
    extended_on_ = on;
    extended_button->setText(on ? text(224, L"Erweiterte Einstellungen ausblenden...")
                                : text(223, L"Erweiterte Einstellungen einblenden..."));
    extended_->setVisible(on);
}

ps2_page_services& ps2_page_hooks()
{
    static ps2_page_services services;
    return services;
}

void install_ps2_page()
{
    // The catalogue names no device type for this page yet: the kind is
    // there for the family's devices once it does.
    add_device_page_kind({DALIPS2Properties::page_kind, DALIPS2Properties::template_id,
                          [](CDALIDevice& device) { return ps2_page_hooks().serves && ps2_page_hooks().serves(device); },
                          [] { return static_cast<BaseDevicePage*>(new DALIPS2Properties); }, nullptr});
}
