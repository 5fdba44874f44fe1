#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_helpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <stdexcept>

#include "configurator/adapters/edit_settings.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/gear_tool_panel.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "platform/logging/logger.h"

namespace {
QEvent::Type event_type(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }

// Watches the viewport of the property view that shows a page: when its
// width changes (the view's vertical scroll bar comes or goes, the window
// is resized) the page's panel is fitted to the room again.
class view_width_watcher : public QObject {
public:
    view_width_watcher(CommonDeviceMainPage* page, QWidget* viewport) : QObject(page), page_(page), viewport_(viewport)
    {
        viewport->installEventFilter(this);
        width_ = viewport->width();
    }
    QWidget* viewport() const { return viewport_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == viewport_ && event->type() == QEvent::Resize && viewport_->width() != width_) {
            width_ = viewport_->width();
            page_->relayout_page();
            // A modular panel places its panels again on the new room.
            if (DeviceSubpageInterface* panel = page_->get_current_panel())
                if (auto* modular = dynamic_cast<base_modular_device_panel*>(panel->widget()))
                    QCoreApplication::postEvent(modular, new QEvent(QEvent::LayoutRequest));
        }
        return false;
    }

private:
    CommonDeviceMainPage* page_;
    QPointer<QWidget> viewport_;
    int width_ = 0;
};

// Watches the tab bar and the panel area: when the headers change their
// height (a new font, other tabs) the area begins elsewhere under them, and
// the panels go back to their place in the tab control.
class panel_place_watcher : public QObject {
public:
    explicit panel_place_watcher(CommonDeviceMainPage* page) : QObject(page), page_(page)
    {
        page->tab_bar()->installEventFilter(this);
        page->panel_area()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool geometry = event->type() == QEvent::Move || event->type() == QEvent::Resize;
        if (geometry && (watched == page_->tab_bar() || watched == page_->panel_area()) && page_->place_tab_panels())
            page_->relayout_page();
        return false;
    }

private:
    CommonDeviceMainPage* page_;
};

void watch_view_width(CommonDeviceMainPage* page)
{
    QScrollArea* view = nullptr;
    for (QWidget* p = page->parentWidget(); p && !view; p = p->parentWidget()) view = qobject_cast<QScrollArea*>(p);
    if (!view) return;
    for (QObject* child : page->children())
        if (auto* watcher = dynamic_cast<view_width_watcher*>(child); watcher && watcher->viewport() == view->viewport()) return;
    new view_width_watcher(page, view->viewport());
}
}  // namespace

CommonDeviceMainPage::CommonDeviceMainPage(QWidget* parent) : BaseDevicePage(parent)
{
    setObjectName("device_main_page");
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    outer->addLayout(left);
    picture_ = new CPictureCtrl(this);
    picture_->setObjectName("device_picture");
    size_device_picture();
    picture_->set_picture_and_fit(device_picture_id, false);
    left->addWidget(picture_, 0, Qt::AlignHCenter | Qt::AlignTop);
    tools_area_ = new QWidget(this);
    tools_area_->setObjectName("tools_area");
    new QVBoxLayout(tools_area_);
    left->addWidget(tools_area_, 0, Qt::AlignTop);
    left->addStretch(1);
    column_ = new QVBoxLayout;
    outer->addLayout(column_, 1);
    column_->addWidget(info_header);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("page_tabs");
    column_->addWidget(tabs_);
    panel_area_ = new QWidget(this);
    panel_area_->setObjectName("panel_area");
    panel_area_->setMinimumSize(560, 300);
    column_->addWidget(panel_area_, 1);
    status_ = new QLabel(this);
    status_->setObjectName("page_status");
    status_->setWordWrap(true);
    column_->addWidget(status_);
    QObject::connect(tabs_, &QTabBar::currentChanged, this, [this](int) { create_tab_subpages(); });
    panel_watcher_ = new panel_place_watcher(this);
}

