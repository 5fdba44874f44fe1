/*
 * Builds and runs the page for a DALI blinds controller: its group boxes, a table of rules that
 * tie a scene command to a direction and travel time, and buttons that drive the blinds directly.
 * A read fills the device's settings, and read_device copies them into page_copy, which the rows
 * and rule editors show and edit_rule changes. on_apply checks that copy, has it written to the
 * controller's memory bank and, on success, assigns it back to the settings. Rule edits therefore
 * wait for a write, while group clicks and drive buttons act at once. A nonzero operation_result
 * means success throughout.
 */
#include "configurator/pages/colour_gear/blinds/jalousie_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <typeinfo>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/colour_gear/gear_record.h"
#include "configurator/pages/device_info/leave_prompt.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/list_columns.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/message_boxes.h"

namespace {

using DALI = dali_utilities::DALI;
using entry = jalousie_command_entry;

constexpr int blinds_page_kind = 33;
constexpr int template_id = 323;
// bus_command maps these two ids to on_apply and on_read; other ids are ignored there.
constexpr int command_write = 155, command_read = 156;
constexpr int read_steps = 26, write_steps = 30;
// The blinds controller's picture until a read names the device's own.
constexpr int blinds_picture = 180;
// The table needs firmware 2.0.
constexpr int table_control = 0;
// The major number sits above the low sixteen bits, so 2.0 is 2 << 16 = 0x20000.
constexpr uint32_t table_minimum_version = 0x20000;

QString q(const std::wstring& t) { return QString::fromStdWString(t); }

// Travel times are kept as whole tenths of a second, and this gives their one-decimal text: 125
// becomes "12.5" and 3000 becomes "300.0".
QString seconds_text(int tenths)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", tenths / 10.0);
    return buffer;
}

}  // namespace

