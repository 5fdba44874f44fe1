#include "configurator/pages/framework/page_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>
#include <QVBoxLayout>

#include "configurator/adapters/gear_adapters.h"
#include "common/text/text.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/document/presdan_document.h"
#include "configurator/firmware/firmware_download_dialog.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/gateways/pages/hollin_page.h"
#include "configurator/io/dali2_device_io.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/clock_panels.h"
#include "configurator/pages/framework/composite_page.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/gear_tool_services.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_window.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/property_view_logic.h"
#include "configurator/pages/framework/read_all_dialog.h"
#include "configurator/pages/framework/slider_panels.h"
#include "configurator/pages/framework/tc_limits_panel.h"
#include "configurator/profile/offline_state.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/simulation/sim_device.h"
#include "configurator/tree/device_tree.h"
#include "configurator/tree/tree_commands.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

std::atomic<bool> page_switch_in_progress{false};

device_main_page_services& device_main_page_hooks()
{
    static device_main_page_services services;
    return services;
}

no_details_page_services& no_details_page_hooks()
{
    static no_details_page_services services;
    return services;
}

namespace {
std::vector<device_page_kind_entry>& added_page_kinds()
{
    static std::vector<device_page_kind_entry> kinds;
    return kinds;
}

const device_page_kind_entry* added_page_kind(int kind)
{
    for (const device_page_kind_entry& entry : added_page_kinds())
        if (entry.kind == kind) return &entry;
    return nullptr;
}

// The kind a device is shown with by the page families, 0: none of theirs.
int family_page_kind(CDALIDevice& device)
{
    const auto& kinds = added_page_kinds();
    for (auto it = kinds.rbegin(); it != kinds.rend(); ++it)
        if (it->serves && it->serves(device)) return it->kind;
    return page_kind::none;
}
}  // namespace

void add_device_page_kind(device_page_kind_entry entry)
{
    auto& kinds = added_page_kinds();
    std::erase_if(kinds, [&](const device_page_kind_entry& e) { return e.kind == entry.kind; });
    kinds.push_back(std::move(entry));
}

std::vector<int> added_device_page_kinds()
{
    std::vector<int> kinds;
    for (const device_page_kind_entry& entry : added_page_kinds()) kinds.push_back(entry.kind);
    return kinds;
}

BaseDevicePage* make_added_page_of_kind(int kind)
{
    const device_page_kind_entry* entry = added_page_kind(kind);
    return entry && entry->make ? entry->make() : nullptr;
}

namespace {
BaseDevicePage* make_main_page(QWidget* parent)
{
    if (const auto& make = device_main_page_hooks().make_page)
        if (BaseDevicePage* page = make(parent)) return page;
    return new dali_gear_main_page(parent);
}
}  // namespace

bool has_device_page(CDALIDevice& device)
{
    if (family_page_kind(device) != page_kind::none) return true;
    if (const auto& serves = device_main_page_hooks().serves; serves && serves(device)) return true;
    if (device.device_class != device_class::control_gear || !device.settings) return false;
    if (!dali_parameters_adapter(device.settings.get()).is_valid()) return false;
    const auto& make = page_services().device_io;
    return make && make(device) != nullptr;
}

