/*
 * Builds the controller's settings pages from Qt widgets and moves their values to and from bank
 * 5. A load opens the bank through a short-lived bank5 object, fills the widgets and then
 * recomputes which of them are enabled; a store opens it again and writes the widgets back into
 * the edit image. The panels keep no copy of the bank, so the widgets hold the user's changes
 * until a store. Page 84 picks its panels from the operating mode, which also decides whether the
 * motion sequence can be edited. install_doviza_pages has to run first, because the panel lists
 * name panels by number alone.
 */
#include "configurator/pages/special/doviza_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/sending/device_send.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/charts.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"

namespace doviza_c31_ctrl {

// Only a mode of exactly manual (2) drops panel 131. With the controller's settings, mode 3
// (unknown) still gives both panels, 130 and 131; without those settings the result is panel 130
// alone, whatever the mode.
std::vector<panel_entry> app_page_panels(bool controller_settings, uint8_t operating_mode)
{
    std::vector<panel_entry> out{{doviza_app_panel::panel_id, 10}};
    if (controller_settings && operating_mode != manual) out.push_back({doviza_manual_control_panel::panel_id, 11});
    return out;
}

// Parsing and storing alternate row by row, with no checking pass beforehand. A refusal in row 3
// therefore leaves rows 1 and 2 already written to the bank, and the order of a panel's table
// decides what a refused entry leaves behind.
bool store_cell_rows(const std::vector<cell_edit_row>& rows, FactoryReset_bank& bank, std::wstring& message)
{
    for (const cell_edit_row& row : rows) {
        const std::optional<int> v = row.parse();
        if (!v) {
            // A refused row without a text of its own sets the message to empty, so callers must
            // test it before showing it. On success the message is not touched.
            message = row.message;
            return false;
        }
        row.store(bank, *v);
    }
    return true;
}

std::optional<int> parse_whole_number(const std::wstring& text)
{
    const std::optional<int> v = parse_wstring_int(text, 10);
    return v;
}

}  // namespace doviza_c31_ctrl

namespace dc = doviza_c31_ctrl;

// The common template of the modular panels.
constexpr int modular_template_id = 491;

namespace {

using bank_adapter = typed_memory_bank_adapter<dc::FactoryReset_bank>;

// The adapter over bank 5 of the panel's edit copy, accepting only the
// controller's settings.
struct bank5 {
    // Made anew in every load and store, so it works on the settings the panel has at that moment.
    explicit bank5(const DeviceSubpageInterface& panel)
        : adapter(dc::controller_bank, panel.get_device_settings(), dc::settings_class_name)
    {
    }
    // The checks of every panel: the controller's settings that hold banks,
    // then an edit image of bank 5 to work on.
    bool usable() { return (adapter.is_loaded() || adapter.is_valid()) && adapter.get_edit_bank(true); }
    // Call this only after usable() has returned true, as that call is what asks for the edit
    // image.
    dc::FactoryReset_bank& image() { return adapter.edit_bank(); }
    // Held by value, so the adapter lasts exactly as long as the bank5 object around it; keep that
    // object in scope while working on image().
    bank_adapter adapter;
};

QString text_of(const std::wstring& s) { return QString::fromStdWString(s); }

// Tags a widget with its dialog item number and hands the same pointer back, so it can wrap a new
// expression. The numbers are not unique across panels: 3278 is the constant-light check box in
// panel 130 and the group box in panel 131.
template <class W>
W* with_id(W* w, int id)
{
    w->setProperty("dlg_item_id", id);
    return w;
}

// A text of the string table with its number put in place of the first
// "%u" (or "%d").
QString numbered_text(int id, const wchar_t* fallback, unsigned number)
{
    std::wstring text = page_text(id, fallback);
    // Both placeholders are two characters long, which is why replace() takes out 2: "%u Std."
    // with 3 becomes "3 Std.". A text with neither placeholder is returned unchanged.
    size_t at = text.find(L"%u");
    if (at == std::wstring::npos) at = text.find(L"%d");
    if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(number));
    return text_of(text);
}
// Reads an entry field, cut to its first 100 characters before it is parsed.
std::wstring text_of(const QLineEdit* e) { return e->text().left(100).toStdWString(); }

