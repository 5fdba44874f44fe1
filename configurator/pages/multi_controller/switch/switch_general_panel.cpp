/*
 * Fills one settings tab from a device's settings record and writes it back. A load copies cells
 * of the record's image and cell 10 of its four tables into the controls; a store checks the delay
 * text first and only then changes cells, so a refused store leaves the record as it was. Which
 * sections are shown or used follows from the device kind and its features, asked afresh on each
 * load and store. Group membership bypasses the record: a click puts it into the device model when
 * offline, or else through a bus action that reads the result back. The free-address search only
 * selects an entry in the address combo; the address reaches the record with the next store.
 */
#include "configurator/pages/multi_controller/switch/switch_general_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cwctype>

#include "configurator/addressing/dialog_helpers.h"
#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/switch_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/products/features.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"

namespace switch_general {

// Bit 7 marks a table as chosen and the low seven bits hold its delay. For cells 0x85, 0x83, 0x03,
// 0xFF: table 0 gives delay 5, table 1 replaces it with 3, table 2 lacks bit 7 and table 3 has
// delay 127, so the result is {1, 3}.
std::optional<std::pair<int, int>> chosen_sequence(const std::array<uint8_t, 4>& cells)
{
    std::optional<std::pair<int, int>> best;
    for (int t = 0; t < 4; ++t) {
        if (!(cells[t] & 0x80)) continue;
        const int d = cells[t] & 0x7F;
        if (d >= 127) continue;
        // The strict comparison keeps the lower table when two delays are equal.
        if (!best || d < best->second) best = std::pair{t, d};
    }
    return best;
}

// Blanks at both ends are ignored, so "  15 " gives 15, and what lies between them is parsed as
// one number. The result is at most 120, which fits in seven bits, so a store can add bit 7
// without touching the delay.
std::optional<uint8_t> parse_delay(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    size_t end = text.size();
    while (end > i && std::iswspace(text[end - 1])) --end;
    // Empty or all-blank text is refused here; it does not count as a delay of 0.
    if (i == end) return std::nullopt;
    const std::optional<int32_t> v = parse_wstring_int(text.substr(i, end - i));
    // The range the page offers next to the edit ("[0…120sec]"), refused
    // with a message rather than cut to its low seven bits or replaced by 1:
    // a typed 130 would otherwise start the sequence after 2 seconds, and 127
    // would fill the cell with 0xFF, which a load never takes as a chosen
    // sequence.
    if (!v || *v < 0 || *v > max_delay) return std::nullopt;
    return static_cast<uint8_t>(*v);
}

}  // namespace switch_general

namespace {

// Feature numbers asked of the device, each deciding whether one part of the tab can be used. The
// address feature matters only for devices that is_korrel_class5_id5 accepts; see address_usable.
constexpr int feature_groups = 67, feature_reactions = 68, feature_powerup = 69, feature_address = 70,
              feature_access = 76;

// Each entry's index equals its address, 0 to 63. Load, store and search use the current index
// directly as the address, so the entries must keep this order and have nothing in front of them.
QComboBox* address_combo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (int a = 0; a < 64; ++a) combo->addItem(QString::number(a), a);
    return combo;
}

// An unset cell counts as zero: unset reactions show as four cleared boxes, an unset address as 0.
uint8_t cell_or_zero(const DALIDataArray<1000>& image, unsigned c) { return image[c].value_or(0); }

}  // namespace

DALISwitchGeneralPanel::DALISwitchGeneralPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    OnInitDialog();
}

