/*
 * Edits trigger/action entries at three levels: one trigger or action, a group of them in a tree,
 * and a whole group made from a template. hollin_entry_dialog holds the controls that the trigger
 * and action editors share; they load them from the entry's bytes and hand the collected input to
 * store_trigger() or store_action(). The group dialog draws the tree that hollin_ta_group_editor
 * keeps and passes it callbacks that open those two editors. The template dialog recognises or
 * builds a connect-areas group through its panel. Results go back to the caller through the hooks,
 * on OK only.
 */
#include "configurator/gateways/pages/hollin_ta_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/addressing/address_combos.h"
#include "configurator/gateways/hollin_texts.h"
#include "configurator/gateways/pages/hollin_trigger_actions_panel.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"

namespace {

constexpr uint8_t three_kinds =
    allowed_address_kinds::broadcast | allowed_address_kinds::group | allowed_address_kinds::short_address;
// The Korrel lists are the same for every class without a network.
constexpr int korrel_lists = 0;

// One row of a mode list. value is the mode number as the entry stores it: the low five bits of
// byte 2 for a trigger, the whole of byte 9 for an action.
struct choice {
    const char* text;
    int value;
};
constexpr choice trigger_modes_dali[] = {{"Address match", 0}, {"Sensor match", 5}};
constexpr choice trigger_modes_dali24[] = {{"Address match", 0}};
constexpr choice action_modes[] = {{"Address change", 0}, {"Frame Repeat", 2}, {"Sensor Action", 5}, {"DT Transmit", 6}};

// The modes for which the DALI class selects the stored address when an entry is opened. The other
// classes do so for mode 0 only, which is why the callers test the class first.
bool takes_address(int mode) { return mode == 0 || mode == 5; }

// An empty cancel_text keeps Qt's own label. QDialog::accept() is virtual, so OK runs the accept()
// override of the dialog passed in, and that may refuse to close.
QDialogButtonBox* ok_cancel(QDialog* dialog, const QString& cancel_text = {})
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    if (!cancel_text.isEmpty()) box->button(QDialogButtonBox::Cancel)->setText(cancel_text);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

}  // namespace

// Gives an unset entry usable start values. If either byte 2 or byte 9 is 0xFF, both halves are
// rewritten, so a half that was set is reset along with the other. Bytes 0 to 7 and 9 to 14
// change; byte 8 and whatever follows byte 14 are kept.
void hollin_apply_entry_defaults(hollin_trigger_action& entry)
{
    auto& b = entry.bytes;
    if (b[2] != 0xFF && b[9] != 0xFF) return;
    // Byte 2 is 0x40, which the trigger editor reads as class 2 (0x40 >> 5) and mode 0. Byte 3 is
    // 0x0F, so all four lines are ticked.
    const uint8_t trigger[8] = {0x00, 0x00, 0x40, 0x0F, 0xFF, 0x00, 0x00, 0x00};
    // Lands at bytes 9 to 14: mode 0 in byte 9, all four lines in byte 10 and 0xFF in byte 11.
    const uint8_t action[6] = {0x00, 0x0F, 0xFF, 0x00, 0x00, 0x00};
    std::copy(std::begin(trigger), std::end(trigger), b.begin());
    std::copy(std::begin(action), std::end(action), b.begin() + 9);
}

// --------------------------------------------------------------- entry dialog

