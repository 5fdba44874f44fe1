/*
 * Builds and runs the window that shows the listed devices, one row per entry. A refresh replaces
 * entries_ with a copy of the program's list and rebuilds the tree from it, so afterwards row i
 * stands for entries_[i] and row numbers serve as indexes for removal. Deleting and clearing
 * change the program's list first and then refresh, while the export writes the copy, that is,
 * what the window shows. Questions and the error message go through the std::function members that
 * the constructor fills and a caller may replace.
 */
#include "configurator/addressing/physical_selection_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"

#include <algorithm>

#include "configurator/addressing/physical_selection_rows.h"

namespace {

QString q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

// Made on the first call. Both functions start unset, so a caller has to test them before calling.
physical_selection_window_services& physical_selection_window_hooks()
{
    static physical_selection_window_services services;
    return services;
}

PhysicalSelectionListDialog::PhysicalSelectionListDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Physical Selection List"));
    setModal(false);
    apply_dialog_template(this, {328, 223, 183, L"Tahoma", 8});
    auto* layout = new QVBoxLayout(this);
    list = new QTreeWidget;
    list->setProperty("dlg_item_id", 1659);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels({QStringLiteral("N"), QStringLiteral("Device"), QStringLiteral("Input N"), QStringLiteral("Time")});
    list->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    list->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    list->headerItem()->setTextAlignment(3, Qt::AlignCenter);
    // The key press goes to the tree, not to the dialog, so the dialog watches the tree's events
    // in eventFilter.
    list->installEventFilter(this);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    clear_button = new QPushButton(QStringLiteral("Clear all"));
    export_button = new QPushButton(QString::fromUtf8("Export list…"));
    close_button = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(clear_button);
    buttons->addWidget(export_button);
    buttons->addStretch();
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
    clear_button->setProperty("dlg_item_id", 1973);
    export_button->setProperty("dlg_item_id", 1974);
    close_button->setProperty("dlg_item_id", 2);
    // The columns take their shares of the list's width as the window is made.
    layout->activate();
    // Each column keeps its share; the last one does not take the rest.
    list->header()->setStretchLastSection(false);
    // Read after layout->activate(), which gives the list its laid-out size. The shares add up to
    // 93 percent: a width of 500 gives columns of 40, 200, 75 and 150 and leaves 35 free.
    const int width = list->width();
    const int percent[4] = {8, 40, 15, 30};
    for (int c = 0; c < 4; ++c) list->setColumnWidth(c, width * percent[c] / 100);
    connect(clear_button, &QPushButton::clicked, this, [this] { clear_all(); });
    connect(export_button, &QPushButton::clicked, this, [this] { export_list(); });
    // Hiding keeps the window, its rows and its selection for the next time it is shown.
    connect(close_button, &QPushButton::clicked, this, [this] { hide(); });

    // No, Cancel and closing the box all count as a refusal; Yes alone gives true.
    ask_clear = [this](const std::wstring& question) {
        return QMessageBox::question(this, windowTitle(), q(question),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) == QMessageBox::Yes;
    };
    tell_error = [this](const std::wstring& text) { app_message_box(text, MB_OK | MB_ICONERROR, 0, this); };
    choose_export_file = [this] {
        // Qt takes the text in parentheses as the patterns: "*.csv;" there
        // would match no file, so the CSV entry names its pattern alone.
        QFileDialog dialog(this, QString(), QString(),
                           QStringLiteral("Physical Selection List(*.csv);;All files (*.*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::wstring();
        return dialog.selectedFiles().front().toStdWString();
    };
}

void PhysicalSelectionListDialog::refresh_list()
{
    physical_selection_list::instance().copy_entries(entries_);
    std::vector<int> selected;
    // The selection is noted before clear() deletes the items. Going from the last row up puts the
    // lowest row at the end, so it is selected last and becomes the current one.
    for (int row = list->topLevelItemCount() - 1; row >= 0; --row)
        if (list->topLevelItem(row)->isSelected()) selected.push_back(row);
    const QScrollBar* bar = list->verticalScrollBar();
    // Also taken before the rebuild. A list too short to scroll has value 0 and maximum 0 and
    // counts as being at its end, so it follows the newest row once it outgrows the window.
    const bool at_end = !bar || bar->value() >= bar->maximum();

    list->clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const physical_selection_entry& e = entries_[i];
        // The first column counts from 0 but the input from 1: button 0 is shown as 1.
        auto* item = new QTreeWidgetItem(
            {QString::number(i), q(physical_selection_rows::device_text(e)), QString::number(e.button + 1),
             q(physical_selection_rows::list_time_text(e.time_stamp))});
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignCenter);
        list->addTopLevelItem(item);
    }
    for (const int row : physical_selection_rows::rows_to_reselect(selected, list->topLevelItemCount())) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        item->setSelected(true);
        // The Select flag adds this row; a plain setCurrentItem would drop the rows selected
        // before it.
        list->setCurrentItem(item, 0, QItemSelectionModel::Select);
    }
    if (at_end && list->topLevelItemCount() > 0) list->scrollToItem(list->topLevelItem(list->topLevelItemCount() - 1));
}

void PhysicalSelectionListDialog::delete_selected()
{
    // Entries added by the worker since the last refresh stand behind these rows and do not shift
    // their indexes.
    std::vector<unsigned> rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->isSelected()) rows.push_back(static_cast<unsigned>(row));
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    physical_selection_list::instance().remove_entries(rows);
    // The refresh selects the same row numbers again where they remain.
    refresh_list();
}

void PhysicalSelectionListDialog::clear_all()
{
    if (!ask_clear || !ask_clear(L"Are You sure You want to clear the list?")) return;
    physical_selection_list::instance().clear();
    refresh_list();
}

void PhysicalSelectionListDialog::export_list()
{
    const std::wstring file = choose_export_file ? choose_export_file() : std::wstring();
    if (file.empty()) return;
    // A file that could not be written is told: ending silently would leave
    // the user taking a missing or cut-off export for a written one.
    if (!physical_selection_rows::export_list(std::filesystem::path(file), entries_) && tell_error)
        tell_error(L"The list could not be written to " + file + L".");
}

bool PhysicalSelectionListDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        delete_selected();
        // True ends the event here, so the tree does not handle the key as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
