/*
 * Lets dialog code work with Qt widgets through numeric ids, resource strings and item data. The
 * creation functions run through place_made_control, which stores the id as a widget property;
 * find_dlg_item later searches a dialog's descendants for it, and the functions taking a dialog
 * and an id build on that search. Combo functions treat an item's integer data, not its row, as
 * its identity, so a refill can restore a selection. Text is measured only after the font is set,
 * and radio buttons find their group through a property of their parent, so creation order
 * matters.
 */
#include "configurator/ui/control_helpers.h"

#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <charconv>
#include <cmath>
#include <cwchar>
#include <limits>

void show_window_flag(QWidget* window, bool show)
{
    if (window) window->setVisible(show);
}

void enable_window_moving_focus(QWidget* window, bool enable)
{
    if (!window) return;
    // The focus is handed on while the widget is still enabled. A widget alone in its focus chain
    // is its own successor, and then nothing is moved.
    if (!enable && window->hasFocus())
        if (QWidget* next = window->nextInFocusChain(); next && next != window) next->setFocus(Qt::TabFocusReason);
    window->setEnabled(enable);
}

// The class tests here and in set_window_text_if_changed must cover the same widget types;
// otherwise the comparison would read one property and the update write another.
QString window_text(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    return w ? w->windowTitle() : QString();
}

bool set_window_text_if_changed(QWidget* w, const QString& text)
{
    if (!w || window_text(w) == text) return false;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
    else w->setWindowTitle(text);
    return true;
}

// On failure out keeps its old value, so a caller may preset a default.
bool parse_wstring_uint(const std::wstring& text, std::uint32_t* out)
{
    const std::optional<std::uint32_t> v = parse_wstring_uint(text, 10);
    if (!v) return false;
    *out = *v;
    return true;
}

