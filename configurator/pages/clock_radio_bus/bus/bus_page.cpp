#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"
#include "configurator/pages/clock_radio_bus/bus/bus_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/bus_io/interface_flash.h"
#include "configurator/bus_io/interface_port.h"
#include "configurator/document/presdan_document.h"
#include "configurator/firmware/flash_browser_dialog.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/page_texts.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/layout_rows.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_item_values.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/generic/generic_commands.h"
#include "configurator/pages/generic/generic_commands_panel.h"
#include "configurator/products/device_queries.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/message_boxes.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"
#include "platform/keyboard/control_keys.h"
#include "platform/logging/logger.h"

namespace {

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

std::wstring table_text(uint16_t id, const wchar_t* german, const wchar_t* english)
{
    return running_language_text(id, german, english);
}

std::shared_ptr<CDALINetwork> network_of(const DeviceSubpageInterface& panel)
{
    try {
        return panel.get_network();
    } catch (const std::exception&) {
        return nullptr;  // a panel without a page
    }
}

const DALIBusSettings* bus_settings(const CDALINetwork& network)
{
    return dynamic_cast<const DALIBusSettings*>(network.settings.get());
}

bool has_flash_information(const CDALINetwork& network)
{
    const DALIBusSettings* s = bus_settings(network);
    return s && s->is_valid(bus_settings_valid::flash) && s->has_flash != 0;
}

QGroupBox* framed(QWidget* panel, const std::wstring& title)
{
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* box = new QGroupBox(q(title), panel);
    outer->addWidget(box);
    return box;
}

// The main window's command (its action "command_<id>"); nothing without the window.
void send_main_window_command(int command)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow*>(top)) continue;
        if (auto* action = top->findChild<QAction*>(QStringLiteral("command_%1").arg(command))) {
            action->trigger();
            return;
        }
    }
    logging::warning("bus page: no main window command {}", command);
}

CDALIPresdanPropView* property_view_above(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* view = dynamic_cast<CDALIPresdanPropView*>(w)) return view;
    return nullptr;
}

