/*
 * Edits one input of a multi-controller, whose configuration lies in the cells of a memory bank
 * with macros in a bank of their own. load_from_settings decodes the cells into the widgets and
 * store_to_settings encodes the widgets back into a working copy, which store_input then puts into
 * the settings together with the macro bytes. Changes by the user or a child panel go through the
 * feedback and visibility rules before the page is marked modified, while loading_ holds these
 * reactions back during a load. The scene masks, the flags of a feedback command and the analogue
 * mode are kept between load and store, so a store relies on the load before it.
 */
#include "configurator/pages/multi_controller/input_editor/zr_nfc_input_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <bitset>

#include "configurator/io/control/zr_io.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_choices.h"
#include "configurator/pages/shared/delay_code.h"
#include "configurator/products/device_queries.h"
#include "configurator/products/features.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/model/memory_bank.h"

namespace zr_nfc_input {

namespace {

// Codes the input-lock commands are stored with: {code, kind, first byte}.
struct lock_code {
    uint8_t code;
    int kind;
    uint8_t parameter;
};
// For example, kind 29 with first byte 1 is stored as code 8, and with first byte 0 as code 11.
// code_to_store and the load of a lock command spell out the same pairs, so a change here has to
// be made there too.
constexpr lock_code lock_codes[] = {{8, 29, 1}, {11, 29, 0}, {9, 30, 1}, {12, 30, 0}};

// Which bit of cell 18 holds which bit of the option byte.
struct option_bit {
    // Both members are masks, not bit numbers. An entry with cell_bit 0 is padding and is skipped
    // by both conversions.
    uint8_t cell_bit, byte_bit;
};
using option_map = std::array<option_bit, 3>;

// CmdX has its bits in the low half of the cell and CmdY in the high half, so the two commands
// share one cell without touching each other. A kind without options gives null, which the callers
// have to check.
const option_map* map_of(bool cmd_x, int kind)
{
    static constexpr option_map x_macro{{{0x01, 0x02}, {0x02, 0x04}, {0x04, 0x10}}};
    static constexpr option_map y_macro{{{0x10, 0x02}, {0x20, 0x04}, {0x40, 0x08}}};
    static constexpr option_map x_delayed{{{0x02, 0x02}, {0x04, 0x08}, {0, 0}}};
    static constexpr option_map y_delayed{{{0x20, 0x02}, {0x40, 0x04}, {0, 0}}};
    if (kind == 25 || kind == 26) return cmd_x ? &x_macro : &y_macro;
    if (kind == delayed_off_command_kind) return cmd_x ? &x_delayed : &y_delayed;
    return nullptr;
}

}  // namespace

// Has the signature that load_command and store_input take as a callback, which keeps the bank
// class of this device out of those shared functions.
bool get_macro_bytes(const base_memory_bank& macros, unsigned first_cell, uint8_t code, std::vector<uint8_t>& out)
{
    return D2_ZRNFC_MacroDataBank(macros).get_macro_bytes(first_cell, code, out);
}

// A set bit in the ignore mask outweighs the on mask. With ignore 0xFFF0 and on 0x0001 the result
// is advanced, with on_scenes 0x0001 and off_scenes 0x000E. per_scene is cleared first, so for the
// three uniform choices it comes back empty.
scene_choice choice_of(const scene_masks& m, scene_interpretation& per_scene)
{
    per_scene = {};
    if (m.ignore == 0xFFFF) return scenes_ignored;
    if (m.ignore == 0 && m.on == 0xFFFF) return scenes_on;
    if (m.ignore == 0 && m.on == 0) return scenes_off;
    per_scene.on_scenes = static_cast<uint16_t>(m.on & ~m.ignore);
    per_scene.off_scenes = static_cast<uint16_t>(~(m.ignore | m.on));
    return scenes_advanced;
}

// Reverses choice_of: on_scenes 0x0001 and off_scenes 0x000E give ignore 0xFFF0 and on 0x0001. A
// scene in neither set is ignored and one in both counts as on. An advanced choice with all 16
// scenes on gives the same masks as the plain on choice, so the next load shows it as that.
scene_masks masks_of(scene_choice choice, const scene_interpretation& s)
{
    switch (choice) {
    case scenes_on: return {0, 0xFFFF};
    case scenes_off: return {0, 0};
    case scenes_ignored: return {0xFFFF, 0};
    case scenes_advanced: break;
    }
    return {static_cast<uint16_t>(~(s.on_scenes | s.off_scenes)), s.on_scenes};
}

// For CmdX with kind 25, cell value 0x03 gives 0x02 for the first bit and 0x04 for the second,
// together 0x06. A kind without a map gives 0.
uint8_t option_byte_of(uint8_t cell18, bool cmd_x, int kind)
{
    const option_map* map = map_of(cmd_x, kind);
    uint8_t b = 0;
    if (map)
        for (const option_bit& o : *map)
            if (o.cell_bit && (cell18 & o.cell_bit)) b |= o.byte_bit;
    return b;
}

// Changes just the bits the map names, so the other command's half survives. For CmdX with kind
// 25, cell value 0x70 and option byte 0x06 give 0x73.
uint8_t cell18_with(uint8_t cell18, bool cmd_x, int kind, uint8_t b)
{
    const option_map* map = map_of(cmd_x, kind);
    if (!map) return cell18;
    for (const option_bit& o : *map) {
        if (!o.cell_bit) continue;
        cell18 = static_cast<uint8_t>((b & o.byte_bit) ? cell18 | o.cell_bit : cell18 & ~o.cell_bit);
    }
    return cell18;
}

// The load takes a result of 0 or more as a lock command, so the value for no match has to stay
// below 0.
int kind_of_stored_code(uint8_t code)
{
    for (const lock_code& l : lock_codes)
        if (l.code == code) return l.kind;
    return command_data::no_kind;
}

}  // namespace zr_nfc_input

