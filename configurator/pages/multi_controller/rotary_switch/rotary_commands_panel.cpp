#include "configurator/pages/multi_controller/rotary_switch/rotary_commands_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <iterator>
#include <optional>

#include "configurator/addressing/address_combos.h"
#include "configurator/addressing/dialog_helpers.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/control_helpers.h"

namespace {

constexpr int no_command = -1;
constexpr int direct_arc_power = 999;
// Direct arc power, OFF, RECALL MAX LEVEL, RECALL MIN LEVEL, GO TO LAST
// ACTIVE LEVEL, GO TO SCENE 0..15 (the list ends at the first negative).
constexpr int offered[] = {999, 0, 5, 6, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, -1};
constexpr int on_level_id = 2253, off_level_id = 1123;
constexpr unsigned mode_cell = 5, turn_kind_cell = 22, turn_value_cell = 23;

QString text_of(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }
QString step_up_text() { return text_of(1011, L"Send ON AND STEP UP"); }
QString full_level_text() { return text_of(1012, L"Send DAP 100%"); }

// The none item (string 624, -1) and the commands under their names of
// the command table.
void fill(QComboBox* combo) { dali_utilities::fill_command_combo(*combo, offered, true); }

int selected(const QComboBox* combo) { return combo->currentIndex() < 0 ? no_command : combo->currentData().toInt(); }

void set_enabled(std::initializer_list<QWidget*> widgets, bool on)
{
    for (QWidget* w : widgets) w->setEnabled(on);
}

// True when the bank holds both cells of the command.
bool load_command(const DALI2MemoryBank& bank, unsigned kind_cell, QComboBox* combo, QLineEdit* level,
                  std::initializer_list<QWidget*> controls)
{
    if (!bank[kind_cell].has_value() || !bank[kind_cell + 1].has_value()) {
        set_enabled(controls, false);
        return false;
    }
    set_enabled(controls, true);
    const uint8_t kind = bank[kind_cell].value(), value = bank[kind_cell + 1].value();
    if (kind & 0x80) {
        combo->setCurrentIndex(combo->findData(no_command));
    } else if (kind != 0) {
        // A number not offered is appended and selected: under its name in
        // the command table, or, when the table has none, under its number,
        // so that a Write gives the device back the command it holds, not
        // another.
        std::wstring name;
        if (combo->findData(value) < 0 && (dali_utilities::DALI::get_command_name(value, name), !name.empty()))
            combo->addItem(QString::fromStdWString(name), value);
        select_or_add_combo_item(combo, value, true);
    } else {
        combo->setCurrentIndex(combo->findData(direct_arc_power));
        std::wstring text;
        dali_utilities::DALI::arc_power_to_percent_text(value, text, false);
        level->setText(QString::fromStdWString(text));
    }
    return true;
}

// The level of a command shown as direct arc power; "MASK", as a level of
// 255 is shown, is that level again; none when the text is no number.
std::optional<uint8_t> shown_level(const QWidget* panel, int level_id)
{
    const QWidget* edit = find_dlg_item(panel, level_id);
    if (!edit) return std::nullopt;
    if (get_window_wstring(edit) == L"MASK") return uint8_t{255};
    // No percentage converts to 255: that answer means no number.
    const uint8_t level = dali_utilities::read_dlg_item_arc_power(panel, level_id);
    if (level == 255) return std::nullopt;
    return level;
}

void store_command(DALI2MemoryBank& bank, unsigned kind_cell, const QComboBox* combo, const QWidget* panel, int level_id)
{
    const int number = selected(combo);
    if (number == direct_arc_power) {
        bank[kind_cell] = uint8_t{0};
        bank[kind_cell + 1] = shown_level(panel, level_id).value_or(255);
    } else if (number == no_command) {
        bank[kind_cell] = uint8_t{0x80};
    } else {
        bank[kind_cell] = uint8_t{1};
        bank[kind_cell + 1] = static_cast<uint8_t>(number & 0xFF);
    }
}

}  // namespace

