/*
 * Shows and edits the light level and colour of sixteen scenes of a device-type-8 gear; a row can
 * also stand for the power-on or system-failure colour, which has no level. Slot functions map a
 * row's slot to its settings cells, and text functions convert between those bytes and what the
 * entries show. A load copies cells into a row's remembered members and then into its controls;
 * typing changes the members, and the store reads the entries again and writes the cells. Choosing
 * a colour type or Clear writes to the settings at once. The scenes panel lays out the rows,
 * passes Ctrl clicks to them together, and runs bulk changes as store, change, reload.
 */
#include "configurator/pages/framework/dt8_scenes_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/scene_set_file.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/charts.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/colour_pickers.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "platform/keyboard/control_keys.h"

using DT8 = DALIDT8_DeviceSettings;
namespace ct = dt8_colour_type;

// ---- colour slots ----

namespace dt8_slot {

namespace {
// The two special slots are compared before the modulo, because slot % 16 would fold them onto a
// scene and its colour type would be overwritten. Scene types lie in consecutive cells, one per
// scene.
size_t type_cell(unsigned slot)
{
    if (slot == power_on) return DT8::power_on_colour_type;
    if (slot == system_failure) return DT8::system_failure_colour_type;
    return DT8::scene_colour_types + (slot % 16);
}
// Gives the first of the slot's twelve value cells. Scene values follow each other without gaps,
// so scene 3 starts 36 cells after scene 0. The special slots are tested first for the same reason
// as in type_cell().
size_t value_cell(unsigned slot)
{
    if (slot == power_on) return DT8::power_on_colour_value;
    if (slot == system_failure) return DT8::system_failure_colour_value;
    return DT8::scene_colour_values + 12 * (slot % 16);
}
// The value bytes a type uses.
size_t used_bytes(const DT8& dt8, uint8_t type)
{
    switch (type) {
    case ct::xy: return 4;
    case ct::tc: return 2;
    // Bits 2 to 4 of the features byte count the primaries, and each takes a 16-bit word: 0x0C
    // gives 3 primaries and so 6 bytes. With the features unread the count is unknown and 0 is
    // returned, which makes value_complete() answer false.
    case ct::primary: {
        const optional_byte f = dt8.get_cell(DT8::colour_type_features);
        return f.has_value() ? 2u * ((f.value() >> 2) & 7u) : 0u;
    }
    // The top three bits of the features byte count the channels, one byte each. They can say 7,
    // hence the limit of 6. Unread features count as all six channels, so a value then needs six
    // known bytes to be complete.
    case ct::rgbwaf: {
        const optional_byte f = dt8.get_cell(DT8::colour_type_features);
        return f.has_value() ? std::min<size_t>(6, f.value() >> 5) : 6;
    }
    default: return 0;
    }
}
}  // namespace

// A type cell that was not read gives the same answer as a stored "none". Callers that must tell
// the two apart ask has_type() first, as store() and the row's load do.
uint8_t type(const DT8& dt8, unsigned slot) { return dt8.get_cell(type_cell(slot)).value_or(ct::none); }
bool has_type(const DT8& dt8, unsigned slot) { return dt8.has_cell(type_cell(slot)); }

// Cells that were not read come out as 0xFF, so a partly read value looks partly masked. Ask
// value_complete() before taking the bytes for the gear's real colour.
dt8_colour_bytes value(const DT8& dt8, unsigned slot)
{
    dt8_colour_bytes v;
    for (size_t i = 0; i < v.size(); ++i) v[i] = dt8.get_cell(value_cell(slot) + i).value_or(0xFF);
    return v;
}

// Looks just at the bytes the type uses, so a Tc value is complete with two known cells. A type
// that uses no bytes is never complete, which makes load_colour() fall back to the MASK pattern
// for it.
bool value_complete(const DT8& dt8, unsigned slot, uint8_t t)
{
    const size_t n = used_bytes(dt8, t);
    for (size_t i = 0; i < n; ++i)
        if (!dt8.has_cell(value_cell(slot) + i)) return false;
    return n > 0;
}

// Writes the type and the whole value array, including bytes the type does not use. A caller that
// wants to keep those bytes has to start from value() and change its own part, as the Tc branches
// of the row do.
void set(DT8& dt8, unsigned slot, uint8_t t, const dt8_colour_bytes& v)
{
    dt8.set_cell(type_cell(slot), t);
    for (size_t i = 0; i < v.size(); ++i) dt8.set_cell(value_cell(slot) + i, v[i]);
}

// Masks the bytes of the given type and keeps the rest as they were: for Tc two bytes become 0xFF
// and the other ten stay. For "none" and primary N the whole value is masked. The type itself is
// written too, so a cleared slot still says which kind of colour it holds.
void reset(DT8& dt8, unsigned slot, uint8_t t)
{
    dt8_colour_bytes v = value(dt8, slot);
    const size_t masked = t == ct::xy ? 4 : t == ct::tc ? 2 : t == ct::rgbwaf ? 6 : 12;
    for (size_t i = 0; i < masked; ++i) v[i] = 0xFF;
    set(dt8, slot, t, v);
}

// Returns whether cells were written, not whether the colour was acceptable. A slot whose type was
// never read stays unread when the new colour is just MASK, so that storing an untouched row does
// not turn unknown cells into known ones. A known slot is skipped when type and value already
// match; the comparison covers the whole array, not just the bytes of the type.
bool store(DT8& dt8, unsigned slot, uint8_t t, const dt8_colour_bytes& v)
{
    if (!has_type(dt8, slot)) {
        if (is_mask(t, v)) return false;
    } else if (type(dt8, slot) == t && value_complete(dt8, slot, t) && value(dt8, slot) == v) {
        return false;
    }
    set(dt8, slot, t, v);
    return true;
}

// Only the bytes belonging to the type count: a Tc value FF FF 12 34 is masked, while the same
// bytes taken as xy are not. A type without a length of its own needs the whole array at 0xFF.
bool is_mask(uint8_t t, const dt8_colour_bytes& v)
{
    const size_t n = t == ct::xy ? 4 : t == ct::tc ? 2 : t == ct::rgbwaf ? 6 : 12;
    return std::all_of(v.begin(), v.begin() + static_cast<long>(n), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace dt8_slot

// ---- channel texts ----

std::vector<uint8_t> dt8_assigned_colours(const DT8& dt8) { return dt8.get_assigned_colours(); }

// Sorts the assigned channel codes into two groups, 1 to 3 for RGB and 4 to 6 for WAF, and skips
// other codes. The letters keep the order of the list, so codes 1, 2, 3, 4 give "RGB" and "W". The
// value texts use the same order, which keeps label and numbers in step.
void dt8_channel_labels(const std::vector<uint8_t>& assigned, std::wstring& rgb, std::wstring& waf)
{
    static const wchar_t letters[] = L"RGBWAF";
    rgb.clear();
    waf.clear();
    for (uint8_t code : assigned)
        if (code >= 1 && code <= 6) (code <= 3 ? rgb : waf) += letters[code - 1];
}

// The code picks the byte, the position in the list picks the place in the text. With codes 1, 2,
// 3, 4 and bytes 10, 255, 30, 255 the texts are "10,255,30" and "MASK": a group turns into MASK
// only when none of its channels has another value.
void dt8_format_rgbwaf_texts(const dt8_colour_bytes& value, const std::vector<uint8_t>& assigned, std::wstring& rgb,
                             std::wstring& waf)
{
    rgb.clear();
    waf.clear();
    bool rgb_mask = true, waf_mask = true;
    for (uint8_t code : assigned) {
        if (code < 1 || code > 6) continue;
        const uint8_t b = value[code - 1u];
        std::wstring& text = code <= 3 ? rgb : waf;
        (code <= 3 ? rgb_mask : waf_mask) &= b == 0xFF;
        if (!text.empty()) text += L",";
        text += std::to_wstring(b);
    }
    // The flags start true, so a group without an assigned channel reads MASK rather than being
    // empty.
    if (rgb_mask) rgb = L"MASK";
    if (waf_mask) waf = L"MASK";
}

namespace {

std::wstring upper(std::wstring s)
{
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

std::wstring trimmed(const std::wstring& s)
{
    const size_t a = s.find_first_not_of(L" \t");
    // For a text of blanks and tabs alone there is no first position, and substr() would throw for
    // npos.
    if (a == std::wstring::npos) return {};
    return s.substr(a, s.find_last_not_of(L" \t") - a + 1);
}

// Puts the argument in place of the first "{}" of the text. A text without the marker is returned
// as it is, so a translation that lacks it still gives a usable message.
std::wstring localized(uint16_t id, const std::wstring& argument)
{
    std::wstring text = get_localized_text(id, settings().language_id);
    const size_t at = text.find(L"{}");
    if (at != std::wstring::npos) text.replace(at, 2, argument);
    return text;
}

// One text's values: 255 for "MASK"; false with the error for a bad token.
bool read_channel_values(const std::wstring& text, std::vector<int>& out, std::wstring& error)
{
    out.clear();
    const std::wstring u = upper(trimmed(text));
    // The beginning decides: a text that starts with MASK masks the whole group whatever follows.
    // Six values are supplied because that is enough for any number of channels the group can
    // have.
    if (u.rfind(L"MASK", 0) == 0) {
        out.assign(6, 255);
        return true;
    }
    // An empty entry is no error and yields no values; dt8_read_rgbwaf_texts() then fills the
    // group's channels with 255.
    if (u.empty()) return true;
    size_t start = 0;
    // The comparison includes the end of the text, so that a comma at the end still produces one
    // more, empty token. "10,20," is therefore refused at its third token instead of passing as
    // two values.
    while (start <= u.size()) {
        const size_t comma = u.find(L',', start);
        const std::wstring token = trimmed(u.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        if (token == L"MASK") {
            out.push_back(255);
        } else {
            wchar_t* end = nullptr;
            const long long v = token.empty() ? 0 : std::wcstoll(token.c_str(), &end, 10);
            // The number must fill the whole token: for "12a" the conversion stops at the letter
            // and the token is reported.
            if (token.empty() || !end || *end != L'\0') {
                error = localized(167, token);
                return false;
            }
            if (v < 0 || v > 255) {
                error = localized(166, std::to_wstring(v));
                return false;
            }
            out.push_back(static_cast<int>(v));
        }
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return true;
}

}  // namespace

// Reads both texts before touching the value, so a refused text leaves the caller's bytes
// unchanged. Each group has its own running position: codes 1, 2, 3, 4 with "10,20" and "5" give R
// 10, G 20, B 255 for the missing number, and W 5. Numbers beyond the assigned channels are
// ignored, and unassigned channels keep the bytes the caller passed in.
bool dt8_read_rgbwaf_texts(const std::wstring& rgb, const std::wstring& waf, const std::vector<uint8_t>& assigned,
                           dt8_colour_bytes& value, std::wstring& error)
{
    std::vector<int> first, second;
    if (!read_channel_values(rgb, first, error) || !read_channel_values(waf, second, error)) return false;
    size_t a = 0, b = 0;
    for (uint8_t code : assigned) {
        if (code < 1 || code > 6) continue;
        std::vector<int>& source = code <= 3 ? first : second;
        size_t& next = code <= 3 ? a : b;
        value[code - 1u] = next < source.size() ? static_cast<uint8_t>(source[next]) : 255;
        ++next;
    }
    return true;
}

// Answers with a bit set: 1 for Tc, 2 for RGBWAF, 4 for xy, 8 for primary N. The bits of the
// features byte lie differently, so they are translated: 0x62 has the Tc bit and three channels
// and gives 1 + 2 = 3. While the features are unread, the type stored in the slot is taken as the
// one supported type, so such a row still offers its own type.
unsigned dt8_supported_types(const DT8* dt8, unsigned slot)
{
    if (!dt8) return 0;
    const optional_byte f = dt8->get_cell(DT8::colour_type_features);
    if (f.has_value()) {
        const uint8_t v = f.value();
        return ((v & 2) ? 1u : 0u) | ((v >> 5) ? 2u : 0u) | ((v & 1) ? 4u : 0u) | ((v & 0x1C) ? 8u : 0u);
    }
    switch (dt8_slot::type(*dt8, slot)) {
    case ct::xy: return 4;
    case ct::tc: return 1;
    case ct::primary: return 8;
    case ct::rgbwaf: return 2;
    default: return 0;
    }
}

uint8_t dt8_preferred_colour_type(const DT8& dt8) { return dt8.get_preferred_colour_type(); }

// A text containing MASK gives 0xFFFF; no number can give that value, since the largest result is
// 62500 for 16 K. Signs, decimals and more than five digits are refused before the conversion,
// which keeps it in range. For 6500 the sum is 1003250 / 6500 and gives 154, where plain division
// would give 153. Zero is passed through as 0 and so never reaches the division.
std::optional<uint16_t> dt8_kelvin_text_to_mirek(const std::wstring& text)
{
    if (upper(text).find(L"MASK") != std::wstring::npos) return uint16_t{0xFFFF};
    const std::wstring t = trimmed(text);
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) return std::nullopt;
    if (t.size() > 5) return std::nullopt;
    const long k = std::wcstol(t.c_str(), nullptr, 10);
    if (k > 65535) return std::nullopt;
    if (k == 0) return uint16_t{0};
    // Below 16 K the mirek value does not fit the 16-bit cell.
    if (k < 16) return std::nullopt;
    // The nearest mirek value, not the one below it: a cut-off would store
    // a slightly warmer colour than the one typed.
    return static_cast<uint16_t>((1000000 + k / 2) / k);
}

// The top word 65535 means MASK, so a real coordinate ends at 65534: 1.0 scales to 65536 and is
// held there. An ordinary value such as 0.3127 scales to 20493.1 and becomes 20493. Without the
// clamp, 1.0 would not fit the 16 bits and would wrap to 0.
uint16_t dt8_xy_to_word(double coordinate)
{
    const double scaled = std::round(coordinate * 65536.0);  // halves away from zero
    return static_cast<uint16_t>(std::clamp(scaled, 0.0, 65534.0));
}

// Gives 0xFFFF, the MASK word, for whatever is not a number from 0 to 1, so the caller cannot tell
// a typed MASK from a mistyped number. That suits remembering while the user types; store_colour()
// reads the entries itself because it has to report the difference. The decimal sign is a point in
// every locale.
uint16_t parse_xy_coordinate(const QString& text)
{
    // The number must be the whole text: a blank before or after it makes
    // the entry no coordinate.
    const std::string s = text.toStdString();
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars() also accepts "inf" and "nan". A NaN passes both range comparisons, because each
    // is false for it, so it needs the separate finite test.
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v < 0.0 || v > 1.0)
        return 0xFFFF;
    return dt8_xy_to_word(v);
}

namespace {

// Cuts off instead of rounding and guards the division against 0. A typed 6500 K is stored as 154
// mirek and therefore shows as 6493 after the next load; typing 6493 gives 154 again.
int kelvin_of(uint16_t mirek) { return mirek == 0 ? 0 : 1000000 / mirek; }

// Three decimals are shown, so the word 20493 reads "0.313". The MASK word has to be caught first,
// as it would otherwise read like the coordinate 1.000.
QString coordinate_text(uint16_t word)
{
    if (word == 0xFFFF) return QStringLiteral("MASK");
    return QString::asprintf("%4.3f", word / 65536.0);
}

QString kelvin_text(uint16_t mirek) { return mirek == 0xFFFF ? QStringLiteral("MASK") : QString::number(kelvin_of(mirek)); }

QIcon blank_type_icon(int side)
{
    QPixmap blank(side, side);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// A click with the left Ctrl key held acts on all rows; the right Ctrl key
// leaves the click to its own row.
bool ctrl_held() { return platform_keys::left_control_key_may_be_held(); }

// A label that reports left clicks.
class click_label : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // The handler runs before the base class sees the event; a label without a handler behaves
        // like a plain one.
        if (e->button() == Qt::LeftButton && clicked) clicked();
        QLabel::mousePressEvent(e);
    }
};

}  // namespace

// ---- one row ----

DT8ScenePanel::DT8ScenePanel(CommonDeviceMainPage* page, QWidget* parent, unsigned slot, DT8_scenes_panel* scenes)
    : panel_base(page, parent), slot_(slot), scenes_(scenes)
{
    // change_type() writes this array straight into the slot, so it has to hold MASK before the
    // first load. Zeros would store black for a row that never had a colour.
    rgbwaf_.fill(0xFF);
    setObjectName(QString("dt8_scene_row_%1").arg(slot));
    // Watched from the row's making on, so that a Ctrl key pressed before
    // the first click is known by its side.
    platform_keys::watch_control_keys();
    // Dialog 506 (164 x 31 dialog units); its hosts place it by the row's
    // size query (slot and colour type).
    apply_dialog_template(this, {506, 164, 31, nullptr, 0});
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(2, 1, 2, 1);
    line->setSpacing(3);
    auto* number = new click_label(slot < 16 ? QString::number(slot) : QString(), this);
    number->setAutoFillBackground(true);
    // Light grey at alpha 0xA0 (0xA0D0D0D0): the row's background shows through.
    number->setStyleSheet("background-color: rgba(208, 208, 208, 160);");
    number->setFixedWidth(18);
    number->setAlignment(Qt::AlignCenter);
    number->clicked = [this] { number_clicked(ctrl_held()); };
    number_ = number;
    active_ = new QCheckBox(this);
    active_->setObjectName("active");
    icon_ = new QToolButton(this);
    icon_->setObjectName("colour_type");
    icon_->setContextMenuPolicy(Qt::CustomContextMenu);
    level_edit_ = new QLineEdit(this);
    level_edit_->setObjectName("level");
    // The icon is a square as high as the edits: the row keeps its size
    // whether the type picture is drawn yet or not.
    // The picture leaves the style's frame around it, so the button does
    // not ask for more than the square it has.
    const int side = level_edit_->sizeHint().height();
    const int frame = std::max(6, icon_->sizeHint().width() - icon_->iconSize().width());
    const int picture = std::max(8, side - frame);
    icon_->setFixedSize(side, side);
    icon_->setIconSize(QSize(picture, picture));
    icon_->setIcon(blank_type_icon(picture));
    level_edit_->setFixedWidth(level_edit_->fontMetrics().horizontalAdvance("MASK") + 12);
    auto* percent = new click_label("%", this);
    percent->clicked = [this] { percent_clicked(ctrl_held()); };
    percent_label_ = percent;
    first_label_ = new QLabel(this);
    first_ = new QLineEdit(this);
    first_->setObjectName("first_value");
    first_->setFixedWidth(first_->fontMetrics().horizontalAdvance("254,254,254") + 12);
    unit_ = new QLabel("K", this);
    second_label_ = new QLabel(this);
    second_ = new QLineEdit(this);
    second_->setObjectName("second_value");
    second_->setFixedWidth(second_->fontMetrics().horizontalAdvance("254,254,254") + 12);
    swatch_ = new CPictureCtrl(this);
    swatch_->setObjectName("colour_swatch");
    swatch_->swatch_mode = true;
    {
        // The row's controls by their dialog ids, in the order of the list.
        static constexpr int ids[] = {2880, 2879, 3068, 2878, 1692, 2208, 2209, 2311, 2353, 2204, 2881};
        // The ids are matched to the controls by position, so control_list() and this table must
        // keep the same order and length; a control added to one alone shifts the ids or reads
        // past the table. The list hands out the members, which is why this runs after the last
        // control is made.
        const std::vector<QWidget*> controls = control_list();
        for (size_t i = 0; i < controls.size(); ++i) controls[i]->setProperty("dlg_item_id", ids[i]);
    }
    swatch_->click_notify = true;
    swatch_->setFixedSize(18, 18);
    swatch_->setCursor(Qt::PointingHandCursor);
    for (QWidget* w : std::initializer_list<QWidget*>{number_, active_, icon_, level_edit_, percent_label_, first_label_, first_,
                                                      unit_, second_label_, second_, swatch_})
        line->addWidget(w);
    line->addStretch(1);

    // clicked is sent for the user's clicks and not for setChecked(), so a load can set the box
    // without marking the page as modified.
    QObject::connect(active_, &QCheckBox::clicked, this, [this] { active_clicked(ctrl_held()); });
    QObject::connect(icon_, &QToolButton::clicked, this, [this] { icon_clicked(ctrl_held()); });
    QObject::connect(icon_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        // The ids come from type_menu() and go to menu_choice(). Id 0 stands for a separator and
        // cannot be chosen.
        for (const menu_entry& e : type_menu()) {
            if (e.id == 0) {
                menu.addSeparator();
                continue;
            }
            QAction* a = menu.addAction(QString::fromStdWString(e.text));
            a->setCheckable(e.marked);
            a->setChecked(e.marked);
            a->setData(e.id);
        }
        if (QAction* chosen = menu.exec(icon_->mapToGlobal(at))) menu_choice(chosen->data().toInt());
    });
    // A typed level marks the page at once, before the edit loses the focus,
    // so that leaving the page asks about it instead of dropping it.
    QObject::connect(level_edit_, &QLineEdit::textEdited, this, [this] { changed(); });
    QObject::connect(level_edit_, &QLineEdit::editingFinished, this, [this] { level_edited(); });
    // textEdited reports typing but not setText(). Loads and the MASK display can thus fill the
    // entries without overwriting the remembered colour, and pick_colour() has to call the
    // handlers itself.
    QObject::connect(first_, &QLineEdit::textEdited, this, [this] { first_value_edited(); });
    QObject::connect(second_, &QLineEdit::textEdited, this, [this] { second_value_edited(); });
    QObject::connect(swatch_, &CPictureCtrl::notify, this, [this] { pick_colour(); });

    run_rgb_picker = [](QWidget* parent, int start) -> std::optional<uint32_t> {
        RGBColourPicker picker(parent, false);
        picker.set_colour(start);
        if (picker.exec() != QDialog::Accepted) return std::nullopt;
        return static_cast<uint32_t>(picker.current_colour());
    };
    run_xy_picker = [](QWidget* parent, std::pair<double, double> start) -> std::optional<std::pair<double, double>> {
        XYColourPicker picker(parent, false);
        picker.set_initial_xy(start.first, start.second);
        if (picker.exec() != QDialog::Accepted) return std::nullopt;
        std::pair<double, double> xy;
        picker.get_xy(xy.first, xy.second);
        return xy;
    };
    // Until the first load the row shows no colour entries, as no colour type is known yet.
    show_type_controls(ct::none, nullptr);
}

void DT8ScenePanel::paintEvent(QPaintEvent* event)
{
    panel_base::paintEvent(event);
    if (slot_ >= 16) return;
    QPainter painter(this);
    painter.setPen(QColor::fromRgba(0x6F7F7F7F));
    painter.setBrush(Qt::NoBrush);
    // An outline is drawn one pixel beyond the rectangle's width and height, so the rectangle is
    // made one smaller to keep the right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

std::vector<QWidget*> DT8ScenePanel::control_list() const
{
    return {number_, icon_, active_, level_edit_, percent_label_, first_, second_, unit_, swatch_, first_label_, second_label_};
}

// Null when there are no settings, when the adapter refuses them, or when they are of another
// kind, so callers test the result. Only change_type() passes true for create; loading, clearing
// and storing pass false and leave settings without a colour part as they are.
DALIDT8_DeviceSettings* DT8ScenePanel::colour_settings(bool create) const
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!settings) return nullptr;
    dt8_settings_adapter dt8(settings);
    if (!dt8.is_valid()) return nullptr;
    return dynamic_cast<DALIDT8_DeviceSettings*>(dt8.get_settings(create));
}

bool DT8ScenePanel::scenes_valid() const
{
    BaseDeviceSettings* settings = get_device_settings();
    return settings && dali_scenes_adapter(settings).is_valid();
}

std::vector<uint8_t> DT8ScenePanel::assigned() const
{
    const DT8* dt8 = colour_settings(false);
    return dt8 ? dt8_assigned_colours(*dt8) : std::vector<uint8_t>{};
}

bool DT8ScenePanel::active() const { return active_->isChecked(); }

// Reports the change both through the scenes panel, if the row belongs to one, and through the row
// itself, since a row can also stand without such a panel.
void DT8ScenePanel::changed()
{
    if (scenes_) scenes_->notify_modified();
    notify_modified();
}

void DT8ScenePanel::add_error(std::wstring text) const
{
    if (parent_page) parent_page->add_store_error(std::move(text));
}

void DT8ScenePanel::show_level(uint8_t level)
{
    if (percent_)
        level_edit_->setText(QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(level, false)));
    else
        level_edit_->setText(QString::number(level));
}

