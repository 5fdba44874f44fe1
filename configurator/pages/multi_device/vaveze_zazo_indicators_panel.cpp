// The status panel of the horticulture luminaire (sub-page 4): values,
// indicators, the 2-second poll and the panel's commands, each run by the
// bus-action runner on a worker under the bus's token.

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

#include "configurator/io/bank_transfer.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/io/gear/vaveze_zazo_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/multi_device/vaveze_zazo_firmware.h"
#include "configurator/pages/multi_device/vaveze_zazo_panels.h"
#include "configurator/settings/vaveze_zazo_settings.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace {

// These four cells lie in bank 2, and the first alarm byte sits one cell above the second.
// run_command copies its cells from bank 2, so a cell number of bank 3 must not be mixed into its
// list.
constexpr uint8_t alarm2_cell = 26, alarm1_cell = 27, peak_cell = 28, restarts_cell = 30;
// Bit 7 of alarm byte 1. The same bit feeds the first alarm indicator and decides which of the
// enable and disable buttons can be pressed.
constexpr uint8_t unit_disabled = 0x80;

// {name, caption, bank, cell}; cell pairs (high, low) for the 16-bit values.
struct value_row {
    // The name becomes the field's object name and its key in fields_. It must be unique, because
    // value_field returns the first match.
    const char* name;
    const wchar_t* caption;
    uint8_t bank;
    uint8_t cell;
    // Zero doubles as the mark for a one-byte value, so cell 0 cannot serve as a low byte. The two
    // cells of a pair need not be neighbours, as 78 and 94 show.
    uint8_t low_cell;  // 0: one byte
    const wchar_t* unit;
    int id;  // the value field's dialog id
};
// The constructor and show_values both walk this table, so a new row gets its field and its
// display without further code. The row order is the order on screen.
const value_row value_rows[] = {
    {"hw_revision", L"HW Revision ", 2, 3, 0, L"", 2399},
    {"sw_revision", L"SW Revision ", 2, 17, 0, L"", 2407},
    {"peak_temp", L"Peak Temp ", 2, peak_cell, 0, L"°C", 2452},
    {"restarts_count", L"Restarts Count ", 2, restarts_cell, 0, L"", 2457},
    {"default_anode", L"Default Anode ", 2, 62, 0, L"", 2459},
    {"starts_count", L"Starts Count ", 2, 63, 64, L"", 2461},
    {"plug_in_time", L"Plug-In Time ", 2, 78, 94, L"h", 2463},
    {"lamp_on", L"Lamp ON ", 2, 79, 95, L"h", 2491},
    {"regulator", L"Regulator ", 3, 38, 0, L"", 2406},
    {"anode_current", L"Anode Current ", 3, 43, 0, L"", 2401},
    {"pcb_temp", L"PCB Temp ", 3, 46, 0, L"°C", 2465},
    {"power_reading", L"Power Reading ", 3, 60, 0, L"", 2472},
    {"light_detector", L"Light Detector ", 3, 63, 0, L"", 2468},
    {"mains_vac", L"Mains VAC ", 3, 88, 0, L"", 2470},
    {"power_setting", L"Power Setting ", 3, 40, 0, L"", 2494},
    {"err_amplified_out", L"Err Amplified Out ", 3, 64, 0, L"", 2497},
};
constexpr int serial_number_id = 2404;
// The pictures' dialog ids, in the order of the indicators.
constexpr int alarm_ids[13] = {2436, 2438, 2440, 2442, 2444, 2446, 2448, 2450, 2426, 2428, 2430, 2432, 2434};
// The index here is the bit number of the status byte, counted from bit 0 upwards. The alarm
// tables run the other way, from bit 7 down.
constexpr int status_ids[8] = {2475, 2477, 2479, 2481, 2483, 2485, 2487, 2489};

// Alarm byte 1 bits 7..0, then alarm byte 2 bits 7..3.
const wchar_t* const alarm_texts[13] = {
    L"Unit Disabled ", L"Communication Timeout ", L"PFC Error ", L"Mains Voltage Error ",
    L"Light Detection Error ", L"PCB Max Temperature ", L"Anode Control Error ", L"Filament Control Error ",
    L"Anode Over Current ", L"Arcing ", L"Anode Current Fluctuations ", L"Freeze Regulation Active ",
    L"Killswitch Open "};
