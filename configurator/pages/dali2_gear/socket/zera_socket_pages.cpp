#include "configurator/ui/dialog_template.h"
#include "configurator/pages/dali2_gear/socket/zera_socket_pages.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <exception>

#include "configurator/pages/dali2_gear/modified_relay.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/model/frames.h"
#include "configurator/model/dali_device.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/layout.h"
#include "platform/logging/logger.h"

namespace {
constexpr uint8_t recall_max_level = 5, off = 0, query_actual_level = 0xA0;
// The address byte that stands for the device's own short address.
constexpr uint8_t own_address_placeholder = 0xFB;
}  // namespace

// ---- the parameters tab ----

zera_dali_socket_device_panel::zera_dali_socket_device_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    setObjectName("zera_dali_socket_device_panel");
    subpage_id = zera_socket_panel_id::parameters;
    apply_dialog_template(this, modular_page_template);
}

void zera_dali_socket_device_panel::on_child_modified(intptr_t, intptr_t) { relay_change_to_multi_device_page(*this); }

void zera_dali_socket_device_panel::get_panel_list(std::vector<panel_entry>& list) { list.push_back({6, 1}); }

// ---- the tool ----

int& zera_dali_socket_tool_panel::last_level()
{
    static int level = -1;
    return level;
}

zera_dali_socket_tool_panel::zera_dali_socket_tool_panel(CommonDeviceMainPage* page, QWidget* parent)
    : panel_base(page, parent)
{
    setObjectName("zera_dali_socket_tool_panel");
    apply_dialog_template(this, {500, 71, 71});
    auto* grid = new QGridLayout(this);
    on_ = new QPushButton("EIN (MAX)", this);
    on_->setObjectName("socket_on");
    off_ = new QPushButton("AUS", this);
    off_->setObjectName("socket_off");
    state_ = new QLineEdit(this);
    state_->setObjectName("socket_state");
    state_->setReadOnly(true);
    state_->setEnabled(false);
    grid->addWidget(on_, 0, 0);
    grid->addWidget(off_, 1, 0);
    auto* caption = new QLabel("Ein/Aus-Status:", this);
    grid->addWidget(caption, 2, 0);
    const std::pair<QWidget*, int> items[] = {{on_, 1014}, {off_, 1005}, {caption, 1068}, {state_, 1066}};
    for (const auto& [w, id] : items) w->setProperty("dlg_item_id", id);
    grid->addWidget(state_, 3, 0);
    // The tool is 71 x 71 dialog units, its four controls stacked in it with
    // margins and gaps in dialog units so that they stay whole in that room.
    grid->setContentsMargins(dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4),
                             dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4));
    grid->setVerticalSpacing(dialog_units_to_pixels_y(this, 2));
    setFixedSize(dialog_units_to_pixels_x(this, 71), dialog_units_to_pixels_y(this, 71));
    timer_ = new QTimer(this);
    timer_->setInterval(poll_period_ms);
    connect(timer_, &QTimer::timeout, this, [this] { poll_now(); });
    message = [this](const std::wstring& text) { app_message_box(text, MB_OK | MB_ICONERROR, 0, this); };
    connect(on_, &QPushButton::clicked, this, [this] { switch_socket(true); });
    connect(off_, &QPushButton::clicked, this, [this] { switch_socket(false); });
}

void zera_dali_socket_tool_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void zera_dali_socket_tool_panel::load_from_settings(int)
{
    // Without a page or device there is nothing to show: the edit is emptied
    // rather than an error raised, which a load has no one to catch for.
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !device->is_valid(device_valid::actual_level)) {
        state_->clear();
        return;
    }
    state_->setText(QString::fromStdWString(device->actual_level != 0 ? page_text(1239, L"EIN") : page_text(483, L"AUS")));
}

bool zera_dali_socket_tool_panel::polling() const { return timer_->isActive(); }
void zera_dali_socket_tool_panel::stop_polling() { timer_->stop(); }

bool zera_dali_socket_tool_panel::switch_socket(bool on)
{
    std::shared_ptr<CDALIDevice> device;
    try {
        device = selected_device();
    } catch (const std::exception& e) {
        logging::warning("socket tool: {}", e.what());
        return false;
    }
    // Without a short address the command would reach every gear: refused,
    // and the user told why nothing switches.
    if (device->short_address >= 64) {
        if (message) message(tree_string(tree_text::no_short_address));
        return false;
    }
    const uint8_t opcode = on ? recall_max_level : off;
    // As a bus action rather than straight from the button: the runner holds
    // the bus for the frame, so that no other sequence's frames fall between
    // another page's DTR presets and their command.
    post_bus_action<bool>(
        this, bus_action::on(*device, "Switching the socket"),
        // One frame to the socket's own address, not repeated on failure.
        [device, opcode](bus_action_progress&) {
            return send_succeeded(device->send_frame(dali16_bit_frame(own_address_placeholder, opcode, false)), false);
        },
        // Whatever the send reported, the socket's state is asked afterwards:
        // a command the interface called failed may still have switched it.
        [self = QPointer<zera_dali_socket_tool_panel>(this)](bus_action_outcome<bool> sent) {
            if (!self) return;
            // Another operation kept the bus: nothing went out, and the user
            // learns why the socket did not switch.
            if (sent.end == bus_action_end::busy) {
                if (self->message) self->message(bus_busy_text(sent.holder));
                return;
            }
            if (sent.end == bus_action_end::done) self->timer_->start();
        });
    return true;
}

void zera_dali_socket_tool_panel::poll_now()
{
    if (firmware_dialog_open() || !isVisible()) {
        timer_->stop();
        return;
    }
    const std::shared_ptr<CDALIDevice> device = get_device();
    // A socket that lost its short address since the button is not asked by
    // broadcast.
    if (!device || device->short_address >= 64) {
        timer_->stop();
        return;
    }
    post_bus_action<std::optional<uint8_t>>(
        this, bus_action::on(*device, "Polling the socket").poll(),
        [device](bus_action_progress&) -> std::optional<uint8_t> {
            const int r = device->send_frame(dali16_bit_frame(own_address_placeholder, query_actual_level, true));
            if (r >= 0 && r <= 255) return static_cast<uint8_t>(r);
            return std::nullopt;
        },
        [self = QPointer<zera_dali_socket_tool_panel>(this)](bus_action_outcome<std::optional<uint8_t>> answer) {
            if (!self) return;
            // A tick skipped while another operation held the bus keeps polling.
            if (answer.end == bus_action_end::busy) return;
            if (answer.end != bus_action_end::done || !answer.value || !*answer.value) {
                self->timer_->stop();
                return;
            }
            self->take_level(**answer.value);
        });
}

void zera_dali_socket_tool_panel::take_level(uint8_t level)
{
    if (const std::shared_ptr<CDALIDevice> device = get_device()) {
        device->actual_level = level;
        device->set_valid(device_valid::actual_level);
    }
    load_from_settings(0);
    if (level == last_level()) timer_->stop();
    last_level() = level;
}

void install_zera_socket_pages()
{
    register_subpage_factory(zera_socket_panel_id::parameters, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new zera_dali_socket_device_panel(page, page->panel_area());
    });
    register_subpage_factory(zera_socket_panel_id::tool, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new zera_dali_socket_tool_panel(page, page->panel_area());
    });
    // The device information as a sub-page of its own, on the host page.
    register_subpage_factory(DeviceInfoPanel::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        if (!page) return nullptr;
        auto* info = new DeviceInfoPanel(page, page->panel_area());
        apply_dialog_template(info, {450, 388, 66, L"Segoe UI", 9});
        return info;
    });
}