// Builds every section once, whatever the device; layout_sections later only shows or hides them.
// The signals are connected last, so filling the combos here triggers no handler.
void DALISwitchGeneralPanel::OnInitDialog()
{
    // Template 227 in Tahoma 8 points; the themed tab background comes with
    // the panel base.
    apply_dialog_template(this, {dialog_id, 0, 0, L"Tahoma", 8});
    auto* layout = new QVBoxLayout(this);
    // The shown sections stack from 10 px down, 10 px apart; hidden ones
    // take no room.
    {
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(m.left(), 10, m.right(), m.bottom());
        layout->setSpacing(10);
    }

    access_group = new QGroupBox(QStringLiteral("Module Access Mode"), this);
    access_group->setObjectName(QStringLiteral("1507"));
    auto* ag = new QGridLayout(access_group);
    master = new QRadioButton(QStringLiteral("Master Mode"), access_group);
    master->setObjectName(QStringLiteral("1497"));
    event_message = new QRadioButton(QStringLiteral("Event Message Mode"), access_group);
    event_message->setObjectName(QStringLiteral("1498"));
    slave = new QRadioButton(QStringLiteral("Slave Mode"), access_group);
    slave->setObjectName(QStringLiteral("1499"));
    destination_label = new QLabel(QStringLiteral("Destination Address\n(default own address)"), access_group);
    destination_label->setObjectName(QStringLiteral("1502"));
    destination = address_combo(access_group, "1500");
    ag->addWidget(master, 0, 0);
    ag->addWidget(event_message, 1, 0);
    ag->addWidget(slave, 2, 0);
    ag->addWidget(destination_label, 1, 1);
    ag->addWidget(destination, 1, 2);
    layout->addWidget(access_group);

    address_group = new QGroupBox(QStringLiteral("DALI Address"), this);
    address_group->setObjectName(QStringLiteral("1506"));
    auto* bg = new QGridLayout(address_group);
    address_enable = new QRadioButton(QStringLiteral("Enable"), address_group);
    address_enable->setObjectName(QStringLiteral("1503"));
    address_disable = new QRadioButton(QStringLiteral("Disable"), address_group);
    address_disable->setObjectName(QStringLiteral("1504"));
    address_label = new QLabel(QStringLiteral("DALI-Adresse:"), address_group);
    address_label->setObjectName(QStringLiteral("1218"));
    address = address_combo(address_group, "1496");
    search = new QPushButton(QStringLiteral("Search"), address_group);
    search->setObjectName(QStringLiteral("1501"));
    bg->addWidget(address_enable, 0, 0);
    bg->addWidget(address_disable, 1, 0);
    bg->addWidget(address_label, 0, 1);
    bg->addWidget(address, 0, 2);
    bg->addWidget(search, 0, 3);
    layout->addWidget(address_group);

    groups_group = new QGroupBox(QString::fromUtf8(" Gruppenzugehörigkeit "), this);
    groups_group->setObjectName(QStringLiteral("1000"));
    auto* cg = new QGridLayout(groups_group);
    // Eight boxes to a row: group 10 lands in row 1, column 2, under the id 2050. The handler is
    // not told which box was clicked, because O_group_click reads all sixteen.
    for (int n = 0; n < 16; ++n) {
        groups[n] = new GCheckBox(QString::number(n), groups_group);
        groups[n]->setObjectName(QString::number(2040 + n));
        cg->addWidget(groups[n], n / 8, n % 8);
        connect(groups[n], &GCheckBox::toggled_by_user, this, [this] { O_group_click(); });
    }
    auto* note = new QLabel(QString::fromUtf8("* Der Sequencer kann durch OFF-Befehle an diese Gruppen gestoppt werden."), groups_group);
    note->setObjectName(QStringLiteral("1401"));
    cg->addWidget(note, 2, 0, 1, 8);
    layout->addWidget(groups_group);

    reactions_group = new QGroupBox(this);
    auto* dg = new QGridLayout(reactions_group);
    off_groups = new QCheckBox(QStringLiteral("React to Off-Cmds for assigned groups"), reactions_group);
    off_groups->setObjectName(QStringLiteral("1580"));
    on_groups = new QCheckBox(QStringLiteral("React to On-Cmds for assigned groups"), reactions_group);
    on_groups->setObjectName(QStringLiteral("1581"));
    off_broadcast = new QCheckBox(QStringLiteral("React to Off-Cmds for broadcast"), reactions_group);
    off_broadcast->setObjectName(QStringLiteral("1579"));
    on_broadcast = new QCheckBox(QStringLiteral("React to On-Cmds for broadcast"), reactions_group);
    on_broadcast->setObjectName(QStringLiteral("1582"));
    dg->addWidget(off_groups, 0, 0);
    dg->addWidget(on_groups, 0, 1);
    dg->addWidget(off_broadcast, 1, 0);
    dg->addWidget(on_broadcast, 1, 1);
    layout->addWidget(reactions_group);

    powerup_group = new QGroupBox(QStringLiteral("Power up"), this);
    powerup_group->setObjectName(QStringLiteral("2476"));
    auto* eg = new QGridLayout(powerup_group);
    auto* powerup_label = new QLabel(QStringLiteral("Verhalten nach\nNetzwiederkehr:"), powerup_group);
    powerup_label->setObjectName(QStringLiteral("1146"));
    eg->addWidget(powerup_label, 0, 0);
    powerup = new QComboBox(powerup_group);
    powerup->setObjectName(QStringLiteral("1110"));
    // The item data is what counts, not the index: -1 means that no sequence starts, and 0 to 3
    // name the table whose cell 10 a store fills. The index of a sequence is one higher than its
    // number.
    powerup->addItem(QString::fromStdWString(page_text(482, L"keine \u00c4nderung")), -1);
    const QString sequence = QString::fromStdWString(page_text(407, L"Sequenz %d"));
    for (int s = 0; s < 4; ++s)
        powerup->addItem(QStringLiteral("Start ") + QString(sequence).replace(QStringLiteral("%d"), QString::number(s)), s);
    eg->addWidget(powerup, 0, 1, 1, 2);
    delay_label = new QLabel(QString::fromUtf8("Verzögerung:"), powerup_group);
    delay_label->setObjectName(QStringLiteral("1126"));
    delay = new QLineEdit(powerup_group);
    delay->setObjectName(QStringLiteral("1231"));
    delay->setAlignment(Qt::AlignRight);
    delay_range = new QLabel(QString::fromUtf8("[0…120sec]"), powerup_group);
    delay_range->setObjectName(QStringLiteral("1134"));
    eg->addWidget(delay_label, 1, 0);
    eg->addWidget(delay, 1, 1);
    eg->addWidget(delay_range, 1, 2);
    layout->addWidget(powerup_group);
    layout->addStretch(1);
    // Each control of the dialog is named by its id; it carries the id as
    // its dialog id as well.
    for (QWidget* w : findChildren<QWidget*>()) {
        bool number = false;
        const int id = w->objectName().toInt(&number);
        if (number && id > 0) w->setProperty("dlg_item_id", id);
    }

    // The clicked signal comes from the user and not from setChecked, so a load that checks a
    // radio button does not mark the panel as modified. In return, a load has to update the
    // dependent controls itself.
    for (QRadioButton* r : {address_enable, address_disable})
        connect(r, &QRadioButton::clicked, this, [this] { O_address_enable_click(); });
    for (QRadioButton* r : {master, event_message, slave})
        connect(r, &QRadioButton::clicked, this, [this] { O_access_mode_click(); });
    // This signal also fires when a load selects another entry, which does no harm because the
    // handler only enables or disables the delay controls.
    connect(powerup, &QComboBox::currentIndexChanged, this, [this] { O_powerup_selchange(); });
    connect(search, &QPushButton::clicked, this, [this] { O_search_click(); });
}

