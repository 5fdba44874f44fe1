/*
 * Shows, edits and programs touch panels of device class 5, types 2 and 9. A read queries the
 * panel into the device's settings, the panel widgets are filled from those, store_to_settings
 * gathers the edits, and do_write_device sends them and reads most of them back. Three page fields
 * steer this: layout_index is the row of the layout table, channel the button being edited,
 * stored_row the row chosen at the last store. The layout has to be known before the button
 * records are touched, because it decides which records and which command numbers apply. Storing
 * has to come before writing, which relies on stored_row.
 */
#include "configurator/pages/sensor_input/touch/touch_page.h"
#include "configurator/pages/device_info/qmtouch_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/sensor_input/shared/sensor_command.h"
#include "configurator/pages/sensor_input/touch/touch_calibration.h"
#include "configurator/pages/sensor_input/touch/touch_picture.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/ui/picture_cache.h"
#include "configurator/ui/picture_control.h"
#include "configurator/settings/touch_device_settings.h"
#include "configurator/ui/message_boxes.h"

namespace touch_page {

namespace {

// The position of a row matters: the combo's item data, layout_index, stored_row and
// is_user_definable all refer to it, so a row inserted in the middle shifts them. The third value
// is the first picture of the layout. A layout with buttons takes one picture per button from
// there, so the six-button layout uses 1 to 6, the seven-button one 10 to 16 and the three-button
// one 17 to 19.
const std::vector<touch_layout_entry> type2_rows = {
    {1, L"Default Layout", 0, true, false, 0},
    {0, L"6 Tasten anwenderspezifisch", 1, false, true, 0},
    {9, L"7 Tasten Default", 9, true, false, 0x301},
    {10, L"7 Tasten anwenderspezifisch", 10, false, true, 0x301},
    {7, L"Warmweiss - Kaltweiss", 7, true, true, 0},
    {8, L"Farben", 8, true, true, 0x300},
    {11, L"Farben 3 Tasten anwenderspezifisch", 17, false, true, 0x302},
    {12, L"Layout 12", 20, true, false, 0x303},
};
// Type 9 gives the same codes other meanings: code 1 is the fixed default layout on type 2 but six
// free buttons here. A code therefore has to be looked up together with its device type.
const std::vector<touch_layout_entry> type9_rows = {
    {1, L"6 Button User Definable", 1, false, true, 0x306},
    {2, L"Cold While / Warm White", 7, true, true, 0x306},
    {3, L"Colour Wheel RGB", 8, true, true, 0x306},
    {4, L"7 Button User Definable", 10, false, true, 0x306},
    {5, L"3 Button Colour Wheel RGBW", 17, false, true, 0x306},
};

}  // namespace

// Any type but 9 gets the type 2 rows, which also covers the fallback type that device_type()
// reports when no device is selected.
const std::vector<touch_layout_entry>& layout_table(int device_type) { return device_type == 9 ? type9_rows : type2_rows; }

// Turns the code stored in the panel into a row position, for example type 2 code 9 into row 2. An
// unknown code gives -1, which current_layout() later turns into a null pointer.
int layout_row_of(int device_type, int code)
{
    const std::vector<touch_layout_entry>& rows = layout_table(device_type);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].code == code) return static_cast<int>(i);
    return -1;
}

// Returns 0 for a fixed layout and for an unknown code. The result serves as the number of button
// tabs, as the limit for channel and as the number of click regions on the picture, so the three
// stay in step.
int button_count(int device_type, int code)
{
    if (device_type == 9) return code == 1 ? 6 : code == 4 ? 7 : code == 5 ? 3 : 0;
    return code == 0 ? 6 : code == 10 ? 7 : code == 11 ? 3 : 0;
}

bool is_three_button_layout(int device_type, int code) { return device_type == 9 ? code == 5 : code == 11; }

// Takes a row, not a code as its neighbours do. Rows 1 and 3 of type 2 are codes 0 and 10, rows 0
// and 3 of type 9 are codes 1 and 4. Reordering the tables changes the answer.
bool is_user_definable(int device_type, int row) { return device_type == 9 ? (row == 0 || row == 3) : (row == 1 || row == 3); }

// The item position is what touch_command_from_index() and touch_index_from_command() work with,
// so the order here has to match them. Nine named commands come first, which puts scene 0 at item
// 9 and scene 15 at item 24.
const std::vector<std::wstring>& command_texts()
{
    static const std::vector<std::wstring> texts = [] {
        std::vector<std::wstring> t = {L"OFF",       L"UP",         L"DOWN",           L"STEP UP",      L"STEP DOWN",
                                       L"RECALL MAX", L"RECALL MIN", L"STEPDOWN AND OFF", L"ON AND STEPUP"};
        for (int s = 0; s < 16; ++s) t.push_back(fmt::format(L"GOTO Scene{}", s));
        return t;
    }();
    return texts;
}

// Item n stands for dim mode n + 1. Mode 0 has no text, so a record with mode 0 shows an empty
// selection.
const std::vector<std::wstring>& dim_mode_texts()
{
    static const std::vector<std::wstring> texts = {
        L"EIN/AUS bei Tastendruck, kein Dimmen",    L"Aufdimmen, kurzen Tastendruck ignorieren",
        L"Aufdimmen, ON Cmd bei Tastendruck",       L"Abdimmen, Tastendruck ignorieren",
        L"Abdimmen, OFF Cmd bei Tastendruck",       L"Auf/Abdimmen, Tastendruck ignorieren",
        L"Auf/Abdimmen, ON/OFF Cmd bei Tastendruck"};
    return texts;
}

// The item position is the four-bit fade code itself, 0 to 15, as it is packed into data[5] of a
// button record.
const std::vector<std::wstring>& fade_texts()
{
    static const std::vector<std::wstring> texts = {
        L"[0]    fastest", L"[1]    0.7sec", L"[2]    1sec",  L"[3]    1.4sec", L"[4]    2sec",  L"[5]    2.8sec",
        L"[6]    4sec",    L"[7]    5.6sec", L"[8]    8sec",  L"[9]    11sec",  L"[10]  16sec", L"[11]  23sec",
        L"[12]  32sec",    L"[13]  45sec",   L"[14]  64sec", L"[15]  90sec"};
    return texts;
}

// Splits the stored DALI command into an action and a group: 99 becomes kind 2 with group 3 (add),
// 117 becomes kind 1 with group 5 (remove). Any other byte counts as no action. The kind is at the
// same time the item position in the special action combo.
special_action decode_special_action(uint8_t b)
{
    if (b >= 96 && b <= 111) return {2, b - 96};
    if (b >= 112 && b <= 127) return {1, b - 112};
    return {0, -1};
}

// The reverse of decode_special_action, fed straight from the combos. A kind outside 0 to 2, such
// as the -1 of an empty combo, returns the stored byte unchanged, which is how the value survives
// on firmware that does not offer the action. A missing group counts as group 0.
uint8_t encode_special_action(int kind, int group, uint8_t stored)
{
    const int g = group < 0 ? 0 : group & 0x0F;
    switch (kind) {
    case 0: return 255;
    case 1: return static_cast<uint8_t>(112 + g);
    case 2: return static_cast<uint8_t>(96 + g);
    default: return stored;
    }
}

}  // namespace touch_page

using namespace touch_page;

namespace {

using S = DALITouchDeviceSettings;

// Firmware numbers carry the major version in the high byte and the minor in the low one, so they
// can be compared as plain integers: 0x303 is 3.3 and lies below 0x306.
constexpr int version_3_3 = 0x303;
constexpr int version_3_6 = 0x306;
// Lies below -2, the lowest result that still counts as a sent write, and outside 0 to 255, so
// both the write checks and the answer checks treat it as a failure.
constexpr int no_network = -3;

QString qs(const std::wstring& s) { return QString::fromStdWString(s); }

void fill(QComboBox* combo, const std::vector<std::wstring>& texts)
{
    // Adding the first item to an empty combo selects it and would emit currentIndexChanged. The
    // blocker keeps filling a list from looking like a choice by the user.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::wstring& t : texts) combo->addItem(qs(t));
}

// A level edit's number, kept to a byte; empty for a text that is none.
std::optional<uint8_t> level_of(const QLineEdit* edit)
{
    const std::optional<long> v = sensor_command::parse_integer(edit->text().trimmed().toStdWString());
    // A number outside a byte is turned away, not cut: 300 gives no value, where a plain cast
    // would store 44. store_to_settings then reports the error and refuses the store.
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    return static_cast<uint8_t>(*v);
}

}  // namespace

// ---- the button editor ----