hollin_entry_dialog::hollin_entry_dialog(const hollin_trigger_action& entry, const QString& title,
                                         const QString& line_text, QWidget* parent)
    : QDialog(parent), entry_(entry)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* settings = new QGroupBox("Settings", this);
    auto* grid = new QGridLayout(settings);
    mode_ = new QComboBox(settings);
    type_ = new QComboBox(settings);
    grid->addWidget(new QLabel("Mode:", settings), 0, 0);
    grid->addWidget(new QLabel("Type:", settings), 0, 1);
    grid->addWidget(mode_, 1, 0);
    grid->addWidget(type_, 1, 1);
    auto* lines = new QGroupBox("DALI Bus Lines", settings);
    auto* line_row = new QHBoxLayout(lines);
    for (int l = 0; l < 4; ++l) {
        lines_[size_t(l)] = new QCheckBox(line_text.arg(l), lines);
        line_row->addWidget(lines_[size_t(l)]);
    }
    grid->addWidget(lines, 2, 0, 1, 2);
    class_label_ = new QLabel("Korrel Class:", settings);
    class_edit_ = new QLineEdit(settings);
    grid->addWidget(new QLabel("Destination Address:", settings), 3, 0);
    grid->addWidget(class_label_, 3, 1);
    kinds_ = new QComboBox(settings);
    values_ = new QComboBox(settings);
    grid->addWidget(kinds_, 4, 0);
    grid->addWidget(class_edit_, 4, 1);
    grid->addWidget(values_, 5, 0);
    layout->addWidget(settings);
    layout->addWidget(ok_cancel(this));
    // Has to happen in the base constructor, because the derived constructors decode entry_ right
    // after it.
    hollin_apply_entry_defaults(entry_);
    // Only the address lists are connected here. type_ is connected by the trigger editor alone,
    // as the action editor locks it.
    connect(kinds_, &QComboBox::currentIndexChanged, this, [this] { address_kind_changed(); });
    connect(values_, &QComboBox::currentIndexChanged, this, [this] { address_value_changed(); });
}

// isHidden() gives the state set by show_korrel(), whether or not the dialog itself is on screen.
bool hollin_entry_dialog::korrel_shown() const { return !class_edit_->isHidden(); }

// -1 means that no type is selected, which happens in the action editor when its class is not in
// the list.
int hollin_entry_dialog::frame_class() const { return type_->currentIndex() < 0 ? -1 : type_->currentData().toInt(); }

int hollin_entry_dialog::selected_mode() const { return mode_->currentIndex() < 0 ? -1 : mode_->currentData().toInt(); }

void hollin_entry_dialog::fill_types(bool with_dali24)
{
    const QSignalBlocker block(type_);
    type_->clear();
    type_->addItem("DALI", int(hollin_ta_class::dali));
    type_->addItem("Korrel", int(hollin_ta_class::korrel));
    if (with_dali24) type_->addItem("DALI24", int(hollin_ta_class::dali24));
}

// Replaces the mode list by the one that fits and keeps the current mode if the new list has it.
// With Sensor match (5) selected, a change to DALI24 finds no such row and falls back to the
// first, Address match. For actions frame_class makes no difference.
void hollin_entry_dialog::fill_modes(int frame_class, bool trigger)
{
    const QSignalBlocker block(mode_);
    // Must be read before clear(), which drops the selection.
    const int remembered = selected_mode();
    mode_->clear();
    auto add = [this](const auto& rows) {
        for (const choice& c : rows) mode_->addItem(c.text, c.value);
    };
    if (!trigger)
        add(action_modes);
    else if (frame_class == hollin_ta_class::dali24)
        add(trigger_modes_dali24);
    else
        add(trigger_modes_dali);
    const int at = mode_->findData(remembered);
    mode_->setCurrentIndex(at >= 0 ? at : 0);
}

void hollin_entry_dialog::set_lines(uint8_t mask)
{
    for (int l = 0; l < 4; ++l) lines_[size_t(l)]->setChecked(mask >> l & 1);
}

uint8_t hollin_entry_dialog::lines() const
{
    uint8_t mask = 0;
    for (int l = 0; l < 4; ++l)
        if (lines_[size_t(l)]->isChecked()) mask = uint8_t(mask | 1 << l);
    return mask;
}

void hollin_entry_dialog::show_korrel(bool on)
{
    class_label_->setVisible(on);
    class_edit_->setVisible(on);
}

// Sets up the address controls for a class and, with select, shows a stored address. Signals of
// both lists are blocked, so the fill does not reach address_kind_changed() or
// address_value_changed() and the remembered group and address stay as they are.
void hollin_entry_dialog::prepare_addresses(int frame_class, bool select, uint8_t address_byte, int korrel_class)
{
    const QSignalBlocker block_kinds(kinds_);
    const QSignalBlocker block_values(values_);
    if (frame_class == hollin_ta_class::dali) {
        show_korrel(false);
        dali_utilities::init_address_selection(*kinds_, *values_, three_kinds);
        if (select) dali_utilities::select_address(address_byte, nullptr, *kinds_, *values_);
    } else if (frame_class == hollin_ta_class::korrel) {
        show_korrel(true);
        dali_utilities::init_address_selection(*kinds_, *values_, three_kinds, korrel_lists);
        if (select) {
            // A negative class leaves the typed text alone; type_changed() passes -1 for that
            // reason.
            if (korrel_class >= 0) class_edit_->setText(QString::number(korrel_class));
            dali_utilities::select_address(address_byte, nullptr, *kinds_, *values_, korrel_lists);
        }
    } else {
        // DALI24 or no type: the two lists are neither refilled nor cleared, only the Korrel class
        // is hidden.
        show_korrel(false);
    }
}

