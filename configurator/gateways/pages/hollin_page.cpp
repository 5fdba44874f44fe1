/*
 * Builds the gateway's page and moves its settings between the bus, an edit copy and the widgets.
 * load() fills the widgets from the edit copy, store() takes them back, and run() reads or writes
 * on a worker and ends in done(), which loads the page again. A one-second timer advances the
 * shown clock and at intervals starts a clock read on a second thread; operations that use the
 * gateway join that thread first. Ticks do nothing while either kind of work is under way.
 * install_gateway_pages() registers the page with the program's hooks.
 */
#include "configurator/gateways/pages/hollin_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "configurator/bus/bus_interface.h"
#include "configurator/firmware/bootloader_target.h"
#include "configurator/firmware/firmware_download_dialog.h"
#include "configurator/gateways/hollin_io.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/pages/hollin_bus_job.h"
#include "configurator/gateways/pages/hollin_commands_panel.h"
#include "configurator/gateways/pages/hollin_dialogs.h"
#include "configurator/gateways/pages/hollin_panels.h"
#include "configurator/gateways/pages/hollin_schedules_panel.h"
#include "configurator/gateways/pages/hollin_sensor_dialogs.h"
#include "configurator/gateways/pages/hollin_ta_dialogs.h"
#include "configurator/gateways/pages/hollin_trigger_actions_panel.h"
#include "configurator/model/dali_device.h"
#include "configurator/ui/message_boxes.h"