namespace {

using namespace zr_nfc_input;

constexpr int multi_device_change_notice = 1175;
// A command with neither this flag nor the DALI flag is a plain level. Load and store both rely on
// that test to tell a level from the potentiometer's feedback.
constexpr uint8_t macro_flag = command_data::parameters_follow;
constexpr uint8_t dali_flag = command_data::dali_command;

QString text(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }

// Gives null when the panel has no settings or settings of another device type, so each caller
// checks the result before using it.
DALIZR_NFCDeviceSettings* zr_settings(const DeviceSubpageInterface& panel)
{
    return dynamic_cast<DALIZR_NFCDeviceSettings*>(panel.get_device_settings());
}

// Returns a copy by value, so edits to it reach the settings only when they are stored back. A
// bank the settings do not have is replaced by a new one with the same number.
DALI2MemoryBank bank_copy(const DALIZR_NFCDeviceSettings& s, uint8_t number)
{
    return s.has_memory_bank(number) ? s.find_bank(number) : DALI2MemoryBank(number);
}

// Keeps first_input_bank + input at 250 or below, so the casts of the bank number to one byte lose
// nothing.
bool valid_input(int input) { return input >= 0 && input <= 250 - button_editor::first_input_bank; }

// The low byte comes first: cells 0x34 and 0x12 give 0x1234. If either cell has no value there is
// no word, so the caller can choose its own default.
std::optional<unsigned> word_at(const DALI2MemoryBank& bank, unsigned cell)
{
    if (!bank[cell] || !bank[cell + 1]) return std::nullopt;
    return bank[cell].value() | bank[cell + 1].value() << 8;
}

// Writes the order word_at reads: 0x1234 goes in as 0x34, then 0x12. Bits above the sixteenth are
// dropped.
void put_word(DALI2MemoryBank& bank, unsigned cell, unsigned value)
{
    bank[cell] = static_cast<uint8_t>(value & 0xFF);
    bank[cell + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
}

// Hides the difference between a cell without a value and a cell holding 0. Code that writes the
// result back therefore tests the cell again, so as not to turn a missing value into 0.
uint8_t cell_or_zero(const DALI2MemoryBank& bank, unsigned cell) { return bank[cell].value_or(0); }

// The code a device command goes into the input bank with: the input-lock
// commands by their first byte.
uint8_t code_to_store(const dali_command_record& r)
{
    // A lock command is told apart by its first byte: kind 30 with first byte 1 gives 9, and with
    // 0 or no parameter at all gives 12. Other commands keep the code the button editor gives
    // them.
    if (r.flags & macro_flag) {
        const bool locking = !r.parameters.empty() && r.parameters.front() != 0;
        if (r.kind == 29) return locking ? 8 : 11;
        if (r.kind == 30) return locking ? 9 : 12;
    }
    return button_editor::stored_code(r);
}

// A check box as wide as its text and one and a half glyphs of the style
// (10 dialog units where it has none).
void widen_check_box(QCheckBox* box)
{
    // A text of 100 pixels and a glyph of 16 give a minimum width of 124.
    const int text_width = box->fontMetrics().horizontalAdvance(box->text());
    box->setMinimumWidth(text_width + check_box_glyph_width(box) * 3 / 2);
}

// Codes whose CmdX macro sends no start command of its own.
bool hides_start_command(uint8_t code)
{
    // Decides both whether the CmdX start box is shown and whether its bit may be stored, so
    // screen and cell follow one rule.
    return code == 1 || code == 4 || code == 6 || code == 7 || code == 8 || code == 9;
}

// What a click on the scene picture opens: the per-scene popup.
class scene_popup_link : public hint_popup {
public:
    explicit scene_popup_link(DALI_ZR_NFC_InputPanel* panel) : panel_(panel) {}
    // Makes the popup if it does not exist yet, so asking for the window is enough to create it.
    QWidget* window() override { return panel_->scene_popup_made(); }
    // The widget and rectangle passed in are ignored, because the panel places the popup beside
    // its own scene button and fills it with the current scenes first.
    void show_next_to(QWidget*, const QRect&) override { panel_->open_scene_popup(); }
    std::pair<std::wstring, std::wstring> hint_texts() override
    {
        std::pair<std::wstring, std::wstring> texts;
        panel_->scene_popup_made()->get_header_texts(texts.first, texts.second);
        return texts;
    }

private:
    // Not owned. The link is given to the scene button, which is itself a child of this panel.
    DALI_ZR_NFC_InputPanel* panel_;
};

}  // namespace

// The handlers hang on clicked and activated, which Qt sends for user actions and not when code
// sets a value. Loading an input can therefore fill the widgets without setting off a mode switch
// or a change notice.
DALI_ZR_NFC_InputPanel::DALI_ZR_NFC_InputPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top);
    destinations = new DALIDestinationAddressPanel(15, this);
    // Four rows match the four destination cells that load and store copy.
    destinations->set_row_count(4, false);
    top->addWidget(destinations);

    auto* side = new QVBoxLayout;
    mode_group = new QGroupBox(QStringLiteral("Input Mode"), this);
    auto* mode_row = new QHBoxLayout(mode_group);
    digital = new QRadioButton(QStringLiteral("Digital"), mode_group);
    analogue = new QRadioButton(QStringLiteral("Analog"), mode_group);
    digital->setObjectName(QStringLiteral("input_digital"));
    analogue->setObjectName(QStringLiteral("input_analog"));
    auto* modes = new QButtonGroup(this);
    modes->addButton(digital);
    modes->addButton(analogue);
    mode_row->addWidget(digital);
    mode_row->addWidget(analogue);
    digital->setChecked(true);
    side->addWidget(mode_group);
    connect(digital, &QRadioButton::clicked, this, [this] { switch_mode(false); });
    connect(analogue, &QRadioButton::clicked, this, [this] { switch_mode(true); });

    auto* scene_row = new QHBoxLayout;
    auto* scene_label = new QLabel(QStringLiteral("Interpret scene commands as:"), this);
    scene_label->setProperty("dlg_item_id", 2718);
    scene_row->addWidget(scene_label);
    scene_combo = new QComboBox(this);
    scene_combo->setObjectName(QStringLiteral("scene_interpretation"));
    scene_combo->addItem(QStringLiteral("On command"), scenes_on);
    scene_combo->addItem(QStringLiteral("Off command"), scenes_off);
    scene_combo->addItem(QStringLiteral("Ignore"), scenes_ignored);
    scene_combo->addItem(QStringLiteral("Advanced"), scenes_advanced);
    // The picture beside the combo opens the per-scene popup.
    scene_button = new click_hint_pic(this);
    scene_button->setObjectName(QStringLiteral("scene_advanced"));
    scene_button->setProperty("dlg_item_id", 2586);
    scene_button->set_popup_dialog(std::make_shared<scene_popup_link>(this));
    scene_button->setCursor(Qt::PointingHandCursor);
    scene_button->set_hint_layout(0, 0.82);
    scene_row->addWidget(scene_combo);
    scene_row->addWidget(scene_button);
    side->addLayout(scene_row);
    side->addStretch(1);
    top->addLayout(side);
    top->addStretch(1);
    // The button leads to the per-scene popup, which has a meaning just for the advanced choice,
    // so it follows the combo at once.
    connect(scene_combo, &QComboBox::activated, this, [this] {
        scene_button->setVisible(scene_combo->currentData().toInt() == scenes_advanced);
        user_changed();
    });

    auto* function_row = new QHBoxLayout;
    auto* function_label = new QLabel(QStringLiteral("Funktion:"), this);
    function_label->setProperty("dlg_item_id", 1755);
    function_row->addWidget(function_label);
    function_combo = new QComboBox(this);
    function_combo->setObjectName(QStringLiteral("input_function"));
    // The function code travels as item data. The list may be sorted freely, since load and store
    // go by the code and not by the row.
    for (const int f : zr_nfc::zr_function_codes())
        function_combo->addItem(QString::fromStdWString(zr_nfc::get_zr_function_text(f)), f);
    function_row->addWidget(function_combo, 1);
    function_hint = new info_hint_pic(0, this);
    function_hint->setObjectName(QStringLiteral("input_function_hint"));
    function_hint->setProperty("dlg_item_id", 2707);
    show_information_icon(*function_hint);
    function_row->addWidget(function_hint);
    outer->addLayout(function_row);
    connect(function_combo, &QComboBox::activated, this, [this] {
        update_function_controls();
        user_changed();
    });

    auto* delay_row = new QHBoxLayout;
    staircase_label = new QLabel(QStringLiteral("Treppenhausautomat Abschaltverzögerung:"), this);
    hours = new QComboBox(this);
    minutes = new QComboBox(this);
    seconds = new QComboBox(this);
    hours->setObjectName(QStringLiteral("staircase_hours"));
    minutes->setObjectName(QStringLiteral("staircase_minutes"));
    seconds->setObjectName(QStringLiteral("staircase_seconds"));
    const wchar_t* hour_texts[] = {L"0 Hours", L"1 Hour", L"2 Hours", L"3 Hours"};
    for (int h = 0; h < 4; ++h) hours->addItem(QString::fromWCharArray(hour_texts[h]), h);
    delay_row->addWidget(staircase_label);
    delay_row->addWidget(hours);
    delay_row->addWidget(minutes);
    delay_row->addWidget(seconds);
    delay_row->addStretch(1);
    outer->addLayout(delay_row);
    // The hours and minutes decide which finer steps can be chosen, so the lists are built again
    // around the new total. The total is read before the rebuild clears the lists.
    const auto delay_changed = [this] {
        if (loading_) return;
        rebuild_delay_lists(selected_delay());
        user_changed();
    };
    connect(hours, &QComboBox::activated, this, delay_changed);
    connect(minutes, &QComboBox::activated, this, delay_changed);
    // A choice of seconds leaves the lists as they are and just marks the input as changed.
    connect(seconds, &QComboBox::activated, this, [this] { user_changed(); });
    // Fills the minutes and seconds, which have no entries until now.
    rebuild_delay_lists(0);

    start_x = new QCheckBox(QStringLiteral("sending ON AND STEP UP as Start-Cmd (CmdX)"), this);
    start_y = new QCheckBox(QStringLiteral("sending ON AND STEP UP as Start-Cmd (CmdY)"), this);
    dim_up = new QCheckBox(QStringLiteral("Dimming Up"), this);
    dim_down = new QCheckBox(QStringLiteral("Dimming Down"), this);
    start_x->setObjectName(QStringLiteral("start_x"));
    start_y->setObjectName(QStringLiteral("start_y"));
    dim_up->setObjectName(QStringLiteral("dim_up"));
    dim_down->setObjectName(QStringLiteral("dim_down"));
    auto* boxes = new QGridLayout;
    boxes->addWidget(start_x, 0, 0);
    boxes->addWidget(start_y, 0, 1);
    boxes->addWidget(dim_up, 1, 0);
    boxes->addWidget(dim_down, 1, 1);
    outer->addLayout(boxes);
    for (QCheckBox* b : {start_x, start_y, dim_up, dim_down}) {
        connect(b, &QCheckBox::clicked, this, [this] { user_changed(); });
        widen_check_box(b);
    }

    // The tags 0 and 1 come back as lparam in on_child_modified, where they index feedback_flags_
    // and tell apply_feedback_rules which selector changed. The choices given here are
    // provisional: a load in digital mode replaces them with a list for the device and input.
    cmd_x = new DALICommandSelectionPanel(input_command_choices(false), 0, this);
    cmd_y = new DALICommandSelectionPanel(input_command_choices(false), 1, this);
    cmd_x->set_title(text(1798, L"Command X"));
    cmd_y->set_title(text(1799, L"Command Y"));
    // The light-dependent functions decide by the light's state: CmdX has
    // to switch on and CmdY off. Title and hint stand as a line under each
    // selector, readable while the function is chosen; the selector's own
    // picture is its macro editor's.
    x_hint = new QLabel(text(1759, L"CmdX") + QStringLiteral(": ") +
                            text(1758, L"an ON command (scene commands count as set above)"),
                        this);
    y_hint = new QLabel(text(1761, L"CmdY") + QStringLiteral(": ") +
                            text(1760, L"an OFF command (scene commands count as set above)"),
                        this);
    x_hint->setObjectName(QStringLiteral("cmd_x_hint"));
    y_hint->setObjectName(QStringLiteral("cmd_y_hint"));
    outer->addWidget(cmd_x);
    outer->addWidget(x_hint);
    outer->addWidget(cmd_y);
    outer->addWidget(y_hint);

    feedback = new AnalogFeedbackPanel(page, this);
    outer->addWidget(feedback);
    powerup = new d2zr_powerup_panel(page, this);
    adv_powerup = new d2zr_adv_powerup_panel(page, this);
    outer->addWidget(powerup);
    outer->addWidget(adv_powerup);
    // Until an input is loaded the simple power-up is shown. The load then picks one of the two
    // panels by the device's features.
    adv_powerup->setVisible(false);
    outer->addStretch(1);

    // The ids of dialog 434.
    const std::pair<QWidget*, int> ids[] = {
        {digital, 3392}, {analogue, 3393}, {mode_group, 3394}, {scene_combo, 2717}, {function_combo, 2582},
        {staircase_label, 2583}, {hours, 1233}, {minutes, 1232}, {seconds, 1123}, {start_x, 1371},
        {start_y, 1372}, {dim_up, 2695}, {dim_down, 2696}};
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);

    // Each call puts its second widget right behind its first, so the chain has to be built from
    // front to back.
    setTabOrder(destinations, scene_combo);
    setTabOrder(scene_combo, scene_button);
    setTabOrder(scene_button, function_combo);
    setTabOrder(function_combo, function_hint);
    setTabOrder(function_hint, hours);
    setTabOrder(hours, minutes);
    setTabOrder(minutes, seconds);
    setTabOrder(seconds, start_x);
    setTabOrder(start_x, start_y);
    setTabOrder(start_y, dim_up);
    setTabOrder(dim_up, dim_down);
    setTabOrder(dim_down, cmd_x);
    setTabOrder(cmd_x, cmd_y);

    // Uses the enum value as a row number, so the scene entries have to be added in the order of
    // the enum. The load looks the row up by item data instead.
    scene_combo->setCurrentIndex(scenes_ignored);
    scene_button->setVisible(false);
    function_combo->setCurrentIndex(0);
    // Comes last because it reads the combos and both selectors and sets the visibility of widgets
    // made above.
    update_function_controls();
}

