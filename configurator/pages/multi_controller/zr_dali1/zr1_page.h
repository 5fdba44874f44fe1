#pragma once
// The page of the DALI-1 ZR push-button coupler (page kind 12): the target
// address, the input function with the staircase delay, CmdX and CmdY with
// their fade options, the power-up behaviour (device kind 4) and the macro
// of the macro functions. It edits a copy of the device's settings; Read
// fills the device's settings on the worker and the copy after it, Write
// stores the controls into the copy and sends it.

#include <memory>

#include "configurator/io/control/korrel_input_settings.h"
#include "configurator/pages/framework/page_base.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class CMacroSettings;
class CPictureCtrl;

class DALIZRPropertyPage : public BaseDevicePage {
public:
    static constexpr int page_kind = 12;
    static constexpr int template_id = 256;
    explicit DALIZRPropertyPage(QWidget* parent = nullptr);
    // The same page under another dialog resource.
    DALIZRPropertyPage(int dialog_id, QWidget* parent);
    int dialog_id() const { return dialog_id_; }
    ~DALIZRPropertyPage() override;

    int button_mask() const override { return device_id != 0 ? 3 : 0; }
    void bus_command(int command) override;
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    void refresh_page() override;
    // Without a read the gate takes the version the device holds.
    void on_read_skipped() override;
    // Leaving with changes asks whether to write them.
    bool query_close() override;
    void disable_controls() override;
    void enable_controls() override;
    bool is_modified() const override { return modified != 0; }

    // The device's settings; std::runtime_error "missing device settings"
    // without a device or for another class.
    DALIZR_DeviceSettings& get_zr_dali1_settings() const;
    // The controls into the copy; false (with a message) for a macro too big.
    bool store_controls();
    void update_command_controls();
    void update_function_controls();
    // The device picture, once plain and once per input with its marker;
    // the refresh shows the one of the device kind.
    void show_device_picture();

    DALIZR_DeviceSettings page_copy;
    QGroupBox* settings_box = nullptr;    // 1429
    QGroupBox* address_box = nullptr;     // 1424
    QComboBox* address_kind = nullptr;    // 1144
    QComboBox* address_number = nullptr;  // 1357
    QComboBox* function = nullptr;        // 1103
    QComboBox* minutes = nullptr;         // 1232
    QComboBox* seconds = nullptr;         // 1123
    QLabel* delay_label = nullptr;        // 1132
    struct command_controls {
        QGroupBox* box = nullptr;
        QComboBox* command = nullptr;
        QLabel* level_label = nullptr;
        QLineEdit* level = nullptr;
        QLabel* level_unit = nullptr;
        QCheckBox* fade = nullptr;
        QComboBox* fade_rate = nullptr;
        QComboBox* fade_time = nullptr;
    };
    command_controls cmd_x, cmd_y;  // 1141, 1142
    QGroupBox* power_up_box = nullptr;  // 1425
    QComboBox* power_up = nullptr;      // 1110
    QLineEdit* power_up_delay = nullptr;  // 1231
    QTabWidget* macro_tabs = nullptr;     // 1193
    std::unique_ptr<CMacroSettings> macros;
    CPictureCtrl* picture = nullptr;      // over 2019
    std::wstring last_message;

private:
    void build_command(command_controls& c, const QString& title);
    // The controls disable_controls and enable_controls switch.
    std::vector<QWidget*> settings_controls() const;
    void show_command(command_controls& c, uint8_t value, uint8_t flags);
    void store_command(const command_controls& c, uint8_t& value, uint8_t& flags) const;
    void show_macro();
    void changed();
    void update_firmware_gate();
    dali_address_selector address_{0};
    bool loading_ = false;
    bool last_read_ok_ = false;
    int dialog_id_ = template_id;
};

void install_zr1_page();