// In number mode, text that is no number from 0 to 255 reads as 255, the MASK level: "MASK" and
// "300" both do. The mode matters, because the same text is read as a percentage when percent_ is
// set; read the level before switching the mode.
uint8_t DT8ScenePanel::read_level() const
{
    const std::wstring text = level_edit_->text().toStdWString();
    if (percent_) return dali_utilities::DALI::percent_text_to_arc_power(text);
    bool ok = false;
    const int v = level_edit_->text().trimmed().toInt(&ok);
    return ok && v >= 0 && v <= 255 ? static_cast<uint8_t>(v) : 255;
}

void DT8ScenePanel::show_type_controls(uint8_t type, const DT8* dt8)
{
    const bool scene = slot_ < 16;
    // Unread features count as six channels, matching used_bytes(). The second entry appears from
    // four channels on, because three fit into the RGB entry; without colour settings the count is
    // 0.
    const int channels = dt8 ? std::max(0, std::min(6, !dt8->has_colour_type_features() ? 6 : dt8->rgbwaf_channel_count())) : 0;
    const bool tc = type == ct::tc, xy = type == ct::xy, rgb = type == ct::rgbwaf;
    const bool two = xy || (rgb && channels >= 4);
    number_->setVisible(scene);
    active_->setVisible(scene);
    icon_->setVisible(true);
    level_edit_->setVisible(scene);
    percent_label_->setVisible(scene);
    first_label_->setVisible(tc || xy || rgb);
    first_->setVisible(tc || xy || rgb);
    // The kelvin edit is as wide as "10000", the others as "254,254,254".
    first_->setFixedWidth(first_->fontMetrics().horizontalAdvance(tc ? "10000" : "254,254,254") + 12);
    unit_->setVisible(tc);
    second_->setVisible(two);
    second_label_->setVisible(two);
    swatch_->setVisible(xy || rgb);
}

