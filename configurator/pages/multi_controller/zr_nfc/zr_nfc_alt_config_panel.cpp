/*
 * Edits the alternative configuration of one of four inputs, which lies in that input's own memory
 * bank, 4 to 7. Loading fills the controls from the bank; the activation mode then decides what
 * can be edited and the function code what is visible. Edits mark the page as modified through one
 * guarded notice, which stays silent during a load. The two scene masks live in members, since
 * their popup reports back by an event. Storing works on a copy of the bank, which replaces the
 * original once the commands the function needs have been accepted.
 */
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_alt_config_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_choices.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/pages/shared/delay_code.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"

namespace zr_nfc {

// Both the visibility rules and the store ask this, so a command that is hidden is neither
// demanded nor written. Function 1 has X alone, 9 has X, Y and the delay instead of the start box,
// 12 has the start box but no command, and 0 has nothing.
function_view view_for_function(int f)
{
    function_view v;
    v.cmd_x = f >= 1 && f <= 13 && f != 12;
    v.cmd_y = v.cmd_x && f != 1;
    v.start_command = f != 0 && f != 9;
    v.staircase = f == 9;
    if (f == 6) {
        v.dim_boxes = true;
        v.dim_up_caption = page_text(787, L"Dim Up");
        v.dim_down_caption = page_text(788, L"Dim Down");
    } else if (f == 13) {
        // Function 13 reuses the boxes of function 6 under other captions, so warmer takes the
        // place of up and cooler that of down. Its text numbers run the other way round: 790
        // belongs to the up box and 789 to the down box.
        v.dim_boxes = true;
        v.dim_up_caption = page_text(790, L"Dim Warmer");
        v.dim_down_caption = page_text(789, L"Dim Cooler");
    }
    return v;
}

// Builds the option cell for the functions other than 9, whose cell holds a delay code instead.
// load_from_settings takes the same bits apart, so both places must change together.
uint8_t alt_option_byte(int function, bool start, bool dim_up, bool dim_down)
{
    uint8_t v = start ? 0x80 : 0;
    // The two dim bits are inverted: a set bit means the direction is switched off. Function 6
    // with the start box and up ticked but down not gives 0x80 | 0x01 = 0x81; with all three
    // ticked it gives 0x80. For other functions both bits stay clear.
    if (function == 6 || function == 13) {
        if (!dim_up) v |= 0x02;
        if (!dim_down) v |= 0x01;
    }
    return v;
}

}  // namespace zr_nfc

namespace {

// Cell numbers within the input's bank. The destination takes four cells from 24 on, right up to
// the code of command X in 28. The code and the flags of a command are not neighbours, so they are
// addressed separately.
constexpr unsigned activation_cell = 19, activation_scenes = 20, deactivation_scenes = 22, destination_cell = 24;
constexpr unsigned cmd_x_code = 28, cmd_y_code = 29, cmd_x_flags = 31, cmd_y_flags = 32;
constexpr unsigned function_cell = 33, option_cell = 34;
// The function of the input's standard configuration, in the same bank. It is read just for the
// view of a locked input 4 and never written here.
constexpr unsigned standard_function_cell = 13;
// An empty DALI command has the code 0xFF in the panel's record but 0x20 in the bank. record_from
// translates one way and store_to_settings the other; changing one side alone would break the
// round trip.
constexpr uint8_t empty_code = 0xFF, stored_empty_code = 0x20;

// The plain DALI commands both command selections offer.
std::vector<int> alt_command_numbers()
{
    // The direct level comes first, then commands 0 to 8 and 10, then 16 to 31, which in DALI
    // recall scenes 0 to 15. Command 9 is left out, which makes 27 entries.
    std::vector<int> numbers{direct_level_command};
    for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}) numbers.push_back(c);
    for (int c = 16; c <= 31; ++c) numbers.push_back(c);
    return numbers;
}

