#include "configurator/pages/multi_device/sequencer_sd_page.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

#include "configurator/ui/dialog_template.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/device_commands.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace {
// The own-address placeholder of a command frame: the device's short address when sent.
constexpr uint8_t own_address_command = 0xFB;
// The sequencer's picture in the program's picture data.
constexpr int sequencer_picture = 521;
constexpr int read_steps = 4, write_steps = 30;
// Settings validity: 0 the node carried its fixed-name or highlight flag at
// the last read, 1 the group mask is known.
constexpr size_t flagged_bit = 0, groups_bit = 1;
}  // namespace

SequencerSDPage::SequencerSDPage(QWidget* parent) : BaseDevicePage(parent)
{
    apply_dialog_template(this, {266});
    auto* outer = new QVBoxLayout(this);
    // The identity header at the left edge above the group box, the picture beside it.
    auto* head = new QHBoxLayout;
    if (info_header) head->addWidget(info_header, 0, Qt::AlignLeft | Qt::AlignTop);
    head->addStretch(1);
    picture = new CPictureCtrl(this);
    picture->setObjectName("sequencer_picture");
    picture->setFixedSize(64, 64);
    picture->set_picture_and_fit(sequencer_picture, true);
    head->addWidget(picture, 0, Qt::AlignRight | Qt::AlignTop);
    outer->addLayout(head);
    group_box = new QGroupBox(QStringLiteral(" Gruppenzugehörigkeit "), this);
    auto* grid = new QGridLayout(group_box);
    for (int n = 0; n < 16; ++n) {
        auto* b = new GCheckBox(QString::number(n), group_box);
        b->setObjectName(QStringLiteral("group_%1").arg(n));
        grid->addWidget(b, n / 8, n % 8);
        connect(b, &GCheckBox::toggled_by_user, this, [this] { groups_clicked(); });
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
    // The controls' dialog ids: group buttons 2040..2055 in group box 1000,
    // the picture over placeholder 1205, the three tests.
    const std::pair<QWidget*, int> ids[] = {
        {group_box, 1000}, {picture, 1205}, {max_button, 1014}, {min_button, 1007}, {off_button, 1005}};
    for (const auto& [control, id] : ids) control->setProperty("dlg_item_id", id);
    for (int n = 0; n < 16; ++n) groups[size_t(n)]->setProperty("dlg_item_id", 2040 + n);
    connect(max_button, &QPushButton::clicked, this, [this] { send_test(test_command::max); });
    connect(min_button, &QPushButton::clicked, this, [this] { send_test(test_command::min); });
    connect(off_button, &QPushButton::clicked, this, [this] { send_test(test_command::off); });
    show_groups();
}

bool SequencerSDPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> net)
{
    groups_known_without_settings_ = false;
    const bool bound = BaseDevicePage::activate(id, std::move(net));
    OnSetActive();
    return bound;
}

bool SequencerSDPage::OnSetActive()
{
    // Nothing to write until a read succeeds.
    offer_bus_write(this, false);
    // The host reads the device once the page is shown (or skips the read
    // when none is due); a read here would send every query twice.
    refresh_page();
    return true;
}

void SequencerSDPage::bus_command(int command)
{
    if (command == page_command::apply) {
        // The group buttons wrote their changes already.
        modified = 0;
        post_repaint();
        return;
    }
    if (command != page_command::read) return;
    force_device_read = 1;
    if (tree_rebuild_active) return;
    // As when the page is shown: the read (which asks for the repaint), then
    // the page refilled from the device whatever the read gave.
    read_device();
    if (closing()) return;
    if (get_device()) refresh_page();
}

bool SequencerSDPage::groups_known() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return false;
    if (!device->settings) return groups_known_without_settings_;
    return device->settings->validity.test(groups_bit);
}

void SequencerSDPage::set_groups_known(bool known)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    if (!device->settings) {
        groups_known_without_settings_ = known;
        return;
    }
    if (known) device->settings->validity.set(groups_bit);
    else device->settings->validity.reset(groups_bit);
}

uint16_t SequencerSDPage::device_groups() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    uint32_t mask = 0;
    if (device->settings && device->settings->get_groups(mask)) return static_cast<uint16_t>(mask);
    return device->groups;
}


bool SequencerSDPage::query_close() { return OnKillActive(); }

bool SequencerSDPage::OnKillActive()
{
    if (modified && app_message_box(L"Do you want to apply your changes ?", MB_YESNO, 0, this) == IDYES) {
        modified = 0;
        post_repaint();
    }
    return BaseDevicePage::query_close();
}

void SequencerSDPage::read_device()
{
    last_message.clear();
    set_progress_steps(read_steps);
    groups_unanswered_ = false;
    BaseDevicePage::read_device();
    if (closing()) return;
    if (operation_result == 0 && status_text.empty()) last_message = page_text(448, L"Read device failed!");
    else last_message = status_text;
    if (!last_message.empty()) app_message_box(last_message, operation_result ? MB_OK : MB_ICONERROR, 0, this);
    modified = 0;
    if (operation_result) {
        // The tree's group folders follow a mask that changed with the read.
        if (device_groups() != (get_tree_group_mask() & 0xFFFF)) rebuild_device_tree(1);
        enable_controls();
        offer_bus_write(this, true);
    } else {
        // Whether the groups are known is the read's to say: a read that
        // asked for them and got no answer forgets them, one that never
        // asked (the bus busy, the read cancelled) leaves them as they were,
        // and the refill after the read shows them.
        if (groups_unanswered_) set_groups_known(false);
        disable_controls();
        offer_bus_write(this, false);
    }
    // The read's caller (the page host when the page is shown, or the read
    // command) refills the page; the framework repaints it afterwards.
    post_repaint();
}