QString percent_text(uint8_t level)
{
    return text_of(dali_utilities::DALI::arc_power_percent_string(level, false));
}

}  // namespace

// ---- time_panel ----

time_panel::time_panel(QWidget* parent) : QWidget(parent)
{
    apply_dialog_template(this, {template_id});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    hours = new QComboBox(this);
    hours->setObjectName(QStringLiteral("hours"));
    with_id(hours, 2980);
    // Each entry carries its plain number as item data. Loading and reading go by that data, never
    // by the visible text, so the wording of the string table can change freely.
    for (unsigned h = 0; h <= 3; ++h) hours->addItem(numbered_text(1419, L"%u Std.", h), h);
    minutes = new QComboBox(this);
    minutes->setObjectName(QStringLiteral("minutes"));
    with_id(minutes, 2981);
    for (unsigned m = 0; m <= 59; ++m) minutes->addItem(numbered_text(1420, L"%u Min.", m), m);
    row->addWidget(hours, 1);
    row->addWidget(minutes, 1);
    const auto user_changed = [this] {
        duration_ = get_duration();
        // on_changed is empty until the owning panel sets it, and calling an empty std::function
        // throws.
        if (on_changed) on_changed();
    };
    // activated fires only when the user picks an entry, not when the index is set in code.
    // set_duration can therefore fill the combos without reporting a change; currentIndexChanged
    // would report one on every load.
    connect(hours, qOverload<int>(&QComboBox::activated), this, user_changed);
    connect(minutes, qOverload<int>(&QComboBox::activated), this, user_changed);
    set_duration(0);
}

void time_panel::set_duration(uint8_t value)
{
    duration_ = value;
    // 200 minutes splits into 200 / 60 = 3 hours and 200 % 60 = 20 minutes. Above 239 the hour is
    // 4, which has no entry, and the hours combo is left with no selection.
    hours->setCurrentIndex(hours->findData(value / 60));
    minutes->setCurrentIndex(minutes->findData(value % 60));
}

uint8_t time_panel::get_duration() const
{
    // A combo with no selection counts as 0.
    const int h = hours->currentIndex() < 0 ? 0 : hours->currentData().toInt();
    const int m = minutes->currentIndex() < 0 ? 0 : minutes->currentData().toInt();
    // The largest choice, 3 hours 59 minutes, is 3 * 60 + 59 = 239, so the cast to a byte loses
    // nothing.
    return static_cast<uint8_t>(h * 60 + m);
}

// ---- doviza_op_mode_panel ----

doviza_op_mode_panel::doviza_op_mode_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {620});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = with_id(new QGroupBox(QStringLiteral("Betriebsmodus"), this), 2902);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    automatic = with_id(new QRadioButton(QStringLiteral("Automatik"), box), 3273);
    semi_automatic = with_id(new QRadioButton(QStringLiteral("Semiautomatik"), box), 3274);
    manual = with_id(new QRadioButton(QStringLiteral("Manuell"), box), 3275);
    for (QRadioButton* b : {automatic, semi_automatic, manual}) {
        column->addWidget(b);
        // clicked is raised by the user's action and not by setChecked, so loading a mode does not
        // mark the page as modified.
        connect(b, &QRadioButton::clicked, this, [this] { notify_modified(); });
    }
    // The group spans the page, not just its three buttons.
    keep_panel_fitted_to_host(*this, 12);
}

void doviza_op_mode_panel::load_from_settings(int)
{
    bank5 b(*this);
    if (!b.usable()) return;
    const uint8_t mode = b.image().get_operating_mode();
    // An unknown mode (3) has no button; the buttons keep the state they had.
    if (mode > dc::manual) return;
    // The order must match operating_mode (0 automatic, 1 semi-automatic, 2 manual), because the
    // index is compared with the mode here and cast to it in store_to_settings.
    QRadioButton* const buttons[] = {automatic, semi_automatic, manual};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->setEnabled(true);
        // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusivity is
        // lifted around the change. Going from manual to automatic, button 0 is checked first
        // while button 2 is still on; button 2 is then cleared in its own turn, and one button is
        // left checked.
        buttons[i]->setAutoExclusive(false);
        buttons[i]->setChecked(i == mode);
        buttons[i]->setAutoExclusive(true);
    }
}

