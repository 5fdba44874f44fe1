#include "configurator/pages/colour_gear/zero_ten_device_page.h"

#include "configurator/pages/framework/page_lookups.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimer>
#include <QPointer>
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/io/control/cell_families.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/layout_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/layout.h"

namespace zero_ten_device {

namespace {

constexpr uint8_t parameter_bank = 3;

// Bits of a bank-3 cell: get shifts them down, set keeps the cell's other
// bits (0 in a cell not held yet) except those of `cleared`, which a write
// of the field always makes 0.
settings_field bank3_bits(uint8_t cell, uint8_t mask, unsigned shift, uint8_t cleared = 0)
{
    const settings_field whole = bank_field(parameter_bank, cell);
    return {[whole, mask, shift](BaseDeviceSettings& s) -> std::optional<int> {
                const std::optional<int> v = whole.get(s);
                if (!v) return std::nullopt;
                return (*v & mask) >> shift;
            },
            [whole, mask, shift, cleared](BaseDeviceSettings& s, int value) {
                const int old = whole.get(s).value_or(0);
                return whole.set(s, (old & ~(mask | cleared)) | ((value << shift) & mask));
            }};
}

// Cell 6 is "send on change" (bit 7) and the repeat period (bits 0-5); bit 6
// is unused and goes to the device as 0 whichever of the two is written.
// A store leaves the cell as it is while neither row was changed: a cell
// read with bit 6 set would lose that bit of the device's data, a cell
// never read would be written with values nobody saw; a cell read without
// it already holds what a rewrite would give.
constexpr uint8_t repeat_unused_bit = 0x40;

// Cell 8 of the range variant: bit 0 the low-voltage behaviour, the other
// bits of the cell unused and written 0; a bank 3 without the cell shows
// "OFF below 1V" (0). A store leaves the cell as it is while the choice was
// not changed: bits 1-7 read from the device (the list shows bit 0 alone)
// would be lost, and a cell never read would be written; a cell read as 0
// or 1 already holds what a rewrite would give.
settings_field range_low_voltage()
{
    const settings_field whole = bank_field(parameter_bank, 8);
    return {[whole](BaseDeviceSettings& s) -> std::optional<int> {
                const memory_bank_adapter a(parameter_bank, &s);
                if (!a.is_valid() || !a.get_existing_settings_bank()) return std::nullopt;
                return whole.get(s).value_or(0) & 0x01;
            },
            [whole](BaseDeviceSettings& s, int value) { return whole.set(s, value & 0x01); }};
}

// Cells 9 and 10, the DALI level range of the output: a range to 100 %
// (upper level 254) is its lower level; any other pair is the value
// 0xC0000000 | upper << 8 | lower, which writes both back as they are.
// The list has no choice only while the cells were never read (the panel is
// then disabled): a store then writes nothing, not the 3 %-100 % range, so
// that no range the device does not hold is sent in place of its own. The
// same holds for the input function and the low-voltage behaviour: with
// nothing chosen their bits are not written.
constexpr int custom_range_flags = static_cast<int>(0xC0000000u);

settings_field output_function()
{
    const settings_field lower = bank_field(parameter_bank, 9), upper = bank_field(parameter_bank, 10);
    return {[lower, upper](BaseDeviceSettings& s) -> std::optional<int> {
                const std::optional<int> lo = lower.get(s), hi = upper.get(s);
                if (!lo || !hi) return std::nullopt;
                if (*hi == 254) return *lo;
                return custom_range_flags | *hi << 8 | *lo;
            },
            [lower, upper](BaseDeviceSettings& s, int value) {
                const bool custom = (static_cast<uint32_t>(value) & 0xC0000000u) != 0;
                return lower.set(s, value & 0xFF) && upper.set(s, custom ? (value >> 8) & 0xFF : 254);
            }};
}

// Cell 5: 0..15 a fade time, 255 none; 16..254 are no value of the cell.
// A store leaves the cell as it is while the fade row was not changed: a
// read 16..254 (shown as no value) would be lost as 0xFF, and a cell never
// read would be written; a cell read as 0..15 or 255 already holds what a
// rewrite would give.
settings_field fade_time()
{
    const settings_field whole = bank_field(parameter_bank, 5);
    return {[whole](BaseDeviceSettings& s) -> std::optional<int> {
                const std::optional<int> v = whole.get(s);
                if (!v || (*v > 15 && *v != 255)) return std::nullopt;
                return *v;
            },
            whole.set};
}

// The converter's texts of the program's two-language table, in the
// profile's language.
std::wstring text(uint16_t id) { return get_localized_text(id, settings().language_id); }

// The two choices of the input-function, output-function and low-voltage
// lists: {text id, item data}.
constexpr std::array<text_id_item, 2> input_function_items{{{182, 0}, {183, 1}}};
constexpr std::array<text_id_item, 2> output_function_items{{{331, 126}, {183, 170}}};
constexpr std::array<text_id_item, 2> low_voltage_items{{{185, 0}, {186, 1}}};

std::vector<std::pair<int, std::wstring>> choices_of(const std::array<text_id_item, 2>& items)
{
    std::vector<std::pair<int, std::wstring>> choices;
    for (const text_id_item& item : items) choices.emplace_back(item.data, text(static_cast<uint16_t>(item.text_id)));
    return choices;
}

// The list's two choices again from their texts, in the profile's
// language of this moment; the choice shown stays.
void refill_choices(QWidget* control, const std::array<text_id_item, 2>& items)
{
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        const QSignalBlocker quiet(combo);
        fill_combo_from_text_ids(*combo, items);
    }
}

std::vector<std::pair<int, std::wstring>> fade_choices()
{
    static constexpr double seconds[] = {0, 0.7, 1.0, 1.4, 2.0, 2.8, 4.0, 5.7, 8.0, 11.3, 16.0, 22.6, 32.0, 45.3, 64.0, 90.5};
    std::vector<std::pair<int, std::wstring>> choices;
    const std::wstring pattern = text(188);  // "[{:>2d}] {:>10.1f} sec"
    for (int i = 0; i < 16; ++i) choices.emplace_back(i, fmt::format(fmt::runtime(pattern), i, seconds[i]));
    return choices;
}

int product_code_of(const DeviceSubpageInterface& panel)
{
    const std::shared_ptr<CDALIDevice> device = panel.get_device();
    return device ? device->type : 0;
}

// The input-function variant lets the input function and the low-voltage
// behaviour be changed only from the firmware that offers it (feature
// 153); before, both show what the device holds and are not written.
bool input_settings_editable(const DeviceSubpageInterface& panel)
{
    return device_ptr_supports_feature(panel.get_device(), 153);
}

// The converter's own settings of the page's device; null without a device
// or with settings of another class.
C0_10V_DALI2_DeviceSettings* converter_settings(const DeviceSubpageInterface& panel)
{
    if (!panel.get_device()) return nullptr;
    return dynamic_cast<C0_10V_DALI2_DeviceSettings*>(panel.get_device_settings());
}

// Panels 170-175: bank 3 of the converter's own settings. Without the
// page's device or with settings of another class they show nothing, take
// no edit and refuse the store. Their captions are enabled and disabled
// with their controls. Panels 170-173 are a third of the host's width and
// 41 dialog units high; 174 a third and 175 two thirds, 49 high.
class converter_panel : public binding_panel {
public:
    converter_panel(CommonDeviceMainPage* page, QWidget* parent, std::wstring title, std::vector<control_binding> rows,
                    int width_code, int height_units, std::vector<binding_check> checks = {})
        : binding_panel(page, parent, std::move(title), std::move(rows), std::move(checks))
    {
        setFixedHeight(dialog_units_to_pixels_y(this, height_units));
        keep_panel_fitted_to_host(*this, width_code);
    }
    void load_from_settings(int context) override
    {
        binding_panel::load_from_settings(context);
        if (!bound_settings()) disable_controls();
    }
    bool store_to_settings(int context) override
    {
        if (!bound_settings()) return false;
        return binding_panel::store_to_settings(context);
    }
    void disable_controls() override
    {
        binding_panel::disable_controls();
        enable_captions(false);
    }
    void enable_controls() override
    {
        binding_panel::enable_controls();
        enable_captions(true);
    }

protected:
    BaseDeviceSettings* bound_settings() const override { return converter_settings(*this); }
    // The dialog item id of a row's control and of its caption.
    void set_row_ids(const std::string& row, int control_id, int caption_id)
    {
        if (QWidget* c = control(row)) c->setProperty("dlg_item_id", control_id);
        if (auto* caption = findChild<QLabel*>(QString::fromStdString(row + "_label")))
            caption->setProperty("dlg_item_id", caption_id);
    }
    // The row's caption (or the check box in its place) over its control,
    // both as wide as the panel: a third of the host leaves no room for
    // the two side by side.
    void stack_caption_over_control(const std::string& row)
    {
        QWidget* c = control(row);
        auto* grid = c ? qobject_cast<QGridLayout*>(c->parentWidget()->layout()) : nullptr;
        if (!grid) return;
        std::vector<std::pair<QWidget*, int>> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int at_row = 0, at_column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &at_row, &at_column, &rows, &columns);
            if (QWidget* w = grid->itemAt(i)->widget()) cells.emplace_back(w, at_column);
        }
        for (const auto& [w, column] : cells) grid->removeWidget(w);
        for (const auto& [w, column] : cells) grid->addWidget(w, column, 0);
        grid->setColumnStretch(0, 1);
        grid->setRowStretch(2, 1);
        // These panels show no frame: their untitled box is drawn flat, the
        // caption stands 4 dialog units below the top, the combo directly
        // under it, both 5 dialog units in from either side (a frame's
        // margins left the combo no room in the panel's 41 units). The
        // grid's margins give the centred column of two, and keep it so
        // whenever the host resizes the panel.
        if (auto* box = qobject_cast<QGroupBox*>(c->parentWidget())) box->setFlat(true);
        const int side = dialog_units_to_pixels_x(this, 5);
        grid->setContentsMargins(side, dialog_units_to_pixels_y(this, 4), side, 0);
        grid->setVerticalSpacing(0);
    }

