/*
 * Builds the general tab and the room tab of an LCD temperature controller and moves their values
 * between the controls and the device's parameter tables. Table 0 holds the general settings and
 * table room + 1 those of a room; a room load also reads table 0, for the working mode and the
 * clock. While a load runs, loading_ keeps control signals from counting as edits, and the load
 * ends by clearing the modified flag. One room panel serves all rooms: it remembers the room it
 * shows and stores that room's edits before it loads another. A room is checked and assembled in a
 * copy of its table, which replaces the original only after the last check.
 */
#include "configurator/pages/controllers/lcd/lcd_panels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QPixmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

#include "configurator/addressing/address_combos.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/korrel_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/controllers/lcd/lcd_values.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/shared/week_day_panels.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/model/memory_bank.h"

namespace {

// Item data of the entry for no clock. It is negative so that it cannot be mistaken for a short
// address, 0 to 63.
constexpr int rtc_not_used = -1;
constexpr int warmer_diagram = 6, cooler_diagram = 7;
constexpr int room_name_text = 1094;
// Stand in for a set point or an accuracy whose text is not a number when a room is stored.
constexpr double default_temperature = 22.0, default_accuracy = 2.0;

QString qs(const std::wstring& s) { return QString::fromStdWString(s); }

DALI_LCD_DeviceSettings* lcd_settings(const DeviceSubpageInterface& panel)
{
    // The cast gives null for settings of another class as well as for none, so each caller tests
    // the result before it touches a table.
    return dynamic_cast<DALI_LCD_DeviceSettings*>(panel.get_device_settings());
}

void error_box(const wchar_t* text) { app_message_box(text, MB_OK | MB_ICONERROR); }

// Selects by item data, not by row. Data that is not in the list makes findData return -1, which
// leaves the combo without a selection rather than on a wrong entry.
void select_data(QComboBox* combo, int data)
{
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(combo->findData(data));
}

double field_value(const QLineEdit* edit, double fallback)
{
    return lcd::parse_number(edit->text().toStdWString()).value_or(fallback);
}

QString degrees(double v) { return QString::asprintf("%.2f", v); }

// 20 standard commands and the user-defined commands (code 1, kind 8).
std::vector<command_choice> lcd_commands()
{
    std::vector<command_choice> list;
    // These four and the sixteen of the loop below, 16 to 31, make up the 20 standard commands.
    for (const int n : {direct_level_command, 5, 6, 0}) list.push_back(command_choice{std::nullopt, n, std::nullopt});
    for (int n = 16; n <= 31; ++n) list.push_back(command_choice{std::nullopt, n, std::nullopt});
    list.push_back(command_choice{special_command{1, 8, 985, 0}, std::nullopt, std::nullopt});
    return list;
}

}  // namespace

// ---- the general tab ----

DALI_LCD_GeneralPanel::DALI_LCD_GeneralPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    auto* mode = new QGroupBox(QStringLiteral("Working Mode"), this);
    auto* mode_row = new QHBoxLayout(mode);
    // The two buttons share a parent, so Qt makes them exclusive without a button group. That fits
    // the single bit they are stored in.
    warming = new QRadioButton(QStringLiteral("Warming"), mode);
    cooling = new QRadioButton(QStringLiteral("Cooling"), mode);
    warming->setObjectName(QStringLiteral("warming"));
    cooling->setObjectName(QStringLiteral("cooling"));
    mode_row->addWidget(warming);
    mode_row->addWidget(cooling);
    mode_row->addStretch(1);
    outer->addWidget(mode);

    auto* clock_row = new QHBoxLayout;
    auto* clock_label = new QLabel(QStringLiteral("DALI RTC address:"), this);
    clock_row->addWidget(clock_label);
    clock_address = new QComboBox(this);
    clock_address->setObjectName(QStringLiteral("rtc_address"));
    clock_row->addWidget(clock_address, 1);
    outer->addLayout(clock_row);

    auto* fan = new QGroupBox(QStringLiteral("Fan control"), this);
    auto* fan_row = new QHBoxLayout(fan);
    auto* fan_label = new QLabel(QStringLiteral("Fan DAP Max [0..254]:"), fan);
    fan_row->addWidget(fan_label);
    fan_maximum = new QLineEdit(fan);
    fan_maximum->setObjectName(QStringLiteral("fan_maximum"));
    fan_row->addWidget(fan_maximum);
    fan_row->addStretch(1);
    outer->addWidget(fan);

    user_mode = new QCheckBox(QStringLiteral("Enable User Control Of Mode"), this);
    user_checkpoint = new QCheckBox(QStringLiteral("Enable User Control Of Checkpoint"), this);
    backlight = new QCheckBox(QStringLiteral("Backlight On"), this);
    for (QCheckBox* b : {user_mode, user_checkpoint, backlight}) {
        outer->addWidget(b);
        connect(b, &QCheckBox::clicked, this, [this] { user_changed(); });
    }
    outer->addStretch(1);
    // The items of dialog 421.
    const std::pair<QWidget*, int> ids[] = {{mode, 2525},          {warming, 2526},         {cooling, 2527},
                                            {clock_label, 1223},   {clock_address, 2555},   {fan, 2528},
                                            {fan_label, 1225},     {fan_maximum, 2580},     {user_mode, 2054},
                                            {user_checkpoint, 2055}, {backlight, 2052}};
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);
    // clicked, activated and textEdited follow what the user does; setChecked, setCurrentIndex and
    // setText do not raise them. Filling the controls from the settings therefore does not pass
    // through these connections.
    for (QRadioButton* r : {warming, cooling}) connect(r, &QRadioButton::clicked, this, [this] { user_changed(); });
    connect(clock_address, &QComboBox::activated, this, [this] { user_changed(); });
    connect(fan_maximum, &QLineEdit::textEdited, this, [this] { user_changed(); });
    // Comes last because it fills the clock list, so the combo box has to exist by then.
    OnInitDialog();
}

