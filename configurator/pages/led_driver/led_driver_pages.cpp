#include "configurator/pages/led_driver/led_driver_pages.h"

#include "configurator/ui/dialog_template.h"
#include "configurator/pages/led_driver/led_calibration_dialog.h"
#include "configurator/pages/led_driver/warm_cold_setup_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

// Before the feature adapters, whose bank_cell_address is a function.
#include "configurator/io/control/cell_transfer.h"

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/feature_adapters.h"
#include "configurator/addressing/dialog_helpers.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/led_driver/led_driver_panel_lists.h"
#include "configurator/pages/macros/shared_controls.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/products/features.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"

namespace {

using bank2 = DALI2LedDevsetBank;

DALI2DimmerDeviceSettings* dimmer_of(BaseDeviceSettings* s) { return dynamic_cast<DALI2DimmerDeviceSettings*>(s); }

bool has(const CDALIDevice& d, int feature) { return device_supports_feature(d, feature); }

QString qtext(const std::wstring& s) { return QString::fromStdWString(s); }

// Where the panels' values live (bank 2 unless named otherwise).
struct driver_cells {
    settings_field edge_mode = bank_field(bank2::bank, bank2::edge_mode_cell);
    settings_field output_mode = bank_field(bank2::bank, bank2::output_mode_cell);
    settings_field pwm_frequency = bank_field(bank2::bank, bank2::pwm_frequency_cell);
    settings_field edges_offered = bank_field(0, DALI2LedDimmerBank0::edge_modes_cell);
    settings_field pwm_range = bank_field(0, DALI2LedDimmerBank0::pwm_range_cell);
};
const driver_cells& cells()
{
    static const driver_cells c;
    return c;
}

std::optional<int> value_of(const settings_field& f, BaseDeviceSettings* s) { return s ? f.get(*s) : std::nullopt; }

// A value the device now holds (its current settings) taken into the
// page's edit copy; nothing when the current settings hold none.
void take_into_edit_copy(const settings_field& f, BaseDeviceSettings* held, BaseDeviceSettings* edited)
{
    if (!held || !edited || held == edited) return;
    if (const std::optional<int> v = f.get(*held)) f.set(*edited, *v);
}

// A status line with "Ändern…" filling a panel: inside the box one row,
// 4 dialog units short of its top and bottom, 5 between text and button.
status_text_panel* add_status(QWidget* panel, const QString& title, status_text_rules rules)
{
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* status = new status_text_panel(panel, title, std::move(rules));
    const int y4 = dialog_units_to_pixels_y(panel, 4);
    status->set_row_geometry(QMargins(0, y4, 0, y4), dialog_units_to_pixels_x(panel, 5));
    outer->addWidget(status);
    return status;
}

void set_enabled(std::initializer_list<QWidget*> widgets, bool on)
{
    for (QWidget* w : widgets) {
        if (!on && w->hasFocus() && w->nextInFocusChain()) w->nextInFocusChain()->setFocus();
        w->setEnabled(on);
    }
}

// The information icon of the LED calibration with its titled text hint.
text_hint_pic* make_calibration_hint(QWidget* parent, int id)
{
    auto* hint = new text_hint_pic(page_text(1493, L"Physikalische Parameter des Leuchtmittels einstellen und abgleichen."),
                                   page_text(1492, L"/s26/bLED&nbsp;Kalibration////"), 21, QSize(-1, -1), parent);
    hint->setProperty("dlg_item_id", id);
    show_information_icon(*hint);
    return hint;
}

}  // namespace

// ---------------------------------------------------------------- dialog slots

led_driver_dialog_services& led_driver_dialog_hooks()
{
    static led_driver_dialog_services services;
    return services;
}

std::vector<std::string> unfilled_led_driver_dialogs()
{
    const led_driver_dialog_services& s = led_driver_dialog_hooks();
    std::vector<std::string> out;
    if (!s.operating_mode_change) out.emplace_back("operating_mode_change");
    if (!s.output_mode_change) out.emplace_back("output_mode_change");
    if (!s.pwm_user_calibration) out.emplace_back("pwm_user_calibration");
    if (!s.led_calibration) out.emplace_back("led_calibration");
    if (!s.warm_cold_setup) out.emplace_back("warm_cold_setup");
    return out;
}

