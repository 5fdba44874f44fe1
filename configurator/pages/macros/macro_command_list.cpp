#include "configurator/pages/macros/macro_command_list.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/catalogue/macro_texts.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/sending/device_send.h"

std::wstring macro_command_text(int kind, uint32_t frame, int delay_ms)
{
    std::wstring command, address;
    switch (kind) {
    case macro_command_kind::dali16:
        dali_utilities::DALI::dali16_frame_text(static_cast<uint16_t>(frame), command, address, 0);
        break;
    case macro_command_kind::dali24: dali_utilities::DALI::dali24_frame_text(frame, command, address); break;
    case macro_command_kind::korrel25: dali_utilities::DALI::korrel_frame_text(frame, command, address); break;
    default: return {};
    }
    std::wstring text = address.empty() ? command : address + L": " + command;
    if (delay_ms > 0) text += L", " + format_duration_short(delay_ms);
    return text;
}

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

QString frame_hex(const macro_command& c)
{
    return c.kind == macro_command_kind::dali16 ? QString::asprintf("%04X", c.frame & 0xFFFF)
                                                : QString::asprintf("%06X", c.frame & 0xFFFFFF);
}

}  // namespace

macro_command_list::macro_command_list(QWidget* parent, bool with_delay) : QWidget(parent), with_delay_(with_delay)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new QLabel(u8("DALI Befehle:"), this));
    rows_ = new QTreeWidget(this);
    rows_->setColumnCount(4);
    rows_->setHeaderLabels({u8("Typ"), u8("Rahmen"), u8("Befehl"), u8("Verzögerung")});
    rows_->setRootIsDecorated(false);
    rows_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    outer->addWidget(rows_, 1);

    auto* entry = new QHBoxLayout;
    kind_ = new QComboBox(this);
    kind_->addItem(u8("DALI 16 bit"), macro_command_kind::dali16);
    kind_->addItem(u8("DALI-2 24 bit"), macro_command_kind::dali24);
    kind_->addItem(u8("Korrel 25 bit"), macro_command_kind::korrel25);
    frame_ = new QLineEdit(this);
    frame_->setPlaceholderText(u8("FF05"));
    delay_ = new QLineEdit(this);
    delay_->setPlaceholderText(u8("ms"));
    insert_ = new QPushButton(u8("Einfügen…"), this);
    change_ = new QPushButton(u8("Ändern…"), this);
    entry->addWidget(kind_);
    entry->addWidget(frame_, 1);
    entry->addWidget(delay_);
    entry->addWidget(insert_);
    entry->addWidget(change_);
    outer->addLayout(entry);

    auto* buttons = new QHBoxLayout;
    delete_ = new QPushButton(u8("Löschen"), this);
    up_ = new QPushButton(u8("Hinauf"), this);
    down_ = new QPushButton(u8("Hinunter"), this);
    buttons->addWidget(delete_);
    buttons->addWidget(up_);
    buttons->addWidget(down_);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    connect(insert_, &QPushButton::clicked, this, [this] { add_entered_command(); });
    connect(frame_, &QLineEdit::returnPressed, this, [this] { add_entered_command(); });
    connect(delete_, &QPushButton::clicked, this, [this] { remove_selected(); });
    connect(up_, &QPushButton::clicked, this, [this] { move_selected_up(); });
    connect(down_, &QPushButton::clicked, this, [this] { move_selected_down(); });
    connect(change_, &QPushButton::clicked, this, [this] { change_selected_command(); });
    connect(rows_, &QTreeWidget::itemSelectionChanged, this, [this] {
        update_buttons();
        if (const std::vector<int> rows = selected_rows(); rows.size() == 1) show_in_entry_line(commands_[rows.front()]);
    });
    set_with_delay(with_delay);
    update_buttons();
}

void macro_command_list::set_with_delay(bool with_delay)
{
    with_delay_ = with_delay;
    delay_->setVisible(with_delay);
    rows_->setColumnHidden(3, !with_delay);
}

void macro_command_list::set_commands(std::vector<macro_command> commands)
{
    commands_ = std::move(commands);
    show_rows();
}

