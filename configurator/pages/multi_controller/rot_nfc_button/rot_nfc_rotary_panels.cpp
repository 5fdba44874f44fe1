/*
 * Edits how a key's knob functions behave: one panel for turning, one for pushing, and a third
 * that holds both and lets a key take over the rotary key's settings. All three work on the same
 * key record, and the turn and push panels share its command flags byte, each writing its own
 * bits. Loading fills the controls with loading_ set, so that this raises no modified notices. A
 * change of operating mode travels from the turn panel through the holding panel to the push
 * panel, whose controls depend on the mode.
 */
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_rotary_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/ui/dialog_template.h"
#include "configurator/pages/shared/item_ids.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/page_texts.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/framework/popup_dialog.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_app_page.h"
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_key_bank.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/layout.h"

namespace {

int du_x(const QWidget* w, int units) { return dialog_units_to_pixels_x(w, units); }
int du_y(const QWidget* w, int units) { return dialog_units_to_pixels_y(w, units); }

constexpr const char* rot_nfc_class_name = "DALIROTNFCBtn_DeviceSettings";
std::wstring function_title() { return page_text(1358, L"/s26/bStandardeinstellungen////"); }
std::wstring function_text() { return page_text(1359, L"Enstellungen von der /b\"Rotary\"// seite verwenden."); }
constexpr int turn_change = 53;

using key_bank_adapter = typed_memory_bank_adapter<DRNB_DSet_MemBank>;

// A null pointer also fails the cast, so callers need no separate null check.
bool is_rot_nfc(BaseDeviceSettings* settings) { return dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(settings) != nullptr; }

// The selector receives a span over this vector, which does not own the numbers; the static
// storage keeps them alive for as long as a panel may use them. Codes 16 to 31 are the sixteen
// go-to-scene commands.
const std::vector<int>& on_numbers()
{
    static const std::vector<int> n = [] {
        std::vector<int> v{999, 5, 6, 10};
        for (int c = 16; c <= 31; ++c) v.push_back(c);
        return v;
    }();
    return n;
}

const std::vector<int>& off_numbers()
{
    static const std::vector<int> n = [] {
        std::vector<int> v{999, 0};
        for (int c = 16; c <= 31; ++c) v.push_back(c);
        return v;
    }();
    return n;
}

// The scene combo's captions: the push functions' texts of the string
// table (German when the table lacks them), item data = the function.
std::wstring scene_caption(int item)
{
    static const wchar_t* const german[] = {L"On Befehl", L"OFF Befehl", L"Ignorieren", L"Erweitert"};
    const std::optional<text_choice> choice = find_text_choice(rotary_push_functions(), item);
    // The range test must come before german[item] is read, as the array has just four entries. An
    // unknown item gives an empty caption.
    if (!choice || item < 0 || item > 3) return {};
    return page_text(choice->text_id, german[item]);
}

// An operating mode's caption: its turn function's text of the string table
// (the German caption when the table lacks it).
std::wstring mode_caption(const rot_nfc_btn::mode_entry& m)
{
    const std::optional<text_choice> choice = find_text_choice(rotary_turn_functions(), m.code);
    return choice ? page_text(choice->text_id, m.caption) : std::wstring(m.caption);
}

// A record's command as the summary names it.
std::wstring command_summary(const command_data& c)
{
    // The DALI flag decides how the code byte is read. Code 0xFF and commands with parameters are
    // not looked up, so their name stays empty and the summary shows the text for no command;
    // without the flag the byte is an arc power level shown as a percentage.
    if (c.flags & command_data::dali_command) {
        std::wstring name;
        if (c.code != 0xFF && !(c.flags & command_data::parameters_follow))
            dali_utilities::DALI::get_command_name(c.code, name);
        return name.empty() ? page_text(624, L"Keiner") : name;
    }
    return fmt::format(L"DAP {}%", dali_utilities::DALI::arc_power_percent_string(c.code, false));
}

// The popup behind the push panel's picture; its notices go to the panel.
// The panel owns the popup, as it owns its other child windows; the picture
// holds this link, which exchanges the same {on, off} pair with it.
class scene_popup_link : public hint_popup {
public:
    // The link keeps a plain pointer and no share in the popup, so it must not be used after the
    // panel is gone.
    explicit scene_popup_link(DALI_ROT_NB_Push_Panel* panel) : panel_(panel) {}
    QWidget* window() override { return panel_->popup.get(); }
    void show_next_to(QWidget*, const QRect& anchor) override
    {
        // The popup gets the panel's current pair each time it opens, so it starts from the values
        // a store would write. Its edits come back through the panel's event method.
        const scene_interpretation value{panel_->advanced_on, panel_->advanced_off};
        panel_->popup->set_value(&value);
        panel_->popup->show_near(panel_, anchor);
    }
    std::pair<std::wstring, std::wstring> hint_texts() override
    {
        std::pair<std::wstring, std::wstring> texts;
        panel_->popup->get_header_texts(texts.first, texts.second);
        return texts;
    }

private:
    DALI_ROT_NB_Push_Panel* panel_;
};

}  // namespace