// ---------------------------------------------------------------- pure parts

namespace led_driver {

std::vector<std::pair<int, std::wstring>> pwm_frequency_choices(bool feature_5, bool feature_2,
                                                                std::optional<uint8_t> pwm_range)
{
    if (feature_5) return {{0, L"122Hz"}, {1, L"250Hz"}, {2, L"500Hz"}, {3, L"1kHz"}};
    if (feature_2) {
        std::vector<std::pair<int, std::wstring>> all{{0, L"122Hz"}, {1, L"244Hz"}, {2, L"488Hz"}, {3, L"976Hz"},
                                                      {4, L"2kHz"},  {5, L"4kHz"},  {6, L"8kHz"}};
        if (pwm_range && (*pwm_range & 0x80)) {
            const int first = (*pwm_range >> 4) & 7, last = *pwm_range & 7;
            if (first <= last && last <= 6)
                return {all.begin() + first, all.begin() + last + 1};
        }
        return all;
    }
    return {{255, L"Auto"}, {0, L"122Hz"}, {1, L"244Hz"}, {2, L"488Hz"}, {3, L"976Hz"}};
}

std::wstring edge_mode_text(uint8_t location_8)
{
    switch (location_8 & 3) {
    case 1: return page_text(1858, L"Phasenanschnitt");
    case 2: return page_text(1859, L"Phasenabschnitt");
    default: return page_text(1860, L"Ungültiger Betriebsmodus");
    }
}

output_mode_view output_mode_view_of(std::optional<uint8_t> mode, int channel_count)
{
    const auto text_of = [](int m) -> std::wstring {
        switch (m) {
        case 0: return page_text(974, L"All Channels Normalized");
        case 1: return page_text(975, L"RGB Channels Normalized,\nW channel not restricted");
        case 2: return page_text(976, L"All Channels not restricted");
        default: return L"Unknown mode.";
        }
    };
    if (!mode) return {L"Unknown mode.", std::nullopt};
    if (channel_count == 3) {
        if (*mode == 0 || *mode == 1) return {text_of(0), false};
        if (*mode == 2) return {text_of(2), true};
        return {L"Unknown mode.", std::nullopt};
    }
    if (channel_count == 4) return {text_of(*mode), true};
    return {L"", std::nullopt};
}

std::optional<uint8_t> tc_step_size_of_text(const std::wstring& text)
{
    const std::optional<int32_t> v = parse_wstring_int(text, 10);
    if (!v) return std::nullopt;
    if (*v <= 0) return uint8_t{1};
    return static_cast<uint8_t>(std::min<int32_t>(*v, 255));
}

}  // namespace led_driver

// ---------------------------------------------------------------- modular tabs

ombrel_device_panel::ombrel_device_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    subpage_id = led_driver::device_panel_id;
    // Its template (491, Segoe UI 9) gives the room the modular layout
    // places the panels in: 414 x 128 dialog units.
    apply_dialog_template(this, modular_page_template);
}

void ombrel_device_panel::get_panel_list(std::vector<panel_entry>& list)
{
    try {
        const std::shared_ptr<CDALIDevice> device = get_device();
        for (const panel_entry& e : led_driver::device_panel_list(led_driver::facts_of(device, get_device_settings())))
            list.push_back(e);
    } catch (const std::exception&) {
        // The list keeps what it had.
    }
}

void ombrel_device_panel::on_child_modified(intptr_t, intptr_t)
{
    modified = true;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (dynamic_cast<MultiDeviceMainPage*>(w)) {
            QCoreApplication::postEvent(w, new page_notice(page_message::modified, 0, 0));
            return;
        }
}

bool ombrel_device_panel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + change_notice)) {
        on_operation_mode_change();
        return true;
    }
    return base_modular_device_panel::event(e);
}

