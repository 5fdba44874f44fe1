/*
 * Shows the trigger/action groups as a two-column list and carries New, Edit and Delete through to
 * a working copy. load_table fills the model; after that the list is only a view, because a change
 * goes into the model first and refill then rebuilds the rows from it. The group number stored in
 * the selected row links the two. The caller's table stays as it was until store_table copies the
 * model out.
 */
#include "configurator/gateways/pages/hollin_trigger_actions_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/gateways/hollin_texts.h"
#include "configurator/ui/message_boxes.h"

hollin_trigger_action_dialogs& hollin_trigger_action_dialog_hooks()
{
    // Built on the first call and shared by every panel; both functions are empty until someone
    // assigns them, so callers test them before use.
    static hollin_trigger_action_dialogs dialogs;
    return dialogs;
}

DALIHollinTriggerActionsPanel::DALIHollinTriggerActionsPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Trigger Actions:", this));
    list_ = new QTableWidget(0, 2, this);
    list_->setHorizontalHeaderLabels({"Id", "Description"});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    new_ = new QPushButton("New…", this);
    edit_ = new QPushButton("Edit…", this);
    delete_ = new QPushButton("Delete", this);
    for (QPushButton* b : {new_, edit_, delete_}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(new_, &QPushButton::clicked, this, &DALIHollinTriggerActionsPanel::new_group);
    connect(edit_, &QPushButton::clicked, this, [this] { edit_group(false); });
    connect(delete_, &QPushButton::clicked, this, &DALIHollinTriggerActionsPanel::delete_group);
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { edit_group(true); });
    setEnabled(false);
}

void DALIHollinTriggerActionsPanel::load_table(const hollin_trigger_table& table)
{
    model_.load_table(table);
    setEnabled(model_.is_loaded());
    const auto& hooks = hollin_trigger_action_dialog_hooks();
    // The hooks are looked at on each load, so one assigned later shows in the buttons only after
    // the next load_table. New depends on the group editor too, since a template may end with no
    // entries.
    new_->setEnabled(bool(hooks.edit_group));
    edit_->setEnabled(bool(hooks.edit_group));
    refill();
}

int DALIHollinTriggerActionsPanel::selected_group() const
{
    const auto rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    QTableWidgetItem* cell = list_->item(rows.front().row(), 0);
    return cell ? cell->data(Qt::UserRole).toInt() : -1;
}

void DALIHollinTriggerActionsPanel::refill()
{
    // Must be read before the rows are cleared, as clearing them drops the selection.
    const int remembered = selected_group();
    list_->setRowCount(0);
    int row_of_remembered = -1;
    for (const uint8_t g : model_.groups()) {
        const int at = list_->rowCount();
        list_->insertRow(at);
        auto* id = new QTableWidgetItem(QString::number(g));
        id->setData(Qt::UserRole, int(g));
        list_->setItem(at, 0, id);
        list_->setItem(at, 1, new QTableWidgetItem(QString::fromStdWString(hollin_trigger_action_summary(model_.collect_group(g)))));
        if (g == remembered) row_of_remembered = at;
    }
    // A group that is gone, for example just deleted, falls back to the first row.
    if (list_->rowCount() > 0) list_->selectRow(row_of_remembered >= 0 ? row_of_remembered : 0);
}

bool DALIHollinTriggerActionsPanel::write_group(uint8_t group, const std::vector<hollin_trigger_action>& entries)
{
    if (model_.write_group(group, entries)) return true;
    last_ = no_space_text;
    app_message_box(last_, MB_ICONERROR, 0, this);
    return false;
}

void DALIHollinTriggerActionsPanel::new_group()
{
    const auto& hooks = hollin_trigger_action_dialog_hooks();
    std::vector<hollin_trigger_action> entries;
    if (hooks.run_template && !hooks.run_template(this, entries)) return;
    // Also reached when no template hook is set, since entries is then still empty.
    if (entries.empty()) {
        if (!hooks.edit_group || !hooks.edit_group(this, entries)) return;
        set_template_tag(entries, 0);  // a custom group
    }
    const uint8_t group = model_.lowest_free_group();
    if (group == hollin_trigger_actions_model::no_group) return;  // 255 groups exist
    if (write_group(group, entries)) refill();
}

void DALIHollinTriggerActionsPanel::edit_group(bool from_double_click)
{
    const int group = selected_group();
    if (group < 0) return;
    const auto& hooks = hollin_trigger_action_dialog_hooks();
    std::vector<hollin_trigger_action> entries = model_.collect_group(uint8_t(group));
    // A double click skips the template dialog and opens the entry editor even for such a group. A
    // cancelled template dialog or a refused write leaves the list as it is.
    if (is_connect_areas_group(entries) == 0x80 && !from_double_click && hooks.run_template) {
        if (hooks.run_template(this, entries) && write_group(uint8_t(group), entries)) refill();
        return;
    }
    // The entry-by-entry editor makes any group a custom group.
    if (!hooks.edit_group || !hooks.edit_group(this, entries)) return;
    // Done after the editor returns, so the tag covers entries added there as well.
    set_template_tag(entries, 0);
    if (write_group(uint8_t(group), entries)) refill();
}

void DALIHollinTriggerActionsPanel::delete_group()
{
    const int group = selected_group();
    if (group < 0) return;
    model_.clear_group(uint8_t(group));
    refill();
}
