// The byte-field pages (types 1, 3..7, 9, 14..16, 19, 27, 29/30) and the
// colour pages (17/18, 20..22).

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "configurator/addressing/address_combos.h"
#include "configurator/dali/colour_temperature.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/colour_utilities.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/window_notice.h"

namespace {

using kind = byte_field_kind;

QString u8(const char* text) { return QString::fromUtf8(text); }

byte_field check(int offset, uint8_t mask, int control, int needs = 0, int when_short = -1)
{
    byte_field f;
    f.offset = offset;
    f.mask = mask;
    f.control = control;
    f.kind = kind::check;
    f.needs = needs;
    f.when_short = when_short;
    return f;
}

byte_field list(int offset, uint8_t mask, int control, kind k, int needs, int when_short, int when_unset)
{
    byte_field f;
    f.offset = offset;
    f.mask = mask;
    f.control = control;
    f.kind = k;
    f.needs = needs;
    f.when_short = when_short;
    f.when_unset = when_unset;
    return f;
}

byte_field number(int offset, int control, int needs, int when_unset, int limit, bool word_keeps_number)
{
    byte_field f = list(offset, 0xFF, control, kind::number_edit, needs, -1, when_unset);
    f.limit = limit;
    f.word_keeps_number = word_keeps_number;
    return f;
}

byte_field radios(int offset, uint8_t mask, std::vector<radio_choice> choices, int needs, int when_short)
{
    byte_field f = list(offset, mask, 0, kind::radio, needs, when_short, 0);
    f.choices = std::move(choices);
    return f;
}

byte_field enabling(byte_field f, std::vector<int> controls)
{
    f.enables = std::move(controls);
    return f;
}

std::vector<byte_field> seq_scene_fields()
{
    std::vector<byte_field> fields;
    for (int n = 0; n < 16; ++n) fields.push_back(check(n / 8, static_cast<uint8_t>(1u << (n % 8)), 2001 + n, 2));
    fields.push_back(check(2, 0x01, 2000, 3));
    fields.push_back(check(2, 0x40, 1190, 3));
    fields.push_back(check(2, 0x80, 1192, 3));
    return fields;
}

std::vector<byte_field> dyn_scene4_fields()
{
    std::vector<byte_field> fields;
    for (int n = 0; n < 4; ++n) {
        // The delay is the edit's whole number of seconds, 0..255; an empty
        // edit is no delay (0). Any other text is refused by input_error
        // before a store, with a message, for every host of the page:
        // storing 255 for a typed 300 s, or 0 for "12 s" or a typo, would
        // send a delay nobody chose without telling.
        fields.push_back(number(2 * n, 1336 + n, 9, 0, 255, false));
        fields.push_back(list(2 * n + 1, 0xF0, 1344 + n, kind::combo_index, 9, -1, 15));
        fields.push_back(list(2 * n + 1, 0x0F, 1348 + n, kind::combo_index, 9, -1, 15));
    }
    fields.push_back(check(8, 0x01, 2018, 9));
    return fields;
}

}  // namespace

MacroGoHomePage::MacroGoHomePage(QWidget* parent)
    : byte_field_page(parent, 1, 231, 2,
                      {list(0, 0xFF, 1112, kind::combo_data, 1, -1, 0), list(1, 0xFF, 1113, kind::combo_data, 2, -1, 0)})
{
    // The same "[code]" and six blanks before every fade text.
    dali_utilities::fill_fade_time_combo(*add_combo_row(0, u8("Fade Time:"), 1112), false, 0);
    dali_utilities::fill_fade_time_combo(*add_combo_row(0, u8("Fade Time zurücksetzen:"), 1113), false, 0);
    reset_controls();
}

MacroSeqScenesPage::MacroSeqScenesPage(QWidget* parent) : byte_field_page(parent, 3, 232, 3, seq_scene_fields())
{
    auto* scenes = new QWidget(this);
    auto* g = new QGridLayout(scenes);
    g->setContentsMargins(0, 0, 0, 0);
    auto* off = new QCheckBox(u8("AUS"), scenes);
    register_control(2000, off);
    g->addWidget(off, 0, 0);
    for (int n = 0; n < 16; ++n) {
        auto* box = new QCheckBox(u8("Szene %1").arg(n), scenes);
        register_control(2001 + n, box);
        g->addWidget(box, 1 + n % 8, n / 8);
    }
    add_wide_row(scenes);
    add_check_row(1190, u8("gemeinsame Szenenliste verwenden"));
    add_check_row(1192, u8("umgekehrte Richtung"));
    update_option_boxes();
}