std::optional<std::uint32_t> parse_wstring_uint(const std::wstring& text, unsigned base)
{
    if (text.empty() || base < 2 || base > 36) return std::nullopt;
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) {
        // Cut to a byte, a wide character could pass for a digit.
        if (c < 0 || c > 0x7F) return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    std::uint32_t v = 0;
    const char* end = narrow.data() + narrow.size();
    const auto [ptr, ec] = std::from_chars(narrow.data(), end, v, static_cast<int>(base));
    // from_chars stops at the first character that is no digit and reports no error, so only the
    // end check refuses "12a" in base 10. The error code catches an overflow such as 4294967296.
    // "1F" in base 16 gives 31.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

bool get_window_uint(const QWidget* window, std::uint32_t* out)
{
    return window && parse_wstring_uint(window_text(window).toStdWString(), out);
}

bool parse_wstring_double(const std::wstring& text, double* out)
{
    if (text.empty() || text[0] == L' ' || text[0] == L'+') return false;
    std::string narrow;
    for (wchar_t c : text) narrow.push_back(static_cast<char>(static_cast<unsigned>(c) & 0xFF));
    double v = 0;
    // from_chars ignores the locale: the decimal separator is the point, and "1,5" stops at the
    // comma and is refused. Exponents are read, so "1e3" gives 1000.
    auto [ptr, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v, std::chars_format::general);
    if (ec != std::errc() || ptr != narrow.data() + narrow.size()) return false;
    *out = v;
    return true;
}

void accept_digits_only(QLineEdit* edit)
{
    if (!edit) return;
    // The edit is the validator's parent and deletes it. The star lets the empty text pass, so the
    // user can clear the field.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

void combo_add_string_with_data(QComboBox* combo, std::int32_t data, const QString& text)
{
    if (combo) combo->addItem(text, data);
}

// Selects by item data: the first exact match wins, and only without one does nearest choose the
// smallest distance. With no match and nearest off, or with an empty combo, the selection is
// cleared, so a false result also means the previous choice is gone.
bool combo_select_by_data(QComboBox* combo, std::int32_t value, bool nearest)
{
    if (!combo) return false;
    int best = -1;
    std::int64_t best_diff = 0;
    for (int i = 0; i < combo->count(); ++i) {
        // Data that is missing or not numeric reads as 0, so such an item matches a search for 0.
        const std::int32_t d = combo->itemData(i).toInt();
        if (d == value) {
            combo->setCurrentIndex(i);
            return true;
        }
        // The difference is taken in 64 bits because two 32-bit values can lie further apart than
        // 32 signed bits hold.
        const std::int64_t diff = std::llabs(static_cast<std::int64_t>(d) - value);
        // The strict comparison keeps the earlier item on a tie: with data 10 and 20, a search for
        // 15 picks 10.
        if (best < 0 || diff < best_diff) best = i, best_diff = diff;
    }
    if (nearest && best >= 0) {
        combo->setCurrentIndex(best);
        return true;
    }
    combo->setCurrentIndex(-1);
    return false;
}

// The fallback stands only for "nothing selected"; a selected item without numeric data gives 0
// instead.
std::int32_t combo_get_selected_data(const QComboBox* combo, std::int32_t fallback)
{
    if (!combo || combo->currentIndex() < 0) return fallback;
    return combo->currentData().toInt();
}

std::int32_t combo_get_selected_data_or_none(const QComboBox* combo) { return combo_get_selected_data(combo, -1); }

void combo_select_macro(QComboBox* combo, int macro_number)
{
    if (!combo) return;
    // Macros share the combo's data range with other entries by an offset: macro 5 is looked up as
    // 100005. A macro that is not listed leaves the selection alone, unlike combo_select_by_data.
    const int i = combo->findData(100000 + macro_number);
    if (i >= 0) combo->setCurrentIndex(i);
}

void combo_select_dali_command(QComboBox* combo, int command, bool add_if_missing,
                               const std::function<std::wstring(int)>& command_name)
{
    if (!combo) return;
    const int i = combo->findData(command);
    if (i >= 0) {
        combo->setCurrentIndex(i);
        return;
    }
    if (!add_if_missing) {
        combo->setCurrentIndex(-1);
        return;
    }
    const std::wstring name = command_name ? command_name(command) : std::wstring();
    if (name.empty()) return;
    combo->addItem(QString::fromStdWString(name), command);
    combo->setCurrentIndex(combo->count() - 1);
}

void fill_combo_keep_selection(QComboBox* combo, const std::vector<combo_entry>& entries)
{
    if (!combo) return;
    const std::int32_t kept = combo_get_selected_data_or_none(combo);
    // The kept value alone cannot tell "no selection" from a selected item whose data is -1, so
    // the index is remembered as well. If the old value is not among the new entries, the combo
    // ends with nothing selected.
    const bool had = combo->currentIndex() >= 0;
    combo->clear();
    for (const auto& e : entries) combo->addItem(QString::fromStdWString(e.text), e.value);
    if (had) combo_select_by_data(combo, kept, false);
}

const double fade_time_seconds[16] = {0, 0.7, 1.0, 1.4, 2.0, 2.8, 4.0, 5.7, 8.0, 11.3, 16.0, 22.6, 32.0, 45.3, 64.0, 90.5};
const double fade_rate_steps[16] = {0, 358.0, 253.0, 179.0, 127.0, 89.4, 63.3, 44.7, 31.6, 22.4, 15.8, 11.2, 7.9, 5.6, 4.0, 2.8};

namespace {
// The format must take an unsigned and then a double, in that order; the compiler does not check
// this through the pointer.
std::wstring formatted(const wchar_t* format, unsigned n, double v)
{
    wchar_t buf[64];
    std::swprintf(buf, 64, format, n, v);
    return buf;
}

// Rebuilds a combo around a fill function and restores the selection by data. Without an earlier
// selection it looks for -1, so an entry with data -1 becomes selected if the fill adds one;
// otherwise the selection ends up cleared. Signals are not blocked here, so connected slots can
// see the states in between.
void refill(QComboBox* combo, const std::function<void()>& fill)
{
    const std::int32_t kept = combo->currentIndex() >= 0 ? combo->currentData().toInt() : -1;
    combo->clear();
    fill();
    combo_select_by_data(combo, kept, false);
}
}  // namespace

// The mask keeps the lookup inside the 16 entries. For n = 3 the text is "[ 3]", seven blanks and
// "1.4 sec"; the padded number keeps one- and two-digit entries the same length.
std::wstring fade_time_text(unsigned n) { return formatted(L"[%2u]       %3.1f sec", n, fade_time_seconds[n & 15]); }
std::wstring label_text_of(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled mark yields one "&" and skips its partner, so the second cannot start a new
        // pair. "Save && E&xit" becomes "Save & Exit", and a lone "&" at the end is dropped.
        if (text[i] != L'&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == L'&') {
            out += L'&';
            ++i;
        }
    }
    return out;
}

std::wstring fade_rate_text(unsigned n) { return formatted(L"[%2u]       %3.1f steps/s", n, fade_rate_steps[n & 15]); }

void fill_fade_time_seconds_combo(QComboBox* combo, bool extra, int extra_string_id)
{
    if (!combo) return;
    refill(combo, [&] {
        if (extra) combo->addItem(QString::fromStdWString(load_resource_string(extra_string_id)), -1);
        // Entry 0 gets a resource text in place of a number of seconds, so it is built apart and
        // the loop starts at 1. Its data is still 0.
        wchar_t first[64];
        std::swprintf(first, 64, L"[%2u]       %ls", 0u, load_resource_string(322).c_str());
        combo->addItem(QString::fromWCharArray(first), 0);
        for (unsigned n = 1; n <= 15; ++n) combo->addItem(QString::fromStdWString(fade_time_text(n)), static_cast<int>(n));
    });
}

void fill_fade_rate_steps_combo(QComboBox* combo, bool not_used_entry)
{
    if (!combo) return;
    refill(combo, [&] {
        if (not_used_entry) combo->addItem(QString::fromStdWString(load_resource_string(1151)), -1);
        // Rate 0 gets no entry, so a combo that had data 0 selected before the refill ends with no
        // selection.
        for (unsigned n = 1; n <= 15; ++n) combo->addItem(QString::fromStdWString(fade_rate_text(n)), static_cast<int>(n));
    });
}

void set_builtin_picture_if_changed(CPictureCtrl* control, int number, const int& slot)
{
    if (!control || !g_picture_registry) return;
    shared_picture key;
    g_picture_registry->get_picture(key, first_code_drawn_id + number, true);
    // The first lookup serves only this comparison; the picture handed to the control comes from a
    // second lookup without the flag. An unchanged slot therefore costs neither that lookup nor a
    // new assignment.
    if (control->has_picture_at(key, slot)) return;
    shared_picture full;
    g_picture_registry->get_picture(full, first_code_drawn_id + number);
    control->set_shared_picture(std::move(full), slot);
}

namespace {

QSize glyph_size(QWidget* w, bool radio)
{
    const QStyle* style = w->style();
    int gw = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, w);
    int gh = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, nullptr, w);
    // One unusable dimension replaces both, so the fallback glyph never mixes a style's pixels
    // with dialog units.
    if (gw <= 0 || gh <= 0) {
        gw = dialog_units_to_pixels_x(w, 10);
        gh = dialog_units_to_pixels_y(w, 10);
    }
    return {gw, gh};
}