namespace {

// The gateway pages are plain widgets with their own Read and Write; the
// property view takes them in this frame.
class gateway_page_frame : public property_page {
public:
    explicit gateway_page_frame(QWidget* parent) : property_page(parent)
    {
        setObjectName("gateway_page_frame");
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
    }
    void host(QWidget* page)
    {
        page_ = page;
        layout_->addWidget(page);
    }
    // The gateway page asks before it is left when its edits are unsaved.
    bool query_close() override
    {
        const auto& ask = gateway_page_hooks().query_close;
        return !ask || !page_ || ask(page_);
    }

private:
    QVBoxLayout* layout_;
    QWidget* page_ = nullptr;
};

property_page* make_gateway_page(const tree_item_record& record, CDALIPresdanDoc& doc, QWidget* parent)
{
    const auto& make = gateway_page_hooks().make_page;
    if (!make) return nullptr;
    std::shared_ptr<CDALIDevice> node;
    if (record.kind == tree_item_kind::device) {
        if (record.device_id != 0) node = find_device_in_networks(record.device_id);
    } else if (record.kind == tree_item_kind::network || record.kind == tree_item_kind::multi_line_gateway ||
               record.kind == tree_item_kind::gateway_line) {
        if (record.network_id != 0) node = doc.list.find_network_by_id(record.network_id);
    }
    if (!node) return nullptr;
    auto* frame = new gateway_page_frame(parent);
    QWidget* page = make(std::move(node), frame);
    if (!page) {
        delete frame;
        return nullptr;
    }
    frame->host(page);
    return frame;
}

// The window whose tree the read-all dialog selects through (none: pages
// read off screen).
struct attached_page_window {
    QPointer<QWidget> widget;
    page_window* window = nullptr;
    page_window* get() const { return widget ? window : nullptr; }
};
attached_page_window attached_window;

BaseDevicePage* current_device_page(page_window& window, uint32_t device_id)
{
    CDALIPresdanPropView* view = window.property_view();
    if (!view || !view->properties_bar()) return nullptr;
    BaseDevicePage* page = shown_device_page(view->properties_bar()->current_page());
    return page && page->device_id == device_id && !page->closing() ? page : nullptr;
}

}  // namespace

int read_device_through_tree(page_window& window, const std::shared_ptr<CDALIDevice>& device, bool refresh)
{
    if (!device) return -1;
    device_tree* tree = dynamic_cast<device_tree*>(window.shown_tree());
    if (!tree || !window.property_view()) return read_device_as_page(device, refresh);
    const uint32_t id = device->id;
    QPointer<BaseDevicePage> page;
    {
        // The page that opens for the selection must not read by itself.
        const bool saved_offline = work_offline.exchange(true);
        struct restore {
            bool value;
            ~restore() { work_offline = value; }
        } restore_offline{saved_offline};
        tree->select_by_id(tree_select::device, id);
        using clock = std::chrono::steady_clock;
        // A device the framework has no page for gets none: no waiting.
        const auto limit = clock::now() + std::chrono::milliseconds(has_device_page(*device) ? 3500 : 0);
        while ((!(page = current_device_page(window, id)) || page_switch_in_progress.load()) && clock::now() < limit) {
            if (!pump_one_message()) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The page's read on selection is queued to the event loop: let it
        // run (and skip, the switch being on) before the switch goes back.
        const auto settle = clock::now() + std::chrono::milliseconds(50);
        while (page && clock::now() < settle) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!page) return read_all_no_page;
    if (!refresh && !page->is_device_read_required()) return -1;
    if (page->tree_rebuild_active) return 0;
    force_device_read = 1;
    page->read_device();
    if (!page) return 0;
    if (!page->closing()) page->refresh_page();
    return page->operation_result != 0 ? 1 : 0;
}

// ---- CSubFormCollection ----

CSubFormCollection::~CSubFormCollection()
{
    for (auto& [id, form] : forms_) delete form.data();
}

QWidget* CSubFormCollection::create_sub_form(int) { return new QWidget; }

void CSubFormCollection::place(QWidget& form) const
{
    QRect r(host_rect.topLeft(), form.size());
    if (centre) {
        r.moveTo(host_rect.left() + (host_rect.width() - form.width()) / 2,
                 host_rect.top() + (host_rect.height() - form.height()) / 2);
    } else if (fit) {
        r.setSize(QSize(host_rect.width() - 5, host_rect.height() - 5));
    }
    form.setGeometry(r);
}

bool CSubFormCollection::show_form(int id)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct cursor_back {
        ~cursor_back() { QApplication::restoreOverrideCursor(); }
    } restore;
    auto found = forms_.find(id);
    if (found == forms_.end() || !found->second) {
        if (host_window) host_rect = QRect(QPoint(0, 0), host_window->size());
        centre = false;
        if (get_dialog_id(id) == 0) return false;
        QWidget* form = create_sub_form(id);
        if (!form) return false;
        form->setParent(host_window);
        form->hide();
        forms_[id] = form;
        place(*form);
        found = forms_.find(id);
    }
    QWidget* form = found->second;
    if (id == current_id_) {
        deactivate_form(form);
        activate_form(form);
        return true;
    }
    if (current_id_ != -1) {
        const auto old = forms_.find(current_id_);
        if (old == forms_.end() || !old->second) return false;
        deactivate_form(old->second);
        old->second->hide();
    }
    current_id_ = id;
    activate_form(form);
    form->show();
    form->update();
    return true;
}

