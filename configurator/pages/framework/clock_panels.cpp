#include "configurator/pages/framework/clock_panels.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/window_notice.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/clock_panel_banks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/clock_dates.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/rtc_coordinates_adapter.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/rtc_gear_io.h"
#include "configurator/io/control/rtc_gear_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"

using namespace clock_panel_detail;

namespace {

// Time kinds of the entry editor: item data, caption, time reference,
// "before" bit.
struct time_kind_row {
    int data;
    int text_id;
    const wchar_t* caption;
    uint8_t reference;
    bool before;
};
constexpr std::array<time_kind_row, 5> time_kinds{{
    {0, 1050, L"Uhrzeit", 0, false},
    {1, 1051, L"Vor Sonnenaufgang", 1, true},
    {2, 1052, L"Nach Sonnenaufgang", 1, false},
    {3, 1053, L"Vor Sonnenuntergang", 2, true},
    {4, 1054, L"Nach Sonnenuntergang", 2, false},
}};

// Commands the entry editor offers: direct arc power (999) with a level,
// then the plain commands by number.
constexpr int direct_arc_power = 999;
constexpr std::array<int, 21> entry_commands{direct_arc_power, 0, 5, 6, 10, 16, 17, 18, 19, 20, 21,
                                             22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// Destination kinds of the clock's list (item data 0..3) and the address
// kind the frame encoder takes for each.
constexpr std::array<int, 4> destination_address_kinds{dali_address_kind::broadcast,
                                                       dali_address_kind::broadcast_unaddressed,
                                                       dali_address_kind::group, dali_address_kind::short_address};

const std::array<const wchar_t*, 7> day_names{L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa", L"So"};

void select_by_data(QComboBox* combo, int data)
{
    combo->setCurrentIndex(combo->findData(data));
}

}  // namespace

// ---- the entry and the bank

bool post_to_rtc_page(QWidget* window, int message, intptr_t wparam, intptr_t lparam)
{
    if (!window) return false;
    for (QWidget* p = window->parentWidget(); p; p = p->parentWidget()) {
        if (p->objectName() != QLatin1String(rtc_page_object_name)) continue;
        QCoreApplication::postEvent(p, new window_notice(message, wparam, lparam));
        return true;
    }
    return false;
}

bool post_to_parent_window(QWidget* window, int message, intptr_t wparam, intptr_t lparam)
{
    QWidget* parent = window ? window->parentWidget() : nullptr;
    if (!parent) return false;
    QCoreApplication::postEvent(parent, new window_notice(message, wparam, lparam));
    return true;
}

std::wstring rtc_schedule_entry::address_text() const
{
    const uint8_t a = bytes[4];
    if (!(a & 0x80)) return L"A" + std::to_wstring(a >> 1);
    if (a <= 0x9F) return L"G" + std::to_wstring((a >> 1) & 0x0F);
    if (a == 0xFE || a == 0xFF) return page_text(1716, L"Alle");
    if (a == 0xFC || a == 0xFD) return page_text(1717, L"Alle(NA)");
    return {};
}

std::wstring rtc_schedule_entry::days_text() const
{
    std::wstring out;
    for (int day = 0; day < 7; ++day) {
        if (!(bytes[1] & (1u << day))) continue;
        if (!out.empty()) out += L",";
        out += page_text(639 + day, day_names[day]);
    }
    return out;
}

std::wstring rtc_schedule_entry::time_text() const
{
    const int hour = bytes[2] & 0x1F, minute = bytes[3] & 0x3F;
    const int reference = time_reference();
    if (reference == 1 || reference == 2) {
        const bool before = bytes[2] & 0x80;
        const time_kind_row& k = time_kinds[reference == 1 ? (before ? 1 : 2) : (before ? 3 : 4)];
        return std::to_wstring(hour * 60 + minute) + L" min " + page_text(k.text_id, k.caption);
    }
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%02d:%02d", hour, minute);
    return buffer;
}

std::wstring rtc_schedule_entry::command_text() const
{
    const uint8_t a = bytes[4], d = bytes[5];
    int command = -1;
    if ((a & 0x80) && a >= 0xA0 && a <= 0xFB) {
        command = (a & 1) && ((a & 0xE0) == 0xA0 || (a & 0xE0) == 0xC0) ? (a - 161) / 2 + 256 : 0;
    } else if (a & 1) {
        command = d;
    } else {
        if (d == 255) return L"DAP MASK";
        const double percent = dali_utilities::DALI::arc_power_to_percent(d);
        wchar_t buffer[32];
        std::swprintf(buffer, 32, percent < 2.0 ? L"DAP %.3f%%" : L"DAP %.2f%%", percent);
        return buffer;
    }
    std::wstring name;
    dali_utilities::DALI::get_command_name(command, name);
    if (!name.empty()) return name;
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%02x%02x", a, d);
    return buffer;
}

namespace rtc_scheduler {

unsigned capacity(const base_memory_bank& bank) { return rtc_job_count(bank); }

std::optional<rtc_schedule_entry> get_entry(const base_memory_bank& bank, unsigned index)
{
    if (index >= capacity(bank)) return std::nullopt;
    // The clock's one reading of a slot: six zero bytes (an empty slot) for
    // one the image does not hold whole, 00:00 for an hour or minute past
    // the day's.
    rtc_schedule_entry e;
    e.bytes = DALIRTC_SchedulerBank::get_entry(bank, index);
    return e;
}

std::vector<rtc_schedule_entry> get_entries(const base_memory_bank& bank)
{
    std::vector<rtc_schedule_entry> out;
    for (unsigned i = 0; i < capacity(bank); ++i) out.push_back(*get_entry(bank, i));
    return out;
}

void set_entries(base_memory_bank& bank, const std::vector<rtc_schedule_entry>& entries)
{
    for (unsigned i = 0; i < capacity(bank); ++i)
        DALIRTC_SchedulerBank::set_entry(bank, i, i < entries.size() ? entries[i].bytes : rtc_schedule_entry{}.bytes);
}

}  // namespace rtc_scheduler

// ---- 60: the schedule list

dali_rtc_schedules_list_panel::dali_rtc_schedules_list_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    OnInitDialog();
}

void dali_rtc_schedules_list_panel::OnInitDialog()
{
    setObjectName("dali_rtc_schedules_list_panel");
    // Its dialog template and that template's size; the modular layout
    // places it.
    apply_dialog_template(this, {clock_panel_resource::schedules_list, 392, 190});
    auto* column = new QVBoxLayout(this);
    // The list as wide as the panel; "Hinzufügen…" 5 units from the left
    // and 4 from the top, "Löschen" 4 units after it. A layout's margins and
    // spacing give the row the places layout_control_rows would, and keep
    // them when the panel is resized.
    column->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 4), 0, 0);
    buttons->setSpacing(dialog_units_to_pixels_x(this, 4));
    add_ = new QPushButton(QString::fromUtf8("Hinzufügen…"), this);
    add_->setProperty("dlg_item_id", 1669);
    delete_ = new QPushButton(QString::fromUtf8("Löschen"), this);
    delete_->setProperty("dlg_item_id", 1670);
    // The template's "Bearbeiten…" is there, hidden, and never used.
    auto* edit = new QPushButton(QString::fromUtf8("Bearbeiten…"), this);
    edit->setProperty("dlg_item_id", 2134);
    edit->hide();
    buttons->addWidget(add_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The program's list control in report form: whole rows selected, the
    // selection still drawn while another control has the focus.
    list_ = new HighlightedListCtrl(this);
    list_->setObjectName("rtc_schedule_list");
    list_->setProperty("dlg_item_id", 1659);
    rows_ = new QStandardItemModel(0, 6, list_);
    const std::array<std::pair<int, const wchar_t*>, 6> titles{
        {{1440, L"N"}, {1441, L"Akt"}, {1442, L"Aktive Tage"}, {1443, L"Uhrzeit"}, {1444, L"Befehl"}, {1445, L"Adresse"}}};
    for (int c = 0; c < 6; ++c) {
        auto* header = new QStandardItem(text_of(titles[c].first, titles[c].second));
        // The number and the active mark stand centred, the texts left.
        header->setTextAlignment(c < 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        rows_->setHorizontalHeaderItem(c, header);
    }
    list_->setModel(rows_);
    list_->header()->setStretchLastSection(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fit_columns();
    column->addWidget(list_, 1);
    delete_->setEnabled(false);
    connect(add_, &QPushButton::clicked, this, [this] { add_entry(); });
    connect(delete_, &QPushButton::clicked, this, [this] { delete_selected(); });
    // One change can carry both a row's loss and another's gain (a click on
    // another row): the loss is handled first, so the gain decides.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) { selection_changed(!selected.isEmpty()); });
    list_->installEventFilter(this);
    // The whole of the host's room (width code 12), the list with it.
    keep_panel_fitted_to_host(*this, 12);
}

void dali_rtc_schedules_list_panel::fit_columns()
{
    // Column widths as parts of the list's width (the panel's), rounded to
    // the nearest pixel.
    const std::array<double, 6> shares{0.05, 0.06, 0.25, 0.14, 0.30, 0.19};
    for (int c = 0; c < 6; ++c) list_->setColumnWidth(c, static_cast<int>(std::lround(shares[c] * list_->width())));
}

bool dali_rtc_schedules_list_panel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::Resize) fit_columns();
    return default_panel::eventFilter(watched, event);
}