// Without a device no feature counts as supported, which selects the plainest layout and cell
// format.
bool DALI_ZR_NFC_InputPanel::supports(int feature) const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && device_ptr_supports_feature(device, feature);
}

// Clearing just resets the flag and tells nobody, whatever notify says. Setting goes through
// mark_modified, which gets the notify choice.
void DALI_ZR_NFC_InputPanel::set_modified(bool on, bool notify)
{
    if (!on) {
        modified = false;
        return;
    }
    mark_modified(notify);
}

// Widgets changed by a load do not count as edits by the user.
void DALI_ZR_NFC_InputPanel::user_changed()
{
    if (!loading_) set_modified(true, true);
}

// An empty selection counts as function 0, the same value that stands for no function in load and
// store.
int DALI_ZR_NFC_InputPanel::selected_function() const
{
    return function_combo->currentIndex() < 0 ? 0 : function_combo->currentData().toInt();
}

// An empty list contributes 0, since invalid item data converts to 0. For example 1 hour, 30
// minutes and 15 seconds give 5415.
unsigned DALI_ZR_NFC_InputPanel::selected_delay() const
{
    const int h = hours->currentData().toInt(), m = minutes->currentData().toInt(), s = seconds->currentData().toInt();
    return static_cast<unsigned>(std::max(0, h) * 3600 + std::max(0, m) * 60 + std::max(0, s));
}