// Gives null without settings as well as for settings of another class, so the load can simply
// give up. The store uses the throwing form below, because there a missing target must not pass
// for a success.
DALIZR_NFCDeviceSettings* zr_settings_of(const DeviceSubpageInterface& panel)
{
    return dynamic_cast<DALIZR_NFCDeviceSettings*>(panel.get_device_settings());
}

DALIZR_NFCDeviceSettings& zr_settings_or_throw(const DeviceSubpageInterface& panel)
{
    DALIZR_NFCDeviceSettings* s = zr_settings_of(panel);
    if (!s) throw std::runtime_error("missing device settings!");
    return *s;
}

// Reads one command out of its two cells. If either cell has no value the result is the empty
// command, so a half-read bank never yields a code paired with the wrong flags.
dali_command_record record_from(const DALI2MemoryBank& bank, unsigned code_cell, unsigned flags_cell)
{
    const optional_byte code = bank[code_cell], flags = bank[flags_cell];
    if (!code || !flags) return make_empty_command();
    dali_command_record r = make_empty_command();
    r.code = code.value();
    r.flags = flags.value();
    // The flag decides what 0x20 means: with dali_command set it is the stored form of the empty
    // command, without it the code is an ordinary value of 32 and must stay as it is.
    if (r.code == stored_empty_code && (r.flags & command_data::dali_command)) r.code = empty_code;
    return r;
}

QString qs(const std::wstring& s) { return QString::fromStdWString(s); }

// What a click on a scene picture opens: the popup for that picture's mask,
// placed by the panel; no balloon.
class scene_mask_link : public hint_popup {
public:
    // The link does not own the panel. The flag picks which of the two masks the popup edits.
    scene_mask_link(ZrNFCAltConfigPanel* panel, bool activation) : panel_(panel), activation_(activation) {}
    QWidget* window() override { return panel_->scene_popup_made(); }
    // The position handed in is ignored, because open_scene_popup finds the anchor itself from the
    // picture that belongs to the mask.
    void show_next_to(QWidget*, const QRect&) override { panel_->open_scene_popup(activation_); }
    std::pair<std::wstring, std::wstring> hint_texts() override { return {}; }

private:
    ZrNFCAltConfigPanel* panel_;
    bool activation_;
};

}  // namespace