// Text i must name bit i of the status byte. Status 0x06, for example, lights "Lamp Failure" (bit
// 1) and "Lamp On" (bit 2).
const wchar_t* const status_texts[8] = {L"Gear Failure ", L"Lamp Failure ", L"Lamp On ", L"Limit Error ",
                                        L"Fade Running ", L"Reset State ", L"Missing Short Address ",
                                        L"Power Cycle Seen "};

// The indicator pictures: the LED bitmap tinted dark red for a set alarm
// and green for a clear one (untinted: not known), the drawn indicators for
// the gear status bits (full set, empty clear, greyed not known).
constexpr int alarm_bitmap = 810;
// The low byte is red: 0x000080 is red 0x80 without green or blue, and 0x277663 is red 0x63, green
// 0x76, blue 0x27. Written in RRGGBB order, the alarm tint would come out blue.
constexpr int alarm_set_tint = 0x000080, alarm_clear_tint = 0x277663;  // 0x00BBGGRR
constexpr int status_set_picture = 16, status_clear_picture = 15, status_unknown_picture = 17;

}  // namespace

// The state is negative for not known, 0 for clear and another value for set. Without a picture
// registry the result is an empty picture, which the caller has to test for.
shared_picture vaveze_zazo_indicator_picture(bool alarm, int state)
{
    shared_picture out;
    if (!g_picture_registry) return out;
    if (!alarm) {
        // The negative case is tested first, because -1 is also non-zero and would otherwise be
        // drawn as a set bit.
        const int number = state < 0 ? status_unknown_picture : state ? status_set_picture : status_clear_picture;
        return draw_builtin_picture(out, number, false, QSize(indicator_size, indicator_size));
    }
    // An unknown alarm gets the bitmap without a tint, so it differs from both the set and the
    // clear colour.
    if (state < 0) return g_picture_registry->get_picture(out, alarm_bitmap);
    return get_tinted_picture(*g_picture_registry, out, alarm_bitmap, state ? alarm_set_tint : alarm_clear_tint, false);
}

namespace {

// An empty picture leaves the control as it was. A poll comes through here for up to 21
// indicators, and those whose state has not changed are left alone.
void show_state(CPictureCtrl* control, int state, bool alarm)
{
    // Replaced only when the control shows another picture.
    const shared_picture picture = vaveze_zazo_indicator_picture(alarm, state);
    if (picture.has_image() && !control->has_picture_at(picture, 0)) control->set_shared_picture(picture, 0);
}

// What a poll or a command brings back from the worker.
struct panel_reading {
    // Set by commands alone. A poll leaves it false and reports through the flags and optionals
    // below, so its outcome handler must not test it.
    bool ok = false;
    std::wstring message;
    bool alarms = false, values = false;
    // Empty when the query brought no value. The handler then keeps the device's earlier status or
    // level, independently of how the other parts of the poll went.
    std::optional<uint8_t> status, level;
};

}  // namespace

