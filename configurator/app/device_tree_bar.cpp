/*
 * Shows the device tree under a band with the offline label and the localize box, and adds
 * networks to the document. For a real bus, bus_open lets the user select an interface and
 * open_selected opens it, makes the matching kind of network and adds it once it is set up.
 * add_virtual_bus does the same with a simulated bus and no port. The run methods hand the
 * selected network, or all networks, to tools installed through hooks. The request_refresh
 * callback tells the owner when a network may have been added, and may be unset.
 */
#include "configurator/app/device_tree_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>

#include "configurator/app/app_dialogs.h"
#include "configurator/app/app_messages.h"
#include "configurator/app/tree_bar_logic.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/document/network_file.h"
#include "configurator/document/presdan_document.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace {
QString text(unsigned id) { return QString::fromStdWString(load_resource_string(id)); }
}  // namespace

CDeviceTreeBar::CDeviceTreeBar(CDALIPresdanDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc)
{
    setObjectName("device_tree_bar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* band = new QHBoxLayout;
    band->setContentsMargins(10, 2, 4, 2);
    offline_label_ = new QLabel(text(resource_id::offline_label), this);
    offline_label_->setObjectName("offline_label");
    offline_label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    offline_label_->setAlignment(Qt::AlignCenter);
    QFont bold = offline_label_->font();
    bold.setBold(true);
    offline_label_->setFont(bold);
    // Measured after the bold font is set, since bold text is wider. Twice the font height is
    // added as space around the text.
    offline_label_->setMinimumWidth(offline_label_->fontMetrics().horizontalAdvance(offline_label_->text()) +
                                    2 * offline_label_->fontMetrics().height());
    offline_label_->hide();
    localize_ = new QCheckBox(text(resource_id::localize_box), this);
    localize_->setObjectName("localize_box");
    band->addWidget(offline_label_);
    band->addStretch();
    band->addWidget(localize_);
    layout->addLayout(band);
    const auto& make = device_tree_view_hooks().make_tree;
    tree_ = make ? make(doc_, this) : nullptr;
    // The hook may be unset or return null; the simple tree then takes its place, so tree_ is set
    // before it is used below and in the check box handler.
    if (!tree_) tree_ = make_simple_device_tree(doc_, this);
    tree_->set_localize_mode(false);
    layout->addWidget(tree_->widget(), 1);
    connect(localize_, &QCheckBox::toggled, this, [this](bool on) { tree_->set_localize_mode(on); });
}

BusOffHintDialog::BusOffHintDialog(CDeviceTreeBar* bar) : bar_(bar) {}

// Queues the dialog on the bar's event loop, so it opens after the current handler has returned.
// The bar is checked again when the call runs, because it may have been destroyed in the meantime.
void BusOffHintDialog::post_to_tree_bar() const
{
    if (!bar_) return;
    QMetaObject::invokeMethod(
        bar_.data(), [bar = bar_] { if (bar) bar->show_start_options_modal(); }, Qt::QueuedConnection);
}

// Blocks in exec until the dialog is closed. Choosing an interface runs bus_open directly, while
// another choice is posted to the current thread as a message and handled later by whoever
// processes offline_start_message.
void CDeviceTreeBar::show_start_options_modal()
{
    OfflineStartOptionsDialog dialog(this);
    dialog.setModal(true);
    dialog.choose_interface = [this] { bus_open(); };
    dialog.choose = [](int choice) {
        platform::PostThreadMessage(platform::GetCurrentThreadId(), offline_start_message, 0, choice);
    };
    dialog.exec();
}

void CDeviceTreeBar::bus_open()
{
    auto selected = std::make_shared<Braxmoor>();
    const int port = selected->select_interface(settings().language_id == 0 ? 1 : 0);
    // No port was selected, so nothing is opened and the document and view stay as they are.
    if (port <= 0) return;
    open_selected(selected);
}

// Opens the interface, then finds or makes the network and bus objects for it, and adds the
// network as the last step. A failed open, a port already in the document or a missing network
// class ends the method early with the document unchanged.
void CDeviceTreeBar::open_selected(const std::shared_ptr<Braxmoor>& iface)
{
    const int port_id = iface->port_id();
    const int kind = iface->interface_type();
    const interface_kind_row& row = interface_kind_for(kind);
    // Filled for kind 16 only and empty otherwise. It serves the open call by name, the failure
    // text and the address of the multi-line gateway.
    const std::wstring ipv4 = kind == 16 ? dotted_ipv4(iface->gateway_address()) : std::wstring();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor in its destructor, so each return below undoes the override exactly
    // once.
    struct cursor_back {
        ~cursor_back() { QApplication::restoreOverrideCursor(); }
    } restore;
    int result = 0;
    switch (open_operation_for_port(port_id)) {
    case open_operation::port: result = iface->open_port(port_id, kind); break;
    case open_operation::named: result = iface->open_named(ipv4, true); break;
    case open_operation::host_3: result = iface->open_host_3(iface->host(), iface->plc_text2(), iface->plc_text3(), true); break;
    case open_operation::host: result = iface->open_host(iface->host(), iface->opc_ua_port(), true); break;
    case open_operation::url: result = iface->open_url(iface->url(), true); break;
    case open_operation::cloud_token: result = iface->open_with_cloud_token(iface->cloud_device_id(), true); break;
    }
    // Success is judged by the port handle; result serves only to choose the failure text, and a
    // result without a text shows no message.
    if (iface->port_handle() <= 0) {
        if (auto message = open_failure_text(result, ipv4)) app_message_box(*message, MB_OK | MB_ICONINFORMATION, 0, this);
        if (request_refresh) request_refresh(true);
        return;
    }
    // The same port in a network already: nothing to add.
    if (doc_.find_network_by_port(port_id)) {
        if (request_refresh) request_refresh(true);
        return;
    }
    std::shared_ptr<CDALINetwork> network;
    // The multi-line gateway is built on the opened interface below: it
    // reads its name and identity from the gateway as it is made.
    if (row.node_kind != node_kind::bus_network && row.node_kind != node_kind::multi_line_gateway) {
        // Gateway networks come from their own library.
        const auto& make = gateway_file_hooks().make_network;
        network = make ? make(row.node_kind) : nullptr;
        if (!network) {
            logging::warning("no network class for interface kind {}", kind);
            // The port was opened above and no network will use it, so it is closed before the
            // message appears.
            iface->close_port();
            app_message_box(*open_failure_text(-1, ipv4), MB_OK | MB_ICONINFORMATION, 0, this);
            if (request_refresh) request_refresh(true);
            return;
        }
    }
    // Networks on the same port share one bus object. A registered one is reused; otherwise the
    // interface just opened caches its identity and is registered, so bus is set from here on.
    std::shared_ptr<BaseDALIBusInterface> bus = DALIInterfacesRepository::instance().getInterface(port_id);
    if (!bus) {
        iface->cache_interface_identity();
        bus = iface;
        DALIInterfacesRepository::instance().register_interface(iface);
    }
    if (row.node_kind == node_kind::multi_line_gateway) {
        // Made here and not earlier because it needs the bus. The cast is unchecked and relies on
        // make_hollin_network returning a DALIHollin.
        network = make_hollin_network(bus);
        static_cast<DALIHollin&>(*network).set_ip_address(ipv4);
    } else if (!network) {
        network = std::make_shared<CDALINetwork>(bus);
    } else {
        network->set_bus_interface(bus);
    }
    // An internal type of 0 leaves the type that the network class has set itself.
    if (row.internal_type != 0) network->type = row.internal_type;
    // PLC, multi-module, websocket and cloud networks read their buses or
    // lines from the interface just opened.
    if (row.node_kind != node_kind::bus_network && row.node_kind != node_kind::multi_line_gateway)
        if (const auto& set_up = gateway_file_hooks().set_up_from_interface) set_up(*network);
    // Only a plain bus is named after its interface: the gateway and PLC
    // networks keep the name their class gives or the one their interface
    // reported while they were set up.
    if (row.node_kind == node_kind::bus_network) network->update_name_from_interface();
    // Added after type, bus and name are set, so users of the document do not meet a half-built
    // network.
    doc_.add_network(network);
    doc_.set_modified(true);
    if (request_refresh) request_refresh(true);
}

// Adds a network on a simulated bus and returns it. There is no port to compare, so a second call
// adds a second network.
std::shared_ptr<CDALINetwork> CDeviceTreeBar::add_virtual_bus()
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = get_localized_text(116, settings().language_id);
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = true;
    network->set_bus_interface(bus);
    network->type = CDALIPresdanDoc::virtual_network_type;
    doc_.add_network(network);
    doc_.set_modified(true);
    if (request_refresh) request_refresh(false);
    return network;
}

