/*
 * Shows the sub-page that fits a device of several parts and routes the page's buttons, reads,
 * writes and view updates to it. Sub-page kinds sit in one program-wide list; activate looks up
 * the device's kind there, and show_kind makes or reuses the widget. Reads and writes go through
 * the base class, with do_read_device and do_write_device as the bus part, and operation_result (0
 * is failure) then decides which sub-page handlers follow. UI calls to a sub-page mostly go
 * through guarded, which turns an exception into a log entry and disabled controls.
 */
#include "configurator/pages/framework/composite_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace {

// The list is built on first use, so a registration made during static initialisation finds it
// ready.
std::vector<composite_subpage_entry>& entries()
{
    static std::vector<composite_subpage_entry> list;
    return list;
}

// The result points into the vector; use it before another kind is registered, since growth moves
// the entries.
const composite_subpage_entry* entry_of(int kind)
{
    for (const composite_subpage_entry& e : entries())
        if (e.kind == kind) return &e;
    return nullptr;
}

// A sub-page's handler that throws leaves the page as it was; the error is
// logged and the sub-page's controls are disabled, so that the user does not
// act on a view that stopped half-way.
template <class F>
bool guarded(CompositeDeviceSubpageInterface* sub, const char* what, F&& f)
{
    // Callers may pass current_subpage() unchecked: no sub-page gives false, the same answer as a
    // handler that threw.
    if (!sub) return false;
    try {
        f(*sub);
        return true;
    } catch (const std::exception& e) {
        logging::error("composite page, {}: {}", what, e.what());
    }
    // disable_controls can throw as well, so it has its own try and its failure is logged
    // separately.
    try {
        sub->disable_controls();
    } catch (const std::exception& e) {
        logging::error("composite page, disabling after an error: {}", e.what());
    }
    return false;
}

}  // namespace

void register_composite_subpage(composite_subpage_entry entry)
{
    for (composite_subpage_entry& e : entries())
        if (e.kind == entry.kind) {
            // Replacing in place keeps the entry's position, which matters because
            // composite_kind_for takes the first match.
            e = std::move(entry);
            return;
        }
    entries().push_back(std::move(entry));
}

int composite_kind_for(const CDALIDevice& device)
{
    // Entries are asked in registration order and the first that serves the device wins; one
    // without a serves function is skipped.
    for (const composite_subpage_entry& e : entries())
        if (e.serves && e.serves(device)) return e.kind;
    return 0;
}

DALICompositePage::DALICompositePage(QWidget* parent) : BaseDevicePage(parent)
{
    setObjectName("composite_page");
    auto* column = new QVBoxLayout(this);
    column->addWidget(info_header);
    area_ = new QWidget(this);
    area_->setObjectName("composite_area");
    area_layout_ = new QVBoxLayout(area_);
    area_layout_->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the spare height to the sub-page area, not to the header or the status line.
    column->addWidget(area_, 1);
    status_ = new QLabel(this);
    status_->setObjectName("page_status");
    status_->setWordWrap(true);
    column->addWidget(status_);
}

DALICompositePage::~DALICompositePage() = default;

CompositeDeviceSubpageInterface* DALICompositePage::current_subpage() const
{
    return dynamic_cast<CompositeDeviceSubpageInterface*>(current_subpage_widget());
}

QWidget* DALICompositePage::current_subpage_widget() const
{
    // Kind 0 is never a key of the map, so with no kind selected this gives null.
    const auto it = subpages_.find(current_kind_);
    return it == subpages_.end() ? nullptr : it->second;
}

