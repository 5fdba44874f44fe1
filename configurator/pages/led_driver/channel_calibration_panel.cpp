/*
 * Shows one output channel's levels, 33 % point and calibrations as sliders and turns user actions
 * into kind and value pairs for post_command. Slider signals and load_channel both end in
 * on_slider_changed, which refreshes the percent edits and posts only when notify is set. A
 * calibration slider is usable only after its point button was clicked, and moving a level or the
 * 33 % point takes that choice back. set_channel has to run before load_channel, which reads the
 * calibration cells of the channel set there.
 */
#include "configurator/pages/led_driver/channel_calibration_panel.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/led_driver/calibration_memory_bank_adapter.h"
#include "configurator/pages/led_driver/led_calibration_worker.h"
#include "configurator/ui/dialog_template.h"

using namespace led_calibration_cells;
namespace kind = led_calibration::kind;

namespace channel_calibration {

// Position 3333 gives 655 + 19440 = 20095, the division dropping the rest; the largest product,
// 10000 * 58326, still fits a 32-bit int.
int mid_point_value(int p) { return 655 + p * 58326 / 10000; }
// Truncating both ways can lose a step: 20095 comes back as position 3332, not 3333. A value of 0
// gives -112, which the slider's range then lifts to 0.
int mid_point_position(int v) { return (v - 655) * 10000 / 58326; }
int min_calibration_position(int v) { return std::clamp(v, 1, 6553); }
int mid_calibration_value(int p) { return mid_calibration_low + (mid_calibration_high - mid_calibration_low) * p / 10000; }
// A stored 30000 gives position 5000; values outside 10000..50000 give positions outside 0..10000,
// which the slider limits.
int mid_calibration_position(int v)
{
    return (v - mid_calibration_low) * 10000 / (mid_calibration_high - mid_calibration_low);
}
// Position 5000 gives 32767 + 16384 = 49151, and 10000 reaches exactly 65535, the top of the
// uint16_t it is sent as.
int max_calibration_value(int p) { return 32767 + p * 32768 / 10000; }
int max_calibration_position(int v) { return (v - 32767) * 10000 / 32768; }
QString mid_point_text(int v) { return QString::asprintf("%.3f", v * 100.0 / 65535.0); }

}  // namespace channel_calibration

using namespace channel_calibration;

namespace {

struct slider_row {
    int id, minimum, maximum, initial;
};
// Level and minimum-calibration positions are the values themselves; the 0..10000 rows are steps
// that the conversion functions above scale.
constexpr slider_row slider_rows[] = {
    {OmbrelChannelCalibrationPanel::min_level_slider, 1, 170, 1},
    {OmbrelChannelCalibrationPanel::min_calibration_slider, 1, 6553, 1},
    {OmbrelChannelCalibrationPanel::mid_point_slider, 0, 10000, 3333},
    {OmbrelChannelCalibrationPanel::mid_calibration_slider, 0, 10000, 0},
    {OmbrelChannelCalibrationPanel::max_level_slider, 230, 254, 254},
    {OmbrelChannelCalibrationPanel::max_calibration_slider, 0, 10000, 0},
};

QString id_name(int id) { return QString::number(id); }

// A control of template 488: found by its id as a name and as the dialog
// item id, as the family's other controls are.
void set_item_id(QWidget* w, int id)
{
    w->setObjectName(id_name(id));
    w->setProperty("dlg_item_id", id);
}

}  // namespace