// Redraws the type picture and the tip for type_, so it has to follow each change of that member.
// Primary N shares the picture of "DAP only", and RGBWAF without colour settings falls back to it
// too, as its picture is drawn from the assigned channels.
void DT8ScenePanel::rebuild_icon()
{
    const DT8* dt8 = colour_settings(false);
    static const std::pair<uint8_t, const wchar_t*> names[] = {
        {ct::xy, L"XY"}, {ct::tc, L"Tc"}, {ct::primary, L"primary N"}, {ct::rgbwaf, L"RGBWAF"}};
    std::wstring name = L"none";
    for (const auto& [t, n] : names)
        if (t == type_) name = n;
    // The scene-type pictures: DAP only (also primary N), Tc, xy; RGBWAF
    // draws the gear's assigned channels.
    constexpr int dap_picture = 23, tc_picture = 24, xy_picture = 27;
    const int side = icon_->iconSize().width();
    const QSize size(side, side);
    shared_picture picture;
    if (type_ == ct::rgbwaf && dt8)
        make_channel_colour_icon(picture, dt8_assigned_colours(*dt8), false, side);
    else
        draw_builtin_picture(picture, type_ == ct::tc ? tc_picture : type_ == ct::xy ? xy_picture : dap_picture, false, size);
    // Pictures are compared by key, so an unchanged type does not set the button's icon again.
    if (!(picture.key == type_picture_.key)) {
        type_picture_ = picture;
        icon_->setIcon(picture.has_image() ? QIcon(QPixmap::fromImage(*picture.image)) : blank_type_icon(side));
    }
    const unsigned supported = dt8_supported_types(dt8, slot_);
    // Clearing the lowest set bit leaves something only when at least two types are supported: 3 &
    // 2 is 2, but 4 & 3 is 0. Just then does the tip name the current type; otherwise it points to
    // the right click.
    if (supported && (supported & (supported - 1))) {
        const int id = slot_ == dt8_slot::power_on ? 1509 : slot_ == dt8_slot::system_failure ? 1510 : 1508;
        const wchar_t* fallback = id == 1509 ? L"Power On Farbtyp: %s" : id == 1510 ? L"System Fail Farbtyp: %s" : L"Szene Farbtyp: %s";
        std::wstring title = page_text(id, fallback);
        const size_t at = title.find(L"%s");
        if (at != std::wstring::npos) title.replace(at, 2, name);
        // The hint has a title and no text; a tip without text would not
        // show at all, so the title is the whole tip.
        icon_->setToolTip(QString::fromStdWString(title));
    } else {
        icon_->setToolTip(QString::fromStdWString(page_text(1506, L"Rechtsklick für weitere Aktionen.")));
    }
}

