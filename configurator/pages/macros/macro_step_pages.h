#pragma once
// The step editors, one class per macro type (17/18 and 29/30 share one).
// Most are byte-field pages: their layout is the table of fields in
// simple_pages.cpp; the others keep a list or a model of their own.

#include <QColor>
#include <QDialog>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "configurator/pages/macros/macro_codecs.h"
#include "configurator/pages/macros/macro_page.h"
#include "configurator/ui/window_notice.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CPictureCtrl;
class QSlider;
class QTreeWidget;
class enh_text_hint_pic;
class time_delay_selection_pane;

// ---- Byte-field pages ----
class MacroGoHomePage : public byte_field_page {
public:
    explicit MacroGoHomePage(QWidget* parent);
};

class MacroSeqScenesPage : public byte_field_page {
public:
    explicit MacroSeqScenesPage(QWidget* parent);
    // The checked scenes 0..7 (low) or 8..15.
    uint8_t get_scene_bits(bool low_half) const;
    void set_scene_bits(uint16_t mask);
    // "gemeinsame Szenenliste verwenden" and "umgekehrte Richtung" follow the flag.
    void update_option_boxes();
    bool options_enabled = true;
};

class MacroDALIResetPage : public byte_field_page {
public:
    explicit MacroDALIResetPage(QWidget* parent);
};

class MacroEPowerPage : public byte_field_page {
public:
    explicit MacroEPowerPage(QWidget* parent);
    bool is_fixed_level_selected() const;
    void select_power_on_mode(int control_id);
    // The level edit as the nearest arc power level; none when its text is
    // no number. Not a whole percent read as `_wtoi` reads it: that turns a
    // text that is no number into 0 % (the lamp off at power-on) and cuts
    // 0.5 % to 0; the hosts refuse such a text instead (input_error).
    std::optional<uint8_t> get_level() const;
    std::wstring input_error() const override;
};

class MacroPCAPage : public byte_field_page {
public:
    explicit MacroPCAPage(QWidget* parent);
};

class MacroSeqAddrPage : public byte_field_page {
public:
    explicit MacroSeqAddrPage(QWidget* parent);
};

class MacroDynScenesPage : public byte_field_page {
public:
    explicit MacroDynScenesPage(QWidget* parent);
    // Fills the four fade time and scene lists; no step is shown yet.
    void OnInitDialog();
    // The delay edit of step 0..3 as a number (255 for larger ones; 0 past step 3).
    int get_step_delay(int step) const;
    void set_step_delay(int step, int value);
    // A delay edit that holds neither nothing nor a whole number 0..255.
    std::wstring input_error() const override;
};

class MacroSwitchOnPage : public byte_field_page {
public:
    explicit MacroSwitchOnPage(QWidget* parent);
    // A Max Level typed outside 0..255 is refused.
    std::wstring input_error() const override;
};

class MacroSwitchOffPage : public byte_field_page {
public:
    explicit MacroSwitchOffPage(QWidget* parent);
};

class MacroDimmUpPage : public byte_field_page {
public:
    explicit MacroDimmUpPage(QWidget* parent);
    // The fade rate goes back to its first entry; the level keeps its text.
    void reset_controls() override;
    // A Max Level typed outside 0..255 is refused.
    std::wstring input_error() const override;
};

class MacroMemorySceneXPage : public byte_field_page {
public:
    explicit MacroMemorySceneXPage(QWidget* parent);
};

class MacroSaveDAPAsScenePage : public byte_field_page {
public:
    explicit MacroSaveDAPAsScenePage(QWidget* parent);
};

class MacroRGBPlusMinusPage : public byte_field_page {
public:
    MacroRGBPlusMinusPage(QWidget* parent, int macro_type);
};
// The block of a new step of types 29 and 30 is the catalogue's
// init_rgb_plus_minus_parameters (catalogue/names.h).

// ---- Colour pages ----
class MacroWarmerPage : public macro_step_page {
public:
    MacroWarmerPage(QWidget* parent, int macro_type, bool warmer, bool show_limit);
    // Built with no choice given it is the warmer step (type 17), its limit
    // hidden.
    explicit MacroWarmerPage(QWidget* parent = nullptr) : MacroWarmerPage(parent, 17, true, false) {}
    // The step keeps whatever bytes its host holds.
    void load_parameters(const std::vector<uint8_t>&) override {}
    void store_parameters(std::vector<uint8_t>&) override {}
    // Keeps the choice and posts the page the notice (WM_USER+130) on
    // which the limit edit and its label are shown or hidden.
    void set_limit_visible(bool visible);
    static constexpr int limit_visibility_notice = 1024 + 130;
    bool warmer() const { return warmer_; }
    // Speed index, and with the limit shown its mirek high and low byte.
    int parameter_length() const override { return show_limit_ ? 3 : 1; }
    void load_parameter_words(const std::vector<int32_t>& words, int position) override;
    void store_parameter_words(std::vector<int32_t>& words, int position) override;
    void reset_controls() override;
    // The limit entry as mirek; the edit is corrected where it lies outside
    // 1000..10000 K or is no number.
    int limit_mirek();

protected:
    bool event(QEvent* e) override;

private:
    // The handler of the notice: edit 1565 and label 1795 follow the choice.
    void show_limit_controls();
    bool warmer_;
    bool show_limit_;
    // The mirek the step was loaded with and the kelvin text shown for it:
    // stored again untouched, the step keeps its mirek (the shown kelvin is
    // cut, the stored mirek rounded, and the two need not meet again).
    std::optional<std::pair<QString, int>> loaded_limit_;
};

