#pragma once
// What every macro step editor shares: the contract its hosts call
// (`BaseMacroSubpageInterface`), the page widget with its controls by
// dialog item id, the byte-field binding most pages are made of, and the
// one table of macro types from which `create_macro_page` and the macro
// edit popup make pages.

#include <QLayoutItem>
#include <QRect>
#include <QWidget>

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/macros/macro_codecs.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QString;

// The room of controls placed by hand in a page's layout: each time the
// layout gives it its place (the controls it is placed after have theirs by
// then), the controls are stacked anew, whether the page is shown yet or
// not.
class option_room : public QWidgetItem {
public:
    option_room(QWidget* area, std::function<void()> placed) : QWidgetItem(area), placed_(std::move(placed)) {}
    void setGeometry(const QRect& rect) override
    {
        QWidgetItem::setGeometry(rect);
        if (placed_) placed_();
    }

private:
    std::function<void()> placed_;
};

class BaseMacroSubpageInterface {
public:
    virtual ~BaseMacroSubpageInterface() = default;
    // Shows the step's bytes; a vector too short for a field leaves that
    // field in its empty look, never an error.
    virtual void load_parameters(const std::vector<uint8_t>& bytes) = 0;
    // Resizes to the page's length and writes every byte from the controls.
    virtual void store_parameters(std::vector<uint8_t>& bytes) = 0;
    virtual void show(bool visible) = 0;
};

// A step editor: a child widget whose controls are found by their dialog
// item ids.
class macro_step_page : public QWidget, public BaseMacroSubpageInterface {
public:
    macro_step_page(QWidget* parent, int macro_type, int dialog_id);

    int macro_type() const { return macro_type_; }
    int dialog_id() const { return dialog_id_; }
    void show(bool visible) override { setVisible(visible); }

    // The host's option mask (types 25, 26 and 28 read it); the page
    // re-lays out its optional controls.
    virtual void set_option_mask(const macro_options& options) { options_ = options; }
    const macro_options& option_mask() const { return options_; }

    // The hosts that keep a step as one byte value per 32-bit word, from
    // word position + 3: the same bytes as load_parameters and
    // store_parameters, over the page's length (0: the page has no word form).
    virtual int parameter_length() const { return 0; }
    virtual void load_parameter_words(const std::vector<int32_t>& words, int position);
    virtual void store_parameter_words(std::vector<int32_t>& words, int position);
    // The look of a new step.
    virtual void reset_controls() { load_parameters({}); }
    // Why the controls cannot be stored as they stand (a message for the
    // user); empty when they can. A host asks before it stores the step and
    // refuses the store with this message.
    virtual std::wstring input_error() const { return {}; }

    // The control of a dialog item id; null when the page has none.
    QWidget* control(int id) const;
    // At least the page's dialog size (in dialog units of its font) where it
    // has one; the layout's own size where that is larger.
    QSize sizeHint() const override;

    // Messages of the page (the program's message box unless a test
    // answers them).
    std::function<int(const std::wstring& text, unsigned type)> tell;
    template <class T>
    T* control_as(int id) const
    {
        return dynamic_cast<T*>(control(id));
    }

protected:
    // Registers the control under its id (kept as property "dlg_item_id").
    template <class T>
    T* add_control(int id, T* widget)
    {
        register_control(id, widget);
        return widget;
    }
    void register_control(int id, QWidget* widget);
    // Called for each control as it is registered.
    virtual void control_registered(int /*id*/, QWidget* /*widget*/) {}

    // Rows of the page's grid: a label (id 0: none) and its control.
    QCheckBox* add_check_row(int id, const QString& text);
    QRadioButton* add_radio_row(int id, const QString& text);
    QComboBox* add_combo_row(int label_id, const QString& label, int id);
    // The unit label after the edit has the id unit_id (0: none).
    QLineEdit* add_edit_row(int label_id, const QString& label, int id, const QString& unit = {}, int unit_id = 0);
    // A widget over the grid's whole width.
    void add_wide_row(QWidget* widget);
    QGridLayout* grid();
    // The page's dialog size in dialog units (width, height).
    void set_dialog_size(int width, int height) { dialog_size_ = QSize(width, height); }

    macro_options options_;

private:
    int macro_type_;
    int dialog_id_;
    QSize dialog_size_;
    std::map<int, QWidget*> controls_;
};

// A level typed as a percentage (C locale, limited to 0..100) as the
// nearest arc power level; none when the text is no number.
std::optional<uint8_t> percent_text_level(const QString& text);

// ---- Byte fields: one descriptor per value a page keeps in its bytes ----
enum class byte_field_kind {
    check,          // a check box: the masked bits set when checked
    combo_index,    // a list's selection index in the masked bits
    combo_data,     // a list's item data in the masked bits
    radio,          // radio buttons, each with the bits it stores
    percent_edit,   // an arc power level shown as percent text (255 "MASK")
    number_edit,    // a whole number, limited to the field
};

struct radio_choice {
    int control = 0;
    uint8_t stored = 0;  // the bits it stores
    uint8_t test = 0;    // chosen on load when these bits are set; 0: the fallback
};