// Shows a total in seconds: 5415 selects 1 hour and the entries nearest to 30 minutes and 15
// seconds. The steps offered depend on the total, so the delay shown may differ from the one asked
// for.
void DALI_ZR_NFC_InputPanel::rebuild_delay_lists(unsigned total)
{
    // The former value is put back at the end instead of false, because load_from_settings calls
    // this in the middle of its own loading phase, which has to go on afterwards.
    const bool was_loading = loading_;
    loading_ = true;
    const delay_code::time_lists lists = delay_code::lists_for(total);
    // The hours list ends at 3, so longer totals select its last entry.
    hours->setCurrentIndex(static_cast<int>(std::min(3u, total / 3600)));
    minutes->clear();
    // From 3 hours (10800 seconds) on there is no choice of minutes, just 0.
    if (total >= 10800) {
        minutes->addItem(QStringLiteral("0min"), 0);
    } else {
        for (const int v : lists.minutes) minutes->addItem(QStringLiteral("%1 min").arg(v), v);
    }
    seconds->clear();
    for (const int v : lists.seconds) seconds->addItem(QStringLiteral("%1s").arg(v), v);
    minutes->setCurrentIndex(std::max(0, delay_code::nearest_index(lists.minutes, static_cast<int>(total % 3600 / 60))));
    seconds->setCurrentIndex(std::max(0, delay_code::nearest_index(lists.seconds, static_cast<int>(total % 60))));
    loading_ = was_loading;
}

void DALI_ZR_NFC_InputPanel::show_delay(unsigned total) { rebuild_delay_lists(total); }

bool DALI_ZR_NFC_InputPanel::is_feedback(const DALICommandSelectionPanel* panel) const
{
    // The potentiometer is the list's input entry (item data: the entry).
    const QComboBox* combo = panel->command_combo();
    if (!combo || combo->currentIndex() < 0) return false;
    const int entry = combo->currentData().toInt();
    const std::vector<command_choice>& list = panel->command_list();
    // The entry number is checked against the list before use. A selector without a valid choice
    // counts as not being the feedback.
    return entry >= 0 && static_cast<size_t>(entry) < list.size() && list[static_cast<size_t>(entry)].input.has_value();
}

