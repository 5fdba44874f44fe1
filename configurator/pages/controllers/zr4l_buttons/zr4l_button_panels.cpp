/*
 * Edits what each push-button input of a coupler does, turning bytes of the device settings into
 * controls and back. An input has its own memory bank for function, destinations, commands,
 * options and power-up behaviour, while longer command data sits in a macro bank shared by the
 * inputs. A tab panel owns a single button panel and reuses it for the input whose tab is
 * selected, so leaving a tab must store the controls before the next input is loaded over them. A
 * refused store keeps the old tab. Edits are tracked by a modified flag on each panel, and the
 * button panel's flag is passed up before a reload clears it.
 */
#include "configurator/pages/controllers/zr4l_buttons/zr4l_button_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "configurator/io/control/zr4l_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/sending/device_send.h"
#include "configurator/products/device_queries.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "common/text/text.h"

namespace zr4l {

// The run length is not stored with the macro; it is derived from the command code. The button
// editor takes this function as a callback when it loads commands and when it stores an input.
bool read_macro(const base_memory_bank& macros, unsigned first, uint8_t code, std::vector<uint8_t>& out)
{
    return button_editor::read_macro_run(macros, first, zr4l_action_data_length(code), out);
}

// Codes in the order the combo box shows them. There is no 12, so position and code part ways at
// the end: code 13 sits at index 12. Look entries up by item data, not by index.
const std::vector<int>& function_codes()
{
    static const std::vector<int> codes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};
    return codes;
}

const wchar_t* function_caption(int f)
{
    switch (f) {
    case 0: return L"BF0 - keine Funktion";
    case 1: return L"BF1 - Taster:  sendet CmdX";
    case 2: return L"BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck";
    case 3: return L"BF3 - Taster:  CmdX, dann CmdY mit Wiederh. bei langem Tastendruck";
    case 4: return L"BF4 - Toggletaster:  CmdX/CmdY wechselt bei jedem Tastendruck";
    case 5: return L"BF5 - Wechseltaster:  CmdX/CmdY in Abh. von Beleuchtungszustand";
    case 6: return L"BF6 - Dimmtaster:  CmdX/CmdY/UP/DOWN in Abh. von Beleuchtungszustand";
    case 7: return L"BF7 - Schalter:  CmdX beim Einschalten, CmdY beim Ausschalten";
    case 8: return L"BF8 - Wechselschalter: CmdX/CmdY in Abh. von Beleuchtungszustand";
    case 9: return L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY";
    case 10: return L"BF10 - Taster:  CmdX für kurzen, CmdY mit Wiederh. bei langem Tastendruck";
    case 11: return L"BF11 - Taster mit Wiederholung: sendet CmdX, wiederholt CmdY";
    case 13: return L"BF13 - TW Dimmtaster:  CmdX/CmdY/COOLER/WARMER";
    default: return L"";
    }
}

// Decides which controls a function needs. Function 1 gets only the first command, function 9
// swaps the start box for the delay because both use the same options byte, and function 13 gets
// both commands, the start box and the dim boxes with texts 789 and 790. The dim texts matter only
// where dim_boxes is set.
function_view view_for_function(int f)
{
    function_view v;
    v.cmd_x = (f >= 1 && f <= 11) || f == 13;
    v.cmd_y = v.cmd_x && f != 1;
    v.start_command = f != 0 && f != 6 && f != 9;
    v.staircase = f == 9;
    v.dim_boxes = f == 6 || f == 13;
    v.dim_up_text = f == 6 ? 787 : 789;
    v.dim_down_text = f == 6 ? 788 : 790;
    return v;
}

// The data values leave the low three bits clear, because the power-up byte keeps the delay there.
// Scene n becomes 8 + 16 * n, so scene 0 is 8 and scene 15 is 248, which still fits a byte.
const std::vector<power_up_choice>& power_up_choices()
{
    static const std::vector<power_up_choice> list = [] {
        std::vector<power_up_choice> l{{L"keine Änderung", 0}, {L"AUS", 16}};
        for (int n = 0; n < 16; ++n) l.push_back({L"Szene " + std::to_wstring(n), 8 + 16 * n});
        return l;
    }();
    return list;
}