void dali_rtc_schedules_list_panel::show_entry_row(int row, const rtc_schedule_entry& entry)
{
    if (row >= rows_->rowCount()) {
        row = rows_->rowCount();
        rows_->insertRow(row);
        auto* number = new QStandardItem(QString::number(row + 1));
        number->setTextAlignment(Qt::AlignCenter);
        rows_->setItem(row, 0, number);
    }
    const std::array<std::wstring, 5> texts{entry.is_active() ? std::wstring(1, L'\u25CF') : std::wstring(),
                                            entry.days_text(), entry.time_text(), entry.command_text(),
                                            entry.address_text()};
    for (int c = 0; c < 5; ++c) {
        const QString text = QString::fromStdWString(texts[c]);
        if (QStandardItem* item = rows_->item(row, c + 1)) {
            item->setText(text);
        } else {
            auto* made = new QStandardItem(text);
            if (c == 0) made->setTextAlignment(Qt::AlignCenter);
            rows_->setItem(row, c + 1, made);
        }
    }
}

std::vector<int> dali_rtc_schedules_list_panel::selected_rows() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void dali_rtc_schedules_list_panel::select_row(int row)
{
    const QModelIndex first = rows_->index(row, 0);
    if (!first.isValid()) return;
    list_->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

void dali_rtc_schedules_list_panel::load_from_settings(int)
{
    const QSignalBlocker quiet(list_->selectionModel());
    rows_->setRowCount(0);
    entries_.clear();
    unsigned capacity = 0;
    if (DALIRTC_DeviceSettings_2* settings = rtc_settings_of(*this)) {
        scheduler_edit bank(rtc_gear::scheduler_bank, settings, rtc_class);
        if (base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr) {
            capacity = rtc_scheduler::capacity(*b);
            for (const rtc_schedule_entry& e : rtc_scheduler::get_entries(*b))
                if (e.is_in_use()) entries_.push_back(e);
            // The bank keeps its entries packed from slot 0.
            rtc_scheduler::set_entries(*b, entries_);
        }
    }
    for (size_t i = 0; i < entries_.size(); ++i) show_entry_row(static_cast<int>(i), entries_[i]);
    add_->setEnabled(entries_.size() < capacity);
    delete_->setEnabled(false);
}

dali_rtc_schedule_entry_panel* dali_rtc_schedules_list_panel::editor() const
{
    // The clock page keeps its panels by id; the editor is looked up, never
    // created from here.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        auto* modular = dynamic_cast<base_modular_device_panel*>(p);
        if (!modular) continue;
        const auto it = modular->created().find(dali_rtc_schedule_entry_panel::panel_id);
        return it == modular->created().end() ? nullptr : dynamic_cast<dali_rtc_schedule_entry_panel*>(it->second.get());
    }
    return nullptr;
}