bool doviza_op_mode_panel::store_to_settings(int)
{
    int checked = -1;
    QRadioButton* const buttons[] = {automatic, semi_automatic, manual};
    for (int i = 0; i < 3 && checked < 0; ++i)
        if (buttons[i]->isChecked()) checked = i;
    // Nothing is checked until a load has found a mode from 0 to 2 or the user has clicked; the
    // store is then refused before the bank is opened.
    if (checked < 0) return false;
    bank5 b(*this);
    if (!b.usable()) return false;
    dc::FactoryReset_bank& image = b.image();
    // The mode is written only when it differs. set_operating_mode also sets bits 1 to 3 of cell
    // 124, so writing an unchanged mode again could overwrite the constant-light, indirect-light
    // and intermediate-step flags that other panels store there.
    if (checked != image.get_operating_mode()) image.set_operating_mode(static_cast<dc::operating_mode>(checked));
    return true;
}

// ---- doviza_app_panel ----

doviza_app_panel::doviza_app_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {621});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* motion = with_id(new QGroupBox(QStringLiteral("Verhalten bei Bewegung"), this), 2909);
    outer->addWidget(motion);
    auto* motion_column = new QVBoxLayout(motion);
    auto* sequence = with_id(new QGroupBox(QStringLiteral("Sequenzablauf"), motion), 2916);
    sequence_group_ = sequence;
    motion_column->addWidget(sequence);
    auto* grid = new QGridLayout(sequence);
    {
        // The sequence group is 10 dialog units narrower than the motion
        // group, centred in it, and both end 4 dialog units below the step-5
        // text: the margins make up for the frames the style draws.
        motion->ensurePolished();
        // The groups are polished before their margins are read, since the style can change those
        // margins.
        sequence->ensurePolished();
        const QMargins frame = motion->contentsMargins(), inner = sequence->contentsMargins();
        const int x5 = dialog_units_to_pixels_x(this, 5), y4 = dialog_units_to_pixels_y(this, 4);
        const QMargins column = motion_column->contentsMargins();
        // Only what the frame does not already provide is added: if 5 units are 10 pixels and the
        // frame takes 3, the margin is 7. A frame wider than the target would give a negative
        // margin, so it stops at 0.
        motion_column->setContentsMargins(std::max(0, x5 - frame.left()), column.top(), std::max(0, x5 - frame.right()), 0);
        const QMargins cells = grid->contentsMargins();
        grid->setContentsMargins(cells.left(), cells.top(), cells.right(), std::max(0, y4 - inner.bottom()));
    }
    picture = with_id(new CPictureCtrl(sequence), 2912);
    picture->setMinimumSize(320, 96);
    shared_picture graph;
    picture->set_shared_picture_and_fit(make_motion_control_graph(graph), true);
    grid->addWidget(picture, 0, 0, 1, 6);

    // The three helpers below capture r by reference and place their widget in the current row.
    // Each ++r starts a new row, so moving a call across one moves its widget to another line of
    // the grid.
    int r = 1;
    const auto label = [&](int id, const char* text, int column, int span = 1) {
        auto* l = with_id(new QLabel(QString::fromUtf8(text), sequence), id);
        grid->addWidget(l, r, column, 1, span);
        return l;
    };
    const auto read_only = [&](int id, const char* name, const std::wstring& text, int column) {
        auto* e = with_id(new QLineEdit(text_of(text), sequence), id);
        e->setObjectName(QString::fromUtf8(name));
        e->setReadOnly(true);
        grid->addWidget(e, r, column);
        return e;
    };
    const auto edit = [&](int id, const char* name, int column) {
        auto* e = with_id(new QLineEdit(sequence), id);
        e->setObjectName(QString::fromUtf8(name));
        grid->addWidget(e, r, column);
        // textEdited reports typing only; setText from a load does not raise it.
        connect(e, &QLineEdit::textEdited, this, [this] { edited(); });
        return e;
    };
    QLabel* movement = label(2914, " Movement state", 0, 6);
    ++r;
    QLabel* step1 = label(2915, "1. Einschalt Befehl", 0);
    QLineEdit* step1_text = read_only(2929, "step1_text", page_text(276, L"Lichtpegel  (DAP)"), 1);
    QLabel* level1_label = label(2979, "Lichtpegel:", 2);
    presence_level = edit(2931, "presence_level", 3);
    QLabel* level1_unit = label(2932, "%", 4);
    ++r;
    constant_light = with_id(new QCheckBox(QStringLiteral("Konstantlichtregelung (CLC)"), sequence), 3278);
    constant_light->setObjectName(QStringLiteral("constant_light"));
    grid->addWidget(constant_light, r, 0);
    QLabel* setpoint_label = label(2926, "Helligkeit Sollwert:", 2);
    setpoint = edit(2928, "setpoint", 3);
    QLabel* setpoint_unit = label(2927, "Lux", 4);
    ++r;
    QLabel* step2 = label(2917, "2. Haltezeit", 0);
    hold_time = new time_panel(sequence);
    hold_time->setObjectName(QStringLiteral("hold_time"));
    grid->addWidget(hold_time, r, 1);
    ++r;
    QLabel* transition = label(2919, " Transition state", 0, 6);
    ++r;
    intermediate_step = with_id(new QCheckBox(QStringLiteral("3. Zwischenwert"), sequence), 3279);
    intermediate_step->setObjectName(QStringLiteral("intermediate_step"));
    grid->addWidget(intermediate_step, r, 0);
    QLineEdit* step3_text = read_only(2933, "step3_text", page_text(276, L"Lichtpegel  (DAP)"), 1);
    QLabel* level3_label = label(2980, "Lichtpegel:", 2);
    intermediate_level = edit(2934, "intermediate_level", 3);
    QLabel* level3_unit = label(2935, "%", 4);
    ++r;
    QLabel* step4 = label(2921, "4. zweite Haltezeit", 0);
    second_hold_time = new time_panel(sequence);
    second_hold_time->setObjectName(QStringLiteral("second_hold_time"));
    grid->addWidget(second_hold_time, r, 1);
    ++r;
    QLabel* vacant = label(2923, " Vacant State", 0, 6);
    ++r;
    QLabel* step5 = label(2924, "5. Ausschalt Befehl", 0);
    QLineEdit* step5_text = read_only(2936, "step5_text", page_text(283, L"OFF"), 1);

    for (time_panel* pane : {hold_time, second_hold_time})
        pane->on_changed = [this] {
            if (!loading_) notify_modified();
        };
    // The set-point fields depend on this box, so the enable states are recomputed on every click.
    connect(constant_light, &QCheckBox::clicked, this, [this] {
        notify_modified();
        update_enable_states();
    });
    connect(intermediate_step, &QCheckBox::clicked, this, [this] {
        notify_modified();
        update_enable_states();
    });

    // The group itself stays enabled, only its caption greys with the
    // sequence: the set-point inside it follows its own box.
    sequence_controls_ = {picture, movement, step1, step1_text, level1_label, presence_level, level1_unit,
                          step2, transition, vacant, step5, step5_text, hold_time};
    // The boxes constant_light and intermediate_step are in none of the three lists, so
    // update_enable_states reads their state but never enables or disables them.
    setpoint_controls_ = {setpoint_label, setpoint, setpoint_unit};
    step3_controls_ = {step3_text, level3_label, intermediate_level, level3_unit, step4, second_hold_time};
    update_enable_states();
    keep_panel_fitted_to_host(*this, 12);
}