// Packs a delay into one byte of 5-second steps: 2 min 30 s is 150 s, code 30. Negative parts
// count as zero. Anything above 255 steps is capped, so 21 min 55 s (263 steps) is stored as 255
// and reads back as 21 min 15 s.
uint8_t staircase_code(int minutes, int seconds)
{
    const int steps = (std::max(0, minutes) * 60 + std::max(0, seconds)) / 5;
    return static_cast<uint8_t>(std::min(steps, 255));
}

// Inverse of staircase_code: 30 gives 150 s, hence 2 min 30 s. The largest code, 255, gives 21 min
// 15 s, so both results have an entry in the combo boxes.
void staircase_time(uint8_t code, int& minutes, int& seconds)
{
    const int total = code * 5;
    minutes = total / 60;
    seconds = total % 60 / 5 * 5;
}

// Builds the list offered for both commands. Plain command numbers fill the second member of a
// choice and the coupler's own commands the first; the rest stays empty. Command 9 is left out of
// the plain numbers.
std::vector<command_choice> command_choices()
{
    std::vector<command_choice> list;
    for (const int n : {direct_level_command, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10})
        list.push_back(command_choice{std::nullopt, n, std::nullopt});
    // In DALI, commands 16 to 31 recall scenes 0 to 15.
    for (int n = 16; n <= 31; ++n) list.push_back(command_choice{std::nullopt, n, std::nullopt});
    // The coupler's own commands, as the button command table lists them.
    int count = 0;
    // The call also sets count, which bounds the loop below.
    const zr4l_button_command* own = get_button_command_table(count);
    for (int i = 0; i < count; ++i)
        list.push_back(
            command_choice{special_command{own[i].code, own[i].length_index, own[i].text_id, 0}, std::nullopt, std::nullopt});
    return list;
}

}  // namespace zr4l

namespace {

// Posted to the main page after a tab change and whenever the tab panel is shown or hidden.
constexpr int multi_device_layout_notice = 1186;
// Sent by the page: store the input shown and show it again.
constexpr int store_and_reload_notice = 1185;
constexpr int input_tab_text = 237;

QString text(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }

// Gives null when the panel's settings are of another type, so callers have to test the result
// before using it.
DALI2ZR4LDeviceSettings_2* zr4l_settings(const DeviceSubpageInterface& panel)
{
    return dynamic_cast<DALI2ZR4LDeviceSettings_2*>(panel.get_device_settings());
}

// Returns a bank by value, so a store can fill it in and drop it again if a command is missing. A
// bank the settings do not hold is replaced by a new one with that number.
DALI2MemoryBank bank_copy(const DALI2ZR4LDeviceSettings_2& s, uint8_t number)
{
    return s.has_memory_bank(number) ? s.find_bank(number) : DALI2MemoryBank(number);
}

// findData gives -1 for a value the combo does not offer; the fallback index then avoids an empty
// selection.
void select_data(QComboBox* combo, int data, int fallback_index)
{
    const int at = combo->findData(data);
    combo->setCurrentIndex(at >= 0 ? at : fallback_index);
}

}  // namespace

// ---- the button panel ----

