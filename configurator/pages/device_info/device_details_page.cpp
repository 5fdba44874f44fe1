#include "configurator/pages/device_info/device_details_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <typeinfo>

#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/device_info/device_description_panel.h"
#include "configurator/pages/device_info/extended_scene_panel.h"
#include "configurator/pages/device_info/gear_levels.h"
#include "configurator/pages/device_info/leave_prompt.h"
#include "configurator/pages/device_info/qmtouch_page.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/message_boxes.h"

namespace {

using namespace gear_levels;
using DALI = dali_utilities::DALI;

// Read and Write from the bar under the pages.
constexpr int command_write = 155;
constexpr int command_read = 156;

// Gear whose channel mode lives in bank 4 from firmware 2.5.0 on.
constexpr int channel_mode_types[] = {269, 303, 309, 310, 342};
constexpr uint32_t channel_mode_firmware = 2u << 16 | 5u << 8;

// Gear whose fade rows are ON and OFF delays, and those with the fine table.
bool has_delay_scales(int32_t type) { return type == 257 || type == 258 || type == 267 || type == 274; }
bool has_fine_delays(int32_t type) { return type == 258 || type == 261 || type == 267 || type == 274; }
bool hides_system_failure(int32_t type)
{
    switch (type) {
    case 256: case 257: case 258: case 261: case 267: case 273: case 274: case 275: case 324: case 279: return true;
    default: return false;
    }
}

struct row_descriptor {
    const char* name;
    const wchar_t* caption;
    const wchar_t* ratio_caption;
    int minimum;
    int maximum;
    const wchar_t* unit;
};
constexpr row_descriptor row_descriptors[] = {
    {"min_level", L"MIN Level", L"MIN Ratio", 0, 254, L"%"},
    {"max_level", L"MAX Level", L"MAX Ratio", 0, 254, L"%"},
    {"power_on_level", L"Power On Level", L"Power On Ratio", 0, 255, L"%"},
    {"system_failure_level", L"System Fail Level", L"System Fail Ratio", 0, 255, L"%"},
    {"fade_time", L"Fade Time", nullptr, 0, 15, L"s"},
    {"fade_rate", L"Fade Rate", nullptr, 1, 15, L"step/s"},
};

QString q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

CDeviceDetails::CDeviceDetails(QWidget* parent) : BaseDevicePage(parent)
{
    setObjectName("device_details_page");
    for (const int type : channel_mode_types)
        firmware_gate.set_min_version(channel_mode_feature, channel_mode_firmware, type);
    build_controls();
    poll_timer = new QTimer(this);
    poll_timer->setInterval(500);
    connect(poll_timer, &QTimer::timeout, this, [this] { poll_actual_level(); });
}

CDeviceDetails::~CDeviceDetails() = default;

void CDeviceDetails::build_controls()
{
    auto* top = new QVBoxLayout(this);
    auto* groups = new QGroupBox(QString::fromUtf8(" Gruppenzugehörigkeit "), this);
    groups->setObjectName("groups_box");
    auto* group_grid = new QGridLayout(groups);
    for (int g = 0; g < 16; ++g) {
        auto* box = new QCheckBox(QString::number(g), groups);
        box->setObjectName(QString("group_%1").arg(g));
        group_grid->addWidget(box, g / 8, g % 8);
        connect(box, &QCheckBox::clicked, this, [this] { on_groups_clicked(); });
        group_boxes[static_cast<size_t>(g)] = box;
    }
    top->addWidget(groups);

    auto* scenes = new QGroupBox(QString::fromUtf8(" Szenen- Lichtpegel [0..100%], MASK "), this);
    scenes->setObjectName("scenes_box");
    auto* scene_grid = new QGridLayout(scenes);
    for (int n = 0; n < 16; ++n) {
        auto* box = new QCheckBox(QString::number(n), scenes);
        box->setObjectName(QString("scene_box_%1").arg(n));
        auto* edit = new QLineEdit(scenes);
        edit->setObjectName(QString("scene_edit_%1").arg(n));
        auto* unit = new QLabel("%", scenes);
        const int column = (n / 8) * 3;
        scene_grid->addWidget(box, n % 8, column);
        scene_grid->addWidget(edit, n % 8, column + 1);
        scene_grid->addWidget(unit, n % 8, column + 2);
        connect(box, &QCheckBox::clicked, this, [this, n] { on_scene_box(n); });
        connect(edit, &QLineEdit::textEdited, this, [this] { modified = 1; });
        scene_boxes[static_cast<size_t>(n)] = box;
        scene_edits[static_cast<size_t>(n)] = edit;
        scene_units[static_cast<size_t>(n)] = unit;
    }
    top->addWidget(scenes);

    auto* parameters = new QGroupBox(" DALI Parameter ", this);
    auto* parameter_grid = new QGridLayout(parameters);
    for (int r = 0; r < row_count; ++r) {
        const row_descriptor& d = row_descriptors[r];
        parameter_row& row = rows[static_cast<size_t>(r)];
        row.label = new QLabel(q(d.caption), parameters);
        row.slider = new QSlider(Qt::Horizontal, parameters);
        row.slider->setObjectName(QString(d.name) + "_slider");
        row.slider->setRange(d.minimum, d.maximum);
        row.edit = new QLineEdit(parameters);
        row.edit->setObjectName(QString(d.name) + "_edit");
        row.edit->setReadOnly(true);
        row.unit = new QLabel(q(d.unit), parameters);
        parameter_grid->addWidget(row.label, r, 0);
        parameter_grid->addWidget(row.slider, r, 1);
        parameter_grid->addWidget(row.edit, r, 2);
        parameter_grid->addWidget(row.unit, r, 3);
        connect(row.slider, &QSlider::valueChanged, this, [this, r] {
            update_slider_text(r);
            if (!loading_) modified = 1;
        });
    }
    top->addWidget(parameters);

    auto* direct = new QHBoxLayout;
    recall_max = new QPushButton("EIN (MAX)", this);
    recall_max->setObjectName("recall_max");
    recall_min = new QPushButton("MIN", this);
    recall_min->setObjectName("recall_min");
    off = new QPushButton("AUS", this);
    off->setObjectName("off");
    auto* actual_caption = new QLabel("Actual Level:", this);
    actual_caption->setObjectName("actual_level_caption");
    actual_level = new QLineEdit(this);
    actual_level->setObjectName("actual_level");
    actual_level->setReadOnly(true);
    for (QWidget* w : {static_cast<QWidget*>(recall_max), static_cast<QWidget*>(recall_min), static_cast<QWidget*>(off),
                       static_cast<QWidget*>(actual_caption), static_cast<QWidget*>(actual_level)})
        direct->addWidget(w);
    connect(recall_max, &QPushButton::clicked, this, [this] { send_direct_command(5); });
    connect(recall_min, &QPushButton::clicked, this, [this] { send_direct_command(6); });
    connect(off, &QPushButton::clicked, this, [this] { send_direct_command(0); });
    top->addLayout(direct);

    set_level_box = new QGroupBox("Set Actual Level", this);
    set_level_box->setObjectName("set_level_box");
    auto* set_row = new QHBoxLayout(set_level_box);
    ratio_label = new QLabel("Ch1 / Ch2", set_level_box);
    ratio_label->setObjectName("ratio_label");
    ratio_label->hide();
    set_level_slider = new QSlider(Qt::Horizontal, set_level_box);
    set_level_slider->setObjectName("set_level_slider");
    set_level_slider->setRange(0, 254);
    set_level_edit = new QLineEdit(set_level_box);
    set_level_edit->setObjectName("set_level_edit");
    set_level = new QPushButton(QString::fromUtf8("Übernehmen"), set_level_box);
    set_level->setObjectName("set_level");
    set_row->addWidget(ratio_label);
    set_row->addWidget(set_level_slider);
    set_row->addWidget(set_level_edit);
    set_row->addWidget(new QLabel("%", set_level_box));
    set_row->addWidget(set_level);
    connect(set_level_slider, &QSlider::valueChanged, this, [this] { update_set_level_text(); });
    connect(set_level_edit, &QLineEdit::textEdited, this, [this] { on_level_entry(); });
    connect(set_level, &QPushButton::clicked, this,
            [this] { send_level(static_cast<uint8_t>(set_level_slider->value())); });
    top->addWidget(set_level_box);
    top->addStretch(1);
}

BaseClass0_DeviceSettings& CDeviceDetails::get_class0_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* settings = dynamic_cast<BaseClass0_DeviceSettings*>(device->settings.get());
    if (!settings) throw std::runtime_error("missing device settings");
    return *settings;
}