void DALICompositePage::show_kind(int kind)
{
    if (kind != 0 && !subpages_.count(kind)) {
        const composite_subpage_entry* e = entry_of(kind);
        QWidget* made = e && e->make ? e->make(*this, area_) : nullptr;
        auto* sub = dynamic_cast<CompositeDeviceSubpageInterface*>(made);
        if (sub) {
            // Set before the show and view calls below, so the sub-page can reach its host in all
            // of them.
            sub->parent_page = this;
            // The layout makes area_ the widget's parent, so Qt deletes it with the page; the map
            // holds plain pointers.
            area_layout_->addWidget(made);
            subpages_[kind] = made;
        } else {
            // Reached when the kind is unregistered, has no make function, or made a widget
            // without the interface. Nothing enters the map, so the next call with this kind tries
            // again.
            delete made;
            kind = 0;
        }
    }
    // Must precede the show call below, because current_subpage() looks the widget up by this
    // value.
    current_kind_ = kind;
    for (auto& [k, widget] : subpages_) {
        auto* sub = dynamic_cast<CompositeDeviceSubpageInterface*>(widget);
        if (k != kind) guarded(sub, "hide", [](CompositeDeviceSubpageInterface& s) { s.show(false); });
    }
    guarded(current_subpage(), "show", [](CompositeDeviceSubpageInterface& s) { s.show(true); });
}

int DALICompositePage::button_mask() const
{
    CompositeDeviceSubpageInterface* sub = current_subpage();
    if (!sub || device_id == 0) return 0;
    // The sub-page's bits: 0 read, 1 write, 2 presets; the bar's: 0 write,
    // 1 read, 2 presets.
    const int bits = sub->get_bus_update_buttons();
    // Read and write swap places. Sub-page bits 1 (read) become 2, bits 3 (read and write) stay 3,
    // and bits 6 (write and presets) become 1 | 4 = 5.
    return ((bits & 1) ? 2 : 0) | ((bits & 2) ? 1 : 0) | (bits & 4);
}

void DALICompositePage::bus_command(int command)
{
    if (command == page_command::read) {
        // Set before the rebuild test, so the request is recorded even when no read starts here.
        force_device_read = 1;
        if (tree_rebuild_active) return;
        read_device();
        if (!closing()) refresh_page();
    } else if (command == page_command::apply) {
        apply_changes();
    }
}

bool DALICompositePage::query_close()
{
    CompositeDeviceSubpageInterface* sub = current_subpage();
    if (!sub || !(sub->modified || modified)) return true;
    const int answer =
        app_message_box(page_text(5723, L"Do you want to apply your changes ?"), MB_YESNOCANCEL | MB_ICONQUESTION);
    // Cancel alone keeps the page open; No leaves without storing.
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) apply_changes();
    return true;
}

bool DALICompositePage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    BaseDevicePage::activate(id, std::move(held));
    info_header->set_composite(true);
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Without a device kind 0 hides every sub-page. The kind is chosen before refresh_page so that
    // the update reaches the new sub-page.
    show_kind(device ? composite_kind_for(*device) : 0);
    refresh_page();
    return true;
}

void DALICompositePage::show_message(const std::wstring& text, bool error)
{
    last_message_ = text;
    status_->setText(QString::fromStdWString(text));
    app_message_box(text, MB_OK | (error ? MB_ICONERROR : 0u), 0, this);
}

void DALICompositePage::read_device()
{
    CompositeDeviceSubpageInterface* sub = current_subpage();
    if (!sub || !get_network()) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    bool full = false;
    // If the test throws, full stays false and the read goes on without set_read_required.
    guarded(sub, "full read test", [&](CompositeDeviceSubpageInterface& s) { full = s.is_full_read_required(); });
    if (full && device && device->settings) device->settings->set_read_required();
    set_progress_steps(27);
    last_message_.clear();
    status_->clear();
    // Cleared before the base read, during which on_read_skipped may set it again.
    read_skipped_ = false;
    BaseDevicePage::read_device();
    if (closing()) return;
    // Looked up again, so that the calls below go to the sub-page current after the read.
    sub = current_subpage();
    if (operation_result != 0) {
        if (!status_text.empty()) show_message(status_text, false);
        else if (!read_skipped_)
            status_->setText(QString::fromStdWString(page_text(5726, L"Die Geräteparameter wurden gelesen.")));
        // Controls are enabled only if on_after_read succeeded; otherwise this would undo the
        // disabling done by guarded.
        if (guarded(sub, "after read", [](CompositeDeviceSubpageInterface& s) { s.on_after_read(); }))
            guarded(sub, "enable", [](CompositeDeviceSubpageInterface& s) { s.enable_controls(); });
    } else {
        guarded(sub, "disable", [](CompositeDeviceSubpageInterface& s) { s.disable_controls(); });
        show_message(!status_text.empty() ? status_text : page_text(448, L"Read device failed!"), true);
    }
}

