/*
 * Shows the choices of an offline_devices_model as radio buttons and combo boxes and hands each
 * pick back to it. A pick goes to the model first; show_model then refills the widgets from it, so
 * whatever the model changed in the other lists appears too. Only an address pick skips the
 * refill. The showing_ flag keeps a refill from being taken for picks. Adding a device takes the
 * same path: the model adds it, the widgets are refilled, then device_added is called.
 */
#include "configurator/app/offline_devices_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "configurator/model/dali_network.h"
#include "configurator/profile/profile_settings.h"

OfflineDevicesAddDialog::OfflineDevicesAddDialog(std::shared_ptr<CDALINetwork> network, QWidget* parent)
    : QDialog(parent), model_(std::move(network), settings().enable_dali_lcd)
{
    setObjectName("offline_devices_dialog");
    setWindowTitle(QString::fromUtf8("Offline-Geräte hinzufügen"));
    auto* layout = new QVBoxLayout(this);
    auto* radios = new QHBoxLayout;
    gear_radio = new QRadioButton(QString::fromUtf8("DALI &Gears"), this);
    control_radio = new QRadioButton(QString::fromUtf8("&Steuergeräte"), this);
    // The toggled handler is connected further down, so this check tells the model nothing: the
    // two agree only while a new model starts with the gear list.
    gear_radio->setChecked(true);
    radios->addWidget(gear_radio);
    radios->addWidget(control_radio);
    radios->addStretch();
    layout->addLayout(radios);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8("Gerät:"), this), 0, 0);
    category = new QComboBox(this);
    category->setObjectName("category");
    grid->addWidget(category, 0, 1);
    // Grid row 0 holds the category, so option r goes to grid row r + 1: r = 0 is labelled "Option
    // 1" and sits in row 1. The address follows in row option_rows + 1.
    for (int r = 0; r < option_rows; ++r) {
        labels[r] = new QLabel(QString("Option %1").arg(r + 1), this);
        options[r] = new QComboBox(this);
        options[r]->setObjectName(QString("option_%1").arg(r));
        grid->addWidget(labels[r], r + 1, 0);
        grid->addWidget(options[r], r + 1, 1);
        connect(options[r], &QComboBox::currentIndexChanged, this, [this, r](int index) {
            if (showing_) return;
            model_.select_option(r, index);
            show_model();
        });
    }
    auto* address_label = new QLabel(QString::fromUtf8("Addre&sse:"), this);
    address = new QComboBox(this);
    address->setObjectName("address");
    address_label->setBuddy(address);
    grid->addWidget(address_label, option_rows + 1, 0);
    grid->addWidget(address, option_rows + 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(this);
    add_button = buttons->addButton(QString::fromUtf8("&Hinzufügen"), QDialogButtonBox::ActionRole);
    add_button->setObjectName("add_button");
    buttons->addButton(QString::fromUtf8("Schließen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add_button, &QPushButton::clicked, this, [this] { add_device(); });
    layout->addWidget(buttons);

    // One connection serves both radio buttons: they exclude each other, so a click on gear_radio
    // unchecks control_radio and arrives here as false.
    connect(control_radio, &QRadioButton::toggled, this, [this](bool control) {
        if (showing_) return;
        model_.set_control_list(control);
        show_model();
    });
    connect(category, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (showing_) return;
        model_.select_category(index);
        show_model();
    });
    connect(address, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_) model_.select_address(index);
    });
    show_model();
}

// clear(), the first addItem() and setCurrentIndex() can each emit currentIndexChanged. Without
// showing_ the handlers would write those passing indexes, -1 among them, into the model and call
// this method again from within itself.
void OfflineDevicesAddDialog::show_model()
{
    showing_ = true;
    category->clear();
    for (int c : model_.categories()) category->addItem(QString::fromStdWString(offline_catalogue_hooks().family_name(c)), c);
    category->setCurrentIndex(model_.category_index());
    for (int r = 0; r < option_rows; ++r) {
        const option_row& row = model_.rows()[r];
        labels[r]->setVisible(row.shown);
        options[r]->setVisible(row.shown);
        options[r]->clear();
        // A hidden row stays empty. For a shown one the entries must be in before the index is
        // set, as an empty combo box takes none.
        if (!row.shown) continue;
        labels[r]->setText(QString::fromStdWString(row.label));
        for (const option_entry& e : row.entries) options[r]->addItem(QString::fromStdWString(e.text), e.value);
        options[r]->setCurrentIndex(row.selected);
    }
    address->clear();
    for (const option_entry& e : model_.addresses()) address->addItem(QString::fromStdWString(e.text), e.value);
    address->setCurrentIndex(model_.address_index());
    add_button->setEnabled(!model_.addresses().empty());
    showing_ = false;
}

// Returns false when the model added nothing; the widgets then stay as they are and device_added
// is not called.
bool OfflineDevicesAddDialog::add_device()
{
    if (!model_.add()) return false;
    show_model();
    if (device_added) device_added();
    return true;
}
