#pragma once
// The radio gear's sound page (73): the ten-band equaliser (113, bank 5
// cells 3..12), the mono/stereo output (112, bank 2 cell 8) and the peak-power
// limit (115, bank 2 cell 9). Equaliser and output are edited in the page
// settings and written by the page's Write; the limit is written at once by
// its dialog. The three panels keep the framework's show(): the page makes
// each listed panel visible through it and places and sizes its panels by
// the state it records.

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "configurator/pages/framework/panels.h"

class CDALIDevice;
class DALI2MemoryBank;
class QLabel;
class enh_text_hint_pic;
class QPushButton;
class QRadioButton;
class QSlider;

// The gain text of a band value: (value - 128) / 8 dB within -15..+15, as
// short as it can be ("0", "15", "0.125", "-15").
std::wstring equaliser_gain_text(uint8_t value);

// One band: value = 255 - slider position (0..255); the gain text is
// limited to -15..+15 dB, the value is not.
class d2_radio_eq_band : public QWidget {
public:
    d2_radio_eq_band(QWidget* parent, const QString& frequency);
    uint8_t value() const;
    void set_value(uint8_t value);
    QSlider* slider() const { return slider_; }
    QLabel* gain() const { return gain_; }
    QLabel* frequency() const { return frequency_; }
    // The gain, the slider and the frequency go out of use (and back) together.
    virtual void disable_controls();
    virtual void enable_controls();
    std::function<void()> moved;

private:
    void set_controls_enabled(bool on);
    QSlider* slider_ = nullptr;
    QLabel* gain_ = nullptr;
    QLabel* frequency_ = nullptr;
};

class d2radio_freq_equalizer_panel : public default_panel {
public:
    static constexpr int panel_id = 113;
    d2radio_freq_equalizer_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    d2_radio_eq_band* band(int i) const { return bands_[size_t(i)]; }

private:
    std::array<d2_radio_eq_band*, 10> bands_{};
    // The bands whose gain the bank held at load or the user has moved since.
    std::array<bool, 10> known_{};
};

class d2radio_out_channels_panel : public default_panel {
public:
    static constexpr int panel_id = 112;
    d2radio_out_channels_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    QRadioButton* mono() const { return mono_; }
    QRadioButton* stereo() const { return stereo_; }

private:
    QRadioButton* mono_ = nullptr;
    QRadioButton* stereo_ = nullptr;
};

// The limit's dialog: slider position p stands for the reduction 80 - p.
class d2radio_power_reduction_dialog : public QDialog {
public:
    d2radio_power_reduction_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent);
    // "Ändern": false when the write failed (the message was shown).
    bool apply();
    QSlider* slider() const { return slider_; }
    QLabel* power() const { return power_; }

private:
    std::shared_ptr<CDALIDevice> device_;
    QSlider* slider_ = nullptr;
    QLabel* power_ = nullptr;
};

class d2radio_pwr_reduction_panel : public default_panel {
public:
    static constexpr int panel_id = 115;
    d2radio_pwr_reduction_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int) override { return true; }
    QLabel* power() const { return power_; }
    enh_text_hint_pic* hint() const { return hint_; }

private:
    enh_text_hint_pic* hint_ = nullptr;
    QLabel* power_ = nullptr;
};

class dali2_radio_sound_panel : public base_modular_device_panel {
public:
    static constexpr int page_id = 73;
    dali2_radio_sound_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void update_device_view() override {}
    void disable_controls() override {}
    void enable_controls() override {}
};

// The write of the limit (worker side): bank 2 cell 9 alone; the dialog then
// has the radio take it (dali2_radio_io::send_apply_code).
// The application-bank image of a limit: cell 9 alone holds the reduction.
DALI2MemoryBank radio_power_reduction_image(uint8_t reduction);
bool write_radio_power_reduction(CDALIDevice& device, uint8_t reduction);

void install_radio_sound_page();
