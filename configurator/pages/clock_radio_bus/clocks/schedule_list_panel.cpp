#include "configurator/pages/clock_radio_bus/clocks/schedule_list_panel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "configurator/pages/clock_radio_bus/clocks/schedule_editor.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/ui/dialog_template.h"

namespace sc = schedule_cell;

std::function<int(schedule_edit_dialog&)>& schedule_dialog_runner()
{
    static std::function<int(schedule_edit_dialog&)> runner = [](schedule_edit_dialog& d) { return d.exec(); };
    return runner;
}

namespace {

std::wstring check_mark(const base_memory_bank& e) { return schedule_enabled(e) ? L"\u2714" : L""; }
uint8_t time_type_of(const base_memory_bank& e)
{
    return e[sc::status] ? static_cast<uint8_t>(e[sc::status].value() & sc::time_type_mask) : uint8_t{0};
}

// The time switch's own list names its time types and weekdays with the
// program's string table (texts 1711..1715 and 639..645); the sequencer's
// list keeps the two-language table it shares with its other texts.
std::wstring time_switch_time_type_text(uint8_t type)
{
    static const wchar_t* const german[5] = {L"Uhrzeit", L"SA+", L"SA-", L"SU+", L"SU-"};
    return type <= 4 ? page_text(1711 + type, german[type]) : std::wstring{};
}

std::wstring time_switch_weekday_text(uint8_t mask)
{
    static const wchar_t* const german[7] = {L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa", L"So"};
    if (mask == 0 || (mask & 0x7F) == 0x7F) return page_text(918, L"Jeden");
    std::wstring text;
    for (int d = 0; d < 7; ++d)
        if ((mask >> d) & 1) text += (text.empty() ? L"" : L", ") + page_text(639 + d, german[d]);
    return text;
}
std::wstring scenes(uint16_t mask) { return format_scene_list_text(mask); }

std::vector<schedule_column> make_columns(const clock_traits& t)
{
    using B = const base_memory_bank&;
    const auto text = [&](unsigned builtin, int id, const wchar_t* fallback) {
        return t.sequencer ? tree_builtin_text(builtin) : page_text(id, fallback);
    };
    std::vector<schedule_column> c;
    if (t.sequencer)
        c.push_back({tree_builtin_text(18), 0.05, [&t](B e) { return std::to_wstring(t.entry_number(e.bank_number())); }});
    c.push_back({text(4, 1441, L"Akt"), t.sequencer ? 0.04 : 0.03, check_mark});
    if (t.sequencer)
        c.push_back({text(5, 1701, L"Wochentage"), 0.12, [](B e) { return format_weekday_text(e[sc::weekdays].value_or(0)); }});
    else
        c.push_back({text(5, 1701, L"Wochentage"), 0.12,
                     [](B e) { return time_switch_weekday_text(e[sc::weekdays].value_or(0)); }});
    // The sequencer's list names days and months only of a whole mask (one
    // read in part shows as every day, every month); the time switch's
    // counts each absent cell as 0.
    if (t.sequencer) {
        c.push_back({text(6, 1702, L"Tag"), 0.10, [](B e) {
                         return format_day_list_text(static_cast<uint32_t>(get_entry_whole_mask(e, sc::days, 4)));
                     }});
        c.push_back({text(7, 1703, L"Monat"), 0.10, [](B e) {
                         return format_month_list_text(static_cast<uint16_t>(get_entry_whole_mask(e, sc::months, 2)));
                     }});
    } else {
        c.push_back({text(6, 1702, L"Tag"), 0.10, [](B e) { return format_day_list_text(get_entry_u32(e, sc::days)); }});
        c.push_back({text(7, 1703, L"Monat"), 0.10, [](B e) { return format_month_list_text(get_entry_u16(e, sc::months)); }});
    }
    if (t.sequencer)
        c.push_back({text(8, 1704, L"Zeit-Typ"), 0.10, [](B e) { return format_time_type_text(time_type_of(e)); }});
    else
        c.push_back({text(8, 1704, L"Zeit-Typ"), 0.10, [](B e) { return time_switch_time_type_text(time_type_of(e)); }});
    c.push_back({text(9, 1705, L"Stunde"), 0.10, [](B e) { return format_hour_list_text(get_entry_u32(e, sc::hours)); }});
    // The sequencer's list shows the minutes only of a whole mask; the time
    // switch's counts each absent cell as 0, as its other masks, so that the
    // minutes read are shown.
    if (t.sequencer)
        c.push_back({text(10, 1706, L"Minute"), 0.10, [](B e) { return format_minute_list_text(get_entry_minute_mask(e)); }});
    else
        c.push_back({text(10, 1706, L"Minute"), 0.10,
                     [](B e) { return format_minute_list_text(get_entry_mask(e, sc::minutes, 8)); }});
    c.push_back({text(11, 1444, L"Befehl"), t.sequencer ? 0.10 : 0.08,
                 [](B e) { return format_schedule_command_text(e[sc::code].value_or(0), e[sc::flags].value_or(0)); }});
    c.push_back({text(12, 1445, L"Adresse"), 0.10, [](B e) {
        uint8_t address = 0;
        get_entry_address_bytes(e, &address);
        return format_address_text(address);
    }});
    c.push_back({text(13, 1707, L"aktivieren mit Szenen"), 0.12, [](B e) { return scenes(get_entry_u16(e, sc::enable_scenes)); }});
    c.push_back({text(14, 1708, L"deaktivieren mit Szenen"), 0.12, [](B e) { return scenes(get_entry_u16(e, sc::disable_scenes)); }});
    if (t.sequencer) {
        c.push_back({tree_builtin_text(15), 0.08, [](B e) { return format_input_list_text(e[sc::inputs].value_or(0)); }});
        c.push_back({tree_builtin_text(16), 0.08, [](B e) {
                         const uint8_t inputs = e[sc::inputs].value_or(0);
                         return (inputs & 0x80) && e[sc::start_scene] ? format_start_scene_text(e[sc::start_scene].value())
                                                                      : std::wstring{};
                     }});
    }
    // The number and the check mark stand centred in their narrow columns.
    c[0].centred = true;
    if (t.sequencer) c[1].centred = true;
    return c;
}

}  // namespace

schedule_list_panel::schedule_list_panel(const clock_traits& traits, CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent), traits_(traits), columns_(make_columns(traits))
{
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(QStringLiteral("Hinzufügen…"), this);
    edit_ = new QPushButton(QStringLiteral("Bearbeiten…"), this);
    delete_ = new QPushButton(QStringLiteral("Löschen"), this);
    add_->setProperty("dlg_item_id", 1669);
    edit_->setProperty("dlg_item_id", 2134);
    delete_->setProperty("dlg_item_id", 1670);
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    list_ = new QTableWidget(0, int(columns_.size()), this);
    list_->setProperty("dlg_item_id", 1659);
    // The sequencer's list starts 5 pixels below the buttons and takes the
    // panel's full width down to its bottom; only the button row keeps the
    // panel's margins (on top and at the sides).
    if (traits.sequencer) {
        const QMargins m = layout->contentsMargins();
        buttons->setContentsMargins(m.left(), m.top(), m.right(), 0);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
    }
    layout->addWidget(list_);

    connect(add_, &QPushButton::clicked, this, [this] { O_add_click(); });
    connect(edit_, &QPushButton::clicked, this, [this] { O_edit_click(); });
    connect(delete_, &QPushButton::clicked, this, [this] { O_delete_click(); });
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { update_buttons(); });
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { O_edit_click(); });
    connect(list_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& p) { O_list_context_menu(p); });
    OnInitDialog();
}