namespace rot_nfc_btn {

// The order is that of the combo box, not that of the codes: index 3 holds code 7. Use the item
// data or the code member, never the position, to identify a mode.
const std::vector<mode_entry>& operating_modes()
{
    static const std::vector<mode_entry> modes{
        {0, L"Helligkeit (UP-DOWN Microschritt)"}, {1, L"Helligkeit (UP-DOWN)"}, {2, L"Helligkeit (1%-100%)"},
        {7, L"Colour or Balance Dim"},             {6, L"Jalousie"},             {4, L"Farbwerte RGB"},
        {5, L"Farbwerte - Weißkanal"},             {3, L"WarmWeiß-KaltWeiß"},
    };
    return modes;
}

// Maps the two 16-bit scene masks to the scene combo's items: 0xFFFF in on gives 0, on 0 with off
// 0xFFFF gives 1, both 0 give 2. Any partial mask is the advanced item, so on 0x0005 with off 0
// gives 3.
int scene_item_of(uint16_t on, uint16_t off)
{
    if (on == 0xFFFF) return 0;
    if (on != 0) return 3;
    if (off == 0xFFFF) return 1;
    if (off != 0) return 3;
    return 2;
}

}  // namespace rot_nfc_btn

// ---- turn panel 53 ----

DALI_ROT_NB_Turn_Panel::DALI_ROT_NB_Turn_Panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {527, 0, 0, nullptr, 0});
    registry_id = panel_id;  // also where the rotary function panel holds it
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group = new QGroupBox(QStringLiteral("Drehgeber - Links/Rechts Drehen"), this);
    group->setObjectName(QStringLiteral("1602"));
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    // The mode row 8 dialog units into the group, the boxes 4 below it.
    layout->setContentsMargins(du_x(this, 5), du_y(this, 8), du_x(this, 5), du_y(this, 4));
    layout->setSpacing(du_y(this, 4));
    auto* row = new QHBoxLayout;
    mode_label = new QLabel(QStringLiteral("Default Operating Mode:"), group);
    mode_label->setObjectName(QStringLiteral("2992"));
    row->addWidget(mode_label, 1);
    mode = new QComboBox(group);
    mode->setObjectName(QStringLiteral("2984"));
    for (const auto& m : rot_nfc_btn::operating_modes()) mode->addItem(QString::fromStdWString(mode_caption(m)), int(m.code));
    row->addWidget(mode, 2);
    layout->addLayout(row);
    step_up = new QCheckBox(QStringLiteral("ON AND STEP UP befehl bei rechts drehen "), group);
    step_up->setObjectName(QStringLiteral("2982"));
    layout->addWidget(step_up);
    fast_turn = new QCheckBox(QStringLiteral("DAP (100%) bei schnellem rechts drehen wenn AUS"), group);
    fast_turn->setObjectName(QStringLiteral("2053"));
    layout->addWidget(fast_turn);
    // Connected after the items were added: Qt selects the first item added to an empty combo and
    // signals it, which would otherwise report a change while the panel is still being built.
    connect(mode, &QComboBox::currentIndexChanged, this, [this] {
        apply_check_box_rule();
        changed();
    });
    // Unlike the combo's signal, clicked is not emitted by setChecked, so loading the boxes does
    // not reach this handler.
    connect(step_up, &QCheckBox::clicked, this, [this] { changed(); });
    connect(fast_turn, &QCheckBox::clicked, this, [this] { changed(); });
    carry_item_ids_from_names(this);
}