// Common last steps for a new control. The font must be set before a caller measures the text, or
// the size would fit another font. The explicit show is needed because Qt keeps a child hidden
// when it is added to a parent that is already visible.
void place_made_control(QWidget* w, QWidget* parent, int id, const layout_rect& r)
{
    w->setProperty("dlg_item_id", id);
    if (parent) w->setFont(parent->font());
    w->setGeometry(to_qrect(r));
    w->show();
}

// One negative edge is enough to give up both: with right = -1 and a valid bottom, the height too
// comes from the text.
bool wants_text_size(const layout_rect& r) { return r.right < 0 || r.bottom < 0; }

}  // namespace

int check_box_glyph_width(QWidget* w, bool radio) { return w ? glyph_size(w, radio).width() : 0; }

QWidget* create_dlg_button(QWidget* parent, int id, const QString& text, const layout_rect& r, dlg_button_kind kind,
                           int width_margin_du)
{
    QWidget* w = nullptr;
    switch (kind) {
    case dlg_button_kind::push: w = new QPushButton(text, parent); break;
    case dlg_button_kind::group_box: w = new QGroupBox(text, parent); break;
    case dlg_button_kind::check_box: w = new QCheckBox(text, parent); break;
    case dlg_button_kind::radio: w = new QRadioButton(text, parent); break;
    }
    place_made_control(w, parent, id, r);
    if (wants_text_size(r)) {
        const QSize t = measure_text_in_window_font(w, text);
        // Only the size changes here; the position set by place_made_control stays.
        w->resize(t.width() + dialog_units_to_pixels_x(w, width_margin_du), t.height() + dialog_units_to_pixels_y(w, 5));
    }
    return w;
}

