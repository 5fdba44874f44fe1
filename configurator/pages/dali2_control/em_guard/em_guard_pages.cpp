/*
 * Builds the guard's panels from Qt widgets and moves single bytes between those widgets and the
 * guard's memory banks. A load turns cells of the configuration bank into widget states, and a
 * store turns the widget states back into the same cells. The interval, failure and status panels
 * share one convention: a flag is set by a successful read or by a user's choice, and without it a
 * store succeeds but writes nothing. The status panel also lists the failures of the found
 * devices, and its refresh runs a bus read on a worker thread before the list is filled again.
 */
#include "configurator/pages/dali2_control/em_guard/em_guard_pages.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/bus/bus_interface.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/em_guard_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/ui/controls.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/user_action_waiting_dialog.h"
#include "platform/logging/logger.h"

namespace em_guard_pages {

namespace {

// Cells used here in the configuration bank: 3 the observed count, 4 the relay bit, 5 to 8 the
// interval, 9 the failure mask. In the state bank: 3 the number of found devices, 4 the general
// state, and from 5 on one address and status pair per device.
constexpr uint8_t config_bank = em_guard::configuration_bank, state_bank = em_guard::state_bank;

// Gives null both when the panel has no settings and when they belong to another kind of device,
// so a caller has to test the result before touching a bank.
DALI2_EM_Guard_DeviceSettings* guard_of(const DeviceSubpageInterface& panel)
{
    return dynamic_cast<DALI2_EM_Guard_DeviceSettings*>(panel.get_device_settings());
}

// The group box fills the panel 4 dialog units in on every side.
QVBoxLayout* framed(QWidget* panel, const QString& title)
{
    // A layout constructed with a widget installs itself on it, so the outer layout needs no
    // further owner. The returned layout belongs to the group box: callers put their rows there
    // and may replace its margins without moving the box's own frame.
    auto* outer = new QVBoxLayout(panel);
    const int mx = dialog_units_to_pixels_x(panel, 4), my = dialog_units_to_pixels_y(panel, 4);
    outer->setContentsMargins(mx, my, mx, my);
    auto* box = new QGroupBox(title, panel);
    // The status panel hands this same number to fit_panel_width to name the group box, so the two
    // must stay equal.
    box->setProperty("dlg_item_id", 1602);
    outer->addWidget(box);
    return new QVBoxLayout(box);
}

// The two captions of one failure bit: the report pair labels the check box that selects it, the
// status pair names it in the device list. Each text id travels with the German text passed beside
// it to page_text.
struct failure_kind {
    int report_id;
    const wchar_t* report;
    int status_id;
    const wchar_t* status;
};
// The index is the bit number, both in the mask of cell 9 and in a device's status byte, so
// reordering the rows would change what is stored and shown. The ids follow no arithmetic rule
// (bit 2 has 1915 and 1906), which is why they are listed.
constexpr failure_kind failures[8] = {
    {1889, L"Notlichgeräte Fehler", 1904, L"Notlichtgerät Fehler"},
    {1890, L"Batteriedauer Fehler", 1905, L"Batteriedauer Fehler"},
    {1915, L"Batterie Fehler", 1906, L"Batterie Fehler"},
    {1893, L"Lampenfehler", 1907, L"Lampenfehler"},
    {1916, L"Funktionstest nicht ausgeführt, Timeout", 1908, L"Funktionstest Timeout"},
    {1917, L"Betriebsdauertest nicht ausgeführt, Timeout", 1909, L"Betriebsdauertest Timeout"},
    {1891, L"Funktionstest Fehler", 1910, L"Funktionstest Fehler"},
    {1892, L"Betriebsdauertest Fehler", 1911, L"Betriebsdauertest Fehler"},
};

// Keeps the status list's columns at 10 % ("Gerät") and 85 % ("Status") of
// the list's width, as the list is made and whenever it is resized.
class status_column_widths : public QObject {
public:
    // The object makes itself a child of the list and is deleted with it, so the creator need not
    // keep a pointer.
    explicit status_column_widths(QTreeView* list) : QObject(list), list_(list)
    {
        // A stretched last section would take all the remaining width and override the share set
        // for the second column.
        list->header()->setStretchLastSection(false);
        // The viewport is watched rather than the list, because its width is the one the columns
        // share: the frame and a vertical scroll bar are already taken off.
        list->viewport()->installEventFilter(this);
        apply();
    }
    // Returning false lets the viewport handle the resize itself as well; the filter only listens.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) apply();
        return false;
    }

private:
    void apply()
    {
        // Multiplying before dividing keeps the integer result close: a width of 333 gives columns
        // of 33 and 283 pixels. The shares add up to 95 %, which leaves a small gap on the right.
        const int width = list_->viewport()->width();
        list_->setColumnWidth(0, width * 10 / 100);
        list_->setColumnWidth(1, width * 85 / 100);
    }
    QTreeView* list_;
};

}  // namespace

