/*
 * Shows and edits three parts of a ZR NFC input: the simple power-up, the advanced power-up
 * command and the potentiometer's feedback range. The simple panel binds two controls to bit
 * fields of one bank cell, while the advanced one loads a whole command into a selector and writes
 * it back through a copy of the bank. The feedback panel touches no settings itself; its owner
 * passes values in and reads them back. The advanced and the feedback panel each use a loading
 * flag to tell their own updates from the user's, so code that fills their controls must set it.
 */
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_powerup_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_choices.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_powerup.h"
#include "configurator/pages/shared/button_macro_editor.h"
#include "configurator/products/features.h"
#include "configurator/model/memory_bank.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

namespace {

constexpr uint8_t analogue_mode_bit = 0x80;

QString text(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }

uint8_t input_bank_number(int input) { return static_cast<uint8_t>(button_editor::first_input_bank + input); }

// The highest bank number is 250, which also keeps the cast to uint8_t from wrapping. The -1 held
// before the first load is refused here.
bool valid_input(int input) { return input >= 0 && input <= 250 - button_editor::first_input_bank; }

// Bits of cell 15 of the shown input's bank. A cell never read is formed
// from the bits the user set, the others 0: the panel stores both rows.
settings_field powerup_bits(std::shared_ptr<int> input, uint8_t mask, int shift)
{
    // The shared input number is read at each call, not when the field is built, so one binding
    // follows the panel from input to input.
    return {[input, mask, shift](BaseDeviceSettings& s) -> std::optional<int> {
                if (!valid_input(*input)) return std::nullopt;
                const std::optional<int> v = bank_field(input_bank_number(*input), zr_nfc::powerup_cell).get(s);
                if (!v) return std::nullopt;
                return (*v & mask) >> shift;
            },
            [input, mask, shift](BaseDeviceSettings& s, int v) {
                if (!valid_input(*input)) return false;
                const settings_field cell = bank_field(input_bank_number(*input), zr_nfc::powerup_cell);
                const int old = cell.get(s).value_or(0);
                // Only the masked bits change, so action and delay do not disturb each other: with
                // 0x3D in the cell, a new delay of 2 gives 0x3D & 0xF8 | 2 = 0x3A. Masking the
                // shifted value keeps an oversized one out of the neighbouring field.
                return cell.set(s, (old & ~mask) | ((v << shift) & mask));
            }};
}

std::vector<std::pair<int, std::wstring>> powerup_actions()
{
    // The numbers are the action codes simple_powerup_byte accepts, kept as the combo's data;
    // scene 15 is 31.
    std::vector<std::pair<int, std::wstring>> list{{0, L"keine Aktion"}, {2, L"AUS"}};
    for (int scene = 0; scene < 16; ++scene) list.emplace_back(2 * scene + 1, L"GOTO SCENE " + std::to_wstring(scene));
    return list;
}

std::vector<control_binding> powerup_rows(const std::shared_ptr<int>& input)
{
    // The row names are also the keys by which the panel finds its controls and labels later, so
    // both places must change together.
    control_binding action =
        choice_row("powerup_action", L"Aktion bei Power Up:", powerup_bits(input, 0xF8, 3), powerup_actions());
    control_binding delay = number_row("powerup_delay", L"Verzögerung:", powerup_bits(input, 0x07, 0), 0, 7);
    delay.unit = L"[0..7sec]";
    return {std::move(action), std::move(delay)};
}

}  // namespace

// ---- the simple power-up

d2zr_powerup_panel::d2zr_powerup_panel(CommonDeviceMainPage* page, QWidget* parent)
    : d2zr_powerup_panel(page, parent, std::make_shared<int>(-1))
{
}

// The base class is built before input_, so the rows take their copies of the pointer first and
// the move afterwards is harmless. The public constructor delegates here because the shared number
// must exist before the base does.
d2zr_powerup_panel::d2zr_powerup_panel(CommonDeviceMainPage* page, QWidget* parent, std::shared_ptr<int> input)
    : binding_panel(page, parent, L"Power Up", powerup_rows(input)), input_(std::move(input))
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    setObjectName("d2zr_powerup_panel");
    // The items of dialog 558.
    const auto mark = [this](QWidget* w, int id) {
        if (w) w->setProperty("dlg_item_id", id);
    };
    mark(findChild<QGroupBox*>(), 2476);
    mark(findChild<QLabel*>("powerup_action_label"), 2926);
    mark(control("powerup_action"), 3091);
    mark(findChild<QLabel*>("powerup_delay_label"), 1972);
    mark(control("powerup_delay"), 1565);
    mark(findChild<QLabel*>("powerup_delay_unit"), 3092);
}

