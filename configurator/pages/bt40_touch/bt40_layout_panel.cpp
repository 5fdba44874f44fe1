/*
 * Edits the buttons of one layout, one button at a time, in the page's working copy of the
 * settings. load_button turns the 16 bytes of the current button into control contents,
 * store_button checks the contents and writes them back through put_button, and the functions
 * before the panel class convert single bytes in both directions. The page's current slot and
 * current_button_ together select the record, so the shown button has to be stored before
 * current_button_ moves on. While loading_ is set, signals raised by filling the controls neither
 * mark the panel modified nor store anything. The refresh methods show the controls that fit the
 * selected function and commands.
 */
#include "configurator/pages/bt40_touch/bt40_layout_panel.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "configurator/addressing/address_combos.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/bt40_touch/bt40_page.h"
#include "configurator/pages/bt40_touch/bt40_slots.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/message_boxes.h"

namespace bt40_button {

// The flag bits decide how the value byte is read, and the macro flag is tested first, so it wins
// over 0x40. With 0x40 the value is a DALI command number, without it a light level, where 255
// means MASK. Value 101 with flags 0x40 becomes add_to_group with group 101 - 96 = 5; value 101
// with flags 0 is level 101.
command_choice decode_command(uint8_t value, uint8_t flags)
{
    command_choice c;
    // Bit 7 and the low four bits are read for each kind of command, even where the list entry has
    // no fade of its own.
    c.fade = flags & 0x80;
    c.fade_index = flags & 0x0F;
    if (flags & bt40_layout::macro_flag) {
        c.entry = macro_entry + value;
    } else if (flags & 0x40) {
        if (value >= 96 && value <= 111) {
            c.entry = add_to_group;
            c.group = value - 96;
        } else if (value >= 112 && value <= 127) {
            c.entry = remove_from_group;
            c.group = value - 112;
        } else {
            c.entry = value;
        }
    } else if (value == 255) {
        c.entry = mask_entry;
    } else {
        c.entry = level_entry;
        c.level = value;
    }
    return c;
}

// Scenes 16..31 count as levels because DALI goes to a scene with the fade time, as it does to a
// direct level.
bool sets_level(int entry) { return entry == level_entry || (entry >= 16 && entry <= 31); }
// DALI commands 1 and 2 (UP and DOWN) run at the fade rate, not over the fade time.
bool uses_rate(int entry) { return entry == 1 || entry == 2; }

// The reverse of decode_command. The level comes from the text of the level field, not from
// c.level, and a text that is no number is the one input that gives no result. Entry 17 with fade
// on and fade index 3 gives value 17 and flags 0x40 + 0x80 + 3 = 0xC3, which decode_command turns
// back into the same choice.
std::optional<std::pair<uint8_t, uint8_t>> encode_command(const command_choice& c, const std::wstring& level_text)
{
    // Tested first because macro entries lie above the other entries. A macro carries no fade
    // bits, so its flags are the macro flag alone.
    if (c.entry >= macro_entry)
        return std::pair{static_cast<uint8_t>(c.entry - macro_entry), bt40_layout::macro_flag};
    uint8_t value = 0, flags = 0;
    if (c.entry == level_entry) {
        // Every percentage gives a level of at most 254; 255 is the
        // conversion's answer to a text that is no number.
        value = dali_utilities::DALI::percent_text_to_arc_power(level_text);
        if (value == 255) return std::nullopt;
    } else if (c.entry == mask_entry) {
        value = 255;
    } else if (c.entry == add_to_group || c.entry == remove_from_group) {
        // The mask holds the group within 0..15, so an add stays in 96..111 and a removal in
        // 112..127; outside these ranges decode_command would read another command.
        value = static_cast<uint8_t>((c.entry == add_to_group ? 96 : 112) + (c.group & 0x0F));
        flags = 0x40;
    } else {
        value = static_cast<uint8_t>(c.entry);
        flags = 0x40;
    }
    // A value of 255 gets no fade bit, but its fade index is still stored.
    if (value != 255 && c.fade) flags |= 0x80;
    flags |= static_cast<uint8_t>(c.fade_index & 0x0F);
    return std::pair{value, flags};
}

// The layout keeps the left or top edge while the user enters the centre. The integer half of the
// size matches the one load_button adds, so a shown value stores back unchanged: centre 50 with
// size 25 gives edge 50 - 12 = 38, and 38 + 12 shows 50 again. There is no result when the button
// would stick out of the 0..100 percent range, as centre 10 with size 30 does (edge -5).
std::optional<int> edge_from_centre(int centre, int size)
{
    const int edge = centre - size / 2;
    if (edge < 0 || edge + size > 100) return std::nullopt;
    return edge;
}

// Counts the delay in steps of five seconds: 2 min 30 sec is 2 * 12 + 6 = 30. A combo without a
// selection (-1) counts as 0. The byte ends at 255, which is 21 min 15 sec, so longer choices are
// cut to that.
uint8_t staircase_code(int minutes, int seconds_index)
{
    return static_cast<uint8_t>(std::min(std::max(minutes, 0) * 12 + std::max(seconds_index, 0), 255));
}

// Gives the two combo indexes for a delay byte: 30 becomes 2 minutes and seconds index 6 (30 sec),
// 255 becomes 21 and 3.
std::pair<int, int> staircase_parts(uint8_t code) { return {code / 12, code % 12}; }

// The rule that bt40_layout needs to find where one macro's command list ends when it packs the
// macro area anew. It goes by the macro's kind: a count of zero or more from the macro editor is
// the length, and a negative one marks a list whose end has to be searched in the bytes.
bt40_layout::macro_length_rule macro_lengths()
{
    // The settings object is made anew for each call, so the rule holds no reference to the panel
    // and can outlive it.
    return [](uint8_t number, std::span<const uint8_t> from) -> std::optional<size_t> {
        const int kind = bt40_layout::macro_number_to_kind(number);
        const int fixed = CMacroSettings().macro_parameter_count(kind);
        if (fixed >= 0) return static_cast<size_t>(fixed);
        // A user-defined list: five-byte entries, ended by a byte with bit 7.
        for (size_t at = 0; at < from.size(); at += 5)
            if (from[at] & 0x80) return at + 1;
        // No end byte was found within the given bytes. The callers in bt40_layout then refuse the
        // operation rather than copy a list of unknown length. For a list that does end, the end
        // byte counts: entries at 0 and 5 with the end byte at 10 give length 11. Bit 7 in the
        // other four bytes of an entry does not end the list.
        return std::nullopt;
    };
}

}  // namespace bt40_button