// Creates the widgets, wires their signals and tags them with their dialog ids. OnInitDialog has
// to come last, because it uses the picture, the group box, the table, the slider and the combo
// built here. Called from a constructor, it runs this class's version even if a class derives from
// this one.
DALIJalousiePage::DALIJalousiePage()
{
    setObjectName("jalousie_page");
    firmware_gate.set_min_version(table_control, table_minimum_version, 0);
    auto* top = new QVBoxLayout(this);
    // The identity header heads the page's rows, the device picture beside
    // it; left outside the layout the header lay over the group buttons.
    auto* head = new QHBoxLayout;
    if (info_header) head->addWidget(info_header, 0, Qt::AlignLeft | Qt::AlignTop);
    head->addStretch(1);
    picture = new CPictureCtrl(this);
    picture->setObjectName("blinds_picture");
    picture->setFixedSize(64, 64);
    head->addWidget(picture, 0, Qt::AlignRight | Qt::AlignTop);
    top->addLayout(head);
    auto* groups = new QGroupBox(QString::fromUtf8(" Gruppenzugehörigkeit "), this);
    groups->setObjectName("groups_box");
    groups_box = groups;
    auto* group_grid = new QGridLayout(groups);
    for (int g = 0; g < 16; ++g) {
        auto* box = new GCheckBox(QString::number(g), groups);
        box->setObjectName(QString("group_%1").arg(g));
        // Two rows of eight: group 10 lands in row 1, column 2.
        group_grid->addWidget(box, g / 8, g % 8);
        // clicked comes only from the user, not from setChecked, so refresh_page can tick the
        // boxes without sending group changes to the device.
        connect(box, &QCheckBox::clicked, this, [this] { on_group_button(); });
        group_boxes[static_cast<size_t>(g)] = box;
    }
    top->addWidget(groups);

    table = new QTableWidget(0, 5, this);
    table->setObjectName("rule_table");
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { on_rule_selected(); });
    top->addWidget(table);

    auto* rule = new QGridLayout;
    enabled_box = new QCheckBox("Aktivieren", this);
    enabled_box->setObjectName("rule_enabled");
    broadcast_box = new QCheckBox("Broadcast zulassen", this);
    broadcast_box->setObjectName("rule_broadcast");
    command_combo = new QComboBox(this);
    command_combo->setObjectName("rule_command");
    // A click on the channel puts the thumb there.
    travel_slider = new CEnhancedSliderCtrl(Qt::Horizontal, this);
    travel_slider->setObjectName("rule_travel_slider");
    travel_edit = new QLineEdit(this);
    travel_edit->setObjectName("rule_travel_edit");
    up_radio = new QRadioButton("Auf", this);
    up_radio->setObjectName("rule_up");
    down_radio = new QRadioButton("Ab", this);
    down_radio->setObjectName("rule_down");
    rule->addWidget(enabled_box, 0, 0);
    rule->addWidget(broadcast_box, 0, 1);
    command_label = new QLabel("DALI Befehl:", this);
    travel_label = new QLabel("Verfahrdauer:", this);
    seconds_label = new QLabel("Sec", this);
    rule->addWidget(command_label, 1, 0);
    rule->addWidget(command_combo, 1, 1);
    rule->addWidget(travel_label, 2, 0);
    rule->addWidget(travel_slider, 2, 1);
    rule->addWidget(travel_edit, 2, 2);
    rule->addWidget(seconds_label, 2, 3);
    direction = new QGroupBox("Richtung", this);
    auto* direction_row = new QHBoxLayout(direction);
    direction_row->addWidget(up_radio);
    direction_row->addWidget(down_radio);
    rule->addWidget(direction, 3, 0, 1, 2);
    top->addLayout(rule);

    // Every rule edit marks the page modified, not the travel time alone:
    // leaving the page asks only for a marked page, so an unmarked change of
    // a rule's flags or command would be dropped without a word.
    connect(enabled_box, &QCheckBox::clicked, this, [this](bool on) { on_enable_check(on); });
    connect(broadcast_box, &QCheckBox::clicked, this, [this](bool on) { on_broadcast_check(on); });
    connect(up_radio, &QRadioButton::clicked, this, [this] { on_up(); });
    connect(down_radio, &QRadioButton::clicked, this, [this] { on_down(); });
    connect(command_combo, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { on_command_selected(index); });
    // Unlike clicked, activated and textEdited, valueChanged also fires when code moves the
    // slider. That is why on_travel_time_scroll tests loading_ and why on_travel_time_edit blocks
    // the slider's signals.
    connect(travel_slider, &QSlider::valueChanged, this, [this](int position) { on_travel_time_scroll(position); });
    connect(travel_edit, &QLineEdit::textEdited, this, [this](const QString& text) { on_travel_time_edit(text); });

    auto* drive_row = new QHBoxLayout;
    drive_up = new QPushButton("AUF", this);
    drive_up->setObjectName("drive_up");
    drive_down = new QPushButton("AB", this);
    drive_down->setObjectName("drive_down");
    drive_off = new QPushButton("AUS", this);
    drive_off->setObjectName("drive_off");
    state_edit = new QLineEdit(this);
    state_edit->setObjectName("blinds_state");
    state_edit->setReadOnly(true);
    auto* state_label = new QLabel("Actual Level:", this);
    // The casts give the braced list a single element type; buttons, label and edit would
    // otherwise not deduce to one.
    for (QWidget* w : {static_cast<QWidget*>(drive_up), static_cast<QWidget*>(drive_down),
                       static_cast<QWidget*>(drive_off), static_cast<QWidget*>(state_label),
                       static_cast<QWidget*>(state_edit)})
        drive_row->addWidget(w);
    connect(drive_up, &QPushButton::clicked, this, [this] { on_drive_up(); });
    connect(drive_down, &QPushButton::clicked, this, [this] { on_drive_down(); });
    connect(drive_off, &QPushButton::clicked, this, [this] { on_drive_off(); });
    top->addLayout(drive_row);
    top->addStretch(1);

    // The dialog item ids of dialog 323.
    const std::pair<QWidget*, int> ids[] = {
        {picture, 1205},        {groups_box, 1000},       {table, 1659},          {enabled_box, 1580},
        {broadcast_box, 1581},  {command_label, 1430},    {command_combo, 1598},  {travel_label, 1949},
        {travel_slider, 1564},  {direction, 1950},        {up_radio, 1951},       {down_radio, 1952},
        {travel_edit, 1565},    {seconds_label, 1953},    {drive_up, 1014},       {drive_down, 1007},
        {drive_off, 1005},      {state_label, 1068},      {state_edit, 1066}};
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);
    for (int g = 0; g < 16; ++g) group_boxes[static_cast<size_t>(g)]->setProperty("dlg_item_id", 2040 + g);
    OnInitDialog();
}