bool ask_yes_no(const std::function<bool(const std::wstring&)>& confirm, const std::wstring& question)
{
    if (confirm) return confirm(question);
    return app_message_box(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

constexpr uint32_t loaded_from_flash_flag = 0x40000;
// The biggest network file the panel reads back from a flash.
constexpr size_t max_flash_network_bytes = 16u << 20;

}  // namespace

// ---- what the page decides ----

bool network_supports_device_firmware_update(const CDALINetwork& network)
{
    // The network's own test of its interface model (gateway and websocket
    // lines always, the virtual bus and PLC networks never).
    return network.supports_device_firmware_update();
}

namespace {
// The bus page's fixed panel lists: an interface (its optional panels follow),
// a websocket gateway (display links, line selection) and a cloud gateway.
const std::vector<panel_entry> bus_panels_default{{75, 2}, {194, panel_flag::new_row | 0x0A}};
const std::vector<panel_entry> bus_panels_websocket{{146, 1}, {78, 2}, {194, panel_flag::new_row | 0x0A}};
const std::vector<panel_entry> bus_panels_cloud{{78, 2}, {194, panel_flag::new_row | 0x0A}};
}  // namespace

std::vector<panel_entry> dali_bus_page::build_panel_list(const CDALINetwork* network)
{
    using namespace panel_flag;
    if (network && network->get_node_kind() == node_kind::kirt_websocket_network) return bus_panels_websocket;
    if (network && network->get_node_kind() == node_kind::kirt_cloud_network) return bus_panels_cloud;
    std::vector<panel_entry> list = bus_panels_default;
    if (!network) return list;
    if (network_supports_device_firmware_update(*network)) list.push_back({83, 4});
    // The power supply as the interface last answered it: the question
    // itself is asked by the page's worker when the tab is entered.
    if (const DALIBusSettings* s = bus_settings(*network)) {
        const auto& power = s->parameters[bus_settings_cell::bus_power_supply];
        if (power.value_or(0) != 0) list.push_back({76, new_line_under | 6});
    }
    if (has_flash_information(*network)) list.push_back({77, new_line_under | 7});
    const auto self = std::const_pointer_cast<CDALIDevice>(network->weak_from_this().lock());
    if (self && device_ptr_supports_feature(self, 157)) list.push_back({185, 9});
    return list;
}

dali16_bit_frame frame_for_gateway_lines(const dali16_bit_frame& frame)
{
    dali16_bit_frame copy = frame;
    if (copy.valid && (copy.address_byte() == 0xFA || copy.address_byte() == 0xFB)) copy.frame_word |= 0xFE00;
    return copy;
}

int send_on_gateway_lines(CDALINetwork& network, uint8_t mask, const dali16_bit_frame& frame)
{
    auto* gateway = dynamic_cast<KIRT_Websocket_DALI_Network*>(&network);
    if (!gateway) return 0;
    const dali16_bit_frame copy = frame_for_gateway_lines(frame);
    int sent = 0;
    const auto& lines = gateway->get_lines();
    for (size_t i = 0; i < lines.size() && i < 8; ++i) {
        if (!(mask & (1u << i)) || !lines[i]) continue;
        // Each line's frame (a DTR preset and its command among them) goes
        // out under that line's I/O token, so that it never falls between
        // the frames of another sequence on the line. A line whose token
        // stays held gets nothing.
        bus_action_run run(bus_action::on(*lines[i], line_commands_operation));
        if (!run.started()) {
            logging::warning("DALI command not sent on line {}: the line is busy ({})", i + 1, run.holder_name());
            continue;
        }
        if (run.run([&](bus_action_progress&) { lines[i]->send_frame(copy); }) == bus_action_end::done) ++sent;
    }
    return sent;
}

std::string checked_link_host(const std::string& host)
{
    if (host.empty() || host.size() > 253) return {};
    if (host.front() == '[') {
        if (host.back() != ']') return {};
        const std::string inner = host.substr(1, host.size() - 2);
        in6_addr a6{};
        return inet_pton(AF_INET6, inner.c_str(), &a6) == 1 ? host : std::string{};
    }
    in_addr a4{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return host;
    // A host name: dot-separated labels of letters, digits and hyphens.
    size_t label = 0;
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (label == 0 || label > 63 || host[i - 1] == '-' || host[i - label] == '-') return {};
            label = 0;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(host[i]);
        if (!std::isalnum(c) && c != '-') return {};
        ++label;
    }
    return host;
}

gateway_link_articles& gateway_link_settings()
{
    static gateway_link_articles articles;
    return articles;
}

std::shared_ptr<CDALINetwork> find_stored_network_of_port(const std::vector<std::shared_ptr<CDALINetwork>>& stored,
                                                           int port_id)
{
    if (port_id <= 0) return nullptr;
    for (const auto& candidate : stored) {
        auto* bus = candidate ? dynamic_cast<Braxmoor*>(candidate->bus_interface.get()) : nullptr;
        if (bus && (bus->port_id() == port_id || bus->cached_port_id() == port_id)) return candidate;
    }
    return nullptr;
}

void replace_network_with_stored(CDALINetwork& network, const CDALINetwork& stored)
{
    // The network keeps its id (no second network of the document gets it),
    // its place in the tree and its live interface; its settings count as
    // not read.
    const std::shared_ptr<BaseDALIBusInterface> interface = network.bus_interface;
    stored.copy_to(network);
    network.assign_network_fields(stored);
    network.bus_interface = interface;
    network.node_flags &= ~loaded_from_flash_flag;
    if (network.settings) network.settings->clear_valid_flags(0x0F);
}

// ---- the page ----

dali_bus_page::dali_bus_page(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
{
    subpage_id = page_id;
    // Its template (shared by the clock and bus pages): the room the modular
    // layout places the panels in, 414 x 128 dialog units of Segoe UI 9.
    apply_dialog_template(this, modular_page_template);
}

void dali_bus_page::get_panel_list(std::vector<panel_entry>& list)
{
    std::shared_ptr<CDALINetwork> network;
    try {
        network = get_network();
    } catch (const std::runtime_error&) {
        return;  // no page: the list stays as it was
    }
    list = dali_bus_page::build_panel_list(network.get());
}

void dali_bus_page::load_from_settings(int context)
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    // A serial interface whose port was closed is opened again.
    if (network && network->get_node_kind() == node_kind::bus_network) {
        if (auto* bus = dynamic_cast<Braxmoor*>(network->bus_interface.get());
            bus && bus->port_id() == 0 && bus->cached_port_id() >= 1 && bus->cached_port_id() <= 255) {
            if (bus->open_port(bus->cached_port_id(), 1) > 0 && bus->port_id() != 0) network->set_offline_notify(false);
        }
    }
    base_modular_device_panel::load_from_settings(context);
    // The bus page is a tab of the multi-device main page only, so the
    // nearest main page is that one.
    post_to_multi_device_main_page(this, 1186);
}

void dali_bus_page::set_active(bool on)
{
    wanted_active_ = on;
    // A read under way is followed by the state asked for last (and its own
    // read, when it has one).
    if (reading_info_) {
        read_again_ = true;
        return;
    }
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    if (!network) {
        base_modular_device_panel::set_active(on);
        return;
    }
    read_interface_info(network);
}

namespace {

// Whether the bus settings already hold the interface's answer on measuring the bus.
bool measurement_answer_kept(const CDALINetwork& network)
{
    const auto* settings = dynamic_cast<const DALIBusSettings*>(network.settings.get());
    return settings && static_cast<bool>(settings->parameters[bus_settings_cell::bus_measurement]);
}

}  // namespace

void dali_bus_page::read_interface_info(const std::shared_ptr<CDALINetwork>& network)
{
    // The interface's information (its flash among it) and whether it has a
    // switchable power supply, read by a worker, on entering the tab and on
    // leaving it; on entering, the panels that depend on the answers are laid
    // out again with them. Not on the user-interface thread: the read is a
    // sequence of exchanges with the interface that holds the bus's I/O token
    // throughout (another sequence's frames must not fall between them), and
    // a slow or silent interface would freeze the window for every timeout.
    reading_info_ = true;
    read_again_ = false;
    QPointer<dali_bus_page> self(this);
    post_bus_action<bool>(
        this, bus_action::on(*network, "Reading interface info"),
        [network](bus_action_progress&) {
            DALIBusIO().read_device(*network);
            // Only an interface's page lists the power panel: a display or
            // cloud gateway is not asked for a power supply.
            const int kind = network->get_node_kind();
            if (kind == node_kind::kirt_websocket_network || kind == node_kind::kirt_cloud_network) return false;
            network->has_bus_power_supply_cached();
            // Whether the interface measures the bus decides the bus node's
            // measurement tab; the tab list only looks at what the settings
            // keep, so an answer learned now asks for the tabs again.
            const bool known = measurement_answer_kept(*network);
            return network->supports_bus_measurement_cached() && !known;
        },
        [self](bus_action_outcome<bool> outcome) {
            if (!self) return;
            if (outcome.value.value_or(false))
                post_to_multi_device_main_page(self, MultiDeviceMainPage::rebuild_tabs_notice);
            self->reading_info_ = false;
            if (self->read_again_) {
                // Asked again meanwhile, perhaps for another network.
                self->read_again_ = false;
                self->set_active(self->wanted_active_);
                return;
            }
            if (self->wanted_active_) self->load_from_settings(self->load_context);
            self->base_modular_device_panel::set_active(self->wanted_active_);
        });
}

long dali_bus_page::O_child_message(intptr_t wparam, intptr_t lparam)
{
    if (wparam != 1) return 0;
    const auto it = created().find(194);
    auto* commands = it == created().end() ? nullptr : dynamic_cast<generic_dali_commands_panel*>(it->second.get());
    if (!commands) return 0;
    const uint8_t mask = static_cast<uint8_t>(lparam & 0xFF);
    line_mask_ = mask;
    if (mask != 0) {
        commands->setEnabled(true);
        commands->send_frame = line_mask_callback{QPointer<dali_bus_page>(this), mask};
    } else {
        commands->send_frame = no_destination_callback{};
        commands->setEnabled(false);
    }
    return 0;
}

void no_destination_callback::operator()(const dali16_bit_frame&) const
{
    // The logger keeps no source field of its own: the tag leads the message,
    // as on the bus measurement page's lines.
    logging::warning("DALIDeviceProperties\\dali_bus_ui: {}", generic_command::no_destination_warning);
}

void line_mask_callback::operator()(const dali16_bit_frame& frame) const
{
    if (!page || !page->parent_page) return;
    const std::shared_ptr<CDALINetwork> network = network_of(*page);
    if (!network) return;
    // Sent by the page's command queue; each line takes its own token.
    const uint8_t lines = mask;
    page->parent_page->queue_background_command_for(
        nullptr, [network, lines, frame](std::shared_ptr<CDALIDevice>) { send_on_gateway_lines(*network, lines, frame); });
}

bool dali_bus_page::event(QEvent* e)
{
    if (e->type() == QEvent::User + child_message) {
        if (const auto* n = dynamic_cast<const page_notice*>(e)) O_child_message(n->wparam, n->lparam);
        return true;
    }
    return base_modular_device_panel::event(e);
}

// ---- interface commands ----

namespace {
struct command_button {
    int id;
    int command;
    const wchar_t* text;
};
constexpr command_button command_buttons[] = {{32781, 32781, L"Adressierung\u2026"},
                                              {32782, 32782, L"DALI Befehle\u2026"},
                                              {32784, 32797, L"Szenen Konfiguration\u2026"},
                                              {32785, 32820, L"Memory Bank Tool\u2026"}};
}  // namespace

namespace {
// The tools' pictures: the icon beside each command button, the firmware
// update's icon, and the bus power on and off.
constexpr int command_picture = 684, firmware_picture = 488, power_on_picture = 720, power_off_picture = 721;
constexpr uint32_t row_centred = 0x20u << 16;

// A picture control of the library's picture, rescaled to the square.
CPictureCtrl* square_picture(QWidget* parent, int picture, int side, int id)
{
    auto* icon = new CPictureCtrl(parent);
    icon->setProperty("dlg_item_id", id);
    icon->resize(side, side);
    icon->set_picture(picture);
    icon->rescale_current_picture(false);
    return icon;
}

// The group box filling the panel, the controls on the panel above it: they
// are placed in the box's inside by the layout functions.
QGroupBox* framed_box(QWidget* panel, const std::wstring& title, int id)
{
    QGroupBox* box = framed(panel, title);
    box->setProperty("dlg_item_id", id);
    return box;
}

QPushButton* panel_button(QWidget* panel, const std::wstring& text, int id)
{
    auto* button = new QPushButton(q(text), panel);
    button->setProperty("dlg_item_id", id);
    button->resize(button->sizeHint());
    return button;
}
}  // namespace

bus_main_controls_panel::bus_main_controls_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {563, 197, 95, L"Tahoma", 8});
    box_ = framed_box(this, page_text(2853, L"DALI: Adressierung und Befehle"), 2853);
    // The four buttons keep one size, that of the widest caption, when the
    // panel is widened; each has its icon (a square of the button's height)
    // at its left.
    std::vector<QPushButton*> buttons;
    int width = 0;
    for (const command_button& b : command_buttons) {
        QPushButton* button = panel_button(this, page_text(b.id, b.text), b.id);
        button->setObjectName(QStringLiteral("command_button_%1").arg(b.id));
        width = std::max(width, button->width());
        buttons.push_back(button);
        const int command = b.command;
        connect(button, &QPushButton::clicked, this, [command] { send_main_window_command(command); });
    }
    int icon_id = 1525;
    for (QPushButton* button : buttons) {
        button->resize(width, button->height());
        CPictureCtrl* icon = square_picture(this, command_picture, button->height(), icon_id++);
        icon->setObjectName(QStringLiteral("command_icon_%1").arg(button->property("dlg_item_id").toInt()));
        icon->raise();
        button->raise();
    }
    // Dialog 563 is 95 dialog units high; the width is half the host's.
    setFixedHeight(dialog_units_to_pixels_y(this, 95));
    fit_panel_width(6);
}

