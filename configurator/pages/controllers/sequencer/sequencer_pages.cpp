/*
 * Builds the settings panels for a DALI controller with four sequences and moves their values
 * between widgets and memory bank images. Listen addresses, power-up action and start scenes share
 * one common bank, while each sequence has its own bank. A load or store opens a bank adapter for
 * just its own run, and the edited image reaches the settings when that adapter ends. User edits
 * mark a panel as modified, mostly through notices sent up the widget tree; programmatic filling
 * is kept from doing so. A store that is refused returns false, in many cases after leaving a text
 * with the main page.
 */
#include "configurator/pages/controllers/sequencer/sequencer_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "configurator/addressing/address_combos.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/sequencer_banks.h"
#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/page_texts.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_page.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"


namespace {

// Packs a sequence index and a macro type into one cache key, index * 4096 + type. Type 26 of
// sequence index 2 becomes 8192 + 26 = 8218. Types must stay below 4096, or the keys of
// neighbouring sequences would overlap.
constexpr int sequence_key = 4096;

// Null settings give false as well, because a dynamic_cast of a null pointer yields null, so
// callers need no separate null test.
bool is_sequencer(const BaseDeviceSettings* s) { return dynamic_cast<const DALI2Sequencer_DeviceSettings*>(s) != nullptr; }

// Bank 3 edited through a typed image; the adapter commits the changed
// cells into the settings' bank when it ends.
using common_bank_adapter = typed_memory_bank_adapter<D2Seq_CommonBank>;

// The image of the sequencer's bank 3; null when the settings are of
// another class or hold no bank 3.
D2Seq_CommonBank* common_bank(common_bank_adapter& adapter, BaseDeviceSettings* s)
{
    // The image is reached through the adapter, so the caller must keep the adapter alive for as
    // long as it uses the returned pointer.
    return is_sequencer(s) ? adapter.get_edit_bank(false) : nullptr;
}

// The sequencer's bank 3 for a store. Without it an edit has nowhere to go:
// no bank is made up (a later Write would send cells that were never read),
// the store fails with the reason. The reason goes to the page's store
// errors, which the store path shows with every other refusal, rather than
// as a raised error: the panels' stores run with nothing to catch one.
// Null also for settings of another class.
D2Seq_CommonBank* common_bank_for_store(common_bank_adapter& adapter, BaseDeviceSettings* s, CommonDeviceMainPage* page)
{
    // Settings of another class fail the store without a text; only a sequencer whose bank 3 is
    // absent leaves one.
    if (!is_sequencer(s)) return nullptr;
    D2Seq_CommonBank* bank = adapter.get_edit_bank(false);
    if (!bank && page) page->add_store_error(L"memory bank adapter: bank not available");
    return bank;
}

// A sequence bank (4 + index) edited through a typed image; the adapter
// commits the changed cells into the settings' bank when it ends.
using sequence_bank_adapter = typed_memory_bank_adapter<D2Seq_SequenceBank>;

// Sequence A (index 0) uses bank 4 and sequence D (index 3) bank 7. The index is not checked: -1
// would address bank 3, which holds the common settings.
uint8_t sequence_bank_number(int index) { return static_cast<uint8_t>(index + 4); }

// Feature questions go through the adapter services, so that the catalogue
// answer can be replaced as one service.
bool supports(const DeviceSubpageInterface& panel, int feature)
{
    // The local shared pointer keeps the device alive while the feature question is answered.
    const std::shared_ptr<CDALIDevice> device = panel.get_device();
    return device_supports_feature(device.get(), feature);
}

// Index 0 gives "A" and index 3 gives "D", the letters under which the user sees the sequences.
QString letter(int i) { return QString(QChar('A' + i)); }

void set_enabled(std::initializer_list<QWidget*> widgets, bool on)
{
    for (QWidget* w : widgets)
        if (w) w->setEnabled(on);
}

}  // namespace

// ---- listen addresses ----

d2s_checkboxes_panel::d2s_checkboxes_panel(QWidget* parent) : QWidget(parent)
{
    apply_dialog_template(this, {557, 0, 0, nullptr, 0});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    start = new QCheckBox(QStringLiteral("start"), this);
    stop = new QCheckBox(QStringLiteral("stopp"), this);
    start->setProperty("dlg_item_id", 2052);
    stop->setProperty("dlg_item_id", 2053);
    row->addWidget(start);
    row->addWidget(stop);
    // QCheckBox emits clicked for the user's clicks but not for setChecked, so set_checks can fill
    // the boxes during a load without marking anything as modified.
    for (QCheckBox* box : {start, stop})
        connect(box, &QCheckBox::clicked, this, [this] {
            modified = true;
            // Climbs to the nearest enclosing panel and notifies that one alone. The widget is no
            // panel itself, so without the notice the page would not learn of the click.
            for (QWidget* p = parentWidget(); p; p = p->parentWidget())
                if (auto* panel = dynamic_cast<panel_base*>(p)) {
                    // The notice must be created with new: postEvent takes ownership and deletes
                    // it after delivery, which happens once control is back in the event loop.
                    QCoreApplication::postEvent(panel, new page_notice(page_message::modified, changed_wparam, 0));
                    return;
                }
        });
}

void d2s_checkboxes_panel::set_checks(bool on_start, bool on_stop)
{
    start->setChecked(on_start);
    stop->setChecked(on_stop);
}

