#pragma once
// The BT40 layout editor: the panel every layout tab of the BT40 page shows.
// It edits one layout of the page's edit copy button by button (number,
// start layout, geometry, link or function with destinations, commands X
// and Y with level, group, fade or macro, the function's parameters) and
// adds and deletes buttons inside the layout's 240-byte image. It never
// talks to the bus: the page reads and writes the layout.
//
// The command values and the geometry follow the rules in bt40_button.

#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "configurator/pages/bt40_touch/bt40_layout.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/sensor_input/shared/macro_settings.h"

class DALITouchBT40Properties;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace bt40_button {

// A command entry of the command combos: a code of the list, or a macro.
inline constexpr int macro_entry = 0x10000;
inline constexpr int level_entry = 999, mask_entry = 997, no_action = 32, add_to_group = 3000,
                     remove_from_group = 3001;

// A command as the editor shows it.
struct command_choice {
    int entry = no_action;  // a listed code, or macro_entry + number
    int group = 0;          // for ADD TO GROUP and REMOVE FROM GROUP
    uint8_t level = 0;      // arc power, for level_entry
    bool fade = false;
    int fade_index = 0;
};
command_choice decode_command(uint8_t value, uint8_t flags);
// value and flags of a choice; level_text is parsed for level_entry. A text
// that is no number gives none: the store refuses it rather than send MASK
// (255), which would leave the light as it is where a level was asked for.
std::optional<std::pair<uint8_t, uint8_t>> encode_command(const command_choice& c, const std::wstring& level_text);
bool sets_level(int entry);  // GOTO SCENE 0..15 and the level entry: fade time
bool uses_rate(int entry);   // UP and DOWN: fade rate

// One edge from a centre and a size in percent; none when the edge and the
// size do not fit into 0..100.
std::optional<int> edge_from_centre(int centre, int size);
// The staircase delay byte of minutes and the 5-second index, and back.
uint8_t staircase_code(int minutes, int seconds_index);
std::pair<int, int> staircase_parts(uint8_t code);

// The command list lengths of the macro editor, by macro number.
bt40_layout::macro_length_rule macro_lengths();

}  // namespace bt40_button

// The panel's user-defined command lists: five-byte entries in the
// 240 bytes of a layout image, for both macro forms.
void bt40_prepare_macro_forms(CMacroSettings& macros);
// The command list a macro form's editor holds for the kind, for both
// panels' stores; none when it does not fit the macro block, so that the
// store is refused as too big rather than write the macro without its list.
std::optional<std::vector<uint8_t>> bt40_read_macro(CMacroSettings& macros, int form, int kind);

class DALITouchBT40LayoutPanel : public panel_base {
public:
    static constexpr int panel_id = 26002;
    static constexpr int dialog_id = 290;
    DALITouchBT40LayoutPanel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int) override { load_button(); }
    bool store_to_settings(int) override { return store_button(false); }
    void disable_controls() override;
    void enable_controls() override;

    void attach_selectors(const std::shared_ptr<CDALINetwork>& network);
    // Refills the function combo by the device's features.
    void fill_function_combo();
    void load_button();
    // Writes the controls into the edit copy; with only_button the layout's
    // number and start layout are left alone. False after an error box.
    bool store_button(bool only_button);
    void add_button();
    void delete_button();
    // The user agreed to move the layout's picture to its new number.
    bool copy_picture() const { return copy_picture_; }
    int current_button() const { return current_button_; }
    // The current button's rectangle from the edits, for the preview.
    struct rect {
        double left = 0, top = 0, width = 0, height = 0;
    };
    rect button_rect() const;
    int selected_function() const;
    bool link_checked() const;

    // Header.
    QCheckBox* start_layout = nullptr;  // 1580
    QLabel* button_count = nullptr;     // 1759
    QLineEdit* number = nullptr;        // 1565
    QPushButton* add = nullptr;         // 1758
    QPushButton* remove = nullptr;      // 1760
    QTabBar* buttons = nullptr;         // 1736
    // Geometry.
    QLineEdit* centre_x = nullptr;  // 1567
    QLineEdit* centre_y = nullptr;  // 1568
    QLineEdit* width = nullptr;     // 1569
    QLineEdit* height = nullptr;    // 1570
    QRadioButton* link = nullptr;       // 1753
    QRadioButton* function = nullptr;   // 1754
    QComboBox* link_target = nullptr;   // 1599
    QComboBox* functions = nullptr;     // 1103
    std::array<QComboBox*, 3> destination_kind{};
    std::array<QComboBox*, 3> destination_number{};
    std::array<QCheckBox*, 3> destination_switch{};  // 1581..1583
    struct command_controls {
        QGroupBox* box = nullptr;
        QComboBox* command = nullptr;
        QLabel* level_label = nullptr;
        QLineEdit* level = nullptr;
        QLabel* level_unit = nullptr;
        QComboBox* group = nullptr;
        QCheckBox* fade = nullptr;
        QComboBox* fade_rate = nullptr;
        QComboBox* fade_time = nullptr;
    };
    command_controls x, y;
    QLabel* delay_label = nullptr;
    QComboBox* delay_minutes = nullptr;  // 1232
    QComboBox* delay_seconds = nullptr;  // 1123
    QLabel* rotation_label = nullptr;
    QComboBox* rotation = nullptr;  // 1126
    std::array<QLabel*, 5> parameter_label{};
    std::array<QComboBox*, 5> parameter{};  // 1113..1117
    QLabel* thumb_picture = nullptr;        // 2684
    QTabBar* macro_tabs = nullptr;          // 1193
    CMacroSettings macros;

private:
    // Template 290 with its controls and their handlers (called by the constructor).
    void OnInitDialog();
    DALITouchBT40Properties* page() const;
    bool feature(int n) const;
    void changed();
    // The record and position of button tab t of the layout in slot s.
    struct place {
        int slot = -1;
        size_t position = 0;
    };
    place place_of(int button) const;
    void rebuild_button_tabs(size_t count);
    void fill_command_combos();
    void refresh_command_area();
    void refresh_parameter_controls();
    void refresh_command_controls();
    void show_command(command_controls& c, uint8_t value, uint8_t flags, int form, const layout_record& r, size_t at,
                      bool y);
    int entry_of(const command_controls& c) const;
    void set_groups_visible(bool function_group);
    void fit();

    int current_button_ = -1;
    bool loading_ = false;
    // The loaded information text has a type the panel does not offer: the
    // type combo shows no entry (and stores type 0) until one is chosen.
    bool info_type_unlisted_ = false;
    bool copy_picture_ = false;
    std::array<dali_address_selector, 3> selectors_;
    QWidget* header_ = nullptr;
    QWidget* button_group_ = nullptr;
    QWidget* function_group_ = nullptr;
    QGroupBox* destinations_ = nullptr;
    QWidget* macro_area_ = nullptr;
};