CommonDeviceMainPage::~CommonDeviceMainPage()
{
    // The watcher places the panels of the map: it goes before they do,
    // so that no geometry change while the page is taken apart reaches it.
    delete panel_watcher_;
    panel_watcher_ = nullptr;
    // The queued commands are dropped and a running one is waited for
    // before the panels go (the commands may have captured panel values).
    background_commands.stop();
    tools_panel_.reset();
    for (auto& [id, panel] : panel_map_) delete panel;
    panel_map_.clear();
}

void CommonDeviceMainPage::set_tabs(const std::vector<tab_entry>& tabs)
{
    const QSignalBlocker block(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    tab_map_.clear();
    for (const tab_entry& t : tabs) tab_map_[tabs_->addTab(QString::fromStdWString(t.text))] = t.panel_id;
    current_panel_id_ = tabs.empty() ? -1 : tabs.front().panel_id;
    tabs_->setCurrentIndex(tabs.empty() ? -1 : 0);
    update_tab_page(true);
}

int CommonDeviceMainPage::button_mask() const { return device_id != 0 ? 3 : 0; }

void CommonDeviceMainPage::bus_command(int command)
{
    if (command == page_command::read)
        on_read_command();
    else if (command == page_command::apply)
        on_write_command();
}

void CommonDeviceMainPage::on_read_command()
{
    force_device_read = 1;
    if (tree_rebuild_active) return;
    read_device();
    if (!closing() && (operation_result != 0 || refresh_after_failed_read())) refresh_page();
}

int CommonDeviceMainPage::ask_close_question(const std::wstring& text, unsigned type)
{
    return app_message_box(text, type);
}

std::wstring CommonDeviceMainPage::close_question_text() const
{
    return page_text(5723, L"Do you want to apply your changes ?");
}

bool CommonDeviceMainPage::query_close()
{
    if (!is_modified()) return true;
    const int answer = ask_close_question(close_question_text(), close_question_buttons() | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        // A store its own checks refused, or a write that failed, keeps the
        // page and its edits (the user was told why): leaving would lose
        // the changes the user asked to apply.
        if (!apply_changes() && !closing()) return false;
    } else if (const std::shared_ptr<CDALIDevice> device = get_device()) {
        // The edits are dropped.
        reset_edit_settings(*device);
        clear_modified_flags();
    }
    return true;
}

std::wstring pop_last_error(std::vector<std::wstring>& errors)
{
    if (errors.empty()) return {};
    std::wstring last = std::move(errors.back());
    errors.pop_back();
    return last;
}

void CommonDeviceMainPage::leave_tools_area_empty()
{
    if (tools_panel_ || tools_area_->layout()->count() != 0) return;
    auto* none = new QWidget(tools_area_);
    none->setObjectName(QStringLiteral("no_tools"));
    tools_area_->layout()->addWidget(none);
}

bool CommonDeviceMainPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    BaseDevicePage::activate(id, std::move(held));
    if (!tools_panel_ && tools_area_->layout()->count() == 0) {
        tools_panel_ = std::make_shared<DALI_DAPToolsPanel>(this, tools_area_);
        tools_area_->layout()->addWidget(tools_panel_.get());
    }
    if (const std::shared_ptr<CDALIDevice> device = get_device()) reset_edit_settings(*device);
    update_tab_page(true);
    for (DeviceSubpageInterface* panel : tab_panels()) {
        try {
            panel->set_active(true);
        } catch (const std::runtime_error& e) {
            // A modular panel lists a panel no library has registered: the
            // rest of the page works without it.
            logging::warning("page activation: {}", e.what());
        }
    }
    refresh_page();
    if (tools_panel_) tools_panel_->refresh_level_display();
    return true;
}

std::vector<DeviceSubpageInterface*> CommonDeviceMainPage::tab_panels() const
{
    std::vector<DeviceSubpageInterface*> out;
    for (const auto& [tab, id] : tab_map_)
        if (DeviceSubpageInterface* panel = get_panel(id)) out.push_back(panel);
    return out;
}