DALI2_Switch_Button_Panel::DALI2_Switch_Button_Panel(CommonDeviceMainPage* page, QWidget* parent)
    : subpage(page, parent)
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top);
    destinations = new DALIDestinationAddressPanel(15, this);
    // Four rows match the four destination cells that loading and storing go through.
    destinations->set_row_count(4, false);
    top->addWidget(destinations);

    auto* power = new QGroupBox(QStringLiteral("Power up"), this);
    auto* power_grid = new QGridLayout(power);
    power_grid->addWidget(new QLabel(QStringLiteral("Verhalten nach\nNetzwiederkehr:"), power), 0, 0, 1, 3);
    power_up = new QComboBox(power);
    power_up->setObjectName(QStringLiteral("power_up"));
    for (const zr4l::power_up_choice& c : zr4l::power_up_choices())
        power_up->addItem(QString::fromStdWString(c.caption), c.data);
    power_grid->addWidget(power_up, 1, 0, 1, 3);
    power_grid->addWidget(new QLabel(QStringLiteral("Verzögerung:"), power), 2, 0);
    power_up_delay = new QLineEdit(power);
    power_up_delay->setObjectName(QStringLiteral("power_up_delay"));
    power_grid->addWidget(power_up_delay, 2, 1);
    power_grid->addWidget(new QLabel(QStringLiteral("[0…7sec]"), power), 2, 2);
    top->addWidget(power);
    top->addStretch(1);

    auto* function_row = new QHBoxLayout;
    function_row->addWidget(new QLabel(QStringLiteral("Funktion:"), this));
    function_combo = new QComboBox(this);
    function_combo->setObjectName(QStringLiteral("button_function"));
    // The function code travels as item data, since the index does not match it for every entry.
    for (const int f : zr4l::function_codes()) function_combo->addItem(QString::fromWCharArray(zr4l::function_caption(f)), f);
    function_row->addWidget(function_combo, 1);
    outer->addLayout(function_row);

    auto* delay_row = new QHBoxLayout;
    staircase_label = new QLabel(QStringLiteral("Treppenhausautomat Abschaltverzögerung:"), this);
    minutes = new QComboBox(this);
    seconds = new QComboBox(this);
    minutes->setObjectName(QStringLiteral("staircase_minutes"));
    seconds->setObjectName(QStringLiteral("staircase_seconds"));
    // The range ends at 21 because the one-byte delay reaches at most 1275 s, which is 21 min 15
    // s.
    for (int m = 0; m <= 21; ++m) minutes->addItem(QStringLiteral("%1 min").arg(m), m);
    for (int s = 0; s <= 55; s += 5) seconds->addItem(QStringLiteral("%1 sec").arg(s), s);
    delay_row->addWidget(staircase_label);
    delay_row->addWidget(minutes);
    delay_row->addWidget(seconds);
    delay_row->addStretch(1);
    outer->addLayout(delay_row);

    start_command = new QCheckBox(QStringLiteral("sending ON AND STEP UP as Start-Cmd"), this);
    dim_up = new QCheckBox(QStringLiteral("Dimming Up"), this);
    dim_down = new QCheckBox(QStringLiteral("Dimming Down"), this);
    start_command->setObjectName(QStringLiteral("start_command"));
    dim_up->setObjectName(QStringLiteral("dim_up"));
    dim_down->setObjectName(QStringLiteral("dim_down"));
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(start_command);
    boxes->addWidget(dim_up);
    boxes->addWidget(dim_down);
    boxes->addStretch(1);
    outer->addLayout(boxes);

    cmd_x = new DALICommandSelectionPanel(zr4l::command_choices(), 0, this);
    cmd_y = new DALICommandSelectionPanel(zr4l::command_choices(), 1, this);
    cmd_x->set_title(QStringLiteral("On Command"));
    cmd_y->set_title(QStringLiteral("Off Command"));
    // Both commands as wide as the panel less 5 dialog units on each side.
    int left = 0, right = 0;
    // The outer layout already indents by its own margins, so only the difference is added. With a
    // margin of 9 pixels and an inset of 12, 3 are added; a margin wider than the inset adds none.
    outer->getContentsMargins(&left, nullptr, &right, nullptr);
    const int inset = dialog_units_to_pixels_x(this, 5);
    auto* commands = new QVBoxLayout;
    commands->setContentsMargins(std::max(0, inset - left), 0, std::max(0, inset - right), 0);
    commands->addWidget(cmd_x);
    commands->addWidget(cmd_y);
    outer->addLayout(commands);
    outer->addStretch(1);

    // Tab goes through the destinations, the power-up group and the other
    // controls, the check boxes among them, and ends with the On and then
    // the Off command, the On command straight after the seconds.
    QWidget* const chain[] = {destinations, power_up, power_up_delay, function_combo, start_command, dim_up,
                              dim_down, minutes, seconds, cmd_x, cmd_y};
    // A call links just one pair, so the pairs have to be set from front to back for the whole
    // chain to hold.
    for (size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);

    // The signal activated comes only from a choice by the user, not from setCurrentIndex. Code
    // that sets the function itself must therefore call update_function_controls.
    connect(function_combo, &QComboBox::activated, this, [this] {
        update_function_controls();
        user_changed();
    });
    for (QComboBox* c : {power_up, minutes, seconds}) connect(c, &QComboBox::activated, this, [this] { user_changed(); });
    // textEdited stays silent on setText, so filling in a loaded delay does not count as an edit.
    connect(power_up_delay, &QLineEdit::textEdited, this, [this] { user_changed(); });
    // clicked is likewise not emitted by setChecked.
    for (QCheckBox* b : {start_command, dim_up, dim_down}) connect(b, &QCheckBox::clicked, this, [this] { user_changed(); });

    // The dialog item ids of the controls.
    const std::pair<QWidget*, int> ids[] = {{function_combo, 2582}, {power, 1425},          {power_up, 1110},
                                            {power_up_delay, 1231}, {staircase_label, 2583}, {minutes, 1232},
                                            {seconds, 1123},        {start_command, 1371},   {dim_up, 2695},
                                            {dim_down, 2696}};
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);

    function_combo->setCurrentIndex(0);
    update_function_controls();
}

