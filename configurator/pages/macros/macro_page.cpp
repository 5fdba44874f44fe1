/*
 * Gives macro step editors their common machinery: a hidden page widget that finds its controls by
 * dialog id, a page driven by field descriptors, the table that makes a page from a type number,
 * and a printf-like formatter for string-table texts. On loading, each descriptor cuts its bits
 * out of a byte and shows them in its control; storing runs the same way back into a zeroed
 * vector. Descriptors refer to controls by id only, so a page has to register its controls before
 * it is loaded or stored. The word forms wrap the byte forms and put the parameters three words
 * after the step's position.
 */
#include "configurator/pages/macros/macro_page.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"

namespace {

// The font of a step page's template: "Segoe UI" 9 for the delayed
// switch-off, "Tahoma" 8 for the command, switching, scene and colour
// steps; the other templates keep the host's dialog font.
dialog_template step_page_template(int dialog_id)
{
    switch (dialog_id) {
    case 456: return {dialog_id, 0, 0, L"Segoe UI", 9};
    case 230: case 241: case 242: case 243: case 269: case 275: case 294: case 295: case 337: case 436: case 437:
    case 479: case 572:
        return {dialog_id, 0, 0, L"Tahoma", 8};
    default: return {dialog_id};
    }
}

}  // namespace

// The dialog font is applied here in the base, because a derived page builds its controls after
// this constructor and measures them with that font. The message function is a plain member, so it
// can be replaced after construction.
macro_step_page::macro_step_page(QWidget* parent, int macro_type, int dialog_id)
    : QWidget(parent), macro_type_(macro_type), dialog_id_(dialog_id)
{
    // Its template's id and font, before the page lays out its controls in
    // that font's dialog units.
    apply_dialog_template(this, step_page_template(dialog_id));
    tell = [](const std::wstring& text, unsigned type) { return app_message_box(text, type); };
    // An explicit hide also keeps the page hidden when its parent is shown; it appears only once
    // someone shows the page itself.
    setVisible(false);
}

QSize macro_step_page::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    if (!dialog_size_.isValid()) return hint;
    // Dialog units are converted on each call, so the result follows the current font. Width and
    // height are compared separately: a layout hint of 180 x 90 and a dialog of 150 x 120 pixels
    // give 180 x 120.
    return hint.expandedTo(QSize(dialog_units_to_pixels_x(this, dialog_size_.width()), dialog_units_to_pixels_y(this, dialog_size_.height())));
}