bool CDeviceDetails::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    standard_fade_scales = 1;
    previous_poll_answer = -1;
    poll_timer->stop();
    modified = 0;
    return BaseDevicePage::activate(id, std::move(held));
}

void CDeviceDetails::bus_command(int command)
{
    if (command == command_read) {
        force_device_read = 1;
        if (tree_rebuild_active) return;
        read_device();
        if (!closing() && operation_result != 0) refresh_page();
    } else if (command == command_write) {
        write_from_controls();
    }
}

bool CDeviceDetails::query_close()
{
    if (!is_modified()) return true;
    if (ask_leave_with_changes(this, false) == leave_choice::write) write_from_controls();
    modified = 0;
    return true;
}

// ---- read ----

void CDeviceDetails::read_device()
{
    set_progress_steps(26);
    BaseDevicePage::read_device();
    if (closing()) return;
    if (operation_result != 0 && get_device()) {
        if (!status_text.empty()) app_message_box(status_text, MB_OK, 0, this);
        configure_for_device_type();
        try {
            BaseClass0_DeviceSettings& settings = get_class0_settings();
            uint32_t groups = 0;
            if (settings.get_groups(groups) && groups != (get_tree_group_mask() & 0xFFFF)) rebuild_device_tree(0);
            page_copy = settings;
        } catch (const std::runtime_error&) {
            operation_result = 0;
        }
    }
    if (operation_result != 0) {
        enable_controls();
    } else {
        if (get_device()) configure_for_device_type();
        disable_controls();
        app_message_box(status_text.empty() ? page_text(448, L"Read device failed!") : status_text,
                        MB_OK | MB_ICONERROR, 0, this);
    }
    modified = 0;
}