struct byte_field {
    int offset = 0;
    uint8_t mask = 0xFF;
    int control = 0;
    byte_field_kind kind = byte_field_kind::check;
    // Bytes the vector needs for the field to load; 0: offset + 1.
    int needs = 0;
    // Shown when the vector is too short: -1 the empty look, -2 keeps the
    // control as it is, otherwise that value.
    int when_short = -1;
    // Stored when the control holds nothing usable (no selection, no number).
    int when_unset = 0;
    // Number edits: a number of one byte (0..255) is stored as it is; a
    // larger one as this, a negative one as 0. Below 0: every number keeps
    // its low byte.
    int limit = 255;
    std::vector<radio_choice> choices;
    // For hosts that keep one value per word: the edit's whole number,
    // not reduced to the field.
    bool word_keeps_number = false;
    // Number edits read as the integer in front of the text ("12abc" is 12,
    // a text without digits 0) rather than only as a whole number.
    bool leading_number = false;
    // Controls enabled exactly while this check box is checked.
    std::vector<int> enables;
};

// A page made only of byte fields over a fixed length.
class byte_field_page : public macro_step_page {
public:
    byte_field_page(QWidget* parent, int macro_type, int dialog_id, int length, std::vector<byte_field> fields);

    void load_parameters(const std::vector<uint8_t>& bytes) override;
    void store_parameters(std::vector<uint8_t>& bytes) override;

    int parameter_length() const override { return length_; }
    void store_parameter_words(std::vector<int32_t>& words, int position) override;
    // The look of a new page (the values the hosts reset to).
    void reset_controls() override;
    void set_reset_values(std::vector<uint8_t> bytes) { reset_values_ = std::move(bytes); }

    const std::vector<byte_field>& fields() const { return fields_; }
    int length() const { return length_; }

protected:
    void update_enabled_state();
    // A check box that enables other controls re-runs the enabled state on
    // every change of its state (a click above all).
    void control_registered(int id, QWidget* widget) override;

private:
    void show_field(const byte_field& f, int value);
    void clear_field(const byte_field& f);
    // The field's value from its control; nullopt when it holds nothing.
    int field_value(const byte_field& f, bool for_words) const;

    int length_;
    std::vector<byte_field> fields_;
    std::vector<uint8_t> reset_values_;
};

// ---- The macro types ----
struct macro_type_entry {
    int type;
    int dialog_id;
    std::function<macro_step_page*(QWidget* parent)> make;
};
// Types 1..30 that have a page, each once.
const std::vector<macro_type_entry>& macro_type_table();
const macro_type_entry* find_macro_type(int macro_type);
// True for the types with an editor (every type 0..30 but 0, 2, 10, 11,
// 23, 24); type 12 has none the less no page.
bool macro_type_has_editor(int macro_type);

// A new page of the type, a child of the parent (hidden; the host shows it);
// empty for types without a page. The pointer owns the page until the
// parent deletes it first.
// The page with the theme's dialog texture when the program is themed, as
// the editor pages of the macro hosts are shown.
std::shared_ptr<macro_step_page> make_themed_macro_step_page(int macro_type, QWidget* parent);
std::shared_ptr<BaseMacroSubpageInterface> create_macro_page(const int& macro_type, QWidget* parent);
// The same page as its widget.
std::shared_ptr<macro_step_page> make_macro_step_page(int macro_type, QWidget* parent);

// The combo holds the one entry; the selection stays on it when the
// selected item data was the entry's.
void fill_combo_single_item(QComboBox* combo, const QString& text, int item_data);

// ---- Texts of the string table formatted with numbers and names ----

// The text of the id in the program's language, empty when it has none.
std::wstring load_string_table_text(int string_id);

// One value a string-table text is formatted with.
using text_argument = std::variant<long long, unsigned long long, double, std::wstring>;

// The text formatted by printf rules (flags, width, precision, the
// conversions d i u o x X c s f e g and %%). The texts may come from the
// language file beside the program: a conversion is filled from the
// argument actually given (a number for %s is written as a number, a name
// for %d as the name), one without an argument is left out, and %n writes
// nothing, so that no text can read or write past what the caller passed.
std::wstring format_text_arguments(std::wstring_view format, const std::vector<text_argument>& arguments);

// A UTF-8 name as an argument.
text_argument utf8_text_argument(std::string_view text);

namespace text_argument_detail {
template <class T>
text_argument make(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return static_cast<long long>(value);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return static_cast<long long>(value);
    else if constexpr (std::is_integral_v<T>)
        return static_cast<unsigned long long>(value);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<long long>(value);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<double>(value);
    else if constexpr (std::is_pointer_v<T>) {
        // A null name is an empty one.
        if (!value) return std::wstring();
        if constexpr (std::is_convertible_v<T, std::wstring_view>)
            return std::wstring(std::wstring_view(value));
        else
            return utf8_text_argument(std::string_view(value));
    } else if constexpr (std::is_convertible_v<const T&, std::wstring_view>)
        return std::wstring(std::wstring_view(value));
    else
        return utf8_text_argument(std::string_view(value));
}
}  // namespace text_argument_detail

// The string of the id formatted with the arguments by printf rules (as
// format_text_arguments); an id without a string leaves the result empty.
template <class... Args>
void format_resource_string(std::wstring& result, int string_id, const Args&... arguments)
{
    result = format_text_arguments(load_string_table_text(string_id), {text_argument_detail::make(arguments)...});
}