QWidget* macro_step_page::control(int id) const
{
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

// The widget must not be null. Registering an id again replaces the earlier entry in the map. The
// hook runs last, so an override can already find the control by its id.
void macro_step_page::register_control(int id, QWidget* widget)
{
    widget->setProperty("dlg_item_id", id);
    controls_[id] = widget;
    control_registered(id, widget);
}

// Makes the grid on first use. A widget holds only one layout, so a page that uses the row helpers
// must not have set a layout of another kind before.
QGridLayout* macro_step_page::grid()
{
    if (auto* g = dynamic_cast<QGridLayout*>(layout())) return g;
    auto* g = new QGridLayout(this);
    g->setContentsMargins(4, 4, 4, 4);
    return g;
}

QCheckBox* macro_step_page::add_check_row(int id, const QString& text)
{
    auto* box = add_control(id, new QCheckBox(text, this));
    // A new QGridLayout already counts one row, so the first row added lands in row 1 and row 0
    // stays empty without taking up a control.
    grid()->addWidget(box, grid()->rowCount(), 0, 1, 3);
    return box;
}

QRadioButton* macro_step_page::add_radio_row(int id, const QString& text)
{
    auto* button = add_control(id, new QRadioButton(text, this));
    grid()->addWidget(button, grid()->rowCount(), 0, 1, 3);
    return button;
}

QComboBox* macro_step_page::add_combo_row(int label_id, const QString& label, int id)
{
    // The row is read once, before anything is added: placing the label raises rowCount(), and a
    // second reading would put the list one row below its label.
    const int row = grid()->rowCount();
    auto* text = new QLabel(label, this);
    if (label_id > 0) register_control(label_id, text);
    auto* combo = add_control(id, new QComboBox(this));
    grid()->addWidget(text, row, 0);
    grid()->addWidget(combo, row, 1, 1, 2);
    return combo;
}

QLineEdit* macro_step_page::add_edit_row(int label_id, const QString& label, int id, const QString& unit, int unit_id)
{
    // Read before the label is placed, as in add_combo_row, so that label, edit and unit share one
    // row. The unit takes column 2, which a list row spans instead.
    const int row = grid()->rowCount();
    auto* text = new QLabel(label, this);
    if (label_id > 0) register_control(label_id, text);
    auto* edit = add_control(id, new QLineEdit(this));
    grid()->addWidget(text, row, 0);
    grid()->addWidget(edit, row, 1);
    if (!unit.isEmpty()) {
        auto* unit_label = new QLabel(unit, this);
        if (unit_id > 0) register_control(unit_id, unit_label);
        grid()->addWidget(unit_label, row, 2);
    }
    return edit;
}

void macro_step_page::add_wide_row(QWidget* widget) { grid()->addWidget(widget, grid()->rowCount(), 0, 1, 3); }

// ---- byte_field_page ----

byte_field_page::byte_field_page(QWidget* parent, int macro_type, int dialog_id, int length,
                                 std::vector<byte_field> fields)
    : macro_step_page(parent, macro_type, dialog_id), length_(length), fields_(std::move(fields))
{
}

namespace {

// Bytes the vector must have before the field is read. With needs 0 a field at offset 3 wants 4
// bytes. A needs value given by hand has to be larger than the offset, because the load then
// indexes the byte without another check.
int needed(const byte_field& f) { return f.needs > 0 ? f.needs : f.offset + 1; }

// Position of the lowest set bit, used to move a field between its place in the byte and a plain
// value: 0x30 gives 4. The test for a zero mask ends the loop, which would otherwise run forever.
int shift_of(uint8_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// A number edit's text as a base-10 integer, blanks around it ignored. Not
// through dialog_item_to_int: that narrows each character to its low byte
// first, so a character that is no digit (U+0131, low byte 0x31) is read as
// the digit its low byte spells ("1") and a level nobody typed is stored.
std::optional<int> whole_number(const QString& text)
{
    const std::optional<int32_t> n = parse_wstring_int(text.trimmed().toStdWString());
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
}

}  // namespace

std::optional<uint8_t> percent_text_level(const QString& text)
{
    // "MASK" is how a level of 255 is shown: it reads back as itself, so an
    // unchanged step stores again as it was loaded.
    if (text.trimmed() == QStringLiteral("MASK")) return 255;
    // The percentage read in the C locale and limited to 0..100, converted
    // to the nearest arc power level; the conversion never gives 255, which
    // the reader keeps for a text that is no number.
    const uint8_t level = dali_utilities::DALI::percent_text_to_arc_power(text.toStdWString());
    if (level == 255) return std::nullopt;
    return level;
}

// Puts the control in its look without a value. A list or radio group left like this stores
// when_unset, a check box stores 0. An id that is not registered, or whose control has another
// type, is passed over.
void byte_field_page::clear_field(const byte_field& f)
{
    switch (f.kind) {
    case byte_field_kind::check:
        if (auto* b = control_as<QAbstractButton>(f.control)) b->setChecked(false);
        break;
    case byte_field_kind::combo_index:
    case byte_field_kind::combo_data:
        if (auto* c = control_as<QComboBox>(f.control)) c->setCurrentIndex(-1);
        break;
    case byte_field_kind::radio:
        for (const radio_choice& r : f.choices)
            if (auto* b = control_as<QAbstractButton>(r.control)) {
                // An exclusive group cannot uncheck its checked button by itself.
                const bool exclusive = b->autoExclusive();
                b->setAutoExclusive(false);
                b->setChecked(false);
                b->setAutoExclusive(exclusive);
            }
        break;
    case byte_field_kind::percent_edit:
    case byte_field_kind::number_edit:
        if (auto* e = control_as<QLineEdit>(f.control)) e->clear();
        break;
    }
}

// Takes the value already shifted down to bit 0, as load_parameters cuts it out. Changing a check
// box here may emit toggled and so run update_enabled_state in the middle of a load.
void byte_field_page::show_field(const byte_field& f, int value)
{
    switch (f.kind) {
    case byte_field_kind::check:
        if (auto* b = control_as<QAbstractButton>(f.control)) b->setChecked(value != 0);
        break;
    case byte_field_kind::combo_index:
        // An index past the end of the list shows no selection: 5 in a list of four entries gives
        // -1, and a later store then writes when_unset.
        if (auto* c = control_as<QComboBox>(f.control)) c->setCurrentIndex(value < c->count() ? value : -1);
        break;
    case byte_field_kind::combo_data:
        // findData gives -1 for data the list does not hold, which setCurrentIndex takes as no
        // selection.
        if (auto* c = control_as<QComboBox>(f.control)) c->setCurrentIndex(c->findData(value));
        break;
    case byte_field_kind::radio: {
        // The choices are tested against bits in their place in the byte, so the value is shifted
        // back up: with mask 0x30, byte 0x25 arrives as 2 and becomes 0x20 again. The first choice
        // that matches wins, and one with test 0 matches at once, so it belongs at the end of the
        // list. When none matches, the buttons stay as they are.
        const uint8_t bits = static_cast<uint8_t>(value << shift_of(f.mask));
        const radio_choice* chosen = nullptr;
        for (const radio_choice& r : f.choices)
            if (r.test == 0 || (bits & r.test)) {
                chosen = &r;
                break;
            }
        if (chosen)
            if (auto* b = control_as<QAbstractButton>(chosen->control)) b->setChecked(true);
        break;
    }
    case byte_field_kind::percent_edit:
        // With decimals, not as a whole percent: a whole percent read back
        // would change the level on an unchanged store (levels below 0.5 %
        // show 0 and would switch the lamp off, 112 would come back as 111).
        if (auto* e = control_as<QLineEdit>(f.control))
            e->setText(QString::fromStdWString(
                dali_utilities::DALI::arc_power_percent_string(static_cast<uint8_t>(value), false)));
        break;
    case byte_field_kind::number_edit:
        if (auto* e = control_as<QLineEdit>(f.control)) e->setText(QString::number(value));
        break;
    }
}

// Reads the control back as a value shifted down to bit 0, the reverse of show_field. A missing
// control or an unusable entry gives when_unset, except that a check box gives 0. for_words
// matters only to number edits that keep their whole number.
int byte_field_page::field_value(const byte_field& f, bool for_words) const
{
    switch (f.kind) {
    case byte_field_kind::check: {
        const auto* b = control_as<QAbstractButton>(f.control);
        // A checked box sets every bit of its mask: 0x0C gives 3, which the store shifts back to
        // 0x0C.
        return b && b->isChecked() ? f.mask >> shift_of(f.mask) : 0;
    }
    case byte_field_kind::combo_index: {
        const auto* c = control_as<QComboBox>(f.control);
        return c && c->currentIndex() >= 0 ? c->currentIndex() : f.when_unset;
    }
    case byte_field_kind::combo_data: {
        const auto* c = control_as<QComboBox>(f.control);
        return c && c->currentIndex() >= 0 ? c->currentData().toInt() : f.when_unset;
    }
    case byte_field_kind::radio:
        for (const radio_choice& r : f.choices)
            if (const auto* b = control_as<QAbstractButton>(r.control); b && b->isChecked())
                return r.stored >> shift_of(f.mask);
        return f.when_unset;
    case byte_field_kind::percent_edit: {
        const auto* e = control_as<QLineEdit>(f.control);
        const std::optional<uint8_t> level = e ? percent_text_level(e->text()) : std::nullopt;
        // A text that is no number is never taken as a level: the page
        // refuses it through input_error before a store. "MASK" is 255.
        return level ? *level : f.when_unset;
    }
    case byte_field_kind::number_edit: {
        const auto* e = control_as<QLineEdit>(f.control);
        std::optional<int> n = e ? whole_number(e->text()) : std::nullopt;
        // Replaces the strict reading made above. Because a text without leading digits becomes 0
        // here, when_unset is not reached for such a field as long as its edit exists.
        if (e && f.leading_number) n = static_cast<int>(leading_wstring_int(e->text().toStdWString()).value_or(0));
        // The sensor hosts read the level as an unsigned number: a text that is
        // no number, or a negative one, gives 0 there.
        if (for_words && f.word_keeps_number) return n && *n >= 0 ? *n : 0;
        if (!n) return f.when_unset;
        // Keeps the low byte, so 300 is stored as 44 and -1 as 255.
        if (f.limit < 0) return *n & 0xFF;
        // The limit does not cap numbers that fit in a byte: with limit 100, 200 stays 200 while
        // 300 becomes 100.
        if (*n >= 0 && *n <= 0xFF) return *n;
        // Outside one byte the nearest end is kept, 0 below and the field's
        // limit above; the low byte would be a value nobody typed.
        return *n < 0 ? 0 : f.limit;
    }
    }
    return 0;
}

// Each field is checked against the vector's length by itself, so a short vector still loads the
// fields at its front. A when_short of -2 matches none of the branches and leaves the control
// alone.
void byte_field_page::load_parameters(const std::vector<uint8_t>& bytes)
{
    for (const byte_field& f : fields_) {
        if (static_cast<int>(bytes.size()) >= needed(f)) {
            show_field(f, (bytes[f.offset] & f.mask) >> shift_of(f.mask));
        } else if (f.when_short == -1) {
            clear_field(f);
        } else if (f.when_short >= 0) {
            // Cleared first because show_field can leave a radio group untouched when no choice
            // matches, and the button of the step shown before would then stay checked.
            clear_field(f);
            show_field(f, f.when_short);
        }
    }
    // Needed even though toggled is connected: a load that does not change a check box emits no
    // signal, and the controls it enables could be left in a wrong state.
    update_enabled_state();
}

void byte_field_page::store_parameters(std::vector<uint8_t>& bytes)
{
    // Earlier contents are dropped, so bits that belong to no field come out as 0. Every field's
    // offset must lie below length_.
    bytes.assign(length_, 0);
    for (const byte_field& f : fields_) {
        const int value = field_value(f, false);
        // Only the masked bits are replaced, which lets several fields share a byte: 5 under mask
        // 0x0F and then 3 under 0xF0 give 0x35. Bits that do not fit the mask are cut off, so 5
        // under 0x03 is stored as 1.
        bytes[f.offset] = static_cast<uint8_t>((bytes[f.offset] & ~f.mask) | ((value << shift_of(f.mask)) & f.mask));
    }
}

// The low byte of each word, as the sensor pages' parameter_block_to_bytes
// copies them; the hosts here hand the words themselves, not that block.
void macro_step_page::load_parameter_words(const std::vector<int32_t>& words, int position)
{
    const int length = parameter_length();
    std::vector<uint8_t> bytes(length, 0);
    for (int i = 0; i < length; ++i) {
        // The three words at the step's position are skipped: at position 2 the first parameter is
        // word 5. Words past the end read as 0, so the page gets its full length and the
        // when_short rules do not apply on this path.
        const size_t at = position + 3 + i;
        bytes[i] = at < words.size() ? static_cast<uint8_t>(words[at]) : 0;
    }
    load_parameters(bytes);
}

void macro_step_page::store_parameter_words(std::vector<int32_t>& words, int position)
{
    const int length = parameter_length();
    std::vector<uint8_t> bytes;
    store_parameters(bytes);
    // Brings the page's bytes to the length the loop below reads, in case store_parameters
    // produced another one.
    bytes.resize(length, 0);
    // The vector only grows, and words behind the step are kept. Position 2 with four parameters
    // needs 9 words; the three words before the parameters are not written by this step unless the
    // growth creates them, as 0.
    if (words.size() < size_t(position + 3 + length)) words.resize(position + 3 + length);
    for (int i = 0; i < length; ++i) words[position + 3 + i] = bytes[i];
}

void byte_field_page::store_parameter_words(std::vector<int32_t>& words, int position)
{
    // The base has to run first, because it writes the byte form of every parameter and the loop
    // below then overwrites some of them: 1000 first stands as a byte and is then written in full.
    // Fields that share a byte are left out, since their word holds the other bits too.
    macro_step_page::store_parameter_words(words, position);
    // A field of its own byte that keeps the whole number.
    for (const byte_field& f : fields_)
        if (f.word_keeps_number && f.mask == 0xFF) words[position + 3 + f.offset] = field_value(f, true);
}

// Without reset values each field is cleared whatever its when_short says, which differs from
// loading an empty vector. Reset values go through the normal load, so a vector shorter than the
// page follows the when_short rules.
void byte_field_page::reset_controls()
{
    if (reset_values_.empty()) {
        for (const byte_field& f : fields_) clear_field(f);
        update_enabled_state();
    } else {
        load_parameters(reset_values_);
    }
}

// Relies on fields_ being filled before the first control is registered, which holds because the
// constructor of this class sets it before a derived page adds controls. The enabled controls are
// looked up at each toggle, so they may be registered later than the check box.
void byte_field_page::control_registered(int id, QWidget* widget)
{
    auto* box = dynamic_cast<QAbstractButton*>(widget);
    if (!box) return;
    for (const byte_field& f : fields_)
        if (f.control == id && !f.enables.empty()) {
            connect(box, &QAbstractButton::toggled, this, [this] { update_enabled_state(); });
            // Stops at the first match, so a box named by several fields is connected once.
            return;
        }
}

// A check box that is missing counts as unchecked and disables its controls. When two fields list
// the same control, the later one decides.
void byte_field_page::update_enabled_state()
{
    for (const byte_field& f : fields_) {
        if (f.enables.empty()) continue;
        const auto* b = control_as<QAbstractButton>(f.control);
        const bool on = b && b->isChecked();
        for (int id : f.enables)
            if (QWidget* w = control(id)) w->setEnabled(on);
    }
}

// ---- the macro types ----

const std::vector<macro_type_entry>& macro_type_table()
{
    // Built on the first call and kept until the program ends, so pointers to its entries stay
    // valid. Two types may share a page class and dialog; the type number passed to the
    // constructor then tells them apart.
    static const std::vector<macro_type_entry> table = {
        {1, 231, [](QWidget* p) -> macro_step_page* { return new MacroGoHomePage(p); }},
        {3, 232, [](QWidget* p) -> macro_step_page* { return new MacroSeqScenesPage(p); }},
        {4, 233, [](QWidget* p) -> macro_step_page* { return new MacroDynScenesPage(p); }},
        {5, 234, [](QWidget* p) -> macro_step_page* { return new MacroDALIResetPage(p); }},
        {6, 236, [](QWidget* p) -> macro_step_page* { return new MacroEPowerPage(p); }},
        {7, 237, [](QWidget* p) -> macro_step_page* { return new MacroPCAPage(p); }},
        {8, 572, [](QWidget* p) -> macro_step_page* { return new MacroCustomCommandsPage(p); }},
        {9, 238, [](QWidget* p) -> macro_step_page* { return new MacroSeqAddrPage(p); }},
        {13, 235, [](QWidget* p) -> macro_step_page* { return new MacroDynScenes16Page(p); }},
        {14, 241, [](QWidget* p) -> macro_step_page* { return new MacroSwitchOnPage(p); }},
        {15, 242, [](QWidget* p) -> macro_step_page* { return new MacroSwitchOffPage(p); }},
        {16, 243, [](QWidget* p) -> macro_step_page* { return new MacroDimmUpPage(p); }},
        {17, 269, [](QWidget* p) -> macro_step_page* { return new MacroWarmerPage(p, 17, true, false); }},
        {18, 269, [](QWidget* p) -> macro_step_page* { return new MacroWarmerPage(p, 18, false, false); }},
        {19, 275, [](QWidget* p) -> macro_step_page* { return new MacroMemorySceneXPage(p); }},
        {20, 294, [](QWidget* p) -> macro_step_page* { return new MacroSendRGBPage(p); }},
        {21, 295, [](QWidget* p) -> macro_step_page* { return new MacroSendTcPage(p); }},
        {22, 337, [](QWidget* p) -> macro_step_page* { return new MacroSendXYPage(p); }},
        {25, 230, [](QWidget* p) -> macro_step_page* { return new MacroCustomCommands2Page(p); }},
        {26, 437, [](QWidget* p) -> macro_step_page* { return new MacroDynScenesNewPage(p); }},
        {27, 436, [](QWidget* p) -> macro_step_page* { return new MacroSaveDAPAsScenePage(p); }},
        {28, 456, [](QWidget* p) -> macro_step_page* { return new MacroDelayedOffPage(p); }},
        {29, 479, [](QWidget* p) -> macro_step_page* { return new MacroRGBPlusMinusPage(p, 29); }},
        {30, 479, [](QWidget* p) -> macro_step_page* { return new MacroRGBPlusMinusPage(p, 30); }},
    };
    return table;
}

const macro_type_entry* find_macro_type(int macro_type)
{
    const auto& table = macro_type_table();
    const auto found = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.type == macro_type; });
    return found == table.end() ? nullptr : &*found;
}