uint8_t MacroSeqScenesPage::get_scene_bits(bool low_half) const
{
    uint8_t bits = 0;
    for (int n = 0; n < 8; ++n)
        if (const auto* b = control_as<QCheckBox>(2001 + n + (low_half ? 0 : 8)); b && b->isChecked())
            bits |= static_cast<uint8_t>(1u << n);
    return bits;
}

void MacroSeqScenesPage::set_scene_bits(uint16_t mask)
{
    for (int n = 0; n < 16; ++n)
        if (auto* b = control_as<QCheckBox>(2001 + n)) b->setChecked(mask & (1u << n));
}

void MacroSeqScenesPage::update_option_boxes()
{
    for (int id : {1190, 1192})
        if (QWidget* w = control(id)) w->setEnabled(options_enabled);
}

MacroDALIResetPage::MacroDALIResetPage(QWidget* parent) : byte_field_page(parent, 5, 234, 1, {check(0, 0x01, 2017)})
{
    add_check_row(2017, u8("DALI Adressen löschen"));
}

MacroEPowerPage::MacroEPowerPage(QWidget* parent)
    : byte_field_page(parent, 6, 236, 2,
                      {radios(0, 0x80, {{1116, 0x80, 0x80}, {1117, 0x00, 0}}, 2, 0),
                       list(0, 0x0F, 1119, kind::combo_index, 2, -2, 15),
                       // A level text that is no number stores 255 (MASK); it
                       // can only get here with the memory value chosen, the
                       // fixed value refuses it (input_error).
                       list(1, 0xFF, 1118, kind::percent_edit, 2, -1, 255)})
{
    add_radio_row(1116, u8("Memory Wert"));
    add_radio_row(1117, u8("fixer PowerOn Wert"));
    add_edit_row(0, u8("Lichtpegel:"), 1118, u8("%"));
    // The same "[code]" and six blanks before every fade text.
    dali_utilities::fill_fade_time_combo(*add_combo_row(0, u8("Fade Time:"), 1119), false, 0);
    load_parameters({});
}

bool MacroEPowerPage::is_fixed_level_selected() const
{
    const auto* memory = control_as<QRadioButton>(1116);
    return !(memory && memory->isChecked());
}

void MacroEPowerPage::select_power_on_mode(int control_id)
{
    if (auto* b = control_as<QRadioButton>(control_id == 1116 ? 1116 : 1117)) b->setChecked(true);
}

std::optional<uint8_t> MacroEPowerPage::get_level() const
{
    const auto* edit = control_as<QLineEdit>(1118);
    if (!edit) return std::nullopt;
    return percent_text_level(edit->text());
}

std::wstring MacroEPowerPage::input_error() const
{
    // Only the fixed value is sent as the power-on level; with the memory
    // value the level byte is not used, and a text that is no number stores
    // MASK. A fixed value that is no number is refused: a typo would
    // otherwise go out as a level nobody chose.
    if (is_fixed_level_selected() && !get_level()) return L"Invalid value for Power-On level!";
    return {};
}

MacroPCAPage::MacroPCAPage(QWidget* parent)
    : byte_field_page(parent, 7, 237, 1, {list(0, 0x01, 1120, kind::combo_index, 1, -1, 1)})
{
    QComboBox* c = add_combo_row(0, {}, 1120);
    c->addItem(u8("PCA Excel zad4evo lp"));
    c->addItem(u8("PCA Excel zad4evo"));
    c->setCurrentIndex(-1);
}

MacroSeqAddrPage::MacroSeqAddrPage(QWidget* parent) : byte_field_page(parent, 9, 238, 1, {check(0, 0x80, 1191)})
{
    add_check_row(1191, u8("umgekehrte Richtung"));
}