void DALIJalousiePage::OnInitDialog()
{
    apply_dialog_template(this, {template_id});
    picture->set_picture_and_fit(blinds_picture, true);
    // The header's text starts at the group box's left edge, and keeps to
    // it when the page's margins or the box move.
    move_device_info_header_to_left_edge_of(groups_box);
    // The range is in tenths of a second, 0 to 300.0 s, the same span travel_time_of accepts for
    // typed text.
    travel_slider->setRange(0, 3000);
    // En 10 %, Dir 15 %, All 10 %, Command 40 %, Time[S] 20 % of the list's width.
    table->setHorizontalHeaderLabels({"En", "Dir", "All", "Command", "Time[S]"});
    keep_columns_at_fractions(table, {0.10, 0.15, 0.10, 0.40, 0.20});
    // GO TO SCENE 0..15: item index = command - 16.
    command_combo->clear();
    for (int c = 16; c < 32; ++c) {
        std::wstring name;
        DALI::get_command_name(c, name);
        // An entry is added even for a command without a name. Skipping one would shift those
        // after it and break the index rule that show_rule and on_command_selected rely on:
        // command 21 must be item 5.
        command_combo->addItem(name.empty() ? QString("GO TO SCENE %1").arg(c - 16) : q(name));
    }
}

DALIJalousiePage::~DALIJalousiePage() = default;

// Gives the selected device's settings as this page's type and throws runtime_error when no device
// is selected or its settings are of another kind. The reference lasts only as long as the device
// keeps that settings object, so callers fetch it afresh instead of storing it.
DALIJalousie_DeviceSettings& DALIJalousiePage::device_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<DALIJalousie_DeviceSettings*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

// Finds a scene that more than one enabled rule reacts to; on_apply refuses to write such a table.
// Disabled rules and commands outside 16 to 31 don't count. Two enabled rules with command 18 give
// scene 2, and because the map is ordered, the lowest doubled scene is the one reported.
std::optional<int> DALIJalousiePage::doubled_scene(const DALIJalousie_DeviceSettings& s)
{
    std::map<int, int> uses;
    for (const entry& e : s.commands)
        if ((e.flags & entry::enabled_flag) && e.command >= 16 && e.command <= 31) ++uses[e.command - 16];
    for (const auto& [scene, count] : uses)
        if (count > 1) return scene;
    return std::nullopt;
}