void DALISwitchGeneralPanel::O_address_enable_click()
{
    update_address_enable();
    mark_modified(true);
}

// Gives null when there is no settings record or it is of another type. A load then stops after
// arranging the sections, and a store is refused.
DALISwitch_DeviceSettings2* DALISwitchGeneralPanel::switch_settings() const
{
    return dynamic_cast<DALISwitch_DeviceSettings2*>(const_cast<DALISwitchGeneralPanel*>(this)->get_device_settings());
}

// Without a device the answer is no, so the tab then shows the access section and hides the
// groups, reactions and power-up sections.
bool DALISwitchGeneralPanel::is_switch_device() const
{
    const std::shared_ptr<CDALIDevice> d = get_device();
    return d && is_korrel_switch_device(*d);
}

bool DALISwitchGeneralPanel::has_feature(int feature) const
{
    const std::shared_ptr<CDALIDevice> d = get_device();
    return d && device_supports_feature(*d, feature);
}

// The address section is ruled out in one case only: a device of the class5_id5 kind that lacks
// the address feature. Any other device can use it without that feature.
bool DALISwitchGeneralPanel::address_usable() const
{
    const std::shared_ptr<CDALIDevice> d = get_device();
    return !(d && is_korrel_class5_id5(*d) && !device_supports_feature(*d, feature_address));
}

