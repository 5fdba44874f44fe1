#include "configurator/pages/controllers/expander/expander_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cwchar>
#include <stdexcept>

#include "configurator/io/gear/bus_expander_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/device_info/gear_levels.h"
#include "configurator/pages/device_info/leave_prompt.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace expander_page_values {

namespace {
constexpr const wchar_t* invalid_period_text = L"Invalid value for repeat period (1..99s).";
}  // namespace

repeat_period parse_repeat_period(const std::wstring& text)
{
    const std::wstring trimmed = QString::fromStdWString(text).trimmed().toStdWString();
    bool digits = !trimmed.empty();
    for (const wchar_t c : trimmed) digits = digits && c >= L'0' && c <= L'9';
    if (!digits || trimmed.size() > 9) return {std::nullopt, invalid_period_text};
    const long v = std::stol(trimmed);
    if (v < 1 || v > 99) return {std::nullopt, L"Repeat period must be between 1s and 99s!"};
    return {static_cast<uint8_t>(v), {}};
}

}  // namespace expander_page_values

namespace {

using es = Expander_DeviceSettings;
constexpr int fail_mode_feature = 93, repeat_feature = 94, broadcast_feature = 95;
constexpr int progress_steps_read = 26;
constexpr int progress_steps_write = 30;
constexpr int32_t scenes_kept_type = 254;

gear_level_values values_of(const es& s)
{
    gear_level_values v;
    for (unsigned b = 1; b <= 8; ++b)
        if (s.validity.test(b)) v.valid |= 1u << b;
    v.take_levels(s);
    return v;
}

}  // namespace

DALIExpanderPage::DALIExpanderPage(QWidget* parent) : gear_levels_page(parent)
{
    apply_dialog_template(this, {template_id, 0, 0, nullptr, 0});
    setObjectName("expander_page");
    OnInitDialog();
}

void DALIExpanderPage::OnInitDialog()
{
    // The fade rate's lowest position shows "not app" (sent as 1).
    rows[fade_rate_row].slider->setRange(0, 15);
    // The direct level commands (MAX, MIN, OFF and a level to send) are the
    // gear-level rows this page shares with the other DALI-1 gear pages: the
    // framework's DAP tools panel needs a modular main page to host it.
    // They stand in for that panel, whose dialog ids are its own (its actual
    // level would share 1066 with the repetition period): only the setting
    // rows carry the page's ids.
    set_setting_row_dialog_ids();
    // The identity header heads the page from the left edge of the group
    // box, the device's picture beside it.
    picture = new CPictureCtrl(this);
    picture->setObjectName("device_picture");
    picture->setFixedSize(std::max(1, dialog_units_to_pixels_x(this, picture_width_units)),
                          std::max(1, dialog_units_to_pixels_y(this, picture_height_units)));
    auto* head = new QHBoxLayout;
    page_layout()->removeWidget(info_header);
    head->addWidget(info_header, 1);
    head->addWidget(picture, 0, Qt::AlignRight | Qt::AlignTop);
    page_layout()->insertLayout(0, head);
    move_device_info_header_to_left_edge_of(findChild<QGroupBox*>("groups_box"));
    build_rows();
    page_layout()->addStretch(1);
    for (QCheckBox* box : scene_boxes) {
        disconnect(box, &QCheckBox::clicked, this, nullptr);
        connect(box, &QCheckBox::clicked, this, &DALIExpanderPage::on_scene_box_clicked);
    }
    for (QCheckBox* box : group_boxes) {
        disconnect(box, &QCheckBox::clicked, this, nullptr);
        connect(box, &QCheckBox::clicked, this, &DALIExpanderPage::on_group_button_clicked);
    }
}

void DALIExpanderPage::on_scene_box_clicked() { on_scene_box(0); }

void DALIExpanderPage::on_group_button_clicked()
{
    if (get_device()) on_groups_clicked();
}

DALIExpanderPage::~DALIExpanderPage() = default;

