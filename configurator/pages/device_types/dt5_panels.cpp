/*
 * Shows and edits the DT5 part of a device's settings through small panels that a modular tab page
 * assembles. On load a panel copies values from the settings into its widgets, on store it copies
 * them back, and neither sends anything on the bus. The helpers at the top look up the DT5
 * settings and the extension adapter afresh on each call, and the panels treat a null or empty
 * result as "nothing to show or set". User clicks mark a panel modified; a change of output range
 * is also stored at once, so that the custom range panel can reload from the shared settings. Only
 * the converter reset goes out on the bus, as a posted action whose result comes back to the tab.
 * The factories must be registered before the tab builds its panels.
 */
#include "configurator/pages/device_types/dt5_panels.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "configurator/ui/dialog_template.h"
#include "configurator/adapters/dt5_ext_features_adapter.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/model/dali_device.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace {

constexpr int reset_button_panel_id = 95;
// These three must equal the panel_id constants of the extension panel classes: has_factory looks
// them up by number, and a mismatch would leave a panel out of the list without any error.
constexpr int custom_range_panel_id = 96;
constexpr int auto_calibration_panel_id = 97;
constexpr int invert_pwm_panel_id = 98;

// A panel id is the index into the factory table. A negative id, an id past the table's end and an
// empty slot all count as not registered; the bounds are tested first because the last operand
// indexes the table.
bool has_factory(int id)
{
    const auto& factories = get_panel_factories();
    return id >= 0 && static_cast<size_t>(id) < factories.size() && factories[static_cast<size_t>(id)];
}

// The adapter is handed a raw device pointer, and the shared_ptr here ends with the call. Use the
// result within the calling method and ask again next time instead of keeping it. It is empty when
// the panel has no settings or no device.
std::optional<dt5_ext_features_adapter> extension_of(const panel_base& panel)
{
    BaseDeviceSettings* settings = panel.get_device_settings();
    const std::shared_ptr<CDALIDevice> device = panel.get_device();
    if (!settings || !device) return std::nullopt;
    return dt5_ext_features_adapter(settings, device.get());
}