DALITouchGenPanel::DALITouchGenPanel(DALITouchProperties* p, QWidget* parent) : QWidget(parent), page(p)
{
    setObjectName("DALITouchGenPanel");
    apply_dialog_template(this, {240});
    auto* grid = new QGridLayout(this);
    destination_group = new QGroupBox("Zieladresse", this);
    auto* dg = new QHBoxLayout(destination_group);
    destination_kind = new QComboBox(destination_group);
    destination_number = new QComboBox(destination_group);
    dg->addWidget(destination_kind);
    dg->addWidget(destination_number);
    // 254 is the DALI broadcast address byte with the low bit clear, the form that carries a light
    // level. It is a starting value until load() puts in the address from the button's record.
    destination.address = 254;
    grid->addWidget(destination_group, 0, 0, 1, 2);

    command_group = new QGroupBox("DALI Commands", this);
    auto* cg = new QGridLayout(command_group);
    use_levels = new QRadioButton("Lichtwerte als EIN/AUS Befehl verwenden:", command_group);
    use_commands = new QRadioButton("DALI Command als EIN/AUS Befehl verwenden:", command_group);
    cg->addWidget(use_levels, 0, 0, 1, 2);
    on_level_label = new QLabel("EIN- Lichtpegel:", command_group);
    on_level = new QLineEdit(command_group);
    off_level_label = new QLabel("AUS- Lichtpegel:", command_group);
    off_level = new QLineEdit(command_group);
    cg->addWidget(on_level_label, 1, 0);
    cg->addWidget(on_level, 1, 1);
    cg->addWidget(off_level_label, 2, 0);
    cg->addWidget(off_level, 2, 1);
    cg->addWidget(use_commands, 3, 0, 1, 2);
    on_command_label = new QLabel("ON Cmd:", command_group);
    on_command = new QComboBox(command_group);
    off_command_label = new QLabel("OFF Cmd:", command_group);
    off_command = new QComboBox(command_group);
    fill(on_command, command_texts());
    fill(off_command, command_texts());
    cg->addWidget(on_command_label, 4, 0);
    cg->addWidget(on_command, 4, 1);
    cg->addWidget(off_command_label, 5, 0);
    cg->addWidget(off_command, 5, 1);
    grid->addWidget(command_group, 1, 0, 2, 1);

    dim_group = new QGroupBox("Dim Mode", this);
    auto* dmg = new QVBoxLayout(dim_group);
    dim_mode = new QComboBox(dim_group);
    fill(dim_mode, dim_mode_texts());
    // The longest mode would make the list wider than the column the view
    // leaves it: the list asks for less, cuts a long mode short and tells it
    // whole in its tip (its drop-down shows every mode whole).
    dim_mode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    dim_mode->setMinimumContentsLength(24);
    connect(dim_mode, &QComboBox::currentTextChanged, dim_mode, [this](const QString& text) { dim_mode->setToolTip(text); });
    dmg->addWidget(dim_mode);
    grid->addWidget(dim_group, 1, 1);

    fade_group = new QGroupBox(this);
    auto* fg = new QGridLayout(fade_group);
    on_fade = new QComboBox(fade_group);
    off_fade = new QComboBox(fade_group);
    fill(on_fade, fade_texts());
    fill(off_fade, fade_texts());
    send_before_on = new QCheckBox("vor EIN senden", fade_group);
    send_before_off = new QCheckBox("vor AUS senden", fade_group);
    // Each "send before" switch under its fade list: beside it the two
    // columns of the panel would be wider than the property view.
    auto* on_fade_label = new QLabel("FadeTime für EIN:", fade_group);
    auto* off_fade_label = new QLabel("FadeTime für AUS:", fade_group);
    fg->addWidget(on_fade_label, 0, 0);
    fg->addWidget(on_fade, 0, 1);
    fg->addWidget(send_before_on, 1, 1);
    fg->addWidget(off_fade_label, 2, 0);
    fg->addWidget(off_fade, 2, 1);
    fg->addWidget(send_before_off, 3, 1);
    grid->addWidget(fade_group, 2, 1);
    const std::pair<int, QWidget*> dialog_ids[] = {
        {1424, destination_group}, {1144, destination_kind}, {1358, destination_number}, {1431, command_group},
        {1123, use_levels},        {1124, use_commands},     {1125, on_level_label},     {1113, on_level},
        {1126, off_level_label},   {1114, off_level},        {1127, on_command_label},   {1117, on_command},
        {1128, off_command_label}, {1118, off_command},      {1432, dim_group},          {1092, dim_mode},
        {1157, on_fade_label},     {1119, on_fade},          {1158, off_fade_label},     {1120, off_fade},
        {1115, send_before_on},    {1116, send_before_off}};
    for (const auto& [id, w] : dialog_ids) w->setProperty("dlg_item_id", id);

    // load() changes the same widgets through code, and loading_ keeps those changes from marking
    // the page as modified.
    const auto modified = [this] {
        if (!loading_) page->on_panel_modified();
    };
    // The clicked signal comes from the user and not from setChecked(), so showing a record does
    // not pass through here. The fields are switched over first, then the page is marked.
    for (QRadioButton* r : {use_levels, use_commands})
        connect(r, &QRadioButton::clicked, this, [this, modified] {
            sync_value_mode();
            modified();
        });
    for (QComboBox* c : {destination_kind, destination_number})
        connect(c, &QComboBox::currentIndexChanged, this, [this, modified](int) {
            // The selector has no combos before attach_selector() has run, and there is nothing to
            // read from it until then.
            if (loading_ || !destination.kind_combo) return;
            const uint8_t before = destination.address;
            {
                // The entries of the number list depend on the chosen kind, so the list is
                // refilled before the address is read from both combos. The refill moves the
                // current index, and without the blockers this handler would call itself.
                const QSignalBlocker a(destination_kind), b(destination_number);
                destination.fill_number_list();
                destination.read_value();
            }
            // Compares addresses, not items, so a change in the combos that ends at the same
            // destination leaves the page unmodified.
            if (destination.address != before) modified();
        });
    // The activated signal is sent for a choice by the user only, unlike currentIndexChanged, so
    // the setCurrentIndex() calls of load() do not mark the page.
    for (QComboBox* c : {dim_mode, on_command, off_command, on_fade, off_fade})
        connect(c, &QComboBox::activated, this, modified);
    for (QLineEdit* e : {on_level, off_level}) connect(e, &QLineEdit::textEdited, this, modified);
    for (QCheckBox* b : {send_before_on, send_before_off}) connect(b, &QCheckBox::clicked, this, modified);
    OnInitDialog();
}

void DALITouchGenPanel::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
}

void DALITouchGenPanel::attach_selector()
{
    const QSignalBlocker a(destination_kind), b(destination_number);
    // A button always sends somewhere: "keine" belongs to the long press of
    // the colour buttons alone.
    destination.attach(page->get_network(), destination_kind, destination_number, false);
}

void DALITouchGenPanel::show_destination(bool on)
{
    destination_group->setVisible(on);
}

// Shows the level fields or the command combos according to the radio buttons and empties the pair
// that is hidden, so a value of the mode left behind does not reappear when the user switches
// back.
void DALITouchGenPanel::sync_value_mode()
{
    const bool levels = use_levels->isChecked();
    // With neither radio button checked, commands are the fallback.
    if (!levels) use_commands->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(on_command), static_cast<QWidget*>(off_command),
                       static_cast<QWidget*>(on_command_label), static_cast<QWidget*>(off_command_label)})
        w->setVisible(!levels);
    for (QWidget* w : {static_cast<QWidget*>(on_level), static_cast<QWidget*>(off_level),
                       static_cast<QWidget*>(on_level_label), static_cast<QWidget*>(off_level_label)})
        w->setVisible(levels);
    if (levels) {
        const QSignalBlocker a(on_command), b(off_command);
        // An index of -1 also means "leave alone" on storing: store_to_settings does not overwrite
        // a command byte for which no item is selected.
        on_command->setCurrentIndex(-1);
        off_command->setCurrentIndex(-1);
    } else {
        on_level->setText(" ");
        off_level->setText(" ");
    }
}