// Stores the state, shows or hides the label and, when switching on, calls the start options
// callback if one is set. Switching off does not call it.
void CDeviceTreeBar::set_offline_work(bool on)
{
    work_offline = on;
    offline_label_->setVisible(on);
    if (on && show_offline_start_options) show_offline_start_options(false);
}

// Returns whether a network was selected, not whether a tool ran: with a selection but no
// installed tool the result is still true. The message for a missing selection appears only if the
// caller asks for it.
bool CDeviceTreeBar::run_tool(const bus_tool_services::tool& tool, bool error_without_network)
{
    auto network = tree_->get_selected_network();
    if (!network) {
        if (error_without_network) app_message_box(select_network_first_text, MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    if (tool) tool(window(), network);
    return true;
}

bool CDeviceTreeBar::run_firmware_update_all()
{
    std::vector<std::shared_ptr<CDALINetwork>> networks;
    {
        // The list is copied under the lock, which is released before the tool starts, so a long
        // update does not hold up other users of the list. The shared pointers keep the networks
        // alive meanwhile.
        std::lock_guard guard(doc_.list.mutex);
        networks = doc_.list.networks;
    }
    if (networks.empty()) return false;
    if (const auto& tool = bus_tool_hooks().firmware_update_all) tool(window(), networks);
    return true;
}