std::vector<std::shared_ptr<CDALIDevice>> parts_without_channel(const CDALIDevice& device)
{
    std::vector<std::shared_ptr<CDALIDevice>> out;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const DALI2DimmerDeviceSettings*>(keep.get());
    if (!s) return out;
    std::vector<uint8_t> addresses;
    for (unsigned i = 0; i < 4; ++i) {
        const optional_byte entry = s->bank2->cells[bank2::channel_address_cell + i];
        const bool enabled = s->bank2->is_channel_enabled(i);
        addresses.push_back(enabled && entry.has_value() && entry.value() != 0xFF
                                ? static_cast<uint8_t>((entry.value() >> 1) & 0x3F)
                                : uint8_t{255});
    }
    for (const device_ptr& part : device.get_all_device_parts())
        if (part && std::find(addresses.begin(), addresses.end(), part->short_address) == addresses.end())
            out.push_back(part);
    return out;
}

void ombrel_device_panel::on_operation_mode_change()
{
    const std::shared_ptr<CDALIDevice> device = parent_page ? parent_page->get_device() : nullptr;
    if (!device) return;
    const auto& dialog = led_driver_dialog_hooks().operating_mode_change;
    if (!dialog || !dialog(this, device)) return;
    if (const device_ptr parent = device->get_parent())
        for (const std::shared_ptr<CDALIDevice>& part : parts_without_channel(*device))
            parent->remove_sub_device(part, false);
    parent_page->rebuild_device_tree(0);
    // The views follow 200 ms later, once the driver has settled in its
    // new mode (a timer: the user-interface thread does not sleep; a page
    // closed meanwhile has no views left to refresh).
    CommonDeviceMainPage* page = parent_page;
    QTimer::singleShot(200, page, [page] { page->post_view_refresh(); });
}

ombrel_dali_parameters_panel::ombrel_dali_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    subpage_id = led_driver::parameters_panel_id;
    // Its template (491, Segoe UI 9): the room the modular layout places the
    // panels in, 414 x 128 dialog units.
    apply_dialog_template(this, modular_page_template);
}

void ombrel_dali_parameters_panel::get_panel_list(std::vector<panel_entry>& list)
{
    try {
        const std::shared_ptr<CDALIDevice> device = get_device();
        for (const panel_entry& e :
             led_driver::parameters_panel_list(led_driver::facts_of(device, get_device_settings())))
            list.push_back(e);
    } catch (const std::exception&) {
    }
}

ombrel_enhanced_scenes_page::ombrel_enhanced_scenes_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    subpage_id = led_driver::enhanced_scenes_panel_id;
    // The parameter panel's template (491, Segoe UI 9).
    apply_dialog_template(this, modular_page_template);
}

void ombrel_enhanced_scenes_page::get_panel_list(std::vector<panel_entry>& list)
{
    for (const panel_entry& e : led_driver::enhanced_scenes_panel_list()) list.push_back(e);
}

// ---------------------------------------------------------------- phase-cut edge

