/*
 * Lets a user view and change the settings of DALI-1 push-button, switch, sequencer and 100K input
 * modules, one tab for the general values and one for each input or sequence. A read fills the
 * device's settings with raw lists, the shown panel turns a list into controls through a parameter
 * block, and a store turns the controls back into bytes of the edit copy, which the write then
 * sends. The tab state current_list steers this: -1 stands for the general tab, 0 and up for the
 * list being shown, read and written. On a gateway line a button may instead be stored as a
 * trigger whose commands live in the gateway; the store leaves that order in crossline_pending and
 * crossline_target for the write that follows. Firmware limits asked through control_supported
 * decide which controls are shown, read and sent, so the version has to be known before the lists
 * are built.
 */
#include "configurator/pages/sensor_input/switch/switch_page.h"


#include <cmath>
#include <QEvent>

#include <QButtonGroup>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

#include "common/protocol/result_codes.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/bus/bus_results.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/gateways/hollin_io.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/gateways/pages/hollin_commands_panel.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/identification/identification.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/control/switch_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/model/frames.h"
#include "configurator/pages/device_info/factory_config.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/sensor_input/shared/korrel_rows.h"
#include "configurator/pages/sensor_input/shared/sensor_command.h"
#include "configurator/products/features.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/controls.h"

namespace {

using S = DALISwitch_DeviceSettings;

// The address moves to bits 1 to 6 and the set low bit marks a command frame instead of a direct
// level: address 5 gives 5 * 2 + 1 = 11 (0x0B). The mask folds 64 back onto address 0, so a caller
// has to check the range beforehand. read_general undoes this with a shift and the same mask.
constexpr uint8_t address_byte(int a) { return static_cast<uint8_t>((a & 0x3F) * 2 + 1); }

// A Korrel query or command to the device itself (placeholders 0xFB).
int korrel_send(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr, bool answer)
{
    // The opcode fills the low byte of the frame, so query 228 (0xE4) goes out as 0xFBFBE4. An
    // empty dtr leaves the frame without a data byte. The raw result is handed back: query() takes
    // 0 to 255 as an answer, while korrel_command() leaves the judgement to send_succeeded.
    dali25_bit_frame frame;
    frame.set_frame(0xFBFB00u | opcode);
    frame.dtr = dtr;
    frame.answer_required = answer ? 1 : 0;
    return device.send_frame(frame);
}

// A Korrel command the module takes without answer: sent when the interface
// reports it sent or unanswered; any other result is a failed send.
bool korrel_command(CDALIDevice& device, uint8_t opcode, uint8_t dtr)
{
    // The last argument follows the frame, which asks for no answer. A true result therefore shows
    // that the frame went out, not that a module took it; where that matters, as when the address
    // is switched off, the value is queried afterwards.
    return send_succeeded(korrel_send(device, opcode, dtr, false), false);
}

// Gives the answer byte of a query, or nothing when the result lies outside 0 to 255, which covers
// the negative bus results. An answer of 0 is a real value, so callers test the optional itself
// and not the number in it.
std::optional<uint8_t> query(CDALIDevice& device, uint8_t opcode)
{
    // No data byte goes with a query, and the answer is asked for explicitly; without that the
    // result could not be told from a plain send.
    const int a = korrel_send(device, opcode, std::nullopt, true);
    if (a < 0 || a > 0xFF) return std::nullopt;
    return static_cast<uint8_t>(a);
}

// The functions of the button combo, in its order.
constexpr int button_functions[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12};
// Runs parallel to button_functions: functions() pairs the two by position and loops over the
// length of the code table. A code added there needs its text at the same place here, or the pairs
// shift and the last one is read past the end of this table. The code is not the position: 9
// stands at position 7.
const wchar_t* const button_function_texts[] = {
    L"BF0 - keine Funktion",
    L"BF1 - Taster:  sendet CmdX",
    L"BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck",
    L"BF3 - Taster:  CmdX, dann CmdY mit Wiederh. bei langem Tastendruck",
    L"BF4 - Toggletaster:  CmdX/CmdY wechselt bei jedem Tastendruck",
    L"BF5 - Wechseltaster:  CmdX/CmdY in Abh. von Beleuchtungszustand",
    L"BF6 - Dimmtaster:  CmdX/CmdY/UP/DOWN in Abh. von Beleuchtungszustand",
    L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY",
    L"BF10 - Taster:  CmdX für kurzen, CmdY mit Wiederh. bei langem Tastendruck",
    L"BF11 - Taster mit Wiederholung: sendet CmdX, wiederholt CmdY",
    L"BF12 - Taster:   CmdX, CmdY nach kurzer druck, wiederholt CmdX",
};

// Lists the command codes in the order the combos show them, ended by -1. The command group counts
// on exactly one terminator at the end, since it finds the macro entries at the list's size minus
// one. Without code 10 there are 28 codes and a list of 29, so macro entry 1 sits at combo index
// 28; with code 10 it sits at 29.
std::vector<int> button_codes(bool with_last_active)
{
    // Starting with 32 makes this list differ from light_codes(), and the command group compares
    // the two to choose its way of turning an index into a code. The lists may therefore not be
    // made equal without checking that choice.
    std::vector<int> c{32, 999, 997, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    if (with_last_active) c.push_back(10);
    for (int k = 16; k <= 31; ++k) c.push_back(k);
    c.push_back(-1);
    return c;
}

}  // namespace

// ---- general ----

DALISwitchGeneralPage::DALISwitchGeneralPage(DALISwitchProperties* h)
    : default_panel(h, h->panel_area()), host(h)
{
    setObjectName("DALISwitchGeneralPage");
    apply_dialog_template(this, {227});
    auto* column = new QVBoxLayout(this);
    // The first group shown starts 10 from the top, each further one 10
    // below the one before (hidden groups take no room).
    {
        const QMargins m = column->contentsMargins();
        column->setContentsMargins(m.left(), 10, m.right(), m.bottom());
        column->setSpacing(10);
    }
    mode_group = new QGroupBox("Module Access Mode", this);
    auto* mg = new QGridLayout(mode_group);
    master = new QRadioButton("Master Mode", mode_group);
    event_message = new QRadioButton("Event Message Mode", mode_group);
    slave = new QRadioButton("Slave Mode", mode_group);
    mg->addWidget(master, 0, 0);
    mg->addWidget(event_message, 1, 0);
    mg->addWidget(slave, 2, 0);
    destination_label = new QLabel("Destination Address\n(default own address)", mode_group);
    mg->addWidget(destination_label, 1, 1);
    destination = new QComboBox(mode_group);
    mg->addWidget(destination, 1, 2);
    column->addWidget(mode_group);
    address_group = new QGroupBox("DALI Address", this);
    auto* ag = new QGridLayout(address_group);
    address_enable = new QRadioButton("Enable", address_group);
    address_disable = new QRadioButton("Disable", address_group);
    auto* buttons = new QButtonGroup(address_group);
    buttons->addButton(address_enable);
    buttons->addButton(address_disable);
    ag->addWidget(address_enable, 0, 0);
    ag->addWidget(address_disable, 0, 1);
    dali_address_label = new QLabel("DALI-Adresse:", address_group);
    ag->addWidget(dali_address_label, 1, 0);
    dali_address = new QComboBox(address_group);
    ag->addWidget(dali_address, 1, 1);
    search = new QPushButton("Search", address_group);
    ag->addWidget(search, 1, 2);
    column->addWidget(address_group);

    groups_group = new QGroupBox(" Gruppenzugehörigkeit ", this);
    auto* gg = new QGridLayout(groups_group);
    // The sixteen boxes stand in two rows of eight, so group 10 lands in row 1, column 2. A click
    // is written to the module at once through write_groups, unlike the other controls of this
    // page, which wait for a store.
    for (int g = 0; g < 16; ++g) {
        group_buttons[static_cast<size_t>(g)] = new GCheckBox(QString::number(g), groups_group);
        gg->addWidget(group_buttons[static_cast<size_t>(g)], g / 8, g % 8);
        connect(group_buttons[static_cast<size_t>(g)], &QCheckBox::clicked, this, [this] { write_groups(); });
    }
    auto* groups_note = new QLabel("* Der Sequencer kann durch OFF-Befehle an diese Gruppen gestoppt werden.", groups_group);
    gg->addWidget(groups_note, 2, 0, 1, 8);
    column->addWidget(groups_group);
    reactions_box = new QWidget(this);
    auto* rg = new QVBoxLayout(reactions_box);
    static const char* const reaction_texts[] = {"React to Off-Cmds for assigned groups", "React to On-Cmds for assigned groups",
                                                 "React to Off-Cmds for broadcast", "React to On-Cmds for broadcast"};
    // The flag set here tells store() that the boxes carry the user's choice even if the module's
    // value was never read. The clicked signal comes from the user's action and not from
    // setChecked, so loading the boxes leaves the flag alone.
    for (size_t r = 0; r < reactions.size(); ++r) {
        reactions[r] = new QCheckBox(reaction_texts[r], reactions_box);
        rg->addWidget(reactions[r]);
        connect(reactions[r], &QCheckBox::clicked, this, [this] {
            reactions_set_ = true;
            notify_modified();
        });
    }
    column->addWidget(reactions_box);
    power_group = new QGroupBox("Power up", this);
    auto* pg = new QGridLayout(power_group);
    power_up_label = new QLabel(power_group);
    pg->addWidget(power_up_label, 0, 0);
    power_up = new QComboBox(power_group);
    // The entries carry their meaning as item data, -1 for no change and 0 to 3 for the sequences.
    // Because this entry comes first, the index is one above the sequence number, so the code that
    // reads the combo has to go by the data.
    power_up->addItem("keine Änderung", -1);
    for (int q = 0; q < 4; ++q)
        power_up->addItem(QString("Start ") +
                              QString::fromStdWString(page_text(407, L"Sequenz %d")).replace("%d", QString::number(q)),
                          q);
    pg->addWidget(power_up, 0, 1, 1, 2);
    power_delay_label = new QLabel("Verzögerung:", power_group);
    pg->addWidget(power_delay_label, 1, 0);
    power_delay = new QLineEdit(power_group);
    pg->addWidget(power_delay, 1, 1);
    power_delay_range = new QLabel("[0…120sec]", power_group);
    pg->addWidget(power_delay_range, 1, 2);
    column->addWidget(power_group);
    column->addStretch(1);
    // The activated signal fires on a user's choice only, so load_sequencer can set the entry
    // without marking the value as changed. The delay edit follows the choice, since a delay means
    // something only together with a sequence.
    connect(power_up, &QComboBox::activated, this, [this] {
        update_delay_controls();
        power_up_set_ = true;
        notify_modified();
    });
    connect(power_delay, &QLineEdit::textEdited, this, [this] {
        power_up_set_ = true;
        notify_modified();
    });

    for (QRadioButton* r : {address_enable, address_disable})
        connect(r, &QRadioButton::clicked, this, [this] {
            // The address list and the search button follow the Enable button at once. The number
            // chosen stays in the combo while they are grey, so switching back on within the same
            // edit brings it back.
            enable_address_controls(address_enable->isChecked());
            notify_modified();
        });
    // Every edit is one (the mode and the lists too, so that Write is asked
    // for before the tab is left).
    for (QRadioButton* r : {master, event_message, slave})
        connect(r, &QRadioButton::clicked, this, [this] {
            // A destination belongs to the event message mode alone, so the combo opens with that
            // button and greys with the other two.
            enable_destination(event_message->isChecked());
            notify_modified();
        });
    connect(destination, &QComboBox::activated, this, [this] { notify_modified(); });
    connect(dali_address, &QComboBox::activated, this, [this] { notify_modified(); });
    connect(search, &QPushButton::clicked, this, [this] { search_free_address(); });

    const std::pair<int, QWidget*> dialog_ids[] = {
        {1507, mode_group},        {1497, master},           {1498, event_message},   {1499, slave},
        {1502, destination_label}, {1500, destination},      {1506, address_group},   {1503, address_enable},
        {1504, address_disable},   {1218, dali_address_label}, {1496, dali_address},  {1501, search},
        {1000, groups_group},      {1401, groups_note},      {1580, reactions[0]},    {1581, reactions[1]},
        {1579, reactions[2]},      {1582, reactions[3]},     {2476, power_group},     {1146, power_up_label},
        {1110, power_up},          {1126, power_delay_label}, {1231, power_delay},    {1134, power_delay_range}};
    for (const auto& [id, w] : dialog_ids) w->setProperty("dlg_item_id", id);
    // Group 0 gets the number 2040 and group 15 gets 2055, in the order of the boxes.
    for (size_t g = 0; g < group_buttons.size(); ++g) group_buttons[g]->setProperty("dlg_item_id", 2040 + static_cast<int>(g));
}

void DALISwitchGeneralPage::enable_destination(bool on)
{
    destination_label->setEnabled(on);
    destination->setEnabled(on);
}

// Splits the page by kind of module: a sequencer (variant 4) shows groups, reactions and power-up
// in place of the access mode, the other variants the reverse, and the address group stays in
// both. It runs again on each load because build_tabs may have changed the variant once the device
// was identified.
void DALISwitchGeneralPage::layout_groups()
{
    const bool sequencer = host->variant == 4;
    mode_group->setVisible(!sequencer);
    address_group->setVisible(true);
    for (QWidget* w : {static_cast<QWidget*>(groups_group), reactions_box, static_cast<QWidget*>(power_group)})
        w->setVisible(sequencer);
}

// Variant 0 has a DALI address of its own only from the firmware of control 0 on; the other
// variants have one in any case. read_address_settings and on_read_skipped use the same condition,
// so a change here has to be made there too, or the page would offer an address that is never
// read.
bool DALISwitchGeneralPage::address_usable() const { return host->variant != 0 || host->control_supported(0); }

void DALISwitchGeneralPage::enable_address_controls(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(dali_address_label), static_cast<QWidget*>(dali_address),
                       static_cast<QWidget*>(search)})
        w->setEnabled(on);
}

// Rebuilds both address lists from the network as it is now and then loads the values into them.
// Signals stay blocked while the lists are emptied and filled, and load() runs last because it can
// select only entries that exist.
void DALISwitchGeneralPage::refresh()
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    const std::shared_ptr<CDALINetwork> network = host->get_network();
    {
        const QSignalBlocker b1(dali_address), b2(destination);
        dali_address->clear();
        destination->clear();
        // The two lists are indexed differently. The module's own list leaves out addresses taken
        // by other gear, so its positions shift: with A0 taken, address 5 stands at index 4 and
        // has to be found by its data. The destination list holds all 64 addresses, so there the
        // index is the address.
        for (int a = 0; a < 64; ++a) {
            // Addresses other gear of the network answers at are not offered.
            device_ptr gear = network ? network->find_child_by_gear_address(static_cast<uint8_t>(a)) : nullptr;
            // Gear found at the address that is this very module does not count as taken;
            // otherwise the module's present address would be missing from its own list.
            if (!gear || gear == device) dali_address->addItem(QString("(A%1)").arg(a), a);
            std::wstring text;
            if (network && device)
                if (device_ptr d = network->get_immediate_sub_device_at_address(a, device->device_class))
                    d->get_display_name(text, display_part::address_only);
            // An address without a known device is still offered, under a plain (eA..) text, so
            // that the list stays complete and its index keeps matching the address.
            destination->addItem(text.empty() ? QString("(eA%1)").arg(a) : QString::fromStdWString(text), a);
        }
        // The stored event destination, also while the mode group is off:
        // the combo never shows an address the module does not hold.
        destination->setCurrentIndex(-1);
        // get_switch_settings throws when the device or its settings are gone. The combo then
        // keeps no selection, which is the state set just before.
        try {
            const S& s = host->get_switch_settings();
            if (s.destination_address < 64) destination->setCurrentIndex(s.destination_address);
        } catch (const std::runtime_error&) {
        }
    }
    // Both marks stand for edits made since the lists were last filled. Once they are cleared,
    // store() goes by what was read from the module until the user touches these controls again.
    reactions_set_ = false;
    power_up_set_ = false;
    load();
}

void DALISwitchGeneralPage::show(bool on)
{
    DeviceSubpageInterface::show(on);
    if (on) refresh();
}