void schedule_list_panel::OnInitDialog()
{
    apply_dialog_template(this, {543});
    // The sequencer's list spans the page's full width.
    if (traits_.sequencer) fit_panel_width(12);
    QStringList headers;
    for (const schedule_column& c : columns_) headers << QString::fromStdWString(c.header);
    list_->setHorizontalHeaderLabels(headers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(true);
    list_->verticalHeader()->setVisible(false);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->horizontalHeader()->setMinimumSectionSize(1);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->installEventFilter(this);
    if (traits_.sequencer) {
        // Three units smaller than the list's own font.
        QFont small = list_->font();
        const int pixels = small.pixelSize() > 0 ? small.pixelSize() : QFontInfo(small).pixelSize();
        small.setPixelSize(std::max(1, pixels - 3));
        list_->setFont(small);
    }
    // Rows three of the list's text lines high, room for a wrapped scene list.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(3 * QFontMetrics(list_->font()).height());
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setMinimumHeight(160);
    update_buttons();
}

bool schedule_list_panel::eventFilter(QObject* watched, QEvent* event)
{
    if (list_ && watched == list_->viewport() && event->type() == QEvent::Resize) apply_column_widths();
    return default_panel::eventFilter(watched, event);
}

void schedule_list_panel::apply_column_widths()
{
    const int width = list_->viewport()->width();
    for (size_t c = 0; c < columns_.size(); ++c)
        list_->horizontalHeader()->resizeSection(int(c), int(std::lround(columns_[c].width * width)));
}

BaseDALI2ControlDeviceSettings* schedule_list_panel::clock_settings() const
{
    return clock_settings_of(traits_, get_device_settings());
}

void schedule_list_panel::load_from_settings(int)
{
    list_->setRowCount(0);
    if (BaseDALI2ControlDeviceSettings* s = clock_settings())
        for (unsigned b = traits_.first_schedule; b <= traits_.last_schedule; ++b)
            if (s->has_memory_bank(uint8_t(b)) && schedule_in_use(s->find_bank(uint8_t(b))))
                format_row(s->find_bank(uint8_t(b)));
    update_buttons();
}

int schedule_list_panel::format_row(const base_memory_bank& e)
{
    // The entry's row, or a new one: the sequencer's list inserts it before
    // the first row of a higher bank, so that its rows stay in bank order;
    // the time switch's list appends it (a load shows the banks in order).
    const int bank = e.bank_number();
    const row_position at = find_row(uint8_t(bank));
    const int row = at.found || traits_.sequencer ? at.row : list_->rowCount();
    if (!at.found) {
        list_->insertRow(row);
        for (int c = 0; c < list_->columnCount(); ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignVCenter | (columns_[size_t(c)].centred ? Qt::AlignHCenter : Qt::AlignLeft));
            list_->setItem(row, c, item);
        }
        list_->item(row, 0)->setData(Qt::UserRole, bank);
    }
    for (size_t c = 0; c < columns_.size(); ++c)
        list_->item(row, int(c))->setText(QString::fromStdWString(columns_[c].text(e)));
    return row;
}