OmbrelChannelCalibrationPanel::OmbrelChannelCalibrationPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("channel_calibration_panel");
    apply_dialog_template(this, {488, 366, 186, L"Segoe UI", 9});
    auto* grid = new QGridLayout(this);
    // The group is exclusive by default, so at most one point is checked; its button ids are the
    // control ids that O_point_click switches on.
    points_ = new QButtonGroup(this);
    struct row_texts {
        const char* heading;
        const char* button;
        int heading_id, button_id, point, edit, unit, caption_id, calibration;
    };
    const row_texts rows[] = {
        {"Min Level Abgleich", "LED MIN", 1674, led_min_button, min_level_slider, min_level_edit, min_unit, 1074,
         min_calibration_slider},
        {"33% Level Abgleich (Weißabgleich)", "33% Level", 1075, mid_point_button, mid_point_slider, mid_point_edit,
         mid_unit, 1076, mid_calibration_slider},
        {"Max Level Abgleich", "LED MAX", 2534, led_max_button, max_level_slider, max_level_edit, max_unit, 1077,
         max_calibration_slider},
    };
    int r = 0;
    for (const row_texts& t : rows) {
        auto* heading = new QLabel(QString::fromUtf8(t.heading), this);
        set_item_id(heading, t.heading_id);
        grid->addWidget(heading, r, 0, 1, 6);
        auto* button = new QPushButton(QString::fromUtf8(t.button), this);
        set_item_id(button, t.button_id);
        button->setCheckable(true);
        // A point is chosen by a click or the space bar; Enter is the
        // dialog's (it closes it) and never drives the channel to a point.
        button->setAutoDefault(false);
        points_->addButton(button, t.button_id);
        grid->addWidget(button, r + 1, 0);
        auto* point = new QSlider(Qt::Horizontal, this);
        set_item_id(point, t.point);
        point->setTickPosition(QSlider::NoTicks);
        grid->addWidget(point, r + 1, 1);
        auto* edit = new QLineEdit(this);
        set_item_id(edit, t.edit);
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
        edit->setMaximumWidth(80);
        grid->addWidget(edit, r + 1, 2);
        auto* unit = new QLabel(QString::fromUtf8("%"), this);
        set_item_id(unit, t.unit);
        grid->addWidget(unit, r + 1, 3);
        auto* caption = new QLabel(QString::fromUtf8("Kalibration"), this);
        set_item_id(caption, t.caption_id);
        grid->addWidget(caption, r + 1, 4);
        auto* calibration = new QSlider(Qt::Horizontal, this);
        set_item_id(calibration, t.calibration);
        calibration->setTickPosition(QSlider::NoTicks);
        grid->addWidget(calibration, r + 1, 5);
        r += 2;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(5, 1);
    // Runs after the rows are built because slider() finds the bars by object name. Positions are
    // set before the signals are connected, so construction posts nothing.
    for (const slider_row& s : slider_rows) {
        QSlider* bar = slider(s.id);
        bar->setRange(s.minimum, s.maximum);
        set_quietly(s.id, s.initial);
        const int id = s.id;
        connect(bar, &QSlider::valueChanged, this, [this, id] { on_slider_changed(id, true); });
        // A scroll that leaves the position as it was (at an end, or the
        // thumb let go where it was) hands its command on all the same.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, id, bar](int) {
            // At this moment sliderPosition() already holds the result of the action while value()
            // is still the old one; when they are equal no valueChanged will follow, so the
            // command is sent from here.
            if (bar->sliderPosition() == bar->value()) on_slider_changed(id, true);
        });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, id] { on_slider_changed(id, true); });
    }
    // buttonClicked comes from clicks only, so uncheck_points() clearing the buttons in code sends
    // no drive command.
    connect(points_, &QButtonGroup::buttonClicked, this, [this] { O_point_click(); });
    // Only ranges and positions here: the edits stay empty until the first
    // load fills them.
}

QSlider* OmbrelChannelCalibrationPanel::slider(int id) const { return findChild<QSlider*>(id_name(id)); }
QLineEdit* OmbrelChannelCalibrationPanel::edit(int id) const { return findChild<QLineEdit*>(id_name(id)); }
QWidget* OmbrelChannelCalibrationPanel::unit(int id) const { return findChild<QLabel*>(id_name(id)); }
QAbstractButton* OmbrelChannelCalibrationPanel::point_button(int id) const { return points_->button(id); }

void OmbrelChannelCalibrationPanel::post(uint8_t k, uint16_t value)
{
    if (post_command) post_command(k, value);
}

// Moves a slider without running on_slider_changed: nothing is posted, and the matching edit keeps
// its old text until the caller refreshes it.
void OmbrelChannelCalibrationPanel::set_quietly(int id, int position)
{
    QSlider* bar = slider(id);
    const QSignalBlocker quiet(bar);
    bar->setValue(position);  // the track bar limits it to its range
}

void OmbrelChannelCalibrationPanel::set_edit(int id, const QString& text)
{
    QLineEdit* e = edit(id);
    const QSignalBlocker quiet(e);
    e->setText(text);
}

void OmbrelChannelCalibrationPanel::set_channel(uint8_t channel, bool locked)
{
    channel_ = channel;
    levels_locked_ = locked;
    for (QWidget* w : std::initializer_list<QWidget*>{slider(min_level_slider), edit(min_level_edit), unit(min_unit),
                                                      slider(max_level_slider), edit(max_level_edit), unit(max_unit)}) {
        // Focus moves on before the control is disabled. If it lands on another control of this
        // list, that one is still enabled and passes it on when its turn comes.
        if (locked && w->hasFocus()) focusNextChild();
        w->setEnabled(!locked);
    }
}

void OmbrelChannelCalibrationPanel::uncheck_points()
{
    // An exclusive group does not let its checked button be unchecked, so exclusivity is off while
    // the buttons are cleared.
    points_->setExclusive(false);
    for (QAbstractButton* b : points_->buttons()) b->setChecked(false);
    points_->setExclusive(true);
}

