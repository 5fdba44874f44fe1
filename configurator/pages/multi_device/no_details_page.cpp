#include "configurator/pages/multi_device/no_details_page.h"

#include <QVBoxLayout>

#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"

CNoDetails::CNoDetails(QWidget* parent) : BaseDevicePage(parent)
{
    setObjectName("CNoDetails");
    // Template 185: 473 x 169 dialog units of its "Tahoma" 8 (a substitute
    // face where that one is not installed); the properties bar's host fits
    // the page to its room.
    apply_dialog_template(this, {dialog_template, 473, 169, L"Tahoma", 8});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info_header);
    picture_ = new CPictureCtrl(this);
    picture_->setObjectName("device_picture");
    picture_->setProperty("dlg_item_id", 1205);
    picture_->set_picture_and_fit(picture_id, false);
    layout->addWidget(picture_, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
}

bool CNoDetails::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    BaseDevicePage::activate(id, std::move(held));
    const bool with_device = get_device() != nullptr;
    picture_->setVisible(with_device);
    if (!with_device) return true;
    read_unless_skipped();
    return true;
}

void CNoDetails::bus_command(int command)
{
    if (command != page_command::read) return;  // Write does nothing here
    force_device_read = 1;
    read_unless_skipped();
}

void CNoDetails::read_unless_skipped()
{
    // The page is bound anew while the device tree is rebuilt: the device
    // was read just before, it is not read again.
    if (tree_rebuild_active) return;
    read_device();
    if (!closing() && operation_result != 0) info_header->update_from_device();
}

void CNoDetails::read_device()
{
    if (!get_device()) return;
    set_progress_steps(10);
    BaseDevicePage::read_device();
    if (closing()) return;
    // This page writes nothing: the bus-update bar's write button stays off
    // after every read.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* view = dynamic_cast<CDALIPresdanPropView*>(w)) {
            view->disable_bus_update_buttons(2);
            break;
        }
    if (operation_result != 0) {
        if (!status_text.empty()) tell(status_text, false);
        enable_controls();
    } else {
        disable_controls();
        // The read's own message, or this page's text when it gave none.
        tell(is_own_read_message(status_text) ? status_text : page_text(448, L"Read device failed!"), true);
    }
}

void CNoDetails::tell(const std::wstring& text, bool error)
{
    last_message_ = text;
    app_message_box(text, MB_OK | (error ? MB_ICONERROR : 0u), 0, this);
}

void CNoDetails::disable_controls()
{
    controls_enabled_ = false;
    info_header->setEnabled(false);
}

void CNoDetails::enable_controls()
{
    controls_enabled_ = true;
    info_header->setEnabled(true);
}