namespace {

using S = DALITouchBT40DeviceSettings;
using namespace bt40_layout;
using namespace bt40_button;

QString qs(const wchar_t* text) { return QString::fromWCharArray(text); }


// Whole decimal text; none otherwise.
std::optional<int> whole(const QLineEdit* edit)
{
    // An empty field also fails to parse, so it gives no value rather than 0.
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Points into the record itself, so a write through it changes the working copy at once. Position
// 2 starts at byte 4 + 16 * 2 = 36. The position counts within this one record; place_of works it
// out from the button number of a two-part layout.
uint8_t* button_at(layout_record& r, size_t position)
{
    return &layout_byte_at(r, header_size + button_size * position);
}

// A value the combo does not list leaves the selection as it was.
void select_data(QComboBox* combo, int value)
{
    const int i = combo->findData(value);
    if (i >= 0) combo->setCurrentIndex(i);
}

// The fallback is used when nothing is selected or the item carries no data.
int data_of(const QComboBox* combo, int fallback = 0)
{
    const QVariant d = combo->currentData();
    return d.isValid() ? d.toInt() : fallback;
}

// Refills a combo without losing the user's choice. The choice is found again by its data, since
// the same item may stand at another index in the new list; if it is gone, the first item is
// selected, and an empty list has no selection.
void fill_keeping(QComboBox* combo, const std::vector<std::pair<QString, int>>& items)
{
    // Has to be read before clear(), which drops the selection.
    const QVariant before = combo->currentData();
    combo->clear();
    for (const auto& [text, data] : items) combo->addItem(text, data);
    const int i = before.isValid() ? combo->findData(before) : -1;
    combo->setCurrentIndex(i >= 0 ? i : (combo->count() ? 0 : -1));
}

// The 64 addresses as the network's address combos name them: the
// network's gear, or its Korrel devices of a class, at each address.
constexpr int gear_addresses = -1;
// Temperature and light level come from the network's Korrel sensors: every
// address is listed, the sensors (class 4) by name.
constexpr int sensor_class = 4;
std::vector<std::pair<QString, int>> network_addresses(const std::shared_ptr<CDALINetwork>& network, int korrel_class)
{
    // A combo that is never shown serves as a buffer: the shared address functions fill combos,
    // and this way the parameter lists get the same texts and data. Being a widget, it ties this
    // function to the GUI thread.
    QComboBox filled;
    if (korrel_class == gear_addresses)
        dali_utilities::fill_dali_dev_addresses(network, filled);
    else
        dali_utilities::fill_korrel_dev_addresses(network, korrel_class, filled);
    std::vector<std::pair<QString, int>> out;
    for (int i = 0; i < filled.count(); ++i) out.emplace_back(filled.itemText(i), filled.itemData(i).toInt());
    return out;
}

// The widget functions without 24, whose parameters are shown and stored in a different way.
bool is_slider(int f) { return (f >= 20 && f <= 22) || (f >= 27 && f <= 29); }

}  // namespace

// Sets up the page for user-defined lists in each macro form. A form that does not exist, or whose
// page for that kind is of another class, is passed over.
void bt40_prepare_macro_forms(CMacroSettings& macros)
{
    constexpr int user_list_kind = 12;
    for (int f = 0; f < CMacroSettings::form_count; ++f) {
        DALIQVMacroSettings* form = macros.get_form(f);
        if (!form) continue;
        if (auto* list = dynamic_cast<MacroCustomCommandsPage*>(form->page_for_kind(user_list_kind))) {
            list->set_entry_format(true);
            // 240 is the size of a whole layout image, which the header, the button records and
            // the other macros share. A list within this limit can therefore still be refused by
            // put_button.
            list->set_memory_size(240);
        }
    }
}

// Reads the command list out of a macro form as bytes. No result means that the list did not fit
// the block; an empty list is a valid result and not an error.
std::optional<std::vector<uint8_t>> bt40_read_macro(CMacroSettings& macros, int form, int kind)
{
    korrel_parameter_block block = korrel_parameter_block::for_store(0);
    bool fitted = true;
    const int end = macros.read_macro(form, 0, block, kind, &fitted);
    if (!fitted) return std::nullopt;
    std::vector<uint8_t> bytes;
    // The block holds wider values, and the layout image takes one byte for each of them.
    for (int i = 0; i < end; ++i) bytes.push_back(static_cast<uint8_t>(block.values[size_t(i)]));
    return bytes;
}

// The controls are built here, so the other methods can use them without null checks.
DALITouchBT40LayoutPanel::DALITouchBT40LayoutPanel(CommonDeviceMainPage* p, QWidget* parent) : panel_base(p, parent)
{
    OnInitDialog();
}

// Builds the controls first, then gives them their dialog ids, and connects the signals last, so
// that filling the combos and adding the tabs runs none of the handlers. No device data is read
// here; load_button does that.
void DALITouchBT40LayoutPanel::OnInitDialog()
{
    setObjectName(QStringLiteral("bt40_layout_panel"));
    apply_dialog_template(this, {dialog_id});
    auto* outer = new QVBoxLayout(this);

    header_ = new QWidget(this);
    auto* hg = new QGridLayout(header_);
    hg->setContentsMargins(0, 0, 0, 0);
    auto* number_label = new QLabel(QStringLiteral("Edit Layout Number:"), header_);
    hg->addWidget(number_label, 0, 0);
    number = new QLineEdit(header_);
    number->setMaxLength(3);
    hg->addWidget(number, 0, 1);
    start_layout = new QCheckBox(QStringLiteral("Use for Panel"), header_);
    hg->addWidget(start_layout, 0, 2);
    auto* count_label = new QLabel(QStringLiteral("Buttons count:"), header_);
    hg->addWidget(count_label, 1, 0);
    button_count = new QLabel(header_);
    hg->addWidget(button_count, 1, 1);
    add = new QPushButton(QStringLiteral("Add Button"), header_);
    remove = new QPushButton(QStringLiteral("Delete Button"), header_);
    hg->addWidget(add, 1, 2);
    hg->addWidget(remove, 1, 3);
    outer->addWidget(header_);

    buttons = new QTabBar(this);
    buttons->setObjectName(QStringLiteral("bt40_button_tabs"));
    outer->addWidget(buttons);

    button_group_ = new QWidget(this);
    auto* bg = new QGridLayout(button_group_);
    bg->setContentsMargins(0, 0, 0, 0);
    auto* coordinates = new QGroupBox(QStringLiteral("Coordinates"), button_group_);
    auto* cg = new QGridLayout(coordinates);
    const wchar_t* geometry[] = {L"Button Center X [%]:", L"Button Center Y [%]:", L"Button Width [%]:",
                                 L"Button Height [%]:"};
    // Addresses of the member pointers, so that the loop below can create the four fields and
    // assign them to the members. Index 3 lands in row 3 / 2 = 1, with its label in column 2 and
    // its field in column 3.
    QLineEdit** edits[] = {&centre_x, &centre_y, &width, &height};
    std::array<QLabel*, 4> geometry_labels{};
    for (int i = 0; i < 4; ++i) {
        geometry_labels[size_t(i)] = new QLabel(qs(geometry[i]), coordinates);
        cg->addWidget(geometry_labels[size_t(i)], i / 2, (i % 2) * 2);
        *edits[i] = new QLineEdit(coordinates);
        (*edits[i])->setMaxLength(3);
        cg->addWidget(*edits[i], i / 2, (i % 2) * 2 + 1);
    }
    bg->addWidget(coordinates, 0, 0, 1, 2);
    auto* function_box = new QGroupBox(QStringLiteral("Function"), button_group_);
    auto* fg = new QGridLayout(function_box);
    // The two radio buttons share a parent, so Qt keeps them exclusive: checking one clears the
    // other, and the code elsewhere needs to set just one.
    link = new QRadioButton(QStringLiteral("Link to"), function_box);
    function = new QRadioButton(QStringLiteral("DALI Command"), function_box);
    link_target = new QComboBox(function_box);
    fg->addWidget(link, 0, 0);
    fg->addWidget(link_target, 0, 1);
    fg->addWidget(function, 1, 0);
    bg->addWidget(function_box, 1, 0, 1, 2);
    outer->addWidget(button_group_);

    function_group_ = new QWidget(this);
    auto* gg = new QGridLayout(function_group_);
    gg->setContentsMargins(0, 0, 0, 0);
    auto* function_label = new QLabel(QStringLiteral("Funktion:"), function_group_);
    gg->addWidget(function_label, 0, 0);
    functions = new QComboBox(function_group_);
    gg->addWidget(functions, 0, 1, 1, 3);
    destinations_ = new QGroupBox(QStringLiteral("Zieladresse"), function_group_);
    auto* dg = new QGridLayout(destinations_);
    for (size_t i = 0; i < 3; ++i) {
        const int row = static_cast<int>(i);
        auto* destination_label = new QLabel(QStringLiteral("%1:").arg(row + 1), destinations_);
        // These labels are local to the loop and cannot appear in the id table further down, so
        // they get their ids here.
        destination_label->setProperty("dlg_item_id", std::array{1147, 1153, 1154}[i]);
        dg->addWidget(destination_label, row, 0);
        // A row holds two ways to give a destination: the kind and number combos, and a check box
        // that takes their place for function 25. refresh_parameter_controls shows one of the two.
        destination_kind[i] = new QComboBox(destinations_);
        destination_number[i] = new QComboBox(destinations_);
        destination_switch[i] = new QCheckBox(QStringLiteral("Enable destination address %1").arg(row + 1), destinations_);
        dg->addWidget(destination_kind[i], row, 1);
        dg->addWidget(destination_number[i], row, 2);
        dg->addWidget(destination_switch[i], row, 3);
    }
    gg->addWidget(destinations_, 1, 0, 1, 4);

    // Builds the same set of controls for command X and command Y. Both fade combos share a grid
    // column because a command uses at most one of them, and refresh_command_controls shows the
    // right one.
    auto make_command = [this, gg](command_controls& c, const wchar_t* title, int row) {
        c.box = new QGroupBox(qs(title), function_group_);
        auto* g = new QGridLayout(c.box);
        c.command = new QComboBox(c.box);
        c.level_label = new QLabel(QStringLiteral("Lichtpegel:"), c.box);
        c.level = new QLineEdit(c.box);
        c.level_unit = new QLabel(QStringLiteral("%"), c.box);
        c.group = new QComboBox(c.box);
        // Index and group number have to stay equal: show_command selects the group by index and
        // store_button reads the index back.
        for (int n = 0; n < 16; ++n) c.group->addItem(QStringLiteral("GROUP %1").arg(n), n);
        c.fade = new QCheckBox(QStringLiteral("Fade Rate"), c.box);
        c.fade_rate = new QComboBox(c.box);
        c.fade_time = new QComboBox(c.box);
        fill_fade_rate_combo(c.fade_rate);
        fill_fade_time_combo(c.fade_time);
        g->addWidget(c.command, 0, 0, 1, 3);
        g->addWidget(c.level_label, 1, 0);
        g->addWidget(c.level, 1, 1);
        g->addWidget(c.level_unit, 1, 2);
        g->addWidget(c.group, 2, 0, 1, 3);
        g->addWidget(c.fade, 3, 0);
        g->addWidget(c.fade_rate, 3, 1, 1, 2);
        g->addWidget(c.fade_time, 4, 1, 1, 2);
        gg->addWidget(c.box, row, 0, 1, 4);
    };
    make_command(x, L"Cmd X  (ON Cmd)", 2);
    make_command(y, L"Cmd Y  (OFF Cmd)", 3);

    delay_label = new QLabel(qs(L"Treppenhausautomat Abschaltverzögerung:"), function_group_);
    delay_minutes = new QComboBox(function_group_);
    delay_seconds = new QComboBox(function_group_);
    // Minutes end at 21 because the delay byte holds at most 255 / 12 = 21 whole minutes.
    // store_button reads the indexes of both combos, not their data, so the items must stay in
    // order and without gaps.
    for (int m = 0; m <= 21; ++m) delay_minutes->addItem(QStringLiteral("%1 min").arg(m), m);
    for (int s = 0; s <= 55; s += 5) delay_seconds->addItem(QStringLiteral("%1 sec").arg(s), s / 5);
    gg->addWidget(delay_label, 4, 0, 1, 2);
    gg->addWidget(delay_minutes, 4, 2);
    gg->addWidget(delay_seconds, 4, 3);
    rotation_label = new QLabel(QStringLiteral("Rotation:"), function_group_);
    rotation = new QComboBox(function_group_);
    // The index is the stored value: 0..3 fits the two low bits of the data byte, and 3 stands for
    // 270 degrees.
    for (int r = 0; r < 4; ++r) rotation->addItem(QStringLiteral("%1 degree").arg(r * 90), r);
    gg->addWidget(rotation_label, 5, 0);
    gg->addWidget(rotation, 5, 1, 1, 3);
    for (size_t i = 0; i < parameter.size(); ++i) {
        parameter_label[i] = new QLabel(QStringLiteral("Parameters:"), function_group_);
        parameter[i] = new QComboBox(function_group_);
        gg->addWidget(parameter_label[i], 6 + static_cast<int>(i), 0, 1, 2);
        gg->addWidget(parameter[i], 6 + static_cast<int>(i), 2, 1, 2);
    }
    thumb_picture = new QLabel(function_group_);
    thumb_picture->hide();
    gg->addWidget(thumb_picture, 9, 0, 2, 2);
    macro_tabs = new QTabBar(function_group_);
    macro_tabs->addTab(QStringLiteral("CmdX Macro Settings"));
    macro_tabs->addTab(QStringLiteral("CmdY Macro Settings"));
    gg->addWidget(macro_tabs, 11, 0, 1, 4);
    macro_area_ = new QWidget(function_group_);
    auto* ma = new QVBoxLayout(macro_area_);
    ma->setContentsMargins(0, 0, 0, 0);
    macros.create_in(macro_area_);
    // Has to follow create_in, since it works on the forms made there.
    bt40_prepare_macro_forms(macros);
    for (int f = 0; f < CMacroSettings::form_count; ++f) ma->addWidget(macros.get_form(f));
    gg->addWidget(macro_area_, 12, 0, 1, 4);
    outer->addWidget(function_group_);
    outer->addStretch(1);

    // The dialog ids of the controls.
    const std::pair<QWidget*, int> ids[] = {
        {number_label, 1744},      {number, 1565},           {count_label, 1745},       {button_count, 1759},
        {start_layout, 1580},      {add, 1758},              {remove, 1760},            {buttons, 1736},
        {coordinates, 1747},       {geometry_labels[0], 1748}, {centre_x, 1567},        {geometry_labels[1], 1749},
        {centre_y, 1568},          {geometry_labels[2], 1750}, {width, 1569},           {geometry_labels[3], 1751},
        {height, 1570},            {function_box, 1752},     {link, 1753},              {function, 1754},
        {link_target, 1599},       {function_label, 1755},   {functions, 1103},         {destinations_, 1424},
        {destination_kind[0], 1144}, {destination_number[0], 1357}, {destination_kind[1], 1355},
        {destination_number[1], 1359}, {destination_kind[2], 1356}, {destination_number[2], 1360},
        {destination_switch[0], 1581}, {destination_switch[1], 1582}, {destination_switch[2], 1583},
        {x.box, 1141},             {x.command, 1104},        {x.level_label, 1125},     {x.level, 1106},
        {x.level_unit, 1129},      {x.group, 1110},          {x.fade, 1107},            {x.fade_rate, 1109},
        {x.fade_time, 1111},       {y.box, 1142},            {y.command, 1105},         {y.level_label, 1130},
        {y.level, 1122},           {y.level_unit, 1131},     {y.group, 1112},           {y.fade, 1108},
        {y.fade_rate, 1121},       {y.fade_time, 1124},      {delay_label, 1132},       {delay_minutes, 1232},
        {delay_seconds, 1123},     {rotation_label, 1756},   {rotation, 1126},          {parameter_label[0], 1757},
        {parameter[0], 1113},      {parameter_label[1], 1761}, {parameter[1], 1114},    {parameter_label[2], 1762},
        {parameter[2], 1115},      {parameter_label[3], 1763}, {parameter[3], 1116},    {parameter_label[4], 1764},
        {parameter[4], 1117},      {thumb_picture, 2684},    {macro_tabs, 1193}};
    // The table copies the pointers, so it can stand only after the last of these controls has
    // been created.
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);

