#include "configurator/pages/framework/panels.h"

#include "configurator/ui/dialog_template.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QEvent>
#include <QLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "common/text/text.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/addressing/address_combos.h"
#include "configurator/addressing/addressing_wizard.h"
#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/embedded_pictures.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "platform/keyboard/control_keys.h"
#include "platform/logging/logger.h"

namespace {
QEvent::Type event_type(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }
}  // namespace

// ---- DeviceSubpageInterface ----

void DeviceSubpageInterface::show(bool on)
{
    shown = on;
    if (QWidget* w = widget()) w->setVisible(on);
}

std::shared_ptr<CDALIDevice> DeviceSubpageInterface::get_device() const
{
    return parent_page ? parent_page->get_device() : nullptr;
}

std::shared_ptr<CDALIDevice> DeviceSubpageInterface::selected_device() const
{
    if (!parent_page) throw std::runtime_error("null parent page");
    std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("null selected device");
    return device;
}

std::shared_ptr<CDALINetwork> DeviceSubpageInterface::get_network() const
{
    return parent_page ? parent_page->get_network() : nullptr;
}

BaseDeviceSettings* DeviceSubpageInterface::get_device_settings() const
{
    if (std::shared_ptr<CDALIDevice> device = get_device()) return ::get_device_settings(*device);
    if (std::shared_ptr<CDALINetwork> network = get_network()) return ::get_device_settings(*network);
    return nullptr;
}

std::pair<std::shared_ptr<DT6_Vor2Ezir_DeviceSettings>, std::shared_ptr<CDALIDevice>>
DeviceSubpageInterface::get_dt6_vor2ezir_settings() const
{
    try {
        std::shared_ptr<CDALIDevice> device = get_device();
        BaseDeviceSettings* edit = get_device_settings();
        if (!device || !edit) return {};
        // The copy the device keeps for its pages, shared with it.
        for (const std::shared_ptr<BaseDeviceSettings>& held : {device->settings_backup, device->settings})
            if (held.get() == edit)
                if (auto dt6 = std::dynamic_pointer_cast<DT6_Vor2Ezir_DeviceSettings>(held)) return {dt6, device};
    } catch (const std::exception&) {
    }
    return {};
}

DALI2DimmerDeviceSettings* DeviceSubpageInterface::get_dali2_dimmer_settings() const
{
    return dynamic_cast<DALI2DimmerDeviceSettings*>(get_device_settings());
}

rm_settings_view DeviceSubpageInterface::get_rm_settings() const
{
    rm_settings_view view;
    if (!parent_page) return view;
    view.device = get_device();
    if (!view.device) return view;
    view.settings = dynamic_cast<DALI2_RM_DeviceSettings*>(get_device_settings());
    return view;
}

zr_nfc_settings_view DeviceSubpageInterface::get_zr_nfc_settings() const
{
    zr_nfc_settings_view view;
    if (!parent_page) return view;
    view.device = get_device();
    if (!view.device) return view;
    view.settings = dynamic_cast<DALIZR_NFCDeviceSettings*>(get_device_settings());
    return view;
}

void DeviceSubpageInterface::mark_modified(bool notify, intptr_t wparam, intptr_t lparam)
{
    modified = true;
    if (!notify) return;
    QWidget* w = widget();
    if (!w) return;
    // The notice climbs to the next panel or to the page, past the plain
    // widgets (group boxes, scroll areas) that hold panels here and stand
    // where the parent panel would be. It is sent, not posted: the page's
    // modified state and the bar's Write button must follow an edit before
    // the next event is handled (a click followed at once by Write writes
    // the edit). A panel in between owns the sub-panel and passes the
    // notice on to its own host; with no modular panel above, the page
    // itself takes it, so that leaving the page asks for Write instead of
    // dropping the edit.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (dynamic_cast<panel_base*>(p) || dynamic_cast<CommonDeviceMainPage*>(p)) {
            page_notice notice(page_message::modified, wparam, lparam);
            QCoreApplication::sendEvent(p, &notice);
            return;
        }
    }
}

bool DeviceSubpageInterface::has_moved()
{
    QWidget* w = widget();
    if (!w) return false;
    const QRect now = w->geometry();
    const bool moved = now.topLeft() != last_rect_.topLeft();
    last_rect_ = now;
    return moved;
}

