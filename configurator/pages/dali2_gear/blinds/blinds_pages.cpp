/*
 * Edits the movement sequences of a blinds controller in its settings and drives the blind by
 * hand. The free functions translate between bank cells, records and display texts. The sequences
 * panel keeps no record itself: each load or edit opens a short-lived session on the bank, and an
 * edit changes one record, puts it back and repaints its row. The tool works on the device
 * instead: a button queues a command, a timer then queues one level query, and the answer is
 * posted back to the pages' thread. The factories at the end must be registered before a page asks
 * for these panels.
 */
#include "configurator/pages/dali2_gear/blinds/blinds_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/list_columns.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace {
constexpr uint8_t app_bank = 2;
// Sequence 2 starts at cell 10 + 14 = 24; the four records together fill cells 10 to 37.
constexpr unsigned first_cell(unsigned s) { return 10 + 7 * s; }
// The handlers change one of these bits at a time by mask, so the five lower bits of the flags
// byte pass through an edit unchanged.
constexpr uint8_t enabled_bit = 0x80, up_bit = 0x40, broadcast_bit = 0x20;
constexpr uint8_t own_address = 0xFB, query_actual_level = 0xA0;
constexpr unsigned attempts = 3;

// The longest text comes from a full 16-bit time, 6553.5, which the buffer holds with ample room.
std::wstring one_decimal(double v)
{
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%.1f", v);
    return buffer;
}
}  // namespace

dali2_jalousie_sequence DALI2_Jalousie_AppBank::get_sequence(const DALI2MemoryBank& bank, unsigned s)
{
    if (s > 3) return {};
    const unsigned f = first_cell(s);
    // The values follow the order of the struct's members, not of the bytes, so byte 1 comes after
    // the travel time. For sequence 1 (first cell 17), 0x2C in cell 20 and 0x01 in cell 21 give
    // 0x012C = 300, that is 30.0 s.
    return {bank.cells[f].value_or(0),     bank.cells[f + 2].value_or(0),
            static_cast<uint16_t>(bank.cells[f + 3].value_or(0) | bank.cells[f + 4].value_or(0) << 8),
            bank.cells[f + 1].value_or(0), bank.cells[f + 5].value_or(0), bank.cells[f + 6].value_or(0)};
}

void put_blinds_sequence(DALI2MemoryBank& bank, unsigned s, const dali2_jalousie_sequence& r)
{
    if (s > 3) return;
    const unsigned f = first_cell(s);
    bank.cells[f] = r.flags;
    bank.cells[f + 2] = r.trigger;
    // Low byte first, as get_sequence() reads it: 3000 (0x0BB8) is stored as 0xB8, then 0x0B. The
    // two cells must be written together, or the time mixes old and new halves.
    bank.cells[f + 3] = static_cast<uint8_t>(r.travel_time & 0xFF);
    bank.cells[f + 4] = static_cast<uint8_t>(r.travel_time >> 8);
}

bool blinds_sequence_known(const DALI2MemoryBank& bank, unsigned s)
{
    if (s > 3) return false;
    // Bytes 1, 5 and 6 may be absent: get_sequence() reads them as 0 and put_blinds_sequence()
    // does not store them, so a gap there cannot reach the bank.
    for (unsigned b : {0u, 2u, 3u, 4u})
        if (!bank.cells[first_cell(s) + b]) return false;
    return true;
}

bool blinds_sequences_known(const DALI2MemoryBank& bank)
{
    for (unsigned c : {3u, 4u, 5u})
        if (!bank.cells[c]) return false;
    // One absent byte in a single record makes the whole answer false; the list is filled with
    // four complete rows or not at all.
    for (unsigned s = 0; s < 4; ++s)
        if (!blinds_sequence_known(bank, s)) return false;
    return true;
}