// Clearing only resets the flag and tells nobody; notify has an effect only when the flag is being
// set.
void DALI2_Switch_Button_Panel::set_modified(bool on, bool notify)
{
    if (!on) {
        modified = false;
        return;
    }
    mark_modified(notify);
}

// Gate for edit reports. While a load fills the controls, changes arriving here are ignored, so
// showing an input does not mark it as edited.
void DALI2_Switch_Button_Panel::user_changed()
{
    if (!loading_) set_modified(true, true);
}

void DALI2_Switch_Button_Panel::on_child_modified(intptr_t, intptr_t) { user_changed(); }

// An empty selection counts as function 0, the one without commands.
int DALI2_Switch_Button_Panel::selected_function() const
{
    return function_combo->currentIndex() < 0 ? 0 : function_combo->currentData().toInt();
}

// Matches the visible controls to the selected function. Hiding a control leaves its value alone,
// so going to another function and back keeps what was entered.
void DALI2_Switch_Button_Panel::update_function_controls()
{
    const zr4l::function_view v = zr4l::view_for_function(selected_function());
    cmd_x->setVisible(v.cmd_x);
    cmd_y->setVisible(v.cmd_y);
    start_command->setVisible(v.start_command);
    for (QWidget* w : {static_cast<QWidget*>(staircase_label), static_cast<QWidget*>(minutes),
                       static_cast<QWidget*>(seconds)})
        w->setVisible(v.staircase);
    dim_up->setVisible(v.dim_boxes);
    dim_down->setVisible(v.dim_boxes);
    // Functions 6 and 13 share the two boxes, so the captions are set anew on each switch between
    // brightness and colour temperature.
    if (v.dim_boxes) {
        const int f = selected_function();
        dim_up->setText(text(v.dim_up_text, f == 6 ? L"Dim Up" : L"Dim Cooler"));
        dim_down->setText(text(v.dim_down_text, f == 6 ? L"Dim Down" : L"Dim Warmer"));
    }
}

void DALI2_Switch_Button_Panel::update_device_view()
{
    // Without a network the destination panel keeps the one it had.
    if (const std::shared_ptr<CDALINetwork> network = get_network()) destinations->set_network(network);
}

void DALI2_Switch_Button_Panel::disable_controls() { destinations->disable_controls(); }
void DALI2_Switch_Button_Panel::enable_controls() { destinations->enable_controls(); }
void DALI2_Switch_Button_Panel::show(bool on) { DeviceSubpageInterface::show(on); }

