#pragma once
// "Offline-Geräte hinzufügen": puts devices into a network without hardware.
// The choices live in offline_devices_model; this is its view.

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

#include "configurator/catalogue/offline_devices_model.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class OfflineDevicesAddDialog : public QDialog {
public:
    OfflineDevicesAddDialog(std::shared_ptr<CDALINetwork> network, QWidget* parent);

    // "Hinzufügen": adds one device; the dialog stays open.
    bool add_device();
    offline_devices_model& model() { return model_; }
    // Told after each added device (the tree is rebuilt).
    std::function<void()> device_added;

    QRadioButton* gear_radio = nullptr;
    QRadioButton* control_radio = nullptr;
    QComboBox* category = nullptr;
    std::array<QLabel*, option_rows> labels{};
    std::array<QComboBox*, option_rows> options{};
    QComboBox* address = nullptr;
    QPushButton* add_button = nullptr;

private:
    void show_model();
    offline_devices_model model_;
    bool showing_ = false;
};
