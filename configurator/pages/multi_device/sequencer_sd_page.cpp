#include "configurator/pages/multi_device/sequencer_sd_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

#include "configurator/io/device_commands.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"

namespace {
// The own-address placeholder of a command frame: the device's short address when sent.
constexpr uint8_t own_address_command = 0xFB;
}  // namespace

SequencerSDPage::SequencerSDPage(QWidget* parent) : BaseDevicePage(parent)
{
    auto* outer = new QVBoxLayout(this);
    group_box = new QGroupBox(QStringLiteral(" Gruppenzugehörigkeit "), this);
    auto* grid = new QGridLayout(group_box);
    for (int n = 0; n < 16; ++n) {
        auto* b = new number_button(QString::number(n), group_box);
        b->setObjectName(QStringLiteral("group_%1").arg(n));
        b->setCheckable(true);
        grid->addWidget(b, n / 8, n % 8);
        connect(b, &QPushButton::clicked, this, [this] { groups_clicked(); });
        groups[size_t(n)] = b;
    }
    outer->addWidget(group_box);
    auto* tests = new QHBoxLayout;
    max_button = new QPushButton(QStringLiteral("EIN (MAX)"), this);
    min_button = new QPushButton(QStringLiteral("MIN"), this);
    off_button = new QPushButton(QStringLiteral("AUS"), this);
    for (QPushButton* b : {max_button, min_button, off_button}) tests->addWidget(b);
    outer->addLayout(tests);
    outer->addStretch();
    connect(max_button, &QPushButton::clicked, this, [this] { send_test(test_command::max); });
    connect(min_button, &QPushButton::clicked, this, [this] { send_test(test_command::min); });
    connect(off_button, &QPushButton::clicked, this, [this] { send_test(test_command::off); });
    show_groups();
}

bool SequencerSDPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> net)
{
    groups_known = false;
    const bool bound = BaseDevicePage::activate(id, std::move(net));
    // The host reads the device once the page is shown (or skips the read
    // when none is due); a read here would send every query twice.
    refresh_page();
    return bound;
}

void SequencerSDPage::bus_command(int command)
{
    if (command != page_command::read) return;
    force_device_read = 1;
    read_device();
}

uint16_t SequencerSDPage::device_groups() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    uint32_t mask = 0;
    if (device->settings && device->settings->get_groups(mask)) return static_cast<uint16_t>(mask);
    return device->groups;
}

void SequencerSDPage::read_device()
{
    last_message.clear();
    BaseDevicePage::read_device();
    if (closing()) return;
    if (operation_result == 0 && status_text.empty()) last_message = L"Read device failed!";
    else last_message = status_text;
    if (!last_message.empty()) app_message_box(last_message, operation_result ? MB_OK : MB_ICONERROR, 0, this);
    modified = 0;
    refresh_page();
    if (operation_result) rebuild_device_tree(1);
}

int SequencerSDPage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    const int base = BaseDevicePage::do_read_device();
    const std::optional<uint32_t> read = io_bus::read_device_groups(*device);
    // Only the worker's plain values change here; the buttons follow on the page's thread.
    if (read) {
        device->groups = static_cast<uint16_t>(*read);
        if (device->settings) device->settings->set_groups(*read);
    }
    groups_known = read.has_value();
    return groups_known ? 1 : base;
}

void SequencerSDPage::on_read_skipped()
{
    if (groups_known) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (device && device->settings) device->settings->set_groups(device_groups());
    groups_known = device != nullptr;
}

void SequencerSDPage::show_groups()
{
    const uint16_t mask = device_groups();
    for (int n = 0; n < 16; ++n) {
        groups[size_t(n)]->setEnabled(groups_known);
        groups[size_t(n)]->setChecked(groups_known && ((mask >> n) & 1));
    }
    group_box->setEnabled(groups_known);
}

void SequencerSDPage::refresh_page()
{
    BaseDevicePage::refresh_page();
    show_groups();
}

void SequencerSDPage::disable_controls()
{
    BaseDevicePage::disable_controls();
    for (QPushButton* b : groups) b->setEnabled(false);
    group_box->setEnabled(false);
}

void SequencerSDPage::enable_controls()
{
    BaseDevicePage::enable_controls();
    show_groups();
}

void SequencerSDPage::groups_clicked()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const uint16_t old = device_groups();
    uint16_t wanted = 0;
    for (int n = 0; n < 16; ++n)
        if (groups[size_t(n)]->isChecked()) wanted = static_cast<uint16_t>(wanted | 1u << n);
    if (is_offline()) {
        device->groups = wanted;
        if (device->settings) device->settings->set_groups(wanted);
        rebuild_device_tree(1);
        return;
    }
    if (wanted == old) return;
    post_bus_action<std::optional<uint32_t>>(
        this, bus_action::on(*device, "Writing device groups"),
        [device, wanted](bus_action_progress&) {
            io_bus::write_device_groups(*device, wanted, true);
            return io_bus::read_device_groups(*device);
        },
        [this, device, wanted](bus_action_outcome<std::optional<uint32_t>> outcome) {
            ++finished_actions;
            if (outcome.end == bus_action_end::busy) {
                show_groups();
                last_message = page_text(1387, L"Another DALI Bus operation is in progress") + L" (" +
                               QString::fromStdString(outcome.holder).toStdWString() + L")";
                app_message_box(last_message, MB_ICONWARNING, 0, this);
                return;
            }
            if (outcome.value && *outcome.value) {
                device->groups = static_cast<uint16_t>(**outcome.value);
                if (device->settings) device->settings->set_groups(**outcome.value);
            }
            show_groups();
            if (device_groups() != wanted) {
                last_message = L"Unable to set groups!";
                app_message_box(last_message, MB_OK, 0, this);
            }
            rebuild_device_tree(1);
        });
}

void SequencerSDPage::send_test(test_command command)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || is_offline()) return;
    const uint8_t opcode = command == test_command::max ? 5 : command == test_command::min ? 6 : 0;
    // Every test goes to the device's own address; a device without one is
    // not reached by broadcast in its place (the send refuses).
    post_bus_action<int>(
        this, bus_action::on(*device, "Testing the sequencer"),
        [device, opcode](bus_action_progress&) {
            return device->send_frame(dali16_bit_frame(own_address_command, opcode, false));
        },
        [this](bus_action_outcome<int>) { ++finished_actions; });
}