// This rule is written apart from macro_type_table, so a change to the set of types has to be made
// in both. A true result does not promise a page: make_macro_step_page can still return an empty
// pointer.
bool macro_type_has_editor(int t)
{
    return t >= 0 && t <= 30 && t != 0 && t != 2 && t != 10 && t != 11 && t != 23 && t != 24;
}

std::shared_ptr<macro_step_page> make_macro_step_page(int macro_type, QWidget* parent)
{
    const macro_type_entry* entry = find_macro_type(macro_type);
    if (!entry) return {};
    macro_step_page* page = entry->make(parent);
    page->setVisible(false);
    // The parent may delete the page first; the pointer then deletes nothing.
    return std::shared_ptr<macro_step_page>(page, [guard = QPointer<QWidget>(page)](macro_step_page*) {
        // QPointer turns null when the page is destroyed. If the last shared pointer goes first,
        // deleting the page also takes it out of its parent's children, so it is not deleted
        // twice.
        delete guard.data();
    });
}

std::shared_ptr<macro_step_page> make_themed_macro_step_page(int macro_type, QWidget* parent)
{
    std::shared_ptr<macro_step_page> page = make_macro_step_page(macro_type, parent);
    if (page) enable_theme_dialog_texture_when_themed(page.get(), theme_texture::enable_aero_wizard_tab);
    return page;
}