// Korrel needs the call with the extra list argument, as in prepare_addresses(). For DALI24 or no
// type nothing happens.
void hollin_entry_dialog::address_kind_changed()
{
    const int c = frame_class();
    if (c == hollin_ta_class::dali)
        dali_utilities::on_address_kind_changed(nullptr, *kinds_, *values_, last_group_, last_address_);
    else if (c == hollin_ta_class::korrel)
        dali_utilities::on_address_kind_changed(nullptr, *kinds_, *values_, last_group_, last_address_, korrel_lists);
}

// Remembers the group and the short address separately, so that choosing one does not overwrite
// the other; address_kind_changed() passes both on. The kinds without a value of their own, such
// as broadcast, touch neither.
void hollin_entry_dialog::address_value_changed()
{
    const int kind = kinds_->currentIndex() < 0 ? -1 : kinds_->currentData().toInt();
    const int value = values_->currentIndex() < 0 ? -1 : values_->currentData().toInt();
    if (kind == address_kind_item::group) last_group_ = value;
    if (kind == address_kind_item::short_address) last_address_ = value;
}

// Takes the input as it stands and judges nothing. The Korrel class stays text here, and the
// accept() overrides show whatever message the store functions' result calls for.
hollin_trigger_edit hollin_entry_dialog::collect() const
{
    hollin_trigger_edit edit;
    edit.trigger_class = frame_class();
    edit.mode = selected_mode();
    edit.lines = lines();
    const int byte = edit.trigger_class == hollin_ta_class::korrel
                         ? dali_utilities::get_selected_address_byte_by_index(*kinds_, *values_)
                         : dali_utilities::get_selected_address_byte(*kinds_, *values_);
    // The narrowing turns a result of -1 into 0xFF.
    edit.address_byte = uint8_t(byte);
    edit.korrel_class = class_edit_->text().toStdWString();
    return edit;
}

// ------------------------------------------------------------------- trigger

DALIHOLLINTriggerEditDialog::DALIHOLLINTriggerEditDialog(const hollin_trigger_action& entry, QWidget* parent)
    : hollin_entry_dialog(entry, "Edit Trigger", "%1", parent)
{
    // The steps build on each other: the types must be listed before one can be selected, the
    // selected type decides the mode list, and type and mode together decide how the address is
    // shown.
    fill_types(true);
    const auto& b = entry_.bytes;
    {
        const QSignalBlocker block(type_);
        // Byte 2 holds the class in its top three bits and the mode in the low five: 0x45 is class
        // 2 with mode 5.
        combo_select_by_data(type_, b[2] >> 5, false);
    }
    fill_modes(frame_class(), true);
    {
        const QSignalBlocker block(mode_);
        combo_select_by_data(mode_, b[2] & 0x1F, false);
    }
    set_lines(b[3]);
    const int mode = selected_mode();
    const int c = frame_class();
    // Byte 4 is the address for DALI but the class for Korrel, whose address is in byte 5. Both
    // are passed, and prepare_addresses() uses the class for Korrel only.
    prepare_addresses(c, c == hollin_ta_class::dali ? takes_address(mode) : mode == 0,
                      c == hollin_ta_class::korrel ? b[5] : b[4], b[4]);
    // Connected last, since type_changed() would replace the loaded address by address 0.
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { type_changed(); });
}

// The modes come first because refilling them may change the selected mode, which is then tested
// to decide whether an address is selected.
void DALIHOLLINTriggerEditDialog::type_changed()
{
    fill_modes(frame_class(), true);
    const int c = frame_class();
    // Address 0 with three kinds offered selects the first kind, broadcast.
    prepare_addresses(c, selected_mode() == 0, 0, -1);
}

// Anything but stored shows the matching message and returns before QDialog::accept(), so the user
// can correct the input.
void DALIHOLLINTriggerEditDialog::accept()
{
    const hollin_edit_result r = store_trigger(entry_, collect());
    if (r != hollin_edit_result::stored) {
        last_ = hollin_edit_message(r);
        app_message_box(last_, MB_ICONERROR, 0, this);
        return;
    }
    QDialog::accept();
}

