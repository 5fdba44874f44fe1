/*
 * Shows and edits a Zephal bridge's working mode, query forwarding, radio frequency and range. The
 * mode panel displays the mode and opens a dialog that writes a new one straight to the device,
 * after which the page rebuilds its device tree. The other three panels share one base with a pair
 * of radio buttons: loading turns a settings value into a choice, and storing puts the choice back
 * into the settings without any bus traffic here. Throughout, index 0 is the first radio, 1 the
 * second and -1 no choice.
 */
#include "configurator/pages/zephal/zephal_bridge_panels.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/ui/dialog_template.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/zephal_bridge_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/zephal/zephal_bridge_banks.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"

using namespace zephal_banks;

namespace {

QString q(const std::wstring& text) { return QString::fromStdWString(text); }
// The language is read from the settings at each call, so a text fetched later follows a change of
// language, while captions set in a constructor keep the old one.
std::wstring localized(uint16_t id) { return get_localized_text(id, settings().language_id); }

// Gives null both for null settings and for settings of another device type, so one test of the
// result covers the two cases.
Zephal2Bridge_DeviceSettings* bridge_of(BaseDeviceSettings* s) { return dynamic_cast<Zephal2Bridge_DeviceSettings*>(s); }

// Bank 7 of bridge settings; null for other settings or without the bank.
DALI2MemoryBank* mode_bank_of(BaseDeviceSettings* s)
{
    // The presence of the bank is tested before it is fetched. The result points at the bank
    // inside the settings, so it must not be kept longer than they live.
    Zephal2Bridge_DeviceSettings* b = bridge_of(s);
    return b && b->has_memory_bank(mode) ? &b->get_memory_bank(mode) : nullptr;
}

// Hands the keyboard focus on before the widget is disabled, as a disabled widget cannot use it.
// Qt's focus chain is a ring, so the next widget is never null. When several widgets are disabled
// in turn, the focus may land on the next of them and is then handed on again by its own call.
void leave_focus(QWidget* w)
{
    if (w->hasFocus()) w->nextInFocusChain()->setFocus();
    w->setEnabled(false);
}

}  // namespace

// ---- radio_pair ----

radio_pair::radio_pair(QRadioButton* first, QRadioButton* second) : buttons{first, second}
{
    // One exclusive group: a click on the chosen radio keeps it chosen, as
    // radio buttons do. Only select(-1) clears the pair.
    group_.setExclusive(true);
    // The group only links the buttons for exclusivity; it does not own them, so they still die
    // with their parent widget.
    for (QRadioButton* b : buttons) group_.addButton(b);
}

// Since the group is exclusive, at most one button is checked and the order of the tests does not
// matter; -1 means that neither is.
int radio_pair::selected() const
{
    if (buttons[0]->isChecked()) return 0;
    if (buttons[1]->isChecked()) return 1;
    return -1;
}