// Creates the widgets from top to bottom: identity, dialog buttons, tabs, Read and Write. It sends
// nothing to the gateway; load() at the end shows what the edit copy already holds.
DALIHollinPage::DALIHollinPage(std::shared_ptr<CDALIDevice> node, QWidget* parent)
    : QWidget(parent), logic_(std::move(node))
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    picture_ = new QLabel(this);
    picture_->setObjectName("device_picture");
    header->addWidget(picture_, 0, Qt::AlignTop);
    auto* identity = new QFormLayout;
    address_ = new QLabel(this);
    article_ = new QLabel(this);
    serial_ = new QLabel(this);
    firmware_ = new QLabel(this);
    identity->addRow("IP Address", address_);
    identity->addRow("Artikelnummer", article_);
    identity->addRow("Seriennummer", serial_);
    auto* firmware_row = new QHBoxLayout;
    firmware_row->addWidget(firmware_);
    notice_ = new QLabel(this);
    notice_->setFixedSize(16, 16);
    firmware_row->addWidget(notice_);
    firmware_row->addStretch(1);
    identity->addRow("FW Ver", firmware_row);
    date_ = new QLabel(this);
    time_ = new QLabel(this);
    identity->addRow("Date", date_);
    identity->addRow("Time", time_);
    header->addLayout(identity, 1);
    layout->addLayout(header);
    auto* dialogs = new QHBoxLayout;
    network_ = new QPushButton("Network settings…", this);
    clock_ = new QPushButton("Change time…", this);
    power_ = new QPushButton("Gears Power…", this);
    firmware_button_ = new QPushButton("Firmware Update…", this);
    for (QPushButton* b : {network_, clock_, power_, firmware_button_}) dialogs->addWidget(b);
    connect(firmware_button_, &QPushButton::clicked, this, &DALIHollinPage::open_firmware_update);
    layout->addLayout(dialogs);
    connect(network_, &QPushButton::clicked, this, &DALIHollinPage::open_network_settings);
    connect(clock_, &QPushButton::clicked, this, &DALIHollinPage::open_clock);
    connect(power_, &QPushButton::clicked, this, &DALIHollinPage::open_power_ratings);

    tabs_ = new QTabWidget(this);
    commands_ = new DALIHollinActionPanel(tabs_);
    commands_->set_gateway(logic_.gateway());
    tabs_->addTab(commands_, "DALI Commands");
    auto* general = new QWidget(tabs_);
    auto* general_layout = new QVBoxLayout(general);
    auto* polling = new QGroupBox("Busabfrage", general);
    auto* polling_row = new QHBoxLayout(polling);
    for (int l = 0; l < 4; ++l) {
        polling_[size_t(l)] = new QCheckBox(QString("Line %1").arg(l), polling);
        polling_row->addWidget(polling_[size_t(l)]);
    }
    general_layout->addWidget(polling);
    sensors_ = new DALIHollinSensorsPanel(general);
    sensors_->set_gateway(logic_.gateway());
    general_layout->addWidget(sensors_, 1);
    general_layout->addStretch();
    tabs_->addTab(general, "Allgemein");

    zones_tab_ = new QWidget(tabs_);
    auto* grid = new QGridLayout(zones_tab_);
    for (int l = 0; l < 4; ++l) grid->addWidget(new QLabel(QString("DALI Line %1").arg(l), zones_tab_), 0, l + 1);
    for (int z = 0; z < 15; ++z) {
        grid->addWidget(new QLabel(QString("Zone %1:").arg(z), zones_tab_), z + 1, 0);
        for (int l = 0; l < 4; ++l) {
            auto* box = new QComboBox(zones_tab_);
            // The item data carries the group number, with -1 for "not used". Index and group
            // therefore differ by one: group 3 is the entry at index 4, so code here must go by
            // the data and not by the index.
            box->addItem("not used", -1);
            for (int g = 0; g < 16; ++g) box->addItem(QString("Gruppe %1").arg(g), g);
            zones_[size_t(z)][size_t(l)] = box;
            grid->addWidget(box, z + 1, l + 1);
        }
    }
    tabs_->addTab(zones_tab_, "Zones");
    schedules_ = new DALIHollinSchedulesPanel(tabs_);
    tabs_->addTab(schedules_, "Scheduler");
    triggers_ = new DALIHollinTriggerActionsPanel(tabs_);
    tabs_->addTab(triggers_, "Trigger Actions");
    em_ = new DALIHollinEMDevicesPanel(tabs_);
    tabs_->addTab(em_, "EM Device Settings");
    circadian_ = new DALIHollinCircadianConfigPanel(tabs_);
    tabs_->addTab(circadian_, "Circadian Settings");
    layout->addWidget(tabs_, 1);

    auto* buttons = new QHBoxLayout;
    read_ = new QPushButton("Read", this);
    write_ = new QPushButton("Write", this);
    buttons->addWidget(read_);
    buttons->addWidget(write_);
    layout->addLayout(buttons);
    status_ = new QLabel(this);
    layout->addWidget(status_);
    connect(read_, &QPushButton::clicked, this, &DALIHollinPage::start_read);
    connect(write_, &QPushButton::clicked, this, &DALIHollinPage::start_write);
    clock_timer_ = new QTimer(this);
    clock_timer_->setInterval(1000);
    connect(clock_timer_, &QTimer::timeout, this, &DALIHollinPage::clock_tick);
    // Has to stay last, since load() uses the labels, panels, buttons and the timer created above.
    load();
}

// The clock thread works on logic_ and posts to this object, so it must have ended before the
// members go. Destroying a std::thread that is still joinable would also terminate the program.
DALIHollinPage::~DALIHollinPage() { wait_clock_read(); }

QString DALIHollinPage::date_text() const { return date_->text(); }
QString DALIHollinPage::time_text() const { return time_->text(); }
bool DALIHollinPage::clock_running() const { return clock_timer_->isActive(); }

void DALIHollinPage::show_clock()
{
    const DALIHollinSettings& s = logic_.edit_copy();
    const bool known = s.validity.test(hollin_valid::rtc);
    date_->setText(known ? QString::fromStdWString(hollin_clock_date_text(s.rtc_block)) : QString("N/A"));
    time_->setText(known ? QString::fromStdWString(hollin_clock_time_text(s.rtc_block)) : QString("N/A"));
}