// The dialog sends nothing itself. Its result is the flags member, which the panel reads after
// exec() has returned Accepted.
VavezeZazoCountersSelectDialog::VavezeZazoCountersSelectDialog(QWidget* parent) : QDialog(parent)
{
    apply_dialog_template(this, {dialog_id});
    setWindowTitle(QStringLiteral("Please select Values to be cleared"));
    auto* layout = new QVBoxLayout(this);
    const wchar_t* texts[4] = {L"Plug-In Time", L"Lamp ON Time", L"Starts Count", L"Peak Temperature"};
    constexpr int ids[4] = {2770, 2771, 2772, 2774};
    for (size_t i = 0; i < 4; ++i) {
        boxes[i] = new QCheckBox(QString::fromWCharArray(texts[i]), this);
        boxes[i]->setProperty("dlg_item_id", ids[i]);
        layout->addWidget(boxes[i]);
    }
    auto* buttons = new QHBoxLayout;
    clear_button = new QPushButton(QStringLiteral("Clear selected"), this);
    clear_button->setProperty("dlg_item_id", 2372);
    auto* close = new QPushButton(QStringLiteral("&Schließen"), this);
    buttons->addWidget(clear_button);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The dialog closes as accepted only after accept_selection has found a ticked box, so the
    // panel receives non-zero flags. With nothing ticked it stays open for another choice.
    connect(clear_button, &QPushButton::clicked, this, [this] {
        if (accept_selection()) accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Collects the ticked boxes into flags and returns whether there was at least one. A refusal is
// both kept in refusal and shown to the user.
bool VavezeZazoCountersSelectDialog::accept_selection()
{
    // The bits follow the order of the boxes and skip 0x08. The table in clear_counters uses the
    // same values and they are passed on to clear_values, so the three places must agree. Plug-in
    // time and peak temperature together give 0x01 | 0x10 = 0x11.
    constexpr uint32_t bits[4] = {0x01, 0x02, 0x04, 0x10};
    // Collected afresh on each call, so a box that has since been unticked leaves no bit behind.
    flags = 0;
    for (size_t i = 0; i < 4; ++i)
        if (boxes[i]->isChecked()) flags |= bits[i];
    if (flags == 0) {
        refusal = L"Please select at least one value.";
        app_message_box(refusal, MB_OK, 0, this);
        return false;
    }
    return true;
}

// Qt keeps override cursors on a stack belonging to the whole application. A command still under
// way has one on it, and unless it is popped here the wait cursor would outlive the panel.
VavezeZazoIndicatorsPanel::~VavezeZazoIndicatorsPanel()
{
    for (; wait_cursors_ > 0; --wait_cursors_) QApplication::restoreOverrideCursor();
}

// Builds the widgets and connects them without any bus traffic. The indicators start as not known
// and the fields empty; load_from_settings fills them later. Widgets must exist before the
// connections at the end, whose handlers use them.
VavezeZazoIndicatorsPanel::VavezeZazoIndicatorsPanel(CommonDeviceMainPage* page, QWidget* parent)
    : subpage(page, parent)
{
    apply_dialog_template(this, {401});
    // -1 stands for not known, the state shown until both alarm bytes or a valid status are at
    // hand.
    alarm_state_.fill(-1);
    status_state_.fill(-1);
    auto* outer = new QHBoxLayout(this);
    auto* values = new QGroupBox(QStringLiteral("Device Status"), this);
    auto* grid = new QGridLayout(values);
    auto* serial = new QLineEdit(values);
    serial->setObjectName(QStringLiteral("serial_number"));
    serial->setReadOnly(true);
    serial->setProperty("dlg_item_id", serial_number_id);
    grid->addWidget(new QLabel(QStringLiteral("Serial Number "), values), 0, 0);
    grid->addWidget(serial, 0, 1);
    // The serial number has no row in the table, since its text is put together by the settings
    // and not from one or two cells. It still has to be in fields_, because show_values uses the
    // looked-up field without a null test.
    fields_.emplace_back("serial_number", serial);
    // Grid row 0 is taken by the serial number.
    int r = 1;
    for (const value_row& v : value_rows) {
        auto* edit = new QLineEdit(values);
        edit->setObjectName(QString::fromUtf8(v.name));
        edit->setReadOnly(true);
        edit->setMaximumWidth(80);
        edit->setProperty("dlg_item_id", v.id);
        grid->addWidget(new QLabel(QString::fromWCharArray(v.caption), values), r, 0);
        grid->addWidget(edit, r, 1);
        if (*v.unit) grid->addWidget(new QLabel(QString::fromWCharArray(v.unit), values), r, 2);
        fields_.emplace_back(v.name, edit);
        ++r;
    }
    outer->addWidget(values);

    auto* right = new QVBoxLayout;
    auto* alarms = new QGroupBox(QStringLiteral("Alarms"), this);
    auto* alarm_grid = new QGridLayout(alarms);
    for (size_t i = 0; i < alarms_.size(); ++i) {
        alarms_[i] = new CPictureCtrl(alarms);
        alarms_[i]->setFixedSize(indicator_size, indicator_size);
        alarms_[i]->setProperty("dlg_item_id", alarm_ids[i]);
        alarm_grid->addWidget(alarms_[i], int(i), 0);
        alarm_grid->addWidget(new QLabel(QString::fromWCharArray(alarm_texts[i]), alarms), int(i), 1);
        show_state(alarms_[i], -1, true);
    }
    right->addWidget(alarms);
    auto* status = new QGroupBox(QStringLiteral("DALI Status"), this);
    auto* status_grid = new QGridLayout(status);
    for (size_t i = 0; i < status_.size(); ++i) {
        status_[i] = new CPictureCtrl(status);
        status_[i]->setFixedSize(indicator_size, indicator_size);
        status_[i]->setProperty("dlg_item_id", status_ids[i]);
        status_grid->addWidget(status_[i], int(i), 0);
        status_grid->addWidget(new QLabel(QString::fromWCharArray(status_texts[i]), status), int(i), 1);
        show_state(status_[i], -1, false);
    }
    right->addWidget(status);
    // The helper also adds the button to the right-hand column, so the order of the calls below is
    // the order on screen.
    const auto button = [&](const char* name, const char* text, int id) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setProperty("dlg_item_id", id);
        right->addWidget(b);
        return b;
    };
    clear_alarms_ = button("clear_alarms", "Clear Alarms", 2455);
    clear_counters_ = button("clear_counters", "Clear Counters…", 2495);
    enable_ = button("enable_unit", "Enable Unit", 1003);
    disable_ = button("disable_unit", "Disable Unit", 2473);
    update_ = button("update_fw", "Update FW…", 2842);
    poll_box_ = new QCheckBox(QStringLiteral("Poll device status and alarms"), this);
    poll_box_->setProperty("dlg_item_id", 2052);
    right->addWidget(poll_box_);
    outer->addLayout(right);

    // The timer is owned by the panel and not started here. update_timer starts it once the panel
    // is visible and the poll box is ticked.
    timer_ = new QTimer(this);
    timer_->setInterval(poll_period_ms);
    connect(timer_, &QTimer::timeout, this, [this] { poll(); });
    connect(poll_box_, &QCheckBox::toggled, this, [this] { update_timer(); });
    connect(clear_alarms_, &QPushButton::clicked, this, [this] { clear_alarms(); });
    // The dialog lives on the stack, so its flags are read before the handler returns. Closing it
    // without acceptance leaves the counters alone.
    connect(clear_counters_, &QPushButton::clicked, this, [this] {
        VavezeZazoCountersSelectDialog dialog(this);
        if (dialog.exec() == QDialog::Accepted) clear_counters(dialog.flags);
    });
    connect(enable_, &QPushButton::clicked, this, [this] { enable_unit(); });
    connect(disable_, &QPushButton::clicked, this, [this] { disable_unit(); });
    connect(update_, &QPushButton::clicked, this, [this] { update_firmware(); });
    adjustSize();
}

// A linear search, which is enough for this handful of fields. An unknown name gives nullptr.
QLineEdit* VavezeZazoIndicatorsPanel::value_field(const std::string& name) const
{
    for (const auto& [n, edit] : fields_)
        if (n == name) return edit;
    return nullptr;
}

// The page's own copy of the settings, as opposed to device->settings, which the bus actions fill.
// Polls and commands carry selected cells over from there to here. Callers test the result for
// null.
VavezeZazoDeviceSettings* VavezeZazoIndicatorsPanel::page_settings() const
{
    return get_vavezezazo_settings(get_device_settings());
}

// Shows the page's copy without touching the bus. A cell that holds no value gives an empty field,
// so "not read" can be told apart from 0.
void VavezeZazoIndicatorsPanel::show_values(const VavezeZazoDeviceSettings& s)
{
    for (const value_row& v : value_rows) {
        // A bank number other than 2 is taken as bank 3. The cast gives both branches the common
        // base type, so the reference binds to the bank itself.
        const base_memory_bank& bank = v.bank == 2 ? static_cast<const base_memory_bank&>(s.bank2) : s.bank3;
        QString text;
        if (v.low_cell == 0) {
            if (bank[v.cell].has_value()) text = QString::number(bank[v.cell].value());
        } else if (bank[v.cell].has_value() && bank[v.low_cell].has_value()) {
            // The high byte is shifted up by 8: high 0x01 and low 0x2C give 256 + 44 = 300. If
            // either byte is missing the field stays empty, since half a value would mislead.
            text = QString::number(bank[v.cell].value() << 8 | bank[v.low_cell].value());
        }
        QLineEdit* edit = value_field(v.name);
        // setText clears the user's selection and moves the cursor, so a poll that brings the same
        // value leaves the field alone.
        if (edit->text() != text) edit->setText(text);
    }
    std::wstring serial;
    value_field("serial_number")->setText(QString::fromStdWString(s.get_serial_number_text(serial)));
}

// Turns the two alarm bytes into 13 indicator states and sets the enable and disable buttons to
// match.
void VavezeZazoIndicatorsPanel::show_alarms(const VavezeZazoDeviceSettings& s)
{
    if (!s.bank2[alarm1_cell].has_value() || !s.bank2[alarm2_cell].has_value()) {
        // One missing byte makes all 13 indicators unknown, even those of the byte that is there.
        // The two buttons keep their present state.
        alarm_state_.fill(-1);
    } else {
        const uint8_t a1 = s.bank2[alarm1_cell].value(), a2 = s.bank2[alarm2_cell].value();
        // Bit 7 goes to index 0 and bit 0 to index 7. A byte of 0x81 therefore sets "Unit
        // Disabled" and "Filament Control Error".
        for (int i = 0; i < 8; ++i) alarm_state_[size_t(i)] = (a1 >> (7 - i)) & 1;
        // Bits 7 to 3 go to indexes 8 to 12, so 0x08 sets index 12, "Killswitch Open". The three
        // low bits have no indicator and are ignored.
        for (int i = 0; i < 5; ++i) alarm_state_[size_t(8 + i)] = (a2 >> (7 - i)) & 1;
        // Exactly one of the two buttons is enabled, the one that would change the unit's present
        // state.
        enable_->setEnabled((a1 & unit_disabled) != 0);
        disable_->setEnabled((a1 & unit_disabled) == 0);
    }
    for (size_t i = 0; i < alarms_.size(); ++i) show_state(alarms_[i], alarm_state_[i], true);
}

// Reads the status from the device object, not from the settings. While that status is not marked
// valid, the indicators keep what they last showed.
void VavezeZazoIndicatorsPanel::show_status()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !device->is_valid(device_valid::status)) return;
    for (int bit = 0; bit < 8; ++bit) {
        status_state_[size_t(bit)] = (device->status >> bit) & 1;
        show_state(status_[size_t(bit)], status_state_[size_t(bit)], false);
    }
}

