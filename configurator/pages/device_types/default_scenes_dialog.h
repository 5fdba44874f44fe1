#pragma once
// The default-scenes dialog: predefined sets of 16 scenes (levels, and for
// colour gear colour temperatures or RGB(W) colours) offered by the gear's
// channel count and colour features; OK hands the chosen set to the opener,
// which stores it. The dialog itself sends nothing and changes no settings.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "configurator/pages/framework/dt8_scenes_panel.h"

class CDALIDevice;
class CPictureCtrl;
class QComboBox;
class QLabel;

// One offered set: its 16 scenes, its name and its place in the list.
struct scene_preset_set {
    std::array<scene_preset_entry, 16> scenes{};
    std::wstring name;
    int index = 0;
};

// Capability flags of the offer: 1 no colour settings (dimming only);
// otherwise 2 colour temperature, 4 RGBWAF channels.
namespace scene_preset_flag {
inline constexpr uint8_t dimming_only = 1;
inline constexpr uint8_t colour_temperature = 2;
inline constexpr uint8_t rgbwaf = 4;
}  // namespace scene_preset_flag

// The flags of a device by its colour settings.
uint8_t scene_preset_flags(CDALIDevice& device);
// The sets offered for the channel count and flags, numbered in order;
// rgbwaf_channels picks RGB (3) or RGBW (4) for gear of other channel counts.
std::vector<scene_preset_set> offered_scene_sets(int channel_count, uint8_t flags, int rgbwaf_channels);
// "%dK" of 1000000 / mirek (0 for mirek 0).
std::wstring scene_kelvin_text(uint16_t mirek);

// One scene of a set on one line: number, level, and the colour
// temperature or a swatch by the colour type.
class scene_view_panel : public QWidget {
public:
    scene_view_panel(uint8_t scene, QWidget* parent);
    // The swatch in colour-swatch mode and the scene number into 1693.
    void OnInitDialog();
    // Shows the entry; answers the panel's size.
    QSize set_scene(const scene_preset_entry& entry);

    uint8_t scene_index;
    uint8_t colour_type = 0;  // none shown yet
    scene_preset_entry entry;
    QLabel* number = nullptr;
    QLabel* level = nullptr;
    QLabel* percent = nullptr;
    CPictureCtrl* swatch = nullptr;
    QLabel* kelvin = nullptr;
};

class default_scenes_dialog : public QDialog {
public:
    default_scenes_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);

    // The 16 scene panels, then the offer of the device.
    void OnInitDialog();
    // The offer of the device: the sets into the combo, the first shown.
    void build_offer();
    void show_selected_set();
    // The selected set into the result.
    void OnOK();
    void accept() override;

    std::array<scene_preset_entry, 16> result;
    uint8_t capability_flags = scene_preset_flag::dimming_only;
    std::vector<scene_preset_set> offered_sets;
    std::vector<std::shared_ptr<scene_view_panel>> scene_panels;
    QComboBox* sets = nullptr;
    // Columns of the grid the panels were laid out in last.
    int columns = 4;

private:
    std::shared_ptr<CDALIDevice> device_;
};

// Fills the scenes panel's default-scenes slot with this dialog.
void install_default_scenes_dialog();