// Walks the bits from low to high, so the texts follow the order of the failures table. Status
// 0x09 has bits 0 and 3 set and gives the emergency device failure, a comma and the lamp failure.
// The language only selects the text for status 0, as page_text takes none.
std::wstring failure_status_text(uint8_t status, int language)
{
    if (status == 0) return get_localized_text(99, language);
    std::wstring out;
    for (int bit = 0; bit < 8; ++bit)
        if (status & (1u << bit)) {
            if (!out.empty()) out += L", ";
            out += page_text(failures[bit].status_id, failures[bit].status);
        }
    return out;
}

std::wstring general_state_text(std::optional<uint8_t> code, int language)
{
    if (!code) return {};
    // Code and text id, ordered by code.
    static constexpr std::pair<uint8_t, uint16_t> states[] = {{0, 99}, {1, 100}, {2, 101}, {3, 102}, {4, 103}, {255, 104}};
    // The binary search needs the table sorted by code; a new state must be inserted in its place,
    // not appended.
    const auto* e = std::lower_bound(std::begin(states), std::end(states), *code,
                                     [](const std::pair<uint8_t, uint16_t>& s, uint8_t c) { return s.first < c; });
    // The search returns the first entry not below the code, which need not be the code itself: 7
    // lands on the entry for 255 and is turned into an empty text by this comparison.
    if (e == std::end(states) || e->first != *code) return {};
    return get_localized_text(e->second, language);
}

// Every edit marks the page modified: an edit the page does not hear of would be lost silently on leaving.

// ---- 147 interval ----

dali2_emg_interval_panel::dali2_emg_interval_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {526, 256, 13});
    QVBoxLayout* column = framed(this, QString::fromStdWString(page_text(1887, L"Interval zwischen Überprüfungen")));
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    label = new QLabel(QString::fromStdWString(page_text(1886, L"Überprüfe Notlicht Geräte Status jede:")), this);
    label->setProperty("dlg_item_id", 5000);
    row->addWidget(label);
    pane = new minutes_selection_pane(this);
    row->addWidget(pane);
    row->addStretch(1);
    // 49 dialog units high.
    setFixedHeight(dialog_units_to_pixels_y(this, 49));
    follow_window_enable();
    // The activated signal comes from a user's choice only, not from values set by code, so
    // filling the pane during a load does not mark the page modified.
    for (QComboBox* c : {pane->hours(), pane->minutes()})
        connect(c, QOverload<int>::of(&QComboBox::activated), this, [this] {
            // A choice counts as a known value even if the interval could not be read, so that the
            // store will write it.
            loaded = true;
            notify_modified();
        });
}

void dali2_emg_interval_panel::load_from_settings(int)
{
    DALI2_EM_Guard_DeviceSettings* s = guard_of(*this);
    // Cleared before the checks, so that every early return leaves a panel whose store writes
    // nothing until the user chooses an interval.
    loaded = false;
    // The order of the tests matters, as the bank is looked up only once it is known to exist. The
    // interval needs all four cells from 5 on: a partly read one is treated as not read.
    if (!s || !s->has_memory_bank(config_bank) || !s->find_bank(config_bank).has_values(5, 4)) {
        disable_controls();
        return;
    }
    enable_controls();
    const DALI2MemoryBank& b = s->find_bank(config_bank);
    uint32_t minutes = 0;
    // The lowest byte lies in cell 5, so the loop runs from cell 8 down and shifts each byte in.
    // Cells 0x2C, 0x01, 0, 0 give 0x12C, that is 300 minutes or 5 hours.
    for (int i = 3; i >= 0; --i) minutes = minutes << 8 | b[static_cast<size_t>(5 + i)].value();
    pane->set_minutes(minutes);
    loaded = true;
}