    connect(add, &QPushButton::clicked, this, [this] { add_button(); });
    connect(remove, &QPushButton::clicked, this, [this] { delete_button(); });
    connect(buttons, &QTabBar::currentChanged, this, [this](int t) {
        // The handler also runs when code changes the tabs, so a load in progress and a tab that
        // is already current are left out. Storing during a load would write half-filled controls
        // into a button.
        if (loading_ || t == current_button_) return;
        // A button whose inputs are refused stays selected.
        if (current_button_ >= 0 && !store_button(true)) {
            // Without the block, going back to the old tab would call this handler again from
            // within itself.
            const QSignalBlocker block(buttons);
            buttons->setCurrentIndex(current_button_);
            parent_page->show_store_errors();
            return;
        }
        // Changes only after the store, because store_button writes to the button that
        // current_button_ names.
        current_button_ = t;
        load_button();
    });
    // Tab and form numbers agree: 0 is command X and 1 is command Y.
    connect(macro_tabs, &QTabBar::currentChanged, this, [this](int t) {
        for (int f = 0; f < CMacroSettings::form_count; ++f)
            if (DALIQVMacroSettings* form = macros.get_form(f)) form->setVisible(f == t);
    });
    // activated comes from the user's choice and not from setCurrentIndex, so loading a button
    // does not get here.
    connect(functions, &QComboBox::activated, this, [this] {
        // A choice by the user ends the state in which the stored information type had no entry,
        // and the type list may select an item again.
        info_type_unlisted_ = false;
        refresh_command_area();
        changed();
        if (DALITouchBT40Properties* p = page()) p->draw_layout_preview();
    });
    // clicked, unlike toggled, is not raised by the setChecked calls of load_button.
    connect(link, &QRadioButton::clicked, this, [this] {
        link_target->setEnabled(true);
        refresh_command_area();
        changed();
        if (DALITouchBT40Properties* p = page()) p->draw_layout_preview();
    });
    connect(function, &QRadioButton::clicked, this, [this] {
        link_target->setEnabled(false);
        refresh_command_area();
        changed();
        if (DALITouchBT40Properties* p = page()) p->draw_layout_preview();
    });
    // x and y are members, so the pointers captured by the handlers stay valid as long as the
    // panel does.
    for (command_controls* c : {&x, &y}) {
        connect(c->command, &QComboBox::activated, this, [this] {
            refresh_command_controls();
            changed();
        });
        // toggled is also raised when show_command sets the box; changed() ignores that because
        // loading_ is set then.
        connect(c->fade, &QCheckBox::toggled, this, [this, c](bool on) {
            c->fade_rate->setEnabled(on);
            c->fade_time->setEnabled(on);
            changed();
        });
        for (QComboBox* combo : {c->group, c->fade_rate, c->fade_time})
            connect(combo, &QComboBox::activated, this, [this] { changed(); });
        connect(c->level, &QLineEdit::textEdited, this, [this] { changed(); });
    }
    // Every input that goes into the layout marks the panel modified, not
    // only the ones that also refresh other controls: an unmarked edit would
    // be dropped without a question when the user leaves the page.
    for (QComboBox* combo : {link_target, delay_minutes, delay_seconds, rotation})
        connect(combo, &QComboBox::activated, this, [this] { changed(); });
    for (size_t i = 0; i < parameter.size(); ++i)
        connect(parameter[i], &QComboBox::activated, this, [this, i] {
            // Parameters 0 and 3 steer other controls: the information type decides which address
            // and period lists appear, and the thumb type decides the picture. The others can
            // change without a refresh.
            if (i == 0) info_type_unlisted_ = false;
            if (i == 0 || i == 3) refresh_parameter_controls();
            changed();
        });
    for (QCheckBox* box : destination_switch) connect(box, &QCheckBox::toggled, this, [this] { changed(); });
    connect(start_layout, &QCheckBox::toggled, this, [this] { changed(); });
    connect(number, &QLineEdit::textEdited, this, [this] { changed(); });
    // textChanged is raised by setText too, so the check of loading_ is needed here: otherwise the
    // preview would be drawn while some fields still hold the previous button's geometry.
    for (QLineEdit* edit : {centre_x, centre_y, width, height})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (loading_) return;
            changed();
            if (DALITouchBT40Properties* p = page()) p->draw_layout_preview();
        });
    for (size_t i = 0; i < 3; ++i) {
        // Handles a change of kind and of number alike. The number list is refilled before the
        // value is read, since the new kind may have other numbers, and the panel counts as
        // modified only if the address byte really differs.
        auto reread = [this, i] {
            dali_address_selector& s = selectors_[i];
            // number_combo is null until attach_selectors has connected the selector to its
            // combos.
            if (loading_ || !s.number_combo) return;
            const uint8_t before = s.address;
            s.fill_number_list();
            s.read_value();
            if (s.address != before) changed();
        };
        connect(destination_kind[i], &QComboBox::activated, this, reread);
        connect(destination_number[i], &QComboBox::activated, this, reread);
    }
    // The first tab became current before the handler was connected, so the matching form is
    // chosen here by hand.
    for (int f = 0; f < CMacroSettings::form_count; ++f)
        if (DALIQVMacroSettings* form = macros.get_form(f)) form->setVisible(f == 0);
}