private:
    void enable_captions(bool on)
    {
        for (QLabel* caption : findChildren<QLabel*>())
            if (caption->objectName().endsWith("_label") || caption->objectName().endsWith("_unit"))
                caption->setEnabled(on);
    }
};

// Panels 170 and 172: one choice of bank 3. Where the firmware gate
// applies (feature 153; the input-function variant), whether the choice
// can be changed is asked of the device at every load and store: before
// the feature the combo shows what the device holds and nothing is written.
class input_setting_panel : public converter_panel {
public:
    input_setting_panel(CommonDeviceMainPage* page, QWidget* parent, control_binding row,
                        const std::array<text_id_item, 2>& items)
        : converter_panel(page, parent, L"", {row}, 4, 41), name_(row.name), items_(items)
    {
        stack_caption_over_control(name_);
        // Label 3365 over combo 3366.
        set_row_ids(name_, 3366, 3365);
    }
    void load_from_settings(int context) override
    {
        editable_ = editable();
        refill_choices(control(name_), items_);
        converter_panel::load_from_settings(context);
        // Without the cell there is nothing to change.
        if (control_value(name_))
            enable_controls();
        else
            disable_controls();
    }
    // Enabled, the combo still stays shut before the feature: a choice
    // made there would not be written, and the user would think it was.
    void enable_controls() override
    {
        converter_panel::enable_controls();
        control(name_)->setEnabled(editable_);
    }
    bool store_to_settings(int context) override
    {
        // Before the feature nothing is written.
        if (!editable() && bound_settings()) return true;
        return converter_panel::store_to_settings(context);
    }

protected:
    // Whether the firmware gate applies to the choice.
    virtual bool gated() const { return true; }

private:
    bool editable() const { return !gated() || input_settings_editable(*this); }