Ombrel_DT4_ActiveEdgePanel::Ombrel_DT4_ActiveEdgePanel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    // Template 496 (shared with the output mode panel) in Segoe UI 9.
    apply_dialog_template(this, {496, 0, 0, L"Segoe UI", 9});
    status_text_rules rules;
    rules.text = [this]() -> std::wstring {
        BaseDeviceSettings* s = get_device_settings();
        const std::optional<int> edge = dimmer_of(s) ? value_of(cells().edge_mode, s) : std::nullopt;
        return edge ? led_driver::edge_mode_text(static_cast<uint8_t>(*edge)) : std::wstring();
    };
    rules.button_visible = [this] {
        BaseDeviceSettings* s = get_device_settings();
        if (!dimmer_of(s) || !value_of(cells().edge_mode, s)) return false;
        const std::optional<int> offered = value_of(cells().edges_offered, s);
        return !offered || (*offered & 3) == 3;
    };
    rules.run_dialog = [this](QWidget* parent) {
        const std::shared_ptr<CDALIDevice> device = get_device();
        return device && run_dialog && run_dialog(parent, device);
    };
    // The dialog wrote the device itself: the line follows, nothing is left to write.
    rules.tell_holder = false;
    run_dialog = [](QWidget* parent, const std::shared_ptr<CDALIDevice>& device) {
        DimmerEdgeMode_changeDialog dialog(device, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    const auto& german = network_hooks().german_ui;
    status = add_status(this, (!german || german()) ? QString::fromUtf8("Phasenan- oder -abschnitt") : QStringLiteral("Edge Mode"),
                        std::move(rules));
    status->line()->setObjectName("edge_mode_text");
    status->button()->setObjectName("edge_mode_change");
    status->group()->setProperty("dlg_item_id", 1962);
    status->line()->setProperty("dlg_item_id", 2168);
    status->button()->setProperty("dlg_item_id", 2170);
    // The group box is stretched over the panel less 4 dialog units on each
    // side; the layout keeps those margins when the panel is fitted again.
    const int x4 = dialog_units_to_pixels_x(this, 4), y4 = dialog_units_to_pixels_y(this, 4);
    layout()->setContentsMargins(x4, y4, x4, y4);
    adjustSize();
    // 49 dialog units high, half the room of the host.
    setFixedHeight(dialog_units_to_pixels_y(this, 49));
    fit_panel_width(6);
}

void Ombrel_DT4_ActiveEdgePanel::load_from_settings(int) { status->reload(); }

void Ombrel_DT4_ActiveEdgePanel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void Ombrel_DT4_ActiveEdgePanel::O_change_click() { status->change(); }

DimmerEdgeMode_changeDialog::DimmerEdgeMode_changeDialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    setWindowTitle(QString::fromUtf8("Phasenan- oder -abschnitt"));
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Betriebsarten"), this);
    auto* radios = new QVBoxLayout(box);
    leading_ = new QRadioButton(QStringLiteral("Phasenanschnitt"), box);
    trailing_ = new QRadioButton(QStringLiteral("Phasenabschnitt"), box);
    leading_->setObjectName("leading_edge");
    trailing_->setObjectName("trailing_edge");
    leading_->setProperty("dlg_item_id", 3327);
    trailing_->setProperty("dlg_item_id", 3328);
    radios->addWidget(leading_);
    radios->addWidget(trailing_);
    outer->addWidget(box);
    auto* buttons = new QDialogButtonBox(this);
    apply_ = buttons->addButton(QStringLiteral("Einstellen"), QDialogButtonBox::ActionRole);
    apply_->setProperty("dlg_item_id", 1940);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setProperty("dlg_item_id", 2);
    connect(apply_, &QPushButton::clicked, this, [this] { O_apply_click(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    message = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    // The dialog's template: 631, Segoe UI 9, 181 x 92 dialog units.
    apply_dialog_template(this, {631, 181, 92, L"Segoe UI", 9});
    OnInitDialog();
}

void DimmerEdgeMode_changeDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    // No radio is checked unless the driver's edge is known and valid.
    BaseDeviceSettings* s = device_ ? device_->settings.get() : nullptr;
    const std::optional<int> edge = dimmer_of(s) ? value_of(cells().edge_mode, s) : std::nullopt;
    if (edge && (*edge & 3) == 1) leading_->setChecked(true);
    if (edge && (*edge & 3) == 2) trailing_->setChecked(true);
}

void DimmerEdgeMode_changeDialog::O_apply_click()
{
    const auto fail = [this] { message(L"Error changing mode!", MB_OK | MB_ICONERROR); };
    const std::shared_ptr<CDALIDevice> device = device_;
    if (!device) return fail();
    const uint8_t mode = leading_->isChecked() ? 1 : trailing_->isChecked() ? 2 : 0;
    if (!mode) return fail();
    const std::shared_ptr<BaseDeviceSettings> held = device->settings;
    if (!dimmer_of(held.get())) return fail();
    DALI2DimmerDeviceSettings* dimmer = dimmer_of(held.get());
    // The edit of bank 2: the working copy takes the new edge (the other
    // bits of location 8 kept) and is what goes to the device; the settings
    // take it only once the device confirmed it (by the commit below, never
    // by the editor going out of scope, e.g. on an exception).
    memory_bank_editor<DALI2LedDevsetBank> editor(dimmer->bank2.get(), false);
    if (!editor.has_target()) return fail();
    DALI2LedDevsetBank& working = editor.working();
    const optional_byte old = working[bank2::edge_mode_cell];
    const auto wanted = static_cast<uint8_t>(mode | (old.has_value() ? old.value() & 0xFC : 0));
    working[bank2::edge_mode_cell] = wanted;
    const struct bank_cell_address edge_location{bank2::bank, bank2::edge_mode_cell};
    const optional_byte lock_byte = working[bank_transaction::lock_byte_cell];
    // Control devices too by WRITE MEMORY LOCATION, each answer checked.
    cell_write_form by_location;
    by_location.direct = false;
    bool written = false;
    const std::chrono::milliseconds pause = settle;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Phasenan- oder -abschnitt", bus_action::on(*device, "Writing the phase-cut edge"),
        [&](bus_action_progress& progress) {
            // The session without quiet mode: the one cell goes out by the
            // writer's frames alone, with no INITIALISE of every gear on the
            // line and no quiescent mode of its control devices around it.
            device_io_session session(device, false);
            uint8_t address = 0;
            try {
                address = get_dali_address_byte(device);
            } catch (const std::runtime_error&) {
                return;  // neither gear nor a control device
            }
            // The writers send nothing for the broadcast byte of a device
            // without a short address (254/255): never by broadcast.
            written = device->device_class == device_class::dali2_control_device
                          ? write_bank_locations_dali24(*device, working, address, {&edge_location, 1}, by_location)
                          : write_bank_locations_dali16(*device, working, address, {&edge_location, 1});
            if (written && pause.count() > 0) {
                // The driver switches its edge meanwhile; a stop ends only the wait.
                const auto until = std::chrono::steady_clock::now() + pause;
                while (std::chrono::steady_clock::now() < until && !progress.stop_token().stop_requested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    // The lock byte the writer noted is no change of the settings.
    working[bank_transaction::lock_byte_cell] = lock_byte;
    // Busy: the runner told who holds the bus. Cancelled before the write
    // was confirmed: the bank was locked again and nothing is taken as
    // written. A stop during the settling wait after it comes too late: the
    // driver holds the new edge, and the settings take it.
    const bool ok = written && (end == bus_action_end::done || end == bus_action_end::cancelled);
    if (!ok) {
        // Nothing changes: the working copy goes back to the settings' bank.
        static_cast<base_memory_bank&>(working) = editor.snapshot();
        if (end == bus_action_end::busy || end == bus_action_end::cancelled) return;
        return fail();
    }
    // The device holds the new edge: the current settings (by the editor's
    // commit) and the page's edit copy take that one cell.
    editor.commit();
    take_into_edit_copy(cells().edge_mode, held.get(), get_device_settings(*device));
    QDialog::accept();
}

// ---------------------------------------------------------------- output mode

Ombrel_output_mode_panel::Ombrel_output_mode_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    // Template 496 (shared with the edge panel) in Segoe UI 9.
    apply_dialog_template(this, {496, 198, 49, L"Segoe UI", 9});
    status_text_rules rules;
    rules.text = [this]() -> std::wstring {
        // Every load shows the button first; only a three-channel driver in
        // mode 0 or 1 hides it again. Where the channel rules say nothing (no
        // mode, an unknown mode, another channel count) it stays shown: the
        // page and this panel are kept per page kind and bound to each newly
        // selected device, so a state kept from the last load would leave the
        // button hidden by the previous driver's mode on a driver whose own
        // rules do not hide it.
        const std::shared_ptr<CDALIDevice> device = get_device();
        BaseDeviceSettings* s = device ? device->settings.get() : nullptr;
        if (!dimmer_of(s)) return {};
        const std::optional<int> mode = value_of(cells().output_mode, s);
        const led_driver::output_mode_view view = led_driver::output_mode_view_of(
            mode ? std::optional<uint8_t>(static_cast<uint8_t>(*mode)) : std::nullopt,
            kept_channel_count(*device));
        button_shown_ = view.button.value_or(true);
        return view.text;
    };
    rules.button_visible = [this] { return button_shown_; };
    // The dialog writes the device and its current settings; the edit copy
    // takes the one cell afterwards.
    rules.run_dialog = [this](QWidget* parent) {
        const std::shared_ptr<CDALIDevice> device = get_device();
        const auto& dialog = led_driver_dialog_hooks().output_mode_change;
        if (!device || !dialog || !dialog(parent, device)) return false;
        take_into_edit_copy(cells().output_mode, device->settings.get(), get_device_settings());
        return true;
    };
    rules.tell_holder = false;
    status = add_status(this, QStringLiteral("Output Mode"), std::move(rules));
    status->line()->setObjectName("output_mode_text");
    status->button()->setObjectName("output_mode_change");
    status->group()->setProperty("dlg_item_id", 1962);
    status->line()->setProperty("dlg_item_id", 2168);
    status->button()->setProperty("dlg_item_id", 2170);
    adjustSize();
    // The edge panel's frame: 49 dialog units high, half the room of the host.
    setFixedHeight(dialog_units_to_pixels_y(this, 49));
    fit_panel_width(6);
}

// The channel count the device object keeps, replaced by bank 0 location
// 165 of its current settings when that cell was read.
int Ombrel_output_mode_panel::kept_channel_count(const CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    if (const auto* s = dynamic_cast<const DALI2DimmerDeviceSettings*>(keep.get()))
        if (const optional_byte cell = s->bank0->cells[DALI2LedDimmerBank0::channel_count_cell]; cell.has_value())
            return cell.value();
    return device.is_valid(device_valid::part_count) ? device.part_count() : 0;
}

void Ombrel_output_mode_panel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) enable_controls();
        else disable_controls();
    }
    default_panel::changeEvent(event);
}

void Ombrel_output_mode_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const bool shown = device && dimmer_of(device->settings.get()) && has(*device, 1);
    status->setVisible(shown);
    if (shown) status->reload();
}