void DALI_LCD_GeneralPanel::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_tab);
    update_device_view();
}

void DALI_LCD_GeneralPanel::user_changed()
{
    if (!loading_) notify_modified();
}

void DALI_LCD_GeneralPanel::update_device_view()
{
    // The selection is remembered by its address, since a refilled list can hold the same device
    // on another row.
    const QVariant kept = clock_address->currentData();
    dali_utilities::DALI::fillDALIDevAddresses(get_network(), *clock_address);
    const QSignalBlocker quiet(clock_address);
    // Inserted at the top, which moves the device entries down by one; this is another reason to
    // find the selection again by data.
    clock_address->insertItem(0, QStringLiteral("RTC not used"), rtc_not_used);
    // On the first fill there is no data to keep and nothing is selected. An address that has left
    // the list also ends as no selection, while the kept value -1 finds the entry for no clock.
    clock_address->setCurrentIndex(kept.isValid() ? clock_address->findData(kept) : -1);
}

void DALI_LCD_GeneralPanel::load_from_settings(int)
{
    DALI_LCD_DeviceSettings* s = lcd_settings(*this);
    if (!s) return;
    loading_ = true;
    const KorrelParameterTable& t = s->table(0);
    // The three cells count only together: if one is unknown, the tab shows Warming with the three
    // boxes cleared instead of a partly read mode.
    if (!t[0] || !t[1] || !t[2]) {
        warming->setChecked(true);
        for (QCheckBox* b : {user_mode, user_checkpoint, backlight}) b->setChecked(false);
    } else {
        // Bit 0 is cooling, bit 1 user control of the mode, bit 2 user control of the checkpoint
        // and bit 3 the backlight. 0x0B, for example, selects Cooling and ticks the mode and
        // backlight boxes, but not the checkpoint box.
        const uint8_t mode = t[0].value();
        (mode & 0x01 ? cooling : warming)->setChecked(true);
        backlight->setChecked(mode & 0x08);
        user_mode->setChecked(mode & 0x02);
        user_checkpoint->setChecked(mode & 0x04);
        // Cleared first, so that a clock byte of 0 does not leave the previous device's clock
        // selected. Storing an empty selection writes 0 again, so the value survives a load and a
        // store.
        clock_address->setCurrentIndex(-1);
        // Only a short address names a clock.
        if (t[1].value() != 0) {
            int kind = 0, address = 0;
            dali_utilities::DALI::decode_address_byte(t[1].value(), kind, address);
            if (kind == dali_address_kind::short_address) select_data(clock_address, address);
        }
        fan_maximum->setText(QString::number(t[2].value()));
    }
    loading_ = false;
    // The controls now match the settings, so whatever was flagged before the load no longer
    // counts as an edit.
    modified = false;
}

bool DALI_LCD_GeneralPanel::store_to_settings(int)
{
    DALI_LCD_DeviceSettings* s = lcd_settings(*this);
    if (!s) return false;
    KorrelParameterTable& t = s->table(0);
    uint8_t mode = 0;
    if (cooling->isChecked()) mode |= 0x01;
    if (user_mode->isChecked()) mode |= 0x02;
    if (user_checkpoint->isChecked()) mode |= 0x04;
    if (backlight->isChecked()) mode |= 0x08;
    t[0] = mode;
    // An empty selection and the entry for no clock both become -1 here and are stored alike.
    const int clock = clock_address->currentIndex() < 0 ? rtc_not_used : clock_address->currentData().toInt();
    // Address 5 is stored as 11 and address 63 as 127. Address 0 gives 1, which leaves the byte 0
    // free to mean that no clock is used.
    t[1] = static_cast<uint8_t>(clock >= 0 && clock < 64 ? 2 * clock + 1 : 0);
    const std::optional<int32_t> fan = parse_wstring_int(fan_maximum->text().toStdWString(), 10);
    if (!fan) {
        error_box(L"Please enter Fan Max DAP value.");
        return false;
    }
    // Tested before the cast to a byte, which would turn 256 into 0. 255 is refused as well,
    // because DALI uses it as the mask value and not as a level.
    if (*fan < 0 || *fan > 254) {
        error_box(L"Value of Fan Max DAP is outside limits [0..254].");
        return false;
    }
    t[2] = static_cast<uint8_t>(*fan);
    return true;
}