    std::string name_;
    std::array<text_id_item, 2> items_;
    bool editable_ = false;
};

// Panel 170: the input function, cell 7 bit 0 ("1%-100%" / "10%-100%
// conversion"), changeable from feature 153.
class input_function_panel : public input_setting_panel {
public:
    input_function_panel(CommonDeviceMainPage* page, QWidget* parent)
        : input_setting_panel(page, parent,
                              choice_row("input_function", text(184), bank3_bits(7, 0x01, 0),
                                         choices_of(input_function_items)),
                              input_function_items)
    {
    }
};

// Panel 172: the behaviour below 1 V ("OFF below 1V" / "Min below 1V"):
// cell 8 bit 0 on the range variant (always changeable), else cell 7 bit 1
// from feature 153. The page is kept for the next device of its kind, and
// with it this panel: the variant is that of the device shown at each load
// and store, so that a range converter shown after an input converter is
// not read or written in the other's cell.
class low_voltage_behavior_panel : public input_setting_panel {
public:
    low_voltage_behavior_panel(CommonDeviceMainPage* page, QWidget* parent)
        : low_voltage_behavior_panel(page, parent, std::make_shared<bool>(false))
    {
    }
    void load_from_settings(int context) override
    {
        follow_device();
        input_setting_panel::load_from_settings(context);
    }
    bool store_to_settings(int context) override
    {
        follow_device();
        return input_setting_panel::store_to_settings(context);
    }

protected:
    bool gated() const override { return !*range_variant_; }

private:
    low_voltage_behavior_panel(CommonDeviceMainPage* page, QWidget* parent, std::shared_ptr<bool> range_variant)
        : input_setting_panel(page, parent,
                              choice_row("low_voltage", text(187), low_voltage_of(range_variant),
                                         choices_of(low_voltage_items)),
                              low_voltage_items),
          range_variant_(std::move(range_variant))
    {
    }
    static settings_field low_voltage_of(const std::shared_ptr<const bool>& range_variant)
    {
        const settings_field range = range_low_voltage(), input = bank3_bits(7, 0x02, 1);
        return {[range_variant, range, input](BaseDeviceSettings& s) {
                    return *range_variant ? range.get(s) : input.get(s);
                },
                [range_variant, range, input](BaseDeviceSettings& s, int value) {
                    return *range_variant ? range.set(s, value) : input.set(s, value);
                }};
    }
    void follow_device() { *range_variant_ = product_code_of(*this) == range_variant_type; }

    std::shared_ptr<bool> range_variant_;
};

// Panels 174 and 175: check box 3383 "send on change" (bit 7) and the
// repetition, check box 3071 with the period edit and its label (bits 0-5,
// the edit empty for none); edit and label are usable while 3071 is
// checked, and clearing it stores no repetition.
class c0_10v_dali_activation_rpt_panel : public converter_panel {
public:
    struct state {
        QCheckBox* repeat = nullptr;
        QLineEdit* period = nullptr;
    };