// Null when the panel sits in a page of another class or in none, so callers test the result
// before they use it.
DALITouchBT40Properties* DALITouchBT40LayoutPanel::page() const
{
    return dynamic_cast<DALITouchBT40Properties*>(parent_page);
}

// Without a page no feature counts as present, so optional functions and parameters stay hidden.
bool DALITouchBT40LayoutPanel::feature(int n) const
{
    const DALITouchBT40Properties* p = page();
    return p && p->supports(n);
}

// The one gate between the input handlers and the modified mark: whatever load_button puts into
// the controls is no edit by the user.
void DALITouchBT40LayoutPanel::changed()
{
    if (!loading_) mark_modified(true);
}

void DALITouchBT40LayoutPanel::attach_selectors(const std::shared_ptr<CDALINetwork>& network)
{
    // The old state is put back instead of false, so a call made during a load does not end that
    // load's protection.
    const bool was = loading_;
    loading_ = true;
    for (size_t i = 0; i < 3; ++i) {
        selectors_[i].remember_per_kind = true;
        if (selectors_[i].attach(network, destination_kind[i], destination_number[i], true)) selectors_[i].show_value();
    }
    loading_ = was;
}

// Offers the functions whose required feature the device has. The selection is kept by function
// code, or falls to the first entry if that function is no longer offered.
void DALITouchBT40LayoutPanel::fill_function_combo()
{
    std::vector<std::pair<QString, int>> items;
    for (const function_entry& f : button_functions())
        if (f.feature == 0 || feature(f.feature)) items.emplace_back(qs(f.name), f.code);
    const bool was = loading_;
    loading_ = true;
    fill_keeping(functions, items);
    loading_ = was;
}

