#include "configurator/gateways/pages/hollin_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/gateways/hollin_network.h"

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
    layout->addLayout(identity);

    auto* polling = new QGroupBox("Busabfrage", this);
    auto* polling_row = new QHBoxLayout(polling);
    for (int l = 0; l < 4; ++l) {
        polling_[size_t(l)] = new QCheckBox(QString("Line %1").arg(l), polling);
        polling_row->addWidget(polling_[size_t(l)]);
    }
    layout->addWidget(polling);

    auto* zones = new QGroupBox("Zones", this);
    auto* grid = new QGridLayout(zones);
    for (int l = 0; l < 4; ++l) grid->addWidget(new QLabel(QString("Line %1").arg(l), zones), 0, l + 1);
    for (int z = 0; z < 15; ++z) {
        grid->addWidget(new QLabel(QString("Zone %1").arg(z), zones), z + 1, 0);
        for (int l = 0; l < 4; ++l) {
            auto* box = new QComboBox(zones);
            box->addItem("-", -1);
            for (int g = 0; g < 16; ++g) box->addItem(QString("G%1").arg(g), g);
            zones_[size_t(z)][size_t(l)] = box;
            grid->addWidget(box, z + 1, l + 1);
        }
    }
    layout->addWidget(zones);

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
    load();
}

DALIHollinPage::~DALIHollinPage()
{
    if (worker_.joinable()) worker_.join();
}

void DALIHollinPage::load()
{
    const hollin_identity_texts t = logic_.identity();
    address_->setText(QString::fromStdWString(t.address));
    article_->setText(QString::fromStdWString(t.article));
    serial_->setText(QString::fromStdWString(t.serial));
    firmware_->setText(QString::fromStdWString(t.firmware));
    const bool zones_known = logic_.edit_copy().validity.test(hollin_valid::zones);
    for (int z = 0; z < 15; ++z)
        for (int l = 0; l < 4; ++l) {
            QComboBox* box = zones_[size_t(z)][size_t(l)];
            box->setCurrentIndex(box->findData(logic_.zone_group(z, l)));
            box->setEnabled(zones_known);
        }
    for (int l = 0; l < 4; ++l) polling_[size_t(l)]->setChecked(logic_.line_polled(l));
    write_->setEnabled(logic_.edit_copy().validity.test(hollin_valid::system_info));
}

void DALIHollinPage::store()
{
    for (int z = 0; z < 15; ++z)
        for (int l = 0; l < 4; ++l) logic_.set_zone_group(z, l, zones_[size_t(z)][size_t(l)]->currentData().toInt());
    for (int l = 0; l < 4; ++l) logic_.set_line_polled(l, polling_[size_t(l)]->isChecked());
}

QString DALIHollinPage::status_text() const { return status_->text(); }

void DALIHollinPage::start_read() { run(false); }

void DALIHollinPage::start_write()
{
    if (running_) return;  // the worker has the edit copy
    store();
    run(true);
}

void DALIHollinPage::run(bool write)
{
    if (running_.exchange(true)) return;
    if (worker_.joinable()) worker_.join();
    read_->setEnabled(false);
    write_->setEnabled(false);
    status_->setText(write ? "Writing settings" : "Reading settings");
    QPointer<DALIHollinPage> self(this);
    // The worker touches the node and the edit copy only; the widgets are
    // updated on the page's thread.
    worker_ = std::thread([this, self, write] {
        const hollin_page_logic::outcome o = write ? logic_.write() : logic_.read();
        QMetaObject::invokeMethod(
            this, [self, o] { if (self) self->done(o); }, Qt::QueuedConnection);
    });
}

void DALIHollinPage::done(const hollin_page_logic::outcome& o)
{
    running_ = false;
    read_->setEnabled(true);
    load();
    status_->setText(QString::fromStdWString(o.message));
    emit finished(o.ok);
}

gateway_page_services& gateway_page_hooks()
{
    static gateway_page_services services;
    return services;
}

void install_gateway_pages()
{
    gateway_page_hooks().make_page = [](std::shared_ptr<CDALIDevice> node, QWidget* parent) -> QWidget* {
        if (!dynamic_cast<DALIHollin*>(node.get())) return nullptr;
        return new DALIHollinPage(std::move(node), parent);
    };
}
