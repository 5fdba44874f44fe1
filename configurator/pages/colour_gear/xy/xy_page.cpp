#include "configurator/pages/colour_gear/xy/xy_page.h"
#include "configurator/ui/dialog_template.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/device_types/xy_panels.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/led_driver/xy_primary_calibration.h"
#include "configurator/ui/picture_control.h"

namespace {

using xy_settings = DALIXY_DeviceSettings;
constexpr uint8_t activate_colour = 226;  // ACTIVATE
constexpr uint8_t x_step_up = 227, x_step_down = 228, y_step_up = 229, y_step_down = 230;
constexpr uint8_t actual_x = 0, actual_y = 1;
constexpr int poll_interval_ms = 500;

uint32_t packed(uint16_t x, uint16_t y) { return static_cast<uint32_t>(x) << 16 | y; }

int colour_value_of(CDALIDevice& device, uint8_t selector)
{
    const std::optional<uint16_t> v = gear_bus::colour_value_word(device, selector, xy_traits::colour_value_attempts);
    return v ? *v : -1;
}

std::optional<std::pair<uint16_t, uint16_t>> actual_xy_of(CDALIDevice& device)
{
    // QUERY ACTUAL LEVEL, once: the gear updates its colour with it.
    (void)gear_bus::ask(device, 160, std::nullopt, std::nullopt, 1);
    const int x = colour_value_of(device, actual_x);
    if (x < 0) return std::nullopt;
    const int y = colour_value_of(device, actual_y);
    if (y < 0) return std::nullopt;
    return std::pair{static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
}

CPictureCtrl* make_swatch(QWidget* parent, const QString& name)
{
    auto* swatch = new CPictureCtrl(parent);
    swatch->setObjectName(name);
    swatch->swatch_mode = true;
    swatch->setMinimumSize(24, 18);
    show_xy_colour(swatch, 0xFFFFFFFF);
    return swatch;
}

}  // namespace

bool CDALIXYProperties::send_xy(CDALIDevice& device, uint16_t x, uint16_t y)
{
    return xy_traits::set_temporary(device, {x, y}) &&
           gear_bus::send(device, activate_colour, std::nullopt, gear_bus::colour_device_type);
}

CDALIXYProperties::CDALIXYProperties()
{
    apply_dialog_template(this, {xy_traits::template_id});
    run_dialog = [](QDialog& dialog) { dialog.exec(); };
    // The level to send is chosen in whole percent; its button reads "Set",
    // as the colour's beside it.
    use_percent_set_level();
    set_level->setText("Set");
    // The device picture (509) at the top of the page.
    device_picture = new CPictureCtrl(this);
    device_picture->setObjectName("device_picture");
    device_picture->setFixedSize(64, 64);
    device_picture->set_picture(509);
    rows_layout()->insertWidget(1, device_picture, 0, Qt::AlignLeft);
    build_scene_swatches();
    build_xy_box();
    build_tabs();
    rows_layout()->addStretch(1);
    set_dialog_ids();
    xy_timer = new QTimer(this);
    xy_timer->setSingleShot(true);
    xy_timer->setInterval(poll_interval_ms);
    connect(xy_timer, &QTimer::timeout, this, [this] { poll_xy(); });
}

CDALIXYProperties::~CDALIXYProperties() = default;

void CDALIXYProperties::set_dialog_ids()
{
    const auto id = [](QWidget* w, int value) {
        if (w) w->setProperty("dlg_item_id", value);
    };
    // The groups, scenes, levels, switch buttons, actual level and the
    // level to send.
    set_colour_gear_item_ids();
    id(device_picture, 1205);
    id(tabs, 1878);
    // Scene n: x 1824 + n, y 1840 + n, swatch 1862 + n.
    for (int n = 0; n < 16; ++n) {
        const size_t i = static_cast<size_t>(n);
        id(scene_colour_edits[i][0], 1824 + n);
        id(scene_colour_edits[i][1], 1840 + n);
        id(scene_swatches[i], 1862 + n);
    }
    // The column heads of the scene table: X and Y of the left half (1808,
    // 1807), of the right half (1809, 1810), made in the order left X,
    // right X, left Y, right Y.
    if (auto* colours = findChild<QGroupBox*>("colour_box")) {
        const QList<QLabel*> heads = colours->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        static constexpr int head_ids[] = {1808, 1809, 1807, 1810};
        for (int k = 0; k < 4 && k < heads.size(); ++k) id(heads[k], head_ids[k]);
    }
    id(actual_xy_text, 1819);
    id(actual_swatch, 1858);
    id(x_entry, 1822);
    id(y_entry, 1823);
    id(entry_swatch, 1859);
    id(set_xy, 1403);
    id(x_up, 1856);
    id(x_down, 1857);
    id(y_up, 1006);
    id(y_down, 1008);
    id(calibrate, 1009);
}

// ---- bus work ----

int CDALIXYProperties::read_colour_value(uint8_t selector)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device ? colour_value_of(*device, selector) : -1;
}