bool CSubFormCollection::add_form(int id, QWidget* parent, unsigned)
{
    QWidget* form = create_sub_form(id);
    if (!form) return false;
    form->setParent(parent);
    form->hide();
    forms_[id] = form;
    place(*form);
    return true;
}

QWidget* CSubFormCollection::get_current_form() const
{
    if (current_id_ == -1) return nullptr;
    const auto it = forms_.find(current_id_);
    return it == forms_.end() ? nullptr : it->second.data();
}

bool CSubFormCollection::select_form(int id)
{
    const auto it = forms_.find(id);
    if (it == forms_.end() || !it->second) return false;
    current_id_ = id;
    return true;
}

// ---- the page host of the properties bar ----

namespace {

// The dialog templates of the framework's own page kinds. The page
// families add their (template, kind) pairs with add_device_page_kind when
// they are installed: the framework cannot name their pages itself.
struct page_kind_row {
    int template_id;
    int kind;
};
constexpr page_kind_row page_kind_rows[] = {{399, page_kind::device_main}, {185, page_kind::none}};

void raise_page_switch(bool on)
{
    page_switch_in_progress = on;
    page_switch_in_progress.notify_all();
}

// The refusal of a Read or Write while the page's own operation holds the bus.
void refuse_while_busy(BaseDevicePage& page, bool read)
{
    const std::shared_ptr<CDALINetwork> network = page.get_network();
    const std::string holder = network && network->bus_interface ? network->bus_interface->get_io_operation() : std::string();
    const std::wstring text =
        page_text(1387, L"Another DALI Bus operation is in progress") + L" (" + utf8_to_wstring(holder) + L")";
    if (read) logging::warning("Unable to start device reading, because active I/O operation ({})", holder);
    else logging::warning("Unable to start device writing, because active I/O operation ({})", holder);
    if (auto* status = page.findChild<QLabel*>("page_status")) status->setText(QString::fromStdWString(text));
    app_message_box(text, MB_OK | MB_ICONWARNING, 0, &page);
}

// What the properties bar shows for a selection the host serves: the host's
// back panel with the kind's page in it. The frame goes with the selection;
// the back panel and its pages stay with the host.
class page_host_frame : public property_page {
public:
    page_host_frame(CDtSubFormCollection& host, QWidget* parent) : property_page(parent), host_(&host)
    {
        setObjectName("page_host_frame");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        back_ = host.back_panel();
        layout->addWidget(back_);
        back_->show();
    }
    ~page_host_frame() override
    {
        // The pages outlive the selection: the back panel leaves with them.
        if (back_ && back_->parentWidget() == this) {
            back_->hide();
            back_->setParent(nullptr);
        }
    }
    property_page* page() const { return host_ ? host_->current_page() : nullptr; }
    int button_mask() const override { return page() ? page()->button_mask() : 0; }
    void bus_command(int command) override
    {
        property_page* p = page();
        if (!p) return;
        // A Read or Write pressed while the page's own read or write runs
        // (its progress dialog's loop lets the bar's buttons through): the
        // bus is taken, so it is refused as the token refuses it, and the
        // running operation keeps the page, its edit copy and its result.
        auto* device_page = dynamic_cast<BaseDevicePage*>(p);
        if (device_page && device_page->operation_running() &&
            (command == page_command::read || command == page_command::apply)) {
            refuse_while_busy(*device_page, command == page_command::read);
            return;
        }
        p->bus_command(command);
    }
    bool query_close() override
    {
        property_page* p = page();
        return !p || p->query_close();
    }
    void update_device_view() override
    {
        if (property_page* p = page()) p->update_device_view();
    }

private:
    CDtSubFormCollection* host_;
    QPointer<QWidget> back_;
};

// The host of one property view, destroyed with the view.
class page_host_holder : public QObject {
public:
    explicit page_host_holder(QObject* view) : QObject(view) { setObjectName("page_host"); }
    CDtSubFormCollection host;
};

CDtSubFormCollection& host_of(CDALIPresdanPropView& view)
{
    if (auto* holder = view.findChild<page_host_holder*>("page_host", Qt::FindDirectChildrenOnly)) return holder->host;
    auto* holder = new page_host_holder(&view);
    // The properties bar whose pages the host keeps.
    holder->host.owner_window = view.properties_bar();
    QPointer<CDALIPresdanPropView> view_guard(&view);
    holder->host.on_page_made = [view_guard](BaseDevicePage& made) {
        auto* main = dynamic_cast<CommonDeviceMainPage*>(&made);
        if (!main) return;
        main->write_button_state = [view_guard](bool allowed) {
            if (!view_guard) return;
            if (allowed)
                view_guard->enable_bus_update_buttons(2);
            else
                view_guard->disable_bus_update_buttons(2);
        };
    };
    return holder->host;
}

// The device object a page was bound to at its activation: the same id in a
// reloaded document is another device.
constexpr const char* bound_device_property = "bound_device";

void remember_binding(BaseDevicePage& page)
{
    const std::shared_ptr<CDALIDevice> device = page.get_device();
    page.setProperty(bound_device_property, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(device.get())));
}