bool dali2_emg_interval_panel::store_to_settings(int)
{
    DALI2_EM_Guard_DeviceSettings* s = guard_of(*this);
    if (!s) return false;
    // Nothing read and nothing chosen: no interval is made up.
    if (!loaded) return true;
    unsigned minutes = 0;
    pane->get_minutes(minutes);
    // Writes cells 5 to 8 with the low byte first, the order in which the load puts them together;
    // the two must be changed together.
    s->get_memory_bank(config_bank).put_u32_le(bank_location{config_bank, 5, 4}, minutes);
    return true;
}

// Only the use of the controls changes: the interval shown and the loaded flag stay, so disabling
// alone does not stop a later store.
void dali2_emg_interval_panel::disable_controls()
{
    label->setEnabled(false);
    pane->setEnabled(false);
}

void dali2_emg_interval_panel::enable_controls()
{
    label->setEnabled(true);
    pane->setEnabled(true);
}

// ---- 148 reported failures ----

dali2_emg_reported_errors_panel::dali2_emg_reported_errors_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {526});
    QVBoxLayout* column = framed(this, QString::fromStdWString(page_text(1888, L"Folgende Fehlerfälle anzeigen")));
    auto* grid = new QGridLayout;
    // Rows 12 dialog units high with 4 between them, the first 8 below the
    // group's top, 5 in from its sides; the panel ends 4 below the last row,
    // where the group box's margin lies.
    column->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 8),
                               dialog_units_to_pixels_x(this, 5), 0);
    grid->setVerticalSpacing(dialog_units_to_pixels_y(this, 4));
    column->addLayout(grid);
    for (int bit = 0; bit < 8; ++bit) {
        auto* b = new QCheckBox(QString::fromStdWString(page_text(failures[bit].report_id, failures[bit].report)), this);
        b->setProperty("dlg_item_id", 5000 + bit);
        b->setFixedHeight(dialog_units_to_pixels_y(this, 12));
        boxes[static_cast<size_t>(bit)] = b;
        // Fills the grid by columns of four: bit 1 stands in row 1 of the left column, bit 5 in
        // row 1 of the right one.
        grid->addWidget(b, bit % 4, bit / 4);
        // The clicked signal is not sent by setChecked, so the load can set the boxes without
        // marking the page modified.
        connect(b, &QCheckBox::clicked, this, [this] {
            loaded = true;
            notify_modified();
        });
    }
    follow_window_enable();
}

void dali2_emg_reported_errors_panel::load_from_settings(int)
{
    DALI2_EM_Guard_DeviceSettings* s = guard_of(*this);
    loaded = false;
    if (!s || !s->has_memory_bank(config_bank) || !s->find_bank(config_bank)[9].has_value()) return;
    const uint8_t mask = s->find_bank(config_bank)[9].value();
    enable_controls();
    // The mask is inverted: a set bit suppresses the report, a clear bit leaves the box checked. A
    // mask of 0x08 therefore unchecks the lamp failure and checks the other seven.
    for (int bit = 0; bit < 8; ++bit) boxes[static_cast<size_t>(bit)]->setChecked(((mask >> bit) & 1u) == 0);
    loaded = true;
}

bool dali2_emg_reported_errors_panel::store_to_settings(int)
{
    DALI2_EM_Guard_DeviceSettings* s = guard_of(*this);
    if (!s) return false;
    // A mask never read and never clicked is not made up: unchecked boxes
    // would tell the guard to report no failure at all.
    if (!loaded) return true;
    // Built from nothing rather than from the old byte, because the eight boxes cover all eight
    // bits. With only the boxes of bits 3 and 5 unchecked the mask becomes 0x28.
    uint8_t mask = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (!boxes[static_cast<size_t>(bit)]->isChecked()) mask |= static_cast<uint8_t>(1u << bit);
    s->get_memory_bank(config_bank)[9] = mask;
    return true;
}