// Builds the controls once; the values of an input arrive later through load_from_settings. The
// connections use clicked and activated, which Qt sends for user actions and not for setChecked or
// setCurrentIndex, so filling the controls does not count as an edit.
ZrNFCAltConfigPanel::ZrNFCAltConfigPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top);

    auto* activation = new QGroupBox(QStringLiteral("Alternative konfiguration aktivation"), this);
    auto* grid = new QGridLayout(activation);
    disabled_radio = new QRadioButton(QStringLiteral("Deaktiviert"), activation);
    input4_radio = new QRadioButton(QStringLiteral("Aktivierung durch Eingang 4"), activation);
    scene_radio = new QRadioButton(QStringLiteral("Aktiviert durch Szenenbefehl"), activation);
    disabled_radio->setObjectName(QStringLiteral("alt_disabled"));
    input4_radio->setObjectName(QStringLiteral("alt_input4"));
    scene_radio->setObjectName(QStringLiteral("alt_scene"));
    auto* radios = new QButtonGroup(this);
    int row = 0;
    for (QRadioButton* r : {disabled_radio, input4_radio, scene_radio}) {
        radios->addButton(r);
        grid->addWidget(r, row++, 0, 1, 3);
        connect(r, &QRadioButton::clicked, this, [this] {
            // The rules come before the notice, so the controls already match the new mode when
            // the page learns of the change.
            apply_enable_rules();
            user_changed();
        });
    }
    auto* on_label = new QLabel(QStringLiteral("Alternative Konfiguration aktivieren mit:"), activation);
    activation_text = new QLabel(activation);
    // The pictures beside the two scene texts open the scene popup.
    activation_button = new click_hint_pic(activation);
    auto* off_label = new QLabel(QStringLiteral("Alternative Konfiguration deaktivieren mit:"), activation);
    deactivation_text = new QLabel(activation);
    deactivation_button = new click_hint_pic(activation);
    activation_button->setObjectName(QStringLiteral("activation_scenes"));
    deactivation_button->setObjectName(QStringLiteral("deactivation_scenes"));
    grid->addWidget(on_label, row, 0);
    grid->addWidget(activation_text, row, 1);
    grid->addWidget(activation_button, row++, 2);
    grid->addWidget(off_label, row, 0);
    grid->addWidget(deactivation_text, row, 1);
    grid->addWidget(deactivation_button, row++, 2);
    // These six are usable in scene mode alone; apply_enable_rules switches them as a group, apart
    // from the controls that both active modes share.
    scene_controls_[0] = on_label;
    scene_controls_[1] = activation_text;
    scene_controls_[2] = activation_button;
    scene_controls_[3] = off_label;
    scene_controls_[4] = deactivation_text;
    scene_controls_[5] = deactivation_button;
    for (const bool on : {true, false}) {
        click_hint_pic* picture = on ? activation_button : deactivation_button;
        picture->setCursor(Qt::PointingHandCursor);
        picture->set_popup_dialog(std::make_shared<scene_mask_link>(this, on));
    }
    top->addWidget(activation);

    destinations = new DALIDestinationAddressPanel(15, this);
    top->addWidget(destinations);

    auto* function_row = new QHBoxLayout;
    auto* function_label = new QLabel(QStringLiteral("Alternative Funktion:"), this);
    function_combo = new QComboBox(this);
    function_combo->setObjectName(QStringLiteral("alt_function"));
    // Each entry carries its function code as data. Codes must be looked up with findData and read
    // with currentData, since the position in the list need not equal the code.
    for (const int code : zr_nfc::zr_function_codes()) function_combo->addItem(qs(zr_nfc::get_zr_function_text(code)), code);
    // The information hint beside the combo: hidden from the start, it is
    // disabled and enabled with the function controls.
    function_hint = new info_hint_pic(0, this);
    function_hint->setObjectName(QStringLiteral("alt_function_hint"));
    function_hint->setProperty("dlg_item_id", 2707);
    show_information_icon(*function_hint);
    function_controls_[0] = function_label;
    function_controls_[1] = function_combo;
    function_controls_[2] = function_hint;
    function_row->addWidget(function_label);
    function_row->addWidget(function_combo, 1);
    function_row->addWidget(function_hint);
    outer->addLayout(function_row);
    // The scene pictures: squares as high as a combo, so the rows keep the
    // height they have with the combos of the panel.
    const int side = function_combo->sizeHint().height();
    for (QWidget* picture : {static_cast<QWidget*>(activation_button), static_cast<QWidget*>(deactivation_button)})
        picture->setFixedSize(side, side);
    connect(function_combo, &QComboBox::activated, this, [this] {
        apply_visibility_rules();
        user_changed();
    });

    cmd_x = new DALICommandSelectionPanel(alt_command_numbers(), 0, this);
    cmd_y = new DALICommandSelectionPanel(alt_command_numbers(), 1, this);
    cmd_x->set_title(QString::fromStdWString(page_text(1798, L"Command X")));
    cmd_y->set_title(QString::fromStdWString(page_text(1799, L"Command Y")));
    outer->addWidget(cmd_x);
    outer->addWidget(cmd_y);

    auto* delay_row = new QHBoxLayout;
    staircase_label_ = new QLabel(QStringLiteral("Treppenhausautomat Abschaltverzögerung:"), this);
    hours = new QComboBox(this);
    minutes = new QComboBox(this);
    seconds = new QComboBox(this);
    hours->setObjectName(QStringLiteral("delay_hours"));
    minutes->setObjectName(QStringLiteral("delay_minutes"));
    seconds->setObjectName(QStringLiteral("delay_seconds"));
    const wchar_t* hour_texts[] = {L"0 Hours", L"1 Hour", L"2 Hours", L"3 Hours"};
    // Position and value are the same here, which rebuild_delay_lists relies on when it uses the
    // hour count directly as the index.
    for (int h = 0; h < 4; ++h) hours->addItem(QString::fromWCharArray(hour_texts[h]), h);
    delay_row->addWidget(staircase_label_);
    delay_row->addWidget(hours);
    delay_row->addWidget(minutes);
    delay_row->addWidget(seconds);
    outer->addLayout(delay_row);
    // A new hour or minute can change which minutes and seconds are on offer, so the lists are
    // rebuilt around the present choice. A new second changes no list and therefore just gives the
    // notice.
    const auto delay_changed = [this] {
        if (loading_) return;
        rebuild_delay_lists(selected_delay());
        user_changed();
    };
    connect(hours, &QComboBox::activated, this, delay_changed);
    connect(minutes, &QComboBox::activated, this, delay_changed);
    connect(seconds, &QComboBox::activated, this, [this] { user_changed(); });
    // Fills the minute and second lists for the first time, so it has to come after the hour
    // entries exist.
    rebuild_delay_lists(0);

    start_command = new QCheckBox(QStringLiteral("sending ON AND STEP UP as Start-Cmd"), this);
    dim_up = new QCheckBox(QStringLiteral("Dimming Up"), this);
    dim_down = new QCheckBox(QStringLiteral("Dimming Down"), this);
    start_command->setObjectName(QStringLiteral("alt_start_command"));
    dim_up->setObjectName(QStringLiteral("alt_dim_up"));
    dim_down->setObjectName(QStringLiteral("alt_dim_down"));
    // A click on one of the three boxes is an edit like any other: without
    // the notice the page would not know it holds a change to write.
    for (QCheckBox* box : {start_command, dim_up, dim_down})
        connect(box, &QCheckBox::clicked, this, [this] { user_changed(); });
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(start_command);
    boxes->addWidget(dim_up);
    boxes->addWidget(dim_down);
    boxes->addStretch(1);
    outer->addLayout(boxes);
    outer->addStretch(1);

    // The items of dialog 440.
    const std::pair<QWidget*, int> ids[] = {
        {activation, 2691},        {disabled_radio, 2661},      {input4_radio, 2662},      {scene_radio, 1976},
        {on_label, 2681},          {activation_text, 2663},     {activation_button, 2550}, {off_label, 2682},
        {deactivation_text, 2664}, {deactivation_button, 2551}, {function_label, 1755},    {function_combo, 2713},
        {staircase_label_, 2583},  {hours, 1233},               {minutes, 1232},           {seconds, 1123},
        {start_command, 1371},     {dim_up, 2695},              {dim_down, 2696}};
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);

    // Start state before any load: the first function, no scenes in the texts beyond what the
    // masks begin with, and the visibility that belongs to that function.
    function_combo->setCurrentIndex(0);
    function_hint->hide();
    refresh_scene_texts();
    apply_visibility_rules();
}