// Builds the entries without showing them; the ids are those menu_choice() understands. Primary N
// gets no entry, as change_type() refuses it.
std::vector<DT8ScenePanel::menu_entry> DT8ScenePanel::type_menu() const
{
    const DT8* dt8 = colour_settings(false);
    const unsigned supported = dt8_supported_types(dt8, slot_);
    std::vector<menu_entry> menu;
    if (supported & 1) menu.push_back({3, L"Colour Temperature type", type_ == ct::tc});
    if (dt8 && dt8->rgbwaf_channel_count() > 0) {
        std::wstring r, w;
        dt8->get_channel_labels(r, w);
        menu.push_back({4, L"Colour type " + r + w, type_ == ct::rgbwaf});
    }
    if (supported & 4) menu.push_back({5, L"Colour type XY", type_ == ct::xy});
    if (supported) menu.push_back({2, L"DAP only", type_ == ct::none});
    // With fewer than two entries there is nothing to choose between. Gear with primary N alone
    // would offer just "DAP only", so the list is dropped and Clear remains without a separator.
    if (menu.size() >= 2) menu.push_back({0, {}, false});
    else menu.clear();
    menu.push_back({1, L"Clear", false});
    return menu;
}

void DT8ScenePanel::update_swatch()
{
    tree_util::packed_colour c = 0;
    if (type_ == ct::xy) {
        // The point is passed as one number, x in the upper and y in the lower 16 bits. A masked
        // coordinate is caught before the conversion, which would otherwise take 0xFFFF for a real
        // position.
        const bool known = x_ != 0xFFFF && y_ != 0xFFFF && tree_util::cie_xy_to_rgb(uint32_t{x_} << 16 | y_, c);
        swatch_->set_fill_colour(known ? c : 0, known);
    } else if (type_ == ct::rgbwaf) {
        // One masked channel among red, green and blue is enough to show the swatch as unknown,
        // since 255 stands for "no value" and not for full level.
        const bool known = rgbwaf_[0] != 255 && rgbwaf_[1] != 255 && rgbwaf_[2] != 255;
        swatch_->set_fill_colour(tree_util::pack_rgb(rgbwaf_[0], rgbwaf_[1], rgbwaf_[2]), known);
    }
}

void DT8ScenePanel::load_colour()
{
    DT8* dt8 = colour_settings(false);
    if (!dt8) {
        show_type_controls(ct::none, nullptr);
        return;
    }
    const unsigned supported = dt8_supported_types(dt8, slot_);
    // With no type stored and exactly one supported, the row takes the gear's preferred type, so
    // the user gets value entries without choosing a type first. This changes the row only; the
    // slot is written when the row is stored.
    if (type_ == ct::none && supported && !(supported & (supported - 1))) type_ = dt8->get_preferred_colour_type();
    const uint8_t stored = dt8_slot::type(*dt8, slot_);
    // Bytes are used only if they belong to the type being shown and are fully known. After the
    // type was adopted above, the stored bytes belong to another type or to none, and the entries
    // show MASK instead of misread numbers.
    const bool complete = stored == type_ && dt8_slot::value_complete(*dt8, slot_, type_);
    const dt8_colour_bytes v = complete ? dt8_slot::value(*dt8, slot_) : dt8_colour_bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    show_type_controls(type_, dt8);
    switch (type_) {
    case ct::xy:
        first_label_->setText("X:");
        second_label_->setText("Y:");
        // Words are stored low byte first: 0D 50 is 0x500D, which is 20493. change_type() and
        // store_colour() split them in the same order.
        x_ = static_cast<uint16_t>(v[0] | v[1] << 8);
        y_ = static_cast<uint16_t>(v[2] | v[3] << 8);
        first_->setText(coordinate_text(x_));
        second_->setText(coordinate_text(y_));
        colour_remembered_ = true;
        break;
    case ct::tc:
        first_label_->setText("Tc:");
        mirek_ = static_cast<uint16_t>(v[0] | v[1] << 8);
        first_->setText(kelvin_text(mirek_));
        colour_remembered_ = true;
        break;
    case ct::rgbwaf: {
        std::wstring r, w, rt, wt;
        dt8->get_channel_labels(r, w);
        first_label_->setText(r.empty() ? QString() : QString::fromStdWString(r + L":"));
        second_label_->setText(w.empty() ? QString() : QString::fromStdWString(w + L":"));
        rgbwaf_ = v;
        dt8->format_rgbwaf_texts(v, rt, wt, false);
        first_->setText(QString::fromStdWString(rt));
        second_->setText(QString::fromStdWString(wt));
        bool red, green, blue;
        dt8->get_rgb_channels(red, green, blue);
        // Hides the swatch again for gear lacking one of the three basic colours. It has to come
        // after show_type_controls(), which shows the swatch for any RGBWAF type.
        swatch_->setVisible(red && green && blue);
        colour_remembered_ = true;
        break;
    }
    default: break;
    }
    update_swatch();
}