    c0_10v_dali_activation_rpt_panel(CommonDeviceMainPage* page, QWidget* parent, std::vector<control_binding> rows,
                      std::shared_ptr<state> shared, int width_code)
        : converter_panel(page, parent, L"DALI Ausgabe", std::move(rows), width_code, 49,
                          {[shared](const std::map<std::string, int>&) -> std::wstring {
                              // Repetition ticked with no period: no number.
                              if (shared->repeat && shared->repeat->isChecked() && shared->period &&
                                  shared->period->text().trimmed().isEmpty())
                                  return text(191);
                              return {};
                          }}),
          shared_(std::move(shared))
    {
        shared_->period = static_cast<QLineEdit*>(control("repeat_period"));
        shared_->repeat = new QCheckBox(this);
        shared_->repeat->setObjectName("repeat");
        put_check_on_caption(*this, "repeat_period", shared_->repeat, check_place::instead_of_caption);
        // Group box 1602; its controls are placed by lay_out_line whenever
        // the box's size changes, not by a grid.
        // The box fills the panel but for 4 dialog units on each side.
        if (QLayout* outer = layout()) {
            const int g = dialog_units_to_pixels_x(this, 4), v = dialog_units_to_pixels_y(this, 4);
            outer->setContentsMargins(g, v, g, v);
        }
        box_ = findChild<QGroupBox*>();
        if (box_) {
            box_->setProperty("dlg_item_id", 1602);
            delete box_->layout();
            // The panel's layout asks the box again: without its grid it
            // needs no more width than its title.
            box_->updateGeometry();
            box_->installEventFilter(this);
        }
        if (QWidget* on_change = control("send_on_change")) on_change->setProperty("dlg_item_id", 3383);
        shared_->repeat->setProperty("dlg_item_id", 3071);
        if (QWidget* period = control("repeat_period")) period->setProperty("dlg_item_id", 3385);
        if (QLabel* label = period_label()) label->setProperty("dlg_item_id", 3314);
        connect(shared_->repeat, &QCheckBox::clicked, this, [this](bool on) {
            QLineEdit* edit = shared_->period;
            if (!on) edit->clear();
            follow_repeat();
            // The period row takes the change: cleared, it stores no repetition.
            emit edit->textEdited(edit->text());
            if (on) edit->setFocus();
        });
        // The repetition box and the edit keep the size they ask for where
        // the line does not share its width out to them.
        for (QWidget* w : {static_cast<QWidget*>(shared_->repeat), static_cast<QWidget*>(shared_->period)})
            w->resize(std::min(w->sizeHint().width(), w->maximumWidth()), w->sizeHint().height());
        weighted_ = width_code != 8;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == box_ && event->type() == QEvent::Resize) lay_out_line();
        return converter_panel::eventFilter(watched, event);
    }
    void load_from_settings(int context) override
    {
        converter_panel::load_from_settings(context);
        BaseDeviceSettings* s = bound_settings();
        const std::optional<int> period = s ? bank3_bits(6, 0x3F, 0).get(*s) : std::nullopt;
        shared_->repeat->setChecked(period.value_or(0) != 0);
        shared_->repeat->setEnabled(period.has_value());
        // Both boxes share cell 6: without it neither shows a state nor
        // takes a click.
        if (auto* on_change = qobject_cast<QCheckBox*>(control("send_on_change"))) {
            if (!period) {
                const QSignalBlocker quiet(on_change);
                on_change->setTristate(false);
                on_change->setChecked(false);
            }
            on_change->setEnabled(period.has_value());
        }
        follow_repeat();
    }
    void disable_controls() override
    {
        converter_panel::disable_controls();
        shared_->repeat->setEnabled(false);
        follow_repeat();
    }
    // Enabling keeps the box rule: an open period edit beside a cleared
    // repetition box would take a number that is never stored.
    void enable_controls() override
    {
        converter_panel::enable_controls();
        shared_->repeat->setEnabled(true);
        follow_repeat();
    }

private:
    // One line in the lower half of the box's content (5 dialog units in
    // from either side): the repetition 3071, the period edit 3385 and the
    // period's label 3314, centred on the line; the third-wide panel shares
    // the line's free width 3 : 1 between box and edit, the two-thirds one
    // keeps their widths. "Send on change" 3383, as wide as its text and
    // glyph plus 4 dialog units each side, stands 4 dialog units above
    // 3071, their left edges in line.
    void lay_out_line()
    {
        QWidget* on_change = control("send_on_change");
        if (!box_ || !on_change) return;
        const int glyph = check_box_glyph_width(on_change);
        fit_dlg_item_width_to_text(on_change, glyph + 2 * dialog_units_to_pixels_x(this, 4));
        if (QLabel* label = period_label()) fit_dlg_item_width_to_text(label, 2);
        layout_rect area = group_box_content_rect(box_, true);
        // The box's own coordinates: its controls are its children.
        const int dx = box_->x(), dy = box_->y();
        area = {area.left - dx, area.top - dy, area.right - dx, area.bottom - dy};
        const int side = dialog_units_to_pixels_x(this, 5);
        area.left += side;
        area.right -= side;
        area.top = (area.top + area.bottom) / 2;
        constexpr uint32_t centred = 0x20u << 16;
        const uint32_t box_weight = weighted_ ? 3 : 0, edit_weight = weighted_ ? 1 : 0;
        layout_row_of_3(box_, {{{centred | box_weight, 0, 3071}, {centred | edit_weight, 0, 3385}, {centred, 0, 3314}}},
                        area);
        const uint32_t gap = static_cast<uint32_t>(std::clamp(dialog_units_to_pixels_y(this, 4), 0, 255));
        place_dlg_item_at_item(nullptr, box_, 3071, 3383, 0x81u | gap << 24);
    }
    void follow_repeat()
    {
        const bool on = shared_->repeat->isChecked() && shared_->repeat->isEnabled();
        shared_->period->setEnabled(on);
        if (QLabel* label = period_label()) label->setEnabled(on);
    }
    QLabel* period_label() const { return findChild<QLabel*>("repeat_period_unit"); }
    std::shared_ptr<state> shared_;
    QGroupBox* box_ = nullptr;
    bool weighted_ = true;
};