// Asks one yes/no feature of the adapter through a member pointer. The order of the operands
// matters: an empty adapter is never dereferenced, and the feature is asked only once the device
// is known to support some extension. An exception on the way reads as "not supported", so callers
// need no try block of their own.
bool supports(const std::optional<dt5_ext_features_adapter>& ext, bool (dt5_ext_features_adapter::*feature)() const)
{
    try {
        return ext && ext->supports_any_extension() && ((*ext).*feature)();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Null for null settings, for settings the adapter does not accept and for a part that is not of
// the DT5 class. Callers test for null before each use. The pointer refers to the live settings
// object, so setters called through it change what the other panels will load.
DT5_DeviceSettings* dt5_part(BaseDeviceSettings* settings)
{
    if (!settings) return nullptr;
    dt5_settings_adapter adapter(settings);
    if (!adapter.is_valid()) return nullptr;
    return dynamic_cast<DT5_DeviceSettings*>(adapter.get_settings(false));
}

// ---- radios over one byte ----

radio_cell_panel::radio_cell_panel(CommonDeviceMainPage* page, QWidget* parent, int id, const wchar_t* caption,
                                   std::vector<choice> choices, cell_access access)
    : default_panel(page, parent), id_(id), choices_(std::move(choices)), access_(std::move(access))
{
    auto* layout = new QVBoxLayout(this);
    group = new QGroupBox(QString::fromWCharArray(caption), this);
    auto* inner = new QVBoxLayout(group);
    for (const choice& c : choices_) {
        auto* button = new QRadioButton(QString::fromWCharArray(c.caption), group);
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch(1);
        inner->addLayout(row);
        // Rows grow in step with buttons and choices_, so one index addresses the row, the button
        // and its value; add_row_hint and store_to_settings rely on this.
        rows_.push_back(row);
        // Taken before the push_back, so it is the button's own position: 0 for the first choice,
        // 1 for the second.
        const intptr_t index = static_cast<intptr_t>(buttons.size());
        // Uses clicked, not toggled: setChecked during a load does not emit clicked, so loading
        // never marks the panel modified. The index travels only with a nonzero notice; otherwise
        // 0 is passed.
        connect(button, &QRadioButton::clicked, this, [this, index] { mark_modified(true, notice, notice ? index : 0); });
        buttons.push_back(button);
    }
    layout->addWidget(group);
}

void radio_cell_panel::add_hint(const std::wstring& title, const std::wstring& text, float layout_factor)
{
    // A second call changes the texts of the existing icon instead of stacking another one in the
    // box.
    if (hint) {
        hint->set_texts(text, title, layout_factor);
        return;
    }
    hint = new enh_text_hint_pic(text, title, 21, layout_factor, group);
    hint->setProperty("dlg_item_id", 5018);
    show_information_icon(*hint);
    // The top right corner of the box's content, above the buttons.
    static_cast<QVBoxLayout*>(group->layout())->insertWidget(0, hint, 0, Qt::AlignTop | Qt::AlignRight);
}

enh_text_hint_pic* radio_cell_panel::add_row_hint(size_t index, const std::wstring& text, const std::wstring& title)
{
    // A row that does not exist gives null, so callers must check the result before using it.
    if (index >= rows_.size()) return nullptr;
    auto* hint = new enh_text_hint_pic(text, title, 21, 1.618034f, group);
    show_information_icon(*hint);
    // Beside the button, before the row's stretch.
    rows_[index]->insertWidget(1, hint, 0, Qt::AlignVCenter);
    // Rows may carry several hints, unlike the box with its single one, so they are collected in a
    // list; the group box is their Qt parent and deletes them.
    hints.push_back(hint);
    return hint;
}

void radio_cell_panel::load_from_settings(int)
{
    const std::optional<uint8_t> value = access_.get ? access_.get(get_device_settings()) : std::nullopt;
    if (!value) {
        for (QRadioButton* b : buttons) {
            // Qt refuses to uncheck the checked button of an exclusive group. Exclusivity is
            // lifted for the moment, the button cleared and exclusivity restored, so that an
            // unknown value shows no choice at all.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
        return;
    }
    for (size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].value == *value) {
            buttons[i]->setChecked(true);
            return;
        }
}

// The position of the checked button picks the value to write: with the curve panel, button 1
// (Linear) stores 1. With no button checked, as after loading an unknown value, nothing is written
// and the result is false.
bool radio_cell_panel::store_to_settings(int)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked()) return access_.set && access_.set(get_device_settings(), choices_[i].value);
    return false;
}

void radio_cell_panel::disable_controls()
{
    for (QRadioButton* b : buttons) b->setEnabled(false);
}

void radio_cell_panel::enable_controls()
{
    for (QRadioButton* b : buttons) b->setEnabled(true);
}

// ---- one check box over one bit ----

check_bit_panel::check_bit_panel(CommonDeviceMainPage* page, QWidget* parent, int id, const std::wstring& caption,
                                 bit_access access)
    : default_panel(page, parent), id_(id), access_(std::move(access))
{
    auto* layout = new QVBoxLayout(this);
    box = new QCheckBox(QString::fromStdWString(caption), this);
    layout->addWidget(box);
    // toggled also fires when the code sets the box, so loading_ tells a load from a click;
    // without it, showing a set bit would mark the panel modified.
    connect(box, &QCheckBox::toggled, this, [this] {
        if (!loading_) notify_modified();
    });
}

void check_bit_panel::load_from_settings(int)
{
    std::optional<bool> on;
    // A getter that throws is treated like one that has no answer: the box is shown unchecked and
    // greyed.
    try {
        on = access_.get ? access_.get(get_device_settings()) : std::nullopt;
    } catch (const std::exception&) {
        on.reset();
    }
    loading_ = true;
    box->setChecked(on.value_or(false));
    loading_ = false;
    // A bit the settings cannot tell (no such part) cannot be set either.
    known_ = on.has_value();
    box->setEnabled(known_);
}

