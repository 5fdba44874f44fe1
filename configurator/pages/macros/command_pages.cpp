// The command-list steps (types 8 and 25) and the delayed switch-off step
// (type 28).

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_edit_popup.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/tree/tab_and_dialog_helpers.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// Commands the step read but cannot show: the user learns that they are not
// in the list and that a write leaves them out, instead of finding the rows
// gone.
void tell_dropped_commands(macro_step_page& page, int dropped)
{
    if (dropped <= 0 || !page.tell) return;
    const std::wstring text =
        dropped == 1 ? std::wstring(L"1 command of this step is of a kind the device does not run: it is not listed, "
                                    L"and writing the step leaves it out.")
                     : std::to_wstring(dropped) +
                           L" commands of this step are of a kind the device does not run: they are not listed, "
                           L"and writing the step leaves them out.";
    page.tell(text, MB_OK | MB_ICONWARNING);
}

}  // namespace

// ---- Type 8 ----

MacroCustomCommandsPage::MacroCustomCommandsPage(QWidget* parent) : macro_step_page(parent, 8, 572)
{
    // Template 572: 283 x 94 dialog units (its font is the step template's).
    set_dialog_size(283, 94);
    // The list keeps "Einfügen…", "Ändern…", "Löschen", "Hinauf" and
    // "Hinunter" beside "Öffnen…" and "Speichern…": this step's commands are
    // entered with the command tools, and the program has no command-list
    // window of its own, so the command picker behind these buttons is the
    // only tool that enters them here; without them the step could only
    // be filled from a command-list file made by another step's list.
    list_ = add_control(1262, new macro_command_list(this, false));
    add_wide_row(list_);
    repeat_ = add_check_row(1370, u8("wiederholen"));
    OnInitDialog();
}

void MacroCustomCommandsPage::OnInitDialog()
{
    // A host that lets its macros repeat enables the box.
    repeat_->setEnabled(false);
    // The device pages' macro forms (a parent inside a window of its own,
    // not the macro edit popup) show no box; a host whose lists repeat
    // shows it again. There the page fills its form from the corner, the
    // caption and the list stacked 5 pixels apart, the list ending 5 pixels
    // above the bottom and the buttons 5 pixels right of it; the form's
    // layout gives the page the form's room, also after a resize.
    QWidget* host = parentWidget();
    if (host && host->parentWidget() && !dynamic_cast<MacroEditPopupPanel*>(host)) {
        repeat_->hide();
        grid()->setContentsMargins(0, 0, 0, 0);
        list_->set_gaps(5);
    }
}

void MacroCustomCommandsPage::hideEvent(QHideEvent* e)
{
    list_->hide_picker();
    macro_step_page::hideEvent(e);
}

void MacroCustomCommandsPage::set_entry_format(bool five_byte_entries)
{
    five_byte_ = five_byte_entries;
    list_->set_with_delay(five_byte_entries);
}

void MacroCustomCommandsPage::load_parameters(const std::vector<uint8_t>& bytes)
{
    const command_entry_list read = decode_command_entries(bytes, five_byte_);
    list_->set_commands(read.commands);
    if (read.repeat_read) repeat_->setChecked(read.repeat);
    tell_dropped_commands(*this, read.dropped);
}

void MacroCustomCommandsPage::store_parameters(std::vector<uint8_t>& bytes)
{
    bytes = encode_command_entries(list_->commands(), five_byte_, repeat_->isEnabled() && repeat_->isChecked());
}

void MacroCustomCommandsPage::store_parameter_words(std::vector<int32_t>& words, int position)
{
    const int used = store_command_entry_words(words, position, memory_size_, list_->commands(), five_byte_,
                                               repeat_->isEnabled() && repeat_->isChecked());
    if (words.size() < 3) words.resize(3);
    words[2] = used;
}