binding_panel* repeat_panel(CommonDeviceMainPage* page, QWidget* parent, bool range_variant)
{
    auto shared = std::make_shared<c0_10v_dali_activation_rpt_panel::state>();
    // The period's text stands after its edit (the caption's place holds
    // the repetition box); the caption keeps it for the row's messages.
    const std::wstring period_text = L"Repeat period [s] (0: none)";
    control_binding period =
        number_row("repeat_period", period_text, bank3_bits(6, 0x3F, 0, repeat_unused_bit), 0, 63);
    period.unit = period_text;
    period.invalid_text = text(191);
    period.range_text = text(190);
    // No repetition shows an empty edit and stores 0.
    period.format = [](int v) { return v == 0 ? std::wstring() : std::to_wstring(v); };
    // Digits only, as every number window of the program reads them: the
    // edit's own text, blanks around the number included, is checked (the
    // text given here is trimmed); leading zeros count for nothing, and any
    // number that fits 32 bits is a number (one above 63 is out of range).
    const std::weak_ptr<c0_10v_dali_activation_rpt_panel::state> edit_of = shared;
    period.parse = [edit_of](const std::wstring& trimmed) -> std::optional<int> {
        const std::shared_ptr<c0_10v_dali_activation_rpt_panel::state> st = edit_of.lock();
        uint32_t v = 0;
        const bool number = st && st->period ? get_window_uint(st->period, &v) : parse_wstring_uint(trimmed, &v);
        if (!number) return std::nullopt;
        return static_cast<int>(std::min<uint32_t>(v, INT32_MAX));
    };
    period.empty_value = 0;
    // A click on "send on change" marks the panel modified like any other
    // entry: only the rows the user changed are stored, so an unmarked
    // click would be lost at the next store.
    std::vector<control_binding> rows = {
        check_row("send_on_change", range_variant ? text(333) : L"on value change",
                  bank3_bits(6, 0x80, 7, repeat_unused_bit)),
        std::move(period),
    };
    return new c0_10v_dali_activation_rpt_panel(page, parent, std::move(rows), std::move(shared), range_variant ? 8 : 4);
}

// Panel 173: check box 3234 (text 189) with the fade-time combo; the box
// cleared is no fade time (cell 5 = 255), the combo then empty and
// disabled; ticked, the combo offers the 16 fade times from the first.
class c0_10v_dali_fade_time_panel : public converter_panel {
public:
    c0_10v_dali_fade_time_panel(CommonDeviceMainPage* page, QWidget* parent)
        : converter_panel(page, parent, L"", {fade_row()}, 4, 41)
    {
        combo_ = static_cast<QComboBox*>(control("fade_time"));
        check_ = new QCheckBox(QString::fromStdWString(text(189)), this);
        check_->setObjectName("fade_time_enabled");
        // Check box 3234 over combo 3235.
        check_->setProperty("dlg_item_id", 3234);
        combo_->setProperty("dlg_item_id", 3235);
        put_check_on_caption(*this, "fade_time", check_, check_place::instead_of_caption);
        stack_caption_over_control("fade_time");
        // The click marks the panel modified through the combo's row: only
        // the rows the user changed are stored, so an unmarked click would
        // be lost at the next store.
        connect(check_, &QCheckBox::clicked, this, [this](bool on) {
            const int index = on ? 0 : -1;
            combo_->setCurrentIndex(index);
            emit combo_->activated(index);
            follow_check();
        });
    }
    void load_from_settings(int context) override
    {
        converter_panel::load_from_settings(context);
        BaseDeviceSettings* s = bound_settings();
        const std::optional<int> v = s ? fade_time().get(*s) : std::nullopt;
        check_->setChecked(v && *v != 255);
        check_->setEnabled(v.has_value());
        follow_check();
    }
    void disable_controls() override
    {
        converter_panel::disable_controls();
        check_->setEnabled(false);
    }
    // Enabling keeps the box rule: with the box cleared the combo's choice
    // would be stored as no fade time.
    void enable_controls() override
    {
        converter_panel::enable_controls();
        check_->setEnabled(true);
        follow_check();
    }

private:
    // The 16 fade times, item data the index; a list without a choice (the
    // box cleared, or ticked with none picked) stores no fade time, 255.
    static control_binding fade_row()
    {
        control_binding row = choice_row("fade_time", text(189), fade_time(), fade_choices());
        row.empty_value = 255;
        return row;
    }
    void follow_check()
    {
        combo_->setEnabled(check_->isChecked() && check_->isEnabled());
        if (!check_->isChecked()) combo_->setCurrentIndex(-1);
    }
    QComboBox* combo_ = nullptr;
    QCheckBox* check_ = nullptr;
};

