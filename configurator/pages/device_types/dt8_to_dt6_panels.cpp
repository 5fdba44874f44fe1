/*
 * Lets the user edit the converter's options on panels that each tie one memory-bank cell to a
 * control. A load reads the cell through cell_of, which does not create a bank; a store goes
 * through store_cell, which creates it when needed, so the panels exchange values with the page
 * through the settings object alone. The modular panel names its children by id in get_panel_list,
 * and those ids resolve through the factories that register_dt8_to_dt6_panels enters, so that call
 * has to come before the sub-page is built. A user's edit reports a modification, a load must not.
 */
#include "configurator/pages/device_types/dt8_to_dt6_panels.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cwctype>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/pages/device_types/dt5_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"

namespace {

// Must stay equal to dt8_to_dt6_out_mode_panel::panel_id: the list and the registration use this
// constant, the panel itself reports the class's one.
constexpr int out_mode_panel_id = 120;
constexpr int tc_step_panel_id = 119;
constexpr int broadcast_option_panel_id = 110;

// The factories lie in a table indexed by panel id. An id outside the table and an id whose slot
// is still empty both count as not registered, so a caller may ask about any number.
bool has_factory(int id)
{
    const auto& factories = get_panel_factories();
    return id >= 0 && static_cast<size_t>(id) < factories.size() && factories[static_cast<size_t>(id)];
}

// The converter's bank 2 in the settings; null when the class keeps no
// banks (or, without create, when the bank is missing). The classes that
// keep banks all give bank 2 when asked to create it (in their bank map,
// or as a member that is always there), so a store never meets a bank
// that the check allowed and the access then lacks. Should one ever be
// missing, the store says false and the page tells the failed store: an
// exception here would leave the page's write through the event loop.
DALI2MemoryBank* bank_of(BaseDeviceSettings* settings, bool create)
{
    if (!settings) return nullptr;
    memory_bank_adapter adapter(dt8_to_dt6::bank, settings);
    if (!adapter.is_valid()) return nullptr;
    return adapter.get_settings_bank(create);
}

// Asks for the bank without creating it, so that showing a panel leaves the settings as they were.
// No settings, no bank and an empty cell all come back as nullopt; the callers choose what to show
// for that.
std::optional<uint8_t> cell_of(BaseDeviceSettings* settings, uint8_t cell)
{
    const DALI2MemoryBank* bank = bank_of(settings, false);
    if (!bank || !bank->cells[cell].has_value()) return std::nullopt;
    return bank->cells[cell].value();
}

// Creates the bank on the first store. False means that no bank could be had and nothing was
// written; the panels pass that result on as the result of their own store.
bool store_cell(BaseDeviceSettings* settings, uint8_t cell, uint8_t value)
{
    DALI2MemoryBank* bank = bank_of(settings, true);
    if (!bank) return false;
    bank->cells[cell] = optional_byte(value);
    return true;
}

}  // namespace

// The font of the converter's panels.
constexpr const wchar_t* panel_face = L"Segoe UI";
constexpr int panel_points = 9;

// ---------------------------------------------------------------- output mode

