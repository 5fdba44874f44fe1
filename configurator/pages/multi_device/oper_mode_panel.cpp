#include "configurator/ui/dialog_template.h"
#include "configurator/pages/multi_device/oper_mode_panel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/macros/shared_controls.h"
#include "configurator/pages/multi_device/oper_mode_dialog.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"

namespace {
constexpr unsigned control_device_mode_cell = 6;  // control devices (IEC 62386-103)
constexpr unsigned gear_mode_cell = 4;            // gear parts of a composite device
}  // namespace

oper_mode_panel_services& oper_mode_panel_hooks()
{
    static oper_mode_panel_services services;
    return services;
}

int current_operating_mode(const CDALIDevice& device)
{
    const BaseDeviceSettings* settings = device.settings.get();
    const auto cell = [](const BaseDALI2DeviceSettings& s, unsigned index) {
        const auto& c = s.parameters.cells[index];
        return c.has_value() ? int{c.value()} : -1;
    };
    if (device.device_class == device_class::dali2_control_device)
        if (const auto* control = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(settings))
            return cell(*control, control_device_mode_cell);
    if (!device.is_part_of_composite()) return -1;
    if (const auto* dali2 = dynamic_cast<const BaseDALI2DeviceSettings*>(settings)) return cell(*dali2, gear_mode_cell);
    return -1;
}

std::wstring operating_mode_text(int mode, const std::vector<operating_mode_entry>& modes)
{
    for (const operating_mode_entry& m : modes)
        if (int{m.mode} == mode) return m.name;
    if (mode == -1) return L"Unknown mode";
    if (mode == 0) {
        // Mode 0 is the device's default: the entry the list marks as such
        // names it.
        for (const operating_mode_entry& m : modes)
            if (m.current) return m.name;
        return L"Default mode.";
    }
    return fmt::format(L"Mode {}", mode);
}

oper_mode_panel::oper_mode_panel(CommonDeviceMainPage* page, QWidget* parent, bool notify)
    : default_panel(page, parent), notify_host(notify)
{
    setObjectName("oper_mode_panel");
    // Template 492 in Segoe UI 9; the width is fitted to the host, the
    // height is set below.
    apply_dialog_template(this, {492, 0, 0, L"Segoe UI", 9});
    // Group box 1961 fills the panel less 4 dialog units on every side.
    auto* outer = new QVBoxLayout(this);
    const int dx = dialog_units_to_pixels_x(this, 4), dy = dialog_units_to_pixels_y(this, 4);
    outer->setContentsMargins(dx, dy, dx, dy);
    status_text_rules rules;
    rules.text = [this] {
        const std::shared_ptr<CDALIDevice> device = parent_page ? parent_page->get_device() : nullptr;
        std::vector<operating_mode_entry> modes;
        int mode = -1;
        if (device) {
            mode = current_operating_mode(*device);
            get_device_operating_modes(*device, modes);
        }
        return operating_mode_text(mode, modes);
    };
    rules.button_visible = [this] {
        const std::shared_ptr<CDALIDevice> device = parent_page ? parent_page->get_device() : nullptr;
        std::vector<operating_mode_entry> modes;
        if (device) get_device_operating_modes(*device, modes);
        // Both variants offer the change by the list alone; the dialog
        // variant's click leaves devices other than control devices alone.
        return modes.size() >= 2;
    };
    // The change happens in the host page or in the mode dialog, which
    // writes the device itself: the panel's holder is not told of an edit.
    rules.run_dialog = [this](QWidget*) { return change_mode(); };
    rules.tell_holder = false;
    status_ = new status_text_panel(this, QStringLiteral("Operating Mode"), std::move(rules));
    outer->addWidget(status_);
    box_ = status_->group();
    box_->setProperty("dlg_item_id", 1961);
    mode_ = status_->line();
    mode_->setObjectName("operating_mode_name");
    mode_->setProperty("dlg_item_id", 2165);
    change_ = status_->button();
    change_->setObjectName("operating_mode_change");
    change_->setProperty("dlg_item_id", 2164);
    // The information picture beside the mode's name; it has no balloon of
    // its own and stays hidden until a page gives it one.
    info_ = new info_hint_pic(0, box_);
    info_->setProperty("dlg_item_id", 2857);
    show_information_icon(*info_);
    info_->hide();
    if (auto* row = qobject_cast<QBoxLayout*>(box_->layout())) row->insertWidget(1, info_, 0, Qt::AlignTop);
    setFixedHeight(dialog_units_to_pixels_y(this, 60));
    // The whole width the host gives, now and after each resize of the host.
    keep_panel_fitted_to_host(*this, 0);
    // Its own enabling, or the host's, runs enable_controls / disable_controls.
    follow_window_enable();
}

void oper_mode_panel::load_from_settings(int)
{
    status_->reload();
    enable_controls();
}

void oper_mode_panel::set_controls_enabled(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(box_), static_cast<QWidget*>(mode_), static_cast<QWidget*>(info_),
                       static_cast<QWidget*>(change_)})
        w->setEnabled(on);
}

void oper_mode_panel::disable_controls() { set_controls_enabled(false); }
void oper_mode_panel::enable_controls() { set_controls_enabled(true); }

void oper_mode_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

bool oper_mode_panel::change_mode()
{
    if (notify_host) {
        if (QWidget* host = parentWidget())
            QCoreApplication::postEvent(host, new QEvent(static_cast<QEvent::Type>(QEvent::User + change_notice)));
        return false;
    }
    const std::shared_ptr<CDALIDevice> device = parent_page ? parent_page->get_device() : nullptr;
    if (!device || device->device_class != device_class::dali2_control_device) return false;
    const auto& dialog = oper_mode_panel_hooks().change_mode_dialog;
    if (!dialog || !dialog(*this, device)) return false;
    if (parent_page) parent_page->post_view_refresh();
    return true;
}

void register_oper_mode_panels()
{
    if (!oper_mode_panel_hooks().change_mode_dialog) oper_mode_panel_hooks().change_mode_dialog = open_operating_mode_dialog;
    for (const auto& [id, notify] : {std::pair{oper_mode_panel::host_change_id, true}, std::pair{oper_mode_panel::own_dialog_id, false}})
        register_panel_factory(static_cast<unsigned>(id), [id = id, notify = notify](base_modular_device_panel* modular) -> DeviceSubpageInterface* {
            if (!modular) return nullptr;
            auto* panel = new oper_mode_panel(modular->parent_page, modular, notify);
            panel->registry_id = static_cast<unsigned>(id);
            return panel;
        });
}
