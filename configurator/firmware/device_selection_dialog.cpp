/*
 * Shows the selection model as a tab bar and a list with check boxes, and passes the user's ticks
 * back to it. A tab change selects the network in the model and then rebuilds the list from its
 * rows. Ticks alter the model's own copy of the selection, so the caller's map stays as it was and
 * the result is read through selection() after the dialog closes.
 */
#include "configurator/firmware/device_selection_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

fw_update_device_selection_dialog::fw_update_device_selection_dialog(DALINetworkList& networks,
                                                                     const fw_selection_map& selection,
                                                                     QWidget* parent)
    : QDialog(parent), model_(networks, selection)
{
    setWindowTitle(QStringLiteral("Firmware Updates Selection"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Bitte wählen Sie die Geräte aus, die aktualisiert werden sollen:"), this));
    tabs_ = new QTabBar(this);
    for (const auto& t : model_.tabs()) {
        const int i = tabs_->addTab(QString::fromStdWString(t.caption));
        tabs_->setTabData(i, t.network_id);
    }
    layout->addWidget(tabs_);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("Gerät"), QStringLiteral("FW"), QStringLiteral("Neu FW")});
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Update ausgewählt"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected after the tabs were added, so the change signal of the first tab does not arrive
    // here; the constructor therefore calls show_rows() itself.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        model_.select_tab(i);
        show_rows();
    });
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (filling_ || column != 0) return;
        // The list position serves as the model's row index. This holds because show_rows adds the
        // items in row order and the list is not sorted.
        model_.on_row_checked(list_->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
    show_rows();
}

void fw_update_device_selection_dialog::show_rows()
{
    // Setting an item's text already emits itemChanged, at a time when its box still reads as
    // unchecked. Without the flag the handler would clear the model's tick before it is read for
    // setCheckState.
    filling_ = true;
    list_->clear();
    for (const auto& r : model_.rows()) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::fromStdWString(r.name));
        item->setText(1, QString::fromStdWString(r.firmware));
        item->setText(2, QString::fromStdWString(r.newest));
        item->setData(0, Qt::UserRole, r.device_id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}