bool check_bit_panel::store_to_settings(int)
{
    // An exception from the setter becomes a plain false, the same answer as for a missing setter,
    // so it does not escape into the caller's store.
    try {
        return access_.set && access_.set(get_device_settings(), box->isChecked());
    } catch (const std::exception&) {
        return false;
    }
}

void check_bit_panel::disable_controls() { box->setEnabled(false); }
// Goes back to what the last load found rather than to plain enabled, so a bit the settings do not
// have stays greyed when the page releases its controls.
void check_bit_panel::enable_controls() { box->setEnabled(known_); }

// ---- dimming curve ----

dt5_curve_selection_panel::dt5_curve_selection_panel(CommonDeviceMainPage* page, QWidget* parent)
    : radio_cell_panel(page, parent, panel_id, L"Dimming Curve", {{L"Logarithmic", 0}, {L"Linear", 1}},
                       {[](BaseDeviceSettings* s) -> std::optional<uint8_t> {
                            const DT5_DeviceSettings* dt5 = dt5_part(s);
                            // A part that holds no curve yet answers "unknown", which clears both
                            // buttons instead of showing Logarithmic, whose value is 0.
                            if (!dt5 || !dt5->has_dimming_curve()) return std::nullopt;
                            return dt5->get_dimming_curve();
                        },
                        [](BaseDeviceSettings* s, uint8_t curve) {
                            DT5_DeviceSettings* dt5 = dt5_part(s);
                            if (!dt5) return false;
                            dt5->set_dimming_curve(curve);
                            return true;
                        }})
{
    apply_dialog_template(this, {578, 0, 0, nullptr, 0});
    group->setProperty("dlg_item_id", 1488);
    buttons[0]->setProperty("dlg_item_id", 1480);
    buttons[1]->setProperty("dlg_item_id", 1481);
}

// ---- output range ----

dt5_out_range_panel::dt5_out_range_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {579, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Output Range", this);
    group->setProperty("dlg_item_id", 1477);
    auto* inner = new QVBoxLayout(group);
    // Array index and position on screen differ: index 0 is 1-10V, 1 is 0-10V and 2 is Customized,
    // while 0-10V is shown first. checked_index, load and store all count by array index, so keep
    // the three in step when reordering.
    radios[1] = new QRadioButton("0-10V", group);
    radios[0] = new QRadioButton("1-10V", group);
    radios[2] = new QRadioButton("Customized", group);
    radios[1]->setProperty("dlg_item_id", 1478);
    radios[0]->setProperty("dlg_item_id", 1479);
    radios[2]->setProperty("dlg_item_id", 1540);
    for (QRadioButton* r : {radios[1], radios[0], radios[2]}) {
        inner->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this] {
            const int index = checked_index();
            // range_notice is what lets the parent tab recognise a change of range and refresh the
            // custom range panel.
            mark_modified(true, range_notice, index < 0 ? 0 : index);
        });
    }
    layout->addWidget(group);
}

// Returns the array index, or -1 when no button is checked, which happens when the settings name
// neither standard range.
int dt5_out_range_panel::checked_index() const
{
    for (int i = 0; i < 3; ++i)
        if (radios[static_cast<size_t>(i)]->isChecked()) return i;
    return -1;
}