// Whether the page shows this very device item: the same device object in
// the same network, as the same kind of item.
bool bound_to_item(const BaseDevicePage& page, const tree_item_record& record, const std::shared_ptr<CDALINetwork>& network,
                   const std::shared_ptr<CDALIDevice>& device)
{
    if (!device || record.device_id == 0 || page.device_id != record.device_id || page.item_kind != record.kind) return false;
    if (!network || page.get_network() != network) return false;
    const QVariant bound = page.property(bound_device_property);
    return bound.isValid() && bound.value<quintptr>() == reinterpret_cast<quintptr>(device.get());
}

// The read on selection runs once the page is shown, from the event loop,
// not inside the tree's selection change.
// A page that is rebuilding the device tree is not read: the tree shows
// the page again while it rebuilds.
void read_when_shown(BaseDevicePage* page)
{
    if (page->tree_rebuild_active) return;
    QPointer<BaseDevicePage> guard(page);
    const uint32_t bound = page->device_id;
    QTimer::singleShot(0, page, [guard, bound] {
        if (!guard || guard->closing() || guard->device_id != bound || guard->operation_running() ||
            guard->tree_rebuild_active)
            return;
        guard->read_device();
        if (guard && !guard->closing() && (guard->operation_result != 0 || guard->refresh_after_failed_read()))
            guard->refresh_page();
    });
}

}  // namespace

CDtSubFormCollection::CDtSubFormCollection()
{
    back_ = new CommonBackPanel;
    host_window = back_;
    fit = true;
}

CDtSubFormCollection::~CDtSubFormCollection() { delete back_.data(); }

CommonBackPanel* CDtSubFormCollection::back_panel() const { return static_cast<CommonBackPanel*>(back_.data()); }

BaseDevicePage* CDtSubFormCollection::current_page() const { return dynamic_cast<BaseDevicePage*>(get_current_form()); }

namespace {
// The parts of a DALI-2 dimmer, of the socket device and of the relay
// modules are shown together by the main page's tabs for a parts folder;
// every other parts folder is the composite page's.
bool main_page_shows_parts_folder(const CDALIDevice& device)
{
    return device.is_dali2_dimmer_part() || device.type == 427 || device.type == 475 || device.type == 486;
}

// The kind of an item that is no device item: a family's page for it, else
// the main page when its slot serves it.
int item_page_kind(const tree_item_record& record)
{
    if (record.kind <= 0) return page_kind::none;
    DALINetworkList* list = io_document_networks();
    const std::shared_ptr<CDALINetwork> network = list && record.network_id ? list->find_network_by_id(record.network_id) : nullptr;
    const std::shared_ptr<CDALIDevice> device = record.device_id ? find_device_in_networks(record.device_id) : nullptr;
    if (!network && !device) return page_kind::none;
    if (record.kind == tree_item_kind::parts_folder && device && main_page_shows_parts_folder(*device))
        if (const auto& serves = device_main_page_hooks().serves_item;
            serves && serves(record.kind, network.get(), device.get()))
            return page_kind::device_main;
    const auto& kinds = added_page_kinds();
    for (auto it = kinds.rbegin(); it != kinds.rend(); ++it)
        if (it->serves_item && it->serves_item(record.kind, network.get(), device.get())) return it->kind;
    if (const auto& serves = device_main_page_hooks().serves_item; serves && serves(record.kind, network.get(), device.get()))
        return page_kind::device_main;
    return page_kind::none;
}
}  // namespace

