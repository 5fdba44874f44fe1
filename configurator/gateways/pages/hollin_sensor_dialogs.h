#pragma once
// The general tab's sensor dialog (one sensor record: line, type, address
// or instance, a motion sensor's target) and the sensor-polling dialog (per
// type: polled or not, and how often). Both work on a copy; the tab takes
// the result on OK. install_hollin_sensor_dialogs() puts them into
// hollin_sensor_dialog_hooks().

#include <QDialog>

#include <array>
#include <memory>

#include "configurator/gateways/pages/hollin_sensor_dialogs_logic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

class DALIHollinSensorConfigDialog : public QDialog {
    Q_OBJECT
public:
    // A new sensor.
    explicit DALIHollinSensorConfigDialog(QWidget* parent = nullptr);
    DALIHollinSensorConfigDialog(const hollin_sensor_entry& record, QWidget* parent = nullptr);

    const hollin_sensor_entry& record() const { return record_; }
    const std::wstring& last_message() const { return last_; }

    QRadioButton* line_radio(int line) const { return lines_[size_t(line & 3)]; }
    QComboBox* type_list() const { return type_; }
    QComboBox* address_list() const { return address_; }
    QLineEdit* instance_edit() const { return instance_; }
    QComboBox* target_kinds() const { return target_kind_; }
    QComboBox* target_values() const { return target_value_; }
    bool target_shown() const;
    bool instance_shown() const;

    void accept() override;

private:
    void build();
    void apply_type_rules();
    int selected_type() const;

    hollin_sensor_entry record_;
    std::wstring last_;
    int last_group_ = -1, last_address_ = -1;
    int address_kind_ = -1;  // 0 Korrel devices, 1 gear, -1 not filled
    std::array<QRadioButton*, 4> lines_{};
    QComboBox* type_ = nullptr;
    QLabel* address_label_ = nullptr;
    QComboBox* address_ = nullptr;
    QLabel* instance_label_ = nullptr;
    QLineEdit* instance_ = nullptr;
    QLabel* target_label_ = nullptr;
    QComboBox* target_kind_ = nullptr;
    QComboBox* target_value_ = nullptr;
};

class DALIHollinSensorPollingConfigDialog : public QDialog {
    Q_OBJECT
public:
    DALIHollinSensorPollingConfigDialog(const hollin_polling_block& block, QWidget* parent = nullptr);

    const hollin_polling_block& block() const { return model_.block(); }
    QTableWidget* list() const { return list_; }
    QCheckBox* enable_box() const { return enable_; }
    QLineEdit* time_edit() const { return time_; }

private:
    int selected_index() const;
    void refill(int select_index);
    void item_changed();
    void text_changed();

    hollin_polling_model model_;
    bool handle_text_ = true;
    QTableWidget* list_ = nullptr;
    QCheckBox* enable_ = nullptr;
    QLineEdit* time_ = nullptr;
};

// The dialogs as the general tab's New, Edit and polling settings.
void install_hollin_sensor_dialogs();
