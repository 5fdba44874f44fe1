#include "configurator/pages/multi_device/plcnext_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "configurator/bus/bus_interface.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/multi_device/plcnext_identification.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"
#include "platform/logging/logger.h"

plc_next_page::plc_next_page(QWidget* parent) : BaseDevicePage(parent)
{
    setObjectName("plc_next_page");
    apply_dialog_template(this, {dialog_template});
    if (info_header) info_header->hide();
    auto* outer = new QHBoxLayout(this);
    picture_ = new CPictureCtrl(this);
    picture_->setObjectName("plcnext_picture");
    picture_->setProperty("dlg_item_id", 2055);
    outer->addWidget(picture_, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    struct row {
        const char* caption;
        int caption_id;  // 0: the caption has no id of its own
        int id;
        QLabel** value;
    } const rows[] = {
        {"Modell", 0, 1430, &model_},
        {"Hersteller", 0, 1418, &maker_},
        {"Seriennummer", 0, 1419, &serial_},
        {"Netzwerkadresse", 2062, 2061, &address_},
        {"Geräterevision", 0, 1428, &revision_},
        {"Hardware Rev", 0, 1429, &hardware_},
        {"Soft Rev", 0, 1417, &software_},
    };
    int line = 0;
    for (const row& r : rows) {
        auto* caption = new QLabel(QString::fromUtf8(r.caption), box);
        if (r.caption_id) caption->setProperty("dlg_item_id", r.caption_id);
        grid->addWidget(caption, line, 0);
        *r.value = new QLabel(box);
        (*r.value)->setObjectName(QStringLiteral("plcnext_%1").arg(r.id));
        (*r.value)->setProperty("dlg_item_id", r.id);
        (*r.value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(*r.value, line++, 1);
    }
    grid->setColumnStretch(1, 1);
    outer->addWidget(box, 1, Qt::AlignTop);
}

QLabel* plc_next_page::value_label(int id) const
{
    switch (id) {
    case 1430: return model_;
    case 1418: return maker_;
    case 1419: return serial_;
    case 2061: return address_;
    case 1428: return revision_;
    case 1429: return hardware_;
    case 1417: return software_;
    default: return nullptr;
    }
}

bool plc_next_page::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    BaseDevicePage::activate(id, held);
    node_ = std::dynamic_pointer_cast<PhoenixContactPLCNext>(held);
    return OnSetActive();
}

bool plc_next_page::OnSetActive()
{
    // The host reads the controller once the page is shown (read_device,
    // which is refresh_plcnext_page); here the page shows what the node
    // holds until then.
    refresh_page();
    return true;
}

void plc_next_page::read_device() { refresh_plcnext_page(); }

namespace {

// The thread message that asks the application to refresh the document's
// views (the tree included).
constexpr platform::UINT document_refresh_message = platform::WM_USER + 140;

}  // namespace

bool plc_next_page::plcnext_refresh_pending = false;
std::weak_ptr<PhoenixContactPLCNext> plc_next_page::plcnext_refresh_pending_for;

void plc_next_page::refresh_plcnext_page()
{
    // The views refreshed after a change of the connection bind this page
    // anew; that activation shows what the read before it found.
    const std::shared_ptr<PhoenixContactPLCNext> controller = node();
    if (plcnext_refresh_pending) {
        plcnext_refresh_pending = false;
        const bool same = controller && plcnext_refresh_pending_for.lock() == controller;
        plcnext_refresh_pending_for.reset();
        if (same) return;
    }
    const auto* settings = controller ? dynamic_cast<const PLCnextSettings*>(controller->settings.get()) : nullptr;
    if (!settings || reading_) return;
    reading_ = true;
    const bool was_offline = controller->is_offline();
    // Each request waits for the library's time-out when the controller is
    // gone: the requests run on a worker with the bus's token held. The
    // worker reads into a copy of the settings and touches neither the node
    // nor its settings (the tree paints them, a save writes them meanwhile);
    // the node takes the result back on the user-interface thread.
    auto read = std::make_shared<PLCnextSettings>(*settings);
    const plcnext_feature_call call = plcnext_server_call(controller->bus_interface);
    post_bus_action<plcnext_read_outcome>(
        this, bus_action::on(*controller, "Reading the PLCnext identification"),
        [read, call](bus_action_progress&) { return read_plcnext_identification_into(*read, call); },
        [this, controller, read, was_offline](bus_action_outcome<plcnext_read_outcome> outcome) {
            reading_ = false;
            if (outcome.end == bus_action_end::failed) logging::warning("PLCnext identification: the read failed");
            if (outcome.value) apply_plcnext_identification(*controller, *read, *outcome.value);
            // The views show the controller's connection: the application
            // refreshes them, and the activation that follows skips its read.
            if (controller->is_offline() != was_offline) {
                plcnext_refresh_pending = true;
                plcnext_refresh_pending_for = controller;
                post_to_application(document_refresh_message, 0, 0);
            }
            if (node() == controller) refresh_page();
        });
}

void plc_next_page::refresh_page() { show_identification(); }

void plc_next_page::show_identification()
{
    const std::shared_ptr<PhoenixContactPLCNext> controller = node();
    const auto* settings = controller ? dynamic_cast<const PLCnextSettings*>(controller->settings.get()) : nullptr;
    // Nothing is shown before the identification was read once.
    if (!settings || !settings->validity.test(0)) {
        for (int id : {1430, 1418, 1419, 2061, 1428, 1429, 1417}) value_label(id)->clear();
        return;
    }
    const auto text = [](const std::wstring& s) { return QString::fromStdWString(s); };
    model_->setText(text(settings->model));
    maker_->setText(text(settings->manufacturer));
    serial_->setText(text(settings->serial_number));
    address_->setText(QString::fromStdString(controller->get_address_text()));
    revision_->setText(text(settings->device_revision + L" " + settings->revision_counter));
    hardware_->setText(text(settings->hardware_revision));
    software_->setText(text(settings->software_revision));
    try {
        shared_picture key;
        get_device_picture_key(key, *controller, 0);
        if (!picture_->has_picture_at(key, 0)) {
            shared_picture shown;
            get_device_picture(shown, *controller, 0);
            picture_->set_shared_picture_and_fit(shown, false, 0);
        }
    } catch (const std::exception& e) {
        logging::warning("PLCnext page: no picture ({})", e.what());
    }
}

void install_plcnext_page()
{
    device_page_kind_entry entry;
    entry.kind = plc_next_page::page_kind;
    entry.template_id = plc_next_page::dialog_template;
    entry.serves_item = [](int, CDALINetwork* network, CDALIDevice*) {
        return dynamic_cast<PhoenixContactPLCNext*>(network) != nullptr;
    };
    entry.make = [] { return static_cast<BaseDevicePage*>(new plc_next_page); };
    add_device_page_kind(std::move(entry));
}