void CommonDeviceMainPage::deactivate()
{
    for (DeviceSubpageInterface* panel : tab_panels()) {
        try {
            panel->set_active(false);
        } catch (const std::runtime_error& e) {
            logging::warning("page deactivation: {}", e.what());
        }
    }
}

// Every tab panel, not only the one shown: a panel of another tab left
// enabled could be edited by switching tabs during a read or after a failed
// one, and its edits would go to a device whose values are not known.
void CommonDeviceMainPage::disable_controls()
{
    BaseDevicePage::disable_controls();
    for (DeviceSubpageInterface* panel : tab_panels()) panel->disable_controls();
}

void CommonDeviceMainPage::enable_controls()
{
    BaseDevicePage::enable_controls();
    for (DeviceSubpageInterface* panel : tab_panels()) panel->enable_controls();
}

bool CommonDeviceMainPage::is_modified() const
{
    if (modified) return true;
    for (DeviceSubpageInterface* panel : tab_panels())
        if (panel->modified) return true;
    return false;
}

void CommonDeviceMainPage::show_message(const std::wstring& text, bool error)
{
    show_message_with_icon(text, error ? MB_ICONERROR : 0u);
}

void CommonDeviceMainPage::show_message_with_icon(const std::wstring& text, unsigned icon)
{
    last_message_ = text;
    status_->setText(QString::fromStdWString(text));
    app_message_box(text, MB_OK | icon, 0, this);
}

void CommonDeviceMainPage::read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (device && force_read() && device->settings) device->settings->set_read_required();
    if (!get_network()) return;
    set_progress_steps(read_progress_steps());
    io_error_text.clear();
    last_message_.clear();
    status_->clear();
    read_skipped_ = false;
    disable_controls();
    BaseDevicePage::read_device();
    // A page closed during the read fills nothing: it ends when the read is over.
    if (closing()) return;
    const std::shared_ptr<CDALIDevice> node = device ? device : std::static_pointer_cast<CDALIDevice>(get_network());
    if (operation_result != 0) {
        if (!status_text.empty())
            show_message(status_text, false);
        else if (!io_error_text.empty())
            show_message(io_error_text, false);
        else if (!read_skipped_)
            status_->setText(QString::fromStdWString(page_text(5726, L"Die Geräteparameter wurden gelesen.")));
        if (node) reset_edit_settings(*node);
        on_read_finished();
        enable_controls();
        write_enabled_ = !tab_map_.empty();
        if (write_button_state && write_enabled_) write_button_state(true);
    } else {
        if (node && !keeps_edits_after_failed_read()) reset_edit_settings(*node);
        on_read_finished();
        disable_controls();
        write_enabled_ = false;
        if (write_button_state) write_button_state(false);
        // The read's own message, the I/O's, or "Read device failed!" when
        // neither gave one: where the read knows its cause (the bus held by
        // another operation, a device without a short address), the bare
        // failure would send the user looking for a fault of the device. A
        // read refused for a device without a short address must say so
        // (it is never sent as a broadcast in its place), and a read that
        // found the bus held by another sequence did not reach the device
        // at all: neither is the device's failure.
        show_message(is_own_read_message(status_text) ? status_text
                     : !io_error_text.empty()         ? io_error_text
                                                      : page_text(448, L"Read device failed!"),
                     true);
        // Edits the page keeps stay marked: leaving still asks before they
        // are dropped, so a read that failed costs none of them.
        if (!keeps_edits_after_failed_read()) clear_modified_flags();
    }
}