void dt5_out_range_panel::load_from_settings(int)
{
    // Clearing needs exclusivity off for the moment, since Qt keeps one button of an exclusive
    // group checked.
    const auto uncheck_all = [this] {
        for (QRadioButton* r : radios) {
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
    };
    const std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
    const bool custom = supports(ext, &dt5_ext_features_adapter::supports_custom_range);
    radios[2]->setVisible(custom);
    // The custom range takes precedence: while its bit is set, the standard range in the settings
    // is not looked at. Checking this button unchecks the others through exclusivity.
    if (custom && ext->is_custom_range_enabled()) {
        radios[2]->setChecked(true);
        for (QRadioButton* r : radios) r->setEnabled(true);
        return;
    }
    DT5_DeviceSettings* dt5 = dt5_part(get_device_settings());
    // Cleared before the standard range is read, because neither test below may hold and a
    // selection from an earlier load would otherwise remain.
    uncheck_all();
    if (!dt5) {
        for (QRadioButton* r : radios) r->setEnabled(false);
        return;
    }
    if (dt5->is_output_range_0_10v()) radios[1]->setChecked(true);
    else if (dt5->is_output_range_1_10v()) radios[0]->setChecked(true);
    for (QRadioButton* r : radios) r->setEnabled(dt5->is_output_range_selectable());
}

bool dt5_out_range_panel::store_to_settings(int)
{
    const int index = checked_index();
    if (index < 0) return false;
    std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
    if (supports(ext, &dt5_ext_features_adapter::supports_custom_range)) {
        // Only the extension's bit is set; the standard range in the settings keeps its value.
        if (index == 2) {
            ext->enable_custom_range();
            return true;
        }
        // The custom bit has to go before a standard range can count, since load shows Customized
        // as long as it is set. Choosing 0-10V gives index 1: the bit is cleared here, then
        // select_output_range_0_10v runs below.
        ext->disable_custom_range();
    }
    DT5_DeviceSettings* dt5 = dt5_part(get_device_settings());
    if (!dt5) return false;
    if (index == 0) dt5->select_output_range_1_10v();
    else if (index == 1) dt5->select_output_range_0_10v();
    return true;
}

void dt5_out_range_panel::disable_controls()
{
    for (QRadioButton* r : radios) r->setEnabled(false);
}

void dt5_out_range_panel::enable_controls()
{
    for (QRadioButton* r : radios) r->setEnabled(true);
}

// ---- physical minimum ----

dt5_physical_min_panel::dt5_physical_min_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {580, 0, 0, nullptr, 0});
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Physical Minimum Level", this);
    group->setProperty("dlg_item_id", 1477);
    auto* row = new QHBoxLayout(group);
    slider = new QSlider(Qt::Horizontal, group);
    slider->setProperty("dlg_item_id", 1564);
    // Keeps the position within 1 to 253, so the cast to uint8_t in store_to_settings loses
    // nothing.
    slider->setRange(1, 253);
    value = new QLineEdit(group);
    value->setProperty("dlg_item_id", 1586);
    value->setReadOnly(true);
    row->addWidget(slider);
    row->addWidget(value);
    layout->addWidget(group);
    connect(slider, &QSlider::valueChanged, this, [this](int position) {
        // The text follows the slider on loads too; only what comes after the loading_ test is
        // reserved for moves by the user.
        value->setText(QString::number(position));
        if (loading_) return;
        moved_ = true;
        notify_modified();
    });
}

void dt5_physical_min_panel::load_from_settings(int)
{
    DT5_DeviceSettings* dt5 = dt5_part(get_device_settings());
    loading_ = true;
    // A load starts afresh: moves made before it no longer count as a choice of the user.
    moved_ = false;
    slider->setValue(dt5 && dt5->has_physical_minimum() ? dt5->get_physical_minimum() : 1);
    // valueChanged is emitted only when the position changes. On a first load with minimum 1 the
    // slider already rests at 1, so the handler does not run and the field would stay empty
    // without this line.
    value->setText(QString::number(slider->value()));
    loading_ = false;
    // Without a DT5 part there is no minimum to set.
    slider->setEnabled(dt5 != nullptr);
    value->setEnabled(dt5 != nullptr);
}

bool dt5_physical_min_panel::store_to_settings(int)
{
    DT5_DeviceSettings* dt5 = dt5_part(get_device_settings());
    if (!dt5) return false;
    // A minimum the converter never told stays untold: the 1 the slider
    // shows for it is no value to store in the gear.
    if (!dt5->has_physical_minimum() && !moved_) return true;
    dt5->set_physical_minimum(static_cast<uint8_t>(slider->value()));
    return true;
}