DALIRotarySwitchCommandsPanel::DALIRotarySwitchCommandsPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    const auto make_side = [&](const char* title, const char* group_id, const char* combo_id, const char* label_id,
                               const char* edit_id, const char* percent_id, QGroupBox*& group, QComboBox*& combo,
                               QLabel*& label, QLineEdit*& edit, QLabel*& percent) {
        group = new QGroupBox(QString::fromLatin1(title), this);
        group->setObjectName(QString::fromLatin1(group_id));
        auto* grid = new QGridLayout(group);
        combo = new QComboBox(group);
        combo->setObjectName(QString::fromLatin1(combo_id));
        fill(combo);
        grid->addWidget(combo, 0, 0, 1, 3);
        label = new QLabel(QStringLiteral("Lichtpegel:"), group);
        label->setObjectName(QString::fromLatin1(label_id));
        edit = new QLineEdit(group);
        edit->setObjectName(QString::fromLatin1(edit_id));
        edit->setProperty("dlg_item_id", QString::fromLatin1(edit_id).toInt());
        edit->setAlignment(Qt::AlignRight);
        percent = new QLabel(QStringLiteral("%"), group);
        percent->setObjectName(QString::fromLatin1(percent_id));
        grid->addWidget(label, 1, 0);
        grid->addWidget(edit, 1, 1);
        grid->addWidget(percent, 1, 2);
        layout->addWidget(group);
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { O_command_change(); });
    };
    make_side("ON Command", "1142", "2251", "2252", "2253", "2254", on_group, on_command, on_level_label, on_level, on_percent);
    make_side("Off Command", "1143", "2255", "2256", "1123", "2257", off_group, off_command, off_level_label, off_level,
              off_percent);
    layout->addWidget(new QLabel(QStringLiteral("Action when state is Off and turn is detected:"), this));
    // Its caption follows the rotary mode once a bank is loaded.
    turn_action = new QCheckBox(QStringLiteral("Send"), this);
    turn_action->setObjectName(QStringLiteral("2052"));
    // The controls are named by their ids of dialog 394 and carry them as
    // their dialog ids.
    for (QWidget* w : findChildren<QWidget*>()) {
        bool number = false;
        const int id = w->objectName().toInt(&number);
        if (number && id > 0) w->setProperty("dlg_item_id", id);
    }
    layout->addWidget(turn_action);
    layout->addStretch(1);
    update_level_fields();
}

void DALIRotarySwitchCommandsPanel::update_level_fields()
{
    const bool on = selected(on_command) == direct_arc_power, off = selected(off_command) == direct_arc_power;
    for (QWidget* w : {static_cast<QWidget*>(on_level_label), static_cast<QWidget*>(on_level), static_cast<QWidget*>(on_percent)})
        w->setVisible(on);
    for (QWidget* w : {static_cast<QWidget*>(off_level_label), static_cast<QWidget*>(off_level), static_cast<QWidget*>(off_percent)})
        w->setVisible(off);
}

void DALIRotarySwitchCommandsPanel::load_from_bank(const DALI2MemoryBank& bank)
{
    on_known_ = load_command(bank, 6, on_command, on_level, {on_group, on_command, on_level_label, on_level, on_percent});
    off_known_ =
        load_command(bank, 8, off_command, off_level, {off_group, off_command, off_level_label, off_level, off_percent});
    turn_known_ = false;
    if (bank[mode_cell].has_value()) {
        turn_action->setText(bank[mode_cell].value() == 3 ? full_level_text() : step_up_text());
        if (bank[turn_kind_cell].has_value() && bank[turn_value_cell].has_value()) {
            turn_known_ = true;
            turn_action->setEnabled(true);
            turn_action->setChecked(!(bank[turn_kind_cell].value() & 0x80));
        } else {
            turn_action->setChecked(false);
            turn_action->setEnabled(false);
        }
    } else {
        turn_action->setText(step_up_text());
        turn_action->setChecked(false);
        turn_action->setEnabled(false);
    }
    update_level_fields();
}

bool DALIRotarySwitchCommandsPanel::store_to_bank(DALI2MemoryBank& bank, std::wstring* error) const
{
    // A level that is no number is refused before anything is written: the
    // mask (255) in its place would leave the light as it is where the user
    // asked for a level.
    const struct {
        bool known;
        const QComboBox* combo;
        int level_id;
        const wchar_t* message;
    } sides[] = {{on_known_, on_command, on_level_id, L"Invalid ON level (0 .. 100 %)."},
                 {off_known_, off_command, off_level_id, L"Invalid OFF level (0 .. 100 %)."}};
    for (const auto& side : sides)
        if (side.known && selected(side.combo) == direct_arc_power && !shown_level(this, side.level_id)) {
            if (error) *error = side.message;
            return false;
        }
    // Cells the bank did not hold when it was loaded show disabled and are
    // left as they are: the device would otherwise get values nobody read
    // or chose (0x80, no command, in place of its own).
    if (on_known_) store_command(bank, 6, on_command, this, on_level_id);
    if (off_known_) store_command(bank, 8, off_command, this, off_level_id);
    if (!turn_known_) return true;
    if (turn_action->isChecked() && bank[mode_cell].has_value()) {
        const bool full_level = bank[mode_cell].value() == 3;
        bank[turn_kind_cell] = uint8_t{full_level ? uint8_t{0} : uint8_t{1}};
        bank[turn_value_cell] = uint8_t{full_level ? uint8_t{254} : uint8_t{8}};  // DAP 100 % or ON AND STEP UP
    } else {
        bank[turn_kind_cell] = uint8_t{0x80};
    }
    return true;
}

namespace {

// Both command groups with their rows, and the turn action; the caption
// above the turn action stays as it is.
constexpr int all_controls[] = {1142, 2251, 2252, 2253, 2254, 1143, 2255, 2256, 1123, 2257, 2052};

}  // namespace

void DALIRotarySwitchCommandsPanel::disable_controls()
{
    enable_dialog_controls(this, all_controls, false, static_cast<int>(std::size(all_controls)));
}

void DALIRotarySwitchCommandsPanel::enable_controls()
{
    enable_dialog_controls(this, all_controls, true, static_cast<int>(std::size(all_controls)));
}
