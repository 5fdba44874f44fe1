/*
 * Lets the user set four colour temperature limits with sliders: the LED's own coolest and
 * warmest, and the coolest and warmest Tc inside them. Kelvin is shown, but comparing and storing
 * are done in mirek, where a cooler colour is a smaller number. A drag goes through user_moved to
 * slider_moved, which keeps the pair in order and writes the field; an LED move also rescales the
 * Tc sliders. Loading must find all four limits before the box is enabled or anything is stored.
 * Code that moves a slider does so with its signals blocked, so only the user's drags report a
 * modification.
 */
#include "configurator/pages/framework/tc_limits_panel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

namespace tc_kelvin_scale {

namespace {
// The scale has two parts: 100 to 1031 K in steps of one kelvin, then one entry per mirek from 968
// down to 50. Above about 1000 K a mirek step is wider than a kelvin, so finer steps there would
// repeat mirek values.
constexpr int plain_kelvin_first = 100, plain_kelvin_last = 1031;
constexpr int mirek_first = 968, mirek_last = 50;
constexpr int plain_count = plain_kelvin_last - plain_kelvin_first + 1;  // 932

constexpr std::array<int32_t, last_index + 1> make_table()
{
    std::array<int32_t, last_index + 1> t{};
    int i = 0;
    for (int k = plain_kelvin_first; k <= plain_kelvin_last; ++k) t[static_cast<size_t>(i++)] = k;
    for (int m = mirek_first; m >= mirek_last; --m) t[static_cast<size_t>(i++)] = 1000000 / m;
    return t;
}
constexpr std::array<int32_t, last_index + 1> table = make_table();
static_assert(plain_count + (mirek_first - mirek_last + 1) == last_index + 1);
static_assert(table[0] == 100 && table[931] == 1031 && table[932] == 1033 && table[last_index] == 20000);
}  // namespace

int kelvin_at(int index) { return table[static_cast<size_t>(std::clamp(index, 0, last_index))]; }

// Gives the first entry not below the kelvin value, which needs the table ascending. A value
// between entries goes to the cooler one: 4010 K lands on 4016 K (249 mirek), index 1651.
int index_of_kelvin(int kelvin)
{
    const int k = std::clamp(kelvin, 100, 20000);
    return static_cast<int>(std::lower_bound(table.begin(), table.end(), k) - table.begin());
}

// In the mirek part the two truncating divisions give back the original number: 370 mirek is
// stored as 2702 K, and 1000000 / 2702 is 370 again. A limit from 50 to 968 mirek thus survives
// loading and storing.
uint16_t mirek_at(int index) { return static_cast<uint16_t>(1000000 / kelvin_at(index)); }

}  // namespace tc_kelvin_scale

namespace {

// Zero mirek gives 0 K instead of a division by zero.
int kelvin_of(uint16_t mirek) { return mirek == 0 ? 0 : 1000000 / mirek; }

// Without the blocker, valueChanged would run user_moved, which would re-enter slider_moved and
// report a change the user did not make.
void set_position(QSlider* slider, int value)
{
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

// Takes the ends in either order. Signals are blocked because a narrower range can shift the
// slider's value.
void set_range(QSlider* slider, int low, int high)
{
    const QSignalBlocker quiet(slider);
    slider->setRange(std::min(low, high), std::max(low, high));
}

}  // namespace

tc_limits_panel::tc_limits_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    setObjectName("tc_limits_panel");
    apply_dialog_template(this, {550, 391, 112, L"Segoe UI", 9});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 0, 4, 0);
    box_ = new QGroupBox(QString::fromUtf8("Tc Limits"), this);
    box_->setProperty("dlg_item_id", 3069);
    outer->addWidget(box_);
    auto* grid = new QGridLayout(box_);
    // Top to bottom: LED warmest, LED coolest, Tc warmest, Tc coolest.
    // The dialog ids of each row: label, slider, value field, unit.
    const struct {
        row r;
        const char* label;
        const char* name;
        int label_id, slider_id, field_id, unit_id;
    } rows[] = {{led_warmest, "LED Warmest", "led_warmest", 2971, 3076, 3077, 3078},
                {led_coolest, "LED Coolest", "led_coolest", 2972, 3079, 3080, 3081},
                {tc_warmest, "Tc Warmest", "tc_warmest", 2970, 3070, 3071, 3072},
                {tc_coolest, "Tc Coolest", "tc_coolest", 2969, 3073, 3074, 3075}};
    int line = 0;
    for (const auto& spec : rows) {
        auto* slider = new CEnhancedSliderCtrl(Qt::Horizontal, box_);
        slider->setObjectName(QString(spec.name) + "_slider");
        auto* field = new CEdit_new(box_);
        field->setObjectName(spec.name);
        field->setReadOnly(true);
        field->setMaximumWidth(70);
        auto* label = new QLabel(QString::fromUtf8(spec.label), box_);
        auto* unit = new QLabel("K", box_);
        label->setProperty("dlg_item_id", spec.label_id);
        slider->setProperty("dlg_item_id", spec.slider_id);
        field->setProperty("dlg_item_id", spec.field_id);
        unit->setProperty("dlg_item_id", spec.unit_id);
        grid->addWidget(label, line, 0);
        grid->addWidget(slider, line, 1);
        grid->addWidget(field, line, 2);
        grid->addWidget(unit, line, 3);
        sliders_[spec.r] = slider;
        fields_[spec.r] = field;
        // Copied so that the lambda holds its own row after the loop has ended.
        const row r = spec.r;
        QObject::connect(slider, &QSlider::valueChanged, this, [this, r] { user_moved(r); });
        ++line;
    }
    grid->setColumnStretch(1, 1);
    // The LED sliders hold table indexes and keep this range. The Tc sliders hold mirrored mirek
    // values, and their range follows the LED limits.
    set_range(sliders_[led_warmest], 0, tc_kelvin_scale::last_index);
    set_range(sliders_[led_coolest], 0, tc_kelvin_scale::last_index);
    show_error = [](const std::wstring& text) { app_message_box(text, MB_OK | MB_ICONERROR); };
    // The template's width; the height fits the four rows, so that the host
    // places the panels below this one by the height it shows.
    resize(std::max(width(), minimumSizeHint().width()), sizeHint().height());
    // Its own enabling, or the host's, runs enable_controls / disable_controls.
    follow_window_enable();
}

