#include "configurator/pages/device_info/gear_levels_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/model/frames.h"
#include "configurator/pages/device_info/gear_levels.h"
#include "configurator/pages/device_info/leave_prompt.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"

namespace {

using namespace gear_levels;
using DALI = dali_utilities::DALI;

// Read and Write from the bar under the pages.
constexpr int command_write = 155;
constexpr int command_read = 156;

struct row_descriptor {
    const char* name;
    const wchar_t* caption;
    int minimum;
    int maximum;
    const wchar_t* unit;
};
constexpr row_descriptor row_descriptors[] = {
    {"min_level", L"MIN Level", 0, 254, L"%"},
    {"max_level", L"MAX Level", 0, 254, L"%"},
    {"power_on_level", L"Power On Level", 0, 255, L"%"},
    {"system_failure_level", L"System Fail Level", 0, 255, L"%"},
    {"fade_time", L"Fade Time", 0, 15, L"s"},
    {"fade_rate", L"Fade Rate", 1, 15, L"step/s"},
};

QString q(const std::wstring& text) { return QString::fromStdWString(text); }

// The picture under the level slider of the pages that send a level in
// whole percent.
constexpr int level_track_picture = 187;

}  // namespace

gear_levels_page::gear_levels_page(QWidget* parent) : BaseDevicePage(parent)
{
    build_controls();
    poll_timer = new QTimer(this);
    poll_timer->setInterval(500);
    connect(poll_timer, &QTimer::timeout, this, [this] { poll_actual_level(); });
}

gear_levels_page::~gear_levels_page() = default;

void gear_levels_page::align_scene_edits(Qt::Alignment alignment)
{
    for (QLineEdit* edit : scene_edits) edit->setAlignment(alignment);
}

void gear_levels_page::build_controls()
{
    layout_ = new QVBoxLayout(this);
    QVBoxLayout* top = layout_;
    // The identity header heads the page's own rows; left outside the
    // layout it keeps the size of a bare widget and its fields stay unseen.
    top->addWidget(info_header);
    auto* groups = new QGroupBox(QString::fromUtf8(" Gruppenzugehörigkeit "), this);
    groups->setObjectName("groups_box");
    auto* group_grid = new QGridLayout(groups);
    for (int g = 0; g < 16; ++g) {
        auto* box = new GCheckBox(QString::number(g), groups);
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
        // A typed scene level changes what Write sends: marked, so that
        // leaving the page asks instead of dropping it.
        connect(edit, &QLineEdit::textEdited, this, [this] { modified = 1; });
        scene_boxes[static_cast<size_t>(n)] = box;
        scene_edits[static_cast<size_t>(n)] = edit;
        scene_units[static_cast<size_t>(n)] = unit;
    }
    top->addWidget(scenes);

    auto* parameters = new QGroupBox(" DALI Parameter ", this);
    parameters->setObjectName("parameters_box");
    auto* parameter_grid = new QGridLayout(parameters);
    for (int r = 0; r < row_count; ++r) {
        const row_descriptor& d = row_descriptors[r];
        parameter_row& row = rows[static_cast<size_t>(r)];
        // The fade rows' captions come from the string table.
        const std::wstring caption = r == fade_time_row   ? page_text(182, d.caption)
                                     : r == fade_rate_row ? page_text(181, d.caption)
                                                          : std::wstring(d.caption);
        row.label = new QLabel(q(caption), parameters);
        row.slider = new CEnhancedSliderCtrl(Qt::Horizontal, parameters);
        row.slider->setObjectName(QString(d.name) + "_slider");
        row.slider->setRange(d.minimum, d.maximum);
        row.edit = new QLineEdit(parameters);
        row.edit->setObjectName(QString(d.name) + "_edit");
        // Read-only in every row: the store takes the slider's position, so
        // text typed here would be dropped without a word.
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

    // Each refresh captions the box by the gear's mode; until one has run
    // (a first read that failed) it names what the slider sets on any gear,
    // the level, and no colour temperature that a plain gear does not have.
    set_level_box = new QGroupBox("Set Actual Level", this);
    set_level_box->setObjectName("set_level_box");
    auto* set_row = new QHBoxLayout(set_level_box);
    ratio_label = new QLabel("Ch1 / Ch2", set_level_box);
    ratio_label->setObjectName("ratio_label");
    ratio_label->hide();
    set_level_slider = new CMySliderControl(Qt::Horizontal, set_level_box);
    set_level_slider->setObjectName("set_level_slider");
    set_level_slider->setRange(0, 254);
    set_level_edit = new QLineEdit(set_level_box);
    set_level_edit->setObjectName("set_level_edit");
    set_level_unit = new QLabel("%", set_level_box);
    set_level = new QPushButton(QString::fromUtf8("Übernehmen"), set_level_box);
    set_level->setObjectName("set_level");
    set_row->addWidget(ratio_label);
    set_row->addWidget(set_level_slider);
    set_row->addWidget(set_level_edit);
    set_row->addWidget(set_level_unit);
    set_row->addWidget(set_level);
    connect(set_level_slider, &QSlider::valueChanged, this, [this] { update_set_level_text(); });
    connect(set_level_edit, &QLineEdit::textEdited, this, [this] { on_level_entry(); });
    connect(set_level, &QPushButton::clicked, this, [this] { send_set_level(); });
    top->addWidget(set_level_box);
}

bool gear_levels_page::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    standard_fade_scales = 1;
    previous_poll_answer = -1;
    poll_timer->stop();
    modified = 0;
    return BaseDevicePage::activate(id, std::move(held));
}