std::array<std::wstring, 5> blinds_sequence_row(const dali2_jalousie_sequence& r)
{
    std::wstring command;
    dali_utilities::DALI::get_command_name(r.trigger, command);
    // A trigger for which no name was filled in still gets a visible mark in its column.
    if (command.empty()) command = L"-";
    // Flags 0xC0 with a time of 125 give a dot, the up text, an empty broadcast column, the
    // command and "12.5".
    return {r.flags & enabled_bit ? L"\u2022" : L"", r.flags & up_bit ? page_text(761, L"AUF") : page_text(762, L"AB"),
            r.flags & broadcast_bit ? L"\u2022" : L"", command, one_decimal(r.travel_time / 10.0)};
}

std::optional<uint16_t> parse_travel_time(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text) {
        if (c <= 0 || c > 0x7F) return std::nullopt;  // no digit beyond ASCII
        narrow.push_back(static_cast<char>(c));
    }
    double v = 0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    // The number must take up the whole text, so "12.5s" is refused, and so is "12,5", as
    // from_chars knows only the point. It also accepts "inf" and "nan"; a NaN would slip through
    // the range check below because both comparisons are false for it.
    if (narrow.empty() || error != std::errc() || end != narrow.data() + narrow.size() || !std::isfinite(v))
        return std::nullopt;
    // The upper limit of 300 s becomes 3000 steps, the end of the slider's range, so a parsed time
    // fits both the slider and the 16-bit field.
    if (v < 0 || v > 300) return std::nullopt;
    // v × 10 to the nearest step, halves away from zero; the small bias
    // keeps 12.45 (stored as 12.4499…) on the side the user typed.
    return static_cast<uint16_t>(std::floor(v * 10.0 + 0.5 + 1e-9));
}

std::wstring blinds_state_text(std::optional<uint8_t> level)
{
    if (!level) return L"-";
    if (*level == 254) return page_text(761, L"AUF");
    if (*level == 253) return page_text(762, L"AB");
    // Any other known level reads as off, not only 0: a level of 100 gives this text too.
    return page_text(483, L"AUS");
}

// ---- the parameters tab ----

dali2_jalousie_parameters_panel::dali2_jalousie_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    setObjectName("dali2_jalousie_parameters_panel");
    subpage_id = blinds_panel_id::parameters;
    apply_dialog_template(this, modular_page_template);
}

void dali2_jalousie_parameters_panel::get_panel_list(std::vector<panel_entry>& list)
{
    list.push_back({7, 1});
    // The id must match the one install_blinds_pages() registers the panel factory under.
    list.push_back({blinds_panel_id::sequences, 8});
}

// ---- the sequences panel ----

