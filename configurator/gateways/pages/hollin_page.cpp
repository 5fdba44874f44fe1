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
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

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

DALIHollinPage::DALIHollinPage(std::shared_ptr<CDALIDevice> node, QWidget* parent)
    : QWidget(parent), logic_(std::move(node))
{
    auto* layout = new QVBoxLayout(this);
    auto* identity = new QFormLayout;
    address_ = new QLabel(this);
    article_ = new QLabel(this);
    serial_ = new QLabel(this);
    firmware_ = new QLabel(this);
    identity->addRow("IP Address", address_);
    identity->addRow("Artikelnummer", article_);
    identity->addRow("Seriennummer", serial_);
    identity->addRow("FW Ver", firmware_);
    date_ = new QLabel(this);
    time_ = new QLabel(this);
    identity->addRow("Date", date_);
    identity->addRow("Time", time_);
    layout->addLayout(identity);
    auto* dialogs = new QHBoxLayout;
    network_ = new QPushButton("Network settings…", this);
    clock_ = new QPushButton("Change time…", this);
    power_ = new QPushButton("Gears Power…", this);
    for (QPushButton* b : {network_, clock_, power_}) dialogs->addWidget(b);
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
            box->addItem("not used", -1);
            for (int g = 0; g < 16; ++g) box->addItem(QString("Gruppe %1").arg(g), g);
            zones_[size_t(z)][size_t(l)] = box;
            grid->addWidget(box, z + 1, l + 1);
        }
    }
    tabs_->addTab(zones_tab_, "Zones");
    schedules_ = new DALIHollinSchedulesPanel(tabs_);
    tabs_->addTab(schedules_, "Schedules");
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
    load();
}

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
    if (running_ || clock_reading_) return;
    if (!isVisible()) {
        clock_timer_->stop();
        clock_ticks_ = 0;
        return;
    }
    DALIHollin* g = logic_.gateway();
    if (!g) return;
    if (++clock_ticks_ > 10) {
        // The gateway's own clock, read off the page's thread.
        clock_ticks_ = 0;
        clock_reading_ = true;
        if (clock_worker_.joinable()) clock_worker_.join();
        QPointer<DALIHollinPage> self(this);
        clock_worker_ = std::thread([this, self] {
            const bool ok = logic_.read_clock().ok;
            QMetaObject::invokeMethod(this, [self, ok] { if (self) self->clock_read_done(ok); }, Qt::QueuedConnection);
        });
        return;
    }
    DALIHollinSettings& s = logic_.edit_copy();
    if (!s.validity.test(hollin_valid::rtc)) {
        show_clock();
        return;
    }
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
    clock_reading_ = false;
    if (!ok) {
        // Shown as "N/A" until the next successful read.
        logic_.edit_copy().validity.reset(hollin_valid::rtc);
        if (DALIHollin* g = logic_.gateway()) hollin_get_or_create_settings(*g).validity.reset(hollin_valid::rtc);
        clock_timer_->stop();
    }
    show_clock();
}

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
    tabs_->setTabVisible(tabs_->indexOf(schedules_), s.validity.test(hollin_valid::system_info));
    tabs_->setTabVisible(tabs_->indexOf(triggers_), s.trigger_action_table.any_valid());
    tabs_->setTabVisible(tabs_->indexOf(em_), s.em_device_table.any_valid());
    tabs_->setTabVisible(tabs_->indexOf(circadian_), s.validity.test(hollin_valid::circadian));
    const bool identified = s.validity.test(hollin_valid::system_info);
    write_->setEnabled(identified);
    network_->setEnabled(identified);
    clock_->setEnabled(s.validity.test(hollin_valid::rtc));
    clock_timer_->stop();
    if (s.validity.test(hollin_valid::rtc)) clock_timer_->start();
    show_clock();
}

void DALIHollinPage::store()
{
    for (int z = 0; z < 15; ++z)
        for (int l = 0; l < 4; ++l) logic_.set_zone_group(z, l, zones_[size_t(z)][size_t(l)]->currentData().toInt());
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
    if (running_.exchange(true)) return;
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
            o = write ? logic_.write() : logic_.read();
            return hollin_dialog_outcome{o.ok, o.message};
        },
        0, this);
    if (!job.ok && job.message == hollin_cancelled_text) {
        o.ok = false;
        o.message = job.message;
    }
    done(o);
}

void DALIHollinPage::done(const hollin_page_logic::outcome& o)
{
    running_ = false;
    read_->setEnabled(true);
    load();
    status_->setText(QString::fromStdWString(o.message));
    emit finished(o.ok);
}

void DALIHollinPage::open_network_settings()
{
    DALIHollin* g = logic_.gateway();
    if (!g) return;
    wait_clock_read();
    DALIHollinNetworkSettingsDialog dialog(g, this);
    if (dialog.exec() == QDialog::Accepted) {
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

void DALIHollinPage::open_power_ratings()
{
    DALIHollin* g = logic_.gateway();
    if (!g) return;
    DALIHollinPowerRatingsDialog dialog(logic_.node(), this);
    dialog.exec();
}

gateway_page_services& gateway_page_hooks()
{
    static gateway_page_services services;
    return services;
}

void install_gateway_pages()
{
    install_hollin_sensor_dialogs();
    install_hollin_trigger_action_dialogs();
    gateway_page_hooks().make_page = [](std::shared_ptr<CDALIDevice> node, QWidget* parent) -> QWidget* {
        if (!dynamic_cast<DALIHollin*>(node.get())) return nullptr;
        return new DALIHollinPage(std::move(node), parent);
    };
}