// Null when there is no device, when the adapter is not valid for it, or when its settings are of
// another type.
DALIDT8_DeviceSettings* tc_limits_panel::colour_settings(bool create) const
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!settings) return nullptr;
    dt8_settings_adapter dt8(settings);
    if (!dt8.is_valid()) return nullptr;
    return dynamic_cast<DALIDT8_DeviceSettings*>(dt8.get_settings(create));
}

// The Tc sliders run in mirek but are mirrored, so that right means cooler as on the LED sliders.
// With a range of 153 to 500, the right end at 500 reads as 153 mirek. The same sum turns a mirek
// value back into a position.
uint16_t tc_limits_panel::tc_mirek(row r) const
{
    const QSlider* s = sliders_[r];
    return static_cast<uint16_t>(s->minimum() + s->maximum() - s->value());
}

void tc_limits_panel::set_field(row r, uint16_t mirek)
{
    fields_[r]->set_text_silently(std::to_wstring(kelvin_of(mirek)).c_str());
}

void tc_limits_panel::slider_moved(row r)
{
    using namespace tc_kelvin_scale;
    switch (r) {
    case led_coolest:
    case led_warmest: {
        uint16_t cm = mirek_at(sliders_[led_coolest]->value());
        uint16_t wm = mirek_at(sliders_[led_warmest]->value());
        if (r == led_coolest) {
            // The slider being moved gives way, stopping one mirek short of its partner. With
            // warmest at 370, a coolest dragged to 400 is set to 369, which is 2710 K at index
            // 1531.
            if (cm >= wm) {
                cm = static_cast<uint16_t>(wm - 1);
                set_position(sliders_[led_coolest], index_of_kelvin(kelvin_of(cm)));
            }
            set_field(led_coolest, cm);
        } else {
            if (wm <= cm) {
                wm = static_cast<uint16_t>(cm + 1);
                set_position(sliders_[led_warmest], index_of_kelvin(kelvin_of(wm)));
            }
            set_field(led_warmest, wm);
        }
        rescale_tc(cm, wm);
        break;
    }
    case tc_coolest:
    case tc_warmest: {
        uint16_t tc = tc_mirek(tc_coolest), tw = tc_mirek(tc_warmest);
        QSlider* s = sliders_[r];
        if (r == tc_coolest) {
            if (tc >= tw) {
                tc = static_cast<uint16_t>(tw - 1);
                set_position(s, s->minimum() + s->maximum() - tc);
            }
            set_field(tc_coolest, tc);
        } else {
            if (tw <= tc) {
                tw = static_cast<uint16_t>(tc + 1);
                set_position(s, s->minimum() + s->maximum() - tw);
            }
            set_field(tc_warmest, tw);
        }
        break;
    }
    }
}

