#pragma once
// The firmware update dialog ("Firmware Update"): device group and device,
// the universal bootloader's parameters, the file, Start, progress and
// status, over firmware_download_model.

#include <QDialog>

#include "configurator/firmware/firmware_download_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CFirmwareDownload : public QDialog {
    Q_OBJECT
public:
    CFirmwareDownload(QWidget* parent, int short_address);
    ~CFirmwareDownload() override;

    firmware_download_model& model() { return model_; }
    // Fills the controls from the opener's presets (OnInitDialog).
    void init();

    QComboBox* group_combo() const { return groups_; }
    QComboBox* device_combo() const { return devices_; }
    QLineEdit* type_edit() const { return type_; }
    QLineEdit* class_edit() const { return class_; }
    QComboBox* frame_combo() const { return frame_; }
    QComboBox* encryption_combo() const { return encryption_; }
    QLabel* file_label() const { return file_; }
    QPushButton* browse_button() const { return browse_; }
    QPushButton* start_button() const { return start_; }
    QPushButton* close_button() const { return close_; }
    QProgressBar* progress_bar() const { return progress_; }
    QLabel* status_label() const { return status_; }
    QLabel* address_label() const { return address_; }

    void set_file_name(const std::wstring& path);

protected:
    void reject() override;  // no closing while an update runs

private:
    void show_model();
    void on_start();
    void on_browse();

    firmware_download_model model_;
    bool showing_ = false;
    QComboBox *groups_ = nullptr, *devices_ = nullptr, *frame_ = nullptr, *encryption_ = nullptr;
    QLineEdit *type_ = nullptr, *class_ = nullptr;
    QLabel *type_label_ = nullptr, *class_label_ = nullptr, *file_ = nullptr, *status_ = nullptr, *address_ = nullptr;
    QPushButton *browse_ = nullptr, *start_ = nullptr, *close_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

// What a device page calls to offer its device's update: the dialog preset
// with the device, its address and kind, run modally. True when an update
// was started.
bool open_firmware_update_dialog(QWidget* parent, device_ptr node, int short_address, int kind,
                                 int confirm_text_id = 168);