// The input is set before the base class loads, because the bound fields pick their bank by it.
void d2zr_powerup_panel::load_from_settings(int input)
{
    *input_ = input;
    binding_panel::load_from_settings(input);
}

// The number is set again here, so the values go to the input named by the caller even when
// another one was loaded last.
bool d2zr_powerup_panel::store_to_settings(int input)
{
    *input_ = input;
    return binding_panel::store_to_settings(input);
}

bool d2zr_powerup_panel::get_power_up(int& action, int& delay) const
{
    // The action is written even when the delay makes the call fail, and a missing selection alone
    // does not fail it. A caller must therefore check for -1 itself; simple_powerup_byte refuses
    // it.
    action = control_value("powerup_action").value_or(-1);
    const std::optional<int> d = control_value("powerup_delay");
    if (!d || *d < 0 || *d > 7) return false;
    delay = *d;
    return true;
}

void d2zr_powerup_panel::set_power_up(int action, int delay)
{
    // findData gives -1 for an unknown action, and index -1 clears the selection.
    if (auto* combo = qobject_cast<QComboBox*>(control("powerup_action"))) combo->setCurrentIndex(combo->findData(action));
    if (auto* edit = qobject_cast<QLineEdit*>(control("powerup_delay"))) edit->setText(QString::number(delay));
}

// ---- the advanced power-up

d2zr_adv_powerup_panel::d2zr_adv_powerup_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    setObjectName("d2zr_adv_powerup_panel");
    // The input editor holds it as well as the registry makes it.
    registry_id = panel_id;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(text(1807, L"Power Up"), this);
    group->setProperty("dlg_item_id", 1602);
    outer->addWidget(group);
    auto* column = new QVBoxLayout(group);
    column->addWidget(new QLabel(text(1812, L"Actions After Power Up:"), group));
    // The selector starts empty, since its choices depend on the device and the input and come
    // with each load.
    command_ = new DALICommandSelectionPanel(std::vector<command_choice>{}, 0, group);
    command_->setObjectName("zr_powerup_command");
    command_->add_options(bitset64_from_indexes({DALICommandSelectionPanel::fade_option}));
    column->addWidget(command_);
}

void d2zr_adv_powerup_panel::load_from_settings(int input)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    auto* settings = dynamic_cast<DALIZR_NFCDeviceSettings*>(get_device_settings());
    // The selector offers this input's choices even where it stays disabled,
    // so that it never shows the list of the input loaded before.
    loading_ = true;
    command_->set_command_list(zr_nfc::build_zr_powerup_choices(device, input));
    loaded_feedback_flags_ = 0;
    // This early return leaves the previous command in the disabled selector, which is why
    // store_to_settings checks the same input range.
    if (!settings || !device || input < 0 || input > 3) {
        command_->disable_controls();
        loading_ = false;
        return;
    }
    command_->enable_controls();
    // A bank that was never read shows as the empty command.
    dali_command_record r = make_empty_command();
    const uint8_t number = input_bank_number(input);
    if (settings->has_memory_bank(number)) {
        const DALI2MemoryBank& bank = settings->find_bank(number);
        const optional_byte mode = bank[12];
        // The first feature allows the feedback on its own; the second only when this input's cell
        // 12 was read and has bit 7 set. Otherwise a feedback bit in the cell is ignored and the
        // command is taken from cell 9.
        const bool feedback_allowed =
            device_ptr_supports_feature(device, zr_nfc::feature_analogue_input) ||
            (device_ptr_supports_feature(device, zr_nfc::feature_analogue_per_input) && mode &&
             (mode.value() & analogue_mode_bit));
        r = zr_nfc::make_power_up_command(bank, feedback_allowed);
    }
    // Kept for store_into: with cell 15 = 0x94 the flags hold 0x84, and adding them on storing
    // brings the fade of 4 back.
    loaded_feedback_flags_ = r.kind == command_data::analog_feedback_kind ? r.flags : 0;
    command_->set_command(r);
    loading_ = false;
    modified = false;
}

bool d2zr_adv_powerup_panel::store_into(DALI2MemoryBank& bank) const
{
    dali_command_record r = make_empty_command();
    if (!command_->get_command(r)) return false;
    // An unchanged feedback power-up is stored with the fade it was read with.
    if (feedback_chosen()) r.flags |= loaded_feedback_flags_;
    return zr_nfc::store_power_up_command(bank, r);
}