// Panel 171: the standard ranges 3 %-100 % and 10 %-100 %, and the range
// the device holds when it is another one, as an entry of its own
// ("{lower}%-{upper}% conversion", whole percent of both levels).
class output_function_panel : public converter_panel {
public:
    output_function_panel(CommonDeviceMainPage* page, QWidget* parent)
        : converter_panel(page, parent, L"",
                          {choice_row("output_function", text(334), output_function(), choices_of(output_function_items))},
                          4, 41)
    {
        stack_caption_over_control("output_function");
        // Label 3365 over combo 3366.
        set_row_ids("output_function", 3366, 3365);
    }
    void load_from_settings(int context) override
    {
        auto* combo = qobject_cast<QComboBox*>(control("output_function"));
        std::optional<int> value;
        if (combo) {
            refill_choices(combo, output_function_items);
            BaseDeviceSettings* s = bound_settings();
            value = s ? output_function().get(*s) : std::nullopt;
            if (value && combo->findData(*value) < 0) {
                const int lo = *value & 0xFF;
                const int hi = (static_cast<uint32_t>(*value) & 0xC0000000u) ? (*value >> 8) & 0xFF : 254;
                // The page helper's percentages: MASK (255) as the upper level
                // is 0 %.
                const auto percent = [](int level) {
                    return static_cast<int>(std::round(arc_power_to_percent(static_cast<uint8_t>(level))));
                };
                const std::wstring entry = fmt::format(fmt::runtime(text(332)), percent(lo), percent(hi));
                // A pair whose percentages are a standard range's shows that range.
                const bool standard = percent(hi) == 100 && (percent(lo) == 3 || percent(lo) == 10);
                if (!standard) combo->addItem(QString::fromStdWString(entry), *value);
            }
        }
        converter_panel::load_from_settings(context);
        // Without cells 9 and 10 there is no range to change.
        if (value)
            enable_controls();
        else
            disable_controls();
    }
};

}  // namespace

std::pair<int, int> decode_destination(uint8_t b)
{
    if (!(b & 0x80)) return {2, (b >> 1) & 0x3F};
    if (b < 0xA0) return {1, (b >> 1) & 0x0F};
    return {0, 0};
}

uint8_t encode_destination(int kind, int number)
{
    if (kind == 1) return static_cast<uint8_t>(0x80 | (number & 0x0F) << 1);
    if (kind == 2) return static_cast<uint8_t>((number & 0x3F) << 1);
    return 0xFE;
}

std::wstring voltage_text(std::optional<uint16_t> millivolts)
{
    if (!millivolts) return L"–";
    wchar_t text[32];
    std::swprintf(text, 32, L"%.2f V", *millivolts / 1000.0);
    return text;
}

std::vector<panel_entry> panel_list(int product_code)
{
    if (product_code == range_variant_type)
        return {{169, 0x000A}, {171, 0x800B}, {172, 0x000C}, {173, 0x000D}, {175, 0x0014}};
    return {{169, 0x000A}, {170, 0x800B}, {172, 0x000C}, {173, 0x000D},
            {176, 0x000F}, {177, 0x0010}, {178, 0x0012}, {174, 0x0014}};
}

}  // namespace zero_ten_device

c0_10v_properties_page::c0_10v_properties_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    // Dialog 491: an empty 414 x 128 dialog in 9-point "Segoe UI".
    apply_dialog_template(this, {491, 414, 128, L"Segoe UI", 9});
    subpage_id = zero_ten_device::tab_page_id;
}

void c0_10v_properties_page::get_panel_list(std::vector<panel_entry>& list)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    for (const panel_entry& e : zero_ten_device::panel_list(device->type)) list.push_back(e);
}

// ---- destination ----

namespace {

// Bank 3 of the page's edit copy when it is the converter's settings; null
// otherwise (or when the bank is missing and create is false).
DALI2MemoryBank* destination_bank(const DeviceSubpageInterface& panel, bool create)
{
    C0_10V_DALI2_DeviceSettings* s = zero_ten_device::converter_settings(panel);
    if (!s) return nullptr;
    const memory_bank_adapter a(zero_ten_device::parameter_bank, s);
    if (!a.is_valid()) return nullptr;
    return a.get_settings_bank(create);
}

}  // namespace

c0_10v_dest_addr_panel::c0_10v_dest_addr_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    // The box fills the panel but for 4 dialog units on each side.
    const int g = dialog_units_to_pixels_x(this, 4), v = dialog_units_to_pixels_y(this, 4);
    outer->setContentsMargins(g, v, g, v);
    auto* box = new QGroupBox(QString::fromStdWString(page_text(435, L"Zieladresse:")), this);
    box->setObjectName("1602");
    box->setProperty("dlg_item_id", 1602);
    outer->addWidget(box);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    rows = new dali_generic_prim_sec_panel(box);
    rows->create_rows(1, destination_choices(destination_list_id::interface_0_10v), -1, 7, 13, get_device());
    if (const std::shared_ptr<CDALINetwork> network = get_network()) rows->row(0)->set_network(network);
    inner->addWidget(rows);
    // Two thirds of the host's width.
    keep_panel_fitted_to_host(*this, 8);
}

void c0_10v_dest_addr_panel::on_child_modified(intptr_t, intptr_t)
{
    mark_modified(true);
    rows->enable_rows();
    rows->refresh_rows();
}

void c0_10v_dest_addr_panel::update_device_view() { rows->refresh_rows(); }

void c0_10v_dest_addr_panel::load_from_settings(int)
{
    const DALI2MemoryBank* bank = destination_bank(*this, false);
    if (!bank || !(*bank)[4]) {
        rows->set_row_values({{-1, -1}});
        disable_controls();
        return;
    }
    enable_controls();
    const auto [kind, number] = zero_ten_device::decode_destination((*bank)[4].value());
    rows->set_row_values({{number, kind}});
}