void Ombrel_output_mode_panel::disable_controls()
{
    set_enabled({status->group(), status->line(), status->button()}, false);
}

void Ombrel_output_mode_panel::enable_controls()
{
    set_enabled({status->group(), status->line(), status->button()}, true);
}

void Ombrel_output_mode_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void Ombrel_output_mode_panel::change() { status->change(); }

// ---------------------------------------------------------------- PWM frequency and calibration

Ombrel_PWM_panel::Ombrel_PWM_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    // Template 494 in Segoe UI 9 (197 x 49 dialog units); the height follows below.
    apply_dialog_template(this, {494, 197, 49, L"Segoe UI", 9});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("PWM Frequenz"), this);
    box->setProperty("dlg_item_id", 3231);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    frequency_ = new QComboBox(box);
    frequency_->setObjectName("pwm_frequency");
    frequency_->setProperty("dlg_item_id", 2225);
    calibration_ = new QPushButton(QStringLiteral("Calibration"), box);
    calibration_->setObjectName("led_calibration");
    calibration_->setProperty("dlg_item_id", 2875);
    info_ = make_calibration_hint(box, 3090);
    pwm_calibration_ = new QPushButton(QStringLiteral("PWM Calibration"), box);
    pwm_calibration_->setObjectName("pwm_calibration");
    pwm_calibration_->setProperty("dlg_item_id", 2171);
    row->addWidget(frequency_, 1);
    row->addWidget(calibration_);
    row->addWidget(info_);
    row->addWidget(pwm_calibration_);
    for (const auto& [value, text] : led_driver::pwm_frequency_choices(true, false, std::nullopt))
        frequency_->addItem(qtext(text), value);
    QObject::connect(frequency_, &QComboBox::activated, this, [this] { notify_modified(); });
    QObject::connect(calibration_, &QPushButton::clicked, this, [this] { calibrate(); });
    QObject::connect(pwm_calibration_, &QPushButton::clicked, this, [this] { pwm_calibrate(); });
    adjustSize();
    // 60 dialog units high, half the room of the host.
    setFixedHeight(dialog_units_to_pixels_y(this, 60));
    fit_panel_width(6);
}