namespace {

// The width the rows of a modular panel's panels may take: its own,
// bounded by its parent and, on the page, by the room the property view
// offers (less the 3 pixels the page keeps beyond its panel), not an area
// the panel stretched before.
int room_for_panels(const base_modular_device_panel& panel)
{
    int width = panel.width();
    if (QWidget* parent = panel.parentWidget(); parent && width > parent->width()) width = parent->width() - 1;
    if (panel.parent_page && panel.parentWidget() == panel.parent_page->panel_area())
        width = std::min(width, std::max(1, panel.parent_page->panel_area_room() - 4));
    return width;
}

int round_half_away(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

// The new width by the width code for the room R and the window's left edge.
int coded_width(int room, int width_code, int left)
{
    if (width_code < 0) return room - left;
    const int twelfths = width_code & 15;
    if (twelfths >= 1 && twelfths <= 12) return room * twelfths / 12;
    return room;
}

void stretch_control(QWidget* host, int control_id, int g, int v)
{
    if (control_id <= 0) return;
    QWidget* control = find_dlg_item(host, control_id);
    if (!control) return;
    resize_window(control, QSize(host->width() - 2 * g, host->height() - 2 * v));
    move_window_to(control, g, v);
}

}  // namespace

void DeviceSubpageInterface::fit_panel_width(int width_code, int stretch_control_id)
{
    QWidget* w = widget();
    if (!w || !parent_page) return;
    // Panels inside a modular panel inside another keep a narrow margin.
    const bool nested = dynamic_cast<base_modular_device_panel*>(w) &&
                        dynamic_cast<base_modular_device_panel*>(w->parentWidget());
    const int margin = dialog_units_to_pixels_x(nested ? 2 : 12);
    int available = 0;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (dynamic_cast<base_modular_device_panel*>(p)) {
            available = p->width();
            break;
        }
        if (p == parent_page) {
            available = parent_page->panel_area() ? parent_page->panel_area_room() : -1;
            break;
        }
    }
    if (available == margin) return;
    const int width = coded_width(available - margin, width_code, w->x());
    resize_window(w, QSize(width, w->height()));
    // The modular panel keeps this width when it lays its panels out again.
    w->setProperty("fitted_width", width);
    stretch_control(w, stretch_control_id, dialog_units_to_pixels_x(4), dialog_units_to_pixels_y(4));
}

bool DeviceSubpageInterface::fill_panel_with_control(int control_id, int margin)
{
    QWidget* w = widget();
    QWidget* control = w ? find_dlg_item(w, control_id) : nullptr;
    if (!control) return false;
    const int d = ::dialog_units_to_pixels_x(w, margin), e = ::dialog_units_to_pixels_y(w, margin);
    resize_window(control, QSize(w->width() - 2 * d, w->height() - 2 * e));
    move_window_to(control, d, e);
    return control->pos() == QPoint(d, e);
}

std::shared_ptr<CDALINetwork> DeviceSubpageInterface::get_network_or_throw() const
{
    if (!parent_page) throw std::runtime_error("null parent page");
    std::shared_ptr<CDALINetwork> network = get_network();
    if (!network) throw DCException(-1001);
    return network;
}

uint32_t DeviceSubpageInterface::get_device_id() const { return parent_page ? parent_page->device_id : 0; }

bool DeviceSubpageInterface::is_current_panel() const
{
    return parent_page && parent_page->get_current_panel() == this;
}

bool DeviceSubpageInterface::is_inside_subpage(int subpage_id) const
{
    for (QWidget* p = const_cast<DeviceSubpageInterface*>(this)->widget(); p; p = p->parentWidget()) {
        auto* panel = dynamic_cast<DeviceSubpageInterface*>(p);
        if (!panel) return false;
        if (panel->get_subpage_id() == subpage_id) return true;
    }
    return false;
}

int DeviceSubpageInterface::dialog_units_to_pixels_x(int units) const
{
    return parent_page ? parent_page->dialog_units_to_pixels_x(units) : -1;
}

int DeviceSubpageInterface::dialog_units_to_pixels_y(int units) const
{
    return parent_page ? parent_page->dialog_units_to_pixels_y(units) : -1;
}

void fit_dialog_to_parent_width(QWidget* dialog, int width_code, int stretch_control_id, bool extra_margin)
{
    QWidget* parent = dialog ? dialog->parentWidget() : nullptr;
    if (!parent) return;
    const int five = dialog_units_to_pixels_x(parent, 5), four = dialog_units_to_pixels_x(parent, 4);
    const int room = parent->width() - 2 * five - (extra_margin ? 2 * four : 0);
    if (room <= 0) return;
    resize_window(dialog, QSize(coded_width(room, width_code, dialog->x()), dialog->height()));
    stretch_control(dialog, stretch_control_id, four, dialog_units_to_pixels_y(parent, 4));
}

namespace {

class host_width_follower : public QObject {
public:
    host_width_follower(DeviceSubpageInterface& panel, int width_code, int stretch_control_id)
        : QObject(panel.widget()), panel_(panel), width_code_(width_code), stretch_(stretch_control_id)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == panel_.widget()->parentWidget())
            panel_.fit_panel_width(width_code_, stretch_);
        return false;
    }
    void set_code(int width_code, int stretch_control_id)
    {
        width_code_ = width_code;
        stretch_ = stretch_control_id;
    }

private:
    DeviceSubpageInterface& panel_;
    int width_code_, stretch_;
};

}  // namespace

void keep_panel_fitted_to_host(DeviceSubpageInterface& panel, int width_code, int stretch_control_id)
{
    QWidget* w = panel.widget();
    if (!w) return;
    panel.fit_panel_width(width_code, stretch_control_id);
    // A panel fitted again (a host that words it for its own place) follows
    // the new code only.
    for (QObject* child : w->children())
        if (auto* follower = dynamic_cast<host_width_follower*>(child)) {
            follower->set_code(width_code, stretch_control_id);
            return;
        }
    if (QWidget* host = w->parentWidget()) host->installEventFilter(new host_width_follower(panel, width_code, stretch_control_id));
}