void bus_main_controls_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    lay_out_controls();
}

void bus_main_controls_panel::lay_out_controls()
{
    QPushButton* first = button(32781);
    if (!box_ || !first) return;
    // The column starts at the first button, 5 dialog units and its icon's
    // width in from the box's inside, and is four buttons high with 7
    // pixels between them.
    const layout_rect inside = group_box_content_rect(box_, true);
    const int h = first->height(), left = inside.left + dialog_units_to_pixels_x(this, 5) + h + 1;
    const layout_rect area{left, inside.top, left + first->width(), inside.top + 4 * h + 21};
    layout_button_column_of_4(this, {{{0, 0, 32781}, {0, 7, 32782}, {0, 7, 32784}, {0, 7, 32785}}}, area);
    int icon_id = 1525;
    for (const command_button& b : command_buttons)
        place_dlg_item_at_item(nullptr, this, b.id, icon_id++, 0x24);
}

CPictureCtrl* bus_main_controls_panel::icon(int id) const
{
    return findChild<CPictureCtrl*>(QStringLiteral("command_icon_%1").arg(id));
}

QPushButton* bus_main_controls_panel::button(int id) const
{
    return findChild<QPushButton*>(QStringLiteral("command_button_%1").arg(id));
}

int bus_main_controls_panel::command_of_button(int button_id)
{
    for (const command_button& b : command_buttons)
        if (b.id == button_id) return b.command;
    return 0;
}