// Turns typed seconds into tenths, or nothing when the text is no number or lies outside 0 to 300
// s. Digits past the first decimal are cut, not rounded: "12.39" gives 123.
std::optional<uint16_t> DALIJalousiePage::travel_time_of(const std::wstring& seconds)
{
    std::string narrow;
    for (wchar_t c : seconds) {
        // Beyond ASCII the narrowing cast below could turn a foreign character into an unrelated
        // one, so such text is refused outright.
        if (c > 0x7F) return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    const std::optional<double> x = gear_record::parse_decimal(narrow);
    // The small margin above 300 lets 300 itself through, whose result is 3000, the slider's
    // maximum.
    if (!x || *x < 0 || *x >= 300.000001) return std::nullopt;
    // The tiny addend keeps a product that floating point leaves just below a whole tenth from
    // being floored to the tenth before it.
    return static_cast<uint16_t>(std::floor(*x * 10 + 1e-9));
}

// ---- read ----

void DALIJalousiePage::bus_command(int command)
{
    if (command == command_read)
        on_read();
    else if (command == command_write)
        on_apply();
}

// Reads the device again on request. The force flag is set before the tree test, so it stays set
// even when a running tree rebuild makes this return early.
void DALIJalousiePage::on_read()
{
    force_device_read = 1;
    if (tree_rebuild_active) return;
    read_device();
    if (closing()) return;
    if (operation_result != 0) refresh_page();
    post_repaint();
}

bool DALIJalousiePage::query_close()
{
    if (!is_modified()) return true;
    if (ask_leave_with_changes(this, false) == leave_choice::write) on_apply();
    modified = 0;
    return true;
}

// Runs the base class's read and then settles what the page shows: on success page_copy is
// replaced by the settings just read, otherwise the controls are disabled and an error is shown.
// Each closing() test stops the method from going on with a page that is being closed after a bus
// run or a message box. Rule edits not yet written are lost either way, which is why modified ends
// at 0.
void DALIJalousiePage::read_device()
{
    set_progress_steps(read_steps);
    // No controller or settings of another kind: nothing is read, and the
    // page ends as after any failed read (no write offered, nothing left
    // modified), without a message left over from an earlier read.
    bool readable = true;
    try {
        device_settings();
    } catch (const std::runtime_error&) {
        readable = false;
        operation_result = 0;
        status_text.clear();
    }
    if (readable) BaseDevicePage::read_device();
    if (closing()) return;
    if (operation_result != 0 && !status_text.empty()) {
        app_message_box(status_text, MB_OK, 0, this);
        if (closing()) return;
    }
    set_device_or_network_picture(*picture, 0, 0);
    if (operation_result != 0) {
        try {
            const DALIJalousie_DeviceSettings& s = device_settings();
            // Groups that did not come leave the tree alone: it draws the
            // device's own group word then, so a rebuild would draw the same
            // tree again and select the device anew, which shows this page
            // again and starts another read; a controller that never answers
            // its group queries would be read over and over.
            uint32_t groups = 0;
            if (s.get_groups(groups) && groups != (get_tree_group_mask() & 0xFFFF)) rebuild_device_tree(0);
            // From here on the editors work on this copy, and the settings keep the last state
            // read or written until write_device assigns the copy back.
            page_copy = s;
        } catch (const std::runtime_error&) {
            operation_result = 0;
        }
    }
    if (operation_result != 0) {
        enable_controls();
        offer_bus_write(this, true);
    } else {
        disable_controls();
        // The state edit names this device's state, not that of the device
        // the page showed before.
        show_actual_level();
        // A failed read leaves nothing to write.
        offer_bus_write(this, false);
        app_message_box(status_text.empty() ? page_text(448, L"Read device failed!") : status_text,
                        MB_OK | MB_ICONERROR, 0, this);
    }
    modified = 0;
}

// Asks the controller for its groups, its level and, if the firmware supports it, the rule table.
// Offline it returns success at once and leaves the settings as they are. An unanswered level sets
// the result to 0, yet the read still counts as successful when groups or table came, as the test
// at the end overrides it.
int DALIJalousiePage::do_read_device()
{
    if (is_offline()) return 1;
    DALIJalousie_DeviceSettings& s = device_settings();
    CDALIDevice& device = get_device_or_throw();
    advance();
    int result = BaseDevicePage::do_read_device();
    // Bit 0: the controller identified itself (either of the two lowest
    // variant bits its article sets), as on the other DALI-1 gear pages.
    if (result && (device.variant_word & 0x3) != 0) s.validity.set(DALIJalousie_DeviceSettings::identified_bit);
    // The gate needs this device's version before is_control_supported is asked below;
    // do_write_device relies on the version set here too.
    firmware_gate.set_device_version(firmware_version_gate::device_version(device), 0);
    // With both bits cleared first, a bit found set at the end can only come from an answer in
    // this read, not from an earlier one.
    s.clear_valid_flags(1u << DALIJalousie_DeviceSettings::groups_bit | 1u << DALIJalousie_DeviceSettings::commands_bit);
    if (const std::optional<uint32_t> groups = DALI::read_device_groups(device)) {
        s.groups = static_cast<uint16_t>(*groups);
        s.validity.set(DALIJalousie_DeviceSettings::groups_bit);
    } else {
        s.groups = 0;
    }
    if (const std::optional<uint8_t> level = gear_bus::ask(device, 160)) {
        device.actual_level = *level;
        device.validity.set_bits_from_mask(device_valid::actual_level);
    } else {
        result = 0;
    }
    advance();
    if (firmware_gate.is_control_supported(table_control, 0)) {
        DALIMemoryBank image(DALIJalousie_DeviceSettings::table_bank);
        // Cell 0 tells how far the bank reaches. When it is missing or 0 there is no table to
        // decode, and the commands bit stays clear.
        if (read_device_memory_bank_ranges_clipped(device, image, {DALIJalousie_DeviceSettings::table_bank, 0, 0}) &&
            image[0].value_or(0) != 0) {
            const size_t entries = DALIJalousie_DeviceSettings::entries_for_last_cell(image[0].value_or(0));
            std::vector<uint8_t> bytes;
            // The table starts at cell 3 with five bytes to a rule, so four rules take cells 3 to
            // 22. The second condition stops at the end of the image even if cell 0 promises more,
            // and a cell that did not come counts as 0.
            for (size_t i = 0; i < entries * 5 && i + 3 < memory_bank_cells; ++i)
                bytes.push_back(image[3 + i].value_or(0));
            s.commands = DALIJalousie_DeviceSettings::entries_from_bytes(bytes);
            s.validity.set(DALIJalousie_DeviceSettings::commands_bit);
        }
    }
    advance();
    if (s.validity.test(DALIJalousie_DeviceSettings::groups_bit) || s.validity.test(DALIJalousie_DeviceSettings::commands_bit))
        return 1;
    return result;
}

// Prepares the page when no bus read takes place. Parts the settings already hold are kept;
// missing groups come from the device's own group word, and a missing table becomes four rules.
// Both bits are then set so that refresh_page shows groups and rows, which is why they have to be
// tested before they are set.
void DALIJalousiePage::on_read_skipped()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    DALIJalousie_DeviceSettings& s = device_settings();
    if (!s.validity.test(DALIJalousie_DeviceSettings::groups_bit)) s.groups = static_cast<uint16_t>(device->groups);
    if (!s.validity.test(DALIJalousie_DeviceSettings::commands_bit)) s.commands.resize(4);
    s.validity.set(DALIJalousie_DeviceSettings::groups_bit);
    s.validity.set(DALIJalousie_DeviceSettings::commands_bit);
    page_copy = s;
}