// ---- the room tabs ----

DALI_LCD_RoomPanel::DALI_LCD_RoomPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    OnInitDialog();
}

// Builds the controls once for all rooms; load_room later only changes their contents. The
// starting state is set at the end, when all the controls it shows or hides exist.
void DALI_LCD_RoomPanel::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_tab);
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top);

    auto* room = new QGroupBox(QStringLiteral("Room settings"), this);
    room->setProperty("dlg_item_id", 2565);
    const auto label = [room](const QString& text, int id) {
        auto* l = new QLabel(text, room);
        l->setProperty("dlg_item_id", id);
        return l;
    };
    auto* grid = new QGridLayout(room);
    int row = 0;
    grid->addWidget(label(QStringLiteral("Room name:"), 1224), row, 0);
    name = new QLineEdit(room);
    name->setObjectName(QStringLiteral("room_name"));
    name->setProperty("dlg_item_id", 1189);
    // The last control of each grid line advances the row counter, so a line inserted between two
    // others needs no renumbering.
    grid->addWidget(name, row++, 1, 1, 4);
    single = new QRadioButton(QStringLiteral("Single setpoint"), room);
    scheduler = new QRadioButton(QStringLiteral("Use Scheduler"), room);
    single->setObjectName(QStringLiteral("single_setpoint"));
    scheduler->setObjectName(QStringLiteral("use_scheduler"));
    single->setProperty("dlg_item_id", 2574);
    scheduler->setProperty("dlg_item_id", 2575);
    grid->addWidget(single, row, 0, 1, 2);
    grid->addWidget(scheduler, row++, 2, 1, 3);
    grid->addWidget(label(QStringLiteral("Sensor type:"), 1225), row, 0);
    sensor_type = new QComboBox(room);
    sensor_type->setObjectName(QStringLiteral("sensor_type"));
    sensor_type->setProperty("dlg_item_id", 2507);
    // The item data is what the low two bits of the options cell hold, so a type has to stay
    // within 0 to 3.
    const std::pair<const char*, int> types[] = {{"none", 0}, {"DALI QV", 1}, {"DALI Ondal internal", 2}, {"DALI Ondal external", 3}};
    for (const auto& [caption, data] : types) sensor_type->addItem(QString::fromUtf8(caption), data);
    grid->addWidget(sensor_type, row++, 1, 1, 4);
    grid->addWidget(label(QStringLiteral("Sensor address:"), 2501), row, 0);
    sensor_address = new QComboBox(room);
    sensor_address->setObjectName(QStringLiteral("sensor_address"));
    sensor_address->setProperty("dlg_item_id", 2556);
    grid->addWidget(sensor_address, row++, 1, 1, 4);
    setpoint_label_ = label(QStringLiteral("Temperature setpoint:"), 2502);
    setpoint = new QLineEdit(room);
    setpoint->setObjectName(QStringLiteral("setpoint"));
    setpoint->setProperty("dlg_item_id", 2549);
    setpoint_unit_ = label(QStringLiteral("°C"), 2559);
    grid->addWidget(setpoint_label_, row, 0);
    grid->addWidget(setpoint, row, 1);
    grid->addWidget(setpoint_unit_, row++, 2);
    grid->addWidget(label(QStringLiteral("Temperature accuracy:  ±"), 1223), row, 0);
    accuracy = new QLineEdit(room);
    accuracy->setObjectName(QStringLiteral("accuracy"));
    accuracy->setProperty("dlg_item_id", 2573);
    grid->addWidget(accuracy, row, 1);
    grid->addWidget(label(QStringLiteral("°C"), 2548), row++, 2);
    // The day buttons show the list picture (built-in picture 8).
    shared_picture list_picture;
    draw_builtin_picture(list_picture, 8, false, QSize(-1, -1));
    // Without the picture the buttons get an empty icon and still open the day selector.
    const QIcon day_icon = list_picture.has_image() ? QIcon(QPixmap::fromImage(*list_picture.image)) : QIcon();
    // r counts the set points and indexes the arrays, while row goes on counting grid lines below
    // the controls already placed.
    for (int r = 0; r < rows; ++r, ++row) {
        row_enabled[r] = new QCheckBox(room);
        row_days[r] = new QLabel(room);
        row_day_buttons[r] = new QPushButton(room);
        row_day_buttons[r]->setIcon(day_icon);
        row_day_buttons[r]->setObjectName(QStringLiteral("setpoint_days_%1").arg(r));
        row_time[r] = new QTimeEdit(room);
        row_time[r]->setDisplayFormat(QStringLiteral("HH:mm"));
        row_setpoint[r] = new QLineEdit(room);
        // Ids of the row: check box, day text, day button, time, set point, unit.
        static constexpr int row_ids[rows][6] = {{2558, 1133, 2550, 2536, 2537, 2538},
                                                 {2554, 1134, 2551, 2540, 2539, 2541},
                                                 {2555, 1135, 2552, 2543, 2542, 2544},
                                                 {2557, 1136, 2553, 2546, 2545, 2547}};
        auto* unit = new QLabel(QStringLiteral("°C"), room);
        row_enabled[r]->setObjectName(QStringLiteral("setpoint_enabled_%1").arg(r));
        row_setpoint[r]->setObjectName(QStringLiteral("setpoint_%1").arg(r));
        row_time[r]->setObjectName(QStringLiteral("setpoint_time_%1").arg(r));
        // The order has to match the columns of row_ids, because the same index picks the id, the
        // grid column and the place in row_controls_.
        QWidget* controls[] = {row_enabled[r], row_days[r], row_day_buttons[r], row_time[r], row_setpoint[r], unit};
        for (int c = 0; c < 6; ++c) {
            // Six places per set point: row 2, column 3 lands at 15. update_setpoint_mode walks
            // this array to show or hide the whole schedule at once.
            row_controls_[static_cast<size_t>(r * 6 + c)] = controls[c];
            controls[c]->setProperty("dlg_item_id", row_ids[r][c]);
            grid->addWidget(controls[c], row, c);
        }
        // r is captured by value, since the loop variable is gone by the time the button is
        // clicked.
        connect(row_day_buttons[r], &QPushButton::clicked, this, [this, r] { open_weekday_selector(r); });
        connect(row_enabled[r], &QCheckBox::clicked, this, [this] { user_changed(); });
        // Unlike the other signals connected here, timeChanged is also raised when a load sets a
        // new time. The loading_ test in user_changed is what keeps that from marking the room
        // modified.
        connect(row_time[r], &QTimeEdit::timeChanged, this, [this] { user_changed(); });
        connect(row_setpoint[r], &QLineEdit::textEdited, this, [this] { user_changed(); });
    }
    top->addWidget(room, 1);
    diagram = new CPictureCtrl(this);
    diagram->setProperty("dlg_item_id", 2535);
    diagram->setMinimumSize(215, 126);
    top->addWidget(diagram);

    auto* fan_mode = new QHBoxLayout;
    fans_by_level = new QRadioButton(QStringLiteral("Fan control with DAP commands"), this);
    fans_by_scene = new QRadioButton(QStringLiteral("Fan control with Scene commands"), this);
    fans_by_level->setObjectName(QStringLiteral("fans_by_level"));
    fans_by_scene->setObjectName(QStringLiteral("fans_by_scene"));
    fans_by_level->setProperty("dlg_item_id", 2576);
    fans_by_scene->setProperty("dlg_item_id", 2577);
    // The group makes the two buttons exclusive, so a load that ticks one of them clears the
    // other.
    auto* fan_group = new QButtonGroup(this);
    fan_group->addButton(fans_by_level);
    fan_group->addButton(fans_by_scene);
    fan_mode->addWidget(fans_by_level);
    fan_mode->addWidget(fans_by_scene);
    on_off_enabled = new QCheckBox(QStringLiteral("Enable ON/OFF Commands"), this);
    on_off_enabled->setObjectName(QStringLiteral("on_off_enabled"));
    on_off_enabled->setProperty("dlg_item_id", 3202);
    fan_mode->addWidget(on_off_enabled);
    fan_mode->addStretch(1);
    outer->addLayout(fan_mode);

    auto* destinations = new QHBoxLayout;
    fan_destinations = new DALIDestinationAddressPanel(15, this);
    fan_destinations->set_title(QStringLiteral("Fan Settings"));
    on_off_destinations = new DALIDestinationAddressPanel(15, this);
    destinations->addWidget(fan_destinations, 1);
    destinations->addWidget(on_off_destinations, 1);
    outer->addLayout(destinations);
    cmd_x = new DALICommandSelectionPanel(lcd_commands(), 0, this);
    cmd_y = new DALICommandSelectionPanel(lcd_commands(), 1, this);
    cmd_x->set_title(QStringLiteral("CmdX"));
    cmd_y->set_title(QStringLiteral("CmdY"));
    cmd_x->add_options(bitset64_from_indexes({DALICommandSelectionPanel::fade_option}));
    cmd_y->add_options(bitset64_from_indexes({DALICommandSelectionPanel::fade_option}));
    outer->addWidget(cmd_x);
    outer->addWidget(cmd_y);
    outer->addStretch(1);

    auto* setpoint_mode = new QButtonGroup(this);
    setpoint_mode->addButton(single);
    setpoint_mode->addButton(scheduler);
    for (QRadioButton* r : {single, scheduler})
        connect(r, &QRadioButton::clicked, this, [this] {
            update_setpoint_mode();
            user_changed();
        });
    connect(sensor_type, &QComboBox::activated, this, [this] {
        // The type decides which devices can be chosen, so the address list is filled again before
        // the change is reported.
        update_sensor_address_list();
        user_changed();
    });
    connect(sensor_address, &QComboBox::activated, this, [this] { user_changed(); });
    for (QLineEdit* e : {name, setpoint, accuracy}) connect(e, &QLineEdit::textEdited, this, [this] { user_changed(); });
    for (QRadioButton* r : {fans_by_level, fans_by_scene}) connect(r, &QRadioButton::clicked, this, [this] { user_changed(); });
    connect(on_off_enabled, &QCheckBox::clicked, this, [this] {
        show_on_off_controls();
        user_changed();
    });
    single->setChecked(true);
    on_off_enabled->setChecked(true);
    // Called by hand because setChecked raises no clicked signal; without it the single set point
    // and the schedule rows would both be visible.
    update_setpoint_mode();
}