void CommonDeviceMainPage::write_device()
{
    if (!get_network()) return;
    set_progress_steps(write_progress_steps());
    io_error_text.clear();
    last_message_.clear();
    BaseDevicePage::write_device();
    if (closing()) return;
    // Offline the program works on the document alone (an installation
    // prepared before its bus is there): the write sends nothing, succeeds,
    // and the edits become the device's settings in the network file, from
    // which a later write on the bus sends them.
    if (operation_result != 0) {
        if (const std::shared_ptr<CDALIDevice> device = get_device()) {
            commit_edit_settings(*device);
            if (device->settings) device->settings->pending_write = false;
        } else if (const std::shared_ptr<CDALINetwork> net = get_network()) {
            commit_edit_settings(*net);
        }
        clear_modified_flags();
        status_->setText(QString::fromStdWString(page_text(5724, L"Die Geräteparameter wurden geschrieben.")));
        if (!status_text.empty()) show_message_with_icon(status_text, write_message_icon());
        else if (!io_error_text.empty()) show_message_with_icon(io_error_text, write_message_icon());
    } else {
        // A failed write is always told: without a status text the general
        // saving error stands in, so that a failure never passes unseen.
        show_message(!status_text.empty() ? status_text : !io_error_text.empty() ? io_error_text : save_failed_text(),
                     true);
    }
}

bool CommonDeviceMainPage::store_all_subpages()
{
    for (const auto& [tab, id] : tab_map_)
        if (DeviceSubpageInterface* panel = get_panel(id); panel && !panel->store_to_settings(0)) return false;
    return true;
}

std::wstring CommonDeviceMainPage::pop_store_error()
{
    if (store_errors_.empty()) return {};
    std::wstring last = std::move(store_errors_.back());
    store_errors_.pop_back();
    return last;
}

namespace {

// One line per message, with no empty line after the last one.
std::wstring one_per_line(const std::vector<std::wstring>& messages)
{
    std::wstring joined;
    for (const std::wstring& m : messages) joined += (joined.empty() ? L"" : L"\n") + m;
    return joined;
}

}  // namespace

void CommonDeviceMainPage::show_store_errors()
{
    // The newest refusal first, as they are taken off the list.
    const std::vector<std::wstring> refused(store_errors_.rbegin(), store_errors_.rend());
    store_errors_.clear();
    std::wstring joined = one_per_line(refused);
    if (joined.empty()) joined = L"Fehler in den Geräteparametern!";
    show_message(joined, true);
}

bool CommonDeviceMainPage::apply_changes()
{
    // A refused store writes nothing: the copy would carry values its panel
    // has not checked. A refused store or a failed write leaves the edits
    // marked modified: leaving the tab or the page then still asks before
    // they are dropped (only a write that went through clears the mark).
    store_errors_.clear();
    if (!store_all_subpages()) {
        show_store_errors();
        return false;
    }
    // A panel may note a message with a store that still goes through (an
    // entry it could not take and left out): after the write the user is
    // told, as a warning, what was not taken.
    std::vector<std::wstring> notes = std::move(store_errors_);
    store_errors_.clear();
    write_device();
    if (closing() || operation_result == 0) return false;
    refresh_page();
    if (!notes.empty()) show_message_with_icon(one_per_line(notes), MB_ICONWARNING);
    return true;
}

void CommonDeviceMainPage::load_panel(DeviceSubpageInterface& panel)
{
    // A panel that cannot load (no device, settings of another class) tells
    // the user; the other panels still load.
    try {
        panel.load_from_settings(0);
    } catch (const std::runtime_error& e) {
        show_message(QString::fromUtf8(e.what()).toStdWString(), true);
    }
}

void CommonDeviceMainPage::refresh_page()
{
    BaseDevicePage::refresh_page();
    info_header->update_from_device();
    for (DeviceSubpageInterface* panel : tab_panels()) load_panel(*panel);
    // What the panels show now may need another width (or less of it).
    relayout_page();
    clear_modified_flags();
}

void CommonDeviceMainPage::store_settings_backup()
{
    if (const std::shared_ptr<CDALIDevice> device = get_device(); device && device->settings) reset_edit_settings(*device);
}

void CommonDeviceMainPage::update_device_view()
{
    if (DeviceSubpageInterface* panel = get_current_panel()) panel->update_device_view();
    info_header->update_from_device();
}

int CommonDeviceMainPage::get_current_panel_id() const
{
    const auto it = tab_map_.find(tabs_->currentIndex());
    return it == tab_map_.end() ? -1 : it->second;
}