// Gives both command combos the same entries. Macro n carries macro_entry + n as its data, the
// form that decode_command produces and encode_command takes apart again.
void DALITouchBT40LayoutPanel::fill_command_combos()
{
    std::vector<int> codes = {no_action, level_entry, mask_entry, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
    for (int c = 16; c <= 31; ++c) codes.push_back(c);
    if (feature(56)) {
        codes.push_back(add_to_group);
        codes.push_back(remove_from_group);
    }
    codes.push_back(232);
    codes.push_back(233);
    // The codes are handed over as a bare pointer without a length, so -1 has to stay the last
    // one.
    codes.push_back(-1);
    // With feature 52 but not 55, for example, macros 1 to 9 are offered.
    const int macro_count = offered_macro_count(feature(55), feature(52), feature(49));
    for (QComboBox* combo : {x.command, y.command}) {
        fill_command_combo(combo, codes.data(), false);
        for (int m = 1; m <= macro_count; ++m) combo->addItem(qs(macro_name(m)), macro_entry + m);
    }
}

// Turns the number of a button tab into a slot and a position in that slot's record. In a two-part
// layout button 4 is position 2 of the main part and button 5 is position 2 of the second part; in
// a single layout the position is the button number. Without a current slot the default place
// comes back, so callers check the slot first.
DALITouchBT40LayoutPanel::place DALITouchBT40LayoutPanel::place_of(int button) const
{
    const DALITouchBT40Properties* p = page();
    const int s = p ? p->current_slot() : -1;
    if (s < 0) return {};
    const int s2 = p->second_part_of(s);
    if (s2 < 0) return {s, static_cast<size_t>(std::max(button, 0))};
    return {button % 2 ? s2 : s, static_cast<size_t>(std::max(button, 0) / 2)};
}

// Adds or removes tabs at the end until the count fits, which keeps the existing ones and their
// texts. Signals are blocked because removing the current tab would otherwise report a tab change,
// as if the user had moved to another button.
void DALITouchBT40LayoutPanel::rebuild_button_tabs(size_t count)
{
    const QSignalBlocker block(buttons);
    while (buttons->count() > static_cast<int>(count)) buttons->removeTab(buttons->count() - 1);
    while (buttons->count() < static_cast<int>(count)) buttons->addTab(QStringLiteral("Button %1").arg(buttons->count() + 1));
}

void DALITouchBT40LayoutPanel::set_groups_visible(bool function_group)
{
    function_group_->setVisible(function_group);
}

// Fills the panel from the current slot and button. It stops early with part of the controls
// hidden or disabled when there is no device, when a part of the layout has not been read, or when
// the layout has no buttons. Every return after loading_ is set has to clear it first, or later
// edits would go unnoticed. It does not store the inputs shown before; callers that want to keep
// them call store_button first.
void DALITouchBT40LayoutPanel::load_button()
{
    DALITouchBT40Properties* p = page();
    S* working = p ? p->working_settings() : nullptr;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!p || !working || !device) {
        header_->setEnabled(false);
        button_group_->setEnabled(false);
        function_group_->setEnabled(false);
        // No function parameters of a button that is no device's.
        for (size_t i = 0; i < parameter.size(); ++i) {
            parameter_label[i]->hide();
            parameter[i]->hide();
        }
        thumb_picture->hide();
        return;
    }
    loading_ = true;
    const bool qz = bt40_variant::is_qz(*device);
    add->setEnabled(!qz);
    remove->setEnabled(!qz);
    start_layout->setText(bt40_variant::is_type_code_1004(*device) ? QStringLiteral("Use at StartUp") : QStringLiteral("Use for Panel"));
    // Has to come before show_command, which looks up the stored command among these entries.
    fill_command_combos();

    const int s = p->current_slot();
    const int s2 = s >= 0 ? p->second_part_of(s) : -1;
    const bool pairs = p->supports(54);
    // Link targets need just the headers of the layouts, so this part is filled even if the
    // current layout itself has not been loaded yet.
    if (working->validity.test(S::layout_headers_read)) {
        link_target->clear();
        for (int t = 0, n = bt40_slots::visible_layout_count(*working, pairs); t < n; ++t) {
            const int slot = bt40_slots::tab_to_slot(*working, pairs, t);
            if (slot == s || slot < 0) continue;
            // The text shows the layout number from image byte 1, while the data is the slot,
            // because the link byte stores the slot.
            link_target->addItem(QStringLiteral("Layout %1").arg(working->layout_record_at(size_t(slot)).image[1]), slot);
        }
        // A link needs a layout other than this one, hence at least two used slots. Slots from 32
        // on do not count, since the link byte has five bits for the target.
        const bool links = feature(48) && bt40_slots::count_used_slots_below(*working, 32) >= 2;
        link->setEnabled(links);
        link_target->setEnabled(links);
    }

    // Both parts must be there, because the buttons alternate between them.
    const bool loaded = s >= 0 && working->layout_record_at(size_t(s)).loaded &&
                        (s2 < 0 || working->layout_record_at(size_t(s2)).loaded);
    if (!loaded) {
        button_group_->hide();
        buttons->hide();
        function_group_->hide();
        loading_ = false;
        fit();
        return;
    }
    layout_record& main = working->layout_record_at(size_t(s));
    layout_record* second = s2 >= 0 ? &working->layout_record_at(size_t(s2)) : nullptr;
    const size_t count = layout_button_count(main, second);
    rebuild_button_tabs(count);
    number->setText(QString::number(main.image[1]));
    button_count->setText(QStringLiteral("%1/%2").arg(count).arg(second ? two_part_limit : single_part_limit));
    // The startup layout is kept as a slot, not as a layout number.
    start_layout->setChecked(working->startup_layout == s);
    header_->setEnabled(true);
    if (count == 0) {
        // No button to show: geometry and function controls would show the
        // bytes behind the header as a button, and their inputs would never
        // be stored.
        current_button_ = -1;
        button_group_->hide();
        buttons->hide();
        function_group_->hide();
        loading_ = false;
        fit();
        return;
    }
    button_group_->show();
    button_group_->setEnabled(true);
    buttons->show();
    // current_button_ may come from another layout with more buttons, so it is brought back to the
    // first one when it is out of range.
    if (current_button_ < 0 || current_button_ >= static_cast<int>(count)) current_button_ = 0;
    {
        const QSignalBlocker block(buttons);
        buttons->setCurrentIndex(current_button_);
    }
    const place at = place_of(current_button_);
    layout_record& r = working->layout_record_at(size_t(at.slot));
    const uint8_t* b = button_at(r, at.position);
    // The same integer half as in edge_from_centre: left 38 and width 25 show 38 + 12 = 50.
    centre_x->setText(QString::number(b[button_byte::left] + b[button_byte::width] / 2));
    centre_y->setText(QString::number(b[button_byte::top] + b[button_byte::height] / 2));
    width->setText(QString::number(b[button_byte::width]));
    height->setText(QString::number(b[button_byte::height]));

    const uint8_t f = b[button_byte::function];
    const uint8_t data = b[button_byte::data];
    info_type_unlisted_ = false;
    // Bit 7 marks a link and the low five bits are the target slot: 0x83 links to slot 3.
    if (b[button_byte::link] & 0x80) {
        link->setChecked(true);
        select_data(link_target, b[button_byte::link] & 0x1F);
    } else {
        function->setChecked(true);
        link_target->setEnabled(false);
        select_data(functions, f);
        // Parameters from the stored bytes.
        if (f == 9) {
            const auto [minutes, seconds] = staircase_parts(data);
            delay_minutes->setCurrentIndex(minutes);
            delay_seconds->setCurrentIndex(seconds);
        } else if ((f == 16 || f == 17) && feature(57)) {
            rotation->setCurrentIndex(data & 3);
        } else if (f == 25) {
            // One bit for each destination: data 5 checks the first and the third switch.
            for (size_t k = 0; k < 3; ++k) destination_switch[k]->setChecked(data >> k & 1);
        }
        // The lists in the parameter combos depend on the selected function, so they are filled
        // here before stored values are looked up in them.
        refresh_parameter_controls();
        if (is_slider(f)) {
            // The slider options lie in the data byte with feature 66 and in the flags of command
            // X without it, at the same bits. 0x26 means: value shown (0x20), dark scheme (0x10
            // clear) and thumb (0x26 >> 1) & 7 = 3, listed as Type 4. The alignment is bit 0 of
            // the data byte in both cases.
            const uint8_t slider = feature(66) ? data : b[button_byte::flags_x];
            select_data(parameter[0], data & 1);
            select_data(parameter[1], slider & 0x20 ? 1 : 0);
            select_data(parameter[2], slider & 0x10 ? 1 : 0);
            select_data(parameter[3], (slider >> 1) & 7);
            // The address is stored as 2 * address + 1, so the shift gives it back: 11 becomes 5.
            select_data(parameter[4], b[button_byte::command_y] >> 1);
        } else if (f == 24) {
            const int index = info_type_to_index(data & 0x0F, feature(63), feature(61));
            // No item has the value 99. The flag makes the refresh below clear the type combo,
            // which would otherwise show a type that the button does not have.
            info_type_unlisted_ = index == 99;
            select_data(parameter[0], index);
            // A second pass is needed because the type just selected decides which address and
            // period lists exist, and the next two lines select in them.
            refresh_parameter_controls();
            select_data(parameter[1], b[button_byte::destination_1] >> 1);
            select_data(parameter[2], b[button_byte::command_y]);
        }
        if (f != 24 || (data & 0x0F) == 0)
            for (size_t k = 0; k < 3; ++k) {
                selectors_[k].address = b[button_byte::destination_1 + k];
                // A selector without combos just takes the address; there is nothing to show it in
                // yet.
                if (selectors_[k].number_combo) selectors_[k].show_value();
            }
    }
    if (!(b[button_byte::link] & 0x80) && button_function_uses_command_x(f)) {
        show_command(x, b[button_byte::command_x], b[button_byte::flags_x], 0, r, at.position, false);
        if (button_function_uses_command_y(f))
            show_command(y, b[button_byte::command_y], b[button_byte::flags_y], 1, r, at.position, true);
        else
            y.command->setCurrentIndex(0);
    } else {
        x.command->setCurrentIndex(0);
        y.command->setCurrentIndex(0);
    }
    // Visibility depends on the radio buttons, the function and the commands, so this runs after
    // they are set, and before loading_ is cleared.
    refresh_command_area();
    loading_ = false;
    p->draw_layout_preview();
}

void DALITouchBT40LayoutPanel::fit()
{
    // The panel grows and shrinks with the controls its button shows.
    adjustSize();
    if (parent_page) parent_page->relayout_page();
}