void d2s_checkboxes_panel::get_checks(bool& on_start, bool& on_stop) const
{
    on_start = start->isChecked();
    on_stop = stop->isChecked();
}

dali2_sequencer_dest_addr_x4_panel::dali2_sequencer_dest_addr_x4_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QString::fromStdWString(page_text(1513, L" Steueradressen ")), this);
    box->setProperty("dlg_item_id", 1602);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    rows = new dali_generic_prim_sec_panel(box);
    rows->create_rows(4, destination_choices(destination_list_id::sequencer_panels), 0, 0, 0, get_device());
    // The information picture in the box's top right corner, its balloon
    // headed by the box's subject.
    hint = new enh_text_hint_pic(page_text(1514, L"Befehle an diese Adressen starten oder stoppen die Sequenzen."),
                                 page_text(1515, L"/s26/bSteueradressen////"), 21, 1.618034f, box);
    show_information_icon(*hint);
    grid->addWidget(hint, 0, 0, Qt::AlignTop | Qt::AlignRight);
    // The rows and the check boxes are placed by place_rows.
    for (int i = 0; i < 4; ++i) {
        rows->row(i)->set_caption(QString());
        auto* pair = new d2s_checkboxes_panel(box);
        checks.push_back(pair);
    }
    // Room for rows of at least 300 pixels beside the 100 dialog units of
    // the check boxes and the picture.
    box->setMinimumSize(std::max(300, rows->sizeHint().width()) + dialog_units_to_pixels_x(this, 100),
                        dialog_units_to_pixels_y(this, 12) + rows->sizeHint().height() + dialog_units_to_pixels_y(this, 4));
}

// The rows and check boxes sit in no layout, so nothing would move them on a resize without this
// call.
void dali2_sequencer_dest_addr_x4_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    place_rows();
}

void dali2_sequencer_dest_addr_x4_panel::place_rows()
{
    const int left = dialog_units_to_pixels_x(this, 12), top = dialog_units_to_pixels_y(this, 12);
    // The rows get the panel's width less 100 dialog units for the check boxes and the picture,
    // but never less than their minimum width. In a very narrow panel the check boxes therefore
    // move out to the right instead of the rows being squeezed.
    const int width = std::max(rows->minimumSizeHint().width(), this->width() - dialog_units_to_pixels_x(this, 100));
    // The box fills the panel: its coordinates are the panel's.
    rows->setGeometry(left, top, width, rows->sizeHint().height());
    // Qt would otherwise lay out the rows later. The loop below reads each row's geometry, so the
    // layout has to be brought up to date first.
    if (rows->layout()) rows->layout()->activate();
    const int gap = dialog_units_to_pixels_x(this, 4);
    for (int i = 0; i < static_cast<int>(checks.size()); ++i) {
        d2s_checkboxes_panel* pair = checks[static_cast<size_t>(i)];
        pair->adjustSize();
        // A row's geometry is relative to the rows widget, while the check boxes are children of
        // the group box; adding the widget's position converts one into the other.
        const QRect row = rows->row(i)->geometry().translated(rows->pos());
        // Centres the pair on its row: with the row's centre at y = 50 and a pair 20 pixels high,
        // its top goes to 40.
        pair->move(rows->x() + rows->width() + gap, row.center().y() - pair->height() / 2);
    }
}

void dali2_sequencer_dest_addr_x4_panel::on_child_modified(intptr_t, intptr_t)
{
    mark_modified(true);
    rows->enable_rows();
    rows->refresh_rows();
}

void dali2_sequencer_dest_addr_x4_panel::update_device_view() { rows->refresh_rows(); }

// Fills four address rows and four start/stop pairs from the common bank. The context argument is
// unused, since these values are shared by all sequences.
void dali2_sequencer_dest_addr_x4_panel::load_from_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    common_bank_adapter adapter(D2Seq_CommonBank::number, s);
    const D2Seq_CommonBank* bank = common_bank(adapter, s);
    if (!bank) {
        disable_controls();
        return;
    }
    enable_controls();
    const D2Seq_CommonBank& b = *bank;
    // When the listen addresses are not all known, the controls are enabled but the rows and check
    // boxes keep what they showed before.
    if (!b.has_all_listen_addresses()) return;
    for (int i = 0; i < 4; ++i) rows->row(i)->set_items(destination_choices(destination_list_id::sequencer_panels), get_device());
    std::vector<destination_row_value> values;
    for (int i = 0; i < 4; ++i) {
        // One byte holds both the kind of address and its number. The store puts them together
        // again with d2seq_encode_address_byte, so the two functions must stay each other's
        // inverse.
        const d2seq_address a = d2seq_decode_address_byte(b.get_listen_address(i));
        values.push_back({a.number, a.kind});
        checks[static_cast<size_t>(i)]->set_checks(b.get_start_flag(i), b.get_stop_flag(i));
    }
    // The values are handed over in one call after the loop, when the choices of all four rows
    // have been refilled for the current device.
    rows->set_row_values(values);
}