// Shows one input from the settings. The function is settled first, because it decides how the
// options byte is read and which commands are loaded. With other settings or an input out of range
// the controls stay as they are.
void DALI2_Switch_Button_Panel::load_from_settings(int input)
{
    DALI2ZR4LDeviceSettings_2* settings = zr4l_settings(*this);
    // The limit keeps the bank number at 250 or below, so the cast to a byte further down cannot
    // wrap.
    if (!settings || input < 0 || input > 250 - button_editor::first_input_bank) return;
    loading_ = true;
    const DALI2MemoryBank bank = bank_copy(*settings, static_cast<uint8_t>(button_editor::first_input_bank + input));
    const DALI2MemoryBank macros = bank_copy(*settings, button_editor::macro_bank_number);
    const button_editor::input_bank_layout& l = zr4l::bank_layout;

    // The array has room for the panel's maximum number of rows and starts at zero. The bank's
    // four bytes are used only if all are present; otherwise zeros are shown.
    std::array<uint8_t, DALIDestinationAddressPanel::max_rows> targets{};
    if (bank.has_values(zr4l::destination_cell, 4))
        for (unsigned r = 0; r < 4; ++r) targets[r] = bank[zr4l::destination_cell + r].value();
    destinations->set_address_bytes(targets);

    int function = 0;
    // The function is taken over only if the options byte is there too, as neither can be
    // interpreted alone.
    if (bank[l.function] && bank[zr4l::options_cell]) function = bank[l.function].value();
    // A code missing from the list, such as 12, falls back to function 0. The next line reads the
    // selection back so that the rest of the load follows what is shown, not the raw byte.
    select_data(function_combo, function, function_combo->findData(0));
    function = selected_function();

    // All three boxes start unchecked, also for the staircase function,
    // whose byte is the delay and sets none of them: one panel shows every
    // input, and a box left as the input shown before had it would go into
    // this input's byte once the user picks another function.
    start_command->setChecked(false);
    dim_up->setChecked(false);
    dim_down->setChecked(false);
    if (const optional_byte options = bank[zr4l::options_cell]) {
        if (function == 9) {
            int m = 0, s = 0;
            zr4l::staircase_time(options.value(), m, s);
            select_data(minutes, m, 0);
            select_data(seconds, s, 0);
        } else {
            start_command->setChecked((options.value() & 0x80) != 0);
            if (function == 6 || function == 13) {
                // The two low bits are inverted: a set bit switches that dimming direction off.
                // For function 6, options 0x81 checks the start box, clears Dim Up and checks Dim
                // Down.
                dim_up->setChecked((options.value() & 0x01) == 0);
                dim_down->setChecked((options.value() & 0x02) == 0);
            }
        }
    }

    // The flag tells whether the function uses the command at all: function 0 has none and
    // function 1 only the first. The store applies the same conditions.
    cmd_x->set_command(button_editor::load_command(bank, macros, l.x, function != 0, zr4l::read_macro));
    cmd_y->set_command(button_editor::load_command(bank, macros, l.y, function != 0 && function != 1, zr4l::read_macro));

    if (const optional_byte p = bank[zr4l::power_up_cell]) {
        // Upper five bits are the action, lower three the delay in seconds. Byte 43 splits into
        // 40, which is scene 2, and 3 s.
        select_data(power_up, p.value() & 0xF8, 0);
        power_up_delay->setText(QString::number(p.value() & 7));
    } else {
        // One panel shows every input: without a power-up cell of its own
        // the input shows "no change" and 0 s, not the input shown before
        // (whose values a store would then write into this input's bank).
        power_up->setCurrentIndex(0);
        power_up_delay->setText(QStringLiteral("0"));
    }
    // Needed because selecting the function from code emits no activated signal.
    update_function_controls();
    loading_ = false;
    set_modified(false, false);
}