DeviceSubpageInterface* CommonDeviceMainPage::get_current_panel() const { return get_panel(get_current_panel_id()); }

DeviceSubpageInterface* CommonDeviceMainPage::get_panel(int id) const
{
    const auto it = panel_map_.find(id);
    return it == panel_map_.end() ? nullptr : it->second;
}

void CommonDeviceMainPage::create_tab_subpages()
{
    if (!on_tab_changing()) {
        // The change is refused: the tab of the panel shown stays selected.
        for (const auto& [tab, id] : tab_map_)
            if (id == current_panel_id_) {
                const QSignalBlocker block(tabs_);
                tabs_->setCurrentIndex(tab);
            }
        show_store_errors();
        return;
    }
    const auto it = tab_map_.find(tabs_->currentIndex());
    if (it != tab_map_.end()) current_panel_id_ = it->second;
    update_tab_page(true);
}

void CommonDeviceMainPage::replace_tab(int index, const tab_entry& entry)
{
    if (index < 0 || index >= tabs_->count()) return;
    tabs_->setTabText(index, QString::fromStdWString(entry.text));
    tab_map_[index] = entry.panel_id;
    create_missing_panels();
}

void CommonDeviceMainPage::create_missing_panels()
{
    for (const auto& [tab, id] : tab_map_) {
        if (panel_map_.count(id)) continue;
        const subpage_factory* factory = id >= 0 ? find_subpage_factory(static_cast<unsigned>(id)) : nullptr;
        if (!factory) continue;
        DeviceSubpageInterface* panel = (*factory)(this);
        if (!panel) continue;
        panel_map_[id] = panel;
        if (QWidget* w = panel->widget()) {
            w->setParent(panel_area_);
            w->move(tab_panel_origin(*panel));
            w->hide();
        }
        panel->build_controls(id);
    }
}

int CommonDeviceMainPage::update_tab_page(bool invalidate_panel)
{
    create_missing_panels();
    DeviceSubpageInterface* to_show = nullptr;
    DeviceSubpageInterface* to_hide = nullptr;
    for (auto& [id, panel] : panel_map_) {
        if (panel->get_subpage_id() == current_panel_id_ || id == current_panel_id_) {
            to_show = panel;
        } else if (panel->shown) {
            if (to_hide) logging::warning("2 or more pages to hide!");
            to_hide = panel;
        }
    }
    if (!to_show) {
        if (to_hide) to_hide->show(false);
        return 0;
    }
    try {
        if (to_hide) to_hide->show(false);
        to_show->show(true);
        to_show->update_device_view();
        show_current_tab();
        if (QWidget* w = to_show->widget())
            if (invalidate_panel) w->update();
    } catch (const std::exception& e) {
        to_show->show(false);
        logging::error("update tab page failed! {}", e.what());
        return 0;
    }
    return relayout_page();
}

void CommonDeviceMainPage::show_device_picture(const shared_picture& picture, const std::vector<click_region>& regions)
{
    if (picture_->has_picture_at(picture, 0)) return;
    picture_->set_shared_picture_and_fit(picture, false, 0);
    picture_->clear_regions();
    if (!regions.empty()) picture_->add_regions(regions.data(), static_cast<int>(regions.size()));
}

void CommonDeviceMainPage::invalidate_tab_area()
{
    tabs_->update();
    panel_area_->update();
}

int CommonDeviceMainPage::panel_area_room() const
{
    const int area = panel_area_->width();
    for (const QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* view = qobject_cast<const QScrollArea*>(p)) {
            // What the scrolled widget shows beside the panel area keeps its
            // width when the area narrows; before the first layout there is
            // nothing to measure.
            const QWidget* scrolled = view->widget();
            if (!scrolled || !scrolled->isAncestorOf(this) || !scrolled->isVisible() || scrolled->width() < area)
                return area;
            return std::max(1, view->viewport()->width() - (scrolled->width() - area));
        }
    return area;
}

