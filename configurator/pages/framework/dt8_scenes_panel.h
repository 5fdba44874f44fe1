#pragma once
// The scene levels and scene colours of colour gear: one row per colour
// slot (scenes 0..15, the power-on colour 16, the system-failure colour 17)
// and the scenes panel with its sixteen scene rows, the presets, the
// scene-set files and the switch of the extended scene functions.
//
// Both work on the page's edit copy of the settings only and send nothing:
// the levels go through the scenes adapter, the colours into the colour
// part. A colour-type change writes the colour part at once (so that the
// row can show the new type's controls); levels, colour values and the
// active box reach the settings only when the page stores its panels.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/pages/framework/panels.h"
#include "configurator/ui/shared_picture.h"

class CPictureCtrl;
class DALIDT8_DeviceSettings;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class info_hint_pic;
class QLineEdit;
class QToolButton;

namespace dt8_colour_type {
inline constexpr uint8_t none = 0xFF;
inline constexpr uint8_t xy = 0x10;
inline constexpr uint8_t tc = 0x20;
inline constexpr uint8_t primary = 0x40;
inline constexpr uint8_t rgbwaf = 0x80;
}  // namespace dt8_colour_type

using dt8_colour_bytes = std::array<uint8_t, 12>;

// The colour slots of the colour part: scene 0..15, 16 power-on, 17 system
// failure. Each has a type cell and twelve value cells.
namespace dt8_slot {
inline constexpr unsigned power_on = 16;
inline constexpr unsigned system_failure = 17;
uint8_t type(const DALIDT8_DeviceSettings& dt8, unsigned slot);
bool has_type(const DALIDT8_DeviceSettings& dt8, unsigned slot);
dt8_colour_bytes value(const DALIDT8_DeviceSettings& dt8, unsigned slot);
// Every value cell the type uses is present.
bool value_complete(const DALIDT8_DeviceSettings& dt8, unsigned slot, uint8_t type);
void set(DALIDT8_DeviceSettings& dt8, unsigned slot, uint8_t type, const dt8_colour_bytes& value);
// The type and its MASK pattern; value bytes the type does not use stay.
void reset(DALIDT8_DeviceSettings& dt8, unsigned slot, uint8_t type);
// Stores the type and value unless that changes nothing the settings say
// (the same colour, or a MASK colour into a slot never read); true when
// stored.
bool store(DALIDT8_DeviceSettings& dt8, unsigned slot, uint8_t type, const dt8_colour_bytes& value);
// What a colour without a value looks like in the type's bytes.
bool is_mask(uint8_t type, const dt8_colour_bytes& value);
}  // namespace dt8_slot

// Colour codes 1..6 (red, green, blue, white, amber, free colour) of the
// assigned channels, ascending.
std::vector<uint8_t> dt8_assigned_colours(const DALIDT8_DeviceSettings& dt8);
// "RGB" / "W" style labels of the assigned colours.
void dt8_channel_labels(const std::vector<uint8_t>& assigned, std::wstring& rgb, std::wstring& waf);
// Decimal texts of the assigned colours' bytes ("MASK" when all are 255 or
// none is assigned in a text).
void dt8_format_rgbwaf_texts(const dt8_colour_bytes& value, const std::vector<uint8_t>& assigned, std::wstring& rgb,
                             std::wstring& waf);
// The two texts into the assigned colours' bytes (bytes of unassigned
// colours keep what they hold). On a bad token false, and error names it.
bool dt8_read_rgbwaf_texts(const std::wstring& rgb, const std::wstring& waf, const std::vector<uint8_t>& assigned,
                           dt8_colour_bytes& value, std::wstring& error);
// Bit set of the colour types a gear supports: Tc 1, RGBWAF 2, xy 4,
// primaries 8 (from the type features, else from the slot's stored type).
unsigned dt8_supported_types(const DALIDT8_DeviceSettings* dt8, unsigned slot);
// The first supported of Tc, RGBWAF, xy, primary N; none without features.
uint8_t dt8_preferred_colour_type(const DALIDT8_DeviceSettings& dt8);

