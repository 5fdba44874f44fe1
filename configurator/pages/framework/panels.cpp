#include "configurator/pages/framework/panels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "configurator/addressing/addressing_wizard.h"
#include "configurator/io/edit_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"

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

void DeviceSubpageInterface::notify_modified()
{
    modified = true;
    QWidget* w = widget();
    if (!w) return;
    // The notice climbs to the next panel or to the page, past the plain
    // widgets that hold them.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (dynamic_cast<panel_base*>(p) || dynamic_cast<CommonDeviceMainPage*>(p)) {
            QEvent notice(event_type(page_message::modified));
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
            available = parent_page->panel_area() ? parent_page->panel_area()->width() : -1;
            break;
        }
    }
    if (available == margin) return;
    const int width = coded_width(available - margin, width_code, w->x());
    resize_window(w, QSize(width, w->height()));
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
    return parent_page ? ::dialog_units_to_pixels_x(parent_page, units) : -1;
}

int DeviceSubpageInterface::dialog_units_to_pixels_y(int units) const
{
    return parent_page ? ::dialog_units_to_pixels_y(parent_page, units) : -1;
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

panel_base::panel_base(CommonDeviceMainPage* page, QWidget* parent) : QWidget(parent), DeviceSubpageInterface(page) {}

bool panel_base::event(QEvent* e)
{
    if (e->type() == event_type(page_message::modified)) {
        // A child's change climbs to the page.
        notify_modified();
        return true;
    }
    return QWidget::event(e);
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
                return panel;
            }
        }
    }
    throw std::runtime_error("unknown panel!");
}

void base_modular_device_panel::layout()
{
    panel_list_.clear();
    get_panel_list(panel_list_);
    for (auto& [id, panel] : panels_) {
        const bool listed = std::any_of(panel_list_.begin(), panel_list_.end(), [id = id](const panel_entry& e) { return e.id == id; });
        if (panel->shown && !listed) panel->show(false);
    }
    int width = this->width();
    if (QWidget* parent = parentWidget(); parent && width > parent->width()) width = parent->width() - 1;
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
    for (const panel_entry& e : panel_list_) get_or_create_panel(e.id)->set_active(on);
}

void base_modular_device_panel::disable_controls()
{
    // The children follow the modular panel's own enabled state.
    setEnabled(false);
}

void base_modular_device_panel::enable_controls() { setEnabled(true); }

bool base_modular_device_panel::event(QEvent* e)
{
    if (e->type() == QEvent::User + page_message::relayout) {
        setUpdatesEnabled(false);
        layout();
        setUpdatesEnabled(true);
        if (!shown) show(false);
        return true;
    }
    return panel_base::event(e);
}

// ---- CommonBackPanel, power-up base, popup ----

CommonBackPanel::CommonBackPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("common_back_panel");
    resize(dialog_units_to_pixels_x(this, 444), dialog_units_to_pixels_y(this, 200));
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

popup_base::popup_base(QWidget* anchor) : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint), anchor_(anchor) {}

void popup_base::popup()
{
    adjustSize();
    QPoint at = anchor_ ? anchor_->mapToGlobal(QPoint(0, anchor_->height())) : QPoint(0, 0);
    if (anchor_ && anchor_->screen()) {
        const QRect screen = anchor_->screen()->availableGeometry();
        if (at.x() + width() > screen.right()) at.setX(screen.right() - width());
        if (at.y() + height() > screen.bottom() && anchor_) at.setY(anchor_->mapToGlobal(QPoint(0, 0)).y() - height());
        at.setX(std::max(at.x(), screen.left()));
        at.setY(std::max(at.y(), screen.top()));
    }
    move(at);
    show();
    setFocus();
}

void popup_base::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) close();
    QWidget::changeEvent(e);
}