int CDtSubFormCollection::page_kind_for(const tree_item_record& record)
{
    if (record.kind != tree_item_kind::device) return item_page_kind(record);
    if (record.device_id == 0) return page_kind::none;
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(record.device_id);
    if (!device) return page_kind::none;
    if (const int family_kind = family_page_kind(*device); family_kind != page_kind::none) return family_kind;
    return has_device_page(*device) ? page_kind::device_main : page_kind::none;
}

bool shows_no_details_page(const tree_item_record& record)
{
    if (!no_details_page_hooks().make_page) return false;
    if (record.kind != tree_item_kind::device || record.device_id == 0) return false;
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(record.device_id);
    // A node the program has not identified yet (no device type) keeps the
    // summary of what the bus says about it.
    if (!device || device->type == 0) return false;
    return CDtSubFormCollection::page_kind_for(record) == page_kind::none;
}

int CDtSubFormCollection::get_dialog_id(int id)
{
    for (const page_kind_row& row : page_kind_rows)
        if (row.kind == id) return row.template_id;
    if (const device_page_kind_entry* entry = added_page_kind(id)) return entry->template_id;
    return 0;
}

namespace {
BaseDevicePage* make_page_of_kind(int kind, QWidget* parent)
{
    if (kind == page_kind::device_main) return make_main_page(parent);
    BaseDevicePage* page = nullptr;
    if (kind == page_kind::none) {
        if (const auto& make = no_details_page_hooks().make_page) page = make();
    } else if (const device_page_kind_entry* entry = added_page_kind(kind); entry && entry->make) page = entry->make();
    if (page && parent) page->setParent(parent);
    return page;
}
}  // namespace

QWidget* CDtSubFormCollection::create_sub_form(int id)
{
    BaseDevicePage* page = make_page_of_kind(id, nullptr);
    if (page && on_page_made) on_page_made(*page);
    return page;
}

void CDtSubFormCollection::activate_form(QWidget* form)
{
    auto* page = dynamic_cast<BaseDevicePage*>(form);
    if (!page) return;
    raise_page_switch(true);
    // Edits left unapplied on the item before (the user said No) are not
    // the new item's.
    if (auto* main = dynamic_cast<CommonDeviceMainPage*>(page)) main->clear_modified_flags();
    page->item_kind = item_kind_;
    page->activate(device_id_, network_);
    remember_binding(*page);
    raise_page_switch(false);
}

void CDtSubFormCollection::deactivate_form(QWidget* form)
{
    if (auto* page = dynamic_cast<BaseDevicePage*>(form)) page->deactivate();
}

BaseDevicePage* CDtSubFormCollection::show_page_for_item(const tree_item_record& record,
                                                         const std::shared_ptr<CDALINetwork>& network)
{
    const int kind = page_kind_for(record);
    if (kind == page_kind::none && !shows_no_details_page(record)) return nullptr;
    device_id_ = record.device_id;
    item_kind_ = record.kind;
    network_ = network;
    struct forget_binding {
        CDtSubFormCollection& host;
        ~forget_binding() { host.network_.reset(); }
    } forget{*this};
    if (BaseDevicePage* shown = current_page(); shown && current_id() == kind && shown->operation_running())
        return nullptr;
    if (!show_form(kind)) return nullptr;
    if (back_) back_->updateGeometry();
    return current_page();
}

BaseDevicePage* shown_device_page(property_page* page)
{
    if (auto* frame = dynamic_cast<page_host_frame*>(page)) return dynamic_cast<BaseDevicePage*>(frame->page());
    return dynamic_cast<BaseDevicePage*>(page);
}