// One RGB channel entry: text after the number, 255 or a negative value
// is MASK (255); above 255 it is 254; an empty text is 0. corrected: the
// edit is to show the value's own text ("MASK", "254") instead of what was
// typed.
struct rgb_channel_entry {
    int value = 0;
    bool shows_mask = false;
    bool corrected = false;
};
rgb_channel_entry parse_rgb_channel(const QString& text);

class MacroSendRGBPage : public macro_step_page {
public:
    explicit MacroSendRGBPage(QWidget* parent);
    int parameter_length() const override { return 3; }
    void load_parameters(const std::vector<uint8_t>& bytes) override;
    void store_parameters(std::vector<uint8_t>& bytes) override;

private:
    void channel_edited(int channel);
    void show_channel(int channel, int value, bool write_text = true);
    std::array<QLineEdit*, 3> edits_{};   // red, green, blue
    std::array<QSlider*, 3> sliders_{};
    std::array<int, 3> values_{};
    CPictureCtrl* swatch_ = nullptr;
    bool writing_ = false;
};

class MacroSendTcPage : public macro_step_page {
public:
    explicit MacroSendTcPage(QWidget* parent);
    int parameter_length() const override { return 2; }
    void load_parameters(const std::vector<uint8_t>& bytes) override;
    void store_parameters(std::vector<uint8_t>& bytes) override;

private:
    QSlider* slider_ = nullptr;
    QLineEdit* edit_ = nullptr;
    bool writing_ = false;
    // The kelvin shown for the loaded mirek, and that mirek (kept when the
    // step is stored again untouched).
    std::optional<std::pair<int, int>> loaded_tc_;
};

// Three decimals, as the step pages show a coordinate.
QString macro_xy_coordinate_text(uint16_t value);

class MacroSendXYPage : public macro_step_page {
public:
    explicit MacroSendXYPage(QWidget* parent);
    int parameter_length() const override { return 4; }
    void load_parameters(const std::vector<uint8_t>& bytes) override;
    void store_parameters(std::vector<uint8_t>& bytes) override;

    // The swatch's colour; none outside the chromaticity area or for MASK.
    std::optional<QColor> swatch_colour() const { return swatch_colour_; }

private:
    void update_swatch();
    QLineEdit* x_ = nullptr;
    QLineEdit* y_ = nullptr;
    CPictureCtrl* swatch_ = nullptr;
    std::optional<QColor> swatch_colour_;
};

// ---- Dynamic scenes ----
class MacroDynScenes16Page : public macro_step_page {
public:
    explicit MacroDynScenes16Page(QWidget* parent);
    // Fills the sixteen fade time and scene lists and clears every step.
    void OnInitDialog();
    void load_parameters(const std::vector<uint8_t>& bytes) override;
    void store_parameters(std::vector<uint8_t>& bytes) override;
    void clear_step(int step);
    void enable_step(int step);
    // Shows 33 step bytes in the controls (the parameter bytes and the
    // parameter words alike); fewer bytes change nothing.
    void show_parameter_bytes(const std::vector<uint8_t>& bytes);
    int parameter_length() const override { return 33; }
    // The 33 bytes from word position + 3 on, shown as show_parameter_bytes
    // shows them.
    void load_parameter_words(const std::vector<int32_t>& words, int position) override;
    // The second word of an unused step keeps what it held.
    void store_parameter_words(std::vector<int32_t>& words, int position) override;

    struct step_controls {
        QCheckBox* used = nullptr;
        QLineEdit* delay = nullptr;
        QComboBox* fade = nullptr;
        QComboBox* scene = nullptr;
    };
    const step_controls& step(int n) const { return steps_[n]; }

private:
    std::array<step_controls, 16> steps_{};
    QCheckBox* repeat_ = nullptr;
};