void dali_rtc_schedules_list_panel::selection_changed(bool gained)
{
    // A row that became selected offers "Löschen" and shows the one selected
    // row in the editor (none when several are); a row that lost its
    // selection turns "Löschen" off and empties the editor, also while other
    // rows stay selected.
    const std::vector<int> rows = selected_rows();
    const int shown = gained && rows.size() == 1 ? rows[0] : -1;
    delete_->setEnabled(gained && !rows.empty());
    // The clock page shows the one selected row in its editor; a host that
    // is not the clock page has the editor told here.
    if (post_to_rtc_page(this, page_message::modified, clock_panel_resource::schedules_list, shown)) return;
    if (dali_rtc_schedule_entry_panel* e = editor())
        e->load_entry(shown >= 0 ? std::optional<uint8_t>(static_cast<uint8_t>(shown & 0xFF)) : std::nullopt);
}

bool dali_rtc_schedules_list_panel::add_entry()
{
    DALIRTC_DeviceSettings_2* settings = rtc_settings_of(*this);
    if (!settings) return false;
    unsigned capacity = 0;
    {
        // The bank is taken once: the capacity and the rewrite use the same
        // image, so there is no second access that could find the bank gone.
        // Should the settings lose it before the commit, the commit leaves
        // them as they are; an exception out of a button's handler would end
        // the program and cost the user's unsaved work.
        scheduler_edit bank(rtc_gear::scheduler_bank, settings, rtc_class);
        base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
        if (!b) return false;
        capacity = rtc_scheduler::capacity(*b);
        if (entries_.size() >= capacity) return false;
        entries_.push_back(rtc_schedule_entry{new_rtc_schedule_entry});
        rtc_scheduler::set_entries(*b, entries_);
    }
    const int last = static_cast<int>(entries_.size()) - 1;
    show_entry_row(last, entries_.back());
    add_->setEnabled(entries_.size() < capacity);
    // The editor shows the new entry through the selection it gets.
    list_->clearSelection();
    select_row(last);
    notify_modified();
    return true;
}

bool dali_rtc_schedules_list_panel::delete_selected()
{
    const std::vector<int> rows = selected_rows();
    DALIRTC_DeviceSettings_2* settings = rtc_settings_of(*this);
    if (rows.empty() || !settings) return false;
    {
        // The bank is taken once, as for an add.
        scheduler_edit bank(rtc_gear::scheduler_bank, settings, rtc_class);
        base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
        if (!b) return false;
        for (int r : rows)
            if (r < static_cast<int>(entries_.size())) entries_[r].bytes[0] &= ~rtc_schedule_entry::in_use;
        std::erase_if(entries_, [](const rtc_schedule_entry& e) { return !e.is_in_use(); });
        rtc_scheduler::set_entries(*b, entries_);
    }
    {
        const QSignalBlocker quiet(list_->selectionModel());
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) rows_->removeRow(*it);
    }
    // The selected rows are gone: nothing is selected any more.
    selection_changed(false);
    notify_modified();
    return true;
}

void dali_rtc_schedules_list_panel::entry_changed(unsigned index)
{
    DALIRTC_DeviceSettings_2* settings = rtc_settings_of(*this);
    if (!settings || index >= entries_.size()) return;
    scheduler_edit bank(rtc_gear::scheduler_bank, settings, rtc_class);
    const base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
    if (!b) return;
    if (const std::optional<rtc_schedule_entry> e = rtc_scheduler::get_entry(*b, index)) {
        entries_[index] = *e;
        show_entry_row(static_cast<int>(index), *e);
    }
}

// ---- 61: the entry editor

dali_rtc_schedule_entry_panel::dali_rtc_schedule_entry_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    OnInitDialog();
}