void doviza_app_panel::edited()
{
    if (!loading_) notify_modified();
}

// Works only from sequence_editable and the two check boxes, so call it after any of these
// changes. In manual mode with constant light checked, the sequence is grey while the set-point
// can still be edited.
void doviza_app_panel::update_enable_states()
{
    for (QWidget* w : sequence_controls_) w->setEnabled(sequence_editable);
    grey_group_caption(sequence_group_, !sequence_editable);
    for (QWidget* w : setpoint_controls_) w->setEnabled(constant_light->isChecked());
    // Step 3 and the second hold time need both an editable sequence and a checked intermediate
    // step.
    const bool step3 = sequence_editable && intermediate_step->isChecked();
    for (QWidget* w : step3_controls_) w->setEnabled(step3);
}

void doviza_app_panel::load_from_settings(int)
{
    bank5 b(*this);
    // Without a usable bank the fields keep what they show; only the enable states are refreshed.
    if (!b.usable()) {
        update_enable_states();
        return;
    }
    const dc::FactoryReset_bank& image = b.image();
    // While this is set, edited() and the hold-time callbacks do not report a modification, so
    // filling the fields is not taken for user input.
    loading_ = true;
    const uint8_t mode = image.get_operating_mode();
    // Manual (2) and unknown (3) both make the sequence read-only.
    sequence_editable = mode == dc::automatic || mode == dc::semi_automatic;
    presence_level->setText(percent_text(image.get_presence_level()));
    intermediate_level->setText(percent_text(image.get_intermediate_level()));
    // The cell counts in steps of 10 lux, so a stored 50 is shown as 500.
    setpoint->setText(QString::number(image.get_setpoint_lux()));
    hold_time->set_duration(image.get_minutes(dc::cell::hold_time));
    second_hold_time->set_duration(image.get_minutes(dc::cell::second_hold_time));
    constant_light->setChecked(image.is_constant_light_control());
    intermediate_step->setChecked(image.is_intermediate_level_enabled());
    // Shown, not edited: the intermediate step follows the device's mode.
    intermediate_step->setEnabled(false);
    loading_ = false;
    // Has to come after the check boxes and sequence_editable are set, as it reads them.
    update_enable_states();
}

