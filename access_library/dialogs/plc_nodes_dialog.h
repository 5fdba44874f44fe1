#pragma once
// The editor of the PLC node path list.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace ostrevan {

class plc_next_nodes_edit_dialog : public QDialog {
public:
    explicit plc_next_nodes_edit_dialog(QWidget* parent = nullptr);

    void add_node();
    void edit_node();
    void delete_node();

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* heading_;
    QListWidget* list_;
    QPushButton* add_button_;
    QPushButton* edit_button_;
    QPushButton* delete_button_;
    QPushButton* ok_button_;
    QPushButton* cancel_button_;
};

// Runs the editor modally (the library's Qt application guard included);
// the dialog's exec() result, or QDialog::Rejected when no dialog can be shown.
int run_plc_nodes_dialog(QWidget* parent);

}  // namespace ostrevan