void OmbrelChannelCalibrationPanel::enable_calibration(int id)
{
    // An id of 0 matches no slider and so disables all three.
    for (int c : {min_calibration_slider, mid_calibration_slider, max_calibration_slider}) slider(c)->setEnabled(c == id);
}

// Reads the position back from the slider, so the edit and the command use the value after
// limiting to the range, not the one a caller asked for.
void OmbrelChannelCalibrationPanel::on_slider_changed(int id, bool notify)
{
    const int p = slider(id) ? slider(id)->value() : 0;
    switch (id) {
    case min_level_slider:
    case max_level_slider: {
        const auto level = static_cast<uint8_t>(p);
        set_edit(id == min_level_slider ? min_level_edit : max_level_edit,
                 QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(level, false)));
        if (notify) post(id == min_level_slider ? kind::set_min_level : kind::set_max_level, level);
        // A new level or 33 % point ends the calibration of the chosen point; its button must be
        // clicked again before a calibration slider moves. The calibration cases below leave the
        // choice alone, so dragging can go on.
        uncheck_points();
        enable_calibration(0);
        break;
    }
    case mid_point_slider: {
        const int value = mid_point_value(p);
        set_edit(mid_point_edit, mid_point_text(value));
        if (notify) post(kind::store_mid_point, static_cast<uint16_t>(value));
        uncheck_points();
        enable_calibration(0);
        break;
    }
    case min_calibration_slider:
        if (notify) post(kind::store_min_calibration, static_cast<uint16_t>(p));
        break;
    case max_calibration_slider:
        if (notify) post(kind::store_max_calibration, static_cast<uint16_t>(max_calibration_value(p)));
        break;
    case mid_calibration_slider:
        // Same scale as mid_calibration_value: position 5000 gives 10000 + 20000 = 30000.
        if (notify) post(kind::store_mid_calibration, static_cast<uint16_t>(low_ + (high_ - low_) * p / 10000));
        break;
    default: break;
    }
}

// Unlocks the calibration slider of the clicked point and sends the command that drives the
// channel there; the drive kinds carry 0 as their value.
void OmbrelChannelCalibrationPanel::O_point_click()
{
    switch (points_->checkedId()) {
    case led_min_button:
        enable_calibration(min_calibration_slider);
        post(kind::drive_min, 0);
        break;
    case mid_point_button:
        enable_calibration(mid_calibration_slider);
        post(kind::drive_mid_point, 0);
        break;
    case led_max_button:
        enable_calibration(max_calibration_slider);
        post(kind::drive_max, 0);
        break;
    default: break;
    }
}

void OmbrelChannelCalibrationPanel::load_channel(CDALIDevice& part)
{
    // Declared before the adapter, so it is released after it: the adapter's destructor still goes
    // through the settings pointer.
    const std::shared_ptr<BaseDeviceSettings> keep = part.settings;
    calibration_memory_bank_adapter calibration(keep.get());
    calibration.load();
    const dali_parameters_adapter parameters(keep.get());
    if (!parameters.is_valid() || !calibration.loaded || !calibration.working) {
        // Nothing to calibrate from: no point may be chosen and no
        // calibration slider move, or it would send a value this channel
        // never gave (what the sliders hold is the channel shown before).
        uncheck_points();
        for (QAbstractButton* b : points_->buttons()) b->setEnabled(false);
        enable_calibration(0);
        return;
    }
    // Undoes the lock an earlier channel without usable settings may have left.
    for (QAbstractButton* b : points_->buttons()) b->setEnabled(true);
    // Each slider is set silently and then refreshed with notify off, which fills the edits
    // without posting. The level and 33 % refreshes also clear the chosen point, so a loaded
    // channel starts with its calibration sliders locked.
    set_quietly(min_level_slider, parameters.get_min_level());
    on_slider_changed(min_level_slider, false);
    set_quietly(max_level_slider, parameters.get_max_level());
    on_slider_changed(max_level_slider, false);
    const unsigned c = channel_;
    set_quietly(mid_point_slider, mid_point_position(calibration.get_value(mid_point, c)));
    on_slider_changed(mid_point_slider, false);
    // Absent cells read as 0, which becomes position 1 here; only the display is limited, the
    // stored cells stay as they are.
    set_quietly(min_calibration_slider, min_calibration_position(calibration.get_value(min_calibration, c)));
    on_slider_changed(min_calibration_slider, false);
    set_quietly(max_calibration_slider, max_calibration_position(calibration.get_value(max_calibration, c)));
    on_slider_changed(max_calibration_slider, false);
    set_quietly(mid_calibration_slider, mid_calibration_position(calibration.get_value(mid_calibration, c)));
    on_slider_changed(mid_calibration_slider, false);
}