bus_fw_update_panel::bus_fw_update_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {602, 197, 42, L"Tahoma", 8});
    box_ = framed_box(this, page_text(3213, L"Firmware Update f\u00fcr DALI Ger\u00e4te am Bus"), 3213);
    button_ = panel_button(this, page_text(3212, L"Firmware Update\u2026"), 3212);
    // The firmware icon, a square as high as the button.
    icon_ = square_picture(this, firmware_picture, button_->height(), 1525);
    icon_->setObjectName("firmware_icon");
    icon_->raise();
    button_->raise();
    setFixedHeight(dialog_units_to_pixels_y(this, 41));
    fit_panel_width(6);
    connect(button_, &QPushButton::clicked, this, [] {
        send_main_window_command(command_for(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier));
    });
}

void bus_fw_update_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    // One row in the box below its caption: 5 dialog units, the icon,
    // 2 dialog units, the button over the rest, 5 dialog units to the frame.
    if (box_)
        layout_row_of_3(this,
                        {{{row_centred, dialog_units(5), 1525}, {row_centred | 1, dialog_units(2), 3212},
                          {0, dialog_units(5), layout_spacer}}},
                        group_box_content_rect(box_, true));
}

// ---- bus power ----

bus_power_panel::bus_power_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {611, 197, 39, L"Segoe UI", 9});
    box_ = framed_box(this, page_text(1604, L"Bus power"), 1604);
    // The picture of bus power off until the state is read.
    picture_ = square_picture(this, power_off_picture, 16, 1007);
    state_ = new QLabel(QStringLiteral(" Unknown"), this);
    state_->setProperty("dlg_item_id", 2053);
    // As wide as the longest of the state texts: the buttons beside it keep
    // their places whatever the state.
    int text_width = 0;
    for (const QString& t : {QStringLiteral(" Unknown"), QStringLiteral(" ON"), QStringLiteral(" OFF")})
        text_width = std::max(text_width, state_->fontMetrics().horizontalAdvance(t));
    state_->resize(text_width + 2, state_->sizeHint().height());
    on_ = panel_button(this, page_text(2054, L"On"), 2054);
    off_ = panel_button(this, page_text(1939, L"Off"), 1939);
    for (QWidget* w : std::initializer_list<QWidget*>{picture_, state_, on_, off_}) w->raise();
    // 41 dialog units high, half the width of the host.
    setFixedHeight(dialog_units_to_pixels_y(this, 41));
    fit_panel_width(6);
    connect(on_, &QPushButton::clicked, this, [this] { switch_power(true); });
    connect(off_, &QPushButton::clicked, this, [this] { switch_power(false); });
}

void bus_power_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    // One row in the box below its caption: 10 pixels, the state picture,
    // 10 pixels, the state text, a pixel, "On" and a pixel, "Off" sharing
    // the rest, 10 pixels to the frame.
    if (box_)
        layout_row_of_5(this,
                        {{{row_centred, 10, 1007},
                          {row_centred, 10, 2053},
                          {row_centred | 1, 1, 2054},
                          {row_centred | 1, 1, 1939},
                          {0, 10, layout_spacer}}},
                        group_box_content_rect(box_, true));
}

void bus_power_panel::show_state(std::optional<bool> on)
{
    const QString text = !on ? QStringLiteral(" Unknown") : *on ? QStringLiteral(" ON") : QStringLiteral(" OFF");
    // An unknown state keeps the picture last shown.
    if (on) {
        picture_->set_picture(*on ? power_on_picture : power_off_picture);
        picture_->rescale_current_picture(false);
    }
    if (state_->text() != text) state_->setText(text);
    // The application repaints the device tree for the network's power
    // state: 250 on, 251 off, 0 unknown.
    post_to_application(bus_state_message, static_cast<platform::WPARAM>(!on ? 0 : *on ? 250 : 251), 0);
}

void bus_power_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    if (!network) return;
    QPointer<bus_power_panel> self(this);
    post_bus_action<std::optional<bool>>(
        this, bus_action::on(*network, "Reading bus power state"),
        [network](bus_action_progress&) { return get_bus_power_state(*network); },
        [self](bus_action_outcome<std::optional<bool>> answer) {
            // Busy: the panel keeps what it shows.
            if (self && answer.end == bus_action_end::done) self->show_state(answer.value ? *answer.value : std::nullopt);
        });
}

void bus_power_panel::switch_power(bool on)
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    if (!network) return;
    QPointer<bus_power_panel> self(this);
    post_bus_action<std::optional<bool>>(
        this, bus_action::on(*network, on ? "Switching bus power on" : "Switching bus power off"),
        [network, on](bus_action_progress&) {
            // The switch's own answer is not used: the state is read back.
            on ? DALIBusIO::bus_power_on(*network) : DALIBusIO::bus_power_off(*network);
            return get_bus_power_state(*network);
        },
        [self](bus_action_outcome<std::optional<bool>> answer) {
            if (!self) return;
            if (answer.end == bus_action_end::busy)
                logging::warning("bus power not switched: \"{}\" holds the bus", answer.holder);
            self->show_state(answer.value ? *answer.value : std::nullopt);
        });
}