bool CDALIXYProperties::set_temporary_xy(uint16_t x, uint16_t y)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && xy_calibration::set_temporary_xy(*device, x, y, gear_bus::default_attempts);
}

std::optional<std::pair<uint16_t, uint16_t>> CDALIXYProperties::read_actual_xy()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return std::nullopt;
    return actual_xy_of(*device);
}

// ---- the controls ----

void CDALIXYProperties::build_scene_swatches()
{
    auto* box = findChild<QGroupBox*>("colour_box");
    auto* grid = box ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
    if (!grid) return;
    for (size_t n = 0; n < 16; ++n) {
        // The y edit and the scene's swatch share the y edit's cell.
        QLineEdit* y = scene_colour_edits[n][1];
        int row = 0, column = 0, rows_spanned = 0, columns_spanned = 0;
        grid->getItemPosition(grid->indexOf(y), &row, &column, &rows_spanned, &columns_spanned);
        grid->removeWidget(y);
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(0, 0, 0, 0);
        cell->addWidget(y, 1);
        scene_swatches[n] = make_swatch(box, QString("scene_swatch_%1").arg(n));
        cell->addWidget(scene_swatches[n]);
        grid->addLayout(cell, row, column);
        for (QLineEdit* edit : scene_colour_edits[n])
            connect(edit, &QLineEdit::textChanged, this, [this, n] { update_scene_swatch(n); });
        // A scene left has no colour; a scene taken gets its edits back.
        connect(scene_boxes[n], &QCheckBox::clicked, this, [this, n](bool on) {
            for (QLineEdit* edit : scene_colour_edits[n]) {
                if (!on) edit->setText("MASK");
                edit->setEnabled(on);
            }
        });
    }
    // The power-on and system-failure colours are the parameter panel's.
    for (QLineEdit* edit : power_on_colour_edits) edit->hide();
    for (QLineEdit* edit : system_failure_colour_edits) edit->hide();
    for (QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == "Power On" || label->text() == "System Fail") label->hide();
}

void CDALIXYProperties::build_xy_box()
{
    auto* box = new QGroupBox("Farbe XY", this);
    box->setObjectName("xy_box");
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel("Actual X/Y:", box), 0, 0);
    actual_xy_text = new QLabel(box);
    actual_xy_text->setObjectName("actual_xy_text");
    grid->addWidget(actual_xy_text, 0, 1, 1, 3);
    actual_swatch = make_swatch(box, "actual_swatch");
    grid->addWidget(actual_swatch, 0, 4);

    grid->addWidget(new QLabel("X", box), 1, 0);
    x_entry = new QLineEdit(box);
    x_entry->setObjectName("x_entry");
    grid->addWidget(x_entry, 1, 1);
    grid->addWidget(new QLabel("Y", box), 1, 2);
    y_entry = new QLineEdit(box);
    y_entry->setObjectName("y_entry");
    grid->addWidget(y_entry, 1, 3);
    entry_swatch = make_swatch(box, "entry_swatch");
    grid->addWidget(entry_swatch, 1, 4);
    set_xy = new QPushButton("Set", box);
    set_xy->setObjectName("set_xy");
    grid->addWidget(set_xy, 1, 5);
    for (QLineEdit* edit : {x_entry, y_entry})
        connect(edit, &QLineEdit::textChanged, this, [this] { update_entry_swatch(); });
    if (set_level_slider) connect(set_level_slider, &QSlider::valueChanged, this, [this] { update_entry_swatch(); });
    connect(set_xy, &QPushButton::clicked, this, [this] { send_entry(); });

    auto* steps = new QHBoxLayout;
    const std::pair<QPushButton**, std::pair<const char*, uint8_t>> buttons[] = {
        {&x_up, {"X up", x_step_up}},
        {&x_down, {"X down", x_step_down}},
        {&y_up, {"Y up", y_step_up}},
        {&y_down, {"Y down", y_step_down}}};
    for (const auto& [button, caption] : buttons) {
        *button = new QPushButton(caption.first, box);
        (*button)->setObjectName(QString(caption.first).replace(' ', '_').toLower());
        steps->addWidget(*button);
        connect(*button, &QPushButton::clicked, this, [this, op = caption.second] { send_step(op); });
    }
    steps->addStretch(1);
    calibrate = new QPushButton(QString::fromUtf8("Calibrate…"), box);
    calibrate->setObjectName("calibrate");
    steps->addWidget(calibrate);
    connect(calibrate, &QPushButton::clicked, this, [this] {
        if (!get_device()) return;
        DALIXYCalibrationDialog dialog(this);
        run_dialog(dialog);
    });
    grid->addLayout(steps, 2, 0, 1, 6);
    // The colour controls sit with the direct commands, above the tabs.
    rows_layout()->insertWidget(rows_layout()->indexOf(findChild<QGroupBox*>("scenes_box")), box);
}