// Shows one stored command in its controls, and for a macro also its command list in the macro
// form with the given number (0 for X, 1 for Y). y_command picks the same side in the record, so
// form and y_command have to agree.
void DALITouchBT40LayoutPanel::show_command(command_controls& c, uint8_t value, uint8_t flags, int form,
                                            const layout_record& r, size_t position, bool y_command)
{
    const command_choice choice = decode_command(value, flags);
    int index = c.command->findData(choice.entry);
    // A command the list does not offer (a macro number among them) shows
    // no entry rather than the previous button's or another macro, which a
    // store would write into this button: every button is stored when the
    // user moves on, so merely viewing it would change its command. With no
    // entry the store keeps the button's command and macro as they are.
    c.command->setCurrentIndex(index);
    const int entry = index < 0 ? -1 : c.command->currentData().toInt();
    if (choice.entry == level_entry) {
        std::wstring text;
        dali_utilities::DALI::arc_power_to_percent_text(choice.level, text, false);
        c.level->setText(QString::fromStdWString(text));
    }
    if (choice.entry == add_to_group || choice.entry == remove_from_group) c.group->setCurrentIndex(choice.group);
    // Goes by the entry that was really selected, so a macro the panel does not offer leaves the
    // macro form alone.
    if (entry >= macro_entry) {
        const int kind = macro_number_to_kind(entry - macro_entry);
        // The list comes from the record's macro area, through the same length rule that is used
        // when the button is stored.
        const std::vector<uint8_t> bytes = button_macro(r, position, y_command, macro_lengths());
        korrel_parameter_block block;
        block.assign_bytes(bytes);
        macros.show_controls_for_kind(form, kind);
        macros.show_macro(form, 0, block, kind);
    }
    c.fade->setChecked(choice.fade);
    // The flags hold a single fade index, so both combos take it; which one is visible is settled
    // later by the kind of command.
    c.fade_rate->setCurrentIndex(choice.fade_index);
    c.fade_time->setCurrentIndex(choice.fade_index);
    c.fade_rate->setEnabled(choice.fade);
    c.fade_time->setEnabled(choice.fade);
}

// Without a selection this gives no_action. store_button therefore tests for a missing selection
// before it asks for the entry, so that an unlisted command is not replaced.
int DALITouchBT40LayoutPanel::entry_of(const command_controls& c) const { return data_of(c.command, no_action); }

int DALITouchBT40LayoutPanel::selected_function() const { return data_of(functions, 0); }
bool DALITouchBT40LayoutPanel::link_checked() const { return link->isChecked(); }

// Gives the rectangle as it stands in the fields, before any check, and a text that is no number
// counts as 0. The halves are not rounded here, so it can differ slightly from the stored edge:
// centre 50 with width 25 starts at 37.5, while the record gets 38.
DALITouchBT40LayoutPanel::rect DALITouchBT40LayoutPanel::button_rect() const
{
    const double w = width->text().toDouble(), h = height->text().toDouble();
    return {centre_x->text().toDouble() - w / 2, centre_y->text().toDouble() - h / 2, w, h};
}

// A link has no function, so the whole function group is hidden for it. The size is fitted last,
// when the visibility of the controls is final.
void DALITouchBT40LayoutPanel::refresh_command_area()
{
    if (link->isChecked()) {
        function_group_->hide();
    } else {
        function_group_->show();
        function_group_->setEnabled(true);
        refresh_parameter_controls();
        refresh_command_controls();
    }
    fit();
}

// Starts with the parameters hidden and shows those of the selected function again, filled with
// the lists the device's features allow. The lists are refilled through fill_keeping, so a refresh
// caused by one parameter does not lose the choices in the others.
void DALITouchBT40LayoutPanel::refresh_parameter_controls()
{
    const int f = selected_function();
    for (size_t i = 0; i < parameter.size(); ++i) {
        parameter_label[i]->hide();
        parameter[i]->hide();
    }
    thumb_picture->hide();
    auto show_parameter = [this](size_t i, const wchar_t* label, const std::vector<std::pair<QString, int>>& items) {
        parameter_label[i]->setText(qs(label));
        fill_keeping(parameter[i], items);
        parameter_label[i]->show();
        parameter[i]->show();
    };
    const bool staircase = f == 9;
    delay_label->setVisible(staircase);
    delay_minutes->setVisible(staircase);
    delay_seconds->setVisible(staircase);
    const bool rotates = (f == 16 || f == 17) && feature(57);
    rotation_label->setVisible(rotates);
    rotation->setVisible(rotates);
    destinations_->setVisible(f != 26);
    // Function 25 switches destinations on and off instead of naming addresses, so the check boxes
    // take the place of the combos.
    for (size_t k = 0; k < 3; ++k) {
        destination_kind[k]->setVisible(f != 25);
        destination_number[k]->setVisible(f != 25);
        destination_switch[k]->setVisible(f == 25);
    }
    if (is_slider(f)) {
        show_parameter(0, L"Slider Alignment:", {{QStringLiteral("Vertical"), 1}, {QStringLiteral("Horizontal"), 0}});
        if (feature(60)) {
            show_parameter(1, L"Show slider value:", {{QStringLiteral("Ja"), 1}, {QStringLiteral("Nein"), 0}});
            show_parameter(2, L"Color scheme:", {{QStringLiteral("Dark"), 0}, {QStringLiteral("Bright"), 1}});
            std::vector<std::pair<QString, int>> thumbs;
            for (int t = 0; t < 6; ++t) thumbs.emplace_back(QStringLiteral("Type %1").arg(t + 1), t);
            show_parameter(3, L"Thumb type:", thumbs);
            // The built-in picture of the thumb type, drawn once per type.
            const int picture = 9 + data_of(parameter[3], 0);
            // The picture's number is remembered in a property of the label. An unset property
            // reads as 0, which is none of the numbers 9 to 14, so the first call draws.
            if (thumb_picture->property("picture").toInt() != picture) {
                shared_picture drawn;
                draw_builtin_picture(drawn, picture, false, QSize(48, 48));
                thumb_picture->setPixmap(drawn.has_image() ? QPixmap::fromImage(*drawn.image) : QPixmap());
                thumb_picture->setProperty("picture", picture);
            }
            thumb_picture->show();
            if (feature(65)) show_parameter(4, L"Reference Device:", network_addresses(get_network(), gear_addresses));
        }
    } else if (f == 24) {
        std::vector<std::pair<QString, int>> types;
        const wchar_t* names[] = {L"Firmware Version", L"Temperatur", L"Lightpegel", L"Farbtemperatur",
                                  L"Uhrzeit (Min:Sek)", L"Uhrzeit (Stunde:Min)", L"Uhrzeit (Stunde:Min:Sek)",
                                  L"On/Off Status"};
        for (int t = 0; t <= 7; ++t)
            if (info_type_to_index(t, feature(63), feature(61)) == t) types.emplace_back(qs(names[t]), t);
        show_parameter(0, L"Information Text:", types);
        // fill_keeping has just selected the first item if the old one was missing, so the
        // selection has to be cleared after the refill.
        if (info_type_unlisted_) parameter[0]->setCurrentIndex(-1);
        const int type = index_to_info_type(data_of(parameter[0], -1), feature(63), feature(61));
        const std::shared_ptr<CDALINetwork> network = get_network();
        if (info_type_needs_sensor(type)) show_parameter(1, L"Sensor Address:", network_addresses(network, sensor_class));
        else if (type == 3) show_parameter(1, L"TW Dimmer address:", network_addresses(network, gear_addresses));
        else if (type >= 4 && type <= 6) show_parameter(1, L"DALI RTC address:", network_addresses(network, gear_addresses));
        else if (type == 7) show_parameter(1, L"Gear Address:", network_addresses(network, gear_addresses));
        if (info_type_has_refresh_period(type) && feature(64))
            show_parameter(2, L"Refresh period:", {{QStringLiteral("10s"), 1}, {QStringLiteral("30s"), 2},
                                                    {QStringLiteral("1min"), 3}, {QStringLiteral("10min"), 4},
                                                    {QStringLiteral("15min"), 5}, {QStringLiteral("30min"), 6},
                                                    {QStringLiteral("1h"), 7}});
        // The source address stands in for the destinations: it is stored
        // as destination 1, and the selectors are neither loaded nor stored
        // for this function, so they are not shown for a source either.
        destinations_->setVisible(type == 0);
    }
}