void DALIHollinPage::clock_tick()
{
    // A tick is dropped, not made up for, while a run or a clock read is at work: both use the
    // same edit copy from another thread.
    if (running_ || clock_reading_) return;
    // A hidden page stops its own timer, so it causes no bus traffic; load() starts the timer
    // again when the clock is known and the gateway reachable.
    if (!isVisible()) {
        clock_timer_->stop();
        clock_ticks_ = 0;
        return;
    }
    DALIHollin* g = logic_.gateway();
    if (!g) return;
    // Counting from 0, the ticks give 1 to 10 and the eleventh wraps to 0, so a read of the
    // gateway's clock is tried about every eleven seconds. The other ticks only add a second
    // locally.
    if (++clock_ticks_ > 10) clock_ticks_ = 0;
    // Nothing goes to a gateway that cannot be reached or whose bus another
    // operation holds; the shown clock runs on by itself meanwhile.
    const bool bus_held = g->bus_interface && g->bus_interface->is_io_operation_active();
    if (clock_ticks_ == 0 && clock_reachable() && !bus_held) {
        // The gateway's own clock, read off the page's thread.
        clock_reading_ = true;
        // The earlier thread has already posted its result, or clock_reading_ would still be set,
        // so this join hardly waits. It is needed because assigning to a joinable std::thread
        // terminates the program.
        if (clock_worker_.joinable()) clock_worker_.join();
        QPointer<DALIHollinPage> self(this);
        clock_worker_ = std::thread([this, self] {
            const bool ok = logic_.read_clock().ok;
            // The result is queued to the page's thread, as widgets may be touched only there. The
            // call is dropped when the page is destroyed before it is delivered.
            QMetaObject::invokeMethod(this, [self, ok] { if (self) self->clock_read_done(ok); }, Qt::QueuedConnection);
        });
        // No second is added on this tick; clock_read_done() shows the time that was read.
        return;
    }
    DALIHollinSettings& s = logic_.edit_copy();
    if (!s.validity.test(hollin_valid::rtc)) {
        show_clock();
        return;
    }
    // The advanced time goes into both the edit copy and the node's settings so that the two
    // agree. When no next second can be formed, both keep their value.
    if (const auto next = hollin_clock_plus_one_second(s.rtc_block)) {
        s.rtc_block = *next;
        DALIHollinSettings& node_settings = hollin_get_or_create_settings(*g);
        node_settings.rtc_block = *next;
        node_settings.validity.set(hollin_valid::rtc);
    }
    show_clock();
}

void DALIHollinPage::clock_read_done(bool ok)
{
    // Cleared here on the page's thread and not in the worker, so no tick can start another read
    // before this result has been dealt with.
    clock_reading_ = false;
    if (!ok) {
        // Shown as "N/A" until the next successful read.
        logic_.edit_copy().validity.reset(hollin_valid::rtc);
        // The mark is cleared in the node's settings as well, otherwise the node would still claim
        // a known clock. With the timer stopped, no further clock reads are tried until load()
        // starts it again.
        if (DALIHollin* g = logic_.gateway()) hollin_get_or_create_settings(*g).validity.reset(hollin_valid::rtc);
        clock_timer_->stop();
    }
    show_clock();
}