int CDeviceDetails::do_read_device()
{
    if (is_offline()) return 1;
    CDALIDevice& device = get_device_or_throw();
    BaseClass0_DeviceSettings& s = get_class0_settings();
    const progress_step step = [this] { advance(); };
    step();
    int result = BaseDevicePage::do_read_device();
    if (result != 0 && (device.variant_word & 0x3) != 0) s.set_valid_flags(identification_valid);
    firmware_gate.set_device_version(firmware_version_gate::device_version(device), device.type);
    const int levels = read_gear_basics(device, s, step);
    if (levels == 0) result = 0;
    if (device.type != no_levels_type) {
        s.clear_valid_flags(channel_mode_valid);
        if (firmware_gate.is_control_supported(channel_mode_feature, device.type)) {
            if (device.part_index() <= 1) {
                if (const std::optional<uint8_t> mode = read_channel_mode(device)) {
                    s.cwww_mode = *mode;
                    s.set_valid_flags(channel_mode_valid);
                }
            } else if (const std::shared_ptr<CDALIDevice> other = other_device_part()) {
                auto* other_settings = dynamic_cast<BaseClass0_DeviceSettings*>(other->settings.get());
                if (other_settings && !other_settings->validity.test_all(channel_mode_valid))
                    if (const std::optional<uint8_t> mode = read_channel_mode(*other)) {
                        other_settings->cwww_mode = *mode;
                        other_settings->set_valid_flags(channel_mode_valid);
                    }
            }
            step();
        }
    }
    // Any value read makes the page worth showing; the rows of the values
    // that failed stay disabled.
    for (uint32_t bit = groups_valid; bit <= channel_mode_valid; bit <<= 1)
        if (s.validity.test_all(bit)) return 1;
    return result;
}