dt8_to_dt6_out_mode_panel::dt8_to_dt6_out_mode_panel(CommonDeviceMainPage* page, QWidget* parent)
    : radio_cell_panel(
          page, parent, panel_id, L"DT8 zu DT6 Ausgabe Modus",
          {{L"Modus 1 - Broadcast Out1: Kalt, Out2: Warm", 0},
           {L"Modus 2 \u2013 Gruppe 0 Kalt, Gruppe 1 Warm (Out1 und Out2)", 1}},
          // Any value but mode 2, and no value at all, shows mode 1; a click
          // marks the page modified.
          {[](BaseDeviceSettings* s) -> std::optional<uint8_t> {
               const std::optional<uint8_t> v = cell_of(s, dt8_to_dt6::out_mode_cell);
               return uint8_t{v && *v == 1 ? uint8_t{1} : uint8_t{0}};
           },
           [](BaseDeviceSettings* s, uint8_t mode) { return store_cell(s, dt8_to_dt6::out_mode_cell, mode); }})
{
    // Comes before the dialog-unit conversions below, which take this widget as their measure; the
    // template is given the font's face and size.
    apply_dialog_template(this, {610, 302, 49, panel_face, panel_points});
    registry_id = panel_id;
    add_hint(page_text(1657, L"/s26/bDT8 zu DT6 Ausgabe Modus////"),
             page_text(1656, L"/bModus&nbsp;1:// Die Steuerung erfolgt \u00fcber Broadcast Befehle und \u00fcber separate "
                             L"Ausg\u00e4nge: \u00fcber /bDA-Out1: Kalt-Wei\u00df&nbsp;(CW)// und /bDA-Out2: "
                             L"Warm-Wei\u00df&nbsp;(WW).//\n/bModus&nbsp;2:// Die Steuerung erfolgt \u00fcber Gruppen "
                             L"Befehle: /bKalt-Wei\u00df (CW)// wird mittels der /bGruppenadresse&nbsp;0// und "
                             L"/bWarm-Wei\u00df (WW)// mittels der /bGruppenadresse&nbsp;1// angesteuert. Zwischen "
                             L"DA-Out1 und DA-Out2 gibt es keinen Unterschied, beide Linien \u00fcbertragen die "
                             L"Befehle f\u00fcr CW und WW."),
             1.9f);
    // The two buttons stacked in the group box, its content 5 dialog units
    // in, 4 dialog units between them, centred upright.
    if (auto* inner = qobject_cast<QVBoxLayout*>(group->layout())) {
        // When the group box has another kind of layout the cast gives null and this spacing is
        // skipped; the panel still works with the default spacing.
        const int inset_x = dialog_units_to_pixels_x(this, 5), inset_y = dialog_units_to_pixels_y(this, 5);
        inner->setContentsMargins(inset_x, inset_y, inset_x, inset_y);
        inner->setSpacing(dialog_units_to_pixels_y(this, 4));
        // Counts back from the end, so this relies on the buttons being the last items of the
        // layout: with 3 items and 2 buttons the stretch goes in at index 1, just above the first
        // button. The equal stretch added after the buttons balances it and keeps them in the
        // middle.
        inner->insertStretch(inner->count() - static_cast<int>(buttons.size()), 1);
        inner->addStretch(1);
    }
    // The same id is passed to keep_panel_fitted_to_host below, so the two have to be changed
    // together.
    group->setProperty("dlg_item_id", 3218);
    // The ids belong to exactly two buttons; with any other number none is set, which also keeps
    // the indexes 0 and 1 in range.
    if (buttons.size() == 2) {
        buttons[0]->setProperty("dlg_item_id", 3228);
        buttons[1]->setProperty("dlg_item_id", 3229);
    }
    setFixedHeight(dialog_units_to_pixels_y(this, 60));
    keep_panel_fitted_to_host(*this, 12, 3218);
    follow_window_enable();
}

bool dt8_to_dt6_out_mode_panel::store_to_settings(int context)
{
    // The base class's store is used as soon as one checked button is found. Without one there is
    // no choice for it to store, so the loop runs out and the value 0 is written directly.
    for (const QRadioButton* b : buttons)
        if (b->isChecked()) return radio_cell_panel::store_to_settings(context);
    return store_cell(get_device_settings(), dt8_to_dt6::out_mode_cell, 0);
}

// ---------------------------------------------------------------- ping

dt8_to_dt6_ping_enable_panel::dt8_to_dt6_ping_enable_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {609, 326, 13, panel_face, panel_points});
    auto* layout = new QHBoxLayout(this);
    ping = new QCheckBox(QString::fromUtf8("Ping für Single-Master aktivieren – PING-Befehl alle 10 Minuten senden"), this);
    ping->setProperty("dlg_item_id", 3225);
    layout->addWidget(ping);
    // Qt emits clicked for a user's action but not for setChecked, so load_from_settings can set
    // the box without marking the page modified.
    connect(ping, &QCheckBox::clicked, this, [this] { notify_modified(); });
    follow_window_enable();
    // The whole host width, 20 dialog units high.
    setFixedHeight(dialog_units_to_pixels_y(this, 20));
    keep_panel_fitted_to_host(*this, 12);
}

void dt8_to_dt6_ping_enable_panel::load_from_settings(int)
{
    // Just the value 1 ticks the box; an empty cell or a value such as 2 shows as off.
    const std::optional<uint8_t> v = cell_of(get_device_settings(), dt8_to_dt6::ping_cell);
    ping->setChecked(v && *v == 1);
}

bool dt8_to_dt6_ping_enable_panel::store_to_settings(int)
{
    // Writes in both states, so a cell that was empty or held some other value becomes a definite
    // 0 or 1 once the panel is stored.
    return store_cell(get_device_settings(), dt8_to_dt6::ping_cell, ping->isChecked() ? 1 : 0);
}

void dt8_to_dt6_ping_enable_panel::disable_controls() { ping->setEnabled(false); }
void dt8_to_dt6_ping_enable_panel::enable_controls() { ping->setEnabled(true); }

// ---------------------------------------------------------------- DAP cycle