// ---- the rows ----

void DALIJalousiePage::refresh_page()
{
    // Redraws everything from page_copy. loading_ stays set while the rows are rebuilt, so that
    // signals raised by the changing selection cannot pass through edit_rule and mark the page
    // modified.
    BaseDevicePage::refresh_page();
    loading_ = true;
    // Rows and group boxes show the working copy, the one the rule edits
    // change and the write sends. After a read or a write it equals the
    // device's settings; in between, rows from the device's settings would
    // show old values for rules the user has edited but not yet written, and
    // the write would then send what the list does not show.
    const bool groups = page_copy.validity.test(DALIJalousie_DeviceSettings::groups_bit);
    show_groups_enabled(groups);
    // The shift binds tighter than the mask: with groups 0x0005, boxes 0 and 2 are ticked. Without
    // valid groups all boxes are cleared.
    for (size_t g = 0; g < 16; ++g) group_boxes[g]->setChecked(groups && (page_copy.groups >> g & 1));
    const bool rules = page_copy.validity.test(DALIJalousie_DeviceSettings::commands_bit);
    // Remembered before the rows are removed, since setRowCount(0) drops the current row; it is
    // selected again below if the new table still has it.
    const int selected = table->currentRow();
    table->setRowCount(0);
    table->setEnabled(rules);
    if (rules) {
        table->setRowCount(static_cast<int>(page_copy.commands.size()));
        for (int r = 0; r < table->rowCount(); ++r) show_row(r);
        if (selected >= 0 && selected < table->rowCount()) table->selectRow(selected);
    }
    loading_ = false;
    // Called once more after loading, so the editors match the final selection, or are disabled
    // when there is none.
    show_rule();
    show_actual_level();
}