// The steps depend on each other: the type must be known before load_colour() reads the value, and
// the colour before the active box can be decided. apply_active() follows, because for an inactive
// row it replaces the texts just loaded with MASK.
void DT8ScenePanel::load_from_settings(int)
{
    if (!scenes_valid()) {
        for (QWidget* w : control_list()) w->setVisible(false);
        return;
    }
    BaseDeviceSettings* settings = get_device_settings();
    if (slot_ < 16) {
        dali_scenes_adapter scenes(settings);
        const auto n = static_cast<uint8_t>(slot_);
        remembered_level_ = scenes.has_scene_level(n) ? scenes.get_scene_level(n) : 255;
        show_level(remembered_level_);
    }
    type_ = ct::none;
    const DT8* dt8 = colour_settings(false);
    if (dt8 && dt8_slot::has_type(*dt8, slot_)) type_ = dt8_slot::type(*dt8, slot_);
    percent_label_->setText(percent_ ? "%" : "");
    load_colour();
    rebuild_icon();
    if (slot_ < 16) {
        bool colour = false;
        if (type_ == ct::xy) colour = x_ != 0xFFFF || y_ != 0xFFFF;
        else if (type_ == ct::tc) colour = mirek_ != 0xFFFF;
        else if (type_ == ct::rgbwaf) colour = !dt8_slot::is_mask(ct::rgbwaf, rgbwaf_);
        // A scene counts as active when its level or its colour holds something other than MASK. A
        // row with level 255 and a real Tc value is therefore active; one with both masked is not.
        active_->setChecked(remembered_level_ != 255 || colour);
        apply_active();
    }
    if (extended_panel_) extended_panel_->load_from_settings(0);
}

// The state is kept even if no extended part exists yet; make_extended_panel() hands it on when
// the part is made later.
void DT8ScenePanel::set_extended_mode(bool on)
{
    extended_ = on;
    const auto& enable = dt8_scenes_hooks().enable_extended_scene_panel;
    if (extended_panel_ && enable) enable(extended_panel_, on);
}

void DT8ScenePanel::make_extended_panel()
{
    const auto& make = dt8_scenes_hooks().make_extended_scene_panel;
    // May be called with each layout: a row that already has its part, a row that is no scene, and
    // a program without the hook are left alone.
    if (extended_panel_ || slot_ >= 16 || !make) return;
    extended_panel_ = make(parent_page, slot_, this);
    if (!extended_panel_) return;
    auto* line = static_cast<QBoxLayout*>(layout());
    line->insertWidget(line->count() - 1, extended_panel_);  // ahead of the closing stretch
    const auto& enable = dt8_scenes_hooks().enable_extended_scene_panel;
    if (enable) enable(extended_panel_, extended_);
}

void DT8ScenePanel::show_remembered_colour()
{
    switch (type_) {
    case ct::xy:
        first_->setText(coordinate_text(x_));
        second_->setText(coordinate_text(y_));
        break;
    case ct::tc: first_->setText(kelvin_text(mirek_)); break;
    case ct::rgbwaf: {
        std::wstring r, w;
        dt8_format_rgbwaf_texts(rgbwaf_, assigned(), r, w);
        first_->setText(QString::fromStdWString(r));
        second_->setText(QString::fromStdWString(w));
        break;
    }
    default: break;
    }
    update_swatch();
}

// Shows the row as active or masked without changing what it remembers. Switching off replaces the
// texts alone, so switching on again brings back the last level and colour. The number, the box
// and the extended part are not in the list, so an inactive row can still be switched on.
void DT8ScenePanel::apply_active()
{
    if (slot_ >= 16) return;
    const bool on = active_->isChecked();
    const std::vector<QWidget*> values = {icon_, level_edit_, percent_label_, first_label_, first_, unit_, second_, swatch_, second_label_};
    if (on) {
        uint8_t shown = remembered_level_;
        // A row with neither level nor colour would show MASK right after being switched on and
        // would be inactive again at its next load. It offers 254 instead. The remembered level is
        // not changed here; the store takes the 254 from the entry.
        if (type_ == ct::none && shown == 255 && !colour_remembered_) shown = 254;
        show_level(shown);
        show_remembered_colour();
    } else {
        level_edit_->setText("MASK");
        if (type_ == ct::tc || type_ == ct::xy || type_ == ct::rgbwaf) first_->setText("MASK");
        if (type_ == ct::xy || type_ == ct::rgbwaf) second_->setText("MASK");
        swatch_->set_fill_colour(0, false);
    }
    for (QWidget* w : values) w->setEnabled(on);
}

void DT8ScenePanel::number_clicked(bool ctrl)
{
    if (slot_ >= 16) return;
    // The box is toggled first because active_clicked() expects it in its new state, as after a
    // real click on it.
    active_->setChecked(!active_->isChecked());
    active_clicked(ctrl);
}

void DT8ScenePanel::active_clicked(bool ctrl)
{
    if (ctrl && scenes_) {
        // This row is among those changed, so it must not be handled a second time below.
        scenes_->change_all_rows(1, active_->isChecked() ? 1 : 0);
        return;
    }
    // The level edit may still hold what the user typed.
    if (!active_->isChecked()) {
        // Read before apply_active(), which overwrites the entry with MASK. 255 is not remembered,
        // so an unreadable entry does not displace the last usable level.
        const uint8_t typed = read_level();
        if (typed != 255) remembered_level_ = typed;
    }
    apply_active();
    changed();
}

void DT8ScenePanel::set_active_box(bool on)
{
    // A row that is switched off as a whole keeps its state, so a change for all rows does not
    // touch scenes that are locked here.
    if (slot_ >= 16 || !isEnabled()) return;
    // Only a row that is still active shows its typed level; an inactive one already shows MASK,
    // which would tell nothing about the level to come back to.
    if (active_->isChecked() && !on) {
        const uint8_t typed = read_level();
        if (typed != 255) remembered_level_ = typed;
    }
    active_->setChecked(on);
    apply_active();
    changed();
}

void DT8ScenePanel::set_percent_mode(bool on)
{
    if (slot_ >= 16) return;
    // The shown level, read in the old mode, is shown in the new one (255
    // as a number too, a cleared row's MASK included).
    const uint8_t shown = read_level();
    percent_ = on;
    percent_label_->setText(on ? "%" : "");
    show_level(shown);
}

void DT8ScenePanel::percent_clicked(bool ctrl)
{
    if (ctrl && scenes_) {
        scenes_->change_all_rows(0, percent_ ? 0 : 1);
        return;
    }
    set_percent_mode(!percent_);
}

// Writes back what was understood, so "300" in number mode turns into 255 when the entry is left.
// A row without a colour type does not remember 255, so that its last real level returns when the
// box is switched off and on; with a colour type, a masked level beside a colour is remembered as
// typed.
void DT8ScenePanel::level_edited()
{
    if (slot_ >= 16 || !active_->isChecked()) return;
    const uint8_t v = read_level();
    show_level(v);
    if (!(type_ == ct::none && v == 255)) remembered_level_ = v;
}

void DT8ScenePanel::icon_clicked(bool ctrl)
{
    const unsigned supported = dt8_supported_types(colour_settings(false), slot_);
    static const std::pair<unsigned, uint8_t> order[] = {{1, ct::tc}, {2, ct::rgbwaf}, {4, ct::xy}, {8, ct::primary}};
    std::vector<uint8_t> types;
    for (const auto& [bit, t] : order)
        if (supported & bit) types.push_back(t);
    if (types.empty()) return;
    const auto at = std::find(types.begin(), types.end(), type_);
    // A type that is not in the list, such as "none", starts at the first entry, and the last one
    // wraps round. With Tc and xy supported the clicks go Tc, xy, Tc.
    const uint8_t next = at == types.end() || at + 1 == types.end() ? types.front() : *(at + 1);
    if (ctrl && scenes_) scenes_->change_all_rows(2, next);
    else change_type(next);
}

// Writes the new type into the settings at once, with the value last remembered for it, so
// switching between types does not lose a colour typed earlier. Primary N is refused as there are
// no entries for its value. The colour settings are asked for with create set, since the slot is
// about to be written.
void DT8ScenePanel::change_type(uint8_t t)
{
    if (t == ct::primary) return;
    DT8* dt8 = colour_settings(true);
    if (!dt8) return;
    dt8_colour_bytes v;
    v.fill(0xFF);
    switch (t) {
    case ct::xy:
        v[0] = x_ & 0xFF, v[1] = x_ >> 8, v[2] = y_ & 0xFF, v[3] = y_ >> 8;
        dt8_slot::set(*dt8, slot_, ct::xy, v);
        break;
    case ct::tc:
        // Starts from the slot's bytes so that those after the mirek word survive; the other types
        // start from MASK or from the remembered channels.
        v = dt8_slot::value(*dt8, slot_);
        v[0] = mirek_ & 0xFF, v[1] = mirek_ >> 8;
        dt8_slot::set(*dt8, slot_, ct::tc, v);
        break;
    case ct::rgbwaf: dt8_slot::set(*dt8, slot_, ct::rgbwaf, rgbwaf_); break;
    default: dt8_slot::set(*dt8, slot_, ct::none, v); break;
    }
    // The member is set before load_colour(), which reads the slot just written and picks the
    // controls by this type.
    type_ = t;
    load_colour();
    rebuild_icon();
    // load_colour() has filled in real values; an inactive row has to go back to showing MASK.
    if (slot_ < 16) apply_active();
    changed();
}