DALI_LCD_DeviceSettings* DALI_LCD_RoomPanel::settings() const { return lcd_settings(*this); }

void DALI_LCD_RoomPanel::user_changed()
{
    if (!loading_) notify_modified();
}

// Edits in the embedded panels take the same path as edits of the panel's own controls, so what
// they report during a load is dropped too.
void DALI_LCD_RoomPanel::on_child_modified(intptr_t, intptr_t) { user_changed(); }

bool DALI_LCD_RoomPanel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + popup_message::notification)) {
        const auto* notice = dynamic_cast<page_notice*>(e);
        // The days are taken over only from the weekday popup and only while a row is remembered
        // for it. Other notices of this event type change nothing, but are consumed as well.
        if (notice && notice->wparam == WeekDaySelectionPanel::template_id && selector_ && selector_row_ >= 0 &&
            selector_row_ < rows) {
            // Only the seven day bits are kept. Bit 7 of the stored byte is the enabled flag,
            // which belongs to the row's check box and is added on storing.
            row_day_bytes[selector_row_] = static_cast<uint8_t>(selector_->day_mask() & 0x7F);
            row_days[selector_row_]->setText(qs(lcd::lcd_weekday_text(row_day_bytes[selector_row_])));
            user_changed();
        }
        return true;
    }
    return subpage::event(e);
}