void dali2_emg_reported_errors_panel::disable_controls()
{
    for (QCheckBox* b : boxes) b->setEnabled(false);
}

void dali2_emg_reported_errors_panel::enable_controls()
{
    for (QCheckBox* b : boxes) b->setEnabled(true);
}

// ---- 149 relay ----

dali2_emg_relay_settings_panel::dali2_emg_relay_settings_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {526});
    QVBoxLayout* column = framed(this, QString::fromStdWString(page_text(1894, L"Relais Einstellungen")));
    // Adding both buttons to the group's layout gives them the group box as common parent, and Qt
    // makes radio buttons with the same parent exclude each other. No button group is needed as
    // long as they stay together.
    closed_on_failure =
        new QRadioButton(QString::fromStdWString(page_text(1895, L"im Fehlerfall geschlossen - normal geöffnet")), this);
    open_on_failure =
        new QRadioButton(QString::fromStdWString(page_text(1896, L"im Fehlerfall geöffnet - normal geschlossen")), this);
    closed_on_failure->setProperty("dlg_item_id", 5000);
    open_on_failure->setProperty("dlg_item_id", 5001);
    column->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 8),
                               dialog_units_to_pixels_x(this, 5), 0);
    column->setSpacing(dialog_units_to_pixels_y(this, 4));
    for (QRadioButton* r : {closed_on_failure, open_on_failure}) {
        r->setFixedHeight(dialog_units_to_pixels_y(this, 12));
        column->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this] { notify_modified(); });
    }
    follow_window_enable();
}

void dali2_emg_relay_settings_panel::load_from_settings(int)
{
    DALI2_EM_Guard_DeviceSettings* s = guard_of(*this);
    if (!s || !s->has_memory_bank(config_bank) || !s->find_bank(config_bank)[4].has_value()) return;
    enable_controls();
    // Only bit 0 concerns the relay: 1 means open on failure, 0 closed on failure.
    const bool open = (s->find_bank(config_bank)[4].value() & 1u) != 0;
    (open ? open_on_failure : closed_on_failure)->setChecked(true);
}

void dali2_emg_relay_settings_panel::disable_controls()
{
    closed_on_failure->setEnabled(false);
    open_on_failure->setEnabled(false);
}

void dali2_emg_relay_settings_panel::enable_controls()
{
    closed_on_failure->setEnabled(true);
    open_on_failure->setEnabled(true);
}

// This panel keeps no loaded flag. Both buttons start unchecked, so neither being checked means
// that nothing was read or chosen, and the store then reports false without touching the bank.
bool dali2_emg_relay_settings_panel::store_to_settings(int)
{
    DALI2_EM_Guard_DeviceSettings* s = guard_of(*this);
    if (!s || (!closed_on_failure->isChecked() && !open_on_failure->isChecked())) return false;
    DALI2MemoryBank& b = s->get_memory_bank(config_bank);
    // The other seven bits of the cell are carried over, and a cell without a value counts as 0. A
    // cell of 0x06 becomes 0x07 for open on failure and stays 0x06 for closed.
    const uint8_t before = b[4].value_or(0);
    b[4] = static_cast<uint8_t>((before & 0xFE) | (open_on_failure->isChecked() ? 1 : 0));
    return true;
}

// ---- 150 status ----

dali2_emg_status_panel::dali2_emg_status_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    OnInitDialog();
}