// Redraws the panel from what is already in memory and reads nothing from the bus. Commands with
// the reload flag and the offline clearing use it as well, and the parameter has no influence.
void VavezeZazoIndicatorsPanel::load_from_settings(int)
{
    VavezeZazoDeviceSettings* s = page_settings();
    if (!get_device() || !s) return;
    show_values(*s);
    show_alarms(*s);
    show_status();
    update_timer();
}

void VavezeZazoIndicatorsPanel::show(bool on)
{
    // The base class goes first, because update_timer asks isVisible() and has to see the new
    // state.
    DeviceSubpageInterface::show(on);
    update_timer();
}

// Visibility also changes without a call of show(), for instance when a parent widget is shown or
// hidden. The two event handlers keep the timer in step in those cases.
void VavezeZazoIndicatorsPanel::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    update_timer();
}

void VavezeZazoIndicatorsPanel::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    update_timer();
}

// The one place that starts the timer. It may be called at any time and as often as needed, since
// it merely brings the timer in line with the present conditions.
void VavezeZazoIndicatorsPanel::update_timer()
{
    const bool run = parent_page && isVisible() && poll_box_->isChecked();
    // Starting a running QTimer begins its interval anew, so frequent calls would keep putting off
    // the next tick. Hence the test for an active timer.
    if (run && !timer_->isActive()) timer_->start();
    if (!run) timer_->stop();
}