void DALI_ROT_NB_Turn_Panel::changed()
{
    // turn_change is the wparam by which the rotary function panel's on_child_modified tells a
    // turn panel change from others, and so knows to look at the operating mode.
    if (!loading_) mark_modified(true, turn_change, 0);
}

// With nothing selected, as after findData met an unknown code, the mode counts as 0.
int DALI_ROT_NB_Turn_Panel::selected_mode() const { return mode->currentIndex() < 0 ? 0 : mode->currentData().toInt(); }

// The blinds mode has no use for the two brightness boxes. They are hidden only; their check marks
// stay and show again when another mode is chosen.
void DALI_ROT_NB_Turn_Panel::apply_check_box_rule()
{
    const bool blinds = selected_mode() == rot_nfc_btn::blinds_mode;
    step_up->setVisible(!blinds);
    fast_turn->setVisible(!blinds);
}

void DALI_ROT_NB_Turn_Panel::load_from_settings(int key)
{
    BaseDeviceSettings* settings = get_device_settings();
    loading_ = true;
    key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
    // The bank is fetched for reading with false, and a null result is possible; the panel then
    // falls back to mode 0.
    const DRNB_DSet_MemBank* bank = is_rot_nfc(settings) ? adapter.get_edit_bank_via_copy(false) : nullptr;
    int code = 0;
    if (bank) {
        code = bank->get(key, rot_nfc_key::operating_mode).value_or(0);
        const optional_byte flags = bank->get(key, rot_nfc_key::command_flags);
        const optional_byte turn = bank->get(key, rot_nfc_key::turn_right_command);
        const optional_byte fast = bank->get(key, rot_nfc_key::fast_turn_level);
        // A box is ticked only if both its mode bits and its value byte match. Flags 0x60 with
        // command 8 and level 254 tick both boxes: bits 4 and 5 hold 2, bits 6 and 7 hold 1.
        // Another command in the same mode leaves the box clear.
        step_up->setChecked(flags.has_value() && ((flags.value() >> 4) & 3) == 2 && turn.has_value() && turn.value() == 8);
        fast_turn->setChecked(flags.has_value() && ((flags.value() >> 6) & 3) == 1 && fast.has_value() && fast.value() == 254);
    }
    mode->setCurrentIndex(mode->findData(code));
    apply_check_box_rule();
    loading_ = false;
}

bool DALI_ROT_NB_Turn_Panel::store_to_settings(int key)
{
    BaseDeviceSettings* settings = get_device_settings();
    // Settings of another type count as nothing to store, not as a refusal. The push panel answers
    // false in the same case.
    if (!is_rot_nfc(settings)) return true;
    key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
    DRNB_DSet_MemBank& bank = adapter.existing_edit_bank();
    const int m = selected_mode();
    bank.set_operating_mode(key, static_cast<uint8_t>(m));
    // In the blinds mode the boxes are hidden, so their fields in the record are left as they are.
    if (m == rot_nfc_btn::blinds_mode) return true;
    // Clearing a box only resets its mode bits to 0; the command or level byte keeps its last
    // value, which load ignores while the bits do not match.
    bank.set_turn_right_mode(key, step_up->isChecked() ? 2 : 0);
    if (step_up->isChecked()) bank.set(key, rot_nfc_key::turn_right_command, 8);  // ON AND STEP UP
    bank.set_fast_turn_mode(key, fast_turn->isChecked() ? 1 : 0);
    if (fast_turn->isChecked()) bank.set(key, rot_nfc_key::fast_turn_level, 254);
    return true;
}

void DALI_ROT_NB_Turn_Panel::disable_controls()
{
    group->setEnabled(false);
}

void DALI_ROT_NB_Turn_Panel::enable_controls()
{
    group->setEnabled(true);
    apply_check_box_rule();
}

// ---- push panel 54 ----