void Ombrel_PWM_panel::set_list_enabled(bool on) { set_enabled({frequency_, calibration_, pwm_calibration_}, on); }

void Ombrel_PWM_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    BaseDeviceSettings* s = device ? get_device_settings() : nullptr;
    if (!dimmer_of(s)) {
        set_list_enabled(false);
        calibration_->hide();
        pwm_calibration_->hide();
        info_->hide();
        return;
    }
    set_list_enabled(true);
    const std::optional<int> range = value_of(cells().pwm_range, s);
    const auto choices = led_driver::pwm_frequency_choices(
        has(*device, 5), has(*device, 2), range ? std::optional<uint8_t>(static_cast<uint8_t>(*range)) : std::nullopt);
    {
        const QSignalBlocker quiet(frequency_);
        std::vector<dali_utilities::combo_item_row> rows;
        for (const auto& [value, text] : choices) rows.push_back({text.c_str(), value});
        rows.push_back({nullptr, 0});
        dali_utilities::fill_combo_from_items(*frequency_, rows.data(), -1);
        // The driver's frequency, or no entry when the cell is absent or
        // holds a value the list does not offer.
        const std::optional<int> current = value_of(cells().pwm_frequency, s);
        if (!current || !dali_utilities::select_combo_item_by_data(*frequency_, *current, false))
            frequency_->setCurrentIndex(-1);
    }
    const bool calibrates = has(*device, 7) || (get_led_dimmer_channel_count(*device) == 2 &&
                                                 get_led_dimmer_device_kind(*device) == 8);
    calibration_->setText(qtext(page_text(1263, L"LED Kalibration…")));
    calibration_->setVisible(calibrates);
    info_->setVisible(calibrates);
    pwm_calibration_->setVisible(has(*device, 3));
}