void dali_rtc_schedule_entry_panel::OnInitDialog()
{
    setObjectName("dali_rtc_schedule_entry_panel");
    apply_dialog_template(this, {clock_panel_resource::schedule_entry, 392, 117});
    const auto du_x = [this](int units) { return dialog_units_to_pixels_x(this, units); };
    const auto du_y = [this](int units) { return dialog_units_to_pixels_y(this, units); };
    // The group fills the panel less 4 dialog units on every side.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(du_x(4), du_y(4), du_x(4), du_y(4));
    auto* box = new QGroupBox(QString::fromUtf8("Schedule Entry"), this);
    box->setProperty("dlg_item_id", 3313);
    outer->addWidget(box);
    // The rows from the top of the box's inner rectangle (its left edge 5
    // units in): the active box, the day labels, the day boxes, the command
    // label and the destination label, 8, 4, 0, 4 and 16 units apart; the
    // panel ends 8 units below the destination row.
    auto* column = new QVBoxLayout(box);
    column->setSpacing(0);
    column->setContentsMargins(du_x(5), du_y(8), 0, std::max(0, du_y(8) - du_y(4) - 1));
    active_ = new QCheckBox(QString::fromUtf8("Aktiviere Schaltuhr Eintrag"), box);
    active_->setProperty("dlg_item_id", 3057);
    column->addWidget(active_, 0, Qt::AlignLeft);
    column->addSpacing(du_y(4));

    // The day row: the seven day boxes 4 units apart, a flexible space, the
    // time kind, the offset edit (or the time picker in its place) 1 pixel
    // after it, "min" 2 units after that, and 5 units to the right edge; each
    // label above its control, the day names centred, the others left. A
    // grid does this: the flexible space is a stretched column and the gaps
    // are minimum column widths.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    column->addLayout(grid);
    for (int day = 0; day < 7; ++day) {
        auto* label = new QLabel(text_of(639 + day, day_names[day]), box);
        label->setProperty("dlg_item_id", 1660 + day);
        label->setAlignment(Qt::AlignHCenter);
        grid->addWidget(label, 0, 2 * day, Qt::AlignHCenter | Qt::AlignBottom);
        days_[day] = new QCheckBox(box);
        days_[day]->setProperty("dlg_item_id", 1580 + day);
        grid->addWidget(days_[day], 1, 2 * day, Qt::AlignHCenter | Qt::AlignVCenter);
        if (day < 6) grid->setColumnMinimumWidth(2 * day + 1, du_x(4));
    }
    grid->setColumnStretch(13, 1);
    auto* kind_label = new QLabel(QString::fromUtf8("Zeitpunkt:"), box);
    kind_label->setProperty("dlg_item_id", 3054);
    grid->addWidget(kind_label, 0, 14, Qt::AlignLeft | Qt::AlignBottom);
    kind_ = new QComboBox(box);
    kind_->setProperty("dlg_item_id", 1671);
    grid->addWidget(kind_, 1, 14, Qt::AlignVCenter);
    grid->setColumnMinimumWidth(15, 1);
    auto* time_label = new QLabel(QString::fromUtf8("Uhrzeit:"), box);
    time_label->setProperty("dlg_item_id", 1667);
    grid->addWidget(time_label, 0, 16, Qt::AlignLeft | Qt::AlignBottom);
    time_ = new QTimeEdit(box);
    time_->setProperty("dlg_item_id", 1614);
    time_->setDisplayFormat("HH:mm");
    offset_ = new QLineEdit(box);
    offset_->setProperty("dlg_item_id", 1405);
    offset_unit_ = new QLabel(QString::fromUtf8("min"), box);
    offset_unit_->setProperty("dlg_item_id", 1674);
    // The offset and the time of day share one place.
    grid->addWidget(time_, 1, 16, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(offset_, 1, 16, Qt::AlignVCenter);
    grid->setColumnMinimumWidth(17, du_x(2));
    grid->addWidget(offset_unit_, 1, 18, Qt::AlignLeft | Qt::AlignVCenter);
    grid->setColumnMinimumWidth(19, du_x(5));
    column->addSpacing(du_y(4));

    // The command and the destination each take half the inner width, 1
    // unit below their labels; the destination label stands 16 units below
    // the command label (or right under the command row where that is
    // taller).
    const auto half_row = [&](QWidget* content) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(content, 1);
        row->addStretch(1);
        column->addLayout(row);
    };
    auto* command_label = new QLabel(QString::fromUtf8("Dalibefehl:"), box);
    command_label->setObjectName("rtc_command_label");
    command_label->setProperty("dlg_item_id", 1264);
    column->addWidget(command_label, 0, Qt::AlignLeft);
    column->addSpacing(du_y(1));
    // The shared command selection with the entry's 21 commands; a loaded
    // direct arc power of 255 (MASK, the gear keeps its level) stays 255.
    command_panel_ = new DALICommandSelectionPanel(std::span<const int>(entry_commands), 0, box);
    command_panel_->setObjectName("rtc_command_panel");
    // The 21 commands alone: an entry always sends a frame, so there is no
    // "Keiner" to choose. An entry whose frame is none of them selects
    // nothing and keeps its frame.
    command_panel_->set_none_entry(false);
    command_panel_->set_title(QString());
    if (QLayout* inner = command_panel_->group()->layout()) inner->setContentsMargins(0, 0, 0, 0);
    // No command until an entry is loaded.
    command_panel_->set_command(dali_command_record{0xFF, command_record_flag::dali_command, {}, -1});
    QWidget* command_panel = command_panel_;
    // A row of 1.1 times the combo's height.
    command_panel->setFixedHeight(static_cast<int>(std::lround(1.1 * command()->sizeHint().height())));
    half_row(command_panel);
    column->addSpacing(std::max(0, du_y(16) - du_y(1) - command_panel->height()));
    auto* destination_label = new QLabel(QString::fromUtf8("Zieladresse:"), box);
    destination_label->setObjectName("rtc_destination_label");
    destination_label->setProperty("dlg_item_id", 3053);
    column->addWidget(destination_label, 0, Qt::AlignLeft);
    column->addSpacing(du_y(1));
    destination_ = new prim_secodary_data_panel(box);
    destination_->set_items(rtc_schedule_destination_kinds(), parent_page ? parent_page->get_device() : nullptr);
    destination_->set_choice(0, 0);
    half_row(destination_);
    // The template's width until the host is known; then the whole of the
    // host's room (width code 12), the group stretched with it.
    resize(du_x(392), outer->sizeHint().height());
    setFixedHeight(outer->sizeHint().height());
    keep_panel_fitted_to_host(*this, 12, 3313);

    offset_->hide();
    offset_unit_->hide();

    connect(active_, &QCheckBox::clicked, this, [this](bool on) {
        edit([on](rtc_schedule_entry& e) {
            e.bytes[0] = static_cast<uint8_t>(on ? e.bytes[0] | rtc_schedule_entry::active : e.bytes[0] & ~rtc_schedule_entry::active);
        });
    });
    for (QCheckBox* day : days_)
        connect(day, &QCheckBox::clicked, this, [this] {
            edit([this](rtc_schedule_entry& e) {
                uint8_t mask = 0;
                for (int d = 0; d < 7; ++d)
                    if (days_[d]->isChecked()) mask |= static_cast<uint8_t>(1u << d);
                e.bytes[1] = mask;
            });
        });
    connect(time_, &QTimeEdit::timeChanged, this, [this] {
        edit([this](rtc_schedule_entry& e) {
            const QTime t = picker_time().time();
            e.bytes[2] = static_cast<uint8_t>(t.hour());
            e.bytes[3] = static_cast<uint8_t>(t.minute());
        });
    });
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] {
        // A sun kind chosen while the offset edit holds no offset (as after
        // a time of day, whose picker stands in the edit's place) starts at
        // 0 minutes, shown in the edit. Otherwise the time of day's hour and
        // minute would stay in the entry as an offset the editor never shows.
        if (!loading_ && index_ && selected_time_kind() > 0 && !parse_offset_minutes(offset_->text())) {
            const QSignalBlocker quiet(offset_);
            offset_->setText(QStringLiteral("0"));
        }
        time_changed();
    });
    connect(offset_, &QLineEdit::textChanged, this, [this] { time_changed(); });
    set_controls_enabled(false);
}

void dali_rtc_schedule_entry_panel::set_controls_enabled(bool on)
{
    for (QWidget* w : findChildren<QWidget*>())
        if (!dynamic_cast<QGroupBox*>(w) && !destination_->isAncestorOf(w) && w != command_panel_ &&
            !command_panel_->isAncestorOf(w))
            w->setEnabled(on);
    if (on) {
        command_panel_->enable_controls();
        destination_->enable_controls();
    } else {
        command_panel_->disable_controls();
        destination_->disable_controls();
    }
}

QComboBox* dali_rtc_schedule_entry_panel::command() const { return command_panel_->command_combo(); }
QSpinBox* dali_rtc_schedule_entry_panel::level() const { return command_panel_->level_edit(); }