void DALIExpanderPage::build_rows()
{
    // The option controls stand in the page without a frame or caption of
    // their own, below the parameter box.
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("expander_options"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    fail_mode_label = new QLabel(QStringLiteral("Prim Fail Mode:"), box);
    fail_mode = new QComboBox(box);
    fail_mode->setObjectName(QStringLiteral("fail_mode"));
    fail_mode_label->setProperty("dlg_item_id", 1904);
    fail_mode->setProperty("dlg_item_id", 1903);
    const wchar_t* modes[] = {L"Switch secondary Off",
                              L"Switch secondary Off for 650mS",
                              L"Don't switch secondary Off",
                              L"Don't switch secondary Off and send RECALL MAX after 600mS",
                              L"Don't switch secondary Off and send RECALL MIN after 600mS",
                              L"Don't switch secondary Off and send DAP(System failure level) after 600mS"};
    for (int m = 0; m < 6; ++m) fail_mode->addItem(QString::fromStdWString(page_text(724 + m, modes[m])), m);
    grid->addWidget(fail_mode_label, 0, 0);
    grid->addWidget(fail_mode, 0, 1, 1, 3);
    broadcast_blocked = new QCheckBox(QStringLiteral("Disable Broadcast for Arc Power Commands"), box);
    broadcast_blocked->setObjectName(QStringLiteral("broadcast_blocked"));
    broadcast_blocked->setProperty("dlg_item_id", 1581);
    grid->addWidget(broadcast_blocked, 1, 0, 1, 4);
    repeat = new QCheckBox(QStringLiteral("Aktivieren letzte DAP Befehlswiederholung"), box);
    repeat->setObjectName(QStringLiteral("repeat"));
    repeat_label = new QLabel(QStringLiteral("Zeitraum:"), box);
    repeat_period = new QLineEdit(box);
    repeat_period->setObjectName(QStringLiteral("repeat_period"));
    repeat_unit = new QLabel(QStringLiteral("s"), box);
    repeat->setProperty("dlg_item_id", 1579);
    repeat_label->setProperty("dlg_item_id", 2703);
    repeat_period->setProperty("dlg_item_id", 1066);
    repeat_unit->setProperty("dlg_item_id", 1496);
    grid->addWidget(repeat, 2, 0);
    grid->addWidget(repeat_label, 2, 1);
    grid->addWidget(repeat_period, 2, 2);
    grid->addWidget(repeat_unit, 2, 3);
    page_layout()->addWidget(box);

    connect(fail_mode, &QComboBox::activated, this, [this] { modified = 1; });
    connect(repeat_period, &QLineEdit::textEdited, this, [this] { modified = 1; });
    connect(repeat, &QCheckBox::clicked, this, [this] {
        modified = 1;
        update_repeat_controls();
    });
    // Ticking or clearing the broadcast box is a change to write like the
    // others: without the mark, leaving the page would drop it unasked.
    connect(broadcast_blocked, &QCheckBox::clicked, this, [this] { modified = 1; });
}

void DALIExpanderPage::update_repeat_controls()
{
    const bool on = repeat->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(repeat_label), static_cast<QWidget*>(repeat_period),
                       static_cast<QWidget*>(repeat_unit)})
        w->setEnabled(on);
}

bool DALIExpanderPage::supports(int feature) const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && device_supports_feature(device.get(), feature);
}

Expander_DeviceSettings& DALIExpanderPage::get_expander_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<es*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

QString DALIExpanderPage::scene_text(uint8_t level) const
{
    return QString::fromStdWString(gear_levels::whole_percent_text(level));
}

std::optional<uint8_t> DALIExpanderPage::scene_level(const std::wstring& text) const
{
    const long percent = std::wcstol(text.c_str(), nullptr, 10);
    return gear_levels::whole_percent_to_level(percent);
}

void DALIExpanderPage::take_groups(uint16_t mask)
{
    page_copy.groups = mask;
    page_copy.validity.set(es::groups_bit);
}

// ---- read ----