// Called from the constructor: it creates the widgets, the row model and the connections that
// loading, storing and refreshing use without checking for null.
bool dali2_emg_status_panel::OnInitDialog()
{
    apply_dialog_template(this, {635, 282, 233});
    QVBoxLayout* column = framed(this, QString());
    // The rows start 8 dialog units below the group's top, 4 apart; the list
    // lies 5 in from the group's sides and the panel ends 8 below it (4 of
    // them the group box's margin).
    column->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 8),
                               dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 4));
    column->setSpacing(dialog_units_to_pixels_y(this, 4));
    auto* form = new QFormLayout;
    form->setVerticalSpacing(dialog_units_to_pixels_y(this, 4));
    column->addLayout(form);
    // Stamps the id on a widget and returns the widget, so that label and field can be marked
    // inside the addRow call.
    const auto id = [](QWidget* w, int value) {
        w->setProperty("dlg_item_id", value);
        return w;
    };
    observed = new QComboBox(this);
    // Each entry carries its count as item data. The load finds an entry by that data and the
    // store reads it back, so neither depends on the text or the position.
    for (int n = 0; n <= em_guard::max_devices; ++n) observed->addItem(QString::number(n), n);
    form->addRow(id(new QLabel(QStringLiteral("Notlichtgeräte auf dem DALI Bus:"), this), 3340), id(observed, 3379));
    found = new QLineEdit(this);
    found->setReadOnly(true);
    form->addRow(id(new QLabel(QStringLiteral("Gefundene Notlichtgeräte:"), this), 3341), id(found, 3346));
    general = new QLabel(this);
    form->addRow(id(new QLabel(QStringLiteral("Genereller Fehler Status:"), this), 3342), id(general, 3344));
    refresh_button = new QPushButton(QStringLiteral("Status aktualisieren"), this);
    id(refresh_button, 3343);
    auto* button_row = new QHBoxLayout;
    button_row->addStretch(1);
    button_row->addWidget(refresh_button);
    column->addLayout(button_row);
    const int language = settings().language_id;
    // The highlighted list, whole rows selected.
    list = new HighlightedListCtrl(this);
    id(list, 2576);
    // The model is a child of the list and goes with it. It starts with no rows, which a load
    // adds.
    rows = new QStandardItemModel(0, 2, list);
    rows->setHorizontalHeaderLabels({QString::fromStdWString(get_localized_text(97, language)),
                                     QString::fromStdWString(get_localized_text(98, language))});
    rows->setHeaderData(0, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    list->setModel(rows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setMinimumHeight(160);
    new status_column_widths(list);
    column->addWidget(list);
    // The page's whole width, the group box across it.
    fit_panel_width(12, 1602);
    connect(observed, QOverload<int>::of(&QComboBox::activated), this, [this] {
        loaded = true;
        notify_modified();
    });
    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh(); });
    return true;
}

void dali2_emg_status_panel::load_from_settings(int)
{
    // No entry selected shows that the count is unknown, which differs from a selected 0.
    observed->setCurrentIndex(-1);
    found->clear();
    loaded = false;
    DALI2_EM_Guard_DeviceSettings* s = guard_of(*this);
    if (!s) return;
    if (s->has_memory_bank(config_bank) && s->find_bank(config_bank)[3].has_value()) {
        observed->setCurrentIndex(observed->findData(s->find_bank(config_bank)[3].value()));
        loaded = true;
    }
    const std::shared_ptr<CDALIDevice> device = get_device();
    // A second cast, on the device itself: guard_of gives the settings this panel edits, while the
    // status read from the bus lies in the device's own settings.
    auto* own = device ? dynamic_cast<DALI2_EM_Guard_DeviceSettings*>(device->settings.get()) : nullptr;
    // Without a state bank there is no status to show, so rows from an earlier load are removed.
    if (!own || !own->has_memory_bank(state_bank)) {
        rows->removeRows(0, rows->rowCount());
        return;
    }
    const DALI2MemoryBank& b = own->find_bank(state_bank);
    if (!b[3].has_value()) return;
    // The count comes from the device; the cap bounds the cells read in the loop below to the
    // pairs of at most max_devices devices.
    const unsigned n = std::min<unsigned>(b[3].value(), em_guard::max_devices);
    const int language = settings().language_id;
    found->setText(QString::number(n));
    general->setText(QString::fromStdWString(
        general_state_text(b[4].has_value() ? std::optional<uint8_t>(b[4].value()) : std::nullopt, language)));
    // Painting is held back while the rows are removed and rebuilt, so the list does not flicker;
    // no return may be added before it is switched on again below.
    list->setUpdatesEnabled(false);
    rows->removeRows(0, rows->rowCount());
    for (unsigned i = 0; i < n; ++i) {
        // Address and status alternate from cell 5 on: device 0 uses cells 5 and 6, device 3 uses
        // cells 11 and 12.
        const optional_byte address = b[5 + 2 * i], status = b[6 + 2 * i];
        // A pair with an unread half is left out, so the list can have fewer rows than the number
        // of found devices shown above it.
        if (!address.has_value() || !status.has_value()) continue;
        auto* device_cell = new QStandardItem(QString::fromStdWString(fmt::format(L"A{:d}", address.value())));
        device_cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* status_cell = new QStandardItem(QString::fromStdWString(failure_status_text(status.value(), language)));
        // The model takes ownership of both cells.
        rows->appendRow({device_cell, status_cell});
    }
    list->setUpdatesEnabled(true);
}