// Shows for X and Y what the selected entry needs: a level, a group, a fade rate or a fade time.
// The counter form runs along with the loop and is both the index into uses and the number of the
// macro form.
void DALITouchBT40LayoutPanel::refresh_command_controls()
{
    const int f = selected_function();
    const bool uses[2] = {button_function_uses_command_x(static_cast<uint8_t>(f)),
                          button_function_uses_command_y(static_cast<uint8_t>(f))};
    bool any_macro = false;
    int form = 0;
    for (command_controls* c : {&x, &y}) {
        const bool used = uses[form];
        c->box->setVisible(used);
        const int entry = entry_of(*c);
        const bool macro = entry >= macro_entry;
        c->level_label->setVisible(entry == level_entry);
        c->level->setVisible(entry == level_entry);
        c->level_unit->setVisible(entry == level_entry);
        c->group->setVisible(entry == add_to_group || entry == remove_from_group);
        const bool time = !macro && sets_level(entry), rate = !macro && uses_rate(entry);
        c->fade->setVisible(time || rate);
        c->fade->setText(rate ? QStringLiteral("Fade Rate") : QStringLiteral("Fade Time"));
        c->fade_rate->setVisible(rate);
        c->fade_time->setVisible(time);
        c->fade_rate->setEnabled(c->fade->isChecked());
        c->fade_time->setEnabled(c->fade->isChecked());
        // A command that the function does not use may still have a macro selected in its hidden
        // combo; it must not bring up the macro area.
        if (used && macro) {
            any_macro = true;
            macros.show_controls_for_kind(form, macro_number_to_kind(entry - macro_entry));
        }
        ++form;
    }
    macro_tabs->setVisible(any_macro);
    macro_area_->setVisible(any_macro);
}

// Checks the inputs and writes them into the working copy; with only_button the layout number and
// the startup choice are left out. False means refused, with the text in the page's error list in
// all cases but a missing page, settings or device. True is also returned when there is nothing to
// store. put_button comes after all checks, so a refused function, command or macro leaves those
// bytes of the record as they were.
bool DALITouchBT40LayoutPanel::store_button(bool only_button)
{
    DALITouchBT40Properties* p = page();
    S* working = p ? p->working_settings() : nullptr;
    if (!p || !working || !get_device()) return false;
    // The page shows the refusal in its error box.
    auto refuse = [p](const std::wstring& text) { p->add_store_error(text); };
    const int s = p->current_slot();
    if (s < 0) {
        refuse(L"Internal Error!");
        return false;
    }
    const int s2 = p->second_part_of(s);
    layout_record& main = working->layout_record_at(size_t(s));
    // A layout not read yet has nothing to store.
    if (!main.loaded || (s2 >= 0 && !working->layout_record_at(size_t(s2)).loaded)) return true;
    layout_record* second = s2 >= 0 ? &working->layout_record_at(size_t(s2)) : nullptr;

    if (!only_button) {
        const std::optional<int> n = whole(number);
        if (!n) {
            refuse(L"Invalid Layout number!");
            return false;
        }
        // An unchanged number skips the checks, so a layout can be stored with the number it
        // already has.
        if (*n != main.image[1]) {
            if (*n < 1 || *n > 255) {
                refuse(L"Invalid Layout number!");
                return false;
            }
            for (int slot = 0; slot < std::min<int>(working->layout_slot_count, 32); ++slot)
                if (slot != s && slot != s2 && bt40_slots::is_slot_used(*working, slot) &&
                    working->layout_record_at(size_t(slot)).image[1] == *n) {
                    refuse(L"This Layout number already exists!");
                    return false;
                }
        }
        copy_picture_ = false;
        main.image[1] = static_cast<uint8_t>(*n);
        if (second) second->image[1] = static_cast<uint8_t>(*n);
        // Compared with the page's own settings and not with the working copy, whose number was
        // overwritten just above.
        const int old = p->get_bt40_settings().layout_record_at(size_t(s)).image[1];
        if (*n != old) {
            const std::filesystem::path picture = layout_picture_path(old, p->identity(), false);
            // With an error code, exists() reports a failing file system as false instead of
            // throwing.
            std::error_code ec;
            if (!picture.empty() && std::filesystem::exists(picture, ec) &&
                app_message_box(L"Do You want to copy layout picture?", MB_YESNO | MB_ICONQUESTION, 0, this) == IDYES)
                copy_picture_ = true;
        }
        // One slot is kept as the startup layout, so a checked box takes the role from the layout
        // that had it. An unchecked box leaves the stored slot alone.
        if (start_layout->isChecked()) working->startup_layout = static_cast<uint8_t>(s);
    }

    if (layout_button_count(main, second) == 0 || current_button_ < 0) {
        // Without buttons the image is just the header, so its length is 4 bytes.
        if (layout_button_count(main, second) == 0) main.image[0] = 4;
        return true;
    }
    const place at = place_of(current_button_);
    layout_record& r = working->layout_record_at(size_t(at.slot));
    // The function, command and macro bytes are collected in this copy and reach the record
    // together through put_button.
    std::array<uint8_t, button_size> b{};
    std::copy_n(button_at(r, at.position), button_size, b.begin());

    // Geometry; a field that does not parse keeps its byte. Each accepted
    // field goes into the edit copy at once, so a refusal of a later field
    // keeps those before it.
    uint8_t* stored = button_at(r, at.position);
    const auto take = [&](size_t byte, int value) { b[byte] = stored[byte] = static_cast<uint8_t>(value); };
    const std::optional<int> w = whole(width), h = whole(height), cx = whole(centre_x), cy = whole(centre_y);
    // Width and height are taken before the centres, because the edges are worked out from the new
    // sizes in b. The other way round, a button made wider could be checked with its old width and
    // stick out of the panel.
    if (w) {
        if (*w < 0 || *w > 100) return refuse(L"Invalid button width!"), false;
        take(button_byte::width, *w);
    }
    if (h) {
        if (*h < 0 || *h > 100) return refuse(L"Invalid button height!"), false;
        take(button_byte::height, *h);
    }
    if (cx) {
        const std::optional<int> left = edge_from_centre(*cx, b[button_byte::width]);
        if (!left) return refuse(L"Invalid button X Center!"), false;
        take(button_byte::left, *left);
    }
    if (cy) {
        const std::optional<int> top = edge_from_centre(*cy, b[button_byte::height]);
        if (!top) return refuse(L"Invalid button Y Center!"), false;
        take(button_byte::top, *top);
    }

    std::vector<uint8_t> macro_x, macro_y;
    if (link->isChecked()) {
        // A link takes its target alone; its commands, flags and macros stay
        // as they are in the record, so the macro area keeps its length.
        stored[button_byte::link] = static_cast<uint8_t>(0x80 | (data_of(link_target, 0) & 0x1F));
        renumber_widgets(main, second);
        return true;
    } else {
        b[button_byte::link] = 0;
        const uint8_t f = static_cast<uint8_t>(selected_function());
        b[button_byte::function] = f;
        if (f != 24 && f != 25)
            for (size_t k = 0; k < 3; ++k)
                b[button_byte::destination_1 + k] = selectors_[k].address ? (selectors_[k].address | 1) : 0;
        // Functions without a parameter of their own store 0 here, whatever an earlier function
        // left in the byte.
        uint8_t data = 0;
        if (f == 9) {
            data = staircase_code(delay_minutes->currentIndex(), delay_seconds->currentIndex());
        } else if (f == 16 || f == 17) {
            // Without feature 57 the rotation is not shown, so the stored byte is kept instead of
            // being replaced by a hidden combo's value.
            data = feature(57) ? static_cast<uint8_t>(rotation->currentIndex() & 3) : b[button_byte::data];
        } else if (is_slider(f)) {
            data = static_cast<uint8_t>(data_of(parameter[0], 0) & 1);
            // Without feature 60 just the alignment is offered, and the flags and the reference
            // device stay as stored. With it, value shown, dark scheme and thumb item 3 give 0x20
            // + (3 << 1) = 0x26.
            if (feature(60)) {
                const uint8_t slider = static_cast<uint8_t>((data_of(parameter[1]) ? 0x20 : 0) |
                                                            (data_of(parameter[2]) ? 0x10 : 0) |
                                                            ((data_of(parameter[3]) & 7) << 1));
                if (feature(66)) data |= slider;
                else b[button_byte::flags_x] = slider;
                // Address 5 is stored as 2 * 5 + 1 = 11. The command loop below does not overwrite
                // this byte or the slider flags, because sliders use neither command X nor command
                // Y.
                if (feature(65)) b[button_byte::command_y] = static_cast<uint8_t>(2 * data_of(parameter[4]) + 1);
            }
        } else if (f == 24) {
            const int type = index_to_info_type(data_of(parameter[0], -1), feature(63), feature(61));
            data = static_cast<uint8_t>(type);
            if (info_type_needs_device_address(type) || info_type_needs_sensor(type)) b[button_byte::destination_1] = static_cast<uint8_t>(2 * data_of(parameter[1]) + 1);
            // isVisible() is false while a parent widget is hidden, so the second condition
            // decides by type and feature, and the period is stored in that case too.
            if (parameter[2]->isVisible() || (info_type_has_refresh_period(type) && feature(64)))
                b[button_byte::command_y] = static_cast<uint8_t>(data_of(parameter[2], 1));
        } else if (f == 25) {
            for (size_t k = 0; k < 3; ++k)
                if (destination_switch[k]->isChecked()) data |= static_cast<uint8_t>(1u << k);
        }
        b[button_byte::data] = data;

        int form = 0;
        // Runs once for X and once for Y. Each side is either kept as stored, encoded from its
        // controls, or, if the function does not use it, left with its value but without a macro
        // offset.
        for (command_controls* c : {&x, &y}) {
            const bool used = form == 0 ? button_function_uses_command_x(f) : button_function_uses_command_y(f);
            const size_t value_at = form == 0 ? button_byte::command_x : button_byte::command_y;
            const size_t flags_at = form == 0 ? button_byte::flags_x : button_byte::flags_y;
            const size_t offset_at = form == 0 ? button_byte::macro_offset_x : button_byte::macro_offset_y;
            if (used && c->command->currentIndex() < 0) {
                // No entry shows the button's command (one the list lacks):
                // it stays as it is, its macro with it.
                if (b[flags_at] & bt40_layout::macro_flag)
                    (form == 0 ? macro_x : macro_y) = button_macro(r, at.position, form == 1, macro_lengths());
            } else if (used) {
                command_choice choice;
                choice.entry = entry_of(*c);
                choice.group = c->group->currentIndex() < 0 ? 0 : c->group->currentIndex();
                choice.fade = c->fade->isChecked();
                // One fade index is stored, taken from the combo that is visible for this command:
                // the rate for UP and DOWN, the time for the rest.
                const int fade = (uses_rate(choice.entry) ? c->fade_rate : c->fade_time)->currentIndex();
                choice.fade_index = fade < 0 ? 0 : fade;
                const auto encoded = encode_command(choice, c->level->text().toStdWString());
                if (!encoded) return refuse(form == 0 ? L"Invalid Cmd X level!" : L"Invalid Cmd Y level!"), false;
                b[value_at] = encoded->first;
                b[flags_at] = encoded->second;
                // A command without a macro keeps this 0; for a macro put_button sets the real
                // offset when it packs the lists.
                b[offset_at] = 0;
                if (choice.entry >= macro_entry) {
                    const int kind = macro_number_to_kind(choice.entry - macro_entry);
                    // The form's inputs are checked before they are read, so the list is built
                    // from values the macro editor accepts.
                    if (const std::wstring error = macros.input_error(form, kind); !error.empty())
                        return refuse(error), false;
                    std::optional<std::vector<uint8_t>> list = bt40_read_macro(macros, form, kind);
                    if (!list) return refuse(L"The Macro commands list is too big!"), false;
                    (form == 0 ? macro_x : macro_y) = std::move(*list);
                }
            } else {
                // A command the function does not send keeps no macro.
                b[offset_at] = 0;
            }
            ++form;
        }
    }
    switch (put_button(r, at.position, b, macro_x, macro_y, macro_lengths())) {
    case put_result::too_big: refuse(L"The Macro commands list is too big!"); return false;
    case put_result::unreadable: refuse(L"Internal Error!"); return false;
    case put_result::stored: break;
    }
    // The function may have changed to or from a widget, which shifts the running numbers of the
    // widgets behind it.
    renumber_widgets(main, second);
    return true;
}