// Gives the delay in seconds: 1 hour, 2 min and 5s make 3600 + 120 + 5 = 3725. A combo without a
// selection has no data and counts as 0.
unsigned ZrNFCAltConfigPanel::selected_delay() const
{
    const int h = hours->currentData().toInt(), m = minutes->currentData().toInt(), s = seconds->currentData().toInt();
    return static_cast<unsigned>(std::max(0, h) * 3600 + std::max(0, m) * 60 + std::max(0, s));
}

// Fills the minute and second lists for a total in seconds and selects the entries nearest to it.
// A total of 3725 splits into hour 1, minute 2 (125 / 60) and second 5. The result can differ from
// the total when the lists lack the exact value.
void ZrNFCAltConfigPanel::rebuild_delay_lists(unsigned total)
{
    // The flag is put back to its old value rather than cleared, because load_from_settings calls
    // this in the middle of its own loading phase, which has to last until its end.
    const bool was_loading = loading_;
    loading_ = true;
    const delay_code::time_lists lists = delay_code::lists_for(total);
    // The hour list ends at 3, so a longer total is held at its last entry.
    const int h = static_cast<int>(std::min(3u, total / 3600));
    const int m = static_cast<int>(total % 3600 / 60);
    const int s = static_cast<int>(total % 60);
    hours->setCurrentIndex(h);
    minutes->clear();
    // From 3 hours on (10800 seconds) the minute list shrinks to the single entry 0.
    if (total >= 10800) {
        minutes->addItem(QStringLiteral("0min"), 0);
    } else {
        for (const int v : lists.minutes) minutes->addItem(QStringLiteral("%1 min").arg(v), v);
    }
    seconds->clear();
    for (const int v : lists.seconds) seconds->addItem(QStringLiteral("%1s").arg(v), v);
    // A negative index would leave the combo without a selection, so the first entry is taken
    // instead.
    minutes->setCurrentIndex(std::max(0, delay_code::nearest_index(lists.minutes, m)));
    seconds->setCurrentIndex(std::max(0, delay_code::nearest_index(lists.seconds, s)));
    loading_ = was_loading;
}

