/*
 * Keeps an editable list of bus commands for a macro step. The commands live in data_, which is
 * bound to the list control; the buttons act on the selected rows of it. Inserting and changing go
 * through a picker window that stays open beside the list and answers later: its notices arrive in
 * event(), which either adds the commands or hands them to apply_change(). While a change is under
 * way, modify_mode_ and modified_row_ name the row being edited, so deleting and moving rows must
 * keep that row number right. User edits end in changed(), loading a step or a file does not.
 */
#include "configurator/pages/macros/macro_command_list.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "configurator/pages/shared/command_picker.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/layout.h"

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// A kind outside the three storable ones is refused whatever the mask says. With mask 5, kinds 2
// and 6 pass and kind 3 does not.
bool kind_accepted(int kind, uint32_t mask)
{
    switch (kind) {
    case macro_command_kind::dali16: return mask & 1;
    case macro_command_kind::korrel25: return mask & 2;
    case macro_command_kind::dali24: return mask & 4;
    default: return false;
    }
}

}  // namespace

macro_command_list::macro_command_list(QWidget* parent, bool with_delay) : QWidget(parent), with_delay_(with_delay)
{
    auto* outer = outer_ = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* left = left_ = new QVBoxLayout;
    auto* caption = new QLabel(u8("DALI Befehle:"), this);
    caption->setProperty("dlg_item_id", 1264);
    left->addWidget(caption);
    rows_ = new HighlightedListCtrl(this);
    left->addWidget(rows_, 1);
    outer->addLayout(left, 1);

    auto* column = column_ = new QVBoxLayout;
    open_ = new QPushButton(u8("Öffnen…"), this);
    save_ = new QPushButton(u8("Speichern…"), this);
    insert_ = new QPushButton(u8("Einfügen…"), this);
    change_ = new QPushButton(u8("Ändern…"), this);
    delete_ = new QPushButton(u8("Löschen"), this);
    up_ = new QPushButton(u8("Hinauf"), this);
    down_ = new QPushButton(u8("Hinunter"), this);
    for (const auto& [button, id] : {std::pair{open_, 1207}, std::pair{save_, 1263}, std::pair{insert_, 1011},
                                     std::pair{change_, 1017}, std::pair{delete_, 1012}, std::pair{up_, 1483},
                                     std::pair{down_, 1484}})
        button->setProperty("dlg_item_id", id);
    column->addWidget(open_);
    column->addWidget(save_);
    column->addSpacing(8);
    column->addWidget(insert_);
    column->addWidget(change_);
    column->addWidget(delete_);
    column->addSpacing(8);
    column->addWidget(up_);
    column->addWidget(down_);
    column->addStretch(1);
    outer->addLayout(column);

    connect(open_, &QPushButton::clicked, this, [this] { open_file(); });
    connect(save_, &QPushButton::clicked, this, [this] { save_file(); });
    connect(insert_, &QPushButton::clicked, this, [this] { insert_commands(); });
    connect(change_, &QPushButton::clicked, this, [this] { change_command(); });
    connect(delete_, &QPushButton::clicked, this, [this] { remove_selected(); });
    connect(up_, &QPushButton::clicked, this, [this] { move_selected_up(); });
    connect(down_, &QPushButton::clicked, this, [this] { move_selected_down(); });
    connect(rows_, &QAbstractItemView::doubleClicked, this, [this] { change_command(); });
    // Comes last: it binds the list and then calls update_buttons(), which uses the list and the
    // delete, change and move buttons, so all of them must exist by now.
    set_with_delay(with_delay);
}

macro_command_list::~macro_command_list() = default;

