#pragma once
// The command of a DALI-1 sensor or input table: a value byte and a flag
// byte, shown as a command combo with a level edit and fade controls.
//
// Flag byte: bits 0-3 the fade index (fade rate for UP and DOWN, else fade
// time), bit 5 the value is a macro, bit 6 the value is a command code
// (clear: a direct arc power level; 255 the level MASK), bit 7 send with the
// fade index.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace sensor_command {

inline constexpr int dap_level = 999;
inline constexpr int dap_mask = 997;
inline constexpr int no_action = 32;
inline constexpr uint8_t fade_bit = 0x80;
inline constexpr uint8_t command_bit = 0x40;
inline constexpr uint8_t macro_bit = 0x20;

// The code lists of the light and temperature pages (999, 997, 0..8,
// 16..32), each ended by -1.
const std::vector<int>& light_codes();

}  // namespace sensor_command

// The light and temperature pages' command combo: 999, 997, codes 0..8 and
// 16..32 by the command texts, then with macros the macro entries.
void fill_sensor_command_combo(QComboBox* combo, bool with_macros);
// The selected item's code: item 0 -> 999, 1 -> 997, 2..10 -> 0..8,
// 11..27 -> 16..32, 28 on -> macro number item - 27 (also through macro,
// else 0 there); no selection -> -3.
int get_sensor_command_code(QComboBox* combo, int* macro = nullptr);
// Selects the item of a code of that list (none when the code is not in it);
// with macro the code is a macro number, item code + 27.
void select_sensor_command_code(QComboBox* combo, int code, bool macro);

namespace sensor_command {

// What a value and flag byte show.
struct shown {
    int code = dap_level;      // the combo's code (meaningless for a macro)
    uint8_t level = 0;         // the level of code 999
    bool fade = false;
    int fade_index = 0;
    std::optional<int> macro;  // the macro value (kind) when bit 5 is set
};
shown load(uint8_t value, uint8_t flags);

struct stored {
    uint8_t value = 0;
    uint8_t flags = 0;
};
// A command or level (not a macro): level is the arc power of code 999.
stored store(int code, uint8_t level, bool fade_checked, int rate_index, int time_index);

// An integer text as the pages read it: leading blanks, an optional sign,
// then the digits up to the first other character; none without a digit.
std::optional<long> parse_integer(const std::wstring& text);
// A decimal text with "," read as "."; none without a number.
std::optional<double> parse_decimal(const std::wstring& text);
// The level of a percent text (0..100 after limiting); none unless the
// whole text (blanks around it aside) is an integer, or with with_fraction
// a number with a decimal point ("12.5"), read in the C locale and taken
// to the nearest level.
std::optional<uint8_t> level_of_percent_text(const std::wstring& text, bool with_fraction = false);
std::wstring percent_text_of_level(uint8_t level);

}  // namespace sensor_command

// One command's controls: the command combo (the page's code list, then any
// macro entries), the level edit with "Lichtpegel:" and "%", the fade check
// box and the fade-rate and fade-time combos lying on top of each other.
class korrel_command_group : public QGroupBox {
public:
    korrel_command_group(const QString& title, std::vector<int> codes, QWidget* parent);

    // Macro entries behind the codes (the combo is refilled).
    // The macro entries after the codes; data, when given, is each entry's
    // item data.
    void set_macro_entries(const std::vector<std::wstring>& texts, std::vector<int> data = {});
    // The codes (refilled; the macro entries stay).
    void set_codes(std::vector<int> codes);
    // Names the commands as the DALI command table does ("RECALL MAX
    // LEVEL", "GOTO LAST ACTIVE LEVEL") instead of the pages' short command
    // texts, and refills; 999 and 997 keep their texts. There 32 is the
    // command of that number, not the pages' "no action".
    void use_dali_command_names();

    // Shows a command; a macro value is shown by entry (1-based) when
    // macro_entry gives one, else the combo shows no selection.
    void load(uint8_t value, uint8_t flags, std::function<int(int)> macro_entry = {});
    // The command as stored: nullopt with error text for a level that is no
    // number. A macro entry gives the macro entry (1-based) in macro.
    // Without a selection (a loaded code or macro number the list has no
    // entry for) selected is false and command holds the value and flag
    // byte as last loaded.
    struct result {
        sensor_command::stored command;
        int macro = 0;  // 1-based macro entry, 0: none
        bool selected = true;
    };
    std::optional<result> store(std::wstring& error) const;

    int selected_code(int* macro = nullptr) const;
    // Visibility and enabling by the selected code.
    void update_controls();
    void set_all_enabled(bool on);

    // A user's change: the combo, the check box or a fade combo.
    std::function<void()> changed;
    // The fade check box's caption for a command that sets a level, where a
    // page numbers its commands ("Fade Time (1)"); empty: "Fade Time".
    QString fade_time_caption;
    // A group whose command is sent without a fade setting: the fade check
    // box and combos never show.
    bool without_fade = false;
    // Levels shown with the decimals of the percent text (no "%"; 255 reads
    // "MASK") and read back as a decimal number, so that a level written
    // back unchanged stays the same level.
    bool decimal_level = false;
    // With decimal_level: the level is a number only as the whole text
    // ("50x", "12,7" or " 50" are none), so that a mistyped level is told
    // rather than sent as the number in front of the typing error.
    bool whole_text_level = false;
    // Without decimal_level: a typed level with a decimal point ("12.5") is
    // that percent too, although loaded levels show as whole percent.
    bool fraction_level = false;
    // The MASK level (value 255, the MASK entry or a level edit reading
    // "MASK") keeps the fade bit of a checked fade box, as every other
    // command of the group does (the corridor module, the ZERA corridor
    // tab); the other pages send MASK without it.
    bool fade_bit_on_mask = false;
    // With decimal_level: the text "MASK", which shows a level of 255 (a
    // list without the MASK entry loads 255 as a level), is stored as 255
    // again, so that a pair read from the sensor can be written back
    // unchanged. Off where 255 is no level to send (the corridor's power-on
    // command refuses it).
    bool mask_text_level = false;
    // A command the list does not hold is added with its command name and
    // shown, so that a store writes it back; 32 (no action) is not added,
    // except in a list named by the DALI command table, where 32 is a
    // command like any other.
    bool add_missing_codes = false;
    // Flag bit 5 marks a macro number only where the group offers macro
    // entries or its page reads the mark without offering any (the motion
    // page); elsewhere the value is a command or a level by bit 6 alone.
    bool reads_macro_flag = false;

    QComboBox* command = nullptr;
    QLabel* level_label = nullptr;
    QLineEdit* level = nullptr;
    QLabel* percent_label = nullptr;
    QCheckBox* fade = nullptr;
    QComboBox* fade_rate = nullptr;
    QComboBox* fade_time = nullptr;

private:
    void refill();
    bool listed(int code) const;
    std::vector<int> codes_;
    std::vector<int> added_codes_;
    bool dali_names_ = false;
    std::vector<std::wstring> macros_;
    std::vector<int> macro_data_;
    sensor_command::stored loaded_;
    bool loading_ = false;
};