void dt5_physical_min_panel::disable_controls()
{
    slider->setEnabled(false);
    value->setEnabled(false);
}

void dt5_physical_min_panel::enable_controls()
{
    // Looks the part up again, so that enabling the page does not open the slider for a device
    // without DT5 settings.
    const bool dt5 = dt5_part(get_device_settings()) != nullptr;
    slider->setEnabled(dt5);
    value->setEnabled(dt5);
}

// ---- sizes ----

void fit_dt5_panel(panel_base& panel, int width_code, int height_du)
{
    // The box fills the panel; the panel's own margins would take the
    // room a fixed height leaves for the controls.
    if (QLayout* layout = panel.layout()) layout->setContentsMargins(0, 0, 0, 0);
    // height_du is in dialog units and converted with the panel itself as reference; zero or less
    // leaves the height to the layout.
    if (height_du > 0) panel.setFixedHeight(dialog_units_to_pixels_y(&panel, height_du));
    keep_panel_fitted_to_host(panel, width_code);
}

// ---- the modular panel ----

DT5_parameters_panel::DT5_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    // A tab page of its own: the page's panel area gives it the whole width
    // (as width code 12 would), so the panel sets no width of its own.
    apply_dialog_template(this, {491, 0, 0, nullptr, 0});
    subpage_id = subpage;
}

// Decides from the current settings and the registered factories which panels the tab holds.
// Entries are added one by one, so when a query throws, those already listed remain and the tab
// still shows them.
void DT5_parameters_panel::get_panel_list(std::vector<panel_entry>& list)
{
    try {
        // The reset button belongs to the generic command panels; listed
        // once its library registered it.
        if (has_factory(reset_button_panel_id)) list.push_back({reset_button_panel_id, 0});
        // Listed without any condition; a device without a DT5 part gets the panel with both
        // buttons clear.
        list.push_back({dt5_curve_selection_panel::panel_id, 0x8001});
        DT5_DeviceSettings* dt5 = dt5_part(get_device_settings());
        if (dt5 && dt5->is_output_range_selectable()) list.push_back({dt5_out_range_panel::panel_id, 3});
        const std::optional<dt5_ext_features_adapter> ext = extension_of(*this);
        if (ext && ext->supports_any_extension()) {
            // Needs both the device's support and a registered factory, as do calibration and
            // inverted PWM below; an extension whose panels were not registered is left out of the
            // tab.
            if (ext->supports_custom_range() && has_factory(custom_range_panel_id))
                list.push_back({custom_range_panel_id, 0x8005});
            // Offered only to converters with some extension, though the value itself lives in the
            // DT5 part and not in the extension.
            list.push_back({dt5_physical_min_panel::panel_id, 2});
            if (ext->supports_auto_calibration() && has_factory(auto_calibration_panel_id))
                list.push_back({auto_calibration_panel_id, 6});
            if (ext->supports_invert_pwm() && has_factory(invert_pwm_panel_id)) list.push_back({invert_pwm_panel_id, 7});
        }
    } catch (const std::exception&) {
        // The list stays as far as it got.
    }
}

// Couples the output range panel to the custom range panel. After a click on Customized, the range
// panel stores, which sets the custom bit in the shared settings, and the custom panel then loads
// and sees it. The order is essential: loading first would show the state before the click. Other
// notices get only the base handling.
void DT5_parameters_panel::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    base_modular_device_panel::on_child_modified(wparam, lparam);
    if (wparam != dt5_out_range_panel::range_notice) return;
    const auto& made = created();
    const auto range = made.find(dt5_out_range_panel::panel_id);
    const auto custom = made.find(custom_range_panel_id);
    // The custom panel exists only for converters that support it; without it there is nothing to
    // refresh, and the range is not stored early.
    if (range != made.end() && custom != made.end()) {
        range->second->store_to_settings(0);
        custom->second->load_from_settings(0);
    }
}