schedule_list_panel::row_position schedule_list_panel::find_row(uint8_t bank) const
{
    const auto bank_at = [this](int r) { return list_->item(r, 0)->data(Qt::UserRole).toInt(); };
    for (int row = 0; row < list_->rowCount(); ++row)
        if (bank_at(row) == bank) return {row, true};
    int row = 0;
    while (row < list_->rowCount() && bank_at(row) < bank) ++row;
    return {row, false};
}

std::optional<uint8_t> schedule_list_panel::get_selected_bank_number() const
{
    const QList<QTableWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    return uint8_t(list_->item(items.first()->row(), 0)->data(Qt::UserRole).toInt());
}

void schedule_list_panel::update_buttons()
{
    const bool selected = get_selected_bank_number().has_value();
    edit_->setEnabled(selected);
    delete_->setEnabled(selected);
    // Settings of another class hold no schedule banks: Add keeps its state
    // (a click finds no clock settings and does nothing).
    if (BaseDALI2ControlDeviceSettings* s = clock_settings()) add_->setEnabled(count_used_schedules(traits_, *s) < 32);
}

void schedule_list_panel::changed()
{
    notify_modified();
    if (traits_.sequencer && parentWidget())
        QCoreApplication::postEvent(parentWidget(),
                                    new page_notice(schedule_list_changed_message, reload_powerup_panel, 0));
}

bool schedule_list_panel::run_dialog(uint8_t bank)
{
    // Each clock's entries open in its own dialog (the shared one on its traits).
    std::unique_ptr<schedule_edit_dialog> dialog;
    if (&traits_ == &psrtc_clock)
        dialog = std::make_unique<DALI2_RTC_schedule_edit_dialog>(get_device(), get_device_settings(), bank, this);
    else if (&traits_ == &rtcseq_clock)
        dialog = std::make_unique<DALI2_RTCSeq_schedule_edit_dialog>(get_device(), get_device_settings(), bank, this);
    else
        dialog = std::make_unique<schedule_edit_dialog>(traits_, get_device(), get_device_settings(), bank, this);
    if (!dialog->loaded()) return false;
    return schedule_dialog_runner()(*dialog) == QDialog::Accepted;
}