QPoint CommonDeviceMainPage::tab_panel_offset(const DeviceSubpageInterface& panel) const
{
    const int down = dialog_units_to_pixels_y(panel_origin_units_y);
    if (dynamic_cast<const base_modular_device_panel*>(&panel)) return QPoint(modular_panel_left, down);
    return QPoint(dialog_units_to_pixels_x(panel_origin_units_x), down);
}

QPoint CommonDeviceMainPage::text_height_offset(int left, double heights, const QFont* font) const
{
    return text_height_place(font ? *font : this->font(), left, heights);
}

const QFont& CommonDeviceMainPage::picture_library_font() const
{
    return picture_library_font_or(*this);
}

QPoint CommonDeviceMainPage::panel_area_point(QPoint offset) const
{
    // Before the first layout the tab bar and the area have no place yet:
    // the area will begin right under the headers.
    // A page that hides its tab headers (one panel, no choice) has no place
    // for them: its tab control begins where the area begins, so that the
    // panel stands alike whether the headers were ever shown or not.
    if (tabs_->isHidden()) return QPoint(std::max(0, offset.x()), 0);
    const QPoint tabs = tabs_->pos();
    const QPoint area = panel_area_->y() > tabs.y()
                            ? panel_area_->pos()
                            : tabs + QPoint(0, tabs_->sizeHint().height() + std::max(0, column_->spacing()));
    const QPoint at = tabs + offset - area;
    return QPoint(std::max(0, at.x()), std::max(0, at.y()));
}

QPoint CommonDeviceMainPage::panel_origin() const
{
    return panel_area_point(QPoint(dialog_units_to_pixels_x(panel_origin_units_x), dialog_units_to_pixels_y(panel_origin_units_y)));
}

bool CommonDeviceMainPage::place_tab_panels()
{
    bool moved = false;
    for (auto& [id, panel] : panel_map_) {
        QWidget* w = panel->widget();
        if (!w || w->parentWidget() != panel_area_) continue;
        const QPoint at = tab_panel_origin(*panel);
        if (w->pos() == at) continue;
        w->move(at);
        moved = true;
    }
    return moved;
}

int CommonDeviceMainPage::relayout_page()
{
    watch_view_width(this);
    place_tab_panels();
    DeviceSubpageInterface* panel = get_current_panel();
    QWidget* w = panel ? panel->widget() : nullptr;
    // The page reaches 3 pixels past the panel from where the panel stands:
    // the panel origin, or a modular panel's left edge.
    const QPoint at = w && w->parentWidget() == panel_area_ ? w->pos() : panel_origin();
    // A panel laid out by Qt that is wider than the room takes the room
    // when its controls allow it, and never less than its controls need.
    if (w && w->layout() && !dynamic_cast<base_modular_device_panel*>(w)) {
        const int room = panel_room(at.x());
        const QSize least = w->minimumSizeHint();
        int width = w->width();
        if (least.isValid() && width > room && least.width() <= room) width = room;
        if (least.isValid() && width < least.width()) width = least.width();
        if (width != w->width() || (least.isValid() && w->height() < least.height())) {
            const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
            w->resize(width, std::max(h, least.height()));
        }
    }
    const QSize panel_size = w ? w->size().expandedTo(w->minimumSizeHint()) : QSize(0, 0);
    // Before the first layout the panel area's place is not known yet: the
    // tools column is what lies left of it.
    const QPoint area = layout() && panel_area_->geometry().isValid() && panel_area_->x() > 0
                            ? panel_area_->mapTo(this, QPoint(0, 0))
                            : QPoint(tools_area_->sizeHint().width(), 0);
    // The panel's corner in the page: from it the page reaches at least to
    // the minimum right edge and 3 pixels beyond it, and below the tools
    // column.
    const QPoint corner = area + at;
    const int width = at.x() + std::max(panel_size.width(), minimum_right_edge - corner.x()) + 3;
    const int height = at.y() + std::max(panel_size.height(), tools_area_->sizeHint().height() - corner.y()) + 3;
    if (panel_area_->minimumSize() != QSize(width, height)) panel_area_->setMinimumSize(width, height);
    return 1;
}