MacroDynScenesPage::MacroDynScenesPage(QWidget* parent) : byte_field_page(parent, 4, 233, 9, dyn_scene4_fields())
{
    QGridLayout* g = grid();
    g->addWidget(new QLabel(u8("Verzögerung [0…254sec]"), this), 0, 1);
    g->addWidget(new QLabel(u8("Fade Time"), this), 0, 3);
    g->addWidget(new QLabel(u8("Szene"), this), 0, 4);
    for (int n = 0; n < 4; ++n) {
        g->addWidget(new QLabel(QString::number(n + 1), this), n + 1, 0);
        g->addWidget(add_control(1336 + n, new QLineEdit(this)), n + 1, 1);
        g->addWidget(new QLabel(u8("sec"), this), n + 1, 2);
        g->addWidget(add_control(1344 + n, new QComboBox(this)), n + 1, 3);
        g->addWidget(add_control(1348 + n, new QComboBox(this)), n + 1, 4);
    }
    g->addWidget(add_control(2018, new QCheckBox(u8("wiederholen"), this)), 5, 0, 1, 5);
    OnInitDialog();
}

void MacroDynScenesPage::OnInitDialog()
{
    for (int n = 0; n < 4; ++n) {
        fill_fade_time_combo(control_as<QComboBox>(1344 + n));
        fill_scene_name_combo(control_as<QComboBox>(1348 + n));
    }
    load_parameters({});
}

std::wstring MacroDynScenesPage::input_error() const
{
    for (int n = 0; n < 4; ++n) {
        const auto* edit = control_as<QLineEdit>(1336 + n);
        const QString text = edit ? edit->text().trimmed() : QString();
        if (text.isEmpty()) continue;
        const std::optional<int32_t> delay = parse_wstring_int(text.toStdWString());
        if (!delay || *delay < 0 || *delay > 255) return L"Invalid delay: enter whole seconds from 0 to 255!";
    }
    return {};
}

int MacroDynScenesPage::get_step_delay(int step) const
{
    if (step < 0 || step > 3) return 0;
    const auto* edit = control_as<QLineEdit>(1336 + step);
    // The reading the stored delay byte takes: the integer in front of the text.
    const std::optional<long> n = edit ? leading_wstring_int(edit->text().toStdWString()) : std::nullopt;
    if (!n || *n < 0) return 0;
    return static_cast<int>(std::min<long>(*n, 255));
}

void MacroDynScenesPage::set_step_delay(int step, int value)
{
    if (step < 0 || step > 3) return;
    if (auto* edit = control_as<QLineEdit>(1336 + step)) edit->setText(QString::number(value & 0xFF));
}

// A Max Level of 0..255 is stored as it is (255 is MASK: leave the level as
// it is). A typed number outside one byte is refused with a message where
// the host asks before it stores (input_error); keeping only its low byte
// would store a level nobody typed (256 would become 0, 300 would become 44,
// -1 would become 255, MASK, and -56 would become 200). A host that stores
// without asking gets the nearest end, 254 (the highest arc power level)
// above and 0 below.
constexpr int max_level_limit = 254;

std::wstring max_level_error(const macro_step_page& page)
{
    const auto* edit = page.control_as<QLineEdit>(1110);
    const std::optional<int32_t> level = edit ? parse_wstring_int(edit->text().trimmed().toStdWString()) : std::nullopt;
    if (level && (*level < 0 || *level > 255)) return L"Invalid Max Level: enter a level from 0 to 255!";
    return {};
}

MacroSwitchOnPage::MacroSwitchOnPage(QWidget* parent)
    : byte_field_page(parent, 14, 241, 3,
                      {number(0, 1110, 3, 254, max_level_limit, true), enabling(check(1, 0x01, 1344, 3), {1409, 1408}),
                       list(2, 0x0F, 1408, kind::combo_index, 3, -1, 15)})
{
    set_dialog_size(279, 95);
    add_check_row(1344, u8("Enable Softstart"));
    fill_fade_time_combo(add_combo_row(1409, u8("Fadetime for Softstart:"), 1408));
    add_edit_row(1410, u8("Max Level:"), 1110);
    set_reset_values({254, 0, 0});
    reset_controls();
}

MacroSwitchOffPage::MacroSwitchOffPage(QWidget* parent)
    : byte_field_page(parent, 15, 242, 2,
                      {enabling(check(0, 0x01, 1411, 2, 0), {1412, 1413}),
                       list(1, 0x0F, 1413, kind::combo_index, 2, 0, 15)})
{
    set_dialog_size(279, 95);
    add_check_row(1411, u8("Enable Softend"));
    fill_fade_time_combo(add_combo_row(1412, u8("Fadetime for Softend:"), 1413));
    set_reset_values({0, 0});
    reset_controls();
}