bool dali_rtc_schedule_entry_panel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + page_message::modified)) {
        command_changed();
        return true;
    }
    return default_panel::event(e);
}

void dali_rtc_schedule_entry_panel::disable_controls() { set_controls_enabled(false); }
void dali_rtc_schedule_entry_panel::enable_controls() { set_controls_enabled(true); }

void dali_rtc_schedule_entry_panel::load_from_settings(int)
{
    // The host's width as it stands now (a host laid out while hidden told
    // its panels nothing).
    fit_panel_width(12, 3313);
    if (!rtc_settings_of(*this)) return;
    // The groups and addresses of the device's network.
    destination_->set_items(rtc_schedule_destination_kinds(), get_device());
    offset_->hide();
    offset_unit_->hide();
    time_->show();
    const QVariant previous = kind_->currentData();
    const QSignalBlocker quiet(kind_);
    kind_->clear();
    // The catalogue's feature table, as the adapters ask it.
    const bool sun = device_supports_feature(get_device().get(), sun_feature);
    for (const time_kind_row& k : time_kinds) {
        if (k.data != 0 && !sun) break;
        kind_->addItem(text_of(k.text_id, k.caption), k.data);
    }
    kind_->setCurrentIndex(previous.isValid() ? kind_->findData(previous) : -1);
}

std::optional<rtc_schedule_entry> dali_rtc_schedule_entry_panel::read_current_entry() const
{
    DALIRTC_DeviceSettings_2* settings = rtc_settings_of(*this);
    if (!index_ || !settings) return std::nullopt;
    scheduler_edit bank(rtc_gear::scheduler_bank, settings, rtc_class);
    const base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr;
    if (!b) return std::nullopt;
    std::optional<rtc_schedule_entry> e = rtc_scheduler::get_entry(*b, *index_);
    if (!e || !e->is_in_use()) return std::nullopt;
    return e;
}

// A bank gone since the entry was read (the settings renewed in between)
// takes no entry and the edit ends without a change: an exception here
// would leave a Qt slot and end the program.
void dali_rtc_schedule_entry_panel::write_current_entry(const rtc_schedule_entry& entry)
{
    DALIRTC_DeviceSettings_2* settings = rtc_settings_of(*this);
    if (!index_ || !settings) return;
    scheduler_edit bank(rtc_gear::scheduler_bank, settings, rtc_class);
    if (base_memory_bank* b = bank.is_valid() ? bank.get_edit_bank(false) : nullptr)
        DALIRTC_SchedulerBank::set_entry(*b, *index_, entry.bytes);
}

std::optional<unsigned> dali_rtc_schedule_entry_panel::parse_offset_minutes(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 4) return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    const unsigned minutes = t.toUInt();
    if (minutes > max_offset_minutes) return std::nullopt;
    return minutes;
}

bool dali_rtc_schedule_entry_panel::offset_refused() const { return offset_->property("refused").toBool(); }

void dali_rtc_schedule_entry_panel::set_offset_refused(bool refused)
{
    offset_->setProperty("refused", refused);
    offset_->setStyleSheet(refused ? QStringLiteral("QLineEdit { background: #ffd0d0; }") : QString());
    offset_->setToolTip(refused ? QString::fromUtf8("Versatz 0 bis 1439 Minuten") : QString());
}

QDateTime dali_rtc_schedule_entry_panel::picker_time() const
{
    const QTime t = time_->time();
    return QDateTime(QDate::currentDate(), t.isValid() ? t : QTime(0, 0, 0));
}

int dali_rtc_schedule_entry_panel::selected_time_kind()
{
    const int kind = kind_->currentIndex() < 0 ? -1 : kind_->currentData().toInt();
    offset_->setVisible(kind != 0);
    offset_unit_->setVisible(kind != 0);
    time_->setVisible(kind == 0);
    return kind;
}

template <class F>
void dali_rtc_schedule_entry_panel::edit(F&& change)
{
    if (loading_) return;
    std::optional<rtc_schedule_entry> e = read_current_entry();
    if (!e) return;
    change(*e);
    write_current_entry(*e);
    // The clock page refreshes the list's row, then marks itself modified;
    // a host that is not the clock page has the list told here.
    modified = true;
    if (post_to_rtc_page(this, page_message::modified, clock_panel_resource::schedule_entry, *index_)) return;
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        auto* modular = dynamic_cast<base_modular_device_panel*>(p);
        if (!modular) continue;
        const auto it = modular->created().find(dali_rtc_schedules_list_panel::panel_id);
        if (it != modular->created().end())
            if (auto* list = dynamic_cast<dali_rtc_schedules_list_panel*>(it->second.get())) list->entry_changed(*index_);
        break;
    }
    notify_modified();
}

void dali_rtc_schedule_entry_panel::time_changed()
{
    const int k = selected_time_kind();
    edit([this, k](rtc_schedule_entry& e) {
        if (k == 0) {
            e.bytes[0] &= 0xFC;
        } else if (k > 0) {
            e.bytes[0] = static_cast<uint8_t>((e.bytes[0] & 0xFC) | time_kinds[k].reference);
            e.bytes[2] = static_cast<uint8_t>(time_kinds[k].before ? e.bytes[2] | 0x80 : e.bytes[2] & 0x7F);
        }
        if (k != 0) {
            // 0..1439 minutes (23 h 59 min) fit the entry's hour and minute
            // bytes, 1439 too: taken as 0 minutes, a typed 1439 would switch
            // at the sunrise or sunset itself instead of 23 h 59 min before
            // or after it. Anything else is refused and the stored offset
            // stays. Storing 0 (or 0 minutes) for such a text would make the
            // entry switch at the sunrise or sunset itself while the edit
            // still shows what was typed: the list and the clock would
            // disagree with the editor.
            const std::optional<unsigned> minutes = parse_offset_minutes(offset_->text());
            set_offset_refused(!minutes);
            if (minutes) {
                const uint8_t before = e.bytes[2] & 0x80;
                e.bytes[3] = static_cast<uint8_t>(*minutes % 60);
                e.bytes[2] = static_cast<uint8_t>(before | (*minutes / 60));
            }
        } else {
            set_offset_refused(false);
            const QTime t = picker_time().time();
            e.bytes[2] = static_cast<uint8_t>(t.hour());
            e.bytes[3] = static_cast<uint8_t>(t.minute());
        }
    });
}