// Puts the settings into the controls and decides what may be edited. Without settings it leaves
// the page as it stands. It is run after reads, after a group write and when controls are enabled
// again, so it must not mark the page as modified.
void DALISwitchGeneralPage::load()
{
    const S* s = nullptr;
    try {
        s = &host->get_switch_settings();
    } catch (const std::runtime_error&) {
        return;
    }
    // On the first call the lists are still empty, so refresh() fills them and calls back here.
    // This cannot go round twice: refresh() puts 64 entries into the destination list whatever the
    // network holds.
    if (dali_address->count() == 0 && destination->count() == 0) {
        refresh();
        return;
    }
    const QSignalBlocker b1(dali_address), b2(destination);
    layout_groups();
    load_sequencer(*s);
    const bool usable = address_usable();
    address_group->setEnabled(usable);
    if (s->dali_address_enabled) address_enable->setChecked(true);
    else address_disable->setChecked(true);
    // The number is looked up by data, as taken addresses are missing from the list. No entry is
    // selected for 255 or for an address that other gear of the network holds too.
    dali_address->setCurrentIndex(s->dali_address <= 63 ? dali_address->findData(s->dali_address) : -1);
    enable_address_controls(usable && s->dali_address_enabled);
    // The group boxes follow the address, because a module may leave its groups when its address
    // is switched off. Firmware with control 0 can have them changed either way.
    if (host->variant == 4)
        for (QCheckBox* b : group_buttons) b->setEnabled(host->control_supported(0) || (usable && s->dali_address_enabled));
    // The mode is shown as known only when general_bit is set, which read_general does after an
    // answer about the destination and on_read_skipped does with a default. Otherwise the group
    // stays grey and no button is checked.
    const bool mode = host->variant != 4 && host->is_access_mode_supported() && s->validity.test(S::general_bit);
    mode_group->setEnabled(mode);
    // An exclusive group of radio buttons refuses to uncheck its checked button. Lifting the
    // exclusion for a moment clears all three, so a mode that is unknown or unsupported does not
    // show the choice of the module before.
    for (QRadioButton* r : {master, event_message, slave}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    if (mode) {
        destination->setCurrentIndex(s->destination_address & 0x3F);
        // The module's numbers are 0 for slave, 1 for master and 2 for event messages. Any other
        // value leaves the three buttons unchecked, and store() then keeps the number as it was.
        switch (s->access_mode) {
        case 2: event_message->setChecked(true); break;
        case 1: master->setChecked(true); break;
        case 0: slave->setChecked(true); break;
        default: break;
        }
    }
    enable_destination(mode && event_message->isChecked());
}

// Fills the parts that only the sequencer module has. Each part depends on its own control number,
// and a part the firmware lacks is greyed instead of being filled with a made-up value.
void DALISwitchGeneralPage::load_sequencer(const S& s)
{
    if (host->variant != 4) return;
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    groups_group->setEnabled(true);
    const uint16_t mask = device ? device->groups : 0;
    for (size_t g = 0; g < group_buttons.size(); ++g) {
        const QSignalBlocker b(group_buttons[g]);
        // Bit g of the mask is group g, so a mask of 0x0009 checks boxes 0 and 3. write_groups
        // builds the mask the same way.
        group_buttons[g]->setChecked(mask >> g & 1);
    }
    const bool react = host->control_supported(1);
    reactions_box->setEnabled(react);
    // reaction_bits gives the bit of each box, since the order of the boxes on the page need not
    // be the order in the byte. store() packs the byte with the same table, so the two stay in
    // step.
    if (react)
        for (size_t r = 0; r < reactions.size(); ++r) reactions[r]->setChecked(s.extra_parameter >> reaction_bits[r] & 1);
    const bool power = host->control_supported(2);
    power_group->setEnabled(power);
    if (power && s.validity.test(S::general_flags_bit)) {
        // The flagged sequence with the shortest delay (the lower number on
        // a tie) is the one the module starts.
        int chosen = -1, delay = 0;
        for (int q = 0; q < 4; ++q) {
            const uint8_t b = s.general_flags[static_cast<size_t>(q)];
            // Bit 7 marks a sequence to be started and the low seven bits are its delay; a delay
            // of 127 counts as none. With the bytes 0x85, 0x83, 0x03 and 0xFF, sequence 0 asks for
            // 5, sequence 1 for 3, sequence 2 is not marked and sequence 3 is skipped, so sequence
            // 1 is shown with delay 3.
            if (!(b & 0x80) || (b & 0x7F) >= 127) continue;
            if (chosen < 0 || (b & 0x7F) < delay) {
                chosen = q;
                delay = b & 0x7F;
            }
        }
        const QSignalBlocker b(power_up);
        // When no sequence is marked, chosen is still -1, which is the item data of the entry for
        // no change, so the lookup selects that entry without a special case.
        power_up->setCurrentIndex(power_up->findData(chosen));
        if (chosen >= 0) power_delay->setText(QString::number(delay));
    }
    update_delay_controls();
}

void DALISwitchGeneralPage::update_delay_controls()
{
    const bool sequence = power_up->currentData().toInt() >= 0;
    // Both conditions count: there is a sequence to delay, and the whole group is enabled, which
    // it is not on firmware without control 2. load_sequencer therefore calls this after it has
    // set the group's state.
    for (QWidget* w : {static_cast<QWidget*>(power_delay_label), static_cast<QWidget*>(power_delay),
                       static_cast<QWidget*>(power_delay_range)})
        w->setEnabled(sequence && power_group->isEnabled());
}

// Writes the groups as soon as a box is clicked, then takes over what the module reports and not
// what was asked for. The boxes, the device and its settings end up with the same mask whether the
// write worked or not, and the tree is rebuilt because it shows the module under its groups.
void DALISwitchGeneralPage::write_groups()
{
    const std::shared_ptr<CDALIDevice> device = host->get_device();
    if (!device) return;
    uint32_t wanted = 0;
    for (size_t g = 0; g < group_buttons.size(); ++g)
        if (group_buttons[g]->isChecked()) wanted |= 1u << g;
    const uint16_t before = device->groups;
    // Offline there is nothing to send, so the wish is kept as the new state in both places that
    // hold the groups: the device itself and its settings.
    if (host->is_offline()) {
        device->groups = static_cast<uint16_t>(wanted);
        if (device->settings) device->settings->set_groups(wanted);
    } else {
        std::optional<uint32_t> answered;
        // The write and the read-back are one sequence under the bus's I/O
        // token, run as a bus action with progress rather than on this
        // thread: no other sequence's frames fall between them, and the
        // window stays responsive while they go out.
        const bus_action_end end = run_bus_action_with_progress(
            this, L"Gruppen werden geschrieben…", bus_action::on(*device, "Sequencer groups"), [&](bus_action_progress&) {
                if (is_korrel_switch_device(*device)) {
                    // The session object lives for the inner block, so it ends before the groups
                    // are read back.
                    device_io_session session(device, true);
                    dali_utilities::DALI::write_device_groups(*device, wanted, false);
                }
                // The read-back is the proof of the write, since group commands bring no answer of
                // their own. No answer leaves the optional empty, and that case is handled below,
                // after the action has ended.
                answered = dali_utilities::DALI::read_device_groups(*device);
            });
        // An action that did not run to its end leaves the stored groups alone; load() then sets
        // the boxes back from them, as the clicked box already shows the new state.
        if (end != bus_action_end::done) {
            load();
            return;
        }
        // Without an answer the groups from before the write are taken as still in force. If the
        // user wanted 0x0009 and the module reports 0x0001, then 0x0001 is kept and the message is
        // shown.
        const uint32_t kept = answered.value_or(before);
        device->groups = static_cast<uint16_t>(kept);
        if (device->settings) device->settings->set_groups(kept);
        if (kept != wanted) app_message_box(L"Unable to set groups!", MB_OK, 0, this);
    }
    host->rebuild_device_tree(0);
    load();
}

// Copies the controls into the edit copy and leaves sending to write_general. Values that were
// neither read nor set, and choices left open, stay as the copy has them. Settings of another type
// mean there is nothing to store, which counts as success.
bool DALISwitchGeneralPage::store()
{
    S* edit = dynamic_cast<S*>(get_device_settings());
    if (!edit) return true;
    if (host->variant == 4) {
        // The reactions and the power-up entries go into the copy (and so to
        // the module) only when they were read from it or the user set them:
        // boxes and a combo that merely show no read value would otherwise
        // overwrite what the module holds.
        if (host->control_supported(1) && (reactions_set_ || edit->validity.test(S::reactions_bit))) {
            uint8_t bits = 0;
            for (size_t r = 0; r < reactions.size(); ++r)
                if (reactions[r]->isChecked()) bits |= static_cast<uint8_t>(1u << reaction_bits[r]);
            edit->extra_parameter = bits;
            edit->validity.set(S::reactions_bit);
        }
        if (host->control_supported(2) && (power_up_set_ || edit->validity.test(S::general_flags_bit))) {
            edit->validity.set(S::general_flags_bit);
            // All four entries are cleared before one is set, so that one sequence at most starts
            // at power-up. With the entry for no change (-1) they stay 0 and none starts.
            edit->general_flags = {};
            const int q = power_up->currentData().toInt();
            if (q >= 0 && q < 4) {
                const std::optional<long> delay = sensor_command::parse_integer(power_delay->text().toStdWString());
                // Bit 7 marks the sequence and the rest holds the delay: sequence 2 with a delay
                // of 30 gives general_flags[2] = 0x9E. A text without a leading number counts as a
                // delay of 1.
                edit->general_flags[static_cast<size_t>(q)] = static_cast<uint8_t>(0x80 | (delay ? (*delay & 0x7F) : 1));
            }
        }
    }
    if (address_usable()) {
        if (address_enable->isChecked()) {
            edit->dali_address_enabled = 1;
            // Address switched on without a number chosen is stored as 0xFF. write_general refuses
            // that value, so the user gets a failed write and not a module without an address.
            edit->dali_address = dali_address->currentIndex() >= 0 ? static_cast<uint8_t>(dali_address->currentData().toInt()) : 0xFF;
        } else {
            // Only the switch is cleared. The number stays in the copy and is shown again, greyed,
            // on the next load.
            edit->dali_address_enabled = 0;
        }
    }
    if (host->is_access_mode_supported()) {
        if (master->isChecked()) edit->access_mode = 1;
        else if (slave->isChecked()) edit->access_mode = 0;
        else if (event_message->isChecked()) {
            edit->access_mode = 2;
            // With no address chosen the destination stays as it was: an
            // index of -1 would go out as DTR 0xFF, an address nobody chose.
            if (destination->currentIndex() >= 0) edit->destination_address = static_cast<uint8_t>(destination->currentIndex());
        }
    }
    return true;
}

// Greys all groups but still arranges them for the variant first, so that a disabled page shows
// the groups that belong to its module.
void DALISwitchGeneralPage::disable_controls()
{
    layout_groups();
    mode_group->setEnabled(false);
    address_group->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(groups_group), reactions_box, static_cast<QWidget*>(power_group)})
        w->setEnabled(false);
}

void DALISwitchGeneralPage::enable_controls() { load(); }

// Reads the destination, the groups, the reactions and the power-up entries. The result is true in
// any case; which values really came from the module is told by the validity bits, and
// write_general and load() go by those. The access mode itself comes from read_identification.
bool DALISwitchGeneralPage::read_general(DALISwitchProperties& page, CDALIDevice& device, S& s)
{
    if (page.is_access_mode_supported()) {
        if (const auto a = query(device, 228)) {
            // Undoes address_byte: an answer of 0x0B is shifted to 5. The bit set next also
            // vouches for the access mode when write_general decides whether to send both.
            s.destination_address = static_cast<uint8_t>((*a >> 1) & 0x3F);
            s.validity.set(S::general_bit);
        } else {
            s.validity.reset(S::general_bit);
        }
        page.post_progress_message();
    }
    if (page.variant == 4) {
        // Without an answer the groups known so far stay, in the device as well as in the
        // settings. With one, both are set together, because the tree and the page read them from
        // different places.
        if (const std::optional<uint32_t> groups = dali_utilities::DALI::read_device_groups(device)) {
            device.groups = static_cast<uint16_t>(*groups);
            s.set_groups(*groups);
        }
        if (page.control_supported(1)) {
            // The byte is cleared before the query so that no old reactions remain if the module
            // is silent. The bit below then says whether the 0 is an answer or a gap.
            s.extra_parameter = 0;
            const auto a = query(device, 59);
            if (a) s.extra_parameter = *a;
            s.validity.set(S::reactions_bit, a.has_value());
            page.post_progress_message();
        }
        if (page.control_supported(2)) {
            bool all = true;
            // The four power-up bytes count only as a set, since the page chooses the shortest
            // delay among them. The first table that cannot be read ends the loop and leaves the
            // bit cleared, so a partial set is neither shown nor written back.
            for (uint8_t q = 0; q < 4 && all; ++q) {
                KorrelParameterTable table(q);
                // The arguments 10 and 1 ask for one cell, cell 10 of the sequence's table. The
                // same cell is word 10 of the list that the sequences tab stores.
                all = dali_utilities::DALI::read_korrel_parameter_table(device, table, 10, 1) && table.cells[10].has_value();
                if (all) s.general_flags[q] = table.cells[10].value();
                page.post_progress_message();
            }
            s.validity.set(S::general_flags_bit, all);
        }
    }
    return true;
}

// Sends the general values one after the other and goes on after a failure, so that one silent
// query does not hold back the rest; any failure still makes the whole write fail. It runs on the
// edit copy and may correct it to what the module reports.
bool DALISwitchGeneralPage::write_general(DALISwitchProperties& page, CDALIDevice& device, S& s)
{
    bool result = true;
    if (has_dali16_short_address(device)) {
        if (s.dali_address_enabled) {
            // An address switched on with none chosen (255) fails the write:
            // sent, 255 would delete the module's address, the opposite of
            // what the user switched on.
            result = s.dali_address <= 63 && dali_utilities::DALI::set_dali16_short_address(device, s.dali_address);
        } else {
            // Command 216 with a data byte of 0 switches the address off, and query 217 asks for
            // the state afterwards. Both are needed because the command brings no answer.
            const bool off_sent = korrel_command(device, 216, 0);
            page.post_progress_message();
            const auto a = query(device, 217);
            // The module's own word replaces the wish: if it still reports its address as on, the
            // copy says so too and the page shows it that way.
            if (a) s.dali_address_enabled = *a & 0xFF;
            result = off_sent && a.has_value();
            // Without its address the module leaves its groups, unless its
            // firmware keeps them. The groups are taken as left only where
            // the module says its address is off: a frame without an answer
            // counts as sent whether or not a module took it, and a module
            // that still reports its address kept its groups too; clearing
            // them then would save groups nobody read as empty.
            if (off_sent && a && (*a & 0xFF) == 0 && is_korrel_switch_device(device) &&
                !device_supports_feature(&device, 67)) {
                device.groups = 0;
                s.set_groups(0);
            }
        }
        page.post_progress_message();
    }
    // A general value whose frame did not go out is not written: the write
    // fails, so that the settings are not taken as the module's.
    if (page.is_access_mode_supported() && s.validity.test(S::general_bit)) {
        // The mode goes out before the destination. Both depend on the same validity bit, so a
        // module whose general values were never read keeps its own.
        if (!korrel_command(device, 225, s.access_mode)) result = false;
        page.post_progress_message();
        if (!korrel_command(device, 227, address_byte(s.destination_address))) result = false;
        page.post_progress_message();
    }
    if (page.variant == 4) {
        // Reactions and power-up entries neither read nor set are left as
        // the module holds them.
        if (page.control_supported(1) && s.validity.test(S::reactions_bit)) {
            if (!korrel_command(device, 37, s.extra_parameter)) result = false;
            page.post_progress_message();
        }
        if (page.control_supported(2) && s.validity.test(S::general_flags_bit))
            for (uint8_t q = 0; q < 4; ++q) {
                // Entry 10 of the sequence's table; the others are still
                // written after a failure.
                KorrelParameterTable table(q);
                table.cells[10] = s.general_flags[q];
                if (!dali_utilities::DALI::write_korrel_parameter_table(device, table, 10, 1)) result = false;
                page.post_progress_message();
            }
    }
    return result;
}

namespace {

// Whether a probe's result is a fault of the bus or the interface rather than
// an answer, a framing error, "no answer" or one of the status codes.
bool is_bus_fault(int result)
{
    namespace r = protocol::bus_result;
    // The listed codes are results that say nothing against the bus. Any other value below 0
    // counts as a fault and ends the search, so a further harmless status would have to be added
    // here. Values from 0 up are answers.
    switch (result) {
    case r::ok:
    case r::no_answer:
    case r::framing_error:
    case r::bus_voltage_ok:
    case r::dali_mode:
    case r::dsi_mode: return false;
    default: return result < 0;
    }
}

}  // namespace

// Finds the next address that neither the network's model nor any gear on the bus claims, and
// selects it. The model rules out known devices without traffic; the query then catches gear that
// the model does not know. Nothing is written to the module, the find is just marked as an edit.
void DALISwitchGeneralPage::search_free_address()
{
    const std::shared_ptr<CDALINetwork> network = host->get_network();
    if (!network || dali_address->count() == 0) return;
    const int selected = dali_address->currentIndex() >= 0 ? dali_address->currentData().toInt() : 0;
    if (selected < 0 || selected > 63) return;
    // The search starts behind the selected address, so pressing the button again moves on to a
    // further free one: from 10 it begins at 11. After 63 it begins at 0. It runs up to 63 and
    // does not come round a second time.
    const int start = selected >= 63 ? 0 : selected + 1;
    enum class found { address, none, bus_error };
    found outcome = found::none;
    int address = -1;
    int error = 0;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Freie Adresse wird gesucht…", bus_action::on(*network, "Switch free-address search"),
        [&](bus_action_progress& progress) {
            // The action fills local variables only. The controls are touched after it has ended,
            // as widgets may be used from the GUI thread alone.
            int from = start;
            while (from < 64 && !progress.stop_token().stop_requested()) {
                const int candidate = network->get_next_free_short_address(0, from);
                if (candidate < 0) return;
                // Command 145 is DALI's query whether control gear is present at an address. The
                // result -2, no answer, is the one that makes the address free.
                const int answer = network->send_frame(dali16_bit_frame(address_byte(candidate), 145, true));
                if (answer == -2) {
                    outcome = found::address;
                    address = candidate;
                    return;
                }
                // A fault of the bus or the interface (short, no voltage,
                // not connected, ...) ends the search: counted as "taken" it
                // would walk all 64 addresses and end empty without a word of
                // the fault. Anything else means the address is taken: an
                // answer, a framing error (several gear answering at once),
                // or a result that is no answer and no fault either ("OK",
                // or a status such as "DALI mode active"), which cannot tell
                // the address free.
                if (is_bus_fault(answer)) {
                    outcome = found::bus_error;
                    error = answer;
                    return;
                }
                // The next round starts behind the taken candidate. Since candidates are at or
                // above from, the loop ends after at most 64 queries.
                from = candidate + 1;
            }
        });
    if (end != bus_action_end::done) return;
    const QSignalBlocker block(dali_address);
    if (outcome == found::address) {
        // The list leaves out addresses taken by known gear, so the address is looked up by its
        // data. The combo's signals are blocked and a change made by code does not count as the
        // user's, so the page is marked by hand.
        dali_address->setCurrentIndex(dali_address->findData(address));
        notify_modified();
    } else if (outcome == found::bus_error) {
        std::wstring text = page_text(797, L"DALI Bus Error!");
        // The result -4 gets the general text alone; any other fault adds its name on a second
        // line.
        if (error != -4) text += L"\n" + QString::fromLatin1(bus_result_name(error)).toStdWString();
        app_message_box(text, MB_OK | MB_ICONERROR, 0, this);
    } else {
        // Nothing free was found, so the selection is emptied. If the address is switched on, a
        // store then gives 255, which the write refuses.
        dali_address->setCurrentIndex(-1);
    }
}