void CDALIXYProperties::build_tabs()
{
    tabs = new QTabWidget(this);
    tabs->setObjectName("xy_tabs");
    parameters_panel = new DALIXY_DALIPropertiesPanel(tabs);
    white_panel = new DALIXY_WhitePropertiesPanel(tabs);
    parameters_panel->changed = [this] { modified = 1; };
    white_panel->changed = [this] { modified = 1; };
    auto* dali_tab = new QWidget(tabs);
    auto* column = new QVBoxLayout(dali_tab);
    // The scene table is one frame to the user: levels, MASK and the xy
    // colour under one caption; the colour columns below it carry none.
    if (auto* scenes = findChild<QGroupBox*>("scenes_box"))
        scenes->setTitle(QString::fromUtf8("     Szenen- Lichtpegel [0..100%], MASK, Farbe XY"));
    if (auto* colours = findChild<QGroupBox*>("colour_box")) colours->setTitle(QString());
    for (QWidget* w : {static_cast<QWidget*>(findChild<QGroupBox*>("scenes_box")),
                       static_cast<QWidget*>(findChild<QGroupBox*>("colour_box"))}) {
        if (!w) continue;
        rows_layout()->removeWidget(w);
        column->addWidget(w);
    }
    column->addWidget(parameters_panel);
    column->addStretch(1);
    // The panel shows the levels and fades: the shared rows stay hidden
    // (they still carry the values the panel does not know).
    if (auto* shared = findChild<QGroupBox*>("parameters_box")) shared->hide();
    tabs->addTab(dali_tab, "DALI Parameters");
    tabs->addTab(white_panel, "White Control");
    tabs->setTabVisible(1, false);
    tabs->setCurrentIndex(0);
    rows_layout()->addWidget(tabs);
    // As on the tunable-white page: both panels 5 px in and 1.8 heights of
    // "|Qjf|" in the page's font below the tab control's top edge.
    keep_tab_pages_at(tabs, [this] { return text_height_place(font(), 5, 1.8); });
}

bool CDALIXYProperties::is_white_gear() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && device->type == xy_traits::white_gear_type;
}

void CDALIXYProperties::update_colour_swatch(const QLineEdit* x, const QLineEdit* y, CPictureCtrl* swatch)
{
    show_xy_colour(swatch, packed(parse_xy_coordinate(x->text()), parse_xy_coordinate(y->text())));
}

void CDALIXYProperties::update_scene_swatch(size_t n)
{
    update_colour_swatch(scene_colour_edits[n][0], scene_colour_edits[n][1], scene_swatches[n]);
}

void CDALIXYProperties::update_entry_swatch() { update_colour_swatch(x_entry, y_entry, entry_swatch); }

void CDALIXYProperties::show_actual_xy()
{
    const auto x = static_cast<uint16_t>(actual_xy_ >> 16), y = static_cast<uint16_t>(actual_xy_ & 0xFFFF);
    actual_xy_text->setText(QString("X:%1, Y:%2").arg(format_xy_coordinate(x), format_xy_coordinate(y)));
    show_xy_colour(actual_swatch, actual_xy_);
}

// ---- direct control ----