// The access section and the three switch device sections exclude each other, while the address
// section is shown for both kinds.
void DALISwitchGeneralPanel::layout_sections()
{
    const bool sw = is_switch_device();
    access_group->setVisible(!sw);
    address_group->setVisible(true);
    groups_group->setVisible(sw);
    reactions_group->setVisible(sw);
    powerup_group->setVisible(sw);
}

// Bit n belongs to box n: mask 0x0005 checks boxes 0 and 2 and clears the rest. wanted_groups is
// the inverse.
void DALISwitchGeneralPanel::show_groups(uint16_t mask)
{
    for (int n = 0; n < 16; ++n) {
        groups[n]->set_check((mask >> n) & 1);
    }
}

uint16_t DALISwitchGeneralPanel::wanted_groups() const
{
    uint16_t mask = 0;
    for (int n = 0; n < 16; ++n)
        if (groups[n]->get_check()) mask = static_cast<uint16_t>(mask | (1u << n));
    return mask;
}

void DALISwitchGeneralPanel::update_delay_enable()
{
    // The index has to be tested first: with nothing selected the data is invalid and converts to
    // 0, which would pass for sequence 0.
    const bool on = powerup->currentIndex() >= 0 && powerup->currentData().toInt() != -1;
    for (QWidget* w : {static_cast<QWidget*>(delay_label), static_cast<QWidget*>(delay), static_cast<QWidget*>(delay_range)})
        w->setEnabled(on);
}

void DALISwitchGeneralPanel::update_address_enable()
{
    const bool on = address_enable->isChecked();
    address_label->setEnabled(on);
    address->setEnabled(on);
    search->setEnabled(on);
}

void DALISwitchGeneralPanel::update_access_enable()
{
    const bool on = event_message->isChecked();
    destination_label->setEnabled(on);
    destination->setEnabled(on);
}

// The sections are arranged before the record is looked at, so the tab has the right shape even
// when there is nothing to load.
void DALISwitchGeneralPanel::load_from_settings(int)
{
    layout_sections();
    DALISwitch_DeviceSettings2* s = switch_settings();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!s || !device) return;
    // While this is set, O_group_click returns at once, so filling the group boxes cannot start a
    // write to the device.
    loading_ = true;
    if (is_switch_device()) {
        groups_group->setEnabled(true);
        // The membership comes from the device in the model, not from the settings record, and a
        // store does not write it either.
        show_groups(device->groups);
        if (has_feature(feature_reactions)) {
            reactions_group->setEnabled(true);
            const uint8_t r = cell_or_zero(s->image, 2);
            off_groups->setChecked(r & 0x01);
            on_groups->setChecked(r & 0x02);
            off_broadcast->setChecked(r & 0x10);
            on_broadcast->setChecked(r & 0x20);
        } else {
            reactions_group->setEnabled(false);
        }
        if (has_feature(feature_powerup)) {
            powerup_group->setEnabled(true);
            std::array<uint8_t, 4> cells{};
            bool all = true;
            // The power-up choice is read only when all four tables exist and have cell 10 set;
            // the loop stops at the first that does not.
            for (uint32_t t = 0; t < 4 && all; ++t) {
                const auto it = s->tables.find(t);
                all = it != s->tables.end() && it->second[10].has_value();
                if (all) cells[t] = it->second[10].value();
            }
            if (all) {
                // For example, 0x8F in table 2 with zeros in the others selects sequence 2 and
                // shows a delay of 15. Four zeros select the entry without a sequence.
                if (const auto chosen = switch_general::chosen_sequence(cells)) {
                    dali_utilities::select_combo_item_by_data(*powerup, chosen->first, false);
                    delay->setText(QString::number(chosen->second));
                } else {
                    dali_utilities::select_combo_item_by_data(*powerup, -1, false);
                }
            }
            // Called directly because the combo sends no change signal when the selected entry
            // stays the same.
            update_delay_enable();
        } else {
            powerup_group->setEnabled(false);
        }
    }
    load_address_section(*s);
    load_access_mode_section(*s);
    loading_ = false;
    // Cleared last, so that nothing set off by filling the controls leaves the tab marked as
    // changed.
    modified = false;
}