void gear_levels_page::bus_command(int command)
{
    if (command == command_read) {
        force_device_read = 1;
        if (tree_rebuild_active) return;
        read_device();
        // No repaint of its own: every control the refresh changes is
        // drawn again by the toolkit.
        if (!closing() && operation_result != 0) refresh_page();
    } else if (command == command_write) {
        write_from_controls();
    }
}

bool gear_levels_page::query_close()
{
    if (!is_modified()) return true;
    if (ask_leave_with_changes(this, false) == leave_choice::write) write_from_controls();
    modified = 0;
    return true;
}

// ---- the rows ----

QString gear_levels_page::scene_text(uint8_t level) const { return q(DALI::arc_power_percent_string(level, false)); }

std::optional<uint8_t> gear_levels_page::scene_level(const std::wstring& text) const
{
    return DALI::percent_text_to_arc_power(text);
}

std::wstring gear_levels_page::level_row_text(int position) const { return level_text(position, ratio_mode); }

void gear_levels_page::update_slider_text(int r)
{
    parameter_row& row = rows[static_cast<size_t>(r)];
    const int position = row.slider->value();
    if (r == fade_time_row || r == fade_rate_row) {
        if (standard_fade_scales) {
            row.edit->setText(q(r == fade_time_row ? fade_time_text(position) : fade_rate_text(position)));
            row.unit->setText(r == fade_time_row ? "s" : "step/s");
        } else {
            std::wstring unit;
            row.edit->setText(q(delay_text(position, fine_delays, unit)));
            row.unit->setText(q(unit));
        }
        return;
    }
    row.edit->setText(q(level_row_text(position)));
}

void gear_levels_page::let_fade_rate_reach_zero()
{
    const QSignalBlocker block(rows[fade_rate_row].slider);
    rows[fade_rate_row].slider->setMinimum(0);
}

void gear_levels_page::use_percent_set_level()
{
    percent_set_level = true;
    // The brightness picture along the channel.
    static_cast<CMySliderControl*>(set_level_slider)->set_thumb_picture(level_track_picture);
    const QSignalBlocker block(set_level_slider);
    set_level_slider->setRange(0, 100);
    set_level_slider->setValue(0);
    set_level_edit->clear();
}

void gear_levels_page::show_set_level(std::optional<uint8_t> level)
{
    if (!percent_set_level) return;
    const QSignalBlocker block(set_level_slider);
    if (!level || *level == 255) {
        set_level_slider->setValue(0);
        set_level_edit->clear();
        return;
    }
    // Whole percent with the fraction dropped: arc 200 (22.9 %) shows 22.
    const int percent = static_cast<int>(DALI::arc_power_to_percent(*level));
    set_level_slider->setValue(percent);
    set_level_edit->setText(QString::number(percent));
}