// Works out visibility from the present state alone, so it can be called after any change. In the
// analogue mode the function counts as 0, which hides the selectors and the boxes that belong to
// functions.
void DALI_ZR_NFC_InputPanel::update_function_controls()
{
    const int f = analogue_mode_ ? 0 : selected_function();
    // Functions 0 and 12 show no selector, function 1 shows CmdX alone and the others show both.
    const bool x = f != 0 && f != 12, y = x && f != 1;
    cmd_x->setVisible(x && !analogue_mode_);
    cmd_y->setVisible(y && !analogue_mode_);
    // Function 9 uses the whole option cell for its delay, which leaves no room for the start bit.
    // For other functions the box also goes when CmdX is a macro that sends no start command.
    bool start = f != 0 && f != 9;
    if (start && x) {
        dali_command_record r = make_empty_command();
        if (cmd_x->get_command(r) && (r.flags & macro_flag) && hides_start_command(code_to_store(r))) start = false;
    }
    start_x->setVisible(start);
    for (QWidget* w : {static_cast<QWidget*>(staircase_label), static_cast<QWidget*>(hours),
                       static_cast<QWidget*>(minutes), static_cast<QWidget*>(seconds)})
        w->setVisible(f == 9);
    start_y->setVisible(f == 10 && supports(feature_start_y));
    // Function 11 repeats CmdY, which leaves no room for a fade time.
    const std::bitset<64> fade = bitset64_from_indexes({DALICommandSelectionPanel::fade_option});
    if (f == 11) {
        if (cmd_y->options().test(DALICommandSelectionPanel::fade_option)) cmd_y->remove_options(fade);
    } else if (!cmd_y->options().test(DALICommandSelectionPanel::fade_option)) {
        cmd_y->add_options(fade);
    }
    const bool light_dependent = f == 5 || f == 6 || f == 8;
    x_hint->setVisible(light_dependent && x && !analogue_mode_);
    y_hint->setVisible(light_dependent && y && !analogue_mode_);
    // Functions 6 and 13 share the two boxes and their option bits, so the texts are swapped here.
    // The minimum widths are worked out again because they depend on the text.
    const bool dims = f == 6 || f == 13;
    dim_up->setVisible(dims);
    dim_down->setVisible(dims);
    if (dims) {
        dim_up->setText(f == 6 ? text(787, L"Dim Up") : text(789, L"Dim Cooler"));
        dim_down->setText(f == 6 ? text(788, L"Dim Down") : text(790, L"Dim Warmer"));
        widen_check_box(dim_up);
        widen_check_box(dim_down);
    }
}

// Sender tag 0 is CmdX, 1 is CmdY, -1 a load and -2 a change in another child panel, for which
// neither selector is emptied. If CmdX has just been set to the potentiometer while CmdY already
// has it, CmdY is emptied.
void DALI_ZR_NFC_InputPanel::apply_feedback_rules(int sender_tag)
{
    const bool x = is_feedback(cmd_x), y = is_feedback(cmd_y);
    if (x && y && sender_tag >= -1 && sender_tag <= 1) {
        // One potentiometer: the command chosen last keeps it.
        (sender_tag == 0 ? cmd_y : cmd_x)->set_command(make_empty_command());
    }
    // The power-up counts as the feedback command by what its panel shows
    // (a configured command read from cell 15 with bit 6 clear and cell 12
    // bit 3), on a load as after a change: a power-up set to none that left
    // bit 3 behind does not enable a range nothing uses.
    const bool powerup_feedback = supports(feature_advanced_powerup) && adv_powerup->feedback_chosen();
    // The selectors are asked again instead of using x and y, because the step above may have
    // emptied one of them.
    const bool any = analogue_mode_ || is_feedback(cmd_x) || is_feedback(cmd_y) || powerup_feedback;
    if (!any) {
        feedback->disable_all();
        return;
    }
    feedback->enable_all();
    // In the analogue mode the potentiometer always gives its feedback; on a
    // device whose inputs can be analogue the choice is not the digital
    // input's either (its store clears the bit).
    if (analogue_mode_ || supports(feature_analogue_per_input)) feedback->set_feedback_enabled(false);
}

void DALI_ZR_NFC_InputPanel::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    // Filling the selectors during a load can report changes too. Without this return they would
    // wipe the feedback flags just read and mark the input as modified.
    if (loading_) return;
    // A command the user chose again starts with its entry's own flags.
    if (wparam == DALICommandSelectionPanel::dialog_id && (lparam == 0 || lparam == 1))
        feedback_flags_[static_cast<size_t>(lparam)] = 0;
    if (wparam == DALICommandSelectionPanel::dialog_id)
        apply_feedback_rules(static_cast<int>(lparam));
    else
        apply_feedback_rules(-2);
    // Runs after the feedback rules, since these may empty a selector and the start box depends on
    // what CmdX holds.
    update_function_controls();
    set_modified(true, true);
}

// The popup is made at first use and kept, so later calls return the same window.
scenes_interpret_config_dialog* DALI_ZR_NFC_InputPanel::scene_popup_made()
{
    if (!popup_) popup_ = new scenes_interpret_config_dialog(this);
    return popup_;
}

void DALI_ZR_NFC_InputPanel::open_scene_popup()
{
    // The scenes are handed over at each opening, so the popup starts from the present state and
    // not from its last one. This call also makes the popup, which the next line relies on.
    scene_popup_made()->set_value(&per_scene);
    popup_->show_near(this, QRect(scene_button->mapToGlobal(QPoint(0, 0)), scene_button->size()));
}

// The popup reports through an event. Its scenes are copied into per_scene here, and from there
// the next store turns them into masks. Events of another kind or sender go on to the base class.
bool DALI_ZR_NFC_InputPanel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + popup_message::notification)) {
        // The event number alone does not prove the class, so the cast is checked before wparam is
        // read.
        const auto* notice = dynamic_cast<page_notice*>(e);
        if (notice && notice->wparam == scenes_interpret_config_dialog::dialog_id && popup_) {
            popup_->get_value(&per_scene);
            user_changed();
            return true;
        }
    }
    return subpage::event(e);
}

void DALI_ZR_NFC_InputPanel::update_device_view()
{
    if (const std::shared_ptr<CDALINetwork> network = get_network()) destinations->set_network_id(network->id);
}

// The selectors are hidden, not greyed out, so enabling again has to work out which of them to
// show.
void DALI_ZR_NFC_InputPanel::disable_controls()
{
    destinations->disable_controls();
    cmd_x->hide();
    cmd_y->hide();
}

void DALI_ZR_NFC_InputPanel::enable_controls()
{
    destinations->enable_controls();
    cmd_x->enable_controls();
    cmd_y->enable_controls();
    // Brings back the selectors that disable_controls hid, as far as the chosen function uses
    // them.
    update_function_controls();
}