void CDeviceDetails::on_read_skipped()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    BaseClass0_DeviceSettings& s = get_class0_settings();
    const auto take = [&](uint32_t mask, auto&& fill) {
        if (!s.validity.test_all(mask)) fill();
    };
    take(groups_valid, [&] {
        uint32_t mask = 0;
        s.groups = static_cast<uint16_t>(s.get_groups(mask) ? mask : device->groups);
    });
    take(scenes_valid, [&] { s.scene_levels = device->scene_levels; });
    take(max_level_valid, [&] { s.max_level = device->max_level; });
    take(min_level_valid, [&] { s.min_level = device->min_level; });
    take(power_on_level_valid, [&] { s.power_on_level = device->level3; });
    take(fade_time_valid, [&] { s.fade_time = device->fade_time; });
    take(fade_rate_valid, [&] { s.fade_rate = device->fade_rate; });
    s.set_valid_flags(groups_valid);
    if (device->type != no_levels_type) s.set_valid_flags(0x1BE);
    if (!s.validity.test_all(channel_mode_valid) &&
        firmware_gate.is_control_supported(channel_mode_feature, device->type)) {
        s.cwww_mode = 0;
        s.set_valid_flags(channel_mode_valid);
    }
    if (!hide_system_failure && !s.validity.test_all(system_failure_level_valid)) {
        s.system_failure_level = device->level2;
        s.set_valid_flags(system_failure_level_valid);
    }
    page_copy = s;
}

std::shared_ptr<CDALIDevice> CDeviceDetails::other_device_part() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return nullptr;
    const std::vector<device_ptr> parts = device->get_all_device_parts();
    if (parts.size() != 2) return nullptr;
    return parts[0].get() == device.get() ? parts[1] : parts[0];
}

void CDeviceDetails::configure_for_device_type()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    hide_system_failure = hides_system_failure(device->type) ? 1 : 0;
    if (has_delay_scales(device->type)) standard_fade_scales = 0;
    rows[fade_time_row].label->setText(standard_fade_scales ? "Fade Time" : "ON delay");
    rows[fade_rate_row].label->setText(standard_fade_scales ? "Fade Rate" : "OFF delay");
    const bool commands = device->type != no_levels_type;
    for (QWidget* w : {static_cast<QWidget*>(recall_max), static_cast<QWidget*>(recall_min), static_cast<QWidget*>(off),
                       static_cast<QWidget*>(actual_level)})
        w->setVisible(commands);
    if (auto* caption = findChild<QLabel*>("actual_level_caption")) caption->setVisible(commands);
}

// ---- the controls ----

void CDeviceDetails::update_slider_text(int r)
{
    parameter_row& row = rows[static_cast<size_t>(r)];
    const int position = row.slider->value();
    if (r == fade_time_row || r == fade_rate_row) {
        if (standard_fade_scales) {
            row.edit->setText(q(r == fade_time_row ? fade_time_text(position) : fade_rate_text(position)));
            row.unit->setText(r == fade_time_row ? "s" : "step/s");
        } else {
            const std::shared_ptr<CDALIDevice> device = get_device();
            std::wstring unit;
            row.edit->setText(q(delay_text(position, device && has_fine_delays(device->type), unit)));
            row.unit->setText(q(unit));
        }
        return;
    }
    row.edit->setText(q(level_text(position, ratio_mode)));
}

void CDeviceDetails::update_set_level_text()
{
    const int position = set_level_slider->value();
    if (set_level_edit->hasFocus()) return;
    if (ratio_mode) {
        wchar_t buffer[32];
        std::swprintf(buffer, 32, L"%.1f", position * 100.0 / 254.0);
        set_level_edit->setText(q(buffer));
    } else {
        set_level_edit->setText(q(DALI::arc_power_percent_string(static_cast<uint8_t>(position), false)));
    }
}

void CDeviceDetails::on_level_entry()
{
    if (const std::optional<int> position = level_entry_position(set_level_edit->text().toStdWString(), ratio_mode)) {
        const QSignalBlocker block(set_level_slider);
        set_level_slider->setValue(*position);
    }
}