MacroDimmUpPage::MacroDimmUpPage(QWidget* parent)
    : byte_field_page(parent, 16, 243, 2,
                      {number(0, 1110, 2, 254, max_level_limit, true), list(1, 0x0F, 1415, kind::combo_index, 2, -1, 15)})
{
    set_dialog_size(279, 95);
    fill_fade_rate_combo(add_combo_row(1414, u8("Faderate:"), 1415));
    add_edit_row(1410, u8("Max Level:"), 1110);
    if (auto* rate = control_as<QComboBox>(1415)) rate->setCurrentIndex(0);
}

std::wstring MacroSwitchOnPage::input_error() const { return max_level_error(*this); }

std::wstring MacroDimmUpPage::input_error() const { return max_level_error(*this); }

void MacroDimmUpPage::reset_controls()
{
    if (auto* rate = control_as<QComboBox>(1415)) rate->setCurrentIndex(0);
}

MacroMemorySceneXPage::MacroMemorySceneXPage(QWidget* parent)
    : byte_field_page(parent, 19, 275, 3,
                      {list(2, 0x0F, 1017, kind::combo_index, 3, -1, 15),
                       enabling(check(0, 0x01, 1411, 3), {1412, 1413}),
                       list(1, 0x0F, 1413, kind::combo_index, 3, -1, 15)})
{
    set_dialog_size(279, 95);
    fill_scene_name_combo(add_combo_row(1354, u8("Szene:"), 1017));
    add_check_row(1411, u8("Enable Softend"));
    fill_fade_time_combo(add_combo_row(1412, u8("Fadetime for Softend:"), 1413));
    reset_controls();
}

MacroSaveDAPAsScenePage::MacroSaveDAPAsScenePage(QWidget* parent)
    : byte_field_page(parent, 27, 436, 1,
                      {list(0, 0x0F, 2436, kind::combo_data, 1, 0, 0),
                       radios(0, 0x30, {{2830, 0x30, 0x20}, {2829, 0x10, 0}}, 1, -1)})
{
    set_dialog_size(141, 89);
    dali_utilities::fill_scene_combo(*add_combo_row(2588, u8("Szene:"), 2436));
    add_radio_row(2829, u8("Lichtpegel speichern"));
    add_radio_row(2830, u8("Lichtpegel und Farbe speichern"));
    if (auto* scene = control_as<QComboBox>(2436)) scene->setCurrentIndex(-1);
}

MacroRGBPlusMinusPage::MacroRGBPlusMinusPage(QWidget* parent, int macro_type)
    : byte_field_page(parent, macro_type, 479, 1, {radios(0, 0xFF, {{2824, 1, 0xFF}, {2825, 0, 0}}, 1, 1)})
{
    set_dialog_size(180, 75);
    add_radio_row(2824, u8("Use shared RGB value"));
    add_radio_row(2825, u8("Use Separate RGB value"));
    load_parameters({});
}

namespace {

// A decimal number read as the C library reads one: leading white space
// and a sign are taken, an empty text is 0, and anything after the digits
// (a trailing blank too) leaves the text no whole number. The magnitude is
// held at a billion, far beyond every range these entries test.
struct c_integer {
    int64_t value = 0;
    bool whole = true;
};

c_integer read_c_integer(const QString& t)
{
    qsizetype i = 0;
    while (i < t.size() && t[i].isSpace()) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
    const qsizetype digits = i;
    int64_t n = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i)
        n = std::min<int64_t>(n * 10 + (t[i].unicode() - u'0'), 1000000000);
    // No digits: nothing was read, so the whole text (if any) remains.
    if (i == digits) return {0, t.isEmpty()};
    return {negative ? -n : n, i == t.size()};
}

}  // namespace

// ---- Colour temperature warmer / cooler ----

MacroWarmerPage::MacroWarmerPage(QWidget* parent, int macro_type, bool warmer, bool show_limit)
    : macro_step_page(parent, macro_type, 269), warmer_(warmer), show_limit_(show_limit)
{
    set_dialog_size(279, 95);
    QComboBox* speed = add_combo_row(1560, u8("Speed:"), 1561);
    static constexpr struct {
        int id;
        const wchar_t* text;
    } speeds[] = {{522, L"Slowest"}, {523, L"Slow"}, {524, L"Medium"}, {525, L"Fast"}, {526, L"Fastest"}};
    for (const auto& s : speeds) speed->addItem(QString::fromStdWString(page_text(s.id, s.text)));
    speed->setCurrentIndex(2);
    const std::wstring limit = warmer ? page_text(690, L"Min Colour Temp (K):") : page_text(691, L"Max Colour Temp (K):");
    add_edit_row(1795, QString::fromStdWString(limit), 1565)->setText(warmer ? u8("2700") : u8("6500"));
    show_limit_controls();
}