dt8_to_dt6_dap_cycle_panel::dt8_to_dt6_dap_cycle_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {608, 194, 13, panel_face, panel_points});
    auto* layout = new QHBoxLayout(this);
    follow_window_enable();
    enabled = new QCheckBox(this);
    label = new QLabel(QStringLiteral("Zykluszeit [Sekunden]"), this);
    // A QLabel has no click signal, so the panel watches the label's events and handles the mouse
    // release in eventFilter.
    label->installEventFilter(this);
    seconds = new QLineEdit(this);
    seconds->setAlignment(Qt::AlignRight);
    enabled->setProperty("dlg_item_id", 3226);
    label->setProperty("dlg_item_id", 3227);
    seconds->setProperty("dlg_item_id", 3223);
    // The label 5 dialog units in with the box directly left of it (the box
    // never pushed out of the panel), the edit 2 pixels after the label.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // If 5 dialog units come to 9 pixels and the box is 16 wide, the difference of -7 becomes 0:
    // the box then starts at the panel's edge and the label moves right instead.
    layout->addSpacing(std::max(0, dialog_units_to_pixels_x(this, 5) - enabled->sizeHint().width()));
    layout->addWidget(enabled);
    layout->addWidget(label, 3);
    layout->addSpacing(2);
    // Label, edit and the free space behind them have the stretch factors 3, 1 and 1; the hint
    // added later has 0 and keeps to its own width.
    layout->addWidget(seconds, 1);
    layout->addStretch(1);
    // At the right edge, vertically centred.
    hint = new text_hint_pic(page_text(1652, L"Die Ansteuerung der DT6 Ger\u00e4te f\u00fcr Farbtemperatur erfolgt mittels Licht "
                                             L"Level (DAP) Befehlen. Der Parameter gibt an nach welcher Zeit die letzten "
                                             L"DAP-Befehle erneut gesendet werden, wenn diese nicht ver\u00e4ndert wurden. "
                                             L"Einstellbar 1-255 Sekunden."),
                             page_text(1653, L"/s26/bDAP Zykluszeit////"), 21, QSize(-1, -1), this);
    hint->setProperty("dlg_item_id", 5018);
    show_information_icon(*hint);
    layout->addWidget(hint, 0, Qt::AlignVCenter | Qt::AlignRight);
    connect(enabled, &QCheckBox::clicked, this, [this] { box_clicked(); });
    // Unlike clicked, textChanged is also emitted when the program calls setText, hence the
    // loading_ test.
    connect(seconds, &QLineEdit::textChanged, this, [this] {
        if (!loading_) notify_modified();
    });
    // Half the host width, 20 dialog units high.
    setFixedHeight(dialog_units_to_pixels_y(this, 20));
    // The other panels here pass 12 for the full host width, so 6 gives half of it.
    keep_panel_fitted_to_host(*this, 6);
}

bool dt8_to_dt6_dap_cycle_panel::eventFilter(QObject* watched, QEvent* event)
{
    // An event filter sees the release before the label does, even while the label is disabled, so
    // the enabled state has to be tested here. Without it a locked panel could still be toggled
    // through its label.
    if (watched == label && event->type() == QEvent::MouseButtonRelease && label->isEnabled()) {
        label_clicked();
        return true;
    }
    return default_panel::eventFilter(watched, event);
}

void dt8_to_dt6_dap_cycle_panel::label_clicked()
{
    // setChecked emits no clicked signal, so box_clicked has to be called by hand; the
    // modification is thus reported once, not twice.
    enabled->setChecked(!enabled->isChecked());
    box_clicked();
}

void dt8_to_dt6_dap_cycle_panel::box_clicked()
{
    const bool on = enabled->isChecked();
    // Enabling comes first because a disabled edit cannot take the focus. Selecting the text lets
    // the next key replace the old number. Switching off leaves the text in place, so a number
    // typed earlier is back when the box is ticked again.
    seconds->setEnabled(on);
    if (on) {
        seconds->selectAll();
        seconds->setFocus();
    }
    notify_modified();
}

void dt8_to_dt6_dap_cycle_panel::load_from_settings(int)
{
    const std::optional<uint8_t> v = cell_of(get_device_settings(), dt8_to_dt6::dap_cycle_cell);
    // Covers the setText below, whose textChanged would otherwise report the freshly loaded panel
    // as modified.
    loading_ = true;
    enabled->setChecked(v && *v != 0);
    // 0 means off and is shown as an unticked box with an empty edit, not as the digit 0; a cell
    // of 30 gives a ticked box and "30".
    seconds->setText(v && *v != 0 ? QString::number(*v) : QString());
    seconds->setEnabled(enabled->isChecked());
    loading_ = false;
}