// Shows the parts of the current button's record that depend on the layout. The caller has already
// set the radio buttons and the ON and OFF values, since sync_value_mode() below goes by the
// checked button and clears the other pair.
void DALITouchGenPanel::load()
{
    const S& s = page->get_touch_settings();
    const ButtonInfo& r = s.button_at(static_cast<size_t>(page->channel));
    const touch_layout_entry* row = page->current_layout();
    const bool per_button = row && !row->fixed;
    // A fixed layout can still have fade times, as the warm white to cold white one does. It then
    // shows the fade group but neither the commands nor the dim mode.
    const bool fade = per_button || (row && row->dim_mode);
    loading_ = true;
    command_group->setVisible(per_button);
    dim_group->setVisible(per_button);
    fade_group->setVisible(fade);
    destination_group->setEnabled(true);
    {
        const QSignalBlocker a(destination_kind), b(destination_number);
        destination.address = r.data[0];
        if (destination.kind_combo) destination.show_value();
    }
    if (per_button) {
        sync_value_mode();
        const QSignalBlocker b(dim_mode);
        // The low three bits of data[4] hold the mode, counted from 1: a stored 3 selects item 2,
        // and 0 gives -1, an empty selection.
        dim_mode->setCurrentIndex((r.data[4] & 7) - 1);
    }
    if (fade) {
        const QSignalBlocker a(on_fade), b(off_fade);
        // Bits 4 and 5 of the dim mode byte hold the two "send before" switches, for ON and for
        // OFF.
        send_before_on->setChecked(r.data[4] & 0x10);
        send_before_off->setChecked(r.data[4] & 0x20);
        // Both fade codes share one byte, ON in the high half and OFF in the low half: 0x74 shows
        // 5.6 seconds for ON and 2 seconds for OFF.
        on_fade->setCurrentIndex(r.data[5] >> 4);
        off_fade->setCurrentIndex(r.data[5] & 0x0F);
    }
    loading_ = false;
}

// ---- the colour buttons ----

DALITouchPanel11::DALITouchPanel11(DALITouchProperties* p, QWidget* parent) : QWidget(parent), page(p)
{
    setObjectName("DALITouchPanel11");
    apply_dialog_template(this, {239});
    auto* outer = new QVBoxLayout(this);
    auto* shortg = new QGroupBox("Kurzer Tastendruck", this);
    auto* sg = new QGridLayout(shortg);
    auto* short_label = new QLabel("Wechsle Zieladresse zu:", shortg);
    sg->addWidget(short_label, 0, 0);
    short_kind = new QComboBox(shortg);
    short_number = new QComboBox(shortg);
    sg->addWidget(short_kind, 0, 1);
    sg->addWidget(short_number, 0, 2);
    special_label = new QLabel("Spezielle Aktion:", shortg);
    special_kind = new QComboBox(shortg);
    special_group = new QComboBox(shortg);
    sg->addWidget(special_label, 1, 0);
    sg->addWidget(special_kind, 1, 1);
    sg->addWidget(special_group, 1, 2);
    outer->addWidget(shortg);
    auto* longg = new QGroupBox("Langer Tastendruck", this);
    auto* lg = new QGridLayout(longg);
    auto* long_label = new QLabel("Zieladresse:", longg);
    lg->addWidget(long_label, 0, 0);
    long_kind = new QComboBox(longg);
    long_number = new QComboBox(longg);
    lg->addWidget(long_kind, 0, 1);
    lg->addWidget(long_number, 0, 2);
    command_label = new QLabel("Cmd:", longg);
    command = new QComboBox(longg);
    fill(command, command_texts());
    lg->addWidget(command_label, 1, 0);
    lg->addWidget(command, 1, 1, 1, 2);
    // The light level of the long press: kept, never shown.
    level_label = new QLabel("Lichtpegel:", longg);
    level = new QLineEdit(longg);
    level_label->hide();
    level->hide();
    lg->addWidget(level_label, 2, 0);
    lg->addWidget(level, 2, 1);
    outer->addWidget(longg);
    outer->addStretch(1);
    short_press.address = 254;
    long_press.address = 254;
    const std::pair<int, QWidget*> dialog_ids[] = {
        {1207, short_label}, {1144, short_kind},  {1358, short_number}, {1618, special_label}, {1598, special_kind},
        {1359, special_group}, {1210, long_label}, {1146, long_kind},   {1360, long_number},   {1127, command_label},
        {1117, command},     {1403, level_label}, {1402, level}};
    for (const auto& [id, w] : dialog_ids) w->setProperty("dlg_item_id", id);

    // Shared by the short and the long press. As in the button editor, the number list is refilled
    // with signals blocked, then the address is read and compared. The long press also updates its
    // command, which depends on whether a destination is chosen.
    const auto selector_changed = [this](dali_address_selector& sel, QComboBox* kind, QComboBox* number, bool is_long) {
        if (loading_ || !sel.kind_combo) return;
        const uint8_t before = sel.address;
        {
            const QSignalBlocker a(kind), b(number);
            sel.fill_number_list();
            sel.read_value();
        }
        if (sel.address == before) return;
        if (is_long) update_command_enabling();
        page->on_panel_modified();
    };
    for (QComboBox* c : {short_kind, short_number})
        connect(c, &QComboBox::currentIndexChanged, this,
                [this, selector_changed](int) { selector_changed(short_press, short_kind, short_number, false); });
    for (QComboBox* c : {long_kind, long_number})
        connect(c, &QComboBox::currentIndexChanged, this,
                [this, selector_changed](int) { selector_changed(long_press, long_kind, long_number, true); });
    connect(special_kind, &QComboBox::activated, this, [this](int item) {
        // Item 0 is "no action" and needs no group. For the other two a group has to be selected,
        // so the first one is taken when the combo is still empty, as it is after a record without
        // an action was shown.
        if (item <= 0) {
            special_group->setEnabled(false);
        } else {
            special_group->setEnabled(true);
            if (special_group->currentIndex() < 0 && special_group->count() > 0) special_group->setCurrentIndex(0);
        }
        page->on_panel_modified();
    });
    connect(special_group, &QComboBox::activated, this, [this](int) { page->on_panel_modified(); });
    // Keeps the enabled state of the level field in line with the chosen item, then marks the
    // page.
    connect(command, &QComboBox::activated, this, [this](int) {
        update_level_enabling();
        page->on_panel_modified();
    });
    OnInitDialog();
}

void DALITouchPanel11::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    special_kind->clear();
    // The order of these three items is fixed by decode_special_action and encode_special_action,
    // which use the position as the kind: 0 none, 1 remove, 2 add.
    special_kind->addItem(qs(page_text(624, L"Keiner")));
    special_kind->addItem(qs(page_text(626, L"Remove from Group")));
    special_kind->addItem(qs(page_text(625, L"Add to Group")));
}

void DALITouchPanel11::update_level_enabling()
{
    // Item 0 stands for the record's use-levels flag: load() selects it when data[1] is set, and
    // store_to_settings sets data[1] from it.
    const bool levels = command->currentIndex() == 0;
    level->setEnabled(levels);
    level_label->setEnabled(levels);
}

// Connects both destination selectors to the combos and the network and rebuilds the group names.
// It runs each time the panel is shown, so names and members follow the network as it is then.
void DALITouchPanel11::attach_selectors()
{
    const std::shared_ptr<CDALINetwork> network = page->get_network();
    {
        const QSignalBlocker a(short_kind), b(short_number), c(long_kind), d(long_number);
        short_press.attach(network, short_kind, short_number, false);
        long_press.attach(network, long_kind, long_number, true);
    }
    const QSignalBlocker g(special_group);
    special_group->clear();
    // The item position is the DALI group number, 0 to 15, which encode_special_action adds to the
    // command. A group without a name, or a page without a network, gets a numbered label and so
    // keeps its position.
    for (int group = 0; group < 16; ++group) {
        std::wstring name;
        if (network) network->get_group_name(group, name, 3);
        special_group->addItem(name.empty() ? QString("Gruppe %1").arg(group) : qs(name));
    }
}

void DALITouchPanel11::update_command_enabling()
{
    // Address 0 is treated as "no destination" for the long press, and a command without a
    // destination has nothing to edit.
    const bool on = long_press.address != 0;
    command->setEnabled(on);
    command_label->setEnabled(on);
}