void MacroWarmerPage::set_limit_visible(bool visible)
{
    show_limit_ = visible;
    QCoreApplication::postEvent(this, new window_notice(limit_visibility_notice, 0, 0));
}

bool MacroWarmerPage::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + limit_visibility_notice)) {
        show_limit_controls();
        return true;
    }
    return macro_step_page::event(e);
}

void MacroWarmerPage::show_limit_controls()
{
    for (int id : {1795, 1565})
        if (QWidget* w = control(id)) w->setVisible(show_limit_);
}

void MacroWarmerPage::reset_controls()
{
    if (auto* speed = control_as<QComboBox>(1561)) speed->setCurrentIndex(2);
    if (auto* limit = control_as<QLineEdit>(1565)) limit->setText(warmer_ ? u8("2700") : u8("6500"));
}

void MacroWarmerPage::load_parameter_words(const std::vector<int32_t>& words, int position)
{
    const auto word = [&](int n) { return size_t(position + 3 + n) < words.size() ? words[position + 3 + n] : 0; };
    // A word below 0 (a step stored without a speed) selects none, so that
    // it is stored as it came.
    if (word(0) <= 4)
        if (auto* speed = control_as<QComboBox>(1561)) speed->setCurrentIndex(std::max(word(0), -1));
    if (!show_limit_) return;
    const int mirek = (word(1) & 0xFF) << 8 | (word(2) & 0xFF);
    if (auto* limit = control_as<QLineEdit>(1565)) {
        limit->setText(QString::number(colour_temperature::kelvin_of_mirek(static_cast<uint16_t>(mirek))));
        loaded_limit_ = std::make_pair(limit->text(), mirek);
    }
}

int MacroWarmerPage::limit_mirek()
{
    auto* limit = control_as<QLineEdit>(1565);
    if (limit && loaded_limit_ && limit->text() == loaded_limit_->first) return loaded_limit_->second;
    // Read as the channel entries are: blanks before the number are taken,
    // anything after it ("3000 " too) makes the text no whole number, and
    // the edit goes back to its default.
    const c_integer entry = read_c_integer(limit ? limit->text().left(100) : QString());
    const std::optional<int64_t> kelvin = entry.whole ? std::optional<int64_t>(entry.value) : std::nullopt;
    if (!kelvin) {
        if (limit) limit->setText(warmer_ ? u8("2700") : u8("6500"));
        return warmer_ ? 370 : 153;
    }
    if (*kelvin < 1000) {
        if (limit) limit->setText(u8("1000"));
        return 1000;
    }
    if (*kelvin > 10000) {
        if (limit) limit->setText(u8("10000"));
        return 100;
    }
    // A physical value turned into device units rounds to nearest, never
    // truncates: 6500 K is 154 mirek (153.8), not 153.
    return colour_temperature::mirek_of_kelvin(static_cast<int>(*kelvin));
}

void MacroWarmerPage::store_parameter_words(std::vector<int32_t>& words, int position)
{
    if (words.size() < size_t(position + 3 + parameter_length())) words.resize(position + 3 + parameter_length());
    const auto* speed = control_as<QComboBox>(1561);
    words[position + 3] = speed ? speed->currentIndex() : -1;
    if (!show_limit_) return;
    const int mirek = limit_mirek();
    words[position + 4] = mirek >> 8;
    words[position + 5] = mirek & 0xFF;
}

// ---- Send RGB ----

namespace {

// A colour swatch with its thin frame; no colour until one is set.
CPictureCtrl* make_swatch(QWidget* parent)
{
    auto* swatch = new CPictureCtrl(parent);
    swatch->swatch_mode = true;
    swatch->swatch_frame = true;
    swatch->setMinimumSize(40, 40);
    return swatch;
}

}  // namespace