void dali_rtc_schedule_entry_panel::command_changed()
{
    dali_command_record record;
    // Nothing selected (the entry's frame is none of the list's commands)
    // leaves the frame as it is.
    if (!command_panel_->get_command(record) || is_empty_command(record)) return;
    int kind = -1, number = -1;
    destination_->get_choice(kind, number);
    if (kind < 0 || kind > 3) return;
    edit([&](rtc_schedule_entry& e) {
        const int address_kind = destination_address_kinds[kind];
        // A group or short address without a number chosen (the number list
        // empty or nothing selected) is no destination yet: the entry keeps
        // the one it had rather than take address or group 0, which the user
        // never picked.
        if (number < 0 && (address_kind == dali_address_kind::group || address_kind == dali_address_kind::short_address))
            return;
        number = std::max(number, 0);
        const int frame =
            (record.flags & command_record_flag::dali_command)
                ? dali_utilities::DALI::encode_dali16_command(record.code, address_kind, number, 0)
                : dali_utilities::DALI::encode_dali16_command(direct_arc_power, address_kind, number, record.code);
        e.bytes[4] = static_cast<uint8_t>(frame >> 8);
        e.bytes[5] = static_cast<uint8_t>(frame);
    });
}

void dali_rtc_schedule_entry_panel::load_entry(std::optional<uint8_t> index)
{
    index_ = index;
    const std::optional<rtc_schedule_entry> read = read_current_entry();
    if (!read) {
        set_controls_enabled(false);
        return;
    }
    const rtc_schedule_entry& e = *read;
    loading_ = true;
    set_controls_enabled(true);
    active_->setChecked(e.is_active());
    for (int d = 0; d < 7; ++d) days_[d]->setChecked(e.bytes[1] & (1u << d));
    const int reference = e.time_reference();
    const bool before = e.bytes[2] & 0x80;
    const int item = reference == 1 ? (before ? 1 : 2) : reference == 2 ? (before ? 3 : 4) : 0;
    select_by_data(kind_, item);
    const int hour = e.bytes[2] & 0x1F, minute = e.bytes[3] & 0x3F;
    if (selected_time_kind() != 0)
        offset_->setText(QString::number(hour * 60 + minute));
    else
        time_->setTime(QTime(hour < 24 ? hour : 0, minute < 60 ? minute : 0, 0));

    // The frame: a command when its address byte is a special command's or
    // has the selector bit, else direct arc power with the data byte.
    const uint8_t a = e.bytes[4], d = e.bytes[5];
    const bool is_command = (a >= 0xA0 && a <= 0xFB) || (a & 1);
    // A command the list does not offer selects nothing; edits of the
    // destination then leave the entry's frame as it is.
    command_panel_->set_command(
        dali_command_record{d, static_cast<uint8_t>(is_command ? command_record_flag::dali_command : 0), {}, -1});
    // Broadcast keeps 255 as its number and the other destinations without
    // a number keep none, so that a later switch to a group or a short
    // address preselects nothing the user never picked.
    int kind = 0, number = -1;
    if (a < 0x80) {
        kind = 3;
        number = a >> 1;
    } else if (a <= 0x9F) {
        kind = 2;
        number = (a >> 1) & 0x0F;
    } else if (a == 0xFE || a == 0xFF) {
        number = 255;
    } else if (a == 0xFC || a == 0xFD) {
        kind = 1;
    }
    destination_->set_choice(kind, number);
    loading_ = false;
}

// ---- 62: the time zone

dali_rtc_utc_panel::dali_rtc_utc_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    OnInitDialog();
}

void dali_rtc_utc_panel::OnInitDialog()
{
    setObjectName("dali_rtc_utc_panel");
    apply_dialog_template(this, {clock_panel_resource::utc, 193, 45});
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QString::fromUtf8("Zeitzoneneinstellungen"), this);
    box->setProperty("dlg_item_id", 1765);
    outer->addWidget(box);
    // The combo and, 4 dialog units below it, the check box, centred in the
    // box narrowed by 5 units on each side.
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(dialog_units_to_pixels_x(this, 5), 0, dialog_units_to_pixels_x(this, 5), 0);
    column->setSpacing(dialog_units_to_pixels_y(this, 4));
    column->addStretch(1);
    zone_ = new QComboBox(box);
    for (int hours = -12; hours <= 14; ++hours) {
        const QString name = hours == 0 ? QString("UTC") : QString::asprintf("UTC%+03d:00", hours);
        zone_->addItem(name, hours);
    }
    zone_->setCurrentIndex(-1);
    zone_->setProperty("dlg_item_id", 1762);
    daylight_saving_ = new QCheckBox(QString::fromUtf8("Enable Daylight Saving Time Mode"), box);
    daylight_saving_->setProperty("dlg_item_id", 1761);
    column->addWidget(zone_);
    column->addWidget(daylight_saving_);
    column->addStretch(1);
    connect(zone_, &QComboBox::activated, this, [this] { notify_modified(); });
    connect(daylight_saving_, &QCheckBox::clicked, this, [this] { notify_modified(); });
    // 60 dialog units high and half the host's room, so that the coordinates
    // fit beside it; the group fills the panel less 4 units on every side.
    outer->setContentsMargins(dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4),
                              dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4));
    setFixedHeight(dialog_units_to_pixels_y(this, 60));
    keep_panel_fitted_to_host(*this, 6, 1765);
}

void dali_rtc_utc_panel::load_from_settings(int)
{
    DALIRTC_DeviceSettings_2* settings = rtc_settings_of(*this);
    if (!settings) return;
    bank_edit work(rtc_gear::work_bank, settings, rtc_class);
    const base_memory_bank* b = work.is_valid() ? work.get_edit_bank(false) : nullptr;
    if (!b) return;
    if (const optional_byte zone = b->cells[utc_offset_cell]) select_by_data(zone_, static_cast<int8_t>(zone.value()));
    if (const optional_byte dst = b->cells[daylight_saving_cell]) daylight_saving_->setChecked(dst.value() & 0x80);
}