void CDALIXYProperties::send_entry()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    // MASK coordinates leave the gear's colour as it is.
    const uint16_t x = parse_xy_coordinate(x_entry->text()), y = parse_xy_coordinate(y_entry->text());
    actual_xy_ = packed(x, y);
    post_bus_action<bool>(
        this, bus_action::on(*device, "Sending the colour"),
        [device, x, y](bus_action_progress&) { return send_xy(*device, x, y); },
        [this](bus_action_outcome<bool> outcome) {
            if (outcome.end != bus_action_end::done) return;
            // The gear fades to the colour: it is read until it settles.
            xy_deadline_ = std::chrono::steady_clock::now() + span_with_fade();
            last_polled_xy_ = 0;
            xy_timer->start();
        });
}

void CDALIXYProperties::send_step(uint8_t opcode)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    post_bus_action<bool>(
        this, bus_action::on(*device, "Colour step"),
        [device, opcode](bus_action_progress&) {
            // A step is sent once: repeated, it would step twice.
            return gear_bus::send(*device, opcode, std::nullopt, gear_bus::colour_device_type, false, 1);
        },
        [](bus_action_outcome<bool>) {});
}

void CDALIXYProperties::poll_xy()
{
    xy_timer->stop();
    // The firmware update owns the bus while its dialog is open.
    if (firmware_dialog_open()) {
        if (poll_timer) poll_timer->stop();
        return;
    }
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    using answer = std::optional<std::pair<uint16_t, uint16_t>>;
    post_bus_action<answer>(
        this, bus_action::on(*device, "Reading the actual colour").poll(),
        [device](bus_action_progress&) { return actual_xy_of(*device); },
        [this](bus_action_outcome<answer> outcome) {
            // Busy: the tick is tried again.
            if (outcome.end == bus_action_end::busy) {
                xy_timer->start();
                return;
            }
            if (outcome.end != bus_action_end::done || !outcome.value || !*outcome.value) return;
            const uint32_t xy = packed((*outcome.value)->first, (*outcome.value)->second);
            actual_xy_ = xy;
            show_actual_xy();
            if (std::chrono::steady_clock::now() < xy_deadline_ || xy != last_polled_xy_) xy_timer->start();
            last_polled_xy_ = xy;
        });
}

void CDALIXYProperties::hideEvent(QHideEvent* event)
{
    deactivate();
    dali1_gear_page<xy_traits>::hideEvent(event);
}

void CDALIXYProperties::deactivate()
{
    // Leaving the page ends both polls.
    xy_timer->stop();
    if (poll_timer) poll_timer->stop();
    dali1_gear_page<xy_traits>::deactivate();
}

// ---- read, write, refresh ----

bool CDALIXYProperties::activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network)
{
    const bool bound = dali1_gear_page<xy_traits>::activate(device_id, std::move(network));
    tabs->setTabVisible(1, is_white_gear());
    tabs->setCurrentIndex(0);
    return bound;
}

void CDALIXYProperties::read_device()
{
    read_xy_ = 0xFFFFFFFF;
    dali1_gear_page<xy_traits>::read_device();
    if (closing()) return;
    if (read_xy_ != 0xFFFFFFFF) actual_xy_ = read_xy_;
}

int CDALIXYProperties::do_read_device()
{
    const int result = dali1_gear_page<xy_traits>::do_read_device();
    if (is_offline()) return result;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return result;
    // The gate knows the version the base read found, under variant 0
    // (the page itself sets no minimum versions).
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), 0);
    // The node keeps the scene levels a later skipped read shows.
    const xy_settings& s = get_xy_settings();
    if (s.validity.test(xy_traits::bits.scenes)) device->scene_levels = s.scene_levels;
    return result;
}

void CDALIXYProperties::read_after_fades(CDALIDevice& device)
{
    // The actual colour comes right after the fades, before the gear's
    // features, status and primaries.
    if (const auto xy = actual_xy_of(device)) read_xy_ = packed(xy->first, xy->second);
}

bool CDALIXYProperties::block_answered(const settings_t& s) const
{
    return any_block_value_read(s);
}

void CDALIXYProperties::on_read_skipped()
{
    dali1_gear_page<xy_traits>::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || device->type != xy_traits::white_gear_type) return;
    xy_settings& s = get_xy_settings();
    if (s.validity.test(xy_settings::white_bit)) return;
    // The maker's white gear as delivered: white-control data, no white
    // area yet.
    if (!s.validity.test(xy_settings::colour_features_bit)) {
        s.colour_features = {0, 0, 0x08, 0, 0};
        s.validity.set(xy_settings::colour_features_bit);
    }
    s.white_mode = 0;
    s.white_intensity = 0xFFFF;
    s.white_area = {0x7FFF, 0x7FFF, 0x8000, 0x8000};
    s.validity.set(xy_settings::white_bit);
    page_copy = s;
}