// Appends a button and shows it. A refused input of the current button stops the whole action, so
// no edits are lost by moving to the new one.
void DALITouchBT40LayoutPanel::add_button()
{
    DALITouchBT40Properties* p = page();
    S* working = p ? p->working_settings() : nullptr;
    if (!working) return;
    const int s = p->current_slot();
    if (s < 0) return;
    // The button shown now keeps its inputs.
    if (current_button_ >= 0 && !store_button(true)) {
        parent_page->show_store_errors();
        return;
    }
    const int s2 = p->second_part_of(s);
    layout_record& main = working->layout_record_at(size_t(s));
    layout_record* second = s2 >= 0 ? &working->layout_record_at(size_t(s2)) : nullptr;
    // The count before the addition is the index of the new button: with 5 buttons (0 to 4) the
    // new one is 5. In a two-part layout that odd number puts it into the second part.
    const size_t n = layout_button_count(main, second);
    // The namespace is needed because the member function of the same name hides the free one.
    switch (bt40_layout::add_button(main, second)) {
    case add_result::full: return;
    case add_result::no_space: app_message_box(L"Adding new button failed! Not ehough space.", MB_OK | MB_ICONERROR, 0, this); return;
    case add_result::added: break;
    }
    current_button_ = static_cast<int>(n);
    mark_modified(true);
    load_button();
}

// Deletes the shown button after a question. Its inputs are not stored first, since they go with
// it.
void DALITouchBT40LayoutPanel::delete_button()
{
    DALITouchBT40Properties* p = page();
    S* working = p ? p->working_settings() : nullptr;
    if (!working || current_button_ < 0) return;
    if (app_message_box(L"Do you want to delete the current button?", MB_YESNO | MB_ICONQUESTION, 0, this) != IDYES) return;
    const int s = p->current_slot();
    if (s < 0) return;
    const int s2 = p->second_part_of(s);
    layout_record& main = working->layout_record_at(size_t(s));
    layout_record* second = s2 >= 0 ? &working->layout_record_at(size_t(s2)) : nullptr;
    if (!bt40_layout::delete_button(main, second, size_t(current_button_), macro_lengths())) {
        app_message_box(L"Internal Error!", MB_OK | MB_ICONERROR, 0, this);
        return;
    }
    // Deleting leaves a gap in the widget numbers and, in a two-part layout, moves later buttons
    // to the other part.
    renumber_widgets(main, second);
    const size_t left = layout_button_count(main, second);
    // After the last button is deleted the one before it is shown: of 3 buttons, deleting index 2
    // leaves 2 and selects 1. When none is left this gives -1, which load_button and store_button
    // take as no button.
    if (current_button_ >= static_cast<int>(left)) current_button_ = static_cast<int>(left) - 1;
    mark_modified(true);
    // The controls still hold the deleted button's values. They have to be reloaded before
    // anything stores them, or they would end up in the button that took its place.
    load_button();
}

void DALITouchBT40LayoutPanel::disable_controls()
{
    header_->setEnabled(false);
    button_group_->setEnabled(false);
    function_group_->setEnabled(false);
}

// Enabling a group does not touch controls in it that were disabled on their own: Qt keeps that
// state, so Add and Delete stay off where load_button switched them off.
void DALITouchBT40LayoutPanel::enable_controls()
{
    header_->setEnabled(true);
    button_group_->setEnabled(true);
    function_group_->setEnabled(true);
}