void DALI_LCD_RoomPanel::update_device_view()
{
    // The destination panels need the network's id. Without a network they keep the one they have,
    // and only the sensor list is refreshed.
    if (const std::shared_ptr<CDALINetwork> network = get_network()) {
        fan_destinations->set_network_id(network->id);
        on_off_destinations->set_network_id(network->id);
    }
    update_sensor_address_list();
}

void DALI_LCD_RoomPanel::update_sensor_address_list()
{
    if (sensor_type->currentIndex() < 0) return;
    // Taken before the list is filled again, so that the same address can be selected afterwards
    // if it is still listed.
    const QVariant kept = sensor_address->currentData();
    const int type = sensor_type->currentData().toInt();
    const QSignalBlocker quiet(sensor_address);
    // Without a sensor there is nothing to address: the list is emptied and disabled, and a later
    // store finds no selection in it.
    if (type == 0) {
        sensor_address->clear();
        sensor_address->setEnabled(false);
        return;
    }
    sensor_address->setEnabled(true);
    // Type 1 takes its addresses from a list of its own; types 2 and 3 share the general list of
    // DALI devices.
    if (type == 1)
        dali_utilities::DALI::fill_korrel_dev_addresses(get_network(), 4, *sensor_address);
    else
        dali_utilities::DALI::fillDALIDevAddresses(get_network(), *sensor_address);
    sensor_address->setCurrentIndex(kept.isValid() ? sensor_address->findData(kept) : -1);
}

void DALI_LCD_RoomPanel::update_setpoint_mode()
{
    // With neither button ticked there is no mode to show, so the visibility stays as it is.
    if (!single->isChecked() && !scheduler->isChecked()) return;
    const bool scheduled = scheduler->isChecked();
    // Hiding does not clear the fields, so switching back and forth before a store loses no input.
    for (QWidget* w : row_controls_) w->setVisible(scheduled);
    for (QWidget* w : {static_cast<QWidget*>(setpoint_label_), static_cast<QWidget*>(setpoint),
                       static_cast<QWidget*>(setpoint_unit_)})
        w->setVisible(!scheduled);
}

void DALI_LCD_RoomPanel::show_on_off_controls()
{
    const bool on = on_off_enabled->isChecked();
    on_off_destinations->setVisible(on);
    cmd_x->setVisible(on);
    cmd_y->setVisible(on);
}