// One tick: a worker reads alarms, values, status and level, then the outcome handler copies what
// succeeded into the page's copy and redraws it. The worker part captures the device but not the
// panel, so widgets are touched in the handler alone.
void VavezeZazoIndicatorsPanel::poll()
{
    // The conditions are tested again because the page can go away without a call of update_timer.
    if (!parent_page || !isVisible() || !poll_box_->isChecked()) {
        timer_->stop();
        return;
    }
    const std::shared_ptr<CDALIDevice> device = get_device();
    // An offline page skips the tick but leaves the timer running, so polling resumes by itself
    // once the page is online.
    if (!device || parent_page->is_offline() || !get_vavezezazo_settings(device->settings.get())) return;
    post_bus_action<panel_reading>(
        this, bus_action::on(*device, "Polling the horticulture luminaire").poll(),
        [device](bus_action_progress&) {
            panel_reading r;
            device_io_session session(device, true);
            DALIVavezeZazoIO io;
            r.alarms = io.poll_alarm_state(*device);
            r.values = io.read_indicator_values(*device);
            // In the DALI command set 144 is QUERY STATUS and 160, used below, is QUERY ACTUAL
            // LEVEL.
            r.status = gear_family::query(*device, 144);
            r.level = gear_family::query(*device, 160);
            return r;
        },
        [this, device](bus_action_outcome<panel_reading> outcome) {
            // Counted before the early return, so a tick that was skipped counts as finished too.
            ++finished_actions;
            // Busy (another operation holds the bus): this tick is skipped.
            if (!outcome.value) return;
            const panel_reading& r = *outcome.value;
            // Both settings are looked up anew here, since either may have been replaced while the
            // worker was running.
            VavezeZazoDeviceSettings* held = get_vavezezazo_settings(device->settings.get());
            VavezeZazoDeviceSettings* s = page_settings();
            if (held && s && r.alarms) {
                // Just the two alarm bytes are carried over. The rest of bank 2 in the page's
                // copy, the counters included, stays as it was.
                s->bank2[alarm1_cell] = held->bank2[alarm1_cell];
                s->bank2[alarm2_cell] = held->bank2[alarm2_cell];
                show_alarms(*s);
            }
            if (held && s && r.values) {
                // Bank 3 is taken over whole, so whatever the page's copy held in it is replaced
                // by the device's readings.
                s->bank3 = held->bank3;
                show_values(*s);
            }
            if (r.status) {
                device->status = *r.status;
                // The valid mark has to come before show_status, which returns at once without it.
                device->set_valid(device_valid::status);
                show_status();
            }
            // The level has no field on this panel; it is stored in the device, and the page's
            // device view is refreshed to show it.
            if (r.level) {
                device->actual_level = *r.level;
                device->set_valid(device_valid::actual_level);
                if (parent_page) parent_page->update_device_view();
            }
        });
}