bool dt8_to_dt6_dap_cycle_panel::store_to_settings(int)
{
    // Stays 0, the value for off, when the box is not ticked; whatever text is left in the
    // disabled edit is then not looked at, so it cannot make the store fail.
    int value = 0;
    if (enabled->isChecked()) {
        // A decimal number with an optional leading '-' and nothing else.
        const std::optional<int32_t> typed = parse_wstring_int(seconds->text().toStdWString());
        // Empty text with the box ticked ends here as well. Both error paths return before
        // store_cell, so the cell keeps its former value.
        if (!typed) {
            if (parent_page) parent_page->add_store_error(L"Invalid value for DAP cycle time value");
            return false;
        }
        // Has to precede the cast to a byte: 256 would turn into 0 and switch the repetition off,
        // and 300 into 44. A typed 0 is refused too, since off is expressed by the box.
        if (*typed < 1 || *typed > 255) {
            if (parent_page) parent_page->add_store_error(L"DAP cycle time value must be between 1 and 255");
            return false;
        }
        value = *typed;
    }
    return store_cell(get_device_settings(), dt8_to_dt6::dap_cycle_cell, static_cast<uint8_t>(value));
}

void dt8_to_dt6_dap_cycle_panel::disable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(enabled), static_cast<QWidget*>(seconds)})
        w->setEnabled(false);
}

void dt8_to_dt6_dap_cycle_panel::enable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(enabled), static_cast<QWidget*>(seconds)})
        w->setEnabled(true);
    // Narrows the general enabling above: with the box off the edit has to stay locked, just as
    // box_clicked and load_from_settings leave it.
    seconds->setEnabled(enabled->isChecked());
}

// ---------------------------------------------------------------- modular panel

dali2_dt8_to_dt6_qx_ext_panel::dali2_dt8_to_dt6_qx_ext_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {491, 414, 128, panel_face, panel_points});
    subpage_id = subpage;
}

void dali2_dt8_to_dt6_qx_ext_panel::get_panel_list(std::vector<panel_entry>& list)
{
    // The colour-temperature step and the broadcast option belong to other
    // page families; listed once their libraries registered them.
    if (has_factory(tc_step_panel_id)) list.push_back({tc_step_panel_id, 1});
    // This panel, the output mode and the ping are listed without a factory test because
    // register_dt8_to_dt6_panels enters them together with this sub-page.
    list.push_back({dt8_to_dt6_dap_cycle_panel::panel_id, 0x8002});
    list.push_back({out_mode_panel_id, 3});
    if (has_factory(broadcast_option_panel_id)) list.push_back({broadcast_option_panel_id, 6});
    list.push_back({dt8_to_dt6_ping_enable_panel::panel_id, 7});
}

void dali2_dt8_to_dt6_qx_ext_panel::child_created(int id, DeviceSubpageInterface& child)
{
    if (id != broadcast_option_panel_id) return;
    // A child of another class under this id keeps its own wording; the cast gives null and
    // nothing is changed.
    auto* shared = dynamic_cast<host_worded_panel*>(&child);
    if (!shared) return;
    constexpr int full_width = 12;
    shared->set_caption(page_text(1813, L"Broadcast Arc und Konfig. Befehle ignorieren"), full_width);
    shared->set_hint(page_text(1655, L"/s26/bBroadcast Arc und Konfig. Befehle ignorieren////"),
                     page_text(1654, L"Alle Licht Level (Arc / DAP), DT8 und Konfigurations-Befehle, die Broadcast "
                                     L"gesendet werden, werden ignoriert. Nur Befehle an Einzeladresse und Gruppen "
                                     L"werden verarbeitet."),
                     3.2f);
}

void register_dt8_to_dt6_panels()
{
    // The new panel takes its page from the modular panel and has that panel as its parent widget;
    // without a modular panel there is neither, so the factory gives null.
    register_panel_factory(out_mode_panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        if (!m) return nullptr;
        return new dt8_to_dt6_out_mode_panel(m->parent_page, m);
    });
    panel_variant<dt8_to_dt6_ping_enable_panel, dt8_to_dt6_ping_enable_panel::panel_id>::register_factory();
    panel_variant<dt8_to_dt6_dap_cycle_panel, dt8_to_dt6_dap_cycle_panel::panel_id>::register_factory();
    // The shared panels are looked up when the list is asked for, not here, so they may be
    // registered after this call as long as that is before the sub-page builds its list.
    modular_subpage_interface<dali2_dt8_to_dt6_qx_ext_panel, dali2_dt8_to_dt6_qx_ext_panel::subpage>::register_factory();
}