void gear_levels_page::send_set_level()
{
    if (!percent_set_level) {
        send_level(static_cast<uint8_t>(set_level_slider->value()));
        return;
    }
    // An entry that is no whole number is refused with a message and
    // nothing is sent: read as 0 it would switch the lamp off, and the
    // slider's level would be a level nobody typed.
    bool number = false;
    const QString text = set_level_edit->text().trimmed();
    const int entered = text.toInt(&number);
    if (!number) {
        app_message_box(L"The level to send is no whole number of percent: " + text.toStdWString(),
                        MB_OK | MB_ICONERROR, 0, this);
        return;
    }
    send_level(DALI::percent_to_arc_power(std::clamp(entered, 0, 100)));
}

void gear_levels_page::update_set_level_text()
{
    const int position = set_level_slider->value();
    if (set_level_edit->hasFocus()) return;
    if (percent_set_level) {
        set_level_edit->setText(QString::number(position));
    } else if (ratio_mode && !set_level_is_share()) {
        set_level_edit->setText(QString::number(position));
    } else if (ratio_mode) {
        wchar_t buffer[32];
        std::swprintf(buffer, 32, L"%.1f", position * 100.0 / 254.0);
        set_level_edit->setText(q(buffer));
    } else {
        set_level_edit->setText(q(DALI::arc_power_percent_string(static_cast<uint8_t>(position), false)));
    }
}

void gear_levels_page::on_level_entry()
{
    if (percent_set_level) {
        // A negative entry is left alone, one above 100 becomes 100.
        bool number = false;
        int percent = set_level_edit->text().trimmed().toInt(&number);
        if (!number || percent < 0) return;
        if (percent > 100) {
            percent = 100;
            set_level_edit->setText("100");
        }
        const QSignalBlocker block(set_level_slider);
        set_level_slider->setValue(percent);
        return;
    }
    const level_entry_kind kind = !ratio_mode           ? percent_entry_kind()
                                  : set_level_is_share() ? level_entry_kind::share
                                                         : level_entry_kind::level;
    if (const std::optional<int> position = level_entry_position(set_level_edit->text().toStdWString(), kind)) {
        const QSignalBlocker block(set_level_slider);
        set_level_slider->setValue(*position);
    }
}

void gear_levels_page::on_scene_box(int changed)
{
    (void)changed;
    for (size_t n = 0; n < 16; ++n) {
        if (scene_boxes[n]->isChecked()) {
            scene_edits[n]->setEnabled(true);
            scene_units[n]->setEnabled(true);
            if (scene_edits[n]->text() == "MASK") scene_edits[n]->setText(checked_scene_entry());
        } else {
            scene_edits[n]->setText("MASK");
            scene_edits[n]->setEnabled(false);
            scene_units[n]->setEnabled(false);
        }
    }
    // A click changes what the store writes (a level or MASK): marked so
    // that leaving the page asks, rather than losing the choice silently.
    // Every page on this base (gear, LED dimmer, details, expander) does so.
    // The working copy takes the rows when the page stores them, which every
    // write does first: the copy then holds what the rows show, however they
    // got there, and a change dropped at the question never reaches it.
    modified = 1;
}

void gear_levels_page::on_groups_clicked()
{
    write_groups_from_checkboxes(group_boxes);
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    uint32_t mask = 0;
    if (device->settings && device->settings->get_groups(mask))
        take_groups(static_cast<uint16_t>(mask));
    else
        take_groups(static_cast<uint16_t>(device->groups));
}

void gear_levels_page::set_scene_unit_texts(const QString& unit)
{
    for (QLabel* label : scene_units) label->setText(unit);
}

void gear_levels_page::disable_controls()
{
    BaseDevicePage::disable_controls();
    if (auto* box = findChild<QGroupBox*>("groups_box")) box->setEnabled(false);
    for (QCheckBox* box : group_boxes) box->setEnabled(false);
    disable_scene_rows(clears_scene_rows_when_disabled());
}

void gear_levels_page::disable_scene_rows(bool clear)
{
    if (auto* box = findChild<QGroupBox*>("scenes_box")) box->setEnabled(false);
    for (size_t n = 0; n < 16; ++n) {
        if (clear) {
            scene_boxes[n]->setChecked(false);
            scene_edits[n]->clear();
        }
        scene_boxes[n]->setEnabled(false);
        scene_edits[n]->setEnabled(false);
        scene_units[n]->setEnabled(false);
    }
}

void gear_levels_page::enable_controls()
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