// Brings the whole page in line with the edit copy and sends nothing to the bus. Controls of parts
// that were not read are disabled or their tabs hidden, going by the validity bits. It overwrites
// edits not yet stored, so a caller that wants to keep them must call store() first.
void DALIHollinPage::load()
{
    const hollin_identity_texts t = logic_.identity();
    address_->setText(QString::fromStdWString(t.address));
    article_->setText(QString::fromStdWString(t.article));
    serial_->setText(QString::fromStdWString(t.serial));
    firmware_->setText(QString::fromStdWString(t.firmware));
    const DALIHollinSettings& s = logic_.edit_copy();
    const bool zones_known = s.validity.test(hollin_valid::zones);
    for (int z = 0; z < 15; ++z)
        for (int l = 0; l < 4; ++l) {
            QComboBox* box = zones_[size_t(z)][size_t(l)];
            // findData looks up the entry by its group number, which gives the right index despite
            // the leading "not used" entry.
            box->setCurrentIndex(box->findData(logic_.zone_group(z, l)));
            box->setEnabled(zones_known);
        }
    const bool polling_known = s.validity.test(hollin_valid::line_polling);
    for (int l = 0; l < 4; ++l) {
        polling_[size_t(l)]->setChecked(logic_.line_polled(l));
        polling_[size_t(l)]->setEnabled(polling_known);
    }
    commands_->set_zone_destination_enabled(zones_known);
    sensors_->load(s);
    schedules_->load_schedule_set(s.schedule_table);
    triggers_->load_table(s.trigger_action_table);
    em_->load(s);
    circadian_->load(s);
    // The tabs of parts the gateway has (and that were read).
    const DALIHollin* g = logic_.gateway();
    tabs_->setTabVisible(tabs_->indexOf(schedules_), g && g->article_lacks_b_suffix());
    tabs_->setTabVisible(tabs_->indexOf(triggers_), s.trigger_action_table.any_valid());
    tabs_->setTabVisible(tabs_->indexOf(em_), s.em_device_table.any_valid());
    tabs_->setTabVisible(tabs_->indexOf(circadian_), s.validity.test(hollin_valid::circadian));
    const bool identified = s.validity.test(hollin_valid::system_info);
    // After a failed read the edit copy is not what the gateway holds.
    write_->setEnabled(identified && !read_failed_ && !running_);
    network_->setEnabled(identified);
    const auto& hooks = gateway_page_hooks();
    firmware_button_->setEnabled(identified && bool(hooks.update_firmware));
    if (hooks.device_picture && logic_.node()) {
        const QImage image = hooks.device_picture(*logic_.node());
        const qint64 key = image.cacheKey();
        // Loaded again only when the node's picture is another one.
        if (picture_->property("picture_key").toLongLong() != key) {
            picture_->setPixmap(QPixmap::fromImage(image));
            picture_->setProperty("picture_key", key);
        }
    }
    show_firmware_notice();
    clock_->setEnabled(s.validity.test(hollin_valid::rtc));
    // Stopped first in every case, so a clock that has become unknown or unreachable does not go
    // on ticking from an earlier load.
    clock_timer_->stop();
    if (s.validity.test(hollin_valid::rtc) && clock_reachable()) clock_timer_->start();
    show_clock();
}

bool DALIHollinPage::clock_reachable() const
{
    // Reachable means there is a node, it is not offline and sending is not blocked. A missing
    // sending_blocked hook counts as not blocked.
    const std::shared_ptr<CDALIDevice>& node = logic_.node();
    const auto& blocked = tree_services().sending_blocked;
    return node && !node->is_offline() && !(blocked && blocked());
}

// The counterpart of load(): copies the widgets into the edit copy, from which logic_.write() then
// works. Nothing is sent here.
void DALIHollinPage::store()
{
    for (int z = 0; z < 15; ++z)
        for (int l = 0; l < 4; ++l) logic_.set_zone_group(z, l, zones_[size_t(z)][size_t(l)]->currentData().toInt());
    // Without a successful read the polling boxes are disabled and their ticks say nothing about
    // the gateway, so they are not taken over.
    if (logic_.edit_copy().validity.test(hollin_valid::line_polling))
        for (int l = 0; l < 4; ++l) logic_.set_line_polled(l, polling_[size_t(l)]->isChecked());
    sensors_->store(logic_.edit_copy());
    schedules_->store_schedule_set(logic_.edit_copy().schedule_table);
    triggers_->store_table(logic_.edit_copy().trigger_action_table);
    em_->store(logic_.edit_copy());
    circadian_->store(logic_.edit_copy());
}

QString DALIHollinPage::status_text() const { return status_->text(); }

void DALIHollinPage::start_read() { run(false); }

void DALIHollinPage::start_write()
{
    // Tested before store() because a worker may be using the edit copy at that moment; run()
    // would refuse the second start, but only after the copy had been changed.
    if (running_) return;
    store();
    run(true);
}

void DALIHollinPage::wait_clock_read()
{
    if (clock_worker_.joinable()) clock_worker_.join();
}

void DALIHollinPage::run(bool write)
{
    // exchange sets the flag and tells its old value in one step, so a second start returns here
    // while the first is still running. done() clears the flag.
    if (running_.exchange(true)) return;
    // Comes after the flag is set: from then on no tick starts a new clock read, and the one
    // possibly under way is waited for. The worker then has the edit copy to itself.
    wait_clock_read();
    read_->setEnabled(false);
    write_->setEnabled(false);
    const std::wstring title = write ? L"Writing settings" : L"Reading settings";
    status_->setText(QString::fromStdWString(title));
    hollin_page_logic::outcome o;
    // The worker touches the node and the edit copy only; the window waits
    // for it and the widgets are updated here afterwards.
    const hollin_dialog_outcome job = hollin_run_job(
        logic_.gateway(), title,
        [this, write, &o] {
            // The full outcome goes out through o, which lives on this stack frame; that works
            // because hollin_run_job returns only when the job is over.
            o = write ? logic_.write() : logic_.read();
            return hollin_dialog_outcome{o.ok, o.message};
        },
        0, this);
    // A cancelled job is reported by the job's own outcome, so its text is copied into o. done()
    // recognises that text and leaves out the message box.
    if (!job.ok && job.message == hollin_cancelled_text) {
        o.ok = false;
        o.message = job.message;
    }
    done(o, write);
}