void SequencerSDPage::write_device()
{
    last_message.clear();
    set_progress_steps(write_steps);
    BaseDevicePage::write_device();
    if (closing()) return;
    last_message = status_text;
    if (!last_message.empty()) app_message_box(last_message, operation_result ? MB_OK : MB_ICONERROR, 0, this);
}

int SequencerSDPage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    advance();
    const int base = BaseDevicePage::do_read_device();
    if (base && device->settings && (device->node_flags & (node_flag::name_fixed | node_flag::highlight)))
        device->settings->validity.set(flagged_bit);
    const std::optional<uint32_t> read = io_bus::read_device_groups(*device);
    // Only the worker's plain values change here; the buttons follow on the page's thread.
    if (read) {
        device->groups = static_cast<uint16_t>(*read);
        if (device->settings) device->settings->set_groups(*read);
    }
    set_groups_known(read.has_value());
    groups_unanswered_ = !read;
    advance();
    return read ? 1 : base;
}

void SequencerSDPage::on_read_skipped()
{
    if (groups_known()) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    if (device->settings) device->settings->set_groups(device_groups());
    set_groups_known(true);
}

// Buttons of groups not known are disabled and unchecked, also after
// enable_controls: a click would write a mask built on a guess, and a check
// left from an earlier device would show a membership nobody read.
void SequencerSDPage::show_groups()
{
    const uint16_t mask = device_groups();
    const bool known = groups_known();
    for (int n = 0; n < 16; ++n) {
        groups[size_t(n)]->setEnabled(known);
        groups[size_t(n)]->set_check(known && ((mask >> n) & 1) ? 1 : 0);
    }
    group_box->setEnabled(known);
}

void SequencerSDPage::refresh_page()
{
    BaseDevicePage::refresh_page();
    show_groups();
}

void SequencerSDPage::disable_controls()
{
    BaseDevicePage::disable_controls();
    for (GCheckBox* b : groups) b->setEnabled(false);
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
        if (groups[size_t(n)]->get_check()) wanted = static_cast<uint16_t>(wanted | 1u << n);
    if (is_offline()) {
        device->groups = wanted;
        if (device->settings) device->settings->set_groups(wanted);
        rebuild_device_tree(1);
        return;
    }
    // The wait cursor from the click until the groups are read back (or the
    // action is dropped); a message box shows the usual cursor.
    struct wait_cursor {
        wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~wait_cursor() { QApplication::restoreOverrideCursor(); }
        wait_cursor(const wait_cursor&) = delete;
        wait_cursor& operator=(const wait_cursor&) = delete;
    };
    const auto waiting = std::make_shared<std::optional<wait_cursor>>(std::in_place);
    post_bus_action<std::optional<uint32_t>>(
        this, bus_action::on(*device, "Writing device groups"),
        [device, wanted, old](bus_action_progress&) {
            // A click that changes no group only reads them back.
            if (wanted == old) return io_bus::read_device_groups(*device);
            // The line's control devices are held quiescent while groups
            // change. The changed groups only, against the mask the page
            // shows; the write reads them back, and those are the groups
            // shown: they are asked once, here only when the write stopped
            // before its read-back. These calls leave the device object
            // alone: the result reaches the device on the user-interface
            // thread below (the utilities' own write would set the device's
            // groups here, on the worker).
            device_io_session quiet(device, true);
            const io_bus::groups_write written =
                io_bus::write_device_groups_read_back(*device, wanted, std::optional<uint32_t>(old));
            if (written.held) return std::optional<uint32_t>(wanted);
            if (written.read_back) return written.now;
            return io_bus::read_device_groups(*device);
        },
        [this, device, wanted, old, waiting](bus_action_outcome<std::optional<uint32_t>> outcome) {
            waiting->reset();
            ++finished_actions;
            if (outcome.end == bus_action_end::busy) {
                show_groups();
                last_message = page_text(1387, L"Another DALI Bus operation is in progress") + L" (" +
                               QString::fromStdString(outcome.holder).toStdWString() + L")";
                app_message_box(last_message, MB_ICONWARNING, 0, this);
                return;
            }
            // Groups that cannot be read back are not taken as written.
            const uint32_t now = outcome.value && *outcome.value ? **outcome.value : old;
            device->groups = static_cast<uint16_t>(now);
            if (device->settings) device->settings->set_groups(now);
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
    // Every test goes to the device's own address, "MIN" too: a button on
    // one device's page recalls that device only, and a broadcast is sent
    // only when the user chose broadcast (sending "MIN" through the network
    // node would dim every device of the line). A device without a short
    // address is not reached by broadcast in its place: the send refuses and
    // the user is told.
    post_bus_action<int>(
        this, bus_action::on(*device, "Testing the sequencer"),
        [device, opcode](bus_action_progress&) {
            return device->send_frame(dali16_bit_frame(own_address_command, opcode, false));
        },
        [this](bus_action_outcome<int> outcome) {
            ++finished_actions;
            if (outcome.value && *outcome.value == -100) {
                last_message = L"The device has no short address: the test command is not sent.";
                app_message_box(last_message, MB_ICONERROR, 0, this);
            }
        });
}