layout_rect& layout_control_rows(layout_rect& out, QWidget* dialog, const std::vector<control_row_entry>& entries,
                                 const layout_rect& row)
{
    out = {};
    if (!dialog) return out;
    const auto weight = [](const control_row_entry& e) { return static_cast<int>(e.flags & 0xFFFF); };
    const auto control_of = [&](const control_row_entry& e) {
        return e.control_id > 0 ? find_dlg_item(dialog, e.control_id) : nullptr;
    };
    int fixed = 0, gaps = 0, total = 0;
    for (const control_row_entry& e : entries) {
        if (weight(e) == 0)
            if (QWidget* c = control_of(e)) fixed += c->width();
        gaps += resolve_dialog_units(dialog, e.gap, true);
        total += weight(e);
    }
    // The total is kept to 8 bits: the row layout of every page built on
    // this helper shares the width by that rule (their weights stay below 256).
    total &= 0xFF;
    const int free = row.width() - gaps - fixed;
    int x = row.left;
    bool any = false;
    const auto unite = [&](const layout_rect& r) {
        if (!any) {
            out = r;
            any = true;
            return;
        }
        out.left = std::min(out.left, r.left);
        out.top = std::min(out.top, r.top);
        out.right = std::max(out.right, r.right);
        out.bottom = std::max(out.bottom, r.bottom);
    };
    for (const control_row_entry& e : entries) {
        const int gap = resolve_dialog_units(dialog, e.gap, true);
        if (e.control_id == -1) {
            x += gap + (total > 0 ? weight(e) * round_half_away(double(free) / total) : 0);
            out.right = x;
            continue;
        }
        QWidget* control = control_of(e);
        if (!control) continue;
        x += gap;
        int w = control->width();
        if (total > 0 && weight(e) != 0) {
            w = round_half_away(double(weight(e)) * free / total);
            resize_window(control, QSize(w, control->height()));
        }
        const layout_rect anchor{x, row.top, x + w, row.bottom};
        const uint32_t placement = (e.flags >> 16) & 0xFF;
        if (e.flags & 0x80000000u) {
            resize_window(control, QSize(w, row.height()));
            place_window_at_rect(anchor, control, 0x11);
        } else if (placement != 0) {
            place_window_at_rect(anchor, control, (placement & 0xF0) | 1);
        } else {
            control->setGeometry(x, row.top, w, control->height());
        }
        unite(window_rect_in_parent(control));
        x += w;
    }
    return out;
}

// ---- panel_base ----

panel_base::panel_base(CommonDeviceMainPage* page, QWidget* parent) : QWidget(parent), DeviceSubpageInterface(page)
{
    // A panel stands on its tab's page: with themes on it takes the tab's
    // themed background.
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_tab);
}

bool panel_base::event(QEvent* e)
{
    if (e->type() == event_type(page_message::modified)) {
        const auto* notice = dynamic_cast<page_notice*>(e);
        on_child_modified(notice ? notice->wparam : 0, notice ? notice->lparam : 0);
        return true;
    }
    if (e->type() == QEvent::EnabledChange && follows_window_enable_) {
        const bool handled = QWidget::event(e);
        if (isEnabled())
            enable_controls();
        else
            disable_controls();
        return handled;
    }
    return QWidget::event(e);
}

void panel_base::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    (void)wparam;
    (void)lparam;
    // A child's change climbs to the page.
    notify_modified();
}

// ---- base_modular_device_panel ----

base_modular_device_panel::base_modular_device_panel(CommonDeviceMainPage* page, QWidget* parent)
    : panel_base(page, parent)
{
}

base_modular_device_panel::~base_modular_device_panel() { panels_.clear(); }

std::shared_ptr<DeviceSubpageInterface> base_modular_device_panel::get_or_create_panel(int id)
{
    if (const auto it = panels_.find(id); it != panels_.end()) return it->second;
    if (id >= 0 && static_cast<unsigned>(id) < panel_slot_count) {
        const panel_factory& factory = get_panel_factories()[static_cast<unsigned>(id)];
        if (factory) {
            if (DeviceSubpageInterface* made = factory(this)) {
                if (made->registry_id == 0) made->registry_id = static_cast<unsigned>(id);
                std::shared_ptr<DeviceSubpageInterface> panel(made);
                panels_.emplace(id, panel);
                if (QWidget* w = panel->widget(); w && w->parentWidget() != this) w->setParent(this);
                child_created(id, *panel);
                return panel;
            }
        }
    }
    throw std::runtime_error("unknown panel!");
}

void base_modular_device_panel::child_created(int, DeviceSubpageInterface&) {}