void DALIExpanderPage::read_device()
{
    set_progress_steps(progress_steps_read);
    BaseDevicePage::read_device();
    if (closing()) return;
    if (operation_result != 0 && get_device()) {
        if (!status_text.empty()) app_message_box(status_text, MB_OK, 0, this);
        try {
            es& settings = get_expander_settings();
            uint32_t groups = 0;
            if (settings.get_groups(groups) && groups != (get_tree_group_mask() & 0xFFFF)) rebuild_device_tree(0);
            page_copy = settings;
        } catch (const std::runtime_error&) {
            operation_result = 0;
        }
    }
    // The picture follows the device after every read, failed or not.
    set_device_or_network_picture(*picture, 0, 0);
    if (operation_result != 0) {
        enable_controls();
        offer_bus_write(this, true);
    } else {
        disable_controls();
        offer_bus_write(this, false);
        app_message_box(is_own_read_message(status_text) ? status_text : page_text(448, L"Read device failed!"),
                        MB_OK | MB_ICONERROR, 0, this);
    }
    modified = 0;
}

int DALIExpanderPage::do_read_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALINetwork> network = get_network_or_throw();
    CDALIDevice& device = get_device_or_throw();
    DALIExpanderIO io;
    progress_tracker_scope<CDALINetwork> scope(*network, this);
    set_range(io.get_read_step_count(device));
    const io_results_t r = io.read_device(device);
    return r == io_success || r == io_partial ? 1 : 0;
}

void DALIExpanderPage::on_read_skipped()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    es* s = dynamic_cast<es*>(device->settings.get());
    if (!s) return;
    const auto take = [&](unsigned bit, auto&& fill) {
        if (s->validity.test(bit)) return;
        fill();
        s->validity.set(bit);
    };
    take(es::groups_bit, [&] {
        uint32_t mask = 0;
        s->groups = static_cast<uint16_t>(s->get_groups(mask) ? mask : device->groups);
    });
    take(es::scenes_bit, [&] { s->scene_levels = device->scene_levels; });
    take(es::max_level_bit, [&] { s->max_level = device->max_level; });
    take(es::min_level_bit, [&] { s->min_level = device->min_level; });
    take(es::power_on_level_bit, [&] { s->power_on_level = device->level3; });
    take(es::fade_time_bit, [&] { s->fade_time = device->fade_time; });
    take(es::fade_rate_bit, [&] { s->fade_rate = device->fade_rate; });
    take(es::system_failure_level_bit, [&] { s->system_failure_level = device->level2; });
    const struct {
        int feature;
        unsigned bit;
        size_t cell;
    } options[] = {{fail_mode_feature, es::primary_failure_mode_bit, es::primary_failure_mode_index},
                   {repeat_feature, es::last_dap_repeat_bit, es::last_dap_repeat_index},
                   {broadcast_feature, es::disable_broadcast_arc_bit, es::disable_broadcast_arc_index}};
    for (const auto& o : options)
        if (device_supports_feature(device.get(), o.feature) && !s->validity.test(o.bit)) s->set_bank_byte(o.cell, 0);
    // The gate compares every page's versions in one packed form (major,
    // minor, build a byte each); a major-times-256-plus-minor number here
    // would not compare with the minimum versions the gate holds.
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    page_copy = *s;
}

// ---- what the page shows ----

bool DALIExpanderPage::keeps_scene_rows() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && device->type == scenes_kept_type;
}

void DALIExpanderPage::show_scenes_unknown()
{
    // Only the scene rows: the level rows, their box and the options show
    // their own values.
    disable_scene_rows();
}