// ---- flash ----

bus_flash_panel::bus_flash_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    OnInitDialog();
}

void bus_flash_panel::OnInitDialog()
{
    // Its template (197 x 39 dialog units of Segoe UI 9); the height and
    // width are then fitted to the host below.
    apply_dialog_template(this, {642, 197, 39, L"Segoe UI", 9});
    QGroupBox* box = framed(this, page_text(1602, L"Interne Speicher"));
    box->setProperty("dlg_item_id", 1602);
    auto* row = new QHBoxLayout(box);
    load_ = new QPushButton(q(page_text(2058, L"Netzwerk laden")), box);
    save_ = new QPushButton(q(page_text(2057, L"Speichern")), box);
    browse_ = new QPushButton(QStringLiteral("\u2026"), box);
    load_->setProperty("dlg_item_id", 2058);
    save_->setProperty("dlg_item_id", 2057);
    browse_->setProperty("dlg_item_id", 2827);
    // The storage icon, a square as high as the buttons.
    icon_ = new CPictureCtrl(box);
    icon_->setObjectName("flash_icon");
    icon_->setProperty("dlg_item_id", 1006);
    const int side = save_->sizeHint().height();
    icon_->setFixedSize(side, side);
    icon_->set_picture(storage_picture_id);
    icon_->rescale_current_picture(false);
    // One row: the icon and "Netzwerk laden" 5 dialog units apart,
    // "Speichern" a pixel further, and "…" at the right edge, 10 pixels in.
    row->setSpacing(0);
    row->setContentsMargins(0, row->contentsMargins().top(), 0, row->contentsMargins().bottom());
    row->addSpacing(dialog_units_to_pixels_x(this, 5));
    row->addWidget(icon_);
    row->addSpacing(dialog_units_to_pixels_x(this, 5));
    row->addWidget(load_);
    row->addSpacing(1);
    row->addWidget(save_);
    row->addStretch(1);
    row->addSpacing(1);
    row->addWidget(browse_);
    row->addSpacing(10);
    browse_->setVisible(false);
    // 41 dialog units high, half the room of the host.
    setFixedHeight(dialog_units_to_pixels_y(this, 41));
    fit_panel_width(6);
    load_->setEnabled(false);
    save_->setEnabled(false);
    browse_->setEnabled(false);
    connect(save_, &QPushButton::clicked, this, [this] { save_network(); });
    connect(load_, &QPushButton::clicked, this, [this] { load_network(); });
    connect(browse_, &QPushButton::clicked, this, [this] {
        if (const std::shared_ptr<CDALINetwork> network = network_of(*this)) {
            InternalFlashFileBrowserDialog dialog(network, this);
            dialog.exec();
        }
    });
}

void bus_flash_panel::show_listing(bool ready, bool found)
{
    save_->setEnabled(ready);
    load_->setEnabled(found);
    browse_->setEnabled(ready || found);
    browse_->setVisible(settings().show_flash_browser);
}

void bus_flash_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    const DALIBusSettings* s = network ? bus_settings(*network) : nullptr;
    const bool ready = network && has_flash_information(*network) && s->flash_usable != 0 && network_port(*network);
    show_listing(ready, false);
    if (!ready) return;
    QPointer<bus_flash_panel> self(this);
    post_bus_action<bool>(
        this, bus_action::on(*network, "Listing flash files"),
        [network](bus_action_progress&) {
            const std::shared_ptr<interface_port> port = network_port(*network);
            std::vector<std::string> names;
            if (!port || !list_flash_files(*port, names, "/")) return false;
            return std::find(names.begin(), names.end(), std::string(file_name)) != names.end();
        },
        [self](bus_action_outcome<bool> found) {
            if (self) self->show_listing(true, found.value.value_or(false));
        });
}

void bus_flash_panel::set_active(bool on)
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    if (!on || !network || !has_flash_information(*network) || bus_settings(*network)->flash_usable != 0) return;
    auto* bus = dynamic_cast<Braxmoor*>(network->bus_interface.get());
    if (!bus || bus->port_id() == 0) return;
    // The question is asked by the worker through the program's message box.
    QPointer<bus_flash_panel> self(this);
    post_bus_action<bool>(
        this, bus_action::on(*network, "Formatting flash memory"),
        [network](bus_action_progress&) { return format_flash(*network, true); },
        [self](bus_action_outcome<bool> formatted) {
            if (!self) return;
            const bool ok = formatted.value.value_or(false);
            enable_dlg_items(self, {2058, 2057, 2827}, ok);
            self->load_from_settings(0);
        });
}

void bus_flash_panel::save_network()
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    if (!network || !has_flash_information(*network) || !network_port(*network)) return;
    std::vector<uint8_t> bytes;
    try {
        platform::CArchive archive;
        std::vector<std::shared_ptr<CDALINetwork>> list{network};
        CDALIPresdanDoc::serialize_networks(archive, list);
        bytes = archive.buffer();
    } catch (const std::exception& e) {
        logging::error("saving the network to the flash: {}", e.what());
        app_message_box(L"Error.", MB_OK | MB_ICONERROR);
        load_from_settings(0);
        return;
    }
    bool written = false;
    const bus_action_end end = run_bus_action_with_progress(
        this, page_text(2057, L"Speichern"), bus_action::on(*network, "Saving network to flash"),
        [&](bus_action_progress&) {
            const std::shared_ptr<interface_port> port = network_port(*network);
            written = port && write_flash_file(*port, std::string("/") + file_name, bytes.data(), bytes.size());
        });
    if (end == bus_action_end::done)
        app_message_box(written ? L"Network is saved." : L"Write failed!",
                        MB_OK | (written ? MB_ICONINFORMATION : MB_ICONERROR));
    else if (end == bus_action_end::failed)
        app_message_box(L"Error.", MB_OK | MB_ICONERROR);
    load_from_settings(0);
}