// Writes one rule of page_copy into its table row. Existing cell items are reused and only their
// text changes, so edit_rule can call this for the selected row without disturbing the selection.
// A row beyond the rules is ignored.
void DALIJalousiePage::show_row(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= page_copy.commands.size()) return;
    const entry& e = page_copy.commands[static_cast<size_t>(row)];
    std::wstring name;
    DALI::get_command_name(e.command, name);
    const QString cells[] = {(e.flags & entry::enabled_flag) ? QString::fromUtf8("•") : QString(),
                             (e.flags & entry::up_flag) ? "Up" : "Down",
                             (e.flags & entry::broadcast_flag) ? QString::fromUtf8("•") : QString(),
                             name.empty() ? QString("-") : q(name), seconds_text(e.travel_time)};
    for (int c = 0; c < 5; ++c) {
        auto* item = table->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            table->setItem(row, c, item);
        }
        item->setText(cells[c]);
    }
}

jalousie_command_entry* DALIJalousiePage::selected_rule()
{
    const QList<QTableWidgetItem*> items = table->selectedItems();
    if (items.isEmpty()) return nullptr;
    const int row = items.front()->row();
    if (row < 0 || static_cast<size_t>(row) >= page_copy.commands.size()) return nullptr;
    return &page_copy.commands[static_cast<size_t>(row)];
}

void DALIJalousiePage::on_rule_selected() { show_rule(); }

// Loads the selected rule into the editors, or disables them when no rule is selected. The old
// loading_ value is put back instead of false because this also runs inside refresh_page, through
// the selection signal, where loading must go on.
void DALIJalousiePage::show_rule()
{
    const entry* e = selected_rule();
    // The rule editors with their captions and the direction box.
    for (QWidget* w : {static_cast<QWidget*>(enabled_box), static_cast<QWidget*>(broadcast_box),
                       static_cast<QWidget*>(command_label), static_cast<QWidget*>(command_combo),
                       static_cast<QWidget*>(travel_label), static_cast<QWidget*>(travel_slider),
                       static_cast<QWidget*>(direction), static_cast<QWidget*>(up_radio),
                       static_cast<QWidget*>(down_radio), static_cast<QWidget*>(travel_edit),
                       static_cast<QWidget*>(seconds_label)})
        w->setEnabled(e != nullptr);
    if (!e) return;
    const bool was = loading_;
    loading_ = true;
    enabled_box->setChecked(e->flags & entry::enabled_flag);
    broadcast_box->setChecked(e->flags & entry::broadcast_flag);
    up_radio->setChecked(e->flags & entry::up_flag);
    // Qt ignores unchecking the checked button of an exclusive pair. Going from up to down, the
    // line above has no effect by itself; checking this button is what clears the other.
    down_radio->setChecked(!(e->flags & entry::up_flag));
    // A command outside 16 to 31 has no item, so the combo shows no choice and the rule keeps its
    // command until the user picks one.
    command_combo->setCurrentIndex(e->command >= 16 && e->command <= 31 ? e->command - 16 : -1);
    // The slider clamps a stored time above 3000 to its end, while the edit shows the true value.
    // As loading_ is set, the clamped position is not written into the rule.
    travel_slider->setValue(e->travel_time);
    travel_edit->setText(seconds_text(e->travel_time));
    loading_ = was;
}

// The one way the editors change a rule: applies the change to the selected rule in page_copy,
// redraws its row and marks the page modified. It does nothing while the page is loading or when
// no rule is selected. The change must not resize the list, because the row number is worked out
// from the entry's address afterwards.
void DALIJalousiePage::edit_rule(const std::function<void(jalousie_command_entry&)>& change)
{
    if (loading_) return;
    entry* e = selected_rule();
    if (!e) return;
    change(*e);
    show_row(static_cast<int>(e - page_copy.commands.data()));
    modified = 1;
}

// Removing the rows comes before show_rule, which then finds no selection and disables the rule
// editors as well.
void DALIJalousiePage::disable_controls()
{
    BaseDevicePage::disable_controls();
    show_groups_enabled(false);
    table->setRowCount(0);
    table->setEnabled(false);
    show_rule();
}