dali2_jalousie_sequences_panel::dali2_jalousie_sequences_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    setObjectName("dali2_jalousie_sequences_panel");
    // The template's size: 358 x 131 dialog units, then the host's whole
    // width with the group box filling the panel less 4 dialog units.
    auto* outer = new QVBoxLayout(this);
    const int four_x = dialog_units_to_pixels_x(this, 4), four_y = dialog_units_to_pixels_y(this, 4);
    outer->setContentsMargins(four_x, four_y, four_x, four_y);
    auto* group = new QGroupBox("Sequenzen", this);
    group->setProperty("dlg_item_id", 3232);
    outer->addWidget(group);
    auto* row = new QHBoxLayout(group);
    list_ = new QTableWidget(0, 5, group);
    list_->setObjectName("blinds_sequences");
    // Five columns, left aligned, as parts of the list's width.
    QStringList headers;
    for (const auto& [id, fallback] : {std::pair{1441, L"Akt"}, {1695, L"Rch"}, {714, L"All"}, {1444, L"Befehl"},
                                       {1696, L"Zeit[s]"}})
        headers << QString::fromStdWString(page_text(id, fallback));
    list_->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < 5; ++c) list_->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The fractions add up to 0.98, so the columns stay a little narrower than the list.
    keep_columns_at_fractions(list_, {0.13, 0.15, 0.10, 0.40, 0.20});
    // Whole rows painted in the selection colours, as the highlighted lists;
    // each cell on one line, centred in height, cut with an ellipsis at its
    // end, an '&' shown as it is.
    list_->setItemDelegate(new highlighted_row_delegate(list_));
    // selected_row() relies on these two settings: with whole rows and a single selection, the
    // first selected range is the one selected row.
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    row->addWidget(list_, 1);
    auto* editor = new QWidget(group);
    auto* grid = new QGridLayout(editor);
    enable_ = new QCheckBox("Aktivieren", editor);
    broadcast_ = new QCheckBox("Broadcast zulassen", editor);
    auto* command_label = new QLabel("DALI Befehl:", editor);
    command_ = new QComboBox(editor);
    for (int n = 0; n < 16; ++n) {
        const std::wstring fallback = L"GOTO SCENE " + std::to_wstring(n);
        // The item data is the DALI opcode, 16 for scene 0 up to 31 for scene 15. The handlers
        // store and look up this value, so the displayed texts can change freely.
        command_->addItem(QString::fromStdWString(page_text(299 + n, fallback.c_str())), 16 + n);
    }
    auto* time_label = new QLabel("Verfahrdauer:", editor);
    // A click on the channel puts the thumb there, as on the other travel-time
    // bars: the whole 0..300 s is one click away.
    slider_ = new CEnhancedSliderCtrl(Qt::Horizontal, editor);
    // One slider step is 0.1 s, the unit of the record, so positions and travel times are
    // exchanged without conversion.
    slider_->setRange(0, 3000);
    auto* direction = new QGroupBox("Richtung", editor);
    auto* dl = new QHBoxLayout(direction);
    up_ = new QRadioButton("Auf", direction);
    down_ = new QRadioButton("Ab", direction);
    dl->addWidget(up_);
    dl->addWidget(down_);
    time_ = new QLineEdit(editor);
    time_->setObjectName("travel_time");
    auto* unit = new QLabel("Sek", editor);
    // Four rows, so that the editors fit the template's height.
    grid->addWidget(enable_, 0, 0, 1, 2);
    grid->addWidget(broadcast_, 0, 2, 1, 2);
    grid->addWidget(command_label, 1, 0);
    grid->addWidget(command_, 1, 1, 1, 3);
    grid->addWidget(time_label, 2, 0);
    grid->addWidget(slider_, 2, 1, 1, 3);
    grid->addWidget(time_, 3, 0);
    grid->addWidget(unit, 3, 1);
    grid->addWidget(direction, 3, 2, 1, 2);
    row->addWidget(editor);
    // The list is left out on purpose of this set: it has to stay usable while the editors are
    // disabled for want of a selected row.
    editors_ = {enable_, broadcast_, command_label, command_, time_label, slider_, direction, up_, down_, time_, unit};
    for (const auto& [w, id] : {std::pair<QWidget*, int>{list_, 1659}, {enable_, 1580}, {broadcast_, 1581},
                                {command_label, 1430}, {command_, 1598}, {time_label, 1949}, {slider_, 1564},
                                {direction, 1950}, {up_, 1951}, {down_, 1952}, {time_, 1565}, {unit, 1953}})
        w->setProperty("dlg_item_id", id);

    // clicked, activated and textEdited fire for the user's actions and not when code sets a
    // value, so filling the editors writes nothing back. The slider's valueChanged fires for both,
    // which is why it alone is checked against filling_ here.
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { on_sequence_selected(); });
    connect(enable_, &QCheckBox::clicked, this, [this] { O_enable_click(); });
    connect(broadcast_, &QCheckBox::clicked, this, [this] { O_broadcast_click(); });
    for (QRadioButton* r : {up_, down_}) connect(r, &QRadioButton::clicked, this, [this] { O_up_down_radio(); });
    connect(command_, &QComboBox::activated, this, [this] { O_command_changed(); });
    connect(time_, &QLineEdit::textEdited, this, [this] { O_change_time(); });
    connect(slider_, &QSlider::valueChanged, this, [this](int p) {
        if (!filling_) on_slider_moved(p);
    });
    // Nothing can be edited until load_from_settings() has found the bank.
    set_all_enabled(false);
    resize(dialog_units_to_pixels_x(this, 358), dialog_units_to_pixels_y(this, 131));
    setFixedHeight(dialog_units_to_pixels_y(this, 131));
    keep_panel_fitted_to_host(*this, 12);
}