void bus_flash_panel::load_network()
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    if (!network || !has_flash_information(*network) || !network_port(*network)) return;
    // Asked first on purpose: the load replaces the whole edited network,
    // and nothing brings the edits back. "Netzwerk laden" sits a pixel
    // beside "Speichern", so one slip would otherwise lose them.
    if (!ask_yes_no(confirm, page_text(0, L"Das Netzwerk durch das im Interface gespeicherte Netzwerk ersetzen?")))
        return;
    std::string content;
    bool read = false;
    const bus_action_end end = run_bus_action_with_progress(
        this, page_text(2058, L"Netzwerk laden"), bus_action::on(*network, "Loading network from flash"),
        [&](bus_action_progress&) {
            const std::shared_ptr<interface_port> port = network_port(*network);
            read = port && read_flash_file(*port, std::string("/") + file_name, content);
        });
    if (end != bus_action_end::done) {
        if (end == bus_action_end::failed) app_message_box(L"Error.", MB_OK | MB_ICONERROR);
        return;
    }
    if (!read || content.size() > max_flash_network_bytes) {
        app_message_box(L"Error opening file!", MB_OK | MB_ICONERROR);
        return;
    }
    // The file is read into networks of its own first: the network changes
    // only when the whole file was read and holds this interface's network.
    std::vector<std::shared_ptr<CDALINetwork>> stored;
    try {
        platform::CArchive archive(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()),
                                   &platform::archive_classes());
        CDALIPresdanDoc::serialize_networks(archive, stored);
    } catch (const std::exception& e) {
        logging::error("loading the network from the flash: {}", e.what());
        app_message_box(L"Error.", MB_OK | MB_ICONERROR);
        return;
    }
    const std::shared_ptr<interface_port> port = network_port(*network);
    const std::shared_ptr<CDALINetwork> match = find_stored_network_of_port(stored, port ? port->port_id() : -1);
    if (!match) {
        app_message_box(L"Error opening file... !", MB_OK | MB_ICONERROR);
        return;
    }
    // A failure while the stored network is taken over or matched with the
    // interfaces is told like one of the reading: it must not leave the
    // button's handler as an exception (which would end the program with
    // the document's unsaved edits).
    try {
        replace_network_with_stored(*network, *match);
        if (CDALIPresdanPropView* view = property_view_above(this)) view->document().sync_networks_with_interfaces();
    } catch (const std::exception& e) {
        logging::error("taking over the network from the flash: {}", e.what());
        app_message_box(L"Error.", MB_OK | MB_ICONERROR);
    }
    if (parent_page) parent_page->rebuild_device_tree(0);
}

// ---- power-up behaviour ----

bus_powerup_voltage_panel::bus_powerup_voltage_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {526});
    QGroupBox* box = framed(this, table_text(335, L"DALI-Bus Powerup Spannung", L"DALI-Bus powerup voltage"));
    auto* column = new QVBoxLayout(box);
    // The buttons 5 dialog units in from the group box's sides.
    const int inset = dialog_units_to_pixels_x(this, 5);
    column->setContentsMargins(inset, column->contentsMargins().top(), inset, column->contentsMargins().bottom());
    modes_[0] = new QRadioButton(q(table_text(336, L"Zuletzt aktiv", L"Last active")), box);
    modes_[1] = new QRadioButton(q(table_text(337, L"AUS", L"OFF")), box);
    modes_[2] = new QRadioButton(q(table_text(338, L"AN", L"ON")), box);
    for (uint8_t mode = 0; mode < 3; ++mode) {
        modes_[mode]->setProperty("dlg_item_id", 5010 + mode);
        column->addWidget(modes_[mode]);
        connect(modes_[mode], &QRadioButton::clicked, this, [this, mode] { choose(mode); });
    }
    show_mode(std::nullopt);
    // 60 dialog units high, half the width of the page, the group box 1602
    // stretched over it.
    setFixedHeight(dialog_units_to_pixels_y(this, 60));
    box->setProperty("dlg_item_id", 1602);
    keep_panel_fitted_to_host(*this, 6, 1602);
}

void bus_powerup_voltage_panel::disable_controls()
{
    for (QRadioButton* b : modes_) b->setEnabled(false);
}
void bus_powerup_voltage_panel::enable_controls()
{
    for (QRadioButton* b : modes_) b->setEnabled(true);
}

void bus_powerup_voltage_panel::show_mode(std::optional<uint8_t> mode)
{
    const bool known = mode && *mode <= 2;
    for (int m = 0; m < 3; ++m) {
        modes_[size_t(m)]->setAutoExclusive(false);
        modes_[size_t(m)]->setChecked(known && *mode == m);
        modes_[size_t(m)]->setAutoExclusive(true);
    }
    known ? enable_controls() : disable_controls();
}

void bus_powerup_voltage_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    if (!network) {
        show_mode(std::nullopt);
        return;
    }
    // The exchange holds the bus's token like every other one on this bus
    // and runs beside the user interface, which shows the answer when it
    // comes; a bus held by another operation gives no answer either.
    QPointer<bus_powerup_voltage_panel> self(this);
    post_bus_action<std::optional<uint8_t>>(
        this, bus_action::on(*network, "Reading power-up voltage mode"),
        [network](bus_action_progress&) { return get_bus_powerup_mode(*network); },
        [self](bus_action_outcome<std::optional<uint8_t>> answer) {
            if (self) self->show_mode(answer.value ? *answer.value : std::nullopt);
        });
}