property_page* make_device_page(const tree_item_record& record, CDALIPresdanDoc& doc, CDALIPresdanPropView& view,
                                QWidget* parent)
{
    if (property_page* gateway = make_gateway_page(record, doc, parent)) return gateway;
    const int kind = CDtSubFormCollection::page_kind_for(record);
    // The page for devices without details reads on its activation itself.
    const bool no_details = kind == page_kind::none && shows_no_details_page(record);
    if (kind == page_kind::none && !no_details) return nullptr;
    const std::shared_ptr<CDALIDevice> device = record.device_id ? find_device_in_networks(record.device_id) : nullptr;
    if (!device && record.kind == tree_item_kind::device) return nullptr;
    std::shared_ptr<CDALINetwork> network = device ? device->get_network() : nullptr;
    if (!network) network = doc.list.find_network_by_id(record.network_id);
    CDtSubFormCollection& host = host_of(view);
    // The selection came back to the item the shown page is bound to (the
    // tree was rebuilt: after the page's own group write, or on a bus
    // notice, also while the page reads or writes): the page stays as it
    // is. Binding it anew would read the device again and drop the page's
    // unsaved edits; a page busy with its read would get a second one beside
    // it, refused for the first one's token.
    if (auto* shown_frame = dynamic_cast<page_host_frame*>(view.properties_bar()->current_page()))
        if (BaseDevicePage* shown = host.current_page();
            shown && shown_frame->page() == shown && host.current_id() == kind && !shown->closing() &&
            bound_to_item(*shown, record, network, device))
            return new page_host_frame(host, parent);
    if (BaseDevicePage* page = host.show_page_for_item(record, network)) {
        auto* frame = new page_host_frame(host, parent);
        if (!no_details) read_when_shown(page);
        // The page for devices without details writes nothing.
        else view.disable_bus_update_buttons(2);
        return frame;
    }
    // The kept page is still busy with the item before: this one gets a
    // page of its own, which the bar closes with the selection.
    raise_page_switch(true);
    BaseDevicePage* page = make_page_of_kind(kind, parent);
    if (!page) {
        raise_page_switch(false);
        return nullptr;
    }
    if (host.on_page_made) host.on_page_made(*page);
    page->item_kind = record.kind;
    page->activate(record.device_id, network);
    remember_binding(*page);
    raise_page_switch(false);
    if (!no_details) read_when_shown(page);
    else view.disable_bus_update_buttons(2);
    return page;
}

void open_read_all_dialog(QWidget* parent, const std::shared_ptr<CDALINetwork>& network)
{
    if (!network) return;
    std::vector<std::shared_ptr<CDALINetwork>> all;
    if (DALINetworkList* list = io_document_networks()) {
        std::lock_guard guard(list->mutex);
        all = list->networks;
    }
    if (all.empty()) all.push_back(network);
    const attached_page_window window = attached_window;
    batch_device_reader reader = read_device_as_page;
    if (window.get())
        reader = [window](const std::shared_ptr<CDALIDevice>& device, bool refresh) {
            page_window* w = window.get();
            return w ? read_device_through_tree(*w, device, refresh) : read_device_as_page(device, refresh);
        };
    bus_read_all_dialog dialog(network, std::move(all), parent, std::move(reader));
    dialog.exec();
}

namespace {

// DALI-2 gear without a family of its own: the common steps, then the
// standard levels and scenes. Colour gear reads and writes its power-on,
// system-failure and scene levels together with their colours through its
// colour part (colour type features, status, colour values, limits),
// without which the page has no colour to offer.
class dali2_plain_gear_io : public BaseDALI2DeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override
    {
        std::vector<io_action> list = BaseDALI2DeviceIO::get_io_action_vector(kind, device);
        const bool write = kind == io_write;
        if (kind != io_read && !write) return list;
        // The type list is read by an earlier step of the same run, so the
        // steps ask it when they run.
        using step = io_step_function<BaseDeviceSettings>;
        const auto add = [&](const char* text, step body) {
            list.push_back(make_device_step<BaseDeviceSettings>(text, device.id, std::move(body), write));
        };
        if (!write) {
            add("Reading Device Status", dali2_gear_steps::query_gear_status);
            add("Reading Actual Level", dali2_gear_steps::query_gear_actual_level);
            add("Reading device levels and scenes", [](CDALIDevice& d, BaseDeviceSettings& s) {
                if (!colour_gear(d)) return combine_io_results({dali2_gear_steps::query_gear_power_on_level(d, s),
                                                                dali2_gear_steps::query_gear_system_failure_level(d, s),
                                                                dali2_gear_steps::query_gear_scene_levels(d, s)});
                const auto& read = gear_extension_io_service().read_dt8;
                return read ? read(d) : io_not_applicable;
            });
            return list;
        }
        add("Writing dali parameters", write_levels);
        add("Writing dali scenes", write_scenes);
        return list;
    }