void ZrNFCAltConfigPanel::show_delay(unsigned total) { rebuild_delay_lists(total); }

// An empty selection counts as function 0, which has neither commands nor options.
int ZrNFCAltConfigPanel::selected_function() const
{
    return function_combo->currentIndex() < 0 ? 0 : function_combo->currentData().toInt();
}

void ZrNFCAltConfigPanel::refresh_scene_texts()
{
    activation_text->setText(qs(zr_nfc::scene_mask_text(activation_mask)));
    deactivation_text->setText(qs(zr_nfc::scene_mask_text(deactivation_mask)));
}

// Switches what both active modes share: function, delay, check boxes, destinations and commands.
// The three radios and the scene controls are left alone, so the user can still choose a mode
// after switching to disabled.
void ZrNFCAltConfigPanel::set_controls_enabled(bool on)
{
    for (QWidget* w : function_controls_) w->setEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(staircase_label_), static_cast<QWidget*>(hours),
                       static_cast<QWidget*>(minutes), static_cast<QWidget*>(seconds),
                       static_cast<QWidget*>(start_command), static_cast<QWidget*>(dim_up),
                       static_cast<QWidget*>(dim_down)})
        w->setEnabled(on);
    if (on) {
        destinations->enable_controls();
        cmd_x->enable_controls();
        cmd_y->enable_controls();
    } else {
        destinations->disable_controls();
        cmd_x->disable_controls();
        cmd_y->disable_controls();
    }
}

// Turns the chosen radio into enabled controls: scene mode enables everything, input 4 mode
// everything but the scene controls, and disabled none of them. A locked input 4 is skipped, as
// otherwise its controls would come back to life and its view would follow the wrong function.
void ZrNFCAltConfigPanel::apply_enable_rules()
{
    if (input4_locked_) return;
    const bool by_scene = scene_radio->isChecked();
    for (QWidget* w : scene_controls_) w->setEnabled(by_scene);
    set_controls_enabled(by_scene || input4_radio->isChecked());
    apply_visibility_rules();
}

// Follows the function selected in the combo, not the stored one, so it must run after each change
// of that selection, whether by the user or by a load.
void ZrNFCAltConfigPanel::apply_visibility_rules()
{
    const zr_nfc::function_view v = zr_nfc::view_for_function(selected_function());
    cmd_x->setVisible(v.cmd_x);
    cmd_y->setVisible(v.cmd_y);
    start_command->setVisible(v.start_command);
    for (QWidget* w : {static_cast<QWidget*>(staircase_label_), static_cast<QWidget*>(hours),
                       static_cast<QWidget*>(minutes), static_cast<QWidget*>(seconds)})
        w->setVisible(v.staircase);
    dim_up->setVisible(v.dim_boxes);
    dim_down->setVisible(v.dim_boxes);
    if (v.dim_boxes) {
        dim_up->setText(qs(v.dim_up_caption));
        dim_down->setText(qs(v.dim_down_caption));
    }
}