bool Ombrel_PWM_panel::store_to_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    if (!dimmer_of(s)) return false;
    // Nothing chosen leaves the frequency the driver has: the list shows no
    // entry when the cell was not read or holds a value the list does not
    // offer, and a fixed value written then would change the driver's PWM
    // frequency on the next write without the user having chosen one.
    if (frequency_->currentIndex() >= 0) cells().pwm_frequency.set(*s, frequency_->currentData().toInt());
    return true;
}

void Ombrel_PWM_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void Ombrel_PWM_panel::calibrate()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const led_driver_dialog_services& dialogs = led_driver_dialog_hooks();
    if (has(*device, 7)) {
        if (dialogs.led_calibration) dialogs.led_calibration(this, device);
    } else if (get_led_dimmer_channel_count(*device) == 2 && get_led_dimmer_device_kind(*device) == 8) {
        if (dialogs.warm_cold_setup) dialogs.warm_cold_setup(this, device);
    }
}

void Ombrel_PWM_panel::pwm_calibrate()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !has(*device, 3)) return;
    const int n = get_led_dimmer_channel_count(*device);
    if (n < 2 || n > 4) return;
    const auto& dialog = led_driver_dialog_hooks().pwm_user_calibration;
    if (!dialog) return;
    dialog(this, device);
    // Whatever the dialog ended with, what it wrote is in the current
    // settings: the edit copy takes those cells.
    for (int c = bank2::pwm_calibration_cell; c <= 16 + 2 * n; ++c)
        take_into_edit_copy(bank_field(bank2::bank, static_cast<uint8_t>(c)), device->settings.get(), get_device_settings());
}

OmbrelCalibrationPanel::OmbrelCalibrationPanel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    // Template 541 in Segoe UI 9 (174 x 22 dialog units); the height follows below.
    apply_dialog_template(this, {541, 174, 22, L"Segoe UI", 9});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(QString::fromUtf8("LED Calibration…"), this);
    button_->setObjectName("led_calibration");
    button_->setProperty("dlg_item_id", 3050);
    row->addWidget(button_);
    hint_ = make_calibration_hint(this, 5000);
    row->addWidget(hint_);
    row->addStretch(1);
    QObject::connect(button_, &QPushButton::clicked, this, [this] { calibrate(); });
    adjustSize();
    // 41 dialog units high, half the room of the host.
    setFixedHeight(dialog_units_to_pixels_y(this, 41));
    fit_panel_width(6);
}

void OmbrelCalibrationPanel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void OmbrelCalibrationPanel::calibrate()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !has(*device, 7)) return;
    if (const auto& dialog = led_driver_dialog_hooks().led_calibration) dialog(this, device);
}

// ---------------------------------------------------------------- Tc step size