void base_modular_device_panel::layout()
{
    panel_list_.clear();
    get_panel_list(panel_list_);
    for (auto& [id, panel] : panels_) {
        const bool listed = std::any_of(panel_list_.begin(), panel_list_.end(), [id = id](const panel_entry& e) { return e.id == id; });
        if (panel->shown && !listed) panel->show(false);
    }
    int width = room_for_panels(*this);
    const bool nested = dynamic_cast<base_modular_device_panel*>(parentWidget()) != nullptr;
    int max_bottom = nested ? 0 : dialog_units_to_pixels_y(this, 13);
    int x = 0, x0 = 0, row_top = 0, line_bottom = 0;
    std::sort(panel_list_.begin(), panel_list_.end(), [](const panel_entry& a, const panel_entry& b) {
        return (a.flags & panel_flag::order_mask) < (b.flags & panel_flag::order_mask);
    });
    for (const panel_entry& entry : panel_list_) {
        std::shared_ptr<DeviceSubpageInterface> panel;
        try {
            panel = get_or_create_panel(entry.id);
        } catch (const std::runtime_error&) {
            continue;  // an id without a factory takes no place
        }
        if (QWidget* w = panel->widget()) {
            const int pw = w->width(), ph = w->height();
            const bool same_line = x != 0 && !(entry.flags & (panel_flag::new_row | panel_flag::new_line_under)) &&
                                   (x + pw < width || (entry.flags & panel_flag::stay_in_row));
            if (same_line) {
                w->move(x, row_top);
                x0 = x;
                x += pw;
                line_bottom = row_top + ph;
                max_bottom = std::max(max_bottom, row_top + ph);
            } else if (entry.flags & panel_flag::new_line_under) {
                int y = line_bottom;
                const int gap = max_bottom - (line_bottom + ph);
                if (gap >= 1 && gap <= 10) y = max_bottom - ph - 1;
                row_top = y;
                w->move(x0, y);
                x = x0 + pw;
                max_bottom = line_bottom = y + ph;
            } else {
                x0 = dialog_units_to_pixels_x(this, 5);
                row_top = max_bottom;
                w->move(x0, row_top);
                x = x0 + pw;
                max_bottom = line_bottom = row_top + ph;
            }
        }
        panel->show(true);
        if (panel->has_moved()) panel->build_controls(-1);
    }
    // Wide enough for every panel it placed.
    for (const panel_entry& entry : panel_list_)
        if (const auto it = panels_.find(entry.id); it != panels_.end())
            if (QWidget* w = it->second->widget(); w && it->second->shown) width = std::max(width, w->geometry().right() + 1);
    resize(width, nested ? max_bottom : max_bottom + 10);
}

void base_modular_device_panel::update_device_view()
{
    for (const panel_entry& e : panel_list_)
        if (const auto it = panels_.find(e.id); it != panels_.end()) it->second->update_device_view();
}

void base_modular_device_panel::load_from_settings(int context)
{
    load_context = context;
    setUpdatesEnabled(false);
    layout();
    for (const panel_entry& e : panel_list_)
        if (const auto it = panels_.find(e.id); it != panels_.end()) it->second->load_from_settings(context);
    for (auto& [id, panel] : panels_) panel->modified = false;
    modified = false;
    setUpdatesEnabled(true);
    update();
}

bool base_modular_device_panel::store_to_settings(int context)
{
    for (const panel_entry& e : panel_list_)
        if (const auto it = panels_.find(e.id); it != panels_.end() && !it->second->store_to_settings(context)) return false;
    return true;
}

void base_modular_device_panel::show(bool on)
{
    setVisible(on);
    for (auto& [id, panel] : panels_) panel->show(on);
    DeviceSubpageInterface::show(on);
}

void base_modular_device_panel::set_active(bool on)
{
    // Every panel made hears the deactivation, also one a later read took
    // out of the list; none is made only to be stopped.
    if (!on) {
        for (auto& [id, panel] : panels_) panel->set_active(false);
        return;
    }
    // The main page activates its tabs before it first loads them, when the
    // list is not laid out yet: the list is taken here then, or a panel
    // that polls would not hear of the activation until the page was left
    // and entered again. An id without a factory is passed over, as in the
    // layout.
    if (panel_list_.empty()) get_panel_list(panel_list_);
    for (const panel_entry& e : panel_list_) {
        std::shared_ptr<DeviceSubpageInterface> panel;
        try {
            panel = get_or_create_panel(e.id);
        } catch (const std::runtime_error&) {
            continue;
        }
        panel->set_active(true);
    }
}

void base_modular_device_panel::disable_controls()
{
    // The children follow the modular panel's own enabled state.
    setEnabled(false);
}

void base_modular_device_panel::enable_controls() { setEnabled(true); }

bool base_modular_device_panel::event(QEvent* e)
{
    if (e->type() == QEvent::User + page_message::relayout || e->type() == QEvent::LayoutRequest) {
        // A sub-panel's content asks for another size (its controls were
        // shown, hidden or filled; or it says so with the relayout notice):
        // each laid-out panel takes the size its controls ask for, and the
        // panels are placed again on those sizes.
        // A panel that asks for more than the row's room takes the room
        // when its controls allow it (its layout wraps or narrows them), and
        // no more than its controls need when they do not.
        const int room = room_for_panels(*this) - dialog_units_to_pixels_x(this, 5);
        for (const panel_entry& entry : panel_list_)
            if (const auto it = panels_.find(entry.id); it != panels_.end())
                if (QWidget* w = it->second->widget(); w && w->layout() && it->second->shown) {
                    QSize needed = w->sizeHint().expandedTo(w->minimumSizeHint());
                    // A panel fitted to a share of the host keeps that share.
                    if (const QVariant fitted = w->property("fitted_width"); fitted.isValid())
                        needed.setWidth(std::max(fitted.toInt(), w->minimumSizeHint().width()));
                    if (needed.width() > room) {
                        needed.setWidth(std::max(room, w->minimumSizeHint().width()));
                        if (w->hasHeightForWidth())
                            needed.setHeight(std::max(w->heightForWidth(needed.width()), w->minimumSizeHint().height()));
                    }
                    if (needed.isValid() && needed != w->size()) w->resize(needed);
                }
        const QSize before = size();
        setUpdatesEnabled(false);
        layout();
        setUpdatesEnabled(true);
        if (!shown) show(false);
        if (size() != before) {
            // The panel holding this one, or the page, makes room for it.
            updateGeometry();
            if (parent_page) parent_page->relayout_page();
        }
        return true;
    }
    return panel_base::event(e);
}