// Checks one radio or, for an index other than 0 and 1, clears both.
void radio_pair::select(int index)
{
    // Filling the pair by program must not look like a change, so no toggled signal leaves the
    // buttons. Qt's exclusive group does not work through these signals: checking one button still
    // unchecks the other.
    const QSignalBlocker quiet0(buttons[0]), quiet1(buttons[1]);
    if (index == 0 || index == 1) {
        buttons[index]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; no choice needs it open
    // for the moment of the clearing.
    group_.setExclusive(false);
    for (QRadioButton* b : buttons) b->setChecked(false);
    // Exclusivity has to come back before the user can click again, or both radios could be
    // checked at once.
    group_.setExclusive(true);
}

// ---- mode change dialog ----

Zephal2Bridge_mode_change_dialog::Zephal2Bridge_mode_change_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    apply_dialog_template(this, {587, 0, 0, nullptr, 0});
    setWindowTitle(QStringLiteral("Zephal-2 Bridge working mode change"));
    // apply() sends its questions and messages through this callable and acts on the returned
    // button. A replacement has to return IDYES for the release of paired slaves to go ahead.
    ask = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Please select working mode"), this);
    box->setProperty("dlg_item_id", 3221);
    auto* rows = new QVBoxLayout(box);
    master_radio = new QRadioButton(QStringLiteral("Master mode"), box);
    slave_radio = new QRadioButton(QStringLiteral("Slave mode"), box);
    master_hint = new enh_text_hint_pic(page_text(1571, L"Ein Master gehört an den DALI-Bus, mit dem das Programm "
                                                        L"verbunden ist, und führt die Liste der Slave-Geräte."),
                                        page_text(1570, L"/s26/bMaster mode////"), 21, 1.618034f, box);
    slave_hint = new enh_text_hint_pic(page_text(1575, L"Ein Slave sitzt an einem Unterbus und ist per Funk mit seinem "
                                                       L"Master verbunden."),
                                       page_text(1572, L"/s26/bSlave mode////"), 21, 1.618034f, box);
    master_radio->setProperty("dlg_item_id", 1497);
    slave_radio->setProperty("dlg_item_id", 1499);
    master_hint->setProperty("dlg_item_id", 3057);
    slave_hint->setProperty("dlg_item_id", 3058);
    for (auto [radio, hint] : {std::pair{master_radio, master_hint}, std::pair{slave_radio, slave_hint}}) {
        show_information_icon(*hint);
        auto* row = new QHBoxLayout;
        row->addWidget(radio, 1);
        row->addWidget(hint, 0, Qt::AlignVCenter);
        rows->addLayout(row);
    }
    outer->addWidget(box);
    auto* buttons = new QHBoxLayout;
    apply_button = new QPushButton(QStringLiteral("Übernehmen"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    apply_button->setProperty("dlg_item_id", 2871);
    cancel->setProperty("dlg_item_id", 2);
    buttons->addStretch(1);
    buttons->addWidget(apply_button);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // The order fixes the meaning of the index in apply(): 0 is master, 1 is slave. The radios
    // must exist by now, as the pair takes their pointers.
    modes_ = std::make_unique<radio_pair>(master_radio, slave_radio);
    // The dialog closes as accepted only when the device took the new mode. After any refusal or
    // failure it stays open with the choice kept, so the user can try again or cancel.
    connect(apply_button, &QPushButton::clicked, this, [this] {
        if (apply()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // A mode is preselected only if cell 3 has a value. Otherwise both radios stay clear, and
    // apply() stops at its first check until the user picks one.
    if (device_)
        if (DALI2MemoryBank* bank = mode_bank_of(device_->settings.get()); bank && (*bank)[3].has_value())
            modes_->select(Zephal2Bridge_mode_bank(*bank).is_slave() ? 1 : 0);
}

// Changes the mode in a fixed order: check the choice, settle the present pairing, write the
// device, then bring the settings into line. Returns true only after a successful write.
bool Zephal2Bridge_mode_change_dialog::apply()
{
    const int choice = modes_->selected();
    if (choice < 0) {
        ask(localized(81), MB_OK);
        return false;
    }
    if (!device_) return false;
    // Holding the pointer keeps this settings object alive while the modal dialogs below run their
    // event loops; the bridge pointer taken from it depends on that.
    const auto held = device_->settings;  // the device's own settings, not the page's copy
    Zephal2Bridge_DeviceSettings* settings = bridge_of(held.get());
    if (!settings || !settings->has_memory_bank(mode)) {
        ask(L"Mode change failed", MB_OK | MB_ICONERROR);
        return false;
    }
    const bool to_slave = choice == 1;
    const Zephal2Bridge_mode_bank current(settings->find_bank(mode));

    // Only a master that is to become a slave has paired devices to release. A count that was not
    // read counts as 0, so no question is asked then.
    if (current.is_master() && to_slave && settings->has_memory_bank(pairing)) {
        const unsigned count = Zephal2Bridge_pairing_devices_bank(settings->find_bank(pairing)).get_count().value_or(0);
        if (count > 0) {
            // One device gets text 83 as it stands; with a count of 3, text 82 is formatted with
            // 3. The format string is known only at run time, so a placeholder that does not fit
            // the number throws instead of failing to compile.
            const std::wstring question =
                count == 1 ? localized(83) : fmt::format(fmt::runtime(localized(82)), count);
            if (ask(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
            // Stays empty until the write has run, so an action that never got that far counts as
            // a failure below. The release itself is the writing of an empty pairing list.
            std::optional<bool> unbound;
            const bus_action_end end = run_bus_action_with_progress(
                this, L"Geräte werden freigegeben…", bus_action::on(*device_, "Zephal Bridge mode change"),
                [&](bus_action_progress&) { unbound = Zephal2BridgeIO::write_paired_devices(*device_, {}); });
            // A busy bus ends the attempt without a message from here; the mode has not been
            // touched, neither on the device nor in the settings.
            if (end == bus_action_end::busy) return false;
            // Two things must hold: the action ran to its end, and the write inside it reported
            // success. Being done alone says nothing about the write.
            if (end != bus_action_end::done || !unbound.value_or(false)) {
                ask(localized(84), MB_OK | MB_ICONERROR);
                return false;
            }
        }
    }
    // A slave that is still bound is turned away without a choice to go on: it has to be unbound
    // first. A bound flag that was not read counts as not bound.
    if (current.is_slave() && !to_slave && settings->has_memory_bank(slave_info) &&
        Zephal2Bridge_slave_info_bank(settings->find_bank(slave_info)).get_bound_flag().value_or(0) != 0) {
        ask(localized(88), MB_OK | MB_ICONWARNING);
        return false;
    }

    // The cell's value runs opposite to the radio's index: choice 0 (master) writes 1, and choice
    // 1 (slave) writes 0.
    const uint8_t new_mode = to_slave ? 0 : 1;
    std::vector<bank_cell_value> cells{{mode, 3, new_mode}};
    // On a type 453 bridge the count in cell 3 of the pairing bank is set to 0 in the same write,
    // so a new slave does not keep a master's count.
    if (to_slave && device_->is_type_453_bridge()) cells.push_back({pairing, 3, 0});
    std::optional<bool> written;
    // Tested before the progress dialog and before the settings are changed, so a device without a
    // network leaves both as they were.
    if (device_->get_network() == nullptr) {
        ask(L"Mode change failed", MB_OK | MB_ICONERROR);
        return false;
    }
    // A bridge without a short address is not written: the frames would
    // reach every control device of the bus.
    const bool addressed = device_->short_address < 64;
    // The writes and the save of the persistent variables run on a worker
    // under the bus's token behind a modal progress dialog: the window stays
    // live, and no other sequence's frames fall between these.
    bus_action_end end = bus_action_end::done;
    if (addressed) {
        end = run_bus_action_with_progress(
            this, L"Der Modus wird geändert…", bus_action::on(*device_, "Zephal Bridge mode change"),
            [&](bus_action_progress&) {
                // The session lives until the end of this lambda, so it is also closed on the
                // worker, after the write and as part of the same bus action.
                device_io_session session(device_, true, true);
                written = write_dali24_memory_cells(*device_, get_dali_address_byte(*device_), cells);
            });
        // Busy means that nothing was tried, so this return has to stay ahead of the assignment to
        // the settings below.
        if (end == bus_action_end::busy) return false;
    }
    // The chosen mode stands in the settings once the write was tried, also
    // when it failed: a later Write of the bridge sends it again. A bridge
    // that was not written keeps its mode in the settings, as the device
    // still has it.
    if (addressed) settings->get_memory_bank(mode)[3] = new_mode;
    // A bridge without a short address ends here too: the end is still done, but written was never
    // set and so counts as false. The user gets the failure message, and the settings keep the old
    // mode.
    if (end != bus_action_end::done || !written.value_or(false)) {
        ask(L"Mode change failed", MB_OK | MB_ICONERROR);
        return false;
    }
    if (settings->has_memory_bank(pairing)) settings->get_memory_bank(pairing)[3].reset();  // read the count again
    // The children are the slaves known to a master. They have to be gone before the dialog is
    // accepted, because change() then rebuilds the device tree.
    if (to_slave) device_->clear_children();
    return true;
}

// ---- mode panel ----

zephal2_bridge_mode_panel::zephal2_bridge_mode_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {492, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(q(page_text(1566, L"Working Mode")), this);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    mode_text = new QLabel(box);
    mode_text->setObjectName(QStringLiteral("bridge_mode_text"));
    change_button = new QPushButton(QStringLiteral("Ändern…"), box);
    box->setProperty("dlg_item_id", 1961);
    mode_text->setProperty("dlg_item_id", 2165);
    change_button->setProperty("dlg_item_id", 2164);
    row->addWidget(mode_text, 1);
    row->addWidget(change_button);
    info_marker = new enh_text_hint_pic(std::wstring(), std::wstring(), 21, 1.618034f, box);
    show_information_icon(*info_marker);
    info_marker->setProperty("dlg_item_id", 2857);
    row->addWidget(info_marker);
    info_marker->hide();
    connect(change_button, &QPushButton::clicked, this, [this] { change(); });
    adjustSize();
    // Half the room its host gives, also after the host is resized.
    keep_panel_fitted_to_host(*this, 6);
}

// Shows the mode from the page's settings. Without the mode bank the text is emptied and the whole
// panel switched off, so the change dialog cannot be opened from it.
void zephal2_bridge_mode_panel::load_from_settings(int)
{
    DALI2MemoryBank* bank = mode_bank_of(get_device_settings());
    if (!bank) {
        mode_text->clear();
        disable_controls();
        setEnabled(false);
        return;
    }
    // Both calls are needed: Qt keeps a child that was disabled by itself disabled, even when its
    // parent is enabled again.
    setEnabled(true);
    enable_controls();
    // Master and slave can both be false, for which the text falls through to "Unknown".
    const Zephal2Bridge_mode_bank mode_bank(*bank);
    mode_text->setText(mode_bank.is_master() ? QStringLiteral("Master")
                       : mode_bank.is_slave() ? QStringLiteral("Slave")
                                              : QStringLiteral("Unknown"));
}

void zephal2_bridge_mode_panel::disable_controls()
{
    leave_focus(mode_text);
    leave_focus(change_button);
    leave_focus(info_marker);
}

void zephal2_bridge_mode_panel::enable_controls()
{
    mode_text->setEnabled(true);
    change_button->setEnabled(true);
    info_marker->setEnabled(true);
}

// Runs the dialog on the device itself and refreshes the page only if the mode was really changed.
// The local pointer keeps the device alive while the dialog is open.
void zephal2_bridge_mode_panel::change()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    Zephal2Bridge_mode_change_dialog dialog(device, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (parent_page) {
        // The tree comes first, so that the refresh posted after it finds the new set of devices.
        parent_page->rebuild_device_tree(0);
        parent_page->post_view_refresh();
    }
}

// ---- radio panels ----

zephal_radio_panel::zephal_radio_panel(CommonDeviceMainPage* page, QWidget* parent, const std::wstring& caption,
                                       const std::wstring& first, const std::wstring& second)
    : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(q(caption), this);
    outer->addWidget(box);
    auto* rows = new QVBoxLayout(box);
    auto* a = new QRadioButton(q(first), box);
    auto* b = new QRadioButton(q(second), box);
    a->setObjectName(QStringLiteral("radio_5001"));
    b->setObjectName(QStringLiteral("radio_5002"));
    // The frequency and range panels' ids; the query panel gives its own.
    box->setProperty("dlg_item_id", 1602);
    a->setProperty("dlg_item_id", 5001);
    b->setProperty("dlg_item_id", 5002);
    rows->addWidget(a);
    rows->addWidget(b);
    // The first caption gets index 0 and the second 1; the load and store of each derived panel
    // rely on this order.
    radios = std::make_unique<radio_pair>(a, b);
    // A choice of the user changes the page, the forwarding panel's too:
    // unmarked, leaving the page would drop that choice without the
    // question whether to write it.
    for (QRadioButton* r : {a, b})
        connect(r, &QRadioButton::clicked, this, [this] { notify_modified(); });
    // Runs before the body of a derived constructor, so widgets added there are not yet part of
    // this size. The query panel therefore asks for its own fitting once its hints exist.
    OnInitDialog();
}

void zephal_radio_panel::OnInitDialog()
{
    adjustSize();
    // The frequency and range panels take half the host's room; the query
    // panel widens itself to all of it.
    keep_panel_fitted_to_host(*this, 6);
}

void zephal_radio_panel::disable_controls()
{
    for (QRadioButton* r : radios->buttons) leave_focus(r);
}

void zephal_radio_panel::enable_controls()
{
    for (QRadioButton* r : radios->buttons) r->setEnabled(true);
}

zephal2_bridge_query_mode_panel::zephal2_bridge_query_mode_panel(CommonDeviceMainPage* page, QWidget* parent)
    : zephal_radio_panel(page, parent, page_text(1688, L"DALI-Queries"),
                         page_text(1689, L"DALI-Queries an Slave Geräte weiterleiten"),
                         page_text(1690, L"DALI-Queries nicht an Slave Geräte weiterleiten (DALI+ kompatibel)"))
{
    apply_dialog_template(this, {548, 0, 0, nullptr, 0});
    hint = new enh_text_hint_pic(page_text(1691, L"Ob der Master DALI-Abfragen an die Busse seiner Slaves weitergibt."),
                                 page_text(1692, L"/s26/bDALI-Queries////"), 21, 1.618034f, box);
    show_information_icon(*hint);
    // Replaces the ids that the base constructor has just given to the box and the two radios.
    box->setProperty("dlg_item_id", 1507);
    radios->buttons[0]->setProperty("dlg_item_id", 1497);
    radios->buttons[1]->setProperty("dlg_item_id", 1499);
    hint->setProperty("dlg_item_id", 3057);
    // Index 0 puts the hint above the radios. The cast relies on the base having given the box a
    // vertical layout; with another kind the hint would be left out of the layout.
    if (auto* rows = qobject_cast<QVBoxLayout*>(box->layout())) rows->insertWidget(0, hint, 0, Qt::AlignTop | Qt::AlignRight);
    second_marker = new enh_text_hint_pic(std::wstring(), std::wstring(), 21, 1.618034f, box);
    second_marker->setProperty("dlg_item_id", 3058);
    second_marker->hide();
    keep_panel_fitted_to_host(*this, 12);
    // The two radios are not switched with the page's other controls (its
    // disable and enable do nothing): the page's reads and writes run behind
    // a modal progress dialog, so no choice can be made while they run.
}

// An operating mode of 0x80 selects forwarding, and any other value selects the second radio.
// Without a valid adapter or a known mode both stay clear.
void zephal2_bridge_query_mode_panel::load_from_settings(int)
{
    const dali_operating_mode_adapter adapter(get_device_settings());
    if (adapter.is_valid() && adapter.has_operating_mode())
        radios->select(adapter.get_operating_mode() == 0x80 ? 0 : 1);
    else
        radios->select(-1);
}

// Writes 0x80 for the first radio and 0x00 for the second, which a later load maps back to the
// same radios. With no choice made it returns false and leaves the settings alone.
bool zephal2_bridge_query_mode_panel::store_to_settings(int)
{
    dali_operating_mode_adapter adapter(get_device_settings());
    const int choice = radios->selected();
    if (choice < 0 || !adapter.is_valid()) return false;
    adapter.set_operating_mode(choice == 0 ? uint8_t{0x80} : uint8_t{0x00});
    return true;
}

lora_freq_panel::lora_freq_panel(CommonDeviceMainPage* page, QWidget* parent)
    : zephal_radio_panel(page, parent, localized(327), localized(325), localized(326))
{
    apply_dialog_template(this, {526, 0, 0, nullptr, 0});
}

// A missing frequency clears and disables the radios. A frequency that is neither of the two known
// ones also clears them but leaves them enabled, so the user can still choose one.
void lora_freq_panel::load_from_settings(int)
{
    DALI2MemoryBank* bank = mode_bank_of(get_device_settings());
    const std::optional<uint32_t> hz = bank ? Zephal2Bridge_mode_bank(*bank).get_frequency() : std::nullopt;
    if (!hz) {
        radios->select(-1);
        disable_controls();
        return;
    }
    enable_controls();
    radios->select(*hz == europe_frequency ? 0 : *hz == america_frequency ? 1 : -1);
}

bool lora_freq_panel::store_to_settings(int)
{
    Zephal2Bridge_DeviceSettings* s = bridge_of(get_device_settings());
    if (!s) return false;
    const int choice = radios->selected();
    if (choice < 0) return true;  // another frequency stays as it is
    // The frequency is set on a typed bank and then assigned back to the settings; the two steps
    // belong together.
    Zephal2Bridge_mode_bank bank(s->get_memory_bank(mode));
    bank.set_frequency(choice == 0 ? europe_frequency : america_frequency);
    s->get_memory_bank(mode) = bank;
    return true;
}

range_select_panel::range_select_panel(CommonDeviceMainPage* page, QWidget* parent)
    : zephal_radio_panel(page, parent, localized(328), localized(329), localized(330))
{
    apply_dialog_template(this, {526, 0, 0, nullptr, 0});
}

void range_select_panel::load_from_settings(int)
{
    DALI2MemoryBank* bank = mode_bank_of(get_device_settings());
    const std::optional<uint8_t> cell = bank ? Zephal2Bridge_mode_bank(*bank).get_range_switch() : std::nullopt;
    if (!cell) {
        radios->select(-1);
        disable_controls();
        return;
    }
    enable_controls();
    // Only 1 selects the first radio; any other value, 0 included, selects the second.
    radios->select(*cell == 1 ? 0 : 1);
}

bool range_select_panel::store_to_settings(int)
{
    Zephal2Bridge_DeviceSettings* s = bridge_of(get_device_settings());
    const int choice = radios->selected();
    // Unlike the frequency panel, no choice counts as not stored here. That is the state a load
    // leaves behind when the range cell has no value.
    if (!s || choice < 0) return false;
    // Writes straight into the settings' bank: index 0 becomes 1 and index 1 becomes 0, the
    // reverse of the radio's index.
    s->get_memory_bank(mode)[5] = choice == 0 ? uint8_t{1} : uint8_t{0};
    return true;
}