// Stores the input in its old mode, flips the mode bit in the settings and loads the input again,
// so the widgets are rebuilt for the new mode. A click on the button already chosen ends at the
// first check.
void DALI_ZR_NFC_InputPanel::switch_mode(bool to_analogue)
{
    if (loading_ || to_analogue == analogue_mode_ || !valid_input(input_)) return;
    DALIZR_NFCDeviceSettings* settings = zr_settings(*this);
    // The input as it stands goes into the settings first; a refused store
    // keeps the mode the input had.
    if (!settings || !store_to_settings(input_)) {
        // The click has already moved the radio button, so the old one is checked again.
        // setChecked sends no clicked signal and does not lead back here.
        const bool was = analogue_mode_;
        (was ? analogue : digital)->setChecked(true);
        return;
    }
    // This is a reference into the settings, not a copy, and it is taken after the store so that
    // the mode cell holds what was just written.
    DALI2MemoryBank& bank = settings->get_memory_bank(static_cast<uint8_t>(button_editor::first_input_bank + input_));
    const uint8_t mode = cell_or_zero(bank, mode_cell);
    // Just the analogue bit changes; the feedback bits in the same cell stay.
    bank[mode_cell] = static_cast<uint8_t>(to_analogue ? mode | analogue_mode_bit : mode & ~analogue_mode_bit);
    load_from_settings(input_);
    // Has to follow the load, which ends by clearing the modified flag.
    set_modified(true, true);
}

// Shows one input and remembers its number for a later mode switch. Without fitting settings or
// with an invalid number nothing changes. Cells without a value fall back to defaults, so an input
// that was not fully read can still be shown.
void DALI_ZR_NFC_InputPanel::load_from_settings(int input)
{
    DALIZR_NFCDeviceSettings* settings = zr_settings(*this);
    if (!settings || !valid_input(input)) return;
    loading_ = true;
    input_ = input;
    const DALI2MemoryBank bank = bank_copy(*settings, static_cast<uint8_t>(button_editor::first_input_bank + input));
    const DALI2MemoryBank macros = bank_copy(*settings, button_editor::macro_bank_number);
    const button_editor::input_bank_layout& l = bank_layout;
    const bool per_input_mode = supports(feature_analogue_per_input);
    const bool words = supports(feature_word_feedback);
    const uint8_t mode = cell_or_zero(bank, mode_cell);

    // The analogue bit counts just on devices whose inputs have a mode of their own; on others the
    // input is treated as digital.
    analogue_mode_ = per_input_mode && bank[mode_cell] && (mode & analogue_mode_bit);
    mode_group->setVisible(per_input_mode);
    (analogue_mode_ ? analogue : digital)->setChecked(true);
    feedback->setVisible(words || analogue_mode_);

    // If either mask is missing, scene commands are shown as ignored.
    scene_masks masks{0xFFFF, 0};
    const std::optional<unsigned> ignore = word_at(bank, ignore_mask_cell), on = word_at(bank, on_mask_cell);
    if (ignore && on) masks = {static_cast<uint16_t>(*ignore), static_cast<uint16_t>(*on)};
    // Also fills per_scene, which the popup and the next store work with.
    const scene_choice choice = choice_of(masks, per_scene);
    scene_combo->setCurrentIndex(scene_combo->findData(choice));
    scene_button->setVisible(choice == scenes_advanced);

    std::array<uint8_t, DALIDestinationAddressPanel::max_rows> targets{};
    // The four bytes are taken together or not at all. With one of them missing, the rows get
    // zeros.
    if (bank.has_values(destination_cell, 4))
        for (unsigned r = 0; r < 4; ++r) targets[r] = bank[destination_cell + r].value();
    destinations->set_address_bytes(targets);

    int function = 0;
    // The function is used just when the option cell has a value as well, since the two cells are
    // read as a pair.
    if (!analogue_mode_ && bank[l.function] && bank[option_cell]) function = bank[l.function].value();
    const int at = function_combo->findData(function);
    function_combo->setCurrentIndex(at >= 0 ? at : 0);
    // A code missing from the list selects the first entry. Reading it back makes the code below
    // decode the option cell for the function that is really shown.
    function = selected_function();
    function_combo->setEnabled(!analogue_mode_);

    // The power-up: a command on devices with feature 110, else an action
    // and a delay.
    const bool advanced = supports(feature_advanced_powerup);
    powerup->setVisible(!advanced);
    adv_powerup->setVisible(advanced);
    if (advanced)
        adv_powerup->load_from_settings(input);
    else
        powerup->load_from_settings(input);

    // Cleared first, because the option cell may have no value and several functions leave some
    // boxes out. Otherwise the ticks of the input shown before would remain.
    for (QCheckBox* b : {start_x, start_y, dim_up, dim_down}) b->setChecked(false);
    if (const optional_byte options = bank[option_cell]) {
        const uint8_t o = options.value();
        // The meaning of the option cell depends on the function: a delay code for function 9,
        // single bits for the rest.
        if (function == 9) {
            rebuild_delay_lists(delay_code::seconds_of(o));
        } else {
            start_x->setChecked(o & 0x80);
            if (function == 6 || function == 13) {
                // The dimming bits are inverted, a set bit meaning off. For function 6, 0x81 shows
                // the start box and Dim Up ticked and Dim Down clear.
                dim_up->setChecked(!(o & 0x02));
                dim_down->setChecked(!(o & 0x01));
            }
            if (function == 10 && supports(feature_start_y)) start_y->setChecked(o & 0x40);
        }
    }

    // The sliders hold arc levels; a 16-bit default beyond them shows their end.
    if (words)
        feedback->set_values(mode & feedback_turning_bit, static_cast<int>(word_at(bank, feedback_min_cell).value_or(0)),
                             static_cast<int>(word_at(bank, feedback_max_cell).value_or(0xFFFF)));
    else
        feedback->set_values(mode & feedback_turning_bit, bank[feedback_min_cell].value_or(0),
                             bank[feedback_max_cell].value_or(254));

    // Dropped before the commands are read, so that flags from the last input cannot end up in
    // this one.
    feedback_flags_ = {};
    if (!analogue_mode_) {
        const std::shared_ptr<CDALIDevice> device = get_device();
        const uint8_t cell18 = cell_or_zero(bank, macro_option_cell);
        // Decodes one command. The list has to be set before the command, since the command is
        // shown as an entry of that list. The same code serves CmdX and CmdY, with the feedback
        // bits swapped.
        const auto load = [&](DALICommandSelectionPanel* panel, bool x, const button_editor::command_cells& cells,
                              bool used, uint8_t own_bit, uint8_t other_bit) {
            panel->set_command_list(zr_nfc::build_zr_command_choices(device, x, input));
            dali_command_record r = button_editor::load_command(bank, macros, cells, used, get_macro_bytes);
            const bool plain = !(r.flags & (macro_flag | dali_flag));
            // The feedback needs a plain command with its own bit set and the other's clear, so at
            // most one selector loads as the potentiometer. With both bits set the two commands
            // are shown as ordinary levels.
            if (words && bank[cells.code] && bank[cells.flags] && plain && (mode & own_bit) && !(mode & other_bit)) {
                // The cell's other flag bits stay with the command; the store
                // takes them back.
                r = dali_command_record{0, static_cast<uint8_t>(r.flags | macro_flag), {},
                                        command_data::analog_feedback_kind};
                // Holds the flags with the macro flag added. The store removes that flag again
                // before it writes the cell.
                feedback_flags_[x ? 0 : 1] = r.flags;
            } else if (r.flags & macro_flag) {
                const int lock = kind_of_stored_code(r.code);
                if (lock >= 0) {
                    // Turns the code back into the first byte: 8 and 9 give 1, while 11 and 12
                    // give 0.
                    const uint8_t parameter = r.code == 8 || r.code == 9 ? 1 : 0;
                    r = dali_command_record{0, r.flags, {parameter}, lock};
                } else if ((r.code == 5 || r.code == 3) &&
                           (supports(feature_option_2) || supports(feature_option_4))) {
                    // The option byte goes behind the macro bytes, and the store splits it off
                    // again. Kind 25 serves both codes, because the map is the same for 25 and 26.
                    r.parameters.push_back(option_byte_of(cell18, x, 25));
                } else if (r.code == 10 && supports(feature_option_4)) {
                    r.parameters.push_back(option_byte_of(cell18, x, delayed_off_command_kind));
                }
            }
            panel->set_command(r);
        };
        load(cmd_x, true, l.x, button_editor::uses_x_macro(bank, l), x_feedback_bit, y_feedback_bit);
        load(cmd_y, false, l.y, button_editor::uses_y_macro(bank, l), y_feedback_bit, x_feedback_bit);
    }
    apply_feedback_rules(-1);
    update_function_controls();
    loading_ = false;
    // Showing the stored values is no change, so a flag left over from filling the widgets is
    // cleared.
    set_modified(false, false);
}