void MacroCustomCommandsPage::load_parameter_words(const std::vector<int32_t>& words, int position)
{
    // Entries one byte per word from position + 3, each starting at or
    // below memory size - entry length; then the repeat box from the word
    // reached, as the byte form reads it.
    const int e = five_byte_ ? 5 : 4;
    const auto word = [&](int n) -> uint8_t {
        const size_t at = position + 3 + n;
        return at < words.size() ? static_cast<uint8_t>(words[at]) : 0;
    };
    std::vector<uint8_t> entries;
    int at = 0;
    while (position + at <= memory_size_ - e && !(word(at) & 0x80)) {
        for (int i = 0; i < e; ++i) entries.push_back(word(at + i));
        at += e;
    }
    entries.push_back(word(at));
    load_parameters(entries);
}

// ---- Type 25 ----

MacroCustomCommands2Page::MacroCustomCommands2Page(QWidget* parent) : macro_step_page(parent, 25, 230)
{
    // Template 230: 283 x 153 dialog units; the host sizes the page anew in
    // OnInitDialog.
    set_dialog_size(283, 153);
    list_ = add_control(1262, new macro_command_list(this, true));
    add_wide_row(list_);
    repeat_ = add_check_row(1370, u8("wiederholen"));
    stop_controls_ = {{1, add_check_row(1371, u8("stop macro on OFF command"))},
                      {2, add_check_row(1372, u8("stop on scene command"))},
                      {3, add_check_row(1373, u8("stop on commandX"))}};
    list_->on_changed = [this] { notify_parent(); };
    connect(repeat_, &QCheckBox::clicked, this, [this] { notify_parent(); });
    OnInitDialog();
}

void MacroCustomCommands2Page::OnInitDialog()
{
    // Shown again by update_layout when the host's option bit 5 asks for it.
    repeat_->setVisible(false);
    size_for_host();
    // The check boxes stand in the list's right-hand column, each as wide as
    // its text plus the box and 4 dialog units.
    std::vector<QWidget*> stops;
    for (const auto& [bit, box] : stop_controls_) stops.push_back(box);
    list_->arrange_step_column(repeat_, stops);
    update_layout();
}

void MacroCustomCommands2Page::set_parent_is_sequence_panel(bool on)
{
    parent_is_sequence_panel_ = on;
    size_for_host();
}

void MacroCustomCommands2Page::size_for_host()
{
    QWidget* host = parentWidget();
    if (!host) return;
    const bool popup = dynamic_cast<MacroEditPopupPanel*>(host) != nullptr;
    if (popup || parent_is_sequence_panel_) {
        const QFont font = g_picture_registry ? g_picture_registry->message_font : this->font();
        const QSize q = tree_util::get_text_extent(L"Q", this, &font);
        const int height = parent_is_sequence_panel_ ? 20 * static_cast<int>(std::lround(1.5 * q.height())) : 20 * q.height();
        setFixedSize(65 * q.width(), height);
    } else {
        resize(host->size() - QSize(10, 10));
    }
}

void MacroCustomCommands2Page::notify_parent()
{
    if (parent_is_sequence_panel_ && parentWidget())
        QCoreApplication::postEvent(parentWidget(), new page_notice(1175, dialog_id(), 0));
}

QCheckBox* MacroCustomCommands2Page::stop_box(int option_bit) const
{
    const int slot = option_bit >= 3 ? 3 : option_bit;
    for (const auto& [bit, box] : stop_controls_)
        if (bit == slot) return box;
    return nullptr;
}

void MacroCustomCommands2Page::set_option_mask(const macro_options& options)
{
    options_ = options;
    update_layout();
}

void MacroCustomCommands2Page::update_layout()
{
    list_->set_seconds_mode(options_.test(0));
    repeat_->setVisible(options_.test(5));
    offered_ = record_stop_conditions(options_);
    for (const auto& [bit, box] : stop_controls_) box->setVisible(false);
    for (const stop_condition& c : offered_) {
        QCheckBox* box = stop_box(c.option_bit);
        // The two command stops have their captions in the string table.
        const std::wstring caption = c.option_bit == 3   ? page_text(1756, c.caption.c_str())
                                     : c.option_bit == 4 ? page_text(1757, c.caption.c_str())
                                                         : c.caption;
        box->setText(QString::fromStdWString(caption));
        box->setVisible(true);
    }
    // Each box as wide as its text, the box's own height and 4 dialog units.
    const int extra = stop_box(3)->sizeHint().height() + dialog_units_to_pixels_x(this, 4);
    for (QCheckBox* box : {repeat_, stop_box(1), stop_box(2), stop_box(3)})
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(box->text()) + extra);
}