void gear_levels_page::show_gear_values(const gear_level_values& s)
{
    const bool was_loading = loading_;
    loading_ = true;
    const bool groups = (s.valid & groups_valid) != 0;
    if (auto* box = findChild<QGroupBox*>("groups_box")) box->setEnabled(groups);
    for (size_t g = 0; g < 16; ++g) {
        group_boxes[g]->setEnabled(groups);
        group_boxes[g]->setChecked(groups && get_network() && (s.groups >> g & 1));
    }
    if (s.valid & scenes_valid) {
        if (!keeps_scene_rows())
            if (auto* box = findChild<QGroupBox*>("scenes_box")) box->setEnabled(true);
        for (size_t n = 0; n < 16 && !keeps_scene_rows(); ++n) {
            const uint8_t level = s.scene_levels[n];
            scene_boxes[n]->setEnabled(true);
            scene_boxes[n]->setChecked(level != 255);
            scene_edits[n]->setEnabled(level != 255);
            scene_units[n]->setEnabled(level != 255);
            scene_edits[n]->setText(level == 255 ? QString("MASK") : scene_text(level));
        }
    } else {
        show_scenes_unknown();
        if (auto* box = findChild<QGroupBox*>("groups_box")) box->setEnabled(groups);
        for (QCheckBox* box : group_boxes) box->setEnabled(groups);
    }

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
        const bool valid = (s.valid & v.mask) != 0;
        for (QWidget* w : {static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.slider),
                           static_cast<QWidget*>(row.edit), static_cast<QWidget*>(row.unit)})
            w->setEnabled(valid);
        if (valid) {
            row.slider->setValue(v.value);
            update_slider_text(v.row);
        } else {
            // "No position": a slider holds no value outside its range, a
            // position of -1 comes to rest at the minimum. The empty,
            // disabled edit tells that the value is not known.
            row.slider->setValue(row.slider->minimum());
            row.edit->clear();
        }
    }
    loading_ = was_loading;
}

void gear_levels_page::store_gear_values(gear_level_values& values) const
{
    for (size_t n = 0; n < 16; ++n) {
        if (!scene_boxes[n]->isChecked()) {
            values.scene_levels[n] = 255;
            continue;
        }
        if (const std::optional<uint8_t> level = scene_level(scene_edits[n]->text().toStdWString()))
            values.scene_levels[n] = *level;
    }
    values.max_level = static_cast<uint8_t>(rows[max_row].slider->value());
    values.min_level = static_cast<uint8_t>(rows[min_row].slider->value());
    values.power_on_level = static_cast<uint8_t>(rows[power_on_row].slider->value());
    values.system_failure_level = static_cast<uint8_t>(rows[system_failure_row].slider->value());
    values.fade_time = static_cast<uint8_t>(rows[fade_time_row].slider->value() & 0x0F);
    values.fade_rate = static_cast<uint8_t>(rows[fade_rate_row].slider->value() & 0x0F);
}

void gear_levels_page::show_level_captions(const std::array<std::wstring, 4>& captions, const std::wstring& set_caption)
{
    for (int r = min_row; r <= system_failure_row; ++r)
        rows[static_cast<size_t>(r)].label->setText(q(captions[static_cast<size_t>(r)]));
    set_level_box->setTitle(q(set_caption));
    update_set_level_text();
}

void gear_levels_page::show_actual_level()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    actual_level->setText(device && device->validity.test_all(device_valid::actual_level)
                              ? QString::number(device->actual_level)
                              : QString("-"));
}

// ---- direct commands and the poll ----

void gear_levels_page::send_direct_command(uint8_t opcode)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    post_bus_action<int>(
        this, bus_action::on(*device, "Direct command"),
        [device, opcode](bus_action_progress&) { return device->send_frame(dali16_bit_frame(0xFB, opcode, false)); },
        [this](bus_action_outcome<int> outcome) {
            if (outcome.end == bus_action_end::done) start_poll(false);
        });
}

void gear_levels_page::send_level(uint8_t level)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    post_bus_action<int>(
        this, bus_action::on(*device, "Direct arc power"),
        [device, level](bus_action_progress&) {
            return device->send_frame(dali16_bit_frame(static_cast<uint16_t>(0xFA00 | level), false));
        },
        [this](bus_action_outcome<int> outcome) {
            if (outcome.end == bus_action_end::done) start_poll(true);
        });
}