// Can be called again with other widgets: the column is emptied first, including the nested row
// that holds the two move buttons after an earlier call.
void macro_command_list::arrange_step_column(QWidget* first, const std::vector<QWidget*>& bottom)
{
    // Empty the column (its widgets stay), then stack it anew.
    while (QLayoutItem* item = column_->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so the buttons survive and can be added
        // again below.
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* sub = inner->takeAt(0)) delete sub;
        }
        delete item;
    }
    const auto du_x = [this](int u) { return dialog_units_to_pixels_x(this, u); };
    const auto du_y = [this](int u) { return dialog_units_to_pixels_y(this, u); };
    column_->setSpacing(0);
    column_->addWidget(open_);
    column_->addSpacing(du_y(1));
    column_->addWidget(save_);
    column_->addSpacing(du_y(5));
    column_->addWidget(insert_);
    column_->addSpacing(du_y(1));
    column_->addWidget(change_);
    column_->addSpacing(du_y(1));
    column_->addWidget(delete_);
    column_->addSpacing(du_y(5));
    auto* pair = new QHBoxLayout;
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(du_x(1));
    pair->addWidget(up_, 0, Qt::AlignLeft);
    pair->addStretch(1);
    pair->addWidget(down_, 0, Qt::AlignRight);
    column_->addLayout(pair);
    // Without a first widget its gap of 10 units is left out too, and the stretch follows the move
    // buttons directly.
    if (first) {
        column_->addSpacing(du_y(10));
        column_->addWidget(first, 0, Qt::AlignLeft);
    }
    column_->addStretch(1);
    for (size_t i = 0; i < bottom.size(); ++i) {
        if (i) column_->addSpacing(du_y(5));
        column_->addWidget(bottom[i], 0, Qt::AlignLeft);
    }
}

void macro_command_list::set_gaps(int pixels)
{
    left_->setSpacing(pixels);
    left_->setContentsMargins(0, 0, 0, pixels);
    outer_->setSpacing(pixels);
}

void macro_command_list::set_with_delay(bool with_delay)
{
    with_delay_ = with_delay;
    data_.bind_list(rows_, with_delay);
    // The model's selection model is new after a rebind: follow that one
    // alone (a unique connection takes no lambda, it would not connect).
    disconnect(selection_watch_);
    // The connection is kept so that the next rebind can cut it. On the first call there is none
    // yet, and disconnecting an empty connection does nothing.
    selection_watch_ =
        connect(rows_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { update_buttons(); });
    update_buttons();
}

void macro_command_list::set_commands(const std::vector<macro_command>& commands)
{
    data_.clear(true);
    for (const macro_command& c : commands)
        data_.insert_command(BusCommand{static_cast<uint16_t>(c.kind), c.frame, 0, c.delay_ms}, -1);
    update_buttons();
}

// Only kind, frame and delay come back; the third value of a BusCommand, which set_commands()
// fills with 0, has no place in a macro_command.
std::vector<macro_command> macro_command_list::commands() const
{
    std::vector<macro_command> out;
    out.reserve(data_.commands().size());
    for (const BusCommand& c : data_.commands()) out.push_back(macro_command{c.kind, c.frame, c.delay_ms});
    return out;
}

// The row operations below rely on ascending order: they take front() as the topmost and back() as
// the lowest selected row.
std::vector<int> macro_command_list::selected_rows() const { return data_.selected_rows(); }

void macro_command_list::select_rows(const std::vector<int>& rows)
{
    data_.select_rows(rows);
    // Called directly because the selection signal stays silent when the same rows are selected
    // again, while the edge checks also depend on the list's length.
    update_buttons();
}

// The picker is built on first use and kept. It takes the accepted kinds only at that moment, so
// they have to be set before the first insert or change; seconds mode and the delay entry are
// brought up to date on every call.
void macro_command_list::prepare_picker()
{
    if (!picker_) {
        picker_ = new CCmdPicker(this);
        picker_->create(this);
        picker_->set_accepted_kinds(accepted_kinds_);
    }
    picker_->set_seconds_mode(seconds_mode_);
    picker_->delay_entry()->setEnabled(with_delay_);
}