void MacroCustomCommands2Page::load_parameters(const std::vector<uint8_t>& bytes)
{
    update_layout();
    const command_record_list read = decode_command_records(bytes, options_);
    list_->set_commands(read.commands);
    for (size_t at = 0; at + 5 <= bytes.size(); at += 5)
        if (bytes[at] & 0x80) {
            repeat_->setChecked(read.repeat);
            break;
        }
    if (read.has_stop_byte)
        for (const stop_condition& c : offered_) stop_box(c.option_bit)->setChecked(read.stop_byte & c.stop_bit);
    tell_dropped_commands(*this, read.dropped);
}

void MacroCustomCommands2Page::store_parameters(std::vector<uint8_t>& bytes)
{
    uint8_t stop = 0;
    for (const stop_condition& c : offered_)
        if (stop_box(c.option_bit)->isChecked()) stop |= c.stop_bit;
    bytes = encode_command_records(list_->commands(), options_, repeat_->isChecked(), stop);
}

bool MacroCustomCommands2Page::get_command_list_bytes(std::vector<uint8_t>& out) const
{
    const std::vector<macro_command> commands = list_->commands();
    if (commands.empty() || commands.size() > 50) return false;
    macro_options plain = options_;
    for (int bit : {1, 2, 3, 4, 5}) plain.reset(bit);
    const std::vector<uint8_t> records = encode_command_records(commands, plain, false, 0);
    out.insert(out.end(), records.begin(), records.end());
    return true;
}

void MacroCustomCommands2Page::hideEvent(QHideEvent* e)
{
    list_->hide_picker();
    macro_step_page::hideEvent(e);
}

// ---- Type 28 ----

MacroDelayedOffPage::MacroDelayedOffPage(QWidget* parent) : macro_step_page(parent, 28, 456)
{
    set_dialog_size(151, 97);
    level_ = add_edit_row(1410, u8("Unmittelbares Lichtlevel:"), 2698, u8("%"), 2415);
    delay_ = add_edit_row(1411, u8("Ausschaltverzögerung:"), 1565);
    const int delay_row = grid()->rowCount() - 1;
    // The seconds edit and, in seconds mode, the delay pane share one place:
    // both sit on its top-left corner.
    delay_place_ = new QWidget(this);
    auto* place = new QVBoxLayout(delay_place_);
    place->setContentsMargins(0, 0, 0, 0);
    grid()->removeWidget(delay_);
    delay_->setParent(delay_place_);
    place->addWidget(delay_, 0, Qt::AlignLeft | Qt::AlignTop);
    grid()->addWidget(delay_place_, delay_row, 1);
    delay_unit_ = new QLabel(u8("s"), this);
    register_control(2416, delay_unit_);
    grid()->addWidget(delay_unit_, delay_row, 2);
    // The rows 4 dialog units apart; below them the room of the stop check
    // boxes, which are stacked in it by hand (place_stop_boxes).
    grid()->setVerticalSpacing(dialog_units_to_pixels_y(this, 4));
    stop_room_ = new QWidget(this);
    stop_room_->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid()->addItem(new option_room(stop_room_, [this] { place_stop_boxes(); }), grid()->rowCount(), 0, 1, 3);
    stop_scene_ = add_control(1372, new QCheckBox(u8("Bei Szenen Befehl anhalten"), this));
    stop_command_ = add_control(1373, new QCheckBox(u8("Stopp bei commandX"), this));
    // The information icon in the top right corner, its balloon headed by
    // the immediate level.
    const int language = settings().language_id;
    info_ = new enh_text_hint_pic(get_localized_text(40, language), get_localized_text(39, language), 21,
                                  language != 0 ? 1.5f : 2.734383f, this);
    register_control(2977, info_);
    grid()->addWidget(info_, 0, 3, Qt::AlignTop | Qt::AlignRight);
    OnInitDialog();
}