// ---- CommonBackPanel, power-up base, popup ----

// ---- DeviceInfoPanel ----

namespace {

void set_padded_text(QLabel* label, const std::wstring& text)
{
    const QString shown = text.empty() ? QString() : " " + QString::fromStdWString(text);
    if (label && label->text() != shown) label->setText(shown);
}

// The big-endian value of cells first..last of a bank the node's settings
// keep, when every one of them holds a value.
std::optional<uint64_t> bank_cells_value(const CDALIDevice& node, uint8_t bank, unsigned first, unsigned last)
{
    const memory_bank_adapter adapter(bank, node.settings.get());
    const DALI2MemoryBank* image = adapter.is_valid() ? adapter.get_existing_settings_bank() : nullptr;
    if (!image) return std::nullopt;
    uint64_t value = 0;
    for (unsigned cell = first; cell <= last; ++cell) {
        if (cell >= image->size() || !(*image)[cell]) return std::nullopt;
        value = value << 8 | (*image)[cell].value();
    }
    return value;
}

// {article text, type id} of the maker's gear that the panel names by a
// text; consulted after the article numbers. Catalogue data; a row with
// type 0 ends the list.
constexpr std::pair<const wchar_t*, int> panel_article_texts[] = {{L"DA-7120", 7120}, {nullptr, 0}};

// Internal types whose identity lives in their memory banks.
inline constexpr int socket_type = 427;
inline constexpr int bank_dated_types[] = {432, 481};

int address_kind_for(int device_class)
{
    if (device_class == device_class::dali2_control_device) return device_class::dali2_control_device;
    return device_class > 0 ? -1 : device_class::control_gear;
}

}  // namespace

std::wstring dali_version_text(const CDALIDevice& d)
{
    if (!d.is_valid(device_valid::version_number)) return L"unknown";
    const unsigned v = d.version_number;
    if (v < 4) return (v & 3) == 1 ? L"V1" : L"Not valid";
    if ((v & 3) == 3) return L"Not valid";
    return L"V" + std::to_wstring(v >> 2) + L"." + std::to_wstring(v & 3);
}

std::optional<std::wstring> panel_production_text(const CDALIDevice& d)
{
    if ((static_cast<uint32_t>(d.oem_code) & 0x3) == 0) return std::wstring();
    if (std::find(std::begin(bank_dated_types), std::end(bank_dated_types), d.type) != std::end(bank_dated_types)) {
        const auto hardware = bank_cells_value(d, 0, 19, 20);
        const auto date = bank_cells_value(d, 0, 163, 164);
        if (!hardware || !date) return std::nullopt;
        const unsigned day_byte = static_cast<unsigned>(*date >> 8), month_byte = static_cast<unsigned>(*date & 0xFF);
        const unsigned year = 2000 + 16 * (day_byte >> 7) + (month_byte >> 4);
        return L"Production date: " + std::to_wstring(day_byte & 0x1F) + L"." + std::to_wstring(month_byte & 0x0F) + L"." +
               std::to_wstring(year) + L"\nHW: " + std::to_wstring(*hardware >> 8) + L"." +
               std::to_wstring(*hardware & 0xFF);
    }
    if (!d.ident_read && d.prod_week >= 53) return std::wstring();
    const wchar_t letter = (d.assembly >= 'A' && d.assembly <= 'Z') || (d.assembly >= 'a' && d.assembly <= 'z')
                               ? static_cast<wchar_t>(d.assembly)
                               : L' ';
    return L"Year: " + std::to_wstring(2000 + d.prod_year) + L"\nWeek: " + std::to_wstring(d.prod_week) + L"\nHW: " +
           std::to_wstring(d.pcb) + letter + L" ";
}