void DALIJalousiePage::enable_controls()
{
    BaseDevicePage::enable_controls();
    show_groups_enabled(true);
    table->setEnabled(true);
}

void DALIJalousiePage::show_groups_enabled(bool on)
{
    groups_box->setEnabled(on);
    for (QCheckBox* box : group_boxes) box->setEnabled(on);
}

// ---- drive ----

void DALIJalousiePage::on_group_button()
{
    write_groups_from_checkboxes(group_boxes);
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    uint32_t mask = 0;
    // The copy has to follow the groups just written, or the next refresh_page would tick the old
    // boxes again. The settings' mask is preferred; without one the device's own group word is
    // used. get_groups fills mask before the conditional reads it.
    page_copy.set_groups(device->settings && device->settings->get_groups(mask) ? mask : device->groups);
}

void DALIJalousiePage::on_enable_check(bool on)
{
    edit_rule([on](entry& e) {
        e.flags = static_cast<uint8_t>(on ? e.flags | entry::enabled_flag : e.flags & ~entry::enabled_flag);
    });
}

void DALIJalousiePage::on_broadcast_check(bool on)
{
    edit_rule([on](entry& e) {
        e.flags = static_cast<uint8_t>(on ? e.flags | entry::broadcast_flag : e.flags & ~entry::broadcast_flag);
    });
}

void DALIJalousiePage::on_up()
{
    edit_rule([](entry& e) { e.flags |= entry::up_flag; });
}

void DALIJalousiePage::on_down()
{
    edit_rule([](entry& e) { e.flags = static_cast<uint8_t>(e.flags & ~entry::up_flag); });
}

void DALIJalousiePage::on_command_selected(int index)
{
    if (index >= 0) edit_rule([index](entry& e) { e.command = static_cast<uint8_t>(16 + index); });
}

// Handles a slider move by the user. Setting the edit's text does not raise textEdited, so this
// does not come back through on_travel_time_edit.
void DALIJalousiePage::on_travel_time_scroll(int position)
{
    if (loading_) return;
    travel_edit->setText(seconds_text(position));
    edit_rule([position](entry& e) { e.travel_time = static_cast<uint16_t>(position); });
}

// Follows the typing as long as the text is a valid time; anything else leaves rule and slider at
// their last value.
void DALIJalousiePage::on_travel_time_edit(const QString& text)
{
    if (const std::optional<uint16_t> tenths = travel_time_of(text.toStdWString())) {
        // Without the blocker the slider's move would call on_travel_time_scroll, which rewrites
        // the text under the cursor: a typed "5" would turn into "5.0" at once.
        const QSignalBlocker block(travel_slider);
        travel_slider->setValue(*tenths);
        edit_rule([t = *tenths](entry& e) { e.travel_time = t; });
    }
}

// RECALL MAX LEVEL, RECALL MIN LEVEL and OFF.
void DALIJalousiePage::on_drive_up() { drive(5); }
void DALIJalousiePage::on_drive_down() { drive(6); }
void DALIJalousiePage::on_drive_off() { drive(0); }

// Sends one drive command and then asks for the level, as a bus action. The work step uses only
// the device, held by its shared pointer so that it outlives a change of selection; the page is
// touched only in the completion step.
void DALIJalousiePage::drive(uint8_t opcode)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    post_bus_action<std::optional<uint8_t>>(
        this, bus_action::on(*device, "Driving the blinds"),
        [device, opcode](bus_action_progress&) -> std::optional<uint8_t> {
            // The state is asked whatever the drive command's send gave: a
            // command the interface reported lost may still have moved the
            // blinds, and the state edit then shows where they are.
            gear_bus::send(*device, opcode);
            return gear_bus::ask(*device, 160);
        },
        [this, device](bus_action_outcome<std::optional<uint8_t>> outcome) {
            // The outer optional tells whether the action delivered a result, the inner one
            // whether the controller answered. Without an answer the earlier level stays.
            if (outcome.end == bus_action_end::done && outcome.value && *outcome.value) {
                device->actual_level = **outcome.value;
                device->validity.set_bits_from_mask(device_valid::actual_level);
            }
            // The level was stored in the device that was driven, but this shows the one selected
            // now, so a late answer does not appear under another device's name.
            show_actual_level();
        });
}