bool dali2_jalousie_sequences_panel::bank_usable() const
{
    // The cast gives null for missing settings as well as for settings of another type. Each
    // session in this panel is opened only after this check, as opening the bank throws without
    // it.
    auto* s = dynamic_cast<DALI2_Jalousie_DeviceSettings*>(get_device_settings());
    return s && s->has_bank(app_bank);
}

// A working copy of bank 2 of the page's edit copy; the cells it changed go
// into the settings when it ends.
class dali2_jalousie_sequences_panel::bank_session {
public:
    explicit bank_session(BaseDeviceSettings* s) : adapter_(app_bank, s) {}
    // std::runtime_error "memory bank adapter: bank not available" without one.
    DALI2_Jalousie_AppBank& bank() { return adapter_.edit_bank(); }

private:
    // The session ends with this adapter, so a reference from bank() is to be used only within the
    // scope that opened the session.
    typed_memory_bank_adapter<DALI2_Jalousie_AppBank> adapter_;
};

int dali2_jalousie_sequences_panel::selected_row() const
{
    const QList<QTableWidgetSelectionRange> ranges = list_->selectedRanges();
    // -1 stands for no selection; the callers test for it or pass it to modify_sequence(), which
    // refuses it.
    return ranges.isEmpty() ? -1 : ranges.front().topRow();
}

void dali2_jalousie_sequences_panel::set_editors_enabled(bool on)
{
    for (QWidget* w : editors_) w->setEnabled(on);
}

void dali2_jalousie_sequences_panel::set_all_enabled(bool on)
{
    list_->setEnabled(on);
    set_editors_enabled(on);
}

void dali2_jalousie_sequences_panel::show_sequence_row(int s, const dali2_jalousie_sequence& record)
{
    const auto texts = blinds_sequence_row(record);
    for (int c = 0; c < 5; ++c) {
        QTableWidgetItem* item = list_->item(s, c);
        // New rows come without items, so the first fill creates them and later fills reuse them.
        // The table owns an item once it is set.
        if (!item) list_->setItem(s, c, item = new QTableWidgetItem);
        item->setText(QString::fromStdWString(texts[static_cast<size_t>(c)]));
    }
}

void dali2_jalousie_sequences_panel::load_from_settings(int)
{
    if (!bank_usable()) {
        list_->setRowCount(0);
        set_all_enabled(false);
        return;
    }
    set_all_enabled(true);
    bank_session session(get_device_settings());
    const DALI2_Jalousie_AppBank& b = session.bank();
    if (!blinds_sequences_known(b)) return;
    // Going through 0 rows discards old items and the selection. With four rows already there this
    // is skipped, so a reload keeps the user's selected row.
    if (list_->rowCount() != 4) {
        list_->setRowCount(0);
        list_->setRowCount(4);
    }
    for (int s = 0; s < 4; ++s) show_sequence_row(s, b.get_sequence(static_cast<unsigned>(s)));
    // The editors must follow the reloaded bank as well. show_sequence_details() opens a second
    // session while this one is still open, which is harmless to the data because neither changes
    // a cell.
    if (const int s = selected_row(); s >= 0 && s < 4) show_sequence_details(s);
}