// Cell 4 tells whether the address is enabled (any value but zero) and cell 3 holds the address.
// An address above 63, such as the 0xFF a store writes when none is selected, shows an empty
// combo.
void DALISwitchGeneralPanel::load_address_section(DALISwitch_DeviceSettings2& s)
{
    if (address_usable()) {
        address_group->setEnabled(true);
        address_enable->setEnabled(true);
        address_disable->setEnabled(true);
        if (s.image[4].has_value() && s.image[4].value() != 0) {
            address_enable->setChecked(true);
            const int a = cell_or_zero(s.image, 3);
            address->setCurrentIndex(a > 63 ? -1 : a);
        } else {
            address_disable->setChecked(true);
        }
        update_address_enable();
    } else {
        address_group->setEnabled(false);
    }
    // The boxes are disabled singly while their group box stays enabled. Without the groups
    // feature the membership can still be read here but not changed.
    if (is_switch_device())
        for (GCheckBox* g : groups) g->setEnabled(has_feature(feature_groups));
}

// Mode cell 0 holds 1 for master, 2 for event message and 0 for slave; an unset cell also shows as
// slave. Another value leaves all three radio buttons off, and a store then keeps the cell as it
// is.
void DALISwitchGeneralPanel::load_access_mode_section(DALISwitch_DeviceSettings2& s)
{
    if (is_switch_device()) {
        access_group->setVisible(false);
        return;
    }
    access_group->setVisible(true);
    const std::shared_ptr<CDALIDevice> device = get_device();
    const bool old_firmware = device && is_korrel_class5_id6_plain(*device) && device->firmware == 266;
    // Three things close the section: the missing feature, firmware 266 on a class5_id6_plain
    // device, or a record whose validity bit 0 is not set.
    if (!has_feature(feature_access) || old_firmware || !s.validity.test(0)) {
        access_group->setEnabled(false);
        return;
    }
    access_group->setEnabled(true);
    // Only the low six bits are used, so the index stays within the 64 entries: 0x45 selects
    // address 5.
    destination->setCurrentIndex(cell_or_zero(s.image, 1) & 0x3F);
    // Unchecking the radios of one group needs the group's exclusivity off.
    for (QRadioButton* r : {master, event_message, slave}) r->setAutoExclusive(false);
    for (QRadioButton* r : {master, event_message, slave}) r->setChecked(false);
    const optional_byte mode = s.image[0];
    if (mode.has_value() && mode.value() == 2)
        event_message->setChecked(true);
    else if (!mode.has_value() || mode.value() == 0)
        slave->setChecked(true);
    else if (mode.value() == 1)
        master->setChecked(true);
    for (QRadioButton* r : {master, event_message, slave}) r->setAutoExclusive(true);
    update_access_enable();
}