// Clear masks the level and the colour but leaves the colour type in place, so the row keeps its
// entries. The level goes straight to the settings, and the remembered level is changed with it;
// otherwise the old level would come back when the row is switched on.
void DT8ScenePanel::menu_choice(int id)
{
    switch (id) {
    case 1: {
        if (slot_ < 16 && scenes_valid()) {
            dali_scenes_adapter(get_device_settings()).set_scene_level(static_cast<uint8_t>(slot_), 255);
            remembered_level_ = 255;
            show_level(255);
        }
        if (DT8* dt8 = colour_settings(false)) {
            dt8_slot::reset(*dt8, slot_, type_);
            load_colour();
        }
        changed();
        break;
    }
    case 2: change_type(ct::none); break;
    case 3: change_type(ct::tc); break;
    case 4: change_type(ct::rgbwaf); break;
    case 5: change_type(ct::xy); break;
    default: break;
    }
}

void DT8ScenePanel::first_value_edited()
{
    const std::wstring text = first_->text().toStdWString();
    if (type_ == ct::tc) {
        // A kelvin text that is no value keeps the remembered mirek and is
        // reported by the store, which reads the edit again: an error noted
        // while typing would stay in the list for a text corrected since,
        // and come twice for one that was not.
        if (const auto m = dt8_kelvin_text_to_mirek(text)) mirek_ = *m;
    } else if (type_ == ct::xy) {
        remember_typed_xy();
    } else if (type_ == ct::rgbwaf) {
        // Channels that the parser leaves alone stay at 255 and count as masked. Just the first
        // three bytes are replaced, so W, A and F keep what the second entry gave them.
        uint8_t r = 255, g = 255, b = 255;
        tree_util::parse_rgb_text(text, r, g, b);
        rgbwaf_[0] = r, rgbwaf_[1] = g, rgbwaf_[2] = b;
        update_swatch();
    }
    changed();
}

void DT8ScenePanel::second_value_edited()
{
    if (type_ == ct::xy) {
        remember_typed_xy();
    } else if (type_ == ct::rgbwaf) {
        // A text that is no colour keeps the remembered bytes and is
        // reported by the store, which reads both edits again: an error
        // noted while typing would stay in the list for a text corrected
        // since, and come twice for one that was not.
        std::wstring error;
        // Works on a copy that starts with the remembered bytes, so channels that are not assigned
        // keep their values when the result is taken over.
        dt8_colour_bytes v = rgbwaf_;
        if (dt8_read_rgbwaf_texts(first_->text().toStdWString(), second_->text().toStdWString(), assigned(), v, error))
            rgbwaf_ = v;
    }
    changed();
}

void DT8ScenePanel::remember_typed_xy()
{
    // Both edits are read whichever changed, so that the remembered point is
    // the one the two edits show. A coordinate that is no number from 0 to 1
    // (MASK included) is remembered as MASK, not as 0: a change of the type
    // back to xy writes the remembered point into the slot at once, and 0
    // would put a point there the user never typed.
    x_ = parse_xy_coordinate(first_->text().trimmed());
    y_ = parse_xy_coordinate(second_->text().trimmed());
    update_swatch();
}

void DT8ScenePanel::pick_colour()
{
    if (type_ == ct::rgbwaf) {
        uint8_t r = 255, g = 255, b = 255;
        tree_util::parse_rgb_text(first_->text().toStdWString(), r, g, b);
        // A masked or missing channel gives no colour to start from, and the picker is told so
        // with -1.
        const int start = r == 255 || g == 255 || b == 255 ? -1 : static_cast<int>(tree_util::pack_rgb(r, g, b));
        const auto picked = run_rgb_picker ? run_rgb_picker(this, start) : std::nullopt;
        if (!picked) return;
        // Red is in the lowest byte: 0x1E140A gives 10, 20, 30.
        const uint8_t bytes[3] = {static_cast<uint8_t>(*picked & 0xFF), static_cast<uint8_t>(*picked >> 8 & 0xFF),
                                  static_cast<uint8_t>(*picked >> 16 & 0xFF)};
        first_->setText(QString::fromStdWString(tree_util::format_rgb_text(bytes)));
        // Setting the text does not send textEdited, so the handler is called here to remember the
        // colour, refresh the swatch and mark the page.
        first_value_edited();
    } else if (type_ == ct::xy) {
        // An entry that is no number, MASK included, starts the picker at 0 for that coordinate.
        const auto picked = run_xy_picker ? run_xy_picker(this, {first_->text().toDouble(), second_->text().toDouble()})
                                          : std::nullopt;
        if (!picked) return;
        first_->setText(QString::number(picked->first, 'f', 4));
        second_->setText(QString::number(picked->second, 'f', 4));
        first_value_edited();
        second_value_edited();
    }
}

// Reads the entries rather than the remembered members, because those may lag behind a text that
// could not be read. False means a refused entry, with its message added to the page's list. An
// unchanged colour is a success, which is why the result of dt8_slot::store() is not looked at.
bool DT8ScenePanel::store_colour(DT8& dt8)
{
    switch (type_) {
    case ct::none: return true;
    case ct::xy: {
        uint16_t words[2];
        QLineEdit* edits[2] = {first_, second_};
        for (int i = 0; i < 2; ++i) {
            const QString text = edits[i]->text().trimmed();
            // Each coordinate is masked by itself, so x can hold a number while y is MASK.
            if (text.contains("MASK", Qt::CaseInsensitive)) {
                words[i] = 0xFFFF;
                continue;
            }
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (!ok) {
                add_error(localized(i == 0 ? 164 : 165, text.toStdWString()));
                return false;
            }
            if (v < 0 || v > 1) {
                add_error(i == 0 ? L"X Colour value must be between 0 and 1!" : L"Y Colour value must be between 0 and 1!");
                return false;
            }
            words[i] = dt8_xy_to_word(v);
        }
        dt8_colour_bytes v;
        v.fill(0xFF);
        v[0] = words[0] & 0xFF, v[1] = words[0] >> 8, v[2] = words[1] & 0xFF, v[3] = words[1] >> 8;
        dt8_slot::store(dt8, slot_, ct::xy, v);
        return true;
    }
    case ct::tc: {
        const std::wstring text = first_->text().toStdWString();
        const auto mirek = dt8_kelvin_text_to_mirek(text);
        if (!mirek) {
            add_error(localized(163, text));
            return false;
        }
        // Only the mirek word is replaced; the bytes behind it keep what the slot held, so an
        // unchanged colour compares equal and is not written again.
        dt8_colour_bytes v = dt8_slot::value(dt8, slot_);
        v[0] = *mirek & 0xFF, v[1] = *mirek >> 8;
        dt8_slot::store(dt8, slot_, ct::tc, v);
        return true;
    }
    case ct::rgbwaf: {
        // Starts from the slot's bytes, since the texts carry assigned channels only and the
        // others must not change.
        dt8_colour_bytes v = dt8_slot::value(dt8, slot_);
        std::wstring error;
        if (!dt8_read_rgbwaf_texts(first_->text().toStdWString(), second_->text().toStdWString(), dt8_assigned_colours(dt8), v,
                                   error)) {
            add_error(error);
            return false;
        }
        dt8_slot::store(dt8, slot_, ct::rgbwaf, v);
        return true;
    }
    default: return false;  // primary N has no value controls to take a colour from
    }
}

// Stores the level first and the colour after it, so a refused colour text does not undo a level
// already written. An inactive row stores 255 whatever its entry says.
bool DT8ScenePanel::store_to_settings(int)
{
    if (!scenes_valid()) return false;
    BaseDeviceSettings* settings = get_device_settings();
    if (slot_ < 16) {
        const uint8_t level = active_->isChecked() ? read_level() : 255;
        dali_scenes_adapter scenes(settings);
        const auto n = static_cast<uint8_t>(slot_);
        // A level that was never read stays unknown while the row says MASK,
        // so that a Write sends no scene the user did not set.
        const bool known = scenes.has_scene_level(n);
        if ((known && scenes.get_scene_level(n) != level) || (!known && level != 255)) scenes.set_scene_level(n, level);
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (device && device_supports_feature(device.get(), 9)) {
            // On gear with this feature a scene's extended part is either stored from the row's
            // own part or cleared through the hook. The row has that part only inside the extended
            // panel, so storing from elsewhere clears the scene's extended function.
            if (extended_panel_ && scenes_ && scenes_->inside_extended_panel()) {
                if (!extended_panel_->store_to_settings(0)) return false;
            } else if (const auto& clear_extended = dt8_scenes_hooks().clear_extended_function) {
                clear_extended(settings, slot_);
            }
        }
    }
    DT8* dt8 = colour_settings(false);
    // A row without a colour type has no colour to store, so it needs no
    // colour settings: gear without them (no DT8) would otherwise fail every
    // store of its scene levels.
    if (type_ == ct::none) return true;
    if (!dt8) return false;
    // A cleared row keeps its colour type with the MASK pattern, all of the
    // type's bytes 255, an RGBWAF colour's unassigned channels too: a byte
    // left as it was would make the scene's colour no MASK pattern, and the
    // row would come back active on its next load.
    if (slot_ < 16 && !active_->isChecked()) {
        if (type_ == ct::primary) return false;
        dt8_colour_bytes masked = dt8_slot::value(*dt8, slot_);
        const size_t n = type_ == ct::xy ? 4 : type_ == ct::tc ? 2 : 6;
        std::fill(masked.begin(), masked.begin() + static_cast<long>(n), uint8_t{0xFF});
        dt8_slot::store(*dt8, slot_, type_, masked);
        return true;
    }
    return store_colour(*dt8);
}

