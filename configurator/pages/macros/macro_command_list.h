#pragma once
// The command list of the two command-list steps (types 8 and 25): the
// command tools' list model on its list control, "Öffnen…" and
// "Speichern…" of command-list files, the command picker for "Einfügen…"
// and "Ändern…" (the group of a changed command replaced as a whole), and
// the row operations (delete, move up and down) with the selection kept on
// the moved rows.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/pages/macros/macro_codecs.h"
#include "configurator/pages/shared/command_list.h"

class CCmdPicker;
class HighlightedListCtrl;
class QPushButton;

class macro_command_list : public QWidget {
public:
    explicit macro_command_list(QWidget* parent, bool with_delay);
    ~macro_command_list() override;

    // Loading a step: no notice.
    void set_commands(const std::vector<macro_command>& commands);
    std::vector<macro_command> commands() const;
    const CCmdData& data() const { return data_; }
    CCmdData& data() { return data_; }
    // Six columns with the delay, five without; rebinds the list.
    void set_with_delay(bool with_delay);
    // Bit 0 kind 2, bit 1 kind 3, bit 2 kind 6.
    void set_accepted_kinds(uint32_t mask) { accepted_kinds_ = mask; }
    // Delays in the delay code's seconds: the picker's entry, and the
    // delays of opened files.
    void set_seconds_mode(bool on) { seconds_mode_ = on; }

    void insert_commands();   // "Einfügen…"
    bool change_command();    // "Ändern…": one selected row
    void remove_selected();
    void move_selected_up();
    void move_selected_down();
    bool open_file();         // "Öffnen…"
    bool save_file();         // "Speichern…"
    std::vector<int> selected_rows() const;
    void select_rows(const std::vector<int>& rows);
    // The picker window and the whole page are hidden together.
    void hide_picker();

    HighlightedListCtrl* rows() const { return rows_; }
    CCmdPicker* picker() const { return picker_; }  // null before the first use
    bool modify_mode() const { return modify_mode_; }
    int modified_row() const { return modified_row_; }
    QPushButton* open_button() const { return open_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* insert_button() const { return insert_; }
    QPushButton* change_button() const { return change_; }
    QPushButton* delete_button() const { return delete_; }
    QPushButton* up_button() const { return up_; }
    QPushButton* down_button() const { return down_; }
    // The timed step's column: "Öffnen…" and "Speichern…" 1 dialog unit
    // apart, "Einfügen…" 5 below, "Ändern…" and "Löschen" 1 apart, "Hinauf"
    // and "Hinunter" side by side 5 below "Löschen" (left and right edges
    // with it), `first` 10 below them, a stretching space and `bottom` 5
    // apart. The widgets move into the column.
    void arrange_step_column(QWidget* first, const std::vector<QWidget*>& bottom);
    // The caption and the list stacked `pixels` apart, the list ending
    // `pixels` above the bottom and the buttons `pixels` right of it.
    void set_gaps(int pixels);

    // Told after every change the user made to the list (not after a file
    // was opened or a step loaded).
    std::function<void()> on_changed;

protected:
    bool event(QEvent* e) override;

private:
    void prepare_picker();
    void apply_change(const std::vector<BusCommand>& replacing);
    void update_buttons();
    void changed();

    CCmdData data_;
    bool with_delay_;
    uint32_t accepted_kinds_ = 7;
    bool seconds_mode_ = false;
    bool modify_mode_ = false;
    int modified_row_ = -1;
    HighlightedListCtrl* rows_ = nullptr;
    CCmdPicker* picker_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* insert_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* delete_ = nullptr;
    class QVBoxLayout* column_ = nullptr;
    class QHBoxLayout* outer_ = nullptr;
    class QVBoxLayout* left_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QMetaObject::Connection selection_watch_;
};