DALI_ROT_NB_Push_Panel::DALI_ROT_NB_Push_Panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {528, 0, 0, nullptr, 0});
    registry_id = panel_id;  // also where the rotary function panel holds it
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group = new QGroupBox(QStringLiteral("Drehgeber - Drückknopf"), this);
    group->setObjectName(QStringLiteral("1602"));
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(du_x(this, 5), du_y(this, 8), du_x(this, 5), du_y(this, 4));
    layout->setSpacing(du_y(this, 4));
    // The two selectors 5 dialog units in and 5 apart, each half of the rest
    // of the group's width.
    auto* commands = new QHBoxLayout;
    commands->setSpacing(du_x(this, 5));
    // The selectors' tag words (0xFF01 OnCmd, 0 OffCmd) come back as the
    // lparam of their change notices.
    on_command = new DALICommandSelectionPanel(std::span<const int>(on_numbers()), 0xFF01, group);
    on_command->set_title(QStringLiteral("OnCmd"));
    on_command->add_options(std::bitset<64>(1));
    on_command->set_command(make_empty_command());
    off_command = new DALICommandSelectionPanel(std::span<const int>(off_numbers()), 0, group);
    off_command->set_title(QStringLiteral("OffCmd"));
    off_command->add_options(std::bitset<64>(1));
    off_command->set_command(make_empty_command());
    commands->addWidget(on_command, 1);
    commands->addWidget(off_command, 1);
    // Each as high as 2.5 times its command combo and 13 dialog units.
    for (DALICommandSelectionPanel* selector : {on_command, off_command}) {
        // A combo hint of 24 pixels gives 60 pixels plus the 13 dialog units. A selector without a
        // combo gets the 13 units alone.
        const int combo = selector->command_combo() ? selector->command_combo()->sizeHint().height() : 0;
        selector->setFixedHeight(static_cast<int>(std::lround(2.5 * combo)) + du_y(this, 13));
    }
    layout->addLayout(commands);
    blinds_notice = new QLabel(QStringLiteral("Stopp"), group);
    blinds_notice->setObjectName(QStringLiteral("3030"));
    blinds_notice->setVisible(false);
    layout->addWidget(blinds_notice);
    auto* row = new QHBoxLayout;
    scene_label = new QLabel(QStringLiteral("Szenen Befehl interpretieren als:"), group);
    scene_label->setObjectName(QStringLiteral("3031"));
    row->addWidget(scene_label);
    scenes = new QComboBox(group);
    scenes->setObjectName(QStringLiteral("2985"));
    for (int i = 0; i < 4; ++i) scenes->addItem(QString::fromStdWString(scene_caption(i)), i);
    row->addWidget(scenes, 1);
    // The popup is made before the link below is handed to the picture, because each of the link's
    // methods goes through panel->popup.
    popup = std::make_shared<scenes_interpret_config_dialog>(this);
    scene_picture = new click_hint_pic(group);
    scene_picture->setObjectName(QStringLiteral("2586"));
    scene_picture->set_popup_dialog(std::make_shared<scene_popup_link>(this));
    scene_picture->setCursor(Qt::PointingHandCursor);
    scene_picture->set_hint_layout(0, 0.82);
    scene_picture->setFixedHeight(scenes->sizeHint().height());
    row->addWidget(scene_picture);
    layout->addLayout(row);
    // The picture rule runs while loading too, since the picture must match the loaded item; only
    // the modified notice is held back.
    connect(scenes, &QComboBox::currentIndexChanged, this, [this] {
        apply_picture_rule();
        if (!loading_) mark_modified(true);
    });
    carry_item_ids_from_names(this);
}

DALI_ROT_NB_Push_Panel::~DALI_ROT_NB_Push_Panel() = default;

// The popup reports an edit as a custom event sent to this panel. The masks are taken over here
// and reach the record only when store_to_settings runs with the advanced item selected.
bool DALI_ROT_NB_Push_Panel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + popup_message::notification)) {
        scene_interpretation value{};
        popup->get_value(&value);
        advanced_on = value.on_scenes;
        advanced_off = value.off_scenes;
        if (!loading_) mark_modified(true);
        return true;
    }
    return default_panel::event(e);
}

void DALI_ROT_NB_Push_Panel::on_child_modified(intptr_t, intptr_t)
{
    if (!loading_) mark_modified(true);
}

void DALI_ROT_NB_Push_Panel::apply_picture_rule()
{
    // isHidden tells whether the combo itself was hidden, not whether it is on screen now. With
    // isVisible the picture would stay hidden whenever this runs before the page is shown.
    scene_picture->setVisible(!scenes->isHidden() && scenes->currentIndex() == 3);
}