// -------------------------------------------------------------------- action

DALIHOLLINActionEditDialog::DALIHOLLINActionEditDialog(const hollin_trigger_action& entry, int frame_class,
                                                       QWidget* parent)
    : hollin_entry_dialog(entry, "Edit Action", "Line %1", parent), class_(frame_class)
{
    // The class is given by the caller and cannot be changed here, so the type list is shown for
    // information only and stays disabled.
    fill_types(false);
    type_->setEnabled(false);
    fill_modes(class_, false);
    const auto& b = entry_.bytes;
    {
        // A class the list does not hold shows no type.
        const QSignalBlocker block(type_);
        if (!combo_select_by_data(type_, class_, false)) type_->setCurrentIndex(-1);
    }
    {
        const QSignalBlocker block(mode_);
        combo_select_by_data(mode_, b[9], false);
    }
    // Bytes 9 to 12 mirror the trigger's layout without its class bits: mode, lines, then the
    // address for DALI, or the class followed by the address for Korrel.
    set_lines(b[10]);
    const int mode = selected_mode();
    prepare_addresses(class_, class_ == hollin_ta_class::dali ? takes_address(mode) : mode == 0,
                      class_ == hollin_ta_class::korrel ? b[12] : b[11], b[11]);
}

void DALIHOLLINActionEditDialog::accept()
{
    hollin_trigger_edit edit = collect();
    // collect() reads the class from the type list, which gives -1 when class_ is not in it, so
    // the class from the caller is put in its place.
    edit.trigger_class = class_;
    const hollin_edit_result r = store_action(entry_, edit);
    if (r != hollin_edit_result::stored) {
        last_ = hollin_edit_message(r);
        app_message_box(last_, MB_ICONERROR, 0, this);
        return;
    }
    QDialog::accept();
}

// --------------------------------------------------------------- group editor

DALIHOLLINTriggerActionEditDialog::DALIHOLLINTriggerActionEditDialog(const std::vector<hollin_trigger_action>& entries,
                                                                     QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Edit Trigger Action Group");
    auto* layout = new QHBoxLayout(this);
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setIndentation(16);
    tree_->setRootIsDecorated(true);
    tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree_->setIconSize(QSize(16, 16));
    layout->addWidget(tree_, 1);
    auto* side = new QVBoxLayout;
    // Builds one titled box of buttons, each wired to a member function of this dialog, and adds
    // it to the side column. The lambda captures by reference and is used only inside the
    // constructor.
    const auto group = [&](const char* title, std::initializer_list<std::pair<const char*, void (DALIHOLLINTriggerActionEditDialog::*)()>> rows) {
        auto* box = new QGroupBox(title, this);
        auto* column = new QVBoxLayout(box);
        for (const auto& [text, handler] : rows) {
            auto* b = new QPushButton(text, box);
            connect(b, &QPushButton::clicked, this, handler);
            column->addWidget(b);
        }
        side->addWidget(box);
    };
    group("Triggers", {{"Add...", &DALIHOLLINTriggerActionEditDialog::add_trigger},
                       {"Edit...", &DALIHOLLINTriggerActionEditDialog::edit_trigger},
                       {"Delete", &DALIHOLLINTriggerActionEditDialog::delete_trigger}});
    group("Actions", {{"Add...", &DALIHOLLINTriggerActionEditDialog::add_action},
                      {"Edit...", &DALIHOLLINTriggerActionEditDialog::edit_action},
                      {"Delete", &DALIHOLLINTriggerActionEditDialog::delete_action}});
    side->addStretch();
    side->addWidget(ok_cancel(this));
    layout->addLayout(side);
    // editor_ receives these callbacks instead of knowing the dialogs. The entry is written only
    // after OK, and false tells the editor that the user cancelled.
    runs.trigger = [this](hollin_trigger_action& entry) {
        DALIHOLLINTriggerEditDialog dialog(entry, this);
        if (dialog.exec() != QDialog::Accepted) return false;
        entry = dialog.entry();
        return true;
    };
    runs.action = [this](hollin_trigger_action& entry, int frame_class) {
        DALIHOLLINActionEditDialog dialog(entry, frame_class, this);
        if (dialog.exec() != QDialog::Accepted) return false;
        entry = dialog.entry();
        return true;
    };
    // An item with children is opened as a trigger, one without as an action.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->childCount() > 0)
            edit_trigger();
        else if (item)
            edit_action();
    });
    // The entries must be loaded before show_tree(), which draws what editor_ holds.
    editor_.load(entries);
    show_tree();
    if (tree_->topLevelItemCount() > 0) {
        tree_->scrollToItem(tree_->topLevelItem(0));
        tree_->setFocus();
    }
}