std::optional<uint8_t> CDALIXYProperties::scene_level(const std::wstring& entry) const
{
    // A level that is not a whole number leaves the scene's level (MASK).
    if (entry.empty()) return uint8_t{255};
    return dali1_colour_entry::whole_percent_level(entry);
}

bool CDALIXYProperties::store_scene_rows()
{
    // The panels' coordinates as the scene colours: empty or MASK is no
    // colour, anything else must be one. A typo is refused with a message
    // rather than stored as MASK, which would write no colour in place of
    // the power-on, system-failure or white colour the user meant, without
    // a word.
    std::vector<QLineEdit*> coordinates = {parameters_panel->x_edits[0], parameters_panel->y_edits[0],
                                           parameters_panel->x_edits[1], parameters_panel->y_edits[1]};
    if (is_white_gear()) coordinates.insert(coordinates.end(), white_panel->area.begin(), white_panel->area.end());
    for (QLineEdit* edit : coordinates) {
        if (!edit->isEnabled() || xy_traits::colour_value(edit->text())) continue;
        app_message_box(L"The colour is no coordinate: " + edit->text().toStdWString(), MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    if (!dali1_gear_page<xy_traits>::store_controls()) return false;
    parameters_panel->store_to_settings(page_copy);
    if (is_white_gear()) white_panel->store_to_settings(page_copy);
    return true;
}

void CDALIXYProperties::show_scene_rows()
{
    if (!page_copy.validity.test(xy_traits::bits.scenes)) return;
    for (size_t n = 0; n < 16; ++n) show_scene_row(n);
}

void CDALIXYProperties::show_scene_row(size_t n)
{
    // A scene holds the gear's level or its colour, or both.
    const bool in_scene =
        page_copy.scene_levels[n] != 255 || page_copy.scene_x[n] != 0xFFFF || page_copy.scene_y[n] != 0xFFFF;
    scene_boxes[n]->setChecked(in_scene);
    scene_edits[n]->setEnabled(in_scene);
    scene_units[n]->setEnabled(in_scene);
    for (QLineEdit* edit : scene_colour_edits[n]) edit->setEnabled(in_scene);
}

void CDALIXYProperties::refresh_page()
{
    dali1_gear_page<xy_traits>::refresh_page();
    if (!get_device()) return;
    loading_ = true;
    show_scene_rows();
    for (size_t n = 0; n < 16; ++n) update_scene_swatch(n);
    parameters_panel->load_from_settings(page_copy);
    const bool white = is_white_gear();
    tabs->setTabVisible(1, white);
    if (!white) tabs->setCurrentIndex(0);
    white_panel->setEnabled(white && page_copy.validity.test(xy_settings::white_bit));
    if (white) white_panel->load_from_settings(page_copy);
    const std::shared_ptr<CDALIDevice> device = get_device();
    show_set_level(device->validity.test_all(device_valid::actual_level) ? std::optional<uint8_t>(device->actual_level)
                                                                         : std::nullopt);
    show_actual_xy();
    const auto x = static_cast<uint16_t>(actual_xy_ >> 16), y = static_cast<uint16_t>(actual_xy_ & 0xFFFF);
    x_entry->setText(format_xy_coordinate(x));
    y_entry->setText(format_xy_coordinate(y));
    loading_ = false;
}

// The two panels go off and on with the page's own controls: they hold the
// levels, fades and colours of the last read, which after a failed read may
// be those of another gear (the page stays for the next gear of its kind);
// enabled, they would pass for this gear's, and an edit there would make
// the next Write send them to this gear (another gear's values stored on
// it). The white-control panel comes back only with its bank read, for the
// same reason.
void CDALIXYProperties::disable_controls()
{
    dali1_gear_page<xy_traits>::disable_controls();
    for (QWidget* w : {static_cast<QWidget*>(parameters_panel), static_cast<QWidget*>(white_panel)})
        if (w) w->setEnabled(false);
}

void CDALIXYProperties::enable_controls()
{
    dali1_gear_page<xy_traits>::enable_controls();
    if (parameters_panel) parameters_panel->setEnabled(true);
    if (white_panel) white_panel->setEnabled(page_copy.validity.test(xy_settings::white_bit));
}