    // What the page's Write runs: every level, fade and scene the settings
    // hold; colour gear its levels with their colours.
    io_results_t write_device(CDALIDevice& d, BaseDeviceSettings& s) override
    {
        if (!dynamic_cast<BaseDALI2DeviceSettings*>(&s)) return io_wrong_settings;
        const io_results_t levels = write_levels(d, s);
        if (levels != io_success) return levels;
        const io_results_t scenes = write_scenes(d, s);
        return scenes == io_not_applicable ? io_success : scenes;
    }

private:
    static bool colour_gear(const CDALIDevice& d) { return d.has_device_type_list() && d.supports_device_type(8); }
    static io_results_t write_levels(CDALIDevice& d, BaseDeviceSettings& s)
    {
        return colour_gear(d) ? dali2_gear_steps::write_gear_fades(d, s) : dali2_gear_steps::write_gear_parameters(d, s);
    }
    static io_results_t write_scenes(CDALIDevice& d, BaseDeviceSettings& s)
    {
        if (!colour_gear(d)) return dali2_gear_steps::write_gear_scenes(d, s);
        const auto& write_colour = gear_extension_io_service().write_dt8_specific;
        return write_colour ? write_colour(d, s) : io_not_applicable;
    }
};

}  // namespace

void install_page_framework()
{
    page_framework_services& services = page_services();
    services.work_offline = [] { return work_offline.load(); };
    services.read_devices_on_select = [] { return settings().read_devices_on_select != 0; };
    // A read on a bus-server interface tells the addresses where several
    // devices answered at once; other interfaces keep no such record.
    services.clear_conflicts = [](BaseDALIBusInterface& bus) {
        if (auto* server = dynamic_cast<Braxmoor*>(&bus)) server->clear_framing_errors();
    };
    services.count_conflicts = [](BaseDALIBusInterface& bus) -> std::optional<size_t> {
        if (auto* server = dynamic_cast<Braxmoor*>(&bus)) return server->framing_error_count();
        return std::nullopt;
    };
    if (!services.device_io) {
        services.device_io = [](CDALIDevice& device) -> std::shared_ptr<BaseDeviceIO> {
            if (dynamic_cast<BaseDALI2Gear_DeviceSettings*>(device.settings.get()) &&
                device.device_class != device_class::dali2_control_device)
                return std::make_shared<dali2_plain_gear_io>();
            if (dynamic_cast<BaseDALI2DeviceSettings*>(device.settings.get())) return std::make_shared<BaseDALI2DeviceIO>();
            return nullptr;
        };
    }
    // The header's double click on the firmware version: the dialog with
    // the device's network, preset to the device's address.
    services.open_firmware_update = [](QWidget& parent, const std::shared_ptr<CDALIDevice>& device, int address, int kind,
                                       int confirm_text_id) {
        std::shared_ptr<CDALINetwork> network = device ? device->get_network() : nullptr;
        // A network node with no network above it is the network the
        // dialog works on; a gateway line stands for its gateway.
        if (!network) network = std::dynamic_pointer_cast<CDALINetwork>(device);
        if (!network) return false;
        return open_firmware_update_dialog(&parent, network, address, kind, confirm_text_id);
    };
    register_gear_panels();
    register_device_info_panel();
    register_clock_panels();
    install_clock_panels();
    install_gear_tool_services();
    register_slider_panels();
    register_tc_limits_panel();
    register_dt8_scenes_panel();
    install_composite_page();
    install_gateway_pages();
    property_page_hooks().make_page = make_device_page;
    // The tree's settings export asks the page shown for that very device
    // in the main window.
    tree_command_hooks().page_has_unsaved_changes = [](const CDALIDevice& device) {
        page_window* window = attached_window.get();
        const BaseDevicePage* page = window ? current_device_page(*window, device.id) : nullptr;
        return page && page->has_unsaved_changes();
    };

    // The DALI-2 gear that the virtual bus places in a new network carry
    // the DALI-2 gear settings, so that their page opens.
    simulation_hooks().fill_new_virtual_network = [fill = simulation_hooks().fill_new_virtual_network](CDALINetwork& network) {
        if (fill) fill(network);
        auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
        if (!bus) return;
        for (const auto& sim : bus->devices) {
            auto* gear = dynamic_cast<SimDALI2Gear*>(sim.get());
            if (!gear) continue;
            const device_ptr node = network.get_immediate_sub_device_at_address(gear->get_short_address(), device_class::control_gear);
            if (node && !node->settings) node->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        }
    };
}