bool d2zr_adv_powerup_panel::store_to_settings(int input)
{
    auto* settings = dynamic_cast<DALIZR_NFCDeviceSettings*>(get_device_settings());
    // Inputs from 4 on have no power-up command: their load leaves the
    // selector disabled with the previous input's command, which would
    // otherwise be written into this input's bank.
    if (!settings || input < 0 || input > 3) return false;
    const uint8_t number = input_bank_number(input);
    // The work is done on a copy, so a refused command leaves the settings as they were and
    // creates no bank.
    DALI2MemoryBank bank = settings->has_memory_bank(number) ? settings->find_bank(number) : DALI2MemoryBank(number);
    if (!store_into(bank)) return false;
    settings->get_memory_bank(number) = bank;
    modified = false;
    return true;
}

// False also when nothing is chosen. The code alone does not decide, since 0 can be an ordinary
// command's code too; the flag and the kind must match as well.
bool d2zr_adv_powerup_panel::feedback_chosen() const
{
    dali_command_record r = make_empty_command();
    return command_->get_command(r) && (r.flags & command_data::parameters_follow) && r.code == 0 && r.kind >= 12000;
}

void d2zr_adv_powerup_panel::disable_controls() { command_->disable_controls(); }
void d2zr_adv_powerup_panel::enable_controls() { command_->enable_controls(); }

void d2zr_adv_powerup_panel::on_child_modified(intptr_t, intptr_t)
{
    // Filling the selector during a load must neither mark the panel modified nor drop the fade
    // flags just read.
    if (loading_) return;
    // A command chosen again starts without the loaded one's fade.
    loaded_feedback_flags_ = 0;
    // The general notice goes out first, the feedback one as an addition for that choice only.
    mark_modified(true, 0, 0);
    // The input panel looks at its feedback range again.
    if (feedback_chosen()) mark_modified(true, feedback_notice, 0);
}

// ---- the feedback range

AnalogFeedbackPanel::AnalogFeedbackPanel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    setObjectName("AnalogFeedbackPanel");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(QStringLiteral("Analog Eingang des Potentiometer"), this);
    group->setProperty("dlg_item_id", 3132);
    outer->addWidget(group);
    auto* grid = new QGridLayout(group);
    direct = new QCheckBox(QStringLiteral("Direktes Feedback bei Drehen des Poti"), group);
    direct->setObjectName("feedback_direct");
    direct->setProperty("dlg_item_id", 3125);
    grid->addWidget(direct, 0, 0, 1, 4);
    // ids: group box, slider, edit, "%"; each limit has a box of its own.
    const auto row = [&](int at, const QString& caption, QSlider*& slider, QLineEdit*& edit, int low, int high,
                         const char* name, const std::array<int, 4>& ids) {
        auto* box = new QGroupBox(caption, group);
        box->setProperty("dlg_item_id", ids[0]);
        grid->addWidget(box, at, 0, 1, 4);
        auto* line = new QHBoxLayout(box);
        slider = new QSlider(Qt::Horizontal, box);
        // The two ranges are offset by one, so every minimum has a valid value above it and every
        // maximum one below it.
        slider->setRange(low, high);
        slider->setObjectName(QString("%1_slider").arg(name));
        edit = new QLineEdit(box);
        edit->setObjectName(QString("%1_edit").arg(name));
        edit->setMaximumWidth(60);
        line->addWidget(slider, 1);
        line->addWidget(edit);
        auto* percent = new QLabel(QStringLiteral("%"), box);
        percent->setProperty("dlg_item_id", ids[3]);
        line->addWidget(percent);
        slider->setProperty("dlg_item_id", ids[1]);
        edit->setProperty("dlg_item_id", ids[2]);
    };
    row(1, QStringLiteral("Minimum value"), minimum, minimum_edit, 0, 253, "feedback_min", {3160, 3157, 3158, 3159});
    row(2, QStringLiteral("Maximum value"), maximum, maximum_edit, 1, 254, "feedback_max", {1964, 2873, 2874, 2875});
    // clicked comes only from the user, not from setChecked, so the box needs no guard against the
    // panel's own updates. The sliders' valueChanged fires in both cases and relies on loading_.
    // The connections come after both rows, as setRange moves the second slider to 1 and
    // slider_moved needs both sliders and edits.
    connect(direct, &QCheckBox::clicked, this, [this] { user_changed(); });
    connect(minimum, &QSlider::valueChanged, this, [this] { slider_moved(false); });
    connect(maximum, &QSlider::valueChanged, this, [this] { slider_moved(true); });
    connect(minimum_edit, &QLineEdit::editingFinished, this, [this] { edit_done(false); });
    connect(maximum_edit, &QLineEdit::editingFinished, this, [this] { edit_done(true); });
    show_percent();
}

