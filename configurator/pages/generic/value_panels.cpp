// The generic slider and radio panels and their value interfaces.

#include "configurator/pages/generic/value_panels.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>

#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/text_widths.h"

namespace {

constexpr uint8_t analogue_bank = 3;
constexpr uint8_t power_on_state_cell = 13;

BaseDeviceSettings* writable(const BaseDeviceSettings& s) { return const_cast<BaseDeviceSettings*>(&s); }

// A fade code 1..15 as its table's entry with one decimal, else `outside`.
std::wstring fade_code_text(int value, const double (&table)[16], const wchar_t* outside)
{
    if (value < 1 || value > 15) return outside;
    return fmt::format(L"{:.1f}", table[value]);
}

// The fade time (high nibble) and fade rate (low nibble) of the fade byte
// through the gear parameters adapter; 0 when the adapter does not apply
// or the byte is absent.
int known_fade_time(const BaseDeviceSettings& s)
{
    const dali_parameters_adapter a(writable(s));
    return a.is_valid() && a.has_fade_time() ? a.get_fade_time() : 0;
}

int known_fade_rate(const BaseDeviceSettings& s)
{
    const dali_parameters_adapter a(writable(s));
    return a.is_valid() && a.has_fade_rate() ? a.get_fade_rate() : 0;
}

// The settings a generic panel loads from, with the panel enabled and its
// caption shown; null, with the panel disabled, while the value or the
// settings are missing.
BaseDeviceSettings* begin_load(default_panel& panel, const generic_one_parameter_interface* value, QLabel* caption)
{
    BaseDeviceSettings* settings = panel.get_device_settings();
    if (!value || !value->is_available() || !settings) {
        panel.setEnabled(false);
        return nullptr;
    }
    panel.setEnabled(true);
    caption->setText(QString::fromStdWString(value->get_caption()));
    return settings;
}

}  // namespace

// ---- value interfaces ----

std::wstring fade_time_value_interface::get_value_text(int value) const
{
    return fade_code_text(value, ::fade_time_seconds, L"no fade");
}

int fade_time_value_interface::get_value(const BaseDeviceSettings& s) const { return known_fade_time(s); }

bool fade_time_value_interface::set_value(BaseDeviceSettings& s, int value) const
{
    dali_parameters_adapter a(&s);
    if (!a.is_valid() || value < 0 || value > 15) return false;
    a.set_fade_time(static_cast<uint8_t>(value));
    return true;
}

std::wstring fade_rate_value_interface::get_value_text(int value) const
{
    return fade_code_text(value, ::fade_rate_steps, L"not app");  // the standard's table: 358.0 for code 1
}

int fade_rate_value_interface::get_value(const BaseDeviceSettings& s) const { return known_fade_rate(s); }

bool fade_rate_value_interface::set_value(BaseDeviceSettings& s, int value) const
{
    dali_parameters_adapter a(&s);
    if (!a.is_valid() || value < 1 || value > 15) return false;
    a.set_fade_rate(static_cast<uint8_t>(value));
    return true;
}

std::wstring _0_10v_DALI_level_value_interface::get_caption() const { return tree_builtin_text(caption_text_); }

std::wstring _0_10v_DALI_level_value_interface::get_value_text(int value) const
{
    if (value < range_.minimum || value > range_.maximum) return L"not app";
    return fmt::format(L"{:.2f}", value / 1000.0);
}

int _0_10v_DALI_level_value_interface::get_value(const BaseDeviceSettings& s) const
{
    const memory_bank_adapter a(analogue_bank, writable(s));
    const DALI2MemoryBank* bank = a.is_valid() ? a.existing_settings_bank_or_throw() : nullptr;
    if (!bank) return fallback_;
    return bank->get_u16_le({analogue_bank, cell_, 2}, static_cast<uint16_t>(fallback_));
}

bool _0_10v_DALI_level_value_interface::set_value(BaseDeviceSettings& s, int value) const
{
    const memory_bank_adapter a(analogue_bank, &s);
    if (!a.is_valid() || value < range_.minimum || value > range_.maximum) return false;
    a.settings_bank_or_throw().put_u16_le_at({analogue_bank, cell_, 2}, static_cast<uint16_t>(value));
    return true;
}