void DT8ScenePanel::disable_controls()
{
    for (QWidget* w : control_list()) w->setEnabled(false);
}

void DT8ScenePanel::enable_controls()
{
    // Enables the whole row first and then lets apply_active() disable the value controls of an
    // inactive one; the other way round, a masked row would be editable.
    for (QWidget* w : control_list()) w->setEnabled(true);
    apply_active();
}

void DT8ScenePanel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

// ---- the scenes panel ----

dt8_scenes_panel_hooks& dt8_scenes_hooks()
{
    // Made on first use, so other code can set its hooks while the program is still starting,
    // whatever the order in which static objects are built.
    static dt8_scenes_panel_hooks hooks;
    return hooks;
}

DT8_scenes_panel::DT8_scenes_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    setObjectName("DT8_scenes_panel");
    registry_id = panel_id;
    // Dialog 507 (391 x 142 dialog units); the sixteen rows laid out below
    // decide the panel's size from then on (a font wider than the
    // template's would cut rows off in the template's size), and the group
    // box is sized to its rows after each load.
    apply_dialog_template(this, {507, 391, 142, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    // Room below the presets button: the panel placed under this one does
    // not touch it.
    outer->setContentsMargins(4, 0, 4, 8);
    box_ = new QGroupBox(QString::fromStdWString(page_text(5768, L" Szenen")), this);
    outer->addWidget(box_);
    auto* inner = new QVBoxLayout(box_);
    grid_ = new QGridLayout;
    grid_->setVerticalSpacing(5);
    grid_->setHorizontalSpacing(10);
    inner->addLayout(grid_);
    // The box owns the rows. They are not in the grid yet; layout_rows() at the end of the
    // constructor places them once the number of columns is known.
    for (unsigned s = 0; s < 16; ++s) rows_[s] = new DT8ScenePanel(page, box_, s, this);

    auto* bottom = new QHBoxLayout;
    presets_ = new QToolButton(this);
    presets_->setObjectName("presets");
    presets_->setText(QString::fromStdWString(page_text(5767, L"Voreinstellungen…")));
    // The button has two parts: a click on its face runs default_scenes(), the arrow beside it
    // opens the menu.
    presets_->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(presets_);
    QObject::connect(menu->addAction(QString::fromStdWString(page_text(5769, L"Aus Datei importieren…"))), &QAction::triggered, this, [this] { import_scenes(); });
    QObject::connect(menu->addAction(QString::fromStdWString(page_text(5770, L"In Datei exportieren…"))), &QAction::triggered, this, [this] { export_scenes(); });
    QMenu* all = menu->addMenu(QString::fromStdWString(page_text(5771, L"Alle Szenen")));
    QObject::connect(all->addAction(QString::fromStdWString(page_text(5772, L"Lichtpegel löschen"))), &QAction::triggered, this, [this] { clear_levels(); });
    QObject::connect(all->addAction(QString::fromStdWString(page_text(5773, L"Farbe löschen"))), &QAction::triggered, this, [this] { clear_colours(); });
    QObject::connect(all->addAction(QString::fromStdWString(page_text(5774, L"&Aktivieren"))), &QAction::triggered, this, [this] { activate_all(true); });
    QObject::connect(all->addAction(QString::fromStdWString(page_text(5775, L"&Deaktivieren"))), &QAction::triggered, this, [this] { activate_all(false); });
    presets_->setMenu(menu);
    QObject::connect(presets_, &QToolButton::clicked, this, [this] { default_scenes(); });
    extended_ = new QCheckBox(this);
    extended_->setObjectName("extended_scenes");
    QObject::connect(extended_, &QCheckBox::clicked, this, [this] { extended_clicked(); });
    // The information picture right of the check box.
    info_ = new info_hint_pic(0, this);
    info_->setProperty("dlg_item_id", 5018);
    box_->setProperty("dlg_item_id", 1017);
    presets_->setProperty("dlg_item_id", 2882);
    extended_->setProperty("dlg_item_id", 3118);
    show_information_icon(*info_);
    bottom->addWidget(presets_);
    bottom->addWidget(extended_);
    bottom->addWidget(info_);
    bottom->addStretch(1);
    outer->addLayout(bottom);
    // Hidden until a load has asked the gear whether it supports the extended functions.
    extended_->setVisible(false);
    info_->setVisible(false);

    choose_file = [](QWidget* parent, bool save) -> std::optional<std::filesystem::path> {
        const QString filter = QString::fromUtf8("Scene set(*.xml);;All files (*.*)");
        QFileDialog dialog(parent, QString(), QString(), filter);
        dialog.setDefaultSuffix("xml");
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    };
    show_message = [](const std::wstring& text, unsigned icon) { app_message_box(text, MB_OK | icon); };
    layout_rows();
}

// The nearest modular panel above this one decides, even if another one further out has the wanted
// id. The answer depends on the widget's parents, so it is asked anew instead of being kept.
bool DT8_scenes_panel::inside_extended_panel() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* m = dynamic_cast<base_modular_device_panel*>(w)) return m->get_subpage_id() == 37;
    return false;
}

bool DT8_scenes_panel::supports_extended() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && device_supports_feature(device.get(), 9);
}

// Fits the rows into one to four columns by the room at hand. Extended parts are made first,
// because they widen the rows that are measured next. The first row stands for the width of all,
// and a minimum of 1 keeps the division below valid.
void DT8_scenes_panel::layout_rows()
{
    setUpdatesEnabled(false);
    if (supports_extended() && inside_extended_panel())
        for (DT8ScenePanel* r : rows_) r->make_extended_panel();
    const int row_width = std::max(1, rows_[0]->sizeHint().width());
    // Columns ten dialog units apart, rows five pixels; the group box keeps
    // five dialog units round its rows (the font may have changed since).
    grid_->setHorizontalSpacing(dialog_units_to_pixels_x(this, 10));
    grid_->setVerticalSpacing(5);
    const int margin_x = dialog_units_to_pixels_x(this, 5), margin_y = dialog_units_to_pixels_y(this, 5);
    box_->layout()->setContentsMargins(margin_x, margin_y, margin_x, margin_y);
    const int spacing = grid_->horizontalSpacing();
    // The page's room right of where the panel stands bounds the rows (in
    // a modular panel too, which reaches no further than that room); the
    // group box's frame and the margins of box and panel lie inside it.
    QWidget* area = parent_page ? parent_page->panel_area() : nullptr;
    // The page's own answer comes first, then the width of the nearest parent that has one, and
    // finally room for four columns, so a panel that is not placed yet still gets a layout.
    int available = area && area->isAncestorOf(this) ? parent_page->panel_room(mapTo(area, QPoint(0, 0)).x()) : 0;
    for (QWidget* w = parentWidget(); w && available <= 0; w = w->parentWidget()) available = w->width();
    if (available <= 0) available = 4 * (row_width + spacing);
    const QMargins outer = layout()->contentsMargins(), frame = box_->contentsMargins();
    available -= outer.left() + outer.right() + frame.left() + frame.right() + 2 * margin_x;
    // A row of n columns has one gap fewer than columns, so one gap is added to the room before
    // dividing. With rows 200 wide, gaps of 10 and 640 available, 650 / 210 gives 3, which need
    // 620.
    const int columns = std::clamp((available + spacing) / (row_width + spacing), 1, 4);
    if (columns != columns_) {
        columns_ = columns;
        // Rounded up so that the scenes fit: three columns get six rows each. Scenes run
        // downwards, so scene 7 stands in the second row of the second column. The grid is
        // refilled only when the number of columns changes.
        const int per_column = (16 + columns - 1) / columns;
        for (unsigned s = 0; s < 16; ++s) {
            grid_->removeWidget(rows_[s]);
            grid_->addWidget(rows_[s], static_cast<int>(s) % per_column, static_cast<int>(s) / per_column);
        }
    }
    setUpdatesEnabled(true);
    adjustSize();
}