QWidget* create_group_box(QWidget* parent, int id, const QString& text, const layout_rect& r)
{
    return create_dlg_button(parent, id, text, r, dlg_button_kind::group_box, 5);
}

QWidget* create_push_button(QWidget* parent, int id, const QString& text, const layout_rect& r)
{
    return create_dlg_button(parent, id, text, r, dlg_button_kind::push, 10);
}

QWidget* create_check_box(QWidget* parent, int id, const QString& text, const layout_rect& r)
{
    QWidget* w = create_dlg_button(parent, id, text, r, dlg_button_kind::check_box, 5);
    if (wants_text_size(r)) {
        const QSize t = measure_text_in_window_font(w, text);
        const QSize g = glyph_size(w, false);
        // Replaces the size create_dlg_button has just set. With 5 units equal to 8 pixels, a 13
        // by 13 glyph and a text of 60 by 16, the box becomes 81 by 16.
        w->resize(dialog_units_to_pixels_x(w, 5) + g.width() + t.width(), std::max(t.height(), g.height()));
    }
    return w;
}

QWidget* create_check_box_res(QWidget* parent, int id, int string_id, const layout_rect& r)
{
    return create_check_box(parent, id, QString::fromStdWString(load_resource_string(string_id)), r);
}

QWidget* create_radio_button(QWidget* parent, int id, const QString& text, bool group, const layout_rect& r)
{
    QWidget* w = create_dlg_button(parent, id, text, r, dlg_button_kind::radio, 5);
    auto* radio = static_cast<QRadioButton*>(w);
    if (parent) {
        // The parent remembers the group started last, so buttons must be created in group order.
        // Flags true, false, false, true, false give one group of three and one of two. The first
        // button under a parent starts a group even without the flag. Earlier groups live on as
        // children of the parent; only the remembered pointer moves.
        auto* current = parent->property("dlg_radio_group").value<QButtonGroup*>();
        if (group || !current) {
            current = new QButtonGroup(parent);
            parent->setProperty("dlg_radio_group", QVariant::fromValue(current));
        }
        current->addButton(radio);
    }
    if (wants_text_size(r)) {
        const QSize t = measure_text_in_window_font(w, text);
        const QSize g = glyph_size(w, true);
        w->resize(t.width() + g.width(), t.height() + g.height());
    }
    return w;
}

QWidget* create_radio_button_res(QWidget* parent, int id, int string_id, bool group, const layout_rect& r)
{
    return create_radio_button(parent, id, QString::fromStdWString(load_resource_string(string_id)), group, r);
}

QWidget* create_static(QWidget* parent, int id, const QString& text, const layout_rect& r)
{
    auto* label = new QLabel(text, parent);
    place_made_control(label, parent, id, r);
    if (wants_text_size(r)) label->resize(measure_text_in_window_font(label, text));
    return label;
}