// The conversion to the interface shares ownership with the widget pointer, so the guarded deleter
// still runs.
std::shared_ptr<BaseMacroSubpageInterface> create_macro_page(const int& macro_type, QWidget* parent)
{
    return make_themed_macro_step_page(macro_type, parent);
}

void fill_combo_single_item(QComboBox* combo, const QString& text, int item_data)
{
    if (!combo) return;
    // The former state is put back at the end, so a caller that has already switched updates off
    // keeps them off.
    const bool updates = combo->updatesEnabled();
    combo->setUpdatesEnabled(false);
    // Has to be read before clear(), which drops the items and their data. An invalid value stands
    // for no selection.
    const QVariant selected = combo->currentIndex() >= 0 ? combo->currentData() : QVariant();
    combo->clear();
    combo->addItem(text, item_data);
    // An entry added to an empty combo box becomes the current one by itself, so the -1 is needed
    // to show no selection when another item, or none, was selected before.
    combo->setCurrentIndex(selected.isValid() && selected.toInt() == item_data ? 0 : -1);
    combo->setUpdatesEnabled(updates);
}

std::wstring load_string_table_text(int string_id) { return load_resource_string(string_id); }

// The length is passed on, so the view need not end in a null character.
text_argument utf8_text_argument(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdWString(); }

