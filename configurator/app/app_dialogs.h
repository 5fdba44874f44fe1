#pragma once
// The application's dialogs: options, software updates and the offline
// start options. Each shows a plain model (app_dialogs_logic.h).

#include <QDialog>

#include <functional>
#include <memory>

#include "configurator/adapters/polling_adapters.h"
#include "configurator/app/app_dialogs_logic.h"

class QComboBox;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTimer;
class QWidget;
class update_checker;

class OptionsDialog : public QDialog {
public:
    explicit OptionsDialog(QWidget* parent);
    // OK: the settings take the values and are written to the profile.
    void accept() override;

    QComboBox* language = nullptr;
    QCheckBox* read_on_select = nullptr;
    QCheckBox* auto_open = nullptr;
    QCheckBox* hints = nullptr;
};

class SoftwareUpdatesDialog : public QDialog {
public:
    SoftwareUpdatesDialog(update_checker& checker, QWidget* parent);
    void rebuild_panel();
    // "Check": starts a check when none runs and rebuilds once it ended.
    void check();

    QTabBar* tabs = nullptr;
    QLabel* picture = nullptr;
    QLabel* status = nullptr;
    QPlainTextEdit* change_log = nullptr;
    QLabel* links[2]{};
    QPushButton* check_button = nullptr;
    // Told after a check of this dialog ended (the newest version is kept).
    std::function<void(const update_info&)> arrived;

private:
    update_checker& checker_;
    update_info info_;
};

// Shown while the document holds no network: connect an interface, or go on
// without hardware. Choices 4, 5, 6 of the options panel call `choose` with
// 0 (demo file), 1 (a project file) or 2 (virtual bus and offline devices).
class OfflineStartOptionsDialog : public QDialog {
public:
    explicit OfflineStartOptionsDialog(QWidget* parent);
    ~OfflineStartOptionsDialog() override;
    // The panel requests 1..6 (see the buttons).
    void request(int what);
    // One step of the slide: the bus panel 25 pixels further left.
    void slide_step();
    void reset_panels();
    // The slide runs: its timer's worker posts one step every 10 ms.
    bool sliding() const { return slide_timer->is_running(); }

    std::function<void()> choose_interface;
    std::function<void(int choice)> choose;

    QWidget* bus_panel = nullptr;
    QWidget* options_panel = nullptr;
    std::unique_ptr<generic_polling_adapter> slide_timer;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