int doviza_powet_state_value_interface::get_value(const BaseDeviceSettings& s) const
{
    if (!dynamic_cast<const doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings*>(&s)) return 0;
    const memory_bank_adapter a(analogue_bank, writable(s));
    const DALI2MemoryBank* bank = a.get_existing_settings_bank();
    return bank ? bank->get_u8({analogue_bank, power_on_state_cell, 1}, 0) : 0;
}

bool doviza_powet_state_value_interface::set_value(BaseDeviceSettings& s, int value) const
{
    if (!dynamic_cast<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings*>(&s) || value < 0 || value > 2) return false;
    const memory_bank_adapter a(analogue_bank, &s);
    // Through an edit copy of the bank (created when missing), merged back.
    memory_bank_edit<> edit([&a](bool create) -> base_memory_bank* { return a.get_settings_bank(create); });
    edit.edit_bank().set_u8({analogue_bank, power_on_state_cell, 1}, static_cast<uint8_t>(value));
    edit.commit_edits();
    return true;
}

// ---- slider panel ----

generic_slider_panel::generic_slider_panel(CommonDeviceMainPage* page, QWidget* parent, int type)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {632, 0, 0, nullptr, 0});
    switch (type) {
    case 0: value = std::make_shared<fade_time_value_interface>(); break;
    case 1: value = std::make_shared<fade_rate_value_interface>(); break;
    case 2: value = std::make_shared<_0_10v_DALI_min_value_interface>(); break;
    case 3: value = std::make_shared<_0_10v_DALI_max_value_interface>(); break;
    default: break;
    }
    auto* row = new QHBoxLayout(this);
    const int inset = dialog_units_to_pixels_x(this, 5);
    row->setContentsMargins(inset, 0, inset, 0);
    caption = new QLabel(this);
    slider = new CEnhancedSliderCtrl(Qt::Horizontal, this);
    edit = new CEdit_new(this);
    edit->setReadOnly(true);
    unit = new QLabel(this);
    caption->setProperty("dlg_item_id", 3330);
    slider->setProperty("dlg_item_id", 3331);
    edit->setProperty("dlg_item_id", 3332);
    unit->setProperty("dlg_item_id", 3333);
    // The value field is as wide as its longest text (a fade's seconds or
    // steps, "no fade", "not app"), so that the slider keeps the row's room.
    if (value) {
        const QFontMetrics metrics(edit->font());
        QString longest;
        for (int v = 0; v <= 255; ++v) {
            const QString text = QString::fromStdWString(value->get_value_text(v));
            if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(longest)) longest = text;
        }
        edit->setFixedWidth(std::min(edit->sizeHint().width(), line_edit_width_for_text(edit, longest + QStringLiteral("0"))));
    }
    slider->setMinimumWidth(dialog_units_to_pixels_x(this, 40));
    row->addWidget(caption);
    row->addWidget(slider, 1);
    row->addWidget(edit);
    row->addWidget(unit);
    connect(slider, &QSlider::valueChanged, this, [this](int position) {
        if (loading_ || !value || !value->is_available()) return;
        edit->setText(QString::fromStdWString(value->get_value_text(position)));
        notify_modified();
    });
    if (!value) setEnabled(false);
    OnInitDialog();
}

void generic_slider_panel::OnInitDialog()
{
    // One row as high as its tallest control plus 2 dialog units, across
    // the host's whole width.
    int tallest = 0;
    for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(slider), static_cast<QWidget*>(edit),
                       static_cast<QWidget*>(unit)})
        tallest = std::max(tallest, w->sizeHint().height());
    setFixedHeight(tallest + dialog_units_to_pixels_y(this, 2));
    keep_panel_fitted_to_host(*this, 12);
    // The host lays its panels out again for the height taken.
    if (parentWidget()) QCoreApplication::postEvent(parentWidget(), new page_notice(page_message::relayout, 0, 0));
    edit->setReadOnly(true);
}

void generic_slider_panel::load_from_settings(int)
{
    BaseDeviceSettings* settings = begin_load(*this, value.get(), caption);
    if (!settings) return;
    // Read first: a value the settings cannot give throws, and the panel
    // must not be left in its loading state by it.
    const int position = value->get_value(*settings);
    loading_ = true;
    unit->setText(QString::fromStdWString(value->get_unit()));
    const value_range range = value->get_range();
    slider->setRange(range.minimum, range.maximum);
    slider->setValue(position);
    edit->setText(QString::fromStdWString(value->get_value_text(slider->value())));
    loading_ = false;
}