void CommonDeviceMainPage::size_device_picture()
{
    // One pixel short of the tabs and of the tools column, as the free space
    // between them leaves it. Converted apart from the panels' cache, which
    // a new font empties until a panel asks again.
    const QSize box(std::max(1, ::dialog_units_to_pixels_x(this, picture_width_units) - 1),
                    std::max(1, ::dialog_units_to_pixels_y(this, picture_height_units) - 1));
    if (picture_->size() != box || picture_->minimumSize() != box) picture_->setFixedSize(box);
}

int CommonDeviceMainPage::dialog_units_to_pixels_x(int units) const
{
    const auto found = units_x_.find(units);
    if (found != units_x_.end()) return found->second;
    return units_x_[units] = ::dialog_units_to_pixels_x(this, units);
}

int CommonDeviceMainPage::dialog_units_to_pixels_y(int units) const
{
    const auto found = units_y_.find(units);
    if (found != units_y_.end()) return found->second;
    return units_y_[units] = ::dialog_units_to_pixels_y(this, units);
}

void CommonDeviceMainPage::changeEvent(QEvent* e)
{
    // Dialog units follow the font: a new font converts anew.
    if (e->type() == QEvent::FontChange) {
        units_x_.clear();
        units_y_.clear();
        if (picture_) {
            size_device_picture();
            picture_->rescale_current_picture(false);
        }
    }
    BaseDevicePage::changeEvent(e);
}

void CommonDeviceMainPage::show_current_tab()
{
    DeviceSubpageInterface* panel = get_current_panel();
    if (!panel) return;
    const bool was_modified = panel->modified;
    // Qt paints the panel once after its load, so no redraw is suspended.
    load_panel(*panel);
    // Showing a tab is no edit.
    panel->modified = was_modified;
}

void CommonDeviceMainPage::clear_modified_flags()
{
    modified = 0;
    for (DeviceSubpageInterface* panel : tab_panels()) panel->modified = false;
}

bool CommonDeviceMainPage::queue_background_command(std::function<void(std::shared_ptr<CDALIDevice>)> command)
{
    return background_commands.push(get_device(), std::move(command));
}

bool CommonDeviceMainPage::queue_background_command_for(std::shared_ptr<CDALIDevice> device,
                                                        std::function<void(std::shared_ptr<CDALIDevice>)> command)
{
    return background_commands.push(std::move(device), std::move(command));
}

void CommonDeviceMainPage::collect_tab_panel_ids(std::vector<int>& ids) const
{
    for (const auto& [tab, id] : tab_map_)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

void CommonDeviceMainPage::on_panel_modified()
{
    modified = 1;
    status_->setText(QString::fromStdWString(page_text(5725, L"Geändert: Schreiben überträgt die Änderungen.")));
}

bool CommonDeviceMainPage::event(QEvent* e)
{
    if (e->type() == event_type(page_message::modified)) {
        on_panel_modified();
        return true;
    }
    // A child whose content size changed asks its host to lay out again;
    // on a main page that is its current tab shown again.
    if (e->type() == event_type(page_message::reshow_tab) || e->type() == event_type(page_message::relayout)) {
        update_tab_page(true);
        return true;
    }
    return BaseDevicePage::event(e);
}

CommonDeviceMainPage* find_main_page(QWidget* window)
{
    for (QWidget* w = window; w; w = w->parentWidget())
        if (auto* page = dynamic_cast<CommonDeviceMainPage*>(w)) return page;
    return nullptr;
}

void post_read_command(CommonDeviceMainPage* page)
{
    if (!page) return;
    QPointer<CommonDeviceMainPage> guard(page);
    QMetaObject::invokeMethod(
        page, [guard] {
            if (guard) guard->bus_command(page_command::read);
        },
        Qt::QueuedConnection);
}