// One colour button is spread over two records: the short press lies at channel + 1 and the long
// press at channel + 4, while record 0 holds the default destination. The second button (channel
// 1) therefore uses records 2 and 5.
void DALITouchPanel11::load()
{
    const S& s = page->get_touch_settings();
    const size_t b = static_cast<size_t>(page->channel);
    const ButtonInfo& shortr = s.button_at(b + 1);
    const ButtonInfo& longr = s.button_at(b + 4);
    loading_ = true;
    {
        // Covers the selector combos and the command, because show_value() and setCurrentIndex()
        // would otherwise emit change signals for values that merely come from the record.
        const QSignalBlocker a(short_kind), bb(short_number), c(long_kind), d(long_number), e(command);
        short_press.address = shortr.data[0];
        long_press.address = longr.data[0];
        if (short_press.kind_combo) short_press.show_value();
        if (long_press.kind_combo) long_press.show_value();
        command->setCurrentIndex(longr.data[1] ? 0 : touch_index_from_command(longr.data[2]));
        if (longr.data[1]) level->setText(QString::number(longr.data[2]));
    }
    update_command_enabling();
    // The level pair follows the record's use-levels flag: a long press that
    // sends a command has no level to edit, whichever item its command shows.
    level->setEnabled(longr.data[1] != 0);
    level_label->setEnabled(longr.data[1] != 0);
    const QSignalBlocker k(special_kind), g(special_group);
    // The special action is read and written for exactly this firmware, the same test that
    // do_read_device and do_write_device make.
    if (page->firmware() == version_3_6) {
        special_label->setEnabled(true);
        special_kind->setEnabled(true);
        const special_action a = decode_special_action(shortr.data[4]);
        special_kind->setCurrentIndex(a.kind);
        // Without an action the group is -1, which leaves the group combo empty and, through the
        // next line, disabled.
        special_group->setCurrentIndex(a.group);
        special_group->setEnabled(a.kind != 0);
    } else {
        // Older firmware keeps the special action as it is stored.
        special_kind->setCurrentIndex(-1);
        special_group->setCurrentIndex(-1);
        for (QWidget* w : {static_cast<QWidget*>(special_label), static_cast<QWidget*>(special_kind),
                           static_cast<QWidget*>(special_group)})
            w->setEnabled(false);
    }
    loading_ = false;
}

// ---- the page's panel ----

touch_device_panel::touch_device_panel(DALITouchProperties* p) : default_panel(p, p->panel_area()), host(p)
{
    setObjectName("touch_device_panel");
    auto* outer = new QVBoxLayout(this);
    device_group = new QGroupBox(qs(L"Geräteeinstellungen"), this);
    auto* dg = new QGridLayout(device_group);
    auto* layout_label = new QLabel("Layout:", device_group);
    dg->addWidget(layout_label, 0, 0);
    layout = new QComboBox(device_group);
    dg->addWidget(layout, 0, 1, 1, 2);
    key_led = new QCheckBox("TouchPanel- LED ein", device_group);
    beep = new QCheckBox("Pieps bei Tastendruck", device_group);
    dg->addWidget(key_led, 1, 0, 1, 2);
    dg->addWidget(beep, 1, 2);
    outer->addWidget(device_group);
    // The calibration stands beside the device group, not in it: a panel
    // that could not be read is still calibrated, so the button stays
    // enabled when the group's controls are turned off.
    calibrate = new QPushButton(qs(L"Kalibrierung..."), this);
    auto* calibrate_row = new QHBoxLayout;
    calibrate_row->addWidget(calibrate);
    calibrate_row->addStretch(1);
    outer->addLayout(calibrate_row);
    // The button asks the page, not this panel, to open the dialog, because the page knows the
    // network, the device and whether it is offline.
    connect(calibrate, &QPushButton::clicked, this, [this] { host->on_calibrate(); });
    default_group = new QGroupBox(qs(page_text(434, L"Default Zieladresse:")), this);
    auto* dd = new QHBoxLayout(default_group);
    default_kind = new QComboBox(default_group);
    default_number = new QComboBox(default_group);
    dd->addWidget(default_kind);
    dd->addWidget(default_number);
    // Starts as broadcast until a record is shown, like the destination in the button editor.
    default_destination.address = 254;
    outer->addWidget(default_group);
    general = new DALITouchGenPanel(p, this);
    colours = new DALITouchPanel11(p, this);
    // The button editors stand one above the other below the device
    // settings in the panel's own layout; the page keeps its tab strip
    // above the panel, so they are shown under the button tabs.
    outer->addWidget(general);
    outer->addWidget(colours);
    outer->addStretch(1);
    const std::pair<int, QWidget*> dialog_ids[] = {
        {1429, device_group}, {1434, layout_label},   {1194, layout},         {1195, key_led},
        {1196, beep},         {1109, calibrate},      {1433, default_group},  {1145, default_kind},
        {1359, default_number}};
    for (const auto& [id, w] : dialog_ids) w->setProperty("dlg_item_id", id);

    connect(layout, &QComboBox::activated, this, [this](int item) { on_layout_changed(item); });
    // The signal takes a detour over the page, which passes it to on_default_destination_changed()
    // of the panel currently shown.
    for (QComboBox* c : {default_kind, default_number})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int) { host->on_default_destination_changed(); });
    for (QCheckBox* b : {key_led, beep}) connect(b, &QCheckBox::clicked, this, [this] { notify_modified(); });
}

void touch_device_panel::on_default_destination_changed()
{
    // Ignores changes made while a record is being loaded and signals that arrive before the
    // selector has been attached.
    if (loading_ || !default_destination.kind_combo) return;
    const uint8_t before = default_destination.address;
    {
        const QSignalBlocker a(default_kind), b(default_number);
        default_destination.fill_number_list();
        default_destination.read_value();
    }
    if (default_destination.address != before) notify_modified();
}

// Searches by the row kept as item data, because the list leaves out layouts the firmware does not
// support and item positions differ from rows. A row that is not listed gives -1 and so an empty
// combo.
void touch_device_panel::select_layout_item(int row) { layout->setCurrentIndex(layout->findData(row)); }

void touch_device_panel::show(bool on)
{
    DeviceSubpageInterface::show(on);
    if (!on) return;
    // Attaching fills the selector combos and moves their selection. The flag keeps this from
    // counting as an edit, and it is cleared before load_from_settings, which sets it again
    // itself.
    loading_ = true;
    {
        const QSignalBlocker a(default_kind), b(default_number);
        default_destination.attach(host->get_network(), default_kind, default_number, false);
    }
    general->attach_selector();
    colours->attach_selectors();
    loading_ = false;
    // Comes last, because the addresses of the records can be shown only once the selectors have
    // their combos.
    load_from_settings(0);
}

void touch_device_panel::fill_layout_combo()
{
    const QSignalBlocker block(layout);
    layout->clear();
    const std::vector<touch_layout_entry>& rows = host->layouts();
    const int fw = host->firmware();
    for (size_t i = 0; i < rows.size(); ++i) {
        const touch_layout_entry& r = rows[i];
        // Firmware 3.3 offers layout 12 alone, and no other firmware offers it, not even a newer
        // one. The remaining rows need their minimum version: 3.2 lists the first seven rows of
        // type 2, while 3.0 leaves out those that need 3.1 or 3.2.
        const bool listed = fw == version_3_3 ? r.code == 12 && host->device_type() != 9
                                              : r.min_firmware != version_3_3 && r.min_firmware <= fw;
        if (listed) layout->addItem(qs(r.name), static_cast<int>(i));
    }
    select_layout_item(host->layout_index);
}

// Fills the whole panel from the settings for the page's current layout and channel. It
// distinguishes three cases: the colour buttons, a layout with the general editor, and a code not
// in the table. It also serves to put the widgets back after a refused change.
void touch_device_panel::load_from_settings(int)
{
    const S* s = nullptr;
    // Without a device or touch settings the widgets stay as they are, as there is nothing to
    // show.
    try {
        s = &host->get_touch_settings();
    } catch (const std::runtime_error&) {
        return;
    }
    loading_ = true;
    fill_layout_combo();
    // Firmware 3.3 knows a single layout, so there is nothing to choose.
    layout->setEnabled(host->firmware() != version_3_3);
    {
        const QSignalBlocker a(key_led), b(beep);
        // Bit 0 of the option byte is the panel's LED, bit 1 the beep. store_to_settings rebuilds
        // the byte from these two boxes.
        key_led->setChecked(s->option_byte & 0x01);
        beep->setChecked(s->option_byte & 0x02);
    }
    const touch_layout_entry* row = host->current_layout();
    const int b = host->channel;
    const QSignalBlocker k(default_kind), n(default_number);
    if (host->three_button_layout()) {
        default_group->setTitle(qs(page_text(434, L"Default Zieladresse:")));
        default_group->setVisible(true);
        // In the colour layout the default destination belongs to the whole panel and lies in
        // record 0, whichever button is selected.
        default_destination.address = s->button_at(0).data[0];
        if (default_destination.kind_combo) default_destination.show_value();
        general->setVisible(false);
        colours->setVisible(true);
        colours->load();
    } else if (row) {
        // At this point true means a fixed layout. Its one destination is edited in the group
        // above, and the editor hides its own destination group so that the address does not
        // appear twice.
        const bool default_mode = host->default_destination_mode();
        default_group->setTitle(qs(page_text(435, L"Zieladresse:")));
        default_group->setVisible(default_mode);
        if (default_mode) {
            default_destination.address = s->button_at(static_cast<size_t>(b)).data[0];
            if (default_destination.kind_combo) default_destination.show_value();
        }
        general->show_destination(!default_mode);
        colours->setVisible(false);
        general->setVisible(true);
        const ButtonInfo& r = s->button_at(static_cast<size_t>(b));
        {
            const QSignalBlocker x(general->on_command), y(general->off_command);
            // data[1] tells how data[2] and data[3] are to be read: as the ON and OFF light levels
            // when set, as commands otherwise.
            if (r.data[1]) {
                general->use_levels->setChecked(true);
                general->on_level->setText(QString::number(r.data[2]));
                general->off_level->setText(QString::number(r.data[3]));
            } else {
                general->use_commands->setChecked(true);
                general->on_command->setCurrentIndex(touch_index_from_command(r.data[2]));
                general->off_command->setCurrentIndex(touch_index_from_command(r.data[3]));
            }
        }
        // Has to follow the values set above: it clears the pair of the mode that is not checked,
        // and would clear the wrong one if the radio buttons still showed the previous record.
        general->load();
    } else {
        // A layout code the page does not know: only the device settings.
        default_group->setVisible(false);
        general->setVisible(false);
        colours->setVisible(false);
    }
    loading_ = false;
    host->show_layout_picture();
    // A type-9 panel below 3.6 is edited only after a firmware update: the
    // header's firmware button shows the way there.
    const bool needs_update = host->device_type() == 9 && host->firmware() < version_3_6;
    // Comes after everything has been shown, because the lines above make the groups visible again
    // and would undo it.
    if (needs_update) disable_controls();
    if (DeviceInfoPage* header = host->info_header) {
        if (needs_update) header->enable_firmware_button();
        else header->disable_firmware_button();
        // A panel waiting for its firmware update can still be readdressed.
        header->enable_address_edit();
    }
}

