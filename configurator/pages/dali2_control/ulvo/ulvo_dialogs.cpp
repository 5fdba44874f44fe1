/*
 * Lets the user edit one trigger_action on a working copy, the editor's record member. The editor
 * shows the copy as a tree; adding, editing and deleting change record.sources and record.targets
 * through the static list helpers and then rebuild the tree, whose items carry list positions. The
 * source and target dialogs work on a group of elements that share type and address and differ by
 * line: they preset their controls from the group and, on OK, build a new list that the editor
 * merges back. That merge relies on sorted lists. The caller takes the result from record once the
 * dialog is accepted.
 */
#include "configurator/pages/dali2_control/ulvo/ulvo_dialogs.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "configurator/addressing/address_combos.h"
#include "configurator/pages/dali2_control/ulvo/ulvo_trigger_records.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"

namespace ulvo_pages {

namespace {

// Each tree item carries its position in record.sources or record.targets under index_role, and
// under target_role whether that position belongs to the targets. Both are needed, because source
// 0 and target 0 can stand in the tree together.
constexpr int index_role = Qt::UserRole;
constexpr int target_role = Qt::UserRole + 1;

// In the kind combo these appear as item data 0 for broadcast, 1 for group and 2 for short
// address; the comparisons with 1 and 2 below depend on those numbers.
constexpr uint8_t offered_kinds =
    allowed_address_kinds::broadcast | allowed_address_kinds::group | allowed_address_kinds::short_address;

QString utf8(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// Without a selection the result is 0, which as a kind means broadcast and as a value means group
// or address 0.
int combo_data_or_zero(const QComboBox* combo)
{
    return combo && combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
}

bool exec_accepted(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

}  // namespace

// ---- source and target dialogs ----

ulvo_address_edit_dialog::ulvo_address_edit_dialog(QWidget* parent, const QString& caption, bool source_labels)
    : QDialog(parent)
{
    // The flag picks between two layouts with their own template and control ids: the source form
    // has the extra mode row and a frame around the line boxes, the target form puts the line
    // boxes straight into the settings group.
    apply_dialog_template(this, {source_labels ? 649 : 650});
    setWindowTitle(caption);
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_tab);
    const auto set_id = [](QWidget* w, int id) { w->setProperty("dlg_item_id", id); };
    auto* outer = new QVBoxLayout(this);
    // The "Settings" group 5 and 8 dialog units from the dialog's corner.
    const QMargins m = outer->contentsMargins();
    outer->setContentsMargins(::dialog_units_to_pixels_x(this, 5), ::dialog_units_to_pixels_y(this, 8), m.right(),
                              m.bottom());
    auto* settings_box = new QGroupBox(QStringLiteral("Settings"), this);
    set_id(settings_box, source_labels ? 3206 : 3387);
    outer->addWidget(settings_box);
    auto* column = new QVBoxLayout(settings_box);

    auto* line_row = new QHBoxLayout;
    // The position in the array is the DALI line number, which checked_lines and show_selection
    // use as the bit number. The source form labels the boxes with the bare number, because its
    // frame already names them as bus lines.
    for (int n = 0; n < 4; ++n) {
        lines[static_cast<size_t>(n)] =
            new QCheckBox(source_labels ? QString::number(n) : QStringLiteral("Line %1").arg(n), this);
        lines[static_cast<size_t>(n)]->setProperty("dlg_item_id", 2052 + n);
        line_row->addWidget(lines[static_cast<size_t>(n)]);
    }
    line_row->addStretch(1);
    if (source_labels) {
        auto* mode_row = new QHBoxLayout;
        auto* mode_label = new QLabel(QStringLiteral("Mode:"), this);
        set_id(mode_label, 3204);
        auto* match_label = new QLabel(QStringLiteral("Address match"), this);
        set_id(match_label, 3321);
        mode_row->addWidget(mode_label);
        mode_row->addWidget(match_label);
        mode_row->addStretch(1);
        column->addLayout(mode_row);
        auto* line_box = new QGroupBox(QStringLiteral("DALI Bus Lines"), this);
        set_id(line_box, 3207);
        // Installing the row as the layout of the group box also makes the group box the parent of
        // the check boxes, although they were created with the dialog as parent.
        line_box->setLayout(line_row);
        column->addWidget(line_box);
    } else {
        column->addLayout(line_row);
    }
    auto* destination_label = new QLabel(QStringLiteral("Destination Address:"), this);
    set_id(destination_label, source_labels ? 3205 : 1769);
    column->addWidget(destination_label);
    auto* combo_row = new QHBoxLayout;
    kinds = new QComboBox(this);
    values = new QComboBox(this);
    set_id(kinds, source_labels ? 2482 : 2489);
    set_id(values, source_labels ? 2483 : 2490);
    combo_row->addWidget(kinds, 1);
    combo_row->addWidget(values, 1);
    column->addLayout(combo_row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    set_id(buttons->button(QDialogButtonBox::Ok), 1);
    set_id(buttons->button(QDialogButtonBox::Cancel), 2);
    outer->addWidget(buttons);
    // The slot is virtual, so OK arrives in the accept override below and is checked by
    // take_controls before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The combos are filled before any selection is shown: show_selection, which the derived
    // constructors call afterwards, finds its entries by their item data.
    dali_utilities::init_address_selection(*kinds, *values, offered_kinds);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, which is
    // why show_selection has to call on_address_kind_changed itself.
    connect(kinds, QOverload<int>::of(&QComboBox::activated), this, [this] {
        dali_utilities::on_address_kind_changed(nullptr, *kinds, *values, last_group, last_address);
    });
    // Remembers the chosen number separately for groups and short addresses, so that a change of
    // kind hands over the last one of each. The start value -1 means that nothing was delivered,
    // and then the remembered number stays as it was.
    connect(values, QOverload<int>::of(&QComboBox::activated), this, [this] {
        int group = -1, address = -1;
        dali_utilities::get_selected_group_or_address(*kinds, *values, group, address);
        if (selected_kind() == 1 && group >= 0) last_group = group;
        if (selected_kind() == 2 && address >= 0) last_address = address;
    });
}

int ulvo_address_edit_dialog::selected_kind() const { return combo_data_or_zero(kinds); }
int ulvo_address_edit_dialog::selected_value() const { return combo_data_or_zero(values); }

// Bit n stands for line n: boxes 0 and 2 checked give 1 + 4 = 5. The value 0 means that no line is
// chosen, which both take_controls methods refuse.
unsigned ulvo_address_edit_dialog::checked_lines() const
{
    unsigned bits = 0;
    for (int n = 0; n < 4; ++n)
        if (lines[static_cast<size_t>(n)]->isChecked()) bits |= 1u << n;
    return bits;
}

// The inverse of checked_lines and the two combo readers.
void ulvo_address_edit_dialog::show_selection(unsigned line_bits, int kind, int value)
{
    for (int n = 0; n < 4; ++n) lines[static_cast<size_t>(n)]->setChecked((line_bits >> n) & 1u);
    // The order matters: the kind is selected first, then the remembered number is set, then the
    // value combo is brought in line with the kind, and only then can the value be looked up in
    // it. Broadcast has no value to select.
    kinds->setCurrentIndex(kinds->findData(kind));
    if (kind == 1) last_group = value;
    if (kind == 2) last_address = value;
    dali_utilities::on_address_kind_changed(nullptr, *kinds, *values, last_group, last_address);
    if (kind != 0) values->setCurrentIndex(values->findData(value));
}

void ulvo_address_edit_dialog::accept()
{
    // When take_controls returns false the base accept is not called, so the dialog stays open
    // with the user's input and the caller does not see an accepted result.
    if (!take_controls()) return;
    QDialog::accept();
}

namespace {

// A line outside the four boxes (from the gateway) cannot be shown: it is
// left unchecked.
unsigned line_bit(int32_t line) { return line >= 0 && line < 4 ? 1u << line : 0u; }

bool warn_without_lines(QWidget* parent, unsigned lines)
{
    // Returns true when it had to warn, so a caller stops on true. The check comes before the
    // caller's list is replaced, which keeps the old list after a refusal.
    if (lines) return false;
    app_message_box(L"No DALI lines are selected!", MB_OK | MB_ICONWARNING, 0, parent);
    return true;
}

}  // namespace

dali2_ulvo_source_edit_dialog::dali2_ulvo_source_edit_dialog(QWidget* parent, std::vector<trigger_source> list)
    : ulvo_address_edit_dialog(parent, QStringLiteral("Edit Trigger"), true), sources(std::move(list))
{
    if (sources.empty()) return;
    unsigned bits = 0;
    for (const auto& s : sources) bits |= line_bit(s.line);
    show_selection(bits, kind_of_source_type(sources.front().type), sources.front().address);
}

bool dali2_ulvo_source_edit_dialog::take_controls()
{
    const int kind = selected_kind();
    const int address = selected_value();
    const unsigned bits = checked_lines();
    if (warn_without_lines(this, bits)) return false;
    // The list is built anew from the controls, not patched, so a line the user has unchecked
    // drops out without a separate removal.
    sources = sources_on_lines(kind, address, bits);
    return true;
}

dali2_ulvo_target_edit_dialog::dali2_ulvo_target_edit_dialog(QWidget* parent, std::vector<trigger_target> list)
    : ulvo_address_edit_dialog(parent, QStringLiteral("Edit Action"), false), targets(std::move(list))
{
    // Works as in the source dialog: nothing is preset for an empty list, and otherwise the first
    // target gives kind and address while all targets together give the checked lines.
    if (targets.empty()) return;
    unsigned bits = 0;
    for (const auto& t : targets) bits |= line_bit(target_dialog_line(t));
    const trigger_target& first = targets.front();
    show_selection(bits, kind_of_target_type(first.type), target_address_part(first));
}

bool dali2_ulvo_target_edit_dialog::take_controls()
{
    const int kind = selected_kind();
    // Only group and short address carry a number. For broadcast the value is fixed at 0, whatever
    // the value combo holds.
    const int value = kind == 1 || kind == 2 ? selected_value() : 0;
    const unsigned bits = checked_lines();
    if (warn_without_lines(this, bits)) return false;
    targets = targets_on_lines(kind, value, bits);
    return true;
}

// ---- the editor's lists ----

namespace {

// The order in which the kinds are sorted. Sources and targets name groups and gear differently,
// so each list needs its own table; the strings must match the type strings of the records
// exactly.
constexpr const char* source_order[3] = {"broadcast", "d16group", "d16gear"};
constexpr const char* target_order[3] = {"broadcast", "group", "daliGear"};

// Decides what counts as a duplicate when merging, and therefore includes the line. The same
// address on another line is a separate element.
bool same_source(const trigger_source& a, const trigger_source& b)
{
    return a.type == b.type && a.address == b.address && a.line == b.line;
}

// Compares the whole id, whereas target_like below compares just the address part of it.
bool same_target(const trigger_target& a, const trigger_target& b) { return a.type == b.type && a.id == b.id; }

// The line is left out on purpose: like elements are those one edit dialog can show together, one
// address over several lines.
bool source_like(const trigger_source& a, const trigger_source& b)
{
    return a.type == b.type && a.address == b.address;
}

bool target_like(const trigger_target& a, const trigger_target& b)
{
    return a.type == b.type && target_address_part(a) == target_address_part(b);
}

template <class Element, class Before, class Same>
void merge_into(std::vector<Element>& list, const std::vector<Element>& added, Before before, Same same)
{
    // The list must already be sorted by before, as lower_bound searches by halving. The position
    // is looked up again for each element because an insertion can invalidate iterators. Checking
    // one neighbour is enough: two elements that neither precede the other are the same element
    // under both pairs of functions used here. Elements repeated within added are dropped in the
    // same way.
    for (const Element& e : added) {
        const auto at = std::lower_bound(list.begin(), list.end(), e, before);
        if (at != list.end() && same(*at, e)) continue;
        list.insert(at, e);
    }
}

bool source_before(const trigger_source& a, const trigger_source& b)
{
    if (const int c = dali2_ulvo_trigger_actions_dialog::compare_address_kinds(a.type, b.type, source_order))
        return c < 0;
    if (a.line != b.line) return a.line < b.line;
    return a.address < b.address;
}

bool target_before(const trigger_target& a, const trigger_target& b)
{
    if (const int c = dali2_ulvo_trigger_actions_dialog::compare_address_kinds(a.type, b.type, target_order))
        return c < 0;
    return a.id < b.id;
}

}  // namespace

std::string dali2_ulvo_trigger_actions_dialog::source_text(const trigger_source& s)
{
    std::string kind;
    if (s.type == "broadcast")
        kind = "Broadcast";
    else if (s.type == "d16group")
        kind = fmt::format("Group G{}", s.address);
    else if (s.type == "d16gear")
        kind = fmt::format("Gear A{}", s.address);
    else
        kind = "unknown";
    return fmt::format("Address match {} on line {}", kind, s.line);
}

// Group and gear show the address part of the target, a device its complete id. The clamp affects
// the text alone; the target itself keeps its line.
std::string dali2_ulvo_trigger_actions_dialog::target_text(const trigger_target& t)
{
    std::string kind;
    if (t.type == "broadcast")
        kind = "Broadcast";
    else if (t.type == "group")
        kind = fmt::format("Group G{}", target_address_part(t));
    else if (t.type == "daliGear")
        kind = fmt::format("Address A{}", target_address_part(t));
    else if (t.type == "device")
        kind = fmt::format("Device id {}", t.id);
    else
        kind = "unknown";
    return fmt::format("Transmit to {} on line {}", kind, std::clamp(target_line(t), 0, 3));
}

int dali2_ulvo_trigger_actions_dialog::compare_address_kinds(const std::string& a, const std::string& b,
                                                             const char* const (&order)[3])
{
    // A type's rank is its place in the order table, and 3 if it is not there. With the target
    // order, "daliGear" has rank 2 and "device" rank 3, so the gear comes first.
    const auto rank = [&](const std::string& type) {
        for (int i = 0; i < 3; ++i)
            if (type == order[i]) return i;
        return 3;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    // Equal ranks below 3 mean the same string, because the table entries differ. Types outside
    // the table share rank 3 and need the string comparison, without which different ones would
    // pass as equal and the sort order would be ambiguous.
    if (ra < 3) return 0;
    return a.compare(b);
}

void dali2_ulvo_trigger_actions_dialog::insert_sources(std::vector<trigger_source>& list,
                                                       const std::vector<trigger_source>& added)
{
    merge_into(list, added, source_before, same_source);
}

void dali2_ulvo_trigger_actions_dialog::insert_targets(std::vector<trigger_target>& list,
                                                       const std::vector<trigger_target>& added)
{
    merge_into(list, added, target_before, same_target);
}

std::vector<trigger_source> dali2_ulvo_trigger_actions_dialog::collect_sources_like(
    const std::vector<trigger_source>& list, int index)
{
    std::vector<trigger_source> out;
    // The bounds test also covers -1. The result contains the indexed element itself and keeps the
    // list order, so it is not empty for a valid index.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return out;
    const trigger_source model = list[static_cast<size_t>(index)];
    for (const auto& s : list)
        if (source_like(s, model)) out.push_back(s);
    return out;
}

std::vector<trigger_target> dali2_ulvo_trigger_actions_dialog::collect_targets_like(
    const std::vector<trigger_target>& list, int index)
{
    std::vector<trigger_target> out;
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return out;
    const trigger_target model = list[static_cast<size_t>(index)];
    for (const auto& t : list)
        if (target_like(t, model)) out.push_back(t);
    return out;
}

void dali2_ulvo_trigger_actions_dialog::remove_sources_like(std::vector<trigger_source>& list, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
    // The model has to be a copy: erase_if moves later elements forward over erased ones, and a
    // reference into the list would then compare against a different element halfway through.
    const trigger_source model = list[static_cast<size_t>(index)];
    std::erase_if(list, [&](const trigger_source& s) { return source_like(s, model); });
}

void dali2_ulvo_trigger_actions_dialog::remove_targets_like(std::vector<trigger_target>& list, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
    // Copied for the same reason as in remove_sources_like, as the removal shifts the elements it
    // is compared with.
    const trigger_target model = list[static_cast<size_t>(index)];
    std::erase_if(list, [&](const trigger_target& t) { return target_like(t, model); });
}


// ---- the trigger action editor ----

dali2_ulvo_trigger_actions_dialog::dali2_ulvo_trigger_actions_dialog(QWidget* parent, trigger_action edited)
    : QDialog(parent), record(std::move(edited))
{
    // The two functions are members so that a caller can replace the modal run, for example with
    // one that sets the controls, calls take_controls and returns true.
    run_source_dialog = [](dali2_ulvo_source_edit_dialog& d) { return exec_accepted(d); };
    run_target_dialog = [](dali2_ulvo_target_edit_dialog& d) { return exec_accepted(d); };
    apply_dialog_template(this, {648});
    setWindowTitle(QStringLiteral("Edit Trigger/Action"));
    auto* outer = new QVBoxLayout(this);
    auto* name_row = new QHBoxLayout;
    auto* name_label = new QLabel(QStringLiteral("Name:"), this);
    name_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    name_row->addWidget(name_label);
    name = new QLineEdit(this);
    name_row->addWidget(name, 1);
    outer->addLayout(name_row);

    auto* button_box = new QGroupBox(this);
    auto* button_row = new QHBoxLayout(button_box);
    enabled = new QCheckBox(QStringLiteral("Enable"), this);
    add_source_button = new QPushButton(QStringLiteral("Add source…"), this);
    add_target_button = new QPushButton(QStringLiteral("Add target…"), this);
    edit_button = new QPushButton(QStringLiteral("Edit…"), this);
    delete_button = new QPushButton(QStringLiteral("Delete"), this);
    button_row->addWidget(enabled);
    button_row->addStretch(1);
    for (QPushButton* b : {add_source_button, add_target_button, edit_button, delete_button}) {
        // Push buttons in a QDialog are auto-default at first, so Enter in the name field could
        // press one of these instead of OK.
        b->setAutoDefault(false);
        button_row->addWidget(b);
    }
    outer->addWidget(button_box);

    tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    // A double-click edits the item; the tree does not also fold it.
    tree->setExpandsOnDoubleClick(false);
    tree->setMinimumSize(420, 220);
    outer->addWidget(tree, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (const auto& [w, id] : std::initializer_list<std::pair<QWidget*, int>>{
             {name_label, 2355}, {name, 1549}, {enabled, 3145}, {add_source_button, 2487}, {add_target_button, 1007},
             {edit_button, 1006}, {delete_button, 1003}, {tree, 2488},
             {buttons->button(QDialogButtonBox::Ok), 1}, {buttons->button(QDialogButtonBox::Cancel), 2}})
        w->setProperty("dlg_item_id", id);
    connect(add_source_button, &QPushButton::clicked, this, [this] { add_sources(); });
    connect(add_target_button, &QPushButton::clicked, this, [this] { add_targets(); });
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_selected(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_selected(); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (tree->currentItem()) edit_selected();
    });

    // Comes last because it writes into the name field, the check box and the tree, which must
    // exist by then.
    OnInitDialog();
}

bool dali2_ulvo_trigger_actions_dialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_tab);
    tree->setIndentation(16);
    name->setText(utf8(record.name));
    enabled->setChecked(record.enabled);
    fill_trigger_tree();
    return true;
}

namespace {

// Picture 822: the source and the target icon side by side (16 x 16 each),
// white as the clear colour. Empty icons without the picture.
std::array<QIcon, 2> source_and_target_icons()
{
    std::array<QIcon, 2> icons;
    if (!g_picture_registry) return icons;
    shared_picture strip;
    g_picture_registry->get_picture(strip, 822);
    if (!strip.has_image()) return icons;
    QImage image = strip.image->convertToFormat(QImage::Format_ARGB32);
    // The mask makes white pixels transparent and leaves the rest opaque.
    image.setAlphaChannel(image.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskOutColor));
    // The width test keeps the cut inside the picture: a strip only 16 pixels wide yields the
    // first icon and leaves the second one empty, since 32 is greater than 16.
    for (int i = 0; i < 2 && 16 * (i + 1) <= image.width(); ++i)
        icons[static_cast<size_t>(i)] = QIcon(QPixmap::fromImage(image.copy(16 * i, 0, 16, 16)));
    return icons;
}

}  // namespace

// Rebuilds the whole tree from the record. Clearing it deletes the items and with them the current
// selection, so callers must have finished with their item pointers.
void dali2_ulvo_trigger_actions_dialog::fill_trigger_tree()
{
    const std::array<QIcon, 2> icons = source_and_target_icons();
    tree->setUpdatesEnabled(false);
    tree->clear();
    QTreeWidgetItem* last_source = nullptr;
    for (size_t i = 0; i < record.sources.size(); ++i) {
        auto* item = new QTreeWidgetItem(tree, {utf8(source_text(record.sources[i]))});
        // The stored position is valid only until the list changes, which is why each method that
        // changes a list ends by filling the tree again.
        item->setData(0, index_role, static_cast<int>(i));
        item->setData(0, target_role, false);
        item->setIcon(0, icons[0]);
        last_source = item;
    }
    for (size_t i = 0; i < record.targets.size(); ++i) {
        const QStringList text{utf8(target_text(record.targets[i]))};
        // With sources S0 and S1 and one target, the target hangs below S1, although the targets
        // belong to the action as a whole. Without any source the targets become top-level items,
        // so they can still be seen and selected.
        auto* item = last_source ? new QTreeWidgetItem(last_source, text) : new QTreeWidgetItem(tree, text);
        item->setData(0, index_role, static_cast<int>(i));
        item->setData(0, target_role, true);
        item->setIcon(0, icons[1]);
    }
    if (last_source) last_source->setExpanded(true);
    tree->setUpdatesEnabled(true);
}

void dali2_ulvo_trigger_actions_dialog::add_sources()
{
    // The empty list opens the dialog without a preset. A cancelled dialog leaves the record and
    // the tree as they are; the same holds in add_targets.
    dali2_ulvo_source_edit_dialog dialog(this, {});
    if (!run_source_dialog(dialog)) return;
    insert_sources(record.sources, dialog.sources);
    fill_trigger_tree();
}

void dali2_ulvo_trigger_actions_dialog::add_targets()
{
    dali2_ulvo_target_edit_dialog dialog(this, {});
    if (!run_target_dialog(dialog)) return;
    insert_targets(record.targets, dialog.targets);
    fill_trigger_tree();
}

void dali2_ulvo_trigger_actions_dialog::edit_selected()
{
    QTreeWidgetItem* item = tree->currentItem();
    if (!item) return;
    // The item is read completely before the dialog opens, and from then on only the index is
    // used.
    const int index = item->data(0, index_role).toInt();
    if (item->data(0, target_role).toBool()) {
        if (index < 0 || static_cast<size_t>(index) >= record.targets.size()) return;
        // A gateway device's target is shown and may be deleted, not edited.
        if (record.targets[static_cast<size_t>(index)].type == "device") return;
        dali2_ulvo_target_edit_dialog dialog(this, collect_targets_like(record.targets, index));
        if (!run_target_dialog(dialog)) return;
        remove_targets_like(record.targets, index);
        insert_targets(record.targets, dialog.targets);
    } else {
        if (index < 0 || static_cast<size_t>(index) >= record.sources.size()) return;
        dali2_ulvo_source_edit_dialog dialog(this, collect_sources_like(record.sources, index));
        if (!run_source_dialog(dialog)) return;
        remove_sources_like(record.sources, index);
        insert_sources(record.sources, dialog.sources);
    }
    fill_trigger_tree();
}

// Takes out the selected element together with its like elements on other lines, without asking.
// The helpers ignore an index outside the list, so no test is needed here.
void dali2_ulvo_trigger_actions_dialog::delete_selected()
{
    QTreeWidgetItem* item = tree->currentItem();
    if (!item) return;
    const int index = item->data(0, index_role).toInt();
    if (item->data(0, target_role).toBool())
        remove_targets_like(record.targets, index);
    else
        remove_sources_like(record.sources, index);
    fill_trigger_tree();
}

bool dali2_ulvo_trigger_actions_dialog::take_controls()
{
    // The name as UTF-8: the gateway speaks UTF-8 JSON (its own names come
    // that way and every view decodes names as UTF-8), so a typed "ü" is
    // kept as the letter and not turned into the six characters "\u00FC".
    record.name = name->text().toStdString();
    if (record.name.empty()) {
        app_message_box(L"Please enter new trigger/action name!", MB_OK, 0, this);
        return false;
    }
    // Only the name and the flag are collected at this point. Sources and targets are already in
    // the record, because the add, edit and delete methods change it directly.
    record.enabled = enabled->isChecked();
    return true;
}

void dali2_ulvo_trigger_actions_dialog::accept()
{
    // An empty name keeps the editor open, so a caller that sees the dialog accepted gets a record
    // with a name.
    if (!take_controls()) return;
    QDialog::accept();
}

}  // namespace ulvo_pages
