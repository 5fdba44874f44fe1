/*
 * Puts a firmware-update notice on a modular page, in German or English by the language setting.
 * install_usb_bootloader_page registers one factory for the page and one for its panel, and has to
 * run before either can be made by its id. The page names the panel in get_panel_list, and the
 * panel builds its group box and label in its constructor. After that a resize lays both out again
 * and a show sets the text again, so box_ and message_ are the state these handlers share.
 */
#include "configurator/pages/dali2_gear/usb_bootloader/usb_bootloader_page.h"

#include <QGroupBox>
#include <QLabel>

#include "configurator/pages/framework/layout_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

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
    apply_dialog_template(this, {526});
    registry_id = usb_bootloader_ids::message_panel;
    // The box has to exist before OnInitDialog, which fits it by its id and lays the message into
    // its content.
    box_ = new QGroupBox(this);
    box_->setObjectName("message_box");
    box_->setProperty("dlg_item_id", group_box_id);
    OnInitDialog();
}

void dali2_usb_msg_panel::OnInitDialog()
{
    // 49 dialog units high, the host's whole width with the group box filling it.
    resize(width(), dialog_units_to_pixels_y(this, 49));
    fit_panel_width(12, group_box_id);
    // A message made before goes first.
    delete message_;
    message_ = new QLabel(this);
    message_->setObjectName("usb_bootloader_message");
    // place_message names the label by this id alone, so it is set before the layout runs.
    message_->setProperty("dlg_item_id", message_id);
    message_->setText(QString::fromStdWString(usb_bootloader_message(settings().language_id)));
    message_->adjustSize();
    // Sized to its text first; in the group box the text wraps.
    message_->setWordWrap(true);
    place_message();
    // Qt leaves a child hidden when it is added to a parent already on screen, so a label made
    // anew needs its own show.
    message_->show();
}

void dali2_usb_msg_panel::place_message()
{
    // The group box's content less 5 dialog units at the sides and 4 above and below.
    layout_rect area = group_box_content_rect(box_, true);
    const int x = dialog_units_to_pixels_x(this, 5), y = dialog_units_to_pixels_y(this, 4);
    area = {area.left + x, area.top + y, area.right - x, area.bottom - y};
    const layout_row rows[] = {{layout_row_word(1, 1, true), 0, message_id}};
    layout_rows_in_rect(this, rows, area);
}

void dali2_usb_msg_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    // The host gave another width: the group box and the message follow.
    if (box_ && message_) {
        // The box comes first because place_message measures its content. With g at 6 pixels, a
        // panel 400 wide gets a box at x 6 that is 388 wide.
        const int g = dialog_units_to_pixels_x(this, 4), v = dialog_units_to_pixels_y(this, 4);
        box_->setGeometry(g, v, width() - 2 * g, height() - 2 * v);
        place_message();
    }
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
    apply_dialog_template(this, modular_page_template);
}

void dali2_usb_bootloader_page::get_panel_list(std::vector<panel_entry>& list)
{
    // The entry is added to the caller's list, under the same id the panel factory is registered
    // with.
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