DeviceInfoPanel::DeviceInfoPanel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    setObjectName("device_info_panel");
    apply_dialog_template(this, {450, 388, 66, L"Segoe UI", 9});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QString::fromUtf8(" Device Info "), this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 2, 4, 2);
    const auto add = [&](int row, int column, const QString& caption, QLabel*& field, const char* name) -> QLabel* {
        auto* label = new QLabel(caption, box);
        grid->addWidget(label, row, column * 2);
        field = new QLabel(box);
        field->setObjectName(name);
        grid->addWidget(field, row, column * 2 + 1);
        return label;
    };
    add(0, 0, "Name", name_, "info_name");
    add(1, 0, QString::fromStdWString(page_text(5741, L"Artikelnummer")), article_, "info_article");
    add(2, 0, QString::fromStdWString(page_text(5742, L"Hersteller")), manufacturer_, "info_manufacturer");
    add(3, 0, QString::fromStdWString(page_text(5743, L"Seriennummer")), serial_, "info_serial");
    add(0, 1, "FW", firmware_, "info_firmware");
    add(1, 1, "Device Type", types_, "info_device_types");
    add(2, 1, "DALI Ver", dali_version_, "info_dali_version");
    kind_caption_ = add(3, 1, "Type", kind_, "info_kind");
    brand_ = new QLabel(box);
    brand_->setObjectName("info_brand_picture");
    // The brand picture stands right beside the manufacturer, as high as
    // that field, which gives up the picture's width while it is shown.
    const int field_height = manufacturer_->sizeHint().height();
    shared_picture picture;
    if (load_embedded_picture(picture, 53, false).image && !picture.image->isNull()) {
        const QPixmap pixmap = QPixmap::fromImage(*picture.image);
        brand_->setPixmap(pixmap.height() > field_height ? pixmap.scaledToHeight(field_height, Qt::SmoothTransformation)
                                                         : pixmap);
    }
    brand_->hide();
    grid->removeWidget(manufacturer_);
    auto* maker_row = new QHBoxLayout;
    maker_row->setContentsMargins(0, 0, 0, 0);
    maker_row->setSpacing(0);
    maker_row->addWidget(manufacturer_, 1);
    maker_row->addWidget(brand_);
    grid->addLayout(maker_row, 2, 1);
    brand_->setFixedHeight(field_height);
    brand_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(new QLabel(QString::fromUtf8("GTIN"), box), 4, 0);
    gtin_ = new QLineEdit(box);
    gtin_->setObjectName("info_gtin");
    gtin_->setReadOnly(true);
    grid->addWidget(gtin_, 4, 1);
    address_caption_ = new QLabel(QString::fromUtf8("Short Address"), box);
    grid->addWidget(address_caption_, 4, 2);
    auto* address_row = new QHBoxLayout;
    address_ = new QComboBox(box);
    address_->setObjectName("info_address");
    set_ = new QPushButton(QString::fromUtf8("Set"), box);
    set_->setObjectName("info_set_address");
    set_->setEnabled(false);
    address_row->addWidget(address_);
    address_row->addWidget(set_);
    grid->addLayout(address_row, 4, 3);
    firmware_->installEventFilter(this);
    // Watched from the panel's making on, so that a Ctrl key pressed before
    // the double click is known by its side.
    platform_keys::watch_control_keys();
    QObject::connect(address_, &QComboBox::activated, this, [this](int) { on_address_selected(); });
    QObject::connect(set_, &QPushButton::clicked, this, [this] { apply_selected_address(); });
}

bool DeviceInfoPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == firmware_ && event->type() == QEvent::MouseButtonDblClick) {
        // Only the left Ctrl key, seen held, sends the image to every device
        // (255): the right one, or a Ctrl key of unknown side, updates the
        // shown device alone, so that no held key broadcasts by accident.
        open_firmware_update(platform_keys::held_control_key() == platform_keys::control_key::left);
        return true;
    }
    return panel_base::eventFilter(watched, event);
}

std::shared_ptr<CDALIDevice> DeviceInfoPanel::shown_node() const
{
    if (std::shared_ptr<CDALIDevice> device = get_device()) return device;
    std::shared_ptr<CDALIDevice> network = get_network();
    // A line of a websocket gateway is described by its gateway.
    if (network && network->get_node_kind() == node_kind::kirt_websocket_line)
        if (device_ptr gateway = network->get_parent()) return gateway;
    return network;
}

void DeviceInfoPanel::set_firmware_version(int value, bool with_build)
{
    const int major = (value >> 16) & 0xFF, minor = (value >> 8) & 0xFF, build = value & 0xFF;
    std::wstring text;
    if ((value & 0xFFFFFF) == 0xFFFFFF)
        text = L"?.?";
    else if (with_build && build != 0 && build != 0xFF)
        text = std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(build);
    else
        text = std::to_wstring(major) + L"." + std::to_wstring(minor);
    set_padded_text(firmware_, text);
}

void DeviceInfoPanel::fill_address_list(const CDALIDevice* device)
{
    const QSignalBlocker block(address_);
    const std::shared_ptr<CDALINetwork> network = get_network();
    address_->clear();
    if (device) {
        if (device->device_class == device_class::dali2_control_device)
            dali_utilities::fill_dali24_dev_addresses(network, *address_);
        else if (device->device_class > 0)
            dali_utilities::fill_korrel_dev_addresses(network, device->device_class, *address_);
        else
            dali_utilities::fill_dali_dev_addresses(network, *address_);
    }
    if (settings().broadcast_device_address_enable) address_->addItem(QString::fromUtf8("No Address"), 255);
}

void DeviceInfoPanel::update_device_view()
{
    try {
        const QVariant previous = address_->currentData();
        const std::shared_ptr<CDALIDevice> device = get_device();
        fill_address_list(device.get());
        if (previous.isValid()) {
            const QSignalBlocker block(address_);
            address_->setCurrentIndex(address_->findData(previous));
        }
    } catch (const std::exception&) {
    }
}