// The single way to the modified notice. While loading_ is set it does nothing, so showing stored
// values does not mark the page as changed.
void ZrNFCAltConfigPanel::user_changed()
{
    if (loading_) return;
    notify_modified();
}

// Changes inside the destination and command panels arrive here and pass the same loading guard as
// the panel's own controls.
void ZrNFCAltConfigPanel::on_child_modified(intptr_t, intptr_t) { user_changed(); }

// Without a device or a network the destination panel keeps the network id it had.
void ZrNFCAltConfigPanel::update_device_view()
{
    if (const std::shared_ptr<CDALIDevice> device = get_device())
        if (const std::shared_ptr<CDALINetwork> network = get_network()) destinations->set_network_id(network->id);
}

// Does not look at the lock, so the load can call it for a locked input. The delay combos and the
// three check boxes are not covered; set_controls_enabled handles those.
void ZrNFCAltConfigPanel::disable_controls()
{
    for (QRadioButton* r : {disabled_radio, input4_radio, scene_radio}) r->setEnabled(false);
    for (QWidget* w : scene_controls_) w->setEnabled(false);
    for (QWidget* w : function_controls_) w->setEnabled(false);
    destinations->disable_controls();
    cmd_x->disable_controls();
    cmd_y->disable_controls();
}

void ZrNFCAltConfigPanel::enable_controls()
{
    // While input 4 is another input's key its store keeps nothing: what
    // could be edited here would be dropped without a word.
    if (input4_locked_) return;
    for (QRadioButton* r : {disabled_radio, input4_radio, scene_radio}) r->setEnabled(true);
    // Input 4 cannot be its own key.
    if (input_ == 3) input4_radio->setEnabled(false);
    // Enables the scene controls whatever the mode is. load_from_settings narrows this again at
    // its end through apply_enable_rules.
    for (QWidget* w : scene_controls_) w->setEnabled(true);
    for (QWidget* w : function_controls_) w->setEnabled(true);
    destinations->enable_controls();
    cmd_x->enable_controls();
    cmd_y->enable_controls();
}