bool schedule_list_panel::O_add_click()
{
    BaseDALI2ControlDeviceSettings* s = clock_settings();
    if (!s) return false;
    const std::optional<uint8_t> bank = first_free_schedule(traits_, *s);
    if (!bank) return false;
    // A free bank may still hold a former entry's cells: the new entry starts
    // from none of them, and a Cancel leaves the bank empty. A bank the
    // settings do not hold yet (never read) is not refused with an error
    // out of the dialog's loading: the dialog makes it and starts the new
    // entry there, so that Add works on a device that was not read.
    if (s->has_memory_bank(*bank)) {
        memory_bank_editor<> editor(s->get_memory_bank(*bank), false);
        for (optional_byte& cell : editor.working().cells) cell.reset();
        editor.commit();
    }
    if (!run_dialog(*bank)) return false;
    // The sequencer selects the new entry's row, the time switch the last row.
    const int row = format_row(s->find_bank(*bank));
    list_->selectRow(traits_.sequencer ? row : list_->rowCount() - 1);
    changed();
    update_buttons();
    return true;
}

bool schedule_list_panel::O_edit_click()
{
    const std::optional<uint8_t> bank = get_selected_bank_number();
    if (!bank || !run_dialog(*bank)) return false;
    // The row shows what the dialog left in the settings' bank.
    if (BaseDALI2ControlDeviceSettings* s = clock_settings(); s && s->has_memory_bank(*bank))
        format_row(s->find_bank(*bank));
    notify_modified();
    return true;
}

DALI2MemoryBank* schedule_list_panel::get_selected_bank() const
{
    const std::optional<uint8_t> bank = get_selected_bank_number();
    BaseDALI2ControlDeviceSettings* s = clock_settings();
    if (!bank || *bank < traits_.first_schedule || *bank > traits_.last_schedule || !s || !s->has_memory_bank(*bank))
        return nullptr;
    return &s->get_memory_bank(*bank);
}

void schedule_list_panel::delete_row_of(const base_memory_bank& entry)
{
    for (int row = 0; row < list_->rowCount(); ++row)
        if (list_->item(row, 0)->data(Qt::UserRole).toInt() == entry.bank_number()) {
            list_->removeRow(row);
            break;
        }
}

bool schedule_list_panel::O_delete_click()
{
    DALI2MemoryBank* e = get_selected_bank();
    if (!e) return false;
    {
        memory_bank_editor<> editor(*e, true);
        DALI2MemoryBank& work = editor.working();
        for (unsigned c = 3; c <= traits_.last_cleared_cell; ++c) work.cells[c].reset();
        // Free for Add again: neither in use nor enabled. Keeping bit 7 of a
        // deleted entry would leave its bank taken for Add for good (Add takes
        // only banks with neither bit), though the list no longer shows it;
        // both clocks' lists share this delete.
        work.cells[sc::status] = 0;
    }
    delete_row_of(*e);
    changed();
    update_buttons();
    return true;
}

bool schedule_list_panel::O_menu_command(int command)
{
    switch (command) {
    case 1: {
        DALI2MemoryBank* e = get_selected_bank();
        if (!e) return false;
        {
            memory_bank_editor<> editor(*e, true);
            set_entry_enabled(editor.working(), !schedule_enabled(*e));
        }
        notify_modified();
        format_row(*e);
        return true;
    }
    case 2: return O_edit_click();
    case 3: return O_delete_click();
    default: return false;
    }
}

void schedule_list_panel::O_list_context_menu(const QPoint& at)
{
    const int row = list_->rowAt(at.y());
    if (row < 0) return;
    list_->selectRow(row);
    const DALI2MemoryBank* bank = get_selected_bank();
    if (!bank) return;
    QMenu menu(this);
    QAction* enable = menu.addAction(QStringLiteral("Enable"));
    enable->setCheckable(true);
    enable->setChecked(schedule_enabled(*bank));
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    menu.addSeparator();
    QAction* edit = menu.addAction(QStringLiteral("Edit"));
    QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(at));
    if (chosen == enable) O_menu_command(1);
    else if (chosen == remove) O_menu_command(3);
    else if (chosen == edit) O_menu_command(2);
}