class MacroDynScenesNewPage : public macro_step_page {
public:
    // The add request of the step dialogs: lparam = fade/scene << 8 | delay.
    static constexpr int add_step_message = 1183;
    // The add request as the step dialog sends it; the page answers in
    // result: 0 the step was taken, 1 all sixteen steps are used.
    struct add_step_notice : window_notice {
        add_step_notice(uint8_t delay, uint8_t fade_scene)
            : window_notice(add_step_message, 0, intptr_t{fade_scene} << 8 | delay)
        {
        }
        int result = 0;
    };

    explicit MacroDynScenesNewPage(QWidget* parent);
    void load_parameters(const std::vector<uint8_t>& bytes) override;
    void store_parameters(std::vector<uint8_t>& bytes) override;
    void set_option_mask(const macro_options& options) override;
    void apply_options();

    // What the add dialog sends for every step; false (and the message
    // "Max scene number is reached.") with all sixteen used.
    bool add_step(uint8_t delay, uint8_t fade_scene);
    // Exchanges two steps' bytes and seconds and tells the parent.
    void swap_steps(int a, int b);
    // Moves every used step (with its seconds) to the first free place
    // before it, keeping the order; the places left are unused.
    void compact_steps();
    // The buttons' actions on the selected rows.
    void move_selected_up();
    void move_selected_down();
    void delete_selected();
    void edit_selected();
    void select_rows(const std::vector<int>& rows);
    std::vector<int> selected_rows() const;

    const dynamic_scene_list& steps() const { return list_; }
    QTreeWidget* list() const { return rows_; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The stop boxes the options offer, with their captions; the others
    // hidden.
    void layout_option_controls();
    // Stacks the shown option controls with layout_control_column in the
    // room right of the list: from its right edge + 7 to the page's width
    // - 7, as high as the list.
    void place_option_controls();
    void fit_box_width(QCheckBox* box);
    void rebuild_rows();
    void show_step(int step);
    // The fade column of a step: its fade text while "Fade Time senden" is
    // checked, else "-".
    QString fade_column_text(int step) const;
    // The columns' shares of the list's client width.
    void size_columns();
    void update_buttons();
    void options_clicked();
    void notify_parent();
    uint8_t stop_byte() const;

    dynamic_scene_list list_;
    QTreeWidget* rows_ = nullptr;
    QWidget* option_area_ = nullptr;
    QLabel* unit_label_ = nullptr;
    QComboBox* unit_ = nullptr;
    QCheckBox* repeat_ = nullptr;
    QCheckBox* send_fade_ = nullptr;
    std::vector<std::pair<stop_condition, QCheckBox*>> stops_;
    std::map<int, QCheckBox*> stop_boxes_;  // by option bit
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
};

// Add (mode 0: every OK sends the step to the page and the dialog stays)
// or edit (mode 1: OK closes) one step of the dynamic scene list.
class DynSceneEditDialog : public QDialog {
public:
    DynSceneEditDialog(QWidget* page, int mode, uint8_t delay, uint8_t fade_scene, uint8_t options_byte);
    uint8_t delay_byte() const { return delay_; }
    uint8_t fade_scene_byte() const { return fade_scene_; }
    // OK: false when the delay is refused (the dialog stays, nothing changed).
    bool take_values();

    QLineEdit* delay_edit() const { return delay_edit_; }
    QComboBox* fade_list() const { return fade_; }
    QComboBox* scene_list() const { return scene_; }
    QPushButton* ok_button() const { return ok_; }

protected:
    DynSceneEditDialog(QWidget* page, int mode, uint8_t delay, uint8_t fade_scene, uint8_t options_byte,
                       bool with_time_lists);
    void build(bool with_time_lists);
    virtual bool read_delay();
    uint8_t fade_scene_from_lists() const;
    void ok_clicked();

    QWidget* page_;
    int mode_;
    uint8_t delay_;
    uint8_t fade_scene_;
    uint8_t options_;
    QLineEdit* delay_edit_ = nullptr;
    QComboBox* fade_ = nullptr;
    QComboBox* scene_ = nullptr;
    QPushButton* ok_ = nullptr;
    QWidget* time_row_ = nullptr;
};

// The same with the delay as hours, minutes and seconds in the delay
// code's resolution.
class DynSceneEditDialog_nld : public DynSceneEditDialog {
public:
    DynSceneEditDialog_nld(QWidget* page, int mode, uint8_t delay, uint8_t fade_scene, uint8_t options_byte);
    void update_time_lists(int total_seconds);
    int total_seconds() const;
    QComboBox* hours() const { return hours_; }
    QComboBox* minutes() const { return minutes_; }
    QComboBox* seconds() const { return seconds_; }

protected:
    bool read_delay() override;

private:
    // The minutes list of the total's lists ("%dmin", or "0min" alone).
    void fill_minutes_list(const delay_time_lists& lists);