void dali2_jalousie_sequences_panel::show_sequence_details(int s)
{
    if (!bank_usable() || s < 0 || s > 3) return;
    bank_session session(get_device_settings());
    const DALI2_Jalousie_AppBank& b = session.bank();
    if (!blinds_sequence_known(b, static_cast<unsigned>(s))) return;
    const dali2_jalousie_sequence r = b.get_sequence(static_cast<unsigned>(s));
    // Without the flag, setting the slider would call on_slider_moved(), which would store the
    // value again and report the panel as modified merely because a row was selected.
    filling_ = true;
    enable_->setChecked(r.flags & enabled_bit);
    broadcast_->setChecked(r.flags & broadcast_bit);
    up_->setChecked(r.flags & up_bit);
    down_->setChecked(!(r.flags & up_bit));
    if (const int i = command_->findData(r.trigger); i >= 0) command_->setCurrentIndex(i);
    // The slider clamps a stored time above 3000 to its end. As the flag is set, the clamped value
    // is not written back, and the text field still shows the stored time.
    slider_->setValue(r.travel_time);
    // The flag is a plain bool and show_travel_time() clears it on its way out, so that call
    // belongs after this block and not inside it.
    filling_ = false;
    show_travel_time(r.travel_time);
}

void dali2_jalousie_sequences_panel::show_travel_time(int t)
{
    filling_ = true;
    // For t = 125 this is 12500 / 1000.0 = 12.5; the division is done in floating point, so the
    // tenth is kept.
    time_->setText(QString::fromStdWString(one_decimal(t * 100 / 1000.0)));
    filling_ = false;
}

// Reads the record, lets the caller change it, puts it back and repaints the row from the same
// copy. The settings receive the changed cells when the session is destroyed on return, so a
// caller must not report the change from inside the functor.
template <class F>
bool dali2_jalousie_sequences_panel::modify_sequence(int s, F change)
{
    if (s < 0 || s > 3 || !bank_usable()) return false;
    bank_session session(get_device_settings());
    DALI2_Jalousie_AppBank& b = session.bank();
    dali2_jalousie_sequence r = b.get_sequence(static_cast<unsigned>(s));
    change(r);
    put_blinds_sequence(b, static_cast<unsigned>(s), r);
    show_sequence_row(s, r);
    return true;
}

template <class F>
void dali2_jalousie_sequences_panel::apply_to_selected_sequence(F change)
{
    // The notification comes after modify_sequence() has returned, when the settings already hold
    // the new cells. Without a selected row or without the bank nothing is reported.
    if (modify_sequence(selected_row(), change)) notify_modified();
}

void dali2_jalousie_sequences_panel::on_sequence_selected()
{
    const int s = selected_row();
    // A cleared selection disables the editors, since their input would have no record to go to.
    set_editors_enabled(s >= 0);
    if (s >= 0 && s < 4) show_sequence_details(s);
}

void dali2_jalousie_sequences_panel::O_enable_click()
{
    const bool on = enable_->isChecked();
    apply_to_selected_sequence([on](dali2_jalousie_sequence& r) {
        // The operators work on int, hence the cast back to a byte. Flags 0x60 become 0xE0 when
        // enabled and 0x60 again when disabled; direction and broadcast are kept.
        r.flags = static_cast<uint8_t>(on ? r.flags | enabled_bit : r.flags & ~enabled_bit);
    });
}

void dali2_jalousie_sequences_panel::O_broadcast_click()
{
    const bool on = broadcast_->isChecked();
    apply_to_selected_sequence([on](dali2_jalousie_sequence& r) {
        r.flags = static_cast<uint8_t>(on ? r.flags | broadcast_bit : r.flags & ~broadcast_bit);
    });
}

void dali2_jalousie_sequences_panel::O_up_down_radio()
{
    // With neither button checked there is no direction to store; going on would take it as down
    // and clear the bit.
    if (!up_->isChecked() && !down_->isChecked()) return;
    const bool up = up_->isChecked();
    apply_to_selected_sequence(
        [up](dali2_jalousie_sequence& r) { r.flags = static_cast<uint8_t>(up ? r.flags | up_bit : r.flags & ~up_bit); });
}