void DALIHollinPage::done(const hollin_page_logic::outcome& o, bool write)
{
    // Both flags are settled before load(), which enables Write only when no run is active and the
    // last read did not fail. A failed write leaves read_failed_ as it was.
    running_ = false;
    read_->setEnabled(true);
    if (!write) read_failed_ = !o.ok;
    load();
    status_->setText(QString::fromStdWString(o.message));
    // A failure is told, not only noted in the status line; a cancelled run
    // is the user's own doing.
    if (!o.ok && o.message != hollin_cancelled_text) {
        const wchar_t* fallback = write ? L"Error writing to the device!" : L"Read device failed!";
        app_message_box(o.message.empty() ? std::wstring(fallback) : o.message, MB_OK, 0, this);
    }
    emit finished(o.ok);
}

void DALIHollinPage::open_network_settings()
{
    DALIHollin* g = logic_.gateway();
    if (!g) return;
    // The dialog uses the bus itself, so a clock read still under way is waited for first.
    wait_clock_read();
    DALIHollinNetworkSettingsDialog dialog(g, this);
    if (dialog.exec() == QDialog::Accepted) {
        // Shows the new address at once; the read that follows fetches the settings again from the
        // restarted gateway.
        address_->setText(QString::fromStdWString(g->get_ip_address()));
        start_read();
    }
}

void DALIHollinPage::open_clock()
{
    DALIHollin* g = logic_.gateway();
    if (!g) return;
    wait_clock_read();
    DALIHollinRTCSyncDialog dialog(g, this);
    dialog.exec();
    // Whatever the dialog did, the clock shown is the gateway's.
    hollin_run_job(g, L"Reading settings", [this] {
        const auto o = logic_.read_clock();
        return hollin_dialog_outcome{o.ok, o.message};
    }, 0, this);
    load();
}

namespace {

// Whether the notice is shown, for every gateway page of the program.
bool firmware_notice_on = false;

}  // namespace

bool hollin_firmware_is_newer(const std::optional<hollin_firmware_version>& catalogue,
                              const hollin_firmware_version& gateway)
{
    // An equal version is not newer, and without a catalogue entry the answer is false.
    return catalogue && *catalogue > gateway;
}

bool DALIHollinPage::firmware_notice_shown() const { return firmware_notice_on; }
QString DALIHollinPage::firmware_notice_tooltip() const { return notice_->toolTip(); }

void DALIHollinPage::show_firmware_notice()
{
    const DALIHollinSettings& s = logic_.edit_copy();
    bool newer = false;
    // Without the system information there is no version to compare, so the disc stays grey and
    // the tooltip empty. The same holds when no newest_firmware hook is installed.
    if (s.validity.test(hollin_valid::system_info)) {
        const auto& b = s.system_info.bytes;
        const hollin_firmware_version mine{b[hollin_system_info::major_at], b[hollin_system_info::minor_at],
                                           b[hollin_system_info::build_at]};
        const auto& newest = gateway_page_hooks().newest_firmware;
        newer = hollin_firmware_is_newer(newest ? newest(L"DALI Hollin") : std::nullopt, mine);
    }
    firmware_notice_on = newer;
    notice_->setToolTip(newer ? QString::fromStdWString(hollin_new_firmware_text) : QString());
    // A filled disc in colour for a newer firmware, grey otherwise.
    QImage dot(16, 16, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is turned into a pixmap; an image
        // should not be used elsewhere while a painter is still active on it.
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(newer ? QColor(0xE0, 0x80, 0x00) : QColor(0xB0, 0xB0, 0xB0));
        p.drawEllipse(2, 2, 12, 12);
    }
    notice_->setPixmap(QPixmap::fromImage(dot));
}

