/*
 * Holds pointers to the child widgets and a reference to the model, which keeps the result after
 * the dialog closes. pull() and push() are the two directions between them, and act() wraps a
 * model call in both.
 */
#pragma once
// The interface selection dialog: widgets over a select_com_model.

#include <QDialog>

#include "access_library/dialogs/select_com_model.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ostrevan {

class CSelectCOM : public QDialog {
public:
    // The model must be set up; it outlives the dialog.
    explicit CSelectCOM(select_com_model& model, QWidget* parent = nullptr);

    void accept() override;

private:
    template <typename Action>
    void act(Action action);
    void pull();
    void push();
    void search_address();
    void search_device();

    select_com_model& model_;

    // The widgets are created with the dialog as their parent, so Qt deletes them with it and no
    // destructor is needed here.
    QLabel* instructions_;
    QRadioButton* radio_com_;
    QRadioButton* radio_usb_;
    QRadioButton* radio_network_;
    QRadioButton* radio_cloud_;
    QButtonGroup* radios_;
    QComboBox* com_list_;
    QLabel* detected_;
    QComboBox* usb_list_;
    QComboBox* kind_list_;
    QLabel* address_label_;
    QLineEdit* address_;
    QPushButton* address_search_;
    QLabel* second_label_;
    QLineEdit* second_;
    QLineEdit* function_;
    QLineEdit* device_;
    QPushButton* device_search_;
    QLabel* version_heading_;
    QLabel* library_version_;
    QLabel* server_version_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace ostrevan