void dali2_jalousie_sequences_panel::O_command_changed()
{
    // Without a current entry the item data would convert to 0, and 0 would be stored as the
    // trigger.
    if (command_->currentIndex() < 0) return;
    const uint8_t trigger = static_cast<uint8_t>(command_->currentData().toInt());
    apply_to_selected_sequence([trigger](dali2_jalousie_sequence& r) { r.trigger = trigger; });
}

void dali2_jalousie_sequences_panel::O_change_time()
{
    if (filling_) return;
    const std::optional<uint16_t> t = parse_travel_time(time_->text().toStdWString());
    // While the user is typing, the text may be empty or no number yet; the record then keeps its
    // last valid time and the text is left alone.
    if (!t) return;
    const uint16_t value = *t;
    // setChecked() does not emit clicked, so O_enable_click() is not run; the enabled bit is
    // stored with the time in the single change below.
    enable_->setChecked(value != 0);
    // An unguarded slider would rewrite the text during typing: "12.45" sets it to 125, and
    // on_slider_moved() would turn the text into "12.5" under the cursor.
    filling_ = true;
    slider_->setValue(value);
    filling_ = false;
    apply_to_selected_sequence([value](dali2_jalousie_sequence& r) {
        // A time of 0 switches the sequence off, any other switches it on, whatever the bit was
        // before: 12.5 s gives 125 with the bit set.
        r.flags = static_cast<uint8_t>(value != 0 ? r.flags | enabled_bit : r.flags & ~enabled_bit);
        r.travel_time = value;
    });
}

void dali2_jalousie_sequences_panel::on_slider_moved(int p)
{
    // The counterpart of O_change_time(), with the same rule for time 0. The text is set from code
    // here, which emits no textEdited, so the two handlers do not call each other in a circle.
    enable_->setChecked(p != 0);
    show_travel_time(p);
    const uint16_t value = static_cast<uint16_t>(p);
    apply_to_selected_sequence([value](dali2_jalousie_sequence& r) {
        r.flags = static_cast<uint8_t>(value != 0 ? r.flags | enabled_bit : r.flags & ~enabled_bit);
        r.travel_time = value;
    });
}

// ---- the tool ----

jalousie_tool_panel::jalousie_tool_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    setObjectName("jalousie_tool_panel");
    // The template's size, 73 x 82 dialog units.
    resize(dialog_units_to_pixels_x(this, 73), dialog_units_to_pixels_y(this, 82));
    auto* grid = new QGridLayout(this);
    up_ = new QPushButton("AUF", this);
    down_ = new QPushButton("AB", this);
    off_ = new QPushButton("AUS", this);
    state_ = new QLineEdit(this);
    state_->setReadOnly(true);
    state_->setEnabled(false);
    grid->addWidget(up_, 0, 0);
    grid->addWidget(down_, 1, 0);
    grid->addWidget(off_, 2, 0);
    auto* state_label = new QLabel("Actual Level:", this);
    grid->addWidget(state_label, 3, 0);
    grid->addWidget(state_, 4, 0);
    for (const auto& [w, id] : {std::pair<QWidget*, int>{up_, 1014}, {down_, 1007}, {off_, 1005}, {state_label, 1068},
                                {state_, 1066}})
        w->setProperty("dlg_item_id", id);
    timer_ = new QTimer(this);
    // Starting a running timer begins the delay anew, so several quick presses lead to one query
    // after the last of them.
    timer_->setSingleShot(true);
    timer_->setInterval(poll_delay_ms);
    connect(timer_, &QTimer::timeout, this, [this] { query_state(); });
    message = [this](const std::wstring& text) { app_message_box(text, MB_OK | MB_ICONERROR, 0, this); };
    connect(up_, &QPushButton::clicked, this, [this] { O_max_click(); });
    connect(down_, &QPushButton::clicked, this, [this] { O_min_click(); });
    connect(off_, &QPushButton::clicked, this, [this] { O_off_click(); });
}