// ---- buttons ----

DALISwitchButtonsPage::DALISwitchButtonsPage(DALISwitchProperties* h)
    : default_panel(h, h->panel_area()), host(h)
{
    setObjectName("DALISwitchButtonsPage");
    apply_dialog_template(this, {226});
    auto* grid = new QGridLayout(this);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    operation = new QWidget(this);
    operation->setObjectName("crossline_operation");
    auto* radios = new QHBoxLayout(operation);
    radios->setContentsMargins(0, 0, 0, 0);
    local_operation = new QRadioButton("Local Bus Operations", operation);
    local_operation->setObjectName("local_operation");
    crossline_operation = new QRadioButton("Crossline Operations", operation);
    crossline_operation->setObjectName("crossline_operation_button");
    local_operation->setChecked(true);
    radios->addWidget(local_operation);
    radios->addWidget(crossline_operation);
    radios->addStretch(1);
    column->addWidget(operation);
    operation_separator = new QFrame(this);
    operation_separator->setObjectName("operation_separator");
    operation_separator->setFrameShape(QFrame::HLine);
    operation_separator->setFrameShadow(QFrame::Sunken);
    operation_separator->hide();
    column->addWidget(operation_separator);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { notify_modified(); };
    destinations->set_label_ids(1153, 1154, 1155);
    column->addWidget(destinations);
    // The crossline panel lies over the group "Zieladresse" in place of its
    // rows: 5 dialog units inside the group's left edge, level with the
    // first row's kind combo, at its own size. The hidden rows keep their
    // room, so the group keeps its height under the panel.
    gateway_destination = new DALIHollinDestinationSelectPanel(this);
    gateway_destination->setObjectName("gateway_destination");
    // Hidden widgets normally give up their place in a layout. These keep it, so that the group
    // does not shrink when follow_operation() hides the rows and lays the crossline panel over
    // them.
    for (size_t row = 0; row < 4; ++row)
        for (QWidget* w : {static_cast<QWidget*>(destinations->labels[row]), static_cast<QWidget*>(destinations->kinds[row]),
                           static_cast<QWidget*>(destinations->numbers[row])}) {
            QSizePolicy keep = w->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            w->setSizePolicy(keep);
        }
    destinations->installEventFilter(new switch_page::subpage_placer(destinations, [this] { place_gateway_destination(); }));
    column->addStretch(1);
    operation->hide();
    gateway_destination->hide();
    grid->addLayout(column, 0, 0, 2, 1);
    // Local or crossline, and the crossline target, go into the store like
    // any other choice: marked, leaving the page asks for Write instead of
    // dropping the change unasked.
    for (QRadioButton* r : {local_operation, crossline_operation})
        connect(r, &QRadioButton::clicked, this, [this] {
            follow_operation();
            notify_modified();
        });
    for (QWidget* w : gateway_destination->findChildren<QWidget*>()) {
        if (auto* box = qobject_cast<QComboBox*>(w)) connect(box, &QComboBox::activated, this, [this] { notify_modified(); });
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            connect(button, &QAbstractButton::clicked, this, [this] { notify_modified(); });
    }
    auto* power = new QGroupBox("Power up", this);
    power_up_group = power;
    auto* pg = new QGridLayout(power);
    power_up_label = new QLabel(QStringLiteral("Verhalten nach\nNetzwiederkehr:"), power);
    pg->addWidget(power_up_label, 0, 0, 1, 3);
    power_up = new QComboBox(power);
    // The order of the entries is part of the encoding: index 0 is no change, 1 is off and 2 to 17
    // are scenes 0 to 15. load_block and store_block calculate with these positions, so no entry
    // may be put in between.
    power_up->addItem(QString::fromStdWString(page_text(482, L"keine Änderung")));
    power_up->addItem(QString::fromStdWString(page_text(483, L"AUS")));
    for (int s = 0; s < 16; ++s)
        power_up->addItem(QString::fromStdWString(page_text(380 + s, (L"Szene " + std::to_wstring(s)).c_str())));
    pg->addWidget(power_up, 1, 0, 1, 3);
    auto* delay_label = new QLabel("Verzögerung:", power);
    pg->addWidget(delay_label, 2, 0);
    power_up_delay = new QLineEdit(power);
    pg->addWidget(power_up_delay, 2, 1);
    auto* delay_range = new QLabel("[0…7sec]", power);
    pg->addWidget(delay_range, 2, 2);
    grid->addWidget(power, 2, 0);
    auto* fr = new QHBoxLayout;
    function_label = new QLabel("Funktion:", this);
    fr->addWidget(function_label);
    function = new QComboBox(this);
    fr->addWidget(function, 1);
    grid->addLayout(fr, 0, 1);
    start_command = new QCheckBox("Sending ON AND STEP UP as Start-Cmd", this);
    grid->addWidget(start_command, 1, 1);
    // The lists start without code 10. fill_lists() replaces them when the firmware is known,
    // adding that code where control 8 allows it.
    cmd_x = new korrel_command_group("Cmd X  (ON Cmd)", button_codes(false), this);
    cmd_y = new korrel_command_group("Cmd Y  (OFF Cmd)", button_codes(false), this);
    // Runs after a user's change of a command, level or fade setting. The controls are updated
    // first, because another command may need other controls or a macro form. While a list is
    // being loaded the call is ignored, as load_block updates everything once at its end.
    cmd_x->changed = [this] {
        if (!loading_) {
            update_controls();
            notify_modified();
        }
    };
    cmd_y->changed = cmd_x->changed;
    grid->addWidget(cmd_x, 2, 1);
    grid->addWidget(cmd_y, 3, 1);
    stair_group = new staircase_delay_group(this);
    // These two are shortcuts to combos that belong to the staircase group; they must not be
    // deleted or placed on their own.
    stair_minutes = stair_group->minutes;
    stair_seconds = stair_group->seconds;
    grid->addWidget(stair_group, 3, 0);
    // One tab per command's macro form; the tab shows its form.
    macro_group = new QTabWidget(this);
    macro_group->setObjectName("macro_tabs");
    macros.create_in(macro_group);
    macro_group->addTab(macros.get_form(0), "CmdX Macro Settings");
    macro_group->addTab(macros.get_form(1), "CmdY Macro Settings");
    macro_group->setCurrentIndex(0);
    macro_group->setVisible(false);
    grid->addWidget(macro_group, 6, 0, 1, 2);
    // Inside a constructor this runs the version of this class, even when a ZR-plus page is being
    // built. That page calls its own version again at the end of its constructor, when its extra
    // controls exist.
    fill_lists();
    const std::pair<int, QWidget*> dialog_ids[] = {
        {1133, function_label}, {1103, function}, {1371, start_command}, {1141, cmd_x}, {1104, cmd_x->command},
        {1125, cmd_x->level_label}, {1106, cmd_x->level}, {1129, cmd_x->percent_label}, {1107, cmd_x->fade},
        {1109, cmd_x->fade_rate}, {1111, cmd_x->fade_time}, {1142, cmd_y}, {1105, cmd_y->command},
        {1130, cmd_y->level_label}, {1122, cmd_y->level}, {1131, cmd_y->percent_label}, {1108, cmd_y->fade},
        {1121, cmd_y->fade_rate}, {1124, cmd_y->fade_time}, {1232, stair_minutes}, {1123, stair_seconds},
        {1110, power_up}, {1231, power_up_delay}, {1193, macro_group}, {2124, local_operation},
        {2125, crossline_operation}, {2126, operation_separator}, {1425, power}, {1146, power_up_label}, {1126, delay_label},
        {1134, delay_range}, {1132, stair_group}};
    for (const auto& [id, w] : dialog_ids)
        if (w) w->setProperty("dlg_item_id", id);

    // This signal also fires when code changes the index, hence the check of loading_; without it,
    // loading a button would mark the page as modified.
    connect(function, &QComboBox::currentIndexChanged, this, [this](int) {
        if (loading_) return;
        update_function_controls();
        update_controls();
        notify_modified();
    });
    connect(power_up, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!loading_) notify_modified();
    });
    // Every edit marks the page, so that leaving it asks for Write: the
    // delay, the staircase combos and the Start-Cmd box too (on the ZR-plus
    // inputs as well), or a changed one would be dropped unasked.
    connect(power_up_delay, &QLineEdit::textEdited, this, [this] { notify_modified(); });
    connect(stair_minutes, &QComboBox::activated, this, [this] { notify_modified(); });
    connect(stair_seconds, &QComboBox::activated, this, [this] { notify_modified(); });
    connect(start_command, &QCheckBox::clicked, this, [this] { notify_modified(); });
}

bool DALISwitchButtonsPage::control(int number) const { return host->control_supported(number); }

std::vector<std::pair<int, std::wstring>> DALISwitchButtonsPage::functions() const
{
    std::vector<std::pair<int, std::wstring>> out;
    for (size_t i = 0; i < std::size(button_functions); ++i) out.emplace_back(button_functions[i], button_function_texts[i]);
    return out;
}

// Goes by item data, as the position and the function code differ in this list. Without a
// selection the result is 0, no function.
int DALISwitchButtonsPage::selected_function() const
{
    const QVariant code = function->currentData();
    return function->currentIndex() >= 0 && code.isValid() ? code.toInt() : 0;
}

// The firmware decides how many macro entries there are: none without control 1, else 12 with
// control 7, 10 with control 3 and 7 with neither. Both conversions between entry and kind take
// this number, so the combo has to be filled with the same one.
int DALISwitchButtonsPage::offered_macros() const
{
    if (!control(1)) return 0;
    return control(7) ? 12 : control(3) ? 10 : 7;
}

// Rebuilds the lists that depend on the firmware: functions, commands and macro entries. The
// selections are lost in this, so load_block calls it before it selects anything, and build_tabs
// calls it after the version may have changed.
void DALISwitchButtonsPage::fill_lists()
{
    // The old value is kept and put back at the end, because load_block calls this with loading_
    // already set. Clearing it here would let the rest of that load count as edits.
    const bool old = loading_;
    loading_ = true;
    {
        const QSignalBlocker b(function);
        function->clear();
        for (const auto& [code, text] : functions()) function->addItem(QString::fromStdWString(text), code);
    }
    const std::vector<int> codes = button_codes(control(8));
    const std::vector<std::wstring> macros = switch_page::macro_entry_texts(offered_macros());
    for (korrel_command_group* g : {cmd_x, cmd_y}) {
        // New codes also drop any code added for an earlier list. The macro entries follow right
        // after, so that they stand behind the list now in force.
        g->set_codes(codes);
        g->set_macro_entries(macros);
    }
    start_command->setEnabled(control(2));
    // The built-in macros' command lists (M5): five bytes a command in 111.
    if (control(1))
        for (int form = 0; form < CMacroSettings::form_count; ++form)
            if (auto* list = dynamic_cast<MacroCustomCommandsPage*>(this->macros.get_form(form)->page_for_kind(12)))
                list->set_memory_size(111);
    loading_ = old;
}

void DALISwitchButtonsPage::follow_operation()
{
    // isHidden() tells whether the choice itself was hidden. isVisible() would also be false while
    // the page or one of its parents is not on screen yet, and the crossline panel would then be
    // left out during the first load.
    const bool crossline = !operation->isHidden() && crossline_operation->isChecked();
    for (size_t row = 0; row < 4; ++row) {
        destinations->labels[row]->setVisible(!crossline);
        destinations->kinds[row]->setVisible(!crossline);
        destinations->numbers[row]->setVisible(!crossline);
    }
    gateway_destination->setVisible(crossline);
    if (crossline) place_gateway_destination();
}

void DALISwitchButtonsPage::place_gateway_destination()
{
    if (!gateway_destination || !destinations) return;
    // The panel belongs to no layout, so it gets its size and place by hand. The positions are
    // taken from the laid-out rows, which is why this runs again whenever the rows are moved,
    // resized or shown.
    gateway_destination->resize(gateway_destination->sizeHint());
    const int top = destinations->kinds[0]->mapTo(this, QPoint(0, 0)).y();
    gateway_destination->move(destinations->mapTo(this, QPoint(0, 0)).x() + dialog_units_to_pixels_x(5), top);
    gateway_destination->raise();
}

void DALISwitchButtonsPage::show(bool on)
{
    // When the page is shown, the destination lists are attached to the network before the list is
    // loaded, so that the stored destinations meet filled combos.
    DeviceSubpageInterface::show(on);
    if (!on) return;
    attach_address_selectors();
    load_from_settings(0);
}

void DALISwitchButtonsPage::attach_address_selectors()
{
    destinations->attach(host->get_network());
    operation->setVisible(host->crossline_offered());
}

// Takes the list of the shown tab out of the settings, unpacks it into a block and hands that to
// load_block. On the general tab (current_list below 0) there is no list, and nothing happens.
void DALISwitchButtonsPage::load_from_settings(int)
{
    if (host->current_list < 0) return;
    try {
        const S& s = host->get_switch_settings();
        korrel_parameter_block block;
        block.table = host->current_list;
        parameter_block_from_bytes(block, s.lists[static_cast<size_t>(host->current_list)]);
        load_block(block);
    } catch (const std::runtime_error& e) {
        // The module or its settings went away: say so rather than leave
        // the previous button's values standing as if they were this one's.
        host->report_load_error(QString::fromUtf8(e.what()).toStdWString());
    }
}

// Builds the list from the controls and copies it into the edit copy after store_block has
// accepted it. A refused input therefore leaves the old bytes untouched. block.count decides how
// many bytes are taken, which makes it part of the stored result.
bool DALISwitchButtonsPage::store_to_settings(int)
{
    if (host->current_list < 0) return true;
    S* edit = dynamic_cast<S*>(get_device_settings());
    if (!edit) return false;
    korrel_parameter_block block = korrel_parameter_block::for_store(host->current_list);
    if (!store_block(block)) return false;
    parameter_block_to_bytes(block, edit->lists[static_cast<size_t>(host->current_list)], 0, block.count);
    return true;
}

namespace input_word = switch_page::input_word;