// Redraws the whole tree from editor_ and puts the selection back. Tree items are thrown away each
// time, so no item pointer may be kept across a call.
void DALIHOLLINTriggerActionEditDialog::show_tree()
{
    // Picture 822 holds the trigger and the action icon side by side.
    QIcon icons[2];
    // Without the registry or the picture both icons stay null and the tree shows text only.
    if (g_picture_registry) {
        shared_picture strip;
        g_picture_registry->get_picture(strip, 822);
        if (strip.has_image()) {
            QImage image = strip.image->convertToFormat(QImage::Format_ARGB32);
            // White pixels become transparent: the mask is 0 where the colour matches and serves
            // as the alpha channel. The two icons are then cut out at x = 0 and x = 16.
            const QImage mask = image.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskOutColor);
            image.setAlphaChannel(mask);
            for (int i = 0; i < 2; ++i) icons[i] = QIcon(QPixmap::fromImage(image.copy(16 * i, 0, 16, 16)));
        }
    }
    // The position is copied before the tree is cleared and selected again at the end. It is an
    // index pair, so it still applies although the items are new.
    const auto position = editor_.selection();
    const QSignalBlocker block(tree_);
    tree_->clear();
    const auto& roots = editor_.tree();
    for (size_t r = 0; r < roots.size(); ++r) {
        auto* root = new QTreeWidgetItem(tree_, {QString::fromStdWString(roots[r].text)});
        root->setIcon(0, icons[0]);
        root->setData(0, Qt::UserRole, roots[r].key);
        for (const hollin_ta_node& child : roots[r].children) {
            auto* item = new QTreeWidgetItem(root, {QString::fromStdWString(child.text)});
            item->setIcon(0, icons[1]);
            item->setData(0, Qt::UserRole, child.key);
        }
    }
    tree_->expandAll();
    if (position.root >= 0) select(position.root, position.child);
}

// Sets the tree's current item and the editor's selection together so that they agree. A child of
// -1 means the trigger itself. If root or child is out of range, both end up with no selection; a
// missing child does not fall back to its trigger.
void DALIHOLLINTriggerActionEditDialog::select(int root, int child)
{
    QTreeWidgetItem* item = root >= 0 && root < tree_->topLevelItemCount() ? tree_->topLevelItem(root) : nullptr;
    if (item && child >= 0) item = child < item->childCount() ? item->child(child) : nullptr;
    tree_->setCurrentItem(item);
    editor_.select(item ? hollin_ta_group_editor::position{root, child} : hollin_ta_group_editor::position{});
}

// Copies the tree's current item into editor_ as root and child index. Plain clicks are not
// forwarded, so a command that works on the selected item has to call this first, or the editor
// would act on an older position.
void DALIHOLLINTriggerActionEditDialog::take_selection()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) {
        editor_.select({});
        return;
    }
    if (QTreeWidgetItem* parent = item->parent())
        editor_.select({tree_->indexOfTopLevelItem(parent), parent->indexOfChild(item)});
    else
        editor_.select({tree_->indexOfTopLevelItem(item), -1});
}

// Common end of each command: the editor's message, if there is one, is shown first, then the tree
// is redrawn. rebuild is for the case that the editor's own tree must be made anew before drawing.
void DALIHOLLINTriggerActionEditDialog::after(bool rebuild)
{
    last_ = editor_.message();
    if (!last_.empty()) app_message_box(last_, MB_ICONERROR, 0, this);
    if (rebuild) editor_.build_tree();
    show_tree();
}

// Does not call take_selection(), since a new trigger does not depend on the selected item. The
// position used for scrolling is read after the command.
void DALIHOLLINTriggerActionEditDialog::add_trigger()
{
    editor_.add_trigger(runs.trigger);
    after(false);
    // The new trigger's action in view.
    const auto p = editor_.selection();
    if (p.root >= 0 && editor_.message().empty())
        if (QTreeWidgetItem* root = tree_->topLevelItem(p.root); root && root->childCount() > 0)
            tree_->scrollToItem(root->child(0));
}