void macro_command_list::show_rows()
{
    rows_->clear();
    for (const macro_command& c : commands_) {
        auto* item = new QTreeWidgetItem(rows_);
        item->setText(0, c.kind == macro_command_kind::dali16   ? u8("16")
                         : c.kind == macro_command_kind::dali24 ? u8("24")
                                                                : u8("25"));
        item->setText(1, frame_hex(c));
        item->setText(2, QString::fromStdWString(macro_command_text(c.kind, c.frame, 0)));
        item->setText(3, QString::number(c.delay_ms) + u8(" ms"));
    }
    update_buttons();
}

std::optional<macro_command> macro_command_list::entered_command() const
{
    const int kind = kind_->currentData().toInt();
    bool ok = false;
    const uint32_t frame = frame_->text().trimmed().toUInt(&ok, 16);
    const uint32_t limit = kind == macro_command_kind::dali16 ? 0xFFFF : 0xFFFFFF;
    if (!ok || frame > limit) return std::nullopt;
    int delay_ms = 0;
    if (with_delay_ && !delay_->text().trimmed().isEmpty()) {
        const std::optional<int32_t> d = parse_wstring_int(delay_->text().trimmed().toStdWString());
        if (!d || *d < 0) return std::nullopt;
        delay_ms = *d;
    }
    return macro_command{kind, frame, delay_ms};
}

void macro_command_list::show_in_entry_line(const macro_command& c)
{
    kind_->setCurrentIndex(kind_->findData(c.kind));
    frame_->setText(frame_hex(c));
    delay_->setText(QString::number(c.delay_ms));
}

bool macro_command_list::add_entered_command()
{
    const std::optional<macro_command> c = entered_command();
    if (!c) return false;
    append(*c);
    return true;
}

bool macro_command_list::change_selected_command()
{
    const std::vector<int> rows = selected_rows();
    const std::optional<macro_command> c = entered_command();
    if (rows.size() != 1 || !c) return false;
    commands_[rows.front()] = *c;
    show_rows();
    select_rows(rows);
    changed();
    return true;
}

void macro_command_list::append(const macro_command& command)
{
    commands_.push_back(command);
    show_rows();
    changed();
}

std::vector<int> macro_command_list::selected_rows() const
{
    std::vector<int> rows;
    for (int n = 0; n < rows_->topLevelItemCount(); ++n)
        if (rows_->topLevelItem(n)->isSelected()) rows.push_back(n);
    return rows;
}

void macro_command_list::select_rows(const std::vector<int>& rows)
{
    rows_->clearSelection();
    for (int r : rows)
        if (QTreeWidgetItem* item = rows_->topLevelItem(r)) item->setSelected(true);
    update_buttons();
}

void macro_command_list::remove_selected()
{
    std::vector<int> rows = selected_rows();
    if (rows.empty()) return;
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) commands_.erase(commands_.begin() + *r);
    show_rows();
    changed();
}

void macro_command_list::move_selected_up()
{
    std::vector<int> rows = selected_rows();
    if (rows.empty() || rows.front() == 0) return;
    for (int& r : rows) {
        std::swap(commands_[r - 1], commands_[r]);
        --r;
    }
    show_rows();
    select_rows(rows);
    changed();
}

void macro_command_list::move_selected_down()
{
    std::vector<int> rows = selected_rows();
    if (rows.empty() || rows.back() + 1 >= static_cast<int>(commands_.size())) return;
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        std::swap(commands_[*r + 1], commands_[*r]);
        ++*r;
    }
    show_rows();
    select_rows(rows);
    changed();
}

void macro_command_list::update_buttons()
{
    const std::vector<int> rows = selected_rows();
    // Moves need a block without gaps.
    const bool contiguous = !rows.empty() && rows.back() - rows.front() + 1 == static_cast<int>(rows.size());
    delete_->setEnabled(!rows.empty());
    change_->setEnabled(rows.size() == 1);
    up_->setEnabled(contiguous && rows.front() != 0);
    down_->setEnabled(contiguous && rows.back() + 1 != rows_->topLevelItemCount());
}

void macro_command_list::changed()
{
    if (on_changed) on_changed();
}