void DALI_LCD_RoomPanel::open_weekday_selector(int row)
{
    if (row < 0 || row >= rows) return;
    // Built at the first use and then kept for all rows, which is why the row has to be remembered
    // at each opening: the popup's notice does not say which row it is for.
    if (!selector_) {
        selector_ = new WeekDaySelectionPanel(this);
        // The popup has no frame of its own.
        selector_->set_thin_border(true);
    }
    selector_row_ = row;
    selector_->set_days(&row_day_bytes[row]);
    QPushButton* button = row_day_buttons[row];
    // The popup goes above the button with their right edges in line. With this point at (500,
    // 300) and a popup of 200 by 100, its corner is at (300, 199), which leaves one pixel free
    // between the two.
    const QPoint top_right = button->mapToGlobal(QPoint(button->width(), 0));
    // The popup keeps the size of its template.
    selector_->set_position(QPoint(top_right.x() - selector_->width(), top_right.y() - 1 - selector_->height()));
    selector_->move(selector_->position());
    selector_->show_at(this, top_right);
}

void DALI_LCD_RoomPanel::disable_controls()
{
    // Both panels are switched even if the ON/OFF one is hidden at the moment, so that it has the
    // right state when its box shows it again.
    fan_destinations->disable_controls();
    on_off_destinations->disable_controls();
}

void DALI_LCD_RoomPanel::enable_controls()
{
    fan_destinations->enable_controls();
    on_off_destinations->enable_controls();
}

void DALI_LCD_RoomPanel::load_from_settings(int context)
{
    // The eight room tabs share this panel. The multi-device host passes 0
    // for every tab, so the room is the host's current tab (the argument
    // only without such a host), and the edits of the room shown so far go
    // into the edit copy first.
    int next = context >= 0 && context < lcd::room_count ? context : room_;
    // With the host on tab 3 and an argument of 0, room 3 is loaded. An argument outside the
    // range, without such a host, stays with the room already shown.
    if (auto* host = dynamic_cast<MultiDeviceMainPage*>(parent_page)) {
        const int tab = host->get_current_tab_id();
        if (tab >= 0 && tab < lcd::room_count) next = tab;
    }
    if (next != room_ && modified) {
        if (store_room(room_)) {
            // load_room clears this panel's own flag, so the page has to remember that its
            // settings were changed by the store.
            if (parent_page) parent_page->modified = true;
        }
    }
    // Set only after the old room was stored, because room_ tells store_to_settings where the
    // edits on screen belong.
    room_ = next;
    load_room(room_);
}

// The edits go back into the room they were loaded from: storing them into
// the table of another room (the host passes 0 for every tab) would write
// one room's name, set points and commands over another's.
bool DALI_LCD_RoomPanel::store_to_settings(int) { return store_room(room_); }

// A row is spread over three groups of cells, each indexed by r. If one of its three cells is
// unknown, the row shows 12:00, no days and a cleared box. A days byte of 0x85 gives the day bits
// 0x05 and a ticked box.
void DALI_LCD_RoomPanel::load_setpoint_row(unsigned r, const KorrelParameterTable& t)
{
    namespace rc = lcd::room_cell;
    if (t[rc::hours + r] && t[rc::minutes + r] && t[rc::days + r]) {
        row_time[r]->setDateTime(lcd::lcd_time_from_hour_minute(t[rc::hours + r].value(), t[rc::minutes + r].value()));
        row_day_bytes[r] = static_cast<uint8_t>(t[rc::days + r].value() & 0x7F);
        row_days[r]->setText(qs(lcd::lcd_weekday_text(row_day_bytes[r])));
        row_enabled[r]->setChecked(t[rc::days + r].value() & lcd::setpoint_enabled);
    } else {
        row_time[r]->setDateTime(lcd::lcd_time_from_hour_minute(12, 0));
        row_day_bytes[r] = 0;
        row_days[r]->clear();
        row_enabled[r]->setChecked(false);
    }
}

// The reverse of load_setpoint_row. Time and days are written for a disabled row too, so it keeps
// them until it is enabled again.
void DALI_LCD_RoomPanel::store_setpoint_row(unsigned r, KorrelParameterTable& t) const
{
    namespace rc = lcd::room_cell;
    uint8_t h = 0, m = 0;
    lcd::lcd_hour_minute_from_time(row_time[r]->dateTime(), h, m);
    t[rc::hours + r] = h;
    t[rc::minutes + r] = m;
    t[rc::days + r] =
        static_cast<uint8_t>((row_day_bytes[r] & 0x7F) | (row_enabled[r]->isChecked() ? lcd::setpoint_enabled : 0));
}