bool dali2_sequencer_dest_addr_x4_panel::store_to_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    common_bank_adapter adapter(D2Seq_CommonBank::number, s);
    D2Seq_CommonBank* bank = common_bank_for_store(adapter, s, parent_page);
    if (!bank) return false;
    std::vector<destination_row_value> values;
    // All four rows are read before the first cell is written, so a row that is refused leaves the
    // bank image untouched.
    if (!rows->get_row_values(values)) return false;
    D2Seq_CommonBank& edit = *bank;
    for (int i = 0; i < 4; ++i) {
        const destination_row_value& v = values[static_cast<size_t>(i)];
        edit.set_listen_address(i, d2seq_encode_address_byte(v.kind, v.number));
    }
    for (int i = 0; i < 4; ++i) {
        bool start = false, stop = false;
        checks[static_cast<size_t>(i)]->get_checks(start, stop);
        edit.set_start_flag(i, start);
        edit.set_stop_flag(i, stop);
    }
    return true;
}

void dali2_sequencer_dest_addr_x4_panel::disable_controls()
{
    rows->disable_rows();
    for (auto* c : checks) c->setEnabled(false);
}

void dali2_sequencer_dest_addr_x4_panel::enable_controls()
{
    rows->enable_rows();
    for (auto* c : checks) c->setEnabled(true);
}

// ---- power-up ----

d2s_powerup_panel::d2s_powerup_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {558, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QGroupBox(QStringLiteral("Power Up"), this);
    box_->setProperty("dlg_item_id", 2476);
    outer->addWidget(box_);
    auto* grid = new QGridLayout(box_);
    auto* action_label = new QLabel(QStringLiteral("Aktion bei Power Up:"), box_);
    action_label->setProperty("dlg_item_id", 2926);
    grid->addWidget(action_label, 0, 0);
    action = new QComboBox(box_);
    action->setProperty("dlg_item_id", 3091);
    grid->addWidget(action, 0, 1, 1, 2);
    delay_label = new QLabel(QStringLiteral("Verzögerung:"), box_);
    delay = new QLineEdit(box_);
    delay->setObjectName(QStringLiteral("powerup_delay"));
    delay_label->setProperty("dlg_item_id", 1972);
    delay->setProperty("dlg_item_id", 1565);
    // The label gives the delays the sequencer is made for; the store still
    // takes what the seven delay bits of the power-up cell hold (up to 127).
    delay_range = new QLabel(QStringLiteral("[0…120sec]"), box_);
    delay_range->setProperty("dlg_item_id", 3092);
    // As wide as its text and 5 pixels more.
    delay_range->setFixedWidth(delay_range->fontMetrics().horizontalAdvance(delay_range->text()) + 5);
    grid->addWidget(delay_label, 1, 0);
    grid->addWidget(delay, 1, 1);
    grid->addWidget(delay_range, 1, 2);
    fill_actions();
    // currentIndexChanged fires for changes made by code as well as by the user. The delay row
    // follows the action in both cases, but only a change outside a load marks the page.
    connect(action, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        update_delay_enable();
        if (!loading_) mark_modified(true, changed_wparam, 0);
    });
    connect(delay, &QLineEdit::textEdited, this, [this] {
        if (!loading_) mark_modified(true, changed_wparam, 0);
    });
}

// Rebuilds the action list and keeps the current choice. Each entry carries its meaning as item
// data: -1 for none, 0 to 3 for a sequence, resume_action for the previously active ones. The
// other methods go by this data, because the number of entries depends on the device.
void d2s_powerup_panel::fill_actions()
{
    const QVariant kept = action->currentData();
    // The old state is restored at the end rather than set to false, because load_from_settings
    // calls this with loading_ already true and still needs the guard afterwards.
    const bool was_loading = loading_;
    loading_ = true;
    action->clear();
    // Texts of the two-language table.
    action->addItem(QString::fromStdWString(running_language_text(33, L"Keiner", L"None")), -1);
    const std::wstring start = running_language_text(34, L"Sequenz {} starten", L"Start Sequence {}");
    // Each pass converts the pattern afresh, since replace changes the string it works on. Index 1
    // gives "Sequenz B starten" with item data 1.
    for (int i = 0; i < 4; ++i)
        action->addItem(QString::fromStdWString(start).replace(QStringLiteral("{}"), letter(i)), i);
    // This action's text exists in German alone; it is shown as it is in
    // either language rather than with a made-up translation.
    if (supports(*this, 129)) action->addItem(QStringLiteral("Zuvor aktive Sequenzen starten"), resume_action);
    // If the kept action is no longer offered, for example resuming on a device without feature
    // 129, findData returns -1 and nothing is selected.
    action->setCurrentIndex(kept.isValid() ? action->findData(kept) : -1);
    loading_ = was_loading;
}

void d2s_powerup_panel::update_delay_enable()
{
    // An empty selection counts as "None", so the delay row is disabled in that case too.
    const int a = action->currentIndex() < 0 ? -1 : action->currentData().toInt();
    const bool on = a != -1 && a != resume_action && action->isEnabled();
    set_enabled({delay_label, delay, delay_range}, on);
}

void d2s_powerup_panel::load_from_settings(int)
{
    loading_ = true;
    fill_actions();
    BaseDeviceSettings* s = get_device_settings();
    common_bank_adapter adapter(D2Seq_CommonBank::number, s);
    const D2Seq_CommonBank* bank = common_bank(adapter, s);
    if (!bank) {
        disable_controls();
        loading_ = false;
        return;
    }
    enable_controls();
    const D2Seq_CommonBank& b = *bank;
    int selected = -1;
    // The resume flag takes precedence over a stored power-up sequence. In that case the delay
    // field is not refilled.
    if (supports(*this, 129) && b.get_resume_flag()) {
        selected = resume_action;
    } else {
        // The delay is shown even when no sequence is enabled, so the stored number is already in
        // the field if the user then picks a sequence. A sequence is selected only if it is
        // enabled and valid: stored sequence 2 selects "Sequenz C starten".
        delay->setText(QString::number(b.get_powerup_delay()));
        if (b.get_powerup_enable() && b.has_valid_powerup_sequence()) selected = b.get_powerup_sequence();
    }
    action->setCurrentIndex(action->findData(selected));
    // Called explicitly because setCurrentIndex emits no signal when the index does not change,
    // and the delay row must still match.
    update_delay_enable();
    loading_ = false;
}

