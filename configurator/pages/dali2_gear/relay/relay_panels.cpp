/*
 * Builds the relay module's parameters tab and its small panels for power-up delay, standby and
 * line frequency, and registers the factories for these and for the delayed switching panel. Each
 * small panel fills its controls in load_from_settings and writes them back in store_to_settings,
 * to a settings memory bank or, for the line frequency, through an adapter on the device. Panels
 * don't call each other: a panel posts a queued notice to its parent widget, and the tab's event()
 * turns it into changes on another panel. Scene reservations reach the scenes panel this way, and
 * the standby state reaches the settings and the general parameters panel.
 */
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/pages/dali2_gear/relay/relay_panels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/feature_adapters.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/dali2_gear/relay/delayed_switching_panel.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_texts.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

namespace {

// The power-up delay and standby panels share this bank but own separate cells. In its cell the
// standby panel changes standby_bit alone and must keep the other bits.
constexpr uint8_t settings_bank = 2;
constexpr unsigned delay_cell = 6, standby_cell = 7;
constexpr uint8_t standby_bit = 0x04;

// The notice must come from new, since postEvent takes ownership and Qt deletes it after delivery.
// Being queued, it is handled after the sending panel's own handler has returned. A panel without
// a parent sends nothing.
void post_to_parent(QWidget* panel, int message, intptr_t wparam, intptr_t lparam)
{
    if (QWidget* parent = panel->parentWidget()) QCoreApplication::postEvent(parent, new page_notice(message, wparam, lparam));
}

// The panel's group box 1602, stretched over the panel less 4 dialog
// units on every side.
QGroupBox* framed(QWidget* panel, const QString& title)
{
    auto* outer = new QVBoxLayout(panel);
    const int x = dialog_units_to_pixels_x(panel, 4), y = dialog_units_to_pixels_y(panel, 4);
    outer->setContentsMargins(x, y, x, y);
    auto* group = new QGroupBox(title, panel);
    // The same number goes to size_small_panel as stretch_control_id; the two must agree for the
    // box to be stretched with its panel.
    group->setProperty("dlg_item_id", 1602);
    outer->addWidget(group);
    return group;
}

// Each small panel is a number of dialog units high and half as wide as
// the room its host gives (width code 6), also after the host is resized;
// a panel with group box 1602 has it stretched with the panel.
void size_small_panel(default_panel& panel, int height_units, int stretch_control_id = 0)
{
    panel.setFixedHeight(dialog_units_to_pixels_y(&panel, height_units));
    keep_panel_fitted_to_host(panel, 6, stretch_control_id);
}

}  // namespace

// ---- the parameters tab ----

dali2_rm_parameters_panel::dali2_rm_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    setObjectName("dali2_rm_parameters_panel");
    apply_dialog_template(this, {491, 414, 128});
    subpage_id = relay_panel_id::parameters;
}

// Appends to the caller's list and leaves what is already in it. The choice depends on the device
// type and on the features asked for through the callback; with no device the type passed is 0.
void dali2_rm_parameters_panel::build_panel_list(std::vector<panel_entry>& list)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const int type = device ? device->type : 0;
    for (const panel_entry& e :
         relay_parameter_panels(type, [&device](int f) { return device_supports_feature(device.get(), f); }))
        list.push_back(e);
}

// The event number alone justifies the static_cast to page_notice, so nothing else may be posted
// to the tab under these two numbers. Returning true ends the handling here; ordinary Qt events
// and other notices must still go on to the base class.
bool dali2_rm_parameters_panel::event(QEvent* e)
{
    if (e->type() == QEvent::User + relay_message::scene_reserved) {
        const auto* notice = static_cast<page_notice*>(e);
        on_scene_reserved(notice->wparam, notice->lparam);
        return true;
    }
    if (e->type() == QEvent::User + relay_message::standby_changed) {
        const auto* notice = static_cast<page_notice*>(e);
        on_standby_changed(notice->wparam, notice->lparam);
        return true;
    }
    return base_modular_device_panel::event(e);
}