// Shows one list in the controls. The order matters: the crossline entry is laid over the values
// first, then the lists are filled, then values are selected in them, and the greying for slave
// mode comes last because the updates before it would enable controls again.
bool DALISwitchButtonsPage::load_block(const korrel_parameter_block& given)
{
    const S& s = host->get_switch_settings();
    // A button in crossline operation shows the destination and the
    // commands of its gateway entry; the coupler itself holds the triggers.
    korrel_parameter_block b = given;
    const bool gateway_line = host->crossline_offered();
    bool crossline = false;
    if (gateway_line && host->is_crossline_trigger_block(given)) {
        const DALIHollinSettings* cache = host->gateway_cache();
        if (const auto entry = cache ? zephal_receiver::cached_trigger_entry(*cache, host->slot_of(host->current_list))
                                     : std::nullopt) {
            crossline = true;
            // The entry starts with two bytes for the destination. The bytes behind them belong to
            // the block words named in trigger_entry_fields, one after the other, and replace the
            // trigger commands that the coupler itself holds.
            gateway_destination->set_destination((*entry)[0], (*entry)[1]);
            const auto& fields = zephal_receiver::trigger_entry_fields;
            for (size_t i = 0; i < fields.size(); ++i) b.values[fields[i]] = (*entry)[2 + i];
            // The gateway entry holds plain commands, so the macro length of the trigger list must
            // not remain.
            b.values[input_word::cmd_x_macro_length] = 0;
        }
    }
    // The choice appears where crossline operation is possible, the separator on any gateway line;
    // the two conditions are not the same.
    operation->setVisible(gateway_line);
    operation_separator->setVisible(host->on_gateway_line());
    (crossline ? crossline_operation : local_operation)->setChecked(true);
    follow_operation();
    loading_ = true;
    fill_lists();
    {
        // The four destination words follow each other in the block, starting at dest_address, and
        // are handed over as bytes in that order.
        const auto at = [&b](size_t k) { return static_cast<uint8_t>(b.values[input_word::dest_address + k]); };
        destinations->load({at(0), at(1), at(2), at(3)});
    }
    const int fn = b.values[input_word::function];
    // The code is searched by item data: function 9 is found at entry 7. A function the list does
    // not have shows the first entry.
    const int fn_entry = std::max(function->findData(fn), 0);
    {
        const QSignalBlocker b1(function), b2(stair_minutes), b3(stair_seconds), b4(power_up);
        function->setCurrentIndex(fn_entry);
        stair_group->load(b.values[input_word::function_data]);
        const int p = b.values[input_word::power_up];
        // Bit 3 marks a scene, whose number is in the high four bits; without it a high part of 1
        // means off and anything else no change. The low three bits are the delay. The byte 0x5B
        // thus gives scene 5 at index 7 with a delay of 3.
        power_up->setCurrentIndex((p & 0x08) ? ((p >> 4) & 0x0F) + 2 : ((p >> 4) == 1 ? 1 : 0));
        power_up_delay->setText(QString::number(p & 0x07));
    }
    const int offered = offered_macros();
    const auto entry = [&](int kind) { return macro_kind_to_index(kind); };
    // The macro forms take control 9 whenever they show or give a list: the
    // value the identification read brought, also for forms made after it.
    macros.set_extended_option(control(9));
    // The macros' parameters into their forms.
    for (int form = 0; form < 2; ++form) {
        const size_t value = form == 0 ? input_word::cmd_x_value : input_word::cmd_y_value,
                     flags = form == 0 ? input_word::cmd_x_flags : input_word::cmd_y_flags;
        // Only a value marked by bit 5 is a macro kind. For a plain command the same number would
        // open the form of some unrelated macro.
        if (!(b.values[flags] & 0x20)) continue;
        macros.show_controls_for_kind(form, b.values[value]);
        macros.show_button_macro(form, b, b.values[value]);
    }
    const auto load_command = [&](korrel_command_group* g, size_t value, size_t flags) {
        // A macro the list does not offer shows the first macro entry.
        g->load(static_cast<uint8_t>(b.values[value]), static_cast<uint8_t>(b.values[flags]),
                [&](int kind) { return offered > 0 ? std::max(entry(kind), 1) : 0; });
    };
    load_command(cmd_x, input_word::cmd_x_value, input_word::cmd_x_flags);
    load_command(cmd_y, input_word::cmd_y_value, input_word::cmd_y_flags);
    {
        const QSignalBlocker b5(start_command);
        // From control 4 on, the Start-Cmd bit is bit 7 of the function data; before that it is
        // bit 7 of the input options. Function 9 keeps its staircase time in the function data, so
        // there the bit must not be read as the Start-Cmd.
        if (control(4)) start_command->setChecked(fn != 9 && (b.values[input_word::function_data] & 0x80));
        else start_command->setChecked(b.values[input_word::input_options] & 0x80);
    }
    update_controls();
    update_function_controls();
    loading_ = false;
    // An access mode of 0 is slave mode. The greying has to follow the two updates above, which
    // set the enabled state of some of the same controls.
    if (s.access_mode == 0) disable_all();
    return true;
}

// Turns the controls into a block, or refuses with an error handed to the main page. The plain
// words come first and set b.count; macros are then put behind them and raise it. A crossline
// choice is only noted here, and the write builds the trigger list from the finished block.
bool DALISwitchButtonsPage::store_block(korrel_parameter_block& b)
{
    const bool crossline = !operation->isHidden() && crossline_operation->isChecked();
    // The write that follows reads this flag. store_all_subpages clears it before the shown panel
    // stores, so it speaks for this store and no earlier one.
    host->crossline_pending = crossline;
    if (crossline) {
        const hollin_destination d = gateway_destination->get_destination();
        host->crossline_target = {d.selector, d.address_byte};
    }
    const auto bytes = destinations->bytes();
    for (size_t i = 0; i < 4; ++i) b.values[input_word::dest_address + i] = bytes[i];
    const int fn = selected_function();
    b.values[input_word::function] = fn;
    // For the staircase function this word holds the time. store_input_words leaves it alone for
    // function 9 and fills it for the others.
    if (fn == 9) b.values[input_word::function_data] = stair_group->steps();
    struct command {
        bool macro = false;
        int kind = 0;
    };
    const auto store_command = [&](korrel_command_group* g, size_t value, size_t flags) -> std::optional<command> {
        std::wstring error;
        const auto r = g->store(error);
        // An empty result means that the level is no number. The group has already worded the
        // message, which is passed on so that the main page can show it when the store ends.
        if (!r) {
            host->add_store_error(error);
            return std::nullopt;
        }
        command c;
        // Without a selection (a code the list lacks, as 9 or 11..15) the
        // group gives the bytes it loaded, written back as read.
        if (r->selected && r->macro > 0) {
            c.macro = true;
            c.kind = macro_index_to_kind(r->macro);
            b.values[value] = c.kind;
            // Both marks are set for a macro: 0x20 for the macro and 0x40 for a value that is no
            // light level. The value word holds the macro kind, not the entry's place in the
            // combo.
            b.values[flags] = 0x60;
            return c;
        }
        b.values[value] = r->command.value;
        b.values[flags] = r->command.flags;
        return c;
    };
    // Both commands are stored before either result is checked, so wrong levels in both are
    // reported by the same store.
    const std::optional<command> x = store_command(cmd_x, input_word::cmd_x_value, input_word::cmd_x_flags);
    const std::optional<command> y = store_command(cmd_y, input_word::cmd_y_value, input_word::cmd_y_flags);
    if (!x || !y) return false;
    const int p = power_up->currentIndex();
    // Scenes start at index 2, and 16 * p - 24 puts the scene into the high four bits with bit 3
    // set: index 2 gives 0x08 for scene 0, index 7 gives 0x58 for scene 5. Off gives 0x10, and no
    // change or no selection gives 0.
    const int code = p <= 0 ? 0 : p == 1 ? 0x10 : 16 * p - 24;
    // The delay has three bits, so it is limited to 0 to 7 before it is merged with the code; a 9
    // typed in becomes 7. A text without a number counts as 0.
    const long delay = std::clamp<long>(sensor_command::parse_integer(power_up_delay->text().toStdWString()).value_or(0), 0, 7);
    b.values[input_word::power_up] = code | static_cast<int>(delay);
    store_input_words(b, fn);
    // Functions 0 and 1 do not send Cmd Y. A macro left selected in its hidden group is then
    // neither checked nor stored with parameters.
    const bool y_used = fn != 0 && fn != 1;
    // The gateway entry holds plain commands only. A refusal goes to the
    // main page, which shows it in an error box once the store has ended
    // (with any other panel's refusal) and writes nothing.
    if (crossline && (x->macro || (y_used && y->macro))) {
        host->add_store_error(L"Macro commands are not yet supported!");
        return false;
    }
    macros.set_extended_option(control(9));
    // The macros' parameters from their forms: Cmd X's from word 16, Cmd
    // Y's behind them (word 11 holds the length of Cmd X's).
    bool any_macro = false;
    // A macro that does not fit the block is not written; it counts as too
    // big, or the store would send the macro's kind without its parameters.
    bool x_fitted = true, y_fitted = true;
    b.values[input_word::cmd_x_macro_length] = 0;
    const auto refused = [&](int form, int kind) {
        const std::wstring error = macros.input_error(form, kind);
        if (!error.empty()) host->add_store_error(error);
        return !error.empty();
    };
    // The inputs of both macros are checked before either is read into the block, since
    // read_button_macro has no way to refuse a wrong input itself.
    if ((x->macro && refused(0, x->kind)) || (y_used && y->macro && refused(1, y->kind))) return false;
    if (x->macro) {
        any_macro = true;
        const int before = b.count;
        macros.show_controls_for_kind(0, x->kind);
        // Reading sets the block's count to the end of the macro. The larger value is kept so that
        // the count cannot fall below the plain words already stored.
        b.count = std::max(before, macros.read_button_macro(0, b, x->kind, &x_fitted));
        // The length is what lies behind word 16: a macro that ends at 22 gives 6. It has to be in
        // place before Cmd Y's macro is read, because form 1 adds this word to its start and so
        // writes from 22 on.
        b.values[input_word::cmd_x_macro_length] = b.count > 16 ? b.count - 16 : 0;
    }
    if (y_used && y->macro) {
        any_macro = true;
        const int before = b.count;
        macros.show_controls_for_kind(1, y->kind);
        b.count = std::max(before, macros.read_button_macro(1, b, y->kind, &y_fitted));
    }
    // The limit of 112 and the two flags are checked together: a macro that did not fit leaves the
    // count low, so the count alone would not show it.
    if (any_macro && !macros_fit(b.count, 112, {x_fitted, y_fitted})) {
        host->add_store_error(macro_too_big_text);
        return false;
    }
    return true;
}

// Fills the words that differ between the button and ZR-plus modules and sets how long the list is
// without macros. store_block calls it before the macros are added, as they build on the count set
// here.
void DALISwitchButtonsPage::store_input_words(korrel_parameter_block& b, int fn)
{
    // With control 4 the list ends before word 12 and the Start-Cmd sits in the function data.
    // Without it, word 12 is needed for the bit, so the list is one word longer.
    b.count = 12;
    if (control(4)) {
        if (fn != 9) b.values[input_word::function_data] = start_command->isChecked() ? 0x80 : 0;
    } else {
        b.count = 13;
        // Bit 7 carries the Start-Cmd. Bit 1 is set either way; on the ZR-plus tab the same bit
        // stands for a digital input.
        b.values[input_word::input_options] = start_command->isChecked() ? 0x82 : 0x02;
    }
}

// Gives the kind of the macro chosen in a group, and 0 both for a plain command and for an entry
// without a known kind, so callers can simply test for a value above 0.
int DALISwitchButtonsPage::chosen_macro_kind(const korrel_command_group* group) const
{
    int macro = 0;
    group->selected_code(&macro);
    if (macro <= 0) return 0;
    return std::max(macro_index_to_kind(macro), 0);
}

int DALISwitchButtonsPage::macro_index_to_kind(int entry) const
{
    // The kind behind an entry depends on how many macros are offered and on control 3. The way
    // back below uses the same two values; if they differed, a stored macro would come back as
    // another one.
    return switch_page::macro_entry_to_kind(entry, offered_macros(), control(3));
}

int DALISwitchButtonsPage::macro_kind_to_index(int kind) const
{
    return switch_page::macro_kind_to_entry(kind, offered_macros(), control(3));
}

void DALISwitchButtonsPage::update_macro_forms()
{
    const int fn = selected_function();
    const int x = chosen_macro_kind(cmd_x);
    const int y = chosen_macro_kind(cmd_y);
    // Each form is set to its macro's editor even if the tabs end up hidden, so that what is shown
    // later matches the chosen command. A kind of 0 stands for no macro.
    macros.show_controls_for_kind(0, x);
    // Cmd Y's macro has parameters only where the function sends Cmd Y.
    macros.show_controls_for_kind(1, fn >= 2 ? y : 0);
    macro_group->setVisible(fn != 0 && (x > 0 || y > 0));
}

void DALISwitchButtonsPage::update_controls()
{
    const int fn = selected_function();
    // Cmd X is shown for any real function and Cmd Y from function 2 on, as function 1 sends Cmd X
    // alone. The groups then sort out their own level and fade controls, and the macro forms
    // follow last, from the commands chosen.
    cmd_x->setVisible(fn != 0);
    cmd_y->setVisible(fn >= 2);
    cmd_x->update_controls();
    cmd_y->update_controls();
    update_macro_forms();
}

void DALISwitchButtonsPage::update_function_controls()
{
    const int fn = selected_function();
    // The Start-Cmd does not go with functions 6 and 9, nor with no function at all. The box is
    // unchecked and not just greyed, so that a store does not send a mark that the user can no
    // longer change.
    const bool off = function->currentIndex() < 0 || fn == 0 || fn == 6 || fn == 9;
    if (off) start_command->setChecked(false);
    // The Start-Cmd exists from the firmware of control 2 on: an older
    // module does not know the bit, so the box stays disabled there for
    // every function, as the list fill leaves it.
    start_command->setEnabled(!off && control(2));
    stair_group->setVisible(fn == 9);
}

// A module in slave mode shows its stored values with every input greyed.
// The function selection is left as read (not reset to "no function"), so
// the Cmd X / Cmd Y groups stay shown with their commands, and a later
// store writes the function word the module holds instead of 0.
void DALISwitchButtonsPage::disable_all()
{
    destinations->setEnabled(false);
    // The whole power-up group greys, its labels with it.
    power_up_group->setEnabled(false);
    power_up->setEnabled(false);
    power_up_delay->setEnabled(false);
    start_command->setEnabled(false);
    set_function_enabled(false);
    cmd_x->setEnabled(false);
    cmd_y->setEnabled(false);
    stair_group->setVisible(false);
}

void DALISwitchButtonsPage::set_function_enabled(bool on)
{
    function->setEnabled(on);
    function_label->setEnabled(on);
}

void DALISwitchButtonsPage::disable_controls() { disable_all(); }

void DALISwitchButtonsPage::enable_controls()
{
    // A widget that was disabled by itself stays disabled when its parent is enabled again, so
    // what disable_all() switched off is switched on piece by piece. Loading comes last: it
    // restores hidden groups and greys everything again if the module is in slave mode.
    destinations->setEnabled(true);
    power_up_group->setEnabled(true);
    power_up->setEnabled(true);
    power_up_delay->setEnabled(true);
    set_function_enabled(true);
    cmd_x->set_all_enabled(true);
    cmd_y->set_all_enabled(true);
    load_from_settings(0);
}

// ---- ZR-plus inputs ----

namespace {
// Here the position is the function code, from 0 to 12, and functions() uses it as the index. An
// entry may not be left out or moved, unlike in the table of the button tab, which has its codes
// beside it.
const wchar_t* const zrplus_function_texts[] = {
    L"BF0 - keine Funktion",
    L"BF1 - Taster:  sendet CmdX",
    L"BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck",
    L"BF3 - Taster:  CmdX, dann CmdY mit Wiederh. bei langem Tastendruck",
    L"BF4 - Toggletaster:  CmdX/CmdY wechselt bei jedem Tastendruck",
    L"BF5 - Wechseltaster:  CmdX/CmdY in Abh. von Beleuchtungszustand",
    L"BF6 - Dimmtaster:  CmdX/CmdY/UP/DOWN in Abh. von Beleuchtungszustand",
    L"BF7 - Schalter:  CmdX beim Einschalten, CmdY beim Ausschalten",
    L"BF8 - Wechselschalter: CmdX/CmdY in Abh. von Beleuchtungszustand",
    L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY",
    L"BF10 - Taster:  CmdX für kurzen, CmdY mit Wiederh. bei langem Tastendruck",
    L"BF11 - Taster mit Wiederholung: sendet CmdX, wiederholt CmdY",
    L"BF12 - Taster:   CmdX, CmdY nach kurzer druck, wiederholt CmdX",
};
// The position is the two-bit value stored in bits 3 and 4 of word 12, so the order is fixed: 10%
// is 3 and is stored as 0x18.
const wchar_t* const off_range_texts[] = {L"Off", L"1%", L"5%", L"10%"};

void fill_texts(QComboBox* combo, const std::vector<std::wstring>& texts)
{
    // Adding to an empty combo selects its first entry, which would otherwise send a change signal
    // for something the user did not do.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::wstring& t : texts) combo->addItem(QString::fromStdWString(t));
}
}  // namespace

