#pragma once
// The standard configurations of the rotary NFC button (device type 430):
// three ready-made sets of the five buttons' records in bank 4, shown with
// a picture and five lines per button, applied to the page's edit copy
// (the page's next Write sends them).

#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class BaseDeviceSettings;
class CDALIDevice;

namespace touch_presets {

inline constexpr int configuration_count = 3;
inline constexpr int button_count = 5;
inline constexpr uint8_t settings_bank = 4;
inline constexpr unsigned record_size = 17, record_stride = 32, first_record_cell = 3;

using record = std::array<uint8_t, record_size>;

struct button_description {
    int picture;
    // "DALI Befehl", "Wirkbereich", "Rotary - Mode", "Rotary - On Cmd", "Rotary - Off Cmd"
    std::array<std::wstring, 5> lines;
};

// Names and lines in the language the program runs in.
std::wstring configuration_name(int configuration);
const record& button_record(int configuration, int button);
button_description describe(int configuration, int button);

// The buttons the settings say the device has (bank 0 cell 0xA9), 5 while
// unknown.
int button_count_of(const BaseDeviceSettings& settings);
// Opening the dialog: the edit copy of a rotary NFC button gets an empty
// bank 4 when it holds none; answers the button count, 5 for other settings
// or when the bank cannot be had.
int open_button_bank(BaseDeviceSettings& edit);
// Writes the configuration's records into bank 4 of the rotary NFC button's
// settings (the edit copy of stored, the device's own settings); false, and
// nothing changed, for other settings, a device without five buttons, an
// unknown configuration or stored settings that hold no bank 4.
bool apply(BaseDeviceSettings& settings, int configuration, const BaseDeviceSettings& stored);

}  // namespace touch_presets

// One button's preset (template 538), a child of the dialog: the picture over
// 2586 and the five centred lines 3039, 3037, 3038, 3040, 3041 ("-" at
// first); the dialog sets them.
class dali_rot_nfc_preset_panel : public QWidget {
public:
    static constexpr int dialog_id = 538;
    // picture_height and line_height in pixels, the same for every panel so
    // that the lines stand beside the dialog's row labels.
    dali_rot_nfc_preset_panel(QWidget* parent, int picture_height, int line_height);

    QLabel* picture = nullptr;
    std::array<QLabel*, 5> lines{};
};

class dali_rot_touch_presets_dialog : public QDialog {
public:
    static constexpr int dialog_id = 537;
    dali_rot_touch_presets_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);

    int button_count() const { return buttons_; }
    // The selected configuration, -1 without one.
    int selected_configuration() const;
    // The controls, the button count, one panel per button, the choices and
    // the first configuration's descriptions (called by the constructor).
    void OnInitDialog();
    // OK: the configuration into the page's edit copy; Accepted only when
    // something was written, else Rejected.
    void OnOK();

    QComboBox* configurations = nullptr;  // 3034
    QWidget* separator = nullptr;         // 3042
    // The row labels 1264, 3031, 3032, 3035, 3036.
    std::array<QLabel*, 5> row_labels{};
    // One per button, side by side, owned by the dialog.
    std::vector<dali_rot_nfc_preset_panel*> panels;

private:
    // A selection in 3034 shows that configuration's pictures and lines.
    void O_preset_change() { update_presets(); }
    void update_presets();
    std::shared_ptr<CDALIDevice> device_;
    int buttons_ = 0;
};

// The dialog as the multi-device page opens it: 1 when the edit copy took
// a configuration.
int open_touch_presets_dialog(QWidget& parent, const std::shared_ptr<CDALIDevice>& device);