void gear_levels_page::start_poll(bool after_level)
{
    // A poll compares its own ticks only. An answer left from an earlier
    // poll (of this gear or of another one the page showed before) is no
    // previous tick: kept, it would end a new poll at its first answer and
    // leave a level on display that the gear is still fading away from.
    previous_poll_answer = -1;
    poll_deadline_.reset();
    if (const std::optional<std::chrono::milliseconds> span = level_poll_span(after_level))
        poll_deadline_ = std::chrono::steady_clock::now() + *span;
    poll_timer->start();
}

void gear_levels_page::stop_watches() { poll_timer->stop(); }

void gear_levels_page::poll_actual_level()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // The firmware update owns the bus while its dialog is open: every
    // watch of the page ends.
    if (firmware_dialog_open()) {
        stop_watches();
        return;
    }
    if (!device || !isVisible()) {
        poll_timer->stop();
        return;
    }
    post_bus_action<std::optional<uint8_t>>(
        this, bus_action::on(*device, "Polling the actual level").poll(),
        [device](bus_action_progress&) { return query_once(*device, 160); },
        [this, device](bus_action_outcome<std::optional<uint8_t>> outcome) {
            // Busy: the tick is skipped, the display keeps its value.
            if (outcome.end == bus_action_end::busy) return;
            if (outcome.end != bus_action_end::done || !outcome.value) {
                poll_timer->stop();
                return;
            }
            if (!*outcome.value) {
                // A poll with a deadline asks again until the deadline: gear
                // busy fading may miss one query. Without one, and on pages
                // that follow a level to its end, no answer ends it.
                if (!poll_deadline_ || polls_until_settled() || std::chrono::steady_clock::now() >= *poll_deadline_)
                    poll_timer->stop();
                return;
            }
            const uint8_t level = **outcome.value;
            device->actual_level = level;
            device->validity.set_bits_from_mask(device_valid::actual_level);
            actual_level->setText(QString::number(level));
            if (poll_deadline_) {
                // Pages that follow a level to its end poll past the
                // deadline while it still moves.
                const bool moving = polls_until_settled() && previous_poll_answer != level;
                if (std::chrono::steady_clock::now() >= *poll_deadline_ && !moving) poll_timer->stop();
            } else if (previous_poll_answer == level) {
                // Each page keeps its own last answer: one kept for the
                // whole class would let an answer polled from another driver
                // on another page end this driver's poll after its first tick.
                poll_timer->stop();
            }
            previous_poll_answer = level;
        });
}

namespace {

void give_dialog_id(QWidget* w, int value)
{
    if (w) w->setProperty("dlg_item_id", value);
}

}  // namespace

void gear_levels_page::set_setting_row_dialog_ids()
{
    const auto id = give_dialog_id;
    id(findChild<QGroupBox*>("groups_box"), 1000);
    id(findChild<QGroupBox*>("scenes_box"), 1017);
    id(findChild<QGroupBox*>("parameters_box"), 2056);
    for (int n = 0; n < 16; ++n) {
        id(group_boxes[static_cast<size_t>(n)], 2040 + n);
        id(scene_boxes[static_cast<size_t>(n)], 1018 + 3 * n);
        id(scene_edits[static_cast<size_t>(n)], 1019 + 3 * n);
        id(scene_units[static_cast<size_t>(n)], 1020 + 3 * n);
    }
    // Label, slider, edit and unit of each row.
    static constexpr int row_ids[row_count][4] = {{1074, 2070, 1212, 1492}, {1071, 2071, 1069, 1493},
                                                  {1077, 2072, 1075, 1494}, {1081, 2073, 1079, 1495},
                                                  {1084, 2074, 1080, 1490}, {1086, 2075, 1083, 1491}};
    for (size_t r = 0; r < row_count; ++r) {
        id(rows[r].label, row_ids[r][0]);
        id(rows[r].slider, row_ids[r][1]);
        id(rows[r].edit, row_ids[r][2]);
        id(rows[r].unit, row_ids[r][3]);
    }
}

void gear_levels_page::set_shared_dialog_ids()
{
    set_setting_row_dialog_ids();
    const auto id = give_dialog_id;
    id(recall_max, 1014);
    id(recall_min, 1007);
    id(off, 1005);
    id(findChild<QLabel*>("actual_level_caption"), 1068);
    id(actual_level, 1066);
    id(ratio_label, 1955);
    id(set_level_box, 1956);
    id(set_level_slider, 1237);
    id(set_level_edit, 1110);
    id(set_level_unit, 1957);
    id(set_level, 1260);
}