bool generic_slider_panel::store_to_settings(int)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!value || !value->is_available() || !settings) return false;
    return value->set_value(*settings, slider->value());
}

void generic_slider_panel::disable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(slider), static_cast<QWidget*>(edit),
                       static_cast<QWidget*>(unit)})
        w->setEnabled(false);
}
void generic_slider_panel::enable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(slider), static_cast<QWidget*>(edit),
                       static_cast<QWidget*>(unit)})
        w->setEnabled(true);
}

// ---- radio panel ----

generic_radio_panel::generic_radio_panel(CommonDeviceMainPage* page, QWidget* parent, int type)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {633, 0, 0, nullptr, 0});
    if (type == 1) value = std::make_shared<doviza_powet_state_value_interface>();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The gaps are set by hand: 5 dialog units after the caption, the
    // style's spacing between two buttons.
    row->setSpacing(0);
    caption = new QLabel(this);
    caption->setProperty("dlg_item_id", 3330);
    row->addWidget(caption);
    row->addSpacing(dialog_units_to_pixels_x(this, 5));
    row->addStretch(1);
    if (!value) setEnabled(false);
    OnInitDialog();
}

void generic_radio_panel::OnInitDialog()
{
    // The host's whole width; the row's own minimum (its texts) stands
    // against a narrower host.
    keep_panel_fitted_to_host(*this, 12);
    rebuild_buttons();
}

void generic_radio_panel::rebuild_buttons()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (size_t i = 0; i < std::max(buttons.size(), choices.size()); ++i) {
        if (i >= choices.size()) {
            buttons[i]->hide();
            continue;
        }
        if (i >= buttons.size()) {
            auto* b = new QRadioButton(this);
            b->setObjectName(QStringLiteral("choice_%1").arg(5000 + static_cast<int>(i)));
            b->setProperty("dlg_item_id", 5000 + static_cast<int>(i));
            if (i > 0) {
                const int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
                row->insertSpacing(row->count() - 1, spacing > 0 ? spacing : dialog_units_to_pixels_x(this, 4));
            }
            row->insertWidget(row->count() - 1, b);
            // A click is the user's change: the page is told, so that leaving
            // it asks to apply the choice instead of dropping it unseen.
            connect(b, &QRadioButton::clicked, this, [this] {
                if (!loading_) notify_modified();
            });
            buttons.push_back(b);
        }
        // The button's width is its size hint: the style measures the text
        // with its own indicator, themed or not, so no fixed glyph width is
        // added here.
        buttons[i]->setText(QString::fromStdWString(choices[i].text));
        buttons[i]->show();
    }
}

void generic_radio_panel::load_from_settings(int)
{
    BaseDeviceSettings* settings = begin_load(*this, value.get(), caption);
    if (!settings) return;
    loading_ = true;
    const std::vector<value_choice> now = value->get_choices();
    if (now != choices) {
        choices = now;
        rebuild_buttons();
    }
    const int current = value->get_value(*settings);
    for (size_t i = 0; i < choices.size(); ++i) {
        buttons[i]->setAutoExclusive(false);
        buttons[i]->setChecked(choices[i].value == current);
        buttons[i]->setAutoExclusive(true);
    }
    loading_ = false;
}

bool generic_radio_panel::store_to_settings(int)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!value || !value->is_available() || !settings) return false;
    for (size_t i = 0; i < choices.size() && i < buttons.size(); ++i)
        if (buttons[i]->isChecked()) return value->set_value(*settings, choices[i].value);
    return false;
}

void generic_radio_panel::disable_controls()
{
    caption->setEnabled(false);
    for (QRadioButton* b : buttons) b->setEnabled(false);
}
void generic_radio_panel::enable_controls()
{
    caption->setEnabled(true);
    for (QRadioButton* b : buttons) b->setEnabled(true);
}

void install_generic_value_panels()
{
    panel_variant<generic_slider_panel, 141, 0>::register_factory();
    panel_variant<generic_slider_panel, 142, 1>::register_factory();
    panel_variant<generic_slider_panel, 176, 2>::register_factory();
    panel_variant<generic_slider_panel, 177, 3>::register_factory();
    panel_variant<generic_radio_panel, 145, 1>::register_factory();
}