bool doviza_app_panel::store_to_settings(int)
{
    bank5 b(*this);
    if (!b.usable()) return true;
    using dc::cell_edit_row;
    // Every row is processed whether its controls are enabled or grey, so in manual mode the
    // greyed fields are written back from what they show. The set-point is the fifth row: if it is
    // refused, the levels and both flags before it are already stored and the two hold times are
    // not.
    const std::vector<cell_edit_row> rows = {
        {[this] { return std::optional<int>(dali_utilities::DALI::percent_text_to_arc_power(text_of(presence_level))); },
         [](dc::FactoryReset_bank& bank, int v) { bank[dc::cell::presence_level] = static_cast<uint8_t>(v); }, {}},
        {[this] { return std::optional<int>(dali_utilities::DALI::percent_text_to_arc_power(text_of(intermediate_level))); },
         [](dc::FactoryReset_bank& bank, int v) { bank[dc::cell::intermediate_level] = static_cast<uint8_t>(v); }, {}},
        {[this] { return std::optional<int>(intermediate_step->isChecked()); },
         [](dc::FactoryReset_bank& bank, int v) { bank.set_intermediate_level_enabled(v != 0); }, {}},
        {[this] { return std::optional<int>(constant_light->isChecked()); },
         [](dc::FactoryReset_bank& bank, int v) { bank.set_constant_light_control(v != 0); }, {}},
        {[this]() -> std::optional<int> {
             const std::optional<int> lux = dc::parse_whole_number(text_of(setpoint));
             // The cell is one byte of lux / 10, so the highest set-point is 255 * 10 = 2550.
             // Empty or non-numeric text is refused as well.
             if (!lux || *lux < 0 || *lux > 2550) return std::nullopt;
             return lux;
         },
         [](dc::FactoryReset_bank& bank, int v) { bank.set_setpoint_lux(static_cast<unsigned>(v)); }, {}},
        {[this] { return std::optional<int>(hold_time->get_duration()); },
         [](dc::FactoryReset_bank& bank, int v) { bank[dc::cell::hold_time] = static_cast<uint8_t>(v); }, {}},
        {[this] { return std::optional<int>(second_hold_time->get_duration()); },
         [](dc::FactoryReset_bank& bank, int v) { bank[dc::cell::second_hold_time] = static_cast<uint8_t>(v); }, {}},
    };
    std::wstring message;
    // None of these rows has a message, so a refusal reaches the caller only as false.
    return dc::store_cell_rows(rows, b.image(), message);
}