void tc_limits_panel::rescale_tc(uint16_t coolest, uint16_t warmest)
{
    // Both values are read before the ranges change, since tc_mirek depends on the range ends. The
    // mirek values are then kept where they fit and otherwise clamped by the slider: 200 mirek
    // under a new range of 250 to 500 asks for position 550, gets 500 and becomes 250.
    const uint16_t old_coolest = tc_mirek(tc_coolest), old_warmest = tc_mirek(tc_warmest);
    for (row r : {tc_coolest, tc_warmest}) set_range(sliders_[r], coolest, warmest);
    const int low = sliders_[tc_coolest]->minimum(), high = sliders_[tc_coolest]->maximum();
    set_position(sliders_[tc_coolest], low + high - old_coolest);
    set_position(sliders_[tc_warmest], low + high - old_warmest);
    // Rewrites both Tc fields and restores their order after clamping, which may have put both on
    // the same end.
    slider_moved(tc_coolest);
    slider_moved(tc_warmest);
}

void tc_limits_panel::user_moved(row r)
{
    // Corrects the position first, so the change is reported with the final values in place.
    slider_moved(r);
    notify_modified();
}

void tc_limits_panel::load_from_settings(int)
{
    laid_out_ = true;
    DALIDT8_DeviceSettings* dt8 = colour_settings(false);
    // Must be set before enable_controls, which reads it.
    loaded_ = dt8 && dt8->has_all_tc_limits();
    if (!loaded_) {
        disable_controls();
        return;
    }
    enable_controls();
    using namespace tc_kelvin_scale;
    const uint16_t pc = dt8->get_tc_physical_coolest(), pw = dt8->get_tc_physical_warmest();
    // Both LED sliders are placed before slider_moved runs, because it compares each with the
    // other and would otherwise correct against an old position.
    set_position(sliders_[led_coolest], pc == 0 ? 0 : index_of_kelvin(kelvin_of(pc)));
    set_position(sliders_[led_warmest], pw == 0 ? 0 : index_of_kelvin(kelvin_of(pw)));
    slider_moved(led_coolest);
    slider_moved(led_warmest);
    // The LED moves above have already rescaled the Tc sliders around their previous values. The
    // range is now taken from the stored limits and the stored Tc values replace those positions.
    for (row r : {tc_coolest, tc_warmest}) set_range(sliders_[r], pc, pw);
    const int sum = sliders_[tc_coolest]->minimum() + sliders_[tc_coolest]->maximum();
    set_position(sliders_[tc_coolest], sum - dt8->get_tc_coolest());
    set_position(sliders_[tc_warmest], sum - dt8->get_tc_warmest());
    slider_moved(tc_coolest);
    slider_moved(tc_warmest);
}

// Returns false only when the Tc limits are in the wrong order; having nothing to store counts as
// success.
bool tc_limits_panel::store_to_settings(int)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!settings || !dt8_settings_adapter(settings).is_valid()) return true;
    // The sliders hold the device's limits only after a load that found
    // all four; otherwise their positions are no values to store.
    if (!loaded_) return true;
    DALIDT8_DeviceSettings* dt8 = colour_settings(true);
    if (!dt8) return true;
    if (laid_out_) {
        dt8->set_tc_physical_coolest(tc_kelvin_scale::mirek_at(sliders_[led_coolest]->value()));
        dt8->set_tc_physical_warmest(tc_kelvin_scale::mirek_at(sliders_[led_warmest]->value()));
    }
    const uint16_t tc = tc_mirek(tc_coolest), tw = tc_mirek(tc_warmest);
    // The test is in mirek, so a warmest number below the coolest one means the warmest is the
    // higher kelvin value. Equal limits pass.
    if (tw < tc) {
        if (show_error) show_error(L"The coolest value should be greater than warmest!");
        return false;
    }
    dt8->set_tc_coolest(tc);
    dt8->set_tc_warmest(tw);
    return true;
}

void tc_limits_panel::disable_controls()
{
    // Disabling the group box also disables the sliders and fields inside it, while their
    // positions stay as they are.
    box_->setEnabled(false);
}

void tc_limits_panel::enable_controls()
{
    // Without the device's four limits loaded the sliders stay disabled:
    // their positions hold no values of the device, and what the user would
    // drag there is not stored.
    box_->setEnabled(loaded_);
}

void tc_limits_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void register_tc_limits_panel()
{
    // Each panel is created only when the factory is called, with the host as its Qt parent, which
    // deletes it along with itself.
    register_panel_factory(tc_limits_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        auto* p = new tc_limits_panel(m->parent_page, m);
        p->registry_id = tc_limits_panel::panel_id;
        return p;
    });
}