// Shows one input from the settings without changing them. The index counts from index_offset; an
// input outside 0 to 3 or settings of another class leave the panel untouched.
void ZrNFCAltConfigPanel::load_from_settings(int index)
{
    DALIZR_NFCDeviceSettings* settings = zr_settings_of(*this);
    const int input = index - index_offset;
    if (!settings || input < 0 || input > 3) return;
    loading_ = true;
    // The lock and the input number belong to the input shown before. Both must be set anew before
    // enable_controls runs, since it returns at once on an old lock and uses the number to bar
    // input 4 from being its own key.
    input4_locked_ = false;
    input_ = input;
    // Input 0 has bank 4 and input 3 has bank 7.
    const auto bank_number = static_cast<uint8_t>(4 + input);
    // A bank not read yet shows as empty; loading adds none to the settings.
    const DALI2MemoryBank bank =
        settings->has_memory_bank(bank_number) ? settings->find_bank(bank_number) : DALI2MemoryBank(bank_number);

    // The function and its option cell are read together: one without the
    // other leaves the function unknown.
    int function = 0;
    const bool function_known = bank[function_cell] && bank[option_cell];
    if (function_known) function = bank[function_cell].value();
    // A code the list does not offer falls back to the first entry.
    const int position = function_combo->findData(function);
    function_combo->setCurrentIndex(position < 0 ? 0 : position);

    start_command->setChecked(false);
    dim_up->setChecked(false);
    dim_down->setChecked(false);
    // The meaning of the cell hangs on the function: for 9 the whole byte is a delay code,
    // otherwise it holds the start bit and, for 6 and 13, the inverted dim bits. With function 6,
    // 0x81 ticks start and up but not down.
    if (const optional_byte option = bank[option_cell]) {
        if (function == 9) {
            rebuild_delay_lists(delay_code::seconds_of(option.value()));
        } else {
            start_command->setChecked(option.value() & 0x80);
            if (function == 6 || function == 13) {
                dim_up->setChecked(!(option.value() & 0x02));
                dim_down->setChecked(!(option.value() & 0x01));
            }
        }
    }
    enable_controls();

    const std::shared_ptr<CDALIDevice> device = get_device();
    // Button variants and devices with fewer than four instances have no input 4 to act as the
    // key, so that choice is hidden.
    const bool no_input4_key = (device && is_zr_button_variant(*device)) || settings->get_instance_count_or_default() < 4;
    input4_radio->setVisible(!no_input4_key);
    if (!no_input4_key && input == 3) {
        if (settings->uses_input4_as_alt_key()) {
            // Input 4 is another input's key: nothing of its own to edit.
            for (QRadioButton* r : {disabled_radio, input4_radio, scene_radio}) {
                r->setAutoExclusive(false);
                r->setChecked(false);
                r->setAutoExclusive(true);
            }
            // A locked input shows its command panels by its standard function: none for 0, X
            // alone for 1, both for the others.
            const int standard = bank[standard_function_cell].value_or(0);
            cmd_x->setVisible(standard != 0);
            cmd_y->setVisible(standard != 0 && standard != 1);
            disable_controls();
            // Also greys the delay combos and check boxes, which disable_controls leaves as they
            // are.
            set_controls_enabled(false);
            input4_locked_ = true;
            // This early way out has to end the loading phase itself, or later edits on another
            // input would give no notice.
            loading_ = false;
            return;
        }
        input4_radio->setEnabled(false);
    }

    // The destination is shown whole or not at all: unless all four cells have values, the panel
    // gets four zeros.
    std::array<uint8_t, 4> targets{};
    if (bank.has_values(destination_cell, 4))
        for (unsigned r = 0; r < 4; ++r) targets[r] = bank[destination_cell + r].value();
    destinations->set_address_bytes(targets);

    // Just the low four bits give the mode: 1 is input 4, 2 is a scene command, and other values
    // or a missing cell mean disabled. A cell of 0x12 thus shows scene mode.
    const uint8_t mode = bank[activation_cell].value_or(0) & 0x0F;
    (mode == 1 ? input4_radio : mode == 2 ? scene_radio : disabled_radio)->setChecked(true);

    // Cleared first, so nothing of the input shown before can carry over into this one.
    activation_mask = 0;
    deactivation_mask = 0;
    zr_nfc::read_mask_le(bank, activation_scenes, activation_mask);
    zr_nfc::read_mask_le(bank, deactivation_scenes, deactivation_mask);
    refresh_scene_texts();

    cmd_x->set_command(record_from(bank, cmd_x_code, cmd_x_flags));
    cmd_y->set_command(record_from(bank, cmd_y_code, cmd_y_flags));
    // Comes after the radio and the function are set, because it reads both, and while loading_
    // still holds.
    apply_enable_rules();
    loading_ = false;
}