QWidget* create_static_text(QWidget* parent, int id, int string_id)
{
    const QString text = QString::fromStdWString(load_resource_string(string_id));
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The rectangle is a placeholder: the label is sized to its text just below but stays at the
    // parent's origin until the caller moves it.
    place_made_control(label, parent, id, {0, 0, 10, 10});
    label->resize(measure_text_in_window_font(label, text));
    return label;
}

void grey_group_caption(QGroupBox* group, bool grey)
{
    if (!group) return;
    const QWidget* parent = group->parentWidget();
    // The reference colours come from the parent, because the group's own palette may already hold
    // the grey of an earlier call and could not restore the normal colour.
    const QPalette normal = parent ? parent->palette() : QApplication::palette(group);
    const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
    QPalette caption = group->palette();
    // The group stays enabled and so draws its caption with the active or inactive colours; these
    // have to carry the disabled colour for the caption to look grey.
    for (QPalette::ColorGroup g : groups)
        caption.setColor(g, QPalette::WindowText, normal.color(grey ? QPalette::Disabled : g, QPalette::WindowText));
    group->setPalette(caption);
    // Qt hands a widget's palette down to its children, so each direct child gets the normal
    // colours set explicitly, and deeper widgets inherit them from there. Call this after the
    // children exist: one added later would take over the caption's colour.
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QPalette own = child->palette();
        for (QPalette::ColorGroup g : groups) own.setColor(g, QPalette::WindowText, normal.color(g, QPalette::WindowText));
        child->setPalette(own);
    }
}

// Searches all descendants, not just direct children, and returns the first match, so ids should
// be unique within a dialog. The dialog itself is not examined.
QWidget* find_dlg_item(const QWidget* dialog, int id)
{
    if (!dialog) return nullptr;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const QVariant v = w->property("dlg_item_id");
        // Without the validity test, a widget that has no id would read as 0 and match a search
        // for id 0.
        if (v.isValid() && v.toInt() == id) return w;
    }
    return nullptr;
}

void show_dlg_item(QWidget* dialog, int id, bool show)
{
    if (QWidget* w = find_dlg_item(dialog, id)) show_window_flag(w, show);
}

void show_dlg_items(QWidget* dialog, const int* ids, int count, bool show)
{
    for (int i = 0; ids && i < count; ++i) show_dlg_item(dialog, ids[i], show);
}

void enable_dlg_item(QWidget* dialog, int id, bool enable) { enable_window_moving_focus(find_dlg_item(dialog, id), enable); }

std::wstring get_window_wstring(const QWidget* window) { return window ? window_text(window).toStdWString() : std::wstring(); }

std::wstring get_dlg_item_wstring(const QWidget* dialog, int id) { return get_window_wstring(find_dlg_item(dialog, id)); }

// False can mean an unchanged text or a missing item; it is no sign of failure by itself.
bool set_dlg_item_wtext_if_changed(QWidget* dialog, int id, const std::wstring& text)
{
    return set_window_text_if_changed(find_dlg_item(dialog, id), QString::fromStdWString(text));
}

bool set_dlg_item_resource_string(QWidget* dialog, int id, int string_id)
{
    return set_dlg_item_wtext_if_changed(dialog, id, load_resource_string(string_id));
}

bool get_dlg_edit_uint(const QWidget* dialog, int id, std::uint32_t* out)
{
    auto* edit = qobject_cast<QLineEdit*>(find_dlg_item(dialog, id));
    return edit && get_window_uint(edit, out);
}

// The enable flag works one way: true enables the button, false leaves its enabled state as it was
// rather than disabling it.
void set_dlg_button_state(QWidget* dialog, int id, int state, bool enable)
{
    auto* button = qobject_cast<QAbstractButton*>(find_dlg_item(dialog, id));
    if (!button) return;
    if (enable) button->setEnabled(true);
    if (auto* box = qobject_cast<QCheckBox*>(button)) {
        // A box that once had three states keeps them when set to 0 or 1, so the user can still
        // click back to the indeterminate state.
        box->setTristate(state == 2 || box->isTristate());
        box->setCheckState(state == 2 ? Qt::PartiallyChecked : state == 1 ? Qt::Checked : Qt::Unchecked);
    } else {
        // State 2 counts as unchecked here. Qt ignores unchecking the checked button of an
        // exclusive group; to move the choice, check another button of that group.
        button->setChecked(state == 1);
    }
}

