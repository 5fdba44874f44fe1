#include "configurator/pages/multi_device/oper_mode_panel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/multi_device/oper_mode_dialog.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_device_settings.h"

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
    if (device.device_class == device_class::dali2_control_device) {
        if (const auto* control = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(settings))
            return cell(*control, control_device_mode_cell);
        return -1;
    }
    if (!device.is_part_of_composite()) return -1;
    if (const auto* dali2 = dynamic_cast<const BaseDALI2DeviceSettings*>(settings)) return cell(*dali2, gear_mode_cell);
    return -1;
}

std::wstring operating_mode_text(int mode, const std::vector<operating_mode_entry>& modes)
{
    for (const operating_mode_entry& m : modes)
        if (int{m.mode} == mode) return m.name;
    if (mode == -1) return L"Unknown mode";
    if (mode == 0) return L"Default mode.";
    return fmt::format(L"Mode {}", mode);
}

oper_mode_panel::oper_mode_panel(CommonDeviceMainPage* page, QWidget* parent, bool notify)
    : default_panel(page, parent), notify_host(notify)
{
    setObjectName("oper_mode_panel");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QGroupBox(QStringLiteral("Operating Mode"), this);
    outer->addWidget(box_);
    auto* row = new QHBoxLayout(box_);
    mode_ = new QLabel(box_);
    mode_->setObjectName("operating_mode_name");
    row->addWidget(mode_, 1);
    change_ = new QPushButton(QString::fromStdWString(L"Ändern…"), box_);
    change_->setObjectName("operating_mode_change");
    row->addWidget(change_);
    QObject::connect(change_, &QPushButton::clicked, this, [this] { change_mode(); });
}

void oper_mode_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = parent_page ? parent_page->get_device() : nullptr;
    std::vector<operating_mode_entry> modes;
    int mode = -1;
    if (device) {
        mode = current_operating_mode(*device);
        get_device_operating_modes(*device, modes);
    }
    mode_->setText(QString::fromStdWString(operating_mode_text(mode, modes)));
    bool can_change = modes.size() >= 2;
    if (!notify_host)
        can_change = can_change && device && device->device_class == device_class::dali2_control_device &&
                     oper_mode_panel_hooks().change_mode_dialog;
    change_->setVisible(can_change);
    enable_controls();
}

void oper_mode_panel::set_controls_enabled(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(box_), static_cast<QWidget*>(mode_), static_cast<QWidget*>(change_)})
        w->setEnabled(on);
}

void oper_mode_panel::disable_controls() { set_controls_enabled(false); }
void oper_mode_panel::enable_controls() { set_controls_enabled(true); }

void oper_mode_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void oper_mode_panel::change_mode()
{
    if (notify_host) {
        if (QWidget* host = parentWidget())
            QCoreApplication::postEvent(host, new QEvent(static_cast<QEvent::Type>(QEvent::User + change_notice)));
        return;
    }
    const std::shared_ptr<CDALIDevice> device = parent_page ? parent_page->get_device() : nullptr;
    if (!device || device->device_class != device_class::dali2_control_device) return;
    const auto& dialog = oper_mode_panel_hooks().change_mode_dialog;
    if (dialog && dialog(*this, device) && parent_page) parent_page->post_view_refresh();
}

void register_oper_mode_panels()
{
    if (!oper_mode_panel_hooks().change_mode_dialog) oper_mode_panel_hooks().change_mode_dialog = open_operating_mode_dialog;
    for (const auto& [id, notify] : {std::pair{oper_mode_panel::host_change_id, true}, std::pair{oper_mode_panel::own_dialog_id, false}})
        register_panel_factory(static_cast<unsigned>(id), [id, notify](base_modular_device_panel* modular) -> DeviceSubpageInterface* {
            if (!modular) return nullptr;
            auto* panel = new oper_mode_panel(modular->parent_page, modular, notify);
            panel->registry_id = static_cast<unsigned>(id);
            return panel;
        });
}
