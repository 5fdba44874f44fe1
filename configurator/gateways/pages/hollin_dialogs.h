#pragma once
// The gateway's small dialogs as Qt widgets over their logic: network
// settings (with the choice of the restarted gateway's new address),
// instance number, clock, one emergency device and the gear power ratings.
// Every bus operation runs behind hollin_job_dialog (worker, progress,
// Cancel); a refusal or failure is told and keeps the dialog open.

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "configurator/gateways/pages/hollin_dialogs_logic.h"
#include "configurator/gateways/pages/hollin_panels_logic.h"

class Braxmoor;
class CDALIDevice;
class DALIHollin;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimeEdit;
class QTimer;
class QVBoxLayout;

// The row of "Line 0".."Line 3" radio buttons the gateway's device dialogs
// start with, added to the layout.
std::array<QRadioButton*, 4> add_line_radio_row(QVBoxLayout& layout, QWidget* parent);

// What the dialogs told last (every text also goes to the message box,
// which is not waited for where nobody can answer it).
class hollin_telling {
public:
    const std::wstring& last_message() const { return last_; }

protected:
    void tell(QWidget* parent, const std::wstring& text, bool error);
    std::wstring last_;
};

class DALIHollinNetworkSettingsDialog : public QDialog, public hollin_telling {
    Q_OBJECT
public:
    DALIHollinNetworkSettingsDialog(CDALIDevice* node, QWidget* parent = nullptr);

    // The library's interface selection after the gateway restarted: the
    // chosen port id (0 or less: none). Replaceable for the tests.
    std::function<int32_t(Braxmoor& bus)> choose_interface;

    bool read_ok() const { return read_ok_; }
    QRadioButton* automatic_button() const { return automatic_; }
    QRadioButton* fixed_button() const { return fixed_; }
    QLineEdit* address_edit() const { return address_; }
    QLineEdit* mask_edit() const { return mask_; }
    QLineEdit* gateway_edit() const { return gateway_; }
    QPushButton* change_button() const { return change_; }

private:
    void apply_choice();
    void change();

    CDALIDevice* node_;
    bool read_ok_ = false;
    hollin_network_config read_{};
    QRadioButton* automatic_ = nullptr;
    QRadioButton* fixed_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* mask_ = nullptr;
    QLineEdit* gateway_ = nullptr;
    QPushButton* change_ = nullptr;
};

class DALIHollinInstanceSetDialog : public QDialog, public hollin_telling {
    Q_OBJECT
public:
    DALIHollinInstanceSetDialog(CDALIDevice* node, QWidget* parent = nullptr);
    QLineEdit* number_edit() const { return number_; }
    QPushButton* ok_button() const { return ok_; }

private:
    void set_number();

    CDALIDevice* node_;
    QLineEdit* number_ = nullptr;
    QPushButton* ok_ = nullptr;
};

class DALIHollinRTCSyncDialog : public QDialog, public hollin_telling {
    Q_OBJECT
public:
    DALIHollinRTCSyncDialog(CDALIDevice* node, QWidget* parent = nullptr);

    bool zone_usable() const { return zone_usable_; }
    QCheckBox* computer_time_box() const { return computer_time_; }
    QDateEdit* date_edit() const { return date_; }
    QTimeEdit* time_edit() const { return time_; }
    QComboBox* zone_combo() const { return zone_; }
    QCheckBox* daylight_box() const { return daylight_; }
    QPushButton* ok_button() const { return ok_; }

private:
    void follow_computer_time(bool on);
    void set_clock();

    CDALIDevice* node_;
    bool zone_usable_ = false;
    QCheckBox* computer_time_ = nullptr;
    QDateEdit* date_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QGroupBox* zone_group_ = nullptr;
    QComboBox* zone_ = nullptr;
    QCheckBox* daylight_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTimer* timer_ = nullptr;
};

class DALIHollinEMDeviceConfigDialog : public QDialog {
    Q_OBJECT
public:
    DALIHollinEMDeviceConfigDialog(const hollin_em_device& entry, QWidget* parent = nullptr);
    // The entry the controls give (read after OK).
    hollin_em_device entry() const;

    QRadioButton* line_button(int line) const { return lines_[size_t(line & 3)]; }
    QComboBox* address_combo() const { return address_; }
    QComboBox* group_combo() const { return group_; }

private:
    hollin_em_device entry_;
    std::array<QRadioButton*, 4> lines_{};
    QComboBox* address_ = nullptr;
    QComboBox* group_ = nullptr;
};

// Nothing goes to the bus: each accepted cell edit changes the gear's
// settings at once.
class DALIHollinPowerRatingsDialog : public QDialog {
    Q_OBJECT
public:
    DALIHollinPowerRatingsDialog(std::shared_ptr<CDALIDevice> node, QWidget* parent = nullptr);
    QTableWidget* grid() const { return grid_; }
    void fill();

private:
    void cell_edited(int row, int column);

    std::shared_ptr<CDALIDevice> node_;
    QTableWidget* grid_ = nullptr;
    bool filling_ = false;
};