void jalousie_tool_panel::show(bool on)
{
    // The widget's visibility matters beyond drawing: query_state() asks isVisible() and sends
    // nothing for a hidden tool.
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void jalousie_tool_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) {
        state_->clear();
        return;
    }
    // The stored level counts only while its validity bit is set; otherwise the state shows "-"
    // instead of an outdated number.
    const std::optional<uint8_t> level =
        device->is_valid(device_valid::actual_level) ? std::optional<uint8_t>(device->actual_level) : std::nullopt;
    state_->setText(QString::fromStdWString(blinds_state_text(level)));
}

// True only during the delay. Once the timer has run out this is false, even if the query still
// waits in the queue.
bool jalousie_tool_panel::query_pending() const { return timer_->isActive(); }

bool jalousie_tool_panel::send_command(uint8_t opcode)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !parent_page) return false;
    // Without a short address the command would reach every gear: refused,
    // and the user told why nothing moves.
    if (device->short_address >= 64) {
        if (message) message(tree_string(tree_text::no_short_address));
        return false;
    }
    // A failure is passed on to the queue, which drops the command; the
    // buttons stay in use.
    const bool queued = parent_page->queue_background_command([opcode](std::shared_ptr<CDALIDevice> d) {
        d->send_frame_with_retries(dali16_bit_frame(own_address, opcode, false), attempts);
    });
    // The delay counts from queuing, not from the moment the frame is sent. A command the queue
    // refused starts no query.
    if (queued) timer_->start();
    return queued;
}

void jalousie_tool_panel::query_state()
{
    // The timer has already stopped when it triggers this call, but on a direct call it may be
    // running and would cause a second query.
    timer_->stop();
    // The query is dropped here, not postponed; the next button press starts a new one.
    if (firmware_dialog_open() || !isVisible()) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Checked again although send_command() did so, because the page's device or its address may
    // have changed during the delay.
    if (!device || device->short_address >= 64 || !parent_page) return;
    // The queued command may run after the panel is destroyed. The QPointer then turns null, where
    // a captured this would dangle; the shared pointer d keeps the device alive for the posted
    // work.
    QPointer<jalousie_tool_panel> self(this);
    parent_page->queue_background_command([self](std::shared_ptr<CDALIDevice> d) {
        std::optional<uint8_t> level;
        try {
            const int r = d->send_frame_with_retries(dali16_bit_frame(own_address, query_actual_level, true), attempts);
            // Only a byte counts as a level. With any other result level stays empty, and the
            // device's stored level and validity are left as they were.
            if (r >= 0 && r <= 255) level = static_cast<uint8_t>(r);
        } catch (...) {
            // What was known of the level is gone; the failure (an abort
            // too) is passed on to the queue.
            post_to_page(self, [self, d] {
                // Clearing the bit before the reload is what makes the field show "-".
                d->validity.clear_bits_from_mask(device_valid::actual_level);
                self->load_from_settings(0);
            });
            throw;
        }
        // The device's state is set on the pages' thread, where the page reads it.
        post_to_page(self, [self, d, level] {
            if (level) {
                d->actual_level = *level;
                d->set_valid(device_valid::actual_level);
            }
            // The reload reads the page's current device, not d. If the page has moved on to
            // another device, the answer is still stored in d and the field shows the state of the
            // new one.
            self->load_from_settings(0);
        });
    });
}

void install_blinds_pages()
{
    register_subpage_factory(blinds_panel_id::parameters, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new dali2_jalousie_parameters_panel(page, page->panel_area());
    });
    register_subpage_factory(blinds_panel_id::tool, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new jalousie_tool_panel(page, page->panel_area());
    });
    register_panel_factory(blinds_panel_id::sequences, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        // The modular tab becomes the parent widget, while the page is taken from the tab, so the
        // panel works on the same edit copy as the tab's page.
        auto* p = new dali2_jalousie_sequences_panel(m->parent_page, m);
        p->registry_id = blinds_panel_id::sequences;
        return p;
    });
}