bool c0_10v_dest_addr_panel::store_to_settings(int)
{
    if (!zero_ten_device::converter_settings(*this)) return false;
    std::vector<destination_row_value> values;
    if (!rows->get_row_values(values) || values.empty()) return false;
    const destination_row_value chosen = values.front();
    // Nothing chosen: the device's destination was never read. Writing the
    // broadcast byte then would make the device send to all gear, which the
    // user never chose; the cell is left as the device holds it.
    if (chosen.kind < 0) return true;
    // A group or an address without its number would be encoded from -1 as
    // group 15 or address 63: a destination the user never chose. Refused.
    if ((chosen.kind == 1 || chosen.kind == 2) && chosen.number < 0) {
        if (parent_page)
            parent_page->add_store_error(chosen.kind == 1 ? L"Choose the group the commands are sent to."
                                                          : L"Choose the address the commands are sent to.");
        return false;
    }
    DALI2MemoryBank* bank = destination_bank(*this, true);
    if (!bank) return false;
    (*bank)[4] = zero_ten_device::encode_destination(chosen.kind, chosen.number);
    return true;
}

void c0_10v_dest_addr_panel::disable_controls() { rows->disable_rows(); }
void c0_10v_dest_addr_panel::enable_controls() { rows->enable_rows(); }

// ---- actual values ----

c0_10v_dali2_act_values_panel::c0_10v_dali2_act_values_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    // The controls sit on the panel over the group box, as dialog 654 has
    // them; lay_out_rows places them whenever the panel's size changes.
    box = new QGroupBox("Aktuelle Werte", this);
    const auto id = [](QWidget* w, int value) {
        w->setProperty("dlg_item_id", value);
        return w;
    };
    const auto read_only = [this, &id](const char* name, int item) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setMinimumWidth(0);
        e->resize(e->sizeHint());
        id(e, item);
        return e;
    };
    const auto label = [this, &id](const char* text, int item, bool right) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        if (right) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->adjustSize();
        id(l, item);
        return l;
    };
    id(box, 1602);
    label("Aktuelle Eingangsspannung:", 3315, true);
    voltage_edit = read_only("input_voltage", 3390);
    label("V", 3314, false);
    label("Aktuelles Lichtlevel:", 3316, true);
    level_edit = read_only("actual_level", 3391);
    label("%", 3317, false);
    label("DAP:", 1694, true);
    dap_edit = read_only("dap_level", 3392);
    poll_box = new QCheckBox("poll", this);
    poll_box->setObjectName("poll");
    poll_box->adjustSize();
    id(poll_box, 1585);
    // Dialog 654 (394 x 74 dialog units), then fitted to its host. The
    // panel has nothing to do when its window is enabled or disabled: the
    // values are read-only and the poll box follows the window as any child.
    apply_dialog_template(this, {654, 394, 74});
    // 49 dialog units high, eight twelfths of the host's width.
    setFixedHeight(dialog_units_to_pixels_y(this, 49));
    fit_panel_width(8, 1602);
    // The step at once when the task starts, then a second after each one
    // ended; no stop action.
    task = std::make_unique<periodic_task>([this] { poll(); }, std::function<void()>{}, 1000);
    connect(poll_box, &QCheckBox::toggled, this, [this] { update_polling(); });
    lay_out_rows();
}

c0_10v_dali2_act_values_panel::~c0_10v_dali2_act_values_panel()
{
    // The worker is joined before the panel's controls go.
    if (task) task->stop();
}

void c0_10v_dali2_act_values_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    lay_out_rows();
}

void c0_10v_dali2_act_values_panel::lay_out_rows()
{
    if (!box) return;
    // The box fills the panel but for 4 dialog units on each side.
    fill_panel_with_control(1602, 4);
    // Below the box's whole caption; "poll" in its top right corner.
    layout_rect area = group_box_content_rect(box, true);
    place_dlg_item_in_corner(area, poll_box, true, true);
    const int inset = dialog_units_to_pixels_x(this, 5);
    area.left += inset;
    area.right -= inset;
    const int half = area.height() / 2;
    const layout_rect upper{area.left, area.top, area.right, area.top + half};
    const layout_rect lower{upper.left, upper.bottom, upper.right, upper.bottom + half};
    constexpr uint32_t centred = 0x20u << 16;
    layout_row_of_4(this, {{{centred | 3, 0, 3315}, {centred | 1, dialog_units(4), 3390}, {centred, 2, 3314},
                            {2, dialog_units(4), layout_spacer}}},
                    upper);
    layout_row_of_5(this, {{{centred | 3, 0, 3316}, {centred | 1, dialog_units(4), 3391}, {centred, 2, 3317},
                            {centred | 1, dialog_units(4), 1694}, {centred | 1, 2, 3392}}},
                    lower);
}