// Kelvin text: "MASK" anywhere gives 0xFFFF, 0 gives 0, 16..65535 kelvin
// give 1000000 / K; anything else (no number, 1..15 K whose mirek does not
// fit) gives none.
std::optional<uint16_t> dt8_kelvin_text_to_mirek(const std::wstring& text);
// A coordinate times 65536, halves away from zero; 1 itself is held at
// 65534 so that it never becomes the MASK word.
uint16_t dt8_xy_to_word(double coordinate);
// An xy coordinate as typed (C-locale decimal, the whole text) as its word,
// rounded; empty, no number, blanks around it or outside 0..1 gives MASK
// (0xFFFF).
uint16_t parse_xy_coordinate(const QString& text);

// A predefined scene of the default-scenes dialog.
struct scene_preset_entry {
    uint8_t level = 255;
    uint8_t colour_type = dt8_colour_type::none;
    dt8_colour_bytes colour{};
};

class DT8_scenes_panel;

class DT8ScenePanel : public panel_base {
public:
    static constexpr int panel_id = 56;

    DT8ScenePanel(CommonDeviceMainPage* page, QWidget* parent, unsigned slot, DT8_scenes_panel* scenes = nullptr);

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;
    int get_subpage_id() const override { return panel_id; }

    unsigned slot() const { return slot_; }
    uint8_t colour_type() const { return type_; }
    bool percent_mode() const { return percent_; }
    bool active() const;

    // The user's actions (ctrl: the left Ctrl key was held).
    void number_clicked(bool ctrl);
    void active_clicked(bool ctrl);
    void percent_clicked(bool ctrl);
    void icon_clicked(bool ctrl);
    void level_edited();  // the level edit lost the focus
    void first_value_edited();
    void second_value_edited();
    // The x and y edits read together into the remembered point.
    void remember_typed_xy();
    void pick_colour();
    // The colour-type menu: 1 Clear, 2 DAP only, 3 Tc, 4 RGBWAF, 5 xy.
    void menu_choice(int id);
    // Entries of the colour-type menu (id 0 a separator; marked: current).
    struct menu_entry {
        int id;
        std::wstring text;
        bool marked;
    };
    std::vector<menu_entry> type_menu() const;

    // What the scenes panel sets on all rows.
    void set_percent_mode(bool on);
    void set_active_box(bool on);
    void change_type(uint8_t type);
    // The extended mode, passed on to the row's extended scene panel.
    void set_extended_mode(bool on);
    bool extended_mode() const { return extended_; }
    // The row's extended scene panel, made once the row lies inside the
    // extended scenes tab of a device with extended scenes; null before.
    panel_base* extended_panel() const { return extended_panel_; }
    void make_extended_panel();

    // Shows the active box's state in the controls.
    void apply_active();

    QCheckBox* active_box() const { return active_; }
    QLineEdit* level_edit() const { return level_edit_; }
    QLineEdit* first_edit() const { return first_; }
    QLineEdit* second_edit() const { return second_; }
    QLabel* first_label() const { return first_label_; }
    QLabel* second_label() const { return second_label_; }
    QLabel* kelvin_label() const { return unit_; }
    CPictureCtrl* swatch() const { return swatch_; }
    QToolButton* type_icon() const { return icon_; }
    // The picture the colour type icon shows.
    const shared_picture& type_picture() const { return type_picture_; }
    // The eleven controls the row enables and disables together.
    std::vector<QWidget*> control_list() const;

    // The pickers, replaceable so that a test answers them.
    std::function<std::optional<uint32_t>(QWidget*, int start_colour)> run_rgb_picker;
    std::function<std::optional<std::pair<double, double>>(QWidget*, std::pair<double, double> start)> run_xy_picker;

protected:
    // Scene rows are framed.
    void paintEvent(QPaintEvent* event) override;

private:
    DALIDT8_DeviceSettings* colour_settings(bool create) const;
    bool scenes_valid() const;
    void load_colour();
    void show_type_controls(uint8_t type, const DALIDT8_DeviceSettings* dt8);
    void rebuild_icon();
    void show_level(uint8_t level);
    uint8_t read_level() const;
    void show_remembered_colour();
    void update_swatch();
    bool store_colour(DALIDT8_DeviceSettings& dt8);
    void changed();
    void add_error(std::wstring text) const;
    std::vector<uint8_t> assigned() const;