namespace {

// One conversion of a format text: its flags, width and precision as
// written, and its conversion letter.
struct conversion {
    std::wstring flags;
    // -1 means not written in the format, which is different from a written 0; the same holds for
    // the precision.
    int width = -1;
    int precision = -1;
    wchar_t letter = 0;
};

// Fills with blanks up to the width and does not shorten a longer text: "abc" at width 6 gets
// three blanks in front, or behind with the flag '-'.
std::wstring pad(std::wstring text, const conversion& c)
{
    if (c.width < 0 || static_cast<int>(text.size()) >= c.width) return text;
    const size_t fill = static_cast<size_t>(c.width) - text.size();
    if (c.flags.find(L'-') != std::wstring::npos) return text + std::wstring(fill, L' ');
    return std::wstring(fill, L' ') + text;
}

// The number by the conversion's own rules; the value is of the type the
// conversion reads, so the C formatter reads exactly what it is given.
template <class T>
std::wstring format_number(const conversion& c, const wchar_t* length, T value)
{
    // Rebuilds a format for a single value: flag "0", width 5, length "ll" and letter d make
    // "%05lld", which writes 42 as 00042.
    std::wstring pattern = L"%" + c.flags;
    if (c.width >= 0) pattern += std::to_wstring(std::min(c.width, 200));
    if (c.precision >= 0) pattern += L"." + std::to_wstring(std::min(c.precision, 200));
    pattern += length;
    pattern += c.letter;
    // Large enough for the longest case under the caps of 200: the most negative double with
    // %.200f takes a sign, 309 digits, a point and 200 decimals, 511 characters, and the
    // terminating null makes 512.
    wchar_t buffer[512];
    const int n = std::swprintf(buffer, std::size(buffer), pattern.c_str(), value);
    return n < 0 ? std::wstring{} : std::wstring(buffer, static_cast<size_t>(n));
}

// The type of the argument decides before the letter does: a text is written as text whatever the
// letter, and a number is converted to the type that the letter reads.
std::wstring format_one(const conversion& c, const text_argument& a)
{
    const auto as_text = [&](std::wstring text) {
        // Precision cuts a text as in printf, before the padding: "%.3s" writes "lamp" as "lam".
        if (c.precision >= 0 && static_cast<int>(text.size()) > c.precision) text.resize(static_cast<size_t>(c.precision));
        return pad(std::move(text), c);
    };
    if (const auto* text = std::get_if<std::wstring>(&a)) {
        if (c.letter == L'c') return pad(text->substr(0, 1), c);
        return as_text(*text);
    }
    // Texts have returned above; the 0 is there because the visitor must compile for each type of
    // the variant.
    const double real = std::visit(
        [](const auto& v) -> double {
            if constexpr (std::is_arithmetic_v<std::decay_t<decltype(v)>>) return static_cast<double>(v);
            return 0;
        },
        a);
    // Integers are taken straight from the variant, not through the double, which is exact only up
    // to 2^53. A real number loses its fraction here, so 2.7 under %d is written as 2.
    const long long whole = std::holds_alternative<long long>(a)            ? std::get<long long>(a)
                            : std::holds_alternative<unsigned long long>(a) ? static_cast<long long>(std::get<unsigned long long>(a))
                                                                            : static_cast<long long>(real);
    switch (c.letter) {
    case L'd':
    case L'i': return format_number(c, L"ll", whole);
    case L'u':
    case L'o':
    case L'x':
    case L'X': return format_number(c, L"ll", static_cast<unsigned long long>(whole));
    case L'c': {
        conversion plain = c;
        plain.precision = -1;
        return pad(std::wstring(1, static_cast<wchar_t>(whole & 0xFFFF)), plain);
    }
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G':
    case L'a':
    case L'A': return format_number(c, L"", std::holds_alternative<double>(a) ? real : static_cast<double>(whole));
    default:  // s, S: the number as it is
        // The number is formatted without width or precision, and as_text then applies both to the
        // finished text. %g keeps six significant digits: 21.456789 becomes 21.4568.
        if (std::holds_alternative<double>(a)) return as_text(format_number(conversion{{}, -1, -1, L'g'}, L"", real));
        return as_text(std::holds_alternative<long long>(a) ? std::to_wstring(whole)
                                                            : std::to_wstring(std::get<unsigned long long>(a)));
    }
}

}  // namespace