// Encodes the widgets into a copy of the bank. A refusal before store_input, such as an
// unconfigured command, returns false with the settings as they were. Cells the chosen mode or
// function does not use keep their former content, since the copy starts from the stored bank.
bool DALI_ZR_NFC_InputPanel::store_to_settings(int input)
{
    DALIZR_NFCDeviceSettings* settings = zr_settings(*this);
    if (!settings || !valid_input(input)) return false;
    const button_editor::input_bank_layout& l = bank_layout;
    DALI2MemoryBank bank = bank_copy(*settings, static_cast<uint8_t>(button_editor::first_input_bank + input));
    const bool words = supports(feature_word_feedback);

    // per_scene matters just for the advanced choice; the other three have fixed masks.
    const scene_masks masks = masks_of(static_cast<scene_choice>(scene_combo->currentData().toInt()), per_scene);
    put_word(bank, ignore_mask_cell, masks.ignore);
    put_word(bank, on_mask_cell, masks.on);

    const int function = analogue_mode_ ? 0 : selected_function();
    bank[l.function] = static_cast<uint8_t>(function);
    std::array<uint8_t, DALIDestinationAddressPanel::max_rows> targets{};
    // If the panel gives no valid addresses, the former destination cells stay.
    if (destinations->get_address_bytes(targets))
        for (unsigned r = 0; r < 4; ++r) bank[destination_cell + r] = targets[r];

    bool direct = false;
    int low = 0, high = 0;
    feedback->get_values(direct, low, high);
    bool feedback_command = false;
    // Takes the mode byte by reference because it serves two of them: the one in the power-up
    // block and the one the commands build up later. The range goes straight into the bank as two
    // words.
    const auto put_feedback = [&](uint8_t& mode) {
        mode = static_cast<uint8_t>(direct ? mode | feedback_turning_bit : mode & ~feedback_turning_bit);
        put_word(bank, feedback_min_cell, static_cast<unsigned>(low));
        put_word(bank, feedback_max_cell, static_cast<unsigned>(high));
    };

    // The power-up goes into the same working copy: the input is stored
    // whole or not at all.
    const bool advanced = supports(feature_advanced_powerup);
    if (advanced) {
        // Only the first four inputs have a power-up command: for the others
        // the selector is disabled and not loaded, so what it still shows is
        // another input's command and must not go into this input's bank.
        if (input < 4 && !adv_powerup->store_into(bank)) return false;
        if (input < 4 && words) {
            uint8_t m = cell_or_zero(bank, mode_cell);
            if (m & powerup_feedback_bit) {
                put_feedback(m);
                feedback_command = true;
            } else {
                // A power-up that is not the feedback clears the turning bit. A feedback command
                // found later sets it again from the panel.
                m = static_cast<uint8_t>(m & ~feedback_turning_bit);
            }
            if (bank[mode_cell] || m) bank[mode_cell] = m;
        }
    } else if (!powerup->validate().empty()) {
        // A power-up delay outside 0..7 s refuses the store without a message
        // of its own; the delay's edit shows the allowed range beside it.
        return false;
    }

    // Read after the power-up part, which may have rewritten the mode cell in the copy. Reading it
    // earlier would undo that change at the final write.
    uint8_t mode = cell_or_zero(bank, mode_cell);
    uint8_t cell18 = cell_or_zero(bank, macro_option_cell);

    std::vector<uint8_t> x_macro, y_macro;
    // Encodes one selector into its code and flags cells and collects its macro bytes. False makes
    // the whole store give up. The mode and option cell values are gathered in the shared
    // variables and written once at the end.
    const auto take = [&](DALICommandSelectionPanel* panel, bool x, const button_editor::command_cells& cells,
                          std::vector<uint8_t>& macro) {
        const wchar_t* name = x ? L"CmdX" : L"CmdY";
        dali_command_record r = make_empty_command();
        if (!panel->get_command(r)) {
            app_message_box(std::wstring(name) + L" is not configured. Please setup " + name + L" parameters.",
                            MB_OK | MB_ICONERROR);
            return false;
        }
        const uint8_t own_bit = x ? x_feedback_bit : y_feedback_bit, other_bit = x ? y_feedback_bit : x_feedback_bit;
        if (is_feedback(panel)) {
            bank[cells.code] = 0xFF;
            // Brings back the flag bits the load set aside, so that a feedback command the user
            // did not touch is stored with them.
            const uint8_t flags = static_cast<uint8_t>(r.flags | feedback_flags_[x ? 0 : 1]);
            // With neither flag set the next load sees a plain command, which it requires to
            // recognise the feedback.
            bank[cells.flags] = static_cast<uint8_t>(flags & ~(macro_flag | dali_flag));
            // Matches the test in the load. When CmdY is taken afterwards as a level it clears
            // just its own bit, so the bit of CmdX stays set.
            mode = static_cast<uint8_t>((mode | own_bit) & ~other_bit);
            put_feedback(mode);
            feedback_command = true;
            return true;
        }
        // The own bit marks a plain command (a level) as the feedback: a
        // level clears it; for a DALI command or a macro the bit means
        // nothing (neither the device nor a load reads it then) and stays as
        // it was read.
        if (!(r.flags & (macro_flag | dali_flag))) mode = static_cast<uint8_t>(mode & ~own_bit);
        const uint8_t code = code_to_store(r);
        if (r.flags & macro_flag) {
            // The head is the macro itself and the rest starts with the option byte that the load
            // put behind it.
            const auto [rest, head] = r.split_parameter_bytes();
            const std::optional<uint8_t> option = rest.empty() ? std::nullopt : std::optional<uint8_t>(rest.front());
            if (r.kind == 25 || r.kind == 26) {
                if (option && (supports(feature_option_2) || supports(feature_option_4)))
                    cell18 = cell18_with(cell18, x, r.kind, *option);
                // A macro of kind 25 or 26 without bytes is refused, with the reason left on the
                // parent page if there is one.
                if (head.empty()) {
                    if (parent_page)
                        parent_page->add_store_error(std::wstring(r.kind == 25 ? L"User defined" : L"Dynamic scenes") +
                                                     L" Macro " + name + L" is not configured!");
                    return false;
                }
            } else if (r.kind == delayed_off_command_kind) {
                if (option && supports(feature_option_4)) cell18 = cell18_with(cell18, x, r.kind, *option);
            }
            macro = head;
        }
        // Written last, so a refused macro leaves these two cells of the copy alone.
        bank[cells.code] = code;
        bank[cells.flags] = r.flags;
        return true;
    };
    // Function 0 takes no command and function 1 just CmdX. The cells of a command that is not
    // taken keep what they held.
    if (function != 0 && !take(cmd_x, true, l.x, x_macro)) return false;
    if (function != 0 && function != 1 && !take(cmd_y, false, l.y, y_macro)) return false;

    if (function == 9) {
        // The whole cell is the delay code, so no start or dimming bit may be added to it.
        bank[option_cell] = delay_code::of_seconds(selected_delay());
    } else if (function != 0) {
        // Built from zero, so option bits of a function chosen earlier do not linger. With
        // function 6, a ticked start box, Dim Up on and Dim Down off, the result is 0x80 | 0x01 =
        // 0x81, unless CmdX is a macro without a start command.
        uint8_t o = 0;
        if (start_x->isChecked()) {
            // Reads the cells of CmdX that were written just above, so it has to come after the
            // command was taken. The box may be hidden and still be ticked, and a tick on its own
            // is therefore not enough.
            const bool x_macro_start = (bank[l.x.flags].value_or(0) & macro_flag) && hides_start_command(bank[l.x.code].value_or(0));
            if (!x_macro_start) o |= 0x80;
        }
        if (function == 6 || function == 13) {
            if (!dim_up->isChecked()) o |= 0x02;
            if (!dim_down->isChecked()) o |= 0x01;
        }
        if (function == 10 && supports(feature_start_y) && start_y->isChecked()) o |= 0x40;
        bank[option_cell] = o;
    }

    // An analogue input sets the turning bit itself and stores its range without a feedback
    // command. Devices without word cells get one byte for each end of the range.
    if (analogue_mode_) {
        mode |= feedback_turning_bit;
        if (words) {
            put_word(bank, feedback_min_cell, static_cast<unsigned>(low));
            put_word(bank, feedback_max_cell, static_cast<unsigned>(high));
        } else {
            bank[feedback_min_cell] = static_cast<uint8_t>(low);
            bank[feedback_max_cell] = static_cast<uint8_t>(high);
        }
    } else if (!feedback_command && words) {
        mode &= static_cast<uint8_t>(~feedback_turning_bit);
    }
    // Feedback while turning is the analogue input's: a digital input of such
    // a device never keeps the bit, whatever command gives the feedback.
    if (!analogue_mode_ && supports(feature_analogue_per_input)) mode &= static_cast<uint8_t>(~feedback_turning_bit);
    // A cell without a value stays that way unless there is a bit to store, so an unread cell is
    // not turned into a known 0. The next line treats the option cell of the macros alike.
    if (bank[mode_cell] || mode) bank[mode_cell] = mode;
    if (bank[macro_option_cell] || cell18) bank[macro_option_cell] = cell18;

    const std::shared_ptr<CDALIDevice> device = get_device();
    const int inputs = device ? get_device_input_count(*device) : 0;
    // The bank copy is moved in and must not be used after this call. The macro bytes go along in
    // the same call, so its result covers both.
    switch (button_editor::store_input(*settings, input, inputs, l, get_macro_bytes, std::move(bank), x_macro, y_macro)) {
    case button_editor::macro_store_result::stored:
        // The simple power-up's changed entries (checked above) join the stored bank.
        return advanced || powerup->store_to_settings(input);
    case button_editor::macro_store_result::incomplete:
        app_message_box(L"Device data is not complete. Please read the device again.", MB_OK | MB_ICONERROR);
        return false;
    case button_editor::macro_store_result::too_big:
        app_message_box(L"Macros data is too big.", MB_OK | MB_ICONERROR);
        return false;
    }
    return false;
}

// The panel is registered by this explicit call and not by a static object, so the program has to
// run it before the factory can make the panel.
void install_zr_nfc_input_panel() { DALI_ZR_NFC_InputPanel::register_factory(); }