// Fits the controls to an operating mode without touching the record. Outside the blinds mode it
// shows the picture along with the rest, so callers must run apply_picture_rule afterwards to hide
// it again where the advanced item is not selected.
void DALI_ROT_NB_Push_Panel::apply_mode(int mode)
{
    const bool blinds = mode == rot_nfc_btn::blinds_mode;
    blinds_notice->setVisible(blinds);
    for (QWidget* w : {static_cast<QWidget*>(on_command), static_cast<QWidget*>(off_command),
                       static_cast<QWidget*>(scene_label), static_cast<QWidget*>(scenes),
                       static_cast<QWidget*>(scene_picture)})
        w->setVisible(!blinds);
    if (mode == rot_nfc_btn::colour_mode) {
        // The colour mode takes no push commands, so the selectors are emptied as well as
        // disabled. Their former commands are then only in the record, which is why leaving this
        // mode needs a reload and not just another apply_mode.
        on_command->set_command(make_empty_command());
        off_command->set_command(make_empty_command());
        on_command->disable_controls();
        off_command->disable_controls();
    } else if (!blinds) {
        on_command->enable_controls();
        off_command->enable_controls();
    }
}

void DALI_ROT_NB_Push_Panel::load_from_settings(int key)
{
    BaseDeviceSettings* settings = get_device_settings();
    loading_ = true;
    key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
    const DRNB_DSet_MemBank* bank = is_rot_nfc(settings) ? adapter.get_edit_bank_via_copy(false) : nullptr;
    if (!bank) {
        on_command->set_command(make_empty_command());
        off_command->set_command(make_empty_command());
        // loading_ must be cleared on this early way out too, or later edits would raise no
        // modified notice.
        loading_ = false;
        return;
    }
    const optional_byte flags = bank->get(key, rot_nfc_key::command_flags);
    const optional_byte on_value = bank->get(key, rot_nfc_key::on_value);
    const optional_byte off_value = bank->get(key, rot_nfc_key::off_value);
    // Bits 0 and 1 hold the kind of the on command, bits 2 and 3 that of the off command. Flags
    // 0x06 make the on value a DALI command (2) and the off value a direct level (1). If the flags
    // or the value byte is absent, the selector is left empty.
    on_command->set_command(flags && on_value ? rot_nfc_btn::command_of(flags.value() & 3u, on_value.value())
                                              : make_empty_command());
    off_command->set_command(flags && off_value ? rot_nfc_btn::command_of((flags.value() >> 2) & 3u, off_value.value())
                                                : make_empty_command());
    // The two masks fill offsets 16 to 19. They are used only when all four bytes are present;
    // otherwise the combo shows no selection rather than a choice made from half a mask.
    bool masks = true;
    for (unsigned o = rot_nfc_key::scene_on_mask; o < rot_nfc_key::scene_on_mask + 4; ++o)
        masks = masks && bank->get(key, o).has_value();
    if (masks) {
        const auto word = [&](unsigned o) {
            // The shift binds tighter than the or: bytes 0x05 and 0x80 give 0x8005.
            return static_cast<uint16_t>(bank->get(key, o).value() | bank->get(key, o + 1).value() << 8);
        };
        const uint16_t on = word(rot_nfc_key::scene_on_mask), off = word(rot_nfc_key::scene_off_mask);
        const int item = rot_nfc_btn::scene_item_of(on, off);
        // The pair is set before the combo changes, so the advanced item never appears with
        // another key's scenes behind it.
        if (item == 3) {
            advanced_on = on;
            advanced_off = off;
            // The popup holds this key's scenes from here on: the picture's
            // hint reads them there before the popup is opened.
            const scene_interpretation value{on, off};
            popup->set_value(&value);
        }
        scenes->setCurrentIndex(item);
    } else {
        scenes->setCurrentIndex(-1);
    }
    const int mode = bank->get(key, rot_nfc_key::operating_mode).value_or(0);
    // Comes after the commands and the scene item are loaded, because the colour mode has to empty
    // the selectors again and the picture rule reads the combo.
    apply_mode(mode);
    if (mode != rot_nfc_btn::blinds_mode) apply_picture_rule();
    loading_ = false;
}