void CDeviceDetails::on_scene_box(int changed)
{
    (void)changed;
    for (size_t n = 0; n < 16; ++n) {
        if (scene_boxes[n]->isChecked()) {
            scene_edits[n]->setEnabled(true);
            scene_units[n]->setEnabled(true);
            if (scene_edits[n]->text() == "MASK") scene_edits[n]->setText("100");
        } else {
            scene_edits[n]->setText("MASK");
            scene_edits[n]->setEnabled(false);
            scene_units[n]->setEnabled(false);
        }
    }
    modified = 1;
}

void CDeviceDetails::on_groups_clicked()
{
    write_groups_from_checkboxes(group_boxes);
    try {
        uint32_t mask = 0;
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (get_class0_settings().get_groups(mask))
            page_copy.set_groups(mask);
        else if (device)
            page_copy.set_groups(device->groups);
    } catch (const std::runtime_error&) {
    }
}

void CDeviceDetails::disable_controls()
{
    BaseDevicePage::disable_controls();
    if (auto* box = findChild<QGroupBox*>("groups_box")) box->setEnabled(false);
    for (QCheckBox* box : group_boxes) box->setEnabled(false);
    if (auto* box = findChild<QGroupBox*>("scenes_box")) box->setEnabled(false);
    for (size_t n = 0; n < 16; ++n) {
        scene_boxes[n]->setChecked(false);
        scene_boxes[n]->setEnabled(false);
        scene_edits[n]->clear();
        scene_edits[n]->setEnabled(false);
        scene_units[n]->setEnabled(false);
    }
}

void CDeviceDetails::enable_controls()
{
    BaseDevicePage::enable_controls();
    if (auto* box = findChild<QGroupBox*>("groups_box")) box->setEnabled(true);
    for (QCheckBox* box : group_boxes) box->setEnabled(true);
    if (auto* box = findChild<QGroupBox*>("scenes_box")) box->setEnabled(true);
    for (size_t n = 0; n < 16; ++n) {
        scene_boxes[n]->setEnabled(true);
        scene_edits[n]->setEnabled(true);
        scene_units[n]->setEnabled(true);
    }
}