// Gathers the controls into a local bank and passes it to the settings only at the end. An early
// return because of a missing command thus leaves the settings untouched. A false result means the
// input was not stored, and callers must not load another one over the controls.
bool DALI2_Switch_Button_Panel::store_to_settings(int input)
{
    DALI2ZR4LDeviceSettings_2* settings = zr4l_settings(*this);
    if (!settings || input < 0 || input > 250 - button_editor::first_input_bank) return false;
    const button_editor::input_bank_layout& l = zr4l::bank_layout;
    DALI2MemoryBank bank = bank_copy(*settings, static_cast<uint8_t>(button_editor::first_input_bank + input));

    const int function = selected_function();
    bank[l.function] = static_cast<uint8_t>(function);
    std::array<uint8_t, DALIDestinationAddressPanel::max_rows> targets{};
    // If the panel yields no addresses, the destination bytes already in the bank are kept.
    if (destinations->get_address_bytes(targets))
        for (unsigned r = 0; r < 4; ++r) bank[zr4l::destination_cell + r] = targets[r];

    std::vector<uint8_t> x_macro, y_macro;
    // Puts the code and flags of one command into the bank and its longer data into the macro
    // vector. A panel without a usable command shows the given message and ends the store.
    const auto take = [&](DALICommandSelectionPanel* panel, const button_editor::command_cells& cells,
                          const wchar_t* missing, std::vector<uint8_t>& macro) {
        dali_command_record record = make_empty_command();
        if (!panel->get_command(record)) {
            app_message_box(missing, MB_OK | MB_ICONERROR);
            return false;
        }
        bank[cells.code] = button_editor::stored_code(record);
        bank[cells.flags] = record.flags;
        macro = button_editor::macro_part(record);
        return true;
    };
    // With function 0 neither command is asked for, so the command cells keep their old bytes and
    // both macro vectors stay empty.
    if (function != 0 && !take(cmd_x, l.x, L"OnCmd is not configured. Please setup OnCmd parameters.", x_macro))
        return false;
    if (function != 0 && function != 1 &&
        !take(cmd_y, l.y, L"OffCmd is not configured. Please setup OffCmd parameters.", y_macro))
        return false;

    // No power-up entry selected counts as "no change", not as 0xFF.
    const int action = power_up->currentIndex() < 0 ? 0 : power_up->currentData().toInt();
    // Text that is no number, or a number outside 0 to 7, is stored as delay 0; a larger value
    // would spill into the action bits. Scene 2 with 3 s becomes 40 | 3 = 43.
    const std::optional<int32_t> delay = parse_wstring_int(power_up_delay->text().toStdWString(), 10);
    bank[zr4l::power_up_cell] = static_cast<uint8_t>((action & 0xF8) | (delay && *delay >= 0 && *delay <= 7 ? *delay : 0));

    // The same cell holds the switch-off delay for function 9 and option bits for the others, so
    // the function must be stored along with it.
    if (function == 9) {
        bank[zr4l::options_cell] = zr4l::staircase_code(minutes->currentData().toInt(), seconds->currentData().toInt());
    } else {
        uint8_t options = start_command->isChecked() ? 0x80 : 0;
        if (function == 6 || function == 13) {
            // An unchecked box sets its bit, mirroring the load: for function 6 with only Dim Up
            // checked the byte is 0x02.
            if (!dim_up->isChecked()) options |= 0x01;
            if (!dim_down->isChecked()) options |= 0x02;
        }
        bank[zr4l::options_cell] = options;
    }

    const std::shared_ptr<CDALIDevice> device = get_device();
    // Without a device the input count handed to the store is 0.
    const int inputs = device ? get_device_input_count(*device) : 0;
    switch (button_editor::store_input(*settings, input, inputs, l, zr4l::read_macro, std::move(bank), x_macro, y_macro)) {
    case button_editor::macro_store_result::stored: return true;
    case button_editor::macro_store_result::incomplete:
        app_message_box(L"Device data is not complete. Please read the device again.", MB_OK | MB_ICONERROR);
        return false;
    case button_editor::macro_store_result::too_big:
        app_message_box(L"Macros data is too big.", MB_OK | MB_ICONERROR);
        return false;
    }
    // Reached only for a result that none of the cases names; it counts as not stored.
    return false;
}

// ---- the input tabs ----

DALI2_Switch_AppPanel::DALI2_Switch_AppPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    // The tabs along the top; the button panel 4 dialog units in from the
    // left and 17 down from the top (below the tabs when they are taller).
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("button_tabs"));
    tabs->setProperty("dlg_item_id", 1736);
    layout->addWidget(tabs);
    button_area_ = new QVBoxLayout;
    button_ = new DALI2_Switch_Button_Panel(page, this);
    button_area_->addWidget(button_, 1);
    layout->addLayout(button_area_, 1);
    place_button_panel();
    // 378 dialog units wide: the page gives a tab panel the size it takes,
    // and a minimum rather than a fixed width lets the controls widen it
    // where a larger font needs more room, never clip them.
    setMinimumWidth(dialog_units_to_pixels_x(this, 378));

    connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Adding, removing or selecting tabs from code also emits this signal. The flag filters
        // those out, so that only a change by the user stores and loads.
        if (switching_ || index == current_tab_) return;
        if (current_tab_ >= 0) {
            // The input shown is stored first; a refused store keeps its tab.
            const bool was_modified = button_->modified;
            if (!button_->store_to_settings(selected_input())) {
                // The tab bar has already moved when the signal arrives, so it is set back. The
                // flag stops that step from entering this handler again.
                switching_ = true;
                tabs->setCurrentIndex(current_tab_);
                switching_ = false;
                return;
            }
            // The load below clears the button panel's flag, so the edit is remembered here first.
            if (was_modified) modified = true;
        }
        // Has to change between store and load: selected_input reads it, and up to here it still
        // names the input being left.
        current_tab_ = index;
        button_->load_from_settings(selected_input());
        post_to_multi_device_main_page(this, multi_device_layout_notice);
    });
}