bool DALI_ROT_NB_Push_Panel::store_to_settings(int key)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!is_rot_nfc(settings)) return false;
    key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
    DRNB_DSet_MemBank& bank = adapter.existing_edit_bank();
    command_data on = make_empty_command(), off = make_empty_command();
    // A selector that yields no command is stored as the empty one, so whatever it may have
    // written to the variable is discarded.
    if (!on_command->get_command(on)) on = make_empty_command();
    if (!off_command->get_command(off)) off = make_empty_command();
    // Only the low four bits are written here; the upper four belong to the turn panel. On command
    // 5 as a DALI command and a direct off level of 0 give kinds 2 and 1, so the low half becomes
    // 0x06 and the value bytes 5 and 0.
    bank.set_bits(key, rot_nfc_key::command_flags, 0x03, static_cast<uint8_t>(rot_nfc_btn::kind_of(on)));
    bank.set(key, rot_nfc_key::on_value, on.code);
    bank.set_bits(key, rot_nfc_key::command_flags, 0x0C, static_cast<uint8_t>(rot_nfc_btn::kind_of(off) << 2));
    bank.set(key, rot_nfc_key::off_value, off.code);
    uint16_t on_mask = 0, off_mask = 0;
    // No selection is stored like item 2, with both masks 0. Items 0 and 1 set all sixteen scenes
    // in one mask and clear the other, so that scene_item_of finds the same item on the next load.
    switch (scenes->currentIndex() < 0 ? 2 : scenes->currentIndex()) {
    case 0: on_mask = 0xFFFF; break;
    case 1: off_mask = 0xFFFF; break;
    case 3:
        on_mask = advanced_on;
        off_mask = advanced_off;
        break;
    default: break;
    }
    bank.set_scene_on_mask(key, on_mask);
    bank.set_scene_off_mask(key, off_mask);
    return true;
}

void DALI_ROT_NB_Push_Panel::disable_controls()
{
    group->setEnabled(false);
    on_command->disable_controls();
    off_command->disable_controls();
}

void DALI_ROT_NB_Push_Panel::enable_controls()
{
    group->setEnabled(true);
    // The selectors have a disabled state of their own, which apply_mode also uses, so enabling
    // the group alone is not enough to bring them back.
    on_command->enable_controls();
    off_command->enable_controls();
}

// ---- rotary function panel 57 ----

dali_rot_nfc_button_rfunc_panel::dali_rot_nfc_button_rfunc_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {532, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("Drehgeber Funktion"), this);
    box->setObjectName(QStringLiteral("2991"));
    outer->addWidget(box);
    auto* layout = new QVBoxLayout(box);
    // The defaults row 8 dialog units in and 12 below the group's top, the
    // panels below it 4 apart.
    layout->setContentsMargins(du_x(this, 8), du_y(this, 12), du_x(this, 8), du_y(this, 4));
    layout->setSpacing(du_y(this, 4));
    use_default = new use_default_panel(function_title(), function_text(), box);
    layout->addWidget(use_default);
    // Both panels are built directly here instead of through the registry, and this panel passes
    // load, store, enable and disable on to them.
    turn = new DALI_ROT_NB_Turn_Panel(page, box);
    turn->mode_label->setText(QString::fromStdWString(page_text(1360, L"Operating Mode:")));
    layout->addWidget(turn);
    push = new DALI_ROT_NB_Push_Panel(page, box);
    layout->addWidget(push);
    adjustSize();
    // The host's whole width, group box 2991 across it; the modular page
    // lays its panels out again.
    box->setProperty("dlg_item_id", 2991);
    keep_panel_fitted_to_host(*this, 12, 2991);
    // Posted rather than sent, so the parent handles it from the event loop after this constructor
    // has finished. Qt takes ownership of the notice and deletes it.
    if (QWidget* p = parentWidget()) QCoreApplication::postEvent(p, new page_notice(page_message::relayout, 0, 0));
    carry_item_ids_from_names(this);
}

void dali_rot_nfc_button_rfunc_panel::resizeEvent(QResizeEvent* e)
{
    default_panel::resizeEvent(e);
    // The turn and the push panel are fitted to the host as this panel is,
    // then 18 dialog units narrower; they stand at the left of the group.
    // Where the group's frame leaves less than that inside its 8-unit
    // margins they take the inside only: wider, they would run over the
    // frame, which here is drawn wider than the dialog's group box.
    const int inner = std::max(0, width() - du_x(this, 18));
    turn->setMaximumWidth(inner);
    push->setMaximumWidth(inner);
    // "Defaultwerte verwenden" is laid out to the panel's width less 8
    // dialog units on each side. That whole width goes to the row, the box
    // taking what the picture beside it leaves: given to the box alone it
    // would push the picture past the group's edge. As the turn and the push
    // panel, the row takes no more than the group's inside: a row as wide as
    // the panel would make the panel need its frame more than it has, and it
    // would grow by that on each new layout of the key page.
    const QWidget* group = use_default->parentWidget();
    const int row = std::min(width(), group->contentsRect().width()) - 2 * du_x(this, 8);
    const int spacing = use_default->layout() ? std::max(0, use_default->layout()->spacing()) : 0;
    // With a panel 400 pixels wide, a group inside of 390, margins of 14, a picture of 20 and a
    // spacing of 6, the row is 390 - 28 = 362 and the box gets 336. A very narrow panel gives 0
    // instead of a negative width.
    use_default->lay_out(std::max(0, row - use_default->hint->width() - spacing));
}