// Moves the widgets' values into the settings used for writing, for the current channel alone.
// False means that nothing should be written: the settings are of another kind or a light level is
// not a number from 0 to 255.
bool touch_device_panel::store_to_settings(int)
{
    auto* e = dynamic_cast<S*>(get_device_settings());
    if (!e) return false;
    // Remembered for do_write_device, which picks its commands by this row. It is -1 when no
    // layout is selected, and the write then stops with a message.
    host->stored_row = layout->currentIndex() >= 0 ? layout->currentData().toInt() : -1;
    e->option_byte = static_cast<uint8_t>((key_led->isChecked() ? 1 : 0) | (beep->isChecked() ? 2 : 0));
    const std::vector<touch_layout_entry>& rows = host->layouts();
    const touch_layout_entry* row =
        host->stored_row >= 0 && host->stored_row < static_cast<int>(rows.size()) ? &rows[size_t(host->stored_row)] : nullptr;
    const size_t b = static_cast<size_t>(host->channel);
    if (host->three_button_layout()) {
        e->button_at(0).data[0] = default_destination.address;
        ButtonInfo& shortr = e->button_at(b + 1);
        ButtonInfo& longr = e->button_at(b + 4);
        // An empty combo gives -1: the use-levels flag is cleared, but the command byte in data[2]
        // keeps its stored value.
        const int item = colours->command->currentIndex();
        longr.data[1] = item == 0 ? 1 : 0;
        shortr.data[0] = colours->short_press.address;
        longr.data[0] = colours->long_press.address;
        // Hands the stored byte along, so that with the empty combos of older firmware it comes
        // back unchanged.
        shortr.data[4] = encode_special_action(colours->special_kind->currentIndex(),
                                               colours->special_group->currentIndex(), shortr.data[4]);
        if (item >= 0) longr.data[2] = static_cast<uint8_t>(touch_command_from_index(item));
        return true;
    }
    // Without a layout there is no record to fill. The option byte set above is kept and the store
    // still counts as done.
    if (!row) return true;
    // A fixed layout has one configuration for the whole panel, held in record 0 whatever the
    // channel is.
    ButtonInfo& r = e->button_at(row->fixed ? 0 : b);
    r.data[0] = row->fixed ? default_destination.address : general->destination.address;
    const bool levels = general->use_levels->isChecked();
    r.data[1] = levels ? 1 : 0;
    if (row->dim_mode) {
        // The item position plus 1 is the mode, and an empty combo gives 0. Layouts without a free
        // dim mode store 0 too. Item 2 with "send before ON" checked, for example, gives 3 | 0x10
        // = 0x13.
        const int mode = is_user_definable(host->device_type(), host->stored_row) ? general->dim_mode->currentIndex() + 1 : 0;
        r.data[4] = static_cast<uint8_t>((mode & 7) | (general->send_before_on->isChecked() ? 0x10 : 0) |
                                         (general->send_before_off->isChecked() ? 0x20 : 0));
        // An empty combo reports -1, whose bits would fill both halves of the byte. It is taken as
        // 0, the fastest fade.
        r.data[5] = static_cast<uint8_t>(std::max(general->on_fade->currentIndex(), 0) << 4 |
                                         std::max(general->off_fade->currentIndex(), 0));
    }
    if (!row->fixed) {
        if (levels) {
            // Both levels are checked before either is stored, so one bad entry does not leave a
            // new ON level beside an old OFF level.
            const std::optional<uint8_t> on = level_of(general->on_level), off = level_of(general->off_level);
            if (!on || !off) {
                host->add_store_error(L"Ein Lichtpegel muss eine Zahl von 0 bis 255 sein.");
                return false;
            }
            r.data[2] = *on;
            r.data[3] = *off;
        } else {
            const int on = general->on_command->currentIndex(), off = general->off_command->currentIndex();
            // A command byte that matches no item shows as an empty combo and is kept as it was
            // instead of being replaced.
            if (on >= 0) r.data[2] = static_cast<uint8_t>(touch_command_from_index(on));
            if (off >= 0) r.data[3] = static_cast<uint8_t>(touch_command_from_index(off));
        }
    }
    return true;
}

void touch_device_panel::on_layout_changed(int item)
{
    if (loading_) return;
    // Translates the item position into the table row before the page sees it, since the two
    // differ when layouts are left out of the list.
    host->on_layout_changed(item >= 0 ? layout->itemData(item).toInt() : 0);
}

void touch_device_panel::disable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(device_group), static_cast<QWidget*>(layout),
                       static_cast<QWidget*>(key_led), static_cast<QWidget*>(beep)})
        w->setEnabled(false);
    // The editors are hidden, not just disabled, and the tab strip goes with them. The calibration
    // button is left alone.
    default_group->setVisible(false);
    general->setVisible(false);
    colours->setVisible(false);
    host->show_button_tabs(false);
}

void touch_device_panel::enable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(device_group), static_cast<QWidget*>(layout),
                       static_cast<QWidget*>(key_led), static_cast<QWidget*>(beep)})
        w->setEnabled(true);
    // The order matters: loading decides which groups are visible, and for a type 9 panel below
    // 3.6 it turns the controls off again. Showing the tabs afterwards would undo that.
    host->show_button_tabs(true);
    load_from_settings(0);
}

// ---- the page ----

DALITouchProperties::DALITouchProperties(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName("DALITouchProperties");
    apply_dialog_template(this, {touch_page::template_id});
    leave_tools_area_empty();
    // The drawn fronts go to the program's temporary-files folder; without
    // it they are drawn on every display and not kept.
    try {
        picture_cache_folder = get_temp_files_folder();
    } catch (const std::exception&) {
        picture_cache_folder.clear();
    }
    // A click on a button of the front picks that button.
    QObject::connect(device_picture(), &CPictureCtrl::notify, this,
                     [this](uint32_t, uint32_t code) { on_picture_region_clicked(code); });
    // The button tabs (1112) and the front's picture (1204) of the template.
    tab_bar()->setProperty("dlg_item_id", 1112);
    device_picture()->setProperty("dlg_item_id", 1204);
}

void DALITouchProperties::on_picture_region_clicked(uint32_t code)
{
    const touch_layout_entry* row = current_layout();
    // The region's code is the button number counted from 0. A code beyond the layout's buttons is
    // ignored, and a fixed layout has no button to pick.
    if (row && !row->fixed && code < static_cast<uint32_t>(button_count(device_type(), row->code)))
        select_button_channel(static_cast<int>(code));
}

shared_picture DALITouchProperties::build_layout_picture() const
{
    const touch_layout_entry* row = current_layout();
    if (!row) return {};
    // Layouts with buttons have one picture for each selected button, starting at the base: the
    // third button (channel 2) of the seven-button type 2 layout uses picture 10 + 2 = 12.
    const int index = row->picture_base + (row->fixed ? 0 : channel);
    return touch_picture::build_layout_picture(index, picture_cache_folder);
}