void DALI_LCD_RoomPanel::load_room(int room)
{
    DALI_LCD_DeviceSettings* s = settings();
    if (!s || room < 0 || room >= lcd::room_count) return;
    namespace rc = lcd::room_cell;
    loading_ = true;
    const KorrelParameterTable& general = s->table(0);
    const KorrelParameterTable& t = s->table(room + 1);

    shared_picture picture;
    // An unknown mode does not count as warming, so the cooler diagram is shown for it.
    const bool warmer = general[0] && !(general[0].value() & 0x01);
    diagram->set_shared_picture_and_fit(
        draw_builtin_picture(picture, warmer ? warmer_diagram : cooler_diagram, false, QSize(-1, -1)), true);
    const bool clock_in_use = general[1] && general[1].value() != 0;

    // Bits 0 and 1 are the sensor type, bit 2 selects scenes for the fans, and bit 3 set means
    // that ON/OFF commands are off. 0x0D is therefore type 1 with scene control and without ON/OFF
    // commands.
    if (const optional_byte options = t[rc::options]) {
        select_data(sensor_type, options.value() & 0x03);
        // Has to stand between the two selections: the type decides which addresses are listed,
        // and an address can be selected only once it is in the list.
        update_sensor_address_list();
        // Undoes the stored form 2 * address + 1: 0x0B gives address 5. An unknown cell is taken
        // as address 0.
        select_data(sensor_address, t[rc::sensor_address] ? (t[rc::sensor_address].value() >> 1) & 0x3F : 0);
        on_off_enabled->setChecked(!(options.value() & 0x08));
        (options.value() & 0x04 ? fans_by_scene : fans_by_level)->setChecked(true);
    } else {
        sensor_type->setCurrentIndex(-1);
        sensor_address->clear();
    }
    if (t[rc::accuracy]) accuracy->setText(QString::asprintf("%.2f", lcd::accuracy_from_byte(t[rc::accuracy].value())));

    // The mode has no cell of its own. It follows from the enabled flags of the rows, and one
    // enabled row is enough.
    bool any_enabled = false;
    for (unsigned d = 0; d < rows; ++d)
        any_enabled = any_enabled || (t[rc::days + d] && (t[rc::days + d].value() & lcd::setpoint_enabled));
    // A schedule cannot run without a clock, so enabled rows alone do not select it.
    const bool scheduled = clock_in_use && any_enabled;
    (scheduled ? scheduler : single)->setChecked(true);
    scheduler->setEnabled(clock_in_use);
    update_setpoint_mode();

    const auto temperature_text = [&](unsigned cell) {
        return t[cell] ? degrees(lcd::lcd_temperature_from_byte(t[cell].value())) : QStringLiteral("22.0");
    };
    // The single set point and the first schedule row share one cell, so both fields show the same
    // temperature after a load.
    setpoint->setText(temperature_text(rc::setpoints));
    for (unsigned r = 0; r < rows; ++r) {
        row_setpoint[r]->setText(temperature_text(rc::setpoints + r));
        load_setpoint_row(r, t);
    }

    // The four bytes are taken together or not at all: if one is unknown, the panel gets zeros.
    // The rest of the array stays 0 in either case.
    const auto address_bytes = [&](unsigned first) {
        std::array<uint8_t, DALIDestinationAddressPanel::max_rows> bytes{};
        if (t.has_values(first, 4))
            for (unsigned i = 0; i < 4; ++i) bytes[i] = t[first + i].value();
        return bytes;
    };
    on_off_destinations->set_address_bytes(address_bytes(rc::destinations));
    fan_destinations->set_address_bytes(address_bytes(rc::fans));
    if (t[rc::cmd_x_code] && t[rc::cmd_x_flags])
        cmd_x->set_command(command_data{t[rc::cmd_x_code].value(), t[rc::cmd_x_flags].value(), {}, command_data::no_kind});
    if (t[rc::cmd_y_code] && t[rc::cmd_y_flags])
        cmd_y->set_command(command_data{t[rc::cmd_y_code].value(), t[rc::cmd_y_flags].value(), {}, command_data::no_kind});
    // Setting the box above raises no clicked signal, so the controls that depend on it are shown
    // or hidden here.
    show_on_off_controls();

    const std::optional<std::wstring> room_name = lcd::room_name(t);
    if (room_name) {
        name->setText(qs(*room_name));
    } else {
        // A room without a stored name gets a numbered caption, counted from 1: with the text
        // given here room 0 becomes "Raum 1". The caption reaches the settings only if the room is
        // stored.
        QString caption = qs(page_text(room_name_text, L"Raum %d"));
        caption.replace(QStringLiteral("%d"), QString::number(room + 1));
        name->setText(caption);
    }
    loading_ = false;
    modified = false;
}