// Returns false without a usable record or with a refused delay. Parts whose feature is missing
// are skipped, and their cells keep their values.
bool DALISwitchGeneralPanel::store_to_settings(int)
{
    DALISwitch_DeviceSettings2* s = switch_settings();
    if (!s) return false;
    std::optional<uint8_t> delay_value;
    const bool sw = is_switch_device();
    int sequence = -1;
    if (sw && has_feature(feature_powerup)) {
        // Nothing selected is treated like the entry without a sequence, so the delay text is then
        // not checked at all.
        sequence = powerup->currentIndex() < 0 ? -1 : powerup->currentData().toInt();
        if (sequence >= 0) {
            delay_value = switch_general::parse_delay(delay->text().toStdWString());
            if (!delay_value) {
                // A tab's refused store is told with the page's other store
                // messages; a panel without its page tells it itself.
                constexpr const wchar_t* refused = L"Die Verzögerung muss eine Zahl von 0 bis 120 Sekunden sein.";
                if (parent_page)
                    parent_page->add_store_error(refused);
                else
                    app_message_box(refused, MB_OK | MB_ICONERROR, 0, this);
                return false;
            }
        }
    }
    if (address_usable()) {
        // Disabling clears only the flag in cell 4; the address in cell 3 stays. Enabled with
        // nothing selected, cell 3 becomes 0xFF, which the next load shows as an empty combo.
        if (address_enable->isChecked()) {
            s->image[4] = uint8_t{1};
            s->image[3] = static_cast<uint8_t>(address->currentIndex() < 0 ? 0xFF : address->currentIndex());
        } else {
            s->image[4] = uint8_t{0};
        }
    }
    if (sw) {
        // The whole cell is rebuilt from the four boxes, so its other bits become 0. Off for
        // groups together with On for broadcast gives 0x21.
        if (has_feature(feature_reactions))
            s->image[2] = static_cast<uint8_t>((off_groups->isChecked() ? 0x01 : 0) | (on_groups->isChecked() ? 0x02 : 0) |
                                               (off_broadcast->isChecked() ? 0x10 : 0) | (on_broadcast->isChecked() ? 0x20 : 0));
        if (has_feature(feature_powerup)) {
            // All four cells are cleared before one is set; otherwise an earlier choice with a
            // smaller delay would win at the next load. Sequence 2 with a delay of 15 puts 0x8F
            // into table 2.
            for (uint32_t t = 0; t < 4; ++t) s->get_table(t)[10] = uint8_t{0};
            if (sequence >= 0 && sequence <= 3) s->get_table(static_cast<uint32_t>(sequence))[10] = static_cast<uint8_t>(0x80 | *delay_value);
        }
    }
    // With no radio button checked neither cell changes, and the destination in cell 1 is written
    // only in event message mode.
    if (has_feature(feature_access)) {
        if (master->isChecked()) {
            s->image[0] = uint8_t{1};
        } else if (slave->isChecked()) {
            s->image[0] = uint8_t{0};
        } else if (event_message->isChecked()) {
            s->image[0] = uint8_t{2};
            s->image[1] = static_cast<uint8_t>(destination->currentIndex());
        }
    }
    return true;
}

// Arranges the sections first, so the disabled tab shows those of the current device. The next
// load enables again what the device supports.
void DALISwitchGeneralPanel::disable_controls()
{
    layout_sections();
    access_group->setEnabled(false);
    address_group->setEnabled(false);
    if (is_switch_device()) {
        groups_group->setEnabled(false);
        reactions_group->setEnabled(false);
        powerup_group->setEnabled(false);
    }
}