void DeviceInfoPanel::load_from_settings(int)
{
    composite = parent_page && parent_page->extended_mode();
    try {
        const std::shared_ptr<CDALIDevice> device = get_device();
        const std::shared_ptr<CDALIDevice> node = shown_node();
        if (!node) {
            disable_controls();
            return;
        }
        fill_address_list(device.get());
        for (QWidget* w : std::initializer_list<QWidget*>{kind_caption_, kind_, address_caption_, address_, set_})
            w->setVisible(device != nullptr);

        const bool brand = node->is_valid(device_valid::oem_code) && (static_cast<uint32_t>(node->oem_code) & 0xFFFF) == 0xFF01;
        brand_->setVisible(brand);

        std::wstring name;
        if (composite)
            node->get_default_name(name, false);
        else {
            // The variant (4) too for the types the catalogue lists for it.
            const auto& listed = name_services().has_name_flag_type;
            get_network_display_name(name, node, 8 | (listed && listed(*node) ? 4 : 0));
        }
        // A network's display name is its own name when it has one: the name
        // service then gives none and leaves the name to its caller.
        if (name.empty() && !device) name = node->name;
        set_padded_text(name_, name);
        name_->setToolTip(QString::fromStdWString(name));

        const auto* gateway = node->type == KIRT_Websocket_DALI_Network::internal_type ||
                                      node->type == KIRT_Tavrish_Cloud_DALI_Network::internal_type
                                  ? dynamic_cast<const KIRT_Websocket_DALI_Network*>(node.get())
                                  : nullptr;
        if (gateway)
            set_padded_text(firmware_, utf8_to_wstring(gateway->firmware_text()));
        else if (!device && node->get_node_kind() == node_kind::plc_bus)
            set_padded_text(firmware_, std::to_wstring(static_cast<uint32_t>(node->firmware) & 0xFFFF));
        else
            set_firmware_version(static_cast<int>((static_cast<uint32_t>(node->firmware) & 0xFFFF) << 8 | node->build),
                                 settings().show_build_number_of_control_devices ||
                                     node->device_class == device_class::control_gear);

        if (node->type == socket_type) {
            const auto serial = bank_cells_value(*node, 1, 9, 16);
            set_padded_text(serial_, serial ? std::to_wstring(*serial) : std::wstring(L"N/A"));
        } else if (!node->is_valid(device_valid::ident)) {
            set_padded_text(serial_, L"N/A");
        } else if (node->ident_low == 0xFFFFFFFF) {
            set_padded_text(serial_, L"Not written");
        } else {
            std::wstring serial;
            set_padded_text(serial_, node->get_serial_number_text(serial, (static_cast<uint32_t>(node->oem_code) & 0x3) == 0));
        }

        if (node->has_device_type_list()) {
            set_padded_text(types_, node->device_types_text());
        } else {
            set_padded_text(types_, node->device_class != device_class::control_gear ? L"-" : L"N/A");
        }

        const uint64_t gtin = node->type == socket_type ? bank_cells_value(*node, 1, 3, 8).value_or(0)
                              : node->is_valid(device_valid::gtin) ? static_cast<uint64_t>(node->gtin)
                                                                  : 0;
        gtin_->setText(gtin == 0 ? QString() : QString::number(gtin));
        set_padded_text(dali_version_, dali_version_text(*node));
        set_padded_text(kind_, node->device_class == device_class::control_gear ? L"Control Gear" : L"Control Device");

        const uint32_t oem = static_cast<uint32_t>(node->oem_code);
        // OEM code 0x0F02 shows no stored article: the firm's devices keep
        // the article of the tables. (Its one article with a fixed text of
        // its own is not in the catalogue this program holds.)
        const bool stored_article = !((oem & 0xFFFF) == 0x0F02 && (oem & 0x3) != 0 && node->type != 347);
        device_maker_texts maker = header_maker_texts(*node, false);
        // Gear without a row of the table: the panel leaves its maker empty
        // (unless the article numbers named the maker's own article); the
        // article comes from the number list, else the text list, else the
        // catalogue's article text of the device when it has one.
        if (node->device_class == device_class::control_gear && !header_has_article_row(*node)) {
            if (maker.manufacturer && *maker.manufacturer == L"N/A") maker.manufacturer = std::wstring();
            if (maker.article && *maker.article == L"N/A")
                for (const auto& [text, type] : panel_article_texts) {
                    if (type == 0) break;
                    if (type == node->type) {
                        maker.article = text;
                        break;
                    }
                }
            if (maker.article && *maker.article == L"N/A")
                if (const std::wstring article = node->get_catalogue_article_text(); !article.empty())
                    maker.article = article;
        }
        if (stored_article) apply_stored_article(*node, maker);
        // A network node takes the maker its interface named.
        if (!device) {
            const auto* bus = dynamic_cast<const DALIBusSettings*>(node->settings.get());
            maker.manufacturer = bus && bus->is_valid(bus_settings_valid::vendor_name) ? bus->vendor_name : std::wstring();
        }
        // The panel writes the articles of OEM code 0x1402 as "AC" and the number.
        if ((oem & 0xFFFF) == 0x1402 && (oem & 0x3) != 0 && node->type != 347 &&
            !(node->device_class == 5 && node->type == 7) && node->is_valid(device_valid::article_number) &&
            node->is_valid(device_valid::article_suffix) && static_cast<uint32_t>(node->article_number) != 0xFFFFFFFF)
            maker.article = L"AC" + std::to_wstring(static_cast<uint32_t>(node->article_number));
        if (maker.manufacturer) set_padded_text(manufacturer_, *maker.manufacturer);
        if (maker.article) {
            set_padded_text(article_, *maker.article);
            article_->setToolTip(QString::fromStdWString(*maker.article));
        }
        if (const std::optional<std::wstring> tip = panel_production_text(*node))
            manufacturer_->setToolTip(manufacturing_tip(*tip));

        set_->setEnabled(false);
        set_->setText(QString::fromUtf8("Set"));
        if (device) {
            const QSignalBlocker block(address_);
            if (composite) {
                address_->setCurrentIndex(-1);
                address_->setEnabled(false);
            } else {
                address_->setCurrentIndex(address_->findData(device->short_address == 255 ? 255 : device->short_address & 0x3F));
                address_->setEnabled(device->type != 346);
            }
        }
    } catch (const std::exception& e) {
        logging::error("device info panel: {}", e.what());
        disable_controls();
    }
}