void bus_powerup_voltage_panel::choose(uint8_t mode)
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    const auto fail = [this] {
        app_message_box(table_text(339, L"Fehler beim setzen der Powerup-Wert", L"Failed to set powerup value"),
                        MB_OK | MB_ICONERROR);
        load_from_settings(0);
    };
    if (!network) {
        fail();
        return;
    }
    // Under the bus's token as the read above; the confirmation decides.
    QPointer<bus_powerup_voltage_panel> self(this);
    post_bus_action<std::optional<bool>>(
        this, bus_action::on(*network, "Setting power-up voltage mode"),
        [network, mode](bus_action_progress&) { return set_bus_powerup_mode(*network, mode); },
        [self, fail](bus_action_outcome<std::optional<bool>> answer) {
            if (!self) return;
            if (answer.value && *answer.value && **answer.value) return;  // confirmed
            fail();
        });
}

// ---- gateway lines ----

multiline_bus_selection_panel::multiline_bus_selection_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {603, 343, 73, L"Tahoma", 8});
    // Watched from the panel's making on, so that a Ctrl key pressed before
    // the first click is known by its side.
    platform_keys::watch_control_keys();
    QGroupBox* box = framed(this, page_text(2853, L"Commands Destination"));
    box->setProperty("dlg_item_id", 2853);
    // The group box fills the panel less 4 dialog units a side.
    const int mx = dialog_units_to_pixels_x(this, 4), my = dialog_units_to_pixels_y(this, 4);
    layout()->setContentsMargins(mx, my, mx, my);
    // The panel takes the host's full width; the group box is placed by the
    // panel's own layout in the panel's dialog units (Tahoma 8), not
    // stretched in the page's, so that its margins stay the same when the
    // host is resized after a load.
    keep_panel_fitted_to_host(*this, 12, 0);
    // The text 5 dialog units in and 8 down in the box; below it, 4 dialog
    // units lower, two rows of four boxes as high as the text: 5 dialog
    // units before the first box, 4 between the boxes, 5 after the last.
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 8),
                               dialog_units_to_pixels_x(this, 5), 0);
    column->setSpacing(0);
    text_ = new QLabel(q(page_text(3367, L"Broadcast DALI Befehle senden zu:")), box);
    text_->setProperty("dlg_item_id", 3367);
    column->addWidget(text_);
    column->addSpacing(dialog_units_to_pixels_y(this, 4));
    const int row_height = text_->sizeHint().height();
    for (int r = 0; r < 2; ++r) {
        auto* row = new QHBoxLayout;
        row->setSpacing(dialog_units_to_pixels_x(this, 4));
        for (int k = 4 * r; k < 4 * r + 4; ++k) {
            auto* check = new QCheckBox(QStringLiteral("DALI Bus %1").arg(k), box);
            check->setProperty("dlg_item_id", 2052 + k);
            check->setFixedHeight(row_height);
            // The boxes share the row's width; a hidden box keeps its place.
            QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            policy.setRetainSizeWhenHidden(true);
            check->setSizePolicy(policy);
            boxes_[size_t(k)] = check;
            row->addWidget(check, 1);
            // A click with the left Ctrl key held sets all eight boxes; the
            // right Ctrl key leaves the click to its own box.
            connect(check, &QCheckBox::clicked, this,
                    [this, k] { box_clicked(k + 1, platform_keys::left_control_key_may_be_held()); });
        }
        column->addLayout(row);
    }
    column->addStretch(1);
}

int multiline_bus_selection_panel::wanted_height(size_t lines) const
{
    // 8 dialog units below the bottom of the last row in use.
    QWidget* box = text_->parentWidget();
    box->ensurePolished();
    const int row_height = text_->sizeHint().height();
    const int text_top = dialog_units_to_pixels_y(this, 4) + box->contentsRect().top() + dialog_units_to_pixels_y(this, 8);
    const int rows = lines < 5 ? 1 : 2;
    return text_top + row_height + dialog_units_to_pixels_y(this, 4) + rows * row_height + dialog_units_to_pixels_y(this, 8);
}

uint8_t multiline_bus_selection_panel::mask() const
{
    uint8_t m = 0;
    for (int k = 0; k < 8; ++k)
        if (boxes_[size_t(k)]->isChecked()) m |= uint8_t(1u << k);
    return m;
}

void multiline_bus_selection_panel::box_clicked(int index, bool ctrl_held)
{
    if (ctrl_held && index >= 1 && index <= 8) {
        const bool state = boxes_[size_t(index - 1)]->isChecked();
        for (QCheckBox* b : boxes_) b->setChecked(state);
    }
    if (QWidget* page = parentWidget())
        QCoreApplication::postEvent(page, new page_notice(dali_bus_page::child_message, 1, mask()));
}

void multiline_bus_selection_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    auto* gateway = network ? dynamic_cast<KIRT_Websocket_DALI_Network*>(network.get()) : nullptr;
    if (!gateway) {
        for (QCheckBox* b : boxes_) b->setVisible(false);
        return;
    }
    const size_t lines = gateway->get_lines().size();
    for (size_t k = 0; k < 8; ++k) {
        // The second row takes room only when the gateway has more than four lines.
        QSizePolicy policy = boxes_[k]->sizePolicy();
        policy.setRetainSizeWhenHidden(k < 4 || lines > 4);
        boxes_[k]->setSizePolicy(policy);
        boxes_[k]->setVisible(k < lines);
    }
    // One row of boxes for up to four lines, two rows otherwise: the panel
    // ends 8 dialog units below its last row, and the page lays its panels
    // out again when that height changed.
    const int wanted = wanted_height(lines);
    if (wanted != height()) {
        setFixedHeight(wanted);
        if (QWidget* host = parentWidget())
            QCoreApplication::postEvent(host, new page_notice(page_message::relayout, 0, 0));
    }
    box_clicked(0, false);
}