bool dali2_emg_status_panel::store_to_settings(int)
{
    DALI2_EM_Guard_DeviceSettings* s = guard_of(*this);
    if (!s) return false;
    // A count never read and never chosen is not made up.
    if (!loaded) return true;
    const int n = observed->currentIndex() < 0 ? 0 : observed->currentData().toInt();
    // The box itself offers just 0 to max_devices; the test keeps any other number from being cut
    // down to a byte and stored. The page, when there is one, is given the reason.
    if (n < 0 || n > em_guard::max_devices) {
        logging::error("dali2_em_guard_ui: Number of observed devices parameter '{}' is not in range [0,{}]", n,
                       int(em_guard::max_devices));
        if (parent_page) parent_page->add_store_error_id(1913, L"Number of observed devices parameter is not in range");
        return false;
    }
    s->get_memory_bank(config_bank)[3] = static_cast<uint8_t>(n);
    return true;
}

// Returns false when there is no device, or when the read was stopped or failed.
bool dali2_emg_status_panel::refresh()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return false;
    bool ok = false;
    // The waiting dialog stands at the list's top-left corner; its worker
    // runs the refresh, which takes the bus's token itself for the whole of
    // its waits. Escape asks the waits to stop (the refresh then fails).
    user_action_waiting_dialog waiting(get_localized_text(78, settings().language_id), 0, this);
    // The dialog is placed in screen coordinates, hence the mapping from the list's own.
    const QPoint corner = list->mapToGlobal(QPoint(0, 0));
    // The worker writes ok through a reference to this function's local, so run_modal must not
    // return before the worker has ended. The device pointer is copied, which keeps the device
    // alive while the worker uses it.
    waiting.run_modal({corner.x(), corner.y()}, [&ok, device](std::stop_token stop) {
        logging::set_thread_name("DALI I/O");
        em_guard_timing timing;
        // Passes the dialog's stop request into the waits of the refresh; without it cancelling
        // would not reach them.
        timing.stop = stop;
        // Nothing may leave the worker: an aborted or failed refresh is a
        // refresh that did not succeed, and the list stays as it was.
        try {
            ok = refresh_em_guard_status(device, timing);
        } catch (const DALIOperationAborted&) {
            logging::info("EM Guard device refresh aborted.");
            ok = false;
        } catch (const std::exception& e) {
            logging::error("EM Guard device refresh failed: {}", e.what());
            ok = false;
        }
    });
    // Done here and not in the worker, because Qt widgets may only be touched from the GUI thread.
    // The argument has no effect, as this panel's load ignores its context.
    if (ok) load_from_settings(0);
    return ok;
}

// The pages name their panels by number only (147 and 148 for the settings, 150 for the status),
// so a panel's id and the number in a page's list must be changed together.
void install_em_guard_pages()
{
    modular_subpage_interface<dali2_emg_settings_page, dali2_emg_settings_page::page_id>::register_factory();
    modular_subpage_interface<dali2_emg_status_page, dali2_emg_status_page::page_id>::register_factory();
    panel_variant<dali2_emg_interval_panel, dali2_emg_interval_panel::panel_id>::register_factory();
    panel_variant<dali2_emg_reported_errors_panel, dali2_emg_reported_errors_panel::panel_id>::register_factory();
    panel_variant<dali2_emg_relay_settings_panel, dali2_emg_relay_settings_panel::panel_id>::register_factory();
    panel_variant<dali2_emg_status_panel, dali2_emg_status_panel::panel_id>::register_factory();
}

}  // namespace em_guard_pages