void set_dlg_button_checked(QWidget* dialog, int id, bool checked, bool enable)
{
    set_dlg_button_state(dialog, id, checked ? 1 : 0, enable);
}

int get_dlg_button_state(const QWidget* dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(find_dlg_item(dialog, id));
    if (!button) return 2;
    if (auto* box = qobject_cast<QCheckBox*>(button))
        return box->checkState() == Qt::PartiallyChecked ? 2 : box->checkState() == Qt::Checked ? 1 : 0;
    return button->isChecked() ? 1 : 0;
}

// The indeterminate state 2 counts as not checked.
bool is_dlg_button_checked(const QWidget* dialog, int id) { return get_dlg_button_state(dialog, id) == 1; }

bool select_or_add_combo_item(QComboBox* combo, const int& value, bool add_when_missing)
{
    if (!combo) return false;
    // A failed search has already cleared the selection, so returning false below leaves the combo
    // with nothing selected. Otherwise 42, for example, is appended at the end as "42", and the
    // second search finds it.
    if (combo_select_by_data(combo, value, false)) return true;
    if (!add_when_missing) return false;
    combo_add_string_with_data(combo, value, QString::number(value));
    return combo_select_by_data(combo, value, false);
}

// The result is a position in ids, not an id; the order of the list decides if several buttons are
// checked.
std::optional<int> get_checked_radio_index(const QWidget* dialog, std::span<const int> ids)
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (is_dlg_button_checked(dialog, ids[i])) return static_cast<int>(i);
    return std::nullopt;
}

void enable_dialog_controls(QWidget* dialog, const int* ids, bool enable, int count)
{
    // A negative count needs a list that ends in 0: {101, 102, 0} reaches two controls. With a
    // count given, 0 is an ordinary id and does not stop the loop. Controls are disabled one at a
    // time, so the focus may land on a later one in the list and be moved on again.
    for (int i = 0; ids && (count < 0 ? ids[i] != 0 : i < count); ++i) enable_dlg_item(dialog, ids[i], enable);
}

bool set_dlg_item_text_padded(QWidget* dialog, int id, const std::wstring& text)
{
    // The blank is added before the comparison, so repeating a call with the same text rewrites
    // nothing. Reading the field back returns the text with its blank.
    return set_dlg_item_wtext_if_changed(dialog, id, text.empty() ? std::wstring() : L" " + text);
}

layout_rect dlg_item_rect(const QWidget* dialog, int id)
{
    const QWidget* item = find_dlg_item(dialog, id);
    if (!item) return {};
    // An item nested in another widget has its position relative to that widget, so it is mapped
    // up to the dialog. mapTo requires the dialog to be an ancestor, which the search among its
    // descendants ensures.
    const QPoint at = item->parentWidget() == dialog ? item->pos() : item->mapTo(dialog, QPoint(0, 0));
    return to_layout_rect(QRect(at, item->size()));
}

void get_window_rect_in_parent(const QWidget* window, layout_rect* out)
{
    if (!window || !out) return;
    *out = window->parentWidget() ? window_rect_in_parent(window)
                                  : to_layout_rect(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

void place_dlg_item_at_item(layout_rect* out, QWidget* dialog, int anchor_id, int id, std::uint32_t word)
{
    layout_rect placed;
    // The item is placed whether or not the caller wants the rectangle back, so out may be null.
    if (dialog) placed = place_window_at_rect(dlg_item_rect(dialog, anchor_id), find_dlg_item(dialog, id), word);
    if (out) *out = placed;
}