// Returns false for an input out of range or a command that is not configured, and throws
// std::runtime_error without matching settings.
bool ZrNFCAltConfigPanel::store_to_settings(int index)
{
    const int input = index - index_offset;
    if (input < 0 || input > 3) return false;
    DALIZR_NFCDeviceSettings& settings = zr_settings_or_throw(*this);
    // A locked input has nothing of its own to store. That counts as success, so the rest of the
    // page can still be written.
    if (input == 3 && settings.uses_input4_as_alt_key()) return true;

    // A copy, so when a command is refused below, the cells already filled are dropped with it
    // instead of leaving a half-changed bank in the settings.
    DALI2MemoryBank bank = settings.get_memory_bank(static_cast<uint8_t>(4 + input));
    bank[activation_cell] = static_cast<uint8_t>(input4_radio->isChecked() ? 1 : scene_radio->isChecked() ? 2 : 0);
    zr_nfc::write_mask_le(bank, activation_scenes, activation_mask);
    zr_nfc::write_mask_le(bank, deactivation_scenes, deactivation_mask);
    const int function = selected_function();
    bank[function_cell] = static_cast<uint8_t>(function);
    bank[option_cell] = function == 9 ? delay_code::of_seconds(selected_delay())
                                      : zr_nfc::alt_option_byte(function, start_command->isChecked(),
                                                                dim_up->isChecked(), dim_down->isChecked());
    std::array<uint8_t, 4> targets{};
    destinations->get_address_bytes(targets);
    for (unsigned r = 0; r < 4; ++r) bank[destination_cell + r] = targets[r];

    // Takes one command into the copy, or shows the message and refuses. The empty code is turned
    // back into its stored form under the same flag test that record_from uses.
    const auto store_command = [&](DALICommandSelectionPanel* panel, unsigned code_cell, unsigned flags_cell,
                                   const wchar_t* message) {
        dali_command_record record = make_empty_command();
        if (!panel->get_command(record)) {
            app_message_box(message, MB_OK | MB_ICONERROR);
            return false;
        }
        if (record.code == empty_code && (record.flags & command_data::dali_command)) record.code = stored_empty_code;
        bank[code_cell] = record.code;
        bank[flags_cell] = record.flags;
        return true;
    };
    const zr_nfc::function_view view = zr_nfc::view_for_function(function);
    // Cells of a command the function does not use are not touched: function 1 writes X and keeps
    // the old Y, function 12 keeps both.
    if (view.cmd_x && !store_command(cmd_x, cmd_x_code, cmd_x_flags, L"Alt CmdX is not configured. Please setup CmdX parameters."))
        return false;
    if (view.cmd_y && !store_command(cmd_y, cmd_y_code, cmd_y_flags, L"Alt CmdY is not configured. Please setup CmdY parameters."))
        return false;
    settings.get_memory_bank(static_cast<uint8_t>(4 + input)) = bank;
    return true;
}

// Creates the popup on first need; later calls return the same one until open_scene_popup replaces
// it.
scenes_selection_popup* ZrNFCAltConfigPanel::scene_popup_made()
{
    if (!popup_) popup_ = new scenes_selection_popup(this, 0);
    return popup_;
}

void ZrNFCAltConfigPanel::open_scene_popup(bool activation)
{
    // Remembers which mask the popup is for, since its notice does not say so and event needs it
    // to store the result.
    editing_activation_ = activation;
    // A new popup for each opening: the popup keeps its all/none box and
    // remembered choice over set_scene_checks, and those of the mask shown
    // before would otherwise come back into this one.
    delete popup_;
    popup_ = nullptr;
    scene_popup_made()->set_scene_checks(activation ? activation_mask : deactivation_mask);
    // The popup is placed against the picture that was clicked, whose corner is converted to
    // screen coordinates.
    QWidget* anchor = activation ? activation_button : deactivation_button;
    popup_->show_near(this, QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
}

// Takes the scene choice over from the popup as soon as it reports one. Popup notifications end
// here even when they are not for the scene popup; other events go on to the base class.
bool ZrNFCAltConfigPanel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + popup_message::notification)) {
        const auto* notice = dynamic_cast<page_notice*>(e);
        if (notice && notice->wparam == ScenesSelectionPanel::dialog_id && popup_) {
            (editing_activation_ ? activation_mask : deactivation_mask) = popup_->scene_mask();
            refresh_scene_texts();
            user_changed();
        }
        return true;
    }
    return subpage::event(e);
}
