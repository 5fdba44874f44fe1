#pragma once
// The gateway page's schedules tab: the scheduled tasks with New, Edit and
// Delete over hollin_schedules_model. The task editor belongs to the
// multi-device pages and is reached through hollin_task_editor_hooks();
// without it New and Edit are not offered.

#include <QWidget>

#include <functional>
#include <string>

#include "configurator/gateways/pages/hollin_schedules_logic.h"

class QPushButton;
class QTableWidget;

struct hollin_task_editor_services {
    // The task editor, modal: true on OK with the edited task. A new task
    // starts from the editor's own defaults (is_new).
    std::function<bool(QWidget* parent, hollin_scheduled_task& task, bool is_new)> edit_task;
};
hollin_task_editor_services& hollin_task_editor_hooks();

class DALIHollinSchedulesPanel : public QWidget {
    Q_OBJECT
public:
    explicit DALIHollinSchedulesPanel(QWidget* parent = nullptr);

    void load_schedule_set(const hollin_schedule_set& set);
    void store_schedule_set(hollin_schedule_set& set) const { model_.store(set); }
    hollin_schedules_model& model() { return model_; }
    const std::wstring& last_message() const { return last_; }
    QTableWidget* list() const { return list_; }

    void O_new_click();
    void O_edit_click();
    void O_delete_click();
    void O_list_dblclk() { O_edit_click(); }

private:
    void refill();
    int selected_task() const;
    void refuse();

    hollin_schedules_model model_;
    QTableWidget* list_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    std::wstring last_;
};