Ombrel_tc_stepsize_panel::Ombrel_tc_stepsize_panel(CommonDeviceMainPage* page, QWidget* parent, bool hint)
    : default_panel(page, parent), with_hint(hint)
{
    // Template 551 in Segoe UI 9; the panel's height and width follow below.
    apply_dialog_template(this, {551, 0, 0, L"Segoe UI", 9});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(QStringLiteral("Tc Schrittweite"), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("tc_step_size");
    label_->setProperty("dlg_item_id", 3073);
    edit_->setProperty("dlg_item_id", 3074);
    edit_->setMaximumWidth(80);
    row->addWidget(label_);
    row->addWidget(edit_);
    if (with_hint) {
        hint_ = new text_hint_pic(page_text(1650, L"gibt an um wie viele Schritte der Farbtemperaturwert bei DALI "
                                                  L"Befehl “Colour Temperature Tc Step Cooler/Warmer” verändert wird"),
                                  page_text(1651, L"/s26/bTc Schrittweite///"), 21, QSize(-1, -1), this);
        hint_->setProperty("dlg_item_id", 5018);
        show_information_icon(*hint_);
        row->addWidget(hint_);
    }
    row->addStretch(1);
    QObject::connect(edit_, &QLineEdit::textEdited, this, [this] { notify_modified(); });
    adjustSize();
    // One row, 20 dialog units high, half the room of the host.
    setFixedHeight(dialog_units_to_pixels_y(this, 20));
    fit_panel_width(6);
}

void Ombrel_tc_stepsize_panel::load_from_settings(int)
{
    const tc_step_size_adapter adapter(get_device());
    if (!adapter.is_valid()) {
        disable_controls();
        return;
    }
    enable_controls();
    const QString shown = adapter.has_value() ? QString::number(adapter.get_value()) : QString();
    if (edit_->text() != shown) edit_->setText(shown);
}

bool Ombrel_tc_stepsize_panel::store_to_settings(int)
{
    tc_step_size_adapter adapter(get_device());
    if (!adapter.is_valid()) {
        // Without the driver's colour temperature limits the step size has
        // nowhere to go: the Write is refused with the page's general store
        // error.
        return false;
    }
    // The text is parsed as it stands: blanks around the number are refused like any other stray character.
    const std::optional<uint8_t> value = led_driver::tc_step_size_of_text(edit_->text().toStdWString());
    if (!value) {
        if (parent_page) parent_page->add_store_error(L"Invalid value for setpsize");
        return false;
    }
    adapter.set_value(*value);
    return true;
}

void Ombrel_tc_stepsize_panel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) enable_controls();
        else disable_controls();
    }
    default_panel::changeEvent(event);
}

void Ombrel_tc_stepsize_panel::disable_controls() { set_enabled({label_, edit_}, false); }
void Ombrel_tc_stepsize_panel::enable_controls() { set_enabled({label_, edit_}, true); }

void Ombrel_tc_stepsize_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

// ---------------------------------------------------------------- registration

void install_led_driver_pages()
{
    Ombrel_PWM_panel::register_factory();
    OmbrelCalibrationPanel::register_factory();
    Ombrel_DT4_ActiveEdgePanel::register_factory();
    Ombrel_output_mode_panel::register_factory();
    panel_variant<Ombrel_tc_stepsize_panel, led_driver::panel::tc_step_size, false>::register_factory();
    panel_variant<Ombrel_tc_stepsize_panel, led_driver::panel::tc_step_size_with_hint, true>::register_factory();
    modular_subpage_interface<ombrel_device_panel, led_driver::device_panel_id>::register_factory();
    modular_subpage_interface<ombrel_dali_parameters_panel, led_driver::parameters_panel_id>::register_factory();
    modular_subpage_interface<ombrel_enhanced_scenes_page, led_driver::enhanced_scenes_panel_id>::register_factory();
    // The calibration dialogs of this folder; both store what the driver took
    // into the settings themselves, so the button only opens them.
    auto& dialogs = led_driver_dialog_hooks();
    dialogs.led_calibration = [](QWidget* parent, const std::shared_ptr<CDALIDevice>& device) {
        DALI2LD_LEDCalibrationDialog dialog(device, parent);
        dialog.exec();
        return true;
    };
    dialogs.warm_cold_setup = [](QWidget* parent, const std::shared_ptr<CDALIDevice>& device) {
        PhysicalWarmCold_SetupDialog dialog(device, parent);
        dialog.exec();
        return true;
    };
}