rgb_channel_entry parse_rgb_channel(const QString& text)
{
    const c_integer n = read_c_integer(text.left(100));
    if (!n.whole || n.value == 255 || n.value < 0) return {255, true, true};
    if (n.value > 255) return {254, false, true};
    return {static_cast<int>(n.value), false, false};
}

MacroSendRGBPage::MacroSendRGBPage(QWidget* parent) : macro_step_page(parent, 20, 294)
{
    set_dialog_size(280, 91);
    static constexpr int slider_ids[] = {1400, 1404, 1406}, edit_ids[] = {1401, 1405, 1407},
                         label_ids[] = {1781, 1782, 1783};
    static const char* names[] = {"Rot", "Grün", "Blau"};
    // Each channel's track, dark to the full colour.
    static constexpr int track_pictures[] = {214, 215, 216};
    QGridLayout* g = grid();
    for (int c = 0; c < 3; ++c) {
        auto* label = add_control(label_ids[c], new QLabel(u8(names[c]), this));
        auto* slider = new CMySliderControl(Qt::Horizontal, this);
        slider->set_thumb_picture(track_pictures[c]);
        sliders_[c] = add_control(slider_ids[c], slider);
        sliders_[c]->setRange(0, 255);
        sliders_[c]->setPageStep(10);
        // The arrow keys leave the channel as it is; the page keys step by 10.
        sliders_[c]->setSingleStep(0);
        edits_[c] = add_control(edit_ids[c], new QLineEdit(this));
        g->addWidget(label, c, 0);
        g->addWidget(sliders_[c], c, 1);
        g->addWidget(edits_[c], c, 2);
        connect(edits_[c], &QLineEdit::textChanged, this, [this, c] { channel_edited(c); });
        connect(sliders_[c], &QSlider::valueChanged, this, [this, c](int v) {
            if (!writing_) edits_[c]->setText(QString::number(v));
        });
    }
    swatch_ = add_control(1338, make_swatch(this));
    g->addWidget(swatch_, 0, 3, 3, 1);
    load_parameters({});
}

void MacroSendRGBPage::show_channel(int c, int value, bool write_text)
{
    values_[c] = value;
    writing_ = true;
    const QString text = value == 255 ? u8("MASK") : QString::number(value);
    if (write_text && edits_[c]->text() != text) edits_[c]->setText(text);
    sliders_[c]->setValue(value);
    writing_ = false;
    // MASK channels are drawn dark.
    const auto shade = [&](int ch) { return values_[ch] == 255 ? 0 : values_[ch]; };
    swatch_->set_fill_colour(static_cast<uint32_t>(shade(0) | shade(1) << 8 | shade(2) << 16), true);
}

void MacroSendRGBPage::channel_edited(int c)
{
    if (writing_) return;
    // The typed text stays as it is unless it was corrected.
    const rgb_channel_entry entry = parse_rgb_channel(edits_[c]->text());
    show_channel(c, entry.value, entry.corrected);
}

void MacroSendRGBPage::load_parameters(const std::vector<uint8_t>& bytes)
{
    const bool full = bytes.size() >= 3;
    // Bytes: blue, green, red.
    show_channel(0, full ? bytes[2] : 0);
    show_channel(1, full ? bytes[1] : 0);
    show_channel(2, full ? bytes[0] : 0);
}

void MacroSendRGBPage::store_parameters(std::vector<uint8_t>& bytes)
{
    bytes = {static_cast<uint8_t>(values_[2]), static_cast<uint8_t>(values_[1]), static_cast<uint8_t>(values_[0])};
}

// ---- Send Tc ----

MacroSendTcPage::MacroSendTcPage(QWidget* parent) : macro_step_page(parent, 21, 295)
{
    set_dialog_size(280, 91);
    auto* slider = new CMySliderControl(Qt::Horizontal, this);
    slider->set_thumb_picture(186);  // warm at the left, cool at the right
    slider_ = add_control(1237, slider);
    slider_->setRange(1000, 10000);
    slider_->setSingleStep(0);  // the arrow keys leave the temperature as it is
    edit_ = add_edit_row(0, {}, 1110, u8("K"));
    // Digits only; what is stored comes from the slider.
    accept_digits_only(edit_);
    add_wide_row(slider_);
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        if (writing_) return;
        writing_ = true;
        edit_->setText(QString::number(v));
        writing_ = false;
    });
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (writing_) return;
        const std::optional<int32_t> k = parse_wstring_int(text.toStdWString());
        if (!k || *k < 1000 || *k > 10000) return;
        writing_ = true;
        slider_->setValue(*k);
        writing_ = false;
    });
    load_parameters({});
}

