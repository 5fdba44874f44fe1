#pragma once
// The emergency-lighting tab (device type 1) of the 0-10 V LED interface's
// page: the emergency level (editable), the emergency mode bits and whether
// the emergency lamp has failed. The host page owns the settings and calls
// these operations from its own paths: the read and the write on its
// worker (with the bus's I/O token held), the rest on the user-interface
// thread.

#include <QWidget>

#include <array>
#include <functional>

class CDALIDevice;
class DALIDT1_DeviceSettings;
class QCheckBox;
class QGroupBox;
class QLabel;
class CEnhancedSliderCtrl;

class DALI0_10LE_DT1Page : public QWidget {
public:
    explicit DALI0_10LE_DT1Page(QWidget* parent = nullptr);

    // Worker: the emergency queries into dt1 (the device's part). A query
    // without answer clears the validity of its group; a bus error that
    // persists ends the read at once with 0. 1 when any group is valid.
    static int read_from_device(CDALIDevice& device, DALIDT1_DeviceSettings& dt1);
    // Worker: the page copy's emergency level, when valid, as STORE DTR AS
    // EMERGENCY LEVEL (sent twice). 0 without device or when the store did
    // not go out; 1 otherwise (also when there was nothing to write).
    static int write_to_device(CDALIDevice* device, const DALIDT1_DeviceSettings& page_copy);
    // The text beside "Notbeleuchtungslampe defekt:": "YES", "NO", "-".
    static const char* lamp_failure_text(const DALIDT1_DeviceSettings& dt1);
    // The level as the page shows it: "%.3f" below 2 %, "%.2f" from 2 %.
    static QString level_percent_text(int level);

    // Shows the device's part; groups without validity are disabled.
    void show_settings(const DALIDT1_DeviceSettings& device_dt1);
    // The page copy becomes a copy of the device's part; with the
    // interface's identification known, the slider's level is its
    // emergency level (valid).
    void store_to_page_copy(const DALIDT1_DeviceSettings& device_dt1, bool identification_valid,
                            DALIDT1_DeviceSettings& page_copy) const;
    void disable_controls();
    void enable_controls();
    void update_level_text();

    // Called when the user moved the slider.
    std::function<void()> on_modified;

    QGroupBox* level_group = nullptr;
    CEnhancedSliderCtrl* level_slider = nullptr;
    QLabel* level_text = nullptr;
    QLabel* percent_sign = nullptr;
    QLabel* lamp_failure_caption = nullptr;
    QLabel* lamp_failure = nullptr;
    QGroupBox* mode_group = nullptr;
    std::array<QCheckBox*, 8> mode_bits{};
    std::array<QLabel*, 8> mode_labels{};

private:
    void enable_level_group(bool on);
    void enable_failure_group(bool on);
    void enable_mode_group(bool on);
    bool loading_ = false;
};