bool d2s_powerup_panel::store_to_settings(int)
{
    if (!is_sequencer(get_device_settings())) {
        parent_page->add_store_error(L"Unexpected error when handling Power Up data!");
        return false;
    }
    BaseDeviceSettings* s = get_device_settings();
    common_bank_adapter adapter(D2Seq_CommonBank::number, s);
    D2Seq_CommonBank* bank = common_bank_for_store(adapter, s, parent_page);
    if (!bank) return false;
    // The resume flag cleared before a refused delay stays cleared: the
    // adapter commits what was edited when the store ends.
    D2Seq_CommonBank& edit = *bank;
    const bool resume_offered = supports(*this, 129);
    // Starting from the stored values means that "None" and the resume action write delay and
    // sequence back as they were and merely clear the enable flag.
    int delay_seconds = edit.get_powerup_delay();
    int sequence = edit.get_powerup_sequence();
    bool enable = false;
    const int a = action->currentIndex() < 0 ? -1 : action->currentData().toInt();
    if (a == resume_action) {
        edit.set_resume_flag(true);
    } else {
        // The flag is cleared only on a device that offers the resume action; on others the store
        // leaves it alone.
        if (resume_offered) edit.set_resume_flag(false);
        if (a >= 0 && a <= 3) {
            // Digits only: blanks, signs and other characters are refused.
            std::uint32_t value = 0;
            if (!parse_wstring_uint(delay->text().toStdWString(), &value)) {
                parent_page->add_store_error(L"Invalid Power Up delay value!");
                return false;
            }
            // The delay has seven bits, so 127 is the largest value accepted and 128 is refused.
            // Without this check a larger number would not fit its field.
            if (value >= 128) {
                parent_page->add_store_error(L"Power Up delay value must be between 0 and 127sec !");
                return false;
            }
            delay_seconds = static_cast<int>(value);
            sequence = a;
            enable = true;
        }
    }
    edit.set_powerup_delay(delay_seconds);
    // A sequence picked by the user is in 0 to 3. One merely read from the bank may lie outside
    // that range; it goes back into cell 12 directly, and only if that cell already holds a value,
    // so the store does not invent one.
    if (sequence >= 0 && sequence < 4) edit.set_powerup_sequence(sequence);
    else if (edit[12].has_value()) edit[12] = static_cast<uint8_t>(sequence);
    edit.set_powerup_enable(enable);
    return true;
}

void d2s_powerup_panel::disable_controls()
{
    set_enabled({box_, action, delay_label, delay, delay_range}, false);
}

// The box and the combo must be enabled before update_delay_enable runs, because that method asks
// whether the combo is enabled.
void d2s_powerup_panel::enable_controls()
{
    // The delay row comes back only for an action that takes a delay: for
    // "None" or the previously active sequences the store leaves the delay
    // as it was, so a delay typed there would be dropped without a word.
    set_enabled({box_, action}, true);
    update_delay_enable();
}

// ---- start commands ----

// "Keiner" (-1), then GO TO SCENE 0..15 by the command table's names.
void fill_scene_command_combo(QComboBox& combo)
{
    // The -1 ends the list. Scene n is command 16 + n, so scene 5 is command 21 and scene 15 is
    // command 31.
    static constexpr int scene_commands[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, -1};
    dali_utilities::fill_command_combo(combo, scene_commands, true);
}

d2s_start_command_panel::d2s_start_command_panel(QWidget* parent, const QString& caption) : QWidget(parent)
{
    apply_dialog_template(this, {600, 0, 0, nullptr, 0});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setProperty("dlg_item_id", 3208);
    row->addWidget(label, 1);
    combo = new QComboBox(this);
    combo->setProperty("dlg_item_id", 3209);
    fill_scene_command_combo(*combo);
    row->addWidget(combo, 1);
    // The combo box emits activated only when the user picks an entry, so select_command can set
    // the selection during a load without sending a notice.
    connect(combo, qOverload<int>(&QComboBox::activated), this, [this] {
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (auto* panel = dynamic_cast<panel_base*>(p)) {
                QCoreApplication::postEvent(panel, new page_notice(page_message::modified, 0, 0));
                return;
            }
    });
}

void d2s_start_command_panel::select_command(uint8_t command)
{
    // 255 stands for no start command and is shown as the first entry, "Keiner". get_command turns
    // that entry, or an empty selection, back into 255.
    if (command == 255) {
        combo->setCurrentIndex(0);
        return;
    }
    // A command the list lacks is added under its name, or its number when it
    // has none, so that the cell's command stays selected and is stored again.
    combo_select_dali_command(combo, command, true, [](int c) {
        std::wstring name;
        dali_utilities::DALI::get_command_name(c, name);
        return name.empty() ? std::to_wstring(c) : name;
    });
}