DALISwitchZRPlusPage::DALISwitchZRPlusPage(DALISwitchProperties* h) : DALISwitchButtonsPage(h)
{
    setObjectName("DALISwitchZRPlusPage");
    apply_dialog_template(this, {228});
    // The base class constructor has already set a grid layout on this page, which is what makes
    // this cast valid.
    auto* grid = static_cast<QGridLayout*>(layout());
    // The input mode heads the page: every control of the button tab moves
    // one row down to make room for it.
    std::vector<std::tuple<QLayoutItem*, int, int, int, int>> items;
    while (grid->count() > 0) {
        // The position has to be read before the item is taken, since the grid forgets it then.
        // Taking item 0 again and again empties the grid, and the saved list puts everything back
        // one row lower, which moves the macro tabs from row 6 to 7 and frees rows 5 and 6 for the
        // controls added below.
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(0, &row, &column, &rows, &columns);
        items.emplace_back(grid->takeAt(0), row, column, rows, columns);
    }
    for (auto& [item, row, column, rows, columns] : items) grid->addItem(item, row + 1, column, rows, columns);
    input_mode = new QGroupBox("Input Mode", this);
    auto* im = new QHBoxLayout(input_mode);
    digital = new QRadioButton("Digital", input_mode);
    analogue = new QRadioButton("Analog", input_mode);
    im->addWidget(digital);
    im->addWidget(analogue);
    grid->addWidget(input_mode, 0, 0, 1, 2);
    trigger = new QGroupBox("Trigger", this);
    auto* tg = new QGridLayout(trigger);
    periodic = new QRadioButton("Periodisch", trigger);
    by_voltage = new QRadioButton("1% Eingangsspannung", trigger);
    tg->addWidget(periodic, 0, 0);
    tg->addWidget(by_voltage, 0, 1);
    auto* off_range_label = new QLabel("Eingangswertebereich\nfür OFF (0-10%)", trigger);
    tg->addWidget(off_range_label, 1, 0);
    off_range = new QComboBox(trigger);
    for (const wchar_t* t : off_range_texts) off_range->addItem(QString::fromWCharArray(t));
    tg->addWidget(off_range, 1, 1);
    auto* period_label = new QLabel("Trigger-Periode:", trigger);
    tg->addWidget(period_label, 2, 0);
    trigger_period = new QComboBox(trigger);
    fill_texts(trigger_period, switch_page::trigger_period_texts());
    tg->addWidget(trigger_period, 2, 1);
    grid->addWidget(trigger, 5, 1);
    inverted = new QCheckBox("invertierte Funktion\n(Cmd X/Cmd Y vertauscht)", this);
    grid->addWidget(inverted, 6, 1);
    dim_first = new QCheckBox("Dimming Up", this);
    dim_second = new QCheckBox("Dimming Down", this);
    auto* dims = new QHBoxLayout;
    dims->addWidget(dim_first);
    dims->addWidget(dim_second);
    grid->addLayout(dims, 6, 0);
    start_command->setText("sending ON AND STEP UP\nas Start-Cmd");
    // Repeated here because the call in the base constructor could not reach this class's own
    // version, with its longer function list and its input mode.
    fill_lists();
    const std::pair<int, QWidget*> dialog_ids[] = {
        {1428, input_mode}, {1350, digital},         {1351, analogue}, {1406, off_range},  {1352, trigger},
        {1346, periodic},   {1347, by_voltage},      {1348, trigger_period}, {1188, inverted}, {1580, dim_first},
        {1581, dim_second}, {1407, off_range_label}, {1369, period_label}};
    for (const auto& [id, w] : dialog_ids)
        if (w) w->setProperty("dlg_item_id", id);

    for (QRadioButton* r : {digital, analogue, periodic, by_voltage})
        connect(r, &QRadioButton::clicked, this, [this] {
            if (loading_) return;
            // The input mode decides first, then the function's controls: update_controls sets the
            // function to none for an analogue input, and update_function_controls has to see that
            // result.
            update_input_controls();
            update_controls();
            update_function_controls();
            notify_modified();
        });
    for (QComboBox* c : {trigger_period, off_range})
        connect(c, &QComboBox::activated, this, [this] {
            if (!loading_) notify_modified();
        });
    // The inversion and the two dimming switches are edits like the others:
    // marked, leaving the tab asks for Write instead of dropping them.
    for (QCheckBox* box : {inverted, dim_first, dim_second})
        connect(box, &QCheckBox::clicked, this, [this] {
            if (!loading_) notify_modified();
        });
}

std::vector<std::pair<int, std::wstring>> DALISwitchZRPlusPage::functions() const
{
    std::vector<std::pair<int, std::wstring>> out;
    // Function 13 exists from control 12 on. Since the codes run without a gap, the position
    // equals the code here, but the shared code still searches by item data.
    for (int code = 0; code <= 12; ++code) out.emplace_back(code, zrplus_function_texts[code]);
    if (control(12)) out.emplace_back(13, L"BF13 - TW Dimmtaster:  CmdX/CmdY/COOLER/WARMER");
    return out;
}

int DALISwitchZRPlusPage::offered_macros() const { return control(3) ? 10 : 7; }

void DALISwitchZRPlusPage::show(bool on)
{
    if (on) {
        // Both dimming switches start as checked, because load_block sets them only for functions
        // that use them. Without this, the state of the input shown before would stay in the boxes
        // and be stored if the user then picked a dimming function.
        const QSignalBlocker b1(dim_first), b2(dim_second);
        dim_first->setChecked(true);
        dim_second->setChecked(true);
    }
    DALISwitchButtonsPage::show(on);
}

// The two boxes belong to function 6 from control 10 on and to function 13 from control 12 on.
// Storing and showing both ask here, so bits are stored only for boxes that apply.
bool DALISwitchZRPlusPage::dimming_switches(int fn) const { return (fn == 6 && control(10)) || (fn == 13 && control(12)); }

void DALISwitchZRPlusPage::fill_lists()
{
    DALISwitchButtonsPage::fill_lists();
    // The Start-Cmd option is the ZR-plus modules' own: no control gates it.
    start_command->setEnabled(true);
    // Both macro forms' command lists take five-byte commands in 111 bytes
    // on every ZR-plus firmware.
    for (int form = 0; form < CMacroSettings::form_count; ++form)
        if (auto* list = dynamic_cast<MacroCustomCommandsPage*>(this->macros.get_form(form)->page_for_kind(12)))
            list->set_memory_size(111);
    // The input mode's controls are made by this class's constructor, so they are looked at only
    // when they exist.
    if (digital) {
        update_input_controls();
        place_for_variant();
    }
}

bool DALISwitchZRPlusPage::load_block(const korrel_parameter_block& b)
{
    // Word 12 packs the input settings: bit 0 inverted, bit 1 digital, bits 3 and 4 the range for
    // off, bit 5 trigger by voltage. A value of 0x2A therefore shows a digital input, 1% and
    // trigger by voltage.
    const int w12 = b.values[12];
    {
        const QSignalBlocker b1(inverted), b2(off_range), b3(trigger_period);
        inverted->setChecked(w12 & 0x01);
        (w12 & 0x02 ? digital : analogue)->setChecked(true);
        off_range->setCurrentIndex((w12 >> 3) & 3);
        (w12 & 0x20 ? by_voltage : periodic)->setChecked(true);
        // The period is stored from 1 on in the low four bits, so 0 becomes index -1, no
        // selection, and a store turns that back into 0.
        trigger_period->setCurrentIndex((b.values[15] & 0x0F) - 1);
    }
    DALISwitchButtonsPage::load_block(b);
    // The base version has cleared the flag at its end, while this page still has controls to set.
    // It is raised again for them.
    loading_ = true;
    const int fn = b.values[8];
    if ((fn == 6 && control(10)) || fn == 13) {
        // The bits are stored the other way round: bit 1 set means the first box is off, bit 0 set
        // means the second is off. A word of 0 thus shows both as on.
        dim_first->setChecked(!(b.values[9] & 0x02));
        dim_second->setChecked(!(b.values[9] & 0x01));
    }
    update_input_controls();
    update_controls();
    update_function_controls();
    loading_ = false;
    try {
        // The updates above may have enabled controls that the base version greyed for slave mode,
        // so the greying is repeated. If the device has gone away in the meantime, the page stays
        // as it is.
        if (host->get_switch_settings().access_mode == 0) disable_all();
    } catch (const std::runtime_error&) {
    }
    return true;
}

// Takes the place of the button tab's version: a ZR-plus list is 16 words long, with the input
// settings in word 12 and the trigger period in word 15. The macros can follow straight behind, as
// their area begins at word 16.
void DALISwitchZRPlusPage::store_input_words(korrel_parameter_block& b, int fn)
{
    // No selection counts as the first entry. A digital input with a range of 10% gives 0x18 |
    // 0x02 = 0x1A.
    int w12 = (std::max(off_range->currentIndex(), 0) & 3) << 3;
    if (inverted->isChecked()) w12 |= 0x01;
    if (digital->isChecked()) w12 |= 0x02;
    if (by_voltage->isChecked()) w12 |= 0x20;
    int start = 0;
    if (control(4)) {
        // From control 4 on, the Start-Cmd goes into word 9, before that into bit 7 of word 12.
        // Function 9 needs the whole of word 9 for its time and takes no Start-Cmd there.
        start = fn != 9 && start_command->isChecked() ? 0x80 : 0;
    } else if (start_command->isChecked()) {
        w12 |= 0x80;
    }
    b.values[12] = w12;
    if (fn == 9) {
        b.values[9] = stair_group->steps();
    } else if (dimming_switches(fn)) {
        // An unchecked box sets its bit. With the first box off, the second on and no Start-Cmd
        // the word is 2; load_block reads the bits in the same sense.
        b.values[9] = start | (dim_second->isChecked() ? 0 : 1) | (dim_first->isChecked() ? 0 : 2);
    } else {
        b.values[9] = start;
    }
    b.values[15] = trigger_period->currentIndex() >= 0 ? trigger_period->currentIndex() + 1 : 0;
    b.count = 16;
}

void DALISwitchZRPlusPage::update_controls()
{
    if (!digital) {
        DALISwitchButtonsPage::update_controls();
        return;
    }
    // An analogue input sends no button commands, so everything that depends on a function is
    // hidden or greyed. The function is set to the first entry with its signals blocked, as the
    // change follows from the input mode and is not an edit of its own.
    const bool analogue_input = analogue->isChecked();
    if (analogue_input) {
        {
            const QSignalBlocker block(function);
            function->setCurrentIndex(0);
        }
        set_function_enabled(false);
        inverted->setEnabled(false);
        start_command->setEnabled(false);
        cmd_x->setVisible(false);
        cmd_y->setVisible(false);
        stair_group->setVisible(false);
        // No function (BF0): no macro form either.
        update_macro_forms();
        return;
    }
    set_function_enabled(true);
    // The base version knows nothing of the staircase group's place on this page, so the group is
    // shown or hidden afterwards, which also brings it back when an input turns from analogue to
    // digital.
    DALISwitchButtonsPage::update_controls();
    stair_group->setVisible(selected_function() == 9);
}

void DALISwitchZRPlusPage::update_function_controls()
{
    if (!digital) return;
    const int fn = selected_function();
    const bool none = function->currentIndex() < 0 || fn == 0;
    inverted->setEnabled(!none && !analogue->isChecked());
    // Function 13 joins 6 and 9 as a function without a Start-Cmd. On this page no control number
    // limits the box, unlike on the button tab.
    const bool no_start = none || fn == 6 || fn == 9 || fn == 13;
    if (no_start) start_command->setChecked(false);
    start_command->setEnabled(!no_start && !analogue->isChecked());
    stair_group->setVisible(fn == 9 && !analogue->isChecked());
    // The same two boxes serve both dimming functions and change their captions: up and down for
    // function 6, cooler and warmer for function 13. The bits stored for them stay the same.
    if (fn == 6 && control(10)) {
        dim_first->setText(QString::fromStdWString(page_text(787, L"Dim Up")));
        dim_second->setText(QString::fromStdWString(page_text(788, L"Dim Down")));
    } else if (fn == 13 && control(12)) {
        dim_first->setText(QString::fromStdWString(page_text(789, L"Dim Cooler")));
        dim_second->setText(QString::fromStdWString(page_text(790, L"Dim Warmer")));
    }
    const bool dims = dimming_switches(fn) && !analogue->isChecked();
    dim_first->setVisible(dims);
    dim_second->setVisible(dims);
}

void DALISwitchZRPlusPage::update_input_controls()
{
    // The trigger settings apply to an analogue input, and the period among them to the periodic
    // trigger alone.
    const bool analogue_input = analogue->isChecked();
    trigger->setVisible(analogue_input);
    const bool period = analogue_input && periodic->isChecked();
    trigger_period->setVisible(period);
    // The caption of the period combo is not kept as a member. It is found by its place in the
    // trigger grid, row 2, column 0, where the constructor put it; if it is moved there, this has
    // to follow.
    if (auto* grid = qobject_cast<QGridLayout*>(trigger->layout()))
        if (QLayoutItem* label = grid->itemAtPosition(2, 0))
            if (label->widget()) label->widget()->setVisible(period);
    // The modules of variants 6 and 7 have digital inputs only.
    const bool fixed = host->variant == 6 || host->variant == 7;
    input_mode->setVisible(!fixed);
    digital->setEnabled(!fixed);
    analogue->setEnabled(!fixed);
}

void DALISwitchZRPlusPage::place_for_variant()
{
    // Without the input-mode choice its row stays empty and the destinations
    // start at the top of the page; the other variants keep the row above
    // them. The grid closes the hidden row, so no control is moved by the
    // group's height by hand.
    const bool fixed = host->variant == 6 || host->variant == 7;
    input_mode->setVisible(!fixed);
    layout()->invalidate();
}

// As on the button tab, an input of a module in slave mode keeps its input
// mode and function as read (greyed) instead of turning into a digital
// input without function: a Write of the tab would otherwise store BF0 and
// a digital input over what the module holds.
void DALISwitchZRPlusPage::disable_all()
{
    DALISwitchButtonsPage::disable_all();
    inverted->setEnabled(false);
    input_mode->setEnabled(false);
    trigger->setVisible(false);
    dim_first->setVisible(false);
    dim_second->setVisible(false);
}

void DALISwitchZRPlusPage::enable_controls()
{
    // These two come before the base version because that one ends by loading the list, which sets
    // their final state and greys them again in slave mode.
    inverted->setEnabled(true);
    input_mode->setEnabled(true);
    DALISwitchButtonsPage::enable_controls();
}

// ---- sequences ----

DALISwitchSequencerPage::DALISwitchSequencerPage(DALISwitchProperties* h)
    : default_panel(h, h->panel_area()), host(h)
{
    setObjectName("DALISwitchSequencerPage");
    apply_dialog_template(this, {229});
    auto* grid = new QGridLayout(this);
    target = new QGroupBox("Zieladresse", this);
    auto* tg = new QHBoxLayout(target);
    row_label = new QLabel("1:", target);
    tg->addWidget(row_label);
    destination_kind = new QComboBox(target);
    destination_number = new QComboBox(target);
    tg->addWidget(destination_kind);
    tg->addWidget(destination_number);
    destination.address = 254;
    grid->addWidget(target, 0, 0, 1, 2);
    command_label = new QLabel("Command:", this);
    grid->addWidget(command_label, 1, 0);
    command = new QComboBox(this);
    // The command list that holds only "no action" (code 32), then the
    // sequencer's two macros.
    static constexpr int no_action_only[] = {32, -1};
    // The order of the entries is used as an index: 0 is no action, 1 the dynamic scenes and 2 the
    // command list. macro_index_to_kind() depends on it.
    fill_command_combo(command, no_action_only, false);
    command->addItem("Macro M3: Dynamic Scenes");
    command->addItem("Macro M5: User Defined Command List");
    grid->addWidget(command, 1, 1);
    auto* macro_box = new QTabWidget(this);
    macro_box->setObjectName("macro_tabs");
    macros.create_in(macro_box);
    macro_box->addTab(macros.get_form(0), "Macro Settings");
    // A sequence has one command, so form 1 gets no tab. It still exists as a child of the tab
    // widget and would lie on top of it if it were not hidden.
    macros.get_form(1)->setVisible(false);
    // A sequence's command list, on both forms: five-byte commands in 111
    // bytes, and the sequence may run again and again ("wiederholen": end
    // byte 0x81).
    for (int form = 0; form < 2; ++form)
        if (auto* list = dynamic_cast<MacroCustomCommandsPage*>(macros.get_form(form)->page_for_kind(12))) {
            list->set_entry_format(true);
            list->set_memory_size(111);
            list->repeat_box()->setEnabled(true);
            list->repeat_box()->show();
        }
    grid->addWidget(macro_box, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    const std::pair<int, QWidget*> dialog_ids[] = {{1424, target},       {1147, row_label}, {1144, destination_kind},
                                                   {1357, destination_number}, {1430, command_label}, {1104, command},
                                                   {1193, macro_box}};
    for (const auto& [id, w] : dialog_ids) w->setProperty("dlg_item_id", id);
    for (QComboBox* c : {destination_kind, destination_number})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int) {
            // The address object has no combos until it has been attached, so an early signal is
            // ignored, as are changes made while a list is loaded.
            if (loading_ || !destination.kind_combo) return;
            // Choosing a kind refills the list of numbers, which would call this handler again, so
            // both combos are blocked meanwhile. The page is marked only if the resulting address
            // byte really differs from the one before.
            const uint8_t before = destination.address;
            {
                const QSignalBlocker a(destination_kind), b(destination_number);
                destination.fill_number_list();
                destination.read_value();
            }
            if (destination.address != before) notify_modified();
        });
    connect(command, &QComboBox::activated, this, [this](int) {
        update_controls();
        notify_modified();
    });
}

// The two directions count differently: this one takes the combo's index, where 0 is no action,
// while the other gives the macro's place from 0 on. load_block therefore adds 1 to that result,
// and store_block passes the index here unchanged. Any other entry or kind gives -1.
int DALISwitchSequencerPage::macro_index_to_kind(int entry) { return entry == 1 ? 13 : entry == 2 ? 12 : -1; }
int DALISwitchSequencerPage::macro_kind_to_index(int kind) { return kind == 13 ? 0 : kind == 12 ? 1 : -1; }

void DALISwitchSequencerPage::show(bool on)
{
    DeviceSubpageInterface::show(on);
    if (on) {
        attach_address_selector();
        load_from_settings(0);
    }
}

void DALISwitchSequencerPage::attach_address_selector()
{
    const QSignalBlocker a(destination_kind), b(destination_number);
    // The combos are attached and filled with their signals blocked, so showing the page does not
    // count as a change of the destination.
    destination.attach(host->get_network(), destination_kind, destination_number, true);
}

void DALISwitchSequencerPage::load_from_settings(int)
{
    if (host->current_list < 0) return;
    try {
        const S& s = host->get_switch_settings();
        korrel_parameter_block block;
        block.table = host->current_list;
        block.assign_bytes(s.lists[static_cast<size_t>(host->current_list)]);
        load_block(block);
    } catch (const std::runtime_error& e) {
        // As on the button tab: told, rather than the previous values left
        // standing as this module's.
        host->report_load_error(QString::fromUtf8(e.what()).toStdWString());
    }
}

