#pragma once
// Two tabs of the gateway page as Qt widgets over their models: the
// emergency devices list and the circadian curve.

#include <QWidget>

#include <array>
#include <functional>

#include "configurator/gateways/pages/hollin_panels_logic.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;

// The sensor and sensor-polling dialogs of the general tab; without them
// New, Edit and the polling settings are not offered.
struct hollin_sensor_dialogs {
    std::function<bool(QWidget* parent, hollin_sensor_entry& entry)> edit_sensor;
    std::function<bool(QWidget* parent, validated_table<hollin_sensor_poll_entry, DALIHollinSettings::sensor_polls>& polling)>
        edit_polling;
};
hollin_sensor_dialogs& hollin_sensor_dialog_hooks();

// The general tab's "Sensorabfrage": the sensors the gateway polls.
class DALIHollinSensorsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DALIHollinSensorsPanel(QWidget* parent = nullptr);
    void load(const DALIHollinSettings& s);
    void store(DALIHollinSettings& s) const { model_.store(s); }
    hollin_sensors_model& model() { return model_; }
    QTableWidget* list() const { return list_; }

    void new_sensor();
    void edit_sensor();
    void delete_sensors();
    void polling_settings();
    // Every sensor device of the gateway's lines, through the types the
    // page services give each device.
    void add_all();
    void set_gateway(DALIHollin* gateway) { gateway_ = gateway; }

private:
    void rebuild();

    DALIHollin* gateway_ = nullptr;
    QPushButton* add_all_ = nullptr;
    hollin_sensors_model model_;
    QTableWidget* list_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
};

class DALIHollinEMDevicesPanel : public QWidget {
    Q_OBJECT
public:
    explicit DALIHollinEMDevicesPanel(QWidget* parent = nullptr);

    void load(const DALIHollinSettings& s);
    void store(DALIHollinSettings& s) const { model_.store(s); }
    hollin_em_devices_model& model() { return model_; }
    const std::wstring& last_message() const { return last_; }

    // The config dialog's run, replaceable for the tests: true with the
    // entry the user confirmed.
    std::function<bool(hollin_em_device& entry)> edit_entry;

    QTableWidget* list() const { return list_; }
    void add_device();
    void edit_device();
    void delete_device();

private:
    void rebuild(int select_index);
    int selected_index() const;

    hollin_em_devices_model model_;
    QTableWidget* list_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    std::wstring last_;
};

class DALIHollinCircadianConfigPanel : public QWidget {
    Q_OBJECT
public:
    explicit DALIHollinCircadianConfigPanel(QWidget* parent = nullptr);

    void load(const DALIHollinSettings& s);
    void store(DALIHollinSettings& s) const;
    hollin_circadian_model& model() { return model_; }

    QTableWidget* hours() const { return hours_; }
    QSlider* slider(int which) const { return sliders_[size_t(which & 1)]; }
    QLineEdit* edit(int which) const { return edits_[size_t(which & 1)]; }
    QCheckBox* group_box(int line, int group) const { return groups_[size_t(line & 3)][size_t(group & 15)]; }

private:
    void show_sliders();
    void refresh_row();

    hollin_circadian_model model_;
    bool updating_ = false;
    QTableWidget* hours_ = nullptr;
    std::array<QSlider*, 2> sliders_{};
    std::array<QLineEdit*, 2> edits_{};
    std::array<std::array<QCheckBox*, 16>, 4> groups_{};
};