void DALITouchProperties::show_layout_picture()
{
    const touch_layout_entry* row = current_layout();
    // Without a known layout or a usable image the picture shown so far stays in place.
    if (!row) return;
    const shared_picture picture = build_layout_picture();
    if (!picture.has_image()) return;
    show_device_picture(picture, row->fixed ? std::vector<click_region>{}
                                            : touch_picture::regions(button_count(device_type(), row->code)));
}

// Returns the device's own settings, which a read fills and the panel shows. It throws when no
// device is selected or its settings are of another kind; callers that can do without them, such
// as load_from_settings, catch this.
DALITouchDeviceSettings& DALITouchProperties::get_touch_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<S*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

// The edit copy is the framework's (the device's settings_backup): its read
// fills it from the device's settings, its write hands it back.
DALITouchDeviceSettings& DALITouchProperties::edit_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<S*>(device->settings_backup.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

int DALITouchProperties::device_type() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device ? device->type : 2;
}

int DALITouchProperties::firmware() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Without a device the version counts as 0, which supports just the layouts that have no
    // minimum.
    return device ? device->firmware : 0;
}

const touch_layout_entry* DALITouchProperties::current_layout() const
{
    const std::vector<touch_layout_entry>& rows = layouts();
    // The tables live as long as the program, so the pointer remains valid, but after layout_index
    // changes it describes the previous layout. A row of -1 ends here as null.
    return layout_index >= 0 && layout_index < static_cast<int>(rows.size()) ? &rows[size_t(layout_index)] : nullptr;
}

bool DALITouchProperties::three_button_layout() const
{
    const touch_layout_entry* row = current_layout();
    return row && is_three_button_layout(static_cast<uint8_t>(row->code));
}

// Tells whether the destination is edited in the panel's default group: in fixed layouts and in
// the colour layout.
bool DALITouchProperties::default_destination_mode() const
{
    const touch_layout_entry* row = current_layout();
    return row && (row->fixed || three_button_layout());
}

// Keeps channel inside the current layout. With button 6 selected (channel 5), a change to three
// buttons falls back to the first one. An unknown layout leaves channel as it is.
void DALITouchProperties::clamp_button_channel()
{
    const touch_layout_entry* row = current_layout();
    if (!row) return;
    if (row->fixed) {
        channel = 0;
        return;
    }
    if (channel >= button_count(device_type(), row->code)) channel = 0;
}

void DALITouchProperties::set_button_tabs()
{
    const touch_layout_entry* row = current_layout();
    set_button_tabs(row && !row->fixed ? button_count(device_type(), row->code) : 0);
}

void DALITouchProperties::set_button_tabs(int n)
{
    // The framework shows a page's panel through a tab: a layout without
    // buttons to choose between keeps one settings tab, hidden.
    std::vector<tab_entry> tabs;
    // The tabs share one panel id: there is a single panel, and channel tells it which button's
    // record to show.
    for (int i = 1; i <= n; ++i) tabs.push_back({fmt::format(L"Button{}", i), panel_id});
    if (tabs.empty()) tabs.push_back({page_text(444, L"Einstellungen"), panel_id});
    // While this is set, on_tab_changing() asks nothing and create_tab_subpages() takes the base
    // path, so building the strip is not mistaken for a click on a tab.
    rebuilding_ = true;
    // The strip is rebuilt only when the number of tabs or the first text differs. Going from one
    // fixed layout to another leaves it as it is.
    if (static_cast<int>(tabs.size()) != tab_bar()->count() ||
        (tab_bar()->count() > 0 && tab_bar()->tabText(0).toStdWString() != tabs[0].text))
        set_tabs(tabs);
    {
        const QSignalBlocker block(tab_bar());
        tab_bar()->setCurrentIndex(std::min(channel, tab_bar()->count() - 1));
    }
    update_tab_page(true);
    // Applies the last known control state again, so that tabs hidden by disable_controls() do not
    // reappear through a rebuild.
    show_button_tabs(controls_enabled_);
    rebuilding_ = false;
}

void DALITouchProperties::show_button_tabs(bool controls_enabled)
{
    controls_enabled_ = controls_enabled;
    const touch_layout_entry* row = current_layout();
    // A layout with one configuration for the whole panel has no buttons
    // to choose between.
    tab_bar()->setVisible(controls_enabled && !(row && row->fixed));
}

bool DALITouchProperties::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // False without an open document, as the base tells it; the
    // framework's activation runs all the same.
    const bool with_document = BaseDevicePage::activate(id, held);
    channel = 0;
    // The newest firmware of the family: 3.6 for the type-9 panels, 3.3
    // for the others.
    const uint32_t newest = device_type() == 9 ? version_3_6 : version_3_3;
    info_header->set_latest_firmware_version(&newest);
    // The layout comes from the settings already held, so that channel and tabs fit before the
    // activation below works with them. A later read replaces it with the panel's own answer.
    if (const std::shared_ptr<CDALIDevice> device = get_device())
        if (auto* s = dynamic_cast<S*>(device->settings.get())) layout_index = layout_row_of(device->type, s->layout);
    clamp_button_channel();
    set_button_tabs();
    const bool activated = CommonDeviceMainPage::activate(id, std::move(held));
    // The device-information header starts at the left edge of the device
    // group below it.
    if (auto* p = dynamic_cast<touch_device_panel*>(get_panel(panel_id)))
        move_device_info_header_to_left_edge_of(p->device_group);
    return with_document && activated;
}

void DALITouchProperties::read_device()
{
    CommonDeviceMainPage::read_device();
    // The page can begin to close while the read is running; the tabs and flags are then left
    // alone.
    if (closing()) return;
    // The tabs follow the layout where it can change: here after a read, on
    // activation and after a layout change offline; a refresh alone (after
    // a write) keeps layout and tabs. After a failed read the panel
    // stays as the failure left it (controls off, groups hidden).
    if (operation_result != 0) set_button_tabs();
    // A type-9 panel below 3.6 is edited only after a firmware update.
    if (operation_result != 0 && device_type() == 9 && firmware() < version_3_6 && write_button_state)
        write_button_state(false);
    // The controls show what was read: nothing is left to write.
    clear_modified_flags();
}

bool DALITouchProperties::store_all_subpages() { return store_controls(); }

bool DALITouchProperties::store_controls()
{
    DeviceSubpageInterface* panel = get_current_panel();
    // A page without a panel has no edits to collect, which counts as success.
    return !panel || panel->store_to_settings(0);
}

bool DALITouchProperties::on_tab_changing()
{
    // Asks about unsaved edits before the page leaves the current button. Yes writes them, and a
    // failed write returns false so that the caller stays on the button. No drops them by
    // resetting the working copy. Tab changes the page makes itself are let through without a
    // question.
    if (rebuilding_ || !is_modified()) return true;
    const std::wstring text = page_text(5723, L"Do you want to apply your changes ?");
    // A handler set in ask takes the place of the message box and gives the answer itself.
    const int answer = ask ? ask(text, MB_YESNO | MB_ICONQUESTION) : app_message_box(text, MB_YESNO | MB_ICONQUESTION, 0, this);
    if (answer == IDYES) return apply_changes();
    if (const std::shared_ptr<CDALIDevice> device = get_device()) reset_edit_settings(*device);
    clear_modified_flags();
    return true;
}

bool DALITouchProperties::query_close()
{
    // The user gets the question about unsaved edits here as well, but the page closes whatever
    // the outcome.
    on_tab_changing();
    return true;
}

void DALITouchProperties::create_tab_subpages()
{
    // The flag separates the two ways to get here: during a rebuild by the page the base just
    // builds the panel, otherwise a tab was chosen and the button has to be switched.
    if (rebuilding_) {
        CommonDeviceMainPage::create_tab_subpages();
        return;
    }
    on_tab_changed();
}

void DALITouchProperties::on_tab_changed() { select_button_channel(tab_bar()->currentIndex()); }