bool DALISwitchSequencerPage::store_to_settings(int)
{
    if (host->current_list < 0) return true;
    S* edit = dynamic_cast<S*>(get_device_settings());
    if (!edit) return false;
    korrel_parameter_block block = korrel_parameter_block::for_store(host->current_list);
    if (!store_block(block)) return false;
    parameter_block_to_bytes(block, edit->lists[static_cast<size_t>(host->current_list)], 0, block.count);
    return true;
}

bool DALISwitchSequencerPage::load_block(const korrel_parameter_block& b)
{
    loading_ = true;
    {
        const QSignalBlocker a(destination_kind), bb(destination_number);
        destination.address = static_cast<uint8_t>(b.values[0]);
        if (destination.kind_combo) destination.show_value();
    }
    const int kind = b.values[4];
    // A word 8 below 1 means that the sequence holds no function, whatever kind stands in word 4.
    // The result -1 becomes entry 0, no action, and an unknown kind ends there as well.
    const int index = b.values[8] < 1 ? -1 : macro_kind_to_index(kind);
    {
        const QSignalBlocker c(command);
        command->setCurrentIndex(index + 1);
    }
    if (index >= 0) {
        macros.show_controls_for_kind(0, kind);
        // The base position for the macro is used as it stands, since this is form 0 and does not
        // add word 11.
        macros.show_button_macro(0, b, kind);
    }
    update_controls();
    loading_ = false;
    return true;
}

// Builds a sequence's list: word 0 the destination, word 4 the macro kind or 32 for no action,
// word 6 the macro mark, and the macro's parameters from word 16 on. Inputs the form cannot store
// and macros that are too long are refused with a message.
bool DALISwitchSequencerPage::store_block(korrel_parameter_block& b)
{
    b.values[0] = destination.address;
    const int kind = macro_index_to_kind(command->currentIndex());
    b.values[4] = kind > 0 ? kind : 32;
    b.values[6] = kind > 0 ? 0x20 : 0;
    b.values[8] = 1;
    // Word 10 is the cell in which write_general keeps the power-up byte of this sequence. The
    // list covers that cell, so the byte is put in from the settings if it is known; left at 0,
    // writing the list would take away the sequence's start at power-up.
    b.values[10] = 0;
    const S* s = dynamic_cast<const S*>(get_device_settings());
    // The power-up byte of this sequence (the block's table number).
    if (s && s->validity.test(S::general_flags_bit) && b.table >= 0 && b.table < 4)
        b.values[10] = s->general_flags[static_cast<size_t>(b.table)];
    b.values[11] = 0;
    // Twelve words are enough for a sequence without an action. With a macro, reading it moves the
    // count to the macro's end.
    b.count = 12;
    if (kind > 0) {
        if (const std::wstring error = macros.input_error(0, kind); !error.empty()) {
            host->add_store_error(error);
            return false;
        }
        bool fitted = true;
        macros.read_button_macro(0, b, kind, &fitted);
        // A macro that does not fit the block is too big as well: it is not
        // written, and the sequence would get its kind without it.
        if (!macros_fit(b.count, 112, {fitted})) {
            // Shown in the page's error box (error icon) when the store ends,
            // with any other refused input of the same store.
            host->add_store_error(macro_too_big_text);
            return false;
        }
    }
    return true;
}

void DALISwitchSequencerPage::update_controls()
{
    const int kind = macro_index_to_kind(command->currentIndex());
    // Only direct children of the page are searched, and by name, because the tab widget is not
    // kept as a member. Its name is part of this link.
    if (auto* box = findChild<QTabWidget*>("macro_tabs", Qt::FindDirectChildrenOnly)) box->setVisible(kind > 0);
    if (kind > 0) macros.show_controls_for_kind(0, kind);
}

void DALISwitchSequencerPage::disable_controls()
{
    {
        const QSignalBlocker c(command);
        // The command is set to no action so that the macro tabs disappear, with signals blocked.
        // The stored list is not touched, and enable_controls() loads it again.
        command->setCurrentIndex(0);
    }
    update_controls();
    for (QWidget* w : {static_cast<QWidget*>(target), static_cast<QWidget*>(destination_kind),
                       static_cast<QWidget*>(destination_number), static_cast<QWidget*>(row_label),
                       static_cast<QWidget*>(command_label), static_cast<QWidget*>(command)})
        w->setEnabled(false);
}

void DALISwitchSequencerPage::enable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(target), static_cast<QWidget*>(destination_kind),
                       static_cast<QWidget*>(destination_number), static_cast<QWidget*>(row_label),
                       static_cast<QWidget*>(command_label), static_cast<QWidget*>(command)})
        w->setEnabled(true);
    load_from_settings(0);
}

// ---- the 100K input ----

DALISwitch100KPage::DALISwitch100KPage(DALISwitchProperties* h) : default_panel(h, h->panel_area()), host(h)
{
    setObjectName("DALISwitch100KPage");
    apply_dialog_template(this, {255});
    // The themed dialog background is Qt's style: the page is drawn with the tab that holds it.
    auto* grid = new QGridLayout(this);
    destinations = new korrel_destination_rows(this);
    destinations->changed = [this] { notify_modified(); };
    grid->addWidget(destinations, 0, 0, 2, 1);
    input_group = new QGroupBox("Input settings", this);
    auto* ig = new QGridLayout(input_group);
    off_range_label = new QLabel("Eingangswertebereich\nfür OFF (0-10%)", input_group);
    ig->addWidget(off_range_label, 0, 0);
    off_range = new QComboBox(input_group);
    for (const wchar_t* t : off_range_texts) off_range->addItem(QString::fromWCharArray(t));
    ig->addWidget(off_range, 0, 1);
    trigger = new QGroupBox("Trigger", input_group);
    auto* tg = new QGridLayout(trigger);
    periodic = new QRadioButton("Periodisch", trigger);
    by_voltage = new QRadioButton("2% Eingangsspannung", trigger);
    tg->addWidget(periodic, 0, 0);
    tg->addWidget(by_voltage, 0, 1);
    period_label = new QLabel("Trigger-Periode:", trigger);
    trigger_period = new QComboBox(trigger);
    fill_texts(trigger_period, switch_page::trigger_period_texts());
    tg->addWidget(period_label, 1, 0);
    tg->addWidget(trigger_period, 1, 1);
    ig->addWidget(trigger, 1, 0, 1, 2);
    use_fade = new QCheckBox("Use FadeTime (0.7s)", input_group);
    ig->addWidget(use_fade, 2, 0, 1, 2);
    grid->addWidget(input_group, 0, 1);
    grid->setRowStretch(2, 1);
    destinations->set_label_ids(1153, 1154, 1155);
    const std::pair<int, QWidget*> dialog_ids[] = {{1428, input_group}, {1407, off_range_label}, {1406, off_range},
                                                   {1352, trigger},     {1346, periodic},        {1347, by_voltage},
                                                   {1369, period_label}, {1348, trigger_period}, {1528, use_fade}};
    for (const auto& [id, w] : dialog_ids) w->setProperty("dlg_item_id", id);
    for (QRadioButton* r : {periodic, by_voltage})
        connect(r, &QRadioButton::clicked, this, [this] {
            update_trigger_controls();
            if (!loading_) notify_modified();
        });
    for (QComboBox* c : {trigger_period, off_range})
        connect(c, &QComboBox::activated, this, [this] {
            if (!loading_) notify_modified();
        });
    // Every edit marks the page, so that leaving it asks for Write.
    connect(use_fade, &QCheckBox::clicked, this, [this] { notify_modified(); });
}

void DALISwitch100KPage::show(bool on)
{
    DeviceSubpageInterface::show(on);
    if (on) {
        // The destination rows take their lists from the network before the stored bytes are
        // loaded into them.
        attach_address_selectors();
        load_from_settings(0);
    }
}

void DALISwitch100KPage::attach_address_selectors() { destinations->attach(host->get_network()); }

void DALISwitch100KPage::load_from_settings(int)
{
    if (host->current_list < 0) return;
    try {
        const S& s = host->get_switch_settings();
        korrel_parameter_block block;
        block.table = host->current_list;
        block.assign_bytes(s.lists[static_cast<size_t>(host->current_list)]);
        load_block(block);
    } catch (const std::runtime_error& e) {
        // As on the button tab: told, rather than the previous values left
        // standing as this module's.
        host->report_load_error(QString::fromUtf8(e.what()).toStdWString());
    }
}

bool DALISwitch100KPage::store_to_settings(int)
{
    if (host->current_list < 0) return true;
    S* edit = dynamic_cast<S*>(get_device_settings());
    if (!edit) return false;
    korrel_parameter_block block = korrel_parameter_block::for_store(host->current_list);
    if (!store_block(block)) return false;
    // The stored length comes from store_block, which sets it to 16 here, as this input has no
    // macros.
    parameter_block_to_bytes(block, edit->lists[static_cast<size_t>(host->current_list)], 0, block.count);
    return true;
}

bool DALISwitch100KPage::load_block(const korrel_parameter_block& b)
{
    const S& s = host->get_switch_settings();
    loading_ = true;
    destinations->load({static_cast<uint8_t>(b.values[0]), static_cast<uint8_t>(b.values[1]),
                        static_cast<uint8_t>(b.values[2]), static_cast<uint8_t>(b.values[3])});
    const int w12 = b.values[12];
    {
        const QSignalBlocker b1(off_range), b2(trigger_period), b3(use_fade);
        // Word 12 is laid out as for the ZR-plus inputs, with one bit more: 0x30 gives index 2
        // (5%) from bits 3 and 4 and trigger by voltage from bit 5. Bit 6 set means without fade
        // time, so the box shows its opposite.
        off_range->setCurrentIndex((w12 >> 3) & 3);
        (w12 & 0x20 ? by_voltage : periodic)->setChecked(true);
        use_fade->setChecked(!(w12 & 0x40));
        trigger_period->setCurrentIndex((b.values[15] & 0x0F) - 1);
    }
    update_trigger_controls();
    loading_ = false;
    // Slave mode hides and greys the input settings, after the trigger controls have been shown
    // above.
    if (s.access_mode == 0) disable_all();
    return true;
}

bool DALISwitch100KPage::store_block(korrel_parameter_block& b)
{
    const auto bytes = destinations->bytes();
    for (size_t i = 0; i < 4; ++i) b.values[i] = bytes[i];
    // Packs word 12 the way load_block reads it. The fade bit is again the opposite of the box, so
    // a checked box leaves it at 0.
    int w12 = (std::max(off_range->currentIndex(), 0) & 3) << 3;
    if (by_voltage->isChecked()) w12 |= 0x20;
    if (!use_fade->isChecked()) w12 |= 0x40;
    b.values[12] = w12;
    b.values[15] = trigger_period->currentIndex() >= 0 ? trigger_period->currentIndex() + 1 : 0;
    b.count = 16;
    return true;
}

void DALISwitch100KPage::update_trigger_controls()
{
    // disable_all() hides these controls, so they are shown again here and not only enabled. The
    // period and its caption then follow the periodic button.
    trigger->setVisible(true);
    off_range_label->setVisible(true);
    off_range->setVisible(true);
    const bool period = periodic->isChecked();
    period_label->setVisible(period);
    trigger_period->setVisible(period);
}

void DALISwitch100KPage::disable_controls() { disable_all(); }

void DALISwitch100KPage::disable_all()
{
    destinations->setEnabled(false);
    input_group->setEnabled(false);
    trigger->setVisible(false);
    off_range_label->setVisible(false);
    off_range->setVisible(false);
    use_fade->setVisible(false);
}

void DALISwitch100KPage::enable_controls()
{
    destinations->setEnabled(true);
    input_group->setEnabled(true);
    // The trigger controls hidden by disable_all() come back through the load below, but this box
    // is not handled there and has to be shown here.
    use_fade->setVisible(true);
    load_from_settings(0);
}

// ---- the page ----

DALISwitchProperties::DALISwitchProperties(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName("DALISwitchProperties");
    // The minimum firmware versions of all eight variants are entered up front. build_tabs() later
    // names the device's version and variant, and the control numbers are judged by those.
    for (int v = 0; v <= 7; ++v) firmware_gate.add_min_versions(switch_page::min_versions(v), v);
    leave_tools_area_empty();
    // A click on a button of the coupler's front opens that button's tab.
    QObject::connect(device_picture(), &CPictureCtrl::notify, this,
                     [this](uint32_t, uint32_t code) { picture_button_clicked(static_cast<int>(code)); });
    // A sub-page whose lists or rows change its size gets the room for it.
    panel_area()->installEventFilter(new switch_page::subpage_placer(panel_area(), [this] { relayout_page(); }));
}

QPoint DALISwitchProperties::tab_panel_offset(const DeviceSubpageInterface&) const
{
    // The coupler's sub-pages stand 5 pixels in from the tab control's left
    // edge and 1.8 times the height of "|Qjf|" down from its top.
    return text_height_offset(5, 1.8);
}

void DALISwitchProperties::picture_button_clicked(int button)
{
    // The areas count from 0, the tabs from the general one, so area 2 leads to tab 3. Clicks
    // without such a tab are ignored, and so are clicks on the module of variant 5.
    if (variant == 5 || button < 0 || button >= 4 || button + 1 >= tab_bar()->count()) return;
    if (is_modified()) {
        const int answer = app_message_box(L"Do You want to apply your changes ?", MB_YESNOCANCEL, 0, this);
        if (answer == IDCANCEL) return;
        if (answer == IDYES) {
            if (!apply_changes()) return;
        } else {
            // A No drops the edit copy and the marks before the tab is changed, so
            // on_tab_changing() finds nothing modified and does not ask the same question again.
            if (const std::shared_ptr<CDALIDevice> device = get_device()) reset_edit_settings(*device);
            clear_modified_flags();
        }
    }
    tab_bar()->setCurrentIndex(button + 1);
}

namespace switch_page {

shared_picture coupler_picture(int marked)
{
    // marked counts the buttons from 0. Any other value, such as -1 for the general tab, gives the
    // plain picture, and so does a picture that could not be found.
    shared_picture out = library_picture(224);
    if (marked < 0 || marked > 3 || !out.has_image()) return out;
    // The marker's corner for button 1..4, clockwise from the top.
    static constexpr int marker_at[4][2] = {{102, 31}, {173, 102}, {102, 174}, {34, 102}};
    // The image is copied before the marker is drawn into it, so the shared picture from the
    // registry stays unmarked for others.
    QImage image = *out.image;
    draw_part_marker(image, 691, marker_at[marked][0], marker_at[marked][1]);
    out.image = share_image(std::move(image));
    const uint8_t m = static_cast<uint8_t>(marked);
    // The key gets the marker and the button number too. Otherwise the pictures of different
    // buttons would carry the key of the unmarked one and could not be told apart by it.
    out.key.add_cstring("button marker 691");
    out.key.add_bytes(&m, 1);
    return out;
}

subpage_placer::subpage_placer(QObject* parent, std::function<void()> place) : QObject(parent), place_(std::move(place)) {}

bool subpage_placer::eventFilter(QObject*, QEvent* event)
{
    // Each of these events means that the watched widget has a new place or may want a new size.
    // Returning false lets the event go on to the widget. The callback must come to rest: if it
    // kept changing the watched widget, it would be called without end.
    const QEvent::Type t = event->type();
    if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::LayoutRequest) place_();
    return false;
}

shared_picture library_picture(int id)
{
    shared_picture out;
    // Without a registry, or for an unknown number, the result has no image; callers test
    // has_image() and not for an error.
    if (g_picture_registry) g_picture_registry->get_picture(out, id, false);
    return out;
}

shared_picture marked_front_picture(int button)
{
    // This picture counts buttons from 1 and takes 0 as no button, unlike coupler_picture(), which
    // counts from 0.
    shared_picture out = library_picture(654);
    if (button < 1 || button > 4 || !out.has_image()) return out;
    // The marker stands above the button, at the top edge of the front.
    static constexpr int marker_x[] = {78, 106, 131, 159};
    QImage image = *out.image;
    draw_part_marker(image, 688, marker_x[button - 1], -18);
    out.image = share_image(std::move(image));
    const uint8_t b = static_cast<uint8_t>(button);
    out.key.add_cstring("button marker 688");
    out.key.add_bytes(&b, 1);
    return out;
}

std::vector<click_region> coupler_regions(int variant, int sub_id)
{
    std::vector<click_region> out;
    // A variant without a key table gives an empty list, and its picture then has no areas to
    // click on.
    if (const std::optional<key_table> table = push_button_coupler_keys(variant, sub_id))
        for (const key_area& a : key_areas(*table)) out.push_back({a.left, a.top, a.right, a.bottom, a.index});
    return out;
}

}  // namespace switch_page

// Chooses the picture by variant and marks the button of the shown tab, so it has to be called
// again after each change of current_list, of the variant or of the device.
void DALISwitchProperties::show_coupler_picture()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const int32_t sub_id = korrel_sub_id(*device);
    const std::vector<click_region> regions = switch_page::coupler_regions(variant, sub_id);
    if (variant == 0) {
        show_device_picture(switch_page::coupler_picture(current_list), regions);
        return;
    }
    if (variant == 5) {
        show_device_picture(switch_page::library_picture(489), {});
        return;
    }
    // The button of the shown list (0 on the general tab); the sequencer
    // modules (variant 4) keep one picture whatever the tab.
    const int button = variant != 4 && current_list >= 0 && current_list < 4 ? current_list + 1 : 0;
    shared_picture picture;
    if (variant >= 1 && variant <= 3 && sub_id == 1006) {
        picture = switch_page::marked_front_picture(button);
    } else {
        try {
            // A std::bad_weak_ptr arises when an object asks for a shared pointer to itself while
            // none owns it. The picture shown before is then left in place.
            get_device_picture(picture, *device, button);
        } catch (const std::bad_weak_ptr&) {
            return;
        }
        // A device without a picture of its own gets a general one from the library.
        if (!picture.has_image()) picture = switch_page::library_picture(509);
    }
    // A module without button areas still shows its picture.
    if (picture.has_image()) show_device_picture(picture, regions);
}