void DALICompositePage::write_device()
{
    if (!current_subpage() || !get_network()) return;
    set_progress_steps(30);
    last_message_.clear();
    BaseDevicePage::write_device();
    if (closing()) return;
    if (operation_result != 0) {
        guarded(current_subpage(), "after write", [](CompositeDeviceSubpageInterface& s) { s.on_after_write(); });
        status_->setText(QString::fromStdWString(page_text(5724, L"Die Geräteparameter wurden geschrieben.")));
        // A status text replaces the success line just set, since show_message writes to the same
        // label.
        if (!status_text.empty()) show_message(status_text, false);
    } else {
        show_message(!status_text.empty() ? status_text : save_failed_text(), true);
    }
}

bool DALICompositePage::apply_changes()
{
    CompositeDeviceSubpageInterface* sub = current_subpage();
    if (!sub) return false;
    bool stored = false;
    // A refusal and an exception both leave stored false, and nothing is then written to the
    // device.
    guarded(sub, "store", [&](CompositeDeviceSubpageInterface& s) { stored = s.store_to_settings(); });
    if (!stored) return false;
    write_device();
    if (closing() || operation_result == 0) return false;
    // Cleared only after a successful write, so a failed one still makes query_close ask. The
    // sub-page's own modified flag is not touched here.
    modified = 0;
    return true;
}

int DALICompositePage::do_read_device()
{
    // A failed base read ends here, so the sub-page never reads on top of it. The sub-page is
    // called without guarded, which would touch widgets from the worker; an exception passes to
    // the caller.
    if (BaseDevicePage::do_read_device() == 0) return 0;
    CompositeDeviceSubpageInterface* sub = current_subpage();
    return sub && sub->do_read_device() ? 1 : 0;
}

int DALICompositePage::do_write_device()
{
    CompositeDeviceSubpageInterface* sub = current_subpage();
    return sub && sub->do_write_device() ? 1 : 0;
}

void DALICompositePage::on_read_skipped()
{
    // Set before the handler runs, so read_device leaves out its success line even if the handler
    // throws.
    read_skipped_ = true;
    guarded(current_subpage(), "read skipped", [](CompositeDeviceSubpageInterface& s) { s.on_read_skipped(); });
}

void DALICompositePage::refresh_page()
{
    BaseDevicePage::refresh_page();
    info_header->update_from_device();
    update_device_view();
}

void DALICompositePage::update_device_view()
{
    guarded(current_subpage(), "view update", [](CompositeDeviceSubpageInterface& s) { s.update_device_view(); });
}

void DALICompositePage::disable_controls()
{
    BaseDevicePage::disable_controls();
    guarded(current_subpage(), "disable", [](CompositeDeviceSubpageInterface& s) { s.disable_controls(); });
}

void DALICompositePage::enable_controls()
{
    BaseDevicePage::enable_controls();
    guarded(current_subpage(), "enable", [](CompositeDeviceSubpageInterface& s) { s.enable_controls(); });
}

void install_composite_page()
{
    device_page_kind_entry entry;
    entry.kind = DALICompositePage::page_kind_id;
    // The form of the page host's collection: the sub-pages' template.
    entry.template_id = 364;
    // The device alone never selects this page; serves_item does, for tree items of kind 5.
    entry.serves = [](CDALIDevice&) { return false; };
    entry.make = [] { return static_cast<BaseDevicePage*>(new DALICompositePage); };
    entry.serves_item = [](int item_kind, CDALINetwork*, CDALIDevice* device) {
        // The null test comes before the dereference. The list is searched at each call, so
        // sub-page kinds registered later count too.
        return item_kind == 5 && device && composite_kind_for(*device) != 0;
    };
    add_device_page_kind(std::move(entry));
}
