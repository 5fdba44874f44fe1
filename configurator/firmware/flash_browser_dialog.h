#pragma once
// The internal-flash file browser window: the file list, the current folder
// and the usage bar over flash_browser_model.

#include <QDialog>

#include <memory>

#include "configurator/firmware/flash_browser_model.h"

class QLineEdit;
class QLabel;
class QTreeWidget;
class CPictureCtrl;

class InternalFlashFileBrowserDialog : public QDialog {
    Q_OBJECT
public:
    InternalFlashFileBrowserDialog(std::shared_ptr<CDALINetwork> network, QWidget* parent = nullptr);
    // Lists the folder and the usage again, with the wait cursor.
    void refresh();

    QTreeWidget* file_list() const { return list_; }
    QLineEdit* path_box() const { return path_; }
    CPictureCtrl* usage_bar() const { return bar_; }
    QLabel* usage_label() const { return usage_; }
    const flash_browser_model& model() const { return model_; }

private:
    flash_browser_model model_;
    QTreeWidget* list_ = nullptr;
    QLineEdit* path_ = nullptr;
    CPictureCtrl* bar_ = nullptr;
    QLabel* usage_ = nullptr;
};
