/*
 * Shows the switching thresholds of a relay device as four sliders with a diagram and derived
 * delay times, and its feature bits as a column of status pictures. Loading copies the cells of
 * the DT7 settings part into the sliders; a slider move redraws the texts, diagram and delays and
 * reports a modification, and storing writes the slider positions back to the same cells. The
 * loading_ flag separates positions set by code from the user's edits, so it must be set around
 * code that moves a slider. The status panel only displays, and takes its bits from the device's
 * own settings. Registration at the end makes the panels and their sub-page available by id.
 */
#include "configurator/pages/device_types/dt7_panels.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QVBoxLayout>

#include <utility>

#include <cstdio>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/products/features.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/charts.h"
#include "configurator/ui/hint_pictures.h"

namespace {

// The relay module can lock its thresholds: bank 2 cell 7 bit 2.
constexpr int relay_lock_feature = 135;

// The lower end of the slider differs per row, while the upper end is 255 for all of them and is
// set in OnInitDialog.
struct threshold_row {
    const wchar_t* caption;
    int minimum;
    int fallback;  // shown for an absent cell
};
// A row's index is also the cell index given to get_cell and set_cell and the position dt7_delays
// unpacks. Reordering the rows alone would store thresholds in the wrong cells.
constexpr std::array<threshold_row, 4> threshold_rows{{
    {L"Up Switch-On Threshold", 1, 1},
    {L"Up Switch-Off Threshold", 1, 255},
    {L"Down Switch-On Threshold", 0, 255},
    {L"Down Switch-Off Threshold", 0, 0},
}};

// Same order as the array of texts built in refresh_delays, which fills the labels by index.
constexpr std::array<const wchar_t*, 4> delay_captions = {L"Switch-On delay:", L"On hold time:", L"Switch-Off delay:",
                                                         L"Off hold time:"};

// Caption i belongs to the bit row_bits[i] of the features cell, so the two lists must change
// together.
constexpr std::array<const wchar_t*, 5> status_captions = {
    L"Schwellen sind einstellbar", L"Lastfehler kann abgefragt werden", L"Fehler-Verzögerungszeit ist einstellbar",
    L"Referenzmessung der Systemleistung unterstützt", L"Physikalische Auswahl unterstützt"};

// One decimal, so 4.25197 becomes "4.3". The characters are widened one by one, which is enough
// for the digits and separator printed here.
std::wstring seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0.1f", seconds);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

constexpr int status_picture_side = 16;

// An id without a built-in picture gives an empty picture instead of an attempt to draw it.
shared_picture status_picture(int id)
{
    shared_picture picture;
    if (builtin_picture_known(id)) draw_builtin_picture(picture, id, false, QSize(status_picture_side, status_picture_side));
    return picture;
}

// The first row's status picture also explains the feature in a balloon. It
// is a status first: it stays drawn when the hints are switched off, only
// the balloon is not shown then.
class status_hint_picture : public enh_text_hint_pic {
public:
    using enh_text_hint_pic::enh_text_hint_pic;

protected:
    void paintEvent(QPaintEvent* e) override { CPictureCtrl::paintEvent(e); }
};

}  // namespace

// Null for absent settings, for settings the adapter does not accept, and when the adapter yields
// no DT7 part. Callers test the result; the store passes create as true, the loads leave it at its
// default.
DT7_DeviceSettings* dt7_part(BaseDeviceSettings* settings, bool create)
{
    if (!settings) return nullptr;
    dt7_settings_adapter adapter(settings);
    if (!adapter.is_valid()) return nullptr;
    return dynamic_cast<DT7_DeviceSettings*>(adapter.get_settings(create));
}