bool dali_rtc_utc_panel::store_to_settings(int)
{
    DALIRTC_DeviceSettings_2* settings = rtc_settings_of(*this);
    if (!settings) return false;
    bank_edit work(rtc_gear::work_bank, settings, rtc_class);
    base_memory_bank* b = work.is_valid() ? work.get_edit_bank(true) : nullptr;
    if (!b) return false;
    const int zone = zone_->currentIndex() < 0 ? 0 : zone_->currentData().toInt();
    b->cells[utc_offset_cell] = static_cast<uint8_t>(static_cast<int8_t>(zone));
    const uint8_t old = b->cells[daylight_saving_cell].value_or(0) & 0x7F;
    b->cells[daylight_saving_cell] = static_cast<uint8_t>(daylight_saving_->isChecked() ? old | 0x80 : old);
    return true;
}

void dali_rtc_utc_panel::apply_location(int8_t hours, bool daylight_saving)
{
    select_by_data(zone_, hours);
    daylight_saving_->setChecked(daylight_saving);
}

// ---- 81: the clock synchronisation panel

dali_rtc_sync_panel::dali_rtc_sync_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    setObjectName("dali_rtc_sync_panel");
    // The running clock repaints the pickers every second without flicker:
    // Qt paints every widget of a window off-screen and puts it on screen
    // at once, which is what a composited window does.
    resize(dialog_units_to_pixels_x(this, 103), dialog_units_to_pixels_y(this, 137));
    registry_id = panel_id;
    auto* column = new QVBoxLayout(this);
    read_ = new QPushButton(QString::fromUtf8("Gerätezeit ablesen"), this);
    read_->setProperty("dlg_item_id", 2386);
    // Until a load finds the clock invalid or read, the template's text.
    status_ = new QLabel(QStringLiteral("not yet read"), this);
    status_->setAlignment(Qt::AlignRight);
    status_->setProperty("dlg_item_id", 1613);
    // The status text 3 pixels smaller than the panel's font.
    QFont small = status_->font();
    small.setPixelSize(std::max(1, QFontInfo(small).pixelSize() - 3));
    status_->setFont(small);
    auto* box = new QGroupBox(QString::fromUtf8("Uhrzeit Gerät"), this);
    box->setProperty("dlg_item_id", 1609);
    auto* grid = new QGridLayout(box);
    auto* date_label = new QLabel(QString::fromUtf8("Datum:"), box);
    date_label->setProperty("dlg_item_id", 1611);
    grid->addWidget(date_label, 0, 0);
    date_ = new QDateEdit(box);
    date_->setProperty("dlg_item_id", 1607);
    grid->addWidget(date_, 1, 0);
    auto* time_label = new QLabel(QString::fromUtf8("Uhrzeit:"), box);
    time_label->setProperty("dlg_item_id", 1612);
    grid->addWidget(time_label, 2, 0);
    time_ = new QTimeEdit(box);
    time_->setProperty("dlg_item_id", 1606);
    time_->setDisplayFormat("HH:mm:ss");
    grid->addWidget(time_, 3, 0);
    // The pickers only show the clock.
    date_->setEnabled(false);
    time_->setEnabled(false);
    sync_ = new QPushButton(QString::fromUtf8("Uhrsynchronisierung…"), this);
    sync_->setProperty("dlg_item_id", 2385);
    column->addWidget(read_);
    column->addWidget(status_);
    column->addWidget(box);
    column->addWidget(sync_);
    column->addStretch(1);
    timer_ = new QTimer(this);
    timer_->setInterval(clock_tick_ms);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    connect(read_, &QPushButton::clicked, this, [this] { read_clock(); });
    connect(sync_, &QPushButton::clicked, this, [this] { open_sync_dialog(); });
}

bool dali_rtc_sync_panel::clock_running() const { return timer_->isActive(); }

void dali_rtc_sync_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void dali_rtc_sync_panel::load_from_settings(int)
{
    device_ = get_device();
    if (!device_) return;
    read_->setEnabled(true);
    rtc_coordinates_adapter clock(device_);
    const auto blank = [this] {
        blank_ = true;
        date_->setSpecialValueText(" ");
        date_->setDate(date_->minimumDate());
        time_->setSpecialValueText(" ");
        time_->setTime(time_->minimumTime());
    };
    if (!clock.is_valid()) {
        status_->setText(text_of(1883, L"noch nicht gelesen"));
        blank();
        return;
    }
    const std::optional<int64_t> read_at = clock.stored_clock_time();
    if (read_at) {
        const std::optional<int32_t> offset = clock.stored_clock_offset();
        if (!offset) return;
        blank_ = false;
        date_->setSpecialValueText({});
        time_->setSpecialValueText({});
        // The device's clock now: the PC's less the offset seen at the read.
        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(-static_cast<qint64>(*offset));
        date_->setDate(now.date());
        time_->setTime(now.time());
        const std::time_t seconds = static_cast<std::time_t>(*read_at / 10'000'000);
        std::tm fields{};
        gmtime_r(&seconds, &fields);
        char when[128] = {};
        std::strftime(when, sizeof when, "%c", &fields);
        status_->setText(text_of(1884, L"zuletzt gelesen") + " " + QString::fromLocal8Bit(when));
        timer_->start();
        return;
    }
    if (clock.is_clock_invalid()) {
        status_->setText(text_of(1882, L"RTC ist ungültig"));
        blank();
    }
}

void dali_rtc_sync_panel::tick()
{
    if (!isVisible()) {
        timer_->stop();
        return;
    }
    // Empty pickers show no time: the empty field is their lowest value, so
    // a clock still running from a device shown before would bring a time
    // back into them.
    if (blank_) return;
    const QDateTime next = QDateTime(date_->date(), time_->time(), Qt::UTC).addSecs(1);
    date_->setDate(next.date());
    time_->setTime(next.time());
}