void d2s_start_command_panel::get_command(uint8_t& command) const
{
    // The entry's data is the command number itself, with negative data for "Keiner"; a missing
    // selection is treated the same way.
    const int v = combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
    command = v < 0 ? uint8_t{255} : static_cast<uint8_t>(v);
}

d2s_start_commands_panel::d2s_start_commands_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {526, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QString::fromStdWString(page_text(1628, L"Szenen Zuweisung")), this);
    box->setProperty("dlg_item_id", 1602);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    hint = new enh_text_hint_pic(page_text(1626, L"Eine Sequenz kann über die zugewiesene Szene."),
                                 page_text(1627, L"/s26/bSzenen Zuweisung////"), 21, 1.618034f, box);
    show_information_icon(*hint);
    column->addWidget(hint, 0, Qt::AlignTop | Qt::AlignRight);
    const QString caption = QString::fromStdWString(page_text(1625, L"Die Sequenz %s started mit:"));
    for (int i = 0; i < 4; ++i) {
        // Works on a copy of the caption, because replace would use up the "%s" that the following
        // rows still need.
        auto* row = new d2s_start_command_panel(box, QString(caption).replace(QStringLiteral("%s"), letter(i)));
        rows.push_back(row);
        column->addWidget(row);
    }
}

void d2s_start_commands_panel::load_from_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    common_bank_adapter adapter(D2Seq_CommonBank::number, s);
    const D2Seq_CommonBank* bank = common_bank(adapter, s);
    // Without the bank, or with start commands not yet known, every row shows "Keiner" instead of
    // a value that was never read.
    const bool known = bank && bank->has_start_commands();
    for (int i = 0; i < 4; ++i) rows[static_cast<size_t>(i)]->select_command(known ? bank->get_start_command(i) : 255);
}

bool d2s_start_commands_panel::store_to_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    common_bank_adapter adapter(D2Seq_CommonBank::number, s);
    D2Seq_CommonBank* bank = common_bank_for_store(adapter, s, parent_page);
    if (!bank) return false;
    // Writes all four commands, changed or not; a row showing "Keiner" stores 255.
    for (int i = 0; i < 4; ++i) {
        uint8_t command = 255;
        rows[static_cast<size_t>(i)]->get_command(command);
        bank->set_start_command(i, command);
    }
    return true;
}

dali2_sequencer_general_page::dali2_sequencer_general_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, modular_page_template);
    subpage_id = 51;
}

// The first number of each entry is the id under which install_sequencer_pages registers the
// panel: 68 listen addresses, 70 power-up, 71 start commands. The last appears only on a device
// with feature 128.
void dali2_sequencer_general_page::get_panel_list(std::vector<panel_entry>& list)
{
    list.push_back({68, 2});
    list.push_back({70, 5});
    if (supports(*this, 128)) list.push_back({71, 4});
}

void dali2_sequencer_general_page::load_from_settings(int context)
{
    base_modular_device_panel::load_from_settings(context);
    post_to_multi_device_main_page(this, MultiDeviceMainPage::picture_notice);
}

// ---- sequences ----

dali2_sequencer_dest_addr_x1_panel::dali2_sequencer_dest_addr_x1_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {526, 0, 0, nullptr, 0});
    registry_id = panel_id;  // also as the row the sequence panel holds
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QString::fromStdWString(page_text(435, L"Zieladresse:")), this);
    box->setProperty("dlg_item_id", 1602);
    outer->addWidget(box);
    auto* inner = new QVBoxLayout(box);
    // The row 2 px from the left and 13 px from the top of the box that
    // fills the panel, 10 px narrower than it: counted inside the box's frame
    // and caption, so that a caption in a larger font is not covered.
    inner->setContentsMargins(2, 13, 8, 0);
    row = new dali_generic_prim_sec_panel(box);
    row->create_rows(1, destination_choices(destination_list_id::sequencer_panels), 300, 0, 0, get_device());
    inner->addWidget(row);
}

void dali2_sequencer_dest_addr_x1_panel::on_child_modified(intptr_t, intptr_t)
{
    mark_modified(true);
    row->enable_rows();
    row->refresh_rows();
}

void dali2_sequencer_dest_addr_x1_panel::update_device_view() { row->refresh_rows(); }

void dali2_sequencer_dest_addr_x1_panel::load_from_settings(int index)
{
    BaseDeviceSettings* s = get_device_settings();
    sequence_bank_adapter adapter(sequence_bank_number(index), s);
    const D2Seq_SequenceBank* b = is_sequencer(s) ? adapter.get_edit_bank(false) : nullptr;
    if (!b) {
        disable_controls();
        return;
    }
    enable_controls();
    // With the destination unknown, the row is enabled but keeps what it showed before.
    if (!b->has_destination()) return;
    row->row(0)->set_items(destination_choices(destination_list_id::sequencer_panels), get_device());
    const d2seq_address a = d2seq_decode_address_byte(b->get_destination());
    row->set_row_values({{a.number, a.kind}});
}

// Inside the sequence panel this runs while that panel's own adapter for the same bank is open.
// The adapter here ends on return and commits the address, which is why the sequence panel takes
// its edit image only after this call.
bool dali2_sequencer_dest_addr_x1_panel::store_to_settings(int index)
{
    BaseDeviceSettings* s = get_device_settings();
    sequence_bank_adapter adapter(sequence_bank_number(index), s);
    D2Seq_SequenceBank* b = is_sequencer(s) ? adapter.get_edit_bank(true) : nullptr;
    if (!b) return false;
    std::vector<destination_row_value> values;
    // Exactly one value is required, because element 0 is read right after.
    if (!row->get_row_values(values) || values.size() != 1) return false;
    b->set_destination(d2seq_encode_address_byte(values[0].kind, values[0].number));
    return true;
}