void DALIExpanderPage::refresh_page()
{
    BaseDevicePage::refresh_page();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const es* s = dynamic_cast<const es*>(device->settings.get());
    if (!s) return;
    loading_ = true;
    show_gear_values(values_of(*s));

    const bool fail = supports(fail_mode_feature);
    fail_mode_label->setVisible(fail);
    fail_mode->setVisible(fail);
    if (fail) {
        const std::optional<uint8_t> cell = s->bank_byte(es::primary_failure_mode_index);
        const bool known = s->validity.test(es::primary_failure_mode_bit) && cell;
        fail_mode_label->setEnabled(known);
        fail_mode->setEnabled(known);
        fail_mode->setCurrentIndex(known && *cell <= 5 ? *cell : -1);
    }

    const bool blocking = supports(broadcast_feature);
    broadcast_blocked->setVisible(blocking);
    if (blocking) {
        const std::optional<uint8_t> cell = s->bank_byte(es::disable_broadcast_arc_index);
        broadcast_blocked->setTristate(false);
        if (cell && s->validity.test(es::disable_broadcast_arc_bit)) {
            broadcast_blocked->setChecked(*cell & 0x80);
        } else {
            broadcast_blocked->setTristate(true);
            broadcast_blocked->setCheckState(Qt::PartiallyChecked);
        }
        broadcast_blocked->setEnabled(true);
    }

    const std::optional<uint8_t> period = s->bank_byte(es::last_dap_repeat_index);
    const bool repetition = supports(repeat_feature) && period && s->validity.test(es::last_dap_repeat_bit);
    for (QWidget* w : {static_cast<QWidget*>(repeat), static_cast<QWidget*>(repeat_label),
                       static_cast<QWidget*>(repeat_period), static_cast<QWidget*>(repeat_unit)})
        w->setVisible(repetition);
    if (repetition) {
        repeat->setChecked(*period != 0);
        if (*period != 0) repeat_period->setText(QString::number(*period));
        update_repeat_controls();
    }
    show_actual_level();
    loading_ = false;
}

// The DALI Parameter box with its level and fade rows follows the page's
// state like the groups and scenes; 1581 (broadcast) is left as it is.
void DALIExpanderPage::enable_parameter_rows(bool on)
{
    if (auto* box = findChild<QGroupBox*>(QStringLiteral("parameters_box"))) box->setEnabled(on);
    for (const parameter_row& row : rows)
        for (QWidget* w : {static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.slider),
                           static_cast<QWidget*>(row.edit), static_cast<QWidget*>(row.unit)})
            if (w) w->setEnabled(on);
}

void DALIExpanderPage::disable_controls()
{
    gear_levels_page::disable_controls();
    enable_parameter_rows(false);
    for (QWidget* w : {static_cast<QWidget*>(fail_mode_label), static_cast<QWidget*>(fail_mode),
                       static_cast<QWidget*>(repeat), static_cast<QWidget*>(repeat_label),
                       static_cast<QWidget*>(repeat_period), static_cast<QWidget*>(repeat_unit)})
        w->setEnabled(false);
}

void DALIExpanderPage::enable_controls()
{
    gear_levels_page::enable_controls();
    enable_parameter_rows(true);
    // The period, its label and unit are enabled with the rest; the refresh
    // that follows every good read lets them follow the repetition box.
    for (QWidget* w : {static_cast<QWidget*>(fail_mode_label), static_cast<QWidget*>(fail_mode),
                       static_cast<QWidget*>(repeat), static_cast<QWidget*>(repeat_label),
                       static_cast<QWidget*>(repeat_period), static_cast<QWidget*>(repeat_unit)})
        w->setEnabled(true);
}

// ---- write ----

