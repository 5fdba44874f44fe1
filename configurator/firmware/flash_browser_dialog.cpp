/*
 * Builds the flash browser window and fills it from its model. The constructor creates the path
 * box, file list, usage bar and Close button, and only then calls refresh(), which writes into
 * those widgets. refresh() lets the model read the interface first and then copies path, rows and
 * usage out of it, so every text shown comes from one reading.
 */
#include "configurator/firmware/flash_browser_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/ui/picture_control.h"

InternalFlashFileBrowserDialog::InternalFlashFileBrowserDialog(std::shared_ptr<CDALINetwork> network, QWidget* parent)
    : QDialog(parent), model_(std::move(network))
{
    setWindowTitle(QStringLiteral("Flash"));
    auto* layout = new QVBoxLayout(this);
    path_ = new QLineEdit(this);
    path_->setReadOnly(true);
    layout->addWidget(path_);

    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Modified")});
    list_->headerItem()->setTextAlignment(0, Qt::AlignHCenter);
    list_->headerItem()->setTextAlignment(2, Qt::AlignRight);
    list_->setMinimumWidth(420);
    layout->addWidget(list_);

    auto* usage_row = new QHBoxLayout;
    bar_ = new CPictureCtrl(this);
    bar_->level_bar = true;
    usage_ = new QLabel(this);
    usage_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    usage_->setMinimumWidth(160);
    bar_->setFixedSize(160, 18);
    usage_row->addWidget(bar_);
    usage_row->addWidget(usage_);
    layout->addLayout(usage_row);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    refresh();
    // Until the viewport has a width, the list's minimum of 420 is used. That gives columns of
    // 126, 63 and 210 pixels, with 21 left free.
    const int width = list_->viewport()->width() > 0 ? list_->viewport()->width() : 420;
    list_->setColumnWidth(0, width * 30 / 100);
    list_->setColumnWidth(1, width * 15 / 100);
    list_->setColumnWidth(2, width * 50 / 100);
}

void InternalFlashFileBrowserDialog::refresh()
{
    // The model reads on the calling thread, so the window does not react until it returns. Qt
    // stacks override cursors, so each set needs its restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model_.refresh();
    QApplication::restoreOverrideCursor();

    path_->setText(QString::fromStdString(model_.current_path()));
    // clear() deletes the old items; the new ones belong to the list through their constructor
    // argument.
    list_->clear();
    for (const flash_row& row : model_.rows()) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::fromStdString(row.name));
        item->setText(1, QString::fromStdWString(model_.size_text(row)));
        item->setText(2, QString::fromStdWString(model_.modified_text(row)));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Without a known usage the fraction is 0, which draws an empty bar.
    bar_->level = model_.usage_fraction();
    bar_->update();
    usage_->setText(QString::fromStdWString(model_.usage_text()));
}