void dali2_sequencer_dest_addr_x1_panel::disable_controls() { row->disable_rows(); }
void dali2_sequencer_dest_addr_x1_panel::enable_controls() { row->enable_rows(); }

d2_sequence_panel::d2_sequence_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {559, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    // The panel ends 4 dialog units below the group box, the box 4 below the
    // editor shown in it; the editor sits 4 right of the box's left edge and
    // 4 below the destination row (or the box's top).
    const int dx4 = dialog_units_to_pixels_x(this, 4), dy4 = dialog_units_to_pixels_y(this, 4);
    outer->setContentsMargins(0, 0, 0, dy4);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Befehl:"), this);
    label->setProperty("dlg_item_id", 1430);
    top->addWidget(label);
    type_combo = new QComboBox(this);
    type_combo->setObjectName(QStringLiteral("macro_type"));
    type_combo->setProperty("dlg_item_id", 3094);
    top->addWidget(type_combo, 1);
    outer->addLayout(top);
    box = new QGroupBox(this);
    box->setProperty("dlg_item_id", 1602);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(dx4, dy4, dx4, dy4);
    inner->setSpacing(dy4);
    destination = new dali2_sequencer_dest_addr_x1_panel(page, box);
    // The destination row 5 dialog units from the left, 0.603 of the
    // panel's width wide (resizeEvent).
    auto* destination_line = new QHBoxLayout;
    // The box's layout already indents by 4 dialog units, so only the difference to 5 is added
    // here.
    destination_line->setContentsMargins(dialog_units_to_pixels_x(this, 5) - dx4, 0, 0, 0);
    destination_line->addWidget(destination, 0, Qt::AlignLeft);
    inner->addLayout(destination_line);
    outer->addWidget(box);
    // Lets eventFilter see the notices that the editors' edits bring to the group box.
    box->installEventFilter(this);
    outer->addStretch(1);
    build_macro_type_items();
    connect(type_combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (!loading_) on_macro_type_changed();
    });
    update_layout();
}

// Fills the command list and keeps the choice by its macro type. The caption shows the macro code
// while the item data holds the macro type. These are two different numberings, converted by
// d2seq_macro_code_from_type and its counterpart.
void d2_sequence_panel::build_macro_type_items()
{
    const QVariant kept = type_combo->currentData();
    const bool was = loading_;
    loading_ = true;
    type_combo->clear();
    type_combo->addItem(QString::fromStdWString(page_text(624, L"Keiner")), 0);
    const d2seq_macro_code_row* table = d2seq_get_macro_code_table();
    const std::wstring prefix = page_text(1200, L"Makro M%d: ");
    for (int i = 0; i < d2seq_get_macro_code_count(); ++i)
        type_combo->addItem(QString::fromStdWString(format_text_arguments(prefix, {static_cast<long long>(table[i].code)})) +
                                QString::fromWCharArray(table[i].caption),
                            table[i].macro_type);
    type_combo->setCurrentIndex(kept.isValid() ? type_combo->findData(kept) : -1);
    loading_ = was;
}

// Returns the editor for a macro type and creates it on first use. pages_ keeps it from then on,
// so returning to a type finds the same widget. The result is null for a type of 0 or less and for
// one that create_macro_page makes nothing for, so callers have to test it.
BaseMacroSubpageInterface* d2_sequence_panel::macro_page(int type)
{
    if (type <= 0) return nullptr;
    auto it = pages_.find(type);
    if (it == pages_.end()) {
        std::shared_ptr<BaseMacroSubpageInterface> made = create_macro_page(type, box);
        if (!made) return nullptr;
        if (auto* step = dynamic_cast<macro_step_page*>(made.get())) {
            box->layout()->addWidget(step);
            // A new editor stays hidden until update_layout shows the one that matches the
            // selection.
            step->hide();
            if (type == 26) {
                macro_options o = step->option_mask();
                o.set(0);
                o.set(5);
                step->set_option_mask(o);
            }
            if (auto* commands = dynamic_cast<MacroCustomCommands2Page*>(step)) commands->set_parent_is_sequence_panel(true);
        }
        it = pages_.emplace(type, std::move(made)).first;
    }
    return it->second.get();
}

// Casts across from the page interface to the widget. As it goes through macro_page, asking for a
// widget can create the editor.
QWidget* d2_sequence_panel::macro_widget(int type)
{
    return dynamic_cast<QWidget*>(macro_page(type));
}

// Fits the editors for types 25 and 26 to the current device and creates them if they do not exist
// yet. It runs on each load because the panel can be shown for another device: option 0 follows
// feature 127 for type 26 and feature 130 for type 25.
void d2_sequence_panel::apply_options()
{
    if (auto* scenes = dynamic_cast<macro_step_page*>(macro_page(26))) {
        macro_options o = scenes->option_mask();
        o.set(0, supports(*this, 127));
        scenes->set_option_mask(o);
    }
    if (auto* commands = dynamic_cast<macro_step_page*>(macro_page(25))) {
        macro_options o = commands->option_mask();
        o.set(0, supports(*this, 130));
        o.set(5);
        commands->set_option_mask(o);
    }
}