void c0_10v_dali2_act_values_panel::load_from_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    if (!dynamic_cast<C0_10V_DALI2_DeviceSettings*>(s)) return;
    const memory_bank_adapter a(3, s);
    const DALI2MemoryBank* b = a.is_valid() ? a.get_existing_settings_bank() : nullptr;
    if (!b) return;
    const optional_byte level = (*b)[20], low = (*b)[49], high = (*b)[50];
    if (level) {
        level_edit->setText(QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(level.value(), false)));
        dap_edit->setText(QString::number(level.value()));
    }
    if (low && high) {
        const unsigned millivolts = high.value() << 8 | low.value();
        // Two significant digits in the standard general notation (as
        // printf's "%.2g"): 4.56 V is "4.6", 0.106 V "0.11". That notation
        // keeps the fixed form while the exponent is below the precision, so
        // 10 V shows "10"; "1e+01" would be one significant digit.
        voltage_edit->setText(QString::fromStdString(fmt::format("{:.2}", millivolts / 1000.0)));
    }
}

void c0_10v_dali2_act_values_panel::set_active(bool on)
{
    active_ = on;
    update_polling();
}

void c0_10v_dali2_act_values_panel::show(bool on)
{
    DeviceSubpageInterface::show(on);
    // The page is active while another of its tabs is shown: the tab's
    // modular page hides its panels then, and a reload lays them out (shows
    // them) while the modular page itself stays hidden.
    const QWidget* host = parentWidget();
    on_hidden_tab_ = !on || (host && host->isHidden());
    update_polling();
}

bool c0_10v_dali2_act_values_panel::polling_wanted() const
{
    // The device is asked only while the user wants it and the panel shows.
    return active_ && !on_hidden_tab_ && poll_box->isChecked();
}

bool c0_10v_dali2_act_values_panel::polling() const { return task && task->is_running(); }

void c0_10v_dali2_act_values_panel::update_polling()
{
    if (!polling_wanted()) {
        task->stop();
        return;
    }
    if (!task->is_running()) task->start();
}

void c0_10v_dali2_act_values_panel::poll()
{
    // The firmware update owns the bus while its dialog is open.
    if (firmware_dialog_open()) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    // A bus held by another operation is waited for up to a second (the
    // token is tried every 10 ms); still held, this step reads nothing.
    DALIMemoryBank image(3);
    {
        io_operation_lock token(*device, "Polling actual values");
        if (!token) return;
        if (!read_c0_10v_actual_values(*device, image)) return;
    }
    // The settings the other panels edit take the cells on the panel's own
    // thread; the stop in the destructor joins this step before the panel
    // goes, so the panel still exists while it posts.
    const QPointer<c0_10v_dali2_act_values_panel> self(this);
    QMetaObject::invokeMethod(
        qApp, [self, image] {
            if (self) self->take_actual_values(image);
        },
        Qt::QueuedConnection);
}

void c0_10v_dali2_act_values_panel::take_actual_values(const DALIMemoryBank& image)
{
    BaseDeviceSettings* s = get_device_settings();
    const memory_bank_adapter a(3, s);
    DALI2MemoryBank* b = s && a.is_valid() ? a.get_settings_bank(true) : nullptr;
    if (!b) return;
    // The device's own settings hold them too, so that the network file
    // keeps the values last polled, not those of the last read.
    const std::shared_ptr<CDALIDevice> device = get_device();
    auto* own = device ? dynamic_cast<C0_10V_DALI2_DeviceSettings*>(device->settings.get()) : nullptr;
    for (size_t c : {20, 49, 50})
        if (image[c]) {
            (*b)[c] = image[c].value();
            if (own && own != s) own->get_memory_bank(3)[c] = image[c].value();
        }
    load_from_settings(0);
}

// ---- registrations ----

void install_zero_ten_device_page()
{
    using namespace zero_ten_device;
    register_tab_page_factory(tab_page_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new c0_10v_properties_page(page, page->panel_area());
    });
    // Each panel is made from its dialog template (the template's id; the
    // panel sizes itself to its host). The panels of bank 3 are binding
    // panels, whose rows load and store their cells, so one factory list
    // stands in for a registering base per class; 174 and 175 differ only
    // in their width and share one class.
    const auto panel = [](unsigned id, int template_id, auto make) {
        register_panel_factory(id, [id, template_id, make](base_modular_device_panel* m) -> DeviceSubpageInterface* {
            DeviceSubpageInterface* p = make(m);
            p->registry_id = id;
            apply_dialog_template(dynamic_cast<QWidget*>(p), {template_id});
            return p;
        });
    };
    panel(169, 526, [](base_modular_device_panel* m) { return new c0_10v_dest_addr_panel(m->parent_page, m); });
    panel(170, 640, [](base_modular_device_panel* m) { return new input_function_panel(m->parent_page, m); });
    panel(171, 640, [](base_modular_device_panel* m) { return new output_function_panel(m->parent_page, m); });
    panel(172, 640, [](base_modular_device_panel* m) {
        return new low_voltage_behavior_panel(m->parent_page, m);
    });
    panel(173, 614, [](base_modular_device_panel* m) {
        return new c0_10v_dali_fade_time_panel(m->parent_page, m);
    });
    panel(174, 646, [](base_modular_device_panel* m) { return repeat_panel(m->parent_page, m, false); });
    panel(175, 646, [](base_modular_device_panel* m) { return repeat_panel(m->parent_page, m, true); });
    panel(178, 654, [](base_modular_device_panel* m) { return new c0_10v_dali2_act_values_panel(m->parent_page, m); });
}