void DALIHollinPage::open_firmware_update()
{
    const auto& update = gateway_page_hooks().update_firmware;
    if (!update || !logic_.node() || running_) return;
    wait_clock_read();
    // The settings are read again only when the hook returns true.
    if (update(this, logic_.node())) start_read();
}

bool DALIHollinPage::read_on_selection()
{
    const std::shared_ptr<CDALIDevice>& node = logic_.node();
    const auto* s = node ? dynamic_cast<const DALIHollinSettings*>(node->settings.get()) : nullptr;
    // One valid part is enough to count as read before. A node with nothing read yet is read
    // whatever the two hooks say; one read before is skipped when sending is blocked or reading on
    // selection is switched off.
    const bool read_before = s && s->validity.any();
    const auto& on_select = gateway_page_hooks().read_devices_on_select;
    const auto& blocked = tree_services().sending_blocked;
    if (read_before && ((blocked && blocked()) || (on_select && !on_select()))) return false;
    start_read();
    return true;
}

// Compares the widgets with the edit copy without changing either. Zones count only when they were
// read; schedules and trigger actions are stored into fresh tables and compared as a whole.
bool DALIHollinPage::has_changes()
{
    const DALIHollinSettings& s = logic_.edit_copy();
    for (int z = 0; z < 15; ++z)
        for (int l = 0; l < 4; ++l)
            if (s.validity.test(hollin_valid::zones) &&
                zones_[size_t(z)][size_t(l)]->currentData().toInt() != logic_.zone_group(z, l))
                return true;
    hollin_schedule_set schedules;
    schedules_->store_schedule_set(schedules);
    if (!(schedules == s.schedule_table)) return true;
    hollin_trigger_table triggers;
    triggers_->store_table(triggers);
    return !(triggers == s.trigger_action_table);
}

// Refuses to close only while a run is active. On Yes the write is finished before this returns,
// since start_write() waits for its job, and the page may then close whatever the outcome.
bool DALIHollinPage::query_close()
{
    if (running_) return false;
    if (has_changes() && app_message_box(hollin_apply_question, MB_ICONQUESTION | MB_YESNO, 0, this) == IDYES)
        start_write();
    return true;
}

void DALIHollinPage::open_power_ratings()
{
    DALIHollin* g = logic_.gateway();
    if (!g) return;
    DALIHollinPowerRatingsDialog dialog(logic_.node(), this);
    dialog.exec();
}

gateway_page_services& gateway_page_hooks()
{
    // Created on the first call and shared by all callers, so hooks can be installed in whatever
    // order the program's parts start.
    static gateway_page_services services;
    return services;
}

// To be called before the first gateway page is wanted. It replaces the make_page and query_close
// hooks.
void install_gateway_pages()
{
    install_hollin_sensor_dialogs();
    install_hollin_trigger_action_dialogs();
    auto& hooks = gateway_page_hooks();
    hooks.make_page = [](std::shared_ptr<CDALIDevice> node, QWidget* parent) -> QWidget* {
        // A null result tells the caller that the node is not a gateway of this kind and gets no
        // page here.
        if (!dynamic_cast<DALIHollin*>(node.get())) return nullptr;
        auto* page = new DALIHollinPage(std::move(node), parent);
        // The read on selection runs from the event loop once the page is
        // shown, not inside the tree's selection change.
        QPointer<DALIHollinPage> guard(page);
        QTimer::singleShot(0, page, [guard] {
            if (guard) guard->read_on_selection();
        });
        return page;
    };
    hooks.query_close = [](QWidget* page) {
        auto* hollin = qobject_cast<DALIHollinPage*>(page);
        // A widget of another class has nothing to ask and may close.
        return !hollin || hollin->query_close();
    };
    // Set only when empty, so an update function installed earlier stays in force.
    if (!hooks.update_firmware)
        hooks.update_firmware = [](QWidget* parent, std::shared_ptr<CDALIDevice> node) {
            return open_firmware_update_dialog(parent, std::move(node), 0, target_kind::gateway);
        };
}