// A message from the bus access takes precedence over the general failure text. On success nothing
// is shown and last_message keeps its earlier text.
void VavezeZazoIndicatorsPanel::report(bool ok, const std::wstring& io_message, const wchar_t* failure)
{
    if (ok) return;
    last_message = io_message.empty() ? std::wstring(failure) : io_message;
    app_message_box(last_message, MB_ICONERROR, 0, this);
}

// Runs command on a worker and finishes in the outcome handler. The command must not touch
// widgets; show_copied may, as it runs in the handler. The cells are numbers in bank 2. The
// failure text is kept as a bare pointer until the outcome arrives, so it must be a literal or
// live as long.
void VavezeZazoIndicatorsPanel::run_command(const char* title,
                                            std::function<bool(DALIVavezeZazoIO&, CDALIDevice&)> command,
                                            std::vector<uint8_t> cells, const wchar_t* failure,
                                            std::function<void(const VavezeZazoDeviceSettings&)> show_copied,
                                            bool reload)
{
    // Callers have already made sure that there is a device; it is dereferenced below without a
    // test.
    const std::shared_ptr<CDALIDevice> device = get_device();
    // The command runs on a worker, so the window stays live; the wait
    // cursor says that it is under way until its outcome is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Counts the cursors this panel has pushed, so that the handler or the destructor pops the
    // same number.
    ++wait_cursors_;
    post_bus_action<panel_reading>(
        this, bus_action::on(*device, title),
        [device, command = std::move(command)](bus_action_progress&) {
            panel_reading r;
            device_io_session session(device, true);
            DALIVavezeZazoIO io;
            r.ok = command(io, *device);
            // If several messages were collected, the last one is passed on. After a success
            // report ignores it.
            if (!io.messages.empty()) r.message = io.messages.back();
            return r;
        },
        [this, device, cells = std::move(cells), failure, show_copied = std::move(show_copied),
         reload](bus_action_outcome<panel_reading> outcome) {
            if (wait_cursors_ > 0) {
                --wait_cursors_;
                // The cursor is restored before report can open its message box, which would
                // otherwise appear under a wait cursor.
                QApplication::restoreOverrideCursor();
            }
            ++finished_actions;
            // An action that brought no value counts as a failure and is reported with the general
            // text.
            const bool ok = outcome.value && outcome.value->ok;
            VavezeZazoDeviceSettings* held = get_vavezezazo_settings(device->settings.get());
            VavezeZazoDeviceSettings* s = page_settings();
            // The device's settings hold what the command left on the device;
            // the cells it changed go into the page's copy as well, which the
            // panel shows and which goes back to the file: without them the
            // reload would show alarms or counters the device no longer has,
            // and a later store would bring them back.
            if (ok && held && s) {
                for (uint8_t c : cells) s->bank2[c] = held->bank2[c];
                if (show_copied) show_copied(*s);
            }
            report(ok, outcome.value ? outcome.value->message : std::wstring(), failure);
            // Unlike show_copied, the reload also takes place after a failure; it then redraws the
            // page's copy without the command's cells.
            if (reload) load_from_settings(0);
        });
}