    QComboBox* hours_ = nullptr;
    QComboBox* minutes_ = nullptr;
    QComboBox* seconds_ = nullptr;
    bool refilling_ = false;
};

// ---- Command lists ----
class macro_command_list;

// Type 8: entries of 4 bytes (5 with a delay) and an end byte.
class MacroCustomCommandsPage : public macro_step_page {
public:
    explicit MacroCustomCommandsPage(QWidget* parent);
    // "wiederholen" disabled, and hidden on the device pages' macro forms.
    void OnInitDialog();
    void load_parameters(const std::vector<uint8_t>& bytes) override;
    void store_parameters(std::vector<uint8_t>& bytes) override;
    void set_memory_size(int bytes) { memory_size_ = bytes; }
    int memory_size() const { return memory_size_; }
    void set_entry_format(bool five_byte_entries);
    // The hosts that keep one byte per word; the used count goes to word 2.
    void store_parameter_words(std::vector<int32_t>& words, int position) override;
    void load_parameter_words(const std::vector<int32_t>& words, int position) override;
    macro_command_list* commands() const { return list_; }
    // "wiederholen": disabled at first; hidden on the device pages' macro
    // forms (hosts other than the macro edit popup).
    QCheckBox* repeat_box() const { return repeat_; }

protected:
    void hideEvent(QHideEvent* e) override;

private:
    int memory_size_ = 96;
    bool five_byte_ = false;
    macro_command_list* list_ = nullptr;
    QCheckBox* repeat_ = nullptr;
};

// Type 25: 5-byte records, the last flagged, then the stop byte.
class MacroCustomCommands2Page : public macro_step_page {
public:
    explicit MacroCustomCommands2Page(QWidget* parent);
    // "wiederholen" hidden, the page sized for its host, the check boxes
    // widened to their texts, then update_layout.
    void OnInitDialog();
    void load_parameters(const std::vector<uint8_t>& bytes) override;
    void store_parameters(std::vector<uint8_t>& bytes) override;
    void set_option_mask(const macro_options& options) override;
    void update_layout();
    // The records without repeat flag and stop byte; false when the list
    // is empty or holds more than 50 commands.
    bool get_command_list_bytes(std::vector<uint8_t>& out) const;
    macro_command_list* commands() const { return list_; }
    QCheckBox* repeat_box() const { return repeat_; }
    QCheckBox* stop_box(int option_bit) const;
    // The sequencer's sequence panel hosts the page: every change the user
    // makes to the list or the repeat box is told to it (notice 1175, 230).
    // Also sizes the page for it. The panel says so itself: its class lies
    // in a library above this one, which the page may not test for.
    void set_parent_is_sequence_panel(bool on);

protected:
    void hideEvent(QHideEvent* e) override;

private:
    void notify_parent();
    // The page's size from its host: in the macro popup 65 x 20 times the
    // letter "Q" of the shared GUI font, in the sequence panel 20 times 1.5
    // of its height high; in any other parent that parent's size less 10 px.
    void size_for_host();
    bool parent_is_sequence_panel_ = false;
    macro_command_list* list_ = nullptr;
    QCheckBox* repeat_ = nullptr;
    std::vector<std::pair<int, QCheckBox*>> stop_controls_;  // 1371, 1372, 1373
    std::vector<stop_condition> offered_;
};

// ---- Delayed switch-off ----
class MacroDelayedOffPage : public macro_step_page {
public:
    explicit MacroDelayedOffPage(QWidget* parent);
    // The information icon shown in the top right corner, then update_layout.
    void OnInitDialog();
    void load_parameters(const std::vector<uint8_t>& bytes) override;
    void store_parameters(std::vector<uint8_t>& bytes) override;
    void set_option_mask(const macro_options& options) override;
    void update_layout();

    QLineEdit* level_edit() const { return level_; }
    QLineEdit* delay_edit() const { return delay_; }
    // The delay code's pane, made when seconds mode is first needed.
    time_delay_selection_pane* delay_pane() const { return delay_pane_; }
    enh_text_hint_pic* information_icon() const { return info_; }

private:
    QLineEdit* level_ = nullptr;
    QLineEdit* delay_ = nullptr;
    QLabel* delay_unit_ = nullptr;
    QWidget* delay_place_ = nullptr;
    // A child widget: the page owns and destroys it, so it is held by a
    // plain pointer, made on first need.
    time_delay_selection_pane* delay_pane_ = nullptr;
    enh_text_hint_pic* info_ = nullptr;
    QCheckBox* stop_scene_ = nullptr;    // 1372
    QCheckBox* stop_command_ = nullptr;  // 1373
    QWidget* stop_room_ = nullptr;
    std::vector<stop_condition> offered_;
    void place_stop_boxes();
};