// -1 means nothing is selected and 0 means "Keiner". The difference matters when storing: 0 clears
// the macro, while -1 finds no editor and makes the store fail.
int d2_sequence_panel::selected_type() const
{
    return type_combo->currentIndex() < 0 ? -1 : type_combo->currentData().toInt();
}

void d2_sequence_panel::update_layout()
{
    const int type = selected_type();
    if (type <= 0) {
        box->hide();
        destination->hide();
        for (auto& [t, page] : pages_) page->show(false);
        return;
    }
    box->show();
    destination->setVisible(d2seq_needs_destination(d2seq_macro_code_from_type(type)));
    // Called for its side effect: the editor has to be in pages_ before the loop below can show
    // it.
    macro_page(type);
    for (auto& [t, page] : pages_) page->show(t == type);
    adjustSize();
}

void d2_sequence_panel::on_child_modified(intptr_t, intptr_t) { mark_modified(true); }

// The notice is passed on with sendEvent, not postEvent, because the event still belongs to the
// delivery in progress and must not be queued a second time.
bool d2_sequence_panel::eventFilter(QObject* watched, QEvent* event)
{
    // A group box does not pass a posted notice up to its parent: without
    // this the user's edits in the editor would never mark the page, and
    // leaving it would drop them without asking.
    if (watched == box && event->type() == static_cast<QEvent::Type>(QEvent::User + page_message::modified))
        return QCoreApplication::sendEvent(this, event);
    return default_panel::eventFilter(watched, event);
}

void d2_sequence_panel::resizeEvent(QResizeEvent* event)
{
    default_panel::resizeEvent(event);
    // In a panel 400 pixels wide the row becomes 241 pixels, from 241.2 rounded.
    destination->setFixedWidth(static_cast<int>(std::lround(0.603 * width())));
}

// Swaps editors without losing input. The combo already shows the new type, so current_type_ tells
// which editor to save first. For sequence index 1, going from type 26 to 25 saves under key 4122
// and looks up key 4121.
void d2_sequence_panel::on_macro_type_changed()
{
    if (current_type_ > 0)
        if (BaseMacroSubpageInterface* page = macro_page(current_type_)) {
            std::vector<uint8_t> bytes;
            page->store_parameters(bytes);
            cache_[index_ * sequence_key + current_type_] = bytes;
        }
    update_layout();
    const int type = selected_type();
    if (type > 0)
        if (BaseMacroSubpageInterface* page = macro_page(type)) {
            // A type with nothing cached for this sequence is loaded with empty data, so the
            // editor does not keep bytes entered for another sequence.
            const auto cached = cache_.find(index_ * sequence_key + type);
            page->load_parameters(cached == cache_.end() ? std::vector<uint8_t>{} : cached->second);
        }
    // Both "Keiner" and an empty selection become 0, which tells the next change that there is no
    // editor to save.
    current_type_ = std::max(type, 0);
    mark_modified(true);
}

void d2_sequence_panel::load_from_settings(int index)
{
    loading_ = true;
    index_ = index;
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::shared_ptr<CDALINetwork> network = get_network();
    const uint32_t network_id = network ? network->id : 0;
    // The cache keys contain no network, so bytes kept from one network must be dropped before
    // another is shown.
    if (network_id != network_id_) {
        network_id_ = network_id;
        cache_.clear();
    }
    // Reset before the bank is looked at, so that an early return does not leave the type of the
    // previously shown sequence behind.
    current_type_ = 0;
    apply_options();
    build_macro_type_items();
    BaseDeviceSettings* s = get_device_settings();
    sequence_bank_adapter adapter(sequence_bank_number(index), s);
    const D2Seq_SequenceBank* bank = is_sequencer(s) ? adapter.get_edit_bank(false) : nullptr;
    if (!bank) {
        loading_ = false;
        disable_controls();
        return;
    }
    enable_controls();
    const D2Seq_SequenceBank& b = *bank;
    if (b.has_complete_macro()) {
        const int type = d2seq_macro_type_from_code(b.get_macro_code());
        type_combo->setCurrentIndex(type_combo->findData(type));
        // Set by hand, since loading_ keeps on_macro_type_changed from running. Without it the
        // next change of type would not save this editor's contents.
        current_type_ = type;
        update_layout();
        if (BaseMacroSubpageInterface* page = macro_page(type)) {
            const std::vector<uint8_t> data = b.get_macro_data();
            page->load_parameters(data);
            // Replaces whatever earlier edits left under this key, so the cache agrees with what
            // the editor now shows.
            cache_[index * sequence_key + type] = data;
        }
    } else {
        type_combo->setCurrentIndex(0);
        update_layout();
    }
    // The row opens its own adapter on the same bank. It is loaded even when no macro is selected,
    // so it is already filled if the user picks one that needs a destination.
    destination->load_from_settings(index);
    loading_ = false;
}