void DALIHOLLINTriggerActionEditDialog::edit_trigger()
{
    take_selection();
    editor_.edit_trigger(runs.trigger);
    after(false);
}

void DALIHOLLINTriggerActionEditDialog::delete_trigger()
{
    take_selection();
    editor_.delete_trigger();
    after(false);
}

// The selection is taken first because it tells the editor which trigger the action belongs to.
void DALIHOLLINTriggerActionEditDialog::add_action()
{
    take_selection();
    editor_.add_action(runs.action);
    after(false);
}

void DALIHOLLINTriggerActionEditDialog::edit_action()
{
    take_selection();
    editor_.edit_action(runs.action);
    after(false);
}

void DALIHOLLINTriggerActionEditDialog::delete_action()
{
    take_selection();
    editor_.delete_action();
    after(false);
}

// -------------------------------------------------------------- connect areas

DALIHollinTA_ConnectAreasPanel::DALIHollinTA_ConnectAreasPanel(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    const char* texts[3] = {"Include Sensors", "Include trigger on Broadcast", "Include fading and colour"};
    for (int i = 0; i < 3; ++i) {
        options_[size_t(i)] = new QCheckBox(texts[i], this);
        grid->addWidget(options_[size_t(i)], i, 0, 1, 3);
    }
    // Adds none to the usual three kinds, so a line can be left without an area.
    constexpr uint8_t with_none = three_kinds | allowed_address_kinds::none;
    for (int l = 0; l < 4; ++l) {
        kinds_[size_t(l)] = new QComboBox(this);
        values_[size_t(l)] = new QComboBox(this);
        // Rows 0 to 2 hold the options, so line l sits in row 3 + l.
        grid->addWidget(new QLabel(QString("Line %1 Area:").arg(l), this), 3 + l, 0);
        grid->addWidget(kinds_[size_t(l)], 3 + l, 1);
        grid->addWidget(values_[size_t(l)], 3 + l, 2);
        dali_utilities::init_address_selection(*kinds_[size_t(l)], *values_[size_t(l)], with_none);
        // l is captured by value; each handler then works on the lists and remembered values of
        // its own line. The connections follow the first fill, so that fill triggers neither
        // handler.
        connect(kinds_[size_t(l)], &QComboBox::currentIndexChanged, this, [this, l] {
            dali_utilities::on_address_kind_changed(nullptr, *kinds_[size_t(l)], *values_[size_t(l)],
                                                    last_group_[size_t(l)], last_address_[size_t(l)]);
        });
        connect(values_[size_t(l)], &QComboBox::currentIndexChanged, this, [this, l] {
            dali_utilities::get_selected_group_or_address(*kinds_[size_t(l)], *values_[size_t(l)],
                                                          last_group_[size_t(l)], last_address_[size_t(l)]);
        });
    }
}

// Gives exactly four values in line order, which the template dialog relies on when it copies them
// by index.
void DALIHollinTA_ConnectAreasPanel::get_areas(std::vector<int>& areas) const
{
    areas.clear();
    for (int l = 0; l < 4; ++l)
        areas.push_back(dali_utilities::get_selected_address_byte(*kinds_[size_t(l)], *values_[size_t(l)]));
}

// Ignores a list that does not have one value per line. Masking keeps the low byte, so -1 is
// passed on as 0xFF.
void DALIHollinTA_ConnectAreasPanel::set_areas(const std::vector<int>& areas)
{
    if (areas.size() != 4) return;
    for (int l = 0; l < 4; ++l)
        dali_utilities::select_address(uint8_t(areas[size_t(l)] & 0xFF), nullptr, *kinds_[size_t(l)], *values_[size_t(l)]);
}

void DALIHollinTA_ConnectAreasPanel::get_options(bool& sensors, bool& broadcast, bool& fading) const
{
    sensors = options_[0]->isChecked();
    broadcast = options_[1]->isChecked();
    fading = options_[2]->isChecked();
}

void DALIHollinTA_ConnectAreasPanel::set_options(bool sensors, bool broadcast, bool fading)
{
    options_[0]->setChecked(sensors);
    options_[1]->setChecked(broadcast);
    options_[2]->setChecked(fading);
}