bool dali_rtc_sync_panel::read_clock()
{
    read_->setEnabled(false);
    if (!parent_page) return false;
    QPointer<dali_rtc_sync_panel> self(this);
    return parent_page->queue_background_command([self](std::shared_ptr<CDALIDevice> device) {
        if (!device) return;
        rtc_coordinates_adapter clock(device);
        if (!clock.is_valid()) return;
        clock_reading reading;
        {
            device_io_session session(device, true);
            reading = clock.read_clock();
        }
        // The reading goes into the device's settings on the user-interface
        // thread, where the pages read and edit them, also when the panel is
        // gone by then; the panel reloads there, read or not, unless it or
        // its page is closing. The posted call is the panel's reload notice;
        // the session has ended by then in any case, as the call runs later
        // on the other thread.
        bus_action_detail::post([self, device, reading] {
            if (reading.ok) {
                rtc_coordinates_adapter stored(device);
                if (stored.is_valid()) stored.store_clock_reading(reading.date, reading.read_time);
            }
            if (self && bus_action_detail::page_open(*self)) self->load_from_settings(0);
        });
    });
}

void dali_rtc_sync_panel::open_sync_dialog()
{
    dali_rtc_sync_dialog dialog(get_device(), this);
    dialog.exec();
    load_from_settings(0);
}

// ---- the clock setting dialog

dali_rtc_sync_dialog::dali_rtc_sync_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    setWindowTitle(QString::fromUtf8("RTC Synchronisierung"));
    // Themed, the dialog has the wizard page's background.
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    // The group with the check box over the two pickers, and "Close" over
    // "Übernehmen" beside it, in 205 x 73 dialog units.
    auto* row = new QHBoxLayout(this);
    auto* box = new QGroupBox(QString::fromUtf8("Geräte-Uhrzeit Synchronisieren"), this);
    box->setProperty("dlg_item_id", 1610);
    auto* grid = new QGridLayout(box);
    use_pc_ = new QCheckBox(QString::fromUtf8("Benutze Computerzeit"), box);
    use_pc_->setProperty("dlg_item_id", 1608);
    date_ = new QDateEdit(QDate::currentDate(), box);
    date_->setProperty("dlg_item_id", 1605);
    time_ = new QTimeEdit(QTime::currentTime(), box);
    time_->setProperty("dlg_item_id", 1604);
    time_->setDisplayFormat("HH:mm:ss");
    auto* apply_button = new QPushButton(QString::fromUtf8("Übernehmen"), this);
    apply_button->setProperty("dlg_item_id", 1613);
    grid->addWidget(use_pc_, 0, 0, 1, 2);
    grid->addWidget(date_, 1, 0);
    grid->addWidget(time_, 1, 1);
    // Margins and gaps of 4 dialog units, as a dialog template keeps them.
    const int mx = dialog_units_to_pixels_x(this, 4), my = dialog_units_to_pixels_y(this, 4);
    row->setContentsMargins(mx, my, mx, my);
    row->setSpacing(mx);
    grid->setContentsMargins(mx, my, mx, my);
    grid->setHorizontalSpacing(mx);
    grid->setVerticalSpacing(my);
    row->addWidget(box, 1);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(my);
    auto* close = new QPushButton(QString::fromUtf8("Close"), this);
    close->setProperty("dlg_item_id", 2);
    buttons->addWidget(close);
    buttons->addWidget(apply_button);
    buttons->addStretch(1);
    row->addLayout(buttons);
    resize(dialog_units_to_pixels_x(this, 205), dialog_units_to_pixels_y(this, 73));
    timer_ = new QTimer(this);
    timer_->setInterval(clock_tick_ms);
    connect(timer_, &QTimer::timeout, this, [this] {
        QDateTime now;
        local_now(now);
        if (!now.isValid()) return;
        date_->setDate(now.date());
        time_->setTime(now.time());
    });
    connect(use_pc_, &QCheckBox::toggled, this, [this](bool on) {
        date_->setEnabled(!on);
        time_->setEnabled(!on);
        if (on)
            timer_->start();
        else
            timer_->stop();
    });
    connect(apply_button, &QPushButton::clicked, this, [this] { apply(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

bool dali_rtc_sync_dialog::apply()
{
    if (!device_) return false;
    rtc_coordinates_adapter clock(device_);
    if (!clock.is_valid()) return false;
    // The wait cursor from the pickers through the write and the read-back;
    // a message box shows the usual cursor.
    struct wait_cursor {
        wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~wait_cursor() { QApplication::restoreOverrideCursor(); }
        wait_cursor(const wait_cursor&) = delete;
        wait_cursor& operator=(const wait_cursor&) = delete;
    };
    std::optional<wait_cursor> waiting;
    waiting.emplace();
    const QDate d = date_->date();
    const QTime t = time_->time();
    const std::optional<double> when =
        ole_date_from_fields({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
    int32_t offset = 0;
    // The write and the read-back each hold the bus's I/O token for their
    // own frames, on this thread, so no other sequence's frames fall inside
    // either; the token is free while the message between them is open.
    // While another sequence holds it, the clock is not set.
    bool written = false;
    {
        bus_action_run run(bus_action::on(*device_, "Setting the device clock"));
        if (!run.started()) {
            waiting.reset();
            tell_bus_busy(this, run.holder_name());
            return false;
        }
        run.run([&](bus_action_progress&) { written = when && clock.write_clock(*when, offset); });
    }
    if (!written) {
        waiting.reset();
        app_message_box(page_text(1475, L"Fehler beim Einstellen der RTC."), MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    waiting.reset();
    app_message_box(page_text(1474, L"Der RTC ist eingestellt."), MB_OK | MB_ICONINFORMATION, 0, this);
    waiting.emplace();
    clock_reading back;
    {
        bus_action_run run(bus_action::on(*device_, "Reading the device clock"));
        run.run([&](bus_action_progress&) { back = clock.read_clock(); });
    }
    if (back.ok) clock.store_clock_reading(back.date, back.read_time);
    waiting.reset();
    accept();
    return true;
}

// ---- registration

void install_clock_panels()
{
    clock_panel_makers& makers = clock_panel_hooks();
    makers.schedules_list = [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new dali_rtc_schedules_list_panel(m->parent_page, m);
    };
    makers.schedule_entry = [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new dali_rtc_schedule_entry_panel(m->parent_page, m);
    };
    makers.utc = [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new dali_rtc_utc_panel(m->parent_page, m);
    };
    makers.coordinates = [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        return new dali_rtc_coordinates_panel(m->parent_page, m);
    };
    makers.sync = [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new dali_rtc_sync_panel(page, page->tools_area());
    };
}
