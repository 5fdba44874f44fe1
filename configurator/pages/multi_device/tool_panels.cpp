/*
 * Builds small panels of command buttons with a read-only state line and keeps that line in step
 * with the device's answers. A click runs press, which queues the opcode and arms a single-shot
 * timer; the timer runs poll_now, which queues a level query, and the answer is posted back to
 * take_poll. That stores the level in the shared device object and redraws through
 * load_from_settings, so the text is derived from the device and not from the button pressed. The
 * derived classes supply only the button table, the captions and the level-to-text mapping.
 */
#include "configurator/pages/multi_device/tool_panels.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "configurator/firmware/firmware_download_model.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"

namespace {
constexpr uint8_t query_actual_level = 0xA0;
// DALI short addresses run from 0 to 63, so 64 and above means there is no single device to send
// to. A null device is refused as well.
bool addressable(const std::shared_ptr<CDALIDevice>& device) { return device && device->short_address < 64; }
}  // namespace

switch_tool_panel::switch_tool_panel(CommonDeviceMainPage* page, QWidget* parent, int subpage_id, const char* title,
                                     const char* state_caption, std::vector<button> buttons, bool poll_until_stable)
    : panel_base(page, parent), subpage_id_(subpage_id), poll_until_stable_(poll_until_stable)
{
    setObjectName(QStringLiteral("tool_panel_%1").arg(subpage_id));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QString::fromUtf8(title), this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (const button& b : buttons) {
        auto* push = new QPushButton(QString::fromUtf8(b.text), box);
        push->setObjectName(QStringLiteral("tool_button_%1").arg(b.id));
        grid->addWidget(push, row++, 0);
        buttons_.emplace_back(b.id, push);
        // Copied because b refers into the constructor's by-value vector, which is gone by the
        // time a click arrives.
        const int id = b.id;
        QObject::connect(push, &QPushButton::clicked, this, [this, id] { press(id); });
    }
    grid->addWidget(new QLabel(QString::fromUtf8(state_caption), box), row++, 0);
    state_ = new QLineEdit(box);
    state_->setObjectName("tool_state");
    state_->setReadOnly(true);
    state_->setEnabled(false);
    grid->addWidget(state_, row, 0);
    timer_ = new QTimer(this);
    // Single shot, so each further poll has to be armed by take_poll after an answer; a slow bus
    // cannot pile up queries.
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { poll_now(); });
    // The opcodes by button id, kept with the buttons' order.
    for (size_t i = 0; i < buttons.size(); ++i) buttons_[i].second->setProperty("opcode", buttons[i].opcode);
}

switch_tool_panel::~switch_tool_panel() = default;

QPushButton* switch_tool_panel::button_of(int id) const
{
    for (const auto& [bid, push] : buttons_)
        if (bid == id) return push;
    return nullptr;
}

bool switch_tool_panel::poll_pending() const { return timer_->isActive(); }

void switch_tool_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    std::optional<uint8_t> level;
    if (device && device->is_valid(device_valid::actual_level)) level = device->actual_level;
    // Without a device the line is blank and state_text is not asked, since the blinds panel would
    // turn an unknown level into "-".
    state_->setText(device ? state_text(level) : QString());
}

void switch_tool_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

bool switch_tool_panel::press(int id)
{
    QPushButton* push = button_of(id);
    if (!push || !parent_page || !addressable(get_device())) return false;
    const uint8_t opcode = static_cast<uint8_t>(push->property("opcode").toInt());
    // To the device's own address; a command that is not taken shows in the
    // state the query brings.
    const bool queued = parent_page->queue_background_command([opcode](std::shared_ptr<CDALIDevice> d) {
        if (d) io_bus::send_gear_command(*d, opcode);
    });
    // Forgets the answer from before this press. Otherwise a first answer equal to that old level
    // would count as the second agreeing one and end the polling early.
    last_polled_.reset();
    timer_->start(poll_period_ms);
    return queued;
}

void switch_tool_panel::poll_now()
{
    // Drops a pending shot when called directly, so one round does not query twice. The early
    // returns below do not rearm the timer, so polling then rests until the next press.
    timer_->stop();
    if (firmware_dialog_open() || !isVisible() || !parent_page) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!addressable(device)) return;
    QPointer<switch_tool_panel> self(this);
    parent_page->queue_background_command([self](std::shared_ptr<CDALIDevice> d) {
        if (!d) return;
        const std::optional<uint8_t> level = io_bus::query_gear(*d, query_actual_level);
        // Only a weak reference travels with the answer, so a posted result does not keep a
        // removed device alive; lock then yields null and take_poll drops it.
        post_to_page(self, [self, polled = std::weak_ptr<CDALIDevice>(d), level] { self->take_poll(polled.lock(), level); });
    });
}

void switch_tool_panel::take_poll(const std::shared_ptr<CDALIDevice>& polled, std::optional<uint8_t> level)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // The page may have switched devices while the query was queued; the answer must not be
    // written to the newly selected one.
    if (!polled || polled != device) return;
    if (!level) {
        // No answer: the state shows what is known; the poll ends.
        load_from_settings(0);
        return;
    }
    device->actual_level = *level;
    device->set_valid(device_valid::actual_level);
    load_from_settings(0);
    // The socket is asked again until two answers agree.
    if (poll_until_stable_ && last_polled_ != level) timer_->start(poll_period_ms);
    // Stored after the comparison, which needs the previous answer. With answers 0, 254, 254 after
    // a press, the first differs from the empty value and the second from 0, so both rearm the
    // timer; the third matches and polling stops.
    last_polled_ = level;
}

zera_dali_socket_tool_panel::zera_dali_socket_tool_panel(CommonDeviceMainPage* page, QWidget* parent)
    : switch_tool_panel(page, parent, panel_id, "Schalten", "Ein/Aus-Status:", {{1014, "EIN (MAX)", 0x05}, {1005, "AUS", 0x00}},
                        true)
{
}

QString zera_dali_socket_tool_panel::state_text(std::optional<uint8_t> level) const
{
    if (!level) return {};
    return *level != 0 ? QStringLiteral("EIN") : QStringLiteral("AUS");
}

jalousie_tool_panel::jalousie_tool_panel(CommonDeviceMainPage* page, QWidget* parent)
    : switch_tool_panel(page, parent, panel_id, "Jalousie", "Actual Level:",
                        {{1014, "AUF", 0x05}, {1007, "AB", 0x06}, {1005, "AUS", 0x00}}, false)
{
}

// Only the two exact levels count as a direction; 120, for example, reads "AUS" just as 0 does.
QString jalousie_tool_panel::state_text(std::optional<uint8_t> level) const
{
    if (!level) return QStringLiteral("-");
    if (*level == 254) return QStringLiteral("AUF");
    if (*level == 253) return QStringLiteral("AB");
    return QStringLiteral("AUS");
}

void register_switch_tool_panels()
{
    // The key is the same panel_id the constructor hands to the base, so get_subpage_id returns
    // the id the panel was created under. Keep both on the one constant.
    register_subpage_factory(zera_dali_socket_tool_panel::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new zera_dali_socket_tool_panel(page, page->tools_area());
    });
    register_subpage_factory(jalousie_tool_panel::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new jalousie_tool_panel(page, page->tools_area());
    });
}