void CDeviceDetails::refresh_page()
{
    BaseDevicePage::refresh_page();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    loading_ = true;
    const BaseClass0_DeviceSettings& s = page_copy;
    const bool groups = s.validity.test_all(groups_valid);
    if (auto* box = findChild<QGroupBox*>("groups_box")) box->setEnabled(groups);
    for (size_t g = 0; g < 16; ++g) {
        group_boxes[g]->setEnabled(groups);
        group_boxes[g]->setChecked(groups && get_network() && (s.groups >> g & 1));
    }
    if (s.validity.test_all(scenes_valid) && device->type != 254) {
        if (auto* box = findChild<QGroupBox*>("scenes_box")) box->setEnabled(true);
        for (size_t n = 0; n < 16; ++n) {
            const uint8_t level = s.scene_levels[n];
            scene_boxes[n]->setEnabled(true);
            scene_boxes[n]->setChecked(level != 255);
            scene_edits[n]->setEnabled(level != 255);
            scene_units[n]->setEnabled(level != 255);
            scene_edits[n]->setText(level == 255 ? "MASK" : q(DALI::arc_power_percent_string(level, false)));
        }
    } else {
        disable_controls();
        if (auto* box = findChild<QGroupBox*>("groups_box")) box->setEnabled(groups);
        for (QCheckBox* box : group_boxes) box->setEnabled(groups);
    }

    ratio_mode = false;
    ratio_label->hide();
    if (firmware_gate.is_control_supported(channel_mode_feature, device->type) && device->part_index() > 1)
        if (const std::shared_ptr<CDALIDevice> other = other_device_part()) {
            auto* os = dynamic_cast<BaseClass0_DeviceSettings*>(other->settings.get());
            if (os && os->validity.test_all(channel_mode_valid) && os->cwww_mode != 0) {
                ratio_mode = true;
                ratio_label->setText("Ch1 / Ch2");
                ratio_label->show();
            }
        }
    set_level_box->setTitle(ratio_mode ? "Set Colour Temp" : "Set Actual Level");
    update_set_level_text();
    for (int r = min_row; r <= system_failure_row; ++r)
        rows[static_cast<size_t>(r)].label->setText(
            q(ratio_mode ? row_descriptors[r].ratio_caption : row_descriptors[r].caption));
    actual_level->setText(device->validity.test_all(device_valid::actual_level) ? QString::number(device->actual_level)
                                                                                 : QString("-"));

    struct row_value {
        int row;
        uint32_t mask;
        int value;
    };
    const row_value values[] = {
        {max_row, max_level_valid, s.max_level},
        {min_row, min_level_valid, s.min_level},
        {power_on_row, power_on_level_valid, s.power_on_level},
        {system_failure_row, system_failure_level_valid, s.system_failure_level},
        {fade_time_row, fade_time_valid, s.fade_time & 0x0F},
        {fade_rate_row, fade_rate_valid, s.fade_rate & 0x0F},
    };
    for (const row_value& v : values) {
        parameter_row& row = rows[static_cast<size_t>(v.row)];
        const bool valid = s.validity.test_all(v.mask);
        for (QWidget* w : {static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.slider),
                           static_cast<QWidget*>(row.edit), static_cast<QWidget*>(row.unit)})
            w->setEnabled(valid);
        if (valid) {
            row.slider->setValue(v.value);
            update_slider_text(v.row);
        } else {
            row.slider->setValue(row.slider->minimum());
            row.edit->clear();
        }
    }
    const bool hide = hide_system_failure != 0;
    parameter_row& failure = rows[system_failure_row];
    for (QWidget* w : {static_cast<QWidget*>(failure.label), static_cast<QWidget*>(failure.slider),
                       static_cast<QWidget*>(failure.edit), static_cast<QWidget*>(failure.unit)})
        w->setVisible(!hide);
    loading_ = false;
}

// ---- write ----

void CDeviceDetails::write_from_controls()
{
    for (size_t n = 0; n < 16; ++n)
        page_copy.scene_levels[n] = scene_boxes[n]->isChecked()
                                        ? DALI::percent_text_to_arc_power(scene_edits[n]->text().toStdWString())
                                        : 255;
    page_copy.max_level = static_cast<uint8_t>(rows[max_row].slider->value());
    page_copy.min_level = static_cast<uint8_t>(rows[min_row].slider->value());
    page_copy.power_on_level = static_cast<uint8_t>(rows[power_on_row].slider->value());
    page_copy.system_failure_level = static_cast<uint8_t>(rows[system_failure_row].slider->value());
    page_copy.fade_time = static_cast<uint8_t>(rows[fade_time_row].slider->value() & 0x0F);
    page_copy.fade_rate = static_cast<uint8_t>(rows[fade_rate_row].slider->value() & 0x0F);
    write_device();
    modified = 0;
    if (!closing()) refresh_page();
}

void CDeviceDetails::write_device()
{
    set_progress_steps(30);
    mismatched_scene_.reset();
    BaseDevicePage::write_device();
    if (mismatched_scene_)
        page_copy.scene_levels[static_cast<size_t>(mismatched_scene_->first)] = mismatched_scene_->second;
    if (closing()) return;
    if (operation_result != 0) {
        try {
            BaseClass0_DeviceSettings& settings = get_class0_settings();
            settings.copy_class0_values(page_copy);
        } catch (const std::runtime_error&) {
        }
        if (!status_text.empty()) app_message_box(status_text, MB_OK, 0, this);
    } else if (!status_text.empty()) {
        app_message_box(status_text, MB_OK | MB_ICONERROR, 0, this);
    }
}