// Takes e as the seconds for the whole way between level 0 and 254, and gives each delay its share
// of it. With e = 20, up-on 127 and up-off 254, the switch-on delay is 127 * 20 / 254 = 10.0 and
// the on hold time is (254 - 127) * 20 / 254 = 10.0. The downward way is counted from 254, so
// down-on 200 gives 54 * 20 / 254, shown as 4.3. A threshold of 255 has no time and gives "-".
dt7_delay_texts dt7_delays(const std::array<int, 4>& t, double e)
{
    const int up_on = t[0], up_off = t[1], down_on = t[2], down_off = t[3];
    dt7_delay_texts out;
    out.switch_on_delay = up_on == 255 ? L"-" : seconds_text(up_on * e / 254);
    // A hold time exists only if the off threshold lies beyond the on threshold; equal values also
    // give "-".
    out.on_hold_time = up_on == 255 || up_off == 255 || up_off <= up_on ? L"-" : seconds_text((up_off - up_on) * e / 254);
    out.switch_off_delay = down_on == 255 ? L"-" : seconds_text((254 - down_on) * e / 254);
    out.off_hold_time =
        down_on == 255 || down_off == 255 || down_off >= down_on ? L"-" : seconds_text((down_on - down_off) * e / 254);
    return out;
}

// ---- thresholds ----

dt7_thresholds_panel::dt7_thresholds_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {554, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Thresholds", this);
    group->setProperty("dlg_item_id", 1576);
    auto* grid = new QGridLayout(group);
    for (size_t i = 0; i < threshold_rows.size(); ++i) {
        const int row = static_cast<int>(i);
        labels[i] = new QLabel(QString::fromWCharArray(threshold_rows[i].caption), group);
        sliders[i] = new QSlider(Qt::Horizontal, group);
        values[i] = new QLineEdit(group);
        values[i]->setReadOnly(true);
        values[i]->setMaximumWidth(60);
        percent_signs[i] = new QLabel("%", group);
        labels[i]->setProperty("dlg_item_id", 1572 + row);
        // Slider and value ids alternate: 1564 and 1565 for the first row, 1566 and 1567 for the
        // second.
        sliders[i]->setProperty("dlg_item_id", 1564 + 2 * row);
        values[i]->setProperty("dlg_item_id", 1565 + 2 * row);
        percent_signs[i]->setProperty("dlg_item_id", 1933 + row);
        grid->addWidget(labels[i], row, 0);
        grid->addWidget(sliders[i], row, 1);
        grid->addWidget(values[i], row, 2);
        grid->addWidget(percent_signs[i], row, 3);
        // The handler goes through all four rows, the check box and the diagram. No range may
        // therefore be set inside this loop: a minimum of 1 moves a new slider from 0 and would
        // run the handler before the other controls exist.
        connect(sliders[i], &QSlider::valueChanged, this, [this] {
            refresh_texts();
            refresh_delays();
            if (!loading_) notify_modified();
        });
    }
    diagram = new QLabel(group);
    diagram->setObjectName("threshold_diagram");
    diagram->setProperty("dlg_item_id", 3087);
    grid->addWidget(diagram, 0, 4, 4, 1);
    no_dimensions = new QCheckBox("No dimensions", group);
    no_dimensions->setProperty("dlg_item_id", 1580);
    grid->addWidget(no_dimensions, 4, 0, 1, 2);
    // Changes only how the values are shown, so the page is not marked modified.
    connect(no_dimensions, &QCheckBox::toggled, this, [this] {
        refresh_texts();
        refresh_delays();
    });
    for (size_t i = 0; i < delays.size(); ++i) {
        const int row = 5 + static_cast<int>(i);
        auto* caption = new QLabel(QString::fromWCharArray(delay_captions[i]), group);
        caption->setProperty("dlg_item_id", i == 0 ? 3088 : 3076 + 2 * static_cast<int>(i));
        grid->addWidget(caption, row, 0);
        delays[i] = new QLabel("-", group);
        delays[i]->setProperty("dlg_item_id", 3077 + 2 * static_cast<int>(i));
        grid->addWidget(delays[i], row, 1);
        auto* unit = new QLabel("s", group);
        unit->setProperty("dlg_item_id", 1937 + static_cast<int>(i));
        grid->addWidget(unit, row, 2);
    }
    layout->addWidget(group);
    // The host's whole width, the group box across it.
    if (parentWidget()) keep_panel_fitted_to_host(*this, 12, 1576);
    // Comes last because setting the ranges can already fire the slider handler, which needs every
    // control made above.
    OnInitDialog();
}