void DT8_scenes_panel::load_from_settings(int context)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool extended = supports_extended();
    const bool inside = inside_extended_panel();
    extended_->setText(QString::fromStdWString(inside ? page_text(1933, L"erweiterte Szenen Funktionen")
                                                      : page_text(1932, L"erweiterte Szenen Funktionen, siehe zweite Tab")));
    extended_->setVisible(extended);
    info_->setVisible(extended && inside);
    // Runs before the rows load, because it makes their extended parts, and a row loads its part
    // along with itself.
    layout_rows();
    if (extended) {
        const auto& state = dt8_scenes_hooks().extended_scenes_state;
        const std::optional<bool> on = state ? state(get_device_settings()) : std::nullopt;
        extended_->setChecked(on.value_or(false));
        // Rows that the extended mode had switched off are loaded too, since the switch may have
        // changed; apply_extended_mode() then decides from the new state which stay on.
        for (DT8ScenePanel* r : rows_) r->load_from_settings(context);
        apply_extended_mode();
    } else {
        // A row another panel switched off keeps what it showed.
        for (DT8ScenePanel* r : rows_)
            if (r->isEnabled()) r->load_from_settings(context);
    }
    // The rows now show the fields of their colour type: the columns follow
    // their width.
    layout_rows();
    QApplication::restoreOverrideCursor();
}

// The check box acts in two ways. Inside the extended panel it switches the rows' extended parts
// and leaves the rows usable; elsewhere it locks the rows, as the scenes are then edited in the
// other tab.
void DT8_scenes_panel::apply_extended_mode()
{
    const bool on = extended_->isChecked();
    if (inside_extended_panel()) {
        for (DT8ScenePanel* r : rows_) r->set_extended_mode(on);
    } else {
        for (DT8ScenePanel* r : rows_) r->setEnabled(!on);
    }
}

void DT8_scenes_panel::extended_clicked()
{
    apply_extended_mode();
    notify_modified();
}

bool DT8_scenes_panel::store_to_settings(int context)
{
    if (supports_extended()) {
        const auto& store = dt8_scenes_hooks().store_extended_scenes_switch;
        if (store) store(get_device_settings(), extended_->isChecked());
        // With the extended scenes on, the rows here are locked, so they are not written and
        // cannot overwrite scenes edited in the other tab. The switch itself was stored just
        // before.
        if (!inside_extended_panel() && extended_->isChecked()) return true;
    }
    for (unsigned s = 0; s < 16; ++s) {
        // Stops at the first row that refuses. Rows before it are already stored, and the message
        // with the scene number follows the one the row added itself.
        if (!rows_[s]->store_to_settings(context)) {
            if (parent_page) parent_page->add_store_error(localized(168, std::to_wstring(s)));
            return false;
        }
    }
    return true;
}

void DT8_scenes_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

// Locks a scene for another panel or frees it. Locking also masks the row, straight through the
// box and apply_active(), so the page is not marked as modified. Freeing does not switch the scene
// on again; the box stays off until a load or the user sets it.
void DT8_scenes_panel::set_scene_row_enabled(unsigned scene, bool enable)
{
    DT8ScenePanel* r = rows_[scene % 16];
    if (!enable) {
        r->active_box()->setChecked(false);
        r->apply_active();
    }
    r->setEnabled(enable);
}

// The kind is 0 for percent or number, 1 for the active box and 2 for a colour type, with the
// value matching it. It calls methods of the rows that do not look at the Ctrl key, so a row
// cannot start another round.
void DT8_scenes_panel::change_all_rows(int kind, int value)
{
    for (DT8ScenePanel* r : rows_) {
        switch (kind) {
        case 0: r->set_percent_mode(value != 0); break;
        case 1: r->set_active_box(value != 0); break;
        case 2: r->change_type(static_cast<uint8_t>(value)); break;
        default: break;
        }
    }
}

// The rows are stored first, because the reload at the end would otherwise replace typed entries
// with the settings. A row's refusal does not stop the change. When the change itself returns
// false, nothing is reloaded and the page is not marked.
void DT8_scenes_panel::change_settings(const std::function<bool()>& change)
{
    for (DT8ScenePanel* r : rows_) r->store_to_settings(0);
    // Refused rows leave their messages; the next Write starts a new list.
    if (!change()) return;
    // A part of the tab that refuses the changed settings (the extended
    // scenes of settings without their bank) is told, as on the tab's own
    // load; the rest of the rows show the change, which is kept for Write.
    try {
        load_from_settings(0);
    } catch (const std::exception& e) {
        if (show_message) show_message(QString::fromUtf8(e.what()).toStdWString(), MB_ICONERROR);
    }
    // Reached after a failed reload too, since the settings have changed by then and still have to
    // be written.
    notify_modified();
}

bool DT8_scenes_panel::import_scenes()
{
    const auto path = choose_file ? choose_file(this, false) : std::nullopt;
    if (!path) return false;
    // Set inside the change and read after it, so the message appears once the rows already show
    // the imported scenes. Cancelling the file choice ends earlier, without a message.
    bool ok = false;
    change_settings([&] {
        BaseDeviceSettings* settings = get_device_settings();
        ok = settings && read_scene_set_file(*path, settings);
        return ok;
    });
    if (show_message)
        show_message(ok ? page_text(1470, L"Die Szenen wurden erfolgreich importiert.")
                        : page_text(1471, L"Fehler beim Importieren der Szenen."),
                     ok ? MB_ICONINFORMATION : MB_ICONERROR);
    return ok;
}

// Reads the settings without changing them, so it needs neither the reload nor the modified mark
// that an import gets from change_settings().
bool DT8_scenes_panel::export_scenes()
{
    const auto path = choose_file ? choose_file(this, true) : std::nullopt;
    if (!path) return false;
    BaseDeviceSettings* settings = get_device_settings();
    const bool ok = settings && write_scene_set_file(*path, settings);
    if (show_message)
        show_message(ok ? page_text(1472, L"Die Szenen wurden erfolgreich exportiert.")
                        : page_text(1473, L"Fehler beim Exportieren der Szenen."),
                     ok ? MB_ICONINFORMATION : MB_ICONERROR);
    return ok;
}

// Masks the sixteen levels and leaves the colours. After the reload a scene that had just a level
// is inactive, while one with a colour stays active.
void DT8_scenes_panel::clear_levels()
{
    change_settings([this] {
        BaseDeviceSettings* settings = get_device_settings();
        if (!settings || !dali_scenes_adapter(settings).is_valid()) return false;
        dali_scenes_adapter(settings).set_all_scene_levels(255);
        return true;
    });
}

void DT8_scenes_panel::clear_colours()
{
    change_settings([this] {
        BaseDeviceSettings* settings = get_device_settings();
        if (!settings) return false;
        dt8_settings_adapter adapter(settings);
        auto* dt8 = adapter.is_valid() ? dynamic_cast<DT8*>(adapter.get_settings(false)) : nullptr;
        if (!dt8) return false;
        dt8_colour_bytes mask;
        mask.fill(0xFF);
        // Sets the type to "none" as well, unlike a row's own Clear, which keeps it. The loop
        // covers the scenes; the power-on and system-failure colours are not touched.
        for (unsigned s = 0; s < 16; ++s) dt8_slot::set(*dt8, s, ct::none, mask);
        return true;
    });
}

// Changes the rows alone, as clicks on their boxes would; the settings follow when the rows are
// stored. Rows that are locked skip it.
void DT8_scenes_panel::activate_all(bool on)
{
    for (DT8ScenePanel* r : rows_) r->set_active_box(on);
}

void DT8_scenes_panel::default_scenes()
{
    const auto& run = dt8_scenes_hooks().run_default_scenes_dialog;
    if (!run) return;
    // No result means the dialog was left without a choice, and then nothing is stored or
    // reloaded.
    const auto chosen = run(this, get_device());
    if (!chosen) return;
    change_settings([&] {
        BaseDeviceSettings* settings = get_device_settings();
        if (!settings || !dali_scenes_adapter(settings).is_valid()) return false;
        dali_scenes_adapter scenes(settings);
        for (uint8_t s = 0; s < 16; ++s) scenes.set_scene_level(s, (*chosen)[s].level);
        dt8_settings_adapter adapter(settings);
        // Colours are set only on gear with colour settings; other gear still gets the chosen
        // levels. Both are written before the reload, so a row sees level and colour together when
        // it decides whether it is active.
        if (auto* dt8 = adapter.is_valid() ? dynamic_cast<DT8*>(adapter.get_settings(false)) : nullptr)
            for (unsigned s = 0; s < 16; ++s) dt8_slot::set(*dt8, s, (*chosen)[s].colour_type, (*chosen)[s].colour);
        return true;
    });
}

// Must run before a modular panel asks for this panel id. The new panel becomes a child of the
// modular panel, which deletes it along with itself.
void register_dt8_scenes_panel()
{
    register_panel_factory(DT8_scenes_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new DT8_scenes_panel(m->parent_page, m);
    });
}