void macro_command_list::insert_commands()
{
    // Ends a change in progress, so a change notice that still arrives is swallowed by event()
    // without touching the list.
    modify_mode_ = false;
    prepare_picker();
    picker_->set_insert_mode(true);
    picker_->show();
    picker_->raise();
    picker_->activateWindow();
    picker_->frame_entry()->setFocus();
}

// Returns true once the picker is shown, not once something was changed: the result comes later
// through event(). With no row or several rows selected nothing happens, and a change already in
// progress goes on.
bool macro_command_list::change_command()
{
    const std::vector<int> rows = selected_rows();
    if (rows.size() != 1) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    prepare_picker();
    modify_mode_ = true;
    modified_row_ = rows.front();
    const auto [count, first] = data_.get_row_group(modified_row_);
    const std::vector<BusCommand>& all = data_.commands();
    // A copy of the whole group the row belongs to, rows first to first + count - 1; the command
    // itself is the last of them.
    std::vector<BusCommand> group(all.begin() + first, all.begin() + first + count);
    // Only a 16-bit command has a prefix of its own.
    if (group.back().kind == macro_command_kind::dali16)
        picker_->edit_command_group(group);
    else
        picker_->edit_command(group.back());
    picker_->show();
    picker_->raise();
    picker_->activateWindow();
    QApplication::restoreOverrideCursor();
    return true;
}

bool macro_command_list::event(QEvent* e)
{
    if (auto* n = dynamic_cast<bus_command_notice*>(e)) {
        if (n->message == picker_insert_message) {
            for (const BusCommand& c : n->commands) data_.insert_command(c, -1);
            update_buttons();
            changed();
        } else if (n->message == picker_change_message && modify_mode_) {
            apply_change(n->commands);
        }
        // Every picker notice counts as handled, also a change notice outside modify mode.
        return true;
    }
    return QWidget::event(e);
}

// Replaces the edited command's group by the new one, which may be longer or shorter. Modify mode
// stays on, so the picker can send another change for the same row.
void macro_command_list::apply_change(const std::vector<BusCommand>& replacing)
{
    if (replacing.empty() || modified_row_ < 0 || modified_row_ >= static_cast<int>(data_.commands().size())) return;
    // Looked up again rather than remembered from change_command(), since rows may have been moved
    // or deleted while the picker was open.
    const auto [n, first] = data_.get_row_group(modified_row_);
    const int m = static_cast<int>(replacing.size());
    int at = first;
    // Surplus rows go first, each time at the same index because the rest shifts up. With a group
    // of 3 at row 4 and 1 replacement, row 4 is removed twice and then replaced. With 1 row and 2
    // replacements, row 4 is replaced and the second is inserted at 5.
    if (n > m)
        for (int k = 0; k < n - m; ++k) data_.remove_command(first);
    for (int k = 0; k < m; ++k) {
        if (k < n)
            data_.replace_command(replacing[k], at + k);
        else
            data_.insert_command(replacing[k], at + k);
    }
    // The modified row designates the changed command: the group's last.
    modified_row_ = first + m - 1;
    data_.refresh_list();
    select_rows({modified_row_});
    changed();
}

void macro_command_list::remove_selected()
{
    const std::vector<int> rows = selected_rows();
    if (rows.empty()) return;
    // From the bottom up, so that the row numbers still to be removed stay valid.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) data_.remove_command(*r);
    if (modify_mode_) {
        // If the edited row itself is gone, the picker has nothing left to change and is closed.
        if (std::find(rows.begin(), rows.end(), modified_row_) != rows.end()) {
            modify_mode_ = false;
            if (picker_) picker_->hide();
        } else {
            // The edited row slides up by the number of rows removed above it: with rows 1 and 3
            // deleted, row 5 becomes 3.
            modified_row_ -= static_cast<int>(std::count_if(rows.begin(), rows.end(), [this](int r) { return r < modified_row_; }));
        }
    }
    update_buttons();
    changed();
}