void MacroSendTcPage::load_parameters(const std::vector<uint8_t>& bytes)
{
    const int mirek = bytes.size() < 2 ? 0 : bytes[0] | bytes[1] << 8;
    const int kelvin = bytes.size() < 2 ? 2500 : colour_temperature::kelvin_of_mirek(static_cast<uint16_t>(mirek));
    writing_ = true;
    slider_->setValue(kelvin);  // below the range: its lower end
    edit_->setText(QString::number(kelvin));
    writing_ = false;
    loaded_tc_.reset();
    if (bytes.size() >= 2 && slider_->value() == kelvin) loaded_tc_ = std::make_pair(kelvin, mirek);
}

void MacroSendTcPage::store_parameters(std::vector<uint8_t>& bytes)
{
    const int kelvin = slider_->value();
    if (loaded_tc_ && loaded_tc_->first == kelvin) {
        bytes = {static_cast<uint8_t>(loaded_tc_->second), static_cast<uint8_t>(loaded_tc_->second >> 8)};
        return;
    }
    // Rounded to nearest, not truncated: the device gets the mirek value
    // closest to the kelvin shown.
    const int mirek = colour_temperature::mirek_of_kelvin(kelvin);
    bytes = {static_cast<uint8_t>(mirek), static_cast<uint8_t>(mirek >> 8)};
}

// ---- Send xy ----

QString macro_xy_coordinate_text(uint16_t value)
{
    if (value == 0xFFFF) return QString::fromUtf8("MASK");
    return QString::asprintf("%4.3f", value / 65536.0);
}

namespace {

// The entry read as the C library reads a floating-point number: white
// space and a plus sign before it are taken; the number itself must run to
// the end of the text.
uint16_t xy_entry_coordinate(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i < text.size() && text[i] == u'+') ++i;
    return parse_xy_coordinate(text.mid(i));
}

}  // namespace

MacroSendXYPage::MacroSendXYPage(QWidget* parent) : macro_step_page(parent, 22, 337)
{
    set_dialog_size(280, 91);
    x_ = add_edit_row(1781, u8("X:"), 1822);
    y_ = add_edit_row(1782, u8("Y:"), 1823);
    swatch_ = add_control(1338, make_swatch(this));
    grid()->addWidget(swatch_, 0, 3, 2, 1);
    connect(x_, &QLineEdit::textChanged, this, [this] { update_swatch(); });
    connect(y_, &QLineEdit::textChanged, this, [this] { update_swatch(); });
    load_parameters({});
}

void MacroSendXYPage::update_swatch()
{
    const uint16_t x = xy_entry_coordinate(x_->text()), y = xy_entry_coordinate(y_->text());
    uint32_t packed = 0;
    const auto& to_rgb = colour_utility_hooks().cie_xy_to_rgb;
    swatch_colour_.reset();
    if (x != 0xFFFF && y != 0xFFFF && to_rgb && to_rgb(uint32_t(x) << 16 | y, packed))
        swatch_colour_ = QColor(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
    const QColor c = swatch_colour_.value_or(QColor());
    swatch_->set_fill_colour(static_cast<uint32_t>(c.red() | c.green() << 8 | c.blue() << 16), swatch_colour_.has_value());
}

void MacroSendXYPage::load_parameters(const std::vector<uint8_t>& bytes)
{
    const bool full = bytes.size() >= 4;
    x_->setText(macro_xy_coordinate_text(full ? static_cast<uint16_t>(bytes[0] | bytes[1] << 8) : 0xFFFF));
    y_->setText(macro_xy_coordinate_text(full ? static_cast<uint16_t>(bytes[2] | bytes[3] << 8) : 0xFFFF));
}

void MacroSendXYPage::store_parameters(std::vector<uint8_t>& bytes)
{
    // A coordinate becomes the nearest 1/65536 step, not the one below it
    // (0.3 is 0x4CCD); 1.000 takes the largest step 0xFFFE, as 0xFFFF is MASK.
    const uint16_t x = xy_entry_coordinate(x_->text()), y = xy_entry_coordinate(y_->text());
    bytes = {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8)};
}