// ---- display links ----

display_links_panel::display_links_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {526});
    QGroupBox* box = framed(this, L"");
    box->setProperty("dlg_item_id", 1602);
    // The group box fills the panel less 4 dialog units a side.
    const int mx = dialog_units_to_pixels_x(this, 4), my = dialog_units_to_pixels_y(this, 4);
    layout()->setContentsMargins(mx, my, mx, my);
    // The full width of the page; 4 dialog units above and below 30 of room.
    setFixedHeight(dialog_units_to_pixels_y(this, 2 * 4 + 30));
    keep_panel_fitted_to_host(*this, 12, 1602);
    // One row of three buttons of one width, 14 dialog units high, 5 dialog
    // units before each and after the last; a hidden button keeps its place.
    auto* row = new QHBoxLayout(box);
    const int gap = dialog_units_to_pixels_x(this, 5);
    row->setContentsMargins(gap, 0, gap, 0);
    row->setSpacing(gap);
    const wchar_t* texts[] = {L"Device webinterface", L"Node-RED", L"Node-RED Dashboard"};
    for (int i = 0; i < 3; ++i) {
        buttons_[size_t(i)] = new QPushButton(q(texts[i]), box);
        buttons_[size_t(i)]->setProperty("dlg_item_id", 5000 + i);
        buttons_[size_t(i)]->setFixedHeight(dialog_units_to_pixels_y(this, 14));
        QSizePolicy policy = buttons_[size_t(i)]->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        policy.setRetainSizeWhenHidden(true);
        buttons_[size_t(i)]->setSizePolicy(policy);
        row->addWidget(buttons_[size_t(i)], 1);
        const int id = 5000 + i;
        connect(buttons_[size_t(i)], &QPushButton::clicked, this,
                [this, id] { open_gateway_link(path_of(id, web_port_8080())); });
    }
}

void display_links_panel::open_gateway_link(const std::string& path) const
{
    const std::string link = gateway_link(path);
    if (link.empty()) {
        logging::warning("display link: the gateway's address is not a host name or address");
        return;
    }
    // The browser is started without a shell, the link as its one argument.
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(link)});
}

std::string display_links_panel::path_of(int id, bool web_port_8080)
{
    if (id == 5000) return web_port_8080 ? ":8080" : "";
    if (id == 5001) return ":1880";
    if (id == 5002) return ":1880/ui/";
    return {};
}

std::string display_links_panel::gateway_link(const std::string& path) const
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    const auto* gateway = network ? dynamic_cast<const KIRT_Websocket_DALI_Network*>(network.get()) : nullptr;
    if (!gateway) return {};
    // The gateway's address goes into a link the browser opens: only a
    // host name or an IP address is taken, so that a stored address cannot
    // make the link point elsewhere or carry a path or query of its own.
    const std::string host = checked_link_host(gateway->url);
    if (host.empty()) return {};
    return "http://" + host + path;
}

bool display_links_panel::web_port_8080() const
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    const auto& port_article = gateway_link_settings().web_port_8080_gateway_article;
    return network && port_article && network->is_article(*port_article, nullptr);
}

std::string display_links_panel::link_of(int id) const
{
    if (id < 5000 || id > 5002) return {};
    return gateway_link(path_of(id, web_port_8080()));
}

void display_links_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALINetwork> network = network_of(*this);
    for (QPushButton* b : buttons_) b->setEnabled(network != nullptr);
    if (!network) return;
    const auto& article = gateway_link_settings().node_red_gateway_article;
    bool node_red = article && network->is_article(*article, "-NR");
    // The page's copy of the gateway's settings: what the page shows, an
    // edit not yet written included.
    if (!node_red)
        if (const auto* s = dynamic_cast<const DALIBusSettings*>(get_device_settings()))
            node_red = s->parameters[1].value_or(0) != 0;
    buttons_[1]->setVisible(node_red);
    buttons_[2]->setVisible(node_red);
}

void install_bus_page()
{
    // Pages and panels are made only through these id registries: nothing
    // makes one from its class name. The generic command, scene-recall,
    // units-switch and save-to-scene panels (194..218) that the bus page
    // lists are registered by their own library's install (one registration
    // function per library, called at start-up), not here. The pages answer
    // the ids they name here; the id a registration returns is the same and
    // is not kept.
    modular_subpage_interface<dali_bus_page, dali_bus_page::page_id>::register_factory();
    panel_variant<bus_main_controls_panel, bus_main_controls_panel::panel_id>::register_factory();
    panel_variant<bus_fw_update_panel, bus_fw_update_panel::panel_id>::register_factory();
    panel_variant<bus_power_panel, bus_power_panel::panel_id>::register_factory();
    panel_variant<bus_flash_panel, bus_flash_panel::panel_id>::register_factory();
    panel_variant<bus_powerup_voltage_panel, bus_powerup_voltage_panel::panel_id>::register_factory();
    panel_variant<multiline_bus_selection_panel, multiline_bus_selection_panel::panel_id>::register_factory();
    panel_variant<display_links_panel, display_links_panel::panel_id>::register_factory();
    panel_variant<dali_actions_panel, 192, uint8_t(0)>::register_factory();
    panel_variant<dali_actions_panel, 193, uint8_t(1)>::register_factory();
    // The nodes of bus interfaces and gateways get bus settings.
    settings_classes().add("DALIBusSettings", [] { return std::make_unique<DALIBusSettings>(); });
}