void DALITouchProperties::select_button_channel(int n)
{
    // The layout combo always shows the page's layout index (its item data
    // is the row): the row is taken from the index, and no selected item
    // is the same as no layout row.
    const touch_layout_entry* row = current_layout();
    // With no button to choose, only the panel is built; nothing is read from the device.
    if (!row || row->fixed || n < 0) {
        rebuilding_ = true;
        CommonDeviceMainPage::create_tab_subpages();
        rebuilding_ = false;
        return;
    }
    // The question comes before channel changes, since storing and writing both go by channel:
    // asked later, the old button's edits would be written to the new button. If the change is
    // refused, the strip is put back without a signal.
    if (n != channel && !on_tab_changing()) {
        const QSignalBlocker block(tab_bar());
        tab_bar()->setCurrentIndex(channel);
        return;
    }
    channel = n;
    rebuilding_ = true;
    CommonDeviceMainPage::create_tab_subpages();
    rebuilding_ = false;
    // While the device tree is being rebuilt the button is selected but not read from the bus.
    if (tree_rebuild_active) return;
    // A read fetches the records of the current channel alone, so values already held do not cover
    // the new button and the read must not be skipped.
    force_device_read = 1;
    read_device();
    if (closing()) return;
    // After a failed read the widgets stay as the failure left them.
    if (operation_result != 0) refresh_page();
    clear_modified_flags();
}

void DALITouchProperties::fill_layout_combo()
{
    if (auto* p = dynamic_cast<touch_device_panel*>(get_current_panel())) p->fill_layout_combo();
}

void DALITouchProperties::select_layout_item(int row)
{
    if (auto* p = dynamic_cast<touch_device_panel*>(get_current_panel())) p->select_layout_item(row);
}

void DALITouchProperties::on_default_destination_changed()
{
    if (auto* p = dynamic_cast<touch_device_panel*>(get_current_panel())) p->on_default_destination_changed();
}

void DALITouchProperties::on_layout_changed(int row_index)
{
    const std::vector<touch_layout_entry>& rows = layouts();
    // A row outside the table falls back to the first row.
    if (row_index < 0 || row_index >= static_cast<int>(rows.size())) row_index = 0;
    const touch_layout_entry& row = rows[size_t(row_index)];
    // The combo already shows the new choice when this handler runs. Loading again selects the row
    // of layout_index, which is still the old one at that time.
    auto put_back = [this] {
        if (auto* p = dynamic_cast<touch_device_panel*>(get_current_panel())) p->load_from_settings(0);
    };
    const auto message = [this](const std::wstring& text, unsigned type) {
        return ask ? ask(text, type) : app_message_box(text, type, 0, this);
    };
    if (firmware() < row.min_firmware) {
        std::wstring pattern = page_text(216, L"Dieses Layout benötigt die Touchpanel-Firmware V%d.%d oder höher.");
        // The text may come from the page texts, so its placeholder is replaced by hand, not
        // through a format call: 0x302 gives "3.2". A text without the placeholder is shown as it
        // is.
        std::wstring text = pattern;
        const size_t at = text.find(L"%d.%d");
        if (at != std::wstring::npos)
            text.replace(at, 5, fmt::format(L"{}.{}", row.min_firmware >> 8, row.min_firmware & 0xFF));
        message(text, MB_OK | MB_ICONERROR);
        put_back();
        return;
    }
    const std::wstring question =
        page_text(185, L"Diese Aktion ändert die Konfiguration des Touchpanels.\nMöchten Sie fortfahren?");
    if (message(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        put_back();
        return;
    }
    if (is_offline()) {
        // Both copies are changed, so that neither showing the page nor a later store works with
        // the old layout.
        get_touch_settings().layout = static_cast<uint8_t>(row.code);
        edit_settings().layout = static_cast<uint8_t>(row.code);
    } else {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device) return;
        int sent = -1;
        // A bus action with its progress dialog: the exchange and the 200 ms
        // the panel takes to switch hold the bus token, not the window.
        const bus_action_end end = run_bus_action_with_progress(
            this, L"Layout wird geändert…", bus_action::on(*device, "Touch layout change"),
            [&](bus_action_progress&) {
                sent = write_touch_parameter(*device, 168, static_cast<uint8_t>(row.code), false);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            });
        // Results down to -2 count as sent, the same limit do_write_device uses, because a write
        // brings no data back.
        if (end != bus_action_end::done || sent < -2) {
            // The layout went out as a write: its failure is a failed write.
            show_message(save_failed_text(), true);
            put_back();
            return;
        }
    }
    // Only a layout the device (or the offline settings) took becomes the
    // page's: a refused write puts the combo back on the layout held.
    layout_index = row_index;
    // The new layout may have fewer buttons than the old one, and the tabs and the read below go
    // by channel.
    clamp_button_channel();
    // The records held belong to the old layout, so the next read has to go to the panel.
    force_device_read = 1;
    // Offline there is no panel to read: the code is already in both the
    // settings and the working copy, so the tabs and the refresh show it.
    if (!tree_rebuild_active && !is_offline()) {
        read_device();
        if (closing()) return;
        if (operation_result != 0) refresh_page();
    } else {
        set_button_tabs();
        refresh_page();
    }
    clear_modified_flags();
}

void DALITouchProperties::on_calibrate()
{
    const std::shared_ptr<CDALINetwork> network = get_network();
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Calibration needs the live panel; offline the button does nothing.
    if (is_offline() || !network || !device) return;
    // The calibration frames carry the panel's address: without a short
    // address they would go to every class-5 device on the line.
    if (device->short_address >= 64) {
        show_message(L"Das Gerät hat keine Kurzadresse und kann nicht kalibriert werden.", true);
        return;
    }
    DALITouchCallibrate dialog(static_cast<uint8_t>(device->short_address), network, nullptr);
    // Mode 0 makes the dialog send reset command 177. exec() returns after the dialog has closed,
    // which also ends the calibration session on the panel.
    dialog.reset_mode = 0;
    dialog.exec();
}

// Queries and writes go through the device node: it puts the panel's class
// and short address (2a + 1) in place of the 0xFB placeholders, the bytes a
// frame built here from them would carry, and sends on the network's bus.
int DALITouchProperties::query_touch_parameter(CDALIDevice& device, int command)
{
    // Sends one query and returns the answer byte, or a value outside 0 to 255 when there is none.
    // Callers check for that range or compare with the expected value, so a miss does not pass for
    // data.
    if (!get_network()) return no_network;
    if (command < 0 || command > 255) return -100;
    // Only the identification of the panel (its type and layout) must be
    // answered; a parameter query without an answer is a plain miss.
    const bool identification = command == 49 || command == 232;
    const int answer = device.send_frame(korrel_own_frame(static_cast<uint8_t>(command), std::nullopt, identification));
    post_progress_message();
    return answer;
}

int DALITouchProperties::write_touch_parameter(CDALIDevice& device, int command, uint8_t value, bool add_channel)
{
    if (!get_network()) return no_network;
    // Commands for buttons lie side by side, one per channel: 136 with channel 2 becomes 138. The
    // range check comes after the addition so that it covers the number really sent.
    if (add_channel) command += channel;
    if (command < 0 || command > 255) return -100;
    dali25_bit_frame frame;
    frame.set_frame(0xFBFB00u | static_cast<uint32_t>(command));
    // The value does not fit into the frame itself. It travels in the DTR, and the command tells
    // the panel where to store it; DALI requires configuration commands to be sent twice.
    frame.dtr = value;
    frame.send_twice = 1;
    const int result = device.send_frame(frame);
    // Gives the panel time to store the value before the next frame, which is often the query that
    // checks it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    post_progress_message();
    return result;
}