void macro_command_list::move_selected_up()
{
    std::vector<int> rows = selected_rows();
    // A selection that touches the top does not move at all, not even its lower rows.
    if (rows.empty() || rows.front() == 0) return;
    const int block = static_cast<int>(rows.size());
    const bool contiguous = rows.back() - rows.front() + 1 == block;
    if (modify_mode_ && contiguous) {
        if (modified_row_ >= rows.front() && modified_row_ <= rows.back())
            --modified_row_;
        else if (modified_row_ == rows.front() - 1)
            modified_row_ += block;
    }
    // Top row first, so each row moves into the place the one before it has left and the block
    // keeps its order.
    for (int& r : rows) {
        data_.move_up(r);
        --r;
    }
    select_rows(rows);
    changed();
}

void macro_command_list::move_selected_down()
{
    std::vector<int> rows = selected_rows();
    if (rows.empty() || rows.back() + 1 >= static_cast<int>(data_.commands().size())) return;
    const int block = static_cast<int>(rows.size());
    const bool contiguous = rows.back() - rows.front() + 1 == block;
    if (modify_mode_ && contiguous) {
        if (modified_row_ >= rows.front() && modified_row_ <= rows.back())
            ++modified_row_;
        else if (modified_row_ == rows.back() + 1)
            modified_row_ -= block;
    }
    // Bottom row first, for the same reason moving up starts at the top. The numbers stay
    // ascending for select_rows().
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        data_.move_down(*r);
        ++*r;
    }
    select_rows(rows);
    changed();
}

bool macro_command_list::open_file()
{
    if (!data_.open_file(this)) return false;
    // A step holds only the kinds its device runs; the user is told what
    // the file held beyond them: dropped without a word, commands of the
    // file would be missing from the step once it is written, and nobody
    // would know.
    const std::vector<BusCommand>& read = data_.commands();
    int left_out = 0;
    // Backwards, because `read` refers to the live list and each removal shifts the rows behind
    // it.
    for (int i = static_cast<int>(read.size()) - 1; i >= 0; --i)
        if (!kind_accepted(read[i].kind, accepted_kinds_)) {
            data_.remove_command(i);
            ++left_out;
        }
    if (left_out > 0 && data_.show_message)
        data_.show_message(left_out == 1 ? std::wstring(L"1 command of the file is of a kind this step cannot hold: it "
                                                        L"was left out.")
                                         : std::to_wstring(left_out) +
                                               L" commands of the file are of a kind this step cannot hold: they "
                                               L"were left out.");
    if (seconds_mode_) {
        for (int i = 0; i < static_cast<int>(data_.commands().size()); ++i) {
            BusCommand c = data_.commands()[i];
            // Rounds down to whole seconds and then to a step the delay code can hold: 17900 ms
            // gives 17 s, which is stored as 15 s, so 15000 ms. The list thus shows the delay the
            // step will really keep.
            c.delay_ms = macro_delay_code_to_seconds(seconds_to_macro_delay_code(c.delay_ms / 1000)) * 1000;
            data_.replace_command(c, i);
        }
        data_.refresh_list();
    }
    // The edited row belonged to the list before the file was opened, so the change is given up
    // and the picker closed.
    modify_mode_ = false;
    if (picker_) picker_->hide();
    update_buttons();
    return true;
}

bool macro_command_list::save_file() { return data_.save_file(this); }

void macro_command_list::hide_picker()
{
    if (picker_) picker_->hide();
}

void macro_command_list::update_buttons()
{
    const std::vector<int> rows = selected_rows();
    // Moves need a block without gaps.
    const bool contiguous = !rows.empty() && rows.back() - rows.front() + 1 == static_cast<int>(rows.size());
    delete_->setEnabled(!rows.empty());
    change_->setEnabled(rows.size() == 1);
    up_->setEnabled(contiguous && rows.front() != 0);
    down_->setEnabled(contiguous && rows.back() + 1 != static_cast<int>(data_.commands().size()));
}

void macro_command_list::changed()
{
    // Calling an empty std::function would throw, so a list without a listener is left quiet.
    if (on_changed) on_changed();
}