// ---- doviza_manual_control_panel ----

doviza_manual_control_panel::doviza_manual_control_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {622});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = with_id(new QGroupBox(QStringLiteral("Manuelle Steuerung"), this), 3278);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    row->addWidget(with_id(new QLabel(QStringLiteral("Nachlaufzeit nach Manuellem Aus"), box), 2929));
    run_on_time = new time_panel(box);
    run_on_time->setObjectName(QStringLiteral("run_on_time"));
    run_on_time->setFixedWidth(dialog_units_to_pixels_x(this, 90));
    row->addWidget(run_on_time);
    row->addStretch(1);
    // No loading flag is needed here: set_duration in the load does not trigger on_changed, so
    // only the user's choice marks the page as modified.
    run_on_time->on_changed = [this] { notify_modified(); };
}

void doviza_manual_control_panel::load_from_settings(int)
{
    bank5 b(*this);
    // An unusable bank and an absent cell both show as 0 minutes.
    run_on_time->set_duration(b.usable() ? b.image().get_minutes(dc::cell::run_on_time) : 0);
}

bool doviza_manual_control_panel::store_to_settings(int)
{
    bank5 b(*this);
    if (!b.usable()) return false;
    // No range check is needed, since the two combos cannot give more than 239.
    b.image()[dc::cell::run_on_time] = run_on_time->get_duration();
    return true;
}

// ---- doviza_light_sensor_panel ----

doviza_light_sensor_panel::doviza_light_sensor_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {623});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = with_id(new QGroupBox(QStringLiteral("Lichtsensor"), this), 2514);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    indirect = with_id(new QCheckBox(QStringLiteral("Indirekte Lichtregelung"), box), 3279);
    indirect->setObjectName(QStringLiteral("indirect"));
    grid->addWidget(indirect, 0, 0, 1, 4);
    offset_label = with_id(new QLabel(QStringLiteral("Offset:"), box), 2929);
    grid->addWidget(offset_label, 1, 0);
    offset = with_id(new QLineEdit(box), 3280);
    offset->setObjectName(QStringLiteral("offset"));
    grid->addWidget(offset, 1, 1);
    // The balloon tells the text alone: text 1750 is the "Tastenbreite [%]:"
    // label of the touch panel's button dialog, and as this balloon's title
    // it would name a setting that is not here.
    hint = new enh_text_hint_pic(page_text(1749, L"Eingabe des Offsets in 0-100% des Direkt-Anteils."),
                                 std::wstring(), 21, 1.618034f, box);
    hint->setObjectName(QStringLiteral("offset_hint"));
    with_id(hint, 2910);
    show_information_icon(*hint);
    grid->addWidget(hint, 1, 2);
    calibration = with_id(new QPushButton(QStringLiteral("Licht Sensor Kalibration…"), box), 3281);
    calibration->setEnabled(false);
    grid->addWidget(calibration, 2, 0, 1, 2);
    connect(indirect, &QCheckBox::clicked, this, [this] {
        notify_modified();
        update_enable_states();
    });
    connect(offset, &QLineEdit::textEdited, this, [this] {
        if (!loading_) notify_modified();
    });
    update_enable_states();
    keep_panel_fitted_to_host(*this, 12);
}

void doviza_light_sensor_panel::update_enable_states()
{
    const bool on = indirect->isChecked();
    // A braced list in a range-for needs a single element type, so the different widget pointers
    // are cast to QWidget*.
    for (QWidget* w : {static_cast<QWidget*>(offset_label), static_cast<QWidget*>(offset), static_cast<QWidget*>(hint)})
        w->setEnabled(on);
}

void doviza_light_sensor_panel::load_from_settings(int)
{
    bank5 b(*this);
    loading_ = true;
    if (b.usable()) {
        indirect->setChecked(b.image().is_indirect_light_control());
        offset->setText(QString::number(b.image().get_light_sensor_offset()));
    } else {
        // Without a bank the panel falls back to unchecked and 0, so values from an earlier load
        // do not stay on show.
        indirect->setChecked(false);
        offset->setText(QStringLiteral("0"));
    }
    // The box only displays the flag after a load; the offset fields then follow the loaded value.
    indirect->setEnabled(false);
    loading_ = false;
    update_enable_states();
}

