#pragma once
// The gateway page's trigger/actions tab as a Qt widget over
// hollin_trigger_actions_model: the groups with their descriptions, New,
// Edit and Delete. The template dialog and the entry-by-entry group editor
// are reached through hollin_trigger_action_dialog_hooks(); without them
// New and Edit are not offered.

#include <QWidget>

#include <functional>
#include <vector>

#include "configurator/gateways/pages/hollin_trigger_actions.h"

class QPushButton;
class QTableWidget;

struct hollin_trigger_action_dialogs {
    // A new group from a template: true on OK; no entries chosen means a
    // custom group (the group editor follows).
    std::function<bool(QWidget* parent, std::vector<hollin_trigger_action>& entries)> run_template;
    // The group's entries one by one: true on OK with the edited entries.
    std::function<bool(QWidget* parent, std::vector<hollin_trigger_action>& entries)> edit_group;
};
hollin_trigger_action_dialogs& hollin_trigger_action_dialog_hooks();

class DALIHollinTriggerActionsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const wchar_t* no_space_text = L"Not enough space for the new trigger/actions!";

    explicit DALIHollinTriggerActionsPanel(QWidget* parent = nullptr);

    void load_table(const hollin_trigger_table& table);
    void store_table(hollin_trigger_table& table) const { model_.store_table(table); }
    // Replaces the group; the refusal is told.
    bool write_group(uint8_t group, const std::vector<hollin_trigger_action>& entries);
    hollin_trigger_actions_model& model() { return model_; }
    const std::wstring& last_message() const { return last_; }

    QTableWidget* list() const { return list_; }
    void new_group();
    void edit_group(bool from_double_click = false);
    void delete_group();

private:
    void refill();
    int selected_group() const;

    hollin_trigger_actions_model model_;
    QTableWidget* list_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    std::wstring last_;
};