bool DT5_parameters_panel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + action_message)) {
        // The cast relies on this event type being posted only as a page_notice. Other action
        // codes of the type are swallowed too and do not reach the base class.
        if (static_cast<page_notice*>(e)->wparam == reset_action) reset_converter_settings();
        return true;
    }
    return base_modular_device_panel::event(e);
}

// Asks the user, checks the address, then posts the command and returns at once; the outcome
// arrives later in the second lambda. The settings are not touched here: the new values come from
// the read posted after success.
void DT5_parameters_panel::reset_converter_settings()
{
    constexpr uint8_t reset_converter_settings_command = 230;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const std::wstring question = page_text(1554, L"");
    // A confirm_reset callback, when set, answers in place of the message box.
    const bool yes = confirm_reset ? confirm_reset(question)
                                   : app_message_box(question, MB_YESNO | MB_ICONQUESTION, 0, this) == IDYES;
    if (!yes) return;
    // Without a short address the reset would have to go out by broadcast
    // and reset every converter on the bus: refused, nothing is sent.
    if (device->short_address >= 64) {
        app_message_box(L"Das Gerät hat keine Kurzadresse.", MB_OK | MB_ICONWARNING, 0, this);
        return;
    }
    // The panel may be closed while the action is under way. The QPointer turns null then, and the
    // completion returns before touching it. The work lambda uses only the device, which its
    // captured shared_ptr keeps alive.
    QPointer<DT5_parameters_panel> self(this);
    post_bus_action<bool>(
        this, bus_action::on(*device, "DT5 reset converter settings"),
        [device](bus_action_progress&) {
            // A configuration command: sent twice, and once only: a reset the
            // bus refused leaves the converter as it was, and the read that
            // follows shows what it holds.
            return gear_family::command(*device, reset_converter_settings_command, DT5_DeviceSettings::device_type,
                                        std::nullopt, true, gear_family::single_attempt);
        },
        [self](bus_action_outcome<bool> outcome) {
            if (!self) return;
            if (outcome.end == bus_action_end::busy) {
                tell_bus_busy(self, outcome.holder, MB_OK | MB_ICONWARNING);
                return;
            }
            // Ends other than busy and done finish silently, with neither a message nor a read.
            if (outcome.end != bus_action_end::done) return;
            if (outcome.value && !*outcome.value) {
                // Told as a failed save; no read follows, whose "read"
                // message would pass for the reset's result.
                logging::error("DT5 reset converter settings: the bus did not take the command");
                const std::wstring text = save_failed_text();
                if (self->tell_reset_failed) self->tell_reset_failed(text);
                else app_message_box(text, MB_OK | MB_ICONERROR, 0, self);
                return;
            }
            if (self->parent_page) post_read_command(self->parent_page);
        });
}

// Each factory passes the host both as source of the page and as Qt parent, so the host deletes
// the panel with itself. get_panel_list names these three without asking has_factory, so this must
// run before a DT5 tab is built. Panels 95 to 98 are registered elsewhere.
void register_dt5_panels()
{
    // Curve, output range and physical minimum: half the host, 49 dialog units high.
    register_panel_factory(dt5_curve_selection_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        auto* panel = new dt5_curve_selection_panel(m->parent_page, m);
        fit_dt5_panel(*panel, 6, 49);
        return panel;
    });
    register_panel_factory(dt5_out_range_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        auto* panel = new dt5_out_range_panel(m->parent_page, m);
        fit_dt5_panel(*panel, 6, 49);
        return panel;
    });
    register_panel_factory(dt5_physical_min_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        auto* panel = new dt5_physical_min_panel(m->parent_page, m);
        fit_dt5_panel(*panel, 6, 49);
        return panel;
    });
    // Registers the tab itself, under its own subpage number; the three above are panels inside
    // it.
    modular_subpage_interface<DT5_parameters_panel, DT5_parameters_panel::subpage>::register_factory();
}
