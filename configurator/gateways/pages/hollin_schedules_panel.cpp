/*
 * Shows the scheduled tasks in a table and lets the user add, edit and delete them. Clicks read
 * the selection, change the model and then call refill, which rebuilds every row from it. The task
 * editor itself is a replaceable hook, and a task the model has no room for ends in a message with
 * the list unchanged.
 */
#include "configurator/gateways/pages/hollin_schedules_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

#include "configurator/ui/message_boxes.h"

hollin_task_editor_services& hollin_task_editor_hooks()
{
    static hollin_task_editor_services services;
    return services;
}

DALIHollinSchedulesPanel::DALIHollinSchedulesPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Scheduled Tasks:", this));
    list_ = new QTableWidget(0, 3, this);
    list_->setHorizontalHeaderLabels({"N", "En", "Name"});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    // N 5 %, En 5 %, Name 85 % of the list's width when it is made.
    const int width = list_->viewport()->width() > 0 ? list_->viewport()->width() : 600;
    list_->setColumnWidth(0, width * 5 / 100);
    list_->setColumnWidth(1, width * 5 / 100);
    list_->setColumnWidth(2, width * 85 / 100);
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    new_ = new QPushButton("New…", this);
    edit_ = new QPushButton("Edit…", this);
    delete_ = new QPushButton("Delete", this);
    for (QPushButton* b : {new_, edit_, delete_}) buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(new_, &QPushButton::clicked, this, &DALIHollinSchedulesPanel::O_new_click);
    connect(edit_, &QPushButton::clicked, this, &DALIHollinSchedulesPanel::O_edit_click);
    connect(delete_, &QPushButton::clicked, this, &DALIHollinSchedulesPanel::O_delete_click);
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { O_list_dblclk(); });
}

void DALIHollinSchedulesPanel::load_schedule_set(const hollin_schedule_set& set)
{
    model_.load(set);
    // The hook is looked up at each load, so it must be set before this call for New and Edit to
    // be enabled.
    const bool editor = bool(hollin_task_editor_hooks().edit_task);
    new_->setEnabled(editor);
    edit_->setEnabled(editor);
    refill();
}

// Reads the task index stored in the row's first cell; -1 means no selection. With several rows
// selected, only the first one reported counts.
int DALIHollinSchedulesPanel::selected_task() const
{
    const auto rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    QTableWidgetItem* cell = list_->item(rows.front().row(), 0);
    return cell ? cell->data(Qt::UserRole).toInt() : -1;
}

void DALIHollinSchedulesPanel::refill()
{
    // Must be read before the rows are cleared, which also drops the selection. If no row has that
    // index afterwards, row 0 is selected.
    const int remembered = selected_task();
    list_->setRowCount(0);
    int select = 0;
    for (const hollin_schedule_row& r : model_.rows()) {
        const int at = list_->rowCount();
        list_->insertRow(at);
        const std::wstring texts[3] = {r.n, r.enabled, r.name};
        for (int c = 0; c < 3; ++c) {
            auto* cell = new QTableWidgetItem(QString::fromStdWString(texts[c]));
            cell->setData(Qt::UserRole, r.index);
            list_->setItem(at, c, cell);
        }
        if (r.index == remembered) select = at;
    }
    if (list_->rowCount() > 0) list_->selectRow(select);
}

void DALIHollinSchedulesPanel::refuse()
{
    last_ = hollin_schedules_model::no_space_text;
    app_message_box(last_, MB_OK, 0, this);
}

void DALIHollinSchedulesPanel::O_new_click()
{
    const auto& edit = hollin_task_editor_hooks().edit_task;
    hollin_scheduled_task task;
    if (!edit || !edit(this, task, true)) return;
    if (!model_.add(task)) {
        refuse();
        return;
    }
    refill();
    // The model appends a new task, so it is the last row; refill alone would keep the earlier
    // selection.
    list_->selectRow(list_->rowCount() - 1);
}

void DALIHollinSchedulesPanel::O_edit_click()
{
    const auto& edit = hollin_task_editor_hooks().edit_task;
    const int index = selected_task();
    if (!edit || index < 0 || size_t(index) >= model_.task_count()) return;
    // The editor works on a copy, so cancelling or a refused replace leaves the model's task as it
    // was.
    hollin_scheduled_task task = model_.task(size_t(index));
    if (!edit(this, task, false)) return;
    if (!model_.replace(size_t(index), task)) {
        refuse();
        return;
    }
    refill();
}

void DALIHollinSchedulesPanel::O_delete_click()
{
    std::vector<size_t> indexes;
    // Row numbers serve as task indexes here because refill inserts one row per task in list
    // order; sorting the table view would break this.
    for (const QModelIndex& row : list_->selectionModel()->selectedRows()) indexes.push_back(size_t(row.row()));
    if (indexes.empty()) return;
    model_.remove(indexes);
    // Cleared first so that refill remembers no index, which could now belong to a different task;
    // the first row is selected instead.
    list_->clearSelection();
    refill();
}