// Walks the format once and reads each conversion in printf order: flags, width, precision,
// length, letter. "Lamp %02d of %s" with 5 and "Hall" gives "Lamp 05 of Hall". Arguments are used
// up from left to right, and those left over are ignored.
std::wstring format_text_arguments(std::wstring_view format, const std::vector<text_argument>& arguments)
{
    std::wstring out;
    size_t next = 0;
    const auto take = [&]() -> const text_argument* { return next < arguments.size() ? &arguments[next++] : nullptr; };
    // For a '*' in the format. The argument is used up even when it is no number, so the
    // conversions after it keep their own arguments.
    const auto take_number = [&]() -> std::optional<long long> {
        const text_argument* a = take();
        if (!a) return std::nullopt;
        if (const auto* n = std::get_if<long long>(a)) return *n;
        // Capped before the cast, so a huge unsigned value cannot turn negative and be taken for
        // left alignment.
        if (const auto* u = std::get_if<unsigned long long>(a)) return static_cast<long long>(std::min<unsigned long long>(*u, 1000));
        return std::nullopt;
    };
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            out += format[i];
            continue;
        }
        // Remembers the '%', so a conversion that turns out unfinished or unknown can be copied to
        // the output as it was written.
        const size_t start = i++;
        if (i < format.size() && format[i] == L'%') {
            out += L'%';
            continue;
        }
        // While digits are read below, width and precision stop at 1000, so a long run of digits
        // cannot overflow an int. The tighter limit of 200 follows later.
        conversion c;
        while (i < format.size() && std::wstring_view(L"-+ #0").find(format[i]) != std::wstring_view::npos) c.flags += format[i++];
        if (i < format.size() && format[i] == L'*') {
            ++i;
            if (const auto w = take_number()) {
                // A negative width from the arguments aligns left.
                if (*w < 0) c.flags += L'-';
                c.width = static_cast<int>(std::min<long long>(*w < 0 ? -*w : *w, 200));
            }
        } else {
            while (i < format.size() && format[i] >= L'0' && format[i] <= L'9') c.width = std::min(std::max(c.width, 0) * 10 + (format[i++] - L'0'), 1000);
        }
        if (i < format.size() && format[i] == L'.') {
            ++i;
            // A point without digits means precision 0, so "%.s" writes no characters of its text.
            c.precision = 0;
            if (i < format.size() && format[i] == L'*') {
                ++i;
                const auto p = take_number();
                // A negative or missing precision counts as not written, as printf treats a
                // negative one.
                c.precision = p && *p >= 0 ? static_cast<int>(std::min<long long>(*p, 200)) : -1;
            } else {
                while (i < format.size() && format[i] >= L'0' && format[i] <= L'9') c.precision = std::min(c.precision * 10 + (format[i++] - L'0'), 1000);
            }
        }
        // Length modifiers say nothing here: the argument knows its type.
        while (i < format.size() && std::wstring_view(L"hlLqjztI") .find(format[i]) != std::wstring_view::npos) {
            // Steps over the "64" of "I64" here and over the 'I' below, so that the digits are not
            // taken for the conversion letter.
            if (format[i] == L'I' && i + 2 < format.size() && format.substr(i + 1, 2) == L"64") i += 2;
            ++i;
        }
        // The format ended inside a conversion: the rest is copied from its '%', so "50%" stays
        // "50%".
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        c.letter = format[i];
        if (c.letter == L'n') {
            take();  // the argument it names is skipped, nothing is written
            continue;
        }
        if (std::wstring_view(L"diuoxXcsSfFeEgGaAp").find(c.letter) == std::wstring_view::npos) {
            out.append(format.substr(start, i - start + 1));  // not a conversion: as written
            continue;
        }
        // The arguments hold no pointers, so %p writes a number as upper-case hexadecimal without
        // a prefix: 255 gives FF.
        if (c.letter == L'p') c.letter = L'X';
        // format_number has its own cap, but texts are filled by pad, which has none.
        if (c.width > 200) c.width = 200;
        if (const text_argument* a = take()) out += format_one(c, *a);
    }
    return out;
}