void VavezeZazoIndicatorsPanel::clear_alarms()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return;
    // Both bytes are named because show_alarms needs the pair to draw its indicators during the
    // reload.
    run_command(
        "Clearing the alarms", [](DALIVavezeZazoIO& io, CDALIDevice& d) { return io.clear_alarms(d); },
        {alarm1_cell, alarm2_cell}, L"An error occured clearing the alarms!", nullptr, true);
}

// The flags carry the bits set by the selection dialog. Online the device clears its counters;
// offline the stored values alone are set to zero.
void VavezeZazoIndicatorsPanel::clear_counters(uint32_t flags)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return;
    // Maps each flag to its bank 2 cells, with both bytes of the 16-bit counters. Flags 0x05 give
    // the cells 78, 94, 63 and 64. Leaving out one byte of a pair would show a mix of old and new
    // value.
    static const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> counters = {
        {0x01, {78, 94}}, {0x02, {79, 95}}, {0x04, {63, 64}}, {0x10, {peak_cell}}};
    const auto cells_of = [flags] {
        std::vector<uint8_t> cells;
        for (const auto& [bit, list] : counters)
            if (flags & bit) cells.insert(cells.end(), list.begin(), list.end());
        return cells;
    };
    if (parent_page->is_offline()) {
        // Both copies are cleared, so the device's settings and the page agree. The cells get the
        // value 0 and do not become empty, so the fields show 0.
        for (VavezeZazoDeviceSettings* s : {get_vavezezazo_settings(device->settings.get()), page_settings()})
            if (s)
                for (uint8_t c : cells_of()) s->bank2[c] = 0;
        load_from_settings(0);
        return;
    }
    // Narrowing the flags to eight bits loses nothing, since the highest one in use is 0x10.
    run_command(
        "Clearing the counters",
        [flags](DALIVavezeZazoIO& io, CDALIDevice& d) { return io.clear_values(d, static_cast<uint8_t>(flags)); },
        cells_of(), L"An error occured clearing the values!", nullptr, true);
}

// Both sets of settings must exist before anything is sent, as the result is copied from one to
// the other. The restarts count is carried over with the alarm byte, which is why the values are
// redrawn too.
void VavezeZazoIndicatorsPanel::enable_unit()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !parent_page || parent_page->is_offline()) return;
    if (!get_vavezezazo_settings(device->settings.get()) || !page_settings()) return;
    run_command(
        "Enabling the unit", [](DALIVavezeZazoIO& io, CDALIDevice& d) { return io.enable_unit(d); },
        {alarm1_cell, restarts_cell}, L"An error occured enabling the unit!",
        [this](const VavezeZazoDeviceSettings& s) {
            show_alarms(s);
            show_values(s);
        },
        false);
}