// lparam carries the scene number above bit 8 and the active flag in the low byte. 0x0501 means
// scene 5 is held by an active entry, so it becomes unavailable in the scenes panel; 0x0500 gives
// scene 5 back. Notices with another sender id in wparam are ignored.
void dali2_rm_parameters_panel::on_scene_reserved(intptr_t wparam, intptr_t lparam)
{
    if (wparam != relay_panel_id::delayed_switching) return;
    std::shared_ptr<DeviceSubpageInterface> panel;
    // A runtime_error from the panel lookup means there is no scenes panel to tell, and the notice
    // is dropped instead of letting the exception escape through Qt's event handling.
    try {
        panel = get_or_create_panel(DT8_scenes_panel::panel_id);
    } catch (const std::runtime_error&) {
        return;
    }
    if (auto* scenes = dynamic_cast<DT8_scenes_panel*>(panel.get()))
        scenes->set_scene_available(static_cast<unsigned>(lparam >> 8), (lparam & 0xFF) == 0);
}

void dali2_rm_parameters_panel::on_standby_changed(intptr_t wparam, intptr_t lparam)
{
    if (wparam == relay_panel_id::standby) apply_standby(lparam != 0);
}

// Turning standby on first overwrites the minimum level and the four switching thresholds in the
// settings, then reloads the general parameters panel and locks its minimum level controls.
// Turning it off writes no settings: the values stay as they are and the controls are unlocked.
// Without a device or settings nothing happens.
void dali2_rm_parameters_panel::apply_standby(bool standby)
{
    BaseDeviceSettings* settings = get_device() ? get_device_settings() : nullptr;
    if (!settings) return;
    if (standby) {
        // The minimum level and the thresholds are guarded separately, so a device without valid
        // DT7 settings still gets its minimum level set.
        if (dali_parameters_adapter parameters(settings); parameters.is_valid()) parameters.set_min_level(1);
        dt7_settings_adapter dt7(settings);
        if (auto* switching = dt7.is_valid() ? dynamic_cast<DT7_DeviceSettings*>(dt7.get_settings(false)) : nullptr) {
            switching->set_upswon_threshold(1);
            switching->set_upswoff_threshold(255);
            switching->set_dnswon_threshold(255);
            switching->set_dnswoff_threshold(0);
        }
    }
    std::shared_ptr<DeviceSubpageInterface> panel;
    try {
        panel = get_or_create_panel(page_panel_id::general_parameters_standby);
    } catch (const std::runtime_error&) {
        return;
    }
    // This has to follow the writes above, or the panel would go on showing the minimum level from
    // before standby was switched on.
    panel->load_from_settings(0);
    if (auto* general = dynamic_cast<GeneralDALIParamPanel*>(panel.get())) general->enable_min_level_controls(!standby);
}

// ---- power-up delay ----

d2_rmx_powerup_delay_panel::d2_rmx_powerup_delay_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    setObjectName("d2_rmx_powerup_delay_panel");
    apply_dialog_template(this, {628, 198, 51});
    QGroupBox* group = framed(this, QString::fromStdWString(page_text(1846, L"Verhalten bei Power-Up")));
    auto* row = new QHBoxLayout(group);
    auto* caption = new QLabel(QString::fromStdWString(page_text(1847, L"Schaltverzögerung:")), group);
    caption->setProperty("dlg_item_id", 1680);
    row->addWidget(caption);
    edit_ = new QLineEdit(group);
    edit_->setObjectName("powerup_delay");
    edit_->setProperty("dlg_item_id", 1565);
    row->addWidget(edit_);
    auto* unit = new QLabel("[0..10 sec]", group);
    unit->setProperty("dlg_item_id", 3314);
    row->addWidget(unit);
    size_small_panel(*this, 49, 1602);
    connect(edit_, &QLineEdit::textChanged, this, [this] { on_delay_change(); });
}

// textChanged is also emitted when load_from_settings calls setText; without the filling_ check,
// merely loading a device would mark the page as modified.
void d2_rmx_powerup_delay_panel::on_delay_change()
{
    if (!filling_) notify_modified();
}

// A missing bank and an empty cell are treated alike: both hand an empty optional to
// powerup_delay_text. Without settings the field keeps its text.
void d2_rmx_powerup_delay_panel::load_from_settings(int)
{
    const rm_settings_view view = get_rm_settings();
    if (!view.settings) return;
    std::optional<uint8_t> cell;
    if (view.settings->has_bank(settings_bank))
        if (const optional_byte c = view.settings->get_memory_bank(settings_bank).cells[delay_cell]; c) cell = c.value_or(0);
    // The flag needs to cover only setText, because the signal is delivered directly and
    // on_delay_change has run by the time setText returns.
    filling_ = true;
    edit_->setText(QString::fromStdWString(powerup_delay_text(cell)));
    filling_ = false;
}