void DeviceInfoPanel::on_address_selected()
{
    try {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device || address_->currentIndex() < 0) throw std::runtime_error("no selection");
        const int chosen = address_->currentData().toInt();
        set_->setEnabled(chosen != device->short_address);
        QString caption = QString::fromUtf8("Set");
        if (chosen != device->short_address && chosen < 64)
            if (const std::shared_ptr<CDALINetwork> network = get_network())
                if (network->get_immediate_sub_device_at_address(chosen, address_kind_for(device->device_class)))
                    caption = QString::fromUtf8("Swap");
        set_->setText(caption);
    } catch (const std::exception&) {
        set_->setText(QString::fromUtf8("Set"));
        set_->setEnabled(false);
    }
}

void DeviceInfoPanel::apply_selected_address()
{
    try {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device || !parent_page || address_->currentIndex() < 0) return;
        const int chosen = address_->currentData().toInt();
        if (chosen > 63) {
            device->short_address = 255;
            parent_page->rebuild_device_tree(0);
        } else if (device->short_address == 255) {
            if (!device->is_offline() &&
                app_message_box(L"Warning! The device address will not be changed on DALI network! Continue?",
                                MB_YESNO | MB_ICONQUESTION, 0, this) != IDYES)
                return;
            device->short_address = static_cast<uint8_t>(chosen);
            parent_page->rebuild_device_tree(0);
            parent_page->update_device_view();
        } else {
            // The other devices stay quiet while the address moves.
            device_io_session session(device, true);
            parent_page->change_device_address(chosen);
        }
        set_->setEnabled(false);
    } catch (const std::exception& e) {
        logging::error("device info panel: address change: {}", e.what());
    }
}

void DeviceInfoPanel::open_firmware_update(bool all_devices)
{
    if (!parent_page) return;
    const std::shared_ptr<CDALIDevice> node = shown_node();
    if (!node || !get_network()) return;
    // A node of no firmware family has nothing the dialog could load.
    if (get_device_firmware_family(node) == 0) return;
    const auto& open = page_services().open_firmware_update;
    if (open && open(*this, node, all_devices ? 255 : node->short_address, 0, default_firmware_confirm_text)) {
        node->ident_read = false;
        parent_page->post_view_refresh();
    }
}

void DeviceInfoPanel::disable_controls()
{
    address_->setEnabled(false);
    set_->setEnabled(false);
    set_padded_text(firmware_, {});
    set_padded_text(types_, {});
    set_padded_text(article_, {});
    article_->setToolTip(QString());
    set_padded_text(serial_, {});
    set_padded_text(manufacturer_, {});
}

void DeviceInfoPanel::enable_controls() { address_->setEnabled(true); }

void DeviceInfoPanel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void register_device_info_panel()
{
    register_panel_factory(DeviceInfoPanel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return m ? new DeviceInfoPanel(m->parent_page, m) : nullptr;
    });
}

CommonBackPanel::CommonBackPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("common_back_panel");
    resize(dialog_units_to_pixels_x(this, 444), dialog_units_to_pixels_y(this, 200));
}

namespace {

QWidget* shown_form(const QWidget& back)
{
    for (QWidget* child : back.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden()) return child;
    return nullptr;
}

}  // namespace

QSize CommonBackPanel::sizeHint() const
{
    const QWidget* form = shown_form(*this);
    return form ? form->sizeHint() : QSize(dialog_units_to_pixels_x(this, 444), dialog_units_to_pixels_y(this, 200));
}

QSize CommonBackPanel::minimumSizeHint() const
{
    const QWidget* form = shown_form(*this);
    return form ? form->minimumSizeHint().expandedTo(form->minimumSize()) : QSize(0, 0);
}

void CommonBackPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
}

bool CommonBackPanel::event(QEvent* e)
{
    // A form shown, hidden or resized changes what the panel asks for.
    if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved || e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(e);
}

base_adv_powerup_panel::base_adv_powerup_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    box_ = new QGroupBox(QString::fromStdWString(page_text(1807, L"Power Up")), this);
    outer->addWidget(box_);
    auto* inner = new QVBoxLayout(box_);
    caption_ = new QLabel(QString::fromStdWString(page_text(1812, L"Actions After Power Up:")), box_);
    caption_->setObjectName("powerup_caption");
    // The caption keeps its text's width whatever the panel's width.
    caption_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    caption_->setFixedWidth(caption_->fontMetrics().horizontalAdvance(caption_->text()) + 10);
    inner->addWidget(caption_);
    // Command kinds 0 and 1 of the selection: DALI and Korrel.
    command_panel_ = new CommandSelectionPanel(0xFEFE, 0x3, box_);
    command_panel_->setObjectName("powerup_commands");
    inner->addWidget(command_panel_);
    layout(false);
}

QWidget* base_adv_powerup_panel::command_area() const { return command_panel_; }

void base_adv_powerup_panel::layout(bool expanded)
{
    command_panel_->setMinimumHeight(0);
    const int own = command_panel_->sizeHint().height();
    command_panel_->setMinimumHeight(expanded ? own : static_cast<int>(std::lround(own * 2.1)));
}

void base_adv_powerup_panel::enable_caption(bool on) { caption_->setEnabled(on); }