void attach_pages_to_main_window(page_window& window)
{
    const attached_page_window guard{window.page_window_widget(), &window};
    attached_window = guard;
    // Pages ask from their workers too: the work is queued to the window.
    auto on_window = [guard](std::function<void(page_window&)> work) {
        if (!guard.get()) return;
        QMetaObject::invokeMethod(
            guard.widget.data(),
            [guard, work = std::move(work)] {
                if (page_window* w = guard.get()) work(*w);
            },
            Qt::QueuedConnection);
    };
    // The tree's Read command reads the page its window shows.
    device_tree_view_hooks().post_read_command = [guard](QWidget* tree_window) {
        page_window* w = guard.get();
        if (!w || w->page_window_widget() != tree_window) return;
        if (CDALIPresdanPropView* view = w->property_view()) view->post_read_command();
    };
    page_framework_services& services = page_services();
    services.repaint_tree = [on_window] {
        on_window([](page_window& w) {
            if (QWidget* tree = w.shown_tree() ? w.shown_tree()->widget() : nullptr) tree->update();
        });
    };
    // The items only: a full refresh tells the view its selection changed,
    // which would bind the asking page anew and drop its edits.
    services.refresh_tree_items = [on_window] {
        on_window([](page_window& w) {
            device_tree_view* shown = w.shown_tree();
            if (!shown) return;
            if (auto* tree = dynamic_cast<device_tree*>(shown)) tree->tree_model().refresh();
            else shown->refresh();
        });
    };
    // Asked on the user-interface thread, where the tree lives.
    services.tree_group_mask = [guard](uint32_t device_id) -> uint32_t {
        page_window* w = guard.get();
        auto* tree = w ? dynamic_cast<device_tree*>(w->shown_tree()) : nullptr;
        const std::shared_ptr<CDALIDevice> device = find_device_in_networks(device_id);
        if (!device) return 0;
        if (!tree || QThread::currentThread() != guard.widget->thread()) return device_tree_model::device_group_mask(*device);
        const device_tree_model& model = tree->tree_model();
        const int kind = device->device_class == device_class::control_gear ? tree_kind::gear_group : tree_kind::control_group;
        uint32_t mask = 0;
        for (int group = 0; group < 32; ++group)
            if (model.find_device_item_in_group(device_id, kind, group).isValid()) mask |= 1u << group;
        return mask;
    };
    services.rebuild_tree = [on_window](int, uint32_t device_id) {
        on_window([device_id](page_window& w) {
            w.rebuild_tree();
            if (device_id == 0) return;
            // The page's device stays selected and in view (a new short
            // address may have moved its item); a view that does not show
            // devices selects the device's network.
            if (device_tree_view* shown = w.shown_tree(); shown && shown->select_device(device_id)) return;
            if (const std::shared_ptr<CDALIDevice> device = find_device_in_networks(device_id))
                if (const std::shared_ptr<CDALINetwork> network = device->get_network()) w.select_network(network->id);
        });
    };
    services.view_refresh = [on_window] {
        on_window([](page_window& w) {
            if (CDALIPresdanPropView* view = w.property_view()) view->update_device_view();
        });
    };
    // After an interface update the property view shows the interface anew.
    firmware_dialog_hooks().make_environment = [make = firmware_dialog_hooks().make_environment,
                                                refresh = services.view_refresh] {
        updater_environment env = make ? make() : default_updater_environment();
        env.refresh_property_view = refresh;
        return env;
    };
}
