#pragma once
// The modeless "Physical Selection List" window: the devices the
// addressing engine listed while the user selected them by hand, with
// Delete for the selected lines, "Clear all" and "Export list…". It works
// on its own copy of the program's list (physical_selection_rows has the
// texts and the export).

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "configurator/addressing/physical_selection_list.h"

class QTreeWidget;
class QPushButton;

class PhysicalSelectionListDialog : public QDialog {
public:
    explicit PhysicalSelectionListDialog(QWidget* parent = nullptr);

    // Reloads the copy from the program's list and rebuilds the rows,
    // keeping the selection and, when the last row was in view, the end.
    void refresh_list();
    // The handlers of the Delete key and the two buttons.
    void delete_selected();
    void clear_all();
    void export_list();

    // What the user is asked: the clear question (true for Yes) and the
    // export file (empty: cancelled). Tests answer them.
    std::function<bool(const std::wstring& question)> ask_clear;
    std::function<std::wstring()> choose_export_file;
    // A failed export is told (the program's message box).
    std::function<void(const std::wstring& text)> tell_error;

    QTreeWidget* list = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* close_button = nullptr;
    const std::vector<physical_selection_entry>& entries() const { return entries_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<physical_selection_entry> entries_;
};

// The program's one list window, kept by the application (it lives for
// the whole run). Unset: the addressing wizard shows no list window.
struct physical_selection_window_services {
    // The window; with create, made (hidden) when there is none yet.
    std::function<PhysicalSelectionListDialog*(bool create)> window;
    // A new, empty window in place of the old one (its position and
    // visibility kept); made hidden when there was none.
    std::function<PhysicalSelectionListDialog*()> replace;
};
physical_selection_window_services& physical_selection_window_hooks();