// Shows the state as a word: 254 is up, 253 is down, and every other level, 0 included, reads as
// off. Without a valid level the edit is emptied.
void DALIJalousiePage::show_actual_level()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !device->validity.test_all(device_valid::actual_level)) {
        state_edit->clear();
        return;
    }
    const uint8_t level = device->actual_level;
    state_edit->setText(level == 254   ? q(page_text(761, L"AUF"))
                        : level == 253 ? q(page_text(762, L"AB"))
                                       : q(page_text(483, L"AUS")));
}

// ---- write ----

void DALIJalousiePage::on_apply()
{
    if (const std::optional<int> scene = doubled_scene(page_copy)) {
        app_message_box(L"The Goto Scene " + std::to_wstring(*scene) + L" command is used more than one time!",
                        MB_OK | MB_ICONERROR, 0, this);
        return;
    }
    write_device();
    modified = 0;
    if (closing()) return;
    refresh_page();
    post_repaint();
}

bool DALIJalousiePage::activate(uint32_t id, std::shared_ptr<CDALINetwork> network)
{
    const bool shown = BaseDevicePage::activate(id, std::move(network));
    if (shown) post_repaint();
    return shown;
}


// Runs the base class's write and brings the settings in line with the outcome. Only a successful
// write assigns page_copy to them. If the settings cannot be had, the exception is swallowed, so
// that the error text below is still shown.
void DALIJalousiePage::write_device()
{
    set_progress_steps(write_steps);
    BaseDevicePage::write_device();
    if (closing()) return;
    try {
        DALIJalousie_DeviceSettings& s = device_settings();
        if (operation_result != 0) {
            s.assign(page_copy);
            if (!status_text.empty()) app_message_box(status_text, MB_OK, 0, this);
            return;
        }
        // A write that failed part way may have left some of the page's rules
        // in the device's bank 5: the settings no longer tell what the device
        // holds, so the next selection reads it again.
        s.set_read_required();
    } catch (const std::runtime_error&) {
    }
    if (!status_text.empty()) app_message_box(status_text, MB_OK | MB_ICONERROR, 0, this);
}

// Sends the rule table to the controller; groups are not part of it, as on_group_button sends
// those. Offline it reports success without sending, so write_device still keeps the edits in the
// settings. It also succeeds without writing when the firmware lacks the table or page_copy has no
// valid rules.
int DALIJalousiePage::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    advance();
    int result = 1;
    if (firmware_gate.is_control_supported(table_control, 0) &&
        page_copy.validity.test(DALIJalousie_DeviceSettings::commands_bit) && !page_copy.commands.empty()) {
        DALIMemoryBank image(DALIJalousie_DeviceSettings::table_bank);
        const std::vector<uint8_t> bytes = page_copy.table_bytes();
        for (size_t i = 0; i < bytes.size() && 3 + i < memory_bank_cells; ++i) image[3 + i] = bytes[i];
        // The count has the same limit as the loop above, so only cells filled from the rules are
        // sent: 20 bytes fill cells 3 to 22 of the image.
        const int count = static_cast<int>(std::min<size_t>(bytes.size(), memory_bank_cells - 3));
        if (!DALI::write_memory_bank_range(*device, image, DALIJalousie_DeviceSettings::first_table_cell, count, true)) {
            result = 0;
            status_text = L"The scene-command table could not be written to the blinds controller.";
        }
    }
    advance();
    return result;
}

// Registers the page for control gear with exactly this settings type; typeid, unlike
// dynamic_cast, does not match a derived type. The settings pointer is tested first because the
// typeid expression dereferences it.
void install_jalousie_page()
{
    add_device_page_kind({blinds_page_kind, template_id,
                          [](CDALIDevice& device) {
                              return device.device_class == device_class::control_gear && device.settings &&
                                     typeid(*device.settings) == typeid(DALIJalousie_DeviceSettings);
                          },
                          [] { return static_cast<BaseDevicePage*>(new DALIJalousiePage); },
                          {}});
}