// Text that yields no cell value leaves the stored cell untouched, hands the parser's error to the
// page, if there is one, and returns false. The cell is written only after parsing has succeeded.
bool d2_rmx_powerup_delay_panel::store_to_settings(int)
{
    const rm_settings_view view = get_rm_settings();
    if (!view.settings) return false;
    const powerup_delay_entry entry = parse_powerup_delay(edit_->text().toStdWString());
    if (!entry.cell) {
        if (parent_page) parent_page->add_store_error(entry.error);
        return false;
    }
    view.settings->get_memory_bank(settings_bank).cells[delay_cell] = *entry.cell;
    return true;
}

// ---- standby ----

d2rmx_standby_panel::d2rmx_standby_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    setObjectName("d2rmx_standby_panel");
    apply_dialog_template(this, {583, 174, 22});
    auto* row = new QHBoxLayout(this);
    box_ = new QCheckBox(QString::fromStdWString(page_text(1885, L"Standby-Funktion aktivieren")), this);
    box_->setObjectName("standby");
    box_->setProperty("dlg_item_id", 3068);
    row->addWidget(box_);
    size_small_panel(*this, 20);
    connect(box_, &QCheckBox::clicked, this, [this] { on_standby_click(); });
}

// Connected to clicked, which setChecked does not emit, so filling the box during a load does not
// mark the page as modified. The load therefore has to post the state itself.
void d2rmx_standby_panel::on_standby_click()
{
    notify_modified();
    post_state();
}

void d2rmx_standby_panel::post_state()
{
    post_to_parent(this, relay_message::standby_changed, relay_panel_id::standby, box_->isChecked() ? 1 : 0);
}

// An empty cell counts as standby off; without the bank the box keeps its state. The state is
// posted in either case, so the tab's lock on the minimum level follows the loaded device. Loading
// a device with the bit set thus also makes the tab write the standby minimum level and thresholds
// to the settings.
void d2rmx_standby_panel::load_from_settings(int)
{
    const rm_settings_view view = get_rm_settings();
    if (!view.settings) return;
    if (view.settings->has_bank(settings_bank)) {
        const optional_byte cell = view.settings->get_memory_bank(settings_bank).cells[standby_cell];
        box_->setChecked(cell.has_value() && (cell.value_or(0) & standby_bit));
    }
    post_state();
}

bool d2rmx_standby_panel::store_to_settings(int)
{
    const rm_settings_view view = get_rm_settings();
    if (!view.settings) return false;
    // Through an editor's working copy; the changed cell is committed when it ends.
    memory_bank_editor<> editor(view.settings->get_memory_bank(settings_bank), true);
    // The reference points into the editor's working copy and must not be used after the editor is
    // gone.
    optional_byte& cell = editor.working().cells[standby_cell];
    const uint8_t old = cell.value_or(0);
    // Only standby_bit changes: 0x13 becomes 0x17 with the box checked, and 0x17 becomes 0x13 with
    // it cleared. An empty cell starts from 0 and so holds 0x04 or 0x00 afterwards.
    cell = static_cast<uint8_t>(box_->isChecked() ? old | standby_bit : old & ~standby_bit);
    return true;
}

void d2rmx_standby_panel::disable_controls() { box_->setEnabled(false); }
void d2rmx_standby_panel::enable_controls() { box_->setEnabled(true); }

// ---- line frequency ----