bool DALIExpanderPage::store_controls()
{
    gear_level_values values = values_of(page_copy);
    store_gear_values(values);
    page_copy.scene_levels = values.scene_levels;
    page_copy.max_level = values.max_level;
    page_copy.min_level = values.min_level;
    page_copy.power_on_level = values.power_on_level;
    page_copy.system_failure_level = values.system_failure_level;
    page_copy.fade_time = values.fade_time & 0x0F;
    page_copy.fade_rate = values.fade_rate & 0x0F;
    for (unsigned bit : {es::max_level_bit, es::min_level_bit, es::power_on_level_bit, es::system_failure_level_bit,
                         es::fade_time_bit, es::fade_rate_bit})
        page_copy.validity.set(bit);

    // A device without the option keeps its cell as it is. So does one
    // whose mode is unknown or outside the list (nothing selected): 255 is
    // no mode, and writing it would replace what the device holds with a
    // value nobody read or chose.
    if (supports(fail_mode_feature) && fail_mode->currentIndex() >= 0) {
        page_copy.set_bank_byte(es::primary_failure_mode_index, static_cast<uint8_t>(fail_mode->currentIndex()));
    }
    if (supports(repeat_feature)) {
        if (repeat->isChecked()) {
            const expander_page_values::repeat_period p =
                expander_page_values::parse_repeat_period(repeat_period->text().toStdWString());
            if (!p.seconds) {
                // Text that is no period is a plain note; a number out of
                // range an error.
                const bool plain = p.message == expander_page_values::invalid_period_text;
                app_message_box(p.message, plain ? MB_OK : MB_OK | MB_ICONERROR, 0, this);
                return false;
            }
            page_copy.set_last_dap_repeat(*p.seconds);
        } else {
            page_copy.set_last_dap_repeat(0);
        }
    }
    // The box is indeterminate only while cell 7 is unknown (not read, not
    // set). Its other bits are then unknown too, so writing the cell would
    // put values on the device that nobody read or chose: it is left alone
    // until it is read or the user ticks or clears the box.
    if (supports(broadcast_feature) && broadcast_blocked->checkState() != Qt::PartiallyChecked) {
        const std::optional<uint8_t> cell = page_copy.bank_byte(es::disable_broadcast_arc_index);
        uint8_t v = cell && page_copy.validity.test(es::disable_broadcast_arc_bit) ? *cell : 0;
        v = broadcast_blocked->isChecked() ? static_cast<uint8_t>(v | 0x80) : static_cast<uint8_t>(v & 0x7F);
        page_copy.set_bank_byte(es::disable_broadcast_arc_index, v);
    }
    return true;
}

void DALIExpanderPage::write_from_controls()
{
    if (!store_controls()) return;
    // The controls keep what the user entered: after a failed write they
    // still show the edits to try again, still marked as changed, so that
    // leaving the page asks; after a good one they are what the device now
    // holds.
    write_device();
    if (closing() || operation_result == 0) return;
    modified = 0;
    post_repaint();
}

bool DALIExpanderPage::activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network)
{
    const bool shown = gear_levels_page::activate(device_id, std::move(network));
    // The repaint is queued here, with the read the host queues on showing
    // the page; every control the read's refresh changes is drawn again by
    // the toolkit anyway, so its place in the queue changes nothing shown.
    if (shown) post_repaint();
    return shown;
}

void DALIExpanderPage::bus_command(int command)
{
    gear_levels_page::bus_command(command);
    if (command == page_command::read && !closing()) post_repaint();
}

bool DALIExpanderPage::query_close()
{
    if (!is_modified()) return true;
    if (ask_leave_with_changes(this, false) == leave_choice::write) {
        // The user asked to apply the edits: a period the store refused
        // (its message was shown) keeps the page, so that the edits are not
        // dropped unwritten when it is left.
        if (!store_controls()) return false;
        write_device();
        if (!closing()) {
            refresh_page();
            post_repaint();
        }
    }
    modified = 0;
    return true;
}

void DALIExpanderPage::write_device()
{
    set_progress_steps(progress_steps_write);
    BaseDevicePage::write_device();
    if (closing()) return;
    if (operation_result != 0) {
        try {
            get_expander_settings() = page_copy;
        } catch (const std::runtime_error&) {
        }
        if (!status_text.empty()) app_message_box(status_text, MB_OK, 0, this);
    } else if (!status_text.empty()) {
        app_message_box(status_text, MB_OK | MB_ICONERROR, 0, this);
    }
}

int DALIExpanderPage::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALINetwork> network = get_network_or_throw();
    CDALIDevice& device = get_device_or_throw();
    DALIExpanderIO io;
    progress_tracker_scope<CDALINetwork> scope(*network, this);
    set_range(38);
    return io.write_device(device, page_copy) == io_success ? 1 : 0;
}

void install_expander_page()
{
    add_device_page_kind({DALIExpanderPage::page_kind, DALIExpanderPage::template_id,
                          [](CDALIDevice& device) {
                              return device.device_class == device_class::control_gear &&
                                     dynamic_cast<const Expander_DeviceSettings*>(device.settings.get()) != nullptr;
                          },
                          [] { return static_cast<BaseDevicePage*>(new DALIExpanderPage); },
                          {}});
}