void MacroDelayedOffPage::OnInitDialog()
{
    show_information_icon(*info_);
    update_layout();
}

void MacroDelayedOffPage::set_option_mask(const macro_options& options)
{
    options_ = options;
    update_layout();
}

void MacroDelayedOffPage::update_layout()
{
    const bool codes = options_.test(0);
    delay_->setVisible(!codes);
    delay_unit_->setVisible(!codes);
    if (codes && !delay_pane_) {
        // Made on first need, over the seconds edit's place.
        delay_pane_ = new time_delay_selection_pane(delay_place_, true);
        static_cast<QVBoxLayout*>(delay_place_->layout())->addWidget(delay_pane_, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    if (delay_pane_) delay_pane_->setVisible(codes);
    offered_ = delayed_off_stop_conditions(options_, settings().language_id != 0);
    stop_scene_->setVisible(false);
    stop_command_->setVisible(false);
    for (const stop_condition& c : offered_) {
        QCheckBox* box = c.option_bit == 1 ? stop_scene_ : stop_command_;
        box->setText(QString::fromStdWString(c.caption));
        box->setVisible(true);
    }
    place_stop_boxes();
}

void MacroDelayedOffPage::place_stop_boxes()
{
    // A column below the delay field, each box 4 dialog units below the
    // control before it, as wide as its caption; a hidden box takes no place.
    // The room starts one row gap (4 dialog units) below the delay field.
    const int gap = dialog_units_to_pixels_y(this, 4);
    std::vector<column_entry> entries;
    int widest = 0, high = 0;
    for (QCheckBox* box : {stop_scene_, stop_command_}) {
        if (!box->isVisibleTo(this)) continue;
        box->resize(box->sizeHint());
        widest = std::max(widest, box->width());
        high += (entries.empty() ? 0 : gap) + box->height();
        entries.push_back({0, entries.empty() ? 0 : gap, box->property("dlg_item_id").toInt()});
    }
    stop_room_->setMinimumSize(widest, high);
    const QRect room = stop_room_->geometry();
    layout_control_column(this, entries, QRect(room.left(), room.top(), std::max(0, width() - room.left()), room.height()));
}

void MacroDelayedOffPage::load_parameters(const std::vector<uint8_t>& bytes)
{
    update_layout();
    if (bytes.size() < 2) {
        level_->setText(u8("0"));
        delay_->setText(u8("0"));
        if (delay_pane_) delay_pane_->set_delay_code(0);
        return;
    }
    std::wstring level;
    dali_utilities::DALI::arc_power_to_percent_text(bytes[0], level, false);
    level_->setText(QString::fromStdWString(level));
    if (options_.test(0) && delay_pane_)
        delay_pane_->set_delay_code(bytes[1]);
    else
        delay_->setText(QString::number(bytes[1]));
    if (bytes.size() > 2)
        for (const stop_condition& c : offered_)
            (c.option_bit == 1 ? stop_scene_ : stop_command_)->setChecked(bytes[2] & c.stop_bit);
}

void MacroDelayedOffPage::store_parameters(std::vector<uint8_t>& bytes)
{
    bytes.assign(2, 0);
    const uint8_t level = dali_utilities::DALI::percent_text_to_arc_power(level_->text().toStdWString());
    if (options_.test(0) && delay_pane_) {
        bytes[0] = level;
        uint8_t code = 0;
        delay_pane_->get_delay_code(code);
        bytes[1] = code;
    } else if (int seconds = 0; read_window_int_or_warn(delay_, &seconds, nullptr)) {
        bytes[0] = level;
        bytes[1] = static_cast<uint8_t>(std::clamp(seconds, 0, 255));
    }
    if (has_stop_byte(offered_)) {
        uint8_t stop = 0;
        for (const stop_condition& c : offered_)
            if ((c.option_bit == 1 ? stop_scene_ : stop_command_)->isChecked()) stop |= c.stop_bit;
        bytes.push_back(stop);
    }
}