line_frequency_panel::line_frequency_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    setObjectName("line_frequency_panel");
    apply_dialog_template(this, {526, 256, 13});
    // The two-language table's texts, in the language the program runs in.
    QGroupBox* group = framed(this, QString::fromStdWString(running_language_text(245, L"Linienfrequenz", L"Line frequency")));
    auto* column = new QVBoxLayout(group);
    const int inset = dialog_units_to_pixels_x(this, 5);
    column->setContentsMargins(inset, column->contentsMargins().top(), inset, column->contentsMargins().bottom());
    auto* buttons = new QButtonGroup(this);
    struct radio_text {
        uint16_t id;
        const wchar_t* fallback;
    };
    // The order is shared by the names, the item ids 5019 to 5021, the switch in
    // load_from_settings and the values array in store_to_settings. A change here has to be made
    // in all of them.
    const radio_text texts[] = {{246, L"DC"}, {247, L"50Hz"}, {248, L"60Hz"}};
    const char* names[] = {"line_frequency_dc", "line_frequency_50", "line_frequency_60"};
    for (int i = 0; i < 3; ++i) {
        radios_[i] = new QRadioButton(
            QString::fromStdWString(running_language_text(texts[i].id, texts[i].fallback, texts[i].fallback)), group);
        radios_[i]->setObjectName(names[i]);
        radios_[i]->setProperty("dlg_item_id", 5019 + i);
        buttons->addButton(radios_[i]);
        column->addWidget(radios_[i]);
    }
    size_small_panel(*this, 60, 1602);
}

// Leaves no button checked, which is how the panel shows that no known frequency is set.
void line_frequency_panel::clear_all()
{
    // Exclusive groups keep one button checked; clearing all needs the
    // group let go for a moment.
    QButtonGroup* group = radios_[0]->group();
    if (group) group->setExclusive(false);
    for (QRadioButton* r : radios_) r->setChecked(false);
    if (group) group->setExclusive(true);
}

// The buttons are cleared before any early return, so a choice shown for an earlier device cannot
// linger. An unsupported device gets blank, disabled buttons; a device with no frequency, or one
// other than 0, 50 or 60, gets blank but enabled ones.
void line_frequency_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const line_frequency_adapter adapter(device);
    clear_all();
    if (!device || !adapter.supports_line_frequency()) {
        disable_controls();
        return;
    }
    enable_controls();
    if (!adapter.has_line_frequency()) return;
    switch (adapter.get_line_frequency()) {
    case 0: radios_[0]->setChecked(true); break;
    case 50: radios_[1]->setChecked(true); break;
    case 60: radios_[2]->setChecked(true); break;
    default: break;
    }
}

// With no button checked nothing is written, and the result says whether the device already has a
// frequency. A stored 55, for example, loads as blank buttons, and storing then keeps 55 and
// returns true.
bool line_frequency_panel::store_to_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    line_frequency_adapter adapter(device);
    if (!device || !adapter.supports_line_frequency()) return false;
    const uint8_t values[] = {0, 50, 60};
    for (int i = 0; i < 3; ++i)
        if (radios_[i]->isChecked()) {
            adapter.set_line_frequency(values[i]);
            return true;
        }
    return adapter.has_line_frequency();
}

void line_frequency_panel::disable_controls()
{
    for (QRadioButton* r : radios_) r->setEnabled(false);
}
void line_frequency_panel::enable_controls()
{
    for (QRadioButton* r : radios_) r->setEnabled(true);
}

// ---- registrations ----

void install_dali2_relay_pages()
{
    register_subpage_factory(relay_panel_id::parameters, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new dali2_rm_parameters_panel(page, page->panel_area());
    });
    // id and make are captured by value because the registered factory is called after this
    // function has returned; references would dangle.
    const auto sub_panel = [](int id, auto make) {
        register_panel_factory(static_cast<unsigned>(id), [id, make](base_modular_device_panel* m) -> DeviceSubpageInterface* {
            DeviceSubpageInterface* p = make(m);
            // Set only after construction, so a panel's constructor cannot rely on registry_id.
            p->registry_id = static_cast<unsigned>(id);
            return p;
        });
    };
    // The tab is passed as the parent widget as well as the source of the page. Notices posted to
    // the parent reach the tab's event() only because of this.
    sub_panel(relay_panel_id::powerup_delay, [](base_modular_device_panel* m) { return new d2_rmx_powerup_delay_panel(m->parent_page, m); });
    sub_panel(relay_panel_id::delayed_switching, [](base_modular_device_panel* m) { return new d2_rmx_del_switching_panel(m->parent_page, m); });
    sub_panel(relay_panel_id::standby, [](base_modular_device_panel* m) { return new d2rmx_standby_panel(m->parent_page, m); });
    sub_panel(relay_panel_id::line_frequency, [](base_modular_device_panel* m) { return new line_frequency_panel(m->parent_page, m); });
}