// Works like enable_unit, but one cell is enough. Redrawing the alarms also switches the two
// buttons according to bit 7 of the copied byte.
void VavezeZazoIndicatorsPanel::disable_unit()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !parent_page || parent_page->is_offline()) return;
    if (!get_vavezezazo_settings(device->settings.get()) || !page_settings()) return;
    run_command(
        "Disabling the unit", [](DALIVavezeZazoIO& io, CDALIDevice& d) { return io.disable_unit(d); },
        {alarm1_cell}, L"An error occured disabling the unit!",
        [this](const VavezeZazoDeviceSettings& s) { show_alarms(s); }, false);
}

// Settles the conditions and the file choice; update_firmware_from then asks for confirmation and
// runs the update.
void VavezeZazoIndicatorsPanel::update_firmware()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::shared_ptr<CDALINetwork> network = get_network();
    if (!device || !network) return;
    if (parent_page->is_offline()) {
        app_message_box(L"The device is in Offline mode.", MB_ICONERROR, 0, this);
        return;
    }
    // The mailbox writes and the mode change reach every device that listens
    // to the address: without a short address of its own nothing is sent.
    if (device->short_address >= 64) {
        // The updater would refuse such an address with the same code. Refusing here spares the
        // user the file choice and the confirmation.
        last_message = L"Update failed. " + vaveze_zazo_firmware::result_text(vaveze_zazo_firmware::no_short_address);
        app_message_box(last_message, MB_ICONERROR, 0, this);
        return;
    }
    // An existing file; a name typed without an extension is taken as a ".hex" file.
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("firmware_file_dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Hex files   (*.hex)"));
    dialog.setDefaultSuffix(QStringLiteral("hex"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    update_firmware_from(dialog.selectedFiles().front().toStdWString());
}

// Runs the update for a given file, from the confirmation to the final message. It checks device
// and address itself, since it does not rely on the caller's tests, and returns silently if they
// fail.
void VavezeZazoIndicatorsPanel::update_firmware_from(const std::wstring& file)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::shared_ptr<CDALINetwork> network = get_network();
    if (!device || !network || device->short_address >= 64) return;
    if (app_message_box(L"The update process will take approximately 10 minutes. Do You want to start now?",
                        MB_ICONQUESTION | MB_YESNO, 0, this) != IDYES)
        return;
    // Starts as an error, so that an exception leaving run() cannot pass for a success, whose code
    // is 0. The action writes to it by reference, so it is read only after the action has
    // returned.
    int result = vaveze_zazo_firmware::unknown_error;
    const uint8_t address = device->short_address;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Updating Firmware", bus_action::on(*device, "Updating the PSU firmware"),
        [&](bus_action_progress& progress) {
            {
                vaveze_zazo_firmware::vavezezazo_firmware_updater u(network, address, file);
                // A replaced pause takes over the updater's waits as well as the short one before
                // the dialog closes. The updater's own version ends early on a stop request; a
                // replacement has to see to that itself.
                if (firmware_pause) u.pause = firmware_pause;
                u.progress = &progress;
                // Through this token a cancellation reaches the updater, which checks it between
                // pages and then returns a result code, after locking its memory banks.
                u.stop = progress.stop_token();
                result = u.run();
            }
            // The progress dialog stays a moment on its last position before it closes.
            constexpr std::chrono::milliseconds before_close{200};
            if (firmware_pause)
                firmware_pause(before_close);
            else
                std::this_thread::sleep_for(before_close);
        });
    // If the action did not run to its end, the result says nothing about the device and no
    // message is given here.
    if (end != bus_action_end::done) return;
    // A cancelled update passes both branches without a message. A failure joins the fixed opening
    // with the code's text: wrong_mcu gives "Update failed. The device MCU is wrong type".
    if (result == vaveze_zazo_firmware::updated) {
        last_message = L"The firmware is updated successfully.";
        app_message_box(last_message, MB_ICONINFORMATION, 0, this);
    } else if (result != vaveze_zazo_firmware::cancelled) {
        last_message = L"Update failed. " + vaveze_zazo_firmware::result_text(result);
        app_message_box(last_message, MB_ICONERROR, 0, this);
    }
}