DALISwitch_DeviceSettings& DALISwitchProperties::get_switch_settings() const
{
    // Failure is an exception here and not a null result, so the panels' load code catches
    // std::runtime_error. The reference points into the device's settings and does not keep them
    // alive. These are the values as read; the write uses settings_backup instead.
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<S*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

uint32_t DALISwitchProperties::device_version() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device ? firmware_version_gate::device_version(*device) : 0;
}

bool DALISwitchProperties::is_access_mode_supported() const
{
    // Tells whether the module has an access mode and an event destination. The firmware decides
    // for variants 0 to 3, with version 0x010A of variant 1 left out; a sequencer has none and the
    // variants above 4 have both.
    switch (variant) {
    case 0:
    case 2:
    case 3: return control_supported(6);
    case 1: {
        const std::shared_ptr<CDALIDevice> device = get_device();
        return control_supported(6) && !(device && device->firmware == 0x010A);
    }
    case 4: return false;
    default: return true;
    }
}

// Fits the page to the device: variant, firmware gate, tabs, lists and picture, in that order, as
// each step uses the one before. It runs when a device is bound and after each read, because a
// read may find another firmware version.
void DALISwitchProperties::build_tabs()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (device) {
        if (const auto v = switch_page::variant_of(device->type, korrel_sub_id(*device))) variant = *v;
        firmware_gate.set_device_version(firmware_version_gate::device_version(*device), variant);
    }
    std::vector<tab_entry> tabs{{page_text(444, L"Einstellungen"), switch_page::general_panel_id}};
    for (const std::wstring& t : switch_page::list_tab_texts(variant))
        tabs.push_back({t, switch_page::input_panel_id(variant)});
    // While this is set, create_tab_subpages() takes a change of the tabs as the page's own doing:
    // it neither asks about edits nor starts a read.
    rebuilding_ = true;
    const int keep = current_list;
    // The tabs are replaced only if their number or the first list's text differs, so an unchanged
    // module keeps its tab bar through repeated reads.
    if (static_cast<int>(tabs.size()) != tab_bar()->count() ||
        (tab_bar()->count() > 1 && tab_bar()->tabText(1).toStdWString() != tabs[1].text))
        set_tabs(tabs);
    tab_count = tab_bar()->count();
    if (info_header) {
        const std::optional<uint32_t> newest = switch_page::newest_firmware(variant);
        info_header->set_latest_firmware_version(newest ? &*newest : nullptr);
    }
    // The shown list is kept if it still has a tab. Five tabs stand for lists 0 to 3, so a list 3
    // stays, while with fewer tabs it falls back to the general tab.
    current_list = keep < tab_count - 1 ? keep : -1;
    {
        const QSignalBlocker block(tab_bar());
        tab_bar()->setCurrentIndex(current_list + 1);
    }
    update_tab_page(true);
    rebuilding_ = false;
    // The entries on offer depend on the firmware just set, so an existing input panel has its
    // lists filled anew.
    if (auto* buttons = dynamic_cast<DALISwitchButtonsPage*>(get_panel(switch_page::input_panel_id(variant))))
        buttons->fill_lists();
    show_coupler_picture();
}

bool DALISwitchProperties::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // The base activation comes first on its own so that the device is bound when build_tabs()
    // asks for it. The full activation then finds the right tabs in place. The pointer is copied
    // the first time and moved only at its last use.
    BaseDevicePage::activate(id, held);
    current_list = -1;
    build_tabs();
    return CommonDeviceMainPage::activate(id, std::move(held));
}

void DALISwitchProperties::read_device()
{
    // The tree shows the module under its groups: a read that finds other
    // groups moves it there once the page is shown again, whoever asked
    // for the read (the Read button, a tab change, the page being shown).
    const uint32_t groups_before = device_group_mask();
    CommonDeviceMainPage::read_device();
    // The page may have begun to close during the read; its tabs must not be built any more then.
    if (closing()) return;
    // Only a successful read counts. The mark is used up by refresh_page(), when the page is shown
    // again, and not here in the middle of a read.
    if (operation_result != 0 && device_group_mask() != groups_before) groups_moved_ = true;
    build_tabs();
}

bool DALISwitchProperties::on_tab_changing()
{
    // A false result keeps the user on the present tab: after Cancel, or when the changes could
    // not be applied. A No throws away the edit copy, so the next tab starts from the values as
    // read.
    if (rebuilding_ || !is_modified()) return true;
    const int answer = app_message_box(page_text(5723, L"Do you want to apply your changes ?"),
                                       MB_YESNOCANCEL | MB_ICONQUESTION, 0, this);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) return apply_changes();
    if (const std::shared_ptr<CDALIDevice> device = get_device()) reset_edit_settings(*device);
    clear_modified_flags();
    return true;
}

void DALISwitchProperties::create_tab_subpages()
{
    if (rebuilding_) {
        CommonDeviceMainPage::create_tab_subpages();
        return;
    }
    // By this time the tab bar has already moved on while current_list still names the old tab.
    // Changes applied by on_tab_changing() thus go to the list they belong to, and a refusal sets
    // the bar back without another signal.
    const int before = current_list;
    if (!on_tab_changing()) {
        const QSignalBlocker block(tab_bar());
        tab_bar()->setCurrentIndex(before + 1);
        return;
    }
    current_list = tab_bar()->currentIndex() - 1;
    // What the last tab stored is no order for the next one.
    if (current_list != before) crossline_pending = false;
    rebuilding_ = true;
    CommonDeviceMainPage::create_tab_subpages();
    rebuilding_ = false;
    show_coupler_picture();
    // The new tab's list is read once the panel exists. When the same tab is built again, no
    // traffic is needed.
    if (current_list != before) reread();
}

uint32_t DALISwitchProperties::device_group_mask() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    uint32_t mask = 0;
    // The settings come first, as they hold the groups that were read; the device's own mask
    // serves if they have none.
    if (device->settings && device->settings->get_groups(mask)) return mask;
    return device->groups;
}

void DALISwitchProperties::reread()
{
    // A rebuild of the tree can bring the page up again, which must not start another read in the
    // middle of it.
    if (tree_rebuild_active) return;
    read_device();
    if (closing()) return;
    // After a failed read the controls are not refreshed. The marks are cleared in either case,
    // because the controls hold no edit that is still to be stored.
    if (operation_result != 0) refresh_page();
    clear_modified_flags();
}

void DALISwitchProperties::refresh_page()
{
    CommonDeviceMainPage::refresh_page();
    update_tree_item_texts();
    if (groups_moved_ && !tree_rebuild_active) {
        // The mark is cleared before the rebuild, so that a refresh caused by the rebuild does not
        // start another one.
        groups_moved_ = false;
        rebuild_device_tree(0);
    }
}

bool DALISwitchProperties::store_all_subpages()
{
    // An order left over from an earlier store would turn this write into a crossline write. The
    // shown panel sets it again if its crossline choice is checked; the other panels are not
    // asked.
    crossline_pending = false;
    DeviceSubpageInterface* panel = get_current_panel();
    return !panel || panel->store_to_settings(0);
}

// Reads the firmware version, checks that the module fits the page's variant and asks for its
// access mode. The version comes first because the support for the mode is judged by it. A failure
// here ends the whole read before any list is requested.
bool DALISwitchProperties::read_identification(CDALIDevice& device, S& s)
{
    if (read_korrel_firmware_version(device))
        firmware_gate.set_device_version(firmware_version_gate::device_version(device), variant);
    post_progress_message();
    const auto id = query(device, 0x31);
    post_progress_message();
    if (!id || *id < 1) return false;
    if (!switch_page::id_fits_variant(*id, variant)) {
        set_status_text_id(447, L"Wrong device type detected!");
        return false;
    }
    if (!(variant == 6 || variant == 7 || control_supported(6))) {
        // Firmware without an access mode is treated as master. A 0 would mean slave mode, and the
        // panels would grey all their inputs.
        s.access_mode = 1;
        return true;
    }
    const auto mode = query(device, 0xE2);
    post_progress_message();
    if (!mode) {
        s.access_mode = 1;
        return false;
    }
    s.access_mode = *mode;
    return true;
}

bool DALISwitchProperties::read_address_settings(CDALIDevice& device, S& s)
{
    // The bit is cleared before the queries, so a read that fails half-way does not leave an old
    // address marked as current.
    s.validity.reset(S::address_bit);
    if (variant == 0 && !control_supported(0)) return true;
    const auto enabled = query(device, 0xD9);
    post_progress_message();
    // Without an answer the switch keeps what it held (the read fails): a
    // stand-in 0 would make the next Write send the module's DALI address
    // off (216), which neither the module nor the user gave.
    if (enabled) s.dali_address_enabled = *enabled == 1 ? 1 : 0;
    const auto address = query(device, 0xD5);
    post_progress_message();
    if (address) {
        // The answer carries the address in bits 1 to 6, as a frame does: 0x0B is address 5.
        s.dali_address = static_cast<uint8_t>((*address >> 1) & 0x3F);
        s.validity.set(S::address_bit);
    }
    return enabled && address;
}

// Reads one list into the settings and marks it as known only at the very end. A failed read
// leaves both the bytes and the mark of the list as they were.
bool DALISwitchProperties::read_one_list(CDALIDevice& device, S& s, int list)
{
    korrel_parameter_block block;
    block.table = list;
    const uint32_t version = firmware_version_gate::device_version(device);
    if (!read_list(block)) return false;
    {
        // The page works with macro kinds, the device with its numbers.
        using switch_page::variant_converts_macro;
        using switch_page::variant_macro_device_code_to_kind;
        // Words 4 and 6 are the value and flags of Cmd X, 5 and 7 those of Cmd Y. The numbers are
        // converted only where the variant needs it and the flag marks a macro; a plain command
        // with the same number has to stay as it is.
        if (variant_converts_macro(variant, false) && (block.values[6] & 0x20))
            block.values[4] = variant_macro_device_code_to_kind(variant, block.values[4], version);
        if (variant_converts_macro(variant, true) && (block.values[7] & 0x20))
            block.values[5] = variant_macro_device_code_to_kind(variant, block.values[5], version);
    }
    parameter_block_to_bytes(block, s.lists[static_cast<size_t>(list)], 0, block.count);
    s.validity.set(S::list_bit(static_cast<size_t>(list)));
    return true;
}

bool DALISwitchProperties::read_list(korrel_parameter_block& block)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    if (!get_network()) return false;
    const uint32_t version = firmware_version_gate::device_version(*device);
    // Progress is reported through the callback while the list comes in. A lookup in the gateway
    // follows only after a full read, and its failure does not fail the read.
    if (!switch_page::read_list(*device, block, variant, version, control_supported(9), [this] { post_progress_message(); }))
        return false;
    // The slot looked up is the one of the list just read, not the one of
    // the shown tab: a read of all lists would otherwise look up one slot
    // four times (or none at all from the general tab) and leave the other
    // buttons' gateway entries unknown.
    read_crossline_slot(block.table);
    return true;
}

bool DALISwitchProperties::send_list(korrel_parameter_block& block)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    return switch_page::send_list(*device, block, [this] { post_progress_message(); });
}

// Sends one list of the edit copy. The block gets its table number after the bytes are assigned,
// so that it names the list to write and not whatever the block held.
bool DALISwitchProperties::write_edit_list(CDALIDevice&, S& edit, int list, bool keep_trigger_slot)
{
    korrel_parameter_block block;
    block.assign_bytes(edit.lists[static_cast<size_t>(list)]);
    block.table = list;
    // A list never read holds nothing of the module's; an empty one would
    // clear the module's list. A list read empty goes out empty.
    if (block.count == 0 && !edit.validity.test(S::list_bit(static_cast<size_t>(list)))) return true;
    const bool crossline = crossline_pending;
    if (!write_list(block, keep_trigger_slot)) return false;
    // The edit copy keeps what the device now holds, the trigger form: the
    // tab, the network file and every later read tell a crossline button by
    // it. Left with the user's list, the button would read back as local
    // after the file is opened again (or on this page bound to the device
    // once more), and the next Write would send it locally and give up its
    // gateway slot.
    if (crossline) parameter_block_to_bytes(block, edit.lists[static_cast<size_t>(list)], 0, block.count);
    return true;
}

// Converts the macro kinds to the module's numbers, sends the list by the crossline or the local
// way, and converts back. The caller's block thus holds page kinds again afterwards, even if
// sending failed.
bool DALISwitchProperties::write_list(korrel_parameter_block& block, bool keep_trigger_slot)
{
    const std::shared_ptr<CDALIDevice> held = get_device();
    if (!held) throw std::runtime_error("missing selected device");
    if (!get_network()) return false;
    CDALIDevice& device = *held;
    const int list = block.table;
    const uint32_t version = firmware_version_gate::device_version(device);
    {
        using switch_page::variant_converts_macro;
        using switch_page::variant_macro_kind_to_device_code;
        if (variant_converts_macro(variant, false) && (block.values[6] & 0x20))
            block.values[4] = variant_macro_kind_to_device_code(variant, block.values[4], version);
        if (variant_converts_macro(variant, true) && (block.values[7] & 0x20))
            block.values[5] = variant_macro_kind_to_device_code(variant, block.values[5], version);
    }
    bool ok = false;
    if (crossline_pending) {
        ok = write_crossline_list(device, block, list);
    } else {
        // A list written for the local line gives up its gateway slot, so the
        // gateway no longer answers the button's old trigger.
        if (!keep_trigger_slot) {
            if (const std::shared_ptr<CDALINetwork> gateway = line_gateway()) {
                // Without cached settings of the gateway an empty object takes their place, so the
                // slot in the gateway itself can still be released.
                DALIHollinSettings scratch;
                DALIHollinSettings* cache = gateway_cache();
                zephal_receiver::release_crossline_slot(registers_for(*gateway), cache ? *cache : scratch, slot_of(list),
                                                        false);
            }
        }
        ok = send_list(block);
    }
    // The page works with macro kinds again.
    {
        using switch_page::variant_converts_macro;
        using switch_page::variant_macro_device_code_to_kind;
        // A crossline list passes through here as well. Its words 4 to 7 were replaced by trigger
        // commands, and the conversion gives them the form in which is_trigger_block_of() looks
        // for them.
        if (variant_converts_macro(variant, false) && (block.values[6] & 0x20))
            block.values[4] = variant_macro_device_code_to_kind(variant, block.values[4], version);
        if (variant_converts_macro(variant, true) && (block.values[7] & 0x20))
            block.values[5] = variant_macro_device_code_to_kind(variant, block.values[5], version);
    }
    return ok;
}