// The flag also switches off the spacing done in slider_moved, so the caller passes low below
// high; each slider only clamps to its own range. The percentages are refreshed once at the end
// because the slider signals were ignored.
void AnalogFeedbackPanel::set_values(bool on, int low, int high)
{
    loading_ = true;
    direct->setChecked(on);
    minimum->setValue(low);
    maximum->setValue(high);
    loading_ = false;
    show_percent();
}

void AnalogFeedbackPanel::get_values(bool& on, int& low, int& high) const
{
    // The levels come from the sliders, so text still being typed does not count until its edit is
    // finished.
    on = direct->isChecked();
    low = minimum->value();
    high = maximum->value();
}

namespace {

// The check box and both limit boxes with their rows; the frame around
// them stays as it is.
constexpr int feedback_controls[] = {3125, 3160, 3157, 3158, 3159, 1964, 2873, 2874, 2875};

}  // namespace

void AnalogFeedbackPanel::enable_all()
{
    // This also enables the direct-feedback box, so a call of set_feedback_enabled(false) has to
    // come after it to last.
    enable_dialog_controls(this, feedback_controls, true, static_cast<int>(std::size(feedback_controls)));
}

void AnalogFeedbackPanel::disable_all()
{
    enable_dialog_controls(this, feedback_controls, false, static_cast<int>(std::size(feedback_controls)));
}

void AnalogFeedbackPanel::set_feedback_enabled(bool on)
{
    // setChecked sends no clicked, so forcing the box on does not count as a user change.
    // Switching back on leaves it checked.
    if (!on) direct->setChecked(true);
    direct->setEnabled(on);
}

void AnalogFeedbackPanel::show_percent()
{
    // The sliders stay within 0..254, so the casts lose nothing, and setText does not trigger
    // editingFinished, so this cannot lead back into edit_done.
    minimum_edit->setText(
        QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(static_cast<uint8_t>(minimum->value()), false)));
    maximum_edit->setText(
        QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(static_cast<uint8_t>(maximum->value()), false)));
}

void AnalogFeedbackPanel::slider_moved(bool is_maximum)
{
    if (loading_) return;
    // The flag keeps the push on the other slider from coming back here, so one movement gives one
    // change notice. A minimum dragged to 200 with the maximum at 150 moves the maximum to 201; a
    // maximum dragged to 1 with the minimum at 50 moves the minimum to 0.
    loading_ = true;
    // The range keeps one step between its ends.
    if (!is_maximum && minimum->value() >= maximum->value()) maximum->setValue(minimum->value() + 1);
    if (is_maximum && maximum->value() <= minimum->value()) minimum->setValue(maximum->value() - 1);
    loading_ = false;
    show_percent();
    user_changed();
}

void AnalogFeedbackPanel::edit_done(bool is_maximum)
{
    QLineEdit* edit = is_maximum ? maximum_edit : minimum_edit;
    const std::optional<uint8_t> level = zr_nfc::feedback_entry_level(edit->text().trimmed().toStdWString(), is_maximum);
    QSlider* slider = is_maximum ? maximum : minimum;
    // editingFinished also comes when the focus leaves an untouched edit, and setting an equal
    // value sends no signal, so that case has to restore the text itself. "100" as the minimum
    // stands for level 254, is refused, and the old percentage returns.
    if (level && *level != slider->value())
        slider->setValue(*level);  // moves the other end when needed, marks the change
    else
        show_percent();  // refused or unchanged: the edit shows the slider again
}

void AnalogFeedbackPanel::user_changed()
{
    // The guard keeps values set by the panel itself from marking the page modified.
    if (!loading_) mark_modified(true, 0, 0);
}

void install_zr_nfc_powerup_panels()
{
    // Only the advanced panel has a panel id, so it is the one the registry can create.
    panel_variant<d2zr_adv_powerup_panel, d2zr_adv_powerup_panel::panel_id>::register_factory();
}