void dt7_thresholds_panel::OnInitDialog()
{
    // A range that moves a slider is no edit of the user's.
    const bool was_loading = std::exchange(loading_, true);
    for (size_t i = 0; i < threshold_rows.size(); ++i) sliders[i]->setRange(threshold_rows[i].minimum, 255);
    loading_ = was_loading;
}

// True only for a device with the lock feature, settings of the relay module class and bit 2 set
// in the cell: 0x06 is locked, 0x03 is not. A cell without a value counts as not locked.
bool dt7_thresholds_panel::thresholds_locked() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !device_supports_feature(*device, relay_lock_feature)) return false;
    BaseDeviceSettings* settings = device->settings.get();
    if (!settings_is_of(settings, "DALI2_RM_DeviceSettings")) return false;
    const std::optional<int> lock = bank_field(2, 7).get(*settings);
    return lock && (*lock & 0x04) != 0;
}

// Leaves the "No dimensions" box alone, so the display can still be switched while the thresholds
// are disabled.
void dt7_thresholds_panel::set_threshold_controls_enabled(bool on)
{
    for (size_t i = 0; i < sliders.size(); ++i)
        for (QWidget* w : std::initializer_list<QWidget*>{labels[i], sliders[i], values[i], percent_signs[i]})
            w->setEnabled(on);
}

void dt7_thresholds_panel::load_from_settings(int)
{
    const DT7_DeviceSettings* dt7 = dt7_part(get_device_settings());
    // Without a DT7 part the sliders keep their last positions and are only disabled.
    if (!dt7) {
        disable_controls();
        return;
    }
    loading_ = true;
    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i]->setValue(dt7->get_cell(i).value_or(static_cast<uint8_t>(threshold_rows[i].fallback)));
    loading_ = false;
    const bool adjustable = dt7->are_thresholds_adjustable();
    set_threshold_controls_enabled(adjustable && !thresholds_locked());
    no_dimensions->setEnabled(true);
    // Needed although the handler refreshes too: a slider set to the value it already has sends no
    // signal, yet the fade time behind the delays may have changed.
    refresh_texts();
    refresh_delays();
}

bool dt7_thresholds_panel::store_to_settings(int)
{
    DT7_DeviceSettings* dt7 = dt7_part(get_device_settings(), true);
    if (!dt7) return false;
    // The slider ranges end at 255, so the cast to a byte loses nothing.
    for (size_t i = 0; i < sliders.size(); ++i) dt7->set_cell(i, static_cast<uint8_t>(sliders[i]->value()));
    return true;
}

void dt7_thresholds_panel::disable_controls()
{
    set_threshold_controls_enabled(false);
}

// Checks the conditions again instead of simply enabling, so that enabling the page does not free
// thresholds that are locked or not adjustable.
void dt7_thresholds_panel::enable_controls()
{
    const DT7_DeviceSettings* dt7 = dt7_part(get_device_settings());
    set_threshold_controls_enabled(dt7 && dt7->are_thresholds_adjustable() && !thresholds_locked());
}

// Shows either the raw level or its percentage; the percent sign is hidden for raw levels.
void dt7_thresholds_panel::refresh_texts()
{
    const bool raw = no_dimensions->isChecked();
    for (size_t i = 0; i < sliders.size(); ++i) {
        const auto level = static_cast<uint8_t>(sliders[i]->value());
        values[i]->setText(raw ? QString::number(level)
                               : QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(level, false)));
        percent_signs[i]->setVisible(!raw);
    }
}

void dt7_thresholds_panel::refresh_delays()
{
    std::array<uint8_t, 4> levels{};
    std::array<int, 4> thresholds{};
    for (size_t i = 0; i < sliders.size(); ++i) {
        thresholds[i] = sliders[i]->value();
        levels[i] = static_cast<uint8_t>(thresholds[i]);
    }
    shared_picture graph;
    make_switching_threshold_graph(graph, levels.data());
    // If no graph could be drawn, the previous picture stays.
    if (graph.has_image()) diagram->setPixmap(QPixmap::fromImage(*graph.image));

    BaseDeviceSettings* settings = get_device_settings();
    if (!settings) return;
    dali_parameters_adapter fades(settings);
    // Without a usable fade time the delay labels keep their last text; the diagram above is
    // already up to date, since it needs only the thresholds.
    if (!fades.is_valid() || !fades.has_parameter(gear_parameter::fade_time)) return;
    const double e = fades.get_fade_time() != 0 ? fades.get_extended_fade_time_seconds() : 0.0;
    const dt7_delay_texts t = dt7_delays(thresholds, e);
    const std::array<const std::wstring*, 4> texts = {&t.switch_on_delay, &t.on_hold_time, &t.switch_off_delay,
                                                      &t.off_hold_time};
    for (size_t i = 0; i < delays.size(); ++i) delays[i]->setText(QString::fromStdWString(*texts[i]));
}