void dali_rot_nfc_button_rfunc_panel::disable_controls()
{
    use_default->disable_controls();
    turn->disable_controls();
    push->disable_controls();
}

void dali_rot_nfc_button_rfunc_panel::enable_controls()
{
    use_default->enable_controls();
    turn->enable_controls();
    push->enable_controls();
}

void dali_rot_nfc_button_rfunc_panel::load_from_settings(int key)
{
    // Remembered because a change notice carries no key, and on_child_modified must know which
    // record to write the mode to.
    loaded_key = key;
    BaseDeviceSettings* settings = get_device_settings();
    loading_ = true;
    key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
    const DRNB_DSet_MemBank* bank = is_rot_nfc(settings) ? adapter.get_edit_bank_via_copy(false) : nullptr;
    if (!bank) {
        disable_controls();
        loading_ = false;
        return;
    }
    // Enabling comes before the loads: the push panel's load may disable its selectors for the
    // colour mode, and enabling afterwards would undo that.
    enable_controls();
    turn->load_from_settings(key);
    push->load_from_settings(key);
    // Key 0 is the rotary key itself and has nobody to take its function from, so the choice is
    // hidden and counts as off.
    use_default->setVisible(key != 0);
    // Bits 4 and 5 hold the function source. Flags 0x90 give 1, use the rotary key, while bits 6
    // and 7 hold 2, so the destinations remain the key's own.
    const bool use_rotary = key != 0 && ((bank->get(key, rot_nfc_key::flags).value_or(0) >> 4) & 3) == rot_nfc_key::use_rotary_key;
    use_default->check->setChecked(use_rotary);
    if (use_rotary) {
        turn->disable_controls();
        push->disable_controls();
    }
    // The hint describes what the key would take over, so everything in it is read from record 0
    // and not from key. Without a stored mode in that record the hint is left unchanged.
    if (key != 0 && bank->get(0, rot_nfc_key::operating_mode).has_value()) {
        const uint8_t flags = bank->get(0, rot_nfc_key::command_flags).value_or(0);
        std::wstring extras;
        if (((flags >> 4) & 3) == 2 && bank->get(0, rot_nfc_key::turn_right_command).value_or(0) == 8)
            extras += L"/cc00000af/bON AND STEP UP//// active\n";
        if (((flags >> 6) & 3) == 1 && bank->get(0, rot_nfc_key::fast_turn_level).value_or(0) == 254)
            extras += L"/cc00000af/bDAP 100%//// on fast turns active\n";
        // A missing value byte is read as 0xFF, which for a DALI command is summarised as no
        // command.
        const std::wstring on = command_summary(
            rot_nfc_btn::command_of(flags & 3u, bank->get(0, rot_nfc_key::on_value).value_or(0xFF)));
        const std::wstring off = command_summary(
            rot_nfc_btn::command_of((flags >> 2) & 3u, bank->get(0, rot_nfc_key::off_value).value_or(0xFF)));
        std::wstring scenes;
        bool masks = true;
        for (unsigned o = rot_nfc_key::scene_on_mask; o < rot_nfc_key::scene_on_mask + 4; ++o)
            masks = masks && bank->get(0, o).has_value();
        if (masks) {
            const auto word = [&](unsigned o) {
                return static_cast<uint16_t>(bank->get(0, o).value() | bank->get(0, o + 1).value() << 8);
            };
            scenes = scene_caption(rot_nfc_btn::scene_item_of(word(rot_nfc_key::scene_on_mask), word(rot_nfc_key::scene_off_mask)));
        }
        // Stays in place when the stored code matches none of the listed modes.
        std::wstring mode = page_text(1248, L"Unbekannt");
        for (const auto& m : rot_nfc_btn::operating_modes())
            if (m.code == bank->get(0, rot_nfc_key::operating_mode).value()) mode = mode_caption(m);
        use_default->set_hint(function_title(),
                              fmt::format(L"Mode: /cc00000ff/b{}////\n{}OnCmd: /cc00000ff/b{}////\nOffCmd: /cc00000ff/b{}////\n"
                                          L"Scene Commands: /cc00000ff/b{}////",
                                          mode, extras, on, off, scenes));
    }
    loading_ = false;
}