bool d2_sequence_panel::store_to_settings(int index)
{
    BaseDeviceSettings* s = get_device_settings();
    sequence_bank_adapter adapter(sequence_bank_number(index), s);
    // An absent sequence bank counts as nothing to store and succeeds, unlike the common bank
    // panels, which refuse.
    if (!is_sequencer(s) || !adapter.get_existing_settings_bank()) return true;
    const int type = selected_type();
    if (type == 0) {
        // Only the code is cleared; the destination and the macro's data bytes are not touched
        // here.
        adapter.edit_bank().set_macro_code(0);
        return true;
    }
    const int code = d2seq_macro_code_from_type(type);
    // The destination row's address goes into the bank first, also when the
    // editor then gives nothing to store or too much.
    if (d2seq_needs_destination(code) && !destination->store_to_settings(index)) return false;
    // The edit image is taken after the row's store, so it holds the new
    // destination.
    D2Seq_SequenceBank& image = adapter.edit_bank();
    BaseMacroSubpageInterface* page = macro_page(type);
    if (!page) return false;
    std::vector<uint8_t> bytes;
    page->store_parameters(bytes);
    // Checked against the bank's capacity before anything of the macro is written.
    if (static_cast<int>(bytes.size()) > image.get_macro_capacity()) {
        parent_page->add_store_error(L"Macro too big!");
        return false;
    }
    // An editor without any bytes stores the same code as "Keiner", so the bank never pairs a
    // macro code with missing data.
    if (bytes.empty()) {
        image.set_macro_code(0);
        return true;
    }
    // Code and data go in together, after the data fit the code: a refused
    // macro leaves the bank's macro as it was.
    D2Seq_SequenceBank edit = image;
    edit.set_macro_code(static_cast<uint8_t>(code));
    if (!edit.set_macro_data(bytes)) {
        parent_page->add_store_error(L"Macro too big!");
        return false;
    }
    // image refers to the adapter's own edit image, so copying the cells into it is what lets the
    // adapter commit the macro when the method ends.
    image.cells = edit.cells;
    return true;
}

void d2_sequence_panel::disable_controls()
{
    const bool was = loading_;
    // Keeps the change to "Keiner" from being taken for a user edit, which would mark the page. As
    // the signal then does nothing, update_layout is called separately below.
    loading_ = true;
    type_combo->setCurrentIndex(0);
    loading_ = was;
    update_layout();
    type_combo->setEnabled(false);
}

void d2_sequence_panel::enable_controls() { type_combo->setEnabled(true); }

void d2_sequence_panel::hide_command_editor()
{
    // Looks into pages_ directly instead of calling macro_page, which would create the type 25
    // editor just to hide its picker.
    const auto it = pages_.find(25);
    if (it == pages_.end()) return;
    if (auto* commands = dynamic_cast<MacroCustomCommands2Page*>(it->second.get())) commands->commands()->hide_picker();
}

// Hiding the panel hides its editors first. Showing it brings back no editor by itself;
// update_layout does that according to the selection.
void d2_sequence_panel::show(bool on)
{
    if (!on)
        for (auto& [t, page] : pages_) page->show(false);
    DeviceSubpageInterface::show(on);
}

dali2_sequencer_sequence_page::dali2_sequencer_sequence_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, modular_page_template);
    subpage_id = 52;
}

void dali2_sequencer_sequence_page::load_from_settings(int)
{
    int next = index_;
    if (auto* host = dynamic_cast<MultiDeviceMainPage*>(parent_page)) {
        // The main page's current tab decides which sequence is loaded, not the method's argument.
        // Ids outside 0 to 3 keep the sequence shown so far.
        const int tab = host->get_current_tab_id();
        if (tab >= 0 && tab <= 3) next = tab;
    }
    // The four sequence tabs share this page: the edits of the sequence
    // shown so far go into the edit copy before another one is shown.
    if (next != index_ && modified) {
        // index_ still names the sequence being left, so the widgets' values go into the right
        // bank. It may change only after this store.
        if (store_to_settings(index_)) {
            if (parent_page) parent_page->modified = true;
        } else if (parent_page) {
            // A refusal does not hold up the change of tab: the reasons are shown and the next
            // sequence is loaded.
            parent_page->show_store_errors();
        }
    }
    index_ = next;
    base_modular_device_panel::load_from_settings(index_);
    post_to_multi_device_main_page(this, MultiDeviceMainPage::picture_notice);
}

// The argument is ignored because the page knows best which of the four sequences its widgets
// show.
bool dali2_sequencer_sequence_page::store_to_settings(int) { return base_modular_device_panel::store_to_settings(index_); }

void dali2_sequencer_sequence_page::set_active(bool on)
{
    base_modular_device_panel::set_active(on);
    if (on) return;
    // Goes through the panels created so far when the page is left, so that an open command picker
    // does not stay behind.
    for (const auto& [id, child] : created())
        if (auto* sequence = dynamic_cast<d2_sequence_panel*>(child.get())) sequence->hide_command_editor();
}

bool dali2_sequencer_sequence_page::get_selected_item(int& item)
{
    if (index_ < 0 || index_ > 4) return false;
    item = index_;
    return true;
}

// Registers pages and panels under their numeric ids. These must match the subpage ids 51 and 52
// set in the page constructors and the panel ids that the general page lists, or a page would ask
// for a panel that is not registered.
void install_sequencer_pages()
{
    modular_subpage_interface<dali2_sequencer_general_page, 51>::register_factory();
    modular_subpage_interface<dali2_sequencer_sequence_page, 52>::register_factory();
    panel_variant<dali2_sequencer_dest_addr_x4_panel, 68>::register_factory();
    panel_variant<dali2_sequencer_dest_addr_x1_panel, dali2_sequencer_dest_addr_x1_panel::panel_id>::register_factory();
    panel_variant<d2s_powerup_panel, 70>::register_factory();
    panel_variant<d2s_start_commands_panel, 71>::register_factory();
    panel_variant<d2_sequence_panel, 72>::register_factory();
}