// Reads the panel's common values and the records of the current channel into the settings. Most
// failures just clear ok and the read goes on, so the page gets as much as the panel answered. The
// result is 1 when it all went well, otherwise 0.
int DALITouchProperties::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    S& s = get_touch_settings();
    // The panel's own address stands in every frame: without one the frames
    // would reach every touch panel on the bus.
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht ausgelesen werden.";
        return 0;
    }
    set_progress_steps(31);
    s.validity.reset();
    post_progress_message();
    // The version comes first, because it decides how the layout is found and whether the special
    // action is asked.
    bool ok = read_korrel_firmware_version(*device);
    post_progress_message();
    const int type = query_touch_parameter(*device, 49);
    // A missing answer is negative and so also counts as a wrong type.
    if (type != device->type) {
        set_status_text_id(447, L"Wrong device type detected!");
        ok = false;
    }
    // Firmware 3.3 has one layout, so its code is set here and not asked from the panel.
    if (device->firmware == version_3_3) {
        s.layout = 12;
    } else {
        const int code = query_touch_parameter(*device, 232);
        if (code >= 0 && code <= 255) {
            s.layout = static_cast<uint8_t>(code);
            s.validity.set(S::layout_bit);
        } else {
            ok = false;
        }
    }
    // Has to be settled before the queries below: the layout selects the command numbers, and
    // channel must fit its buttons.
    layout_index = layout_row_of(device->type, s.layout);
    clamp_button_channel();
    const touch_layout_entry* row = current_layout();
    const auto answer = [](int a) { return a >= 0 && a <= 255; };
    const size_t b = static_cast<size_t>(channel);
    if (row && is_three_button_layout(static_cast<uint8_t>(row->code))) {
        // Query 192 gives the default destination, 193 and up the short press, 196 and up the long
        // press, 204 and up the long press command. For the second button these are 192, 194, 197
        // and 205.
        const int q[] = {query_touch_parameter(*device, 192), query_touch_parameter(*device, 193 + channel),
                         query_touch_parameter(*device, 196 + channel), query_touch_parameter(*device, 204 + channel)};
        if (answer(q[0])) s.button_at(0).data[0] = static_cast<uint8_t>(q[0]);
        if (answer(q[1])) s.button_at(b + 1).data[0] = static_cast<uint8_t>(q[1]);
        if (answer(q[2])) s.button_at(b + 4).data[0] = static_cast<uint8_t>(q[2]);
        if (answer(q[3])) s.button_at(b + 4).data[2] = static_cast<uint8_t>(q[3]);
        // The long press read from the panel is taken as a command, not as a light level.
        s.button_at(b + 4).data[1] = 0;
        bool all = answer(q[0]) && answer(q[1]) && answer(q[2]) && answer(q[3]);
        if (device->firmware == version_3_6) {
            const int special = query_touch_parameter(*device, 201 + channel);
            if (answer(special)) s.button_at(b + 1).data[4] = static_cast<uint8_t>(special);
            all = all && answer(special);
        }
        if (!all) ok = false;
    } else {
        // Every other layout, one the table does not know among them.
        ButtonInfo& r = s.button_at(b);
        // Each property has a block of eight commands, one for each channel. The fourth button
        // (channel 3) is asked with 195 for the destination, 219 dim mode, 227 fade times, 203 ON
        // and 211 OFF.
        const int q[] = {query_touch_parameter(*device, 192 + channel), query_touch_parameter(*device, 216 + channel),
                         query_touch_parameter(*device, 224 + channel), query_touch_parameter(*device, 200 + channel),
                         query_touch_parameter(*device, 208 + channel)};
        // Matches the order of the queries above to the record's bytes; changing one order means
        // changing the other.
        constexpr size_t cells[] = {0, 4, 5, 2, 3};
        bool all = true;
        for (size_t i = 0; i < 5; ++i) {
            // A byte without an answer keeps its previous value.
            if (answer(q[i])) r.data[cells[i]] = static_cast<uint8_t>(q[i]);
            else all = false;
        }
        // In a DALI address byte the low bit clear means a light level follows, set means a
        // command. 254 therefore turns the use-levels flag on, 255 turns it off.
        r.data[1] = (r.data[0] & 1) ? 0 : 1;
        // A button that did not answer in full is marked, the read goes on.
        r.flag = all;
    }
    // A missing answer here keeps the old option byte and does not make the read fail.
    const int options = query_touch_parameter(*device, 233);
    if (answer(options)) s.option_byte = static_cast<uint8_t>(options);
    return ok ? 1 : 0;
}

void DALITouchProperties::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    const S* s = device ? dynamic_cast<const S*>(device->settings.get()) : nullptr;
    if (!s) return;
    // When the framework skips a read, the layout comes from the settings already held, so that
    // layout_index and channel fit the device all the same.
    layout_index = layout_row_of(device->type, s->layout);
    clamp_button_channel();
}

// Sends the edit copy for the current channel and asks for the values again to check them. The
// first failure stops the write and returns 0, which leaves the values sent before it in the
// panel. Each write command lies 64 below its query, for example 128 and 192, or 144 and 208.
int DALITouchProperties::do_write_device()
{
    // Offline there is nothing to send, and the write counts as done.
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    // The settings held tell which layout the panel has now, the edit copy supplies the values to
    // send.
    const S& held = get_touch_settings();
    const S& e = edit_settings();
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht geschrieben werden.";
        return 0;
    }
    set_progress_steps(30);
    const size_t b = static_cast<size_t>(channel);
    const auto mismatch = [this](int id, const wchar_t* text) {
        set_status_text_id(id, text);
        return 0;
    };
    // A write returns no data, so small negative results are normal. Below -2 the frame did not go
    // out, as with no_network.
    const auto written = [](int r) { return r >= -2; };
    if (is_three_button_layout(held.layout)) {
        if (!written(write_touch_parameter(*device, 128, e.button_at(0).data[0], false)) ||
            !written(write_touch_parameter(*device, 129, e.button_at(b + 1).data[0], true)) ||
            !written(write_touch_parameter(*device, 132, e.button_at(b + 4).data[0], true)))
            return mismatch(456, L"Error programming the logical address!");
        if (query_touch_parameter(*device, 196 + channel) != e.button_at(b + 4).data[0])
            return mismatch(456, L"Error programming the logical address!");
        // The option flags and the special action are not read back: a send
        // the bus refused is the only sign that they did not arrive.
        if (!written(write_touch_parameter(*device, 169, e.option_byte, false))) return 0;
        // The result is not needed, because the query that follows shows whether the command
        // arrived.
        write_touch_parameter(*device, 140, e.button_at(b + 4).data[2], true);
        if (query_touch_parameter(*device, 204 + channel) != e.button_at(b + 4).data[2])
            return mismatch(461, L"Error programming the Command!");
        if (device->firmware == version_3_6 &&
            !written(write_touch_parameter(*device, 137, e.button_at(b + 1).data[4], true)))
            return 0;
        return 1;
    }
    const std::vector<touch_layout_entry>& rows = layouts();
    if (stored_row < 0 || stored_row >= static_cast<int>(rows.size())) {
        // No layout of the table is chosen: nothing is sent.
        set_status_text(L"Kein Layout gewählt: es wurde nichts geschrieben.");
        return 0;
    }
    const touch_layout_entry& row = rows[size_t(stored_row)];
    // A fixed layout uses record 0, and write_and_check adds channel to the command numbers, so
    // channel has to be 0 as well.
    if (row.fixed) channel = 0;
    const ButtonInfo& r = e.button_at(static_cast<size_t>(channel));
    // Puts the use-levels flag back into the low bit of the address, the reverse of what the read
    // does: broadcast is sent as 254 for light levels and as 255 for commands.
    const uint8_t destination = r.data[1] ? static_cast<uint8_t>(r.data[0] & ~1) : static_cast<uint8_t>(r.data[0] | 1);
    // Writes a value for the current channel and compares it with what the panel then reports. A
    // missing answer is negative and matches no byte, so it counts as a failure too.
    const auto write_and_check = [&](int write, int query, uint8_t value) {
        write_touch_parameter(*device, write, value, true);
        return query_touch_parameter(*device, query + channel) == value;
    };
    if (!write_and_check(128, 192, destination)) return mismatch(456, L"Error programming the logical address!");
    if (!written(write_touch_parameter(*device, 169, e.option_byte, false))) return 0;
    // Layouts without these bytes skip them, so their contents in the panel stay untouched.
    if (row.dim_mode) {
        if (!write_and_check(152, 216, r.data[4])) return mismatch(457, L"Error programming the DimMode!");
        if (!write_and_check(160, 224, r.data[5])) return mismatch(458, L"Error programming the On/Off FadeTime!");
    }
    // A fixed layout has no ON and OFF values of its own to send.
    if (!row.fixed) {
        if (!write_and_check(136, 200, r.data[2])) return mismatch(459, L"Error programming the ON- Command!");
        if (!write_and_check(144, 208, r.data[3])) return mismatch(460, L"Error programming the OFF- Command!");
    }
    return 1;
}

void install_touch_pages()
{
    // The QMTouch page's calibration button opens this calibration, with the
    // reset of that panel kind (mode 1).
    qmtouch_page_hooks().calibrate = [](uint8_t short_address, const std::shared_ptr<CDALIDevice>& node, QWidget* parent) {
        DALITouchCallibrate dialog(short_address, node, parent);
        dialog.reset_mode = 1;
        dialog.exec();
    };
    // The panel works with the touch page's layout and channel, so any other page gets no panel
    // from this factory.
    register_subpage_factory(touch_page::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALITouchProperties*>(page);
        return host ? new touch_device_panel(host) : nullptr;
    });
    add_device_page_kind({touch_page::page_kind, touch_page::template_id,
                          [](CDALIDevice& device) {
                              // The settings class is checked along with class and type, because
                              // the page's accessors throw when the device holds settings of
                              // another kind.
                              return device.device_class == 5 && (device.type == 2 || device.type == 9) &&
                                     dynamic_cast<S*>(device.settings.get()) != nullptr;
                          },
                          [] { return static_cast<BaseDevicePage*>(new DALITouchProperties); }, {}});
}