bool DALI_LCD_RoomPanel::store_room(int room)
{
    DALI_LCD_DeviceSettings* s = settings();
    if (!s || room < 0 || room >= lcd::room_count) return false;
    namespace rc = lcd::room_cell;
    // The room is edited on a copy: a refused store leaves the settings as
    // they were.
    KorrelParameterTable t = s->table(room + 1);

    if (sensor_type->currentIndex() < 0) {
        error_box(L"Please select sensor type.");
        return false;
    }
    const int type = sensor_type->currentData().toInt() & 0x03;
    // A sensor the device would have to find needs an address: the bare
    // address byte 0x01 would point the controller at A0, a sensor nobody
    // chose.
    if (type != 0 && sensor_address->currentIndex() < 0) {
        error_box(L"Please select sensor address.");
        return false;
    }
    uint8_t options = static_cast<uint8_t>(type);
    // Without a sensor the address is 0 and the byte becomes 1; the type 0 in the options is what
    // says that there is no sensor.
    const int address = sensor_address->currentIndex() < 0 ? 0 : sensor_address->currentData().toInt() & 0x3F;
    t[rc::sensor_address] = static_cast<uint8_t>(2 * address + 1);

    const double a = field_value(accuracy, default_accuracy);
    if (scheduler->isChecked()) {
        // The rows go into the copy before they are checked, so the checks below test the same
        // bytes that would be stored.
        for (unsigned r = 0; r < rows; ++r) store_setpoint_row(r, t);
        bool any = false;
        std::set<std::pair<uint8_t, uint8_t>> times;
        bool unique = true;
        for (unsigned r = 0; r < rows; ++r) {
            const uint8_t days = t[rc::days + r].value();
            // Equal to the flag alone means that the row is enabled but has no day bit set.
            if (days == lcd::setpoint_enabled) {
                error_box(L"Enabled setpoints must have at least one day in the week active!");
                return false;
            }
            if (days & lcd::setpoint_enabled) {
                any = true;
                // insert reports false for a time already in the set, and one such hit keeps
                // unique false for the rows that follow. Days are not compared: two enabled rows
                // at 07:30 are refused even if their days differ, while disabled rows may repeat a
                // time.
                unique = times.insert({t[rc::hours + r].value(), t[rc::minutes + r].value()}).second && unique;
            }
        }
        if (!any) {
            error_box(L"You must enable at least one setpoint for scheduled mode.");
            return false;
        }
        if (!unique) {
            error_box(L"The setpoints times are not unique.");
            return false;
        }
        // Disabled rows are checked and stored as well, so an invalid temperature in one of them
        // refuses the room.
        for (unsigned r = 0; r < rows; ++r) {
            const double temperature = field_value(row_setpoint[r], default_temperature);
            if (!lcd::lcd_is_valid_setpoint(temperature, a)) {
                error_box(L"Setpoint temperature +/- accuracy should be -20...70.");
                return false;
            }
            t[rc::setpoints + r] = lcd::lcd_byte_from_temperature(temperature);
        }
        t[rc::accuracy] = lcd::byte_from_accuracy(a);
    } else {
        const double temperature = field_value(setpoint, default_temperature);
        if (!lcd::lcd_is_valid_setpoint(temperature, a)) {
            error_box(L"Setpoint temperature +/- accuracy should be -20...70.");
            return false;
        }
        t[rc::setpoints] = lcd::lcd_byte_from_temperature(temperature);
        t[rc::accuracy] = lcd::byte_from_accuracy(a);
        // Clearing the enabled flags is what stores the choice of a single set point, since
        // load_room derives the mode from them. The day bits remain: 0x85 becomes 0x05.
        for (unsigned r = 0; r < rows; ++r)
            t[rc::days + r] = static_cast<uint8_t>(t[rc::days + r].value_or(0) & 0x7F);
    }

    std::array<uint8_t, DALIDestinationAddressPanel::max_rows> bytes{};
    fan_destinations->get_address_bytes(bytes);
    for (unsigned i = 0; i < 4; ++i) t[rc::fans + i] = bytes[i];
    // This bit is inverted: it is set when the box is not ticked, just as load_room reads it.
    if (!on_off_enabled->isChecked()) options |= 0x08;
    if (fans_by_scene->isChecked()) options |= 0x04;
    t[rc::options] = options;

    // With ON/OFF commands off, their destinations and commands are not written. The copy still
    // holds the stored ones, so they are there when the box is ticked again.
    if (on_off_enabled->isChecked()) {
        on_off_destinations->get_address_bytes(bytes);
        for (unsigned i = 0; i < 4; ++i) t[rc::destinations + i] = bytes[i];
        dali_command_record record = make_empty_command();
        // A panel that yields no command leaves its code and flags cells as they were; the two are
        // written together or not at all.
        if (cmd_x->get_command(record)) {
            t[rc::cmd_x_code] = record.code;
            t[rc::cmd_x_flags] = record.flags;
        }
        if (cmd_y->get_command(record)) {
            t[rc::cmd_y_code] = record.code;
            t[rc::cmd_y_flags] = record.flags;
        }
    }

    // The name is the last thing that can refuse the room. Returning here drops the copy with all
    // that was written into it.
    switch (lcd::store_room_name(t, name->text().toStdWString())) {
    case lcd::name_result::too_long: error_box(L"Room name must be max 16 symbols."); return false;
    case lcd::name_result::not_ascii: error_box(L"Room name can contain only ASCII characters."); return false;
    case lcd::name_result::stored: break;
    }
    // The only place where the settings change. The copy is not used afterwards, so it can be
    // moved.
    s->table(room + 1) = std::move(t);
    return true;
}

void install_lcd_pages()
{
    DALI_LCD_GeneralPanel::register_factory();
    DALI_LCD_RoomPanel::register_factory();
}