bool dali_rot_nfc_button_rfunc_panel::store_to_settings(int key)
{
    // The turn panel's store returns true on every path, so a refusal comes from the push panel.
    // The key's own settings are written even when the rotary key's are used; the source bits
    // written last decide which of them apply.
    if (!turn->store_to_settings(key) || !push->store_to_settings(key)) return false;
    BaseDeviceSettings* settings = get_device_settings();
    if (!is_rot_nfc(settings)) return false;
    key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
    const bool use_rotary = key != 0 && use_default->check->isChecked();
    // The rotary key is stored with its own settings whatever the state of its hidden box.
    adapter.existing_edit_bank().set_function_source(key, use_rotary ? rot_nfc_key::use_rotary_key : rot_nfc_key::own_settings);
    return true;
}

void dali_rot_nfc_button_rfunc_panel::on_child_modified(intptr_t wparam, intptr_t)
{
    // Loading sets the child controls, and a notice caused by that must neither mark the page
    // modified nor write a mode into the record.
    if (loading_) return;
    mark_modified(true);
    // Whether the key is shown (not the rotary key, whose box is hidden),
    // not whether the page is on screen: a notice may come while it is not.
    if (!use_default->isHidden() && use_default->check->isChecked()) {
        // While the rotary key's settings are used, the key's own are locked. Clearing the box
        // leads to the enabling below.
        turn->disable_controls();
        push->disable_controls();
        return;
    }
    turn->enable_controls();
    push->enable_controls();
    // Only a turn panel change can alter the mode, and without a loaded key there is no record to
    // put it in.
    if (wparam != turn_change || loaded_key < 0) return;
    BaseDeviceSettings* settings = get_device_settings();
    if (!is_rot_nfc(settings)) return;
    const int next = turn->selected_mode();
    int old = 0;
    {
        // The mode goes into the record at once: the push panel's reload reads
        // it. A key bank never read is not made for it (as no store makes
        // one): it would hold this one cell, and Write would send it.
        key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
        DRNB_DSet_MemBank* bank = adapter.get_edit_bank_via_copy(false);
        if (!bank) return;
        // The old mode must be read before it is overwritten, as the comparison below depends on
        // it.
        old = bank->get(loaded_key, rot_nfc_key::operating_mode).value_or(0);
        bank->set_operating_mode(loaded_key, static_cast<uint8_t>(next));
        // Committed inside this block, so the adapter is finished and gone before the push panel's
        // load opens one of its own and reads the new mode.
        adapter.commit();
    }
    // True when the change enters or leaves the blinds mode; a change between two other modes
    // gives false.
    const bool blinds_changed = (old == rot_nfc_btn::blinds_mode) != (next == rot_nfc_btn::blinds_mode);
    const bool colour_changed = (old == rot_nfc_btn::colour_mode) != (next == rot_nfc_btn::colour_mode);
    if (blinds_changed || colour_changed) {
        // The reload brings back the commands and scenes from the record, which apply_mode cannot
        // do after the colour mode emptied the selectors. Push edits not yet stored are replaced
        // by the record's values.
        push->load_from_settings(loaded_key);
    } else {
        // Neither special mode was entered or left, so the push panel's unsaved edits can stay and
        // only its visibility and enabling are refreshed.
        push->apply_mode(next);
        push->apply_picture_rule();
    }
}

// The turn and push panels are registered under their own ids as well, although the rotary
// function panel creates its two directly.
void install_rot_nfc_rotary_panels()
{
    panel_variant<DALI_ROT_NB_Turn_Panel, 53>::register_factory();
    panel_variant<DALI_ROT_NB_Push_Panel, 54>::register_factory();
    panel_variant<dali_rot_nfc_button_rfunc_panel, 57>::register_factory();
}