// Takes effect at once, without waiting for a store. The boxes show the wanted mask while the bus
// action runs; afterwards they are set from the device's mask in the model, whatever the outcome.
void DALISwitchGeneralPanel::O_group_click()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || loading_) return;
    // Kept for two uses: an unchanged mask is not written again, and it is the value restored when
    // the read-back yields nothing.
    const uint16_t previous = device->groups;
    const uint16_t wanted = wanted_groups();
    // Offline the page works without a line to the device (offline work,
    // a network without a line, a device set offline): the send path lets
    // no frame out then, so the write would send nothing. The wanted mask
    // becomes the device's mask in the project.
    if (parent_page && parent_page->is_offline()) {
        device->groups = wanted;
        parent_page->rebuild_device_tree(0);
        return;
    }
    // The write and its read-back go out as a bus action off the user
    // interface, under the I/O token, so the window stays live while the
    // line answers; the answer comes back to this panel.
    struct result {
        std::optional<uint32_t> read_back;
    };
    // Asked here and captured by value, so that the work off the user interface need not call into
    // the panel.
    const bool sw = is_switch_device();
    post_bus_action<result>(
        this, bus_action::on(*device, "Writing the switch groups"),
        [device, wanted, previous, sw](bus_action_progress&) {
            // The read-back follows even when nothing was written, so the model is brought in line
            // with the device either way.
            if (sw && wanted != previous) dali_utilities::DALI::write_device_groups(*device, wanted, true);
            return result{dali_utilities::DALI::read_device_groups(*device)};
        },
        [this, device, wanted, previous](bus_action_outcome<result> outcome) {
            // A cancelled action puts the boxes back without a message and without rebuilding the
            // tree.
            if (outcome.end == bus_action_end::cancelled) {
                show_groups(device->groups);
                return;
            }
            if (outcome.end != bus_action_end::done || !outcome.value) {
                // The work did not run (bus held) or broke off: the device
                // keeps the mask the page last knew.
                show_groups(device->groups);
                app_message_box(L"Unable to set groups!", MB_OK, 0, this);
                if (parent_page) parent_page->rebuild_device_tree(0);
                return;
            }
            // What the device reports goes into the model, not what was asked for. If group 3 was
            // wanted but is missing from the answer, its box goes off again and the message
            // appears.
            device->groups = outcome.value->read_back ? static_cast<uint16_t>(*outcome.value->read_back) : previous;
            show_groups(device->groups);
            if (device->groups != wanted) app_message_box(L"Unable to set groups!", MB_OK, 0, this);
            if (parent_page) parent_page->rebuild_device_tree(0);
        });
}

// Candidates come from the model, and each is then queried on the bus, because a device the model
// does not know may be using the address. The result is only selected in the combo; no address is
// written to a device here.
void DALISwitchGeneralPanel::O_search_click()
{
    const std::shared_ptr<CDALINetwork> network = get_network();
    if (!network) return;
    const int s = address->currentIndex();
    // The search begins after the address shown, so pressing the button again moves on: 5 starts
    // at 6, 63 starts over at 0, and an empty combo starts at 1.
    const int start = s >= 0 && s <= 62 ? s + 1 : s == 63 ? 0 : 1;
    enum class found { address, none, bus_error };
    found outcome = found::none;
    int hit = -1;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Freie Adresse wird gesucht…", bus_action::on(*network, "Switch free-address search"),
        [&](bus_action_progress& progress) {
            int from = start;
            while (!progress.stop_token().stop_requested()) {
                const int a = network->get_next_free_short_address(0, from);
                if (a < 0) return;
                // The first byte addresses one device by its short address: candidate 5 gives 11.
                // Here -2 is taken as silence, so the address is free, and -4 as a bus error,
                // which ends the search.
                const int answer = network->send_frame(dali16_bit_frame(static_cast<uint8_t>(2 * a + 1), 145, true));
                if (answer == -2) {
                    outcome = found::address;
                    hit = a;
                    return;
                }
                if (answer == -4) {
                    outcome = found::bus_error;
                    return;
                }
                // An address that answered is taken: offering it as free would
                // give the module the address of another device. When the last
                // one answers too, no address is free.
                if (a + 1 >= 64) return;
                from = a + 1;
            }
        });
    // A search that did not run to its end leaves the combo as it was, since its outcome would
    // wrongly read as no free address.
    if (end != bus_action_end::done) return;
    if (outcome == found::address)
        address->setCurrentIndex(hit);
    else if (outcome == found::bus_error)
        app_message_box(page_text(797, L"DALI Bus Error!"), MB_OK | MB_ICONERROR, 0, this);
    else
        // No address is free: the combo shows no address.
        address->setCurrentIndex(-1);
}

void install_switch_general_panel() { DALISwitchGeneralPanel::register_factory(); }