// ------------------------------------------------------------------- template

DALIHollinTATemplateDialog::DALIHollinTATemplateDialog(const std::vector<hollin_trigger_action>& entries,
                                                       QWidget* parent)
    : QDialog(parent), entries_(entries)
{
    auto* outer = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(new QLabel("Trigger/Actions template:", frame));
    list_ = new QComboBox(frame);
    list_->addItem("Connect Areas", connect_areas);
    list_->addItem("Custom Trigger Action", custom);
    layout->addWidget(list_);
    slot_ = new QWidget(frame);
    new QVBoxLayout(slot_);
    slot_->layout()->setContentsMargins(5, 0, 0, 0);
    layout->addWidget(slot_, 1);
    outer->addWidget(frame, 1);
    outer->addWidget(ok_cancel(this, "Abbruch"));

    const QSignalBlocker block(list_);
    // An empty list means a new group, which starts with Connect Areas. An existing group is
    // recognised by is_connect_areas_group(), and anything else is shown as custom.
    if (entries_.empty()) {
        list_->setCurrentIndex(0);
        apply_choice();
        setWindowTitle(QString::fromStdWString(load_resource_string(1075)));
        // The fixed title is used when the resource gives no text.
        if (windowTitle().isEmpty()) setWindowTitle("New DALIHollin Trigger/Actions from Template");
    } else {
        if (is_connect_areas_group(entries_) == connect_areas) {
            list_->setCurrentIndex(0);
            // Creates panel_, so it has to come before set_areas() and set_options().
            apply_choice();
            const connect_areas_analysis a = analyse_connect_areas(entries_);
            panel_->set_areas({a.areas.begin(), a.areas.end()});
            panel_->set_options(a.sensors, a.broadcast, a.device_type);
            // A recognised group can have its areas changed but not its template.
            list_->setEnabled(false);
        } else {
            list_->setCurrentIndex(1);
            apply_choice();
        }
        setWindowTitle(QString::fromStdWString(load_resource_string(1076)));
        if (windowTitle().isEmpty()) setWindowTitle("Edit DALIHollin Trigger/Actions");
    }
    // Connected last; the constructor calls apply_choice() itself, once in each case.
    connect(list_, &QComboBox::currentIndexChanged, this, [this] { apply_choice(); });
}

// Puts the controls of the chosen template into slot_. The old panel is deleted, so areas entered
// there are lost when the user changes to Custom and back. Custom has no panel, and panel_ is then
// null.
void DALIHollinTATemplateDialog::apply_choice()
{
    delete panel_;
    panel_ = nullptr;
    if (list_->currentData().toInt() == connect_areas) {
        panel_ = new DALIHollinTA_ConnectAreasPanel(slot_);
        slot_->layout()->addWidget(panel_);
    }
    adjustSize();
}

// For Connect Areas the panel's input is turned into entries by build_connect_areas(). For Custom
// the list is emptied, so run_template returns true with no entries, which the caller can tell
// from a Cancel.
void DALIHollinTATemplateDialog::accept()
{
    if (list_->currentData().toInt() == connect_areas) {
        if (!panel_) return;
        std::vector<int> areas;
        panel_->get_areas(areas);
        bool sensors = false, broadcast = false, fading = false;
        panel_->get_options(sensors, broadcast, fading);
        std::array<int32_t, 4> a{};
        for (size_t l = 0; l < 4; ++l) a[l] = areas[l];
        build_connect_areas(entries_, a, sensors, broadcast, fading);
    } else {
        entries_.clear();
    }
    QDialog::accept();
}

// Both hooks work in the same way: the dialog gets the entries, and the caller's vector is
// replaced only after OK. On Cancel they return false and leave it as it was.
void install_hollin_trigger_action_dialogs()
{
    auto& hooks = hollin_trigger_action_dialog_hooks();
    hooks.run_template = [](QWidget* parent, std::vector<hollin_trigger_action>& entries) {
        DALIHollinTATemplateDialog dialog(entries, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        entries = dialog.entries();
        return true;
    };
    hooks.edit_group = [](QWidget* parent, std::vector<hollin_trigger_action>& entries) {
        DALIHOLLINTriggerActionEditDialog dialog(entries, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        entries = dialog.entries();
        return true;
    };
}