// Goes by current_tab_ rather than the tab bar's own index, which during a tab change already
// points to the new tab. Gives -1 when there are no tabs.
int DALI2_Switch_AppPanel::selected_input() const
{
    return current_tab_ < 0 ? -1 : tabs->tabData(current_tab_).toInt();
}

// Fits the tabs to the device's inputs, reusing existing ones and keeping the selection where
// possible. With the fourth tab selected and only two inputs left, the first is selected; with no
// inputs the index becomes -1.
void DALI2_Switch_AppPanel::rebuild_tabs()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // The clamp keeps each tab's input within the range the button panel accepts for loading and
    // storing.
    const int count = device ? std::clamp(get_device_input_count(*device), 0, 250 - button_editor::first_input_bank) : 0;
    switching_ = true;
    const int keep = current_tab_;
    while (tabs->count() > count) tabs->removeTab(tabs->count() - 1);
    const std::wstring pattern = page_text(input_tab_text, L"Taste %d");
    for (int i = 0; i < count; ++i) {
        QString caption = QString::fromStdWString(pattern);
        // Captions count from 1, while the tab data set below counts from 0.
        caption.replace(QStringLiteral("%d"), QString::number(i + 1));
        if (i < tabs->count())
            tabs->setTabText(i, caption);
        else
            tabs->addTab(caption);
        tabs->setTabData(i, i);
    }
    current_tab_ = count == 0 ? -1 : (keep >= 0 && keep < count ? keep : 0);
    if (current_tab_ >= 0) tabs->setCurrentIndex(current_tab_);
    switching_ = false;
    // The tab bar's height can change with its tabs, so the margin is worked out again.
    place_button_panel();
}

// The top margin is what the tab bar leaves of the 17 units. If they come to 30 pixels and the bar
// takes 24, the margin is 6; a bar of 34 gives 0.
void DALI2_Switch_AppPanel::place_button_panel()
{
    const int top = dialog_units_to_pixels_y(this, 17) - tabs->sizeHint().height();
    button_area_->setContentsMargins(dialog_units_to_pixels_x(this, 4), std::max(0, top), 0, 0);
}

void DALI2_Switch_AppPanel::update_device_view() { button_->update_device_view(); }
void DALI2_Switch_AppPanel::disable_controls() { button_->disable_controls(); }
void DALI2_Switch_AppPanel::enable_controls() { button_->enable_controls(); }

// The argument is ignored, as the selected tab names the input. The tabs must be rebuilt first,
// because that settles which one is current.
void DALI2_Switch_AppPanel::load_from_settings(int)
{
    rebuild_tabs();
    // With no inputs there is nothing to edit, so the button panel is hidden.
    button_->DeviceSubpageInterface::show(current_tab_ >= 0);
    if (current_tab_ >= 0) button_->load_from_settings(selected_input());
    modified = false;
    button_->modified = false;
}

// Storing the selected input is enough, since the others were stored when their tabs were left.
bool DALI2_Switch_AppPanel::store_to_settings(int)
{
    if (current_tab_ < 0) return false;
    return button_->store_to_settings(selected_input());
}

// Reloading shows the values as they were stored; a delay of 9, for example, comes back as 0. The
// edit flag is carried over first because the load resets it.
bool DALI2_Switch_AppPanel::store_and_reload_selected()
{
    if (current_tab_ < 0) return false;
    const bool was_modified = button_->modified;
    if (!button_->store_to_settings(selected_input())) return false;
    if (was_modified) modified = true;
    button_->load_from_settings(selected_input());
    return true;
}

bool DALI2_Switch_AppPanel::event(QEvent* e)
{
    // The notice arrives as a custom event numbered from QEvent::User. The store's result is also
    // the return value, so a refused store reports the event as not handled.
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + store_and_reload_notice)) return store_and_reload_selected();
    return subpage::event(e);
}

void DALI2_Switch_AppPanel::show(bool on)
{
    DeviceSubpageInterface::show(on);
    post_to_multi_device_main_page(this, multi_device_layout_notice);
}

// Without a selected tab, item is left unchanged and the result is false.
bool DALI2_Switch_AppPanel::get_selected_item(int& item)
{
    if (current_tab_ < 0) return false;
    item = selected_input();
    return true;
}

// The button panel is registered as well, although the tab panel creates its own one directly.
void install_zr4l_button_pages()
{
    DALI2_Switch_AppPanel::register_factory();
    DALI2_Switch_Button_Panel::register_factory();
}