// ---- status ----

dt7_status_panel::dt7_status_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {555, 0, 0, nullptr, 0});
    group_ = new QGroupBox(QString::fromWCharArray(L"DT7 Eigenschaften"), this);
    group_->setProperty("dlg_item_id", 1576);
    // Must exist before OnInitDialog, which places it as the picture of the first row.
    hint = new status_hint_picture(
        page_text(1660, L"Die /bGerätetyps&nbsp;7// Schwellenwerte können über die DALI&nbsp;DT7-Befehle geändert werden."),
        page_text(1661, L"/s26/bÄnderbare Schwellenfunktion////"), 21, 1.618034f, group_);
    OnInitDialog();
    if (parentWidget()) keep_panel_fitted_to_host(*this, 12, 1576);
    // No picture is drawn until the first load; until then every row counts as unknown.
    shown.fill(picture_unknown);
}

void dt7_status_panel::OnInitDialog()
{
    auto* layout = new QVBoxLayout(this);
    QGroupBox* group = group_;
    auto* grid = new QGridLayout(group);
    for (size_t i = 0; i < status_captions.size(); ++i) {
        auto* caption = new QLabel(QString::fromWCharArray(status_captions[i]), group);
        caption->setProperty("dlg_item_id", 3076 + 2 * static_cast<int>(i));
        grid->addWidget(caption, static_cast<int>(i), 0);
        icons[i] = i == 0 ? hint : new CPictureCtrl(group);
        icons[i]->setProperty("dlg_item_id", 3077 + 2 * static_cast<int>(i));
        icons[i]->setFixedSize(status_picture_side, status_picture_side);
        grid->addWidget(icons[i], static_cast<int>(i), 1);
    }
    layout->addWidget(group);
}

// Reads the device's settings directly, not through get_device_settings() as the thresholds panel
// does.
void dt7_status_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const DT7_DeviceSettings* dt7 = device ? dt7_part(device->settings.get()) : nullptr;
    const optional_byte features = dt7 ? dt7->get_cell(DT7_DeviceSettings::features) : std::nullopt;
    for (size_t i = 0; i < icons.size(); ++i) {
        // The shift binds before the mask. With features 0x05, bits 0 and 2 give "yes" and bit 1
        // gives "no"; an absent cell gives "unknown" for every row, not "no".
        shown[i] = !features ? picture_unknown : (features.value() >> row_bits[i] & 1) ? picture_yes : picture_no;
        icons[i]->set_shared_picture(status_picture(shown[i]), 0);
    }
}

// ---- the modular panel ----

DT7_parameters_panel::DT7_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {491, 0, 0, nullptr, 0});
    subpage_id = subpage;
}

// The two values of the child's notice are not used, so every change in a sub-panel is passed on
// in the same way.
void DT7_parameters_panel::on_child_modified(intptr_t, intptr_t) { mark_modified(false); }

// Lists the thresholds panel without conditions; whether its sliders can be moved is decided by
// that panel at load.
void DT7_parameters_panel::get_panel_list(std::vector<panel_entry>& list)
{
    list.push_back({dt7_thresholds_panel::panel_id, 2});
}

// Each factory makes its panel with the modular panel as parent widget and with that panel's page.
void register_dt7_panels()
{
    register_panel_factory(dt7_thresholds_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new dt7_thresholds_panel(m->parent_page, m);
    });
    register_panel_factory(dt7_status_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new dt7_status_panel(m->parent_page, m);
    });
    modular_subpage_interface<DT7_parameters_panel, DT7_parameters_panel::subpage>::register_factory();
}