// Splits a button in two: its real commands go into an entry of the gateway, and the coupler gets
// a list that merely sends two triggers. The entry is built from the first twelve words before
// these are overwritten.
bool DALISwitchProperties::write_crossline_list(CDALIDevice& device, korrel_parameter_block& block, int list)
{
    const std::shared_ptr<CDALINetwork> gateway = line_gateway();
    DALIHollinSettings* cache = gateway_cache();
    if (!gateway || !cache) {
        io_error_text = L"Das Gateway der Linie fehlt.";
        return false;
    }
    const auto at = [&block](int i) -> int& {
        if (i < 0 || i >= korrel_parameter_block::capacity) throw std::runtime_error("Korrel_ParamTable: index bounds error");
        return block.values[static_cast<size_t>(i)];
    };
    std::vector<uint8_t> table(12);
    for (int i = 0; i < 12; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(at(i) & 0xFF);
    const zephal_receiver::trigger_entry entry = zephal_receiver::make_trigger_entry(crossline_target[0], crossline_target[1], table);
    // The coupler sends the gateway's two trigger commands as command lists.
    at(8) = map_button_function(static_cast<uint8_t>(at(8)));
    at(4) = 5;
    at(5) = 5;
    at(6) = 0x60;
    at(7) = 0x60;
    // Both trigger commands take six words, X at 16 to 21 and Y at 22 to 27. Word 11 gives the
    // length of the first, so is_trigger_block_of() finds the second at 16 + 6 = 22, and the whole
    // list is 28 words long.
    at(11) = 6;
    const zephal_receiver::trigger_command x = zephal_receiver::crossline_trigger_x(device, static_cast<unsigned>(list));
    const zephal_receiver::trigger_command y = zephal_receiver::crossline_trigger_y(device, static_cast<unsigned>(list));
    for (int i = 0; i < 6; ++i) {
        at(16 + i) = x[static_cast<size_t>(i)];
        at(22 + i) = y[static_cast<size_t>(i)];
    }
    block.first_index = 0;
    block.count = 28;
    // The gateway is served first. If it cannot take the entry, the coupler keeps its old list and
    // does not send triggers that nothing answers.
    if (!zephal_receiver::register_crossline_channel(registers_for(*gateway), *cache, slot_of(list), entry)) {
        io_error_text = L"Der Crossline-Eintrag konnte nicht im Gateway gespeichert werden.";
        return false;
    }
    return send_list(block);
}

// Fills the cached gateway settings with the slot of one button and the entry it points to, which
// load_block later shows. Every way out is silent, since a list is still usable without this; the
// button then shows the values held by the coupler.
void DALISwitchProperties::read_crossline_slot(int list)
{
    const std::shared_ptr<CDALINetwork> gateway = line_gateway();
    DALIHollinSettings* cache = gateway_cache();
    if (!gateway || !cache) return;
    const zephal_receiver::crossline_slot slot = slot_of(list);
    uint16_t word = 0;
    if (!registers_for(*gateway).read_slot(slot.index(), word, slot.unit())) return;
    // The slot word is kept even if it names no entry, so that a slot released in the meantime is
    // not remembered as occupied. A word beyond the table of entries ends the lookup.
    cache->ctrl_device_slots[slot.code] = word;
    if (word >= DALIHollinSettings::cross_line_entries) return;
    zephal_receiver::trigger_entry e{};
    // A reader supplied in gateway_entry_read takes the place of the bus access. Both ways give
    // the same 14 bytes, two for the destination followed by the fields.
    const bool read = gateway_entry_read ? gateway_entry_read(*gateway, word, e) : [&] {
        uint8_t raw[14];
        if (!hollin_read_cross_line_entry(*gateway, word, raw)) return false;
        std::copy(std::begin(raw), std::end(raw), e.begin());
        return true;
    }();
    if (!read) return;
    hollin_cross_line_entry stored;
    std::copy(e.begin(), e.end(), stored.bytes.begin());
    cache->cross_line_table.set(word, stored);
}

void DALISwitchProperties::clear_gateway_slots()
{
    const std::shared_ptr<CDALINetwork> gateway = line_gateway();
    if (!gateway) return;
    DALIHollinSettings* cache = gateway_cache();
    const zephal_receiver::gateway_registers g = registers_for(*gateway);
    // All 16 slots of the module are released, whatever number of lists its variant shows. The
    // cached slot is dropped only if the gateway took the write, so the cache does not claim more
    // than was done.
    for (int k = 0; k < 16; ++k) {
        const zephal_receiver::crossline_slot slot = slot_of(k);
        if (g.write_slot(slot.index(), zephal_receiver::free_slot, slot.unit()) && cache) cache->ctrl_device_slots.erase(slot.code);
    }
}

zephal_receiver::gateway_registers DALISwitchProperties::registers_for(CDALIDevice& gateway) const
{
    return gateway_access ? gateway_access(gateway) : zephal_receiver::registers_of(gateway);
}

std::shared_ptr<CDALINetwork> DALISwitchProperties::line_gateway() const
{
    const std::shared_ptr<CDALINetwork> network = get_network();
    // On a plain DALI line the result is null, which callers take as no crossline operation.
    if (!network || network->get_node_kind() != node_kind::gateway_line) return nullptr;
    return find_parent_gateway();
}

DALIHollinSettings* DALISwitchProperties::gateway_cache() const
{
    const std::shared_ptr<CDALINetwork> gateway = line_gateway();
    // The pointer belongs to the gateway's settings and is not to be kept beyond the call. It is
    // null if the settings are of another kind.
    return gateway ? dynamic_cast<DALIHollinSettings*>(gateway->settings.get()) : nullptr;
}

bool DALISwitchProperties::on_gateway_line() const
{
    const std::shared_ptr<CDALINetwork> network = get_network();
    return network && network->get_node_kind() == node_kind::gateway_line;
}

bool DALISwitchProperties::crossline_offered() const
{
    const std::shared_ptr<CDALINetwork> gateway = line_gateway();
    const auto* hollin = dynamic_cast<const DALIHollin*>(gateway.get());
    // Crossline operation needs this kind of gateway in the form without the suffix; on other
    // gateway lines the choice is not offered.
    return hollin && hollin->article_lacks_b_suffix();
}

zephal_receiver::crossline_slot DALISwitchProperties::slot_of(int list) const
{
    // Keyed as the gateway's own slot reads key them: a gateway line's
    // index is its line bit, so the line-address code is that key.
    if (!get_device() || !get_network() || list < 0) return {};
    return {static_cast<uint32_t>(compose_line_address_code(list))};
}

bool DALISwitchProperties::is_crossline_trigger_block(const korrel_parameter_block& b) const
{
    return is_trigger_block_of(b, current_list);
}

// Recognises a list that write_crossline_list() made for this very button. The marks and kinds are
// compared first, then the six words of each trigger. The triggers are built for the device and
// the list number, so an ordinary command list does not pass just because of its kind.
bool DALISwitchProperties::is_trigger_block_of(const korrel_parameter_block& b, int list) const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || list < 0) return false;
    const auto at = [&b](int i) {
        if (i < 0 || i >= korrel_parameter_block::capacity) throw std::runtime_error("Korrel_ParamTable: index bounds error");
        return b.values[static_cast<size_t>(i)];
    };
    const int fn = at(8);
    if (fn == 0 || !(at(6) & 0x20) || at(4) != zephal_receiver::command_list_kind || at(5) != zephal_receiver::command_list_kind)
        return false;
    // Cmd Y is checked from function 2 on; function 1 does not send it, so its macro mark and its
    // trigger do not matter there.
    if (fn >= 2 && !(at(7) & 0x20)) return false;
    const zephal_receiver::trigger_command x = zephal_receiver::crossline_trigger_x(*device, static_cast<unsigned>(list));
    for (int i = 0; i < 6; ++i)
        if (at(16 + i) != x[static_cast<size_t>(i)]) return false;
    if (fn < 2) return true;
    const zephal_receiver::trigger_command y = zephal_receiver::crossline_trigger_y(*device, static_cast<unsigned>(list));
    // The start of the second command comes from the list itself. A damaged length could point
    // past the block, which the checked access turns into an exception.
    const int base = 16 + at(11);
    for (int i = 0; i < 6; ++i)
        if (at(base + i) != y[static_cast<size_t>(i)]) return false;
    return true;
}

// Returns 1 for success and 0 for failure. A normal read fetches what the shown tab needs; a batch
// read fetches the address, the general values and all lists that have a tab.
int DALISwitchProperties::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Without a device the read fails.
    if (!device) return 0;
    S& s = get_switch_settings();
    // Without a short address the module's frames would reach every module
    // of its class: the read is refused with a message instead.
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht ausgelesen werden.";
        return 0;
    }
    set_progress_steps(20);
    if (!BaseDevicePage::do_read_device()) return 0;
    // Each kind of read starts with the identification, as the version, the module type and the
    // access mode decide how the rest is read and shown.
    if (!read_identification(*device, s)) return 0;
    if (batch_read_active.load()) {
        // The general parameters are read even when the address queries
        // got no answer; the read still fails then.
        const bool address_read = read_address_settings(*device, s);
        const bool general_read = DALISwitchGeneralPage::read_general(*this, *device, s);
        if (!address_read || !general_read) return 0;
        for (int list = 0; list < tab_count - 1; ++list)
            if (!read_one_list(*device, s, list)) return 0;
        return 1;
    }
    if (current_list < 0) {
        // The general tab's own results do not fail the read.
        read_address_settings(*device, s);
        DALISwitchGeneralPage::read_general(*this, *device, s);
        return 1;
    }
    return read_one_list(*device, s, current_list) ? 1 : 0;
}

int DALISwitchProperties::do_write_device()
{
    // Offline a write counts as done, as the values are kept without a module to send them to.
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    // The write takes the edit copy, which the panels stored into, and not the values as read.
    S* edit = dynamic_cast<S*>(device->settings_backup.get());
    if (!edit) throw std::runtime_error("missing device settings");
    // As the read: no write through frames that every module would take.
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht geschrieben werden.";
        return 0;
    }
    set_progress_steps(10);
    if (current_list < 0) return DALISwitchGeneralPage::write_general(*this, *device, *edit) ? 1 : 0;
    return write_edit_list(*device, *edit, current_list, false) ? 1 : 0;
}

// Writes the general values and then the lists, and stops at the first failure. current_list and
// crossline_pending are borrowed on the way, as the parts being called go by them, and are put
// back at the end.
int DALISwitchProperties::do_write_all_device()
{
    if (is_offline()) return 1;
    const int shown = current_list;
    const bool pending = crossline_pending;
    // With -1, do_write_device() takes the general branch, whatever tab is shown.
    current_list = -1;
    bool ok = do_write_device() != 0;
    const std::shared_ptr<CDALIDevice> device = get_device();
    S* edit = device ? dynamic_cast<S*>(device->settings_backup.get()) : nullptr;
    // All four lists of the edit copy, whatever tabs the variant shows: an
    // empty list sends nothing, one defaulted by a skipped read goes out.
    for (int list = 0; ok && device && edit && list < 4; ++list) {
        // Only the shown list was stored from the controls. The others go
        // out as they are; one that already triggers the gateway keeps its
        // slot, since its entry still holds the button's commands.
        crossline_pending = pending && list == shown;
        korrel_parameter_block held;
        held.assign_bytes(edit->lists[static_cast<size_t>(list)]);
        const bool keep = !crossline_pending && list != shown && is_trigger_block_of(held, list);
        current_list = list;
        ok = write_edit_list(*device, *edit, list, keep);
    }
    crossline_pending = pending;
    current_list = shown;
    return ok ? 1 : 0;
}

// Tells whether the values needed now are still missing: everything for a batch read, otherwise
// those of the shown tab. Each list has its own validity bit, so changing to a tab already read
// needs no new traffic.
bool DALISwitchProperties::is_device_read_required()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const S* s = device ? dynamic_cast<const S*>(device->settings.get()) : nullptr;
    if (!s) return true;
    if (CommonDeviceMainPage::is_device_read_required()) return true;
    const bool general = has_general_parameters();
    const bool flags = variant == 4 && control_supported(2);
    if (batch_read_active.load()) {
        if ((general && !s->validity.test(S::general_bit)) || (flags && !s->validity.test(S::general_flags_bit))) return true;
        for (int list = 0; list < tab_count - 1; ++list)
            if (!s->validity.test(S::list_bit(static_cast<size_t>(list)))) return true;
        return false;
    }
    if (current_list >= 0) return !s->validity.test(S::list_bit(static_cast<size_t>(current_list)));
    return (general && !s->validity.test(S::general_bit)) || (flags && !s->validity.test(S::general_flags_bit));
}

void DALISwitchProperties::clear_device_read_required()
{
    CommonDeviceMainPage::clear_device_read_required();
}

// Gives a module that was not read a usable starting state. The values set here for the address
// and the mode are marked as known; values already read stay as they are.
void DALISwitchProperties::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    S* s = device ? dynamic_cast<S*>(device->settings.get()) : nullptr;
    if (!s) return;
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), variant);
    if (!(variant == 0 && !control_supported(0)) && !s->validity.test(S::address_bit)) {
        s->dali_address_enabled = 0;
        s->validity.set(S::address_bit);
    }
    if (control_supported(6) && !s->validity.test(S::general_bit)) {
        // Master mode keeps the inputs editable, where a 0 would be shown as slave mode and grey
        // them.
        s->access_mode = 1;
        s->validity.set(S::general_bit);
    }
    // Lists never read get the variant's defaults, still marked for reading.
    for (size_t n = 0; n < S::list_count; ++n)
        if (!s->validity.test(S::list_bit(n))) s->lists[n] = switch_page::default_list(variant);
}

bool DALISwitchProperties::presets_offered() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || is_offline() || (variant != 0 && variant != 1) || !control_supported(5)) return false;
    // Firmware and build both 0 mean that the version is not known yet, so nothing can be said
    // about support for presets.
    if (device->firmware == 0 && device->build == 0) return false;
    // The rebranded modules (hardware-variant word 0x0602) have no presets.
    // The device keeps that word as its OEM word: identification derives it
    // from the module's extended type (1017, 1018 and 1016 give 0x0602), so
    // the OEM word is the word to test; there is no second copy of it.
    return !(device->is_valid(device_valid::oem_code) && (device->oem_code & 0xFFFF) == 0x0602);
}

// Without a device the bar offers nothing, as on every device page: a Read
// or Write there would have no module to reach.
int DALISwitchProperties::button_mask() const { return CommonDeviceMainPage::button_mask() | (presets_offered() ? 4 : 0); }

void DALISwitchProperties::bus_command(int command)
{
    if (command == page_command::read) {
        force_device_read = 1;
        reread();
        return;
    }
    if (command != 226) {
        CommonDeviceMainPage::bus_command(command);
        return;
    }
    // Sequencer modules have no presets. The others get the list built below, in which variant 0
    // has two entries and the rest one.
    if (variant == 4) return;
    FactoryConfig presets;
    presets.add_preset(L"Preset 1: Factory Default", variant == 5 ? L"Preset 1" : L"Switch/Dim");
    if (variant == 0) presets.add_preset(L"Preset 2", L"Switch/Dim/Tc");
    // The -1 stands for a closed dialog. A chooser supplied in choose_preset replaces the dialog,
    // and the range check below covers its answer as well.
    int chosen = -1;
    if (choose_preset) {
        chosen = choose_preset(presets);
    } else {
        FactoryConfigurationSelectDialog dialog(this);
        dialog.set_presets(presets);
        if (dialog.exec() == QDialog::Accepted) chosen = dialog.get_selected_index();
    }
    if (chosen >= 0 && chosen < static_cast<int>(presets.count())) apply_preset(chosen);
}

// Has the module replace its settings by one of its built-in presets, checks the result by a
// query, tells the user and then starts command 156, whether the check matched or not. An action
// that did not finish ends without a message.
void DALISwitchProperties::apply_preset(int n)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::wstring failed = page_text(467, L"Error activating factory configuration.");
    if (!device) {
        app_message_box(failed, MB_OK | MB_ICONERROR, 0, this);
        return;
    }
    if (device->short_address >= 64) {
        // The frames would reach every module of the class.
        app_message_box(L"Das Gerät hat keine Kurzadresse.", MB_OK | MB_ICONERROR, 0, this);
        return;
    }
    // The start value counts as a failure if the check query is never reached.
    int answer = -1;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Werkseinstellung wird aktiviert…", bus_action::on(*device, "Switch presets"), [&](bus_action_progress&) {
            // The presets replace every list: no gateway entry may keep
            // answering the old triggers.
            clear_gateway_slots();
            // Opening with INITIALISE and closing with TERMINATE frames the activation. DALI
            // accepts the first, like other commands that change a device's state, only if it
            // comes twice in quick succession.
            dali16_bit_frame initialise(0xA5, 0x00, false);
            initialise.send_twice = 1;
            device->send_frame(initialise);
            dali25_bit_frame activate;
            activate.set_frame(0xFBFBFA);
            // The module counts its presets from 1: the first entry (0) sends 1, and the check
            // below expects 1 in the low three bits of the answer.
            activate.dtr = static_cast<uint8_t>(n + 1);
            activate.send_twice = 1;
            device->send_frame(activate);
            // The module gets a short time to put the preset in place before it is asked which one
            // is active.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            dali25_bit_frame check;
            check.set_frame(0xFBFBFB);
            check.answer_required = 1;
            answer = device->send_frame(check);
            device->send_frame(dali16_bit_frame(0xA1, 0x00, false));
        });
    if (end != bus_action_end::done) return;
    if (answer >= 0 && (answer & 0x07) == n + 1) {
        app_message_box(page_text(466, L"Factory configuration activated successfully."), MB_OK | MB_ICONINFORMATION, 0, this);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } else {
        app_message_box(failed, MB_OK | MB_ICONERROR, 0, this);
    }
    bus_command(156);
}

void install_switch_pages()
{
    // Each factory gives null for a page of another class, so a panel is not created with a host
    // it cannot work with. The ids match the tabs that build_tabs() enters.
    register_subpage_factory(switch_page::general_panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALISwitchProperties*>(page);
        return host ? new DALISwitchGeneralPage(host) : nullptr;
    });
    register_subpage_factory(switch_page::buttons_panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALISwitchProperties*>(page);
        return host ? new DALISwitchButtonsPage(host) : nullptr;
    });
    register_subpage_factory(switch_page::zrplus_panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALISwitchProperties*>(page);
        return host ? new DALISwitchZRPlusPage(host) : nullptr;
    });
    register_subpage_factory(switch_page::sequencer_panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALISwitchProperties*>(page);
        return host ? new DALISwitchSequencerPage(host) : nullptr;
    });
    register_subpage_factory(switch_page::k100_panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* host = dynamic_cast<DALISwitchProperties*>(page);
        return host ? new DALISwitch100KPage(host) : nullptr;
    });
    add_device_page_kind({switch_page::page_kind, switch_page::template_id,
                          [](CDALIDevice& device) {
                              // Class 5 with types 5, 6, 8 and 10 and class 6 with types 1 and 2
                              // belong to this page. The settings must be of the right type too,
                              // since the panels read the lists straight from them.
                              const bool ids = (device.device_class == 5 &&
                                                (device.type == 5 || device.type == 6 || device.type == 8 || device.type == 10)) ||
                                               (device.device_class == 6 && (device.type == 1 || device.type == 2));
                              return ids && dynamic_cast<S*>(device.settings.get()) != nullptr;
                          },
                          [] { return static_cast<BaseDevicePage*>(new DALISwitchProperties); }, {}});
}
