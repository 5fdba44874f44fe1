#include "configurator/pages/dali2_gear/usb_bootloader/usb_bootloader_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/profile/profile_settings.h"

std::wstring usb_bootloader_message(int language_id)
{
    if (language_id == 0)
        return L"Der DALI-2 USB Gerät ist derzeit im Bootloader Modus. Eine Firmware Aktualisierung ist erforderlich "
               L"um dieses Gerät zu nutzen.";
    return L"The DALI-2 USB device is currently in bootloader mode. A firmware update is required in order to use "
           L"this device.";
}

dali2_usb_msg_panel::dali2_usb_msg_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    setObjectName("dali2_usb_msg_panel");
    registry_id = usb_bootloader_ids::message_panel;
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    box->setObjectName("message_box");
    outer->addWidget(box);
    auto* inner = new QVBoxLayout(box);
    // The group box's content less 5 dialog units at the sides and 4 above and below.
    inner->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 4),
                              dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 4));
    message_ = new QLabel(box);
    message_->setObjectName("usb_bootloader_message");
    message_->setWordWrap(true);
    inner->addWidget(message_);
    setMinimumHeight(dialog_units_to_pixels_y(this, 49));
    message_->setText(QString::fromStdWString(usb_bootloader_message(settings().language_id)));
}

void dali2_usb_msg_panel::showEvent(QShowEvent* event)
{
    // The language may have changed since the panel was made.
    message_->setText(QString::fromStdWString(usb_bootloader_message(settings().language_id)));
    default_panel::showEvent(event);
}

dali2_usb_bootloader_page::dali2_usb_bootloader_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    setObjectName("dali2_usb_bootloader_page");
    subpage_id = usb_bootloader_ids::page;
}

void dali2_usb_bootloader_page::get_panel_list(std::vector<panel_entry>& list)
{
    list.push_back({usb_bootloader_ids::message_panel, 1});
}

void install_usb_bootloader_page()
{
    register_panel_factory(usb_bootloader_ids::message_panel, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new dali2_usb_msg_panel(m->parent_page, m);
    });
    register_subpage_factory(usb_bootloader_ids::page, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new dali2_usb_bootloader_page(page, page->panel_area());
    });
}