    unsigned slot_;
    DT8_scenes_panel* scenes_;
    uint8_t type_ = dt8_colour_type::none;
    uint8_t remembered_level_ = 254;
    uint16_t x_ = 0xFFFF, y_ = 0xFFFF, mirek_ = 0xFFFF;
    dt8_colour_bytes rgbwaf_{};
    bool colour_remembered_ = false;
    shared_picture type_picture_;
    bool percent_ = true;
    bool extended_ = false;
    panel_base* extended_panel_ = nullptr;  // a child of the row

    QLabel* number_ = nullptr;
    QCheckBox* active_ = nullptr;
    QToolButton* icon_ = nullptr;
    QLineEdit* level_edit_ = nullptr;
    QLabel* percent_label_ = nullptr;
    QLabel* first_label_ = nullptr;
    QLineEdit* first_ = nullptr;
    QLabel* unit_ = nullptr;
    QLineEdit* second_ = nullptr;
    CPictureCtrl* swatch_ = nullptr;
    QLabel* second_label_ = nullptr;
};

// What the scenes panel needs from parts built elsewhere.
struct dt8_scenes_panel_hooks {
    // The extended scene functions of the device (the DALI-2 dimmer's
    // extended-scenes bank and switch): on or off, none when the bank is
    // not available.
    std::function<std::optional<bool>(BaseDeviceSettings*)> extended_scenes_state;
    // Stores the extended-scenes switch.
    std::function<void(BaseDeviceSettings*, bool on)> store_extended_scenes_switch;
    // A scene selects no extended function.
    std::function<void(BaseDeviceSettings*, unsigned scene)> clear_extended_function;
    // The default-scenes dialog: the chosen 16 scenes, none on Cancel.
    std::function<std::optional<std::array<scene_preset_entry, 16>>(QWidget*, std::shared_ptr<CDALIDevice>)>
        run_default_scenes_dialog;
    // The extended scene panel of a scene row inside the extended scenes tab
    // (sub-panel 37), made with the row as its parent (none: the rows have
    // no such panel), and the switch of its controls with the extended mode.
    std::function<panel_base*(CommonDeviceMainPage*, unsigned scene, QWidget* parent)> make_extended_scene_panel;
    std::function<void(panel_base*, bool on)> enable_extended_scene_panel;
};
dt8_scenes_panel_hooks& dt8_scenes_hooks();

class DT8_scenes_panel : public default_panel {
public:
    static constexpr int panel_id = 23;

    DT8_scenes_panel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void show(bool on) override;
    int get_subpage_id() const override { return panel_id; }

    DT8ScenePanel* row(unsigned scene) const { return rows_[scene % 16]; }
    // Another panel of the page switches a scene's row (scene modulo 16);
    // disabling clears its active box first.
    void set_scene_row_enabled(unsigned scene, bool enable);
    // A scene another function of the device holds is not available here.
    void set_scene_available(unsigned scene, bool available) { set_scene_row_enabled(scene & 0x0F, available); }

    // A row asks for a change of all rows (kind 0 percent mode, 1 active box
    // of the enabled rows, 2 colour type).
    void change_all_rows(int kind, int value);
    // The menu and the split button.
    bool import_scenes();
    bool export_scenes();
    void clear_levels();
    void clear_colours();
    void activate_all(bool on);
    void default_scenes();
    // The extended box was clicked (also run after a load).
    void extended_clicked();
    void apply_extended_mode();

    QCheckBox* extended_box() const { return extended_; }
    QToolButton* presets_button() const { return presets_; }
    int columns() const { return columns_; }
    // Inside the panel of sub-panel id 37 (the extended scenes tab).
    bool inside_extended_panel() const;

    // The file dialogs and message boxes, replaceable so that a test
    // answers them (a path, none on Cancel; the box's text and icon).
    std::function<std::optional<std::filesystem::path>(QWidget*, bool save)> choose_file;
    std::function<void(const std::wstring& text, unsigned icon)> show_message;

private:
    bool supports_extended() const;
    void layout_rows();
    // Stores the rows, runs the change and, when it changed the settings,
    // loads again and marks the panel modified.
    void change_settings(const std::function<bool()>& change);

    QGroupBox* box_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QToolButton* presets_ = nullptr;
    QCheckBox* extended_ = nullptr;
    info_hint_pic* info_ = nullptr;
    std::array<DT8ScenePanel*, 16> rows_{};  // children of the group box
    int columns_ = 0;
};

void register_dt8_scenes_panel();