bool doviza_light_sensor_panel::store_to_settings(int)
{
    bank5 b(*this);
    if (!b.usable()) return false;
    // The flag row comes first, so it stays stored even when the offset is refused.
    const std::vector<dc::cell_edit_row> rows = {
        {[this] { return std::optional<int>(indirect->isChecked()); },
         [](dc::FactoryReset_bank& bank, int v) { bank.set_indirect_light_control(v != 0); }, {}},
        // 101..255 are kept as 100; a negative number or one above a byte
        // is refused with the range the message names.
        {[this]() -> std::optional<int> {
             const std::optional<int> v = dc::parse_whole_number(offset->text().toStdWString());
             // The limit is 255 because the store casts to a byte: 256 would wrap round to 0
             // before set_light_sensor_offset could see it.
             if (!v || *v < 0 || *v > 255) return std::nullopt;
             return v;
         },
         [](dc::FactoryReset_bank& bank, int v) { bank.set_light_sensor_offset(static_cast<uint8_t>(v)); },
         L"Offset must be a number between 0 and 100"},
    };
    std::wstring message;
    if (dc::store_cell_rows(rows, b.image(), message)) return true;
    // The refusal text goes to the page's list of store errors; a panel without a page only
    // returns false.
    if (parent_page && !message.empty()) parent_page->add_store_error(message);
    return false;
}

// ---- modular panels ----

doviza_connect31ctrl_dali_par_panel::doviza_connect31ctrl_dali_par_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {modular_template_id});
}

void doviza_connect31ctrl_dali_par_panel::get_panel_list(std::vector<panel_entry>& list)
{
    // The list is replaced, not extended, and does not depend on the device's settings.
    list = {{145, 5}, {141, 10}, {142, 12}};
}

void doviza_connect31ctrl_dali_par_panel::build_controls(int)
{
    // The relayout request is posted, not sent, so the parent handles it only after control is
    // back in the event loop. postEvent takes ownership of the event, which therefore has to be
    // allocated with new. A panel with no parent posts nothing.
    if (QWidget* p = parentWidget())
        QCoreApplication::postEvent(p, new page_notice(page_message::relayout, 0, 0));
}

doviza_connect31ctrl_app_page::doviza_connect31ctrl_app_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {modular_template_id});
    subpage_id = page_id;
}

void doviza_connect31ctrl_app_page::get_panel_list(std::vector<panel_entry>& list)
{
    BaseDeviceSettings* settings = get_device_settings();
    const bool controller = dc::is_controller_settings(settings);
    // Stays unknown for other settings and when bank 5 cannot be had; for the controller's
    // settings that still offers the manual-control panel.
    uint8_t mode = dc::unknown;
    if (controller)
        if (DALI2MemoryBank* bank = memory_bank_adapter(dc::controller_bank, settings).get_settings_bank(true))
            mode = dc::FactoryReset_bank(*bank).get_operating_mode();
    list = dc::app_page_panels(controller, mode);
}

void install_doviza_pages()
{
    // Each registration takes the number from the class's own constant, the same constant
    // app_page_panels uses for 130 and 131, so the two cannot drift apart. Panels 145, 141 and
    // 142, listed by panel 143, are not registered here.
    modular_subpage_interface<doviza_connect31ctrl_app_page, doviza_connect31ctrl_app_page::page_id>::register_factory();
    panel_variant<doviza_op_mode_panel, doviza_op_mode_panel::panel_id>::register_factory();
    panel_variant<doviza_app_panel, doviza_app_panel::panel_id>::register_factory();
    panel_variant<doviza_manual_control_panel, doviza_manual_control_panel::panel_id>::register_factory();
    panel_variant<doviza_light_sensor_panel, doviza_light_sensor_panel::panel_id>::register_factory();
    panel_variant<doviza_connect31ctrl_dali_par_panel, doviza_connect31ctrl_dali_par_panel::panel_id>::register_factory();
}