int CDeviceDetails::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    const BaseClass0_DeviceSettings& known = get_class0_settings();
    const progress_step step = [this] { advance(); };
    try {
        if (known.validity.test_all(scenes_valid)) {
            // The worker keeps to its own copy; the page takes the gear's
            // answer on the user-interface thread after the write.
            BaseClass0_DeviceSettings values = page_copy;
            const scene_write_result scenes = write_scenes_verified(*device, values, step);
            if (!scenes.ok) {
                if (scenes.mismatch_scene >= 0)
                    mismatched_scene_ = {scenes.mismatch_scene,
                                         values.scene_levels[static_cast<size_t>(scenes.mismatch_scene)]};
                status_text = page_text(203,
                                        L"Szenen- Programmierung fehlgeschlagen!\n\nDieses Problem kann auch auftreten, "
                                        L"wenn mehrere Geräte dieselbe DALI Adresse haben.");
                return 0;
            }
        }
        write_gear_parameters(*device, page_copy, known, step);
        step();
    } catch (const DCException&) {
        return 0;
    }
    return 1;
}

// ---- direct commands and the poll ----

void CDeviceDetails::send_direct_command(uint8_t opcode)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    post_bus_action<int>(
        this, bus_action::on(*device, "Direct command"),
        [device, opcode](bus_action_progress&) { return device->send_frame(dali16_bit_frame(0xFB, opcode, false)); },
        [this](bus_action_outcome<int> outcome) {
            if (outcome.end == bus_action_end::done) start_poll();
        });
}

void CDeviceDetails::send_level(uint8_t level)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    post_bus_action<int>(
        this, bus_action::on(*device, "Direct arc power"),
        [device, level](bus_action_progress&) {
            return device->send_frame(dali16_bit_frame(static_cast<uint16_t>(0xFA00 | level), false));
        },
        [this](bus_action_outcome<int> outcome) {
            if (outcome.end == bus_action_end::done) start_poll();
        });
}

void CDeviceDetails::start_poll()
{
    previous_poll_answer = -1;
    poll_timer->start();
}

void CDeviceDetails::poll_actual_level()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !isVisible()) {
        poll_timer->stop();
        return;
    }
    post_bus_action<std::optional<uint8_t>>(
        this, bus_action::on(*device, "Polling the actual level").poll(),
        [device](bus_action_progress&) { return query(*device, 160); },
        [this, device](bus_action_outcome<std::optional<uint8_t>> outcome) {
            // Busy: the tick is skipped, the display keeps its value.
            if (outcome.end == bus_action_end::busy) return;
            if (outcome.end != bus_action_end::done || !outcome.value || !*outcome.value) {
                poll_timer->stop();
                return;
            }
            const uint8_t level = **outcome.value;
            device->actual_level = level;
            device->validity.set_bits_from_mask(device_valid::actual_level);
            actual_level->setText(QString::number(level));
            if (previous_poll_answer == level) poll_timer->stop();
            previous_poll_answer = level;
        });
}

// ---- registration ----

namespace {

constexpr int device_details_kind = 1;
constexpr int device_details_template = 183;

// Plain DALI-1 gear: its settings are exactly the class-0 gear settings.
int kind_for(CDALIDevice& device)
{
    if (device.device_class != device_class::control_gear || !device.settings) return 0;
    return typeid(*device.settings) == typeid(BaseClass0_DeviceSettings) ? device_details_kind : 0;
}

}  // namespace

void install_device_info_pages()
{
    register_device_description_panel();
    register_qmtouch_page();
    // The scene rows of the extended scenes tab edit each scene's extended
    // behaviour in a panel of their own.
    dt8_scenes_hooks().make_extended_scene_panel = [](CommonDeviceMainPage* page, unsigned scene, QWidget* parent) {
        return static_cast<panel_base*>(new ExtendedScenePanel(page, scene, parent));
    };
    dt8_scenes_hooks().enable_extended_scene_panel = [](panel_base* panel, bool on) {
        if (auto* extended = dynamic_cast<ExtendedScenePanel*>(panel)) extended->set_extended_enabled(on);
    };
    add_device_page_kind({device_details_kind, device_details_template,
                          [](CDALIDevice& device) { return kind_for(device) != 0; },
                          [] { return static_cast<BaseDevicePage*>(new CDeviceDetails); }});
}
